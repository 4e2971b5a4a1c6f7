// Block definitions and their table. A definition's geometry objects live in the document's
// object list, marked as definition geometry; references are CRhinoInstanceObject.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_array.h"
#include "rhino/on_instance_definition.h"

class CRhinoDoc;
class CRhinoObject;
class CRhinoInstanceObject;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhinoInstanceDefinition : public ON_InstanceDefinition {
 public:
  CRhinoDoc* Document() const { return m_doc; }

  int ObjectCount() const { return static_cast<int>(m_objects.size()); }
  // Null out of range.
  const CRhinoObject* Object(int index) const;
  int GetObjects(ON_SimpleArray<const CRhinoObject*>& objects) const;
  // References to this definition that are not deleted. wheresUsed 0: in the model only (top
  // level); 1: also inside other definitions; 2: the same as 1 here.
  int GetReferences(ON_SimpleArray<CRhinoInstanceObject*>& references, int wheresUsed = 0) const;
  int GetReferences(ON_SimpleArray<const CRhinoInstanceObject*>& references, int wheresUsed = 0) const;
  // The definitions whose geometry references this one (directly or through others).
  int GetContainers(ON_SimpleArray<const CRhinoInstanceDefinition*>& containers) const;
  // wheresUsed 0: referenced in the model; 1: in the model or inside a definition that is in use;
  // 2: referenced anywhere.
  bool InUse(int wheresUsed) const;
  // Some geometry of the definition (nested definitions included) is on the layer.
  bool UsesLayer(int layerIndex) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc* m_doc = nullptr;
  std::vector<CRhinoObject*> m_objects;
};

class CRhinoInstanceDefinitionTable {
 public:
  explicit CRhinoInstanceDefinitionTable(CRhinoDoc& doc) : m_doc(doc) {}
  CRhinoInstanceDefinitionTable(const CRhinoInstanceDefinitionTable&) = delete;
  CRhinoInstanceDefinitionTable& operator=(const CRhinoInstanceDefinitionTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  int InstanceDefinitionCount() const { return static_cast<int>(m_definitions.size()); }
  // Null out of range.
  const CRhinoInstanceDefinition* operator[](int index) const;
  // The index, or -1.
  int FindInstanceDefinition(const ON_UUID& id, bool bIgnoreDeleted = true) const;
  int FindInstanceDefinition(const wchar_t* name, bool bIgnoreDeleted = true) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  std::vector<std::unique_ptr<CRhinoInstanceDefinition>> m_definitions;
};
