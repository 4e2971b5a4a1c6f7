/*
 * Builds a document from plain spec structs: layers, materials with their textures, texture
 * mappings, groups, blocks, objects, lights and views. Every entry is checked, appended at the end
 * of its table, and given the table's count as its index. Ids come from idFor. A given id is kept
 * as it is; otherwise one is derived by hashing the kind and name, and a counter is added until
 * the id is not already in m_ids. A builder either owns a fresh document, which it seeds with a
 * default layer and material and returns from finish, or adds to a caller's document after
 * recording every id that document already holds.
 */
#include "rhino/rhino_document_builder.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "rhino/rdk_document.h"
#include "rhino/rdk_render_meshes.h"
#include "rhino/rhino_app.h"
#include "rhino/rhino_file_utilities.h"

namespace rhino_standin {

namespace {

// Shared by every builder and every document, starting at 1. Each object and light takes the next
// value, so serials never repeat within one process, and incrementing from several threads is
// safe.
std::atomic<unsigned int> gNextObjectSerial{1};

std::string utf8(const std::wstring& text) { return toUtf8(text); }

// Every rejected spec goes through here, so callers see std::invalid_argument carrying the "kind
// \"name\": reason" message built at the call site.
[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument(what); }

// FNV-1a style hash: each character is fed as four bytes, low byte first, XORed into the state and
// then multiplied. The seed is the caller's, so two different seeds give two independent 64-bit
// halves.
std::uint64_t fnv1a(std::wstring_view text, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (wchar_t c : text) {
    for (int shift = 0; shift < 32; shift += 8) {
      h ^= (static_cast<std::uint32_t>(c) >> shift) & 0xFFu;
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

// Appends four fresh vertices after the existing ones and one quad over them. The corners must
// already be in winding order, with the texture square's (0,0) at the first corner and then
// anticlockwise.
void addQuad(ON_Mesh& mesh, const ON_3dPoint (&corners)[4], const ON_3dVector& normal) {
  const int base = mesh.VertexCount();
  const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    mesh.SetVertex(base + i, corners[i]);
    mesh.SetVertexNormal(base + i, normal);
    mesh.SetTextureCoord(base + i, uv[i][0], uv[i][1]);
  }
  // The new face goes at index FaceCount(), so each call appends instead of overwriting. The first
  // call makes face 0 over vertices 0–3, the second face 1 over 4–7.
  mesh.SetQuad(mesh.FaceCount(), base, base + 1, base + 2, base + 3);
}

// An axis-aligned box from min to max: 24 vertices and 6 quads. Each face's corners run so the
// quad faces along the normal passed with it.
ON_Mesh boxMesh(const BoxGeometry& box) {
  const ON_3dPoint a = box.min, b = box.max;
  ON_Mesh mesh;
  // Each side has its own corners, so that it gets its own normal and texture square.
  addQuad(mesh, {{a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z}}, {0, 0, -1});
  addQuad(mesh, {{a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}}, {0, 0, 1});
  addQuad(mesh, {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}}, {0, -1, 0});
  addQuad(mesh, {{b.x, b.y, a.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}}, {0, 1, 0});
  addQuad(mesh, {{a.x, b.y, a.z}, {a.x, a.y, a.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z}}, {-1, 0, 0});
  addQuad(mesh, {{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}}, {1, 0, 0});
  return mesh;
}

// A latitude/longitude sphere. With segments = 8 there are around = 8 columns and rings = 4 bands,
// so (4+1)·(8+1) = 45 vertices and 32 faces.
ON_Mesh sphereMesh(const SphereGeometry& sphere) {
  // Fewer than 4 segments is raised to 4, and the ring count is half of that but at least 2. Then
  // the bottom and top bands always exist and are the only triangle rows. With around = 4 and
  // rings = 2 there are no quads at all.
  const int around = std::max(sphere.segments, 4);
  const int rings = std::max(around / 2, 2);
  ON_Mesh mesh;
  for (int r = 0; r <= rings; ++r) {
    const double phi = ON_PI * r / rings - ON_PI / 2;  // south pole first
    // s runs up to around inclusive. The last column repeats the first one's position, so the seam
    // gets its own vertices with u = 1 instead of wrapping back to 0.
    for (int s = 0; s <= around; ++s) {
      const double theta = 2 * ON_PI * s / around;
      // The unit direction is the vertex normal as it is, and scaled by the radius from the centre
      // it becomes the position.
      const ON_3dVector n(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi));
      const int index = mesh.VertexCount();
      mesh.SetVertex(index, sphere.center + n * sphere.radius);
      mesh.SetVertexNormal(index, n);
      mesh.SetTextureCoord(index, static_cast<double>(s) / around, static_cast<double>(r) / rings);
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < around; ++s) {
      // Vertex rows are around + 1 long. a and b lie side by side on ring r, d sits above a and c
      // above b on ring r + 1. With around = 8, r = 1 and s = 0, that gives a = 9, b = 10, c = 19,
      // d = 18.
      const int a = r * (around + 1) + s, b = a + 1, c = a + around + 2, d = a + around + 1;
      // The poles' rows collapse to a point: their faces are triangles.
      if (r == 0)
        mesh.SetTriangle(mesh.FaceCount(), a, c, d);
      else if (r == rings - 1)
        mesh.SetTriangle(mesh.FaceCount(), a, b, c);
      else
        mesh.SetQuad(mesh.FaceCount(), a, b, c, d);
    }
  return mesh;
}

// Rejects a mesh whose faces name vertices outside the vertex list. Normals and texture
// coordinates must be either absent or exactly one per vertex. what prefixes each message.
void checkMesh(const ON_Mesh& mesh, const std::string& what) {
  // All four entries of each face are checked, so triangles, whose fourth index repeats the third,
  // are checked too.
  for (int f = 0; f < mesh.FaceCount(); ++f)
    for (int vi : mesh.m_F[f].vi)
      if (vi < 0 || vi >= mesh.VertexCount())
        fail(what + ": face " + std::to_string(f) + " names vertex " + std::to_string(vi) + " of " +
             std::to_string(mesh.VertexCount()));
  if (mesh.m_N.Count() != 0 && mesh.m_N.Count() != mesh.VertexCount())
    fail(what + ": " + std::to_string(mesh.m_N.Count()) + " normals for " + std::to_string(mesh.VertexCount()) +
         " vertices");
  if (mesh.m_T.Count() != 0 && mesh.m_T.Count() != mesh.VertexCount())
    fail(what + ": " + std::to_string(mesh.m_T.Count()) + " texture coordinates for " +
         std::to_string(mesh.VertexCount()) + " vertices");
}

// Turns a material spec into one of three render content classes. Plain copies the colours into an
// ON_Material. Basic uses the content's own setters with the spec's four-float colours. PBR fills
// an ON_PhysicallyBasedMaterial, with spec.ior used as the opacity index of refraction.
std::shared_ptr<CRhRdkMaterial> makeContent(const MaterialSpec& spec) {
  switch (spec.kind) {
    case MaterialKind::plain: {
      ON_Material m;
      m.SetDiffuse(spec.diffuse.ToColor());
      m.SetEmission(spec.emission.ToColor());
      m.m_transparent = spec.transparencyColor.ToColor();
      m.m_reflection = spec.reflectivityColor.ToColor();
      m.SetTransparency(spec.transparency);
      m.SetReflectivity(spec.reflectivity);
      m.m_index_of_refraction = spec.ior;
      return std::make_shared<CRhRdkPlainMaterial>(m);
    }
    case MaterialKind::basic: {
      auto basic = std::make_shared<CRhRdkBasicMaterial>();
      basic->setDiffuse(spec.diffuse);
      basic->setEmission(spec.emission);
      basic->setTransparencyColor(spec.transparencyColor);
      basic->setReflectivityColor(spec.reflectivityColor);
      basic->setTransparency(spec.transparency);
      basic->setReflectivity(spec.reflectivity);
      basic->setIOR(spec.ior);
      return basic;
    }
    case MaterialKind::pbr: {
      auto pbr = std::make_shared<CRhRdkPhysicallyBasedMaterial>();
      ON_PhysicallyBasedMaterial p;
      p.SetBaseColor(spec.base);
      p.SetMetallic(spec.metallic);
      p.SetRoughness(spec.roughness);
      p.SetSpecular(spec.specular);
      p.SetOpacity(spec.opacity);
      p.SetOpacityIOR(spec.ior);
      p.SetEmission(spec.emission);
      pbr->setPbr(p);
      return pbr;
    }
  }
  // Reached only when spec.kind holds a value that none of the cases cover.
  fail("material \"" + utf8(spec.name) + "\": unknown kind");
}

}  // namespace

// The camera looks from location at target. A perspective frustum uses the camera-to-target
// distance, or 1 when the two coincide, and the lens length, or 50 when it is not positive. A
// screen size is applied only when both sides are positive.
ON_Viewport makeViewport(bool perspective, const ON_3dPoint& location, const ON_3dPoint& target,
                         const ON_3dVector& up, double lensLength, int width, int height) {
  ON_Viewport vp;
  const double distance = location.DistanceTo(target);
  if (perspective)
    vp.ChangeToPerspectiveProjection(distance > 0 ? distance : 1.0, true, lensLength > 0 ? lensLength : 50.0);
  else
    vp.ChangeToParallelProjection(true);
  vp.SetCamera(location, target, up);
  if (width > 0 && height > 0) {
    vp.SetScreenPort(0, width, height, 0);
    vp.SetFrustumAspect(static_cast<double>(width) / height);
  }
  // The lens length is applied again after the screen port and aspect are set, and only when a
  // positive lens was given.
  if (perspective && lensLength > 0) vp.SetCamera35mmLensLength(lensLength);
  // The whole scene in front of the camera fits between the planes.
  const double reach = distance > 0 ? distance : 1.0;
  // Near and far scale with the distance: at distance 10, a perspective view gets near 0.01 and
  // far 10000. A parallel view has near 0.
  vp.SetFrustumNearFar(perspective ? reach / 1000.0 : 0.0, reach * 1000.0);
  if (!perspective) {
    // A parallel view shows the target's neighbourhood at the distance it was set from.
    const double half = reach * 0.5;
    // The frustum's height is the full distance. With distance 10 and an 800×400 screen, aspect 2
    // gives x from −10 to 10 and y from −5 to 5. Without a screen size the frustum is square.
    double aspect = width > 0 && height > 0 ? static_cast<double>(width) / height : 1.0;
    vp.SetFrustum(-half * aspect, half * aspect, -half, half, 0.0, reach * 1000.0);
  }
  return vp;
}

// Angles are in degrees and rotate about world axes through the origin.
ON_Xform makePlacement(const ON_3dVector& translate, double rx, double ry, double rz, double scale) {
  const double d = ON_PI / 180.0;
  const ON_Xform T = ON_Xform::TranslationTransformation(translate);
  const ON_Xform Rz = ON_Xform::RotationTransformation(rz * d, ON_3dVector::ZAxis, ON_3dPoint::Origin);
  const ON_Xform Ry = ON_Xform::RotationTransformation(ry * d, ON_3dVector::YAxis, ON_3dPoint::Origin);
  const ON_Xform Rx = ON_Xform::RotationTransformation(rx * d, ON_3dVector::XAxis, ON_3dPoint::Origin);
  const ON_Xform S = ON_Xform::DiagonalTransformation(scale);
  // Applied to a point from right to left: uniform scale first, then rotation about X, Y and Z in
  // that order, then the translation. A point is therefore scaled and turned about the origin
  // before it moves.
  return T * Rz * Ry * Rx * S;
}

// The same kind and name give the same id in every run and every builder. Only the text decides
// the result.
ON_UUID deterministicId(std::wstring_view kind, std::wstring_view name) {
  std::wstring text(kind);
  // A NUL separator keeps ("ab", "c") and ("a", "bc") from hashing the same text.
  text.push_back(L'\0');
  text.append(name);
  // The text is hashed twice with different seeds. a fills the first eight bytes of the id and b
  // fills Data4.
  const std::uint64_t a = fnv1a(text, 0xCBF29CE484222325ull), b = fnv1a(text, 0x84222325CBF29CE4ull);
  ON_UUID id;
  // Data1 is a's top 32 bits and Data2 its bits 16–31. Data3 keeps a's low 12 bits under the
  // version nibble.
  id.Data1 = static_cast<std::uint32_t>(a >> 32);
  id.Data2 = static_cast<std::uint16_t>(a >> 16);
  // Version 5 (name-based) and the standard variant, so the id reads as what it is.
  id.Data3 = static_cast<std::uint16_t>((a & 0x0FFFu) | 0x5000u);
  // Byte i is b's i-th byte from the low end. The next line then overwrites the top two bits of
  // byte 0.
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
  id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3Fu) | 0x80u);
  return id;
}

