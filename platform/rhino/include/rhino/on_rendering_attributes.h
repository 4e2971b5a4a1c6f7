// Per-object rendering attributes: for each render plug-in a mapping reference, which lists the
// object's mapping channels (channel number, texture-mapping id, object transformation).
#pragma once

#include "rhino/on_array.h"
#include "rhino/on_uuid.h"
#include "rhino/on_xform.h"

class ON_BinaryArchive;

class ON_MappingChannel {
 public:
  int m_mapping_channel_id = 0;
  ON_UUID m_mapping_id = ON_nil_uuid;
  // Applied to the object's mesh before the mapping is evaluated.
  ON_Xform m_object_xform;

  bool Write(ON_BinaryArchive& archive) const;
  friend bool operator==(const ON_MappingChannel& a, const ON_MappingChannel& b);
  friend bool operator!=(const ON_MappingChannel& a, const ON_MappingChannel& b) { return !(a == b); }
};

class ON_MappingRef {
 public:
  ON_UUID m_plugin_id = ON_nil_uuid;
  // In the order they were added.
  ON_SimpleArray<ON_MappingChannel> m_mapping_channels;

  const ON_MappingChannel* MappingChannel(int mapping_channel_id) const;
  const ON_MappingChannel* MappingChannel(const ON_UUID& mapping_id) const;
  // False when the channel number is in use already.
  bool AddMappingChannel(int mapping_channel_id, const ON_UUID& mapping_id);
  bool AddMappingChannel(int mapping_channel_id, const ON_UUID& mapping_id, const ON_Xform& object_xform);
  bool DeleteMappingChannel(int mapping_channel_id);
  bool ChangeMappingChannel(int old_mapping_channel_id, int new_mapping_channel_id);
  bool Write(ON_BinaryArchive& archive) const;
  friend bool operator==(const ON_MappingRef& a, const ON_MappingRef& b);
  friend bool operator!=(const ON_MappingRef& a, const ON_MappingRef& b) { return !(a == b); }
};

class ON_ObjectRenderingAttributes {
 public:
  // One entry per render plug-in.
  ON_ClassArray<ON_MappingRef> m_mappings;
  bool m_bCastsShadows = true;
  bool m_bReceivesShadows = true;

  const ON_MappingRef* MappingRef(const ON_UUID& plugin_id) const;
  // The plug-in's reference, added when it has none.
  ON_MappingRef* AddMappingRef(const ON_UUID& plugin_id);
  bool DeleteMappingRef(const ON_UUID& plugin_id);
  const ON_MappingChannel* MappingChannel(const ON_UUID& plugin_id, int mapping_channel_id) const;
  const ON_MappingChannel* MappingChannel(const ON_UUID& plugin_id, const ON_UUID& mapping_id) const;
  bool AddMappingChannel(const ON_UUID& plugin_id, int mapping_channel_id, const ON_UUID& mapping_id);
  bool DeleteMappingChannel(const ON_UUID& plugin_id, int mapping_channel_id);
  bool ChangeMappingChannel(const ON_UUID& plugin_id, int old_mapping_channel_id, int new_mapping_channel_id);

  friend bool operator==(const ON_ObjectRenderingAttributes& a, const ON_ObjectRenderingAttributes& b);
};
