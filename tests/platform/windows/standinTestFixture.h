// A fixture for tests of the Windows stand-in: captures the "[message]" lines, starts with empty
// answer queues and records, and drives timers from a clock the test advances.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "win32/win32.h"

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32_standin::clearQueuedAnswers();
    win32_standin::clearShownBoxes();
    win32_standin::clearShellExecuteLog();
    win32_standin::setMessageSink([this](std::string_view line) { lines.emplace_back(line); });
    win32_standin::setClock([this] { return clock; });
  }
  void TearDown() override {
    win32_standin::setMessageSink(nullptr);
    win32_standin::setClock(nullptr);
    win32_standin::setShellOpener(nullptr);
    win32_standin::clearQueuedAnswers();
  }
  void advance(int ms) { clock += std::chrono::milliseconds(ms); }

  std::vector<std::string> lines;
  std::chrono::milliseconds clock{100000};
};