// The render mesh for a geometry alternative. A box or a sphere is generated. A given mesh is
// copied and gains vertex normals if it has none, so the caller's mesh is never changed. Curves,
// points and block references get an empty mesh.
ON_Mesh meshOf(const Geometry& geometry) {
  if (const auto* box = std::get_if<BoxGeometry>(&geometry)) return boxMesh(*box);
  if (const auto* sphere = std::get_if<SphereGeometry>(&geometry)) return sphereMesh(*sphere);
  if (const auto* mesh = std::get_if<MeshGeometry>(&geometry)) {
    ON_Mesh copy = mesh->mesh;
    if (!copy.HasVertexNormals()) copy.ComputeVertexNormals();
    return copy;
  }
  return {};
}

// A new, owned document starts with the "Default" layer at index 0 and the default render material
// among its contents. It stays marked as initialising until finish.
DocumentBuilder::DocumentBuilder() : m_owned(std::make_unique<CRhinoDoc>()), m_doc(m_owned.get()) {
  m_doc->m_initializing = true;
  LayerSpec defaultLayer;
  defaultLayer.name = L"Default";
  addLayer(defaultLayer);
  // The default material goes only into the render contents and not into the material table, so
  // material index 0 is still the first one the caller adds.
  m_doc->m_rdk->m_contents.m_contents.push_back(CRhRdkMaterial::Default());
}

