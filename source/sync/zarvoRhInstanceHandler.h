// Block definitions and their references. The renderer gets each definition once per pass, as
// one node whose meshes already stand where the definition's first shown reference puts them, and
// each reference as a duplicate of that node with the transform relative to the first one. Only
// where a duplicate cannot express a reference (the relative transform is more than a rotation,
// scale along its own axes and translation, or the definition's materials come from its
// references) does the reference get a whole node of its own.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "rhino/sdk.h"
#include "sync/zarvoRhChangeSet.h"

class ZarvoRhExporter;

class ZarvoRhInstanceHandler {
 public:
  explicit ZarvoRhInstanceHandler(ZarvoRhExporter& exporter) : m_exporter(exporter) {}
  virtual ~ZarvoRhInstanceHandler() = default;
  ZarvoRhInstanceHandler(const ZarvoRhInstanceHandler&) = delete;
  ZarvoRhInstanceHandler& operator=(const ZarvoRhInstanceHandler&) = delete;

  // Called at the start and at the end of every pass: within one pass a definition goes out once.
  virtual void clearExportedDefinitions() { m_exportedDefinitions.clear(); }
  virtual void exportInstanceDefinition(const CRhinoInstanceDefinition& definition);
  virtual void exportInstance(const CRhinoInstanceObject& reference);

  // The transform of the reference each sent definition node was built with.
  const std::map<ON_UUID, ON_Xform, ZarvoUuidBytesLess>& referenceXforms() const { return m_referenceXforms; }
  bool wasExported(const ON_UUID& definitionId) const { return m_exportedDefinitions.count(definitionId) != 0; }

 protected:
  ZarvoRhExporter& exporter() const { return m_exporter; }
  std::map<ON_UUID, ON_Xform, ZarvoUuidBytesLess> m_referenceXforms;
  std::set<ON_UUID, ZarvoUuidBytesLess> m_exportedDefinitions;

 private:
  ZarvoRhExporter& m_exporter;
};

// The handler Tide Link sends with.
class ZarvoRhInstanceHandlerPreTransformMeshSync : public ZarvoRhInstanceHandler {
 public:
  using ZarvoRhInstanceHandler::ZarvoRhInstanceHandler;

  void exportInstanceDefinition(const CRhinoInstanceDefinition& definition) override;
  void exportInstance(const CRhinoInstanceObject& reference) override;
  // The reference as a node of its own, named by the reference's id.
  void exportWholeInstance(const CRhinoInstanceObject& reference);

  // The flush's block steps: each definition that still exists and has references is sent again,
  // and each of its references loses its node and, while shown, is placed again.
  void reexportDefinitions(const std::set<ON_UUID, ZarvoUuidBytesLess>& definitionIds);
  void resendReferences(const ON_SimpleArray<const CRhinoInstanceObject*>& references);
  // The changed definitions (and those holding them) that were not sent again lose their node and
  // its transform: a reference that comes back later must not be placed from the old geometry.
  void forgetDefinitions(const std::vector<const CRhinoInstanceDefinition*>& changed,
                         const std::set<ON_UUID, ZarvoUuidBytesLess>& resent);
};

namespace blocksync {
// 36 characters, no braces: how nodes are named to the renderer.
std::wstring nodeId(const ON_UUID& id);

// Whether the definition holds something the renderer would draw: a meshy object that is shown
// and on a shown layer, directly or through shown nested references. A block of curves or points
// has nothing, and neither has one whose contents are all hidden.
bool hasSomethingToDraw(const CRhinoInstanceDefinition& definition);

// A reference the renderer gets a node for: shown, not deleted, and of a block with something to
// draw. The host's edits of a reference to a block of curves or points are not followed, so a node
// sent for one could never be taken back; one whose contents are all hidden would be an empty
// node, and its block an empty template that a fresh start does not make.
bool isPlacedReference(const CRhinoInstanceObject& reference);

// The document's visible, undeleted definitions, in table order, whose own geometry includes one
// of the objects.
std::vector<const CRhinoInstanceDefinition*> definitionsUsingObjects(const CRhinoDoc& document,
                                                                      const std::vector<const CRhinoObject*>& objects);
// The given definitions and every definition that contains one of them, directly or through
// nesting, each once, breadth first.
std::vector<const CRhinoInstanceDefinition*> withContainers(const std::vector<const CRhinoInstanceDefinition*>& definitions);
// The ids of the given definitions and of every definition that contains one of them, directly or
// through nesting, each only when it has references in the model.
std::set<ON_UUID, ZarvoUuidBytesLess> addContainingDefinitions(
    const std::vector<const CRhinoInstanceDefinition*>& definitions);
}  // namespace blocksync
