/*
 * Records, for one renderer session, what the plug-in sends through the SDK: node brackets with
 * their triangle batches, duplicates and deletions, materials, entity properties, lights, views
 * and the camera. The node and batch calls append readable warnings to the caller's list instead
 * of failing, so odd call orders still leave a consistent record. Nodes live in a map keyed by id
 * and carry a growing order number; exportStart remembers that number, so saveMesh writes only
 * nodes made or re-sent since then, plus the ids deleted since. snapshot copies the state into the
 * public Scene type, sceneText renders what a viewer shows, and saveMesh and saveMaterials write
 * product files, returning an empty string on success or the reason otherwise.
 */
#include "SessionScene.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "standin/jsonText.h"

namespace zarvo::standin {
namespace {

// The key under which the plug-in sends meshes whose material it could not find; the renderer
// knows it without an add.
constexpr const char* kMissingMaterialKey = "_0000";

// Makes text fit for an XML attribute or element after json::sanitizeUtf8: the five markup
// characters and the three permitted whitespace controls become references, so a newline inside an
// attribute survives instead of being normalised to a space. Bytes of 0x80 and above pass through,
// so multi-byte UTF-8 sequences stay whole.
std::string xmlEscape(std::string_view utf8)
{
    const std::string clean = json::sanitizeUtf8(utf8);
    std::string out;
    // A lower bound only: escapes can only lengthen the text.
    out.reserve(clean.size());
    for (char ch : clean) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // XML 1.0 cannot carry the other control characters at all, not even as references.
            if (static_cast<unsigned char>(ch) < 0x20)
                out += "\xEF\xBF\xBD";
            else
                out += ch;
        }
    }
    return out;
}

// Writes the whole text or nothing: a partly written file is removed again.
std::string writeFile(const std::string& path, const std::string& text)
{
    // An empty path is refused before fopen is tried.
    if (path.empty())
        return "no path given";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return fmt::format("cannot open {} for writing: {}", path, std::strerror(errno));
    // errno is captured right after fwrite because fclose may overwrite it; the message uses the
    // write's errno when the write fell short and the close's when only the close failed.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return {};
    // A failed removal is ignored; the message reports the write failure.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return fmt::format("cannot write {}: {}", path, std::strerror(written ? errno : writeErrno));
}

// A null source gives an empty vector instead of reading count values; otherwise the array must
// hold at least count floats.
std::vector<float> copyValues(const float* values, std::size_t count)
{
    return values ? std::vector<float>(values, values + count) : std::vector<float>{};
}

} // namespace

// An open bracket only warns; the new id simply becomes the open node. Any node with the same id,
// original or duplicate, is erased first, so its batches are lost and it takes a fresh order
// number, which puts it after an earlier ExportStart mark. A null matrix leaves all 16 entries
// zero.
void SessionScene::beginNode(const std::string& id, const float* matrix, bool flag,
                             std::vector<std::string>& warn)
{
    if (openNode_)
        warn.push_back(fmt::format("MaxBeginNode {} inside the open node {}", id, *openNode_));
    // A node sent again replaces the renderer's copy.
    nodes_.erase(id);
    StoredNode node;
    node.id = id;
    if (matrix)
        std::copy(matrix, matrix + 16, node.matrix.begin());
    node.flag = flag;
    // nextOrder_ only grows, so order keeps creation sequence although the map itself is sorted by
    // id.
    node.order = nextOrder_++;
    nodes_.emplace(id, std::move(node));
    openNode_ = id;
}

void SessionScene::endNode(std::vector<std::string>& warn)
{
    // An unmatched end only warns; the bracket is cleared either way.
    if (!openNode_)
        warn.push_back("MaxEndNode without an open node");
    openNode_.reset();
}