// Adds to a document the caller keeps. Nothing is owned, so finish returns null. Every id the
// document already uses is recorded first, across objects, layers, materials, groups, blocks,
// mappings, render contents and their child contents.
DocumentBuilder::DocumentBuilder(CRhinoDoc& doc) : m_doc(&doc) {
  // Derived ids must not repeat ids the document has.
  const CRhinoDoc& d = doc;
  for (int i = 0; i < d.ObjectCount(); ++i) m_ids.insert(d.ObjectAt(i)->Id());
  for (int i = 0; i < d.m_layer_table.LayerCount(); ++i) m_ids.insert(d.m_layer_table[i].Id());
  for (int i = 0; i < d.m_material_table.MaterialCount(); ++i) m_ids.insert(d.m_material_table[i].Id());
  for (int i = 0; i < d.m_group_table.GroupCount(); ++i) m_ids.insert(d.m_group_table[i]->Id());
  for (int i = 0; i < d.m_instance_definition_table.InstanceDefinitionCount(); ++i)
    m_ids.insert(d.m_instance_definition_table[i]->Id());
  for (int i = 0; i < d.m_texture_mapping_table.TextureMappingCount(); ++i)
    m_ids.insert(d.m_texture_mapping_table[i].Id());
  for (int i = 0; i < d.RdkDocument().Contents().Count(); ++i)
    m_ids.insert(d.RdkDocument().Contents().Content(i)->InstanceId());
  for (const auto& child : d.RdkDocument().Contents().m_children) m_ids.insert(child->InstanceId());
}

