// Protocol findings: written to the line's "warn" without changing what the call does.

#include <functional>
#include <limits>

#include <gmock/gmock.h>

#include "standinFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// calls runs after the session is made and Wood is added; expected lists the warnings of every
// line, in order.
struct ProtocolCase {
    const char* name;
    std::function<void(ZarvoSessionHandle)> calls;
    std::vector<std::string> expected;
};

class Protocol : public StandinTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(Protocol, FindingsAreReported)
{
    ZarvoSessionHandle h = CreateSession();
    // Wood is added before each case, so only a case that names another material gets the
    // never-added finding.
    ZarvoAddMaterial(h, L"Wood");
    GetParam().calls(h);
    EXPECT_EQ(warnings(), GetParam().expected);
}

// Sends the quad as 2 unindexed triangles with the given material key.
void triangles(ZarvoSessionHandle h, const wchar_t* key)
{
    const Quad q;
    const auto p = q.cornerPositions();
    const auto n = q.cornerNormals();
    const auto uv = q.cornerUvs();
    MaxAddTriangles(h, key, 2, p.data(), n.data(), uv.data(), 2);
}

// Sends a Wood batch whose index count is the size of indices. Every index must be at least 0 and
// below vertices, which is 4 by default.
void indexed(ZarvoSessionHandle h, std::vector<int> indices, std::uint32_t vertices = 4)
{
    const Quad q;
    MaxAddIndexTriangles(h, L"Wood", vertices, q.positions, q.normals, q.uvs, static_cast<std::uint32_t>(indices.size()),
                         indices.data(), 0);
}