void SessionScene::addBatch(const std::string& material, bool indexed, std::uint32_t faces,
                            std::uint32_t vertices, const float* positions, const float* normals,
                            const float* uvs, const std::int32_t* indices, std::uint32_t indexCount,
                            std::vector<std::string>& warn, MeshData* prepared)
{
    // The missing-material key is exempt; an unadded key only warns and the batch is still stored.
    if (material != kMissingMaterialKey && !addedMaterialKeys_.count(material))
        warn.push_back(fmt::format("material {} was never added in this session", material));
    // The range check runs before the bracket checks, so even a dropped batch reports bad indices.
    // Example: 4 vertices with indices {0, 5, -1} gives 2 outside, the first indices[1] = 5.
    if (indexed && indices) {
        std::uint32_t outside = 0;
        std::optional<std::uint32_t> first;
        for (std::uint32_t i = 0; i < indexCount; ++i) {
            if (indices[i] < 0 || static_cast<std::uint32_t>(indices[i]) >= vertices) {
                ++outside;
                if (!first)
                    first = i;
            }
        }
        if (outside > 0) {
            warn.push_back(fmt::format("{} indices out of range, the first indices[{}] = {} with {} vertices",
                                       outside, *first, indices[*first], vertices));
        }
    }
    // A batch outside any bracket is dropped entirely.
    if (!openNode_) {
        warn.push_back("triangle batch outside a node bracket");
        return;
    }
    // The open node may have been deleted or replaced by a duplicate since its bracket opened.
    auto node = nodes_.find(*openNode_);
    // addBatch refuses a duplicate here, so duplicates never hold batches of their own; the counts
    // and writers below rely on that.
    if (node == nodes_.end() || !node->second.duplicateOf.empty()) {
        warn.push_back(fmt::format("triangle batch for the node {}, which no longer exists", *openNode_));
        return;
    }
    StoredBatch batch;
    batch.info.material = material;
    batch.info.form = indexed ? "indexed" : "triangles";
    batch.info.faces = faces;
    batch.info.vertices = vertices;
    // Mesh data is kept only for sessions that will write a product file; a synchronisation
    // session needs just the counts, and copying every mesh would double the memory it takes.
    if (keepsMeshData() && prepared) {
        batch.positions = std::move(prepared->positions);
        batch.normals = std::move(prepared->normals);
        batch.uvs = std::move(prepared->uvs);
        batch.indices = std::move(prepared->indices);
        batch.hasData = true;
    } else if (keepsMeshData()) {
        // Indexed meshes carry one position per vertex, plain triangles three corners per face: 2
        // faces give 6 corners, so 18 position and normal floats and 12 texture floats.
        const std::size_t corners = indexed ? vertices : std::size_t{3} * faces;
        batch.positions = copyValues(positions, corners * 3);
        batch.normals = copyValues(normals, corners * 3);
        batch.uvs = copyValues(uvs, corners * 2);
        if (indexed && indices)
            batch.indices.assign(indices, indices + indexCount);
        batch.hasData = true;
    }
    node->second.batches.push_back(std::move(batch));
}

// An unknown source only warns; the duplicate is still stored and sceneText marks it
// sourceMissing. Replacing the open node's id with a duplicate makes later batches of that bracket
// rejected, since openNode_ is left as it is.
void SessionScene::duplicateNode(const std::string& sourceId, const std::string& newId, const float* matrix,
                                 bool flag, std::vector<std::string>& warn)
{
    if (!nodes_.count(sourceId))
        warn.push_back(fmt::format("duplicate of the unknown node {}", sourceId));
    nodes_.erase(newId);
    StoredNode node;
    node.id = newId;
    node.duplicateOf = sourceId;
    if (matrix)
        std::copy(matrix, matrix + 16, node.matrix.begin());
    node.flag = flag;
    node.order = nextOrder_++;
    nodes_.emplace(newId, std::move(node));
}

// The id is listed even when it was unknown or already deleted, so the list may repeat ids;
// duplicates of a deleted node stay.
void SessionScene::deleteNode(const std::string& id)
{
    nodes_.erase(id);
    deletedSinceExport_.push_back(id);
}

