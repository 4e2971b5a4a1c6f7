/*
 * Host event handlers that keep only the edits that change what the renderer shows, and mark the
 * affected objects, block definitions and materials in the watcher's change set. Object and table
 * handlers first pass the recording test and then log. Most object handlers also require isMeshy,
 * so only objects that could have nodes get marked. Attribute edits are compared field by field
 * with the old attributes, and layer, material and texture-mapping edits fan out to the objects
 * and definitions that use them. The materials modified during a command let a later attribute
 * edit in that same command see the material edit.
 */
#include "sync/zarvoRhEventWatcher.h"

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoOnWStringFormatter.h"
#include "sync/zarvoRhFormatters.h"
#include "sync/zarvoRhInstanceHandler.h"
#include "sync/zarvoRhSessionStatistics.h"
#include "sync/zarvoRhSyncSession.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

// A null name becomes an empty string, so logging never formats a null pointer.
std::string utf8(const wchar_t* text) { return common::wideToUtf8(text != nullptr ? text : L""); }

// The item's bytes as the archive writes them; nothing for an absent item.
template <typename Item>
ON_Buffer written(const Item* item) {
  // Both sides of a comparison are written the same way, so equal contents give equal buffers. An
  // absent item gives an empty buffer.
  ON_Buffer buffer;
  if (item != nullptr) {
    ON_BinaryArchiveBuffer archive(ON::write, &buffer);
    item->Write(archive);
  }
  return buffer;
}

// A mesh modifier of one kind differs when only one set has it or their written forms differ.
template <typename Kind>
bool userDataDiffers(const ON_Object& now, const ON_Object& old) {
  // Each object's user data is looked up by the kind's id. Cast yields null when that data is
  // absent or of another class.
  const Kind* a = Kind::Cast(now.GetUserData(Kind::Uuid()));
  const Kind* b = Kind::Cast(old.GetUserData(Kind::Uuid()));
  // Both absent counts as no difference. When only one is present, its written buffer is compared
  // against an empty one.
  if (a == b) return false;
  return ON_Buffer::Compare(written(a), written(b)) != 0;
}

// A difference in any one of the five modifier kinds is enough, and the checks stop at the first
// kind that differs.
bool meshModifiersDiffer(const ON_Object& now, const ON_Object& old) {
  return userDataDiffers<ON_EdgeSofteningUserData>(now, old) || userDataDiffers<ON_DisplacementUserData>(now, old) ||
         userDataDiffers<ON_CurvePipingUserData>(now, old) || userDataDiffers<ON_ShutLiningUserData>(now, old) ||
         userDataDiffers<ON_ThickeningUserData>(now, old);
}

// Every mapping reference the object carries is scanned, whatever renderer it belongs to, along
// with every channel inside it.
bool usesMapping(const CRhinoObject& object, const ON_UUID& mappingId) {
  const ON_ClassArray<ON_MappingRef>& references = object.Attributes().m_rendering_attributes.m_mappings;
  for (int r = 0; r < references.Count(); ++r) {
    const ON_SimpleArray<ON_MappingChannel>& channels = references[r].m_mapping_channels;
    for (int c = 0; c < channels.Count(); ++c)
      if (channels[c].m_mapping_id == mappingId) return true;
  }
  return false;
}

// Whether the layer at the index shows its objects in model views; false for no such layer.
bool layerShows(const CRhinoDoc* doc, int index) {
  if (doc == nullptr) return false;
  const CRhinoLayerTable& layers = doc->LayerTable();
  // The layer's own visibility and its model-view visibility must both be on. An index outside the
  // table counts as hidden.
  return index >= 0 && index < layers.LayerCount() && layers[index].IsVisible() && layers[index].ModelIsVisible();
}

}  // namespace

// The test that decides which objects get nodes also decides which edits are recorded: an edit of
// an object that has no node could otherwise be missed, or one of an object without a node sent.
using scenesync::isMeshy;

