// A camera and its view frustum. The camera frame is (CameraX, CameraY, CameraZ) with CameraZ
// pointing back from the direction of view; the frustum is given in camera coordinates on the
// near plane (left, right, bottom, top) with near and far distances along -CameraZ. Two-point
// perspective is a perspective projection that keeps vertical lines vertical.
#pragma once

#include "rhino/on_base.h"
#include "rhino/on_point.h"
#include "rhino/on_uuid.h"
#include "rhino/on_xform.h"

class ON_Viewport {
 public:
  // A parallel view looking down the world z axis from (0, 0, 100), up the y axis.
  ON_Viewport();

  bool IsValidCamera() const;
  bool IsValidFrustum() const;
  bool IsValid() const;

  ON::view_projection Projection() const { return m_projection; }
  // Keeps the frustum; switching to parallel ends a two-point perspective.
  bool SetProjection(ON::view_projection projection);
  bool IsParallelProjection() const { return m_projection == ON::parallel_view; }
  // True for two-point perspective as well.
  bool IsPerspectiveProjection() const { return m_projection == ON::perspective_view; }
  bool IsTwoPointPerspectiveProjection() const { return IsPerspectiveProjection() && m_twoPoint; }
  // A parallel view of the same width at the target.
  bool ChangeToParallelProjection(bool bSymmetricFrustum);
  // A perspective with that 35 mm lens whose frustum at target_distance spans what the view showed.
  bool ChangeToPerspectiveProjection(double target_distance, bool bSymmetricFrustum, double lens_length);
  // A perspective whose camera up is the given up (normally the world z axis) and whose direction
  // is levelled perpendicular to it.
  bool ChangeToTwoPointPerspectiveProjection(double target_distance, ON_3dVector up, double lens_length);

  bool SetCameraLocation(const ON_3dPoint& location);
  // False for a zero or invalid direction. The direction is kept as given (not unitized).
  bool SetCameraDirection(const ON_3dVector& direction);
  // False for a zero up or one parallel to the direction.
  bool SetCameraUp(const ON_3dVector& up);
  ON_3dPoint CameraLocation() const { return m_location; }
  ON_3dVector CameraDirection() const { return m_direction; }
  ON_3dVector CameraUp() const { return m_up; }
  // The orthonormal camera frame: X right, Y up, Z towards the viewer.
  ON_3dVector CameraX() const;
  ON_3dVector CameraY() const;
  ON_3dVector CameraZ() const;
  bool GetCameraFrame(ON_3dPoint& location, ON_3dVector& X, ON_3dVector& Y, ON_3dVector& Z) const;

  // The point the camera looks at (unset until set).
  ON_3dPoint TargetPoint() const { return m_target; }
  bool SetTargetPoint(const ON_3dPoint& target);
  // Distance from the camera to the target measured along the direction of view; without a
  // target, (near + far) / 2 when bUseFrustumCenterFallback, else ON_UNSET_VALUE.
  double TargetDistance(bool bUseFrustumCenterFallback) const;
  // Location, direction (target - location), up and target in one go.
  bool SetCamera(const ON_3dPoint& location, const ON_3dPoint& target, const ON_3dVector& up);

  bool SetFrustum(double left, double right, double bottom, double top, double near_dist, double far_dist);
  bool GetFrustum(double* left, double* right, double* bottom, double* top, double* near_dist = nullptr,
                  double* far_dist = nullptr) const;
  double FrustumLeft() const { return m_left; }
  double FrustumRight() const { return m_right; }
  double FrustumBottom() const { return m_bottom; }
  double FrustumTop() const { return m_top; }
  double FrustumNear() const { return m_near; }
  double FrustumFar() const { return m_far; }
  double FrustumWidth() const { return m_right - m_left; }
  double FrustumHeight() const { return m_top - m_bottom; }
  bool IsFrustumLeftRightSymmetric() const { return m_left == -m_right; }
  bool IsFrustumTopBottomSymmetric() const { return m_bottom == -m_top; }
  bool SetFrustumNearFar(double near_dist, double far_dist);
  // width / height.
  bool GetFrustumAspect(double& aspect) const;
  // Widens or narrows the frustum about its centre so that width / height == aspect, keeping
  // the height.
  bool SetFrustumAspect(double aspect);

  // Half angles of the view cone at the camera: diagonal, vertical and horizontal. For a
  // perspective view these are atan(half size / near); for a parallel view the angles the
  // frustum's size subtends at the target distance. False for an invalid frustum.
  bool GetCameraAngle(double* half_diagonal_angle, double* half_vertical_angle,
                      double* half_horizontal_angle) const;
  // The smaller of the vertical and horizontal half angles.
  bool GetCameraAngle(double* half_smallest_angle) const;
  // Sets the frustum (keeping near and the aspect) so that the smaller half angle is that angle.
  bool SetCameraAngle(double half_smallest_angle);
  // The 35 mm lens whose 24 mm side sees the frustum's smaller side.
  bool GetCamera35mmLensLength(double* lens_length) const;
  double Camera35mmLensLength() const;
  bool SetCamera35mmLensLength(double lens_length);

  // The screen rectangle in pixels. It does not change the frustum: callers that resize a view
  // set the frustum aspect as well.
  bool SetScreenPort(int left, int right, int bottom, int top, int near_z = 0, int far_z = 0);
  bool GetScreenPort(int* left, int* right, int* bottom, int* top, int* near_z = nullptr,
                     int* far_z = nullptr) const;
  int ScreenPortWidth() const { return m_portRight > m_portLeft ? m_portRight - m_portLeft : m_portLeft - m_portRight; }
  int ScreenPortHeight() const { return m_portTop > m_portBottom ? m_portTop - m_portBottom : m_portBottom - m_portTop; }
  bool GetScreenPortAspect(double& aspect) const;

  // Transformations between world, camera, clip (the frustum to [-1,1]^3, near at -1) and screen
  // (pixels, y down) coordinates.
  bool GetXform(ON::coordinate_system srcCS, ON::coordinate_system destCS, ON_Xform& matrix) const;

  const ON_UUID& ViewportId() const { return m_id; }
  void SetViewportId(const ON_UUID& id) { m_id = id; }

 private:
  bool getCameraToClip(ON_Xform& x) const;

  ON::view_projection m_projection = ON::parallel_view;
  bool m_twoPoint = false;
  ON_3dPoint m_location{0.0, 0.0, 100.0};
  ON_3dVector m_direction{0.0, 0.0, -1.0};
  ON_3dVector m_up{0.0, 1.0, 0.0};
  ON_3dPoint m_target = ON_3dPoint::UnsetPoint;
  double m_left = -20.0, m_right = 20.0, m_bottom = -20.0, m_top = 20.0;
  double m_near = 0.1, m_far = 1000.0;
  int m_portLeft = 0, m_portRight = 1000, m_portBottom = 1000, m_portTop = 0, m_portNear = 0, m_portFar = 0;
  ON_UUID m_id = ON_nil_uuid;
};