DocumentBuilder::~DocumentBuilder() = default;

// Gives out the same process-wide counter that addObject and addLight use, for objects made
// outside a builder.
unsigned int DocumentBuilder::nextObjectSerial() { return gNextObjectSerial++; }

DocumentBuilder& DocumentBuilder::setPathName(std::wstring path) {
  m_doc->m_path = ON_wString(std::move(path));
  return *this;
}

DocumentBuilder& DocumentBuilder::setModelUnits(const ON_UnitSystem& units) {
  m_doc->m_units = units;
  return *this;
}

// Must come before any other layer or any object. Otherwise index 0 may already be in use by specs
// that point at it.
DocumentBuilder& DocumentBuilder::withoutDefaultLayer() {
  CRhinoLayerTable& table = m_doc->m_layer_table;
  if (table.LayerCount() != 1 || m_doc->ObjectCount() != 0)
    throw std::logic_error("the default layer can only be left out before anything else is added");
  // Its derived id is free again, so a layer the caller names "Default" gets the same id.
  m_ids.erase(table[0].Id());
  table.m_layers.clear();
  return *this;
}

// Removes every render content whose instance id is the default material's. Calling it twice, or
// after the material is already gone, does nothing.
DocumentBuilder& DocumentBuilder::withoutDefaultMaterial() {
  auto& contents = m_doc->m_rdk->m_contents.m_contents;
  std::erase_if(contents, [](const auto& c) { return c->InstanceId() == uuidDefaultMaterialInstance; });
  return *this;
}

// With a non-nil given id, that id is used as it is and recorded, even when it already exists,
// because the insert result is ignored. With a nil id, a hashed id is derived and is always new to
// this builder.
ON_UUID DocumentBuilder::idFor(const ON_UUID& given, std::wstring_view kind, const std::wstring& name) {
  if (ON_UuidIsNotNil(given)) {
    m_ids.insert(given);
    return given;
  }
  // Equal names of one kind get distinct ids: the second "Box" is "Box#2".
  for (int count = 1;; ++count) {
    const ON_UUID id = deterministicId(kind, count == 1 ? name : name + L"#" + std::to_wstring(count));
    // The insert only succeeds for an id not yet taken, which includes ids found in the document
    // when the builder was made. If "Box" and "Box#2" are already taken, the third "Box" becomes
    // "Box#3".
    if (m_ids.insert(id).second) return id;
  }
}

// Returns the new layer's index. parent and material may be −1 for none, or an index that already
// exists, so a layer can only have a parent added before it.
int DocumentBuilder::addLayer(const LayerSpec& spec) {
  CRhinoLayerTable& table = m_doc->m_layer_table;
  const std::string what = "layer \"" + utf8(spec.name) + "\"";
  if (spec.parent < -1 || spec.parent >= table.LayerCount())
    fail(what + ": parent " + std::to_string(spec.parent) + " does not exist");
  if (spec.material < -1 || spec.material >= m_doc->m_material_table.MaterialCount())
    fail(what + ": material " + std::to_string(spec.material) + " does not exist");
  auto layer = std::make_unique<CRhinoLayer>();
  layer->m_doc = m_doc;
  layer->SetName(spec.name.c_str());
  layer->SetId(idFor(spec.id, L"layer", spec.name));
  // Setting the index to the count before the push keeps each layer's index equal to its position
  // in the table.
  layer->SetIndex(table.LayerCount());
  layer->SetVisible(spec.visible);
  layer->SetLocked(spec.locked);
  layer->SetReference(spec.reference);
  layer->SetRenderMaterialIndex(spec.material);
  layer->SetColor(spec.color);
  if (spec.parent >= 0) {
    const CRhinoLayer& parent = table[spec.parent];
    layer->SetParentLayerId(parent.Id());
    // A sub-layer of a layer that views do not show is not shown either.
    layer->SetModelVisible(parent.ModelIsVisible());
  }
  table.m_layers.push_back(std::move(layer));
  // Because of the push, this is the index given to SetIndex above.
  return table.LayerCount() - 1;
}

