// The change set: one entry per id, what each mark records, and the byte order of its tables.

#include "sync/zarvoRhChangeSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "rhino/rhino_document_builder.h"
#include "rhino/sdk.h"

namespace {

using rhino_standin::DocumentBuilder;

// A fixed uuid with only Data1 replaced, so that ids differ in their first four bytes alone.
ON_UUID withData1(unsigned int data1) {
  ON_UUID id = ON_UuidFromString(L"00000000-1111-2222-3333-444444444444");
  id.Data1 = data1;
  return id;
}

// A definition carrying only its id, which is the key of the definition table.
ON_InstanceDefinition definitionWithId(const ON_UUID& id) {
  ON_InstanceDefinition definition;
  definition.SetId(id);
  return definition;
}

// A second mark adds no entry. Object entries carry the model id, the object type and flags -1,
// and they count as geometry changes, not material changes.
TEST(ChangeSet, MarkingAnObjectTwiceKeepsOneEntryWithItsFirstType) {
  DocumentBuilder builder;
  rhino_standin::ObjectSpec box;
  box.name = L"Box";
  CRhinoObject& object = builder.addObject(box);

  ZarvoRhChangeSet changes;
  changes.markObjectChanged(object);
  changes.markObjectChanged(object);
  ASSERT_EQ(changes.objects().size(), 1u);
  const ZarvoRhChangeEntry& entry = changes.objects().begin()->second;
  EXPECT_EQ(entry.id, object.ModelObjectId());
  EXPECT_EQ(entry.objectType, static_cast<int>(object.ObjectType()));
  EXPECT_EQ(entry.flags, -1);
  EXPECT_TRUE(changes.hasGeometryChanges());
  EXPECT_FALSE(changes.hasMaterialChanges());
}

// Marks are ORed together: order does not matter, a repeated mark sets no new bit, and definition
// entries carry object type 0.
TEST(ChangeSet, DefinitionFlagsGatherWhatHappened) {
  const ON_UUID id = withData1(5);
  const ON_InstanceDefinition definition = definitionWithId(id);
  struct Case {
    const char* name;
    std::vector<int> marks;  // 1 added, 2 deleted, 0x20 modified
    int flags;
  };
  const Case cases[] = {
      {"added then deleted", {1, 2}, 3},
      {"deleted then undeleted", {2, 1}, 3},
      {"added, deleted and modified", {1, 2, 0x20}, 0x23},
      {"modified twice", {0x20, 0x20}, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZarvoRhChangeSet changes;
    for (const int mark : c.marks) {
      if (mark == 1) changes.markDefinitionAdded(definition);
      if (mark == 2) changes.markDefinitionDeleted(definition);
      if (mark == 0x20) changes.markDefinitionModified(definition);
    }
    ASSERT_EQ(changes.definitions().size(), 1u);
    EXPECT_EQ(changes.definitions().at(id).flags, c.flags);
    EXPECT_EQ(changes.definitions().at(id).objectType, 0);
  }
}

// Clearing an empty set is allowed. Repeated material marks collapse into one, material marks do
// not count as geometry, and clear drops definition marks too.
TEST(ChangeSet, MaterialsOnlyAndClear) {
  ZarvoRhChangeSet changes;
  changes.clear();
  EXPECT_FALSE(changes.hasMaterialChanges());
  EXPECT_FALSE(changes.hasGeometryChanges());

  changes.markMaterialChanged(withData1(1));
  changes.markMaterialChanged(withData1(1));
  EXPECT_EQ(changes.materials().size(), 1u);
  EXPECT_TRUE(changes.hasMaterialChanges());
  EXPECT_FALSE(changes.hasGeometryChanges());

  changes.markDefinitionModified(definitionWithId(withData1(2)));
  changes.clear();
  EXPECT_FALSE(changes.hasMaterialChanges());
  EXPECT_FALSE(changes.hasGeometryChanges());
  EXPECT_TRUE(changes.objects().empty());
}

// A flush takes every table as it starts; the set goes on recording, and a mark after the take
// stays for the next flush, even for an id that was taken (the object changed again meanwhile).
TEST(ChangeSet, TakeHandsOverEveryTableAndKeepsRecording) {
  DocumentBuilder builder;
  rhino_standin::ObjectSpec box;
  box.name = L"Box";
  CRhinoObject& object = builder.addObject(box);
  ZarvoRhChangeSet changes;
  changes.markObjectChanged(object);
  changes.markDefinitionAdded(definitionWithId(withData1(2)));
  changes.markMaterialChanged(withData1(3));

  // The returned set holds every table, while `changes` is left with none.
  const ZarvoRhChangeSet taken = changes.take();
  EXPECT_EQ(taken.objects().size(), 1u);
  EXPECT_EQ(taken.definitions().size(), 1u);
  EXPECT_EQ(taken.materials().size(), 1u);
  EXPECT_FALSE(changes.hasGeometryChanges());
  EXPECT_FALSE(changes.hasMaterialChanges());

  changes.markObjectChanged(object);
  changes.markMaterialChanged(withData1(4));
  ASSERT_EQ(changes.objects().size(), 1u);
  EXPECT_EQ(changes.objects().begin()->first, object.ModelObjectId());
  EXPECT_TRUE(changes.definitions().empty());
  EXPECT_EQ(changes.materials().size(), 1u);
  // A mark made after the take never reaches the taken copy.
  EXPECT_EQ(taken.materials().count(withData1(4)), 0u);
}

TEST(ChangeSet, TablesRunInTheOrderOfTheIdsBytesInMemory) {
  // Data1 lies least significant byte first: 0x01000000 is 00 00 00 01 in memory, 0x00000100 is
  // 00 01 00 00 and 0x00000001 is 01 00 00 00, so the numerically smallest sorts last.
  const ON_UUID low = withData1(0x00000001);
  const ON_UUID high = withData1(0x00000100);
  const ON_UUID lastByte = withData1(0x01000000);
  ZarvoRhChangeSet changes;
  for (const ON_UUID& id : {low, lastByte, high}) {
    changes.markMaterialChanged(id);
    changes.markDefinitionAdded(definitionWithId(id));
  }
  // Ordered by memory bytes: 0x01000000 comes first and 0x00000001 last, the reverse of numeric
  // order.
  const std::vector<unsigned int> expected{0x01000000, 0x00000100, 0x00000001};
  std::vector<unsigned int> materials, definitions;
  for (const ON_UUID& id : changes.materials()) materials.push_back(id.Data1);
  for (const auto& [id, entry] : changes.definitions()) definitions.push_back(id.Data1);
  EXPECT_EQ(materials, expected);
  EXPECT_EQ(definitions, expected);

  // A later byte decides only when the earlier ones are equal.
  ON_UUID a = low, b = low;
  // The two ids are equal in every byte except the final one.
  a.Data4[7] = 2;
  b.Data4[7] = 1;
  EXPECT_TRUE(ZarvoUuidBytesLess{}(b, a));
  EXPECT_FALSE(ZarvoUuidBytesLess{}(a, b));
  // The comparator is strict: equal ids are not less than one another in either direction.
  EXPECT_FALSE(ZarvoUuidBytesLess{}(a, a));
}

}  // namespace
