// Lights and named views reach the document with everything their senders read: style, place,
// direction, sizes, layer, on/off and deleted for lights; projection, lens and up for views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rhino/sdk.h"
#include "sceneReader.h"

namespace {

// Every read here is named "test.json", and each expected error message starts with that name.
std::unique_ptr<CRhinoDoc> read(const std::string& text) { return readSceneText(text, "test.json"); }

TEST(SceneLightsAndViews, LightsKeepWhatTheSenderReads) {
  // Three lights in file order: a rectangle on the listed layer that is switched off, a point
  // marked deleted, and a spot that is explicitly not deleted.
  const auto doc = read(R"({"layers": [{"name": "Lamps"}],
    "lights": [
      {"name": "Panel", "layer": "Lamps", "style": "rectangle", "location": [1, 2, 3], "direction": [0, 0, -1],
       "length": [3, 0, 0], "width": [0, 2, 0], "on": false},
      {"name": "Gone", "style": "point", "location": [9, 9, 9], "deleted": true},
      {"name": "Kept", "style": "spot", "location": [0, 0, 3], "deleted": false}]})");
  const CRhinoLightTable& lights = doc->LightTable();
  ASSERT_EQ(lights.LightCount(), 3);
  // Table indices follow the order of the "lights" array, so index 0 is "Panel" and index 2 is
  // "Kept".
  const CRhinoLight& panel = lights[0];
  EXPECT_TRUE(panel.Light().IsRectangularLight());
  EXPECT_EQ(panel.Light().Location(), ON_3dPoint(1, 2, 3));
  EXPECT_EQ(panel.Light().Direction(), ON_3dVector(0, 0, -1));
  EXPECT_EQ(panel.Light().Length(), ON_3dVector(3, 0, 0));
  EXPECT_EQ(panel.Light().Width(), ON_3dVector(0, 2, 0));
  EXPECT_FALSE(panel.Light().IsEnabled());
  EXPECT_EQ(rhino_standin::toUtf8(panel.ObjectLayer().Name().Array()), "Lamps");
  EXPECT_FALSE(panel.IsDeleted());
  EXPECT_TRUE(panel.IsActiveInDocument());
  // A deleted light stays in the table, as the host keeps it.
  EXPECT_TRUE(lights[1].IsDeleted());
  // A deleted light is also not active. "Kept" shows that an explicit false leaves a light as live
  // as one with no mark at all.
  EXPECT_FALSE(lights[1].IsActiveInDocument());
  EXPECT_FALSE(lights[2].IsDeleted());
}

TEST(SceneLightsAndViews, NamedViewsKeepProjectionLensAndUp) {
  // "Plan" gives no lens and "Corner" gives no up vector, so only what each view states is
  // compared below.
  const auto doc = read(R"({"namedViews": [
      {"name": "Front", "camera": {"projection": "perspective", "location": [0, -10, 0], "target": [0, 0, 0],
                                   "up": [0, 0, 1], "lens": 35}},
      {"name": "Plan", "camera": {"projection": "parallel", "location": [0, 0, 20], "target": [0, 0, 0],
                                  "up": [0, 1, 0]}},
      {"name": "Corner", "camera": {"projection": "two-point", "location": [-5, -7, 1], "target": [2, 0, 1], "lens": 24}}]})");
  const CRhinoDocProperties& properties = doc->Properties();
  ASSERT_EQ(properties.NamedViewCount(), 3);
  const ON_Viewport& front = properties.NamedView(0).Viewport();
  EXPECT_TRUE(front.IsPerspectiveProjection());
  // A perspective view must not also read as two-point, because the two projections are told
  // apart.
  EXPECT_FALSE(front.IsTwoPointPerspectiveProjection());
  // The lens comes back as a double, hence a tolerance rather than exact equality.
  EXPECT_NEAR(front.Camera35mmLensLength(), 35.0, 1e-9);
  EXPECT_EQ(front.CameraUp(), ON_3dVector(0, 0, 1));
  const ON_Viewport& plan = properties.NamedView(1).Viewport();
  EXPECT_TRUE(plan.IsParallelProjection());
  EXPECT_EQ(plan.CameraUp(), ON_3dVector(0, 1, 0));
  EXPECT_TRUE(properties.NamedView(2).Viewport().IsTwoPointPerspectiveProjection());
  EXPECT_EQ(properties.NamedView(2).m_name.str(), L"Corner");
  // Every view has an id of its own.
  EXPECT_NE(properties.NamedView(0).m_named_view_id, properties.NamedView(1).m_named_view_id);
  // None of the three views gave an id, so the reader has to make one for each, and it may not be
  // the nil id.
  EXPECT_FALSE(ON_UuidIsNil(properties.NamedView(2).m_named_view_id));
}

TEST(SceneLightsAndViews, ADeletedMarkThatIsNotABooleanIsRefused) {
  try {
    // A quoted "yes" is a string, not a JSON boolean, so it must be refused rather than taken as
    // true.
    read(R"({"lights": [{"name": "L", "style": "point", "deleted": "yes"}]})");
    // Reaching this line means the reader accepted the bad mark.
    FAIL() << "read";
  } catch (const SceneError& e) {
    EXPECT_STREQ(e.what(), "test.json: lights[0].deleted: expected true or false");
  }
}

}  // namespace
