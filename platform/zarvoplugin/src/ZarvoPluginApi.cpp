// The SDK's C functions. Each one traces its call, checks the protocol and acts on the session's
// scene; results the plug-in relies on come from the configuration.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "StandinState.h"
#include "ZarvoPlugin.h"

using zarvo::standin::Property;
using zarvo::standin::SessionScene;
using zarvo::standin::StandinCall;
using zarvo::standin::View;
namespace json = standin::json;

namespace {

// Done, and not done (the call could not act, e.g. on a session that does not exist).
constexpr int kDone = 0;
// What onScene returns when the session is missing; finish may still replace it with a scripted
// result.
constexpr int kNotDone = 1;
// The connect poll's answers.
constexpr int kStatusNotInstalled = 1;
// The connect poll's answer while the busy period after ZarvoSendRaw lasts.
constexpr int kStatusBusy = 10;
// The connect poll's answer for a null, unknown or destroyed session.
constexpr int kStatusAssociationBroken = 9;

// Copies as much of the text as fits before a terminating zero; never writes at or beyond
// `capacity`. Returns what was written.
std::wstring writeText(wchar_t* buffer, int capacity, const std::wstring& text)
{
    // A null buffer or a capacity of 0 or less gets nothing written, and the trace shows an empty
    // text.
    if (!buffer || capacity <= 0)
        return {};
    // One place is kept for the zero: capacity 4 and text 2.10 write 2.1 and the zero; the cut
    // text is returned so the trace shows what the caller got.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
    return text.substr(0, n);
}

std::string writeText(char* buffer, int capacity, const std::string& text)
{
    if (!buffer || capacity <= 0)
        return {};
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return text.substr(0, n);
}

void checkBuffer(StandinCall& call, const void* buffer, int capacity)
{
    // Only warns; writeText itself leaves the bad buffer alone, and the call still ends as done.
    if (!buffer)
        call.warn("buffer is null");
    else if (capacity <= 0)
        call.warn("capacity is not positive");
}

std::filesystem::path stateFolder()
{
    // ZARVO_STANDIN_STATE wins when set and not empty; otherwise the system temp folder, or /tmp
    // when it cannot be found, with zarvo-standin below it.
    if (const char* folder = std::getenv("ZARVO_STANDIN_STATE"); folder && *folder)
        return folder;
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    return temp / "zarvo-standin";
}

// The arrays of a batch for a session that keeps them, copied before the call takes the
// stand-in's lock: the archive export sends from several sessions at once, and copying megabytes
// under the one lock would make them wait for each other. Nothing for other sessions.
std::optional<SessionScene::MeshData> copyMeshOutsideLock(ZarvoSessionHandle session, std::size_t vertexValues,
                                                          std::size_t uvValues, const float* positions,
                                                          const float* normals, const float* uvs,
                                                          const std::int32_t* indices, std::size_t indexCount)
{
    auto& state = zarvo::standin::StandinState::instance();
    {
        // The lock is held only for this check and released before copying, so other sessions'
        // calls are not held up by the copy.
        std::lock_guard lock(state.mutex);
        std::string why;
        const int number = state.resolve(session, why);
        const SessionScene* scene = number > 0 ? state.scene(number) : nullptr;
        // Null, unknown and destroyed sessions, and sessions that do not keep meshes, get nothing.
        if (!scene || !scene->keepsMeshData())
            return std::nullopt;
    }
    SessionScene::MeshData data;
    // Each non-null array is read for exactly its count; a null array leaves its vector empty.
    if (positions)
        data.positions.assign(positions, positions + vertexValues);
    if (normals)
        data.normals.assign(normals, normals + vertexValues);
    if (uvs)
        data.uvs.assign(uvs, uvs + uvValues);
    if (indices)
        data.indices.assign(indices, indices + indexCount);
    return data;
}

// A session call on a scene, or "not done" when the session is not there.
template <typename Action>
int onScene(StandinCall& call, Action action)
{
    // The fault is checked before the scene, so an injected throw happens even on a missing
    // session, and before the action, so the scene is left untouched.
    call.throwIfFaulted();
    SessionScene* scene = call.scene();
    if (!scene)
        return static_cast<int>(call.finish(kNotDone));
    // The action's own result is not looked at; the call reports done unless a script says
    // otherwise.
    action(*scene);
    return static_cast<int>(call.finish(kDone));
}

Property property(std::string name, const char* kind, std::string value)
{
    return Property{std::move(name), kind, std::move(value)};
}

std::string intText(long long value)
{
    // Decimal text, since Property holds its value as a string.
    return fmt::format("{}", value);
}

int saveProduct(StandinCall& call, const wchar_t* path,
                std::string (SessionScene::*save)(const std::string&) const)
{
    // The path is recorded and converted before any fault or session check, so it appears in every
    // trace line of this call.
    const std::string file = call.wideArg("path", path);
    call.throwIfFaulted();
    SessionScene* scene = call.scene();
    if (!scene) {
        call.out().boolean("written", false).text("error", "no session");
        return static_cast<int>(call.finish(kNotDone));
    }
    // SaveToFile before ExportEnd is only warned about; the file is still written.
    if (call.event().fn == "SaveToFile" && !scene->exportEnded())
        call.warn("SaveToFile before ExportEnd");
    // An injected skip reports done without writing, so the caller believes the file exists.
    if (call.skipWrite()) {
        call.out().boolean("written", false).text("error", "write skipped by an injected fault");
        return static_cast<int>(call.finish(kDone));
    }
    // Only this session's own nodes and materials are read, and only its own product task calls
    // into it: the file is formatted and written without holding up the other sessions.
    const std::string error = call.unlocked([&] { return (scene->*save)(file); });
    if (!error.empty()) {
        call.out().boolean("written", false).text("error", error);
        return static_cast<int>(call.finish(kNotDone));
    }
    call.out().boolean("written", true);
    return static_cast<int>(call.finish(kDone));
}

} // namespace

