/*
 * Holds a camera (location, direction, up and an optional target), a view frustum in camera units,
 * a screen port in pixels and a projection kind. From these it builds the matrices that carry
 * points between world, camera, clip and screen coordinates. The plain setters return false and
 * leave the state alone when they reject their input. Lens-length, camera-angle and aspect calls
 * all work by rewriting the frustum's left, right, bottom and top. These are measured on the near
 * plane for perspective views and at the target distance for parallel ones. GetXform needs a valid
 * camera and frustum and composes its steps in order.
 */
#include "rhino/on_viewport.h"

#include <algorithm>
#include <cmath>

namespace {

// A 35 mm frame is 36 x 24 mm: a lens sees half of the smaller side, 12 mm, at its length.
constexpr double kHalfFilmSide = 12.0;

// Up is usable when it is nonzero and not parallel to the direction. The cross product of the two
// unit vectors has a length equal to the sine of the angle between them, and that sine must exceed
// ON_SQRT_EPSILON.
bool upIsUsable(const ON_3dVector& up, const ON_3dVector& direction) {
  if (!up.IsValid() || up.IsZero()) return false;
  const ON_3dVector cross = ON_CrossProduct(up.UnitVector(), direction.UnitVector());
  return cross.Length() > ON_SQRT_EPSILON;
}

}  // namespace

ON_Viewport::ON_Viewport() = default;

// Checks only the camera frame; the target need not be set.
bool ON_Viewport::IsValidCamera() const {
  return m_location.IsValid() && m_direction.IsValid() && !m_direction.IsZero() && upIsUsable(m_up, m_direction);
}

bool ON_Viewport::IsValidFrustum() const {
  // NaN already fails the < comparisons, and isfinite also rules out infinities. A parallel view
  // may have a zero or negative near distance; a perspective one needs near > 0.
  const bool sides = m_left < m_right && m_bottom < m_top && std::isfinite(m_left) && std::isfinite(m_right) &&
                     std::isfinite(m_bottom) && std::isfinite(m_top);
  const bool depth = std::isfinite(m_near) && std::isfinite(m_far) && m_near < m_far &&
                     (IsParallelProjection() || m_near > 0.0);
  return sides && depth;
}

bool ON_Viewport::IsValid() const { return IsValidCamera() && IsValidFrustum(); }

// Switches the projection kind without touching the frustum, unlike ChangeToParallelProjection, so
// the same numbers then span a different extent. Any other projection value is refused.
bool ON_Viewport::SetProjection(ON::view_projection projection) {
  if (projection != ON::parallel_view && projection != ON::perspective_view) return false;
  m_projection = projection;
  if (projection == ON::parallel_view) m_twoPoint = false;
  return true;
}

bool ON_Viewport::ChangeToParallelProjection(bool bSymmetricFrustum) {
  if (IsParallelProjection()) return true;
  // Keep what the view shows at its target: scale the near-plane frustum out to the target.
  const double d = TargetDistance(true);
  // Also rejects a target behind the camera, a zero distance and NaN.
  if (!(d > 0.0) || !(m_near > 0.0)) return false;
  const double k = d / m_near;
  double l = m_left * k, r = m_right * k, b = m_bottom * k, t = m_top * k;
  // Symmetric mode keeps the scaled width and height but centres them on the view axis.
  if (bSymmetricFrustum) {
    const double hw = 0.5 * (r - l), hh = 0.5 * (t - b);
    l = -hw;
    r = hw;
    b = -hh;
    t = hh;
  }
  m_projection = ON::parallel_view;
  m_twoPoint = false;
  m_left = l;
  m_right = r;
  m_bottom = b;
  m_top = t;
  return true;
}

