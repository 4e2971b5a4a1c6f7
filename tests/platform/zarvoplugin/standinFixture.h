#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ZarvoPlugin.h"
#include "ZarvoPluginStandin.h"
#include "standin/trace.h"
#include "testFolder.h"

// Every test starts from a fresh renderer, an empty trace and a folder of its own.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::trace::setThreadLabel("ui");
        zarvo::standin::reset();
        folder_ = test_support::privateTempFolder("zarvo-standin-test");
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override
    {
        zarvo::standin::reset();
        // The error_code overload keeps TearDown from throwing if the folder is already gone.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::vector<std::string> lines() { return standin::trace::takeLines(); }

    static std::vector<nlohmann::json> parsedLines()
    {
        std::vector<nlohmann::json> parsed;
        // json::parse throws on a line that is not valid JSON, which fails the calling test.
        for (const auto& line : lines())
            parsed.push_back(nlohmann::json::parse(line));
        return parsed;
    }

    // The warnings of every line, in order.
    static std::vector<std::string> warnings()
    {
        std::vector<std::string> all;
        for (const auto& line : parsedLines()) {
            // Lines without "warn" add nothing; each "warn" is an array of strings, flattened in
            // trace order.
            if (line.contains("warn")) {
                for (const auto& w : line.at("warn"))
                    all.push_back(w.get<std::string>());
            }
        }
        return all;
    }

    std::filesystem::path folder_;
};

// The 4x4 identity, which reads the same in row-major and column-major order.
inline constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A unit quad in the indexed form (4 vertices, 2 faces) and its per-corner form.
struct Quad {
    float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    int indices[6] = {0, 1, 2, 0, 2, 3};

    std::vector<float> cornerPositions() const { return corners(positions, 3); }
    std::vector<float> cornerNormals() const { return corners(normals, 3); }
    std::vector<float> cornerUvs() const { return corners(uvs, 2); }

private:
    // For each of the six indices, copies width values starting at index*width. For example, index
    // 2 with width 3 copies positions[6..8] = {1,1,0}. Six corners give 18 floats for width 3 and
    // 12 for width 2.
    std::vector<float> corners(const float* values, int width) const
    {
        std::vector<float> out;
        for (int index : indices)
            out.insert(out.end(), values + index * width, values + (index + 1) * width);
        return out;
    }
};