int SessionScene::duplicateCount() const
{
    return static_cast<int>(std::count_if(nodes_.begin(), nodes_.end(),
                                          [](const auto& entry) { return !entry.second.duplicateOf.empty(); }));
}

// Only originals contribute, since duplicates never store batches.
int SessionScene::batchCount() const
{
    std::size_t count = 0;
    for (const auto& [id, node] : nodes_)
        count += node.batches.size();
    return static_cast<int>(count);
}

// materialIndex_ maps a key to its position in materials_, keeping first-added order; a new key
// starts with type 0 and no properties. The reference stays valid only until another new key is
// added, because push_back may reallocate.
SessionScene::StoredMaterial& SessionScene::material(const std::string& key)
{
    auto [entry, added] = materialIndex_.try_emplace(key, materials_.size());
    if (added)
        materials_.push_back(StoredMaterial{key, 0, {}});
    return materials_[entry->second];
}

// A property with the same name is overwritten in place, keeping its position, so each name
// appears once with its last value; new names go to the end.
void SessionScene::upsert(std::vector<Property>& properties, Property property)
{
    auto same = std::find_if(properties.begin(), properties.end(),
                             [&](const Property& p) { return p.name == property.name; });
    if (same != properties.end())
        *same = std::move(property);
    else
        properties.push_back(std::move(property));
}

// Creates the material when unknown but does not mark it added, so batches naming it still warn.
void SessionScene::resetMaterial(const std::string& key)
{
    StoredMaterial& m = material(key);
    m.type = 0;
    m.properties.clear();
}

// The only call that satisfies addBatch's material check.
void SessionScene::addMaterial(const std::string& key)
{
    material(key);
    addedMaterialKeys_.insert(key);
}

void SessionScene::setMaterialType(const std::string& key, int type)
{
    material(key).type = type;
}

void SessionScene::setMaterialProperty(const std::string& key, Property property)
{
    upsert(material(key).properties, std::move(property));
}

// Entities are keyed by kind and id; snapshot reads kind 1 as lights and kind 3 with an empty id
// as the project. Erasing an absent key does nothing.
void SessionScene::resetEntity(int kind, const std::string& id)
{
    entities_.erase({kind, id});
}

void SessionScene::setEntityProperty(int kind, const std::string& id, Property property)
{
    // operator[] creates the entity on its first property.
    upsert(entities_[{kind, id}], std::move(property));
}

// Also drops every kind-1 entity's properties; other kinds and path element names are kept.
void SessionScene::clearLights()
{
    lights_.clear();
    std::erase_if(entities_, [](const auto& entry) { return entry.first.first == 1; });
}

void SessionScene::setPathElementName(const std::string& id, const std::string& name)
{
    // Same rule as upsert, keyed by id: one entry per id, last name wins, first position kept.
    auto same = std::find_if(pathElementNames_.begin(), pathElementNames_.end(),
                             [&](const auto& entry) { return entry.first == id; });
    if (same != pathElementNames_.end())
        same->second = name;
    else
        pathElementNames_.emplace_back(id, name);
}

// The views added since the last send become the current ones and the pending list empties; a send
// with nothing pending clears the views.
void SessionScene::sendViews()
{
    views_ = std::exchange(pendingViews_, {});
    ++sceneSends_;
}

// A null camera stores nine zeros, yet still counts as a camera sent.
void SessionScene::setCamera(const float* camera, float fov)
{
    std::array<float, 9> values{};
    if (camera)
        std::copy(camera, camera + 9, values.begin());
    camera_ = values;
    cameraFov_ = fov;
}

// Nodes made or re-sent from here on are the ones saveMesh writes, and the deletion list restarts.
void SessionScene::exportStart()
{
    exportStarted_ = true;
    exportEnded_ = false;
    exportMark_ = nextOrder_;
    deletedSinceExport_.clear();
}

