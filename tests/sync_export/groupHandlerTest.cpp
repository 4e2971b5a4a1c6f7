// The group handler: which objects count as grouped, and a group sent as one node.

#include "sync/zarvoRhGroupHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "exportFixture.h"

using namespace rhino_standin;

namespace {

class GroupHandler : public ExportFixture {
 protected:
  // Each member is a unit box starting at x, so members placed at different x do not overlap.
  const CRhinoObject& addMember(const wchar_t* name, std::vector<int> groups, bool visible = true, double x = 0) {
    ObjectSpec spec;
    spec.name = name;
    spec.geometry = BoxGeometry{ON_3dPoint(x, 0, 0), ON_3dPoint(x + 1, 1, 1)};
    spec.groups = std::move(groups);
    spec.visible = visible;
    return builder().addObject(spec);
  }
  const CRhinoGroup& group(int index) { return *doc().GroupTable()[index]; }
};

TEST_F(GroupHandler, OnlyTheBaseHandlerReportsGroups) {
  const int set = builder().addGroup(L"Set");
  const CRhinoObject& grouped = addMember(L"In", {set});
  const CRhinoObject& loose = addMember(L"Out", {});
  ZarvoRhGroupHandler base(exporter());
  ZarvoRhGroupHandlerNull null(exporter());
  // The base handler reports the group index, or -1 for an object in no group; the null handler
  // reports -1 for both.
  EXPECT_EQ(base.groupOf(grouped), set);
  EXPECT_EQ(base.groupOf(loose), -1);
  EXPECT_EQ(null.groupOf(grouped), -1);
  EXPECT_EQ(null.groupOf(loose), -1);
}

TEST_F(GroupHandler, AGroupIsOneNodeOfItsShownMembers) {
  const int set = builder().addGroup(L"Set");
  addMember(L"A", {set}, true, 0);
  addMember(L"Hidden", {set}, false, 2);
  addMember(L"B", {set}, true, 4);
  ZarvoRhGroupHandler handler(exporter());
  handler.exportGroup(group(set));
  const auto calls = sceneCalls();
  const std::string node = idText(group(set).Id());
  // Six calls: the group's begin, a material and a mesh for each of the two shown members, and the
  // end. The hidden member contributes nothing.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.front(), "MaxBeginNode " + node);
  EXPECT_EQ(calls.back(), "MaxEndNode");
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("MaxAddIndexTriangles", 0) == 0; }),
            2);
  // Only shown members are recorded as sent through the group.
  EXPECT_EQ(handler.membership().size(), 2u);
}

TEST_F(GroupHandler, AGroupWithoutShownMembersSendsNothing) {
  const int set = builder().addGroup(L"Set");
  addMember(L"H1", {set}, false);
  addMember(L"H2", {set}, false);
  ZarvoRhGroupHandler handler(exporter());
  handler.exportGroup(group(set));
  // No shown member means no node at all and nothing recorded.
  EXPECT_TRUE(sceneCalls().empty());
  EXPECT_TRUE(handler.membership().empty());
}

TEST_F(GroupHandler, AnObjectInTwoGroupsKeepsTheFirstItWasSentThrough) {
  const int first = builder().addGroup(L"First");
  const int second = builder().addGroup(L"Second");
  const CRhinoObject& both = addMember(L"Both", {first, second});
  ZarvoRhGroupHandler handler(exporter());
  // Sent through the second group first. Membership keeps that first assignment and is not
  // overwritten by the later group.
  handler.exportGroup(group(second));
  handler.exportGroup(group(first));
  ASSERT_EQ(handler.membership().count(both.Id()), 1u);
  EXPECT_EQ(handler.membership().at(both.Id()), group(second).Id());
}

// The flush's group steps: a touched group that is gone loses its node; the others, with those
// counted, lose theirs and are sent again unless hidden.
TEST_F(GroupHandler, TheFlushDeletesRemovedGroupsAndResendsTheCountedOnes) {
  const int kept = builder().addGroup(L"Kept");
  // The second argument makes this group hidden, so it loses its node later and is not sent again.
  const int hidden = builder().addGroup(L"Hidden", true);
  const int counted = builder().addGroup(L"Counted");
  addMember(L"K", {kept}, true, 0);
  addMember(L"C", {counted}, true, 2);
  // This id is in no group table entry, so it is the only one deleted here. Kept and hidden are
  // still present, so they are only added to the counts with 0, and counted keeps its 2.
  const ON_UUID removed = ON_UuidFromString(L"0F0F0F0F-1111-4222-8333-444444444444");
  ZarvoRhGroupHandler handler(exporter());
  std::map<int, int> counts{{counted, 2}};
  handler.deleteRemovedGroups({removed, group(kept).Id(), group(hidden).Id()}, counts);
  EXPECT_EQ(sceneCalls(), std::vector<std::string>{"MaxDeleteNode " + idText(removed)});
  EXPECT_EQ(counts, (std::map<int, int>{{kept, 0}, {hidden, 0}, {counted, 2}}));

  std::vector<int> advanced;
  // The callback gets each group's count in the map's key order: 0 for kept, 0 for hidden and 2
  // for counted.
  handler.reexportGroups(counts, [&](int n) { advanced.push_back(n); });
  EXPECT_EQ(advanced, (std::vector<int>{0, 0, 2}));
  std::vector<std::string> calls = sceneCalls();
  // Material and mesh calls are removed to compare only the node structure.
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.rfind("MaxAddIndexTriangles", 0) == 0 ||
                                                               c.rfind("Material ", 0) == 0; }),
              calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"MaxDeleteNode " + idText(group(kept).Id()),
                                             "MaxBeginNode " + idText(group(kept).Id()), "MaxEndNode",
                                             "MaxDeleteNode " + idText(group(hidden).Id()),
                                             "MaxDeleteNode " + idText(group(counted).Id()),
                                             "MaxBeginNode " + idText(group(counted).Id()), "MaxEndNode"}));
}

}  // namespace