const ProtocolCase kCases[] = {
    {"NestedBracket",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"outer", kIdentity, true);
         MaxBeginNode(h, L"inner", kIdentity, true);
         MaxEndNode(h);
     },
     {"MaxBeginNode inner inside the open node outer"}},
    {"EndWithoutBegin", [](ZarvoSessionHandle h) { MaxEndNode(h); }, {"MaxEndNode without an open node"}},
    {"BatchOutsideBracket", [](ZarvoSessionHandle h) { triangles(h, L"Wood"); },
     {"triangle batch outside a node bracket"}},
    {"BatchAfterBracketClosed",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         MaxEndNode(h);
         indexed(h, {0, 1, 2});
     },
     {"triangle batch outside a node bracket"}},
    {"BatchForADeletedOpenNode",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         MaxDeleteNode(h, L"n");
         triangles(h, L"Wood");
         MaxEndNode(h);
     },
     {"triangle batch for the node n, which no longer exists"}},
    {"MaterialNeverAdded",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         triangles(h, L"Oak");
         MaxEndNode(h);
     },
     {"material Oak was never added in this session"}},
    {"MaterialOnlyResetIsNotAdded",
     [](ZarvoSessionHandle h) {
         // A reset alone does not count as an add, so Oak still gets the finding.
         ZarvoResetMaterial(h, L"Oak");
         MaxBeginNode(h, L"n", kIdentity, true);
         triangles(h, L"Oak");
         MaxEndNode(h);
     },
     {"material Oak was never added in this session"}},
    {"MissingMaterialKeyNeedsNoAdd",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         // The key _0000 is used without any add and gets no finding.
         triangles(h, L"_0000");
         MaxEndNode(h);
     },
     {}},
    {"IndexOutOfRange",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         // With 4 vertices, the 4 at position 4 and the -1 at position 5 are out of range. That
         // makes 2, and the first is indices[4] = 4.
         indexed(h, {0, 1, 2, 0, 4, -1});
         MaxEndNode(h);
     },
     {"2 indices out of range, the first indices[4] = 4 with 4 vertices"}},
    {"IndexCountNotWholeTriangles",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         // 4 indices do not make whole triangles because 4 is not a multiple of 3.
         indexed(h, {0, 1, 2, 3});
         MaxEndNode(h);
     },
     {"indexCount 4 is not a multiple of 3"}},
    {"DuplicateOfUnknownNode",
     [](ZarvoSessionHandle h) { MaxDuplicateNode(h, L"ghost", L"copy", kIdentity, true); },
     {"duplicate of the unknown node ghost"}},
    {"DuplicateOfDeletedNode",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         MaxEndNode(h);
         MaxDeleteNode(h, L"n");
         // A deleted node is as unknown to a duplicate as one never sent.
         MaxDuplicateNode(h, L"n", L"copy", kIdentity, true);
     },
     {"duplicate of the unknown node n"}},
    {"SaveBeforeExportEnd",
     [](ZarvoSessionHandle h) {
         ExportStart(h);
         // Only the finding is checked; the empty path just makes the save fail.
         SaveToFile(h, L"");
     },
     {"SaveToFile before ExportEnd"}},
    {"SaveWithoutExport", [](ZarvoSessionHandle h) { SaveToFile(h, L""); }, {"SaveToFile before ExportEnd"}},
    {"NullTexts",
     [](ZarvoSessionHandle h) {
         // One call gives two findings, in the order of the arguments.
         MaxBeginNode(h, nullptr, nullptr, true);
         MaxEndNode(h);
     },
     {"id is null", "matrix is null"}},
    // A NaN or an infinity reaches no renderer unnoticed, whether in a matrix, a mesh buffer (also
    // when only its digest is traced), a camera or a single value.
    {"NonFiniteMatrix",
     [](ZarvoSessionHandle h) {
         // Element 12 is an infinity and element 3 a NaN. The scan starts at element 0, so it
         // counts 2 and names the NaN at 3 first. The duplicate with the same matrix repeats the
         // finding.
         float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, std::numeric_limits<float>::infinity(), 0, 0, 1};
         m[3] = std::numeric_limits<float>::quiet_NaN();
         MaxBeginNode(h, L"n", m, true);
         MaxEndNode(h);
         MaxDuplicateNode(h, L"n", L"copy", m, true);
     },
     {"matrix holds 2 non-finite values, the first NaN at 3", "matrix holds 2 non-finite values, the first NaN at 3"}},
    {"NonFiniteMeshBuffers",
     [](ZarvoSessionHandle h) {
         Quad q;
         // The indexed batch has one bad position and one bad uv. In the corner arrays each of
         // them appears twice, so the counts there are 2, while the first places stay 7 and 0.
         q.positions[7] = -std::numeric_limits<float>::infinity();
         q.uvs[0] = std::numeric_limits<float>::quiet_NaN();
         int indices[6] = {0, 1, 2, 0, 2, 3};
         MaxBeginNode(h, L"n", kIdentity, true);
         MaxAddIndexTriangles(h, L"Wood", 4, q.positions, q.normals, q.uvs, 6, indices, 0);
         const auto p = q.cornerPositions();
         const auto n = q.cornerNormals();
         const auto uv = q.cornerUvs();
         MaxAddTriangles(h, L"Wood", 2, p.data(), n.data(), uv.data(), 2);
         MaxEndNode(h);
     },
     {"positions holds 1 non-finite value, the first -Infinity at 7", "uvs holds 1 non-finite value, the first NaN at 0",
      "positions holds 2 non-finite values, the first -Infinity at 7",
      "uvs holds 2 non-finite values, the first NaN at 0"}},
    {"NonFiniteCameraAndValues",
     [](ZarvoSessionHandle h) {
         const float inf = std::numeric_limits<float>::infinity();
         const float camera[9] = {0, 0, inf, 1, 0, 0, 0, 0, 1};
         // The camera's infinity at element 2 and the NaN fov are two findings. AddScene with the
         // same camera repeats the camera finding.
         SendCameraTransformFov(h, camera, std::numeric_limits<float>::quiet_NaN());
         AddScene(h, L"v", L"View", camera, 40.0f);
         ZarvoSetMaterialFloatProperty(h, L"Wood", L"roughness", -inf);
         ZarvoSetEntityFloatProperty(h, 3, L"", L"scale", inf);
         // The NaN first argument is reported as "a", and the finite ior below adds nothing.
         ZarvoSetSceneSettings(h, std::numeric_limits<float>::quiet_NaN(), 3, 0);
         ZarvoSetMaterialFloatProperty(h, L"Wood", L"ior", 1.5f);
     },
     {"camera holds 1 non-finite value, the first Infinity at 2", "fov is NaN",
      "camera holds 1 non-finite value, the first Infinity at 2", "value is -Infinity", "value is Infinity",
      "a is NaN"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Protocol, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The order the archive export uses: reset before add, the batch inside its bracket, and the saves
// after ExportEnd. It must give no finding at all.
TEST_F(StandinTest, ProductSequenceOfTheArchiveExportRaisesNoFinding)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoSetMaterialVersion(h, 1);
    ExportStart(h);
    MaxBeginNode(h, L"item", kIdentity, true);
    ZarvoResetMaterial(h, L"Wood");
    ZarvoAddMaterial(h, L"Wood");
    ZarvoSetMaterialType(h, L"Wood", 0);
    triangles(h, L"Wood");
    MaxEndNode(h);
    MaxDuplicateNode(h, L"item", L"item-2", kIdentity, true);
    ExportEnd(h);
    SaveToFile(h, (folder_ / "1.zarvoMesh").wstring().c_str());
    ZarvoSaveMaterialToFile(h, (folder_ / "zarvomaterial.xml").wstring().c_str());
    DestroySession(h);
    EXPECT_THAT(warnings(), IsEmpty());
}

// A nested begin still returns 0 and records the inner node second. A batch with the never-added
// Oak still attaches to it.
TEST_F(StandinTest, FindingsDoNotChangeWhatTheCallDoes)
{
    ZarvoSessionHandle h = CreateSession();
    MaxBeginNode(h, L"outer", kIdentity, true);
    EXPECT_EQ(MaxBeginNode(h, L"inner", kIdentity, true), 0);
    triangles(h, L"Oak");
    MaxEndNode(h);
    const auto scene = zarvo::standin::scene(1);
    ASSERT_EQ(scene->nodes.size(), 2u);
    EXPECT_EQ(scene->nodes[1].id, "inner");
    ASSERT_EQ(scene->nodes[1].batches.size(), 1u);
    EXPECT_EQ(scene->nodes[1].batches[0].material, "Oak");
}

} // namespace