// Returns pointers into nodes_, valid only until the map changes, sorted by creation order.
std::vector<const SessionScene::StoredNode*> SessionScene::nodesInOrder(std::uint64_t from) const
{
    std::vector<const StoredNode*> ordered;
    for (const auto& [id, node] : nodes_) {
        if (node.order >= from)
            ordered.push_back(&node);
    }
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->order < b->order; });
    return ordered;
}

// Without an exportStart every live node is written. Duplicates carry their matrix, flag and
// source but no batches. Example: two originals with batches of 12 and 8 faces and one duplicate
// give nodes 3, duplicates 1, batches 2, triangles 20.
std::string SessionScene::saveMesh(const std::string& path) const
{
    // Adjacent raw literals concatenate into one prefix.
    std::string text = R"({"format":"zarvo-standin-mesh","version":1,)" "\n" R"("nodes":[)";
    int nodeCount = 0;
    int duplicates = 0;
    int batches = 0;
    long long triangles = 0;
    for (const StoredNode* node : nodesInOrder(exportStarted_ ? exportMark_ : 0)) {
        json::Fields fields;
        fields.text("id", node->id);
        if (!node->duplicateOf.empty())
            fields.text("duplicateOf", node->duplicateOf);
        fields.raw("matrix", json::array(node->matrix.data(), node->matrix.size()));
        fields.boolean("flag", node->flag);
        if (node->duplicateOf.empty()) {
            std::string list = "[";
            for (const StoredBatch& batch : node->batches) {
                json::Fields b;
                b.text("material", batch.info.material);
                b.text("form", batch.info.form);
                b.integer("faces", batch.info.faces);
                if (batch.info.form == "indexed")
                    b.integer("vertices", batch.info.vertices);
                if (batch.hasData) {
                    b.raw("positions", json::array(batch.positions.data(), batch.positions.size()));
                    b.raw("normals", json::array(batch.normals.data(), batch.normals.size()));
                    b.raw("uvs", json::array(batch.uvs.data(), batch.uvs.size()));
                    if (batch.info.form == "indexed")
                        b.raw("indices", json::array(batch.indices.data(), batch.indices.size()));
                }
                if (list.size() > 1)
                    list += ',';
                list += b.object();
                ++batches;
                triangles += batch.info.faces;
            }
            list += ']';
            fields.raw("batches", list);
        } else {
            ++duplicates;
        }
        // The post-increment puts a comma before every node but the first.
        text += nodeCount++ ? ",\n" : "\n";
        text += fields.object();
    }
    text += "],\n\"deleted\":[";
    for (std::size_t i = 0; i < deletedSinceExport_.size(); ++i) {
        if (i)
            text += ',';
        text += json::quote(deletedSinceExport_[i]);
    }
    // Doubled braces are literal in fmt; the final pair closes summary and then the whole
    // document.
    text += fmt::format("],\n\"summary\":{{\"nodes\":{},\"duplicates\":{},\"batches\":{},\"triangles\":{}}}}}\n",
                        nodeCount, duplicates, batches, triangles);
    return writeFile(path, text);
}

// Every material is written in first-added order, whether or not a batch names it, unlike
// sceneText.
std::string SessionScene::saveMaterials(const std::string& path) const
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += fmt::format("<Materials format=\"zarvo-standin-material\" version=\"1\" materialVersion=\"{}\">\n",
                        materialVersion_);
    for (const StoredMaterial& m : materials_) {
        text += fmt::format("  <Material key=\"{}\" type=\"{}\">\n", xmlEscape(m.key), m.type);
        for (const Property& p : m.properties) {
            text += fmt::format("    <Property name=\"{}\" kind=\"{}\">{}</Property>\n", xmlEscape(p.name),
                                p.kind, xmlEscape(p.value));
        }
        text += "  </Material>\n";
    }
    text += "</Materials>\n";
    return writeFile(path, text);
}

