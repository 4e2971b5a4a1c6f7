/*
 * Builds the shared test document through a DocumentBuilder. It adds materials first, then layers,
 * a mapping and a group, then block definitions, then model objects, a light and two views, and
 * finally hands the finished document to the SmallScene. Each add returns an index or id that
 * SmallScene keeps and that later steps pass back in: layers name a material, sub-layers name a
 * parent, and objects name layers, materials, groups and blocks. Because of this, an item must be
 * added before anything that refers to it. namesOf and utf8 let tests compare object names as
 * plain std::string text.
 */
#include "sceneFixture.h"

using namespace rhino_standin;

// Goes through the wide string's buffer to UTF-8 so names can be compared with narrow string
// literals.
std::string utf8(const ON_wString& s) { return toUtf8(s.str()); }

std::string namesOf(CRhinoObjectIterator& it) {
  std::string names;
  // Only the first appended name gets no comma in front, so objects named Wall1 and Pane give
  // "Wall1,Pane". An iterator that yields nothing gives an empty string.
  for (CRhinoObject* o = it.First(); o; o = it.Next()) names += (names.empty() ? "" : ",") + utf8(o->Name());
  return names;
}

SmallScene makeSmallScene() {
  SmallScene s;
  DocumentBuilder b;
  // The units are millimetres, so the 4000 x 200 x 2500 wall box below is 4 m long and 2.5 m high.
  b.setPathName(L"/tmp/house/house.3dm").setModelUnits(ON_UnitSystem::Millimeters);

  MaterialSpec brick;
  brick.name = L"Brick";
  brick.kind = MaterialKind::basic;
  brick.diffuse = ON_4fColor(0.69f, 0.29f, 0.18f);
  TextureSpec tex;
  tex.file = L"C:\\textures\\brick.png";
  tex.repeat = {2, 2};
  tex.useAlphaChannel = true;
  brick.textures.push_back(tex);
  // The returned material index is kept because the Walls layer takes it as its material.
  s.brick = b.addMaterial(brick);
  MaterialSpec steel;
  steel.name = L"Steel";
  // The three materials cover one each of the basic, pbr and plain kinds, so tests can tell the
  // kinds apart by name.
  steel.kind = MaterialKind::pbr;
  steel.base = ON_4fColor(0.75f, 0.75f, 0.75f);
  steel.metallic = 1.0;
  s.steel = b.addMaterial(steel);
  MaterialSpec glass;
  glass.name = L"Glass";
  glass.kind = MaterialKind::plain;
  glass.diffuse = ON_4fColor(1, 1, 1);
  glass.transparency = 0.9;
  glass.ior = 1.5;
  s.glass = b.addMaterial(glass);

  // Doors names Walls as its parent, which makes it a sub-layer. Hidden starts switched off, so
  // its box is hidden twice: by the layer and by its own flag.
  s.walls = b.addLayer({.name = L"Walls", .material = s.brick});
  s.doors = b.addLayer({.name = L"Doors", .parent = s.walls});
  s.hidden = b.addLayer({.name = L"Hidden", .visible = false});

  s.planar = b.addTextureMapping({.name = L"Planar1"});
  s.set1 = b.addGroup(L"Set1");

  // The second argument to addObject puts the object inside the named block definition rather than
  // into the model. Seat takes its material from its parent.
  s.chair = b.addBlock(L"Chair");
  b.addObject({.name = L"Seat", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}}, .layer = s.doors,
               .materialSource = ON::material_from_parent},
              s.chair);
  s.table = b.addBlock(L"Table");
  b.addObject({.name = L"Top", .geometry = BoxGeometry{{0, 0, 2}, {4, 2, 2.1}}}, s.table);
  // Table holds a reference to Chair, so Chair has to be defined first. Table1 below then reaches
  // Chair two levels deep.
  b.addObject({.name = L"TableChair",
               .geometry = BlockReferenceGeometry{s.chair, ON_Xform::TranslationTransformation(1, 3, 0)}},
              s.table);
  // Nothing in the model refers to Unused, so it stays an unreferenced definition.
  s.unused = b.addBlock(L"Unused");
  b.addObject({.name = L"Lonely", .geometry = PointGeometry{{0, 0, 0}}}, s.unused);

  // Channel 1 of Wall1 is bound to the Planar1 mapping index stored just above.
  s.wall = b.addObject({.name = L"Wall1", .geometry = BoxGeometry{{0, 0, 0}, {4000, 200, 2500}}, .layer = s.walls,
                        .mappingChannels = {{1, s.planar}}})
               .Id();
  // One quad face over four vertices makes a unit square in the z = 0 plane.
  ON_Mesh quad;
  quad.SetVertex(0, ON_3dPoint(0, 0, 0));
  quad.SetVertex(1, ON_3dPoint(1, 0, 0));
  quad.SetVertex(2, ON_3dPoint(1, 1, 0));
  quad.SetVertex(3, ON_3dPoint(0, 1, 0));
  quad.SetQuad(0, 0, 1, 2, 3);
  // Pane is selected and joins Set1, and its glass material applies because the material source is
  // the object.
  s.pane = b.addObject({.name = L"Pane", .geometry = MeshGeometry{quad}, .layer = s.walls, .material = s.glass,
                        .materialSource = ON::material_from_object, .selected = 1, .groups = {s.set1}})
               .Id();
  // Door also joins Set1, so the group has two members (Pane and Door), and Door sits on the
  // sub-layer.
  s.door = b.addObject({.name = L"Door", .geometry = BoxGeometry{{0, 0, 0}, {900, 50, 2000}}, .layer = s.doors,
                        .groups = {s.set1}})
               .Id();
  // Rail is marked as having selected sub-objects without being selected as a whole, unlike Pane.
  s.rail = b.addObject({.name = L"Rail", .geometry = CurveGeometry{{{0, 0, 0}, {1000, 0, 0}}}, .layer = s.walls,
                        .subObjectsSelected = true})
               .Id();
  // Dot names no layer, so it takes the builder's default.
  s.dot = b.addObject({.name = L"Dot", .geometry = PointGeometry{{5, 5, 5}}}).Id();
  // Chair1 places the Chair block through makePlacement and overrides its material with steel from
  // the object.
  s.chair1 = b.addObject({.name = L"Chair1",
                          .geometry = BlockReferenceGeometry{s.chair, makePlacement({500, 0, 0}, 0, 0, 90, 1)},
                          .layer = s.walls, .material = s.steel, .materialSource = ON::material_from_object})
                 .Id();
  s.chair2 = b.addObject({.name = L"Chair2",
                          .geometry = BlockReferenceGeometry{s.chair, ON_Xform::TranslationTransformation(0, 0, 10)}})
                 .Id();
  // An identity placement puts Table's contents exactly where they were defined.
  s.table1 = b.addObject({.name = L"Table1", .geometry = BlockReferenceGeometry{s.table, ON_Xform::IdentityTransformation}})
                 .Id();
  s.hiddenBox = b.addObject({.name = L"HiddenBox", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}}, .layer = s.hidden,
                             .visible = false})
                    .Id();
  // LockedBox and RefBox share HiddenBox's geometry and differ only in the flag they set.
  s.lockedBox = b.addObject({.name = L"LockedBox", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}}, .locked = true}).Id();
  s.refBox = b.addObject({.name = L"RefBox", .geometry = BoxGeometry{{0, 0, 0}, {1, 1, 1}}, .reference = true}).Id();

  LightSpec key;
  key.name = L"Key";
  // A spot light is placed 3000 mm above the origin.
  key.light.SetStyle(ON::world_spot_light);
  key.light.SetLocation({0, 0, 3000});
  s.key = b.addLight(key).Id();

  // Front becomes a named view. The Perspective view set as active below is 320 x 240 and is the
  // one the capture tests draw.
  b.addNamedView({.name = L"Front", .viewport = makeViewport(true, {0, -5000, 1500}, {0, 0, 1000}, {0, 0, 1}, 50, 0, 0)});
  b.setActiveView({.name = L"Perspective",
                   .viewport = makeViewport(true, {8000, -8000, 6000}, {2000, 0, 1000}, {0, 0, 1}, 50, 320, 240),
                   .width = 320, .height = 240});
  // finish has to come last: it hands over the document built from everything added above.
  s.doc = b.finish();
  return s;
}
