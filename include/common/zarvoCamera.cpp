#include "common/zarvoCamera.h"

#include <cmath>

#include "common/zarvoLog.h"
#include "rhino/on_quaternion.h"

namespace {

// Directions below this are the host's rounding noise; the renderer wants exact zeroes there.
constexpr float kDirectionEpsilon = 2.3283064e-10f;  // 2^-32
constexpr float kParallelFovDegrees = 5.0f;
constexpr float kTwoPointFovDegrees = 47.0f;

float direction(double component) {
  const float value = static_cast<float>(component);
  return std::fabs(value) > kDirectionEpsilon ? value : 0.0f;
}

// m[r][c] into element 4j + i with rows and columns 0 and 1 optionally exchanged.
void fillMatrix(ZarvoRendererMatrix& matrix, const ON_Xform& xform, float scale, bool exchange) {
  const int axis[4] = {exchange ? 1 : 0, exchange ? 0 : 1, 2, 3};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      const double value = xform.m_xform[axis[row]][axis[column]];
      const bool translation = column == 3 && row < 3;
      matrix[4 * column + row] = static_cast<float>(translation ? static_cast<double>(scale) * value : value);
    }
  }
}

}  // namespace

bool viewportToRendererCamera(const ON_Viewport& viewport, ZarvoCamera& camera, float& fov, float scale) {
  const ON_3dPoint location = viewport.CameraLocation();
  const ON_3dVector forward = viewport.CameraDirection();
  const ON_3dVector up = viewport.CameraUp();
  const double s = scale;
  camera[0] = static_cast<float>(location.y * s);
  camera[1] = static_cast<float>(location.x * s);
  camera[2] = static_cast<float>(location.z * s);
  camera[3] = direction(forward.y);
  camera[4] = direction(forward.x);
  camera[5] = direction(forward.z);
  camera[6] = static_cast<float>(up.y);
  camera[7] = static_cast<float>(up.x);
  camera[8] = static_cast<float>(up.z);

  if (viewport.IsPerspectiveProjection()) {
    double halfDiagonal = 0.0, halfVertical = 0.0, halfHorizontal = 0.0;
    // A viewport whose frustum gives no angle keeps the caller's preset: an unset angle would
    // reach the renderer as a 0 degree camera.
    if (viewport.GetCameraAngle(&halfDiagonal, &halfVertical, &halfHorizontal) && std::isfinite(halfHorizontal) &&
        halfHorizontal > 0.0) {
      fov = static_cast<float>(ON_DegreesFromRadians(2.0 * halfHorizontal));
    } else {
      ZLOG_WARN("the perspective view's camera angle is not available; the field of view stays {} degrees", fov);
    }
  }
  if (viewport.IsParallelProjection()) {
    fov = kParallelFovDegrees;
    ON_3dVector unit = forward;
    unit.Unitize();
    // Where a 5 degree cone spans the frustum's width; negative when the view is wider than that
    // cone at the target, which moves the camera back.
    const double coneDistance = viewport.FrustumWidth() * 0.5 / std::tan(ON_RadiansFromDegrees(5.0) * 0.5);
    const double d = (viewport.TargetDistance(true) - coneDistance) * s;
    camera[0] = static_cast<float>(camera[0] + unit.y * d);
    camera[1] = static_cast<float>(camera[1] + unit.x * d);
    camera[2] = static_cast<float>(camera[2] + unit.z * d);
  }
  if (viewport.IsTwoPointPerspectiveProjection()) {
    fov = kTwoPointFovDegrees;
    return true;
  }
  return false;
}

void xformToRendererMatrix(ZarvoRendererMatrix& matrix, const ON_Xform& xform, float scale) {
  fillMatrix(matrix, xform, scale, true);
}

ZarvoRendererMatrix toRendererMatrix(const ON_Xform& xform, float scale) {
  ZarvoRendererMatrix matrix{};
  xformToRendererMatrix(matrix, xform, scale);
  return matrix;
}

void xformToRendererMatrixPlain(ZarvoRendererMatrix& matrix, const ON_Xform& xform, float scale) {
  fillMatrix(matrix, xform, scale, false);
}

bool isDecomposableXform(const ON_Xform& xform) {
  const auto& m = xform.m_xform;
  const ON_3dVector row0(m[0][0], m[0][1], m[0][2]);
  const ON_3dVector row1(m[1][0], m[1][1], m[1][2]);
  const ON_3dVector row2(m[2][0], m[2][1], m[2][2]);
  if (!ON_IsOrthogonalFrame(row0, row1, row2)) return false;
  ON_3dVector translation, scales;
  ON_Xform rotation, orthogonal;
  if (!xform.DecomposeAffine(translation, rotation, orthogonal, scales)) return false;
  // Scaling along any other axes than the transform's own would need Q to carry them.
  if (!orthogonal.IsIdentity(0.0)) return false;
  ON_Quaternion quaternion(0.0, 0.0, 0.0, 0.0);
  if (!rotation.GetQuaternion(quaternion) || !quaternion.IsValid()) return false;
  return scales.IsValid();
}