// With released given, arrays that hold data are moved out; each batch keeps its info, so counts
// survive while its data is gone and hasData is false.
void SessionScene::markDestroyed(std::vector<MeshData>* released)
{
    destroyed_ = true;
    openNode_.reset();
    for (auto& [id, node] : nodes_) {
        for (StoredBatch& batch : node.batches) {
            if (released && batch.hasData) {
                released->push_back(MeshData{std::move(batch.positions), std::move(batch.normals),
                                             std::move(batch.uvs), std::move(batch.indices)});
            }
            batch = StoredBatch{batch.info, {}, {}, {}, {}, false};
        }
    }
}

// Nodes come in creation order here, unlike sceneText's id order; each light takes the properties
// of the kind-1 entity with its id.
Scene SessionScene::snapshot() const
{
    Scene scene;
    scene.session = number_;
    scene.destroyed = destroyed_;
    for (const StoredNode* node : nodesInOrder(0)) {
        Node n;
        n.id = node->id;
        n.duplicateOf = node->duplicateOf;
        n.matrix = node->matrix;
        n.flag = node->flag;
        for (const StoredBatch& batch : node->batches)
            n.batches.push_back(batch.info);
        scene.nodes.push_back(std::move(n));
    }
    scene.deleted = deletedSinceExport_;
    for (const StoredMaterial& m : materials_)
        scene.materials.push_back(Material{m.key, m.type, m.properties});
    for (const std::string& id : lights_) {
        Light light{id, {}};
        if (auto entity = entities_.find({1, id}); entity != entities_.end())
            light.properties = entity->second;
        scene.lights.push_back(std::move(light));
    }
    scene.pathElementNames = pathElementNames_;
    if (auto project = entities_.find({3, std::string()}); project != entities_.end())
        scene.projectProperties = project->second;
    scene.views = views_;
    scene.camera = camera_;
    scene.cameraFov = cameraFov_;
    scene.modelFilePath = modelFilePath_;
    scene.lightsXml = lightsXml_;
    scene.genMatInstances = genMatInstances_;
    scene.materialVersion = materialVersion_;
    scene.sends = sends_;
    scene.lightSends = lightSends_;
    scene.sceneSends = sceneSends_;
    scene.connected = connected_;
    return scene;
}

