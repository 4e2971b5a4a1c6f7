/*
 * Holds the document's materials with a built-in default that out-of-range indices fall back to,
 * and finds materials by id or name.
 */
#include "rhino/rhino_material.h"

#include "rhino/rdk_material.h"
#include "rhino/rhino_doc.h"

// The default gets index -1, white diffuse and the default RDK instance id.
CRhinoMaterialTable::CRhinoMaterialTable(CRhinoDoc& doc) : m_doc(doc) {
  m_default.m_doc = &doc;
  m_default.SetIndex(-1);
  m_default.SetName(L"Default");
  m_default.m_rdkInstanceId = uuidDefaultMaterialInstance;
  m_default.m_diffuse = ON_Color(255, 255, 255);
}

// Deleted materials are invalid here even though operator[] still returns them.
bool CRhinoMaterialTable::IsValidIndex(int index) const {
  return index >= 0 && index < MaterialCount() && !m_materials[static_cast<std::size_t>(index)]->IsDeleted();
}

const CRhinoMaterial& CRhinoMaterialTable::operator[](int index) const {
  if (index < 0 || index >= MaterialCount()) return m_default;
  return *m_materials[static_cast<std::size_t>(index)];
}

int CRhinoMaterialTable::FindMaterial(const ON_UUID& id, bool bIgnoreDeleted) const {
  for (int i = 0; i < MaterialCount(); ++i) {
    const CRhinoMaterial& m = *m_materials[static_cast<std::size_t>(i)];
    if (m.Id() == id && !(bIgnoreDeleted && m.IsDeleted())) return i;
  }
  return -1;
}

// Returns the first index whose name matches, or -1, with deleted entries skipped on request.
int CRhinoMaterialTable::FindMaterial(const wchar_t* name, bool bIgnoreDeleted) const {
  for (int i = 0; i < MaterialCount(); ++i) {
    const CRhinoMaterial& m = *m_materials[static_cast<std::size_t>(i)];
    if (m.Name() == ON_wString(name) && !(bIgnoreDeleted && m.IsDeleted())) return i;
  }
  return -1;
}