extern "C" {

ZarvoSessionHandle CreateSession()
{
    StandinCall call("CreateSession");
    call.throwIfFaulted();
    // The session is created before finish so the simulated result is its real number, 1 or more.
    ZarvoSessionHandle handle = call.state().createSession();
    std::string unused;
    const long long number = call.state().resolve(handle, unused);
    // A scripted 0 stands for a renderer that could not open a session.
    if (call.finish(number) == 0) {
        call.state().destroySession(handle);
        return nullptr;
    }
    return handle;
}

int DestroySession(ZarvoSessionHandle session)
{
    // Declared before the call, so the session's arrays are freed after its lock is let go.
    std::vector<SessionScene::MeshData> released;
    StandinCall call("DestroySession", session);
    call.throwIfFaulted();
    // A null, unknown or already destroyed handle has no scene and gets not done.
    if (!call.scene())
        return static_cast<int>(call.finish(kNotDone));
    call.state().destroySession(session, &released);
    return static_cast<int>(call.finish(kDone));
}

int SetSyncMode(const int* mode)
{
    StandinCall call("SetSyncMode");
    // A null mode is recorded and warned about, yet a fault still fires before not done is
    // returned.
    if (mode) {
        call.args().integer("mode", *mode);
    } else {
        call.args().null("mode");
        call.warn("mode is null");
    }
    call.throwIfFaulted();
    if (!mode)
        return static_cast<int>(call.finish(kNotDone));
    call.state().renderer.syncMode = *mode;
    return static_cast<int>(call.finish(kDone));
}

int StartLinkZarvoRender(const wchar_t* path)
{
    StandinCall call("StartLinkZarvoRender");
    call.wideArg("path", path);
    call.throwIfFaulted();
    const auto& config = call.config();
    // Either the configuration says installed or an earlier SetZarvoRenderPath was accepted; the
    // path given here is only recorded.
    const bool installed = config.installed || call.state().renderer.renderPathAccepted;
    call.state().renderer.installed = installed;
    // Installed gives the configured launchStatus, otherwise kStatusNotInstalled; a script can
    // replace either.
    return static_cast<int>(call.finish(installed ? config.launchStatus : kStatusNotInstalled));
}

bool SetZarvoRenderPath(const wchar_t* folder)
{
    StandinCall call("SetZarvoRenderPath");
    const std::string path = call.wideArg("folder", folder);
    call.throwIfFaulted();
    std::error_code error;
    // Filesystem errors are held in error and simply read as not a folder; an empty path never
    // counts as one.
    const bool exists = !path.empty() && std::filesystem::is_directory(path, error);
    // A scripted acceptance counts like a real one, so a test can install from any text.
    const bool accepted = call.finishBool(exists);
    // The path is stored only when accepted, and StartLinkZarvoRender then counts the renderer as
    // installed.
    if (accepted) {
        call.state().renderer.renderPathAccepted = true;
        call.state().renderer.renderPath = path;
    }
    return accepted;
}

int ZarvoGetRenderVersion(wchar_t* buffer, int capacity)
{
    StandinCall call("ZarvoGetRenderVersion");
    call.args().integer("capacity", capacity);
    checkBuffer(call, buffer, capacity);
    call.throwIfFaulted();
    // A fault's text replaces the configured version; it is widened, cut to fit the buffer, and
    // the trace shows what was written.
    const std::string text = call.outText().value_or(call.config().version);
    call.out().text("text", json::toUtf8(writeText(buffer, capacity, json::toWide(text))));
    return static_cast<int>(call.finish(kDone));
}

int ZarvoGetCid(char* buffer, int capacity)
{
    StandinCall call("ZarvoGetCid");
    call.args().integer("capacity", capacity);
    checkBuffer(call, buffer, capacity);
    call.throwIfFaulted();
    const std::string text = call.outText().value_or(call.config().cid);
    // Narrow text goes straight through without widening.
    call.out().text("text", writeText(buffer, capacity, text));
    return static_cast<int>(call.finish(kDone));
}

int ZarvoGetLogDir(wchar_t* buffer, int capacity)
{
    StandinCall call("ZarvoGetLogDir");
    call.args().integer("capacity", capacity);
    checkBuffer(call, buffer, capacity);
    call.throwIfFaulted();
    std::string folder;
    // Precedence: a fault's text, then the configured logDir, then a logs folder under
    // stateFolder.
    if (auto text = call.outText()) {
        folder = *text;
    } else if (call.config().logDir) {
        folder = *call.config().logDir;
    } else {
        const auto logs = stateFolder() / "logs";
        // The caller writes its log there straight away, as it would in the renderer's folder.
        std::error_code ignored;
        // Creation errors are ignored; the folder name is returned even if it could not be made.
        std::filesystem::create_directories(logs, ignored);
        folder = logs.string();
    }
    call.out().text("text", json::toUtf8(writeText(buffer, capacity, json::toWide(folder))));
    return static_cast<int>(call.finish(kDone));
}

int SetGenMatInstances(ZarvoSessionHandle session, bool on)
{
    StandinCall call("SetGenMatInstances", session);
    call.args().boolean("on", on);
    return onScene(call, [&](SessionScene& scene) { scene.setGenMatInstances(on); });
}

int SetModelFilePath(ZarvoSessionHandle session, const wchar_t* path)
{
    StandinCall call("SetModelFilePath", session);
    const std::string text = call.wideArg("path", path);
    return onScene(call, [&](SessionScene& scene) { scene.setModelFilePath(text); });
}

int ZarvoSetDccPluginInfo(const wchar_t* info)
{
    StandinCall call("ZarvoSetDccPluginInfo");
    const std::string text = call.wideArg("info", info);
    call.throwIfFaulted();
    call.state().renderer.dccPluginInfo = text;
    return static_cast<int>(call.finish(kDone));
}

int ZarvoInitMeshSyncClient(const char* host, int port, int timeout, const char* client)
{
    StandinCall call("ZarvoInitMeshSyncClient");
    call.narrowArg("host", host);
    call.args().integer("port", port);
    call.args().integer("timeout", timeout);
    call.narrowArg("client", client);
    call.throwIfFaulted();
    // The configured meshSyncStatus, or a scripted value, decides; only 0 marks the client as
    // started.
    const int status = static_cast<int>(call.finish(call.config().meshSyncStatus));
    call.state().renderer.meshSyncClientStarted = status == 0;
    return status;
}

int ZarvoSetSceneSettings(ZarvoSessionHandle session, float a, int b, int c)
{
    StandinCall call("ZarvoSetSceneSettings", session);
    call.realArg("a", a);
    call.args().integer("b", b).integer("c", c);
    // Only recorded; the scene is not changed, but a missing session still gives not done.
    return onScene(call, [](SessionScene&) {});
}

int ZarvoProcessedSyncConnect(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoProcessedSyncConnect", session);
    call.throwIfFaulted();
    SessionScene* scene = call.scene();
    // A missing session reads as a broken association rather than not done.
    if (!scene)
        return static_cast<int>(call.finish(kStatusAssociationBroken));
    // busy() is asked before finish, so every poll spends one busy poll even when a script decides
    // the answer.
    const int simulated = call.state().busy(call.sessionNumber()) ? kStatusBusy : call.config().connectStatus;
    const int status = static_cast<int>(call.finish(simulated));
    // Only status 0, scripted or configured, marks the scene connected.
    if (status == 0)
        scene->setConnected(true);
    return status;
}

int DisConnect(ZarvoSessionHandle session)
{
    StandinCall call("DisConnect", session);
    return onScene(call, [](SessionScene& scene) { scene.setConnected(false); });
}

int ZarvoGetMetaData(ZarvoSessionHandle session, wchar_t* buffer, int capacity)
{
    StandinCall call("ZarvoGetMetaData", session);
    call.args().integer("capacity", capacity);
    checkBuffer(call, buffer, capacity);
    call.throwIfFaulted();
    std::wstring text;
    // A fault's text is used even without a session; the configured metadata only with one,
    // otherwise the text stays empty.
    if (auto override = call.outText())
        text = json::toWide(*override);
    else if (call.scene() && call.config().metadata)
        text = json::toWide(*call.config().metadata);
    call.out().text("text", json::toUtf8(writeText(buffer, capacity, text)));
    // Returns the full length in wide characters, not what fit: 10 characters into capacity 4
    // writes 3 and returns 10.
    return static_cast<int>(call.finish(static_cast<long long>(text.size())));
}

int ZarvoResetEntityProperty(ZarvoSessionHandle session, int kind, const wchar_t* id)
{
    StandinCall call("ZarvoResetEntityProperty", session);
    call.args().integer("kind", kind);
    const std::string entity = call.wideArg("id", id);
    return onScene(call, [&](SessionScene& scene) { scene.resetEntity(kind, entity); });
}

int ZarvoSetEntityStringProperty(ZarvoSessionHandle session, int kind, const wchar_t* id, const wchar_t* key,
                                 const wchar_t* value)
{
    StandinCall call("ZarvoSetEntityStringProperty", session);
    call.args().integer("kind", kind);
    const std::string entity = call.wideArg("id", id);
    const std::string name = call.wideArg("key", key);
    const std::string text = call.wideArg("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setEntityProperty(kind, entity, property(name, "string", text));
    });
}

