// Event watchers: the host calls every registered and enabled watcher on its UI thread, in
// registration order, for document, command, object and table events, for idle time and for view
// changes. A watcher that is disabled or not registered is not called at all.
#pragma once

#include <atomic>
#include <cstddef>

#include "rhino/on_base.h"
#include "rhino/on_uuid.h"
#include "rhino/rhino_command.h"
#include "win32/win32.h"

class CRhinoDoc;
class CRhinoObject;
class CRhinoObjectAttributes;
class CRhinoView;
class CRhinoLayerTable;
class CRhinoInstanceDefinitionTable;
class CRhinoLightTable;
class CRhinoMaterialTable;
class CRhinoTextureMappingTable;
class CRhinoGroupTable;
class CRhinoAppSettings;
class ON_Layer;
class ON_InstanceDefinition;
class ON_Light;
class ON_TextureMapping;
class ON_Group;

class CRhinoEventWatcher {
 public:
  // Each table's events use the same numbers, 0 added through 4 sorted, and the layer, material
  // and texture-mapping tables add 5 for a change of the current item. The value is the first
  // argument of the matching table hook below.
  enum layer_event : int {
    layer_added = 0,
    layer_deleted = 1,
    layer_undeleted = 2,
    layer_modified = 3,
    layer_sorted = 4,
    layer_current = 5,
  };
  enum idef_event : int {
    idef_added = 0,
    idef_deleted = 1,
    idef_undeleted = 2,
    idef_modified = 3,
    idef_sorted = 4,
  };
  enum light_event : int {
    light_added = 0,
    light_deleted = 1,
    light_undeleted = 2,
    light_modified = 3,
    light_sorted = 4,
  };
  enum material_event : int {
    material_added = 0,
    material_deleted = 1,
    material_undeleted = 2,
    material_modified = 3,
    material_sorted = 4,
    material_current = 5,
  };
  enum texture_mapping_event : int {
    texture_mapping_added = 0,
    texture_mapping_deleted = 1,
    texture_mapping_undeleted = 2,
    texture_mapping_modified = 3,
    texture_mapping_sorted = 4,
    texture_mapping_current = 5,
  };
  enum group_event : int {
    group_added = 0,
    group_deleted = 1,
    group_undeleted = 2,
    group_modified = 3,
    group_sorted = 4,
  };

  // Starts out not enabled, since m_enabled is false until Enable is called.
  CRhinoEventWatcher() = default;
  CRhinoEventWatcher(const CRhinoEventWatcher&) = delete;
  CRhinoEventWatcher& operator=(const CRhinoEventWatcher&) = delete;
  // Leaves the host's list, so a destroyed watcher is never called.
  virtual ~CRhinoEventWatcher();

