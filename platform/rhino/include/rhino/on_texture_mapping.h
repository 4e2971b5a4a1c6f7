// Texture mappings: a projection of points (and normals) onto texture coordinates. A mapping
// evaluates in its own space: m_Pxyz takes a point into it (m_Nxyz a normal) and m_uvw places
// the result. In mapping space the primitives are canonical:
//   plane    (u, v, w) = (x, y, z) of the mapped point;
//   box      the cube [-1,1]^3, each side picked by the dominant axis of the mapped normal;
//   cylinder radius 1 about the z axis from z = -1 to z = 1, u around the axis from the +x axis;
//   sphere   the unit sphere, u the longitude from the +x axis, v the latitude from the south pole;
//   ocs      the object's own coordinates, like a plane mapping;
//   srfp     the mesh's surface parameters (or the texture coordinates it already has).
// Mappings through custom primitives (mesh, surface or brep) need the primitive's geometry, which
// this host does not keep: evaluating them fails.
#pragma once

#include "rhino/on_model_component.h"
#include "rhino/on_plane.h"
#include "rhino/on_xform.h"

class ON_TextureMapping : public ON_ModelComponent {
 public:
  enum class TYPE : unsigned int {
    no_mapping = 0,
    srfp_mapping = 1,
    plane_mapping = 2,
    cylinder_mapping = 3,
    sphere_mapping = 4,
    box_mapping = 5,
    mesh_mapping_primitive = 6,
    srf_mapping_primitive = 7,
    brep_mapping_primitive = 8,
    ocs_mapping = 9,
    false_colors = 10,
  };
  enum class PROJECTION : unsigned int { no_projection = 0, clspt_projection = 1, ray_projection = 2 };
  // How a box, cylinder or sphere spreads its sides over texture space: all sides over the
  // whole of it (single) or side by side (divided).
  enum class TEXTURE_SPACE : unsigned int { single = 0, divided = 1 };

  ON_TextureMapping() = default;

  TYPE m_type = TYPE::no_mapping;
  PROJECTION m_projection = PROJECTION::clspt_projection;
  TEXTURE_SPACE m_texture_space = TEXTURE_SPACE::single;
  // Box and cylinder: whether the ends get their own projection.
  bool m_bCapped = false;
  ON_Xform m_Pxyz;
  ON_Xform m_Nxyz;
  ON_Xform m_uvw;

  static ON_TextureMapping::TYPE TypeFromUnsigned(unsigned int type_as_unsigned);

  // Each set-up replaces type, transforms and options. The plane's rectangle dx by dy (by dz)
  // maps to the unit square (cube).
  bool SetPlaneMapping(const ON_Plane& plane, const ON_Interval& dx, const ON_Interval& dy,
                       const ON_Interval& dz);
  // The box plane's rectangle dx by dy by dz maps to the cube [-1,1]^3.
  bool SetBoxMapping(const ON_Plane& plane, ON_Interval dx, ON_Interval dy, ON_Interval dz, bool bCapped);
  // A cylinder about the plane's z axis with that radius, from height z0 to z1 above the plane.
  bool SetCylinderMapping(const ON_Plane& plane, double radius, double z0, double z1, bool bCapped);
  bool SetSphereMapping(const ON_3dPoint& center, double radius);
  bool SetSurfaceParameterMapping();
  // The object's own coordinates (after the object transformation).
  bool SetOcsMapping(const ON_Plane& plane);

  bool IsValid() const override;

  // Texture coordinates of a point with its normal (both in the mapping's world), m_uvw applied.
  // Returns 0 on failure; otherwise 1, or for box, cylinder and sphere mappings the side used + 1
  // (box sides 1..6 = -x, +x, -y, +y, -z, +z; cylinder 1 wall, 2 bottom cap, 3 top cap;
  // sphere 1), so that callers can tell which side a corner was projected on.
  int Evaluate(const ON_3dPoint& P, const ON_3dVector& N, ON_3dPoint* T) const;
  // As Evaluate with the transformations given explicitly (P and N in mapping space already
  // when both are the identity).
  int Evaluate(const ON_3dPoint& P, const ON_3dVector& N, ON_3dPoint* T, const ON_Xform& P_xform,
               const ON_Xform& N_xform) const;
  // True for mappings whose u wraps around (cylinder and sphere) or that change sides (box):
  // where a face straddles a seam the mesh needs its own vertices.
  bool HasSeams() const;
};

namespace rhino_standin {
// A mapped point before the mapping's texture-space layout and m_uvw: the side it fell on (as
// ON_TextureMapping::Evaluate numbers them, 0 on failure) and its coordinates on that side, u and
// v in 0..1 (u of a cylinder wall or sphere wraps at 1), w the depth or radius.
struct MappedPoint {
  int side = 0;
  double u = 0.0, v = 0.0, w = 0.0;
};
// P and N in mapping space already.
MappedPoint mapToSide(const ON_TextureMapping& mapping, const ON_3dPoint& P, const ON_3dVector& N);
// The side coordinates laid out in texture space (divided spaces side by side), m_uvw applied.
ON_3dPoint layOutMappedPoint(const ON_TextureMapping& mapping, const MappedPoint& m);
}  // namespace rhino_standin
