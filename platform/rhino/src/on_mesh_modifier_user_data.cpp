/*
 * Writes the settings of several mesh modifier kinds, each named by a fixed id parsed once on
 * first call. Every Write puts its fields after the version in a fixed order a reader must mirror,
 * and the && chain stops at the first failed write and returns false.
 */
#include "rhino/on_mesh_modifier_user_data.h"

#include "rhino/on_archive.h"

// Each kind writes a version number first so that a later field never reads as an earlier one.

ON_UUID ON_EdgeSofteningUserData::Uuid() {
  // The function-local static parses once; later calls return the same id.
  static const ON_UUID id = ON_UuidFromString("8B6E9B47-3D2C-4F1A-9A55-2E31A6C4D101");
  return id;
}

bool ON_EdgeSofteningUserData::Write(ON_BinaryArchive& archive) const {
  // Order: version, bool, double, bool, bool, double, bool.
  return archive.WriteInt(1) && archive.WriteBool(m_on) && archive.WriteDouble(m_softening) &&
         archive.WriteBool(m_chamfer) && archive.WriteBool(m_faceted) && archive.WriteDouble(m_edgeAngleThreshold) &&
         archive.WriteBool(m_force);
}

ON_UUID ON_DisplacementUserData::Uuid() {
  static const ON_UUID id = ON_UuidFromString("8B6E9B47-3D2C-4F1A-9A55-2E31A6C4D102");
  return id;
}

bool ON_DisplacementUserData::Write(ON_BinaryArchive& archive) const {
  return archive.WriteInt(1) && archive.WriteBool(m_on) && archive.WriteUuid(m_textureId) &&
         archive.WriteInt(m_mappingChannel) && archive.WriteDouble(m_blackPoint) && archive.WriteDouble(m_whitePoint) &&
         archive.WriteInt(m_initialQuality);
}

ON_UUID ON_CurvePipingUserData::Uuid() {
  static const ON_UUID id = ON_UuidFromString("8B6E9B47-3D2C-4F1A-9A55-2E31A6C4D103");
  return id;
}

bool ON_CurvePipingUserData::Write(ON_BinaryArchive& archive) const {
  // The cap type is written as an integer after the accuracy.
  return archive.WriteInt(1) && archive.WriteBool(m_on) && archive.WriteDouble(m_radius) &&
         archive.WriteInt(m_segments) && archive.WriteBool(m_faceted) && archive.WriteInt(m_accuracy) &&
         archive.WriteInt(static_cast<unsigned int>(m_capType));
}

ON_UUID ON_ShutLiningUserData::Uuid() {
  static const ON_UUID id = ON_UuidFromString("8B6E9B47-3D2C-4F1A-9A55-2E31A6C4D104");
  return id;
}

bool ON_ShutLiningUserData::Write(ON_BinaryArchive& archive) const {
  // The curve count comes before the records so a reader knows how many follow.
  if (!(archive.WriteInt(1) && archive.WriteBool(m_on) && archive.WriteBool(m_faceted) &&
        archive.WriteBool(m_autoUpdate) && archive.WriteInt(static_cast<int>(m_curves.size()))))
    return false;
  for (const Curve& c : m_curves) {
    // Each curve is six fields; a failure mid-list returns false with earlier records already
    // written.
    if (!(archive.WriteUuid(c.id) && archive.WriteBool(c.enabled) && archive.WriteDouble(c.radius) &&
          archive.WriteInt(c.profile) && archive.WriteBool(c.pull) && archive.WriteBool(c.isBump)))
      return false;
  }
  return true;
}

ON_UUID ON_ThickeningUserData::Uuid() {
  static const ON_UUID id = ON_UuidFromString("8B6E9B47-3D2C-4F1A-9A55-2E31A6C4D105");
  return id;
}

bool ON_ThickeningUserData::Write(ON_BinaryArchive& archive) const {
  // Thickening writes one double and four bools after the version.
  return archive.WriteInt(1) && archive.WriteBool(m_on) && archive.WriteDouble(m_distance) &&
         archive.WriteBool(m_solid) && archive.WriteBool(m_offsetOnly) && archive.WriteBool(m_bothSides);
}
