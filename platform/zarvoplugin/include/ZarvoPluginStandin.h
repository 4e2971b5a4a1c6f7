#pragma once

// Control of the renderer SDK stand-in for tests, the host program and the demo: run-time
// configuration, reset, and a read-only view of what each renderer session holds.
//
// Configuration is JSON, merged (RFC 7386 merge patch) over the defaults and the file that
// ZARVO_STANDIN_CONFIG names (read when the library is loaded and again at each reset). A file that
// cannot be read, parsed or checked stops the process with kExitBadConfiguration and a line on
// standard error naming the file and the field:
//
//   {"renderer": {"version": "2.7.0.0", "cid": "<32 characters>", "logDir": null,
//                 "installed": true, "launchStatus": 0, "meshSyncStatus": 0,
//                 "connectStatus": 0, "busyAfterSend": {"polls": 0, "ms": 0},
//                 "metadata": null},
//    "returns": {"<function>": [results, one per call, the last one repeating]},
//    "faults": [{"fn": "<function>", "call": n, "session": n, "times": n,
//                "throw": "std" | "nonstd", "what": "<message>",
//                "ret": <result>, "out": {...}, "skipWrite": true}],
//    "traceArrays": "digest" | "full"}
//
// Checks: unknown keys; `fn` and the keys of `returns` must be among the SDK's 50 functions;
// statuses and results are whole numbers an int holds (results may also be booleans); `call` is
// 1 or more, `times` 0 or more, `session` -1 or more; `busyAfterSend` counts are 0 or more.
//
// A fault matches calls of fn, optionally only the n-th call of it (counted from the last
// reset), only calls on one session number, and only its first `times` matches. It throws, or
// overrides the result ("ret") or what the call writes for its caller ("out": {"text": ...} for
// text buffers, {"instances": n, "meshes": n} for GetNodeStatics), or makes SaveToFile /
// ZarvoSaveMaterialToFile report success without writing ("skipWrite").

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZarvoPlugin.h"

namespace zarvo::standin {

// The exit status of a process whose configuration file is bad.
inline constexpr int kExitBadConfiguration = 3;

// Thrown by a fault with "throw": "nonstd": deliberately not derived from std::exception.
struct NonStandardFault {
    std::string what;
};

// Merges configuration JSON text over the current configuration. Throws std::invalid_argument
// (and keeps the current configuration) for malformed JSON, unknown keys or wrong types.
void configure(std::string_view jsonText);
// The configuration in effect, as JSON text.
std::string configuration();
// The names of the SDK's 50 functions, as faults and scripted results name them.
std::vector<std::string_view> functionNames();

// Drops every session and all renderer state, restores the configuration to the defaults plus
// the ZARVO_STANDIN_CONFIG file, and resets the trace. A bad file throws std::invalid_argument with
// the file and the field (the process goes on, but the next SDK call stops it).
void reset();

struct Property {
    std::string name;
    std::string kind; // "string", "int", "float" or "floatArray"
    std::string value; // as text; floats in shortest round-trip form, arrays as [a,b,...]
};

struct Batch {
    std::string material;
    std::string form; // "triangles" or "indexed"
    std::uint32_t faces = 0;
    std::uint32_t vertices = 0;
};

struct Node {
    std::string id;
    std::string duplicateOf; // empty for a node of its own
    std::array<float, 16> matrix{};
    bool flag = false;
    std::vector<Batch> batches;
};

struct Material {
    std::string key;
    int type = 0;
    std::vector<Property> properties;
};

struct Light {
    std::string id;
    std::vector<Property> properties;
};

struct View {
    std::string id;
    std::string name;
    std::array<float, 9> camera{};
    float fov = 0;
};

struct Scene {
    int session = 0;
    bool destroyed = false;
    std::vector<Node> nodes; // live nodes and duplicates, in the order they were made
    std::vector<std::string> deleted; // ids deleted since the session's ExportStart
    std::vector<Material> materials; // first-added order
    std::vector<Light> lights; // as of the last ZarvoAddLight calls
    std::vector<std::pair<std::string, std::string>> pathElementNames;
    std::vector<Property> projectProperties; // entity kind 3
    std::vector<View> views; // as of the last SendScenes
    std::optional<std::array<float, 9>> camera;
    std::optional<float> cameraFov;
    std::string modelFilePath;
    std::string lightsXml; // the last SendLightsDataXml text
    bool genMatInstances = false;
    int materialVersion = 0;
    int sends = 0; // ZarvoSendRaw calls
    int lightSends = 0;
    int sceneSends = 0;
    bool connected = false; // between a ready ZarvoProcessedSyncConnect and DisConnect

    int duplicateCount() const;
    int batchCount() const;
    long long triangleCount() const;
};

// Session numbers in CreateSession order, destroyed ones included (their mesh data is gone).
std::vector<int> sessions();
std::optional<Scene> scene(int sessionNumber);
// 1, 2, ... for a live session, 0 for null, -1 for an unknown or destroyed handle.
int sessionNumber(ZarvoSessionHandle session);

struct RendererState {
    bool installed = false; // as configured, or made so by SetZarvoRenderPath
    bool renderPathAccepted = false;
    std::string renderPath; // the last folder SetZarvoRenderPath accepted
    std::optional<int> syncMode;
    std::string dccPluginInfo;
    bool meshSyncClientStarted = false;
};
RendererState renderer();

// A few human-readable lines about one session's scene, for the demo.
std::string describe(const Scene& scene);

// What the newest live session shows, as JSON text; nothing when no session is live:
//
//   {"format": "zarvo-standin-scene", "version": 1, "session": n, "meshes": true,
//    "nodes": [{"id": "...", "shown": true, "duplicateOf": "...", "sourceMissing": true,
//               "min": [x, y, z], "max": [x, y, z],
//               "batches": [{"material": "key", "triangles": n, "min": [...], "max": [...],
//                            "uvs": [...], "indices": [...]}]}],
//    "materials": [{"key": "...", "type": n, "properties": {"name": {"kind": "...", "value": "..."}}}],
//    "camera": {"values": [9 floats], "fov": degrees}}
//
// Nodes are sorted by id. A duplicate lists its source's batches, placed by its own matrix. The
// bounds (world space, centimetres), texture coordinates and indices are there only when the
// session kept its arrays ("meshes": true, the configuration's "keepMeshes"). Materials are those
// the nodes' batches name, each with the last value of every property. The camera is the last one
// the session was sent (SendCameraTransformFov), absent when it was sent none.
std::optional<std::string> sceneText();

} // namespace zarvo::standin

// The same for programs that find the stand-in at run time (rhino-host): writes sceneText to the
// file. 0 when written; 1 when no session is live; 2 when the file cannot be written. `message`
// (capacity bytes, may be null) receives the reason.
extern "C" int ZarvoStandinWriteScene(const char* path, char* message, int capacity);
