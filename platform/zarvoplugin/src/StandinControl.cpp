// The control side of the stand-in: used by tests, the host program and the demo, never by the
// plug-in.

#include <fmt/format.h>

#include "StandinState.h"
#include "ZarvoPluginStandin.h"

namespace zarvo::standin {

void configure(std::string_view jsonText)
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    nlohmann::json document = state.config().document;
    try {
        document.merge_patch(nlohmann::json::parse(jsonText));
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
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
    return state.config().document.dump();
}

std::vector<std::string_view> functionNames()
{
    const auto& names = StandinConfig::functions();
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
    return state.resolve(session, unused);
}

RendererState renderer()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    RendererState copy = state.renderer;
    copy.installed = state.config().installed || copy.renderPathAccepted;
    return copy;
}

std::string describe(const Scene& scene)
{
    std::string text = fmt::format("session {}{}: {} nodes ({} duplicates), {} batches, {} triangles, "
                                   "{} materials, {} lights, {} views, {} sends\n",
                                   scene.session, scene.destroyed ? " (destroyed)" : "", scene.nodes.size(),
                                   scene.duplicateCount(), scene.batchCount(), scene.triangleCount(),
                                   scene.materials.size(), scene.lights.size(), scene.views.size(), scene.sends);
    for (const Node& node : scene.nodes) {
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

} // namespace zarvo::standin
