/*
 * Edits a live document and reports each change to event watchers through notify, in the order the
 * host sends these events. Objects are never edited in place for geometry changes. copyOf clones
 * the object, transformCopy changes the clone, adopt appends it with a new serial and render
 * meshes, and the old object is flagged deleted (and replaced) but stays in the object list. Table
 * edits copy the old entry before the change and pass that copy with the event. New content is
 * made through a DocumentBuilder on this document, so derived ids never clash with existing ones.
 */
#include "rhino/rhino_document_editor.h"

#include <algorithm>

#include "rhino/rdk_document.h"
#include "rhino/rdk_render_meshes.h"
#include "rhino/rhino_app.h"
#include "rhino_event_dispatch.h"

namespace rhino_standin {

using events::notify;

// A name match wins over an id, and the first active object with that exact name is returned. Only
// when no name matches is the text parsed as an id, so text that fails to parse, which gives the
// nil id, finds nothing.
CRhinoObject* findObject(CRhinoDoc& doc, std::wstring_view nameOrId) {
  for (int i = 0; i < doc.ObjectCount(); ++i) {
    CRhinoObject* object = doc.ObjectAt(i);
    if (object->IsActiveInDocument() && object->Name().str() == nameOrId) return object;
  }
  const ON_UUID id = ON_UuidFromString(std::wstring(nameOrId).c_str());
  if (ON_UuidIsNil(id)) return nullptr;
  CRhinoObject* object = const_cast<CRhinoObject*>(doc.LookupObject(id));
  return object && object->IsActiveInDocument() ? object : nullptr;
}

// Returns whatever the document's lookup gives for the id, without further filtering.
CRhinoObject* DocumentEditor::live(const ON_UUID& id) const {
  return const_cast<CRhinoObject*>(m_doc.LookupObject(id));
}

// Sends the new-document event, then makes this the active document, and sends the active-view
// event only when the document has an active view.
void DocumentEditor::newDocument() {
  notify("OnNewDocument", [&](CRhinoEventWatcher& w) { w.OnNewDocument(m_doc); });
  setActiveDoc(&m_doc);
  notify("OnActiveDocumentChanged", [&](CRhinoEventWatcher& w) { w.OnActiveDocumentChanged(&m_doc); });
  if (CRhinoView* view = m_doc.ActiveView())
    notify("OnSetActiveView", [&](CRhinoEventWatcher& w) { w.OnSetActiveView(view); });
}

// Replays an open as the host would report it: begin, one add event per active object, then end,
// followed by the active-document and active-view events. A null file name is reported as an empty
// string.
void DocumentEditor::openDocument(const wchar_t* fileName) {
  const wchar_t* name = fileName ? fileName : L"";
  // The initialising flag is set for the begin and add events and cleared just before the end
  // event, so watchers see the same state they would during a real read.
  m_doc.m_initializing = true;
  notify("OnBeginOpenDocument", [&](CRhinoEventWatcher& w) { w.OnBeginOpenDocument(m_doc, name, FALSE, FALSE); });
  // The host adds what it reads one object at a time, while the document is still initialising.
  for (int i = 0; i < m_doc.ObjectCount(); ++i) {
    CRhinoObject* object = m_doc.ObjectAt(i);
    if (!object->IsActiveInDocument()) continue;
    notify("OnAddObject", [&](CRhinoEventWatcher& w) { w.OnAddObject(m_doc, *object); });
  }
  m_doc.m_initializing = false;
  notify("OnEndOpenDocument", [&](CRhinoEventWatcher& w) { w.OnEndOpenDocument(m_doc, name, FALSE, FALSE); });
  setActiveDoc(&m_doc);
  notify("OnActiveDocumentChanged", [&](CRhinoEventWatcher& w) { w.OnActiveDocumentChanged(&m_doc); });
  if (CRhinoView* view = m_doc.ActiveView())
    notify("OnSetActiveView", [&](CRhinoEventWatcher& w) { w.OnSetActiveView(view); });
}

// The document stays flagged as closing. It stops being the active document only if it was the
// active one, and only then is the change reported.
void DocumentEditor::closeDocument() {
  m_doc.m_closing = true;
  notify("OnCloseDocument", [&](CRhinoEventWatcher& w) { w.OnCloseDocument(m_doc); });
  if (RhinoApp().ActiveDoc() == &m_doc) {
    setActiveDoc(nullptr);
    notify("OnActiveDocumentChanged", [&](CRhinoEventWatcher& w) { w.OnActiveDocumentChanged(nullptr); });
  }
}

// Each call makes a new builder, which scans every id in the document before it adds the object.
// Invalid specs throw std::invalid_argument, and no event is sent.
CRhinoObject& DocumentEditor::addObject(const ObjectSpec& spec) {
  DocumentBuilder builder(m_doc);
  CRhinoObject& object = builder.addObject(spec);
  notify("OnAddObject", [&](CRhinoEventWatcher& w) { w.OnAddObject(m_doc, object); });
  return object;
}

// Block geometry can't be deleted on its own. A deleted object stays in the list, flagged and no
// longer selected, so undeleteObject can bring it back.
bool DocumentEditor::deleteObject(const ON_UUID& id) {
  CRhinoObject* object = live(id);
  if (object == nullptr || object->IsInstanceDefinitionGeometry()) return false;
  object->m_deleted = true;
  object->m_selected = 0;
  object->m_subObjectSelected = false;
  notify("OnDeleteObject", [&](CRhinoEventWatcher& w) { w.OnDeleteObject(m_doc, *object); });
  return true;
}

// Fails while an object with that id is still looked up live. Purged objects and objects replaced
// by a newer copy are never brought back.
bool DocumentEditor::undeleteObject(const ON_UUID& id) {
  if (live(id) != nullptr) return false;
  // The most recently deleted object with that id comes back.
  for (int i = m_doc.ObjectCount() - 1; i >= 0; --i) {
    CRhinoObject* object = m_doc.ObjectAt(i);
    if (object->Id() != id || !object->m_deleted || object->m_purged || object->m_replaced) continue;
    object->m_deleted = false;
    notify("OnUnDeleteObject", [&](CRhinoEventWatcher& w) { w.OnUnDeleteObject(m_doc, *object); });
    return true;
  }
  return false;
}

// Works on a live object or, failing that, on the newest copy with the id that has not been purged
// or replaced, which may already be deleted. A purged object is also deleted, and undeleteObject
// skips it from then on.
bool DocumentEditor::purgeObject(const ON_UUID& id) {
  CRhinoObject* object = live(id);
  if (object == nullptr) {
    for (int i = m_doc.ObjectCount() - 1; i >= 0 && object == nullptr; --i)
      if (m_doc.ObjectAt(i)->Id() == id && !m_doc.ObjectAt(i)->m_purged && !m_doc.ObjectAt(i)->m_replaced)
        object = m_doc.ObjectAt(i);
  }
  if (object == nullptr || object->IsInstanceDefinitionGeometry()) return false;
  object->m_deleted = true;
  object->m_purged = true;
  notify("OnPurgeObject", [&](CRhinoEventWatcher& w) { w.OnPurgeObject(m_doc, *object); });
  return true;
}

// A copy of the object with new geometry (or the same, transformed), same id and attributes.
std::unique_ptr<CRhinoObject> DocumentEditor::copyOf(const CRhinoObject& old) {
  std::unique_ptr<CRhinoObject> copy;
  // A reference keeps its transform and definition id, and a light keeps its light data. Every
  // other kind is copied as a plain object.
  if (const auto* reference = CRhinoInstanceObject::Cast(&old)) {
    auto r = std::unique_ptr<CRhinoInstanceObject>(new CRhinoInstanceObject());
    r->m_xform = reference->m_xform;
    r->m_definitionId = reference->m_definitionId;
    copy = std::move(r);
  } else if (const auto* light = dynamic_cast<const CRhinoLight*>(&old)) {
    auto l = std::unique_ptr<CRhinoLight>(new CRhinoLight());
    l->m_light = light->m_light;
    copy = std::move(l);
  } else {
    copy = std::unique_ptr<CRhinoObject>(new CRhinoObject());
  }
  // The serial is not copied, since adopt gives a new one. The attributes, including the id, are
  // copied, so the copy takes the old object's place under the same id.
  copy->m_doc = old.m_doc;
  copy->m_type = old.m_type;
  copy->m_kind = old.m_kind;
  copy->m_attributes = old.m_attributes;
  copy->m_reference = old.m_reference;
  copy->m_selected = old.m_selected;
  copy->m_subObjectSelected = old.m_subObjectSelected;
  copy->m_definition = old.m_definition;
  // The source mesh and custom meshes are shared by pointer with the old object. transformCopy
  // swaps in new ones instead of changing them, so the old object's geometry stays as it was.
  copy->m_sourceMesh = old.m_sourceMesh;
  copy->m_points = old.m_points;
  copy->m_meshParameters = old.m_meshParameters;
  copy->m_customMeshes = old.m_customMeshes;
  copy->m_subMaterials = old.m_subMaterials;
  copy->m_renderMeshingFails = old.m_renderMeshingFails;
  return copy;
}

// A reference and each custom mesh get xform applied after their existing transform. A light is
// transformed in place. A source mesh is copied before it is transformed.
void DocumentEditor::transformCopy(CRhinoObject& copy, const ON_Xform& xform) {
  if (auto* reference = CRhinoInstanceObject::Cast(&copy)) {
    reference->m_xform = xform * reference->m_xform;
  } else if (auto* light = dynamic_cast<CRhinoLight*>(&copy)) {
    light->m_light.Transform(xform);
  } else {
    if (copy.m_sourceMesh) {
      auto mesh = std::make_shared<ON_Mesh>(*copy.m_sourceMesh);
      mesh->Transform(xform);
      copy.m_sourceMesh = std::move(mesh);
    }
    for (ON_3dPoint& p : copy.m_points) p.Transform(xform);
    for (auto& custom : copy.m_customMeshes) {
      auto moved = std::make_shared<CustomRenderMesh>(*custom);
      moved->xform = xform * moved->xform;
      custom = std::move(moved);
    }
  }
}

// Replaces the object by a transformed copy with the same id and returns the copy. Null means no
// live object exists, or the object is block geometry.
CRhinoObject* DocumentEditor::transformObject(const ON_UUID& id, const ON_Xform& xform) {
  CRhinoObject* old = live(id);
  if (old == nullptr || old->IsInstanceDefinitionGeometry()) return nullptr;
  std::unique_ptr<CRhinoObject> copy = copyOf(*old);
  transformCopy(*copy, xform);
  return replaceWith(*old, std::move(copy));
}

// Appending at the end keeps the newest copy with a given id last, which is what the backward
// scans in undeleteObject and purgeObject rely on. Render meshes are built with the parameters
// copied from the old object.
CRhinoObject& DocumentEditor::adopt(std::unique_ptr<CRhinoObject> copy) {
  copy->m_serial = DocumentBuilder::nextObjectSerial();
  copy->computeBoundingBox();
  copy->CreateMeshes(ON::render_mesh, copy->m_meshParameters);
  CRhinoObject& fresh = *copy;
  m_doc.m_objects.push_back(std::move(copy));
  return fresh;
}

// Lights and block geometry can't be copied. The copy gets an id derived from name, so copying
// twice under one name gives "name" and then "name#2", and it starts unselected.
CRhinoObject* DocumentEditor::copyObject(const ON_UUID& id, const std::wstring& name, const ON_3dVector& delta) {
  CRhinoObject* old = live(id);
  if (old == nullptr || old->IsInstanceDefinitionGeometry() || dynamic_cast<CRhinoLight*>(old) != nullptr)
    return nullptr;
  std::unique_ptr<CRhinoObject> copy = copyOf(*old);
  copy->m_attributes.m_uuid = DocumentBuilder(m_doc).idFor(ON_nil_uuid, L"object", name);
  copy->m_attributes.SetName(name.c_str());
  copy->m_selected = 0;
  copy->m_subObjectSelected = false;
  transformCopy(*copy, ON_Xform::TranslationTransformation(delta));
  CRhinoObject& fresh = adopt(std::move(copy));
  notify("OnAddObject", [&](CRhinoEventWatcher& w) { w.OnAddObject(m_doc, fresh); });
  return &fresh;
}

// Replaces one member of a block by a transformed copy, in the definition's own list, at the same
// position. The old member stays in the document flagged as replaced. The object events are
// followed by a block-modified event.
CRhinoObject* DocumentEditor::transformBlockObject(int definitionIndex, const ON_UUID& id, const ON_Xform& xform) {
  CRhinoInstanceDefinitionTable& table = m_doc.m_instance_definition_table;
  if (table[definitionIndex] == nullptr || table[definitionIndex]->IsDeleted()) return nullptr;
  CRhinoInstanceDefinition& definition = *table.m_definitions[static_cast<std::size_t>(definitionIndex)];
  const auto slot = std::find_if(definition.m_objects.begin(), definition.m_objects.end(),
                                 [&](const CRhinoObject* o) { return o->Id() == id; });
  if (slot == definition.m_objects.end()) return nullptr;
  CRhinoObject& old = **slot;
  std::unique_ptr<CRhinoObject> copy = copyOf(old);
  transformCopy(*copy, xform);
  // The slot is overwritten after adopt, so the definition lists the new object and no longer the
  // old one. The copy keeps the old id, so the definition's instance geometry ids still match.
  CRhinoObject& fresh = adopt(std::move(copy));
  *slot = &fresh;
  old.m_deleted = true;
  old.m_replaced = true;
  notify("OnDeleteObject", [&](CRhinoEventWatcher& w) { w.OnDeleteObject(m_doc, old); });
  notify("OnAddObject", [&](CRhinoEventWatcher& w) { w.OnAddObject(m_doc, fresh); });
  notify("OnReplaceObject", [&](CRhinoEventWatcher& w) { w.OnReplaceObject(m_doc, old, fresh); });
  const ON_InstanceDefinition oldSettings = definition;
  notify("InstanceDefinitionTableEvent", [&](CRhinoEventWatcher& w) {
    w.InstanceDefinitionTableEvent(CRhinoEventWatcher::idef_modified, table, definitionIndex, &oldSettings);
  });
  return &fresh;
}

CRhinoObject* DocumentEditor::moveObject(const ON_UUID& id, const ON_3dVector& delta) {
  return transformObject(id, ON_Xform::TranslationTransformation(delta));
}

// Keeps the old object's id, attributes and extras, and takes only the geometry. References can't
// be replaced, and geometry can't turn into a reference. Invalid geometry throws
// std::invalid_argument from the scratch builder before this document changes.
CRhinoObject* DocumentEditor::replaceObject(const ON_UUID& id, const Geometry& geometry) {
  CRhinoObject* old = live(id);
  if (old == nullptr || old->IsInstanceDefinitionGeometry()) return nullptr;
  if (CRhinoInstanceObject::Cast(old) != nullptr || std::holds_alternative<BlockReferenceGeometry>(geometry))
    return nullptr;
  ObjectSpec spec;
  spec.geometry = geometry;
  // A non-nil id makes the scratch builder use it as it is.
  spec.id = old->Id();
  // Made in a scratch document to check and mesh the geometry, then moved over.
  DocumentBuilder scratch;
  CRhinoObject& made = scratch.addObject(spec);
  std::unique_ptr<CRhinoObject> copy = copyOf(*old);
  copy->m_type = made.m_type;
  copy->m_kind = made.m_kind;
  // Sharing the mesh pointer keeps the mesh alive after the scratch document is destroyed at
  // return.
  copy->m_sourceMesh = made.m_sourceMesh;
  copy->m_points = made.m_points;
  return replaceWith(*old, std::move(copy));
}

// The new object goes in first. A light also takes the old one's slot in the light table, so light
// indices stay the same. Then the old object is flagged, and the delete, add and replace events
// follow in that order.
CRhinoObject* DocumentEditor::replaceWith(CRhinoObject& old, std::unique_ptr<CRhinoObject> copy) {
  CRhinoObject& fresh = adopt(std::move(copy));
  if (auto* light = dynamic_cast<CRhinoLight*>(&fresh)) {
    auto& lights = m_doc.m_light_table.m_lights;
    std::replace(lights.begin(), lights.end(), static_cast<CRhinoLight*>(&old), light);
  }
  old.m_deleted = true;
  old.m_replaced = true;
  // During undo or redo the new object is reported as undeleted rather than added, as the host
  // does for those commands.
  const bool undoRedo = m_doc.UndoActive() || m_doc.RedoActive();
  notify("OnDeleteObject", [&](CRhinoEventWatcher& w) { w.OnDeleteObject(m_doc, old); });
  if (undoRedo)
    notify("OnUnDeleteObject", [&](CRhinoEventWatcher& w) { w.OnUnDeleteObject(m_doc, fresh); });
  else
    notify("OnAddObject", [&](CRhinoEventWatcher& w) { w.OnAddObject(m_doc, fresh); });
  notify("OnReplaceObject", [&](CRhinoEventWatcher& w) { w.OnReplaceObject(m_doc, old, fresh); });
  return &fresh;
}

// edit works on a copy. The id is then restored, so an edit can't change it. A layer or material
// index outside the tables rejects the whole edit, and nothing changes and no event is sent.
bool DocumentEditor::modifyAttributes(const ON_UUID& id, const std::function<void(ON_3dmObjectAttributes&)>& edit) {
  CRhinoObject* object = live(id);
  if (object == nullptr) return false;
  const CRhinoObjectAttributes old = object->m_attributes;
  ON_3dmObjectAttributes changed = old;
  edit(changed);
  changed.m_uuid = old.m_uuid;
  CRhinoDoc& doc = m_doc;
  if (changed.m_layer_index < 0 || changed.m_layer_index >= doc.m_layer_table.LayerCount()) return false;
  if (changed.m_material_index < -1 || changed.m_material_index >= doc.m_material_table.MaterialCount()) return false;
  object->m_attributes = changed;
  notify("OnModifyObjectAttributes",
         [&](CRhinoEventWatcher& w) { w.OnModifyObjectAttributes(m_doc, *object, old); });
  return true;
}

bool DocumentEditor::setVisible(const ON_UUID& id, bool visible) {
  return modifyAttributes(id, [visible](ON_3dmObjectAttributes& a) { a.SetVisible(visible); });
}

// The material source is forced to "from object" so that the index takes effect. An index of −1
// passes the check in modifyAttributes.
bool DocumentEditor::setObjectMaterial(const ON_UUID& id, int materialIndex) {
  return modifyAttributes(id, [materialIndex](ON_3dmObjectAttributes& a) {
    a.SetMaterialSource(ON::material_from_object);
    a.m_material_index = materialIndex;
  });
}

bool DocumentEditor::setObjectLayer(const ON_UUID& id, int layerIndex) {
  return modifyAttributes(id, [layerIndex](ON_3dmObjectAttributes& a) { a.m_layer_index = layerIndex; });
}

// Meshes of that type are destroyed and rebuilt with the object's own parameters before the update
// event, even for an object that already had them.
bool DocumentEditor::updateObjectMesh(const ON_UUID& id, ON::mesh_type meshType) {
  CRhinoObject* object = live(id);
  if (object == nullptr) return false;
  object->DestroyMeshes(meshType);
  object->CreateMeshes(meshType, object->m_meshParameters);
  notify("OnUpdateObjectMesh", [&](CRhinoEventWatcher& w) { w.OnUpdateObjectMesh(m_doc, *object, meshType); });
  return true;
}

// Clears the selection of every object in the list, deleted ones included, and sends one
// deselect-all event with that count, if there were any. Then each live, non-block id is selected
// with its own event. A repeated id is skipped, but an id that was selected before is selected
// again and reported.
void DocumentEditor::select(const std::vector<ON_UUID>& ids) {
  int selected = 0;
  for (int i = 0; i < m_doc.ObjectCount(); ++i) {
    CRhinoObject* object = m_doc.ObjectAt(i);
    if (object->m_selected || object->m_subObjectSelected) ++selected;
    object->m_selected = 0;
    object->m_subObjectSelected = false;
  }
  if (selected > 0)
    notify("OnDeselectAllObjects", [&](CRhinoEventWatcher& w) { w.OnDeselectAllObjects(m_doc, selected); });
  for (const ON_UUID& id : ids) {
    CRhinoObject* object = live(id);
    if (object == nullptr || object->IsInstanceDefinitionGeometry() || object->m_selected) continue;
    object->m_selected = 1;
    notify("OnSelectObject", [&](CRhinoEventWatcher& w) { w.OnSelectObject(m_doc, *object); });
  }
}

// The builder checks the parent and material indices and throws on a bad one, and no event is
// sent.
int DocumentEditor::addLayer(const LayerSpec& spec) {
  const int index = DocumentBuilder(m_doc).addLayer(spec);
  notify("LayerTableEvent", [&](CRhinoEventWatcher& w) {
    w.LayerTableEvent(CRhinoEventWatcher::layer_added, m_doc.m_layer_table, index, nullptr);
  });
  return index;
}

// edit works on a copy, whose index and id are then put back, so edits can't change either one.
// After the layer's own event, each affected sub-layer gets its own event in turn.
bool DocumentEditor::modifyLayer(int layerIndex, const std::function<void(ON_Layer&)>& edit) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  if (layerIndex < 0 || layerIndex >= table.LayerCount()) return false;
  CRhinoLayer& layer = *table.m_layers[static_cast<std::size_t>(layerIndex)];
  const ON_Layer old = layer;
  ON_Layer changed = old;
  edit(changed);
  changed.SetIndex(old.Index());
  changed.SetId(old.Id());
  static_cast<ON_Layer&>(layer) = changed;
  notify("LayerTableEvent", [&](CRhinoEventWatcher& w) {
    w.LayerTableEvent(CRhinoEventWatcher::layer_modified, table, layerIndex, &old);
  });
  propagateModelVisibility(layerIndex);
  return true;
}

