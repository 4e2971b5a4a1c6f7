// The start command with the real scene exporter: the scene follows the handshake, and a failed
// export leaves no session behind and tells the user once.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../sync/syncTestSupport.h"
#include "../sync_convert/logCapture.h"
#include "common/zarvoRhTimerUtil.h"
#include "rhino/rhino_command.h"
#include "sync/zarvoBusyDialog.h"
#include "rhino/rhino_document_editor.h"
#include "win32/standin.h"
#include "sync/zarvoRhSyncSession.h"

namespace {

using namespace rhino_standin;

class StartExport : public sync_test::SyncTest {
 protected:
  // A saved document holding a box, made the active one as the host does for the command.
  void makeScene(bool withRetainedReference, bool withView = false) {
    // A local builder: finish() hands the document to the fixture, and the path makes it a saved
    // document.
    DocumentBuilder builder;
    builder.setPathName(sync_test::kDocumentPath);
    if (withView) {
      ViewSpec view;
      view.viewport = makeViewport(true, {1000, -2000, 500}, {0, 0, 0}, ON_3dVector(0, 0, 1), 50, 800, 600);
      builder.setActiveView(view);
    }
    ObjectSpec box;
    box.name = L"Box";
    // Kept to check the node id sent and to move the box later.
    boxId = builder.addObject(box).Id();
    if (withRetainedReference) {
      const int block = builder.addBlock(L"Hidden");
      ObjectSpec part;
      part.name = L"Part";
      builder.addObject(part, block);
      ObjectSpec reference;
      reference.name = L"Orphan";
      reference.geometry = BlockReferenceGeometry{block, ON_Xform::IdentityTransformation};
      builder.addObject(reference);
      // The block is hidden after its reference exists, so the start's export meets a reference to
      // a hidden definition.
      DocumentEditor(builder.document()).modifyBlock(block, [](ON_InstanceDefinition& d) {
        d.SetHiddenModelComponentState(true);
      });
    }
    doc = builder.finish();
    // Made active because the commands and the session work on the active document.
    setActiveDoc(doc.get());
  }
  void TearDown() override {
    // Cleared before the base teardown, so nothing touches the fixture's document while the
    // session is taken down.
    setActiveDoc(nullptr);
    SyncTest::TearDown();
  }
  // Runs the named command on a context built for the current document.
  CRhinoCommand::result run(const wchar_t* command) {
    const CRhinoCommandContext context(doc.get());
    return findCommand(command)->RunCommand(context);
  }

  ON_UUID boxId = ON_nil_uuid;
};

TEST_F(StartExport, TheSceneFollowsTheHandshakeAndIsClosedBeforeTheSessionCountsAsConnected) {
  makeScene(false);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
  EXPECT_TRUE(commandState().connected);

  const auto calls = sync_test::calledFunctions();
  // at() gives the index of the first call with that name, or the list's size if it is missing,
  // which is why DisConnect is also checked to be present.
  const auto at = [&](const std::string& fn) { return std::find(calls.begin(), calls.end(), fn) - calls.begin(); };
  EXPECT_LT(at("ZarvoSetSceneSettings"), at("MaxBeginNode"));
  EXPECT_LT(at("MaxBeginNode"), at("ZarvoSendRaw"));
  EXPECT_LT(at("ZarvoSendRaw"), at("DisConnect"));
  EXPECT_NE(at("DisConnect"), static_cast<long>(calls.size()));
  const auto scene = zarvo::standin::scene(1);
  ASSERT_TRUE(scene.has_value());
  // The renderer got exactly one node, the box, under its id text.
  ASSERT_EQ(scene->nodes.size(), 1u);
  EXPECT_EQ(scene->nodes[0].id, common::wideToUtf8(CRhRdkUuid(boxId).String(36).str()));

  auto* exporter = ZarvoRhSyncSession::instance().exporter();
  ASSERT_NE(exporter, nullptr);
  EXPECT_TRUE(exporter->isEnabled());
  EXPECT_TRUE(exporter->isWatching());
  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  // Stopping disables the exporter.
  EXPECT_FALSE(exporter->isEnabled());
}

TEST_F(StartExport, ARetainedReferenceEndsTheStartWithOneLineAndNoSessionLeft) {
  LogCapture log;
  makeScene(true);
  // The command itself reports success; the failure reaches the user only as one line on the
  // command line.
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);

  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Start failed: InstanceReference retained.\n");
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  const auto scene = zarvo::standin::scene(1);
  ASSERT_TRUE(scene.has_value());
  // The renderer scene is marked destroyed, the session is gone, and the exporter is off and not
  // watching.
  EXPECT_TRUE(scene->destroyed);
  auto* exporter = ZarvoRhSyncSession::instance().exporter();
  ASSERT_NE(exporter, nullptr);
  EXPECT_FALSE(exporter->isEnabled());
  EXPECT_FALSE(exporter->isWatching());
  EXPECT_NE(log.text().find("InstanceReference retained."), std::string::npos) << log.text();
  // The batch was closed before the session went.
  const auto calls = sync_test::calledFunctions();
  const auto disconnect = std::find(calls.begin(), calls.end(), "DisConnect");
  ASSERT_NE(disconnect, calls.end());
  EXPECT_NE(std::find(disconnect, calls.end(), "DestroySession"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "ZarvoSendRaw"), calls.end());

