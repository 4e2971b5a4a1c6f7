/*
 * Texture mappings: each Set method records the type and capping, stores in m_Pxyz a transform
 * from world points into a normalized mapping space, derives the normal transform m_Nxyz from it,
 * and resets m_uvw. Plane mappings use the 0..1 range, box and cylinder mappings the -1..1 range,
 * and sphere mappings put the surface at radius 1. Evaluate transforms the point and normal,
 * mapToSide picks a side and raw (u, v, w) for the type, and layOutMappedPoint packs the sides of
 * a divided texture space along u before applying m_uvw.
 */
#include "rhino/on_texture_mapping.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 2.0 * ON_PI;

// Longitude from the +x axis in 0..1.
double wrapU(double x, double y) {
  // Example: (0, -1) gives atan2 = -π/2, so u = -0.25, which wraps to 0.75.
  double u = std::atan2(y, x) / kTwoPi;
  if (u < 0.0) u += 1.0;
  // Adding 1 to a tiny negative value can round to exactly 1.0, so this keeps u below 1.
  if (u >= 1.0) u -= 1.0;
  return u;
}

// Box sides: 1 -x, 2 +x, 3 -y, 4 +y, 5 -z, 6 +z, each seen from outside with v up (+z for the
// four walls, +y for the ends).
rhino_standin::MappedPoint boxSide(const ON_3dPoint& p, int side) {
  // Expects a point in the -1..1 cube. Example: side 2 with p = (1, 0.5, 0) gives u = 0.75, v =
  // 0.5, w = 1.
  rhino_standin::MappedPoint m;
  m.side = side;
  switch (side) {
    case 1: m.u = 0.5 * (1.0 - p.y); m.v = 0.5 * (p.z + 1.0); m.w = p.x; break;
    case 2: m.u = 0.5 * (p.y + 1.0); m.v = 0.5 * (p.z + 1.0); m.w = p.x; break;
    case 3: m.u = 0.5 * (p.x + 1.0); m.v = 0.5 * (p.z + 1.0); m.w = p.y; break;
    case 4: m.u = 0.5 * (1.0 - p.x); m.v = 0.5 * (p.z + 1.0); m.w = p.y; break;
    case 5: m.u = 0.5 * (1.0 - p.x); m.v = 0.5 * (p.y + 1.0); m.w = p.z; break;
    default: m.u = 0.5 * (p.x + 1.0); m.v = 0.5 * (p.y + 1.0); m.w = p.z; break;
  }
  return m;
}

// The side whose axis dominates the direction d; z only when the box is capped.
int dominantSide(const ON_3dVector& d, bool capped) {
  const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // z must be strictly larger than both x and y, so a tie goes to a wall. Example: (1, 1, 1)
  // capped gives side 2.
  if (capped && az > ax && az > ay) return d.z < 0.0 ? 5 : 6;
  // Equal x and y magnitudes pick an x side.
  if (ax >= ay) return d.x < 0.0 ? 1 : 2;
  return d.y < 0.0 ? 3 : 4;
}

ON_Xform planeToUnit(const ON_Plane& plane, const ON_Interval& dx, const ON_Interval& dy, const ON_Interval& dz,
                     double lo, double hi) {
  ON_Xform toPlane;
  // After this frame change from the plane's origin and axes, each coordinate is rescaled by the
  // matching interval below.
  toPlane.WorldToCamera(plane.origin, plane.xaxis, plane.yaxis, plane.zaxis);
  const ON_Interval d[3] = {dx, dy, dz};
  ON_Xform scale;
  for (int i = 0; i < 3; ++i) {
    const double len = d[i].Length();
    if (len == 0.0) {
      // A flat extent maps every depth to the low end.
      scale.m_xform[i][i] = 0.0;
      scale.m_xform[i][3] = lo;
    } else {
      // Maps [d0, d1] linearly onto [lo, hi]. Example: dx = [2, 6] onto 0..1 gives scale 0.25 and
      // offset -0.5, so 2 maps to 0 and 6 maps to 1.
      scale.m_xform[i][i] = (hi - lo) / len;
      scale.m_xform[i][3] = lo - d[i][0] * (hi - lo) / len;
    }
  }
  return scale * toPlane;
}