// Each child's model visibility follows this layer's visibility as views show it. The pass goes
// depth-first through the children, and each changed child gets an event with its previous state.
// A child that already matches is skipped together with everything below it.
void DocumentEditor::propagateModelVisibility(int layerIndex) {
  CRhinoLayerTable& table = m_doc.m_layer_table;
  const bool shown = table[layerIndex].ModelIsVisible();
  ON_SimpleArray<int> children;
  table.GetChildren(layerIndex, children);
  for (int child : children) {
    CRhinoLayer& layer = *table.m_layers[static_cast<std::size_t>(child)];
    if (layer.ModelVisibilityFlag() == shown) continue;
    const ON_Layer old = layer;
    layer.SetModelVisible(shown);
    notify("LayerTableEvent", [&](CRhinoEventWatcher& w) {
      w.LayerTableEvent(CRhinoEventWatcher::layer_modified, table, child, &old);
    });
    propagateModelVisibility(child);
  }
}

bool DocumentEditor::setLayerVisible(int layerIndex, bool visible) {
  return modifyLayer(layerIndex, [visible](ON_Layer& layer) { layer.SetVisible(visible); });
}

// The material is checked here, since modifyLayer does not check indices inside the edit. −1
// clears the layer's material.
bool DocumentEditor::setLayerMaterial(int layerIndex, int materialIndex) {
  if (materialIndex < -1 || materialIndex >= m_doc.m_material_table.MaterialCount()) return false;
  return modifyLayer(layerIndex, [materialIndex](ON_Layer& layer) { layer.SetRenderMaterialIndex(materialIndex); });
}

