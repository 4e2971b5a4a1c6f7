// Groups and block references of one archive product. A group becomes one node holding its shown
// members' meshes; a block reference becomes a node of its own or, when the product already holds
// a node of the same definition whose placement differs by rotation, scale and translation only,
// a duplicate of that node.
#pragma once

#include <map>
#include <vector>

#include "export/zarvoRhinoExportHandler.h"
#include "rhino/sdk.h"

class ZarvoRhinoGroupHandler : public ZarvoRhinoExportHandler {
 public:
  using ZarvoRhinoExportHandler::ZarvoRhinoExportHandler;

  virtual int groupOf(const CRhinoObject& object) const { return object.Attributes().TopGroup(); }
  // Nothing is sent for a group without shown members.
  virtual void exportGroup(const CRhinoGroup& group);
};

class ZarvoRhinoInstanceHandler : public ZarvoRhinoExportHandler {
 public:
  using ZarvoRhinoExportHandler::ZarvoRhinoExportHandler;

  virtual void begin() {}
  // The end of a product: forgets every node later references could have copied.
  virtual void clearExportedDefinitions() {}
  // A node of the definition's own geometry that references may copy.
  virtual void exportInstanceDefinition(const CRhinoInstanceDefinition& definition);
  virtual void exportInstance(const CRhinoObject& reference);
};

class ZarvoRhinoInstanceHandlerImpl : public ZarvoRhinoInstanceHandler {
 public:
  using ZarvoRhinoInstanceHandler::ZarvoRhinoInstanceHandler;

  struct ExportedDefinition {
    ON_Xform inverseXform;  // takes the node's geometry back into the definition's coordinates
    ON_UUID nodeId;
  };

  // Deletes the template nodes, then forgets every candidate.
  void clearExportedDefinitions() override;
  // A template node named by the definition's id, its geometry moved so that the centre of the
  // definition's box lies at the origin; nothing when the definition has a candidate already or
  // no shown reference, and no candidate when some part takes its material from a reference.
  void exportInstanceDefinition(const CRhinoInstanceDefinition& definition) override;
  void exportInstance(const CRhinoObject& reference) override;

  // Candidates by definition id, in the order they were recorded.
  const std::multimap<ON_UUID, ExportedDefinition>& definitions() const { return m_definitions; }

 private:
  const ExportedDefinition* findExportedDefinition(const CRhinoInstanceObject& reference) const;
  void exportWholeInstance(const CRhinoInstanceObject& reference);

  std::multimap<ON_UUID, ExportedDefinition> m_definitions;
};
