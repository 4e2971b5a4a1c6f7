// The simulated renderer: install state, busy periods, metadata, scripted results and faults.

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "standinFixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Simulation = StandinTest;

TEST_F(Simulation, LaunchFailsUntilAnExistingInstallFolderIsAccepted)
{
    // Not installed: StartLinkZarvoRender returns 1 until an install folder is accepted, and then
    // returns the launchStatus set here, 4.
    zarvo::standin::configure(R"({"renderer":{"installed":false,"launchStatus":4}})");
    EXPECT_EQ(StartLinkZarvoRender(L"/models/a.3dm"), 1);
    // A missing folder and an empty path are both refused and leave the renderer uninstalled.
    EXPECT_FALSE(SetZarvoRenderPath((folder_ / "missing").wstring().c_str()));
    EXPECT_FALSE(SetZarvoRenderPath(L""));
    EXPECT_EQ(StartLinkZarvoRender(L"/models/a.3dm"), 1);
    EXPECT_FALSE(zarvo::standin::renderer().installed);

    EXPECT_TRUE(SetZarvoRenderPath(folder_.wstring().c_str()));
    EXPECT_EQ(StartLinkZarvoRender(L"/models/a.3dm"), 4);
    EXPECT_TRUE(zarvo::standin::renderer().installed);
    EXPECT_EQ(zarvo::standin::renderer().renderPath, folder_.string());

    const auto parsed = parsedLines();
    ASSERT_EQ(parsed.size(), 6u);
    EXPECT_EQ(parsed[1].at("ret"), false);
    EXPECT_EQ(parsed[4].at("ret"), true);
}

TEST_F(Simulation, SessionIsBusyForTheConfiguredPollsAfterEachSend)
{
    // Each ZarvoSendRaw makes only that session answer 10 for the next 3 polls. After that it
    // answers the connectStatus, 0.
    zarvo::standin::configure(R"({"renderer":{"busyAfterSend":{"polls":3},"connectStatus":0}})");
    ZarvoSessionHandle h = CreateSession();
    ZarvoSessionHandle other = CreateSession();
    EXPECT_EQ(ZarvoProcessedSyncConnect(h), 0) << "nothing sent yet";
    ZarvoSendRaw(h);
    std::vector<int> answers;
    int status = 10;
    // The plug-in's busy wait: ask again at once while the answer is 10.
    std::thread worker([&] {
        do {
            status = ZarvoProcessedSyncConnect(h);
            answers.push_back(status);
        } while (status == 10 && answers.size() < 100);
    });
    worker.join();
    EXPECT_THAT(answers, ElementsAre(10, 10, 10, 0));
    EXPECT_EQ(ZarvoProcessedSyncConnect(other), 0) << "only the session that sent is busy";

    const auto parsed = parsedLines();
    // Seven lines: 2 creates, the first poll, the send, one line for the three answers of 10 with
    // repeat 3, the 0, and the other session's poll.
    ASSERT_EQ(parsed.size(), 7u);
    EXPECT_EQ(parsed[4].at("fn"), "ZarvoProcessedSyncConnect");
    EXPECT_EQ(parsed[4].at("ret"), 10);
    EXPECT_EQ(parsed[4].at("repeat"), 3);
    EXPECT_EQ(parsed[4].at("t"), "t2");
    EXPECT_EQ(parsed[5].at("ret"), 0);
}

TEST_F(Simulation, BusyPeriodCanBeGivenInMilliseconds)
{
    // The busy period is 600000 ms, long enough that both polls right after the send fall inside
    // it. Before the send the answer is the connectStatus, 8.
    zarvo::standin::configure(R"({"renderer":{"busyAfterSend":{"ms":600000},"connectStatus":8}})");
    ZarvoSessionHandle h = CreateSession();
    EXPECT_EQ(ZarvoProcessedSyncConnect(h), 8);
    ZarvoSendRaw(h);
    EXPECT_EQ(ZarvoProcessedSyncConnect(h), 10);
    EXPECT_EQ(ZarvoProcessedSyncConnect(h), 10);
}

// capacity is the buffer size in wchar_t, counting the terminator; written is the text expected in
// it.
struct MetadataCase {
    int capacity;
    const wchar_t* written;
};

