// Scene documents come from users' files: any text must end in a document or a SceneError, never
// in a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rhino/rhino_doc.h"
#include "sceneReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    readSceneText(std::string_view(reinterpret_cast<const char*>(data), size), ZARVO_SCENES_DIR "/fuzz.json");
  } catch (const SceneError&) {
  }
  return 0;
}
