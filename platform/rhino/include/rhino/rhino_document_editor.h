// Editing a document as the host does: each edit changes the document and then fires, on the
// calling (UI) thread, the notifications the host fires for it, in the host's order:
//
//   addObject            OnAddObject
//   deleteObject         OnDeleteObject
//   undeleteObject       OnUnDeleteObject
//   purgeObject          OnPurgeObject (the object stays in memory, out of every table)
//   transformObject /    OnDeleteObject(old), OnAddObject(new), OnReplaceObject(old, new); while
//   replaceObject        undo or redo is active OnUnDeleteObject(new) instead of OnAddObject
//   copyObject           OnAddObject(copy)
//   transformBlockObject OnDeleteObject(old), OnAddObject(new), OnReplaceObject(old, new) for the
//                        block geometry, then InstanceDefinitionTableEvent(idef_modified, old)
//   modifyAttributes     OnModifyObjectAttributes(object, old attributes)
//   updateObjectMesh     OnUpdateObjectMesh
//   layer edits          LayerTableEvent(layer_modified, old settings) for the layer and then for
//                        each sub-layer whose model visibility followed it
//   material edits       MaterialTableEvent(material_modified)
//   mapping edits        TextureMappingTableEvent(texture_mapping_modified, old settings)
//   block edits          InstanceDefinitionTableEvent(idef_added / idef_deleted (old) / idef_modified)
//   group edits          GroupTableEvent(group_added / group_deleted / group_modified)
//   light edits          LightTableEvent(light_modified, old settings)
//   setCamera            the view-modified watchers
//   setActiveView        OnSetActiveView
//   setModelUnits        OnDocumentPropertiesChanged
//   saveAs               OnBeginSaveDocument, OnEndSaveDocument
//   newDocument          OnNewDocument, OnActiveDocumentChanged, OnSetActiveView
//   openDocument         OnBeginOpenDocument, OnAddObject for each object (with
//                        IsInitializing true), OnEndOpenDocument, OnActiveDocumentChanged,
//                        OnSetActiveView when the document has a view
//   closeDocument        OnCloseDocument
//
// Functions naming an object take its id; they answer false / null when the document has no such
// live object (nothing is fired then).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "rhino/rhino_doc.h"
#include "rhino/rhino_document_builder.h"

namespace rhino_standin {

// The live model object with that name (the first in document order) or with that 36-character
// id; null when there is none. For the host's script words, which name objects either way.
CRhinoObject* findObject(CRhinoDoc& doc, std::wstring_view nameOrId);

class DocumentEditor {
 public:
  explicit DocumentEditor(CRhinoDoc& doc) : m_doc(doc) {}

  CRhinoDoc& document() const { return m_doc; }

  // Announces a built document as a new (never saved) one: OnNewDocument, OnActiveDocumentChanged
  // and OnSetActiveView when it has a view.
  void newDocument();
  // Announces a built document as opened from `fileName` and makes it the active document.
  void openDocument(const wchar_t* fileName);
  // Closes the document: OnCloseDocument, then it stops being the active document.
  void closeDocument();

  // Objects.
  CRhinoObject& addObject(const ObjectSpec& spec);
  bool deleteObject(const ON_UUID& id);
  bool undeleteObject(const ON_UUID& id);
  bool purgeObject(const ON_UUID& id);
  // Moves, turns or scales the object: the host replaces it by a transformed copy with the same id.
  CRhinoObject* transformObject(const ON_UUID& id, const ON_Xform& xform);
  CRhinoObject* moveObject(const ON_UUID& id, const ON_3dVector& delta);
  // A new object: the object's geometry moved by `delta`, its attributes, a name and a new id.
  CRhinoObject* copyObject(const ON_UUID& id, const std::wstring& name, const ON_3dVector& delta);
  // Moves, turns or scales one object of a block definition (its geometry object `id`): the host
  // replaces it inside the definition by a transformed copy with the same id.
  CRhinoObject* transformBlockObject(int definitionIndex, const ON_UUID& id, const ON_Xform& xform);
  // New geometry for the object, by replacement.
  CRhinoObject* replaceObject(const ON_UUID& id, const Geometry& geometry);
  // The edit receives the current attributes to change (id and its object's state stay).
  bool modifyAttributes(const ON_UUID& id, const std::function<void(ON_3dmObjectAttributes&)>& edit);
  bool setVisible(const ON_UUID& id, bool visible);
  // The material by object, with that material index.
  bool setObjectMaterial(const ON_UUID& id, int materialIndex);
  bool setObjectLayer(const ON_UUID& id, int layerIndex);
  // Makes the object's render meshes again (after a change of mesh settings).
  bool updateObjectMesh(const ON_UUID& id, ON::mesh_type meshType = ON::render_mesh);
  // Selects exactly these objects (OnSelectObject for each newly selected, OnDeselectAllObjects
  // first when something was selected).
  void select(const std::vector<ON_UUID>& ids);

  // Layers.
  int addLayer(const LayerSpec& spec);
  // Switches the layer; sub-layers' model visibility follows.
  bool setLayerVisible(int layerIndex, bool visible);
  bool setLayerMaterial(int layerIndex, int materialIndex);
  bool modifyLayer(int layerIndex, const std::function<void(ON_Layer&)>& edit);
  void setLayerManager(bool visible, std::vector<int> selectedLayers);

  // Materials (the RDK content and its plain form change together).
  int addMaterial(const MaterialSpec& spec);
  bool setMaterialDiffuse(int materialIndex, const ON_Color& colour);
  // Fires material_modified for the material as it is.
  bool touchMaterial(int materialIndex);

  // Texture mappings.
  int addTextureMapping(const MappingSpec& spec);
  bool modifyTextureMapping(int mappingIndex, const std::function<void(ON_TextureMapping&)>& edit);

  // Block definitions.
  int addBlock(const std::wstring& name, const std::vector<ObjectSpec>& objects, ON_UUID id = ON_nil_uuid);
  bool deleteBlock(int definitionIndex);
  bool modifyBlock(int definitionIndex, const std::function<void(ON_InstanceDefinition&)>& edit);

  // Groups.
  int addGroup(const std::wstring& name, ON_UUID id = ON_nil_uuid);
  bool deleteGroup(int groupIndex);
  bool setGroupHidden(int groupIndex, bool hidden);

  // Lights (by their index in the light table).
  bool setLightEnabled(int lightIndex, bool on);

  // Views and document properties.
  // Moves the active view's camera to look from `location` at `target`.
  bool setCamera(const ON_3dPoint& location, const ON_3dPoint& target);
  bool setViewport(const ON_Viewport& viewport);
  void setActiveView(CRhinoView* view);
  void setModelUnits(const ON_UnitSystem& units);
  void saveAs(const std::wstring& path);
  void setUndoRedoActive(bool undo, bool redo);

 private:
  CRhinoObject* live(const ON_UUID& id) const;
  static std::unique_ptr<CRhinoObject> copyOf(const CRhinoObject& old);
  static void transformCopy(CRhinoObject& copy, const ON_Xform& xform);
  // Gives a made copy its serial number, box and meshes, and puts it into the document.
  CRhinoObject& adopt(std::unique_ptr<CRhinoObject> copy);
  CRhinoObject* replaceWith(CRhinoObject& old, std::unique_ptr<CRhinoObject> copy);
  void propagateModelVisibility(int layerIndex);
  CRhinoDoc& m_doc;
};

}  // namespace rhino_standin
