/*
 * Answers where instance definitions are used and which layers they reach, and looks definitions
 * up in their table. Use is found by scanning the owning document for references to a definition
 * and, when a reference sits inside another definition, following that container upward. UsesLayer
 * instead walks downward through nested definitions. Both walks stop at a fixed depth, so a
 * definition that contains itself ends the search instead of recursing forever.
 */
#include "rhino/rhino_instance_definition.h"

#include <algorithm>
#include <set>

#include "rhino/rhino_doc.h"

namespace {
// Depth cap shared by both recursive walks.
constexpr int kMaxNesting = 32;

// The definition a geometry object belongs to, or null for model objects.
const CRhinoInstanceDefinition* ownerOf(const CRhinoObject& object) { return object.InstanceDefinitionOfGeometry(); }

bool referencedAt(const CRhinoInstanceDefinition& definition, int wheresUsed, int depth);

// Whether `container` (a definition holding a reference to something) counts as a place of use.
bool containerCounts(const CRhinoInstanceDefinition& container, int wheresUsed, int depth) {
  // A deleted container never counts; with wheresUsed 2 any live container does, and with 1 it
  // must itself be in use. Example: A placed only inside B, B placed in the model:
  // containerCounts(B, 1, 0) calls referencedAt(B, 1, 1), which finds B's model reference and
  // returns true.
  if (container.IsDeleted()) return false;
  if (wheresUsed >= 2) return true;
  return depth < kMaxNesting && referencedAt(container, 1, depth + 1);
}

// wheresUsed 0 counts only references in the model, 1 adds those in containers that are in use,
// and 2 adds those in any live container.
bool referencedAt(const CRhinoInstanceDefinition& definition, int wheresUsed, int depth) {
  const CRhinoDoc* doc = definition.Document();
  if (doc == nullptr) return false;
  for (int i = 0; i < doc->ObjectCount(); ++i) {
    const auto* reference = CRhinoInstanceObject::Cast(doc->ObjectAt(i));
    if (reference == nullptr || reference->IsDeleted() || reference->InstanceDefinition() != &definition) continue;
    const CRhinoInstanceDefinition* owner = ownerOf(*reference);
    // No owning definition means the reference lies in the model, which counts at every level.
    if (owner == nullptr) return true;
    if (wheresUsed >= 1 && containerCounts(*owner, wheresUsed, depth)) return true;
  }
  return false;
}

bool usesLayer(const CRhinoInstanceDefinition& definition, int layerIndex, int depth) {
  if (depth > kMaxNesting) return false;
  for (int i = 0; i < definition.ObjectCount(); ++i) {
    const CRhinoObject* object = definition.Object(i);
    if (object == nullptr || object->IsDeleted()) continue;
    if (object->Attributes().m_layer_index == layerIndex) return true;
    if (const auto* reference = CRhinoInstanceObject::Cast(object))
      if (const CRhinoInstanceDefinition* nested = reference->InstanceDefinition())
        if (usesLayer(*nested, layerIndex, depth + 1)) return true;
  }
  return false;
}
}  // namespace

const CRhinoObject* CRhinoInstanceDefinition::Object(int index) const {
  if (index < 0 || index >= ObjectCount()) return nullptr;
  return m_objects[static_cast<std::size_t>(index)];
}

// Appends without clearing; the return is ObjectCount(), not the array's new size.
int CRhinoInstanceDefinition::GetObjects(ON_SimpleArray<const CRhinoObject*>& objects) const {
  for (const CRhinoObject* object : m_objects) objects.Append(object);
  return ObjectCount();
}

// Appends matching live references and returns how many were added. wheresUsed 0 leaves out
// references that are themselves definition geometry; any other value keeps them.
int CRhinoInstanceDefinition::GetReferences(ON_SimpleArray<const CRhinoInstanceObject*>& references,
                                            int wheresUsed) const {
  const int before = references.Count();
  if (m_doc == nullptr) return 0;
  for (int i = 0; i < m_doc->ObjectCount(); ++i) {
    const auto* reference = CRhinoInstanceObject::Cast(m_doc->ObjectAt(i));
    if (reference == nullptr || reference->IsDeleted() || reference->InstanceDefinition() != this) continue;
    if (wheresUsed == 0 && reference->IsInstanceDefinitionGeometry()) continue;
    references.Append(reference);
  }
  return references.Count() - before;
}

int CRhinoInstanceDefinition::GetReferences(ON_SimpleArray<CRhinoInstanceObject*>& references, int wheresUsed) const {
  ON_SimpleArray<const CRhinoInstanceObject*> found;
  const int count = GetReferences(found, wheresUsed);
  for (const CRhinoInstanceObject* reference : found) references.Append(const_cast<CRhinoInstanceObject*>(reference));
  return count;
}

// Walks upward with a work stack, searching each new owner for its own references, so containers
// of containers are found too. The found list doubles as the visited set, and skipping this
// definition ends a cycle back to the start.
int CRhinoInstanceDefinition::GetContainers(ON_SimpleArray<const CRhinoInstanceDefinition*>& containers) const {
  std::vector<const CRhinoInstanceDefinition*> found;
  std::vector<const CRhinoInstanceDefinition*> pending{this};
  while (!pending.empty()) {
    const CRhinoInstanceDefinition* current = pending.back();
    pending.pop_back();
    ON_SimpleArray<const CRhinoInstanceObject*> references;
    current->GetReferences(references, 1);
    for (const CRhinoInstanceObject* reference : references) {
      const CRhinoInstanceDefinition* owner = ownerOf(*reference);
      if (owner == nullptr || owner == this || owner->IsDeleted()) continue;
      if (std::find(found.begin(), found.end(), owner) != found.end()) continue;
      found.push_back(owner);
      pending.push_back(owner);
    }
  }
  for (const CRhinoInstanceDefinition* container : found) containers.Append(container);
  return static_cast<int>(found.size());
}

bool CRhinoInstanceDefinition::InUse(int wheresUsed) const { return referencedAt(*this, wheresUsed, 0); }

bool CRhinoInstanceDefinition::UsesLayer(int layerIndex) const { return usesLayer(*this, layerIndex, 0); }

const CRhinoInstanceDefinition* CRhinoInstanceDefinitionTable::operator[](int index) const {
  if (index < 0 || index >= InstanceDefinitionCount()) return nullptr;
  return m_definitions[static_cast<std::size_t>(index)].get();
}

// Returns the first matching index or -1; with bIgnoreDeleted a deleted match is passed over and
// the search continues.
int CRhinoInstanceDefinitionTable::FindInstanceDefinition(const ON_UUID& id, bool bIgnoreDeleted) const {
  for (int i = 0; i < InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition& definition = *m_definitions[static_cast<std::size_t>(i)];
    if (definition.Id() == id && !(bIgnoreDeleted && definition.IsDeleted())) return i;
  }
  return -1;
}

int CRhinoInstanceDefinitionTable::FindInstanceDefinition(const wchar_t* name, bool bIgnoreDeleted) const {
  for (int i = 0; i < InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition& definition = *m_definitions[static_cast<std::size_t>(i)];
    if (definition.Name() == ON_wString(name) && !(bIgnoreDeleted && definition.IsDeleted())) return i;
  }
  return -1;
}