class Metadata : public StandinTest, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(Metadata, LengthIsReturnedAndTheBufferNeverOverrun)
{
    // 40 characters, one of them outside the BMP.
    zarvo::standin::configure(R"({"renderer":{"metadata":"{\"metadata\":\"{}\"}0123456789abcdefghijxy😀"}})");
    ZarvoSessionHandle h = CreateSession();
    const int capacity = GetParam().capacity;
    // Exactly the given capacity on the heap, so an overrun is an address-sanitizer error; the
    // guard values catch it without one.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity) + 4, L'#');
    const int length = ZarvoGetMetaData(h, buffer.data(), capacity);
    // The full length of 40 comes back whatever the capacity. Capacity 10 holds 9 characters and a
    // terminator. Capacity 40 holds 39, dropping the emoji, and capacity 41 holds all 40.
    EXPECT_EQ(length, 40);
    EXPECT_STREQ(buffer.data(), GetParam().written);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], L'#') << "written beyond the capacity at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, Metadata,
    ::testing::Values(MetadataCase{1, L""}, MetadataCase{10, L"{\"metadat"},
                      MetadataCase{40, L"{\"metadata\":\"{}\"}0123456789abcdefghijxy"},
                      MetadataCase{41, L"{\"metadata\":\"{}\"}0123456789abcdefghijxy\U0001F600"},
                      MetadataCase{1025, L"{\"metadata\":\"{}\"}0123456789abcdefghijxy\U0001F600"}));

TEST_F(Simulation, MissingMetadataIsAnEmptyText)
{
    ZarvoSessionHandle h = CreateSession();
    wchar_t buffer[8] = {L'x', L'x'};
    // With no metadata set, the call returns 0 and writes an empty text. A null buffer with
    // capacity 0 also returns 0 and warns.
    EXPECT_EQ(ZarvoGetMetaData(h, buffer, 8), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(ZarvoGetMetaData(h, nullptr, 0), 0);
    const auto last = parsedLines().back();
    EXPECT_THAT(last.at("warn")[0].get<std::string>(), HasSubstr("buffer is null"));
}

TEST_F(Simulation, ShortBuffersGetATerminatedPrefix)
{
    zarvo::standin::configure(R"({"renderer":{"version":"2.7.0.0"}})");
    wchar_t version[8];
    std::fill(std::begin(version), std::end(version), L'#');
    // A capacity of 4 leaves room for 3 characters and the terminator, and nothing past it is
    // written.
    ZarvoGetRenderVersion(version, 4);
    EXPECT_STREQ(version, L"2.7");
    EXPECT_EQ(version[4], L'#');
    char cid[8];
    std::fill(std::begin(cid), std::end(cid), '#');
    // A capacity of 5 gives 4 characters and the terminator.
    ZarvoGetCid(cid, 5);
    EXPECT_STREQ(cid, "0123");
    EXPECT_EQ(cid[5], '#');
}

TEST_F(Simulation, ScriptedResultsRunInOrderAndTheLastRepeats)
{
    zarvo::standin::configure(
        R"({"renderer":{"installed":false},"returns":{"ZarvoProcessedSyncConnect":[0,10,10,7],"SetZarvoRenderPath":[true]}})");
    ZarvoSessionHandle h = CreateSession();
    std::vector<int> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(ZarvoProcessedSyncConnect(h));
    EXPECT_THAT(answers, ElementsAre(0, 10, 10, 7, 7, 7));
    EXPECT_TRUE(SetZarvoRenderPath(L"/no/such/folder"));
    EXPECT_EQ(StartLinkZarvoRender(L"a.3dm"), 0) << "a scripted acceptance installs";
}

TEST_F(Simulation, FaultsThrowStandardAndOtherExceptionsAndTheLineSaysSo)
{
    // A fault with call 2 throws only on the second call. The one with no call throws on the first
    // StartLinkZarvoRender. "std" throws std::runtime_error and "nonstd" throws NonStandardFault,
    // each with its what.
    zarvo::standin::configure(R"({"faults":[
        {"fn":"ZarvoGetRenderVersion","call":2,"throw":"std","what":"pipe closed"},
        {"fn":"StartLinkZarvoRender","throw":"nonstd","what":"access violation"}]})");
    wchar_t buffer[32] = {};
    EXPECT_NO_THROW(ZarvoGetRenderVersion(buffer, 32));
    try {
        ZarvoGetRenderVersion(buffer, 32);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pipe closed");
    }
    EXPECT_NO_THROW(ZarvoGetRenderVersion(buffer, 32));
    EXPECT_THROW(StartLinkZarvoRender(L"a.3dm"), zarvo::standin::NonStandardFault);

    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1], R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoGetRenderVersion","t":"ui","args":{"capacity":32},"exc":{"type":"std","what":"pipe closed"}})");
    EXPECT_EQ(all[3], R"({"seq":4,"lib":"ZarvoPlugin","fn":"StartLinkZarvoRender","t":"ui","args":{"path":"a.3dm"},"exc":{"type":"nonstd","what":"access violation"}})");
}