// Only stores the panel state. No event is sent.
void DocumentEditor::setLayerManager(bool visible, std::vector<int> selectedLayers) {
  m_doc.m_layerManagerVisible = visible;
  m_doc.m_layerManagerSelection = std::move(selectedLayers);
}

int DocumentEditor::addMaterial(const MaterialSpec& spec) {
  const int index = DocumentBuilder(m_doc).addMaterial(spec);
  notify("MaterialTableEvent", [&](CRhinoEventWatcher& w) {
    w.MaterialTableEvent(CRhinoEventWatcher::material_added, m_doc.m_material_table, index);
  });
  return index;
}

// The colour goes into the render content first, through the setter its type uses: diffuse for
// basic, base colour for PBR, or the ON_Material for plain. Then the table entry is rebuilt from
// the content, so both agree.
bool DocumentEditor::setMaterialDiffuse(int materialIndex, const ON_Color& colour) {
  CRhinoMaterialTable& table = m_doc.m_material_table;
  if (!table.IsValidIndex(materialIndex)) return false;
  CRhinoMaterial& entry = *table.m_materials[static_cast<std::size_t>(materialIndex)];
  // The content is found by the entry's render-content id.
  auto content = std::const_pointer_cast<CRhRdkContent>(m_doc.RdkDocument().SharedContent(entry.RdkMaterialInstanceId()));
  const ON_4fColor c(colour);
  if (auto* basic = dynamic_cast<CRhRdkBasicMaterial*>(content.get())) {
    basic->setDiffuse(c);
  } else if (auto* pbr = dynamic_cast<CRhRdkPhysicallyBasedMaterial*>(content.get())) {
    ON_PhysicallyBasedMaterial p = pbr->Pbr();
    p.SetBaseColor(c);
    pbr->setPbr(p);
  } else if (auto* plain = dynamic_cast<CRhRdkPlainMaterial*>(content.get())) {
    ON_Material m = plain->Material();
    m.SetDiffuse(colour);
    plain->setMaterial(m);
  }
  if (const auto* material = dynamic_cast<const CRhRdkMaterial*>(content.get())) {
    const ON_UUID id = entry.Id();
    const ON_wString name = entry.Name();
    // Rebuilding overwrites the entry's id, name and index, so they are saved before and restored
    // after.
    static_cast<ON_Material&>(entry) = material->ToOnMaterial(CRhRdkTexture::TextureGeneration::Disallow);
    entry.SetId(id);
    entry.SetName(name);
    entry.SetIndex(materialIndex);
  } else {
    // With no material content for the entry, only the table's own diffuse colour is changed.
    entry.SetDiffuse(colour);
  }
  return touchMaterial(materialIndex);
}

