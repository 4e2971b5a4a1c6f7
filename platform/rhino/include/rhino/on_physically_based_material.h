// The physically based parameters of a material.
#pragma once

#include "rhino/on_color.h"

// A plain value type with no range checks in its setters. The defaulted == compares every field
// exactly, so two materials that differ only by rounding compare unequal.
class ON_PhysicallyBasedMaterial {
 public:
  ON_PhysicallyBasedMaterial() = default;

  ON_4fColor BaseColor() const { return m_baseColor; }
  void SetBaseColor(const ON_4fColor& c) { m_baseColor = c; }
  double Metallic() const { return m_metallic; }
  void SetMetallic(double v) { m_metallic = v; }
  double Roughness() const { return m_roughness; }
  void SetRoughness(double v) { m_roughness = v; }
  double Specular() const { return m_specular; }
  void SetSpecular(double v) { m_specular = v; }
  double Opacity() const { return m_opacity; }
  void SetOpacity(double v) { m_opacity = v; }
  double OpacityIOR() const { return m_opacityIor; }
  void SetOpacityIOR(double v) { m_opacityIor = v; }
  double OpacityRoughness() const { return m_opacityRoughness; }
  void SetOpacityRoughness(double v) { m_opacityRoughness = v; }
  ON_4fColor Emission() const { return m_emission; }
  void SetEmission(const ON_4fColor& c) { m_emission = c; }
  double Clearcoat() const { return m_clearcoat; }
  void SetClearcoat(double v) { m_clearcoat = v; }
  double Alpha() const { return m_alpha; }
  void SetAlpha(double v) { m_alpha = v; }

  friend bool operator==(const ON_PhysicallyBasedMaterial&, const ON_PhysicallyBasedMaterial&) = default;

 private:
  // White and fully opaque by default.
  ON_4fColor m_baseColor{1.0f, 1.0f, 1.0f, 1.0f};
  double m_metallic = 0.0;
  double m_roughness = 0.5;
  double m_specular = 0.5;
  double m_opacity = 1.0;
  // A new material starts with index of refraction 1.52, opacity 1 and opacity roughness 0.
  double m_opacityIor = 1.52;
  double m_opacityRoughness = 0.0;
  // Black with alpha 1 by default, so a new material emits nothing.
  ON_4fColor m_emission{0.0f, 0.0f, 0.0f, 1.0f};
  double m_clearcoat = 0.0;
  // Alpha is kept apart from the alpha channels of the two colors; changing one does not change
  // the others.
  double m_alpha = 1.0;
};
