/*
 * Records edits in three tables keyed by id. Objects and definitions get one entry each, created
 * when the id is first marked. Materials are a plain id set. Later marks of the same id merge into
 * its existing entry, and take swaps the whole set for an empty one.
 */
#include "sync/zarvoRhChangeSet.h"

#include <utility>

#include "rhino/on_model_component.h"
#include "rhino/rhino_object.h"

// The entry is created from the object's model id on first sight. The type stored is the one the
// object had then, and a later mark made after the type changed keeps it.
ZarvoRhChangeEntry& ZarvoRhChangeSet::objectEntry(const CRhinoObject& object) {
  const ON_UUID id = object.ModelObjectId();
  auto found = m_objects.find(id);
  if (found == m_objects.end())
    found = m_objects.emplace(id, ZarvoRhChangeEntry{id, static_cast<std::int32_t>(object.ObjectType()), 0}).first;
  return found->second;
}

ZarvoRhChangeEntry& ZarvoRhChangeSet::definitionEntry(const ON_UUID& id) {
  auto found = m_definitions.find(id);
  if (found == m_definitions.end()) found = m_definitions.emplace(id, ZarvoRhChangeEntry{id, 0, 0}).first;
  return found->second;
}

// An object records no kind of change: -1 sets every bit. The flush looks the object up again by
// id to see what it has become.
void ZarvoRhChangeSet::markObjectChanged(const CRhinoObject& object) { objectEntry(object).flags = -1; }

void ZarvoRhChangeSet::markDefinitionAdded(const ON_ModelComponent& definition) {
  definitionEntry(definition.Id()).flags |= ZarvoRhChangeEntry::kDefinitionAdded;
}

void ZarvoRhChangeSet::markDefinitionDeleted(const ON_ModelComponent& definition) {
  definitionEntry(definition.Id()).flags |= ZarvoRhChangeEntry::kDefinitionDeleted;
}

void ZarvoRhChangeSet::markDefinitionModified(const ON_ModelComponent& definition) {
  definitionEntry(definition.Id()).flags |= ZarvoRhChangeEntry::kDefinitionModified;
}

void ZarvoRhChangeSet::markMaterialChanged(const ON_UUID& materialInstanceId) { m_materials.insert(materialInstanceId); }

void ZarvoRhChangeSet::clear() {
  m_objects.clear();
  m_definitions.clear();
  m_materials.clear();
}

// The whole set at once: a table added later cannot be left behind.
ZarvoRhChangeSet ZarvoRhChangeSet::take() { return std::exchange(*this, ZarvoRhChangeSet{}); }