// Statistics are reported only when a change set is attached, a renderer session exists and the
// exporter is enabled. They are reported before the stop is requested.
void ZarvoRhEventWatcher::OnCloseDocument(CRhinoDoc&) {
  ZLOG_INFO("** EVENT: Close Document **\n");
  const ZarvoRhSyncSession& session = ZarvoRhSyncSession::instance();
  if (m_changeSet != nullptr && session.session() != nullptr && session.exporter() != nullptr &&
      session.exporter()->isEnabled())
    reportStatistics(*session.exporter(), session.session());
  // Closing any document ends the session, not only the synced one. Nothing of the stop may
  // reach the host's notification.
  try {
    tidelink::requestStop();
  } catch (const std::exception& e) {
    ZLOG_ERROR("stopping the session as the document closes failed: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("stopping the session as the document closes failed with an exception of unknown type");
  }
}

void ZarvoRhEventWatcher::reportStatistics(const ZarvoRhSessionExporter& exporter, ZarvoSessionHandle session) {
  // Only an exporter that is also a material exporter holds the counts the report reads. Any other
  // kind is logged and skipped.
  const auto* materials = dynamic_cast<const ZarvoRhMaterialExporter*>(&exporter);
  if (materials == nullptr) {
    ZLOG_WARN("session statistics are not reported: the session's exporter keeps no material statistics");
    return;
  }
  // A usage report that fails must not keep the closing document's session running.
  try {
    scenesync::reportSessionStatistics(*materials, session);
  } catch (const std::exception& e) {
    ZLOG_ERROR("session statistics were not reported: {}", e.what());
  } catch (...) {
    ZLOG_ERROR("session statistics were not reported: an exception of unknown type");
  }
}

void ZarvoRhEventWatcher::OnNewDocument(CRhinoDoc&) { ZLOG_INFO("** EVENT: New Document **\n"); }

void ZarvoRhEventWatcher::OnBeginOpenDocument(CRhinoDoc&, const wchar_t* filename, BOOL, BOOL) {
  ZLOG_INFO("filename:{}", utf8(filename));
}

void ZarvoRhEventWatcher::OnEndOpenDocument(CRhinoDoc&, const wchar_t* filename, BOOL, BOOL) {
  ZLOG_INFO("filename:{}", utf8(filename));
}

void ZarvoRhEventWatcher::OnDocumentPropertiesChanged(CRhinoDoc&) {
  ZLOG_INFO("** EVENT: Document Properties Changed **\n");
}

void ZarvoRhEventWatcher::OnAppSettingsChanged(const CRhinoAppSettings&) {
  ZLOG_INFO("** EVENT: Application Settings Changed **\n");
}

void ZarvoRhEventWatcher::OnSetActiveView(CRhinoView* view) {
  if (view == nullptr) return;
  const CRhinoViewport& viewport = view->ActiveViewport();
  const ON_Viewport& vp = viewport.VP();
  ZLOG_INFO("{} Position:{},Target:{},Up:{}", viewport.Name(), vp.CameraLocation(), vp.TargetPoint(),
            vp.CameraUp());
}

void ZarvoRhEventWatcher::OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext&) {
  ZLOG_INFO("{}", utf8(command.EnglishCommandName()));
}

void ZarvoRhEventWatcher::OnEndCommand(const CRhinoCommand& command, const CRhinoCommandContext&,
                                       CRhinoCommand::result rc) {
  // Modified materials are remembered only until the command ends. An attribute comparison in a
  // later command therefore does not count an old material edit.
  m_commandMaterials.clear();
  ZLOG_INFO("{} {}", utf8(command.EnglishCommandName()), rc);
  // Flushing at each command end puts the command's records into the log's sinks as soon as the
  // command ends.
  if (auto* logger = spdlog::default_logger_raw(); logger != nullptr) logger->flush();
}

void ZarvoRhEventWatcher::OnAddObject(CRhinoDoc& doc, CRhinoObject& object) {
  if (!recording(doc)) return;
  ZLOG_INFO("{}", object);
  // Adds, deletes and undeletes all make the same mark. The flush decides from the object's
  // current state whether its node is sent again or deleted.
  if (isMeshy(object)) m_changeSet->markObjectChanged(object);
}

void ZarvoRhEventWatcher::OnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  if (!recording(doc)) return;
  ZLOG_INFO("{}", object);
  if (isMeshy(object)) m_changeSet->markObjectChanged(object);
}

void ZarvoRhEventWatcher::OnUnDeleteObject(CRhinoDoc& doc, CRhinoObject& object) {
  if (!recording(doc)) return;
  ZLOG_INFO("{}", object);
  if (isMeshy(object)) m_changeSet->markObjectChanged(object);
}

// The replacement reaches the change set through the delete and add the host sends for it.
void ZarvoRhEventWatcher::OnReplaceObject(CRhinoDoc& doc, CRhinoObject& oldObject, CRhinoObject& newObject) {
  if (!recording(doc)) return;
  ZLOG_INFO("UndoActive:{},RedoActive:{} oldObj:{} newObj:{}", doc.UndoActive(), doc.RedoActive(),
            static_cast<const CRhinoObject&>(oldObject), static_cast<const CRhinoObject&>(newObject));
}

void ZarvoRhEventWatcher::OnPurgeObject(CRhinoDoc& doc, CRhinoObject& object) {
  if (!recording(doc)) return;
  ZLOG_INFO("{}", object);
  // No isMeshy test here. The flush deletes the node of any marked id it can no longer resolve, or
  // that is not meshy.
  m_changeSet->markObjectChanged(object);
}

