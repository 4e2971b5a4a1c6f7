// Walks a document's objects in object order, filtered by state and category.
#pragma once

#include "rhino/rhino_object.h"

class CRhinoObjectIterator {
 public:
  enum object_state : unsigned int {
    normal_objects = 1,
    locked_objects = 2,
    hidden_objects = 4,
    idef_objects = 8,
    deleted_objects = 16,
    normal_or_locked_objects = 3,
    undeleted_objects = 7,
    all_objects = 0xFFFFFFFF,
  };
  enum object_category : unsigned int {
    active_objects = 1,
    reference_objects = 2,
    active_and_reference_objects = 3,
  };

  CRhinoObjectIterator(const CRhinoDoc& doc, object_state state = normal_or_locked_objects,
                       object_category category = active_and_reference_objects);
  CRhinoObjectIterator(const CRhinoDoc& doc, unsigned int state, unsigned int category)
      : CRhinoObjectIterator(doc, static_cast<object_state>(state), static_cast<object_category>(category)) {}

  // Only selected objects; with bCheckSubObjects, objects with only sub-objects selected too.
  void EnableSelectedFilter(bool bSelected = true, bool bCheckSubObjects = false);
  void EnableVisibleFilter(bool bVisible = true);
  // Only objects of these types (ON::object_type bits).
  void SetObjectFilter(unsigned int typeFilter) { m_typeFilter = typeFilter; }

  // Restarts the walk.
  CRhinoObject* First();
  CRhinoObject* Next();

 private:
  bool accepts(const CRhinoObject& object) const;
  const CRhinoDoc& m_doc;
  unsigned int m_state;
  unsigned int m_category;
  bool m_selectedOnly = false;
  bool m_checkSubObjects = false;
  bool m_visibleOnly = false;
  unsigned int m_typeFilter = 0xFFFFFFFF;
  int m_next = 0;
};