// Only validates the index and sends a material-modified event.
bool DocumentEditor::touchMaterial(int materialIndex) {
  if (!m_doc.m_material_table.IsValidIndex(materialIndex)) return false;
  notify("MaterialTableEvent", [&](CRhinoEventWatcher& w) {
    w.MaterialTableEvent(CRhinoEventWatcher::material_modified, m_doc.m_material_table, materialIndex);
  });
  return true;
}

int DocumentEditor::addTextureMapping(const MappingSpec& spec) {
  const int index = DocumentBuilder(m_doc).addTextureMapping(spec);
  notify("TextureMappingTableEvent", [&](CRhinoEventWatcher& w) {
    w.TextureMappingTableEvent(CRhinoEventWatcher::texture_mapping_added, m_doc.m_texture_mapping_table, index,
                               nullptr);
  });
  return index;
}

// Unlike layers, the mapping is edited in place after a copy is taken, and then its id and index
// are put back.
bool DocumentEditor::modifyTextureMapping(int mappingIndex, const std::function<void(ON_TextureMapping&)>& edit) {
  CRhinoTextureMappingTable& table = m_doc.m_texture_mapping_table;
  if (mappingIndex < 0 || mappingIndex >= table.TextureMappingCount()) return false;
  ON_TextureMapping& mapping = *table.m_mappings[static_cast<std::size_t>(mappingIndex)];
  const ON_TextureMapping old = mapping;
  edit(mapping);
  mapping.SetId(old.Id());
  mapping.SetIndex(old.Index());
  notify("TextureMappingTableEvent", [&](CRhinoEventWatcher& w) {
    w.TextureMappingTableEvent(CRhinoEventWatcher::texture_mapping_modified, table, mappingIndex, &old);
  });
  return true;
}

