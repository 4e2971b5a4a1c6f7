// The product files the archive export gets from a session: mesh JSON and material XML, read
// back with ordinary parsers.

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <gmock/gmock.h>

#include "standinFixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// The file is read in binary mode, so the text is compared byte for byte, with no line-ending
// changes.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// nlohmann's get throws if the value is not an array of numbers, so a wrongly shaped field fails
// the test at the read.
std::vector<float> floats(const nlohmann::json& array)
{
    return array.get<std::vector<float>>();
}

class ProductFiles : public StandinTest {
protected:
    // Gives a wide path inside the fixture's folder_, the form the SDK's save calls take.
    std::wstring path(const char* name) const { return (folder_ / name).wstring(); }
};

TEST_F(ProductFiles, MeshFileHoldsTheNodesSinceExportStart)
{
    ZarvoSessionHandle h = CreateSession();
    const Quad q;
    // Sent before the export started: not part of the product.
    ZarvoAddMaterial(h, L"Wood_6F96");
    // This node and the material added just above come before ExportStart, so the saved mesh must
    // leave them out.
    MaxBeginNode(h, L"before", kIdentity, true);
    MaxEndNode(h);

    ExportStart(h);
    // The matrix is column-major, with the translation (250.5, -10, 3) in elements 12 to 14.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 250.5f, -10, 3, 1};
    MaxBeginNode(h, L"11111111-1111-1111-1111-111111111111", moved, true);
    const auto p = q.cornerPositions();
    const auto n = q.cornerNormals();
    const auto uv = q.cornerUvs();
    MaxAddTriangles(h, L"Wood_6F96", 2, p.data(), n.data(), uv.data(), 2);
    MaxEndNode(h);
    MaxBeginNode(h, L"22222222-2222-2222-2222-222222222222", kIdentity, false);
    MaxAddIndexTriangles(h, L"_0000", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxEndNode(h);
    // The duplicate takes the place after the nodes sent so far. Because 2222 is deleted next, the
    // saved order is 1111, 3333, 4444.
    MaxDuplicateNode(h, L"11111111-1111-1111-1111-111111111111", L"33333333-3333-3333-3333-333333333333", kIdentity, true);
    MaxDeleteNode(h, L"22222222-2222-2222-2222-222222222222");
    MaxBeginNode(h, L"44444444-4444-4444-4444-444444444444", kIdentity, true);
    MaxEndNode(h);
    ExportEnd(h);
    EXPECT_EQ(SaveToFile(h, path("1.zarvoMesh").c_str()), 0);

    const auto mesh = nlohmann::json::parse(readText(folder_ / "1.zarvoMesh"));
    EXPECT_EQ(mesh.at("format"), "zarvo-standin-mesh");
    EXPECT_EQ(mesh.at("version"), 1);
    const auto& nodes = mesh.at("nodes");
    // Three nodes remain: 1111, its duplicate 3333 and the empty node 4444. The deleted 2222 is
    // listed only under "deleted".
    ASSERT_EQ(nodes.size(), 3u);

    EXPECT_EQ(nodes[0].at("id"), "11111111-1111-1111-1111-111111111111");
    EXPECT_THAT(floats(nodes[0].at("matrix")), ElementsAreArray(moved));
    EXPECT_EQ(nodes[0].at("flag"), true);
    ASSERT_EQ(nodes[0].at("batches").size(), 1u);
    const auto& batch = nodes[0].at("batches")[0];
    EXPECT_EQ(batch.at("material"), "Wood_6F96");
    EXPECT_EQ(batch.at("form"), "triangles");
    EXPECT_EQ(batch.at("faces"), 2);
    EXPECT_EQ(floats(batch.at("positions")), p);
    EXPECT_EQ(floats(batch.at("normals")), n);
    EXPECT_EQ(floats(batch.at("uvs")), uv);

    EXPECT_EQ(nodes[1].at("id"), "33333333-3333-3333-3333-333333333333");
    EXPECT_EQ(nodes[1].at("duplicateOf"), "11111111-1111-1111-1111-111111111111");
    // A duplicate carries only a reference to its source and no batches of its own.
    EXPECT_FALSE(nodes[1].contains("batches"));

    EXPECT_EQ(nodes[2].at("id"), "44444444-4444-4444-4444-444444444444");
    EXPECT_TRUE(nodes[2].at("batches").empty());

    EXPECT_EQ(mesh.at("deleted"), nlohmann::json::array({"22222222-2222-2222-2222-222222222222"}));
    // The batch of the deleted 2222 is not counted, so the summary shows one batch of 2 triangles
    // for the three nodes, one of which is a duplicate.
    EXPECT_EQ(mesh.at("summary"), nlohmann::json::parse(R"({"nodes":3,"duplicates":1,"batches":1,"triangles":2})"));
    // seq 17 is the count of every SDK call since the session was created: 1 CreateSession, 1
    // material, 2 calls for the early node, ExportStart, 3 for 1111, 3 for 2222, the duplicate,
    // the delete, 2 for 4444, ExportEnd and SaveToFile. h is the session number, 1.
    EXPECT_EQ(lines().back(),
              R"({"seq":17,"lib":"ZarvoPlugin","fn":"SaveToFile","t":"ui","h":1,"args":{"path":")" +
                  (folder_ / "1.zarvoMesh").string() + R"("},"ret":0,"out":{"written":true}})");
}