bool ZarvoRhEventWatcher::attributesDiffer(const CRhinoObject& object, const CRhinoObjectAttributes& now,
                                           const CRhinoObjectAttributes& old) const {
  if (meshModifiersDiffer(now, old)) return true;
  // A change of material source alone is a difference, for example from layer to object with the
  // same index.
  if (now.MaterialSource() != old.MaterialSource()) return true;
  if (now.MaterialSource() == ON::material_from_object) {
    // The same index still differs when that material itself changed during this command.
    if (now.m_material_index != old.m_material_index || m_commandMaterials.count(now.m_material_index) != 0)
      return true;
  } else if (now.MaterialSource() == ON::material_from_layer ||
             (now.MaterialSource() == ON::material_from_parent && !object.IsInstanceDefinitionGeometry())) {
    // Outside a block there is no parent to ask: the host takes the material from the layer.
    if (now.m_layer_index != old.m_layer_index) return true;
  }
  // Moved between a shown and a hidden layer: the object appears or goes, whatever its material.
  if (now.m_layer_index != old.m_layer_index &&
      layerShows(object.Document(), now.m_layer_index) != layerShows(object.Document(), old.m_layer_index))
    return true;
  if (now.IsVisible() != old.IsVisible()) return true;
  // Group membership counts because the flush sends a grouped object inside its group's node
  // rather than as a node of its own.
  if (now.TopGroup() != old.TopGroup()) return true;
  if (now.ActiveSpace() != old.ActiveSpace()) return true;
  // Only the mapping reference of the current default render app is compared. Other renderers'
  // mapping references may change without a mark.
  const ON_UUID renderer = RhinoApp().GetDefaultRenderApp();
  const ON_MappingRef* a = now.m_rendering_attributes.MappingRef(renderer);
  const ON_MappingRef* b = old.m_rendering_attributes.MappingRef(renderer);
  if ((a == nullptr) != (b == nullptr)) return true;
  // Both absent means no difference. Both present compares their written forms, so a difference in
  // any written field counts.
  return a != nullptr && ON_Buffer::Compare(written(a), written(b)) != 0;
}

void ZarvoRhEventWatcher::OnModifyObjectAttributes(CRhinoDoc& doc, CRhinoObject& object,
                                                   const CRhinoObjectAttributes& oldAttributes) {
  if (!recording(doc)) return;
  ZLOG_INFO("Obj:{}\nnewAttrs:{}\noldAtts:{}", static_cast<const CRhinoObject&>(object), object.Attributes(),
            oldAttributes);
  // Marked only when something the renderer shows changed. A name change, for example, is not
  // compared and leaves no mark.
  if (attributesDiffer(object, object.Attributes(), oldAttributes)) m_changeSet->markObjectChanged(object);
}

void ZarvoRhEventWatcher::OnUpdateObjectMesh(CRhinoDoc& doc, CRhinoObject& object, ON::mesh_type meshType) {
  if (!recording(doc)) return;
  ZLOG_INFO("Obj:{},MeshType:{}", object.Id(), meshType);
  // A new mesh of any mesh type marks the object, without the isMeshy test.
  m_changeSet->markObjectChanged(object);
}

void ZarvoRhEventWatcher::LayerTableEvent(layer_event event, const CRhinoLayerTable& table, int layerIndex,
                                          const ON_Layer* oldSettings) {
  CRhinoDoc& doc = table.Document();
  if (!recording(doc)) return;
  ZLOG_INFO("EventType:{}", event);
  // Only a modification with old settings and an index inside the table is examined. Added,
  // deleted and other layer events mark nothing here.
  if (event != layer_modified || oldSettings == nullptr || layerIndex < 0 || layerIndex >= table.LayerCount()) return;
  const CRhinoLayer& layer = table[layerIndex];
  // The material index and the two visibility flags are the only layer settings compared. A
  // renamed layer, for example, marks nothing.
  const bool materialChanged = layer.RenderMaterialIndex() != oldSettings->RenderMaterialIndex();
  const bool visibilityChanged =
      layer.IsVisible() != oldSettings->IsVisible() || layer.ModelIsVisible() != oldSettings->ModelIsVisible();
  if (!materialChanged && !visibilityChanged) return;

  ON_SimpleArray<CRhinoObject*> objects;
  // Null entries and non-meshy objects among those the document finds on the layer are skipped.
  doc.LookupObject(layer, objects);
  for (int i = 0; i < objects.Count(); ++i) {
    if (objects[i] == nullptr || !isMeshy(*objects[i])) continue;
    if (materialChanged) m_changeSet->markObjectChanged(*objects[i]);
    if (visibilityChanged) m_changeSet->markObjectChanged(*objects[i]);
  }
  // Unused definitions too: a reference that comes back later must not be placed from a block
  // node made while the layer was switched the other way.
  const CRhinoInstanceDefinitionTable& definitions = doc.InstanceDefinitionTable();
  for (int i = 0; i < definitions.InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition* definition = definitions[i];
    if (definition != nullptr && definition->UsesLayer(layerIndex)) m_changeSet->markDefinitionModified(*definition);
  }
}