int ZarvoSetEntityIntProperty(ZarvoSessionHandle session, int kind, const wchar_t* id, const wchar_t* key, int value)
{
    StandinCall call("ZarvoSetEntityIntProperty", session);
    call.args().integer("kind", kind);
    const std::string entity = call.wideArg("id", id);
    const std::string name = call.wideArg("key", key);
    call.args().integer("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setEntityProperty(kind, entity, property(name, "int", intText(value)));
    });
}

int ZarvoSetEntityFloatProperty(ZarvoSessionHandle session, int kind, const wchar_t* id, const wchar_t* key,
                                float value)
{
    StandinCall call("ZarvoSetEntityFloatProperty", session);
    call.args().integer("kind", kind);
    const std::string entity = call.wideArg("id", id);
    const std::string name = call.wideArg("key", key);
    call.realArg("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setEntityProperty(kind, entity, property(name, "float", json::number(value)));
    });
}

int ZarvoSetEntityFloatArrayProperty(ZarvoSessionHandle session, int kind, const wchar_t* id, const wchar_t* key,
                                     const float* values, int count)
{
    StandinCall call("ZarvoSetEntityFloatArrayProperty", session);
    call.args().integer("kind", kind);
    const std::string entity = call.wideArg("id", id);
    const std::string name = call.wideArg("key", key);
    // A negative count is read as 0 and warned about.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (count < 0)
        call.warn("count is negative");
    // A null array with a positive count is recorded as null and warned; null with count 0 is
    // recorded as an empty array.
    if (values || n > 0)
        call.floatsArg("values", values, n);
    else
        call.args().raw("values", "[]");
    call.args().integer("count", count);
    // The stored property holds the full array text, or [] when values is null.
    const std::string text = values ? json::array(values, n) : "[]";
    return onScene(call, [&](SessionScene& scene) {
        scene.setEntityProperty(kind, entity, property(name, "floatArray", text));
    });
}

