// How an object is meshed for rendering. The host's meshers read the density (for curved
// surfaces: segments around a full turn) and the tolerances.
#pragma once

class ON_MeshParameters {
 public:
  ON_MeshParameters() = default;

  bool m_bJaggedSeams = false;
  bool m_bRefine = true;
  bool m_bSimplePlanes = false;
  bool m_bComputeCurvature = false;
  bool m_bDoublePrecision = false;
  // Segments around a full turn of a curved surface; 0 lets the mesher pick from the tolerances.
  int m_grid_min_count = 16;
  int m_grid_max_count = 0;
  double m_grid_angle_radians = 20.0 * 3.141592653589793 / 180.0;
  double m_grid_aspect_ratio = 6.0;
  double m_tolerance = 0.0;
  double m_relative_tolerance = 0.0;
  double m_min_edge_length = 0.0001;
  double m_max_edge_length = 0.0;

  static const ON_MeshParameters DefaultMesh;
  static const ON_MeshParameters FastRenderMesh;
  static const ON_MeshParameters QualityRenderMesh;

  friend bool operator==(const ON_MeshParameters&, const ON_MeshParameters&) = default;
};
