/*
 * Computes texture placement: a local transform from rotation, repeat and offset, a world box
 * projection, and a copy of these settings into a simulated texture.
 */
#include "rhino/rdk_texture.h"

#include <cmath>

ON_Xform CRhRdkTexture::LocalMappingTransform() const {
  // Rotation about the middle of the unit square as texture space has it (v runs downward).
  const ON_Xform rotation =
      ON_Xform::RotationTransformation(m_rotation * ON_PI / 180.0, ON_3dVector::ZAxis, ON_3dPoint(0.5, -0.5, 0.0));
  const ON_Xform repeat = ON_Xform::DiagonalTransformation(m_repeat.x, m_repeat.y, 1.0);
  const ON_Xform offset = ON_Xform::TranslationTransformation(m_offset.x, m_offset.y, 0.0);
  // Applied to a point right to left: rotate first, then scale by repeat, then shift by offset.
  return offset * repeat * rotation;
}

ON_3dPoint CRhRdkTexture::WcsBoxMapping(const ON_3dPoint& p, const ON_3dVector& n) {
  const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  // The largest normal component picks the face, with ties going to z and then y; n = (0, 0, -1)
  // maps p to (-p.x, p.y).
  if (az >= ax && az >= ay) return n.z >= 0 ? ON_3dPoint(p.x, p.y, 0.0) : ON_3dPoint(-p.x, p.y, 0.0);
  if (ay >= ax) return n.y >= 0 ? ON_3dPoint(-p.x, p.z, 0.0) : ON_3dPoint(p.x, p.z, 0.0);
  return n.x >= 0 ? ON_3dPoint(p.y, p.z, 0.0) : ON_3dPoint(-p.y, p.z, 0.0);
}

// The index and object arguments are not used.
void CRhRdkTexture::SimulateTexture(CRhRdkSimulatedTexture& simulation, TextureGeneration generation, int,
                                    const CRhinoObject*) const {
  simulation.SetFilename(m_file.Array());
  simulation.SetLocalMappingTransform(LocalMappingTransform());
  simulation.SetMappingChannel(m_channel);
  simulation.SetProjectionMode(m_projection);
  simulation.SetGeneration(generation);
}
