/*
 * Sends the document to the renderer session as mesh nodes, either all at once (exportAll) or as
 * the changes the event watcher recorded since the last flush (exportModification, run from the
 * idle handler). Enabling creates a change set and hands it to the recording watcher, and binds
 * the idle handler to this exporter. Disabling and destruction detach both before the set is
 * freed. A flush checks the renderer is ready, takes the recorded changes, sends changed
 * materials, deletes and re-sends changed objects, resends affected block definitions and
 * references, rebuilds groups, and ends with the raw send. After each step that can pump messages
 * it checks again that no stop is pending and that the document still exists.
 */
#include "sync/zarvoRhExporter.h"

#include <stdexcept>
#include <utility>

#include "common/zarvoCommon.h"
#include "common/zarvoLog.h"
#include "common/zarvoRhVisitor.h"
#include "common/zarvoScopeGuard.h"
#include "plugin/zarvoPlugInExports.h"
#include "sync/zarvoClient.h"
#include "sync/zarvoRhTidelinkStop.h"

namespace {

// Chosen once, when the library loads.
const wchar_t* const kProcessingMaterialText =
    GetSystemDefaultLangID() == 2052 ? L"\u5904\u7406\u6750\u8d28 ..." : L"Processing material ...";

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Objects in the model, locked ones included, of the active and of linked reference models.
constexpr unsigned int kExportedStates = CRhinoObjectIterator::normal_or_locked_objects;
constexpr unsigned int kExportedCategories = CRhinoObjectIterator::active_and_reference_objects;

}  // namespace

using scenesync::isMeshy;

namespace scenesync {

// True when the object supplies custom render meshes or can be meshed. The watcher and both export
// paths use this same test to decide what gets a node.
bool isMeshy(const CRhinoObject& object) {
  return object.HasCustomRenderMeshes(ON::any_mesh, nullptr, nullptr, nullptr, nullptr) ||
         object.IsMeshable(ON::any_mesh);
}

void logElapsed(const char* label, std::chrono::steady_clock::time_point begin) {
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  // Elapsed time in seconds from its nanosecond count. For example, 1,500,000,000 ns logs as 1.5.
  const double seconds = static_cast<double>(std::chrono::nanoseconds(elapsed).count()) / 1e9;
  if (auto* logger = spdlog::default_logger_raw(); logger != nullptr)
    logger->log(spdlog::source_loc{}, spdlog::level::info, "{} Time eplased: {}", label, seconds);
}

}  // namespace scenesync

ZarvoRhExporter::ZarvoRhExporter(CRhinoEventWatcher* watcher, ZarvoSessionHandle session, CRhinoDoc& document)
    : ZarvoRhMaterialExporter(session), m_watcher(watcher), m_document(&document) {
  // The idle handler is registered at once under the plug-in's id. setEnabled or enableWatching
  // later binds it to this exporter.
  m_idleHandler = std::make_unique<ZarvoRhIdleHandler>(ON_UuidFromString(RhinoPlugInId()));
  m_idleHandler->Register();
}

ZarvoRhExporter::~ZarvoRhExporter() {
  // The host must never call a handler that is gone, or one bound to an exporter that is gone.
  if (m_idleHandler) {
    m_idleHandler->setExporter(nullptr);
    m_idleHandler->Enable(false);
    m_idleHandler->Unregister();
  }
  // When this exporter owns a set, the watcher's pointer to it is cleared before the set is freed,
  // so the watcher never marks into freed memory.
  if (auto* recorder = dynamic_cast<ZarvoRhChangeRecorder*>(m_watcher); recorder != nullptr && m_changeSet)
    recorder->setChangeSet(nullptr);
  m_changeSet.reset();
  forgetConvertedMaterials();
  skippedMaterials().clear();
  m_groupHandler.reset();
  m_instanceHandler.reset();
  setObjectHandler(nullptr);
  m_progress.reset();
  m_idleHandler.reset();
}

