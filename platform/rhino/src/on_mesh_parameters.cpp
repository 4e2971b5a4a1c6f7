/*
 * Defines the unset component index and three mesh presets; both render presets start from
 * defaults and change grid minimum count and angle, and the quality one also relative tolerance.
 */
#include "rhino/on_component_index.h"
#include "rhino/on_mesh_parameters.h"

const ON_COMPONENT_INDEX ON_COMPONENT_INDEX::UnsetComponentIndex{};

const ON_MeshParameters ON_MeshParameters::DefaultMesh{};
const ON_MeshParameters ON_MeshParameters::FastRenderMesh = [] {
  ON_MeshParameters p;
  p.m_grid_min_count = 8;
  p.m_grid_angle_radians = 30.0 * 3.141592653589793 / 180.0;
  return p;
}();
const ON_MeshParameters ON_MeshParameters::QualityRenderMesh = [] {
  ON_MeshParameters p;
  p.m_grid_min_count = 32;
  p.m_grid_angle_radians = 10.0 * 3.141592653589793 / 180.0;
  p.m_relative_tolerance = 0.8;
  return p;
}();
