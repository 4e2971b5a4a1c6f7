// Camera and matrix forms for the renderer, and which block transforms a duplicate can carry.

#include "common/zarvoCamera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "rhino/on_viewport.h"
#include "rhino/rhino_document_builder.h"

namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::FloatEq;

constexpr double kPi = 3.14159265358979323846;

ON_Viewport perspective(const ON_3dPoint& location, const ON_3dPoint& target, const ON_3dVector& up,
                        double lens = 50.0) {
  return rhino_standin::makeViewport(true, location, target, up, lens, 800, 600);
}

TEST(RendererCamera, StraightDownGivesExactZeroesEvenForHostNoiseInTheDirection) {
  ON_Viewport viewport = perspective({10, 20, 30}, {10, 20, 0}, {0, 1, 0});
  // What the host reports after some navigation: a direction a hair off the axis.
  ASSERT_TRUE(viewport.SetCameraDirection(ON_3dVector(1e-12, -3e-11, -1.0)));
  ZarvoCamera camera;
  float fov = 45.0f;
  EXPECT_FALSE(viewportToRendererCamera(viewport, camera, fov, 100.0f));
  // Location (y, x, z) in centimetres, direction (y, x, z) with exact zeroes, up (y, x, z).
  EXPECT_THAT(camera.values, ElementsAre(FloatEq(2000), FloatEq(1000), FloatEq(3000), 0.0f, 0.0f, FloatEq(-1), _, _, _));
  EXPECT_EQ(camera[3], 0.0f);
  EXPECT_EQ(camera[4], 0.0f);
  const ON_3dVector up = viewport.CameraUp();
  EXPECT_EQ(camera[6], static_cast<float>(up.y));
  EXPECT_EQ(camera[7], static_cast<float>(up.x));
  EXPECT_EQ(camera[8], static_cast<float>(up.z));
}

TEST(RendererCamera, APerspectiveGetsTwiceItsHalfHorizontalAngle) {
  const ON_Viewport viewport = perspective({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, 35.0);
  double diagonal = 0, vertical = 0, horizontal = 0;
  ASSERT_TRUE(viewport.GetCameraAngle(&diagonal, &vertical, &horizontal));
  ZarvoCamera camera;
  float fov = 45.0f;
  EXPECT_FALSE(viewportToRendererCamera(viewport, camera, fov, 1.0f));
  EXPECT_FLOAT_EQ(fov, static_cast<float>(2.0 * horizontal * 180.0 / kPi));
  EXPECT_GT(fov, 45.0f);  // a 35 mm lens is wider than the preset
}

TEST(RendererCamera, APerspectiveWithoutACameraAngleKeepsThePresetFieldOfView) {
  // A perspective whose frustum gives no angle: its near plane lies behind the camera (a parallel
  // view's frustum kept through the switch).
  ON_Viewport viewport;
  ASSERT_TRUE(viewport.SetFrustum(-10, 10, -10, 10, -5, 100));
  ASSERT_TRUE(viewport.SetProjection(ON::perspective_view));
  double diagonal = 0, vertical = 0, horizontal = 0;
  ASSERT_FALSE(viewport.GetCameraAngle(&diagonal, &vertical, &horizontal));
  ZarvoCamera camera;
  float fov = 45.0f;
  EXPECT_FALSE(viewportToRendererCamera(viewport, camera, fov, 1.0f));
  EXPECT_EQ(fov, 45.0f);
  EXPECT_FLOAT_EQ(camera[2], 100.0f);  // the camera itself is still filled
}

TEST(RendererCamera, ATwoPointPerspectiveAlwaysGets47) {
  for (const double lens : {20.0, 50.0, 200.0}) {
    SCOPED_TRACE(lens);
    ON_Viewport viewport = perspective({0, -10, 2}, {0, 0, 1}, {0, 0, 1}, lens);
    ASSERT_TRUE(viewport.ChangeToTwoPointPerspectiveProjection(10.0, ON_3dVector(0, 0, 1), lens));
    ZarvoCamera camera;
    float fov = 45.0f;
    EXPECT_TRUE(viewportToRendererCamera(viewport, camera, fov, 1.0f));
    EXPECT_EQ(fov, 47.0f);
  }
}

TEST(RendererCamera, AParallelViewIsA5DegreeCameraMovedBackUntilItSpansTheWidth) {
  const double distance = 100.0;
  const double coneWidth = 2.0 * distance * std::tan(2.5 * kPi / 180.0);
  struct Case {
    const char* name;
    double width;
    double expectedY;  // camera y after the move, in centimetres (scale 10)
  };
  // The camera sits at y = -100 looking along +y at the origin; a view twice the cone's width
  // needs the camera twice as far away.
  const Case cases[] = {
      {"exactly the cone's width keeps its place", coneWidth, -100.0 * 10},
      {"twice as wide moves back by the target distance", 2.0 * coneWidth, -200.0 * 10},
      {"half as wide moves forward half way", 0.5 * coneWidth, -50.0 * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ON_Viewport viewport = rhino_standin::makeViewport(false, {0, -distance, 0}, {0, 0, 0}, {0, 0, 1}, 50, 800, 600);
    ASSERT_TRUE(viewport.SetFrustum(-c.width / 2, c.width / 2, -c.width / 2, c.width / 2, 1.0, 1000.0));
    ZarvoCamera camera;
    float fov = 45.0f;
    EXPECT_FALSE(viewportToRendererCamera(viewport, camera, fov, 10.0f));
    EXPECT_EQ(fov, 5.0f);
    EXPECT_NEAR(camera[0], c.expectedY, 1e-3);  // y first
    EXPECT_NEAR(camera[1], 0.0, 1e-4);
    EXPECT_NEAR(camera[2], 0.0, 1e-4);
  }
}

TEST(RendererMatrix, IdentityInBothForms) {
  ZarvoRendererMatrix exchanged{}, plain{};
  xformToRendererMatrix(exchanged, ON_Xform::IdentityTransformation, 100.0f);
  xformToRendererMatrixPlain(plain, ON_Xform::IdentityTransformation, 100.0f);
  const ZarvoRendererMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(exchanged, identity);
  EXPECT_EQ(plain, identity);
  EXPECT_EQ(toRendererMatrix(ON_Xform::IdentityTransformation, 100.0f), identity);
}

TEST(RendererMatrix, ATranslationScaledTo100InBothForms) {
  const ON_Xform move = ON_Xform::TranslationTransformation(1, 2, 3);
  ZarvoRendererMatrix exchanged{}, plain{};
  xformToRendererMatrix(exchanged, move, 100.0f);
  xformToRendererMatrixPlain(plain, move, 100.0f);
  EXPECT_THAT(exchanged, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 200, 100, 300, 1));
  EXPECT_THAT(plain, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 200, 300, 1));
}