void ZarvoRhExporter::setEnabled(bool on) {
  auto* recorder = dynamic_cast<ZarvoRhChangeRecorder*>(m_watcher);
  if (on) {
    // A fresh empty set on every enable. Edits made while disabled are not recorded, and any
    // previous set is replaced.
    m_changeSet = std::make_unique<ZarvoRhChangeSet>();
    if (recorder != nullptr) recorder->setChangeSet(m_changeSet.get());
    m_idleHandler->setExporter(this);
    m_idleHandler->Enable(true);
    m_enabled = 1;
  } else {
    // Same order as the destructor: the watcher and the idle handler lose their pointers before
    // the set is freed.
    if (recorder != nullptr) recorder->setChangeSet(nullptr);
    if (m_idleHandler) {
      m_idleHandler->setExporter(nullptr);
      m_idleHandler->Enable(false);
    }
    m_changeSet.reset();
    forgetConvertedMaterials();
    m_enabled = 0;
  }
  setMultipleMappingChannels(false);
}

// Unlike setEnabled, this only binds or unbinds the idle handler. The change set and the watcher's
// recording are left as they are.
void ZarvoRhExporter::enableWatching(bool on) {
  if (on) {
    m_idleHandler->setExporter(this);
    m_idleHandler->Enable(true);
  } else if (m_idleHandler) {
    m_idleHandler->setExporter(nullptr);
    m_idleHandler->Enable(false);
  }
}

bool ZarvoRhExporter::isWatching() const {
  return m_idleHandler && m_idleHandler->IsRegistered() && m_idleHandler->IsEnabled();
}

bool ZarvoRhExporter::hasChanges() const {
  return m_changeSet && (m_changeSet->hasGeometryChanges() || m_changeSet->hasMaterialChanges());
}

CRhinoDoc* ZarvoRhExporter::activeDocument() const { return RhinoApp().ActiveDoc(); }

bool ZarvoRhExporter::exportModification() {
  // With no set, or an empty one, the flush reports success without touching the renderer.
  if (!m_changeSet || (!m_changeSet->hasMaterialChanges() && !m_changeSet->hasGeometryChanges())) return true;
  // The session is about to stop: the renderer gets nothing more, and the stop drops the changes.
  if (tidelink::stopPending()) return false;
  // Outermost, so that a stop asked for while the meter or a message box pumps runs after the
  // exit actions below, never while the change set and the renderer session are in use.
  const tidelink::WorkScope work;
  // When the renderer is not ready the changes stay in the set, because take has not run yet.
  if (!rendererReadyForFlush()) return false;
  // What this flush sends, taken as it starts: its meters pump messages, and an edit the watcher
  // records meanwhile stays in the change set for the next flush instead of going with this one's
  // end. Dropped at the end whatever was sent of it.
  const ZarvoRhChangeSet changes = m_changeSet->take();
  // Every flush that gets this far ends by disconnecting the session and forgetting skipped
  // materials, whatever path it leaves by.
  const ZarvoScopeGuard endModificationGuard([this] {
    DisConnect(session());
    skippedMaterials().clear();
  });
  const auto begin = std::chrono::steady_clock::now();
  const ZarvoScopeGuard timeExportModificationGuard([begin] { scenesync::logElapsed("ExportModification", begin); });

  const CRhinoDoc* document = activeDocument();
  // The document is kept as its runtime serial number. flushMayGoOn looks it up again after each
  // message pump instead of trusting a pointer.
  const unsigned int documentSerial = document != nullptr ? document->RuntimeSerialNumber() : 0;
  ensurePassObjects();
  // Materials are sent before geometry. Geometry is sent only if the material pass left the flush
  // able to go on.
  if (changes.hasMaterialChanges()) exportMtlModified(changes);
  if (changes.hasGeometryChanges() && flushMayGoOn(documentSerial)) exportModificationInner_V2(changes);
  // A stop asked for while the meter pumped ended the flush early; it runs as the flush returns.
  return flushMayGoOn(documentSerial);
}