TEST_F(Simulation, FaultThatThrowsLeavesTheSceneUntouched)
{
    // The fault throws before the node is recorded, so scene 1 stays empty.
    zarvo::standin::configure(R"({"faults":[{"fn":"MaxBeginNode","throw":"std"}]})");
    ZarvoSessionHandle h = CreateSession();
    EXPECT_THROW(MaxBeginNode(h, L"n1", kIdentity, true), std::runtime_error);
    EXPECT_TRUE(zarvo::standin::scene(1)->nodes.empty());
    // The lock is released on the way out: the next call goes through.
    EXPECT_EQ(MaxEndNode(h), 0);
}

TEST_F(Simulation, FaultsMatchBySessionAndStopAfterTheirTimes)
{
    // Only session 2 matches, and times 2 ends the fault after two matches, so its third send
    // returns the normal 0.
    zarvo::standin::configure(R"({"faults":[{"fn":"ZarvoSendRaw","session":2,"times":2,"ret":5}]})");
    ZarvoSessionHandle first = CreateSession();
    ZarvoSessionHandle second = CreateSession();
    EXPECT_EQ(ZarvoSendRaw(first), 0);
    EXPECT_EQ(ZarvoSendRaw(second), 5);
    EXPECT_EQ(ZarvoSendRaw(first), 0);
    EXPECT_EQ(ZarvoSendRaw(second), 5);
    EXPECT_EQ(ZarvoSendRaw(second), 0);
}

TEST_F(Simulation, FaultsOverrideWhatTheCallWrites)
{
    // An out override replaces only the fields it names: instances becomes 7, and meshes keeps its
    // computed 0.
    zarvo::standin::configure(R"({"faults":[
        {"fn":"ZarvoGetRenderVersion","out":{"text":"2.6.9.9"}},
        {"fn":"GetNodeStatics","out":{"instances":7}}]})");
    wchar_t version[32] = {};
    ZarvoGetRenderVersion(version, 32);
    EXPECT_STREQ(version, L"2.6.9.9");
    ZarvoSessionHandle h = CreateSession();
    int instances = 0;
    int meshes = -1;
    GetNodeStatics(h, &instances, &meshes);
    EXPECT_EQ(instances, 7);
    EXPECT_EQ(meshes, 0);
    EXPECT_EQ(lines().back(),
              R"({"seq":3,"lib":"ZarvoPlugin","fn":"GetNodeStatics","t":"ui","h":1,"ret":0,"out":{"instances":7,"meshes":0}})");
}

