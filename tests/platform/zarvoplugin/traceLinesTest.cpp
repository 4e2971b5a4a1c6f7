// What the plug-in's renderer calls look like in the trace, line for line.

#include <cstdint>
#include <limits>
#include <thread>

#include <gmock/gmock.h>

#include "standinFixture.h"

using ::testing::ElementsAre;

namespace {

using TraceLines = StandinTest;

// Handles are numbered 1 and 2 in creation order. Once handle 1 is destroyed, the same pointer is
// traced as h -1 with a "destroyed" warning. A null pointer is traced as h 0, and a pointer
// CreateSession never returned as h -1 with an "unknown" warning. Each of these bad calls returns
// 1.
TEST_F(TraceLines, SessionsAreNumberedAndBadHandlesAreNamed)
{
    ZarvoSessionHandle first = CreateSession();
    ZarvoSessionHandle second = CreateSession();
    DestroySession(first);
    MaxEndNode(first);
    ZarvoSendRaw(nullptr);
    DisConnect(reinterpret_cast<ZarvoSessionHandle>(static_cast<std::uintptr_t>(0x1230)));
    DestroySession(second);

    EXPECT_THAT(lines(), ElementsAre(
        R"({"seq":1,"lib":"ZarvoPlugin","fn":"CreateSession","t":"ui","ret":1})",
        R"({"seq":2,"lib":"ZarvoPlugin","fn":"CreateSession","t":"ui","ret":2})",
        R"({"seq":3,"lib":"ZarvoPlugin","fn":"DestroySession","t":"ui","h":1,"ret":0})",
        R"({"seq":4,"lib":"ZarvoPlugin","fn":"MaxEndNode","t":"ui","h":-1,"ret":1,"warn":["MaxEndNode called on a destroyed session"]})",
        R"({"seq":5,"lib":"ZarvoPlugin","fn":"ZarvoSendRaw","t":"ui","h":0,"ret":1,"warn":["ZarvoSendRaw called on a null session"]})",
        R"({"seq":6,"lib":"ZarvoPlugin","fn":"DisConnect","t":"ui","h":-1,"ret":1,"warn":["DisConnect called on an unknown session"]})",
        R"({"seq":7,"lib":"ZarvoPlugin","fn":"DestroySession","t":"ui","h":2,"ret":0})"));
}

// After reset, numbering restarts at 1 and sessionNumber maps a handle from before the reset to
// -1, so the old handle cannot alias the new session 1.
TEST_F(TraceLines, HandleFromBeforeAResetNamesNoNewSession)
{
    ZarvoSessionHandle old = CreateSession();
    zarvo::standin::reset();
    ZarvoSessionHandle fresh = CreateSession();
    EXPECT_NE(old, fresh);
    EXPECT_EQ(zarvo::standin::sessionNumber(fresh), 1);
    EXPECT_EQ(zarvo::standin::sessionNumber(old), -1);
}

// Arrays are traced as an element count and an FNV-1a 64-bit digest, while the matrix is written
// in full. The counts follow from the arguments: the index form has 4 vertices, so 4*3 = 12
// position and normal floats and 4*2 = 8 uvs. The corner form has 2 triangles, so 2*3*3 = 18 and
// 2*3*2 = 12.
TEST_F(TraceLines, MeshBuffersAreDigestedAndMatricesWrittenInFull)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoAddMaterial(h, L"Wood_6F96");
    MaxBeginNode(h, L"0f8fad5b-d9cb-469f-a165-70867728950e", kIdentity, true);
    const Quad quad;
    MaxAddIndexTriangles(h, L"Wood_6F96", 4, quad.positions, quad.normals, quad.uvs, 6, quad.indices, 0);
    const auto p = quad.cornerPositions();
    const auto n = quad.cornerNormals();
    const auto uv = quad.cornerUvs();
    MaxAddTriangles(h, L"Wood_6F96", 2, p.data(), n.data(), uv.data(), 2);
    MaxEndNode(h);

