// What changed in the document since the last flush to the renderer. The event watcher only
// marks entries here; a flush takes them all when it starts sending (take), so that what is
// marked while it runs waits for the next one.
//
// Every table is ordered by the 16 bytes of the id as they lie in memory (a memcmp), not by the
// id's fields: the flush walks the tables in this order, so it fixes the order in which the
// renderer receives changed nodes and materials.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "rhino/on_uuid.h"

class CRhinoObject;
class ON_ModelComponent;

struct ZarvoUuidBytesLess {
  bool operator()(const ON_UUID& a, const ON_UUID& b) const { return std::memcmp(&a, &b, sizeof(ON_UUID)) < 0; }
};

struct ZarvoRhChangeEntry {
  static constexpr std::int32_t kDefinitionAdded = 0x1;
  static constexpr std::int32_t kDefinitionDeleted = 0x2;
  static constexpr std::int32_t kDefinitionModified = 0x20;

  ON_UUID id = ON_nil_uuid;
  // For an object the type it had when first marked; 0 for a definition.
  std::int32_t objectType = 0;
  // Objects: -1 once marked. Definitions: what happened to them, as the bits above.
  std::int32_t flags = 0;
};

class ZarvoRhChangeSet {
 public:
  using EntryTable = std::map<ON_UUID, ZarvoRhChangeEntry, ZarvoUuidBytesLess>;
  using IdSet = std::set<ON_UUID, ZarvoUuidBytesLess>;

  ZarvoRhChangeEntry& objectEntry(const CRhinoObject& object);
  ZarvoRhChangeEntry& definitionEntry(const ON_UUID& id);

  void markObjectChanged(const CRhinoObject& object);
  void markDefinitionAdded(const ON_ModelComponent& definition);
  // Given the deleted definition's old settings.
  void markDefinitionDeleted(const ON_ModelComponent& definition);
  void markDefinitionModified(const ON_ModelComponent& definition);
  void markMaterialChanged(const ON_UUID& materialInstanceId);

  void clear();
  // Everything marked so far; the set is left empty and goes on recording.
  ZarvoRhChangeSet take();
  bool hasMaterialChanges() const { return !m_materials.empty(); }
  bool hasGeometryChanges() const { return !m_objects.empty() || !m_definitions.empty(); }

  const EntryTable& objects() const { return m_objects; }
  const EntryTable& definitions() const { return m_definitions; }
  const IdSet& materials() const { return m_materials; }

 private:
  EntryTable m_objects;
  EntryTable m_definitions;
  IdSet m_materials;
};