// Each material exists twice under one id. The render content, with its textures, goes into the
// render contents, and a flattened ON_Material goes into the material table. The table index is
// returned, and objects and layers refer to that index.
int DocumentBuilder::addMaterial(const MaterialSpec& spec) {
  const std::string what = "material \"" + utf8(spec.name) + "\"";
  std::shared_ptr<CRhRdkMaterial> content = makeContent(spec);
  const ON_UUID id = idFor(spec.id, L"material", spec.name);
  content->setInstanceId(id);
  content->setDisplayName(spec.name.c_str());
  content->setDocument(m_doc);
  CRhRdkContents& contents = m_doc->m_rdk->m_contents;
  // Each texture becomes a child content attached to the material through its usage slot, with the
  // channel's on flag and amount. It is also added to the contents' child list so that lookups by
  // id find it.
  for (std::size_t i = 0; i < spec.textures.size(); ++i) {
    const TextureSpec& t = spec.textures[i];
    if (t.file.empty()) fail(what + ": texture " + std::to_string(i) + " has no file");
    auto texture = std::make_shared<CRhRdkTexture>();
    // A texture's derived id comes from the material name and the texture's position, so texture 0
    // of "Wood" derives from "Wood/0". Reordering textures changes their ids.
    texture->setInstanceId(idFor(t.id, L"texture", spec.name + L"/" + std::to_wstring(i)));
    texture->setDisplayName(paths::fileName(t.file).c_str());
    texture->setDocument(m_doc);
    texture->setFilename(t.file.c_str());
    texture->setProjection(t.projection);
    texture->setMappingChannel(t.channel);
    texture->setPlacement(t.repeat, t.offset, t.rotationDegrees);
    if (t.useAlphaChannel) texture->fields().Set(L"use-alpha-channel", CRhRdkVariant(*t.useAlphaChannel));
    CRhRdkContent::TextureChannelInfo channel;
    channel.m_bOn = t.on;
    channel.m_dAmount = t.amount;
    content->setTexture(t.usage, texture, channel);
    contents.m_children.push_back(texture);
  }
  // The content is stored only after all its textures are in place, so an empty texture file
  // throws before the material reaches the contents.
  contents.m_contents.push_back(content);

  CRhinoMaterialTable& table = m_doc->m_material_table;
  auto entry = std::make_unique<CRhinoMaterial>();
  // The table entry's values are derived from the content. Texture generation is disallowed, so
  // this conversion creates no textures. Its id and name are then set to match the content.
  static_cast<ON_Material&>(*entry) = content->ToOnMaterial(CRhRdkTexture::TextureGeneration::Disallow);
  entry->m_doc = m_doc;
  entry->m_rdkInstanceId = id;
  entry->SetId(id);
  entry->SetName(spec.name.c_str());
  entry->SetIndex(table.MaterialCount());
  table.m_materials.push_back(std::move(entry));
  return table.MaterialCount() - 1;
}

// The normal transform is derived from the point transform. When that derivation returns zero, the
// identity is used for normals instead.
int DocumentBuilder::addTextureMapping(const MappingSpec& spec) {
  auto mapping = std::make_unique<ON_TextureMapping>();
  mapping->m_type = spec.type;
  mapping->m_Pxyz = spec.xform;
  ON_Xform normals;
  if (spec.xform.GetSurfaceNormalXform(normals) == 0.0) normals = ON_Xform::IdentityTransformation;
  mapping->m_Nxyz = normals;
  mapping->SetName(spec.name.c_str());
  mapping->SetId(idFor(spec.id, L"mapping", spec.name));
  CRhinoTextureMappingTable& table = m_doc->m_texture_mapping_table;
  mapping->SetIndex(table.TextureMappingCount());
  table.m_mappings.push_back(std::move(mapping));
  return table.TextureMappingCount() - 1;
}

// Groups and blocks only get a name, an id and the next index. A block's objects are added
// afterwards with addObject(spec, index).
int DocumentBuilder::addGroup(const std::wstring& name, bool hidden, ON_UUID id) {
  auto group = std::make_unique<CRhinoGroup>();
  group->m_doc = m_doc;
  group->SetName(name.c_str());
  group->SetId(idFor(id, L"group", name));
  group->SetHiddenModelComponentState(hidden);
  CRhinoGroupTable& table = m_doc->m_group_table;
  group->SetIndex(table.GroupCount());
  table.m_groups.push_back(std::move(group));
  return table.GroupCount() - 1;
}