TEST_F(ProductFiles, IndexedBatchesKeepTheirIndices)
{
    ZarvoSessionHandle h = CreateSession();
    const Quad q;
    ExportStart(h);
    MaxBeginNode(h, L"n", kIdentity, true);
    MaxAddIndexTriangles(h, L"_0000", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxEndNode(h);
    ExportEnd(h);
    ASSERT_EQ(SaveToFile(h, path("1.zarvoMesh").c_str()), 0);
    // An indexed batch keeps its vertex count, its positions and its index list as sent, instead
    // of being expanded into corners.
    const auto batch = nlohmann::json::parse(readText(folder_ / "1.zarvoMesh")).at("nodes")[0].at("batches")[0];
    EXPECT_EQ(batch.at("form"), "indexed");
    EXPECT_EQ(batch.at("faces"), 2);
    EXPECT_EQ(batch.at("vertices"), 4);
    EXPECT_THAT(floats(batch.at("positions")), ElementsAreArray(q.positions));
    EXPECT_THAT(batch.at("indices").get<std::vector<int>>(), ElementsAreArray(q.indices));
}

TEST_F(ProductFiles, MaterialFileHoldsTheLastValuesAfterTheLastReset)
{
    ZarvoSessionHandle h = CreateSession();
    ZarvoSetMaterialVersion(h, 1);
    // Properties set before the reset are gone; a property set twice keeps its last value.
    ZarvoAddMaterial(h, L"Wood & <Oak>");
    ZarvoSetMaterialStringProperty(h, L"Wood & <Oak>", L"stale", L"x");
    ZarvoResetMaterial(h, L"Wood & <Oak>");
    ZarvoAddMaterial(h, L"Wood & <Oak>");
    ZarvoSetMaterialType(h, L"Wood & <Oak>", 6);
    ZarvoSetMaterialStringProperty(h, L"Wood & <Oak>", L"name", L"木 \"Oak\"");
    ZarvoSetMaterialFloatProperty(h, L"Wood & <Oak>", L"Roughness Map (opacity)", 0.4f);
    ZarvoSetMaterialIntProperty(h, L"Wood & <Oak>", L"Global_UV", 1);
    // Setting roughness again changes its value to 0.25 but keeps its first place, before
    // Global_UV, as the expected order below shows.
    ZarvoSetMaterialFloatProperty(h, L"Wood & <Oak>", L"Roughness Map (opacity)", 0.25f);
    // Resetting a material that was never added is allowed. Steel gets no type, so it is saved
    // with the type 0.
    ZarvoResetMaterial(h, L"Steel");
    ZarvoAddMaterial(h, L"Steel");
    ZarvoSetMaterialStringProperty(h, L"Steel", L"Diffuse (Color)", L"#C0C0C0");
    ASSERT_EQ(ZarvoSaveMaterialToFile(h, path("zarvomaterial.xml").c_str()), 0);

    boost::property_tree::ptree tree;
    std::ifstream file(folder_ / "zarvomaterial.xml");
    boost::property_tree::read_xml(file, tree);
    const auto& root = tree.get_child("Materials");
    EXPECT_EQ(root.get<std::string>("<xmlattr>.materialVersion"), "1");

    struct Seen {
        std::string key, type;
        std::vector<std::string> properties;
    };
    std::vector<Seen> seen;
    for (const auto& [name, material] : root) {
        if (name != "Material")
            continue;
        // Each material is turned into its key, its type and its properties as "name|kind|text",
        // so the check below covers order, kind and value together.
        Seen s{material.get<std::string>("<xmlattr>.key"), material.get<std::string>("<xmlattr>.type"), {}};
        for (const auto& [childName, property] : material) {
            if (childName == "Property")
                s.properties.push_back(property.get<std::string>("<xmlattr>.name") + "|" +
                                       property.get<std::string>("<xmlattr>.kind") + "|" + property.data());
        }
        seen.push_back(s);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, "Wood & <Oak>");
    EXPECT_EQ(seen[0].type, "6");
    EXPECT_THAT(seen[0].properties, ElementsAre("name|string|木 \"Oak\"", "Roughness Map (opacity)|float|0.25",
                                                "Global_UV|int|1"));
    EXPECT_EQ(seen[1].key, "Steel");
    EXPECT_EQ(seen[1].type, "0");
    EXPECT_THAT(seen[1].properties, ElementsAre("Diffuse (Color)|string|#C0C0C0"));
}

struct UnwritableCase {
    const char* name;
    // target builds the path to save to inside the test's folder and may create things there
    // first.
    std::function<std::filesystem::path(const std::filesystem::path&)> target;
};

class UnwritableFile : public ProductFiles, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, ReturnsOneWritesNothingAndSaysWhy)
{
    // The target is made before the session, so the folder of PathIsAFolder already exists when
    // both saves run.
    const auto target = GetParam().target(folder_);
    ZarvoSessionHandle h = CreateSession();
    ExportStart(h);
    ExportEnd(h);
    // In the folder case the target already exists as a folder, so only a target that did not
    // exist is checked to stay absent.
    const bool wasThere = std::filesystem::exists(target);
    EXPECT_EQ(SaveToFile(h, target.wstring().c_str()), 1);
    EXPECT_EQ(ZarvoSaveMaterialToFile(h, target.wstring().c_str()), 1);
    if (!wasThere) {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // Only the two save calls are left after the skip. Each must return 1, report written false
    // and name the target in its error.
    for (const auto& line : parsedLines()) {
        if (line.at("fn") == "CreateSession" || line.at("fn") == "ExportStart" || line.at("fn") == "ExportEnd")
            continue;
        EXPECT_EQ(line.at("ret"), 1);
        EXPECT_EQ(line.at("out").at("written"), false);
        EXPECT_THAT(line.at("out").at("error").get<std::string>(), HasSubstr(target.string())) << line.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableFile,
    ::testing::Values(
        UnwritableCase{"MissingFolder", [](const auto& folder) { return folder / "missing" / "1.zarvoMesh"; }},
        UnwritableCase{"PathIsAFolder",
                       [](const auto& folder) {
                           std::filesystem::create_directories(folder / "taken");
                           return folder / "taken";
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductFiles, SkippedWriteReportsSuccessWithoutAFile)
{
    // The skipWrite fault makes SaveToFile return 0 without writing the file, and its line says
    // so.
    zarvo::standin::configure(R"({"faults":[{"fn":"SaveToFile","skipWrite":true}]})");
    ZarvoSessionHandle h = CreateSession();
    ExportStart(h);
    ExportEnd(h);
    EXPECT_EQ(SaveToFile(h, path("1.zarvoMesh").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "1.zarvoMesh"));
    const auto last = parsedLines().back();
    EXPECT_EQ(last.at("out").at("written"), false);
    EXPECT_EQ(last.at("out").at("error"), "write skipped by an injected fault");
}

TEST_F(ProductFiles, DestroyedSessionKeepsItsCountsButNotItsMeshData)
{
    ZarvoSessionHandle h = CreateSession();
    ExportStart(h);
    MaxBeginNode(h, L"n", kIdentity, true);
    const Quad q;
    MaxAddIndexTriangles(h, L"_0000", 4, q.positions, q.normals, q.uvs, 6, q.indices, 0);
    MaxEndNode(h);
    DestroySession(h);
    // scene(1) is still there after DestroySession and is marked destroyed. Its triangle count of
    // 2 is kept, but saving the destroyed session returns 1.
    const auto scene = zarvo::standin::scene(1);
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->destroyed);
    EXPECT_EQ(scene->triangleCount(), 2);
    EXPECT_EQ(SaveToFile(h, path("1.zarvoMesh").c_str()), 1);
}

} // namespace
