// Length units. An unset system has no size: MetersPerUnit answers the caller's fallback (NaN by
// default), so that a caller never silently scales by a made-up factor.
#pragma once

#include "rhino/on_base.h"
#include "rhino/on_string.h"

class ON_UnitSystem {
 public:
  // Unset.
  ON_UnitSystem() = default;
  explicit ON_UnitSystem(ON::LengthUnitSystem unit_system) : m_unitSystem(unit_system) {}

  static const ON_UnitSystem None;
  static const ON_UnitSystem Millimeters;
  static const ON_UnitSystem Centimeters;
  static const ON_UnitSystem Meters;
  static const ON_UnitSystem Kilometers;
  static const ON_UnitSystem Inches;
  static const ON_UnitSystem Feet;
  static const ON_UnitSystem Unset;

  ON::LengthUnitSystem UnitSystem() const { return m_unitSystem; }
  void SetUnitSystem(ON::LengthUnitSystem unit_system);
  // Custom units of meters_per_unit metres each (must be positive and finite).
  bool SetCustomUnitSystem(const wchar_t* custom_unit_name, double meters_per_unit);
  bool IsSet() const { return m_unitSystem != ON::LengthUnitSystem::Unset; }
  bool IsValid() const;

  // Metres per unit; for an unset system (or custom units without a size) the argument. A
  // system of no units counts as 1.
  double MetersPerUnit(double unset_return_value = ON_DBL_QNAN) const;
  double MillimetersPerUnit(double unset_return_value = ON_DBL_QNAN) const;
  // The unit's name ("millimeters", ...).
  ON_wString UnitName() const;

  friend bool operator==(const ON_UnitSystem& a, const ON_UnitSystem& b);

  // Metres per unit of a fixed system; NaN for Unset and CustomUnits.
  static double MetersPerUnitOf(ON::LengthUnitSystem unit_system);

 private:
  ON::LengthUnitSystem m_unitSystem = ON::LengthUnitSystem::Unset;
  double m_customMetersPerUnit = ON_DBL_QNAN;
  ON_wString m_customName;
};
