// The material table: the plain materials objects and layers refer to by index. Each entry is
// the plain form of an RDK material content of the document.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_material.h"

class CRhinoDoc;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhinoMaterial : public ON_Material {
 public:
  CRhinoDoc* Document() const { return m_doc; }
  // The instance id of the RDK material this entry stands for.
  const ON_UUID& RdkMaterialInstanceId() const { return m_rdkInstanceId; }

 private:
  friend class CRhinoMaterialTable;
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc* m_doc = nullptr;
  ON_UUID m_rdkInstanceId = ON_nil_uuid;
};

class CRhinoMaterialTable {
 public:
  explicit CRhinoMaterialTable(CRhinoDoc& doc);
  CRhinoMaterialTable(const CRhinoMaterialTable&) = delete;
  CRhinoMaterialTable& operator=(const CRhinoMaterialTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  int MaterialCount() const { return static_cast<int>(m_materials.size()); }
  // A material in the table at that index (not deleted).
  bool IsValidIndex(int index) const;
  // Out of range (-1 among them): the default material, as the host's table answers.
  const CRhinoMaterial& operator[](int index) const;
  // The material of objects and layers without one (index -1).
  const CRhinoMaterial& DefaultMaterial() const { return m_default; }
  int FindMaterial(const ON_UUID& id, bool bIgnoreDeleted = true) const;
  int FindMaterial(const wchar_t* name, bool bIgnoreDeleted = true) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  CRhinoMaterial m_default;
  std::vector<std::unique_ptr<CRhinoMaterial>> m_materials;
};
