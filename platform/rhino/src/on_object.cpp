/*
 * Gives every object a list of owned user data, each item pointing back at its owner. Copies
 * duplicate the items and point the duplicates at the new object; moves take the items and repoint
 * them. Attaching rejects null, owned, nil-id and repeated-id items, and detaching hands ownership
 * back.
 */
#include "rhino/on_object.h"

#include <algorithm>

#include "rhino/on_archive.h"

ON_Object::ON_Object() = default;

ON_Object::ON_Object(const ON_Object& other) { copyUserDataFrom(other); }

// The moved items still point at the source until adoptUserData repoints them.
ON_Object::ON_Object(ON_Object&& other) noexcept : m_userdata(std::move(other.m_userdata)) { adoptUserData(); }

ON_Object& ON_Object::operator=(const ON_Object& other) {
  if (this != &other) {
    // Purged first so the old items don't stay beside the copies.
    PurgeUserData();
    copyUserDataFrom(other);
  }
  return *this;
}

ON_Object& ON_Object::operator=(ON_Object&& other) noexcept {
  if (this != &other) {
    m_userdata = std::move(other.m_userdata);
    adoptUserData();
  }
  return *this;
}

ON_Object::~ON_Object() = default;

ON::object_type ON_Object::ObjectType() const { return ON::unknown_object_type; }
bool ON_Object::IsValid() const { return true; }
bool ON_Object::Write(ON_BinaryArchive&) const { return false; }

void ON_Object::copyUserDataFrom(const ON_Object& other) {
  for (const auto& ud : other.m_userdata) {
    // Items whose Duplicate returns null are left out of the copy.
    if (auto copy = ud->Duplicate()) {
      copy->m_owner = this;
      m_userdata.push_back(std::move(copy));
    }
  }
}

void ON_Object::adoptUserData() {
  for (auto& ud : m_userdata) ud->m_owner = this;
}

bool ON_Object::AttachUserData(ON_UserData* userdata) {
  if (userdata == nullptr || userdata->m_owner != nullptr || ON_UuidIsNil(userdata->m_userdata_uuid) ||
      GetUserData(userdata->m_userdata_uuid) != nullptr)
    return false;
  userdata->m_owner = this;
  // On success m_userdata owns the raw pointer, so the caller must not delete it.
  m_userdata.emplace_back(userdata);
  return true;
}

bool ON_Object::AttachUserData(std::unique_ptr<ON_UserData> userdata) {
  if (!AttachUserData(userdata.get())) return false;
  // Released only after success; on failure the unique_ptr still deletes the item.
  userdata.release();  // now owned through m_userdata
  return true;
}

bool ON_Object::DetachUserData(ON_UserData* userdata) {
  const auto it = std::find_if(m_userdata.begin(), m_userdata.end(),
                               [&](const std::unique_ptr<ON_UserData>& p) { return p.get() == userdata; });
  if (it == m_userdata.end()) return false;
  // Ownership is released and the owner cleared before erasing, so erase doesn't delete it; the
  // caller now owns it.
  it->release()->m_owner = nullptr;
  m_userdata.erase(it);
  return true;
}

ON_UserData* ON_Object::GetUserData(const ON_UUID& userdata_uuid) const {
  for (const auto& ud : m_userdata)
    if (ud->m_userdata_uuid == userdata_uuid) return ud.get();
  return nullptr;
}

ON_UserData* ON_Object::FirstUserData() const { return m_userdata.empty() ? nullptr : m_userdata.front().get(); }

void ON_Object::PurgeUserData() { m_userdata.clear(); }

// A copy belongs to nobody until it is attached.
ON_UserData::ON_UserData(const ON_UserData& other)
    : ON_Object(other),
      m_userdata_uuid(other.m_userdata_uuid),
      m_application_uuid(other.m_application_uuid),
      m_userdata_xform(other.m_userdata_xform) {}

ON_UserData& ON_UserData::operator=(const ON_UserData& other) {
  // m_owner is not assigned, so the target keeps its own owner.
  ON_Object::operator=(other);
  m_userdata_uuid = other.m_userdata_uuid;
  m_application_uuid = other.m_application_uuid;
  m_userdata_xform = other.m_userdata_xform;
  return *this;
}
