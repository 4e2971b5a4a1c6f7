// The RDK side of a document: its contents by instance id, and the RDK's free functions.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_material.h"
#include "rhino/on_string.h"
#include "rhino/rdk_content.h"

class CRhinoDoc;
class CRhRdkMaterial;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhRdkContents {
 public:
  int Count() const { return static_cast<int>(m_contents.size()); }
  const CRhRdkContent* Content(int index) const;
  // The content with that instance id; bRecurse also searches the contents' child textures.
  const CRhRdkContent* Find(const ON_UUID& instanceId, bool bRecurse = false) const;
  const CRhRdkContent* FindInstance(const ON_UUID& instanceId, bool bRecurse = false) const {
    return Find(instanceId, bRecurse);
  }

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  friend class CRhRdkDocument;
  std::vector<std::shared_ptr<const CRhRdkContent>> m_contents;
  std::vector<std::shared_ptr<const CRhRdkContent>> m_children;  // textures in slots
};

class CRhRdkDocument {
 public:
  explicit CRhRdkDocument(const CRhinoDoc& doc) : m_doc(doc) {}
  static const CRhRdkDocument* Get(const CRhinoDoc& doc);
  const CRhinoDoc& Document() const { return m_doc; }
  const CRhRdkContents& Contents() const { return m_contents; }
  const CRhRdkContent* FindInstance(const ON_UUID& instanceId, bool bRecurse = false) const {
    return m_contents.Find(instanceId, bRecurse);
  }
  // The shared content behind an instance id (the host keeps contents alive through it).
  std::shared_ptr<const CRhRdkContent> SharedContent(const ON_UUID& instanceId) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  const CRhinoDoc& m_doc;
  CRhRdkContents m_contents;
};

// The RDK material instance id a plain material of the document stands for: a material table
// entry gives its content's id, the table's default material gives uuidDefaultMaterialInstance;
// nil for a material the document does not know.
ON_UUID RhRdkMaterialInstanceId(const CRhinoDoc& doc, const ON_Material& material);
ON_UUID RhRdkMaterialInstanceId(const CRhinoDoc* doc, const ON_Material& material);
// The content with that instance id in the document (or in any document), or null.
const CRhRdkContent* RhRdkFindContentInstance(const CRhinoDoc* doc, const ON_UUID& instanceId);
const CRhRdkContent* RhRdkFindContentInstance(const CRhinoDoc& doc, const ON_UUID& instanceId);
const CRhRdkContent* RhRdkFindContentInstance(const ON_UUID& instanceId);
// Looks for a file the document names: the path itself, then its file name (after the last "\"
// or "/") in the document's folder and in the host's texture search folders. True with the path
// found.
bool RhRdkFindFile(unsigned int docSerialNumber, const wchar_t* path, ON_wString& found);

namespace rhino_standin {
// Folders RhRdkFindFile searches after the document's, in order.
void setTextureSearchFolders(std::vector<std::wstring> folders);
}  // namespace rhino_standin
