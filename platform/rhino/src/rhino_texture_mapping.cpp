/*
 * Lookups over the table's mapping pointers. Out-of-range indexes yield a shared default mapping,
 * and id lookups report misses as -1 or false.
 */
#include "rhino/rhino_texture_mapping.h"

namespace {
const ON_TextureMapping& noMapping() {
  static const ON_TextureMapping mapping;
  return mapping;
}
}  // namespace

const ON_TextureMapping& CRhinoTextureMappingTable::operator[](int index) const {
  // Any index outside 0..count-1 returns the one static default-constructed mapping instead of
  // failing.
  if (index < 0 || index >= TextureMappingCount()) return noMapping();
  return *m_mappings[static_cast<std::size_t>(index)];
}

int CRhinoTextureMappingTable::FindTextureMapping(const ON_UUID& id, bool bIgnoreDeleted) const {
  for (int i = 0; i < TextureMappingCount(); ++i) {
    const ON_TextureMapping& m = *m_mappings[static_cast<std::size_t>(i)];
    if (m.Id() == id && !(bIgnoreDeleted && m.IsDeleted())) return i;
  }
  return -1;
}

bool CRhinoTextureMappingTable::GetTextureMapping(const ON_UUID& id, ON_TextureMapping& mapping) const {
  // Deleted mappings are skipped here, so an id whose only match is deleted copies nothing and
  // returns false.
  const int index = FindTextureMapping(id, true);
  if (index < 0) return false;
  mapping = (*this)[index];
  return true;
}