void setNormalXform(ON_TextureMapping& m) {
  ON_Xform n;
  // When GetSurfaceNormalXform returns 0, normals are carried through unchanged.
  if (m.m_Pxyz.GetSurfaceNormalXform(n) == 0.0) n.Identity();
  m.m_Nxyz = n;
}

}  // namespace

ON_TextureMapping::TYPE ON_TextureMapping::TypeFromUnsigned(unsigned int type_as_unsigned) {
  // Every value up to false_colors is cast straight to TYPE; anything larger becomes no_mapping.
  return type_as_unsigned <= static_cast<unsigned int>(TYPE::false_colors) ? static_cast<TYPE>(type_as_unsigned)
                                                                         : TYPE::no_mapping;
}

bool ON_TextureMapping::SetPlaneMapping(const ON_Plane& plane, const ON_Interval& dx, const ON_Interval& dy,
                                        const ON_Interval& dz) {
  // dz is not checked here; an empty dz takes the flat branch of planeToUnit and maps every depth
  // to 0.
  if (!plane.IsValid() || dx.Length() == 0.0 || dy.Length() == 0.0) return false;
  m_type = TYPE::plane_mapping;
  m_bCapped = false;
  m_Pxyz = planeToUnit(plane, dx, dy, dz, 0.0, 1.0);
  setNormalXform(*this);
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::SetBoxMapping(const ON_Plane& plane, ON_Interval dx, ON_Interval dy, ON_Interval dz,
                                      bool bCapped) {
  if (!plane.IsValid() || dx.Length() == 0.0 || dy.Length() == 0.0 || dz.Length() == 0.0) return false;
  m_type = TYPE::box_mapping;
  m_bCapped = bCapped;
  m_Pxyz = planeToUnit(plane, dx, dy, dz, -1.0, 1.0);
  setNormalXform(*this);
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::SetCylinderMapping(const ON_Plane& plane, double radius, double z0, double z1,
                                           bool bCapped) {
  if (!plane.IsValid() || !(radius > 0.0) || z0 == z1) return false;
  m_type = TYPE::cylinder_mapping;
  m_bCapped = bCapped;
  // A square of side 2·radius around the axis puts the cylinder wall at distance 1 in mapping
  // space, and z0..z1 maps onto -1..1.
  m_Pxyz = planeToUnit(plane, ON_Interval(-radius, radius), ON_Interval(-radius, radius), ON_Interval(z0, z1), -1.0,
                       1.0);
  setNormalXform(*this);
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::SetSphereMapping(const ON_3dPoint& center, double radius) {
  if (!center.IsValid() || !(radius > 0.0)) return false;
  m_type = TYPE::sphere_mapping;
  m_bCapped = false;
  // Moves the center to the origin and then scales by 1/radius, so points on the sphere land at
  // distance 1.
  m_Pxyz = ON_Xform::DiagonalTransformation(1.0 / radius) * ON_Xform::TranslationTransformation(-ON_3dVector(center));
  setNormalXform(*this);
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::SetSurfaceParameterMapping() {
  // All three transforms stay identity; mapToSide has no case for this type and returns its
  // default MappedPoint.
  m_type = TYPE::srfp_mapping;
  m_bCapped = false;
  m_Pxyz.Identity();
  m_Nxyz.Identity();
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::SetOcsMapping(const ON_Plane& plane) {
  if (!plane.IsValid()) return false;
  m_type = TYPE::ocs_mapping;
  m_bCapped = false;
  m_Pxyz.WorldToCamera(plane.origin, plane.xaxis, plane.yaxis, plane.zaxis);
  setNormalXform(*this);
  m_uvw.Identity();
  return true;
}

bool ON_TextureMapping::IsValid() const {
  // no_mapping and false_colors produce no coordinates through mapToSide, so they never count as
  // valid.
  return m_type != TYPE::no_mapping && m_type != TYPE::false_colors && m_Pxyz.IsValid() && m_Nxyz.IsValid() &&
         m_uvw.IsValid();
}

bool ON_TextureMapping::HasSeams() const {
  // These three types wrap around or switch sides, so neighbouring points can get distant texture
  // coordinates.
  return m_type == TYPE::box_mapping || m_type == TYPE::cylinder_mapping || m_type == TYPE::sphere_mapping;
}

rhino_standin::MappedPoint rhino_standin::mapToSide(const ON_TextureMapping& mapping, const ON_3dPoint& p,
                                                    const ON_3dVector& n) {
  using T = ON_TextureMapping::TYPE;
  MappedPoint m;
  // p and n arrive already in mapping space, transformed by Evaluate.
  if (!p.IsValid()) return m;
  switch (mapping.m_type) {
    case T::plane_mapping:
    case T::ocs_mapping:
      m.side = 1;
      m.u = p.x;
      m.v = p.y;
      m.w = p.z;
      return m;
    case T::box_mapping: {
      // Without a usable normal the point's own position picks the side.
      const ON_3dVector d = n.IsValid() && !n.IsZero() ? n : ON_3dVector(p);
      return boxSide(p, dominantSide(d, mapping.m_bCapped));
    }
    case T::cylinder_mapping: {
      // A capped cylinder uses a cap when the normal is more vertical than horizontal, that is,
      // more than 45° from the wall direction: side 2 is the bottom and side 3 the top.
      if (mapping.m_bCapped && n.IsValid() && std::fabs(n.z) > std::hypot(n.x, n.y)) {
        m.side = n.z < 0.0 ? 2 : 3;
        // The bottom cap mirrors x, so both caps read correctly when seen from outside.
        m.u = 0.5 * ((n.z < 0.0 ? -p.x : p.x) + 1.0);
        m.v = 0.5 * (p.y + 1.0);
        m.w = p.z;
        return m;
      }
      m.side = 1;
      m.u = wrapU(p.x, p.y);
      m.v = 0.5 * (p.z + 1.0);
      // The radial distance is 1 on the wall itself.
      m.w = std::hypot(p.x, p.y);
      return m;
    }
    case T::sphere_mapping: {
      const double r = std::hypot(p.x, p.y, p.z);
      m.side = 1;
      m.w = r;
      // At the center no direction exists, so u and v keep their default values.
      if (r == 0.0) return m;
      m.u = wrapU(p.x, p.y);
      // Latitude over π: the south pole gives 0, the equator 0.5 and the north pole 1, so (0, 0,
      // 1) gives v = 1. The clamp keeps a ratio that rounds just past ±1 from making asin return
      // NaN.
      m.v = 0.5 + std::asin(std::fmax(-1.0, std::fmin(1.0, p.z / r))) / ON_PI;
      return m;
    }
    default:
      return m;
  }
}

ON_3dPoint rhino_standin::layOutMappedPoint(const ON_TextureMapping& mapping, const MappedPoint& m) {
  using T = ON_TextureMapping::TYPE;
  double u = m.u;
  if (mapping.m_texture_space == ON_TextureMapping::TEXTURE_SPACE::divided) {
    if (mapping.m_type == T::box_mapping) {
      const int sides = mapping.m_bCapped ? 6 : 4;
      // Each box side gets its own strip of u. Example: an uncapped box, side 3, u = 0.5 gives (2
      // + 0.5) / 4 = 0.625.
      u = (m.side - 1 + u) / sides;
    } else if (mapping.m_type == T::cylinder_mapping && mapping.m_bCapped) {
      // The wall takes the first half, the caps a quarter each.
      u = m.side == 1 ? 0.5 * u : (m.side == 2 ? 0.5 + 0.25 * u : 0.75 + 0.25 * u);
    }
  }
  // m_uvw is applied last, after any side packing.
  return mapping.m_uvw * ON_3dPoint(u, m.v, m.w);
}

int ON_TextureMapping::Evaluate(const ON_3dPoint& P, const ON_3dVector& N, ON_3dPoint* T) const {
  return Evaluate(P, N, T, m_Pxyz, m_Nxyz);
}

int ON_TextureMapping::Evaluate(const ON_3dPoint& P, const ON_3dVector& N, ON_3dPoint* T, const ON_Xform& P_xform,
                                const ON_Xform& N_xform) const {
  // The caller's transforms replace m_Pxyz and m_Nxyz for this one evaluation.
  const rhino_standin::MappedPoint m = rhino_standin::mapToSide(*this, P_xform * P, N_xform * N);
  // Side 0 means no coordinates were produced, and *T is left untouched.
  if (m.side == 0) return 0;
  // T may be null when only the side is wanted.
  if (T) *T = rhino_standin::layOutMappedPoint(*this, m);
  return m.side;
}