// The definition is added first, so its index exists for the objects. A single event is sent after
// all of them are added.
int DocumentEditor::addBlock(const std::wstring& name, const std::vector<ObjectSpec>& objects, ON_UUID id) {
  DocumentBuilder builder(m_doc);
  const int index = builder.addBlock(name, id);
  for (const ObjectSpec& spec : objects) builder.addObject(spec, index);
  notify("InstanceDefinitionTableEvent", [&](CRhinoEventWatcher& w) {
    w.InstanceDefinitionTableEvent(CRhinoEventWatcher::idef_added, m_doc.m_instance_definition_table, index, nullptr);
  });
  return index;
}

// Deleted blocks and deleted groups keep their table slot, so later indices don't move.
bool DocumentEditor::deleteBlock(int definitionIndex) {
  CRhinoInstanceDefinitionTable& table = m_doc.m_instance_definition_table;
  if (table[definitionIndex] == nullptr || table[definitionIndex]->IsDeleted()) return false;
  CRhinoInstanceDefinition& definition = *table.m_definitions[static_cast<std::size_t>(definitionIndex)];
  // The host deletes the references first: a definition in use cannot go otherwise.
  ON_SimpleArray<CRhinoInstanceObject*> references;
  definition.GetReferences(references, 0);
  // Goes through deleteObject, so each reference gets its own delete event before the block's
  // event.
  for (CRhinoInstanceObject* reference : references) deleteObject(reference->Id());
  const ON_InstanceDefinition old = definition;
  definition.SetDeletedModelComponentState(true);
  notify("InstanceDefinitionTableEvent", [&](CRhinoEventWatcher& w) {
    w.InstanceDefinitionTableEvent(CRhinoEventWatcher::idef_deleted, table, definitionIndex, &old);
  });
  return true;
}

