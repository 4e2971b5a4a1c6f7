// Named views as renderer scenes: one AddScene per view with its id, name and camera, then the
// usage event, then SendScenes for the document.

#include "sync/zarvoRhNamedViews.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zarvoCamera.h"
#include "sceneFixture.h"

namespace {

using ::testing::ElementsAreArray;

class NamedViews : public scene_test::SceneFixture {
 protected:
  struct Expected {
    std::string id, name;
    std::vector<float> camera;
    float fov;
  };
  // Builds each view's expected values by reading the stored view back from the document, so the
  // id is the one the document assigned, and converting it with the same camera function the
  // sender uses.
  Expected addView(const wchar_t* name, const ON_Viewport& viewport) {
    rhino_standin::ViewSpec spec;
    spec.name = name;
    spec.viewport = viewport;
    const int index = builder.addNamedView(spec);
    const ON_3dmView& view = doc().Properties().NamedView(index);
    ZarvoCamera camera;
    // The preset field of view; the conversion may replace it, as the 35 mm lens shows below.
    float fov = 45.0f;
    // The scale 0.1 must match the one passed to sendScenes, or every camera comparison fails.
    viewportToRendererCamera(view.Viewport(), camera, fov, 0.1f);
    return {idText(view.m_named_view_id), common::wideToUtf8(name),
            std::vector<float>(camera.values.begin(), camera.values.end()), fov};
  }
  static ON_Viewport viewport(bool perspective, double lens = 50.0) {
    return rhino_standin::makeViewport(perspective, {4000, -9000, 1700}, {4000, 0, 1400}, ON_3dVector(0, 0, 1), lens,
                                       800, 600);
  }
};

TEST_F(NamedViews, EachViewBecomesASceneWithItsOwnFieldOfView) {
  ON_Viewport twoPoint = viewport(true, 24.0);
  // The assertion makes sure the two-point conversion took; otherwise "Garden" would be checked as
  // a plain perspective view.
  ASSERT_TRUE(twoPoint.ChangeToTwoPointPerspectiveProjection(9000.0, ON_3dVector(0, 0, 1), 24.0));
  // The order here is the order the scenes are expected in, since the loop below pairs expected[i]
  // with the i-th traced call.
  const std::vector<Expected> expected = {
      addView(L"Front", viewport(true, 35.0)),
      addView(L"Plan", viewport(false)),
      addView(L"Garden", twoPoint),
      addView(L"", viewport(true)),
  };
  // What each projection gives: twice the half horizontal angle, 5 for parallel, 47 for two-point.
  EXPECT_GT(expected[0].fov, 45.0f);
  EXPECT_EQ(expected[1].fov, 5.0f);
  EXPECT_EQ(expected[2].fov, 47.0f);

  scenesync::sendScenes(session, doc(), 0.1f);
  const auto lines = takeCalls();
  // Checked with ASSERT so the loop never indexes past the traced calls.
  ASSERT_EQ(names(lines), (std::vector<std::string>{"AddScene", "AddScene", "AddScene", "AddScene", "SendScenes"}));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const auto& args = lines[i].at("args");
    EXPECT_EQ(lines[i].at("h"), 1);
    EXPECT_EQ(args.at("viewId"), expected[i].id);
    // idText renders the id as 36 characters, so the sent id has the same length.
    EXPECT_EQ(args.at("viewId").get<std::string>().size(), 36u);
    EXPECT_EQ(args.at("name"), expected[i].name);
    EXPECT_THAT(args.at("camera").get<std::vector<float>>(), ElementsAreArray(expected[i].camera));
    EXPECT_EQ(args.at("fov").get<float>(), expected[i].fov);
    EXPECT_FALSE(lines[i].contains("warn"));
  }
  EXPECT_EQ(lines[4].at("args").at("path"), "/models/studio.3dm");

  // The event counts the views and comes after the last scene, before SendScenes.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "sync_camera");
  EXPECT_TRUE(events[0].texts.empty());
  EXPECT_EQ(events[0].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 4}}));
  // The fixture records how many parsed calls were pending when the event fired, so 4 places it
  // between the fourth AddScene and SendScenes.
  EXPECT_EQ(eventAtCall, (std::vector<int>{4}));

  const auto scene = zarvo::standin::scene(1);
  ASSERT_TRUE(scene.has_value());
  ASSERT_EQ(scene->views.size(), 4u);
  // An empty view name still reaches the scene, as an empty string.
  EXPECT_EQ(scene->views[3].name, "");
  EXPECT_EQ(scene->sceneSends, 1);
}

TEST_F(NamedViews, ADocumentWithoutNamedViewsStillTellsTheRenderer) {
  scenesync::sendScenes(session, doc(), 0.1f);
  // With no views, SendScenes is the only call, and the event fires before any call with a count
  // of 0.
  EXPECT_EQ(names(takeCalls()), (std::vector<std::string>{"SendScenes"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].numbers, (std::vector<std::pair<std::string, std::int64_t>>{{"value_number", 0}}));
  EXPECT_EQ(eventAtCall, (std::vector<int>{0}));
}

TEST_F(NamedViews, ARefusedSceneLeavesBeforeTheEventAndSendScenes) {
  addView(L"Front", viewport(true));
  addView(L"Plan", viewport(false));
  // Makes the second AddScene throw a standard exception.
  zarvo::standin::configure(R"({"faults": [{"fn": "AddScene", "call": 2, "throw": "std", "what": "pipe closed"}]})");
  EXPECT_THROW(scenesync::sendScenes(session, doc(), 0.1f), std::exception);
  // The refused call is still traced, and no SendScenes follows it.
  EXPECT_EQ(names(takeCalls()), (std::vector<std::string>{"AddScene", "AddScene"}));
  // The throw leaves sendScenes before the usage event, so nothing is reported.
  EXPECT_TRUE(events.empty());
}

}  // namespace