void ZarvoRhEventWatcher::InstanceDefinitionTableEvent(idef_event event, const CRhinoInstanceDefinitionTable& table,
                                                       int definitionIndex, const ON_InstanceDefinition* oldSettings) {
  if (!recording(table.Document())) return;
  ZLOG_INFO("EventType:{}", event);
  // The index is looked up whatever the event is. For a deletion the old settings are marked
  // instead, since their id is what the change set is keyed on.
  const CRhinoInstanceDefinition* definition = table[definitionIndex];
  switch (event) {
    case idef_added:
    case idef_undeleted:
      if (definition != nullptr) m_changeSet->markDefinitionAdded(*definition);
      break;
    case idef_deleted:
      if (oldSettings != nullptr) m_changeSet->markDefinitionDeleted(*oldSettings);
      break;
    case idef_modified:
      if (definition != nullptr) m_changeSet->markDefinitionModified(*definition);
      break;
    // Sorting marks nothing.
    case idef_sorted:
      break;
  }
}

void ZarvoRhEventWatcher::MaterialTableEvent(material_event event, const CRhinoMaterialTable& table,
                                             int materialIndex) {
  CRhinoDoc& doc = table.Document();
  if (!recording(doc)) return;
  ZLOG_INFO("EventType:{}, MtlIndex:{}", event, materialIndex);
  // Only a modification at a valid index marks anything. Added or deleted materials are only
  // logged.
  if (event != material_modified || !table.IsValidIndex(materialIndex)) return;
  const CRhinoMaterial& material = table[materialIndex];
  ON_SimpleArray<CRhinoObject*> users;
  doc.LookupObject(material, users);
  // Every user of the material is marked so its meshes are sent again. The material's RDK instance
  // id is marked so the flush sends the material itself.
  for (int i = 0; i < users.Count(); ++i)
    if (users[i] != nullptr) m_changeSet->markObjectChanged(*users[i]);
  // Kept for attributesDiffer: an object switched to this index later in the same command still
  // counts as changed.
  m_commandMaterials.insert(materialIndex);
  m_changeSet->markMaterialChanged(RhRdkMaterialInstanceId(doc, material));
}

void ZarvoRhEventWatcher::TextureMappingTableEvent(texture_mapping_event event, const CRhinoTextureMappingTable& table,
                                                   int mappingIndex, const ON_TextureMapping*) {
  CRhinoDoc& doc = table.Document();
  if (!recording(doc)) return;
  ZLOG_INFO("EventType:{}", event);
  if (event != texture_mapping_modified || mappingIndex < 0 || mappingIndex >= table.TextureMappingCount()) return;
  const ON_UUID mappingId = table[mappingIndex].Id();
  ON_SimpleArray<const CRhinoObject*> users;
  CRhinoObjectIterator objects(doc, CRhinoObjectIterator::undeleted_objects, CRhinoObjectIterator::active_objects);
  for (const CRhinoObject* object = objects.First(); object != nullptr; object = objects.Next())
    if (usesMapping(*object, mappingId)) users.Append(object);
  for (int i = 0; i < users.Count(); ++i) m_changeSet->markObjectChanged(*users[i]);
  // Block geometry is not among the document's active objects: its definitions, and those that
  // hold them, are marked so that every reference showing it gets its new coordinates.
  const CRhinoInstanceDefinitionTable& definitions = doc.InstanceDefinitionTable();
  for (int i = 0; i < definitions.InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition* definition = definitions[i];
    if (definition == nullptr || definition->IsDeleted()) continue;
    ON_SimpleArray<const CRhinoObject*> geometry;
    definition->GetObjects(geometry);
    for (int k = 0; k < geometry.Count(); ++k) {
      if (geometry[k] == nullptr || !usesMapping(*geometry[k], mappingId)) continue;
      for (const CRhinoInstanceDefinition* holder : blocksync::withContainers({definition}))
        m_changeSet->markDefinitionModified(*holder);
      // One piece of geometry using the mapping is enough to mark the definition and its holders,
      // so the rest of that definition's geometry is not checked.
      break;
    }
  }
}

// Group edits are only logged. A change of membership reaches the change set through the top-group
// comparison in each member's attribute check.
void ZarvoRhEventWatcher::GroupTableEvent(group_event event, const CRhinoGroupTable& table, int, const ON_Group*) {
  if (!recording(table.Document())) return;
  ZLOG_INFO("EventType: {}", event);
}