  // Every hook has an empty default body, so a subclass overrides only the events it cares about
  // and ignores the rest.
  virtual void OnEnableEventWatcher(BOOL bEnable) {}
  virtual void OnInitRhino() {}
  virtual void OnCloseRhino() {}
  virtual void OnCloseDocument(CRhinoDoc& doc) {}
  virtual void OnNewDocument(CRhinoDoc& doc) {}
  virtual void OnActiveDocumentChanged(CRhinoDoc* doc) {}
  virtual void OnBeginOpenDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bMerge, BOOL bReference) {}
  virtual void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bMerge, BOOL bReference) {}
  virtual void OnBeginSaveDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bExportSelected) {}
  virtual void OnEndSaveDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bExportSelected) {}
  virtual void OnDocumentPropertiesChanged(CRhinoDoc& doc) {}
  virtual void OnUnitsChangedWithScaling(CRhinoDoc& doc, double scale) {}
  virtual void OnAppSettingsChanged(const CRhinoAppSettings& settings) {}
  virtual void OnCreateView(CRhinoView* view) {}
  virtual void OnDestroyView(CRhinoView* view) {}
  virtual void OnSetActiveView(CRhinoView* view) {}
  virtual void OnRenameView(CRhinoView* view) {}
  virtual void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext& context) {}
  virtual void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                            CRhinoCommand::result rc) {}
  // This is the only hook that returns a value. The default answers true.
  virtual bool DeleteLayerCheck(CRhinoDoc& doc, int layerIndex) { return true; }
  virtual void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) {}
  virtual void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {}
  // When this runs, DocumentEditor has already fired OnDeleteObject for oldObject and OnAddObject,
  // or OnUnDeleteObject during undo or redo, for newObject. Both objects are still valid here and
  // share the same id.
  virtual void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject& newObject) {}
  virtual void OnObjectReplaced(CRhinoDoc& doc, CRhinoObject& newObject) {}
  virtual void OnUnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {}
  virtual void OnPurgeObject(CRhinoDoc& doc, CRhinoObject& object) {}
  virtual void OnSelectObject(CRhinoDoc& doc, const CRhinoObject& object) {}
  virtual void OnDeselectObject(CRhinoDoc& doc, const CRhinoObject& object) {}
  virtual void OnDeselectAllObjects(CRhinoDoc& doc, int count) {}
  virtual void OnModifyObjectGeometry(CRhinoDoc& doc, const CRhinoObject& object) {}
  virtual void OnObjectsSorted(CRhinoDoc& doc) {}
  // The object already carries the edited attributes, because the editor changes the document
  // first. oldAttributes holds the values from before the edit.
  virtual void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                        const CRhinoObjectAttributes& oldAttributes) {}
  virtual void OnUpdateObjectMesh(CRhinoDoc& doc, CRhinoObject& object, ON::mesh_type meshType) {}
  // oldSettings holds the layer as it was for layer_modified. When a layer's visibility changes,
  // its parent's event comes before the events for the sub-layers whose visibility followed it.
  virtual void LayerTableEvent(layer_event event, const CRhinoLayerTable& table, int layerIndex,
                               const ON_Layer* oldSettings) {}
  virtual void LinetypeTableEvent(int event, int linetypeIndex) {}
  virtual void InstanceDefinitionTableEvent(idef_event event, const CRhinoInstanceDefinitionTable& table,
                                            int definitionIndex, const ON_InstanceDefinition* oldSettings) {}
  virtual void LightTableEvent(light_event event, const CRhinoLightTable& table, int lightIndex,
                               const ON_Light* oldSettings) {}
  // Unlike the other table hooks, this one has no old settings, so a watcher sees only the
  // material as it is now.
  virtual void MaterialTableEvent(material_event event, const CRhinoMaterialTable& table, int materialIndex) {}
  virtual void TextureMappingTableEvent(texture_mapping_event event, const CRhinoTextureMappingTable& table,
                                        int mappingIndex, const ON_TextureMapping* oldSettings) {}
  virtual void GroupTableEvent(group_event event, const CRhinoGroupTable& table, int groupIndex,
                               const ON_Group* oldSettings) {}
  virtual void AliasTableEvent(int event) {}
  virtual void DimStyleTableEvent(int event, int dimStyleIndex) {}
  virtual void HatchPatternTableEvent(int event, int hatchPatternIndex) {}
  virtual void OnUndoRedo(CRhinoDoc& doc) {}
  virtual void Event(int event, const ON_UUID& eventId) {}

  // Calls go to watchers that are both registered and enabled, so Register alone is not enough
  // while m_enabled is false.
  bool Register();
  // The host spells this with a capital R for this class.
  bool UnRegister();
  void Enable(BOOL bEnable);
  bool IsRegistered() const;
  bool IsEnabled() const;

 private:
  // Atomic, so that Enable and IsEnabled can run on different threads without a data race.
  std::atomic<bool> m_enabled{false};
};

// Watchers that the host allocates through its own heap in the real application; here the
// class-specific operators keep the same spelling with the ordinary heap behind them.
class CRhinoEventWatcherEx {
 public:
  explicit CRhinoEventWatcherEx(ON_UUID plugInId) : m_plugInId(plugInId) {}
  CRhinoEventWatcherEx(const CRhinoEventWatcherEx&) = delete;
  CRhinoEventWatcherEx& operator=(const CRhinoEventWatcherEx&) = delete;
  virtual ~CRhinoEventWatcherEx();

  // Class-specific allocation functions are inherited, so new and delete of any derived watcher go
  // through these. The virtual destructor lets delete through a base pointer select them as well.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  bool Register();
  // Spelled with a small r for this family, unlike CRhinoEventWatcher's.
  bool Unregister();
  void Enable(bool bEnable);
  bool IsRegistered() const;
  bool IsEnabled() const;
  ON_UUID PlugInId() const { return m_plugInId; }

 private:
  // Fixed at construction. PlugInId only reads it.
  ON_UUID m_plugInId;
  std::atomic<bool> m_enabled{false};
};

// An abstract idle watcher: a subclass must implement Notify, which receives the count of idle
// cycles.
class CRhinoIsIdle : public CRhinoEventWatcherEx {
 public:
  class CParameters {
   public:
    // Idle cycles since the host last had work.
    int m_count = 0;
  };

  explicit CRhinoIsIdle(ON_UUID plugInId) : CRhinoEventWatcherEx(plugInId) {}
  virtual void Notify(const CParameters& params) = 0;
};

// DocumentEditor::setCamera is the edit that calls these watchers. Notify is pure, so only
// subclasses can be made.
class CRhinoOnViewModifiedEvent : public CRhinoEventWatcherEx {
 public:
  class CParameters {
   public:
    // Null until set, so Notify code should check it before use.
    CRhinoView* m_view = nullptr;
  };

  explicit CRhinoOnViewModifiedEvent(ON_UUID plugInId) : CRhinoEventWatcherEx(plugInId) {}
  virtual void Notify(const CParameters& params) = 0;
};
