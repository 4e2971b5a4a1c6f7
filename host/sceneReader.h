#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class CRhinoDoc;

// A scene that cannot be read. The text names the file and the field at fault, as in
//   house.json: objects[3].material: no material "Brik"
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a scene document (JSON) into a new document, not yet opened: the host announces it with
// DocumentEditor::openDocument. Either the whole scene is read or SceneError is thrown and no
// document is left behind.
std::unique_ptr<CRhinoDoc> readScene(const std::filesystem::path& file);

// The same from text already in memory. `file` names the scene in errors; relative paths inside
// the scene (textures, meshes) are taken from `file`'s folder.
std::unique_ptr<CRhinoDoc> readSceneText(std::string_view text, const std::filesystem::path& file);
