// The walk from an object, a block reference or a block definition down to the meshes the renderer
// receives, each with the object it belongs to, the material it renders with and its world
// transform. Tide Link and the archive export both walk the scene through it, so this is the one
// place that decides which mesh goes out with which material and where.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/zarvoRhinoMtlHelper.h"
#include "rhino/sdk.h"

namespace scene {

// What the renderer shows: visible by the object's attributes, in model or page space, on a
// layer that model views show.
bool isShown(const CRhinoObject& object);

// The attributes that decide the object's material. Objects of a worksession reference model on a
// reference layer render with the document's default attributes; the copy returned is the
// caller's own, so walks on different threads never share one.
ON_3dmObjectAttributes effectiveAttributes(const CRhinoObject& object, const CRhinoDoc& document);

// Outermost reference first.
CRhRdkObjectAncestry makeObjectAncestry(const std::deque<const CRhinoInstanceObject*>& references);

// Appends the objects of the range that are shown and not deleted, in range order.
template <typename Range>
ON_SimpleArray<const CRhinoObject*>& appendShownObjects(const Range& objects, ON_SimpleArray<const CRhinoObject*>& out) {
  for (const CRhinoObject* object : objects) {
    if (object != nullptr && !object->IsDeleted() && isShown(*object)) out.Append(object);
  }
  return out;
}

}  // namespace scene

// Lives for one walk: made on the stack, given a callback, asked to visit once, dropped.
class ZarvoRhVisitor {
 public:
  using MeshCallback =
      std::function<void(const CRhinoObject&, const ON_Mesh&, const CRhRdkMaterial*, const ON_Xform&)>;

  using RenderMeshes = std::shared_ptr<const RhRdk::CustomRenderMeshes::IRenderMeshes>;

  // The custom render meshes of the walks of one archive export, by the object and the block
  // references it was reached through, asked for on the UI thread before the workers start:
  // the host makes them when asked, which is not safe beside other threads.
  class PreparedMeshes {
   public:
    using Key = std::vector<const CRhinoObject*>;  // the references outermost first, then the object
    void add(Key key, RenderMeshes meshes) { m_renderMeshes[std::move(key)] = std::move(meshes); }
    // False when never asked for.
    bool find(const Key& key, RenderMeshes& meshes) const;

   private:
    std::map<Key, RenderMeshes> m_renderMeshes;
  };

  ZarvoRhVisitor(ON::mesh_type meshType, const CRhinoDoc* document);
  virtual ~ZarvoRhVisitor();
  ZarvoRhVisitor(const ZarvoRhVisitor&) = delete;
  ZarvoRhVisitor& operator=(const ZarvoRhVisitor&) = delete;

  // Called once per mesh; a walk without one throws std::bad_function_call at the first mesh.
  void setMeshCallback(MeshCallback callback) { m_meshCallback = std::move(callback); }
  // The walk only makes meshes: every mesh a later walk of the same items needs, the fallback
  // mesh types included, and the custom render meshes, which go into the store. No callback.
  void prepareMeshesInto(PreparedMeshes& store) { m_prepareInto = &store; }
  // The walk makes nothing: it reads the objects' meshes as they are and the custom render meshes
  // from the store (an object it holds none for goes by its own meshes). Null: as usual.
  void readPreparedMeshes(const PreparedMeshes* store) { m_preparedMeshes = store; }

  // What a block reference shows, under the reference's transform.
  virtual void visitInstance(const CRhinoInstanceObject& reference);
  // The meshes of one object: its custom render meshes when it has any, else its own.
  virtual void visitObject(const CRhinoObject& object);
  // The object's own meshes (made with its render mesh parameters when it has none yet).
  virtual void visitMeshes(const CRhinoObject& object);
  // The shown objects of a definition, under the transforms of the references being visited.
  virtual void visitDefinition(const CRhinoInstanceDefinition& definition);

  // The object's meshes of the walk's type; when it has none, the first type (render, analysis,
  // preview, default) that can be made. Still owned by the object.
  ON_SimpleArray<const ON_Mesh*> meshesOf(const CRhinoObject& object) const;
  // The material of a custom render-mesh entry: the block rule first, then the entry's own, then
  // the default.
  const CRhRdkMaterial* resolveMaterial(const CRhinoObject& object, const CRhRdkMaterial* entryMaterial);

  // Set once a material lookup climbed up to the outermost block reference; the definition export
  // reads it after its walk to know the definition's look depends on its references.
  bool usesTopInstanceMaterial() const { return m_usesTopInstanceMaterial; }

 private:
  ON_Xform worldTransform() const;
  RenderMeshes customRenderMeshes(const CRhinoObject& object, const CRhRdkObjectAncestry& ancestry,
                                  const CDisplayPipelineAttributes* attributes) const;
  // The material a "from parent" object takes from the references around it; null when the rule
  // does not apply or every reference passes the question on.
  const CRhRdkMaterial* parentMaterial(const CRhinoObject& object);

  MeshCallback m_meshCallback;
  std::shared_ptr<ZarvoRhinoMtlHelper> m_materialHelper;
  std::deque<ON_Xform> m_instanceXforms;
  std::deque<const CRhinoInstanceObject*> m_instanceObjects;
  ON::mesh_type m_meshType;
  const CRhinoDoc* m_document;
  bool m_usesTopInstanceMaterial = false;
  PreparedMeshes* m_prepareInto = nullptr;
  const PreparedMeshes* m_preparedMeshes = nullptr;
};
