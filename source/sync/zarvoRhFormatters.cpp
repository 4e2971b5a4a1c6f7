/*
 * Turns host enumeration values and ids into the text the log formatters print. Most enumerations
 * look their name up in a fixed array by position. Object types instead use a map that is filled
 * once, because their values are bit flags and not consecutive numbers. Every lookup returns an
 * empty view for a value without a name.
 */
#include "sync/zarvoRhFormatters.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include "common/zarvoCommon.h"

namespace zformat {

namespace {

// A function-local static, built on first use, so the fill and every lookup share one map whatever
// the order of static initialisation.
std::unordered_map<std::int32_t, std::string>& objectTypeNames() {
  static std::unordered_map<std::int32_t, std::string> names;
  return names;
}

template <std::size_t N>
std::string_view nameAt(const std::array<std::string_view, N>& names, long long value) {
  // The check is done in long long, so negative values fail too. For kGroupEvents (N = 5), 4 gives
  // "group_sorted", while 5 and -1 give an empty view.
  return value >= 0 && value < static_cast<long long>(N) ? names[static_cast<std::size_t>(value)] : std::string_view{};
}

// Each array's position is the value it names; inserting or reordering an entry changes what every
// later value prints.
constexpr std::array<std::string_view, 5> kGroupEvents{"group_added", "group_deleted", "group_undeleted",
                                                       "group_modified", "group_sorted"};
constexpr std::array<std::string_view, 5> kIdefEvents{"idef_added", "idef_deleted", "idef_undeleted", "idef_modified",
                                                      "idef_sorted"};
constexpr std::array<std::string_view, 6> kLayerEvents{"layer_added",    "layer_deleted", "layer_undeleted",
                                                       "layer_modified", "layer_sorted",  "layer_current"};
constexpr std::array<std::string_view, 6> kMaterialEvents{"material_added",    "material_deleted", "material_undeleted",
                                                          "material_modified", "material_sorted",  "material_current"};
constexpr std::array<std::string_view, 6> kMappingEvents{"texture_mapping_added",    "texture_mapping_deleted",
                                                         "texture_mapping_undeleted", "texture_mapping_modified",
                                                         "texture_mapping_sorted",   "texture_mapping_current"};
constexpr std::array<std::string_view, 5> kMeshTypes{"default_mesh", "render_mesh", "analysis_mesh", "preview_mesh",
                                                     "any_mesh"};
constexpr std::array<std::string_view, 5> kObjectModes{"normal_object", "hidden_object", "locked_object",
                                                       "idef_object", "object_mode_count"};
constexpr std::array<std::string_view, 6> kCommandResults{"success",        "cancel",
                                                          "nothing",        "failure",
                                                          "unknown_command", "cancel_modeless_dialog"};
constexpr std::array<std::string_view, 4> kLightTypes{"Point", "Spot", "Linear", "Rectangle"};

}  // namespace

std::size_t initObjectTypeNames() {
  static std::mutex fillMutex;
  static bool filled = false;
  std::lock_guard lock(fillMutex);
  auto& names = objectTypeNames();
  if (filled) return names.size();
  // The values are unsigned because 0xFFFFFFFF does not fit a signed 32-bit integer; the cast at
  // insertion turns it into -1, the key the object-type formatter computes for any_object.
  const std::pair<std::uint32_t, const char*> entries[] = {
      {0x0, "unknown_object_type"},
      {0x1, "point_object"},
      {0x2, "pointset_object"},
      {0x4, "curve_object"},
      {0x8, "surface_object"},
      {0x10, "brep_object"},
      {0x20, "mesh_object"},
      {0x40, "layer_object"},
      {0x80, "material_object"},
      {0x100, "light_object"},
      {0x200, "annotation_object"},
      {0x400, "userdata_object"},
      {0x800, "instance_definition"},
      {0x1000, "instance_reference"},
      {0x2000, "text_dot"},
      {0x4000, "grip_object"},
      {0x8000, "detail_object"},
      {0x10000, "hatch_object"},
      {0x20000, "morph_control_object"},
      {0x40000, "subd_object"},
      {0x80000, "loop_object"},
      {0x100000, "brepvertex_filter"},
      {0x200000, "polysrf_filter"},
      {0x400000, "edge_filter"},
      {0x800000, "polyedge_filter"},
      {0x1000000, "meshvertex_filter"},
      {0x2000000, "meshedge_filter"},
      {0x4000000, "meshface_filter"},
      {0x7000000, "meshcomponent_reference"},
      {0x8000000, "cage_object"},
      {0x10000000, "phantom_object"},
      {0x20000000, "clipplane_object"},
      {0x40000000, "extrusion_object"},
      {0xFFFFFFFF, "any_object"},
  };
  // emplace keeps the first entry for a key, so a repeated value would keep its earlier name.
  for (const auto& [value, name] : entries) names.emplace(static_cast<std::int32_t>(value), name);
  // Set only after every entry is in, and still under the lock, so a later caller never sees a
  // half-filled table; each later call just returns 34.
  filled = true;
  return names.size();
}

std::string_view objectTypeName(std::int32_t value) {
  // Filling here means a lookup made before any explicit fill still finds the names.
  initObjectTypeNames();
  const auto& names = objectTypeNames();
  const auto it = names.find(value);
  // Only single listed values have entries: a combined flag such as 0x3 (point plus pointset)
  // gives an empty view.
  return it == names.end() ? std::string_view{} : std::string_view(it->second);
}

std::string_view groupEventName(int value) { return nameAt(kGroupEvents, value); }
std::string_view idefEventName(int value) { return nameAt(kIdefEvents, value); }
std::string_view layerEventName(int value) { return nameAt(kLayerEvents, value); }
std::string_view materialEventName(int value) { return nameAt(kMaterialEvents, value); }
std::string_view textureMappingEventName(int value) { return nameAt(kMappingEvents, value); }
std::string_view meshTypeName(long long value) { return nameAt(kMeshTypes, value); }
std::string_view objectModeName(long long value) { return nameAt(kObjectModes, value); }
std::string_view commandResultName(long long value) { return nameAt(kCommandResults, value); }
std::string_view lightTypeName(long long value) { return nameAt(kLightTypes, value); }

// Three named values, not a table indexed by value: 2 has no name.
std::string_view materialSourceName(long long value) {
  switch (value) {
    case ON::material_from_layer: return "material_from_layer";
    case ON::material_from_object: return "material_from_object";
    case ON::material_from_parent: return "material_from_parent";
    default: return {};
  }
}

std::string uuidText(const ON_UUID& id) {
  // The text log collects its output in memory; its wide text is converted to UTF-8 for the format
  // library.
  ON_TextLog log;
  log.Print(id);
  return common::wideToUtf8(log.Text().str());
}

}  // namespace zformat