// Left are a with 2 batches and its duplicate a2, because a3 and b are deleted. That gives 1
// instance, 2 meshes and 4 triangles. The other session's open node is counted only in scene 2.
TEST_F(Simulation, NodeStatisticsCountDuplicatesAndBatchesTheSessionHolds)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoSessionHandle other = CreateSession();
    const Quad q;
    ZarvoAddMaterial(h, L"M");
    MaxBeginNode(h, L"a", kIdentity, true);
    MaxAddIndexTriangles(h, L"M", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxAddIndexTriangles(h, L"M", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxEndNode(h);
    MaxBeginNode(h, L"b", kIdentity, true);
    MaxAddIndexTriangles(h, L"M", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxEndNode(h);
    MaxDuplicateNode(h, L"a", L"a2", kIdentity, true);
    MaxDuplicateNode(h, L"a", L"a3", kIdentity, true);
    MaxDeleteNode(h, L"a3");
    MaxDeleteNode(h, L"b");
    MaxBeginNode(other, L"c", kIdentity, true);

    int instances = -1;
    int meshes = -1;
    GetNodeStatics(h, &instances, &meshes);
    EXPECT_EQ(instances, 1);
    EXPECT_EQ(meshes, 2);

    const auto scene = zarvo::standin::scene(1);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->nodes.size(), 2u);
    EXPECT_EQ(scene->nodes[0].id, "a");
    EXPECT_EQ(scene->nodes[1].duplicateOf, "a");
    EXPECT_EQ(scene->triangleCount(), 4);
    EXPECT_EQ(zarvo::standin::scene(2)->nodes.size(), 1u);
}

TEST_F(Simulation, SceneKeepsMaterialsLightsViewsAndCamera)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoResetMaterial(h, L"M");
    ZarvoAddMaterial(h, L"M");
    ZarvoSetMaterialType(h, L"M", 6);
    ZarvoSetMaterialIntProperty(h, L"M", L"Global_UV", 1);
    ZarvoClearLights(h);
    ZarvoSetPathElementName(h, L"0", L"house.3dm");
    ZarvoAddLight(h, L"L1");
    ZarvoSetEntityStringProperty(h, 1, L"L1", L"light_name", L"Spot1A2B");
    ZarvoSetEntityIntProperty(h, 1, L"L1", L"type", 1);
    ZarvoSendLights(h);
    const float camera[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    AddScene(h, L"v1", L"Front", camera, 40.0f);
    // AddScene only queues a view; it is in the scene after SendScenes.
    EXPECT_TRUE(zarvo::standin::scene(1)->views.empty()) << "views count once sent";
    SendScenes(h, L"/m/house.3dm");
    SendCameraTransformFov(h, camera, 30.0f);
    // Entity kind 3 with an empty key fills projectProperties. After the reset only dcc_version is
    // left.
    ZarvoResetEntityProperty(h, 3, L"");
    ZarvoSetEntityStringProperty(h, 3, L"", L"dcc_version", L"Rhino");

    const auto scene = zarvo::standin::scene(1);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->materials.size(), 1u);
    EXPECT_EQ(scene->materials[0].type, 6);
    ASSERT_EQ(scene->lights.size(), 1u);
    ASSERT_EQ(scene->lights[0].properties.size(), 2u);
    EXPECT_EQ(scene->lights[0].properties[1].value, "1");
    EXPECT_EQ(scene->lightSends, 1);
    ASSERT_EQ(scene->views.size(), 1u);
    EXPECT_EQ(scene->views[0].name, "Front");
    EXPECT_EQ(scene->views[0].camera[8], 9.0f);
    EXPECT_EQ(scene->cameraFov, 30.0f);
    ASSERT_EQ(scene->projectProperties.size(), 1u);
    EXPECT_EQ(scene->projectProperties[0].value, "Rhino");
    EXPECT_THAT(zarvo::standin::describe(*scene), HasSubstr("1 materials, 1 lights, 1 views"));

    ZarvoClearLights(h);
    EXPECT_TRUE(zarvo::standin::scene(1)->lights.empty());
}

