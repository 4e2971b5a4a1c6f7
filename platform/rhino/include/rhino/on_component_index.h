// Names a part of an object (a mesh face, a brep face, ...). The default names the whole object.
#pragma once

class ON_COMPONENT_INDEX {
 public:
  // Types are grouped in tens by object kind: brep 1..5, mesh 11..15, subd 61..63. no_type fills
  // all 32 bits.
  enum TYPE : unsigned int {
    invalid_type = 0,
    brep_vertex = 1,
    brep_edge = 2,
    brep_face = 3,
    brep_trim = 4,
    brep_loop = 5,
    mesh_vertex = 11,
    meshtop_vertex = 12,
    meshtop_edge = 13,
    mesh_face = 14,
    mesh_ngon = 15,
    idef_part = 21,
    polycurve_segment = 31,
    pointcloud_point = 41,
    group_member = 51,
    subd_vertex = 61,
    subd_edge = 62,
    subd_face = 63,
    no_type = 0xFFFFFFFF,
  };

  constexpr ON_COMPONENT_INDEX() = default;
  constexpr ON_COMPONENT_INDEX(TYPE type, int index) : m_type(type), m_index(index) {}

  TYPE m_type = invalid_type;
  int m_index = -1;

  // The default (invalid_type, -1) fails this test, as does any negative index.
  bool IsSet() const { return m_type != invalid_type && m_type != no_type && m_index >= 0; }
  // Relies on the mesh types being the contiguous range 11..15.
  bool IsMeshComponentIndex() const { return m_type >= mesh_vertex && m_type <= mesh_ngon; }
  friend bool operator==(const ON_COMPONENT_INDEX& a, const ON_COMPONENT_INDEX& b) {
    return a.m_type == b.m_type && a.m_index == b.m_index;
  }
  // Orders by type, then by index. For example, (brep_face, 9) sorts before (mesh_vertex, 0)
  // because 3 < 11.
  friend bool operator<(const ON_COMPONENT_INDEX& a, const ON_COMPONENT_INDEX& b) {
    return a.m_type != b.m_type ? a.m_type < b.m_type : a.m_index < b.m_index;
  }

  static const ON_COMPONENT_INDEX UnsetComponentIndex;
};
