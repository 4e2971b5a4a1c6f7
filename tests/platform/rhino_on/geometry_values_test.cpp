/*
 * Checks the geometry value types against hand-worked numbers: bounding boxes (empty state, union,
 * growth by points, transforms), unit-system scales in meters, byte-to-float colours with
 * clamping, light-style predicates, and light transforms. Each test builds its own objects, so no
 * state is shared between tests. The empty box, with m_min (1,0,0) above m_max (-1,0,0), is the
 * marker that the union and growth tests depend on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rhino/on_bounding_box.h"
#include "rhino/on_color.h"
#include "rhino/on_light.h"
#include "rhino/on_unit_system.h"
#include "rhino/on_xform.h"

namespace {

// An empty box is marked by m_min.x > m_max.x. Its Center is still the midpoint of those two
// corners, (0,0,0), so callers must check IsValid before they trust Center.
TEST(OnBoundingBox, EmptyBoxHasTheSdkCornersAndCentreAtTheOrigin) {
  const ON_BoundingBox box;
  EXPECT_EQ(box.m_min, ON_3dPoint(1, 0, 0));
  EXPECT_EQ(box.m_max, ON_3dPoint(-1, 0, 0));
  EXPECT_FALSE(box.IsValid());
  EXPECT_EQ(box.Center(), ON_3dPoint(0, 0, 0));
  EXPECT_EQ(box.Min().y, 0.0);
}

// A union with one empty side copies the other side, and two empty sides return false and leave
// the box empty. In the last case the minimum of (0,1,2) and (-1,2,2) is (-1,1,2), the maximum of
// (3,4,5) and (1,9,3) is (3,9,5), and the centre is (1,5,3.5).
TEST(OnBoundingBox, UnionWithEmptyBoxes) {
  const ON_BoundingBox b({0, 1, 2}, {3, 4, 5});
  ON_BoundingBox empty;
  EXPECT_TRUE(empty.Union(b));
  EXPECT_EQ(empty.m_min, b.m_min);
  EXPECT_EQ(empty.m_max, b.m_max);
  ON_BoundingBox same = b;
  EXPECT_TRUE(same.Union(ON_BoundingBox::EmptyBoundingBox));
  EXPECT_EQ(same.m_min, b.m_min);
  EXPECT_EQ(same.m_max, b.m_max);
  ON_BoundingBox nothing;
  EXPECT_FALSE(nothing.Union(ON_BoundingBox()));
  EXPECT_EQ(nothing.m_min, ON_3dPoint(1, 0, 0));
  ON_BoundingBox both = b;
  EXPECT_TRUE(both.Union(ON_BoundingBox({-1, 2, 2}, {1, 9, 3})));
  EXPECT_EQ(both.m_min, ON_3dPoint(-1, 1, 2));
  EXPECT_EQ(both.m_max, ON_3dPoint(3, 9, 5));
  EXPECT_EQ(both.Center(), ON_3dPoint(1, 5, 3.5));
}

// Set(point, true) grows the box, and the first point on an empty box gives a degenerate point
// box. A quarter turn about z maps (x,y) to (-y,x), so corner (2,1) goes to (-1,2) and the box of
// the turned corners spans x -1..0 and y 0..2.
TEST(OnBoundingBox, PointsGrowTheBoxAndTransformsBoxTheCorners) {
  ON_BoundingBox box;
  box.Set(ON_3dPoint(1, 1, 1), true);
  EXPECT_TRUE(box.IsPoint());
  box.Set(ON_3dPoint(-1, 2, 0), true);
  EXPECT_EQ(box.m_min, ON_3dPoint(-1, 1, 0));
  EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 1));
  ON_BoundingBox turned({0, 0, 0}, {2, 1, 1});
  ASSERT_TRUE(turned.Transform(ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin)));
  EXPECT_EQ(turned.m_min, ON_3dPoint(-1, 0, 0));
  EXPECT_EQ(turned.m_max, ON_3dPoint(0, 2, 1));
}

TEST(OnUnitSystem, MetersPerUnit) {
  const struct {
    ON::LengthUnitSystem unit;
    double meters;
  } cases[] = {
      {ON::LengthUnitSystem::Millimeters, 0.001}, {ON::LengthUnitSystem::Centimeters, 0.01},
      {ON::LengthUnitSystem::Meters, 1.0},        {ON::LengthUnitSystem::Kilometers, 1000.0},
      {ON::LengthUnitSystem::Microns, 1e-6},      {ON::LengthUnitSystem::Inches, 0.0254},
      {ON::LengthUnitSystem::Feet, 0.3048},       {ON::LengthUnitSystem::None, 1.0},
  };
  // The argument is the fallback returned only when a system has no scale. Passing NaN shows that
  // every listed unit answers its own scale, and None answers 1.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ON_UnitSystem(c.unit).MetersPerUnit(ON_DBL_QNAN), c.meters);
  // Centimetres per model unit, as the plug-in scales.
  EXPECT_FLOAT_EQ(static_cast<float>(ON_UnitSystem::Millimeters.MetersPerUnit() * 100.0), 0.1f);
}

// A default ON_UnitSystem has no scale, so MetersPerUnit returns its fallback, and the no-argument
// form also answers NaN. SetCustomUnitSystem refuses a negative meters-per-unit and stores the
// name together with the scale.
TEST(OnUnitSystem, UnsetSystemAnswersTheFallback) {
  const ON_UnitSystem unset;
  EXPECT_TRUE(std::isnan(unset.MetersPerUnit(ON_DBL_QNAN)));
  EXPECT_TRUE(std::isnan(unset.MetersPerUnit()));
  EXPECT_EQ(unset.MetersPerUnit(7.0), 7.0);
  ON_UnitSystem custom;
  EXPECT_FALSE(custom.SetCustomUnitSystem(L"bad", -1.0));
  ASSERT_TRUE(custom.SetCustomUnitSystem(L"cubits", 0.4572));
  EXPECT_EQ(custom.MetersPerUnit(), 0.4572);
  EXPECT_EQ(custom.UnitName(), ON_wString(L"cubits"));
}

// Bytes scale by 1/255, so 51 gives 0.2. ON_Color clamps out-of-range ints into 0..255, and
// ToColor gives back the same bytes it was built from.
TEST(OnColor, FloatChannelsFromBytes) {
  const ON_4fColor c(ON_Color(255, 0, 51));
  EXPECT_FLOAT_EQ(c.Red(), 1.0f);
  EXPECT_FLOAT_EQ(c.Green(), 0.0f);
  EXPECT_FLOAT_EQ(c.Blue(), 0.2f);
  EXPECT_EQ(ON_Color(300, -5, 7).Red(), 255);
  EXPECT_EQ(ON_Color(300, -5, 7).Green(), 0);
  EXPECT_EQ(c.ToColor(), ON_Color(255, 0, 51));
}

// Point and spot each answer true for both the camera and world variants. Directional and ambient
// styles answer false to all four predicates.
TEST(OnLight, StylesAnswerTheirPredicates) {
  const struct {
    ON::light_style style;
    bool point, spot, linear, rect;
  } cases[] = {
      {ON::camera_point_light, true, false, false, false},
      {ON::world_point_light, true, false, false, false},
      {ON::camera_spot_light, false, true, false, false},
      {ON::world_spot_light, false, true, false, false},
      {ON::world_linear_light, false, false, true, false},
      {ON::world_rectangular_light, false, false, false, true},
      {ON::world_directional_light, false, false, false, false},
      {ON::ambient_light, false, false, false, false},
  };
  for (const auto& c : cases) {
    ON_Light light;
    light.SetStyle(c.style);
    EXPECT_EQ(light.IsPointLight(), c.point);
    EXPECT_EQ(light.IsSpotLight(), c.spot);
    EXPECT_EQ(light.IsLinearLight(), c.linear);
    EXPECT_EQ(light.IsRectangularLight(), c.rect);
  }
}

// The product applies the rotation first and then the translation, so location (1,0,0) turns to
// (0,1,0) and lifts to (0,1,5). Length and width are vectors, so only the turn applies: (2,0,0)
// becomes (0,2,0) and (0,1,0) becomes (-1,0,0).
TEST(OnLight, TransformMovesLocationAndTurnsVectors) {
  ON_Light light;
  light.SetStyle(ON::world_rectangular_light);
  light.SetLocation({1, 0, 0});
  light.SetLength({2, 0, 0});
  light.SetWidth({0, 1, 0});
  ASSERT_TRUE(light.Transform(ON_Xform::TranslationTransformation(0, 0, 5) *
                              ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint::Origin)));
  EXPECT_EQ(light.Location(), ON_3dPoint(0, 1, 5));
  EXPECT_EQ(light.Length(), ON_3dVector(0, 2, 0));
  EXPECT_EQ(light.Width(), ON_3dVector(-1, 0, 0));
  // The box spans the location, location + length and location + width: (0,1,5), (0,3,5), (-1,1,5)
  // and (-1,3,5).
  const ON_BoundingBox box = light.BoundingBox();
  EXPECT_EQ(box.m_min, ON_3dPoint(-1, 1, 5));
  EXPECT_EQ(box.m_max, ON_3dPoint(0, 3, 5));
}

}  // namespace