    // Digests computed independently over the little-endian bytes of the same values.
    EXPECT_THAT(lines(), ElementsAre(
        R"({"seq":1,"lib":"ZarvoPlugin","fn":"CreateSession","t":"ui","ret":1})",
        R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoAddMaterial","t":"ui","h":1,"args":{"key":"Wood_6F96"},"ret":0})",
        R"({"seq":3,"lib":"ZarvoPlugin","fn":"MaxBeginNode","t":"ui","h":1,"args":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"flag":true},"ret":0})",
        R"({"seq":4,"lib":"ZarvoPlugin","fn":"MaxAddIndexTriangles","t":"ui","h":1,"args":{"key":"Wood_6F96","vertices":4,)"
        R"("positions":{"n":12,"fnv1a64":"626e9b4ee4828305"},"normals":{"n":12,"fnv1a64":"8f2aba855178c105"},)"
        R"("uvs":{"n":8,"fnv1a64":"2b73a913c135cf65"},"indexCount":6,"indices":{"n":6,"fnv1a64":"df9c258beaf17c27"},"arg":0},"ret":0})",
        R"({"seq":5,"lib":"ZarvoPlugin","fn":"MaxAddTriangles","t":"ui","h":1,"args":{"key":"Wood_6F96","triangles":2,)"
        R"("positions":{"n":18,"fnv1a64":"02ff87c392969355"},"normals":{"n":18,"fnv1a64":"abc4dda369498cf5"},)"
        R"("uvs":{"n":12,"fnv1a64":"fbe31a71e8bd1db5"},"arg":2},"ret":0})",
        R"({"seq":6,"lib":"ZarvoPlugin","fn":"MaxEndNode","t":"ui","h":1,"ret":0})"));
}

TEST_F(TraceLines, FullArraysWhenConfigured)
{
    // "traceArrays":"full" makes the trace write the array values themselves instead of a count
    // and digest.
    zarvo::standin::configure(R"({"traceArrays":"full"})");
    ZarvoSessionHandle h = CreateSession();
    ZarvoAddMaterial(h, L"M");
    MaxBeginNode(h, L"n", kIdentity, false);
    const float positions[] = {0.5f, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const int indices[] = {0, 1, 2};
    MaxAddIndexTriangles(h, L"M", 3, positions, normals, uvs, 3, indices, 0);
    EXPECT_EQ(lines().back(),
              R"({"seq":4,"lib":"ZarvoPlugin","fn":"MaxAddIndexTriangles","t":"ui","h":1,"args":{"key":"M","vertices":3,)"
              R"("positions":[0.5,0,0,1,0,0,0,1,0],"normals":[0,0,1,0,0,1,0,0,1],"uvs":[0,0,1,0,0,1],)"
              R"("indexCount":3,"indices":[0,1,2],"arg":0},"ret":0})");
}

// Floats are widened to double before writing, so 0.4f shows as 0.4000000059604645 while exact
// values such as 45 keep their short form. Non-finite values are written as the strings "NaN",
// "Infinity" and "-Infinity" and draw a warning. In camera, indices 6 and 7 are non-finite, so the
// warning counts 2 and names the first at 6. The CreateSession line, all[0], is not checked.
TEST_F(TraceLines, FloatsAreWidenedAndNonFiniteValuesNamed)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoSetSceneSettings(h, 1.0f, 3, 0);
    ZarvoSetMaterialFloatProperty(h, L"Default material", L"Roughness Map (opacity)", 0.4f);
    ZarvoSetEntityFloatProperty(h, 1, L"L1", L"brightness", std::numeric_limits<float>::quiet_NaN());
    const float camera[9] = {1.5f, -2, 0, 0, 0, 1, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.1f};
    SendCameraTransformFov(h, camera, 45.0f);
    const float transform[3] = {2, 1, 3};
    ZarvoSetEntityFloatArrayProperty(h, 1, L"L1", L"transform", transform, 3);

    const auto all = lines();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1], R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoSetSceneSettings","t":"ui","h":1,"args":{"a":1,"b":3,"c":0},"ret":0})");
    EXPECT_EQ(all[2], R"j({"seq":3,"lib":"ZarvoPlugin","fn":"ZarvoSetMaterialFloatProperty","t":"ui","h":1,"args":{"key":"Default material","property":"Roughness Map (opacity)","value":0.4000000059604645},"ret":0})j");
    EXPECT_EQ(all[3], R"({"seq":4,"lib":"ZarvoPlugin","fn":"ZarvoSetEntityFloatProperty","t":"ui","h":1,"args":{"kind":1,"id":"L1","key":"brightness","value":"NaN"},"ret":0,"warn":["value is NaN"]})");
    EXPECT_EQ(all[4], R"({"seq":5,"lib":"ZarvoPlugin","fn":"SendCameraTransformFov","t":"ui","h":1,"args":{"camera":[1.5,-2,0,0,0,1,"Infinity","-Infinity",0.10000000149011612],"fov":45},"ret":0,"warn":["camera holds 2 non-finite values, the first Infinity at 6"]})");
    EXPECT_EQ(all[5], R"({"seq":6,"lib":"ZarvoPlugin","fn":"ZarvoSetEntityFloatArrayProperty","t":"ui","h":1,"args":{"kind":1,"id":"L1","key":"transform","values":[2,1,3],"count":3},"ret":0})");
}

