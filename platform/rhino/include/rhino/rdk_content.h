// RDK contents: materials, textures and environments, found by instance id. A content has a
// display name, named fields (the settings the RDK shows) and, for materials, child textures in
// slots.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "rhino/on_color.h"
#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class CRhinoDoc;

class CRhRdkVariant {
 public:
  enum class Types { Null, Bool, Integer, Double, String, Color };
  CRhRdkVariant() = default;
  CRhRdkVariant(bool b) : m_value(b) {}
  CRhRdkVariant(int i) : m_value(i) {}
  CRhRdkVariant(double d) : m_value(d) {}
  CRhRdkVariant(const wchar_t* s) : m_value(std::wstring(s ? s : L"")) {}
  CRhRdkVariant(const ON_4fColor& c) : m_value(c) {}

  Types Type() const;
  bool IsNull() const { return m_value.index() == 0; }
  // Conversions as the RDK makes them: numbers to bool by "not zero", text "true"/"false".
  bool AsBool() const;
  int AsInteger() const;
  double AsDouble() const;
  ON_wString AsString() const;
  ON_4fColor AsColor() const;

 private:
  std::variant<std::monostate, bool, int, double, std::wstring, ON_4fColor> m_value;
};

class CRhRdkContentField {
 public:
  CRhRdkContentField(const wchar_t* internalName, CRhRdkVariant value)
      : m_name(internalName ? internalName : L""), m_value(std::move(value)) {}
  const wchar_t* InternalName() const { return m_name.c_str(); }
  const CRhRdkVariant& Value() const { return m_value; }

 private:
  std::wstring m_name;
  CRhRdkVariant m_value;
};

class CRhRdkContentFields {
 public:
  int Count() const { return static_cast<int>(m_fields.size()); }
  const CRhRdkContentField* Field(int index) const;
  // Null when the content has no field of that internal name.
  const CRhRdkContentField* FindField(const wchar_t* internalName) const;
  // Adds or replaces.
  void Set(const wchar_t* internalName, CRhRdkVariant value);

 private:
  std::vector<CRhRdkContentField> m_fields;
};

class CRhRdkContent {
 public:
  enum class Kinds { Material, Environment, Texture };

  // A texture slot's channel: whether it is on and its amount in percent (0..100).
  class TextureChannelInfo {
   public:
    bool m_bOn = true;
    double m_dAmount = 100.0;
  };

  virtual ~CRhRdkContent() = default;
  CRhRdkContent(const CRhRdkContent&) = delete;
  CRhRdkContent& operator=(const CRhRdkContent&) = delete;

  virtual Kinds Kind() const = 0;
  const ON_UUID& InstanceId() const { return m_instanceId; }
  const ON_wString& DisplayName() const { return m_displayName; }
  const CRhRdkContentFields& Fields() const { return m_fields; }
  // The document the content belongs to; null for the shared default material.
  const CRhinoDoc* DocumentAssoc() const { return m_doc; }

  // Host-side set-up (builder and editor).
  void setInstanceId(const ON_UUID& id) { m_instanceId = id; }
  void setDisplayName(const wchar_t* name) { m_displayName = ON_wString(name); }
  CRhRdkContentFields& fields() { return m_fields; }
  void setDocument(const CRhinoDoc* doc) { m_doc = doc; }

 protected:
  CRhRdkContent() = default;

 private:
  ON_UUID m_instanceId = ON_nil_uuid;
  ON_wString m_displayName;
  CRhRdkContentFields m_fields;
  const CRhinoDoc* m_doc = nullptr;
};