bool ZarvoRhExporter::rendererReadyForFlush() {
  // After a busy wait the status is asked again. Busy then Ready goes on. Busy then anything else,
  // or a first status other than Busy or Ready, is told to the user and schedules a stop.
  int status = ZarvoProcessedSyncConnect(session());
  if (status == ZarvoRenderBusyProcessing) {
    // Busy with what it was sent last (a send model right after another send): waited for as the
    // idle time waits, instead of ending the session over a renderer that is only working.
    ZarvoClient::waitWhileRendererBusy(session());
    // A stop asked for during the wait (the document closed, the user's stop) wins over the flush.
    if (tidelink::stopPending()) return false;
    status = ZarvoProcessedSyncConnect(session());
  }
  if (status == ZarvoRenderReady) return true;
  tidelink::tellOfStatus(status);
  tidelink::scheduleTidelinkStop();
  return false;
}

bool ZarvoRhExporter::flushMayGoOn(unsigned int documentSerial) {
  // The meter pumps messages: the document may have closed (its stop now waits for the flush) or
  // even gone, and every pointer into it with it.
  return !tidelink::stopPending() && CRhinoDoc::FromRuntimeSerialNumber(documentSerial) != nullptr;
}

void ZarvoRhExporter::ensurePassObjects() {
  // Each handler is created only if absent, so a flush after exportAll keeps the handlers, and
  // their state, that exportAll built.
  if (!m_instanceHandler) m_instanceHandler = std::make_unique<ZarvoRhInstanceHandlerPreTransformMeshSync>(*this);
  if (!m_groupHandler) m_groupHandler = std::make_unique<ZarvoRhGroupHandlerNull>(*this);
  if (!m_progress) m_progress = std::make_unique<Progress>(*m_document);
}

void ZarvoRhExporter::exportMtlModified(const ZarvoRhChangeSet& changes) {
  const auto begin = std::chrono::steady_clock::now();
  const ZarvoScopeGuard timeMtlModifiedGuard([begin] { scenesync::logElapsed("exportMtlModified", begin); });
  const CRhinoDoc* document = RhinoApp().ActiveDoc();
  const unsigned int documentSerial = document != nullptr ? document->RuntimeSerialNumber() : 0;
  const CRhRdkDocument* rdk = document != nullptr ? CRhRdkDocument::Get(*document) : nullptr;
  const ZarvoRhChangeSet::IdSet& ids = changes.materials();
  // The meter counts materials one step per id: three changed materials, for example, read 1, 2
  // and 3.
  m_progress->start(0, ids.size(), kProcessingMaterialText);
  const ZarvoScopeGuard finishMaterialProgressGuard([this] { m_progress->finish(); });
  int counter = 0;
  for (const ON_UUID& id : ids) {
    // Checked both before and after the meter step, because setting progress pumps messages that
    // can close the document or ask for a stop. Returning leaves the guard to finish the meter.
    if (!flushMayGoOn(documentSerial)) return;
    m_progress->setProgress(static_cast<std::uint64_t>(++counter));
    if (!flushMayGoOn(documentSerial)) return;
    // The RDK document was fetched before the loop, and is used only after the serial check has
    // confirmed the document still exists.
    const CRhRdkContent* content = rdk != nullptr ? rdk->Contents().Find(id, false) : nullptr;
    // A material that is gone has nothing left to send.
    if (const auto* material = dynamic_cast<const CRhRdkMaterial*>(content)) exportMaterial(*material);
  }
}

bool ZarvoRhExporter::step(ModificationBatch& batch, int count) {
  // The counter accumulates over the whole geometry pass, so the meter covers objects, references
  // and group members together.
  batch.counter += count;
  m_progress->setProgress(static_cast<std::uint64_t>(batch.counter));
  return flushMayGoOn(batch.documentSerial);
}