// Only the name, the description and the hidden state are taken from the edited copy. Any other
// change made in edit is discarded.
bool DocumentEditor::modifyBlock(int definitionIndex, const std::function<void(ON_InstanceDefinition&)>& edit) {
  CRhinoInstanceDefinitionTable& table = m_doc.m_instance_definition_table;
  if (table[definitionIndex] == nullptr || table[definitionIndex]->IsDeleted()) return false;
  CRhinoInstanceDefinition& definition = *table.m_definitions[static_cast<std::size_t>(definitionIndex)];
  const ON_InstanceDefinition old = definition;
  ON_InstanceDefinition changed = old;
  edit(changed);
  definition.SetName(changed.Name());
  definition.SetDescription(changed.Description().Array());
  definition.SetHiddenModelComponentState(changed.IsHidden());
  notify("InstanceDefinitionTableEvent", [&](CRhinoEventWatcher& w) {
    w.InstanceDefinitionTableEvent(CRhinoEventWatcher::idef_modified, table, definitionIndex, &old);
  });
  return true;
}

// New groups always start visible.
int DocumentEditor::addGroup(const std::wstring& name, ON_UUID id) {
  const int index = DocumentBuilder(m_doc).addGroup(name, false, id);
  notify("GroupTableEvent", [&](CRhinoEventWatcher& w) {
    w.GroupTableEvent(CRhinoEventWatcher::group_added, m_doc.m_group_table, index, nullptr);
  });
  return index;
}