  // The user can fix the document and start again.
  makeScene(false);
  zarvo::standin::reset();
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
  EXPECT_TRUE(commandState().connected);
  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
}

TEST_F(StartExport, StartSendsTheCurrentCameraAfterTheSceneAndViewSyncFollowsTheView) {
  makeScene(false, true);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  const auto lines = sync_test::traceLines();
  const auto calls = sync_test::calledFunctions(lines);
  // After the scene's batch is closed, before the "start" event asks for the version.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"DisConnect", "SendCameraTransformFov", "ZarvoGetRenderVersion"}));
  const auto camera = std::find_if(lines.begin(), lines.end(),
                                   [](const auto& line) { return line.at("fn") == "SendCameraTransformFov"; });
  ASSERT_NE(camera, lines.end());
  // The camera goes to handle 1, the one scene session.
  EXPECT_EQ(camera->at("h"), 1);
  // Millimetres: (y, x, z) of the location in centimetres.
  EXPECT_EQ(camera->at("args").at("camera")[0], -200.0);
  EXPECT_EQ(camera->at("args").at("camera")[1], 100.0);
  EXPECT_EQ(camera->at("args").at("camera")[2], 50.0);
  EXPECT_FALSE(camera->contains("warn"));
  ASSERT_NE(ZarvoRhSyncSession::instance().viewHandler(), nullptr);

  // View sync off: view changes no longer reach the renderer.
  ASSERT_EQ(run(L"ZarvoTidelinkViewSyncOff"), CRhinoCommand::success);
  // Two lines, because the start's "Success." was never taken in this test before the view-sync
  // command added its own.
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\nZarvo Tidelink: Success\n");
  ASSERT_TRUE(DocumentEditor(*doc).setCamera({0, -3000, 500}, {0, 0, 0}));
  // The start's calls were drained above, so any call here would come from the camera move.
  EXPECT_TRUE(sync_test::calledFunctions().empty());

  ASSERT_EQ(run(L"ZarvoTidelinkStop"), CRhinoCommand::success);
  EXPECT_EQ(ZarvoRhSyncSession::instance().viewHandler(), nullptr);
}

