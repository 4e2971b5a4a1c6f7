// One record of the archive's group index: the root, a layer node or a product, with the box its
// placement is computed from.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "rhino/sdk.h"

struct GroupNode {
  GroupNode(std::string id, std::string title, std::string parent);
  GroupNode(std::string id, std::string title, std::string parent, const ON_BoundingBox& box);

  // Placement of a product, from its box in model units: the minimum y, then the centre's x and z.
  void updateTranslation();

  std::string id;
  std::string parent;
  std::string title;
  std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
  std::array<float, 4> rotation{-1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
  std::array<float, 3> scale3D{1.0f, 1.0f, 1.0f};
  ON_BoundingBox box;
  bool autoAlignToWorld = true;
};

// The 36-character id text of the index.
std::string guidToString(const ON_UUID& id);
std::string onStringToUtf8(const ON_wString& text);

namespace stdpaths {
// True when something (a folder or any other file) is at the path or the folder and its missing
// parents were made; otherwise a warning is logged.
bool makeDirExists(const std::filesystem::path& path);
}  // namespace stdpaths