void ZarvoRhExporter::exportModificationInner_V2(const ZarvoRhChangeSet& changes) {
  const auto begin = std::chrono::steady_clock::now();
  const ZarvoScopeGuard timeInnerV2Guard([begin] { scenesync::logElapsed("exportModificationInner_V2", begin); });
  const ZarvoRhChangeSet::EntryTable& objects = changes.objects();
  const ZarvoRhChangeSet::EntryTable& definitions = changes.definitions();
  ModificationBatch batch;
  m_progress->start(0, objects.size(), L"Exporting mesh.");
  // Cleared both before and after the pass. The record of definitions already sent starts empty
  // for this flush and leaves nothing for the next one.
  m_instanceHandler->clearExportedDefinitions();
  const ZarvoScopeGuard finishMeshProgressGuard([this] {
    m_progress->finish();
    m_instanceHandler->clearExportedDefinitions();
  });

  CRhinoDoc* document = activeDocument();
  // Without an active document the taken changes are lost, since they were already removed from
  // the set.
  if (document == nullptr) {
    ZLOG_WARN("no active document: the recorded changes are dropped");
    return;
  }
  batch.documentSerial = document->RuntimeSerialNumber();
  // First pass, in id-byte order. It collects block geometry, changed references, touched groups
  // and group member counts into the batch for the later passes.
  for (const auto& [id, entry] : objects) {
    if (!flushMayGoOn(batch.documentSerial)) return;
    applyObjectChange(batch, entry);
  }
  if (!flushMayGoOn(batch.documentSerial)) return;

  // Definitions that hold changed block geometry are joined by the definitions marked directly,
  // provided the table yields one for their id.
  std::vector<const CRhinoInstanceDefinition*> affected =
      blocksync::definitionsUsingObjects(*document, batch.definitionGeometry);
  const CRhinoInstanceDefinitionTable& table = document->InstanceDefinitionTable();
  for (const auto& [id, entry] : definitions)
    if (const CRhinoInstanceDefinition* definition = table[document->FindInstanceDefinition(id, true)])
      affected.push_back(definition);
  const auto ids = blocksync::addContainingDefinitions(affected);
  // The widened ids are re-sent only when the instance handler is the pre-transform kind. Any
  // other kind skips both steps.
  if (auto* handler = dynamic_cast<ZarvoRhInstanceHandlerPreTransformMeshSync*>(m_instanceHandler.get())) {
    handler->reexportDefinitions(ids);
    handler->forgetDefinitions(affected, ids);
  }

  // Each changed reference loses its node. If it is still a placed reference it is exported again,
  // using the definitions just re-sent.
  for (const auto& [id, entry] : batch.changedReferences) {
    if (!step(batch)) return;
    const std::wstring node = blocksync::nodeId(id);
    const auto* reference = CRhinoInstanceObject::Cast(CRhinoObject::FromId(batch.documentSerial, id));
    MaxDeleteNode(session(), node.c_str());
    if (reference != nullptr && blocksync::isPlacedReference(*reference)) exportInstance(*reference);
  }

  // Nodes of groups that lost members are deleted, and groups with counted members are rebuilt.
  // Each member advances the meter.
  m_groupHandler->deleteRemovedGroups(batch.touchedGroups, batch.groupMemberCounts);
  m_groupHandler->reexportGroups(batch.groupMemberCounts, [this, &batch](int count) { step(batch, count); });

  if (!flushMayGoOn(batch.documentSerial)) return;
  ZarvoSendRaw(session());
}

void ZarvoRhExporter::applyObjectChange(ModificationBatch& batch, const ZarvoRhChangeEntry& entry) {
  // The object is dropped from the group-membership record, and its group is noted so the group
  // pass can rebuild or delete that group.
  auto& membership = m_groupHandler->membership();
  if (const auto found = membership.find(entry.id); found != membership.end()) {
    batch.touchedGroups.insert(found->second);
    membership.erase(found);
  }
  const std::wstring node = blocksync::nodeId(entry.id);
  const CRhinoObject* object = CRhinoObject::FromId(batch.documentSerial, entry.id);
  // Whatever the object has become, its old node goes first.
  if (object == nullptr || !isMeshy(*object)) {
    if (!step(batch)) return;
    MaxDeleteNode(session(), node.c_str());
    return;
  }
  // A grouped object is counted toward its group instead of getting its own node, and takes no
  // meter step here.
  if (const int group = m_groupHandler->groupOf(*object); group != -1) {
    ++batch.groupMemberCounts[group];
    MaxDeleteNode(session(), node.c_str());
    return;
  }
  if (!scene::isShown(*object) || object->IsDeleted()) {
    if (!step(batch)) return;
    MaxDeleteNode(session(), node.c_str());
    return;
  }
  if (object->IsInstanceDefinitionGeometry()) {
    if (!step(batch)) return;
    MaxDeleteNode(session(), node.c_str());
    // Block geometry gets no node of its own. It is kept so that the definitions using it are sent
    // again.
    batch.definitionGeometry.push_back(object);
    return;
  }
  // The type recorded at the first mark decides this, not the object's current type.
  if (entry.objectType == ON::instance_reference) {
    // Placed again by the reference pass, after the definitions it may use were sent again.
    batch.changedReferences.emplace(entry.id, entry);
    return;
  }
  MaxDeleteNode(session(), node.c_str());
  exportObject(*object);
}

