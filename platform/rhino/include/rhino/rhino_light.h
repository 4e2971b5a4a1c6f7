// Lights: model objects carrying an ON_Light, listed in the light table.
#pragma once

#include <vector>

#include "rhino/on_light.h"
#include "rhino/rhino_object.h"

class CRhinoLight : public CRhinoObject {
 public:
  const ON_Light& Light() const { return m_light; }

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  ON_Light m_light;
};

class CRhinoLightTable {
 public:
  explicit CRhinoLightTable(CRhinoDoc& doc) : m_doc(doc) {}
  CRhinoLightTable(const CRhinoLightTable&) = delete;
  CRhinoLightTable& operator=(const CRhinoLightTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  // Deleted lights are counted (and answer IsDeleted), as in the host's table.
  int LightCount() const { return static_cast<int>(m_lights.size()); }
  const CRhinoLight& operator[](int index) const { return *m_lights.at(static_cast<std::size_t>(index)); }
  int FindLight(const ON_UUID& id, bool bIgnoreDeleted = true) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  std::vector<CRhinoLight*> m_lights;  // owned by the document's object list
};