TEST_F(Simulation, SessionsOnWorkerThreadsKeepTheirOwnScenes)
{
    // Each worker makes its own session and sends 50 nodes of 2 triangles. So there must be 4
    // scenes of 50 nodes and 100 triangles, and no finding from brackets on other threads.
    constexpr int kWorkers = 4;
    constexpr int kNodes = 50;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([] {
            ZarvoSessionHandle h = CreateSession();
            ZarvoAddMaterial(h, L"M");
            const Quad q;
            const auto p = q.cornerPositions();
            const auto n = q.cornerNormals();
            const auto uv = q.cornerUvs();
            for (int i = 0; i < kNodes; ++i) {
                const std::wstring id = L"node-" + std::to_wstring(i);
                MaxBeginNode(h, id.c_str(), kIdentity, true);
                MaxAddTriangles(h, L"M", 2, p.data(), n.data(), uv.data(), 2);
                MaxEndNode(h);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(zarvo::standin::sessions().size(), static_cast<std::size_t>(kWorkers));
    for (int number : zarvo::standin::sessions()) {
        const auto scene = zarvo::standin::scene(number);
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->nodes.size(), static_cast<std::size_t>(kNodes));
        EXPECT_EQ(scene->triangleCount(), 2 * kNodes);
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(Simulation, BadConfigurationIsRefusedAndTheOldOneKept)
{
    zarvo::standin::configure(R"({"renderer":{"version":"3.0.0.0"}})");
    EXPECT_THROW(zarvo::standin::configure(R"({"renderer":{"versoin":"1"}})"), std::invalid_argument);
    EXPECT_THROW(zarvo::standin::configure(R"({"renderer":{"launchStatus":"zero"}})"), std::invalid_argument);
    EXPECT_THROW(zarvo::standin::configure(R"({"faults":[{"fn":"X","throw":"maybe"}]})"), std::invalid_argument);
    EXPECT_THROW(zarvo::standin::configure(R"({"returns":{"X":[]}})"), std::invalid_argument);
    EXPECT_THROW(zarvo::standin::configure("{not json"), std::invalid_argument);
    wchar_t version[32] = {};
    ZarvoGetRenderVersion(version, 32);
    EXPECT_STREQ(version, L"3.0.0.0");
}

TEST_F(Simulation, ConfigurationFileIsReadAtResetAndRunTimeConfigurationWins)
{
    const auto good = folder_ / "good.json";
    std::ofstream(good) << R"({"renderer":{"version":"3.1.0.0","cid":"ffffffffffffffffffffffffffffffff"}})";

    ::setenv("ZARVO_STANDIN_CONFIG", good.c_str(), 1);
    // The file named by ZARVO_STANDIN_CONFIG is read only at reset, so the variable can be removed
    // right after.
    zarvo::standin::reset();
    ::unsetenv("ZARVO_STANDIN_CONFIG");
    wchar_t version[32] = {};
    ZarvoGetRenderVersion(version, 32);
    EXPECT_STREQ(version, L"3.1.0.0");
    // A run-time configure after the reset changes the cid given by the file.
    zarvo::standin::configure(R"({"renderer":{"cid":"00000000000000000000000000000000"}})");
    char cid[33] = {};
    ZarvoGetCid(cid, 33);
    EXPECT_STREQ(cid, "00000000000000000000000000000000") << "run-time configuration wins over the file";
}

struct BadConfiguration {
    const char* what;
    std::string json;
    std::string error; // after "<file>: "
};

// A configuration that does not parse or check is refused with the field at fault, from a file
// (with the file's path first) as from a run-time call, and never quietly replaced by defaults.
TEST_F(Simulation, BadConfigurationsAreRefusedNamingTheFileAndTheField)
{
    // Each case is tried twice: through configure, with the prefix "configuration: ", and as a
    // file read at reset, with the file's path as the prefix. A whole number is checked against
    // its field's range: 4294967296 is 2^32, beyond an int, and 18446744073709551615 is beyond a
    // signed 64-bit call.
    const std::vector<BadConfiguration> cases = {
        {"not JSON", "{not json", "parse error at line 1, column 3: syntax error while parsing object key - invalid literal; last read: '{no'; expected string literal"},
        {"unknown key", R"({"renderer":{"versoin":"1"}})", "renderer.versoin: unknown key"},
        {"text where a status belongs", R"({"renderer":{"launchStatus":"zero"}})",
         "renderer.launchStatus: expected a whole number, not \"zero\""},
        {"fraction as a status", R"({"renderer":{"connectStatus":2.5}})",
         "renderer.connectStatus: expected a whole number, not 2.5"},
        {"boolean as a status", R"({"renderer":{"meshSyncStatus":true}})",
         "renderer.meshSyncStatus: expected a whole number, not true"},
        {"status beyond an int", R"({"renderer":{"connectStatus":4294967296}})",
         "renderer.connectStatus: 4294967296 is out of range (-2147483648 to 2147483647)"},
        {"negative busy polls", R"({"renderer":{"busyAfterSend":{"polls":-1}}})",
         "renderer.busyAfterSend.polls: -1 is out of range (0 to 2147483647)"},
        {"fault on no function", R"({"faults":[{"fn":"ZarvoGetRenderVersoin","throw":"std"}]})",
         "faults[0].fn: \"ZarvoGetRenderVersoin\" is not a function of the SDK"},
        {"fault without a function", R"({"faults":[{"throw":"std"}]})", "faults[0].fn: missing"},
        {"call 0", R"({"faults":[{"fn":"CreateSession","call":0,"ret":0}]})",
         "faults[0].call: 0 is out of range (1 to 9223372036854775807)"},
        {"negative times", R"({"faults":[{"fn":"CreateSession","times":-2,"ret":0}]})",
         "faults[0].times: -2 is out of range (0 to 9223372036854775807)"},
        {"call beyond the signed range",
         R"({"faults":[{"fn":"CreateSession","ret":0},{"fn":"DisConnect","call":18446744073709551615}]})",
         "faults[1].call: 18446744073709551615 is out of range (1 to 9223372036854775807)"},
        {"unknown throw kind", R"({"faults":[{"fn":"CreateSession","throw":"maybe"}]})",
         "faults[0].throw: expected \"std\" or \"nonstd\""},
        {"fault result beyond an int", R"({"faults":[{"fn":"ZarvoSendRaw","ret":3000000000}]})",
         "faults[0].ret: 3000000000 is out of range (-2147483648 to 2147483647)"},
        {"scripted results for no function", R"({"returns":{"ZarvoProcessedSyncConect":[0]}})",
         "returns.ZarvoProcessedSyncConect: \"ZarvoProcessedSyncConect\" is not a function of the SDK"},
        {"no scripted results", R"({"returns":{"ZarvoSendRaw":[]}})",
         "returns.ZarvoSendRaw: expected a non-empty array of results"},
        {"fraction as a result", R"({"returns":{"ZarvoProcessedSyncConnect":[0,10.5]}})",
         "returns.ZarvoProcessedSyncConnect[1]: expected a whole number or a boolean, not 10.5"},
        {"unknown trace form", R"({"traceArrays":"some"})", "traceArrays: expected \"digest\" or \"full\""},
        {"kept meshes as text", R"({"keepMeshes":"yes"})", "keepMeshes: expected true or false"},
    };
    zarvo::standin::configure(R"({"renderer":{"version":"3.0.0.0"}})");
    for (const BadConfiguration& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            zarvo::standin::configure(c.json);
            ADD_FAILURE() << "configured without complaint";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "configuration: " + c.error);
        }

        const auto file = folder_ / "bad.json";
        std::ofstream(file, std::ios::trunc) << c.json;
        ::setenv("ZARVO_STANDIN_CONFIG", file.c_str(), 1);
        try {
            zarvo::standin::reset();
            ADD_FAILURE() << "read without complaint";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), file.string() + ": " + c.error);
        }
        ::unsetenv("ZARVO_STANDIN_CONFIG");
        // A reset with no file brings back the defaults before the next case.
        zarvo::standin::reset();
    }
    const auto missing = folder_ / "missing.json";
    ::setenv("ZARVO_STANDIN_CONFIG", missing.c_str(), 1);
    // The inner catch checks the message and throws again, so EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                zarvo::standin::reset();
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), missing.string() + ": cannot read the file");
                throw;
            }
        },
        std::invalid_argument);
    ::unsetenv("ZARVO_STANDIN_CONFIG");
    // A reset with no file leaves the defaults for the tests that follow.
    zarvo::standin::reset();
}

