/*
 * Keeps the documents the host has opened and carries out script words against the open one. Most
 * words first resolve their names through the private finders (objects by name or id, layers by
 * path or a name only one layer has, materials by name), then make one call on a DocumentEditor
 * built on the open document and turn a failed call into a message in `error`. needOpen guards
 * every word, so nothing runs before open or after close. Closed documents stay owned in
 * m_documents until destruction. list only reads, writing one line per layer, material, object,
 * block, group, light and view.
 */
#include "hostDocument.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>

#include "rhino/rhino_app.h"
#include "rhino/rhino_command.h"
#include "rhino/rhino_doc.h"
#include "rhino/rhino_document_builder.h"
#include "rhino/rhino_document_editor.h"

using rhino_standin::DocumentEditor;
using rhino_standin::fromUtf8;
using rhino_standin::toUtf8;

namespace {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// All name comparisons in this file go through this conversion, so names match as exact UTF-8
// text, case included.
std::string text(const ON_wString& s) { return toUtf8(s.Array()); }

std::string idText(const ON_UUID& id) { return ON_UuidToString(id); }

// Values within 1e-9 of zero print as 0, so rounding noise such as 1e-17 or a negative zero never
// shows. %g keeps six significant digits: 1234567 prints as 1.23457e+06.
std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::abs(v) < 1e-9 ? 0.0 : v);
  return buffer;
}

std::string point(const ON_3dPoint& p) { return "(" + number(p.x) + ", " + number(p.y) + ", " + number(p.z) + ")"; }
std::string point(const ON_3dVector& v) { return point(ON_3dPoint(v.x, v.y, v.z)); }

// Eight bytes fit '#', six hex digits and the terminator; masking each channel keeps it to two
// digits. Red 255, green 128, blue 0 prints as #FF8000.
std::string colour(const ON_Color& c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.Red() & 0xFF, c.Green() & 0xFF, c.Blue() & 0xFF);
  return buffer;
}

// Accepts only the bare 8-4-4-4-12 shape: 36 characters, dashes at offsets 8, 13, 18 and 23, hex
// digits of either case elsewhere, no braces. A name that happens to have this shape is always
// looked up as an id.
bool isUuidText(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

// Walks the parent chain upward, putting each parent's name in front, so a layer "Doors" under
// "Walls" gives "Walls/Doors" and a top-level layer's path is its own name.
std::string layerPath(const CRhinoLayerTable& table, int index) {
  std::string path = text(table[index].Name());
  for (const CRhinoLayer* parent = table[index].ParentLayer(); parent != nullptr; parent = parent->ParentLayer())
    path = text(parent->Name()) + "/" + path;
  return path;
}

// GeometryKind::none, and any kind without a case, falls through to the word "object".
const char* kindName(const CRhinoObject& object) {
  using K = rhino_standin::GeometryKind;
  switch (object.GeometryKind()) {
    case K::mesh: return "mesh";
    case K::box: return "box";
    case K::sphere: return "sphere";
    case K::curve: return "curve";
    case K::point: return "point";
    case K::instance: return "block";
    case K::light: return "light";
    case K::none: break;
  }
  return "object";
}

// Any style not listed prints as "unknown".
const char* lightStyle(ON::light_style style) {
  switch (style) {
    case ON::camera_point_light: return "camera point";
    case ON::camera_spot_light: return "camera spot";
    case ON::camera_directional_light: return "camera directional";
    case ON::world_point_light: return "point";
    case ON::world_spot_light: return "spot";
    case ON::world_directional_light: return "directional";
    case ON::world_linear_light: return "linear";
    case ON::world_rectangular_light: return "rectangle";
    case ON::ambient_light: return "ambient";
    default: return "unknown";
  }
}

// Two-point is tested before perspective, so a two-point viewport is never reported by the
// perspective test.
std::string projection(const ON_Viewport& vp) {
  if (vp.IsTwoPointPerspectiveProjection()) return "two-point";
  return vp.IsPerspectiveProjection() ? "perspective" : "parallel";
}

// The latest state of each model object (a moved object's replaced copies left out), in the order
// the objects first came into the document. Block geometry belongs to its block.
std::vector<const CRhinoObject*> modelObjects(const CRhinoDoc& doc, bool withLights) {
  // Maps each id to its place in `objects`: the first entry with an id reserves the place, later
  // entries with the same id overwrite it. A table of A, B, then a moved A' (same id as A) gives
  // [A', B].
  std::map<ON_UUID, std::size_t> slot;
  std::vector<const CRhinoObject*> objects;
  for (int i = 0; i < doc.ObjectCount(); ++i) {
    const CRhinoObject* object = doc.ObjectAt(i);
    // Block geometry is skipped here; list prints it under its block instead.
    if (object->IsInstanceDefinitionGeometry()) continue;
    if (!withLights && object->GeometryKind() == rhino_standin::GeometryKind::light) continue;
    if (auto [it, fresh] = slot.emplace(object->Id(), objects.size()); fresh) objects.push_back(object);
    else objects[it->second] = object;
  }
  return objects;
}

// One of the host's own commands, run as typing it would: OnBeginCommand, the edit, OnEndCommand.
// It is in the command table only while it runs.
class HostEditCommand : public CRhinoCommand {
 public:
  // m_name keeps the pointer, not a copy, so the name must outlive the command; copy passes a
  // string literal.
  HostEditCommand(const wchar_t* name, std::function<bool()> edit) : m_name(name), m_edit(std::move(edit)) {}
  // The command id is made from "host-command" and the name, so one name gives one id.
  UUID CommandUUID() override { return rhino_standin::deterministicId(L"host-command", m_name); }
  const wchar_t* EnglishCommandName() override { return m_name; }
  // The edit's bool becomes success or failure; copy reads its actual outcome from what the edit
  // captured, not from this result.
  result RunCommand(const CRhinoCommandContext&) override { return m_edit() ? success : failure; }

 private:
  const wchar_t* m_name;
  std::function<bool()> m_edit;
};

}  // namespace