bool ON_Viewport::ChangeToPerspectiveProjection(double target_distance, bool bSymmetricFrustum, double lens_length) {
  if (!(lens_length > 0.0)) return false;
  // A new target is placed only when none is valid, along the view direction at target_distance.
  if (target_distance > 0.0 && !m_target.IsValid())
    m_target = m_location + m_direction.UnitVector() * target_distance;
  // A parallel frustum may carry a near distance of zero or below. The new near is a hundredth of
  // the target distance, so a target 50 away gives 0.5; without a positive distance it is 0.1. Far
  // is pushed to 10000 times near when it would no longer lie beyond it.
  if (!(m_near > 0.0)) {
    const double d = TargetDistance(true);
    m_near = d > 0.0 ? d / 100.0 : 0.1;
    if (m_far <= m_near) m_far = m_near * 1.0e4;
  }
  m_projection = ON::perspective_view;
  m_twoPoint = false;
  // SetCameraAngle, reached through the lens call below, rewrites the sides again as a frustum
  // centred on the axis with the current aspect. The width and height kept here carry that aspect.
  if (bSymmetricFrustum) {
    const double hw = 0.5 * FrustumWidth(), hh = 0.5 * FrustumHeight();
    m_left = -hw;
    m_right = hw;
    m_bottom = -hh;
    m_top = hh;
  }
  // Its result is this method's result; the projection and near distance have already changed if
  // it fails.
  return SetCamera35mmLensLength(lens_length);
}

bool ON_Viewport::ChangeToTwoPointPerspectiveProjection(double target_distance, ON_3dVector up, double lens_length) {
  if (!up.Unitize()) return false;
  // Removes the component of the direction along up, leaving it level. A direction parallel to up
  // leaves a zero vector, which Unitize refuses. For direction (0,1,-1) and up (0,0,1), level is
  // (0,1,0).
  ON_3dVector level = m_direction - (m_direction * up) * up;
  if (!level.Unitize()) return false;
  if (!ChangeToPerspectiveProjection(target_distance, true, lens_length)) return false;
  // The level direction keeps the original length, and up is then exactly perpendicular to it.
  m_direction = level * m_direction.Length();
  m_up = up;
  m_twoPoint = true;
  return true;
}

bool ON_Viewport::SetCameraLocation(const ON_3dPoint& location) {
  if (!location.IsValid()) return false;
  m_location = location;
  return true;
}

bool ON_Viewport::SetCameraDirection(const ON_3dVector& direction) {
  // Up is not rechecked against the new direction. A direction parallel to the current up
  // therefore makes IsValidCamera false until a new up is set.
  if (!direction.IsValid() || direction.IsZero()) return false;
  m_direction = direction;
  return true;
}

bool ON_Viewport::SetCameraUp(const ON_3dVector& up) {
  if (!up.IsValid() || up.IsZero()) return false;
  // The check is made against the current direction, so set the direction first when changing
  // both.
  if (!upIsUsable(up, m_direction)) return false;
  m_up = up;
  return true;
}

// The camera looks along -Z, so Z points back against the view direction.
ON_3dVector ON_Viewport::CameraZ() const { return (-m_direction).UnitVector(); }

ON_3dVector ON_Viewport::CameraY() const {
  const ON_3dVector z = CameraZ();
  // Gram-Schmidt step: keeps the part of up perpendicular to Z. A zero vector comes back when up
  // is parallel to the direction.
  ON_3dVector y = m_up - (m_up * z) * z;
  return y.Unitize() ? y : ON_3dVector::ZeroVector;
}

// Y x Z completes a right-handed frame, with X pointing to the right of the view.
ON_3dVector ON_Viewport::CameraX() const { return ON_CrossProduct(CameraY(), CameraZ()); }

bool ON_Viewport::GetCameraFrame(ON_3dPoint& location, ON_3dVector& X, ON_3dVector& Y, ON_3dVector& Z) const {
  if (!IsValidCamera()) return false;
  location = m_location;
  Z = CameraZ();
  Y = CameraY();
  X = ON_CrossProduct(Y, Z);
  return true;
}

bool ON_Viewport::SetTargetPoint(const ON_3dPoint& target) {
  if (!target.IsValid()) return false;
  m_target = target;
  return true;
}

