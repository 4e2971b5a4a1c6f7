// What every table entry of a model has: an id, a name, an index in its table and a status
// (deleted, hidden, locked).
#pragma once

#include "rhino/on_object.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class ON_ModelComponent : public ON_Object {
 public:
  ON_ModelComponent() = default;

  const ON_UUID& Id() const { return m_id; }
  void SetId(const ON_UUID& id) { m_id = id; }
  // Gives the component a fresh id.
  void SetId();
  bool IdIsNil() const { return ON_UuidIsNil(m_id); }

  const ON_wString& Name() const { return m_name; }
  void SetName(const wchar_t* name) { m_name = ON_wString(name); }
  void SetName(const ON_wString& name) { m_name = name; }

  // The index in the component's table; ON_UNSET_INT_INDEX while not in a table.
  int Index() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

  bool IsDeleted() const { return m_deleted; }
  void SetDeletedModelComponentState(bool deleted) { m_deleted = deleted; }
  bool IsHidden() const { return m_hidden; }
  void SetHiddenModelComponentState(bool hidden) { m_hidden = hidden; }
  bool IsLocked() const { return m_locked; }
  void SetLockedModelComponentState(bool locked) { m_locked = locked; }

  static constexpr int UnsetIndex = -2147483647;

 private:
  ON_UUID m_id = ON_nil_uuid;
  ON_wString m_name;
  int m_index = UnsetIndex;
  bool m_deleted = false;
  bool m_hidden = false;
  bool m_locked = false;
};

inline constexpr int ON_UNSET_INT_INDEX = ON_ModelComponent::UnsetIndex;
