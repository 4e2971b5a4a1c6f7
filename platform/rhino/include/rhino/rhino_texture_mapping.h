// The texture-mapping table: mappings that objects' mapping channels name by id.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_texture_mapping.h"

class CRhinoDoc;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhinoTextureMappingTable {
 public:
  explicit CRhinoTextureMappingTable(CRhinoDoc& doc) : m_doc(doc) {}
  CRhinoTextureMappingTable(const CRhinoTextureMappingTable&) = delete;
  CRhinoTextureMappingTable& operator=(const CRhinoTextureMappingTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  int TextureMappingCount() const { return static_cast<int>(m_mappings.size()); }
  // Out of range: an empty mapping (type no_mapping).
  const ON_TextureMapping& operator[](int index) const;
  // The index, or -1.
  int FindTextureMapping(const ON_UUID& id, bool bIgnoreDeleted = true) const;
  // Copies the mapping when found.
  bool GetTextureMapping(const ON_UUID& id, ON_TextureMapping& mapping) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  std::vector<std::unique_ptr<ON_TextureMapping>> m_mappings;
};
