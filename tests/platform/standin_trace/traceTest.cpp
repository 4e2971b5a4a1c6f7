/*
 * Checks the call trace recorder. Each recorded Event becomes one JSON line with its fields in a
 * fixed order and a seq number, and identical consecutive calls fold into one line with a repeat
 * count. Lines go to an in-memory sink drained by takeLines, and optionally to a file. The file
 * tests cover concurrent threads, another writer appending behind a fold, a process dying
 * mid-fold, several processes folding into one file, and a sink named by an environment variable
 * in a re-executed child. Tests call reset and set the ui label so seq and thread labels start the
 * same way.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "standin/trace.h"
#include "testFolder.h"

namespace trace = standin::trace;
using ::testing::ElementsAre;

namespace {

// Builds the smallest event, with library, function and return value and no args, so equal calls
// fold.
trace::Event call(const char* fn, long long ret = 0)
{
    trace::Event e;
    e.lib = "ZarvoPlugin";
    e.fn = fn;
    e.returns(ret);
    return e;
}

// Reads the file fresh each time, so the result shows what is in the file at that moment.
std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The label is set before reset, and reset forgets only automatic labels, so ui survives
        // it.
        trace::setThreadLabel("ui");
        trace::reset();
        folder_ = test_support::privateTempFolder("standin-trace");
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // The file sink is closed before the folder holding its file is removed.
        trace::closeFileSink();
        trace::reset();
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(TraceTest, LineHoldsEveryFieldInTheFixedOrder)
{
    trace::Event e;
    e.lib = "ZarvoPlugin";
    e.fn = "SaveToFile";
    e.session = 2;
    e.args.text("path", "/tmp/p/1.zarvoMesh");
    e.returns(1);
    e.out.boolean("written", false);
    e.warnings = {"SaveToFile before ExportEnd", "second"};
    trace::record(e);

    trace::Event thrown;
    thrown.lib = "common_utils";
    thrown.fn = "ReportGA";
    thrown.returns(0);
    // The thrown event's line has no ret even though returns(0) was set; exc takes its place.
    thrown.threw("nonstd", "pipe \"closed\"");
    trace::record(thrown);

    EXPECT_THAT(trace::takeLines(),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"SaveToFile","t":"ui","h":2,"args":{"path":"/tmp/p/1.zarvoMesh"},"ret":1,"out":{"written":false},"warn":["SaveToFile before ExportEnd","second"]})",
                            R"({"seq":2,"lib":"common_utils","fn":"ReportGA","t":"ui","exc":{"type":"nonstd","what":"pipe \"closed\""}})"));
}

TEST_F(TraceTest, IdenticalConsecutiveCallsFoldIntoOneLine)
{
    // Four identical calls with ret 10 fold into one line, and the changed ret ends the fold. seq
    // counts lines, not calls, so seven calls end at seq 3.
    for (int i = 0; i < 4; ++i)
        trace::record(call("ZarvoProcessedSyncConnect", 10));
    trace::record(call("ZarvoProcessedSyncConnect", 0));
    trace::record(call("DisConnect"));
    trace::record(call("DisConnect"));

    EXPECT_THAT(trace::takeLines(),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":4})",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":0})",
                            R"({"seq":3,"lib":"ZarvoPlugin","fn":"DisConnect","t":"ui","ret":0,"repeat":2})"));
}

TEST_F(TraceTest, TakingLinesEndsTheFoldInProgress)
{
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    // The drained fold counts as one line; the next identical call cannot join it and starts seq
    // 2.
    EXPECT_EQ(trace::takeLines().size(), 1u);
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    EXPECT_THAT(trace::takeLines(),
                ElementsAre(R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10})"));
    // A second take with nothing new recorded returns empty.
    EXPECT_TRUE(trace::takeLines().empty());
}

TEST_F(TraceTest, ThreadsAreLabelledInFirstSeenOrderAndResetForgetsOnlyAutomaticLabels)
{
    // Each call spawns a fresh thread, so every fn comes from a thread the trace has not seen
    // before.
    auto fromThread = [](const char* fn) { std::thread([fn] { trace::record(call(fn)); }).join(); };
    fromThread("A");
    trace::record(call("B"));
    fromThread("C");
    auto labels = [](const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const auto& line : lines)
            result.push_back(nlohmann::json::parse(line).at("t"));
        return result;
    };
    // Unlabelled threads get t2 and t3 in the order they first record.
    EXPECT_THAT(labels(trace::takeLines()), ElementsAre("t2", "ui", "t3"));

    // After reset the automatic numbering starts again at t2 while ui survives, and seq starts
    // again at 1.
    trace::reset();
    fromThread("D");
    trace::record(call("E"));
    const auto lines = trace::takeLines();
    EXPECT_THAT(labels(lines), ElementsAre("t2", "ui"));
    EXPECT_EQ(nlohmann::json::parse(lines.front()).at("seq"), 1);
}

TEST_F(TraceTest, FileSinkAppendsWholeLinesFromManyThreads)
{
    const auto path = folder_ / "trace.jsonl";
    { std::ofstream(path) << "earlier line\n"; }
    // The existing line must survive, because the sink appends.
    ASSERT_TRUE(trace::openFileSink(path.string()));

    constexpr int kThreads = 4;
    constexpr int kCalls = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kCalls; ++i) {
                trace::Event e = call("MaxDeleteNode");
                // Thread and index in args make every event distinct, so nothing folds and 4 x 250
                // = 1000 lines are expected.
                e.args.integer("thread", t).integer("i", i);
                trace::record(e);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Flush so that every line is on disk before the file is read.
    trace::flush();

    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 1u + kThreads * kCalls);
    EXPECT_EQ(lines.front(), "earlier line");
    std::set<long long> seqs;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto parsed = nlohmann::json::parse(lines[i]);
        seqs.insert(parsed.at("seq").get<long long>());
        // The line at index i, counted after the earlier line, must carry seq i, so writes from
        // all threads land in seq order.
        EXPECT_EQ(parsed.at("seq").get<long long>(), static_cast<long long>(i)) << "lines are written in seq order";
    }
    EXPECT_EQ(seqs.size(), static_cast<std::size_t>(kThreads * kCalls));
    // The memory sink holds the same 1000 lines.
    EXPECT_EQ(trace::takeLines().size(), static_cast<std::size_t>(kThreads * kCalls));
}

// A reader of the live file sees every call as soon as it is recorded, folds included.
TEST_F(TraceTest, FileShowsEachCallWhenItIsRecorded)
{
    const auto path = folder_ / "trace.jsonl";
    ASSERT_TRUE(trace::openFileSink(path.string()));
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    // The first call reaches the file at once.
    EXPECT_THAT(readLines(path),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10})"));
    for (int i = 0; i < 9; ++i)
        trace::record(call("ZarvoProcessedSyncConnect", 10));
    // Nine more identical calls rewrite that line in place with repeat 10 instead of adding lines.
    EXPECT_THAT(readLines(path),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":10})"));
    trace::record(call("ZarvoProcessedSyncConnect", 0));
    const auto lines = readLines(path);
    EXPECT_THAT(lines,
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":10})",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":0})"));
    EXPECT_EQ(trace::takeLines(), lines) << "the memory sink holds what the file holds";
}

// A line another writer appended after ours is never overwritten: the fold starts a new line, in
// the file and in memory alike.
TEST_F(TraceTest, FoldStartsANewLineWhenTheFileGrewBehindIt)
{
    const auto path = folder_ / "trace.jsonl";
    ASSERT_TRUE(trace::openFileSink(path.string()));
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    { std::ofstream(path, std::ios::app) << "another writer\n"; }
    // The file's last line now belongs to the other writer, so this call starts seq 2 instead of
    // rewriting seq 1, and the next call folds into seq 2.
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    trace::record(call("ZarvoProcessedSyncConnect", 10));
    EXPECT_THAT(readLines(path),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10})",
                            "another writer",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":2})"));
    // The foreign line appears only in the file, never in memory.
    EXPECT_THAT(trace::takeLines(),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10})",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":2})"));
}

// A process that dies in the middle of a fold (no exit handlers run) leaves every call it made.
TEST_F(TraceTest, ACrashLosesNoCall)
{
    const auto path = folder_ / "crash.jsonl";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The forked child resets its copy of the trace state and opens its own sink; exit code 2
        // marks a failed open.
        trace::reset();
        if (!trace::openFileSink(path.string()))
            std::_Exit(2);
        trace::record(call("ExportStart"));
        trace::record(call("ZarvoProcessedSyncConnect", 10));
        trace::record(call("ZarvoProcessedSyncConnect", 10));
        trace::record(call("ZarvoProcessedSyncConnect", 10));
        // _Exit skips exit handlers and destructors, so only what record already wrote to the file
        // survives.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The three folded calls are already in the file as repeat 3.
    EXPECT_THAT(readLines(path),
                ElementsAre(R"({"seq":1,"lib":"ZarvoPlugin","fn":"ExportStart","t":"ui","ret":0})",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","ret":10,"repeat":3})"));
}

// Processes folding into one file at once: every line stays whole and every call is counted.
TEST_F(TraceTest, ProcessesFoldingIntoOneFileCountEveryCall)
{
    const auto path = folder_ / "shared.jsonl";
    constexpr int kProcesses = 4;
    constexpr int kCalls = 300;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            trace::reset();
            if (!trace::openFileSink(path.string()))
                std::_Exit(2);
            for (int i = 0; i < kCalls; ++i) {
                trace::record(call("ZarvoProcessedSyncConnect", 10));
                // A DisConnect after every seventh poll breaks the fold, so processes keep
                // starting and folding lines in the same file at once.
                if (i % 7 == 0)
                    trace::record(call("DisConnect"));
            }
            std::_Exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    long long polls = 0, disconnects = 0;
    for (const auto& line : readLines(path)) {
        // Parsing without exceptions reports a torn line with its text instead of aborting the
        // test.
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << line;
        // A line without repeat stands for one call.
        const long long count = parsed.value("repeat", 1LL);
        (parsed.at("fn") == "DisConnect" ? disconnects : polls) += count;
    }
    EXPECT_EQ(polls, kProcesses * kCalls);
    // DisConnect runs for i = 0, 7, ..., 294, which is 43 times per process, the (300 + 6) / 7 in
    // the check.
    EXPECT_EQ(disconnects, kProcesses * ((kCalls + 6) / 7));
}

// Run only in a child process started by the next test, with the environment it sets.
TEST(TraceEnvironment, DISABLED_ChildRecordsTwoCalls)
{
    // Nothing here opens a file sink, so lines can reach the parent's file only through the
    // environment variable it sets.
    trace::setThreadLabel("ui");
    trace::record(call("ExportStart"));
    trace::record(call("ExportEnd"));
}

TEST_F(TraceTest, FileNamedInTheEnvironmentIsAppendedTo)
{
    const auto path = folder_ / "env.jsonl";
    { std::ofstream(path) << "kept\n"; }
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child re-executes this binary to run only the disabled child test; exit code 3 means
    // exec failed.
    if (child == 0) {
        ::setenv("ZARVO_STANDIN_TRACE", path.c_str(), 1);
        ::execl("/proc/self/exe", "traceTest", "--gtest_also_run_disabled_tests",
                "--gtest_filter=TraceEnvironment.DISABLED_ChildRecordsTwoCalls", static_cast<char*>(nullptr));
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The kept line stays first, and the child's two calls follow with seq 1 and 2.
    EXPECT_THAT(readLines(path),
                ElementsAre("kept", R"({"seq":1,"lib":"ZarvoPlugin","fn":"ExportStart","t":"ui","ret":0})",
                            R"({"seq":2,"lib":"ZarvoPlugin","fn":"ExportEnd","t":"ui","ret":0})"));
}

TEST_F(TraceTest, UnwritableFileIsRefused)
{
    // Opening in a folder that does not exist fails, yet recording still reaches the memory sink.
    EXPECT_FALSE(trace::openFileSink((folder_ / "missing" / "trace.jsonl").string()));
    trace::record(call("ExportStart"));
    EXPECT_EQ(trace::takeLines().size(), 1u);
}

TEST_F(TraceTest, DisabledMemorySinkKeepsNothing)
{
    trace::setMemorySink(false);
    trace::record(call("ExportStart"));
    // Re-enabling the sink does not bring back the call recorded while it was disabled.
    trace::setMemorySink(true);
    EXPECT_TRUE(trace::takeLines().empty());
}

} // namespace
