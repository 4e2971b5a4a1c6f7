/*
 * Checks ON_Viewport camera frames, lens and angle relations, target distance, projection changes,
 * world-to-clip and world-to-screen transforms, and refusal of bad input, plus copying of
 * ON_3dmView. The perspective helper gives each test a camera on -y looking at the origin, with a
 * frustum resized by the lens.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rhino/on_3dm_view.h"
#include "rhino/on_viewport.h"

namespace {

// The projection is set before the frustum so that the near plane of 0.5 is checked as a
// perspective one. The lens comes last because it resizes the frustum set just before it.
ON_Viewport perspective(double lens, double aspect) {
  ON_Viewport vp;
  EXPECT_TRUE(vp.SetCamera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(vp.SetProjection(ON::perspective_view));
  EXPECT_TRUE(vp.SetFrustum(-aspect, aspect, -1, 1, 0.5, 100));
  EXPECT_TRUE(vp.SetCamera35mmLensLength(lens));
  return vp;
}

// The camera Z axis points against the viewing direction, and Y leans toward the given up vector.
// Up (-4,4,-3) is half the direction, so it is parallel and is refused.
TEST(OnViewport, CameraFrameIsRightHandedAndFollowsDirectionAndUp) {
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCamera({8000, -8000, 6000}, {0, 0, 0}, {0, 0, 1}));
  ON_3dPoint P;
  ON_3dVector X, Y, Z;
  ASSERT_TRUE(vp.GetCameraFrame(P, X, Y, Z));
  EXPECT_TRUE(ON_IsRightHandFrame(X, Y, Z));
  EXPECT_NEAR((Z + vp.CameraDirection().UnitVector()).Length(), 0.0, 1e-15);
  EXPECT_GT(Y.z, 0.0);
  // The direction is kept as given, not unitized.
  EXPECT_EQ(vp.CameraDirection(), ON_3dVector(-8000, 8000, -6000));
  EXPECT_EQ(vp.CameraUp(), ON_3dVector(0, 0, 1));
  EXPECT_FALSE(vp.SetCameraUp({-4, 4, -3}));  // parallel to the direction
}

// A 35 mm frame is 36×24 mm, so the short side's half angle has tangent 12/lens. For lens 50 and
// aspect 4/3 that gives vertical 0.24 and horizontal 0.32. The horizontal tangent also equals half
// the frustum width over the near distance.
TEST(OnViewport, LensAnglesAndFrustumWidth) {
  struct Case {
    double lens, aspect;
  };
  const Case cases[] = {{50, 4.0 / 3.0}, {50, 0.5}, {24, 16.0 / 9.0}, {200, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lens);
    const ON_Viewport vp = perspective(c.lens, c.aspect);
    double diag = 0, vert = 0, horiz = 0;
    ASSERT_TRUE(vp.GetCameraAngle(&diag, &vert, &horiz));
    // The smaller side sees 12 mm of a 35 mm frame at the lens length.
    EXPECT_NEAR(std::tan(std::fmin(vert, horiz)), 12.0 / c.lens, 1e-12);
    EXPECT_NEAR(std::tan(horiz), 0.5 * vp.FrustumWidth() / vp.FrustumNear(), 1e-12);
    EXPECT_NEAR(std::tan(horiz) / std::tan(vert), c.aspect, 1e-12);
    EXPECT_GT(diag, std::fmax(vert, horiz));
    EXPECT_NEAR(vp.FrustumWidth(), vp.FrustumRight() - vp.FrustumLeft(), 0.0);
    EXPECT_NEAR(vp.Camera35mmLensLength(), c.lens, 1e-9);
  }
}

// With no target point, false answers unset, and true falls back to the frustum midpoint (2 +
// 40)/2 = 21. Target (3,4,2) lies 10 - 2 = 8 deep along the downward direction.
TEST(OnViewport, TargetDistanceAlongTheDirectionWithFrustumFallback) {
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCameraLocation({0, 0, 10}));
  ASSERT_TRUE(vp.SetCameraDirection({0, 0, -2}));
  ASSERT_TRUE(vp.SetFrustum(-1, 1, -1, 1, 2, 40));
  EXPECT_EQ(vp.TargetDistance(false), ON_UNSET_VALUE);
  EXPECT_EQ(vp.TargetDistance(true), 21.0);
  // A target off the line of sight counts by its depth along the direction.
  ASSERT_TRUE(vp.SetTargetPoint({3, 4, 2}));
  EXPECT_EQ(vp.TargetDistance(true), 8.0);
}

// Two-point perspective still counts as perspective and applies the 35 mm lens given. A parallel
// projection turns both predicates off.
TEST(OnViewport, ProjectionPredicates) {
  ON_Viewport vp = perspective(50, 1.5);
  EXPECT_TRUE(vp.IsPerspectiveProjection());
  EXPECT_FALSE(vp.IsTwoPointPerspectiveProjection());
  ASSERT_TRUE(vp.ChangeToTwoPointPerspectiveProjection(10, {0, 0, 1}, 35));
  EXPECT_TRUE(vp.IsPerspectiveProjection());
  EXPECT_TRUE(vp.IsTwoPointPerspectiveProjection());
  EXPECT_FALSE(vp.IsParallelProjection());
  EXPECT_NEAR(vp.Camera35mmLensLength(), 35, 1e-9);
  ASSERT_TRUE(vp.ChangeToParallelProjection(true));
  EXPECT_TRUE(vp.IsParallelProjection());
  EXPECT_FALSE(vp.IsPerspectiveProjection());
  EXPECT_FALSE(vp.IsTwoPointPerspectiveProjection());
}

// The camera starts above and looking down. Two-point perspective flattens the direction to z = 0
// and takes the given vertical as up.
TEST(OnViewport, TwoPointPerspectiveLevelsTheCamera) {
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCamera({0, -10, 5}, {0, 0, 0}, {0, 0, 1}));
  ASSERT_TRUE(vp.SetFrustum(-1, 1, -1, 1, 0.1, 100));
  ASSERT_TRUE(vp.ChangeToTwoPointPerspectiveProjection(10, {0, 0, 1}, 50));
  EXPECT_NEAR(vp.CameraDirection().z, 0.0, 1e-15);
  EXPECT_EQ(vp.CameraUp(), ON_3dVector(0, 0, 1));
}

// The width seen at the near plane is scaled by the target distance over the near distance. That
// gives the width at the target, which the parallel switch keeps.
TEST(OnViewport, ParallelViewKeepsWhatItShowsAtTheTarget) {
  ON_Viewport vp = perspective(50, 1.0);
  const double width = vp.FrustumWidth() * vp.TargetDistance(true) / vp.FrustumNear();
  ASSERT_TRUE(vp.ChangeToParallelProjection(true));
  EXPECT_NEAR(vp.FrustumWidth(), width, 1e-12);
  // A parallel view's angle is what its width subtends at the target.
  double horiz = 0;
  ASSERT_TRUE(vp.GetCameraAngle(nullptr, nullptr, &horiz));
  EXPECT_NEAR(std::tan(horiz), 0.5 * width / vp.TargetDistance(true), 1e-12);
}

// The camera at z = 10 looks down -z, so world z = 9 is depth 1 (near) and z = -10 is depth 20
// (far). In both projections, clip space puts near at -1, far at +1 and the frustum edges at ±1,
// and the inverse brings the corner back.
TEST(OnViewport, WorldToClipMapsTheFrustumToTheUnitCube) {
  for (bool persp : {true, false}) {
    SCOPED_TRACE(persp);
    ON_Viewport vp;
    ASSERT_TRUE(vp.SetCamera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));
    ASSERT_TRUE(vp.SetProjection(persp ? ON::perspective_view : ON::parallel_view));
    ASSERT_TRUE(vp.SetFrustum(-2, 2, -1, 1, 1, 20));
    ON_Xform w2c;
    ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::clip_cs, w2c));
    // The near plane's top right corner, in world coordinates.
    const ON_3dPoint corner = w2c * ON_3dPoint(2, 1, 9);
    EXPECT_NEAR(corner.x, 1.0, 1e-12);
    EXPECT_NEAR(corner.y, 1.0, 1e-12);
    EXPECT_NEAR(corner.z, -1.0, 1e-12);
    const ON_3dPoint far = w2c * ON_3dPoint(0, 0, -10);
    EXPECT_NEAR(far.z, 1.0, 1e-12);
    ON_Xform c2w;
    ASSERT_TRUE(vp.GetXform(ON::clip_cs, ON::world_cs, c2w));
    EXPECT_LT((c2w * corner).DistanceTo({2, 1, 9}), 1e-9);
  }
}

// Bottom 400 and top 0 make y grow downward. The frustum's top-left corner (-2,1) lands on pixel
// (0,0), and the centre lands on (400,200).
TEST(OnViewport, ScreenCoordinatesRunDownFromTheTopLeft) {
  ON_Viewport vp;
  ASSERT_TRUE(vp.SetCamera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}));
  ASSERT_TRUE(vp.SetFrustum(-2, 2, -1, 1, 1, 20));
  ASSERT_TRUE(vp.SetScreenPort(0, 800, 400, 0));
  ON_Xform w2s;
  ASSERT_TRUE(vp.GetXform(ON::world_cs, ON::screen_cs, w2s));
  const ON_3dPoint topLeft = w2s * ON_3dPoint(-2, 1, 0);
  EXPECT_NEAR(topLeft.x, 0.0, 1e-9);
  EXPECT_NEAR(topLeft.y, 0.0, 1e-9);
  const ON_3dPoint centre = w2s * ON_3dPoint(0, 0, 0);
  EXPECT_NEAR(centre.x, 400.0, 1e-9);
  EXPECT_NEAR(centre.y, 200.0, 1e-9);
}

// Refused inputs: a zero direction, left greater than right, a zero near plane in perspective, and
// a zero lens.
TEST(OnViewport, InvalidInputIsRefused) {
  ON_Viewport vp;
  EXPECT_FALSE(vp.SetCameraDirection(ON_3dVector::ZeroVector));
  EXPECT_FALSE(vp.SetFrustum(1, -1, -1, 1, 1, 2));
  ASSERT_TRUE(vp.SetProjection(ON::perspective_view));
  EXPECT_FALSE(vp.SetFrustum(-1, 1, -1, 1, 0, 2));  // a perspective needs a positive near plane
  EXPECT_FALSE(vp.SetCamera35mmLensLength(0));
}

// The copy keeps the name, the id and the viewport camera.
TEST(On3dmView, CopiesNameIdAndViewport) {
  ON_3dmView view;
  view.m_name = L"Front";
  view.m_named_view_id = ON_CreateId();
  view.m_vp = perspective(50, 1.0);
  const ON_3dmView copy = view;
  EXPECT_EQ(copy.m_name, ON_wString(L"Front"));
  EXPECT_EQ(copy.m_named_view_id, view.m_named_view_id);
  EXPECT_EQ(copy.m_vp.CameraLocation(), ON_3dPoint(0, -10, 0));
}

}  // namespace