std::string SessionScene::sceneText() const
{
    std::vector<const StoredNode*> ordered;
    for (const auto& [id, node] : nodes_)
        ordered.push_back(&node);
    // Sorting by id makes the text independent of the order things were sent.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->id < b->id; });

    std::set<std::string> used;
    std::string nodes = "[";
    for (const StoredNode* node : ordered) {
        // A duplicate shows its source's batches where its own matrix puts them.
        const StoredNode* source = node;
        if (!node->duplicateOf.empty()) {
            auto found = nodes_.find(node->duplicateOf);
            // A duplicate of a duplicate, or of a deleted node, has no source: it shows
            // sourceMissing and no batches.
            source = found != nodes_.end() && found->second.duplicateOf.empty() ? &found->second : nullptr;
        }
        json::Fields fields;
        fields.text("id", node->id);
        fields.boolean("shown", node->flag);
        if (!node->duplicateOf.empty())
            fields.text("duplicateOf", node->duplicateOf);
        if (source == nullptr)
            fields.boolean("sourceMissing", true);
        const std::array<float, 16>& m = node->matrix;
        float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        bool any = false;
        std::string batches = "[";
        for (const StoredBatch& batch : source ? source->batches : std::vector<StoredBatch>{}) {
            used.insert(batch.info.material);
            json::Fields b;
            b.text("material", batch.info.material);
            b.integer("triangles", batch.info.faces);
            if (batch.hasData) {
                float bLow[3] = {0, 0, 0}, bHigh[3] = {0, 0, 0};
                // v + 2 < size skips a trailing partial triple.
                for (std::size_t v = 0; v + 2 < batch.positions.size(); v += 3) {
                    const float x = batch.positions[v], y = batch.positions[v + 1], z = batch.positions[v + 2];
                    // Column by column: the translation is the last column.
                    const float world[3] = {m[0] * x + m[4] * y + m[8] * z + m[12],
                                            m[1] * x + m[5] * y + m[9] * z + m[13],
                                            m[2] * x + m[6] * y + m[10] * z + m[14]};
                    // Example: an identity matrix with m[12] = 10 moves the point (1, 0, 0) to
                    // (11, 0, 0).
                    for (int k = 0; k < 3; ++k) {
                        // The first vertex seeds the batch bounds, so no sentinel value is needed.
                        bLow[k] = v == 0 ? world[k] : std::min(bLow[k], world[k]);
                        bHigh[k] = v == 0 ? world[k] : std::max(bHigh[k], world[k]);
                    }
                }
                // A batch without positions gets no bounds, and the node's bounds come only from
                // batches that had some.
                if (batch.positions.size() >= 3) {
                    b.raw("min", json::array(bLow, 3));
                    b.raw("max", json::array(bHigh, 3));
                    for (int k = 0; k < 3; ++k) {
                        low[k] = any ? std::min(low[k], bLow[k]) : bLow[k];
                        high[k] = any ? std::max(high[k], bHigh[k]) : bHigh[k];
                    }
                    any = true;
                }
                b.raw("uvs", json::array(batch.uvs.data(), batch.uvs.size()));
                if (batch.info.form == "indexed")
                    b.raw("indices", json::array(batch.indices.data(), batch.indices.size()));
            }
            if (batches.size() > 1)
                batches += ',';
            batches += b.object();
        }
        batches += ']';
        if (any) {
            fields.raw("min", json::array(low, 3));
            fields.raw("max", json::array(high, 3));
        }
        fields.raw("batches", batches);
        if (nodes.size() > 1)
            nodes += ",\n";
        nodes += fields.object();
    }
    nodes += ']';

    std::string materials = "[";
    for (const StoredMaterial& material : materials_) {
        // Only materials some shown batch names are listed, each with its properties keyed by
        // name.
        if (!used.count(material.key))
            continue;
        json::Fields properties;
        for (const Property& p : material.properties)
            properties.raw(p.name, json::Fields().text("kind", p.kind).text("value", p.value).object());
        json::Fields fields;
        fields.text("key", material.key).integer("type", material.type).raw("properties", properties.object());
        if (materials.size() > 1)
            materials += ",\n";
        materials += fields.object();
    }
    materials += ']';

    json::Fields scene;
    scene.text("format", "zarvo-standin-scene").integer("version", 1).integer("session", number_);
    scene.boolean("meshes", keepsMeshData());
    scene.raw("nodes", nodes).raw("materials", materials);
    // The camera appears only once one was sent; a missing fov reads as 0.
    if (camera_) {
        json::Fields camera;
        camera.raw("values", json::array(camera_->data(), camera_->size())).real("fov", cameraFov_.value_or(0.0f));
        scene.raw("camera", camera.object());
    }
    return scene.object() + "\n";
}

// These counts cover the snapshot; because duplicates hold no batches, batches and triangles are
// those of originals only.
int Scene::duplicateCount() const
{
    return static_cast<int>(
        std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return !n.duplicateOf.empty(); }));
}

int Scene::batchCount() const
{
    int count = 0;
    for (const Node& n : nodes)
        count += static_cast<int>(n.batches.size());
    return count;
}

long long Scene::triangleCount() const
{
    // A long long sum, since many batches of up to 2^32 - 1 faces each can exceed an int.
    long long count = 0;
    for (const Node& n : nodes) {
        for (const Batch& b : n.batches)
            count += b.faces;
    }
    return count;
}

} // namespace zarvo::standin
