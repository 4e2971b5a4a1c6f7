// The first session operation after load is special, once per process; this binary holds the one
// test that sees it, so no other test can consume it first.
#include <gtest/gtest.h>

#include "../syncTestSupport.h"
#include "rhino/rhino_command.h"
#include "rhino/rhino_event_watcher.h"
#include "sync/zarvoRhSyncSession.h"

namespace {

class CountingWatcher : public CRhinoEventWatcher {};

}  // namespace

class FirstCommandTest : public sync_test::SyncTest {};

TEST_F(FirstCommandTest, TheFirstOperationOffersTheUpdateInsteadAndTheVersionCommandDoesNotCount) {
  int prompts = 0;
  std::vector<ZarvoUsageEvent> events;
  sessionParts().promptForUpdate = [&] {
    ++prompts;
    return true;
  };
  sessionParts().reportUsage = [&](const ZarvoUsageEvent& event) { events.push_back(event); };
  sessionParts().makeWatcher = [] { return std::make_unique<CountingWatcher>(); };
  // The rule is the session's own; the scene export behind a start plays no part in it.
  sessionParts().makeExporter = nullptr;
  const CRhinoCommandContext context(doc.get());

  ASSERT_EQ(rhino_standin::findCommand(L"ZarvoTidelinkVersion")->RunCommand(context), CRhinoCommand::success);
  EXPECT_EQ(prompts, 0);
  takeCommandLine();

  // The session exists now, with its watcher registered and enabled for its whole life.
  CRhinoEventWatcher* watcher = ZarvoRhSyncSession::instance().watcher();
  ASSERT_NE(watcher, nullptr);
  EXPECT_TRUE(watcher->IsRegistered());
  EXPECT_TRUE(watcher->IsEnabled());

  // The first operation: the prompt, and nothing else.
  ASSERT_EQ(rhino_standin::findCommand(L"ZarvoTidelinkStart")->RunCommand(context), CRhinoCommand::success);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(takeCommandLine(), "");
  EXPECT_TRUE(sync_test::calledFunctions().empty());
  EXPECT_TRUE(win32_standin::shownBoxes().empty());
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(commandState().connected);

  // The next one runs, without asking again.
  ASSERT_EQ(rhino_standin::findCommand(L"ZarvoTidelinkStart")->RunCommand(context), CRhinoCommand::success);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success.\n");
  EXPECT_TRUE(commandState().connected);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "start");

  ASSERT_EQ(rhino_standin::findCommand(L"ZarvoTidelinkStop")->RunCommand(context), CRhinoCommand::success);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(takeCommandLine(), "Zarvo Tidelink: Success\n");
}