bool DocumentEditor::deleteGroup(int groupIndex) {
  CRhinoGroupTable& table = m_doc.m_group_table;
  if (table[groupIndex] == nullptr || table[groupIndex]->IsDeleted()) return false;
  CRhinoGroup& group = *table.m_groups[static_cast<std::size_t>(groupIndex)];
  const ON_Group old = group;
  group.SetDeletedModelComponentState(true);
  notify("GroupTableEvent", [&](CRhinoEventWatcher& w) {
    w.GroupTableEvent(CRhinoEventWatcher::group_deleted, table, groupIndex, &old);
  });
  return true;
}

bool DocumentEditor::setGroupHidden(int groupIndex, bool hidden) {
  CRhinoGroupTable& table = m_doc.m_group_table;
  if (table[groupIndex] == nullptr || table[groupIndex]->IsDeleted()) return false;
  CRhinoGroup& group = *table.m_groups[static_cast<std::size_t>(groupIndex)];
  const ON_Group old = group;
  group.SetHiddenModelComponentState(hidden);
  notify("GroupTableEvent", [&](CRhinoEventWatcher& w) {
    w.GroupTableEvent(CRhinoEventWatcher::group_modified, table, groupIndex, &old);
  });
  return true;
}

// lightIndex is a position in the light table, which replaceWith keeps stable across transforms.
// Deleted lights are refused.
bool DocumentEditor::setLightEnabled(int lightIndex, bool on) {
  CRhinoLightTable& table = m_doc.m_light_table;
  if (lightIndex < 0 || lightIndex >= table.LightCount()) return false;
  CRhinoLight& light = *table.m_lights[static_cast<std::size_t>(lightIndex)];
  if (light.IsDeleted()) return false;
  const ON_Light old = light.m_light;
  light.m_light.Enable(on);
  notify("LightTableEvent", [&](CRhinoEventWatcher& w) {
    w.LightTableEvent(CRhinoEventWatcher::light_modified, table, lightIndex, &old);
  });
  return true;
}