int ZarvoSendMetaData(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoSendMetaData", session);
    return onScene(call, [](SessionScene&) {});
}

int MaxBeginNode(ZarvoSessionHandle session, const wchar_t* id, const float* matrix, bool flag)
{
    StandinCall call("MaxBeginNode", session);
    const std::string node = call.wideArg("id", id);
    // Exactly 16 floats are read from matrix.
    call.floatsArg("matrix", matrix, 16);
    call.args().boolean("flag", flag);
    // The scene appends its protocol warnings to this call's trace line.
    return onScene(call, [&](SessionScene& scene) { scene.beginNode(node, matrix, flag, call.event().warnings); });
}

int MaxEndNode(ZarvoSessionHandle session)
{
    StandinCall call("MaxEndNode", session);
    return onScene(call, [&](SessionScene& scene) { scene.endNode(call.event().warnings); });
}

int MaxAddTriangles(ZarvoSessionHandle session, const wchar_t* key, std::uint32_t triangles, const float* positions,
                    const float* normals, const float* uvs, int arg)
{
    // Each triangle has 3 corners, each corner 3 position or normal floats and 2 uv floats: 2
    // triangles give 6 corners, 18 position floats and 12 uv floats.
    const std::size_t corners = std::size_t{3} * triangles;
    // Must run before StandinCall is built: it takes the same std::mutex, which a thread already
    // holding it cannot take again.
    auto prepared = copyMeshOutsideLock(session, corners * 3, corners * 2, positions, normals, uvs, nullptr, 0);
    StandinCall call("MaxAddTriangles", session);
    const std::string material = call.wideArg("key", key);
    call.args().integer("triangles", triangles);
    call.meshArg("positions", positions, corners * 3);
    call.meshArg("normals", normals, corners * 3);
    call.meshArg("uvs", uvs, corners * 2);
    call.args().integer("arg", arg);
    return onScene(call, [&](SessionScene& scene) {
        // The corner count is capped at UINT32_MAX, since 3 times a large triangle count does not
        // fit in 32 bits.
        scene.addBatch(material, false, triangles, static_cast<std::uint32_t>(std::min<std::size_t>(corners, UINT32_MAX)),
                       positions, normals, uvs, nullptr, 0, call.event().warnings, prepared ? &*prepared : nullptr);
    });
}