double ON_Viewport::TargetDistance(bool bUseFrustumCenterFallback) const {
  if (m_target.IsValid() && m_direction.IsValid() && !m_direction.IsZero())
    return (m_target - m_location) * m_direction.UnitVector();
  // The fallback is the middle of near and far.
  if (bUseFrustumCenterFallback) return 0.5 * (m_near + m_far);
  return ON_UNSET_VALUE;
}

bool ON_Viewport::SetCamera(const ON_3dPoint& location, const ON_3dPoint& target, const ON_3dVector& up) {
  // The direction is kept unnormalized, so its length equals the camera-to-target distance.
  const ON_3dVector direction = target - location;
  if (!location.IsValid() || !target.IsValid() || direction.IsZero() || !upIsUsable(up, direction)) return false;
  m_location = location;
  m_direction = direction;
  m_up = up;
  m_target = target;
  return true;
}

bool ON_Viewport::SetFrustum(double left, double right, double bottom, double top, double near_dist,
                             double far_dist) {
  // Also rejects NaN, which fails every comparison.
  if (!(left < right && bottom < top && near_dist < far_dist)) return false;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top) ||
      !std::isfinite(near_dist) || !std::isfinite(far_dist))
    return false;
  // Uses the projection in effect now, so a near distance of zero or below is accepted only while
  // the view is parallel.
  if (IsPerspectiveProjection() && !(near_dist > 0.0)) return false;
  m_left = left;
  m_right = right;
  m_bottom = bottom;
  m_top = top;
  m_near = near_dist;
  m_far = far_dist;
  return true;
}

bool ON_Viewport::GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist,
                             double* far_dist) const {
  // Null pointers skip that value. Values are written even when the result is false.
  if (left) *left = m_left;
  if (right) *right = m_right;
  if (bottom) *bottom = m_bottom;
  if (top) *top = m_top;
  if (near_dist) *near_dist = m_near;
  if (far_dist) *far_dist = m_far;
  return IsValidFrustum();
}

bool ON_Viewport::SetFrustumNearFar(double near_dist, double far_dist) {
  if (!(near_dist < far_dist) || (IsPerspectiveProjection() && !(near_dist > 0.0))) return false;
  // When near moves from 1 to 2, k is 2 and every side doubles. A parallel frustum keeps its
  // sides, since depth does not change what it spans.
  if (IsPerspectiveProjection() && m_near > 0.0) {
    // The view angle stays: the near-plane rectangle scales with the near distance.
    const double k = near_dist / m_near;
    m_left *= k;
    m_right *= k;
    m_bottom *= k;
    m_top *= k;
  }
  m_near = near_dist;
  m_far = far_dist;
  return true;
}

bool ON_Viewport::GetFrustumAspect(double& aspect) const {
  const double w = FrustumWidth(), h = FrustumHeight();
  // Fails on a zero, negative or NaN width or height.
  if (!(w > 0.0 && h > 0.0)) return false;
  aspect = w / h;
  return true;
}

bool ON_Viewport::SetFrustumAspect(double aspect) {
  if (!(aspect > 0.0) || !std::isfinite(aspect)) return false;
  // Keeps the height and the horizontal centre and recomputes the width: a height of 2 with aspect
  // 1.5 gives width 3 around the old centre.
  const double cx = 0.5 * (m_left + m_right);
  const double hw = 0.5 * FrustumHeight() * aspect;
  m_left = cx - hw;
  m_right = cx + hw;
  return true;
}

