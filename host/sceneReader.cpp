/*
 * Turns a JSON scene description into a new document through a DocumentBuilder, checking every
 * field as it goes and throwing SceneError with the file name and a dotted, indexed path such as
 * "objects[2].mesh.faces[0]". SceneReader reads the tables in dependency order: materials, then
 * layers, mappings, groups and blocks, then objects, lights and views. It keeps maps from names to
 * the indices the builder returns, so later entries can refer to earlier ones by name. One set of
 * given ids spans every table, so an id can be used only once in the whole scene. readScene loads
 * a file's bytes and readSceneText runs one SceneReader over them.
 */
#include "sceneReader.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <map>
#include <functional>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "rhino/rhino_document_builder.h"

using nlohmann::json;
using namespace rhino_standin;

namespace {

// The largest magnitude a coordinate, size, scale or unit may have. The host's geometry works in
// doubles: with every such value within 1e100 (and scales and units no smaller than 1e-100), a
// product of two of them, a squared length or a unit conversion of a coordinate stays finite, so
// nothing the document computes from a scene overflows to infinity.
constexpr double kLargestValue = 1e100;
// The smallest magnitude a scale factor or unit size may have: its inverse, at most 1/1e-100 =
// 1e100, then stays within kLargestValue.
constexpr double kSmallestScale = 1e-100;

// Names and values in messages are quoted, so an empty or space-padded value can still be seen.
std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// Numbers in messages in JSON form: whole numbers exactly as written, others in shortest form.
std::string asWritten(const json& j) { return j.dump(); }

// Finds where the JSON reader gave up, for the errors it reports without a place (a number too
// large for a double): the same text read again, only to learn the offset.
struct ErrorOffset : nlohmann::json_sax<json> {
  // Stays 0 unless the SAX reader reports a parse error; parse_error below sets it.
  std::size_t offset = 0;
  // Every value callback returns true so reading goes on; only the error callback stops it, and
  // the values themselves are ignored.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Records where the reader stopped. Returning false ends sax_parse at that point.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    offset = position;
    return false;
  }
};