// Every function of the SDK may be named, and a fault with its edge values is taken.
TEST_F(Simulation, FaultsMayNameEveryFunctionOfTheSdk)
{
    // Each of the 50 names takes the edge values: call 1, times 0, session -1, ret INT_MIN, and
    // the scripted results INT_MAX and true.
    ASSERT_EQ(zarvo::standin::functionNames().size(), 50u);
    for (const std::string_view fn : zarvo::standin::functionNames()) {
        SCOPED_TRACE(std::string(fn));
        EXPECT_NO_THROW(zarvo::standin::configure(
            R"({"faults":[{"fn":")" + std::string(fn) + R"(","call":1,"times":0,"session":-1,"ret":-2147483648}],
                 "returns":{")" + std::string(fn) + R"(":[2147483647,true]}})"));
    }
}

// A bad file stops the run at the next SDK call when a reset found it (a fresh load stops at once,
// see the host's run tests), with the file and the field.
TEST_F(Simulation, ABadConfigurationFileStopsTheRunAtTheNextCall)
{
    // The threadsafe style runs the death test in a freshly started copy of the test program, not
    // in a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto file = folder_ / "bad.json";
    std::ofstream(file) << R"({"faults":[{"fn":"ZarvoSendRaw","times":-1}]})";
    EXPECT_EXIT(
        {
            ::setenv("ZARVO_STANDIN_CONFIG", file.c_str(), 1);
            try {
                // The reset's exception is swallowed. The next SDK call, CreateSession, must end
                // the process with kExitBadConfiguration and a message naming the variable, the
                // file and the field.
                zarvo::standin::reset();
            } catch (const std::invalid_argument&) {
            }
            CreateSession();
        },
        ::testing::ExitedWithCode(zarvo::standin::kExitBadConfiguration),
        "ZarvoPlugin stand-in: bad configuration \\(ZARVO_STANDIN_CONFIG\\): .*bad\\.json: faults\\[0\\]\\.times: -1 is out of range");
}