int MaxAddIndexTriangles(ZarvoSessionHandle session, const wchar_t* key, std::uint32_t vertices, const float* positions,
                         const float* normals, const float* uvs, std::uint32_t indexCount, const int* indices, int arg)
{
    StandinCall call("MaxAddIndexTriangles", session);
    const std::string material = call.wideArg("key", key);
    call.args().integer("vertices", vertices);
    call.meshArg("positions", positions, std::size_t{3} * vertices);
    call.meshArg("normals", normals, std::size_t{3} * vertices);
    call.meshArg("uvs", uvs, std::size_t{2} * vertices);
    call.args().integer("indexCount", indexCount);
    call.meshArg("indices", indices, indexCount);
    call.args().integer("arg", arg);
    // A remainder is only warned about; indexCount 7 gives 2 triangles below, with one index left
    // over.
    if (indexCount % 3 != 0)
        call.warn(fmt::format("indexCount {} is not a multiple of 3", indexCount));
    return onScene(call, [&](SessionScene& scene) {
        scene.addBatch(material, true, indexCount / 3, vertices, positions, normals, uvs, indices, indexCount,
                       call.event().warnings);
    });
}

int MaxDuplicateNode(ZarvoSessionHandle session, const wchar_t* sourceId, const wchar_t* newId, const float* matrix,
                     bool flag)
{
    StandinCall call("MaxDuplicateNode", session);
    const std::string source = call.wideArg("sourceId", sourceId);
    const std::string node = call.wideArg("newId", newId);
    call.floatsArg("matrix", matrix, 16);
    call.args().boolean("flag", flag);
    return onScene(call, [&](SessionScene& scene) {
        scene.duplicateNode(source, node, matrix, flag, call.event().warnings);
    });
}

