// Lights. Point and spot lights come in camera and world variants; linear and rectangular lights
// have edge vectors: a linear light runs from Location() along Length(), a rectangular one spans
// the parallelogram Location() + s Length() + t Width(), 0 <= s, t <= 1.
#pragma once

#include "rhino/on_color.h"
#include "rhino/on_geometry.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class ON_Light : public ON_Geometry {
 public:
  ON_Light() = default;

  ON::object_type ObjectType() const override { return ON::light_object; }

  ON::light_style Style() const { return m_style; }
  void SetStyle(ON::light_style style) { m_style = style; }
  bool IsPointLight() const;
  bool IsSpotLight() const;
  bool IsDirectionalLight() const;
  bool IsLinearLight() const { return m_style == ON::world_linear_light; }
  bool IsRectangularLight() const { return m_style == ON::world_rectangular_light; }
  bool IsAmbientLight() const { return m_style == ON::ambient_light; }

  bool IsEnabled() const { return m_on; }
  bool Enable(bool on) { m_on = on; return true; }

  ON_3dPoint Location() const { return m_location; }
  void SetLocation(const ON_3dPoint& p) { m_location = p; }
  ON_3dVector Direction() const { return m_direction; }
  void SetDirection(const ON_3dVector& v) { m_direction = v; }
  ON_3dVector Length() const { return m_length; }
  void SetLength(const ON_3dVector& v) { m_length = v; }
  ON_3dVector Width() const { return m_width; }
  void SetWidth(const ON_3dVector& v) { m_width = v; }

  double Intensity() const { return m_intensity; }
  void SetIntensity(double v) { m_intensity = v; }
  ON_Color Diffuse() const { return m_diffuse; }
  void SetDiffuse(const ON_Color& c) { m_diffuse = c; }
  double SpotAngleRadians() const { return m_spotAngle; }
  bool SetSpotAngleRadians(double angle);

  const ON_wString& LightName() const { return m_name; }
  void SetLightName(const wchar_t* name) { m_name = ON_wString(name); }
  const ON_UUID& ModelObjectId() const { return m_id; }
  void SetModelObjectId(const ON_UUID& id) { m_id = id; }

  // The light's location, and its far corner for linear and rectangular lights.
  ON_BoundingBox BoundingBox() const override;
  // Moves the location and turns the direction and edge vectors.
  bool Transform(const ON_Xform& xform) override;

 private:
  ON::light_style m_style = ON::world_point_light;
  bool m_on = true;
  ON_3dPoint m_location;
  ON_3dVector m_direction{0.0, 0.0, -1.0};
  ON_3dVector m_length{1.0, 0.0, 0.0};
  ON_3dVector m_width{0.0, 1.0, 0.0};
  double m_intensity = 1.0;
  ON_Color m_diffuse{255, 255, 255};
  double m_spotAngle = 3.141592653589793 / 4.0;
  ON_wString m_name;
  ON_UUID m_id = ON_nil_uuid;
};
