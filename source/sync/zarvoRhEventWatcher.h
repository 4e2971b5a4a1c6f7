// The host event watcher of Tide Link. It turns the edits that matter to the renderer into marks
// in the current change set and sends nothing itself: the idle flush sends what it marked. It
// writes one log record per event it handles, keeps the materials modified during the running
// command, and when a document closes reports the session statistics and stops the session.
//
// It records only while an enabled scene exporter has handed it a change set; without one the
// object and table handlers return before logging. Events of a document that is still opening are
// ignored the same way. UI thread only.
#pragma once

#include <set>

#include "rhino/sdk.h"
#include "sync/zarvoRhChangeSet.h"
#include "sync/zarvoRhExporter.h"

class ZarvoRhEventWatcher : public CRhinoEventWatcher, public ZarvoRhChangeRecorder {
 public:
  ZarvoRhEventWatcher() = default;
  ~ZarvoRhEventWatcher() override = default;

  void setChangeSet(ZarvoRhChangeSet* changeSet) override { m_changeSet = changeSet; }
  ZarvoRhChangeSet* changeSet() const { return m_changeSet; }
  // Indices of the materials modified since the last command ended.
  const std::set<int>& commandMaterials() const { return m_commandMaterials; }

  void OnCloseDocument(CRhinoDoc& doc) override;
  void OnNewDocument(CRhinoDoc& doc) override;
  void OnBeginOpenDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bMerge, BOOL bReference) override;
  void OnEndOpenDocument(CRhinoDoc& doc, const wchar_t* filename, BOOL bMerge, BOOL bReference) override;
  void OnDocumentPropertiesChanged(CRhinoDoc& doc) override;
  void OnAppSettingsChanged(const CRhinoAppSettings& settings) override;
  void OnSetActiveView(CRhinoView* view) override;
  void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext& context) override;
  void OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext& context,
                    CRhinoCommand::result rc) override;
  void OnAddObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject& newObject) override;
  void OnUnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnPurgeObject(CRhinoDoc& doc, CRhinoObject& object) override;
  void OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                const CRhinoObjectAttributes& oldAttributes) override;
  void OnUpdateObjectMesh(CRhinoDoc& doc, CRhinoObject& object, ON::mesh_type meshType) override;
  void LayerTableEvent(layer_event event, const CRhinoLayerTable& table, int layerIndex,
                       const ON_Layer* oldSettings) override;
  void InstanceDefinitionTableEvent(idef_event event, const CRhinoInstanceDefinitionTable& table, int definitionIndex,
                                    const ON_InstanceDefinition* oldSettings) override;
  void MaterialTableEvent(material_event event, const CRhinoMaterialTable& table, int materialIndex) override;
  void TextureMappingTableEvent(texture_mapping_event event, const CRhinoTextureMappingTable& table, int mappingIndex,
                                const ON_TextureMapping* oldSettings) override;
  void GroupTableEvent(group_event event, const CRhinoGroupTable& table, int groupIndex,
                       const ON_Group* oldSettings) override;

 private:
  // Handlers that record return before logging without a change set or while the document opens.
  bool recording(const CRhinoDoc& doc) const { return m_changeSet != nullptr && !doc.IsInitializing(); }
  // The session's "statistics" event, read from its exporter and renderer session.
  void reportStatistics(const ZarvoRhSessionExporter& exporter, ZarvoSessionHandle session);
  // Whether an attribute change alters what the renderer shows.
  bool attributesDiffer(const CRhinoObject& object, const CRhinoObjectAttributes& now,
                        const CRhinoObjectAttributes& old) const;

  ZarvoRhChangeSet* m_changeSet = nullptr;
  std::set<int> m_commandMaterials;
};