HostDocument::HostDocument() = default;

HostDocument::~HostDocument() {
  // The application forgets a document as it goes; the plug-in's unload has run before this.
  m_documents.clear();
}

void HostDocument::open(std::unique_ptr<CRhinoDoc> doc, const std::wstring& fileName) {
  // The reference is taken before the move, since `doc` is empty once moved into m_documents.
  CRhinoDoc& opened = *doc;
  m_documents.push_back(std::move(doc));
  // m_open is set before openDocument, so anything reacting to the opening already sees the new
  // document through document().
  m_open = &opened;
  DocumentEditor(opened).openDocument(fileName.c_str());
}

// Every word calls this first, directly or through a finder, so each can assume m_open is not null
// afterwards.
bool HostDocument::needOpen(std::string& error) const {
  if (m_open != nullptr) return true;
  error = "no document is open";
  return false;
}

bool HostDocument::close(std::string& error) {
  if (!needOpen(error)) return false;
  // m_open is cleared only after closeDocument, so the close still runs on the document; the
  // document itself stays owned in m_documents.
  DocumentEditor(*m_open).closeDocument();
  m_open = nullptr;
  return true;
}

// Lists lights too (withLights). An object found in the other deleted state only sets otherState,
// for a sharper message: asking for live "Box" when it is deleted gives "object "Box" is deleted",
// not "no object".
bool HostDocument::findObject(const std::string& name, bool deleted, ON_UUID& id, std::string& error) const {
  if (!needOpen(error)) return false;
  const bool byId = isUuidText(name);
  const ON_UUID wanted = byId ? ON_UuidFromString(name.c_str()) : ON_nil_uuid;
  std::vector<const CRhinoObject*> matches;
  bool otherState = false;
  // Lights are objects too: hide, show, move and delete reach them by name.
  for (const CRhinoObject* object : modelObjects(*m_open, true)) {
    // With an id, only the id is compared; otherwise only the name, so two objects named alike
    // must be told apart by id.
    if (byId ? object->Id() != wanted : text(object->Name()) != name) continue;
    if (object->IsDeleted() == deleted) matches.push_back(object);
    else otherState = true;
  }
  if (matches.size() == 1) {
    id = matches.front()->Id();
    return true;
  }
  // Two live objects both named "Box" give "2 objects are called "Box"; name one by its id" and no
  // id.
  if (matches.size() > 1) {
    error = std::to_string(matches.size()) + " objects are called " + inQuotes(name) + "; name one by its id";
    return false;
  }
  if (otherState) error = "object " + inQuotes(name) + (deleted ? " is not deleted" : " is deleted");
  else error = "no object " + inQuotes(name);
  return false;
}