// Index part of a field path: indexed("blocks", 2) gives "blocks[2]".
std::string indexed(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

// Joins a field path with a dot, except at the top level where the prefix is empty: member("",
// "units") gives "units", member("objects[0]", "mesh") gives "objects[0].mesh".
std::string member(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Accepts only the 36-character 8-4-4-4-12 form, with hyphens at offsets 8, 13, 18 and 23 and hex
// digits everywhere else. Braces, missing hyphens or other lengths are refused before
// ON_UuidFromString sees the text.
bool isUuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// A Windows path from a document ("C:\..." or "\\server\...") is kept as written: only this
// machine's relative paths are taken from the scene's folder.
bool isAbsoluteAnywhere(const std::string& path) {
  // An empty path is not absolute, so resolved() joins it to the scene's folder.
  if (path.empty()) return false;
  // A leading slash or backslash covers both a POSIX root and a "\\server" share.
  if (path[0] == '/' || path[0] == '\\') return true;
  // A drive letter and colon counts as absolute whatever follows, so "C:foo" is kept as written
  // too.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Meant for one read: the builder, name maps and given ids all accumulate over a single call to
// read.
class SceneReader {
 public:
  // m_folder is taken from m_file's parent, and m_file is declared first, so it is already set
  // when m_folder is built. Relative texture and OBJ paths resolve next to the scene file.
  SceneReader(std::filesystem::path file) : m_file(std::move(file)), m_folder(m_file.parent_path()) {}

  // Each table is read before the tables that name its entries, so any lookup by name finds only
  // entries listed earlier or in a table read earlier. Any failure throws SceneError and no
  // document is returned.
  std::unique_ptr<CRhinoDoc> read(std::string_view text) {
    json scene = parse(text);
    // An empty path makes the message carry just the file name and the complaint.
    if (!scene.is_object()) fail("", "a scene is a JSON object");
    fields(scene, "", {"path", "units", "layers", "materials", "mappings", "groups", "blocks", "objects", "lights",
                       "namedViews", "activeView"});

    // The path and units go to the builder before any table, in the order they are read.
    if (auto it = scene.find("path"); it != scene.end()) m_builder.setPathName(fromUtf8(string(*it, "path")));
    if (auto it = scene.find("units"); it != scene.end()) m_builder.setModelUnits(units(*it, "units"));
    // Materials first: layers name them.
    eachItem(scene, "", "materials", [&](const json& j, const std::string& w) { material(j, w); });
    // The scene's layers are the whole table, as in a saved file; without any, the document has the
    // one layer a new document has.
    if (const auto it = scene.find("layers"); it != scene.end() && it->is_array() && !it->empty()) {
      // With the default layer dropped and both lists cleared, the first scene layer gets index 0
      // and layer names no longer resolve to "Default". An empty or non-array "layers" keeps the
      // default layer; a non-array then fails in eachItem below.
      m_builder.withoutDefaultLayer();
      m_layerPaths.clear();
      m_layerNames.clear();
    }
    // Layers come after materials because a layer names its material, and before objects and
    // lights because those name a layer.
    eachItem(scene, "", "layers", [&](const json& j, const std::string& w) { layer(j, w); });
    // Mappings and groups must exist before objects, whose mapping channels and group lists look
    // them up by name.
    eachItem(scene, "", "mappings", [&](const json& j, const std::string& w) { mapping(j, w); });
    eachItem(scene, "", "groups", [&](const json& j, const std::string& w) { group(j, w); });
    // Blocks are read in two passes of their own, after groups and mappings, because their objects
    // use those tables too.
    blocks(scene);
    // A definition of -1 puts the object in the model itself rather than in a block.
    eachItem(scene, "", "objects", [&](const json& j, const std::string& w) { object(j, w, -1); });
    eachItem(scene, "", "lights", [&](const json& j, const std::string& w) { light(j, w); });
    eachItem(scene, "", "namedViews", [&](const json& j, const std::string& w) { namedView(j, w); });
    if (auto it = scene.find("activeView"); it != scene.end()) {
      // The active view accepts the window fields (name, width, height) that a named view's camera
      // does not.
      ViewSpec view = camera(*it, "activeView", true);
      built("activeView", [&] { m_builder.setActiveView(view); });
    }
    return m_builder.finish();
  }

 private:
  using Item = std::function<void(const json&, const std::string&)>;

  // Builds "file: where: what", or "file: what" for a top-level complaint, for example
  // "scene.json: objects[2].layer: no layer \"Walls\"". Being noreturn lets callers use it as a
  // guard without a return after it.
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw SceneError(m_file.string() + ": " + (where.empty() ? what : where + ": " + what));
  }

  // Syntax errors carry their own line and column; other JSON library errors are given a place by
  // a second read.
  json parse(std::string_view text) const {
    try {
      return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
      // The library's message starts with its own exception tag; the position and cause follow.
      throw SceneError(m_file.string() + ": " + withoutTag(e.what()));
    } catch (const json::exception& e) {
      // Errors other than syntax (a number overflowing a double) come without a position.
      const std::size_t offset = errorOffset(text);
      std::size_t line = 1, column = 0;
      for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
          ++line;
          column = 0;
        } else {
          ++column;
        }
      }
      throw SceneError(m_file.string() + ": parse error at line " + std::to_string(line) + ", column " +
                       std::to_string(column) + ": " + withoutTag(e.what()));
    }
  }
  // Drops a leading "[json.…] " tag only when the text starts with "[json." and has a "] " in it;
  // any other message is returned unchanged.
  static std::string withoutTag(std::string what) {
    if (const auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    return what;
  }
  // The offset just past the token the JSON reader refused.
  static std::size_t errorOffset(std::string_view text) {
    // The return value of sax_parse is ignored; only the offset the handler recorded matters.
    ErrorOffset handler;
    json::sax_parse(text.begin(), text.end(), &handler);
    return handler.offset;
  }

  // The builder checks what it can itself; its complaints get the file and field in front.
  template <class F>
  void built(const std::string& where, F&& add) {
    try {
      add();
    } catch (const std::invalid_argument& e) {
      fail(where, e.what());
    }
  }

  // Rejects any key not listed, so a misspelt field fails instead of being ignored. When there are
  // several, the first unknown key in the object's iteration order is the one reported.
  void fields(const json& j, const std::string& where, std::initializer_list<std::string_view> known) const {
    if (!j.is_object()) fail(where, "expected an object");
    for (const auto& [key, value] : j.items())
      if (std::find(known.begin(), known.end(), key) == known.end()) fail(member(where, key), "unknown field");
  }

  // A missing key is allowed and does nothing; a present key must hold an array, and each element
  // is passed on with its path, such as "layers[0]".
  void eachItem(const json& parent, const std::string& prefix, const char* key, const Item& item) {
    const auto it = parent.find(key);
    if (it == parent.end()) return;
    const std::string list = member(prefix, key);
    if (!it->is_array()) fail(list, "expected an array");
    for (std::size_t i = 0; i < it->size(); ++i) item((*it)[i], indexed(list, i));
  }

  // ---- Values ---------------------------------------------------------------------------------
  std::string string(const json& j, const std::string& where) const {
    if (!j.is_string()) fail(where, "expected a text");
    return j.get<std::string>();
  }
  double number(const json& j, const std::string& where) const {
    // Both whole and fractional JSON numbers are accepted and read as doubles.
    if (!j.is_number()) fail(where, "expected a number");
    const double v = j.get<double>();
    // Written as a negated <= so that a value that compares false with everything fails too, not
    // only values above 1e100.
    if (!(std::fabs(v) <= kLargestValue)) fail(where, asWritten(j) + " is outside the range of the host's geometry (1e100)");
    return v;
  }
  // A scale factor or a unit's size: not so small that its inverse leaves the host's range.
  double factor(const json& j, const std::string& where, const char* what) const {
    // Zero gets its own message before the size test. Negative factors pass here, so a scale of -1
    // can mirror; units refuse them on their own.
    const double v = number(j, where);
    if (v == 0) fail(where, std::string(what) + " cannot be 0");
    if (std::fabs(v) < kSmallestScale) fail(where, asWritten(j) + " is too small for " + what + " (1e-100)");
    return v;
  }
  // JSON keeps whole numbers above the signed range unsigned: they are compared as they are and
  // reported as written, never turned negative.
  static bool wholeIn(const json& j, long long low, long long high, long long& value) {
    // Whole numbers the JSON library holds as unsigned are compared in 64-bit unsigned form, so a
    // value too large for long long fails the range test instead of wrapping to a negative number.
    // A negative high bound admits no unsigned value.
    if (j.is_number_unsigned()) {
      const auto u = j.get<std::uint64_t>();
      if (high < 0 || u > static_cast<std::uint64_t>(high)) return false;
      // u is at most high here, so it fits in long long without change.
      value = static_cast<long long>(u);
      return value >= low;
    }
    // Signed whole numbers already fit in long long and are compared directly.
    value = j.get<long long>();
    return value >= low && value <= high;
  }
  // Limited to plus or minus one billion, which a 32-bit int holds, so the cast below keeps the
  // value.
  int integer(const json& j, const std::string& where) const {
    if (!j.is_number_integer()) fail(where, "expected a whole number");
    long long v = 0;
    if (!wholeIn(j, -1000000000LL, 1000000000LL, v)) fail(where, "number " + asWritten(j) + " out of range");
    return static_cast<int>(v);
  }
  // An index into `count` items, named `noun` in the message.
  int index(const json& j, const std::string& where, int count, const std::string& noun, const std::string& of) const {
    if (!j.is_number_integer()) fail(where, "expected a whole number");
    long long v = 0;
    if (!wholeIn(j, 0, static_cast<long long>(count) - 1, v)) fail(where, noun + " " + asWritten(j) + " out of range (" + of + ")");
    return static_cast<int>(v);
  }
  bool boolean(const json& j, const std::string& where) const {
    if (!j.is_boolean()) fail(where, "expected true or false");
    return j.get<bool>();
  }
  // The array must have exactly count elements, and each is checked with its own path, such as
  // "min[2]".
  std::vector<double> numbers(const json& j, const std::string& where, std::size_t count) const {
    if (!j.is_array() || j.size() != count) fail(where, "expected " + std::to_string(count) + " numbers");
    std::vector<double> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(number(j[i], indexed(where, i)));
    return v;
  }
  ON_3dPoint point(const json& j, const std::string& where) const {
    const auto v = numbers(j, where, 3);
    return {v[0], v[1], v[2]};
  }
  ON_3dVector vector(const json& j, const std::string& where) const {
    const auto v = numbers(j, where, 3);
    return {v[0], v[1], v[2]};
  }
  ON_2dVector vector2(const json& j, const std::string& where) const {
    const auto v = numbers(j, where, 2);
    return {v[0], v[1]};
  }
  // Only "#" followed by exactly six hex digits; the three pairs are read in base 16, so "#FF8000"
  // gives 255, 128, 0.
  ON_Color color(const json& j, const std::string& where) const {
    const std::string text = string(j, where);
    const bool ok = text.size() == 7 && text[0] == '#' &&
                    std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok) fail(where, "expected a colour as #RRGGBB, not " + inQuotes(text));
    // Both characters of each pair were checked as hex digits, so stoi has a valid number to read
    // here.
    const auto byte = [&](int at) { return std::stoi(text.substr(static_cast<std::size_t>(at), 2), nullptr, 16); };
    return ON_Color(byte(1), byte(3), byte(5));
  }
  // Both ends are included: 0 and 1 are accepted.
  double fraction(const json& j, const std::string& where) const {
    const double v = number(j, where);
    if (v < 0.0 || v > 1.0) fail(where, "expected a number from 0 to 1");
    return v;
  }
  // Every named entry needs a non-empty text name; the path in errors points at the name field
  // itself.
  std::string name(const json& j, const std::string& where) const {
    const auto it = j.find("name");
    if (it == j.end()) fail(where, "has no name");
    const std::string text = string(*it, member(where, "name"));
    if (text.empty()) fail(member(where, "name"), "a name cannot be empty");
    return text;
  }
  // Optional: without "id" the nil id is returned. A given id must be in UUID text form, must not
  // be nil, and must not have been given anywhere earlier in the scene, across all tables and
  // textures.
  ON_UUID id(const json& j, const std::string& where) {
    const auto it = j.find("id");
    if (it == j.end()) return ON_nil_uuid;
    const std::string text = string(*it, member(where, "id"));
    if (!isUuidText(text)) fail(member(where, "id"), "not an id: " + inQuotes(text));
    const ON_UUID value = ON_UuidFromString(text.c_str());
    if (ON_UuidIsNil(value)) fail(member(where, "id"), "the nil id cannot name anything");
    // emplace keeps the first entry on a duplicate, so at->second is the path of the first user,
    // as in "the id of layers[0] already".
    if (auto [at, fresh] = m_givenIds.emplace(value, where); !fresh)
      fail(member(where, "id"), "the id of " + at->second + " already");
    return value;
  }
  // A relative path is joined to the scene's folder and normalised: for a scene in /a,
  // "tex/../img.png" becomes "/a/img.png".
  std::string resolved(const std::string& path) const {
    if (isAbsoluteAnywhere(path)) return path;
    return (m_folder / path).lexically_normal().string();
  }

  // Maps a name in the scene to the builder index stored for it; an unknown name fails naming the
  // kind of table.
  template <class Map>
  int lookup(const Map& table, const json& j, const std::string& where, const char* kind) const {
    const std::string key = string(j, where);
    const auto it = table.find(key);
    if (it == table.end()) fail(where, std::string("no ") + kind + " " + inQuotes(key));
    return it->second;
  }

  // An object means custom units given by metersPerUnit; a text picks one of the named unit
  // systems below.
  ON_UnitSystem units(const json& j, const std::string& where) const {
    if (j.is_object()) {
      fields(j, where, {"metersPerUnit"});
      const auto it = j.find("metersPerUnit");
      if (it == j.end()) fail(where, "custom units need metersPerUnit");
      const double m = factor(*it, member(where, "metersPerUnit"), "a unit");
      ON_UnitSystem custom;
      // factor lets a negative value through, so the sign is checked here, together with whether
      // the custom unit system accepts the value.
      if (!(m > 0) || !custom.SetCustomUnitSystem(L"custom", m)) fail(member(where, "metersPerUnit"), "must be positive");
      return custom;
    }
    static const std::map<std::string, ON::LengthUnitSystem> names = {
        {"none", ON::LengthUnitSystem::None},         {"microns", ON::LengthUnitSystem::Microns},
        {"millimeters", ON::LengthUnitSystem::Millimeters}, {"centimeters", ON::LengthUnitSystem::Centimeters},
        {"meters", ON::LengthUnitSystem::Meters},     {"kilometers", ON::LengthUnitSystem::Kilometers},
        {"inches", ON::LengthUnitSystem::Inches},     {"feet", ON::LengthUnitSystem::Feet}};
    const std::string text = string(j, where);
    const auto it = names.find(text);
    if (it == names.end()) fail(where, "unknown units " + inQuotes(text));
    return ON_UnitSystem(it->second);
  }

  // A 16-number array is handed to ON_Xform as it stands. An object form builds a placement from a
  // translation and three rotations and multiplies it by a scale matrix.
  ON_Xform xform(const json& j, const std::string& where) const {
    if (j.is_array()) {
      const auto v = numbers(j, where, 16);
      return ON_Xform(v.data());
    }
    fields(j, where, {"translate", "rotateX", "rotateY", "rotateZ", "scale"});
    ON_3dVector translate(0, 0, 0);
    double angles[3] = {0, 0, 0};
    ON_3dVector scale(1, 1, 1);
    if (auto it = j.find("translate"); it != j.end()) translate = vector(*it, member(where, "translate"));
    const char* rotations[3] = {"rotateX", "rotateY", "rotateZ"};
    for (int i = 0; i < 3; ++i)
      if (auto it = j.find(rotations[i]); it != j.end()) angles[i] = number(*it, member(where, rotations[i]));
    if (auto it = j.find("scale"); it != j.end()) {
      const std::string w = member(where, "scale");
      if (it->is_array()) {
        if (it->size() != 3) fail(w, "expected 3 numbers");
        // Each axis is checked on its own, so a zero in y is reported at "scale[1]".
        scale = ON_3dVector(factor((*it)[0], indexed(w, 0), "a scale"), factor((*it)[1], indexed(w, 1), "a scale"),
                            factor((*it)[2], indexed(w, 2), "a scale"));
      } else {
        const double s = factor(*it, w, "a scale");
        scale = ON_3dVector(s, s, s);
      }
    }
    // The scale matrix stands to the right of the placement, so a point is scaled first and then
    // rotated and moved by the placement.
    ON_Xform s = ON_Xform::IdentityTransformation;
    s[0][0] = scale.x;
    s[1][1] = scale.y;
    s[2][2] = scale.z;
    return makePlacement(translate, angles[0], angles[1], angles[2], 1.0) * s;
  }

  // ---- Tables ---------------------------------------------------------------------------------
  void material(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "expected an object");
    MaterialSpec spec;
    const std::string key = name(j, where);
    spec.name = fromUtf8(key);
    spec.id = id(j, where);
    std::string kind = "basic";
    if (auto it = j.find("kind"); it != j.end()) kind = string(*it, member(where, "kind"));
    if (kind == "plain" || kind == "basic") {
      spec.kind = kind == "plain" ? MaterialKind::plain : MaterialKind::basic;
      fields(j, where, {"name", "id", "kind", "diffuse", "transparency", "reflectivity", "ior", "emission", "textures"});
      if (auto it = j.find("diffuse"); it != j.end()) spec.diffuse = color(*it, member(where, "diffuse"));
      if (auto it = j.find("transparency"); it != j.end()) spec.transparency = fraction(*it, member(where, "transparency"));
      if (auto it = j.find("reflectivity"); it != j.end()) spec.reflectivity = fraction(*it, member(where, "reflectivity"));
    } else if (kind == "pbr") {
      spec.kind = MaterialKind::pbr;
      fields(j, where, {"name", "id", "kind", "base", "metallic", "roughness", "specular", "opacity", "ior", "emission",
                        "textures"});
      if (auto it = j.find("base"); it != j.end()) spec.base = color(*it, member(where, "base"));
      if (auto it = j.find("metallic"); it != j.end()) spec.metallic = fraction(*it, member(where, "metallic"));
      if (auto it = j.find("roughness"); it != j.end()) spec.roughness = fraction(*it, member(where, "roughness"));
      if (auto it = j.find("specular"); it != j.end()) spec.specular = fraction(*it, member(where, "specular"));
      if (auto it = j.find("opacity"); it != j.end()) spec.opacity = fraction(*it, member(where, "opacity"));
    } else {
      fail(member(where, "kind"), "unknown kind " + inQuotes(kind) + " (plain, basic or pbr)");
    }
    // Index of refraction and emission belong to every kind and are read after the kind-specific
    // fields.
    if (auto it = j.find("ior"); it != j.end()) {
      spec.ior = number(*it, member(where, "ior"));
      if (spec.ior < 1.0) fail(member(where, "ior"), "an index of refraction is 1 or more");
    }
    if (auto it = j.find("emission"); it != j.end()) spec.emission = color(*it, member(where, "emission"));
    // Each texture is read with the material's kind before the slot test, so usages are compared
    // after mapping. For example "bump" and "normal" share one slot, and listing both fails at
    // "textures[1].usage" pointing back at "textures[0]".
    if (auto it = j.find("textures"); it != j.end()) {
      const std::string list = member(where, "textures");
      if (!it->is_array()) fail(list, "expected an array");
      for (std::size_t i = 0; i < it->size(); ++i) {
        const std::string w = indexed(list, i);
        spec.textures.push_back(texture((*it)[i], w, spec.kind));
        // A slot holds one texture: a second would silently replace the first.
        for (std::size_t k = 0; k < i; ++k)
          if (spec.textures[k].usage == spec.textures[i].usage)
            fail(member(w, "usage"), "the slot has a texture already (" + indexed(list, k) + ")");
      }
    }
    // The name is checked for duplicates only after every field has parsed, so field errors are
    // reported first.
    if (m_materials.count(key)) fail(member(where, "name"), "a material " + inQuotes(key) + " exists already");
    // The index the builder returns is stored under the name for layers, objects and sub-materials
    // to look up.
    built(where, [&] { m_materials[key] = m_builder.addMaterial(spec); });
  }

  // A texture needs a non-empty file, resolved against the scene folder. Usage, projection,
  // channel and the other fields are optional and keep their TextureSpec values when absent.
  TextureSpec texture(const json& j, const std::string& where, MaterialKind kind) {
    fields(j, where, {"usage", "file", "id", "on", "amount", "projection", "channel", "repeat", "offset", "rotation",
                      "useAlphaChannel"});
    using U = CRhRdkMaterial::ChildSlotUsage;
    static const std::map<std::string, U> usages = {
        {"diffuse", U::Diffuse},       {"transparency", U::Transparency}, {"bump", U::Bump},
        {"normal", U::Bump},           {"metallic", U::PbrMetallic},      {"specular", U::PbrSpecular},
        {"roughness", U::PbrRoughness}, {"emission", U::PbrEmission},     {"ao", U::PbrAmbientOcclusion},
        {"opacity", U::PbrAlpha}};
    using P = CRhRdkTexture::ProjectionModes;
    static const std::map<std::string, P> projections = {
        {"mapping-channel", P::MappingChannel}, {"wcs", P::Wcs}, {"emap", P::Emap}, {"wcs-box", P::WcsBox},
        {"screen", P::Screen}};
    TextureSpec spec;
    spec.id = id(j, where);
    const auto file = j.find("file");
    if (file == j.end()) fail(where, "has no file");
    const std::string path = string(*file, member(where, "file"));
    if (path.empty()) fail(member(where, "file"), "a file name cannot be empty");
    spec.file = fromUtf8(resolved(path));
    if (auto it = j.find("usage"); it != j.end()) {
      const std::string text = string(*it, member(where, "usage"));
      const auto u = usages.find(text);
      if (u == usages.end()) fail(member(where, "usage"), "unknown usage " + inQuotes(text));
      spec.usage = u->second;
    }
    // A physically based material's colour slot is its base colour.
    if (kind == MaterialKind::pbr && spec.usage == U::Diffuse) spec.usage = U::PbrBaseColor;
    if (auto it = j.find("on"); it != j.end()) spec.on = boolean(*it, member(where, "on"));
    if (auto it = j.find("amount"); it != j.end()) {
      spec.amount = number(*it, member(where, "amount"));
      // The amount is a percentage: 0 and 100 are both accepted.
      if (spec.amount < 0 || spec.amount > 100) fail(member(where, "amount"), "expected a percentage from 0 to 100");
    }
    if (auto it = j.find("projection"); it != j.end()) {
      const std::string text = string(*it, member(where, "projection"));
      const auto p = projections.find(text);
      if (p == projections.end()) fail(member(where, "projection"), "unknown projection " + inQuotes(text));
      spec.projection = p->second;
    }
    if (auto it = j.find("channel"); it != j.end()) {
      spec.channel = integer(*it, member(where, "channel"));
      // Channel numbers start at 1, as for object mapping channels.
      if (spec.channel < 1) fail(member(where, "channel"), "mapping channels count from 1");
    }
    if (auto it = j.find("repeat"); it != j.end()) spec.repeat = vector2(*it, member(where, "repeat"));
    if (auto it = j.find("offset"); it != j.end()) spec.offset = vector2(*it, member(where, "offset"));
    if (auto it = j.find("rotation"); it != j.end()) spec.rotationDegrees = number(*it, member(where, "rotation"));
    if (auto it = j.find("useAlphaChannel"); it != j.end())
      spec.useAlphaChannel = boolean(*it, member(where, "useAlphaChannel"));
    return spec;
  }

  // Layers are told apart by full path, so two "Doors" layers are allowed under different parents,
  // but not twice under the same one.
  void layer(const json& j, const std::string& where) {
    fields(j, where, {"name", "id", "parent", "visible", "locked", "material", "color"});
    LayerSpec spec;
    const std::string key = name(j, where);
    // "/" separates levels in layer paths, so a name may not contain one.
    if (key.find('/') != std::string::npos) fail(member(where, "name"), "a layer name cannot contain \"/\"");
    spec.name = fromUtf8(key);
    spec.id = id(j, where);
    std::string path = key;
    if (auto it = j.find("parent"); it != j.end()) {
      // The parent must already be listed, since layerIndex searches only the layers read so far.
      spec.parent = layerIndex(*it, member(where, "parent"));
      // With parent "Walls" and name "Doors", the path becomes "Walls/Doors".
      path = m_layerPaths[static_cast<std::size_t>(spec.parent)] + "/" + key;
    }
    if (auto it = j.find("visible"); it != j.end()) spec.visible = boolean(*it, member(where, "visible"));
    if (auto it = j.find("locked"); it != j.end()) spec.locked = boolean(*it, member(where, "locked"));
    if (auto it = j.find("material"); it != j.end()) spec.material = lookup(m_materials, *it, member(where, "material"), "material");
    if (auto it = j.find("color"); it != j.end()) spec.color = color(*it, member(where, "color"));
    if (std::find(m_layerPaths.begin(), m_layerPaths.end(), path) != m_layerPaths.end())
      fail(member(where, "name"), "a layer " + inQuotes(path) + " exists already");
    // The lists grow only after the builder accepts the layer, so position i in them stays the
    // layer index used by parent, object layer and light layer.
    built(where, [&] { m_builder.addLayer(spec); });
    m_layerPaths.push_back(path);
    m_layerNames.push_back(key);
  }

  // A layer is named by its full path ("Walls/Doors") or, when no other layer has it, by its name.
  int layerIndex(const json& j, const std::string& where) const {
    const std::string key = string(j, where);
    for (std::size_t i = 0; i < m_layerPaths.size(); ++i)
      if (m_layerPaths[i] == key) return static_cast<int>(i);
    int found = -1;
    for (std::size_t i = 0; i < m_layerNames.size(); ++i)
      if (m_layerNames[i] == key) {
        if (found >= 0)
          fail(where, "more than one layer is called " + inQuotes(key) + "; name it by its path, as in " +
                          inQuotes(m_layerPaths[i]));
        found = static_cast<int>(i);
      }
    if (found < 0) fail(where, "no layer " + inQuotes(key));
    return found;
  }

  // The type and xform are optional; the name must be unique among mappings.
  void mapping(const json& j, const std::string& where) {
    fields(j, where, {"name", "id", "type", "xform"});
    using T = ON_TextureMapping::TYPE;
    static const std::map<std::string, T> types = {{"plane", T::plane_mapping},   {"box", T::box_mapping},
                                                   {"cylinder", T::cylinder_mapping}, {"sphere", T::sphere_mapping},
                                                   {"surface", T::srfp_mapping},  {"ocs", T::ocs_mapping}};
    MappingSpec spec;
    const std::string key = name(j, where);
    spec.name = fromUtf8(key);
    spec.id = id(j, where);
    if (auto it = j.find("type"); it != j.end()) {
      const std::string text = string(*it, member(where, "type"));
      const auto t = types.find(text);
      if (t == types.end()) fail(member(where, "type"), "unknown mapping type " + inQuotes(text));
      spec.type = t->second;
    }
    if (auto it = j.find("xform"); it != j.end()) spec.xform = xform(*it, member(where, "xform"));
    if (m_mappings.count(key)) fail(member(where, "name"), "a mapping " + inQuotes(key) + " exists already");
    built(where, [&] { m_mappings[key] = m_builder.addTextureMapping(spec); });
  }

  // A group's name must be unique among groups, and hidden defaults to false.
  void group(const json& j, const std::string& where) {
    fields(j, where, {"name", "id", "hidden"});
    const std::string key = name(j, where);
    const ON_UUID given = id(j, where);
    bool hidden = false;
    if (auto it = j.find("hidden"); it != j.end()) hidden = boolean(*it, member(where, "hidden"));
    if (m_groups.count(key)) fail(member(where, "name"), "a group " + inQuotes(key) + " exists already");
    built(where, [&] { m_groups[key] = m_builder.addGroup(fromUtf8(key), hidden, given); });
  }

  // Two passes: the first adds every definition by name, the second reads their objects.
  void blocks(const json& scene) {
    const auto it = scene.find("blocks");
    if (it == scene.end()) return;
    if (!it->is_array()) fail("blocks", "expected an array");
    // Every definition exists before any geometry is read, so a block may use one listed after it.
    for (std::size_t i = 0; i < it->size(); ++i) {
      const json& j = (*it)[i];
      const std::string where = indexed("blocks", i);
      fields(j, where, {"name", "id", "objects"});
      const std::string key = name(j, where);
      const ON_UUID given = id(j, where);
      if (m_blocks.count(key)) fail(member(where, "name"), "a block " + inQuotes(key) + " exists already");
      built(where, [&] { m_blocks[key] = m_builder.addBlock(fromUtf8(key), given); });
    }
    // Every element has passed name() in the first pass, so "name" exists here as a string and is
    // in m_blocks.
    for (std::size_t i = 0; i < it->size(); ++i) {
      const json& j = (*it)[i];
      const std::string where = indexed("blocks", i);
      // The definition index sends this block's objects into the block instead of the model.
      const int definition = m_blocks.at(j.at("name").get<std::string>());
      eachItem(j, where, "objects", [&](const json& o, const std::string& w) { object(o, w, definition); });
    }
  }

  // ---- Objects --------------------------------------------------------------------------------
  void object(const json& j, const std::string& where, int definition) {
    fields(j, where, {"name", "id", "layer", "material", "materialSource", "visible", "locked", "groups", "selected",
                      "mappingChannels", "subMaterials", "box", "sphere", "mesh", "obj", "curve", "point", "block",
                      "xform"});
    ObjectSpec spec;
    spec.name = fromUtf8(name(j, where));
    spec.id = id(j, where);
    spec.geometry = geometry(j, where);
    // The xform belongs only to a block reference; geometry() has already read it into the
    // reference.
    if (j.contains("xform") && !j.contains("block")) fail(member(where, "xform"), "only a block reference has an xform");
    if (auto it = j.find("layer"); it != j.end()) spec.layer = layerIndex(*it, member(where, "layer"));
    // Naming a material switches the source to the object; an explicit materialSource read next
    // may override it.
    if (auto it = j.find("material"); it != j.end()) {
      spec.material = lookup(m_materials, *it, member(where, "material"), "material");
      // Naming a material means using it, unless the source says otherwise.
      spec.materialSource = ON::material_from_object;
    }
    if (auto it = j.find("materialSource"); it != j.end()) {
      const std::string text = string(*it, member(where, "materialSource"));
      if (text == "layer") spec.materialSource = ON::material_from_layer;
      else if (text == "object") spec.materialSource = ON::material_from_object;
      else if (text == "parent") spec.materialSource = ON::material_from_parent;
      else fail(member(where, "materialSource"), "unknown material source " + inQuotes(text) + " (layer, object or parent)");
      // A negative material index means no material was named, so a source of "object" would have
      // nothing to use.
      if (spec.materialSource == ON::material_from_object && spec.material < 0)
        fail(member(where, "materialSource"), "the material comes from the object, but it names no material");
    }
    if (auto it = j.find("visible"); it != j.end()) spec.visible = boolean(*it, member(where, "visible"));
    if (auto it = j.find("locked"); it != j.end()) spec.locked = boolean(*it, member(where, "locked"));
    // selected is stored as 1 or 0 rather than as a bool.
    if (auto it = j.find("selected"); it != j.end()) spec.selected = boolean(*it, member(where, "selected")) ? 1 : 0;
    if (auto it = j.find("groups"); it != j.end()) {
      const std::string list = member(where, "groups");
      if (!it->is_array()) fail(list, "expected an array of group names");
      for (std::size_t i = 0; i < it->size(); ++i) spec.groups.push_back(lookup(m_groups, (*it)[i], indexed(list, i), "group"));
    }
    // Each mapping channel needs a channel number from 1 and a mapping name; its own xform is
    // optional.
    if (auto it = j.find("mappingChannels"); it != j.end()) {
      const std::string list = member(where, "mappingChannels");
      if (!it->is_array()) fail(list, "expected an array");
      for (std::size_t i = 0; i < it->size(); ++i) {
        const json& c = (*it)[i];
        const std::string w = indexed(list, i);
        fields(c, w, {"channel", "mapping", "xform"});
        MappingChannelSpec channel;
        if (!c.contains("channel")) fail(w, "has no channel");
        if (!c.contains("mapping")) fail(w, "has no mapping");
        channel.channel = integer(c["channel"], member(w, "channel"));
        if (channel.channel < 1) fail(member(w, "channel"), "mapping channels count from 1");
        channel.mapping = lookup(m_mappings, c["mapping"], member(w, "mapping"), "mapping");
        if (c.contains("xform")) channel.objectXform = xform(c["xform"], member(w, "xform"));
        spec.mappingChannels.push_back(channel);
      }
    }
    if (auto it = j.find("subMaterials"); it != j.end()) {
      const std::string list = member(where, "subMaterials");
      if (!it->is_array()) fail(list, "expected an array");
      // Faces come from the geometry already read. Curves, points, OBJ-free block references and
      // other kinds count 0, so any face index fails for them.
      const int faces = faceCount(spec.geometry);
      for (std::size_t i = 0; i < it->size(); ++i) {
        const json& s = (*it)[i];
        const std::string w = indexed(list, i);
        fields(s, w, {"face", "material"});
        if (!s.contains("face")) fail(w, "has no face");
        if (!s.contains("material")) fail(w, "has no material");
        SubMaterialSpec sub;
        sub.face = index(s["face"], member(w, "face"), faces, "face",
                         "the object has " + std::to_string(faces) + (faces == 1 ? " face" : " faces"));
        sub.material = lookup(m_materials, s["material"], member(w, "material"), "material");
        spec.subMaterials.push_back(sub);
      }
    }
    // The builder gets the object and its target: the model for -1, otherwise that block
    // definition.
    built(where, [&] { m_builder.addObject(spec, definition); });
  }

  // Faces a sub-object material can name: a box's sides, a sphere's one face, a mesh's faces.
  static int faceCount(const Geometry& geometry) {
    if (std::holds_alternative<BoxGeometry>(geometry)) return 6;
    if (std::holds_alternative<SphereGeometry>(geometry)) return 1;
    if (const auto* mesh = std::get_if<MeshGeometry>(&geometry)) return mesh->mesh.FaceCount();
    return 0;
  }

  // Exactly one geometry key must be present, found in the order of kinds below.
  Geometry geometry(const json& j, const std::string& where) {
    static constexpr const char* kinds[] = {"box", "sphere", "mesh", "obj", "curve", "point", "block"};
    const char* kind = nullptr;
    for (const char* k : kinds)
      if (j.contains(k)) {
        // Reports the first two kinds found, as in "has both box and mesh".
        if (kind) fail(where, std::string("has both ") + kind + " and " + k + "; an object has one geometry");
        kind = k;
      }
    if (!kind) fail(where, "has no geometry (box, sphere, mesh, obj, curve, point or block)");
    const std::string w = member(where, kind);
    const json& g = j[kind];
    const std::string_view k = kind;
    if (k == "box") {
      fields(g, w, {"min", "max"});
      if (!g.contains("min") || !g.contains("max")) fail(w, "a box needs min and max");
      // Each coordinate of min must be at most that of max; equal values give a flat box and are
      // allowed.
      BoxGeometry box{point(g["min"], member(w, "min")), point(g["max"], member(w, "max"))};
      if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        fail(w, "min is not below max");
      return box;
    }
    if (k == "sphere") {
      fields(g, w, {"center", "radius", "segments"});
      SphereGeometry sphere;
      if (g.contains("center")) sphere.center = point(g["center"], member(w, "center"));
      if (!g.contains("radius")) fail(w, "a sphere needs a radius");
      sphere.radius = number(g["radius"], member(w, "radius"));
      // Written as a negated comparison so anything not above zero fails, including zero itself.
      if (!(sphere.radius > 0)) fail(member(w, "radius"), "a radius is positive");
      if (g.contains("segments")) {
        sphere.segments = integer(g["segments"], member(w, "segments"));
        if (sphere.segments < 4 || sphere.segments > 1024) fail(member(w, "segments"), "expected 4 to 1024 segments");
      }
      return sphere;
    }
    // Inline meshes and OBJ files both become MeshGeometry; "obj" holds the file name as text.
    if (k == "mesh") return MeshGeometry{inlineMesh(g, w)};
    if (k == "obj") return MeshGeometry{objMesh(string(g, w), w)};
    if (k == "curve") {
      if (!g.is_array() || g.size() < 2) fail(w, "a curve needs two points or more");
      CurveGeometry curve;
      for (std::size_t i = 0; i < g.size(); ++i) curve.points.push_back(point(g[i], indexed(w, i)));
      return curve;
    }
    if (k == "point") return PointGeometry{point(g, w)};
    // The remaining kind is "block": it names a block definition, read in the first pass of
    // blocks().
    BlockReferenceGeometry reference;
    reference.definition = lookup(m_blocks, g, w, "block");
    // The xform sits on the object, beside "block", not inside it.
    if (j.contains("xform")) reference.xform = xform(j["xform"], member(where, "xform"));
    return reference;
  }

  // Vertices are set first, so face indices can be checked against the final vertex count; normals
  // and uvs, if given, need exactly one per vertex.
  ON_Mesh inlineMesh(const json& g, const std::string& w) const {
    fields(g, w, {"vertices", "faces", "normals", "uvs"});
    // Both a missing key and a non-array fail here, so vertices and faces are required.
    const auto list = [&](const char* key) -> const json& {
      const auto it = g.find(key);
      if (it == g.end() || !it->is_array()) fail(member(w, key), "expected an array");
      return *it;
    };
    ON_Mesh mesh;
    const json& vertices = list("vertices");
    for (std::size_t i = 0; i < vertices.size(); ++i)
      mesh.SetVertex(static_cast<int>(i), point(vertices[i], indexed(member(w, "vertices"), i)));
    // Taken from the mesh after all vertices are set; used as the bound for face indices and
    // per-vertex lists.
    const int count = mesh.VertexCount();
    const json& faces = list("faces");
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const std::string fw = indexed(member(w, "faces"), f);
      // A face must be an array of exactly 3 or 4 indices.
      if (!faces[f].is_array() || (faces[f].size() != 3 && faces[f].size() != 4))
        fail(fw, "a face has three or four vertex indices");
      // Only the first three entries are used for a triangle.
      int vi[4];
      for (std::size_t c = 0; c < faces[f].size(); ++c)
        vi[c] = index(faces[f][c], indexed(fw, c), count, "vertex", std::to_string(count) + " vertices");
      if (faces[f].size() == 3) mesh.SetTriangle(static_cast<int>(f), vi[0], vi[1], vi[2]);
      else mesh.SetQuad(static_cast<int>(f), vi[0], vi[1], vi[2], vi[3]);
    }
    if (g.contains("normals")) {
      const json& normals = list("normals");
      // One normal per vertex: 8 vertices with 6 normals fails with "6 normals for 8 vertices".
      if (static_cast<int>(normals.size()) != count)
        fail(member(w, "normals"), std::to_string(normals.size()) + " normals for " + std::to_string(count) + " vertices");
      for (std::size_t i = 0; i < normals.size(); ++i)
        mesh.SetVertexNormal(static_cast<int>(i), vector(normals[i], indexed(member(w, "normals"), i)));
    }
    if (g.contains("uvs")) {
      const json& uvs = list("uvs");
      if (static_cast<int>(uvs.size()) != count)
        fail(member(w, "uvs"), std::to_string(uvs.size()) + " texture coordinates for " + std::to_string(count) + " vertices");
      for (std::size_t i = 0; i < uvs.size(); ++i) {
        const ON_2dVector uv = vector2(uvs[i], indexed(member(w, "uvs"), i));
        mesh.SetTextureCoord(static_cast<int>(i), uv.x, uv.y);
      }
    }
    return mesh;
  }

  // An OBJ file as one mesh: each distinct position/normal/texture-coordinate triple becomes a
  // vertex; triangles and quads stay as they are, longer polygons become fans of triangles.
  ON_Mesh objMesh(const std::string& given, const std::string& w) const {
    if (given.empty()) fail(w, "a file name cannot be empty");
    const std::string path = resolved(given);
    // Only a file: a device or a pipe named here would be read without end.
    std::error_code ec;
    // error_code overloads keep filesystem errors from throwing; the later exists test only
    // chooses the message.
    if (!std::filesystem::is_regular_file(path, ec))
      fail(w, "cannot read " + given + (std::filesystem::exists(path, ec) ? ": not a file" : ": no such file"));
    tinyobj::ObjReaderConfig config;
    // Triangulation is left off so quads reach the code below intact, which fans longer polygons
    // on its own.
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path, config)) {
      std::string why = reader.Error();
      while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
      fail(w, "cannot read " + given + (why.empty() ? "" : ": " + why));
    }
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    // The OBJ reader takes "nan", "inf" and numbers beyond a double as they come.
    const auto checkValues = [&](const std::vector<tinyobj::real_t>& values, std::size_t width, const char* kind) {
      for (std::size_t i = 0; i < values.size(); ++i)
        if (!(std::fabs(static_cast<double>(values[i])) <= kLargestValue))
          fail(w, given + ": " + kind + " " + std::to_string(i / width + 1) +
                      " is not a number within the range of the host's geometry (1e100)");
    };
    checkValues(attrib.vertices, 3, "vertex");
    checkValues(attrib.normals, 3, "normal");
    checkValues(attrib.texcoords, 2, "texture coordinate");
    // Counts of whole entries in the flat arrays: positions and normals take three values each,
    // texture coordinates two.
    const int positions = static_cast<int>(attrib.vertices.size() / 3);
    const int normals = static_cast<int>(attrib.normals.size() / 3);
    const int uvs = static_cast<int>(attrib.texcoords.size() / 2);
    // Normals or texture coordinates are used only if every corner of every face in every shape
    // has one. A single corner without them drops them for the whole mesh.
    bool allNormals = true, allUvs = true;
    for (const auto& shape : reader.GetShapes())
      for (const auto& index : shape.mesh.indices) {
        allNormals = allNormals && index.normal_index >= 0;
        allUvs = allUvs && index.texcoord_index >= 0;
      }

    ON_Mesh mesh;
    // Keyed by the position, normal and texture-coordinate indices, with -1 for a part not used,
    // so corners sharing all used parts share one mesh vertex.
    std::map<std::tuple<int, int, int>, int> vertices;
    const auto vertexOf = [&](const tinyobj::index_t& index) {
      // OBJ indices are 1-based in the file, so messages add 1 to the stored index.
      if (index.vertex_index < 0 || index.vertex_index >= positions)
        fail(w, given + ": a face names vertex " + std::to_string(index.vertex_index + 1) + " of " + std::to_string(positions));
      // A normal index is checked only when normals are used; when they are, it is at least 0
      // here.
      if (allNormals && index.normal_index >= normals)
        fail(w, given + ": a face names normal " + std::to_string(index.normal_index + 1) + " of " + std::to_string(normals));
      if (allUvs && index.texcoord_index >= uvs)
        fail(w, given + ": a face names texture coordinate " + std::to_string(index.texcoord_index + 1) + " of " +
                    std::to_string(uvs));
      const auto key = std::make_tuple(index.vertex_index, allNormals ? index.normal_index : -1,
                                       allUvs ? index.texcoord_index : -1);
      if (auto it = vertices.find(key); it != vertices.end()) return it->second;
      const int v = mesh.VertexCount();
      // Element k of entry i in a flat array n values wide.
      const auto at = [](const std::vector<tinyobj::real_t>& a, int i, int n, int k) {
        return static_cast<double>(a[static_cast<std::size_t>(i * n + k)]);
      };
      mesh.SetVertex(v, ON_3dPoint(at(attrib.vertices, index.vertex_index, 3, 0), at(attrib.vertices, index.vertex_index, 3, 1),
                                   at(attrib.vertices, index.vertex_index, 3, 2)));
      if (allNormals)
        mesh.SetVertexNormal(v, ON_3dVector(at(attrib.normals, index.normal_index, 3, 0),
                                            at(attrib.normals, index.normal_index, 3, 1),
                                            at(attrib.normals, index.normal_index, 3, 2)));
      if (allUvs)
        mesh.SetTextureCoord(v, at(attrib.texcoords, index.texcoord_index, 2, 0),
                             at(attrib.texcoords, index.texcoord_index, 2, 1));
      // The key is stored only after the vertex and its attributes are set, so a repeat finds a
      // complete vertex.
      vertices.emplace(key, v);
      return v;
    };
    for (const auto& shape : reader.GetShapes()) {
      // offset walks shape.mesh.indices, advancing by each face's corner count.
      std::size_t offset = 0;
      for (const unsigned int n : shape.mesh.num_face_vertices) {
        // Faces with fewer than three corners fail, since they cannot form a polygon.
        if (n < 3) fail(w, given + ": a face has fewer than three vertices");
        std::vector<int> corner;
        for (unsigned int c = 0; c < n; ++c) corner.push_back(vertexOf(shape.mesh.indices.at(offset + c)));
        offset += n;
        // Quads stay quads; a triangle gives one triangle; a pentagon with corners 0-4 becomes
        // triangles (0,1,2), (0,2,3) and (0,3,4).
        if (n == 4) {
          mesh.SetQuad(mesh.FaceCount(), corner[0], corner[1], corner[2], corner[3]);
        } else {
          for (unsigned int c = 1; c + 1 < n; ++c) mesh.SetTriangle(mesh.FaceCount(), corner[0], corner[c], corner[c + 1]);
        }
      }
    }
    // A file with no faces, such as one with only vertices, fails.
    if (mesh.FaceCount() == 0) fail(w, given + " has no faces");
    return mesh;
  }

  // ---- Lights and views -----------------------------------------------------------------------
  void light(const json& j, const std::string& where) {
    fields(j, where, {"name", "id", "layer", "style", "location", "direction", "length", "width", "on", "intensity",
                      "color", "spotAngle", "deleted"});
    static const std::map<std::string, ON::light_style> styles = {
        {"point", ON::world_point_light},       {"spot", ON::world_spot_light},
        {"linear", ON::world_linear_light},     {"rectangle", ON::world_rectangular_light},
        {"directional", ON::world_directional_light}, {"ambient", ON::ambient_light}};
    LightSpec spec;
    spec.name = fromUtf8(name(j, where));
    spec.id = id(j, where);
    if (!j.contains("style")) fail(where, "has no style");
    const std::string style = string(j["style"], member(where, "style"));
    const auto s = styles.find(style);
    if (s == styles.end()) fail(member(where, "style"), "unknown light style " + inQuotes(style));
    spec.light.SetStyle(s->second);
    const bool linear = style == "linear", rectangle = style == "rectangle";
    if (j.contains("length") && !linear && !rectangle)
      fail(member(where, "length"), "only linear and rectangle lights have a length");
    if (j.contains("width") && !rectangle) fail(member(where, "width"), "only rectangle lights have a width");
    if (j.contains("spotAngle") && style != "spot") fail(member(where, "spotAngle"), "only spot lights have a spot angle");
    if ((linear || rectangle) && !j.contains("length")) fail(where, "a " + style + " light needs a length");
    if (rectangle && !j.contains("width")) fail(where, "a rectangle light needs a width");
    if (auto it = j.find("layer"); it != j.end()) spec.layer = layerIndex(*it, member(where, "layer"));
    if (auto it = j.find("location"); it != j.end()) spec.light.SetLocation(point(*it, member(where, "location")));
    if (auto it = j.find("direction"); it != j.end()) {
      const ON_3dVector d = vector(*it, member(where, "direction"));
      // Only an exact zero vector fails; any other direction is passed as given.
      if (d.x == 0 && d.y == 0 && d.z == 0) fail(member(where, "direction"), "a direction cannot be zero");
      spec.light.SetDirection(d);
    }
    if (auto it = j.find("length"); it != j.end()) spec.light.SetLength(vector(*it, member(where, "length")));
    if (auto it = j.find("width"); it != j.end()) spec.light.SetWidth(vector(*it, member(where, "width")));
    if (auto it = j.find("on"); it != j.end()) spec.light.Enable(boolean(*it, member(where, "on")));
    if (auto it = j.find("deleted"); it != j.end()) spec.deleted = boolean(*it, member(where, "deleted"));
    if (auto it = j.find("intensity"); it != j.end()) {
      const double v = number(*it, member(where, "intensity"));
      if (v < 0) fail(member(where, "intensity"), "an intensity cannot be negative");
      spec.light.SetIntensity(v);
    }
    if (auto it = j.find("color"); it != j.end()) spec.light.SetDiffuse(color(*it, member(where, "color")));
    if (auto it = j.find("spotAngle"); it != j.end()) {
      const double degrees = number(*it, member(where, "spotAngle"));
      // Degrees are turned into radians before the light takes them: 45 gives π/4. A value the
      // light refuses gets the same message.
      if (!(degrees > 0 && degrees <= 90) || !spec.light.SetSpotAngleRadians(degrees * ON_PI / 180.0))
        fail(member(where, "spotAngle"), "expected an angle above 0 and up to 90 degrees");
    }
    built(where, [&] { m_builder.addLight(spec); });
  }

  // A named view's camera has no window fields; its name and id sit beside the camera instead.
  void namedView(const json& j, const std::string& where) {
    fields(j, where, {"name", "id", "camera"});
    if (!j.contains("camera")) fail(where, "has no camera");
    ViewSpec view = camera(j["camera"], member(where, "camera"), false);
    view.name = fromUtf8(name(j, where));
    view.id = id(j, where);
    built(where, [&] { m_builder.addNamedView(view); });
  }

  // window adds name, width and height to the allowed fields; projection defaults to perspective
  // and lens to 50.
  ViewSpec camera(const json& j, const std::string& where, bool window) {
    if (window) fields(j, where, {"name", "projection", "location", "target", "up", "lens", "width", "height"});
    else fields(j, where, {"projection", "location", "target", "up", "lens"});
    ViewSpec view;
    std::string projection = "perspective";
    if (auto it = j.find("projection"); it != j.end()) projection = string(*it, member(where, "projection"));
    if (projection != "perspective" && projection != "parallel" && projection != "two-point")
      fail(member(where, "projection"), "unknown projection " + inQuotes(projection) + " (perspective, parallel or two-point)");
    if (!j.contains("location") || !j.contains("target")) fail(where, "a camera needs a location and a target");
    const ON_3dPoint location = point(j["location"], member(where, "location"));
    const ON_3dPoint target = point(j["target"], member(where, "target"));
    // A zero distance leaves no line of sight, so the target must differ from the location.
    if (location.DistanceTo(target) == 0) fail(member(where, "target"), "the target is at the camera's location");
    ON_3dVector up(0, 0, 1);
    if (auto it = j.find("up"); it != j.end()) up = vector(*it, member(where, "up"));
    double lens = 50;
    if (auto it = j.find("lens"); it != j.end()) {
      lens = number(*it, member(where, "lens"));
      if (!(lens > 0)) fail(member(where, "lens"), "a lens length is positive");
    }
    // Width and height are set only when given, each from 1 to 16384 pixels; otherwise the
    // ViewSpec values stay as they are.
    const auto size = [&](const char* key, int& value) {
      if (auto it = j.find(key); it != j.end()) {
        value = integer(*it, member(where, key));
        if (value < 1 || value > 16384) fail(member(where, key), "expected 1 to 16384 pixels");
      }
    };
    size("width", view.width);
    size("height", view.height);
    // The window name goes into the view; named views set theirs afterwards from the outer object.
    if (window && j.contains("name")) view.name = fromUtf8(string(j["name"], member(where, "name")));
    // Two-point views start as perspective; only "parallel" passes false.
    view.viewport = makeViewport(projection != "parallel", location, target, up, lens, view.width, view.height);
    const ON_3dVector direction = target - location;
    // The cross product is zero only when up is parallel to the line of sight, which leaves no
    // side direction.
    const ON_3dVector side = ON_CrossProduct(direction, up);
    if (side.Length() == 0) fail(member(where, "up"), "the up direction is along the line of sight");
    if (projection == "two-point")
      view.viewport.ChangeToTwoPointPerspectiveProjection(location.DistanceTo(target), up, lens);
    return view;
  }

  std::filesystem::path m_file, m_folder;
  DocumentBuilder m_builder;
  // Names to the indices the builder returned, one map per table that entries refer to by name.
  std::map<std::string, int> m_materials, m_mappings, m_groups, m_blocks;
  // By layer index: the layer's full path and its own name ("Default" until the scene lists its own).
  std::vector<std::string> m_layerPaths{"Default"}, m_layerNames{"Default"};
  // Every id given in the scene, with the path of the entry that gave it first.
  std::map<ON_UUID, std::string> m_givenIds;
};

}  // namespace

// The file is used only for messages and for resolving relative paths; the text may come from
// elsewhere.
std::unique_ptr<CRhinoDoc> readSceneText(std::string_view text, const std::filesystem::path& file) {
  return SceneReader(file).read(text);
}

std::unique_ptr<CRhinoDoc> readScene(const std::filesystem::path& file) {
  // A folder opens like a file here and then reads as empty text.
  std::error_code ec;
  // Checked first because a folder opens as a stream and would read as empty text.
  if (std::filesystem::is_directory(file, ec)) throw SceneError(file.string() + ": a folder, not a scene document");
  // Binary mode keeps line ends as they are, so error offsets count the file's own bytes.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SceneError(file.string() + ": cannot open the file");
  std::ostringstream text;
  text << in.rdbuf();
  // Only a stream that went bad fails here; reaching the end of the file is expected.
  if (in.bad()) throw SceneError(file.string() + ": cannot read the file");
  return readSceneText(text.str(), file);
}
