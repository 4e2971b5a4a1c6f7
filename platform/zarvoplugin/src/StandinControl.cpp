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
    try {
        nlohmann::json document = state.config().document;
        document.merge_patch(nlohmann::json::parse(jsonText));
        state.setConfig(StandinConfig::fromDocument(std::move(document)));
    } catch (const std::invalid_argument&) {
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string("configuration: ") + e.what());
    }
}

std::string configuration()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    return state.config().document.dump();
}

void reset()
{
    StandinState& state = StandinState::instance();
    std::lock_guard lock(state.mutex);
    state.reset();
    ::standin::trace::reset();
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
