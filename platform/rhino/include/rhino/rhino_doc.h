// Documents. A document owns its tables, objects, RDK contents, views and named views. It is
// made by rhino_standin::DocumentBuilder and changed only through rhino_standin::DocumentEditor,
// which fires the notifications the host fires for each edit.
//
// Const members never change anything: the export reads a document from several worker threads
// at once while the UI thread waits (edits and worker reads never overlap in this host).
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "rhino/on_3dm_view.h"
#include "rhino/on_array.h"
#include "rhino/on_object_attributes.h"
#include "rhino/on_string.h"
#include "rhino/on_unit_system.h"
#include "rhino/rhino_group.h"
#include "rhino/rhino_instance_definition.h"
#include "rhino/rhino_layer.h"
#include "rhino/rhino_light.h"
#include "rhino/rhino_material.h"
#include "rhino/rhino_object.h"
#include "rhino/rhino_texture_mapping.h"
#include "rhino/rhino_view.h"

class CRhRdkContent;
class CRhRdkDocument;

// The document's properties the plug-in reads: its named views.
class CRhinoDocProperties {
 public:
  int NamedViewCount() const { return static_cast<int>(m_namedViews.size()); }
  // Out of range: an empty view.
  const ON_3dmView& NamedView(int index) const;
  int FindNamedView(const wchar_t* name) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  std::vector<ON_3dmView> m_namedViews;
};

class CRhinoDoc {
 public:
  CRhinoDoc();
  // Leaves the list of documents; the application forgets it when it was the active one.
  ~CRhinoDoc();
  CRhinoDoc(const CRhinoDoc&) = delete;
  CRhinoDoc& operator=(const CRhinoDoc&) = delete;

  // The document with that runtime serial number, or null.
  static CRhinoDoc* FromRuntimeSerialNumber(unsigned int serialNumber);

  unsigned int RuntimeSerialNumber() const { return m_serial; }
  // The full path of the document's file; empty for a document never saved.
  const wchar_t* GetPathName() const { return m_path.Array(); }
  bool GetPathName(ON_wString& path) const;
  // The file name with its extension (after the last "\" or "/").
  ON_wString GetTitle() const;
  const ON_UnitSystem& ModelUnits() const { return m_units; }
  const CRhinoDocProperties& Properties() const { return m_properties; }

  // Tables. The members carry the host's names; the functions are the same tables.
  CRhinoLayerTable m_layer_table{*this};
  CRhinoMaterialTable m_material_table{*this};
  CRhinoGroupTable m_group_table{*this};
  CRhinoInstanceDefinitionTable m_instance_definition_table{*this};
  CRhinoLightTable m_light_table{*this};
  CRhinoTextureMappingTable m_texture_mapping_table{*this};
  const CRhinoLayerTable& LayerTable() const { return m_layer_table; }
  const CRhinoMaterialTable& MaterialTable() const { return m_material_table; }
  const CRhinoGroupTable& GroupTable() const { return m_group_table; }
  const CRhinoInstanceDefinitionTable& InstanceDefinitionTable() const { return m_instance_definition_table; }
  const CRhinoLightTable& LightTable() const { return m_light_table; }
  const CRhinoTextureMappingTable& TextureMappingTable() const { return m_texture_mapping_table; }

  // The live object with that id (not deleted; definition geometry included), or null.
  const CRhinoObject* LookupObject(const ON_UUID& id) const;
  // The model objects on that one layer (not its sub-layers), not deleted, in object order.
  int LookupObject(const ON_Layer& layer, ON_SimpleArray<CRhinoObject*>& objects) const;
  // The model objects that render with that material: by object (material index) or by layer
  // (the layer's render material), not deleted.
  int LookupObject(const ON_Material& material, ON_SimpleArray<CRhinoObject*>& objects) const;
  int FindInstanceDefinition(const ON_UUID& id, bool bIgnoreDeleted = true) const {
    return m_instance_definition_table.FindInstanceDefinition(id, bIgnoreDeleted);
  }

  // A copy each time: callers on worker threads get their own.
  ON_3dmObjectAttributes GetDefaultObjectAttributes() const { return m_defaultAttributes; }
  void GetDefaultObjectAttributes(ON_3dmObjectAttributes& attributes) const { attributes = m_defaultAttributes; }

  // True while the document is being read (opened): notifications come with it set.
  bool IsInitializing() const { return m_initializing; }
  bool UndoActive() const { return m_undoActive; }
  bool RedoActive() const { return m_redoActive; }
  bool IsClosing() const { return m_closing; }

  // Null when the document has no view (never shown).
  CRhinoView* ActiveView() const { return m_activeView; }

  // The status-bar meter of this document (the application's meter with this serial number).
  int StatusBarProgressMeterStart(int lower, int upper, const wchar_t* label = nullptr, bool embedLabel = true,
                                  bool showPercent = true);
  int StatusBarProgressMeterPos(int position, bool absolute = true);
  void StatusBarProgressMeterEnd();

  // The RDK side of the document: its material and texture contents.
  const CRhRdkDocument& RdkDocument() const { return *m_rdk; }

  // Host-side access, in object order (deleted and replaced objects included).
  int ObjectCount() const { return static_cast<int>(m_objects.size()); }
  const CRhinoObject* ObjectAt(int index) const { return m_objects.at(static_cast<std::size_t>(index)).get(); }
  CRhinoObject* ObjectAt(int index) { return m_objects.at(static_cast<std::size_t>(index)).get(); }
  // Layer manager state (the panel's visibility and its selection).
  bool LayerManagerVisible() const { return m_layerManagerVisible; }
  const std::vector<int>& LayerManagerSelection() const { return m_layerManagerSelection; }

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;

  unsigned int m_serial;
  ON_wString m_path;
  ON_UnitSystem m_units = ON_UnitSystem::Millimeters;
  CRhinoDocProperties m_properties;
  std::unique_ptr<CRhRdkDocument> m_rdk;
  std::vector<std::unique_ptr<CRhinoObject>> m_objects;
  ON_3dmObjectAttributes m_defaultAttributes;
  std::vector<std::unique_ptr<CRhinoView>> m_views;
  CRhinoView* m_activeView = nullptr;
  bool m_initializing = false;
  bool m_undoActive = false;
  bool m_redoActive = false;
  bool m_closing = false;
  bool m_layerManagerVisible = false;
  std::vector<int> m_layerManagerSelection;

  // Objects by id, in object order, as the host's id table finds them without a walk over the
  // whole document. Objects are only ever appended, so the index catches up on the ones added
  // since it last looked; the lock lets worker threads look up concurrently.
  mutable std::mutex m_idIndexMutex;
  mutable std::unordered_map<ON_UUID, std::vector<const CRhinoObject*>> m_idIndex;
  mutable std::size_t m_idIndexed = 0;
};

namespace rhino_standin {
// The documents that exist, oldest first.
std::vector<CRhinoDoc*> documents();
}  // namespace rhino_standin