// Deleted layers are skipped. A full path returns at the first match; a bare name counts only if
// exactly one layer has it. With "Walls/Doors" and "Floors/Doors", asking for "Doors" finds two
// and fails, while "Walls/Doors" succeeds.
bool HostDocument::findLayer(const std::string& path, int& index, std::string& error) const {
  if (!needOpen(error)) return false;
  const CRhinoLayerTable& table = m_open->LayerTable();
  int byName = -1, named = 0;
  for (int i = 0; i < table.LayerCount(); ++i) {
    if (table[i].IsDeleted()) continue;
    if (layerPath(table, i) == path) {
      index = i;
      return true;
    }
    // The comma operator both remembers this layer and counts it.
    if (text(table[i].Name()) == path) byName = i, ++named;
  }
  if (named == 1) {
    index = byName;
    return true;
  }
  error = named > 1 ? "more than one layer is called " + inQuotes(path) + "; name it by its path"
                    : "no layer " + inQuotes(path);
  return false;
}

// The first live material with the name wins; a second material of the same name is never
// reported.
bool HostDocument::findMaterial(const std::string& name, int& index, std::string& error) const {
  if (!needOpen(error)) return false;
  const CRhinoMaterialTable& table = m_open->MaterialTable();
  for (int i = 0; i < table.MaterialCount(); ++i)
    if (!table[i].IsDeleted() && text(table[i].Name()) == name) {
      index = i;
      return true;
    }
  error = "no material " + inQuotes(name);
  return false;
}

// Every name is resolved before anything is selected, so the first unknown name ends the word with
// its message and the selection is left as it was.
bool HostDocument::select(const std::vector<std::string>& names, std::string& error) {
  if (!needOpen(error)) return false;
  std::vector<ON_UUID> ids;
  for (const std::string& name : names) {
    ON_UUID id;
    if (!findObject(name, false, id, error)) return false;
    ids.push_back(id);
  }
  DocumentEditor(*m_open).select(ids);
  return true;
}

bool HostDocument::selectLayers(const std::vector<std::string>& paths, std::string& error) {
  if (!needOpen(error)) return false;
  std::vector<int> layers;
  for (const std::string& path : paths) {
    int index = -1;
    if (!findLayer(path, index, error)) return false;
    layers.push_back(index);
  }
  // Keeps the layer manager's current visibility and replaces only its selection.
  DocumentEditor(*m_open).setLayerManager(m_open->LayerManagerVisible(), layers);
  return true;
}

bool HostDocument::showLayerManager(bool visible, std::string& error) {
  if (!needOpen(error)) return false;
  // Keeps the current layer selection and changes only visibility.
  DocumentEditor(*m_open).setLayerManager(visible, m_open->LayerManagerSelection());
  return true;
}

bool HostDocument::move(const std::string& name, double dx, double dy, double dz, std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  // A null result from moveObject means the move failed.
  if (DocumentEditor(*m_open).moveObject(id, ON_3dVector(dx, dy, dz)) == nullptr) {
    error = "object " + inQuotes(name) + " cannot be moved";
    return false;
  }
  return true;
}

bool HostDocument::remove(const std::string& name, std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  if (!DocumentEditor(*m_open).deleteObject(id)) {
    error = "object " + inQuotes(name) + " cannot be deleted";
    return false;
  }
  return true;
}

bool HostDocument::restore(const std::string& name, std::string& error) {
  ON_UUID id;
  // Looks among deleted objects, so only an object whose latest state is deleted can be restored.
  if (!findObject(name, true, id, error)) return false;
  if (!DocumentEditor(*m_open).undeleteObject(id)) {
    error = "object " + inQuotes(name) + " cannot be restored";
    return false;
  }
  return true;
}

