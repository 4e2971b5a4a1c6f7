// The scene exporter of Tide Link, one per session start. Its full export hands the whole
// document to the renderer: one node per object with its meshes and materials, then the block
// definitions once with duplicates for their references, then the send, the wait while the
// renderer is busy and the close of the batch. Between flushes it holds what the incremental
// updates need: the change set the event watcher fills and the idle handler that sends it.
#pragma once

#include <spdlog/details/null_mutex.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZarvoPlugin.h"
#include "common/progressCallback.h"
#include "rhino/sdk.h"
#include "sync/zarvoRhChangeSet.h"
#include "sync/zarvoRhGroupHandler.h"
#include "sync/zarvoRhIdleHandler.h"
#include "sync/zarvoRhInstanceHandler.h"
#include "sync/zarvoRhMaterialExporter.h"
#include "sync/zarvoRhSessionParts.h"

class CRhinoEventWatcher;

// What an event watcher implements to record into the exporter's change set; the exporter hands
// it the set while enabled and null otherwise.
class ZarvoRhChangeRecorder {
 public:
  virtual ~ZarvoRhChangeRecorder() = default;
  virtual void setChangeSet(ZarvoRhChangeSet* changeSet) = 0;
};

class ZarvoRhExporter : public ZarvoRhMaterialExporter, public ZarvoRhSessionExporter {
 public:
  using Progress = RhinoProgressCallbackGeneric<spdlog::details::null_mutex>;

  // Registers the idle handler, neither bound nor enabled yet.
  ZarvoRhExporter(CRhinoEventWatcher* watcher, ZarvoSessionHandle session, CRhinoDoc& document);
  // Unbinds, disables and unregisters the idle handler before deleting it.
  ~ZarvoRhExporter() override;

  // On: a fresh change set for the watcher and the idle flush bound. Off: the change set dropped,
  // the idle flush unbound and the converted materials forgotten.
  void setEnabled(bool on) override;
  bool isEnabled() const override { return m_enabled != 0; }
  // Tide Link on and off: only the idle flush; the change set keeps recording.
  void enableWatching(bool on) override;
  bool isWatching() const override;
  bool hasChanges() const;

  // The whole document, sent and closed. Throws std::runtime_error when a block reference was met
  // whose definition could not be sent ("InstanceReference retained."), and lets the conversion's
  // exceptions through; the batch is closed either way. True when it ran to its end.
  bool exportAll() override;
  // The flush of the recorded changes: changed materials first, then the changed objects, block
  // definitions and groups, then the send. Once the renderer is ready it takes the recorded changes
  // out of the change set, which goes on recording for the next flush; the batch is closed at its
  // end, also when an exception leaves it. A renderer still busy with the last send is waited for
  // behind the busy dialog first. False when the renderer was not ready: the user was told (its
  // message, or the stopped-link line for a status without one), a stop of the session is armed
  // and the change set is kept. False too when a stop was pending or came up while it ran: it then
  // sent nothing more. Nothing to send is success.
  bool exportModification() override;
  // Its two steps, over the changes the flush took.
  void exportMtlModified(const ZarvoRhChangeSet& changes);
  void exportModificationInner_V2(const ZarvoRhChangeSet& changes);

  // One renderer node for one object, named by its id.
  virtual void exportObject(const CRhinoObject& object);
  virtual void exportInstance(const CRhinoInstanceObject& reference);
  // A group as one node; nothing calls it in Tide Link, whose objects are never grouped.
  virtual void exportGroup(const CRhinoGroup& group);

  // The geometry handlers take their document from here, not from the exporter's own.
  CRhinoDoc* activeDocument() const;

  ZarvoRhChangeSet* changeSet() const { return m_changeSet.get(); }
  ZarvoRhIdleHandler* idleHandler() const { return m_idleHandler.get(); }
  ZarvoRhInstanceHandler* instanceHandler() const { return m_instanceHandler.get(); }
  ZarvoRhGroupHandler* groupHandler() const { return m_groupHandler.get(); }
  Progress* progress() const { return m_progress.get(); }
  CRhinoDoc& document() const { return *m_document; }

 private:
  void exportObjects(CRhinoObjectIterator& objects);
  void exportInstanceDefinitions(const CRhinoDoc& document);
  void advance(int count);

  // The working tables of one exportModificationInner_V2 run.
  struct ModificationBatch {
    ZarvoRhChangeSet::IdSet touchedGroups;
    unsigned int documentSerial = 0;
    int counter = 0;
    std::map<int, int> groupMemberCounts;
    std::vector<const CRhinoObject*> definitionGeometry;
    ZarvoRhChangeSet::EntryTable changedReferences;
  };
  void applyObjectChange(ModificationBatch& batch, const ZarvoRhChangeEntry& entry);
  // Advances the meter, which may pump messages; false when the flush must send nothing more.
  bool step(ModificationBatch& batch, int count = 1);
  // The flush's own ask of the renderer's status; false when the flush must not run (a stop is
  // then armed or pending).
  bool rendererReadyForFlush();
  // False once a stop is pending or the document the flush works on is gone.
  static bool flushMayGoOn(unsigned int documentSerial);
  // The geometry handlers and the meter, made here when no full export has made them yet.
  void ensurePassObjects();

  std::unique_ptr<ZarvoRhChangeSet> m_changeSet;
  std::unique_ptr<ZarvoRhIdleHandler> m_idleHandler;
  std::unique_ptr<Progress> m_progress;
  CRhinoEventWatcher* m_watcher;
  int m_enabled = 0;
  std::unique_ptr<ZarvoRhInstanceHandler> m_instanceHandler;
  std::unique_ptr<ZarvoRhGroupHandler> m_groupHandler;
  CRhinoDoc* m_document;

  // Working tables of one full export.
  std::set<const CRhinoInstanceObject*> m_pendingReferences;
  std::map<int, int> m_groupMemberCounts;
  int m_progressCounter = 0;
};

namespace scenesync {
// The info record "<label> Time eplased: <seconds>" for a pass that began then; it carries no
// source location, so the log reads the same whichever pass wrote it.
void logElapsed(const char* label, std::chrono::steady_clock::time_point begin);
// The objects the live link follows and sends: those with custom render meshes or that the host
// can mesh. The one test for both: the full export and the flush give nodes only to these, and the
// event watcher records adds, deletes and undeletes only of these.
bool isMeshy(const CRhinoObject& object);
}  // namespace scenesync
