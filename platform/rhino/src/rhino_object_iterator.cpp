/*
 * Filters a document's objects in storage order. First rewinds and Next advances a cursor,
 * returning the next object that passes the state, category, type, selection and visibility
 * filters, or null at the end.
 */
#include "rhino/rhino_object_iterator.h"

#include "rhino/rhino_doc.h"

CRhinoObjectIterator::CRhinoObjectIterator(const CRhinoDoc& doc, object_state state, object_category category)
    : m_doc(doc), m_state(state), m_category(category) {}

void CRhinoObjectIterator::EnableSelectedFilter(bool bSelected, bool bCheckSubObjects) {
  m_selectedOnly = bSelected;
  m_checkSubObjects = bCheckSubObjects;
}

void CRhinoObjectIterator::EnableVisibleFilter(bool bVisible) { m_visibleOnly = bVisible; }

bool CRhinoObjectIterator::accepts(const CRhinoObject& object) const {
  if (object.m_purged) return false;
  unsigned int stateBit;
  // Each object gets exactly one state bit, chosen in this order, so a deleted or definition
  // object is never classed as hidden or locked.
  if (object.IsDeleted())
    stateBit = deleted_objects;
  else if (object.IsInstanceDefinitionGeometry())
    stateBit = idef_objects;
  else if (object.Attributes().Mode() == ON::hidden_object || !object.Attributes().IsVisible())
    stateBit = hidden_objects;  // by its mode or by its visibility attribute, as IsVisible sees it
  else if (object.Attributes().Mode() == ON::locked_object)
    stateBit = locked_objects;
  else
    stateBit = normal_objects;
  if ((m_state & stateBit) == 0) return false;
  // References count under reference_objects, everything else under active_objects.
  const unsigned int categoryBit = object.IsReference() ? reference_objects : active_objects;
  if ((m_category & categoryBit) == 0) return false;
  if ((m_typeFilter & static_cast<unsigned int>(object.ObjectType())) == 0) return false;
  if (m_selectedOnly && object.IsSelected(m_checkSubObjects) == 0) return false;
  if (m_visibleOnly && !object.IsVisible()) return false;
  return true;
}

CRhinoObject* CRhinoObjectIterator::First() {
  m_next = 0;
  return Next();
}

CRhinoObject* CRhinoObjectIterator::Next() {
  while (m_next < m_doc.ObjectCount()) {
    const CRhinoObject* object = m_doc.ObjectAt(m_next++);
    // m_doc is const, so the object is cast back to mutable for the return type.
    if (accepts(*object)) return const_cast<CRhinoObject*>(object);
  }
  return nullptr;
}