int DocumentBuilder::addBlock(const std::wstring& name, ON_UUID id) {
  auto definition = std::make_unique<CRhinoInstanceDefinition>();
  definition->m_doc = m_doc;
  definition->SetName(name.c_str());
  definition->SetId(idFor(id, L"block", name));
  CRhinoInstanceDefinitionTable& table = m_doc->m_instance_definition_table;
  definition->SetIndex(table.InstanceDefinitionCount());
  table.m_definitions.push_back(std::move(definition));
  return table.InstanceDefinitionCount() - 1;
}

namespace {
// Whether `definition` reaches `target` through its references. A search over the definitions
// graph, each definition visited once: nesting has no depth limit, and a definition referenced
// from many places is not walked again for each of them.
bool reaches(const CRhinoInstanceDefinition& definition, const CRhinoInstanceDefinition& target) {
  // Depth-first with an explicit stack. A definition is marked as seen when it is pushed, so it
  // enters the stack at most once even when many references reach it.
  std::vector<const CRhinoInstanceDefinition*> pending{&definition};
  std::unordered_set<const CRhinoInstanceDefinition*> seen{&definition};
  while (!pending.empty()) {
    const CRhinoInstanceDefinition* current = pending.back();
    pending.pop_back();
    if (current == &target) return true;
    // Only instance references among a definition's objects lead onward. A reference whose
    // definition can't be resolved is skipped.
    for (int i = 0; i < current->ObjectCount(); ++i)
      if (const auto* reference = CRhinoInstanceObject::Cast(current->Object(i)))
        if (const CRhinoInstanceDefinition* nested = reference->InstanceDefinition())
          if (seen.insert(nested).second) pending.push_back(nested);
  }
  return false;
}
}  // namespace

