// Where a walk gets the material of a mesh that has none of its own.
#pragma once

class CRhinoDoc;
class CRhRdkMaterial;

// Gives no default: meshes without a material stay without one.
class ZarvoRhinoMtlHelper {
 public:
  virtual ~ZarvoRhinoMtlHelper() = default;
  virtual const CRhRdkMaterial* defaultMaterial() const { return nullptr; }
};

// The RDK material behind the document's default material; null when the document has none.
class ZarvoRhinoMtlHelperTidelink : public ZarvoRhinoMtlHelper {
 public:
  explicit ZarvoRhinoMtlHelperTidelink(const CRhinoDoc* document) : m_document(document) {}
  const CRhRdkMaterial* defaultMaterial() const override;

 private:
  const CRhinoDoc* m_document;
};