TEST_F(StartExport, SendModelFlushesTheEditsAndSaysSuccessOnlyWhenTheRendererTookThem) {
  makeScene(false);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  // Both are drained so only the send-model calls are checked.
  takeCommandLine();
  sync_test::traceLines();
  ASSERT_NE(DocumentEditor(*doc).moveObject(boxId, ON_3dVector(1, 0, 0)), nullptr);
  ASSERT_EQ(run(L"ZarvoTidelinkSendModel"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
  auto calls = sync_test::calledFunctions();
  // Moving the box makes the flush delete its node before sending again.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "MaxDeleteNode"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ZarvoSendRaw"), calls.end());

  // The renderer is gone: its message, no success, and the session stops at the next timer.
  configure(R"({"returns": {"ZarvoProcessedSyncConnect": [2]}})");
  ASSERT_NE(DocumentEditor(*doc).moveObject(boxId, ON_3dVector(1, 0, 0)), nullptr);
  ASSERT_EQ(run(L"ZarvoTidelinkSendModel"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "");
  // One message box and no command-line text. The session is still connected until the next timer,
  // which PumpMessage runs.
  ASSERT_EQ(win32_standin::shownBoxes().size(), 1u);
  EXPECT_TRUE(commandState().connected);
  RhinoApp().PumpMessage();
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
}

TEST_F(StartExport, ClosingTheDocumentStopsTheSession) {
  makeScene(false);
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  ASSERT_TRUE(commandState().connected);
  // Closing the document stops the session, drops it and disables the exporter, with no command
  // needed.
  DocumentEditor(*doc).closeDocument();
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  EXPECT_FALSE(ZarvoRhSyncSession::instance().exporter()->isEnabled());
}

TEST_F(StartExport, ADocumentClosedWhileTheExportWaitsForTheRendererStopsTheSessionAfterTheExport) {
  makeScene(false);
  // Ready at the start's own ask, then busy once the scene is sent.
  configure(R"({"returns": {"ZarvoProcessedSyncConnect": [0, 10, 0]}})");
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  // Whatever reports WorkerBusy is held until the document has been closed. The close is queued as
  // a timer when the dialog shows, so it runs while the export is still waiting.
  busy_wait::setObserver([&](busy_wait::Point point) {
    if (point == busy_wait::Point::WorkerBusy) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return closed; });
    } else if (point == busy_wait::Point::ShowingDialog) {
      ZarvoRhTimerUtil::runLater(0, [&] {
        DocumentEditor(*doc).closeDocument();
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
      });
    }
  });
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  // Cleared right after, because the observer captures this test's locals by reference.
  busy_wait::setObserver(nullptr);
  EXPECT_TRUE(closed);
  // The stop is reported once the export ends, not when the document closes.
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: The session was stopped while the scene was being sent.\n");
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  // The batch was closed before the renderer session went.
  const auto calls = sync_test::calledFunctions();
  const auto disconnect = std::find(calls.begin(), calls.end(), "DisConnect");
  ASSERT_NE(disconnect, calls.end());
  const auto destroyed = std::find(calls.begin(), calls.end(), "DestroySession");
  EXPECT_LT(disconnect - calls.begin(), destroyed - calls.begin());
  // After DestroySession the renderer is not polled again.
  EXPECT_EQ(std::find(destroyed, calls.end(), "ZarvoProcessedSyncConnect"), calls.end());
}

TEST_F(StartExport, ADocumentClosedWhileTheHandshakePumpsEndsTheStartWithoutAnotherRendererCall) {
  makeScene(false);
  // Due at once: the launch meter's first pump closes the document.
  ZarvoRhTimerUtil::runLater(0, [&] { DocumentEditor(*doc).closeDocument(); });
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: The session was stopped while connecting to the renderer.\n");
  EXPECT_FALSE(commandState().connected);
  EXPECT_EQ(ZarvoRhSyncSession::instance().session(), nullptr);
  const auto lines = sync_test::traceLines();
  // No call in the trace carries a "warn" field.
  for (const auto& line : lines) EXPECT_FALSE(line.contains("warn")) << line.dump();
  // The launch, then the stop; the session is asked nothing else.
  EXPECT_EQ(sync_test::calledFunctions(lines),
            (std::vector<std::string>{"SetSyncMode", "CreateSession", "StartLinkZarvoRender", "ZarvoGetRenderVersion",
                                      "DestroySession", "ZarvoGetRenderVersion"}));
}

TEST_F(StartExport, ARendererThatOpensNoSessionEndsTheStartBeforeAnyCallOnIt) {
  makeScene(false);
  // CreateSession returning 0 means no session was opened.
  configure(R"({"returns": {"CreateSession": [0]}})");
  ASSERT_EQ(run(L"ZarvoTidelinkStart"), CRhinoCommand::success);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: The renderer could not open a session.\n");
  EXPECT_FALSE(commandState().connected);
  const auto lines = sync_test::traceLines();
  for (const auto& line : lines) EXPECT_FALSE(line.contains("warn")) << line.dump();
  // Only the mode is set and the session asked for, and nothing is called on a session that does
  // not exist.
  EXPECT_EQ(sync_test::calledFunctions(lines), (std::vector<std::string>{"SetSyncMode", "CreateSession"}));
}

}  // namespace
