// The render-time mesh modifiers that live on an object's attributes as user data: edge softening,
// displacement, curve piping, shut lining and thickening. A change in any of them changes the
// render mesh, which is why the attribute comparison writes each one out and compares the bytes.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_object.h"

namespace rhino_standin {
// Uuid, Cast and Duplicate for each kind.
template <class Derived>
class MeshModifierUserData : public ON_UserData {
 public:
  // Each kind stamps its own id on construction, so it can be attached without setting
  // m_userdata_uuid by hand, and an object refuses a second piece of the same kind because the id
  // is already attached.
  MeshModifierUserData() { m_userdata_uuid = Derived::Uuid(); }
  // Null when the object is of another kind, or when object is null.
  static Derived* Cast(ON_Object* object) { return dynamic_cast<Derived*>(object); }
  static const Derived* Cast(const ON_Object* object) { return dynamic_cast<const Derived*>(object); }
  // Copy-constructs the most derived type, so every setting and m_on reach the copy. This works
  // only when Derived names the class that inherits from this template.
  std::unique_ptr<ON_UserData> Duplicate() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  // m_on starts false, so a new modifier stays off until SetOn(true).
  bool On() const { return m_on; }
  void SetOn(bool on) { m_on = on; }

 protected:
  bool m_on = false;
};
}  // namespace rhino_standin

// The setters store any value unchecked; a negative softening or threshold is kept as given.
class ON_EdgeSofteningUserData : public rhino_standin::MeshModifierUserData<ON_EdgeSofteningUserData> {
 public:
  static ON_UUID Uuid();
  double Softening() const { return m_softening; }
  void SetSoftening(double v) { m_softening = v; }
  bool Chamfer() const { return m_chamfer; }
  void SetChamfer(bool v) { m_chamfer = v; }
  bool Faceted() const { return m_faceted; }
  void SetFaceted(bool v) { m_faceted = v; }
  double EdgeAngleThreshold() const { return m_edgeAngleThreshold; }
  void SetEdgeAngleThreshold(double degrees) { m_edgeAngleThreshold = degrees; }
  bool ForceSoftening() const { return m_force; }
  void SetForceSoftening(bool v) { m_force = v; }
  // The attribute comparison sees only what Write emits, so a field added here and left out of
  // Write makes two objects compare equal while their render meshes differ.
  bool Write(ON_BinaryArchive& archive) const override;

 private:
  double m_softening = 0.1;
  bool m_chamfer = false;
  bool m_faceted = false;
  double m_edgeAngleThreshold = 5.0;
  bool m_force = false;
};

// A new instance has a nil texture id, mapping channel 1, black and white points 0 and 1, and
// initial quality 1000.
class ON_DisplacementUserData : public rhino_standin::MeshModifierUserData<ON_DisplacementUserData> {
 public:
  static ON_UUID Uuid();
  ON_UUID TextureId() const { return m_textureId; }
  void SetTextureId(const ON_UUID& id) { m_textureId = id; }
  int MappingChannel() const { return m_mappingChannel; }
  void SetMappingChannel(int channel) { m_mappingChannel = channel; }
  double BlackPoint() const { return m_blackPoint; }
  void SetBlackPoint(double v) { m_blackPoint = v; }
  double WhitePoint() const { return m_whitePoint; }
  void SetWhitePoint(double v) { m_whitePoint = v; }
  int InitialQuality() const { return m_initialQuality; }
  void SetInitialQuality(int v) { m_initialQuality = v; }
  // Like the other kinds, replaces ON_Object::Write, which writes nothing and returns false.
  bool Write(ON_BinaryArchive& archive) const override;

 private:
  ON_UUID m_textureId = ON_nil_uuid;
  int m_mappingChannel = 1;
  double m_blackPoint = 0.0;
  double m_whitePoint = 1.0;
  int m_initialQuality = 1000;
};

class ON_CurvePipingUserData : public rhino_standin::MeshModifierUserData<ON_CurvePipingUserData> {
 public:
  // The values are fixed explicitly, so reordering the names does not change the numbers an
  // existing value holds. A new instance uses Box.
  enum class CapTypes : unsigned int { None = 0, Flat = 1, Box = 2, Dome = 3 };
  static ON_UUID Uuid();
  double Radius() const { return m_radius; }
  void SetRadius(double v) { m_radius = v; }
  int Segments() const { return m_segments; }
  // Stored unchecked; zero or negative counts are kept as given.
  void SetSegments(int v) { m_segments = v; }
  bool Faceted() const { return m_faceted; }
  void SetFaceted(bool v) { m_faceted = v; }
  int Accuracy() const { return m_accuracy; }
  void SetAccuracy(int v) { m_accuracy = v; }
  CapTypes CapType() const { return m_capType; }
  void SetCapType(CapTypes v) { m_capType = v; }
  bool Write(ON_BinaryArchive& archive) const override;

 private:
  double m_radius = 1.0;
  int m_segments = 16;
  bool m_faceted = false;
  int m_accuracy = 50;
  CapTypes m_capType = CapTypes::Box;
};

class ON_ShutLiningUserData : public rhino_standin::MeshModifierUserData<ON_ShutLiningUserData> {
 public:
  // One entry per curve, identified by id; a new entry is enabled, radius 1, profile 0.
  struct Curve {
    ON_UUID id = ON_nil_uuid;
    bool enabled = true;
    double radius = 1.0;
    int profile = 0;
    bool pull = false;
    bool isBump = false;
  };
  static ON_UUID Uuid();
  bool Faceted() const { return m_faceted; }
  void SetFaceted(bool v) { m_faceted = v; }
  bool AutoUpdate() const { return m_autoUpdate; }
  void SetAutoUpdate(bool v) { m_autoUpdate = v; }
  // The reference stays tied to m_curves: an AddCurve that grows the vector invalidates references
  // to its elements.
  const std::vector<Curve>& Curves() const { return m_curves; }
  // Appends without checking ids, so the same curve can appear twice.
  void AddCurve(const Curve& curve) { m_curves.push_back(curve); }
  void RemoveAllCurves() { m_curves.clear(); }
  bool Write(ON_BinaryArchive& archive) const override;

 private:
  bool m_faceted = false;
  bool m_autoUpdate = true;
  std::vector<Curve> m_curves;
};

// A new instance thickens by 0.1 as a solid, on one side only.
class ON_ThickeningUserData : public rhino_standin::MeshModifierUserData<ON_ThickeningUserData> {
 public:
  static ON_UUID Uuid();
  double Distance() const { return m_distance; }
  void SetDistance(double v) { m_distance = v; }
  bool Solid() const { return m_solid; }
  void SetSolid(bool v) { m_solid = v; }
  bool OffsetOnly() const { return m_offsetOnly; }
  void SetOffsetOnly(bool v) { m_offsetOnly = v; }
  bool BothSides() const { return m_bothSides; }
  void SetBothSides(bool v) { m_bothSides = v; }
  bool Write(ON_BinaryArchive& archive) const override;

 private:
  double m_distance = 0.1;
  bool m_solid = true;
  bool m_offsetOnly = false;
  bool m_bothSides = false;
};