TEST_F(Simulation, LogFolderDefaultsToTheStateFolderAndIsCreated)
{
    ::setenv("ZARVO_STANDIN_STATE", (folder_ / "state").c_str(), 1);
    wchar_t buffer[1025] = {};
    // ZARVO_STANDIN_STATE names the state folder, and the log folder is its logs subfolder,
    // created on this call.
    ZarvoGetLogDir(buffer, 1024);
    ::unsetenv("ZARVO_STANDIN_STATE");
    EXPECT_EQ(std::filesystem::path(buffer), folder_ / "state" / "logs");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "state" / "logs"));
}

} // namespace

namespace {

// One unit triangle in a node "A", a duplicate "B" moved by (10, 0, 0) and turned a quarter about
// Z, and a duplicate "C" of a node that is gone.
void sendTriangleAndDuplicates(ZarvoSessionHandle h)
{
    // The corners (0,0,0), (1,0,0) and (0,2,0) give A the bounds (0,0,0) to (1,2,0).
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 2, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    ZarvoAddMaterial(h, L"Red_0001");
    ZarvoSetMaterialFloatProperty(h, L"Red_0001", L"roughness", 0.25f);
    // roughness is set twice, so the scene text keeps only its last value, 0.5.
    ZarvoSetMaterialFloatProperty(h, L"Red_0001", L"roughness", 0.5f);
    // This material is added but no node uses it, so the scene text leaves it out.
    ZarvoAddMaterial(h, L"Unused_0002");
    MaxBeginNode(h, L"A", kIdentity, false);
    MaxAddTriangles(h, L"Red_0001", 1, positions, normals, uvs, 2);
    MaxEndNode(h);
    // Column by column: x goes to y, y to -x, then the translation.
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    MaxDuplicateNode(h, L"A", L"B", turned, true);
    MaxBeginNode(h, L"Gone", kIdentity, false);
    MaxEndNode(h);
    MaxDuplicateNode(h, L"Gone", L"C", kIdentity, true);
    // Gone is deleted after C copies it, so C is marked sourceMissing and has no batches.
    MaxDeleteNode(h, L"Gone");
}

} // namespace

