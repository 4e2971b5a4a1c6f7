/*
 * Checks the 4x4 transformation and vector helpers used when sending block references: inversion,
 * affine decomposition into translation, rotation, eigenvector frame and scale, quaternion
 * extraction, surface-normal transforms, rotations, and point and vector transforms. The test
 * matrices come from small builders at the top. rotation() takes degrees and a center, and
 * placement() composes a scene-style block placement. isDecomposable() chains the checks a block
 * reference must pass. Results are compared entry by entry through maxDifference(), so each
 * tolerance bounds the worst of the sixteen entries rather than a norm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rhino/on_quaternion.h"
#include "rhino/on_xform.h"

namespace {

// Returns the largest absolute difference over all sixteen entries, or 0 for identical matrices,
// so a 1e-12 bound fails if any single entry drifts past it.
double maxDifference(const ON_Xform& a, const ON_Xform& b) {
  double d = 0.0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) d = std::fmax(d, std::fabs(a.m_xform[r][c] - b.m_xform[r][c]));
  return d;
}

ON_Xform rotation(double degrees, const ON_3dVector& axis, const ON_3dPoint& center = ON_3dPoint::Origin) {
  // Converts degrees to radians before the library call, so callers write angles like 90; the
  // center defaults to the origin.
  return ON_Xform::RotationTransformation(ON_RadiansFromDegrees(degrees), axis, center);
}

// A block placement as scenes write it: T x Rz x Ry x Rx x S.
ON_Xform placement(ON_3dVector t, double rx, double ry, double rz, double s) {
  // Applied to a point right to left: uniform scale s first, then the x, y and z turns, then the
  // move t.
  return ON_Xform::TranslationTransformation(t) * rotation(rz, ON_3dVector::ZAxis) * rotation(ry, ON_3dVector::YAxis) *
         rotation(rx, ON_3dVector::XAxis) * ON_Xform::DiagonalTransformation(s);
}

// What the plug-in asks before sending a block reference as a plain duplicate.
bool isDecomposable(const ON_Xform& x) {
  const ON_3dVector r0(x.m_xform[0][0], x.m_xform[0][1], x.m_xform[0][2]);
  const ON_3dVector r1(x.m_xform[1][0], x.m_xform[1][1], x.m_xform[1][2]);
  const ON_3dVector r2(x.m_xform[2][0], x.m_xform[2][1], x.m_xform[2][2]);
  // Shears are rejected first: only a matrix whose upper 3x3 rows are mutually perpendicular goes
  // on to the decomposition.
  if (!ON_IsOrthogonalFrame(r0, r1, r2)) return false;
  ON_3dVector T, D;
  ON_Xform R, Q;
  // DecomposeAffine refuses singular and projective matrices, as
  // RefusesSingularAndProjectiveMatrices shows.
  if (!x.DecomposeAffine(T, R, Q, D)) return false;
  // Tolerance 0.0 demands that Q be exactly the identity, which means the scale runs along the
  // rotation's own axes; an off-axis stretch leaves a turned Q.
  if (!Q.IsIdentity(0.0)) return false;
  // Starts from the zero quaternion, which IsValid accepts because validity is finiteness only; if
  // GetQuaternion fails, the || short-circuits and false is returned anyway.
  ON_Quaternion q(0, 0, 0, 0);
  if (!R.GetQuaternion(q) || !q.IsValid()) return false;
  // D holds the per-axis scale, and it must be finite.
  return D.IsValid();
}

struct NamedXform {
  std::string name;
  ON_Xform x;
};

// Every matrix here has an inverse. The set mixes rigid, scaling, mirroring, shearing and
// projective cases, so Invert is tried on more than rotation blocks.
std::vector<NamedXform> invertibleCases() {
  ON_Xform shear;
  // Two off-diagonal entries make this a shear: invertible but, as
  // ShearAndOffAxisScaleAreNotDecomposable shows for a similar matrix, not decomposable.
  shear.m_xform[0][1] = 0.7;
  shear.m_xform[2][0] = -0.3;
  ON_Xform projective = placement({1, 2, 3}, 10, 20, 30, 2);
  // A nonzero bottom-row entry makes the placement projective, so the inverse must handle a full
  // 4x4 matrix and not only its affine part.
  projective.m_xform[3][2] = 0.01;
  return {
      {"identity", ON_Xform::IdentityTransformation},
      {"translation", ON_Xform::TranslationTransformation(1e4, -2.5, 3)},
      {"rotation x", rotation(33, ON_3dVector::XAxis, {1, 2, 3})},
      {"rotation y", rotation(-71, ON_3dVector::YAxis)},
      {"rotation z", rotation(90, ON_3dVector::ZAxis, {0.5, -0.5, 0})},
      {"oblique rotation", rotation(123, ON_3dVector(1, 2, 3))},
      {"axis scale", ON_Xform::ScaleTransformation({4, 5, 6}, 2, 0.5, 10)},
      {"mirror", ON_Xform::MirrorTransformation({1, 0, 0}, {1, 1, 0})},
      {"shear", shear},
      {"placement", placement({500, 0, 0}, 15, -40, 90, 3)},
      {"projective", projective},
  };
}

TEST(OnXformInverse, InverseTimesMatrixIsIdentity) {
  // Each case is inverted two ways, in place through Invert and by copy through Inverse, and the
  // product is checked on both sides.
  for (const auto& c : invertibleCases()) {
    SCOPED_TRACE(c.name);
    // Invert writes the pivot it used into this variable; the test only needs the pointer form to
    // succeed.
    double pivot = 0.0;
    ON_Xform inverse = c.x;
    ASSERT_TRUE(inverse.Invert(&pivot));
    // The bound is absolute, yet it also has to hold for the 1e4 translation case, whose inverse
    // carries a translation of the same size.
    EXPECT_LT(maxDifference(inverse * c.x, ON_Xform::IdentityTransformation), 1e-12);
    EXPECT_LT(maxDifference(c.x * c.x.Inverse(), ON_Xform::IdentityTransformation), 1e-12);
  }
}

TEST(OnXformInverse, AffineInverseKeepsExactBottomRow) {
  // Scale 1.5 and three turns give an affine matrix; its inverse must keep an affine bottom row so
  // IsAffine still holds.
  const ON_Xform inverse = placement({7, 8, 9}, 11, 22, 33, 1.5).Inverse();
  EXPECT_TRUE(inverse.IsAffine());
}

TEST(OnXformInverse, SingularMatrixReportsFailureAndGivesPseudoInverse) {
  // The diagonal 1,1,0 flattens z, so the matrix has no inverse.
  const ON_Xform flatten = ON_Xform::DiagonalTransformation(1, 1, 0);
  ON_Xform x = flatten;
  // Invert reports failure but still overwrites x, and the next check compares that result with
  // the pseudo-inverse.
  EXPECT_FALSE(x.Invert());
  // The pseudo-inverse of a projection onto the xy plane is that projection.
  EXPECT_LT(maxDifference(x, flatten), 1e-12);
}

TEST(OnXformDecompose, RecoversTranslationRotationAndScale) {
  struct Case {
    std::string name;
    ON_3dVector t;
    double angle;
    ON_3dVector axis;
    ON_3dVector scale;
  };
  // Scale is applied before the rotation, along the block's own axes, so every case should come
  // back with Q exactly the identity.
  const std::vector<Case> cases = {
      {"identity", {0, 0, 0}, 0, ON_3dVector::ZAxis, {1, 1, 1}},
      {"translation only", {10, -20, 30}, 0, ON_3dVector::ZAxis, {1, 1, 1}},
      {"rotation about x", {1, 2, 3}, 30, ON_3dVector::XAxis, {1, 1, 1}},
      {"rotation about y", {0, 0, 0}, -75, ON_3dVector::YAxis, {1, 1, 1}},
      {"quarter turn about z", {5, 0, 0}, 90, ON_3dVector::ZAxis, {1, 1, 1}},
      {"oblique rotation, uniform scale", {3, 3, 3}, 140, ON_3dVector(1, -1, 2), {2.5, 2.5, 2.5}},
      {"axis scale", {0, 1, 0}, 0, ON_3dVector::ZAxis, {2, 3, 0.25}},
      {"rotation after axis scale", {4, 5, 6}, 50, ON_3dVector::ZAxis, {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ON_Xform R0 = rotation(c.angle, c.axis);
    // Same order as placement: scale, then turn about the origin, then move.
    const ON_Xform x = ON_Xform::TranslationTransformation(c.t) * R0 * ON_Xform::DiagonalTransformation(c.scale);
    ON_3dVector T, D;
    ON_Xform R, Q;
    ASSERT_TRUE(x.DecomposeAffine(T, R, Q, D));
    // EXPECT_EQ, not NEAR: the translation column is expected to come back bit for bit.
    EXPECT_EQ(T, c.t);
    EXPECT_TRUE(Q.IsIdentity(0.0));
    // No case here mirrors, so the recovered rotation must match R0 itself and not a sign-flipped
    // variant.
    EXPECT_LT(maxDifference(R, R0), 1e-12);
    EXPECT_NEAR(D.x, c.scale.x, 1e-12);
    EXPECT_NEAR(D.y, c.scale.y, 1e-12);
    EXPECT_NEAR(D.z, c.scale.z, 1e-12);
    // The parts compose back to the matrix.
    const ON_Xform back = ON_Xform::TranslationTransformation(T) * R * Q * ON_Xform::DiagonalTransformation(D);
    EXPECT_LT(maxDifference(back, x), 1e-12);
  }
}

TEST(OnXformDecompose, OffAxisScaleGivesEigenvectorsThatComposeBack) {
  // Scaling along axes turned away from the transformation's own: Q carries those axes.
  const ON_Xform R0 = rotation(30, ON_3dVector::ZAxis);
  // The stretch is applied after the 30-degree turn, along world y, which lies 30 degrees off the
  // rotation's frame, so Q cannot be the identity.
  const ON_Xform x = ON_Xform::DiagonalTransformation(1, 3, 1) * R0;
  ON_3dVector T, D;
  ON_Xform R, Q;
  ASSERT_TRUE(x.DecomposeAffine(T, R, Q, D));
  EXPECT_FALSE(Q.IsIdentity(0.0));
  ON_Xform Qt = Q;
  Qt.Transpose();
  // The parts compose as R * Q * D * Q transposed, the symmetric stretch written in its
  // eigenvector frame; T is left out because x has no move.
  const ON_Xform back = R * Q * ON_Xform::DiagonalTransformation(D) * Qt;
  EXPECT_LT(maxDifference(back, x), 1e-12);
  // An IsRigid result of 1 is what this suite treats as a proper rotation; the mirror test below
  // expects the same for R.
  EXPECT_EQ(R.IsRigid(1e-12), 1);
}

TEST(OnXformDecompose, MirrorKeepsRotationProperAndNegatesScale) {
  // A reflection across the yz plane, with determinant -1.
  const ON_Xform mirror = ON_Xform::DiagonalTransformation(-1, 1, 1);
  ON_3dVector T, D;
  ON_Xform R, Q;
  ASSERT_TRUE(mirror.DecomposeAffine(T, R, Q, D));
  EXPECT_EQ(R.IsRigid(1e-12), 1);
  // The reflection lands in the scale: an odd number of negative factors makes the product
  // negative while R stays proper.
  EXPECT_LT(D.x * D.y * D.z, 0.0);
}

TEST(OnXformDecompose, RefusesSingularAndProjectiveMatrices) {
  ON_3dVector T, D;
  ON_Xform R, Q;
  // A zero scale on y makes the matrix singular.
  EXPECT_FALSE(ON_Xform::DiagonalTransformation(1, 0, 1).DecomposeAffine(T, R, Q, D));
  ON_Xform projective;
  // A nonzero bottom-row entry makes the matrix projective, which the affine decomposition
  // refuses.
  projective.m_xform[3][0] = 0.5;
  EXPECT_FALSE(projective.DecomposeAffine(T, R, Q, D));
}

// Every reference of a block is compared with the first: reference x inverse(first) must be an
// exact duplicate transformation even though the product carries rounding noise.
TEST(OnXformDecompose, RelativePlacementsOfDuplicatesAreExactlyDecomposable) {
  struct Case {
    std::string name;
    ON_Xform first;
    ON_Xform relative;
  };
  std::vector<Case> cases;
  // Six angles on three axes give 18 rotation cases, each about a point off the origin; the six
  // hand-built cases below bring the total to 24.
  const double angles[] = {17, 45, 90, 123.4, -60, 180};
  const ON_3dVector axes[] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis};
  for (int a = 0; a < 3; ++a)
    for (double angle : angles)
      cases.push_back({"axis " + std::to_string(a) + " angle " + std::to_string(angle),
                       placement({500, 20, -7}, 10, 20, 35, 1), rotation(angle, axes[a], {3, -4, 5})});
  cases.push_back({"composed placements", placement({1000, -250, 12.5}, 33, -12, 71, 1),
                   placement({-40, 7, 0.1}, 5, 80, -133, 2.5)});
  cases.push_back({"uniform scale and translation", placement({1, 1, 1}, 0, 0, 27, 0.001),
                   ON_Xform::ScaleTransformation({10, 20, 30}, 4)});
  cases.push_back({"axis scale of an unrotated block", ON_Xform::TranslationTransformation(8, 9, 10),
                   ON_Xform::DiagonalTransformation(2, 3, 4)});
  cases.push_back({"far from the origin", placement({1.0e6, -2.0e6, 3.0e5}, 13, 27, 41, 1),
                   placement({123.25, 0, 9}, 0, 0, 200, 1)});
  // The same stretched block moved and turned as a whole: the stretch cancels out.
  const ON_Xform stretched =
      placement({10, 20, 30}, 0, 0, 30, 1) * ON_Xform::DiagonalTransformation(1, 2, 3);
  // Moving the whole stretched block changes only the translation, so the relative transformation
  // is a pure move.
  cases.push_back({"stretched block moved", stretched, ON_Xform::TranslationTransformation(-55.5, 0.25, 1e3)});
  cases.push_back({"stretched block turned", stretched, rotation(90, ON_3dVector::ZAxis, {7, 7, 0})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ON_Xform reference = c.relative * c.first;
    // Undoing the first placement through its inverse leaves the relative transformation plus
    // rounding noise, and isDecomposable must still pass its exact Q check.
    const ON_Xform relative = reference * c.first.Inverse();
    EXPECT_TRUE(isDecomposable(relative));
    // The looser 1e-6 bound covers placements a million units from the origin, where the
    // translation entries carry larger absolute rounding.
    EXPECT_LT(maxDifference(relative, c.relative), 1e-6);
  }
}

TEST(OnXformDecompose, ShearAndOffAxisScaleAreNotDecomposable) {
  ON_Xform shear;
  shear.m_xform[0][1] = 0.2;
  EXPECT_FALSE(isDecomposable(shear));
  // Scaling the rows of a rotation keeps them perpendicular, so this matrix passes the frame check
  // and is refused on Q, the same matrix OffAxisScaleGivesEigenvectorsThatComposeBack decomposes.
  EXPECT_FALSE(isDecomposable(ON_Xform::DiagonalTransformation(1, 3, 1) * rotation(30, ON_3dVector::ZAxis)));
  // Rows stay perpendicular here, but the scale runs along turned axes.
  EXPECT_FALSE(isDecomposable(ON_Xform::DiagonalTransformation(2, 1, 1) * rotation(45, ON_3dVector(1, 1, 1))));
  // A stretched block turned inside its own frame is no longer a copy of the first reference.
  const ON_Xform stretched = ON_Xform::DiagonalTransformation(1, 2, 3);
  EXPECT_FALSE(isDecomposable(stretched * rotation(30, ON_3dVector::ZAxis) * stretched.Inverse()));
}

TEST(OnXformQuaternion, RotationsGiveUnitQuaternionsOfTheirAngle) {
  // Angles past 180 are included so the quaternion for a turn the long way round is tested too.
  const double angles[] = {0, 10, 90, 179, 181, 270};
  const ON_3dVector axes[] = {ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis, ON_3dVector(1, 2, -2)};
  for (const ON_3dVector& axis : axes)
    for (double angle : angles) {
      SCOPED_TRACE(angle);
      // The center {1,2,3} adds a translation that the quaternion cannot carry; it is removed
      // below before comparing.
      const ON_Xform R = rotation(angle, axis, {1, 2, 3});
      ON_Quaternion q;
      ASSERT_TRUE(R.GetQuaternion(q));
      EXPECT_TRUE(q.IsUnitQuaternion());
      ON_Xform back;
      ASSERT_TRUE(q.GetRotation(back));
      ON_Xform linear = R;
      // Clearing the translation column leaves the pure rotation, which is what GetRotation
      // rebuilds about the origin.
      linear.m_xform[0][3] = linear.m_xform[1][3] = linear.m_xform[2][3] = 0.0;
      EXPECT_LT(maxDifference(back, linear), 1e-12);
    }
}

TEST(OnXformQuaternion, NonRotationsLeaveTheQuaternionAlone) {
  const ON_Quaternion untouched(0.25, 0.5, 0.75, 1.0);
  // A mirror, a uniform scale of 2 and the all-NaN matrix: none of them is a rotation, and in each
  // case q must keep its earlier value.
  const ON_Xform cases[] = {ON_Xform::DiagonalTransformation(-1, 1, 1), ON_Xform::DiagonalTransformation(2.0),
                            ON_Xform::Nan};
  for (const ON_Xform& x : cases) {
    ON_Quaternion q = untouched;
    EXPECT_FALSE(x.GetQuaternion(q));
    EXPECT_EQ(q, untouched);
  }
}

TEST(OnQuaternion, ValidityIsFinitenessOnly) {
  const double nan = ON_DBL_QNAN, inf = std::numeric_limits<double>::infinity();
  const struct {
    ON_Quaternion q;
    bool valid;
  } cases[] = {
      {ON_Quaternion(0, 0, 0, 0), true},          {ON_Quaternion(1, 0, 0, 0), true},
      {ON_Quaternion(3, -4, 5, 6), true},         {ON_Quaternion(nan, 0, 0, 0), false},
      {ON_Quaternion(0, 0, 0, nan), false},       {ON_Quaternion(0, inf, 0, 0), false},
      {ON_Quaternion(0, 0, -inf, 0), false},
  };
  // Zero and non-unit quaternions count as valid; only NaN or infinite components make IsValid
  // false.
  for (const auto& c : cases) EXPECT_EQ(c.q.IsValid(), c.valid);
}

TEST(OnXformSurfaceNormal, MirrorsReverseNormalsScaledByTheFactor) {
  struct Case {
    std::string name;
    ON_Xform x;
    bool mirror;
  };
  const std::vector<Case> cases = {
      {"identity", ON_Xform::IdentityTransformation, false},
      {"rotation", rotation(70, ON_3dVector(1, 1, 0), {4, 4, 4}), false},
      {"axis scale", ON_Xform::DiagonalTransformation(2, 5, 0.5), false},
      {"mirror x", ON_Xform::DiagonalTransformation(-1, 1, 1), true},
      {"mirror in oblique plane", ON_Xform::MirrorTransformation({1, 2, 3}, {1, -1, 2}), true},
      {"mirror with scale and move", ON_Xform::TranslationTransformation(5, 5, 5) *
                                         ON_Xform::DiagonalTransformation(3, -2, 1), true},
  };
  // A small triangle and its normal from the winding; transform the triangle and compare the
  // winding normal of the result with the normal carried through N and the factor.
  const ON_3dPoint a(0.3, 0.1, 0.2), b(1.1, 0.4, -0.3), c(0.2, 0.9, 0.7);
  // The winding a, b, c gives this unit normal; a mirror reverses the winding of the transformed
  // triangle.
  const ON_3dVector n = ON_CrossProduct(b - a, c - a).UnitVector();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ON_Xform N;
    // f is negative exactly for the mirror cases; N carries normals, and multiplying by f restores
    // the direction that matches the transformed winding.
    const double f = k.x.GetSurfaceNormalXform(N);
    EXPECT_EQ(f < 0.0, k.mirror);
    ON_3dVector carried = N * n;
    // Only the sign of f matters from here, because Unitize discards the length.
    carried *= f;
    ASSERT_TRUE(carried.Unitize());
    const ON_3dVector winding = ON_CrossProduct(k.x * b - k.x * a, k.x * c - k.x * a).UnitVector();
    EXPECT_NEAR((carried - winding).Length(), 0.0, 1e-12);
    // N never moves a normal: it has no translation.
    EXPECT_TRUE(N.IsAffine());
    // Only the x translation entry is read; together with IsAffine above, this checks that N does
    // not shift a normal.
    EXPECT_EQ(N.m_xform[0][3], 0.0);
  }
}

TEST(OnXformSurfaceNormal, SingularTransformationGivesZeroFactor) {
  ON_Xform N;
  // A singular transformation gives factor 0, and N then collapses the flattened z direction to
  // the zero vector.
  EXPECT_EQ(ON_Xform::DiagonalTransformation(1, 1, 0).GetSurfaceNormalXform(N), 0.0);
  EXPECT_TRUE((N * ON_3dVector::ZAxis).IsZero());
}

TEST(OnXformRotation, QuarterTurnsAndZeroAngleAreExact) {
  // Zero degrees must give the exact identity even though the center enters the translation.
  EXPECT_TRUE(rotation(0, ON_3dVector::ZAxis, {0.5, -0.5, 0}).IsIdentity(0.0));
  const ON_Xform q = rotation(90, ON_3dVector::ZAxis);
  // A quarter turn about z takes (1,0,0) to (0,1,0) with no rounding residue; EXPECT_EQ compares
  // exactly.
  EXPECT_EQ(q * ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0));
  EXPECT_EQ(q.m_xform[2][2], 1.0);
  const ON_Xform h = rotation(180, ON_3dVector::XAxis, {0, 1, 0});
  // The center (0,1,0) puts (0,2,0) one unit up in y; half a turn about x sends it one unit down
  // to y = 0, with z staying 0, so it lands at the origin.
  EXPECT_EQ(h * ON_3dPoint(0, 2, 0), ON_3dPoint(0, 0, 0));
}

TEST(OnXformRotation, VectorToVector) {
  struct Case {
    ON_3dVector from, to;
  };
  // The cases cover equal directions, different lengths, perpendicular and oblique targets, and
  // two opposite pairs, (0,0,-1) to (0,0,1) and (1,1,0) to (-1,-1,0), where the cross product of
  // the two vectors is zero.
  const Case cases[] = {
      {{0, 0, -1}, {0, 0, -1}}, {{0, 0, -1}, {0, 0, -5}},  {{0, 0, -1}, {1, 0, 0}},
      {{0, 0, -1}, {1, 2, 3}},  {{0, 0, -1}, {0, 0, 1}},   {{1, 1, 0}, {-1, -1, 0}},
  };
  for (const Case& c : cases) {
    ON_Xform R;
    ASSERT_TRUE(R.Rotation(c.from, c.to, ON_3dPoint::Origin));
    EXPECT_EQ(R.IsRigid(1e-12), 1);
    // Only directions are compared, because lengths differ in some cases and a rotation keeps
    // length.
    EXPECT_NEAR(((R * c.from).UnitVector() - c.to.UnitVector()).Length(), 0.0, 1e-12);
  }
  ON_Xform same;
  // Same direction with a different length must give the exact identity.
  same.Rotation(ON_3dVector(0, 0, -1), ON_3dVector(0, 0, -3), ON_3dPoint::Origin);
  EXPECT_TRUE(same.IsIdentity(0.0));
  ON_Xform none;
  // A zero from-vector has no direction, so Rotation returns false.
  EXPECT_FALSE(none.Rotation(ON_3dVector::ZeroVector, ON_3dVector::ZAxis, ON_3dPoint::Origin));
}

TEST(OnXformFrames, CameraToWorldPutsTheFrameInTheColumns) {
  const ON_3dPoint P(1, 2, 3);
  // A camera frame turned a quarter about z: camera x points along world y.
  const ON_3dVector X(0, 1, 0), Y(-1, 0, 0), Z(0, 0, 1);
  ON_Xform toWorld, toCamera;
  toWorld.CameraToWorld(P, X, Y, Z);
  toCamera.WorldToCamera(P, X, Y, Z);
  // CameraToWorld puts X, Y and Z in the columns and P in the translation, so camera (1,0,0) lands
  // at P + X = (1,3,3).
  EXPECT_EQ(toWorld * ON_3dPoint(1, 0, 0), ON_3dPoint(1, 3, 3));
  EXPECT_EQ(toWorld * ON_3dPoint(0, 0, 0), P);
  // WorldToCamera undoes it exactly, with no rounding for this axis-aligned frame.
  EXPECT_TRUE((toCamera * toWorld).IsIdentity(0.0));
}

TEST(OnXformPoints, PointsDivideByWAndVectorsIgnoreTranslation) {
  ON_Xform x = ON_Xform::TranslationTransformation(1, 1, 1);
  // Setting w to 2 makes every transformed point divide by 2.
  x.m_xform[3][3] = 2.0;
  ON_3dPoint p(1, 2, 3);
  p.Transform(x);
  // (1,2,3) moved by (1,1,1) is (2,3,4), and dividing by w = 2 gives (1,1.5,2).
  EXPECT_EQ(p, ON_3dPoint(1, 1.5, 2));
  ON_3dVector v(1, 2, 3);
  // A vector has no w, so the translation leaves it unchanged.
  v.Transform(ON_Xform::TranslationTransformation(9, 9, 9));
  EXPECT_EQ(v, ON_3dVector(1, 2, 3));
}

TEST(OnVector, UnitizeRefusesZeroAndNan) {
  ON_3dVector zero;
  EXPECT_FALSE(zero.Unitize());
  ON_3dVector nan(ON_DBL_QNAN, 0, 0);
  // A NaN length cannot be normalised.
  EXPECT_FALSE(nan.Unitize());
  ON_3fVector tiny(1e-30f, 0, 0);
  // 1e-30 is tiny but nonzero, and Unitize still scales it to exactly length 1.
  EXPECT_TRUE(tiny.Unitize());
  EXPECT_EQ(tiny, ON_3fVector(1, 0, 0));
  // The length is 5, so (0,3,4) becomes (0,0.6,0.8).
  EXPECT_EQ(ON_3dVector(0, 3, 4).UnitVector(), ON_3dVector(0, 0.6, 0.8));
}

TEST(OnVector, OrthogonalFrames) {
  // Unequal lengths 2, 3 and 1 and a reversed z are still accepted as a frame.
  EXPECT_TRUE(ON_IsOrthogonalFrame({2, 0, 0}, {0, 3, 0}, {0, 0, -1}));
  EXPECT_FALSE(ON_IsOrthogonalFrame({1, 0, 0}, {0.1, 1, 0}, {0, 0, 1}));
  // A zero vector is refused even though its dot products with the others are all zero.
  EXPECT_FALSE(ON_IsOrthogonalFrame({1, 0, 0}, {0, 0, 0}, {0, 0, 1}));
}

}  // namespace
