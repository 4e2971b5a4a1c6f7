// The full export ends in the busy wait, whose dialog is a wx window: wx runs here as the
// plug-in's MFC application starts it.

#include <gtest/gtest.h>

#include "win32/win32.h"
#include "windowTestStart.h"

// The module entry of the plug-in's MFC application (linked in with the plug-in's objects).
extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    window_test::startToolkitOrExit([] { return DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr) != FALSE; },
                                    [] { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); });
  }
  void TearDown() override { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace
