// How the scene synchronisation's log records print host values: objects, attribute sets, ids,
// points, vectors, integer arrays and the host's enumerations. The event watcher's records use
// plain "{}" placeholders and rely on these.
//
// Every enumeration prints its name for "{}" and "{:s}" (the number when the value has no name)
// and its number for "{:d}"; any other format options are the format library's "invalid format".
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/zarvoEnumFormatter.h"
#include "rhino/sdk.h"

namespace zformat {

// The name of an ON::object_type value; empty when the table has none. The table is filled once,
// on the first call, under a lock; lookups after that take no lock.
std::string_view objectTypeName(std::int32_t value);
// Fills the object-type table unless it is filled already. Returns the number of entries.
std::size_t initObjectTypeNames();

std::string_view groupEventName(int value);
std::string_view idefEventName(int value);
std::string_view layerEventName(int value);
std::string_view materialEventName(int value);
std::string_view textureMappingEventName(int value);
std::string_view meshTypeName(long long value);
std::string_view materialSourceName(long long value);
std::string_view objectModeName(long long value);
std::string_view commandResultName(long long value);
std::string_view lightTypeName(long long value);

// The id as the host's text log prints it.
std::string uuidText(const ON_UUID& id);

// An enumeration whose names come from `Name`.
template <typename Enum, std::string_view (*Name)(long long)>
struct NamedEnumFormatter : EnumFormatterBase {
  template <typename FormatContext>
  auto format(Enum value, FormatContext& ctx) const -> decltype(ctx.out()) {
    const auto number = static_cast<long long>(value);
    return formatNamed(number, Name(number), ctx);
  }
};

namespace detail {
inline std::string_view groupEvent(long long v) { return groupEventName(static_cast<int>(v)); }
inline std::string_view idefEvent(long long v) { return idefEventName(static_cast<int>(v)); }
inline std::string_view layerEvent(long long v) { return layerEventName(static_cast<int>(v)); }
inline std::string_view materialEvent(long long v) { return materialEventName(static_cast<int>(v)); }
inline std::string_view mappingEvent(long long v) { return textureMappingEventName(static_cast<int>(v)); }
}  // namespace detail

}  // namespace zformat

template <>
struct fmt::formatter<ON::object_type> : zformat::EnumFormatterBase {
  template <typename FormatContext>
  auto format(ON::object_type value, FormatContext& ctx) const -> decltype(ctx.out()) {
    // Keyed by the 32-bit value: any_object is -1.
    const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return formatNamed(key, zformat::objectTypeName(key), ctx);
  }
};

template <>
struct fmt::formatter<ON::mesh_type> : zformat::NamedEnumFormatter<ON::mesh_type, zformat::meshTypeName> {};
template <>
struct fmt::formatter<ON::object_material_source>
    : zformat::NamedEnumFormatter<ON::object_material_source, zformat::materialSourceName> {};
template <>
struct fmt::formatter<ON::object_mode> : zformat::NamedEnumFormatter<ON::object_mode, zformat::objectModeName> {};
template <>
struct fmt::formatter<CRhinoCommand::result>
    : zformat::NamedEnumFormatter<CRhinoCommand::result, zformat::commandResultName> {};
template <>
struct fmt::formatter<CRhinoEventWatcher::group_event>
    : zformat::NamedEnumFormatter<CRhinoEventWatcher::group_event, zformat::detail::groupEvent> {};
template <>
struct fmt::formatter<CRhinoEventWatcher::idef_event>
    : zformat::NamedEnumFormatter<CRhinoEventWatcher::idef_event, zformat::detail::idefEvent> {};
template <>
struct fmt::formatter<CRhinoEventWatcher::layer_event>
    : zformat::NamedEnumFormatter<CRhinoEventWatcher::layer_event, zformat::detail::layerEvent> {};
template <>
struct fmt::formatter<CRhinoEventWatcher::material_event>
    : zformat::NamedEnumFormatter<CRhinoEventWatcher::material_event, zformat::detail::materialEvent> {};
template <>
struct fmt::formatter<CRhinoEventWatcher::texture_mapping_event>
    : zformat::NamedEnumFormatter<CRhinoEventWatcher::texture_mapping_event, zformat::detail::mappingEvent> {};

