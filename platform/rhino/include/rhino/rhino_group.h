// The group table. A group's members are the objects whose attributes list the group's index.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_array.h"
#include "rhino/on_group.h"

class CRhinoDoc;
class CRhinoObject;
namespace rhino_standin {
class DocumentEditor;
class DocumentBuilder;
}  // namespace rhino_standin

class CRhinoGroup : public ON_Group {
 public:
  CRhinoDoc* Document() const { return m_doc; }
  // The members that are in the model (not deleted), in the document's object order.
  int Members(ON_SimpleArray<const CRhinoObject*>& members) const;
  int Members(ON_SimpleArray<CRhinoObject*>& members) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc* m_doc = nullptr;
};

class CRhinoGroupTable {
 public:
  explicit CRhinoGroupTable(CRhinoDoc& doc) : m_doc(doc) {}
  CRhinoGroupTable(const CRhinoGroupTable&) = delete;
  CRhinoGroupTable& operator=(const CRhinoGroupTable&) = delete;

  CRhinoDoc& Document() const { return m_doc; }
  int GroupCount() const { return static_cast<int>(m_groups.size()); }
  // Null out of range.
  const CRhinoGroup* operator[](int index) const;
  // The index, or -1.
  int FindGroupFromId(const ON_UUID& id, bool bIgnoreDeleted = false) const;
  int FindGroup(const wchar_t* name, bool bIgnoreDeleted = true) const;
  int GroupMembers(int index, ON_SimpleArray<const CRhinoObject*>& members) const;

 private:
  friend class rhino_standin::DocumentEditor;
  friend class rhino_standin::DocumentBuilder;
  CRhinoDoc& m_doc;
  std::vector<std::unique_ptr<CRhinoGroup>> m_groups;
};