// Keeps the current viewport and changes only the camera. Fails without an active view or when
// location and target coincide.
bool DocumentEditor::setCamera(const ON_3dPoint& location, const ON_3dPoint& target) {
  CRhinoView* view = m_doc.ActiveView();
  if (view == nullptr || location.DistanceTo(target) <= 0.0) return false;
  ON_Viewport vp = view->ActiveViewport().VP();
  const ON_3dVector direction = target - location;
  ON_3dVector up = vp.CameraUp();
  // An up direction along the new line of sight cannot frame the camera: take the world's Z, or Y.
  if (up.IsParallelTo(direction) != 0) up = ON_3dVector::ZAxis.IsParallelTo(direction) ? ON_3dVector::YAxis : ON_3dVector::ZAxis;
  if (!vp.SetCamera(location, target, up)) return false;
  return setViewport(vp);
}

// Replaces the active viewport of the active view and reports the view as modified.
bool DocumentEditor::setViewport(const ON_Viewport& viewport) {
  CRhinoView* view = m_doc.ActiveView();
  if (view == nullptr) return false;
  view->ActiveViewport().SetVP(viewport);
  events::notifyViewModified(view);
  return true;
}

// view may be null. The event is sent in either case.
void DocumentEditor::setActiveView(CRhinoView* view) {
  m_doc.m_activeView = view;
  notify("OnSetActiveView", [&](CRhinoEventWatcher& w) { w.OnSetActiveView(view); });
}

void DocumentEditor::setModelUnits(const ON_UnitSystem& units) {
  m_doc.m_units = units;
  notify("OnDocumentPropertiesChanged", [&](CRhinoEventWatcher& w) { w.OnDocumentPropertiesChanged(m_doc); });
}

// Only the stored path changes, between the begin and end events. No file is written here.
void DocumentEditor::saveAs(const std::wstring& path) {
  notify("OnBeginSaveDocument", [&](CRhinoEventWatcher& w) { w.OnBeginSaveDocument(m_doc, path.c_str(), FALSE); });
  m_doc.m_path = ON_wString(path);
  notify("OnEndSaveDocument", [&](CRhinoEventWatcher& w) { w.OnEndSaveDocument(m_doc, path.c_str(), FALSE); });
}

// Read by replaceWith to choose between reporting the new object as undeleted or as added.
void DocumentEditor::setUndoRedoActive(bool undo, bool redo) {
  m_doc.m_undoActive = undo;
  m_doc.m_redoActive = redo;
}

}  // namespace rhino_standin