template <>
struct fmt::formatter<ON_UUID> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const ON_UUID& id, FormatContext& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(zformat::uuidText(id), ctx);
  }
};

// "(1, 2, 3)"; format options apply to each item.
template <>
struct fmt::formatter<ON_SimpleArray<int>> : fmt::formatter<int> {
  template <typename FormatContext>
  auto format(const ON_SimpleArray<int>& items, FormatContext& ctx) const -> decltype(ctx.out()) {
    auto out = fmt::format_to(ctx.out(), "(");
    for (int i = 0; i < items.Count(); ++i) {
      if (i > 0) out = fmt::format_to(out, ", ");
      ctx.advance_to(out);
      out = fmt::formatter<int>::format(items[i], ctx);
    }
    return fmt::format_to(out, ")");
  }
};

namespace zformat {
// "(x, y, z)"; format options apply to each coordinate.
struct TripleFormatter : fmt::formatter<double> {
  template <typename FormatContext>
  auto formatTriple(double x, double y, double z, FormatContext& ctx) const -> decltype(ctx.out()) {
    auto out = fmt::format_to(ctx.out(), "(");
    ctx.advance_to(out);
    out = fmt::formatter<double>::format(x, ctx);
    out = fmt::format_to(out, ", ");
    ctx.advance_to(out);
    out = fmt::formatter<double>::format(y, ctx);
    out = fmt::format_to(out, ", ");
    ctx.advance_to(out);
    out = fmt::formatter<double>::format(z, ctx);
    return fmt::format_to(out, ")");
  }
};
}  // namespace zformat

template <>
struct fmt::formatter<ON_3dPoint> : zformat::TripleFormatter {
  template <typename FormatContext>
  auto format(const ON_3dPoint& p, FormatContext& ctx) const -> decltype(ctx.out()) {
    return formatTriple(p.x, p.y, p.z, ctx);
  }
};
template <>
struct fmt::formatter<ON_3dVector> : zformat::TripleFormatter {
  template <typename FormatContext>
  auto format(const ON_3dVector& v, FormatContext& ctx) const -> decltype(ctx.out()) {
    return formatTriple(v.x, v.y, v.z, ctx);
  }
};

// "Ptr:…,Id:…,Meshable:…,Type:…"
template <>
struct fmt::formatter<CRhinoObject> {
  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    if (ctx.begin() != ctx.end() && *ctx.begin() != '}') throw fmt::format_error("invalid format");
    return ctx.begin();
  }
  template <typename FormatContext>
  auto format(const CRhinoObject& object, FormatContext& ctx) const -> decltype(ctx.out()) {
    return fmt::format_to(ctx.out(), "Ptr:{},Id:{},Meshable:{},Type:{}", fmt::ptr(&object), object.Id(),
                          object.IsMeshable(ON::render_mesh), object.ObjectType());
  }
};

// "Id:…,Ptr:…,Visibile:…,MaterialSource:…,Mode:…,LayerIndex:…,MaterialIndex:…,TopGroup:…,Group:(…)"
template <>
struct fmt::formatter<ON_3dmObjectAttributes> {
  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    if (ctx.begin() != ctx.end() && *ctx.begin() != '}') throw fmt::format_error("invalid format");
    return ctx.begin();
  }
  template <typename FormatContext>
  auto format(const ON_3dmObjectAttributes& a, FormatContext& ctx) const -> decltype(ctx.out()) {
    ON_SimpleArray<int> groups;
    a.GetGroupList(groups);
    return fmt::format_to(ctx.out(),
                          "Id:{},Ptr:{},Visibile:{},MaterialSource:{},Mode:{},LayerIndex:{},MaterialIndex:{},"
                          "TopGroup:{},Group:{}",
                          a.m_uuid, fmt::ptr(&a), a.IsVisible(), a.MaterialSource(), a.Mode(), a.m_layer_index,
                          a.m_material_index, a.TopGroup(), groups);
  }
};
template <>
struct fmt::formatter<CRhinoObjectAttributes> : fmt::formatter<ON_3dmObjectAttributes> {};