int MaxDeleteNode(ZarvoSessionHandle session, const wchar_t* id)
{
    StandinCall call("MaxDeleteNode", session);
    const std::string node = call.wideArg("id", id);
    return onScene(call, [&](SessionScene& scene) { scene.deleteNode(node); });
}

int ZarvoSendRaw(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoSendRaw", session);
    return onScene(call, [&](SessionScene& scene) {
        scene.countSend();
        // Each send restarts this session's busy period, which the connect poll then reports.
        call.state().startBusy(call.sessionNumber());
    });
}

int GetNodeStatics(ZarvoSessionHandle session, int* instances, int* meshes)
{
    StandinCall call("GetNodeStatics", session);
    if (!instances)
        call.warn("instances is null");
    if (!meshes)
        call.warn("meshes is null");
    call.throwIfFaulted();
    SessionScene* scene = call.scene();
    if (!scene)
        return static_cast<int>(call.finish(kNotDone));
    // A fault's out values replace the scene's counts; both are cut to int when written.
    const long long instanceCount = call.outInteger("instances").value_or(scene->duplicateCount());
    const long long meshCount = call.outInteger("meshes").value_or(scene->batchCount());
    // Null out pointers are skipped after the warnings above; the call still reports done.
    if (instances)
        *instances = static_cast<int>(instanceCount);
    if (meshes)
        *meshes = static_cast<int>(meshCount);
    call.out().integer("instances", instanceCount).integer("meshes", meshCount);
    return static_cast<int>(call.finish(kDone));
}

int ZarvoResetMaterial(ZarvoSessionHandle session, const wchar_t* key)
{
    StandinCall call("ZarvoResetMaterial", session);
    const std::string material = call.wideArg("key", key);
    return onScene(call, [&](SessionScene& scene) { scene.resetMaterial(material); });
}

int ZarvoAddMaterial(ZarvoSessionHandle session, const wchar_t* key)
{
    StandinCall call("ZarvoAddMaterial", session);
    const std::string material = call.wideArg("key", key);
    return onScene(call, [&](SessionScene& scene) { scene.addMaterial(material); });
}

int ZarvoSetMaterialType(ZarvoSessionHandle session, const wchar_t* key, int type)
{
    StandinCall call("ZarvoSetMaterialType", session);
    const std::string material = call.wideArg("key", key);
    call.args().integer("type", type);
    return onScene(call, [&](SessionScene& scene) { scene.setMaterialType(material, type); });
}

int ZarvoSetMaterialStringProperty(ZarvoSessionHandle session, const wchar_t* key, const wchar_t* propertyName,
                                   const wchar_t* value)
{
    StandinCall call("ZarvoSetMaterialStringProperty", session);
    const std::string material = call.wideArg("key", key);
    const std::string name = call.wideArg("property", propertyName);
    const std::string text = call.wideArg("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setMaterialProperty(material, property(name, "string", text));
    });
}

int ZarvoSetMaterialIntProperty(ZarvoSessionHandle session, const wchar_t* key, const wchar_t* propertyName, int value)
{
    StandinCall call("ZarvoSetMaterialIntProperty", session);
    const std::string material = call.wideArg("key", key);
    const std::string name = call.wideArg("property", propertyName);
    call.args().integer("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setMaterialProperty(material, property(name, "int", intText(value)));
    });
}

int ZarvoSetMaterialFloatProperty(ZarvoSessionHandle session, const wchar_t* key, const wchar_t* propertyName,
                                  float value)
{
    StandinCall call("ZarvoSetMaterialFloatProperty", session);
    const std::string material = call.wideArg("key", key);
    const std::string name = call.wideArg("property", propertyName);
    call.realArg("value", value);
    return onScene(call, [&](SessionScene& scene) {
        scene.setMaterialProperty(material, property(name, "float", json::number(value)));
    });
}

