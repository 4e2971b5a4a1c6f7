// Protocol findings: written to the line's "warn" without changing what the call does.

#include <functional>

#include <gmock/gmock.h>

#include "standinFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct ProtocolCase {
    const char* name;
    std::function<void(ZarvoSessionHandle)> calls;
    std::vector<std::string> expected;
};

class Protocol : public StandinTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(Protocol, FindingsAreReported)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoAddMaterial(h, L"Wood");
    GetParam().calls(h);
    EXPECT_EQ(warnings(), GetParam().expected);
}

void triangles(ZarvoSessionHandle h, const wchar_t* key)
{
    const Quad q;
    const auto p = q.cornerPositions();
    const auto n = q.cornerNormals();
    const auto uv = q.cornerUvs();
    MaxAddTriangles(h, key, 2, p.data(), n.data(), uv.data(), 2);
}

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
         ZarvoResetMaterial(h, L"Oak");
         MaxBeginNode(h, L"n", kIdentity, true);
         triangles(h, L"Oak");
         MaxEndNode(h);
     },
     {"material Oak was never added in this session"}},
    {"MissingMaterialKeyNeedsNoAdd",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         triangles(h, L"_0000");
         MaxEndNode(h);
     },
     {}},
    {"IndexOutOfRange",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
         indexed(h, {0, 1, 2, 0, 4, -1});
         MaxEndNode(h);
     },
     {"2 indices out of range, the first indices[4] = 4 with 4 vertices"}},
    {"IndexCountNotWholeTriangles",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, L"n", kIdentity, true);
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
         MaxDuplicateNode(h, L"n", L"copy", kIdentity, true);
     },
     {"duplicate of the unknown node n"}},
    {"SaveBeforeExportEnd",
     [](ZarvoSessionHandle h) {
         ExportStart(h);
         SaveToFile(h, L"");
     },
     {"SaveToFile before ExportEnd"}},
    {"SaveWithoutExport", [](ZarvoSessionHandle h) { SaveToFile(h, L""); }, {"SaveToFile before ExportEnd"}},
    {"NullTexts",
     [](ZarvoSessionHandle h) {
         MaxBeginNode(h, nullptr, nullptr, true);
         MaxEndNode(h);
     },
     {"id is null", "matrix is null"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Protocol, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
