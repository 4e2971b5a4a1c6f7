/*
 * Keeps per-object texture mapping references: one ON_MappingRef per plugin id, each holding
 * ON_MappingChannel entries that pair a channel id with a mapping id and an object transform.
 * ON_ObjectRenderingAttributes finds or creates the ref for a plugin and forwards channel work to
 * it. Lookups are linear scans that stop at the first match.
 */
#include "rhino/on_rendering_attributes.h"

#include "rhino/on_archive.h"

bool ON_MappingChannel::Write(ON_BinaryArchive& archive) const {
  // Field order in the archive: channel id, mapping id, then transform, with no count or header of
  // its own.
  return archive.WriteInt(m_mapping_channel_id) && archive.WriteUuid(m_mapping_id) && archive.WriteXform(m_object_xform);
}

bool operator==(const ON_MappingChannel& a, const ON_MappingChannel& b) {
  return a.m_mapping_channel_id == b.m_mapping_channel_id && a.m_mapping_id == b.m_mapping_id &&
         a.m_object_xform == b.m_object_xform;
}

// The returned pointer refers to an element of m_mapping_channels, not to a copy.
const ON_MappingChannel* ON_MappingRef::MappingChannel(int mapping_channel_id) const {
  for (const ON_MappingChannel& c : m_mapping_channels)
    if (c.m_mapping_channel_id == mapping_channel_id) return &c;
  return nullptr;
}

// Mapping ids are not kept unique, so this returns the first channel that uses the id.
const ON_MappingChannel* ON_MappingRef::MappingChannel(const ON_UUID& mapping_id) const {
  for (const ON_MappingChannel& c : m_mapping_channels)
    if (c.m_mapping_id == mapping_id) return &c;
  return nullptr;
}

bool ON_MappingRef::AddMappingChannel(int mapping_channel_id, const ON_UUID& mapping_id) {
  return AddMappingChannel(mapping_channel_id, mapping_id, ON_Xform::IdentityTransformation);
}

bool ON_MappingRef::AddMappingChannel(int mapping_channel_id, const ON_UUID& mapping_id, const ON_Xform& object_xform) {
  // Channel ids stay unique within one ref: a taken id returns false and nothing is added.
  if (MappingChannel(mapping_channel_id) != nullptr) return false;
  ON_MappingChannel& c = m_mapping_channels.AppendNew();
  c.m_mapping_channel_id = mapping_channel_id;
  c.m_mapping_id = mapping_id;
  c.m_object_xform = object_xform;
  return true;
}

bool ON_MappingRef::DeleteMappingChannel(int mapping_channel_id) {
  for (int i = 0; i < m_mapping_channels.Count(); ++i)
    if (m_mapping_channels[i].m_mapping_channel_id == mapping_channel_id) {
      m_mapping_channels.Remove(i);
      return true;
    }
  return false;
}

bool ON_MappingRef::ChangeMappingChannel(int old_id, int new_id) {
  // Renaming an id to itself changes nothing and succeeds only if that channel exists.
  if (old_id == new_id) return MappingChannel(old_id) != nullptr;
  // Refusing a taken new id keeps channel ids unique. A missing old id also returns false below.
  if (MappingChannel(new_id) != nullptr) return false;
  for (ON_MappingChannel& c : m_mapping_channels)
    if (c.m_mapping_channel_id == old_id) {
      c.m_mapping_channel_id = new_id;
      return true;
    }
  return false;
}

bool ON_MappingRef::Write(ON_BinaryArchive& archive) const {
  // Layout: plugin id, channel count, then each channel. A failed write stops at once, leaving
  // whatever was already written in the archive.
  if (!archive.WriteUuid(m_plugin_id) || !archive.WriteInt(m_mapping_channels.Count())) return false;
  for (const ON_MappingChannel& c : m_mapping_channels)
    if (!c.Write(archive)) return false;
  return true;
}

bool operator==(const ON_MappingRef& a, const ON_MappingRef& b) {
  // Channels compare element by element, so equal sets in a different order are unequal.
  return a.m_plugin_id == b.m_plugin_id && a.m_mapping_channels == b.m_mapping_channels;
}

const ON_MappingRef* ON_ObjectRenderingAttributes::MappingRef(const ON_UUID& plugin_id) const {
  for (const ON_MappingRef& r : m_mappings)
    if (r.m_plugin_id == plugin_id) return &r;
  return nullptr;
}

// Get-or-create: never returns null and never adds a second ref for the same plugin id.
ON_MappingRef* ON_ObjectRenderingAttributes::AddMappingRef(const ON_UUID& plugin_id) {
  for (ON_MappingRef& r : m_mappings)
    if (r.m_plugin_id == plugin_id) return &r;
  ON_MappingRef& r = m_mappings.AppendNew();
  r.m_plugin_id = plugin_id;
  return &r;
}

bool ON_ObjectRenderingAttributes::DeleteMappingRef(const ON_UUID& plugin_id) {
  for (int i = 0; i < m_mappings.Count(); ++i)
    if (m_mappings[i].m_plugin_id == plugin_id) {
      m_mappings.Remove(i);
      return true;
    }
  return false;
}

const ON_MappingChannel* ON_ObjectRenderingAttributes::MappingChannel(const ON_UUID& plugin_id,
                                                                      int mapping_channel_id) const {
  const ON_MappingRef* r = MappingRef(plugin_id);
  return r ? r->MappingChannel(mapping_channel_id) : nullptr;
}

const ON_MappingChannel* ON_ObjectRenderingAttributes::MappingChannel(const ON_UUID& plugin_id,
                                                                      const ON_UUID& mapping_id) const {
  const ON_MappingRef* r = MappingRef(plugin_id);
  return r ? r->MappingChannel(mapping_id) : nullptr;
}

bool ON_ObjectRenderingAttributes::AddMappingChannel(const ON_UUID& plugin_id, int mapping_channel_id,
                                                     const ON_UUID& mapping_id) {
  // The ref is created here if missing and stays even when the channel add returns false for a
  // taken id.
  return AddMappingRef(plugin_id)->AddMappingChannel(mapping_channel_id, mapping_id);
}

bool ON_ObjectRenderingAttributes::DeleteMappingChannel(const ON_UUID& plugin_id, int mapping_channel_id) {
  // Only the first ref with this plugin id is searched; AddMappingRef keeps plugin ids unique.
  for (ON_MappingRef& r : m_mappings)
    if (r.m_plugin_id == plugin_id) return r.DeleteMappingChannel(mapping_channel_id);
  return false;
}

bool ON_ObjectRenderingAttributes::ChangeMappingChannel(const ON_UUID& plugin_id, int old_id, int new_id) {
  for (ON_MappingRef& r : m_mappings)
    if (r.m_plugin_id == plugin_id) return r.ChangeMappingChannel(old_id, new_id);
  return false;
}

bool operator==(const ON_ObjectRenderingAttributes& a, const ON_ObjectRenderingAttributes& b) {
  // Mappings compare in order, then the two shadow flags.
  return a.m_mappings == b.m_mappings && a.m_bCastsShadows == b.m_bCastsShadows &&
         a.m_bReceivesShadows == b.m_bReceivesShadows;
}