void ZarvoRhExporter::advance(int count) {
  m_progressCounter += count;
  m_progress->setProgress(static_cast<std::uint64_t>(m_progressCounter));
}

// Builds fresh handlers and counters, counts the exported objects for the meter, then sends
// objects, definitions with their references, and groups. It waits while the renderer is busy
// before reporting success.
bool ZarvoRhExporter::exportAll() {
  const ZarvoSessionHandle renderer = session();
  // On any exit, including the throws below, the guards run in reverse order of creation: the
  // meter is finished, skipped materials are cleared, the time is logged, and the session is
  // disconnected last.
  const ZarvoScopeGuard disconnectGuard([renderer] { DisConnect(renderer); });
  const auto begin = std::chrono::steady_clock::now();
  const ZarvoScopeGuard timeExportAllGuard([begin] { scenesync::logElapsed("ExportAll", begin); });
  const ZarvoScopeGuard clearSkippedMaterialsGuard([this] { skippedMaterials().clear(); });

  setObjectHandler(std::make_unique<ZarvoRhObjectHandlerMeshSync>(*this));
  m_instanceHandler = std::make_unique<ZarvoRhInstanceHandlerPreTransformMeshSync>(*this);
  m_groupHandler = std::make_unique<ZarvoRhGroupHandlerNull>(*this);
  m_progress = std::make_unique<Progress>(*m_document);
  m_pendingReferences.clear();
  m_groupMemberCounts.clear();
  m_progressCounter = 0;

  CRhinoDoc* document = activeDocument();
  if (document == nullptr) throw std::runtime_error("No active document.");
  CRhinoObjectIterator objects(*document, kExportedStates, kExportedCategories);
  std::uint64_t objectCount = 0;
  // This walk only counts objects, so the meter's end is known. exportObjects walks the same
  // iterator again from First.
  for (CRhinoObject* object = objects.First(); object != nullptr; object = objects.Next()) ++objectCount;

  m_progress->start(0, objectCount, L"Exporting mesh.");
  m_instanceHandler->clearExportedDefinitions();
  const ZarvoScopeGuard finishMeshProgressGuard([this] {
    m_progress->finish();
    m_instanceHandler->clearExportedDefinitions();
  });

  exportObjects(objects);
  exportInstanceDefinitions(*document);
  // Every reference set aside by exportObjects must be cleared by the definition pass. A reference
  // whose definition that pass skipped as hidden or deleted stays, and the export throws.
  if (!m_pendingReferences.empty()) {
    m_pendingReferences.clear();
    throw std::runtime_error("InstanceReference retained.");
  }

  // Group members were counted, not advanced, in exportObjects. Each group advances the meter by
  // its member count as it is sent.
  for (const auto& [index, members] : m_groupMemberCounts) {
    advance(members);
    if (const CRhinoGroup* group = document->GroupTable()[index]) m_groupHandler->exportGroup(*group);
  }
  m_groupMemberCounts.clear();

  ZarvoSendRaw(renderer);
  // The full export returns only once the renderer is no longer busy with it.
  ZarvoClient::waitWhileRendererBusy(renderer);
  return true;
}