bool ON_Viewport::GetCameraAngle(double* half_diagonal_angle, double* half_vertical_angle,
                                 double* half_horizontal_angle) const {
  if (!IsValidFrustum()) return false;
  // A perspective frustum is measured on its near plane; a parallel one by what it spans at the
  // target, the distance its camera angle is meant for.
  const double d = IsPerspectiveProjection() ? m_near : TargetDistance(true);
  if (!(d > 0.0)) return false;
  const double hw = 0.5 * FrustumWidth(), hh = 0.5 * FrustumHeight();
  // Half extents are taken as half the frustum width and height, so an off-centre frustum is
  // measured as if it were centred.
  if (half_diagonal_angle) *half_diagonal_angle = std::atan(std::hypot(hw, hh) / d);
  if (half_vertical_angle) *half_vertical_angle = std::atan(hh / d);
  if (half_horizontal_angle) *half_horizontal_angle = std::atan(hw / d);
  return true;
}

bool ON_Viewport::GetCameraAngle(double* half_smallest_angle) const {
  double v = 0.0, h = 0.0;
  if (!GetCameraAngle(nullptr, &v, &h)) return false;
  // Picks the smaller of the vertical and horizontal half angles, which belongs to the shorter
  // side.
  if (half_smallest_angle) *half_smallest_angle = std::min(v, h);
  return true;
}

bool ON_Viewport::SetCameraAngle(double half_smallest_angle) {
  if (!(half_smallest_angle > 0.0 && half_smallest_angle < 0.5 * ON_PI)) return false;
  // Uses the same reference distance as GetCameraAngle, so an angle that is set reads back
  // unchanged.
  const double d = IsPerspectiveProjection() ? m_near : TargetDistance(true);
  if (!(d > 0.0)) return false;
  double aspect = 1.0;
  if (!GetFrustumAspect(aspect)) aspect = 1.0;
  // halfSmall is the half extent of the shorter side, and the longer side follows from the aspect.
  // With d = 1, aspect 1.5 and a 50 mm lens (half angle atan(12/50)), halfSmall is 0.24, giving hw
  // = 0.36 and hh = 0.24. The result is always centred on the axis.
  const double halfSmall = d * std::tan(half_smallest_angle);
  const double hw = aspect >= 1.0 ? halfSmall * aspect : halfSmall;
  const double hh = aspect >= 1.0 ? halfSmall : halfSmall / aspect;
  m_left = -hw;
  m_right = hw;
  m_bottom = -hh;
  m_top = hh;
  return true;
}

bool ON_Viewport::GetCamera35mmLensLength(double* lens_length) const {
  double half = 0.0;
  if (!GetCameraAngle(&half) || !(half > 0.0)) return false;
  // Inverse of SetCamera35mmLensLength: a half angle of atan(0.24) gives 12 / 0.24 = 50 mm.
  if (lens_length) *lens_length = kHalfFilmSide / std::tan(half);
  return true;
}

double ON_Viewport::Camera35mmLensLength() const {
  double lens = 0.0;
  // 0 signals failure, since no valid lens length is zero.
  return GetCamera35mmLensLength(&lens) ? lens : 0.0;
}

bool ON_Viewport::SetCamera35mmLensLength(double lens_length) {
  if (!(lens_length > 0.0) || !std::isfinite(lens_length)) return false;
  // A 24 mm lens gives atan(0.5), about 26.6 degrees, as the half angle of the shorter side.
  return SetCameraAngle(std::atan(kHalfFilmSide / lens_length));
}

bool ON_Viewport::SetScreenPort(int left, int right, int bottom, int top, int near_z, int far_z) {
  // Only degenerate spans are refused. Right may be less than left and top less than bottom, which
  // flips that axis in the screen step of GetXform.
  if (left == right || bottom == top) return false;
  m_portLeft = left;
  m_portRight = right;
  m_portBottom = bottom;
  m_portTop = top;
  m_portNear = near_z;
  m_portFar = far_z;
  return true;
}

bool ON_Viewport::GetScreenPort(int* left, int* right, int* bottom, int* top, int* near_z, int* far_z) const {
  if (left) *left = m_portLeft;
  if (right) *right = m_portRight;
  if (bottom) *bottom = m_portBottom;
  if (top) *top = m_portTop;
  if (near_z) *near_z = m_portNear;
  if (far_z) *far_z = m_portFar;
  return m_portLeft != m_portRight && m_portBottom != m_portTop;
}