// Every index the spec uses is checked, and so is the shape of its geometry, before the id is
// taken or the object is stored. A rejected spec throws and leaves the document and the builder's
// id set unchanged. With definitionIndex ≥ 0 the object becomes geometry of that block. Otherwise
// it is a top-level object.
CRhinoObject& DocumentBuilder::addObject(const ObjectSpec& spec, int definitionIndex) {
  CRhinoDoc& doc = *m_doc;
  const std::string what = "object \"" + utf8(spec.name) + "\"";
  // Objects need a real layer. Unlike a layer, an object can't use −1 here.
  if (spec.layer < 0 || spec.layer >= doc.m_layer_table.LayerCount())
    fail(what + ": layer " + std::to_string(spec.layer) + " does not exist");
  if (spec.material < -1 || spec.material >= doc.m_material_table.MaterialCount())
    fail(what + ": material " + std::to_string(spec.material) + " does not exist");
  for (int group : spec.groups)
    if (group < 0 || group >= doc.m_group_table.GroupCount())
      fail(what + ": group " + std::to_string(group) + " does not exist");
  for (const auto& channel : spec.mappingChannels)
    if (channel.mapping < 0 || channel.mapping >= doc.m_texture_mapping_table.TextureMappingCount())
      fail(what + ": mapping " + std::to_string(channel.mapping) + " does not exist");
  // A sub-object material must name a material. Only whole-object and custom-mesh materials may be
  // −1 for none.
  for (const auto& sub : spec.subMaterials)
    if (sub.material < 0 || sub.material >= doc.m_material_table.MaterialCount())
      fail(what + ": sub-object material " + std::to_string(sub.material) + " does not exist");
  for (const auto& custom : spec.customMeshes) {
    if (custom.material < -1 || custom.material >= doc.m_material_table.MaterialCount())
      fail(what + ": custom mesh material " + std::to_string(custom.material) + " does not exist");
    checkMesh(custom.mesh, what + " custom mesh");
  }
  CRhinoInstanceDefinition* owner = nullptr;
  if (definitionIndex >= 0) {
    if (definitionIndex >= doc.m_instance_definition_table.InstanceDefinitionCount())
      fail(what + ": block " + std::to_string(definitionIndex) + " does not exist");
    owner = doc.m_instance_definition_table.m_definitions[static_cast<std::size_t>(definitionIndex)].get();
  }

  std::unique_ptr<CRhinoObject> object;
  // A reference may point at any block, but not from inside a block that the target already
  // reaches. If block A contains a reference to B, then adding a reference to A inside B fails. A
  // block that refers to itself fails as well.
  if (const auto* ref = std::get_if<BlockReferenceGeometry>(&spec.geometry)) {
    if (ref->definition < 0 || ref->definition >= doc.m_instance_definition_table.InstanceDefinitionCount())
      fail(what + ": block " + std::to_string(ref->definition) + " does not exist");
    const CRhinoInstanceDefinition& target = *doc.m_instance_definition_table[ref->definition];
    if (owner != nullptr && reaches(target, *owner)) fail(what + ": block reference would contain itself");
    auto reference = std::unique_ptr<CRhinoInstanceObject>(new CRhinoInstanceObject());
    reference->m_xform = ref->xform;
    reference->m_definitionId = target.Id();
    reference->m_type = ON::instance_reference;
    reference->m_kind = GeometryKind::instance;
    object = std::move(reference);
  } else {
    // Each branch below checks its own shape. A box may be flat (min equal to max on an axis) but
    // not inverted. A radius of NaN fails as well as a negative or zero one. A curve needs at
    // least two points. A point is always accepted.
    object = std::unique_ptr<CRhinoObject>(new CRhinoObject());
    if (const auto* mesh = std::get_if<MeshGeometry>(&spec.geometry)) {
      checkMesh(mesh->mesh, what);
      object->m_type = ON::mesh_object;
      object->m_kind = GeometryKind::mesh;
    } else if (std::holds_alternative<BoxGeometry>(spec.geometry)) {
      const auto& box = std::get<BoxGeometry>(spec.geometry);
      if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        fail(what + ": box min is not below max");
      object->m_type = ON::brep_object;
      object->m_kind = GeometryKind::box;
    } else if (const auto* sphere = std::get_if<SphereGeometry>(&spec.geometry)) {
      if (!(sphere->radius > 0)) fail(what + ": sphere radius must be positive");
      object->m_type = ON::brep_object;
      object->m_kind = GeometryKind::sphere;
    } else if (const auto* curve = std::get_if<CurveGeometry>(&spec.geometry)) {
      if (curve->points.size() < 2) fail(what + ": a curve needs two points or more");
      object->m_type = ON::curve_object;
      object->m_kind = GeometryKind::curve;
      for (const ON_3dPoint& p : curve->points) object->m_points.Append(p);
    } else if (const auto* point = std::get_if<PointGeometry>(&spec.geometry)) {
      object->m_type = ON::point_object;
      object->m_kind = GeometryKind::point;
      object->m_points.Append(point->point);
    }
    // Only meshes, boxes and spheres carry a source mesh. Curves and points keep their geometry in
    // m_points.
    if (object->m_kind == GeometryKind::mesh || object->m_kind == GeometryKind::box ||
        object->m_kind == GeometryKind::sphere)
      object->m_sourceMesh = std::make_shared<const ON_Mesh>(meshOf(spec.geometry));
  }

  CRhinoObject& o = *object;
  o.m_doc = &doc;
  // Takes the same counter that nextObjectSerial uses.
  o.m_serial = gNextObjectSerial++;
  ON_3dmObjectAttributes& a = o.m_attributes;
  // The id is taken only here, after every check has passed, so a failed spec does not consume a
  // derived name such as "Box#2".
  a.m_uuid = idFor(spec.id, L"object", spec.name);
  a.m_name = ON_wString(spec.name);
  a.m_layer_index = spec.layer;
  a.m_material_index = spec.material;
  a.SetMaterialSource(spec.materialSource);
  a.SetVisible(spec.visible);
  // Block geometry is always in instance-definition mode, and then its locked flag is ignored.
  a.SetMode(owner ? ON::idef_object : (spec.locked ? ON::locked_object : ON::normal_object));
  a.m_space = spec.space;
  for (int group : spec.groups) a.AddToGroup(group);
  // Each channel names a mapping by table index. The object stores that mapping's id instead of
  // the index, under the application's default renderer.
  for (const auto& channel : spec.mappingChannels) {
    ON_MappingRef* ref = a.m_rendering_attributes.AddMappingRef(RhinoApp().GetDefaultRenderApp());
    ref->AddMappingChannel(channel.channel, doc.m_texture_mapping_table[channel.mapping].Id(), channel.objectXform);
  }
  o.m_reference = spec.reference;
  o.m_selected = spec.selected;
  o.m_subObjectSelected = spec.subObjectsSelected;
  // A sub-material maps a brep face index to a material index.
  for (const auto& sub : spec.subMaterials)
    o.m_subMaterials.emplace_back(ON_COMPONENT_INDEX(ON_COMPONENT_INDEX::brep_face, sub.face), sub.material);
  for (const auto& custom : spec.customMeshes) {
    auto entry = std::make_shared<CustomRenderMesh>();
    entry->objectId = custom.objectId;
    entry->xform = custom.xform;
    // Going through meshOf fills in missing vertex normals without changing the spec's mesh.
    auto mesh = std::make_shared<ON_Mesh>(meshOf(MeshGeometry{custom.mesh}));
    mesh->DoublePrecisionVertices();
    entry->mesh = std::move(mesh);
    entry->empty = custom.empty;
    // The material is found by the table entry's render-content id. When the content is missing or
    // is not a material, the cast leaves the entry's material null.
    if (custom.material >= 0)
      entry->material = std::dynamic_pointer_cast<const CRhRdkMaterial>(
          doc.RdkDocument().SharedContent(doc.m_material_table[custom.material].RdkMaterialInstanceId()));
    o.m_customMeshes.push_back(std::move(entry));
  }
  // A block member is listed both in the document's objects and in its definition. The definition
  // also records the member's id as instance geometry.
  if (owner) {
    o.m_definition = owner;
    owner->m_objects.push_back(&o);
    owner->AddInstanceGeometryId(a.m_uuid);
  }
  o.computeBoundingBox();
  // Set before CreateMeshes, so the meshing call runs with this setting in place.
  o.m_renderMeshingFails = spec.renderMeshingFails;
  if (spec.makeRenderMeshes) o.CreateMeshes(ON::render_mesh, ON_MeshParameters::DefaultMesh);
  // From here on the document owns the object, and o and owner's pointer remain valid references
  // to it.
  doc.m_objects.push_back(std::move(object));
  // The block's bounds grow to include this member. The object's own box was computed above,
  // before meshing.
  if (owner) {
    ON_BoundingBox box = owner->BoundingBox();
    box.Union(o.BoundingBox());
    owner->SetBoundingBox(box);
  }
  return o;
}