void ZarvoRhExporter::exportObjects(CRhinoObjectIterator& objects) {
  const CRhinoDoc* document = activeDocument();
  for (CRhinoObject* object = objects.First(); object != nullptr; object = objects.Next()) {
    if (!isMeshy(*object)) {
      advance(1);
      continue;
    }
    // A negative group means no group. References wait for the definition pass, which advances the
    // meter for them. Other objects advance here whether they are shown or not.
    const int group = m_groupHandler->groupOf(*object);
    if (group < 0) {
      if (object->ObjectType() == ON::instance_reference) {
        // Counted and sent by the definition pass.
        m_pendingReferences.insert(CRhinoInstanceObject::Cast(object));
        continue;
      }
      // What the document hides is not sent: a flush that meets the object deletes its node, so
      // sending it here would make the renderer's picture depend on the edit history.
      if (scene::isShown(*object)) exportObject(*object);
      advance(1);
      continue;
    }
    const CRhinoGroup* found = document != nullptr ? document->GroupTable()[group] : nullptr;
    // Members of a live, shown group are counted for the group pass. Members of a deleted or
    // hidden group get no node and only advance the meter.
    if (found != nullptr && !found->IsDeleted() && !found->IsHidden()) {
      ++m_groupMemberCounts[group];
    } else {
      advance(1);
    }
  }
}

void ZarvoRhExporter::exportInstanceDefinitions(const CRhinoDoc& document) {
  const CRhinoInstanceDefinitionTable& table = document.InstanceDefinitionTable();
  for (int i = 0; i < table.InstanceDefinitionCount(); ++i) {
    const CRhinoInstanceDefinition* definition = table[i];
    if (definition == nullptr || definition->IsHidden() || definition->IsDeleted()) continue;
    ON_SimpleArray<const CRhinoInstanceObject*> references;
    definition->GetReferences(references, 0);
    // Every reference of the definition advances the meter here, placed or not.
    advance(references.Count());

    int firstPlaced = 0;
    // References before the first placed one are cleared from the pending set. A definition with
    // no placed reference is never sent, and its references only leave the pending set.
    for (; firstPlaced < references.Count(); ++firstPlaced) {
      if (blocksync::isPlacedReference(*references[firstPlaced])) break;
      m_pendingReferences.erase(references[firstPlaced]);
    }
    if (firstPlaced == references.Count()) continue;

    // The definition is sent once, then each placed reference is exported. Every reference is
    // cleared from the pending set.
    m_instanceHandler->exportInstanceDefinition(*definition);
    for (int r = 0; r < references.Count(); ++r) {
      const CRhinoInstanceObject* reference = references[r];
      if (blocksync::isPlacedReference(*reference)) exportInstance(*reference);
      m_pendingReferences.erase(reference);
    }
  }
}

void ZarvoRhExporter::exportObject(const CRhinoObject& object) {
  const ZarvoSessionHandle renderer = session();
  const std::wstring id = blocksync::nodeId(object.Id());
  // Each object becomes one node named after its id, begun with the identity matrix, holding every
  // mesh the visitor finds.
  MaxBeginNode(renderer, id.c_str(), kIdentity, true);
  ZarvoRhVisitor visitor(ON::render_mesh, activeDocument());
  visitor.setMeshCallback([this](const CRhinoObject& owner, const ON_Mesh& mesh, const CRhRdkMaterial* material,
                                 const ON_Xform& xform) {
    // The mesh is copied before conversion, so the object's own mesh stays untouched. A mesh with
    // no triangles after conversion is skipped.
    ON_Mesh triangles(mesh);
    triangles.ConvertQuadsToTriangles();
    if (triangles.TriangleCount() != 0) exportTransformedMesh(owner, triangles, material, xform);
  });
  visitor.visitObject(object);
  MaxEndNode(renderer);
}

void ZarvoRhExporter::exportInstance(const CRhinoInstanceObject& reference) {
  // Does nothing until a flush or exportAll has created the instance handler.
  if (m_instanceHandler) m_instanceHandler->exportInstance(reference);
}

void ZarvoRhExporter::exportGroup(const CRhinoGroup& group) {
  ON_SimpleArray<const CRhinoObject*> members;
  group.Members(members);
  ON_SimpleArray<const CRhinoObject*> shown;
  for (int i = 0; i < members.Count(); ++i) {
    const CRhinoObject* member = members[i];
    // Only live, shown members go into the group node, and the group node is sent even when no
    // member is left.
    if (member != nullptr && !member->IsDeleted() && scene::isShown(*member)) shown.Append(member);
  }
  groupsync::sendGroupNode(*this, group, shown);
}