bool ON_Viewport::GetScreenPortAspect(double& aspect) const {
  const int w = ScreenPortWidth(), h = ScreenPortHeight();
  if (w <= 0 || h <= 0) return false;
  aspect = static_cast<double>(w) / h;
  return true;
}

bool ON_Viewport::getCameraToClip(ON_Xform& x) const {
  if (!IsValidFrustum()) return false;
  const double l = m_left, r = m_right, b = m_bottom, t = m_top, n = m_near, f = m_far;
  x.Zero();
  // The camera looks down -Z. After division by w, the near plane maps to z = -1, the far plane to
  // +1 and the frustum sides to x, y = ±1. For perspective, w = -z, so a point at z = -n gets clip
  // z = -n and w = n.
  if (IsPerspectiveProjection()) {
    x.m_xform[0][0] = 2.0 * n / (r - l);
    x.m_xform[0][2] = (r + l) / (r - l);
    x.m_xform[1][1] = 2.0 * n / (t - b);
    x.m_xform[1][2] = (t + b) / (t - b);
    x.m_xform[2][2] = -(f + n) / (f - n);
    x.m_xform[2][3] = -2.0 * f * n / (f - n);
    x.m_xform[3][2] = -1.0;
  } else {
    // A parallel frustum only scales and shifts each axis, with w left at 1.
    x.m_xform[0][0] = 2.0 / (r - l);
    x.m_xform[0][3] = -(r + l) / (r - l);
    x.m_xform[1][1] = 2.0 / (t - b);
    x.m_xform[1][3] = -(t + b) / (t - b);
    x.m_xform[2][2] = -2.0 / (f - n);
    x.m_xform[2][3] = -(f + n) / (f - n);
    x.m_xform[3][3] = 1.0;
  }
  return true;
}

bool ON_Viewport::GetXform(ON::coordinate_system srcCS, ON::coordinate_system destCS, ON_Xform& matrix) const {
  // Steps are indexed by the enum values from the smaller one up to one below the larger, so world
  // through screen must number 0 to 3 in that order. Anything beyond screen is refused.
  if (srcCS > ON::screen_cs || destCS > ON::screen_cs) return false;
  // Steps world -> camera -> clip -> screen; the way back is their inverse.
  ON_Xform steps[3];
  ON_3dPoint P;
  ON_3dVector X, Y, Z;
  if (!GetCameraFrame(P, X, Y, Z)) return false;
  steps[0].WorldToCamera(P, X, Y, Z);
  if (!getCameraToClip(steps[1])) return false;
  steps[2].Identity();
  // Maps clip x and y in [-1, 1] onto the port. For a port from 0 to 800, sx is 400, so x = -1
  // lands on 0 and x = 1 on 800. Depth maps onto near_z to far_z the same way.
  const double sx = 0.5 * (m_portRight - m_portLeft), sy = 0.5 * (m_portTop - m_portBottom);
  const double sz = 0.5 * (m_portFar - m_portNear);
  steps[2].m_xform[0][0] = sx;
  steps[2].m_xform[0][3] = m_portLeft + sx;
  steps[2].m_xform[1][1] = sy;
  steps[2].m_xform[1][3] = m_portBottom + sy;
  steps[2].m_xform[2][2] = sz;
  steps[2].m_xform[2][3] = m_portNear + sz;
  ON_Xform forward;
  const int from = std::min<int>(srcCS, destCS), to = std::max<int>(srcCS, destCS);
  // Each later step multiplies from the left, so earlier steps apply first: world to screen gives
  // steps[2] * steps[1] * steps[0]. When both systems are equal no step runs and the
  // default-constructed matrix is returned.
  for (int i = from; i < to; ++i) forward = steps[i] * forward;
  // A reverse request inverts the forward chain rather than building inverse steps.
  matrix = srcCS <= destCS ? forward : forward.Inverse();
  return true;
}