TEST(RendererMatrix, TheFormsPlaceEveryElementWhereTheRendererReadsIt) {
  // Distinct entries show each element's source; the bottom row and the linear part are unscaled.
  ON_Xform xform;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) xform.m_xform[r][c] = 10 * r + c + 1;
  ZarvoRendererMatrix exchanged{}, plain{};
  xformToRendererMatrix(exchanged, xform, 2.0f);
  xformToRendererMatrixPlain(plain, xform, 2.0f);
  // m[r][c] = 10r + c + 1.
  EXPECT_THAT(plain, ElementsAre(1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33, 2 * 4, 2 * 14, 2 * 24, 34));
  EXPECT_THAT(exchanged, ElementsAre(12, 2, 22, 32, 11, 1, 21, 31, 13, 3, 23, 33, 2 * 14, 2 * 4, 2 * 24, 34));
}

TEST(DecomposableXform, Table) {
  const ON_Xform rotation = ON_Xform::RotationTransformation(0.7, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
  ON_Xform shear = ON_Xform::IdentityTransformation;
  shear.m_xform[0][1] = 0.5;
  ON_Xform projective = ON_Xform::IdentityTransformation;
  projective.m_xform[3][0] = 0.1;
  const ON_Xform skewScale =
      rotation * ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1.0, 3.0, 1.0) * rotation.Inverse();
  struct Case {
    const char* name;
    ON_Xform xform;
    bool decomposable;
  };
  const Case cases[] = {
      {"identity", ON_Xform::IdentityTransformation, true},
      {"translation", ON_Xform::TranslationTransformation(5, -2, 7), true},
      {"rotation with uniform scale and translation",
       ON_Xform::TranslationTransformation(1, 2, 3) * rotation * ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 2.5),
       true},
      {"scale along its own axes", ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1.0, 2.0, 3.0), true},
      {"shear", shear, false},
      {"non-uniform scale along rotated axes", skewScale, false},
      {"projective", projective, false},
      {"singular", ON_Xform::ScaleTransformation(ON_3dPoint(0, 0, 0), 1.0, 0.0, 1.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isDecomposableXform(c.xform), c.decomposable);
  }
}

}  // namespace