TEST_F(Simulation, TheSceneTextPlacesDuplicatesAndListsTheUsedMaterialsFinalProperties)
{
    // keepMeshes keeps the mesh data, which the scene text needs for bounds and uvs.
    zarvo::standin::configure(R"({"keepMeshes": true})");
    ZarvoSessionHandle h = CreateSession();
    sendTriangleAndDuplicates(h);
    const auto text = zarvo::standin::sceneText();
    ASSERT_TRUE(text);
    const auto scene = nlohmann::json::parse(*text);
    EXPECT_EQ(scene.at("meshes"), true);
    const auto& nodes = scene.at("nodes");
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].at("id"), "A");
    EXPECT_EQ(nodes[0].at("shown"), false);
    EXPECT_EQ(nodes[0].at("min"), nlohmann::json({0, 0, 0}));
    EXPECT_EQ(nodes[0].at("max"), nlohmann::json({1, 2, 0}));
    const auto& b = nodes[1];
    EXPECT_EQ(b.at("id"), "B");
    EXPECT_EQ(b.at("shown"), true);
    EXPECT_EQ(b.at("duplicateOf"), "A");
    EXPECT_EQ(b.at("min"), nlohmann::json({8, 0, 0}));
    EXPECT_EQ(b.at("max"), nlohmann::json({10, 1, 0}));
    ASSERT_EQ(b.at("batches").size(), 1u);
    EXPECT_EQ(b.at("batches")[0].at("material"), "Red_0001");
    EXPECT_EQ(b.at("batches")[0].at("triangles"), 1);
    EXPECT_EQ(b.at("batches")[0].at("uvs"), nlohmann::json({0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(nodes[2].at("id"), "C");
    EXPECT_EQ(nodes[2].at("sourceMissing"), true);
    EXPECT_TRUE(nodes[2].at("batches").empty());
    ASSERT_EQ(scene.at("materials").size(), 1u) << "a material no node uses is left out";
    EXPECT_EQ(scene.at("materials")[0].at("properties").at("roughness").at("value"), "0.5");

    // The host's entry writes the same text; without a live session it says so.
    const auto file = folder_ / "scene.json";
    char message[128] = {};
    // The host's entry returns 0 and writes the same text. When it fails, it returns 1 and puts
    // the reason in the message buffer.
    EXPECT_EQ(ZarvoStandinWriteScene(file.c_str(), message, sizeof message), 0) << message;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *text);
    DestroySession(h);
    // Once the only session is destroyed there is no scene text.
    EXPECT_FALSE(zarvo::standin::sceneText());
    EXPECT_EQ(ZarvoStandinWriteScene(file.c_str(), message, sizeof message), 1);
    EXPECT_STREQ(message, "the renderer has no live session");
}

// The scene text carries the camera the session was sent last, and none before the first.
TEST_F(Simulation, TheSceneTextHoldsTheLastCameraSent)
{
    ZarvoSessionHandle h = CreateSession();
    // Before the first camera is sent, the scene text has no camera key.
    EXPECT_FALSE(nlohmann::json::parse(zarvo::standin::sceneText().value()).contains("camera"));
    const float first[9] = {1, 2, 3, 4, 5, 6, 0, 0, 1};
    const float last[9] = {-8, 0.5f, 6, 8, -0.25f, -6, 0, 1, 0};
    SendCameraTransformFov(h, first, 45.0f);
    SendCameraTransformFov(h, last, 35.5f);
    const auto scene = nlohmann::json::parse(zarvo::standin::sceneText().value());
    // The second send replaces the first camera and its fov.
    EXPECT_EQ(scene.at("camera").at("values"), nlohmann::json({-8, 0.5, 6, 8, -0.25, -6, 0, 1, 0}));
    EXPECT_EQ(scene.at("camera").at("fov"), 35.5);
    DestroySession(h);
}

TEST_F(Simulation, WithoutKeptMeshesTheSceneTextHasCountsButNoBounds)
{
    ZarvoSessionHandle h = CreateSession();
    sendTriangleAndDuplicates(h);
    // Without keepMeshes the scene text still counts triangles per batch, but has no bounds and no
    // uvs.
    const auto scene = nlohmann::json::parse(zarvo::standin::sceneText().value());
    EXPECT_EQ(scene.at("meshes"), false);
    const auto& b = scene.at("nodes")[1];
    EXPECT_FALSE(b.contains("min"));
    EXPECT_EQ(b.at("batches")[0].at("triangles"), 1);
    EXPECT_FALSE(b.at("batches")[0].contains("uvs"));
}