int ZarvoSetMaterialVersion(ZarvoSessionHandle session, int version)
{
    StandinCall call("ZarvoSetMaterialVersion", session);
    call.args().integer("version", version);
    return onScene(call, [&](SessionScene& scene) { scene.setMaterialVersion(version); });
}

int ZarvoClearLights(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoClearLights", session);
    return onScene(call, [](SessionScene& scene) { scene.clearLights(); });
}

int ZarvoClearPathElementNames(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoClearPathElementNames", session);
    return onScene(call, [](SessionScene& scene) { scene.clearPathElementNames(); });
}

int ZarvoSendLights(ZarvoSessionHandle session)
{
    StandinCall call("ZarvoSendLights", session);
    return onScene(call, [](SessionScene& scene) { scene.sendLights(); });
}

int ZarvoSetPathElementName(ZarvoSessionHandle session, const wchar_t* id, const wchar_t* name)
{
    StandinCall call("ZarvoSetPathElementName", session);
    const std::string element = call.wideArg("id", id);
    const std::string text = call.wideArg("name", name);
    return onScene(call, [&](SessionScene& scene) { scene.setPathElementName(element, text); });
}

int ZarvoAddLight(ZarvoSessionHandle session, const wchar_t* id)
{
    StandinCall call("ZarvoAddLight", session);
    const std::string light = call.wideArg("id", id);
    return onScene(call, [&](SessionScene& scene) { scene.addLight(light); });
}

int SendLightsDataXml(ZarvoSessionHandle session, const wchar_t* path, const wchar_t* xml)
{
    StandinCall call("SendLightsDataXml", session);
    call.wideArg("path", path);
    std::string text = call.wideArg("xml", xml);
    return onScene(call, [&](SessionScene& scene) {
        // The XML is handed to the scene and the lights are sent in the same call; path is only
        // recorded.
        scene.setLightsXml(std::move(text));
        scene.sendLights();
    });
}

int AddScene(ZarvoSessionHandle session, const wchar_t* viewId, const wchar_t* name, const float* camera, float fov)
{
    StandinCall call("AddScene", session);
    View view;
    view.id = call.wideArg("viewId", viewId);
    view.name = call.wideArg("name", name);
    call.floatsArg("camera", camera, 9);
    call.realArg("fov", fov);
    // Without a camera the view keeps its default camera values; fov is taken as given.
    if (camera)
        std::copy_n(camera, 9, view.camera.begin());
    view.fov = fov;
    return onScene(call, [&](SessionScene& scene) { scene.addView(std::move(view)); });
}

int SendScenes(ZarvoSessionHandle session, const wchar_t* path)
{
    StandinCall call("SendScenes", session);
    // path is only recorded; the scene sends its views.
    call.wideArg("path", path);
    return onScene(call, [](SessionScene& scene) { scene.sendViews(); });
}

int SendCameraTransformFov(ZarvoSessionHandle session, const float* camera, float fov)
{
    StandinCall call("SendCameraTransformFov", session);
    call.floatsArg("camera", camera, 9);
    call.realArg("fov", fov);
    // camera goes to the scene as the raw pointer, null included.
    return onScene(call, [&](SessionScene& scene) { scene.setCamera(camera, fov); });
}

int ExportStart(ZarvoSessionHandle session)
{
    StandinCall call("ExportStart", session);
    return onScene(call, [](SessionScene& scene) { scene.exportStart(); });
}

int ExportEnd(ZarvoSessionHandle session)
{
    StandinCall call("ExportEnd", session);
    return onScene(call, [](SessionScene& scene) { scene.exportEnd(); });
}

int SaveToFile(ZarvoSessionHandle session, const wchar_t* path)
{
    StandinCall call("SaveToFile", session);
    // saveProduct checks this name to warn about saving before ExportEnd.
    return saveProduct(call, path, &SessionScene::saveMesh);
}

int ZarvoSaveMaterialToFile(ZarvoSessionHandle session, const wchar_t* path)
{
    StandinCall call("ZarvoSaveMaterialToFile", session);
    // Same steps as SaveToFile, writing the session's materials instead, with no ExportEnd
    // warning.
    return saveProduct(call, path, &SessionScene::saveMaterials);
}

} // extern "C"
