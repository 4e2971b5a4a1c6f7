/*
 * Maps each length unit to its size in meters and a lower-case name through one constant table. An
 * object holds either a listed unit or a custom unit that carries its own meters-per-unit factor
 * and name. The static constants at the top are ready-made values for common units. Setting a
 * listed unit wipes the custom fields, and only SetCustomUnitSystem sets CustomUnits with them.
 * Lookups fall back to NaN, a caller-given value or an empty name when a unit has no table row.
 */
#include "rhino/on_unit_system.h"

#include <cmath>

const ON_UnitSystem ON_UnitSystem::None{ON::LengthUnitSystem::None};
const ON_UnitSystem ON_UnitSystem::Millimeters{ON::LengthUnitSystem::Millimeters};
const ON_UnitSystem ON_UnitSystem::Centimeters{ON::LengthUnitSystem::Centimeters};
const ON_UnitSystem ON_UnitSystem::Meters{ON::LengthUnitSystem::Meters};
const ON_UnitSystem ON_UnitSystem::Kilometers{ON::LengthUnitSystem::Kilometers};
const ON_UnitSystem ON_UnitSystem::Inches{ON::LengthUnitSystem::Inches};
const ON_UnitSystem ON_UnitSystem::Feet{ON::LengthUnitSystem::Feet};
const ON_UnitSystem ON_UnitSystem::Unset{ON::LengthUnitSystem::Unset};

namespace {

struct UnitInfo {
  ON::LengthUnitSystem unit;
  double metersPerUnit;
  const wchar_t* name;
};

using U = ON::LengthUnitSystem;
// Each row gives meters per one unit. The US customary rows derive from the exact 0.0254 m inch,
// so Feet is 12 x 0.0254 = 0.3048 and a printer point is 0.0254 / 72. None has a row with factor
// 1, so it scales like meters, while Unset and CustomUnits have no row.
constexpr UnitInfo kUnits[] = {
    {U::None, 1.0, L"none"},
    {U::Angstroms, 1.0e-10, L"angstroms"},
    {U::Nanometers, 1.0e-9, L"nanometers"},
    {U::Microns, 1.0e-6, L"microns"},
    {U::Millimeters, 1.0e-3, L"millimeters"},
    {U::Centimeters, 1.0e-2, L"centimeters"},
    {U::Decimeters, 1.0e-1, L"decimeters"},
    {U::Meters, 1.0, L"meters"},
    {U::Dekameters, 1.0e1, L"dekameters"},
    {U::Hectometers, 1.0e2, L"hectometers"},
    {U::Kilometers, 1.0e3, L"kilometers"},
    {U::Megameters, 1.0e6, L"megameters"},
    {U::Gigameters, 1.0e9, L"gigameters"},
    {U::Microinches, 2.54e-8, L"microinches"},
    {U::Mils, 2.54e-5, L"mils"},
    {U::Inches, 0.0254, L"inches"},
    {U::Feet, 0.3048, L"feet"},
    {U::Yards, 0.9144, L"yards"},
    {U::Miles, 1609.344, L"miles"},
    {U::PrinterPoints, 0.0254 / 72.0, L"points"},
    {U::PrinterPicas, 0.0254 / 6.0, L"picas"},
    {U::NauticalMiles, 1852.0, L"nautical miles"},
    {U::AstronomicalUnits, 1.495978707e11, L"astronomical units"},
    {U::LightYears, 9.4607304725808e15, L"light years"},
    {U::Parsecs, 3.08567758149137e16, L"parsecs"},
};

// Linear search over the table. It returns a pointer into the static array, which lives for the
// whole program, or nullptr for Unset, CustomUnits and any other value without a row.
const UnitInfo* find(ON::LengthUnitSystem unit) {
  for (const UnitInfo& info : kUnits)
    if (info.unit == unit) return &info;
  return nullptr;
}

}  // namespace

// This is a table-only lookup, so CustomUnits and Unset give NaN rather than a default. Callers
// must test the result with isnan, because NaN compares unequal to everything.
double ON_UnitSystem::MetersPerUnitOf(ON::LengthUnitSystem unit_system) {
  const UnitInfo* info = find(unit_system);
  return info ? info->metersPerUnit : ON_DBL_QNAN;
}

// Resets the custom factor to NaN and the name to empty. Passing CustomUnits here therefore leaves
// a unit with no positive factor, which IsValid rejects and MetersPerUnit reports as unset.
void ON_UnitSystem::SetUnitSystem(ON::LengthUnitSystem unit_system) {
  m_unitSystem = unit_system;
  m_customMetersPerUnit = ON_DBL_QNAN;
  m_customName = ON_wString();
}

bool ON_UnitSystem::SetCustomUnitSystem(const wchar_t* custom_unit_name, double meters_per_unit) {
  // The negated test also rejects NaN, since every comparison with NaN is false. Zero, negative
  // and infinite factors fail and leave the object untouched.
  if (!(std::isfinite(meters_per_unit) && meters_per_unit > 0.0)) return false;
  m_unitSystem = ON::LengthUnitSystem::CustomUnits;
  m_customMetersPerUnit = meters_per_unit;
  m_customName = ON_wString(custom_unit_name);
  return true;
}

bool ON_UnitSystem::IsValid() const {
  // Unset counts as valid although it has no table row. A custom unit is valid only with a
  // positive factor, which NaN fails.
  if (m_unitSystem == ON::LengthUnitSystem::CustomUnits) return m_customMetersPerUnit > 0.0;
  return m_unitSystem == ON::LengthUnitSystem::Unset || find(m_unitSystem) != nullptr;
}

// unset_return_value comes back for Unset, for units without a row and for a custom unit without a
// positive factor; None returns 1.0 from its row.
double ON_UnitSystem::MetersPerUnit(double unset_return_value) const {
  if (m_unitSystem == ON::LengthUnitSystem::CustomUnits)
    return m_customMetersPerUnit > 0.0 ? m_customMetersPerUnit : unset_return_value;
  const UnitInfo* info = find(m_unitSystem);
  return info ? info->metersPerUnit : unset_return_value;
}

double ON_UnitSystem::MillimetersPerUnit(double unset_return_value) const {
  // Asks for NaN as the fallback so a missing factor can be told apart from a real one; for
  // Inches, 0.0254 x 1000 gives 25.4.
  const double m = MetersPerUnit(ON_DBL_QNAN);
  return std::isnan(m) ? unset_return_value : m * 1000.0;
}

ON_wString ON_UnitSystem::UnitName() const {
  // A custom unit reports its stored name, which may be empty; a unit without a row, such as
  // Unset, yields an empty string.
  if (m_unitSystem == ON::LengthUnitSystem::CustomUnits) return m_customName;
  const UnitInfo* info = find(m_unitSystem);
  return ON_wString(info ? info->name : L"");
}

// Listed units compare by enum alone. Custom units must also match factor and name exactly, with
// no tolerance.
bool operator==(const ON_UnitSystem& a, const ON_UnitSystem& b) {
  if (a.m_unitSystem != b.m_unitSystem) return false;
  if (a.m_unitSystem != ON::LengthUnitSystem::CustomUnits) return true;
  return a.m_customMetersPerUnit == b.m_customMetersPerUnit && a.m_customName == b.m_customName;
}