// Lights are objects too. A light is owned by the document's object list and also listed, by plain
// pointer, in the light table, whose index order is the order in which lights were added.
CRhinoLight& DocumentBuilder::addLight(const LightSpec& spec) {
  CRhinoDoc& doc = *m_doc;
  const std::string what = "light \"" + utf8(spec.name) + "\"";
  if (spec.layer < 0 || spec.layer >= doc.m_layer_table.LayerCount())
    fail(what + ": layer " + std::to_string(spec.layer) + " does not exist");
  auto light = std::unique_ptr<CRhinoLight>(new CRhinoLight());
  light->m_doc = &doc;
  light->m_serial = gNextObjectSerial++;
  light->m_type = ON::light_object;
  light->m_kind = GeometryKind::light;
  light->m_light = spec.light;
  ON_3dmObjectAttributes& a = light->m_attributes;
  a.m_uuid = idFor(spec.id, L"light", spec.name);
  a.m_name = ON_wString(spec.name);
  a.m_layer_index = spec.layer;
  light->m_light.SetModelObjectId(a.m_uuid);
  light->m_light.SetLightName(spec.name.c_str());
  light->m_box = light->m_light.BoundingBox();
  // Marked as having its meshes ready at once, since no meshing is started for a light.
  light->m_meshesReady.store(true);
  light->m_deleted = spec.deleted;
  CRhinoLight& result = *light;
  doc.m_light_table.m_lights.push_back(light.get());
  doc.m_objects.push_back(std::move(light));
  return result;
}

// The view's viewport takes the view's id, so the two stay linked. The return is the view's
// position in the named-view list.
int DocumentBuilder::addNamedView(const ViewSpec& spec) {
  ON_3dmView view;
  view.m_name = ON_wString(spec.name);
  view.m_named_view_id = idFor(spec.id, L"view", spec.name);
  view.m_vp = spec.viewport;
  view.m_vp.SetViewportId(view.m_named_view_id);
  m_doc->m_properties.m_namedViews.push_back(view);
  return static_cast<int>(m_doc->m_properties.m_namedViews.size()) - 1;
}

// Each call appends a new view and makes it the active one. Earlier views stay in the document. An
// empty name becomes "Perspective".
CRhinoView& DocumentBuilder::setActiveView(const ViewSpec& spec) {
  auto view = std::make_unique<CRhinoView>(*m_doc);
  CRhinoViewport& vp = view->ActiveViewport();
  vp.SetVP(spec.viewport);
  vp.SetName(spec.name.empty() ? L"Perspective" : spec.name.c_str());
  vp.SetScreenSize(spec.width, spec.height, false);
  CRhinoView& result = *view;
  m_doc->m_views.push_back(std::move(view));
  m_doc->m_activeView = &result;
  return result;
}

// Returns the owned document, or null for a builder made on a caller's document. Afterwards the
// builder refers to no document.
std::unique_ptr<CRhinoDoc> DocumentBuilder::finish() {
  // A document always has a layer: left out and not replaced, the default one comes back.
  if (m_doc != nullptr && m_doc->m_layer_table.LayerCount() == 0) {
    LayerSpec defaultLayer;
    defaultLayer.name = L"Default";
    addLayer(defaultLayer);
  }
  // Only an owned document leaves the initialising state here. A caller's document keeps whatever
  // state it had.
  if (m_owned) m_owned->m_initializing = false;
  m_doc = nullptr;
  return std::move(m_owned);
}

}  // namespace rhino_standin