TEST_F(TraceLines, WideAndNarrowTextsAreWrittenAsUtf8)
{
    ZarvoSessionHandle h = CreateSession();
    // The path mixes non-ASCII letters, a character outside the Basic Multilingual Plane,
    // backslashes and quotes. JSON escapes only the backslashes and quotes and writes the rest as
    // UTF-8.
    SetModelFilePath(h, L"C:\\模型\\house \"A\" \U0001F600.3dm");
    // Calls that take no session handle leave "h" out of their line.
    ZarvoInitMeshSyncClient("127.0.0.1", 1234, 90000, "rhino");
    ZarvoSetDccPluginInfo(L"Rhino-1.1.0.0002-usa");
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1], R"({"seq":2,"lib":"ZarvoPlugin","fn":"SetModelFilePath","t":"ui","h":1,"args":{"path":"C:\\模型\\house \"A\" 😀.3dm"},"ret":0})");
    EXPECT_EQ(all[2], R"({"seq":3,"lib":"ZarvoPlugin","fn":"ZarvoInitMeshSyncClient","t":"ui","args":{"host":"127.0.0.1","port":1234,"timeout":90000,"client":"rhino"},"ret":0})");
    EXPECT_EQ(all[3], R"({"seq":4,"lib":"ZarvoPlugin","fn":"ZarvoSetDccPluginInfo","t":"ui","args":{"info":"Rhino-1.1.0.0002-usa"},"ret":0})");
}

TEST_F(TraceLines, TextBuffersShowWhatWasWritten)
{
    zarvo::standin::configure(R"({"renderer":{"version":"2.7.1.3","logDir":"/var/log/zarvo"}})");
    wchar_t version[32] = {};
    char cid[33] = {};
    wchar_t logDir[1025] = {};
    ZarvoGetRenderVersion(version, 32);
    ZarvoGetCid(cid, 33);
    ZarvoGetLogDir(logDir, 1024);
    SetSyncMode(nullptr);
    const int mode = 0;
    SetSyncMode(&mode);
    EXPECT_STREQ(version, L"2.7.1.3");
    EXPECT_STREQ(cid, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(logDir, L"/var/log/zarvo");
    EXPECT_THAT(lines(), ElementsAre(
        R"({"seq":1,"lib":"ZarvoPlugin","fn":"ZarvoGetRenderVersion","t":"ui","args":{"capacity":32},"ret":0,"out":{"text":"2.7.1.3"}})",
        R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoGetCid","t":"ui","args":{"capacity":33},"ret":0,"out":{"text":"0123456789abcdef0123456789abcdef"}})",
        R"({"seq":3,"lib":"ZarvoPlugin","fn":"ZarvoGetLogDir","t":"ui","args":{"capacity":1024},"ret":0,"out":{"text":"/var/log/zarvo"}})",
        R"({"seq":4,"lib":"ZarvoPlugin","fn":"SetSyncMode","t":"ui","args":{"mode":null},"ret":1,"warn":["mode is null"]})",
        R"({"seq":5,"lib":"ZarvoPlugin","fn":"SetSyncMode","t":"ui","args":{"mode":0},"ret":0})"));
    EXPECT_EQ(zarvo::standin::renderer().syncMode, 0);
}

TEST_F(TraceLines, WorkerThreadsGetTheirOwnLabels)
{
    ZarvoSessionHandle h = CreateSession();
    // The worker thread sets no label of its own and is traced as "t2", while the UI thread keeps
    // "ui". Joining before the next call keeps the seq order fixed.
    std::thread([h] { ZarvoProcessedSyncConnect(h); }).join();
    ZarvoProcessedSyncConnect(h);
    EXPECT_THAT(lines(), ElementsAre(
        R"({"seq":1,"lib":"ZarvoPlugin","fn":"CreateSession","t":"ui","ret":1})",
        R"({"seq":2,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"t2","h":1,"ret":0})",
        R"({"seq":3,"lib":"ZarvoPlugin","fn":"ZarvoProcessedSyncConnect","t":"ui","h":1,"ret":0})"));
}

} // namespace
