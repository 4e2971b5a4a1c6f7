#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "rhino/on_uuid.h"

class CRhinoDoc;

// The document the host has open and the script words that edit it. Every edit goes through the
// host SDK stand-in's editor, so each one fires the notifications the host fires for it. Objects
// are named by their name or their id, layers by their path ("Walls/Doors") or a name no other
// layer has, materials by name.
//
// Each word answers false with the reason in `error` when it cannot do what it was asked.
class HostDocument {
 public:
  HostDocument();
  ~HostDocument();
  HostDocument(const HostDocument&) = delete;
  HostDocument& operator=(const HostDocument&) = delete;

  // Opens `doc` (from a scene file named `fileName`, or a new document when empty) as the active
  // document. A document opened before stays in memory for pointers the plug-in may keep.
  void open(std::unique_ptr<CRhinoDoc> doc, const std::wstring& fileName);
  // The open document, or null once it was closed.
  CRhinoDoc* document() const { return m_open; }

  bool close(std::string& error);
  bool select(const std::vector<std::string>& names, std::string& error);
  bool selectLayers(const std::vector<std::string>& paths, std::string& error);
  bool showLayerManager(bool visible, std::string& error);
  bool move(const std::string& name, double dx, double dy, double dz, std::string& error);
  bool remove(const std::string& name, std::string& error);
  bool restore(const std::string& name, std::string& error);
  bool setVisible(const std::string& name, bool visible, std::string& error);
  bool setMaterial(const std::string& name, const std::string& material, std::string& error);
  bool setLayerVisible(const std::string& path, bool visible, std::string& error);
  bool setMaterialColor(const std::string& material, const std::string& colour, std::string& error);
  // An attribute change: the object goes to that layer.
  bool setLayerOf(const std::string& name, const std::string& path, std::string& error);
  // An attribute change that changes nothing rendered.
  bool rename(const std::string& name, const std::string& newName, std::string& error);
  // A moved copy under a new name, added by the host's Copy command (its begin and end included).
  bool copy(const std::string& name, const std::string& newName, double dx, double dy, double dz, std::string& error);
  // Moves one object of a block definition, named by its name inside the block.
  bool blockMove(const std::string& block, const std::string& object, double dx, double dy, double dz,
                 std::string& error);
  bool setLightOn(const std::string& name, bool on, std::string& error);
  // Removes an object for good (no undo).
  bool purge(const std::string& name, std::string& error);
  // Makes the object's render meshes again, as a change of its mesh settings does.
  bool updateMesh(const std::string& name, std::string& error);
  // Scales a texture mapping's transformation about the origin.
  bool scaleMapping(const std::string& name, double factor, std::string& error);
  bool setCamera(double lx, double ly, double lz, double tx, double ty, double tz, std::string& error);
  bool saveAs(const std::string& path, std::string& error);
  // The document's content, one item a line: layers, materials, objects, blocks, groups, lights,
  // named views and the active view.
  bool list(std::ostream& out, std::string& error) const;

 private:
  bool needOpen(std::string& error) const;
  // The model object (not block geometry, not a light's own listing) by name or id. With
  // `deleted`, only objects whose latest state is deleted; otherwise only live ones.
  bool findObject(const std::string& name, bool deleted, ON_UUID& id, std::string& error) const;
  bool findLayer(const std::string& path, int& index, std::string& error) const;
  bool findMaterial(const std::string& name, int& index, std::string& error) const;

  std::vector<std::unique_ptr<CRhinoDoc>> m_documents;
  CRhinoDoc* m_open = nullptr;
};
