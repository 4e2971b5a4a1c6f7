// The root of the SDK's object classes, with the user data that can be attached to any object.
// An object owns its user data; copying the object copies it.
#pragma once

#include <memory>
#include <vector>

#include "rhino/on_base.h"
#include "rhino/on_uuid.h"
#include "rhino/on_xform.h"

class ON_BinaryArchive;
class ON_UserData;

class ON_Object {
 public:
  ON_Object();
  ON_Object(const ON_Object& other);
  ON_Object(ON_Object&& other) noexcept;
  ON_Object& operator=(const ON_Object& other);
  ON_Object& operator=(ON_Object&& other) noexcept;
  virtual ~ON_Object();

  virtual ON::object_type ObjectType() const;
  virtual bool IsValid() const;
  // Writes the object's content; the base has none to write and answers false.
  virtual bool Write(ON_BinaryArchive& archive) const;

  // Takes ownership of userdata (the SDK hands user data over as a raw pointer). Refused (false,
  // nothing taken) for null, a nil m_userdata_uuid, data already owned elsewhere, or when data
  // with the same id is attached already.
  bool AttachUserData(ON_UserData* userdata);
  bool AttachUserData(std::unique_ptr<ON_UserData> userdata);
  // Gives ownership back to the caller; false when it is not attached here.
  bool DetachUserData(ON_UserData* userdata);
  // The attached user data with that id, or null.
  ON_UserData* GetUserData(const ON_UUID& userdata_uuid) const;
  ON_UserData* FirstUserData() const;
  int UserDataCount() const { return static_cast<int>(m_userdata.size()); }
  void PurgeUserData();

 private:
  void copyUserDataFrom(const ON_Object& other);
  void adoptUserData();
  std::vector<std::unique_ptr<ON_UserData>> m_userdata;
};

class ON_UserData : public ON_Object {
 public:
  ON_UserData() = default;
  ON_UserData(const ON_UserData& other);
  ON_UserData& operator=(const ON_UserData& other);
  ~ON_UserData() override = default;

  ON_UUID m_userdata_uuid = ON_nil_uuid;
  ON_UUID m_application_uuid = ON_nil_uuid;
  ON_Xform m_userdata_xform;

  ON::object_type ObjectType() const override { return ON::userdata_object; }
  // The object it is attached to, or null.
  ON_Object* Owner() const { return m_owner; }
  // A copy for the copy of its owner.
  virtual std::unique_ptr<ON_UserData> Duplicate() const = 0;

 private:
  friend class ON_Object;
  ON_Object* m_owner = nullptr;
};
