#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ZarvoPluginStandin.h"
#include "standin/jsonText.h"
#include "standin/trace.h"

namespace zarvo::standin {

namespace json = ::standin::json;
namespace trace = ::standin::trace;

// What one renderer session holds: its nodes and their triangle batches, materials, lights,
// views and camera. Mutators take the call's warning list and add protocol findings to it; they
// never refuse a call, since the renderer they stand in for does not either.
class SessionScene {
public:
    explicit SessionScene(int number) : number_(number) {}

    int number() const { return number_; }
    bool destroyed() const { return destroyed_; }

    void beginNode(const std::string& id, const float* matrix, bool flag, std::vector<std::string>& warn);
    void endNode(std::vector<std::string>& warn);
    // Positions and normals hold 3 values per vertex, uvs 2; indices is null for the
    // per-corner form. Null arrays have already been reported by the caller.
    // A batch's arrays as the scene keeps them.
    struct MeshData {
        std::vector<float> positions;
        std::vector<float> normals;
        std::vector<float> uvs;
        std::vector<std::int32_t> indices;
    };
    // Whether batches keep their arrays: sessions that write a product file, and every session
    // when the configuration asks for it.
    bool keepsMeshData() const { return exportStarted_ || keepMeshes_; }
    void setKeepMeshes(bool on) { keepMeshes_ = on; }
    // `prepared`, when given, is the arrays already copied (outside the stand-in's lock); they are
    // taken instead of copying again.
    void addBatch(const std::string& material, bool indexed, std::uint32_t faces, std::uint32_t vertices,
                  const float* positions, const float* normals, const float* uvs,
                  const std::int32_t* indices, std::uint32_t indexCount, std::vector<std::string>& warn,
                  MeshData* prepared = nullptr);
    void duplicateNode(const std::string& sourceId, const std::string& newId, const float* matrix, bool flag,
                       std::vector<std::string>& warn);
    void deleteNode(const std::string& id);
    void countSend() { ++sends_; }

    int duplicateCount() const;
    int batchCount() const;

    void resetMaterial(const std::string& key);
    void addMaterial(const std::string& key);
    void setMaterialType(const std::string& key, int type);
    void setMaterialProperty(const std::string& key, Property property);
    void setMaterialVersion(int version) { materialVersion_ = version; }

    void resetEntity(int kind, const std::string& id);
    void setEntityProperty(int kind, const std::string& id, Property property);
    void clearLights();
    void clearPathElementNames() { pathElementNames_.clear(); }
    void setPathElementName(const std::string& id, const std::string& name);
    void addLight(const std::string& id) { lights_.push_back(id); }
    void sendLights() { ++lightSends_; }
    void setLightsXml(std::string xml) { lightsXml_ = std::move(xml); }

    void addView(View view) { pendingViews_.push_back(std::move(view)); }
    void sendViews();
    void setCamera(const float* camera, float fov);

    void setModelFilePath(std::string path) { modelFilePath_ = std::move(path); }
    void setGenMatInstances(bool on) { genMatInstances_ = on; }
    void setConnected(bool connected) { connected_ = connected; }

    void exportStart();
    void exportEnd() { exportEnded_ = exportStarted_; }
    bool exportEnded() const { return exportEnded_; }

    // The product files; the error text is empty on success.
    std::string saveMesh(const std::string& path) const;
    std::string saveMaterials(const std::string& path) const;

    // Frees the mesh arrays of a destroyed session while keeping what it held for statistics.
    // Drops the scene's mesh data; with `released`, the arrays are moved there instead, so the
    // caller can free them after letting go of the stand-in's lock.
    void markDestroyed(std::vector<MeshData>* released = nullptr);
    Scene snapshot() const;
    // What the renderer shows, as JSON text: every node by id with its batches (a duplicate with
    // its source's), and, when the arrays were kept, world-space bounds and texture coordinates;
    // then the materials the nodes use, with their final properties.
    std::string sceneText() const;

private:
    struct StoredBatch {
        Batch info;
        std::vector<float> positions;
        std::vector<float> normals;
        std::vector<float> uvs;
        std::vector<std::int32_t> indices;
        bool hasData = false;
    };
    struct StoredNode {
        std::string id;
        std::string duplicateOf;
        std::array<float, 16> matrix{};
        bool flag = false;
        std::vector<StoredBatch> batches;
        std::uint64_t order = 0;
    };
    struct StoredMaterial {
        std::string key;
        int type = 0;
        std::vector<Property> properties;
    };
    using EntityKey = std::pair<int, std::string>;

    std::vector<const StoredNode*> nodesInOrder(std::uint64_t from) const;
    StoredMaterial& material(const std::string& key);
    static void upsert(std::vector<Property>& properties, Property property);

    int number_;
    bool destroyed_ = false;
    std::unordered_map<std::string, StoredNode> nodes_;
    std::uint64_t nextOrder_ = 0;
    std::optional<std::string> openNode_;
    std::vector<std::string> deletedSinceExport_;
    bool exportStarted_ = false;
    bool keepMeshes_ = false;
    bool exportEnded_ = false;
    std::uint64_t exportMark_ = 0;

    std::vector<StoredMaterial> materials_;
    std::map<std::string, std::size_t> materialIndex_;
    std::set<std::string> addedMaterialKeys_;
    int materialVersion_ = 0;

    std::map<EntityKey, std::vector<Property>> entities_;
    std::vector<std::string> lights_;
    std::vector<std::pair<std::string, std::string>> pathElementNames_;
    std::string lightsXml_;
    int lightSends_ = 0;

    std::vector<View> pendingViews_;
    std::vector<View> views_;
    int sceneSends_ = 0;
    std::optional<std::array<float, 9>> camera_;
    std::optional<float> cameraFov_;

    std::string modelFilePath_;
    bool genMatInstances_ = false;
    bool connected_ = false;
    int sends_ = 0;
};

} // namespace zarvo::standin