bool HostDocument::setVisible(const std::string& name, bool visible, std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  if (!DocumentEditor(*m_open).setVisible(id, visible)) {
    error = "object " + inQuotes(name) + " cannot be " + (visible ? "shown" : "hidden");
    return false;
  }
  return true;
}

bool HostDocument::setMaterial(const std::string& name, const std::string& material, std::string& error) {
  ON_UUID id;
  int index = -1;
  // The object is resolved first, so when both names are wrong the message is about the object.
  if (!findObject(name, false, id, error) || !findMaterial(material, index, error)) return false;
  if (!DocumentEditor(*m_open).setObjectMaterial(id, index)) {
    error = "object " + inQuotes(name) + " cannot take a material";
    return false;
  }
  return true;
}

bool HostDocument::setLayerVisible(const std::string& path, bool visible, std::string& error) {
  int index = -1;
  if (!findLayer(path, index, error)) return false;
  if (!DocumentEditor(*m_open).setLayerVisible(index, visible)) {
    error = "layer " + inQuotes(path) + " cannot be switched";
    return false;
  }
  return true;
}

bool HostDocument::setMaterialColor(const std::string& material, const std::string& value, std::string& error) {
  int index = -1;
  if (!findMaterial(material, index, error)) return false;
  // Only "#" followed by exactly six hex digits passes; "FF8000" or "#F80" are refused.
  const bool ok = value.size() == 7 && value[0] == '#' &&
                  std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!ok) {
    error = "a colour is written #RRGGBB, not " + inQuotes(value);
    return false;
  }
  // Reads the two hex digits at an offset; the check above means stoi always sees two hex digits.
  // "#FF8000" gives byte(1)=255, byte(3)=128, byte(5)=0.
  const auto byte = [&](int at) { return std::stoi(value.substr(static_cast<std::size_t>(at), 2), nullptr, 16); };
  if (!DocumentEditor(*m_open).setMaterialDiffuse(index, ON_Color(byte(1), byte(3), byte(5)))) {
    error = "material " + inQuotes(material) + " cannot change its colour";
    return false;
  }
  return true;
}

bool HostDocument::setLayerOf(const std::string& name, const std::string& path, std::string& error) {
  ON_UUID id;
  int layer = -1;
  if (!findObject(name, false, id, error) || !findLayer(path, layer, error)) return false;
  if (!DocumentEditor(*m_open).setObjectLayer(id, layer)) {
    error = "object " + inQuotes(name) + " cannot go to layer " + inQuotes(path);
    return false;
  }
  return true;
}

bool HostDocument::rename(const std::string& name, const std::string& newName, std::string& error) {
  ON_UUID id;
  // The object is checked before the new name, so a missing object is reported even when the new
  // name is empty.
  if (!findObject(name, false, id, error)) return false;
  if (newName.empty()) {
    error = "rename needs a new name";
    return false;
  }
  const std::wstring wide = fromUtf8(newName);
  if (!DocumentEditor(*m_open).modifyAttributes(id, [&](ON_3dmObjectAttributes& a) { a.SetName(wide.c_str()); })) {
    error = "object " + inQuotes(name) + " cannot be renamed";
    return false;
  }
  return true;
}

bool HostDocument::copy(const std::string& name, const std::string& newName, double dx, double dy, double dz,
                        std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  if (newName.empty()) {
    error = "copy needs a name for the copy";
    return false;
  }
  const std::wstring wide = fromUtf8(newName);
  CRhinoObject* made = nullptr;
  // Running the copy inside a command brings the host's begin and end of command around it;
  // `made`, `id` and `wide` are captured by reference and stay alive until runCommand returns.
  HostEditCommand command(L"Copy", [&] {
    made = DocumentEditor(*m_open).copyObject(id, wide, ON_3dVector(dx, dy, dz));
    return made != nullptr;
  });
  rhino_standin::runCommand(command, m_open);
  // The outcome comes from `made`, set inside the edit.
  if (made == nullptr) {
    error = "object " + inQuotes(name) + " cannot be copied";
    return false;
  }
  return true;
}

