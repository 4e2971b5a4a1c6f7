/*
 * Finds a light's index by id, giving the first match or -1 and passing over deleted lights when
 * bIgnoreDeleted is set.
 */
#include "rhino/rhino_light.h"

int CRhinoLightTable::FindLight(const ON_UUID& id, bool bIgnoreDeleted) const {
  for (int i = 0; i < LightCount(); ++i) {
    const CRhinoLight& light = *m_lights[static_cast<std::size_t>(i)];
    if (light.Id() == id && !(bIgnoreDeleted && light.IsDeleted())) return i;
  }
  return -1;
}
