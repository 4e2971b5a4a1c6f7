// The support library as the plug-in meets it: loaded by path, functions looked up by name.

#include <dlfcn.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../../platform/common_utils/include/common_utils.h"
#include "standin/trace.h"

using ::testing::ElementsAre;

namespace {

// Tests the built support library the way the plug-in reaches it: each build is opened once by
// path with dlopen and shared by every test, and functions are fetched by exported name. The
// fixture looks up the three functions the tests call and runs DestroyGA first, so each test
// starts from a library that has not been started. It then clears the trace log, so each test's
// expected lines begin at seq 1. kExports lists the eight names every build is checked for; the
// second build must lack only ReportGA.
const char* const kExports[] = {"InitGA", "InitGAWithoutClientID", "ReportGA", "FlushGA",
                                "DestroyGA", "StartTimer", "GetTimerAtNum", "GetTimerAtString"};

// Loaded once and never unloaded, as the plug-in does.
void* load(const std::string& path)
{
    // RTLD_NOW binds every symbol at open time, so an unresolved dependency fails here rather than
    // at a first call; RTLD_LOCAL keeps this build's symbols from resolving symbols in the other
    // build.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // EXPECT rather than ASSERT because gtest's ASSERT cannot return a value; callers assert on
    // the null this returns after a failed open.
    EXPECT_NE(module, nullptr) << ::dlerror();
    return module;
}

void* fullLibrary()
{
    // The function-local static opens the library on first use only, so its internal state carries
    // over between tests unless SetUp resets it.
    static void* module = load(std::string(ZARVO_PLUGIN_DIR) + "/common_utils.so");
    return module;
}

void* libraryWithoutReport()
{
    // A separate build at a different path; its handle is cached the same way and never unloaded.
    static void* module = load(std::string(ZARVO_BINARY_DIR) + "/testdata/common_utils_no_report/common_utils.so");
    return module;
}

template <typename Fn>
Fn lookup(void* module, const char* name)
{
    // Yields null when the name is not exported; the cast from object pointer to function pointer
    // is one POSIX systems support for dlsym results.
    return reinterpret_cast<Fn>(::dlsym(module, name));
}

class CommonUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fullLibrary(), nullptr);
        init_ = lookup<InitGAWithoutClientIDFn>(fullLibrary(), "InitGAWithoutClientID");
        report_ = lookup<ReportGAFn>(fullLibrary(), "ReportGA");
        destroy_ = lookup<DestroyGAFn>(fullLibrary(), "DestroyGA");
        ASSERT_TRUE(init_ && report_ && destroy_);
        // Because the library stays loaded, a start made by an earlier test would otherwise still
        // hold; EventsBeforeTheStartAreDropped depends on this reset.
        destroy_();
        standin::trace::setThreadLabel("ui");
        // Cleared after the destroy call so that call leaves no line behind.
        standin::trace::reset();
    }
    void TearDown() override { standin::trace::reset(); }

    InitGAWithoutClientIDFn init_ = nullptr;
    ReportGAFn report_ = nullptr;
    DestroyGAFn destroy_ = nullptr;
};

TEST_F(CommonUtils, EveryExportIsFoundByName)
{
    for (const char* name : kExports)
        EXPECT_NE(::dlsym(fullLibrary(), name), nullptr) << name;
}

TEST_F(CommonUtils, LibraryWithoutReportLacksOnlyThatExport)
{
    void* module = libraryWithoutReport();
    ASSERT_NE(module, nullptr);
    // Ensures the second path gave a distinct handle, so the checks below look at the second build
    // and not at the full one.
    ASSERT_NE(module, fullLibrary());
    for (const char* name : kExports) {
        if (std::string(name) == "ReportGA")
            EXPECT_EQ(::dlsym(module, name), nullptr);
        else
            EXPECT_NE(::dlsym(module, name), nullptr) << name;
    }
}

TEST_F(CommonUtils, StartAndEventsAreTracedWithPairsInTheOrderGiven)
{
    init_(4, L"Rhino");
    const GaKeyValue pairs[] = {{"cid", "0123"}, {"operation", "first_sync"}, {"duration", "1250"}};
    // Pairs must be traced in array order, and a null array with count 0 is traced as an empty
    // list with no warning.
    report_("S_start", pairs, 3, false);
    report_("S_sync_once", nullptr, 0, false);
    EXPECT_THAT(standin::trace::takeLines(), ElementsAre(
        R"({"seq":1,"lib":"common_utils","fn":"InitGAWithoutClientID","t":"ui","args":{"appId":4,"client":"Rhino"},"ret":0})",
        R"({"seq":2,"lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_start","properties":[["cid","0123"],["operation","first_sync"],["duration","1250"]],"count":3,"flag":false},"ret":0,"out":{"sent":true}})",
        R"({"seq":3,"lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_sync_once","properties":[],"count":0,"flag":false},"ret":0,"out":{"sent":true}})"));
}

TEST_F(CommonUtils, EventsBeforeTheStartAreDropped)
{
    // Without InitGAWithoutClientID, ReportGA returns 1 and the trace records "sent":false; only
    // the last trace line is checked.
    EXPECT_EQ(report_("S_launch", nullptr, 0, false), 1);
    EXPECT_EQ(standin::trace::takeLines().back(),
              R"({"seq":1,"lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_launch","properties":[],"count":0,"flag":false},"ret":1,"out":{"sent":false}})");
}

TEST_F(CommonUtils, MalformedPairsAreReportedNotRead)
{
    init_(4, L"Rhino");
    // A pair whose value is null is traced as JSON null with a warning, and the event is still
    // sent.
    const GaKeyValue pairs[] = {{"key", nullptr}};
    report_("S_x", pairs, 1, false);
    // A null array with a count of 2 is traced as an empty list with a warning, rather than read.
    report_("S_y", nullptr, 2, false);
    const auto lines = standin::trace::takeLines();
    // Three lines: the start, then one for each report.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              R"({"seq":2,"lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_x","properties":[["key",null]],"count":1,"flag":false},"ret":0,"out":{"sent":true},"warn":["pair 0 holds a null text"]})");
    EXPECT_EQ(lines[2],
              R"({"seq":3,"lib":"common_utils","fn":"ReportGA","t":"ui","args":{"event":"S_y","properties":[],"count":2,"flag":false},"ret":0,"out":{"sent":true},"warn":["pairs is null with a count above 0"]})");
}

} // namespace