bool HostDocument::blockMove(const std::string& block, const std::string& object, double dx, double dy, double dz,
                             std::string& error) {
  if (!needOpen(error)) return false;
  const CRhinoInstanceDefinitionTable& blocks = m_open->InstanceDefinitionTable();
  const int index = blocks.FindInstanceDefinition(fromUtf8(block).c_str(), true);
  if (index < 0) {
    error = "no block " + inQuotes(block);
    return false;
  }
  const CRhinoInstanceDefinition& definition = *blocks[index];
  // Only the block's own objects are searched, by id or by exact name, and exactly one must match.
  const bool byId = isUuidText(object);
  std::vector<ON_UUID> matches;
  for (int k = 0; k < definition.ObjectCount(); ++k) {
    const CRhinoObject* part = definition.Object(k);
    if (byId ? part->Id() == ON_UuidFromString(object.c_str()) : text(part->Name()) == object)
      matches.push_back(part->Id());
  }
  if (matches.size() != 1) {
    error = matches.empty() ? "block " + inQuotes(block) + " has no object " + inQuotes(object)
                            : "block " + inQuotes(block) + " has " + std::to_string(matches.size()) +
                                  " objects called " + inQuotes(object) + "; name one by its id";
    return false;
  }
  // The move is a translation by (dx, dy, dz) applied to the block object; a null result means it
  // failed.
  if (DocumentEditor(*m_open).transformBlockObject(index, matches.front(),
                                                   ON_Xform::TranslationTransformation(ON_3dVector(dx, dy, dz))) ==
      nullptr) {
    error = "object " + inQuotes(object) + " of block " + inQuotes(block) + " cannot be moved";
    return false;
  }
  return true;
}

bool HostDocument::setLightOn(const std::string& name, bool on, std::string& error) {
  if (!needOpen(error)) return false;
  const CRhinoLightTable& lights = m_open->LightTable();
  std::vector<int> matches;
  // Lights are searched in the light table, not through findObject, and may be named by name or by
  // id text; the id must match ON_UuidToString's text exactly, letter case included.
  for (int i = 0; i < lights.LightCount(); ++i)
    if (!lights[i].IsDeleted() && (text(lights[i].Name()) == name || idText(lights[i].Id()) == name))
      matches.push_back(i);
  if (matches.size() != 1) {
    error = matches.empty() ? "no light " + inQuotes(name)
                            : std::to_string(matches.size()) + " lights are called " + inQuotes(name);
    return false;
  }
  if (!DocumentEditor(*m_open).setLightEnabled(matches.front(), on)) {
    error = "light " + inQuotes(name) + " cannot be switched";
    return false;
  }
  return true;
}

bool HostDocument::purge(const std::string& name, std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  // Unlike remove, purge leaves nothing for restore to find.
  if (!DocumentEditor(*m_open).purgeObject(id)) {
    error = "object " + inQuotes(name) + " cannot be purged";
    return false;
  }
  return true;
}

bool HostDocument::updateMesh(const std::string& name, std::string& error) {
  ON_UUID id;
  if (!findObject(name, false, id, error)) return false;
  // A false result is reported as the object having no meshes to make.
  if (!DocumentEditor(*m_open).updateObjectMesh(id)) {
    error = "object " + inQuotes(name) + " has no meshes to make";
    return false;
  }
  return true;
}

bool HostDocument::scaleMapping(const std::string& name, double factor, std::string& error) {
  if (!needOpen(error)) return false;
  // Written as !(factor > 0) so zero, negative numbers and NaN are all refused.
  if (!(factor > 0)) {
    error = "a mapping is scaled by a number above 0";
    return false;
  }
  const CRhinoTextureMappingTable& mappings = m_open->TextureMappingTable();
  // Only the first mapping with the name is changed.
  for (int i = 0; i < mappings.TextureMappingCount(); ++i) {
    if (text(mappings[i].Name()) != name) continue;
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, factor);
    // The scale multiplies on the left, so it applies after the mapping's existing transformation:
    // factor 2 doubles every point the mapping already gives, measured from the origin.
    DocumentEditor(*m_open).modifyTextureMapping(i, [&](ON_TextureMapping& m) { m.m_Pxyz = scale * m.m_Pxyz; });
    return true;
  }
  error = "no mapping " + inQuotes(name);
  return false;
}

bool HostDocument::setCamera(double lx, double ly, double lz, double tx, double ty, double tz, std::string& error) {
  if (!needOpen(error)) return false;
  if (m_open->ActiveView() == nullptr) {
    error = "the document has no view";
    return false;
  }
  const ON_3dPoint location(lx, ly, lz), target(tx, ty, tz);
  // Only an exactly equal location and target are refused; points a tiny distance apart pass to
  // setCamera.
  if (location.DistanceTo(target) == 0) {
    error = "the camera cannot look at its own location";
    return false;
  }
  if (!DocumentEditor(*m_open).setCamera(location, target)) {
    error = "the view's camera cannot be set there";
    return false;
  }
  return true;
}

bool HostDocument::saveAs(const std::string& path, std::string& error) {
  if (!needOpen(error)) return false;
  if (path.empty()) {
    error = "save-as needs a path";
    return false;
  }
  // Saving gives the document its full path; a Windows path is taken as written.
  std::string full = path;
  // path[0] and path[1] are safe here because an empty path returned above and the size is checked
  // first.
  const bool windows = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  // A relative path is made absolute against the working directory and normalized: "out/../a.3dm"
  // run from /work becomes "/work/a.3dm".
  if (!windows && path[0] != '/' && path[0] != '\\') full = std::filesystem::absolute(path).lexically_normal().string();
  DocumentEditor(*m_open).saveAs(fromUtf8(full));
  return true;
}

