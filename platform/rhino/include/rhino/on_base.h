// Constants, angle helpers and the ON:: enumerations shared by the SDK's value classes. Enum values
// are the ones the plug-in writes into logs and compares against, so they must not move.
#pragma once

#include <cstdint>
#include <limits>

// ON_IsValid treats these NaNs as invalid because they are not finite.
inline constexpr double ON_DBL_QNAN = std::numeric_limits<double>::quiet_NaN();
inline constexpr float ON_FLT_QNAN = std::numeric_limits<float>::quiet_NaN();
inline constexpr double ON_DBL_MAX = std::numeric_limits<double>::max();
inline constexpr double ON_PI = 3.141592653589793238462643;
// The value of DBL_EPSILON (2^-52). ON_SQRT_EPSILON is about its square root, and
// ON_ZERO_TOLERANCE is exactly 2^-32.
inline constexpr double ON_EPSILON = 2.2204460492503131e-16;
inline constexpr double ON_SQRT_EPSILON = 1.490116119385000000e-8;
inline constexpr double ON_ZERO_TOLERANCE = 2.3283064365386962890625e-10;
// The SDK marks doubles that were never set with this value rather than with NaN.
inline constexpr double ON_UNSET_VALUE = -1.23432101234321e+308;

double ON_DegreesFromRadians(double radians);
double ON_RadiansFromDegrees(double degrees);
// Finite and not ON_UNSET_VALUE.
bool ON_IsValid(double x);

namespace ON {

// Single-bit values, so filters can OR several kinds together. meshcomponent_reference is the
// three mesh filters combined: 0x1000000 | 0x2000000 | 0x4000000 = 0x7000000. any_object sets all
// 32 bits.
enum object_type : unsigned int {
  unknown_object_type = 0,
  point_object = 0x1,
  pointset_object = 0x2,
  curve_object = 0x4,
  surface_object = 0x8,
  brep_object = 0x10,
  mesh_object = 0x20,
  layer_object = 0x40,
  material_object = 0x80,
  light_object = 0x100,
  annotation_object = 0x200,
  userdata_object = 0x400,
  instance_definition = 0x800,
  instance_reference = 0x1000,
  text_dot = 0x2000,
  grip_object = 0x4000,
  detail_object = 0x8000,
  hatch_object = 0x10000,
  morph_control_object = 0x20000,
  subd_object = 0x40000,
  loop_object = 0x80000,
  brepvertex_filter = 0x100000,
  polysrf_filter = 0x200000,
  edge_filter = 0x400000,
  polyedge_filter = 0x800000,
  meshvertex_filter = 0x1000000,
  meshedge_filter = 0x2000000,
  meshface_filter = 0x4000000,
  meshcomponent_reference = 0x7000000,
  cage_object = 0x8000000,
  phantom_object = 0x10000000,
  clipplane_object = 0x20000000,
  extrusion_object = 0x40000000,
  any_object = 0xFFFFFFFF,
};

enum mesh_type : unsigned int {
  default_mesh = 0,
  render_mesh = 1,
  analysis_mesh = 2,
  preview_mesh = 3,
  any_mesh = 4,
};

// No enumerator has the value 2, so a stored 2 matches none of these names.
enum object_material_source : unsigned int {
  material_from_layer = 0,
  material_from_object = 1,
  material_from_parent = 3,
};

// object_mode_count is the number of modes (0..3), not a mode of its own.
enum object_mode : unsigned int {
  normal_object = 0,
  hidden_object = 1,
  locked_object = 2,
  idef_object = 3,
  object_mode_count = 4,
};

// The underlying type is a single byte, unlike the other enums here.
enum active_space : unsigned char {
  no_space = 0,
  model_space = 1,
  page_space = 2,
};

// readwrite equals read | write (1 | 2 = 3). The 3dm modes 4 and 5 are plain values and do not
// combine that way.
enum archive_mode : unsigned int {
  unset_archive_mode = 0,
  read = 1,
  write = 2,
  readwrite = 3,
  read3dm = 4,
  write3dm = 5,
};

// The camera styles (1..3) and the world styles (4..6) mirror each other; linear and rectangular
// lights exist only in world form.
enum light_style : unsigned int {
  unknown_light_style = 0,
  camera_directional_light = 1,
  camera_point_light = 2,
  camera_spot_light = 3,
  world_directional_light = 4,
  world_point_light = 5,
  world_spot_light = 6,
  ambient_light = 7,
  world_linear_light = 8,
  world_rectangular_light = 9,
};

enum view_projection : unsigned int {
  unknown_view = 0,
  parallel_view = 1,
  perspective_view = 2,
};

enum coordinate_system : unsigned int {
  world_cs = 0,
  camera_cs = 1,
  clip_cs = 2,
  screen_cs = 3,
};

enum view_type : unsigned int {
  model_view_type = 0,
  page_view_type = 1,
  nested_view_type = 2,
  uveditor_view_type = 3,
};

// The numbers follow no order of unit size (Microns is 1, Angstroms is 12), so comparing values
// does not compare units. Unset takes 255, the largest byte.
enum class LengthUnitSystem : unsigned char {
  None = 0,
  Angstroms = 12,
  Nanometers = 13,
  Microns = 1,
  Millimeters = 2,
  Centimeters = 3,
  Decimeters = 14,
  Meters = 4,
  Dekameters = 15,
  Hectometers = 16,
  Kilometers = 5,
  Megameters = 17,
  Gigameters = 18,
  Microinches = 6,
  Mils = 7,
  Inches = 8,
  Feet = 9,
  Yards = 19,
  Miles = 10,
  PrinterPoints = 20,
  PrinterPicas = 21,
  NauticalMiles = 22,
  AstronomicalUnits = 23,
  LightYears = 24,
  Parsecs = 25,
  CustomUnits = 11,
  Unset = 255,
};

}  // namespace ON
