// The control side of the stand-in: used by tests, the host program and the demo, never by the
// plug-in.

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "StandinState.h"
#include "ZarvoPluginStandin.h"

namespace zarvo::standin {

// Patches over the configuration currently in effect, not over the defaults, so successive calls
// accumulate. The read, merge and replace all happen under the state mutex. Any parse or check
// error throws before setConfig runs, so the previous configuration stays in force.
void configure(std::string_view jsonText)
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    nlohmann::json document = state.config().document;
    try {
        document.merge_patch(nlohmann::json::parse(jsonText));
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // This strips nlohmann's tag the same way StandinConfig's withoutTag does.
        if (const auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        throw std::invalid_argument("configuration: " + what);
    }
    try {
        state.setConfig(StandinConfig::fromDocument(std::move(document)));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("configuration: ") + e.what());
    }
}

std::string configuration()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    // The returned text is the compact dump of the merged document, which includes the defaults.
    return state.config().document.dump();
}

std::vector<std::string_view> functionNames()
{
    const auto& names = StandinConfig::functions();
    // The views point into a static table, so they stay valid after the vector is returned.
    return {names.begin(), names.end()};
}

void reset()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    ::standin::trace::reset();
    state.reset();
}

std::vector<int> sessions()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    return state.sessionNumbers();
}

std::optional<Scene> scene(int sessionNumber)
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    if (SessionScene* s = state.scene(sessionNumber))
        return s->snapshot();
    return std::nullopt;
}

int sessionNumber(ZarvoSessionHandle session)
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    std::string unused;
    // resolve's text output is discarded; only the number it returns is passed on.
    return state.resolve(session, unused);
}

RendererState renderer()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    RendererState copy = state.renderer;
    // Only the copy is adjusted: installed is reported true when it is configured or once a render
    // path has been accepted.
    copy.installed = state.config().installed || copy.renderPathAccepted;
    return copy;
}

// Takes no lock, because it reads only the snapshot it is given.
std::string describe(const Scene& scene)
{
    std::string text = fmt::format("session {}{}: {} nodes ({} duplicates), {} batches, {} triangles, "
                                   "{} materials, {} lights, {} views, {} sends\n",
                                   scene.session, scene.destroyed ? " (destroyed)" : "", scene.nodes.size(),
                                   scene.duplicateCount(), scene.batchCount(), scene.triangleCount(),
                                   scene.materials.size(), scene.lights.size(), scene.views.size(), scene.sends);
    for (const Node& node : scene.nodes) {
        // A duplicate shows only its source; the source's batches are not listed again for it.
        if (!node.duplicateOf.empty()) {
            text += fmt::format("  node {} duplicate of {}\n", node.id, node.duplicateOf);
            continue;
        }
        text += fmt::format("  node {} with {} batches\n", node.id, node.batches.size());
        for (const Batch& batch : node.batches)
            text += fmt::format("    {} {} faces, material {}\n", batch.form, batch.faces, batch.material);
    }
    for (const Material& material : scene.materials)
        text += fmt::format("  material {} type {} with {} properties\n", material.key, material.type,
                            material.properties.size());
    for (const Light& light : scene.lights)
        text += fmt::format("  light {} with {} properties\n", light.id, light.properties.size());
    for (const View& view : scene.views)
        text += fmt::format("  view {} \"{}\" fov {}\n", view.id, view.name, view.fov);
    if (scene.camera)
        text += fmt::format("  camera fov {}\n", scene.cameraFov.value_or(0.0f));
    return text;
}

std::optional<std::string> sceneText()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    const std::vector<int> numbers = state.sessionNumbers();
    // Walks the numbers from the back and returns the first session that is not destroyed, so the
    // last live one in sessionNumbers' order wins.
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
        if (const SessionScene* scene = state.scene(*number); scene && !scene->destroyed())
            return scene->sceneText();
    }
    return std::nullopt;
}

} // namespace zarvo::standin

extern "C" int ZarvoStandinWriteScene(const char* path, char* message, int capacity)
{
    // Copies at most capacity - 1 bytes and always terminates the text. For example, capacity 8
    // with "no file given" writes "no file" and a terminator. A null buffer or non-positive
    // capacity skips the copy, but the status is still returned.
    const auto answer = [&](int status, const std::string& why) {
        if (message && capacity > 0) {
            const std::size_t n = std::min(why.size(), static_cast<std::size_t>(capacity - 1));
            std::memcpy(message, why.data(), n);
            message[n] = '\0';
        }
        return status;
    };
    // Nothing may leave a C entry: the reason goes back as text instead.
    try {
        const std::optional<std::string> text = zarvo::standin::sceneText();
        // Status 1 means there is no live session, 2 means any other failure, and 0 means success
        // with an empty message.
        if (!text)
            return answer(1, "the renderer has no live session");
        // The path is checked after the session, so "no live session" takes precedence over a
        // missing path.
        if (!path || !*path)
            return answer(2, "no file given");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << *text;
        // The stream is closed before it is tested, so a failure while flushing the buffered text
        // is caught as well.
        out.close();
        if (!out)
            return answer(2, fmt::format("cannot write {}", path));
        return answer(0, "");
    } catch (const std::exception& e) {
        return answer(2, e.what());
    }
}