// Each section prints its count first; the layer and material counts and lines include deleted
// entries, as the loops skip nothing.
bool HostDocument::list(std::ostream& out, std::string& error) const {
  if (!needOpen(error)) return false;
  const CRhinoDoc& doc = *m_open;
  const std::string path = toUtf8(doc.GetPathName());
  out << "document: " << (path.empty() ? "(never saved)" : path) << ", units: " << text(doc.ModelUnits().UnitName())
      << "\n";

  const CRhinoLayerTable& layers = doc.LayerTable();
  out << "layers: " << layers.LayerCount() << "\n";
  for (int i = 0; i < layers.LayerCount(); ++i) {
    const CRhinoLayer& layer = layers[i];
    out << "  " << layerPath(layers, i) << "  " << idText(layer.Id());
    // A layer that is visible itself but not in the model is hidden through a parent.
    if (!layer.IsVisible()) out << "  hidden";
    else if (!layer.ModelIsVisible()) out << "  hidden by its parent";
    if (layer.IsLocked()) out << "  locked";
    if (layer.RenderMaterialIndex() >= 0) out << "  material " << text(doc.MaterialTable()[layer.RenderMaterialIndex()].Name());
    out << "\n";
  }

  const CRhinoMaterialTable& materials = doc.MaterialTable();
  out << "materials: " << materials.MaterialCount() << "\n";
  for (int i = 0; i < materials.MaterialCount(); ++i) {
    const CRhinoMaterial& m = materials[i];
    out << "  " << text(m.Name()) << "  " << idText(m.Id()) << "  "
        << (m.IsPhysicallyBased() ? "pbr" : "diffuse") << " " << colour(m.Diffuse());
    if (m.m_textures.Count() > 0) out << "  textures " << m.m_textures.Count();
    out << "\n";
  }

  // Shared by model objects and block geometry; block geometry gets no layer, and a block
  // reference adds the name of its block.
  const auto objectLine = [&](const CRhinoObject& object, const char* indent) {
    out << indent << text(object.Name()) << "  " << kindName(object) << "  " << idText(object.Id());
    if (const auto* reference = CRhinoInstanceObject::Cast(&object))
      if (const CRhinoInstanceDefinition* definition = reference->InstanceDefinition())
        out << "  of " << text(definition->Name());
    if (!object.IsInstanceDefinitionGeometry()) out << "  layer " << layerPath(layers, object.Attributes().m_layer_index);
    const ON_3dmObjectAttributes& a = object.Attributes();
    // An object's own material shows only when its index is valid; a parent material prints as
    // "material by parent" and any other source prints nothing.
    if (a.MaterialSource() == ON::material_from_object && materials.IsValidIndex(a.m_material_index))
      out << "  material " << text(materials[a.m_material_index].Name());
    else if (a.MaterialSource() == ON::material_from_parent)
      out << "  material by parent";
    if (object.IsDeleted()) out << "  deleted";
    if (!a.IsVisible()) out << "  hidden";
    if (object.IsLocked()) out << "  locked";
    if (object.IsSelected()) out << "  selected";
    out << "\n";
  };

  // Lights are left out here and listed with their own details below; deleted objects stay in and
  // carry "deleted".
  const std::vector<const CRhinoObject*> objects = modelObjects(doc, false);
  out << "objects: " << objects.size() << "\n";
  for (const CRhinoObject* object : objects) objectLine(*object, "  ");

  const CRhinoInstanceDefinitionTable& blocks = doc.InstanceDefinitionTable();
  out << "blocks: " << blocks.InstanceDefinitionCount() << "\n";
  for (int i = 0; i < blocks.InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition& block = *blocks[i];
    ON_SimpleArray<const CRhinoInstanceObject*> references;
    block.GetReferences(references, 1);
    out << "  " << text(block.Name()) << "  " << idText(block.Id()) << "  " << block.ObjectCount() << " objects, "
        << references.Count() << " references\n";
    for (int k = 0; k < block.ObjectCount(); ++k) objectLine(*block.Object(k), "    ");
  }

  const CRhinoGroupTable& groups = doc.GroupTable();
  out << "groups: " << groups.GroupCount() << "\n";
  for (int i = 0; i < groups.GroupCount(); ++i) {
    const CRhinoGroup& group = *groups[i];
    ON_SimpleArray<const CRhinoObject*> members;
    group.Members(members);
    out << "  " << text(group.Name()) << "  " << idText(group.Id()) << "  members";
    // Members print as one comma-separated list after "members".
    for (int k = 0; k < members.Count(); ++k) out << (k ? ", " : " ") << text(members[k]->Name());
    if (group.IsHidden()) out << "  hidden";
    out << "\n";
  }

  const CRhinoLightTable& lights = doc.LightTable();
  out << "lights: " << lights.LightCount() << "\n";
  for (int i = 0; i < lights.LightCount(); ++i) {
    const CRhinoLight& light = lights[i];
    const ON_Light& l = light.Light();
    out << "  " << text(light.Name()) << "  " << lightStyle(l.Style()) << "  " << idText(light.Id()) << "  at "
        << point(l.Location());
    // Ambient and point lights print no direction.
    if (!l.IsAmbientLight() && !l.IsPointLight()) out << "  direction " << point(l.Direction());
    if (l.IsLinearLight() || l.IsRectangularLight()) out << "  length " << point(l.Length());
    if (l.IsRectangularLight()) out << "  width " << point(l.Width());
    out << (l.IsEnabled() ? "  on" : "  off");
    if (light.IsDeleted()) out << "  deleted";
    if (!light.Attributes().IsVisible()) out << "  hidden";
    out << "\n";
  }

  const CRhinoDocProperties& properties = doc.Properties();
  out << "named views: " << properties.NamedViewCount() << "\n";
  for (int i = 0; i < properties.NamedViewCount(); ++i) {
    const ON_3dmView& view = properties.NamedView(i);
    out << "  " << text(view.m_name) << "  " << idText(view.m_named_view_id) << "  " << projection(view.m_vp)
        << " from " << point(view.m_vp.CameraLocation()) << " to " << point(view.m_vp.TargetPoint()) << "\n";
  }

  // Without an active view the line still appears, reading "none".
  if (const CRhinoView* view = doc.ActiveView()) {
    const CRhinoViewport& vp = view->ActiveViewport();
    out << "active view: " << text(vp.Name()) << "  " << projection(vp.VP()) << " from " << point(vp.VP().CameraLocation())
        << " to " << point(vp.VP().TargetPoint()) << "  " << vp.ScreenWidth() << "x" << vp.ScreenHeight() << "\n";
  } else {
    out << "active view: none\n";
  }
  return true;
}
