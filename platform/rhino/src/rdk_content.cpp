/*
 * Stores loosely typed values and named lists of them for render content. CRhRdkVariant holds one
 * of a bool, int, double, wide string or color, and every As accessor converts whatever is held
 * into the asked-for type, falling back to a zero-like value. CRhRdkContentFields keeps fields in
 * insertion order and looks them up by exact internal name.
 */
#include "rhino/rdk_content.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

// The variant's alternative index decides the kind; any index outside 1 to 5, including 0, reads
// as Null.
CRhRdkVariant::Types CRhRdkVariant::Type() const {
  switch (m_value.index()) {
    case 1: return Types::Bool;
    case 2: return Types::Integer;
    case 3: return Types::Double;
    case 4: return Types::String;
    case 5: return Types::Color;
    default: return Types::Null;
  }
}

// Strings are lower-cased first, so "TRUE" and "Yes" count as true; every other string, and
// colors, give false.
bool CRhRdkVariant::AsBool() const {
  switch (m_value.index()) {
    case 1: return std::get<bool>(m_value);
    case 2: return std::get<int>(m_value) != 0;
    case 3: return std::get<double>(m_value) != 0.0;
    case 4: {
      std::wstring text = std::get<std::wstring>(m_value);
      for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      return text == L"true" || text == L"1" || text == L"yes";
    }
    default: return false;
  }
}

// Doubles round half away from zero, so 2.5 gives 3 and -2.5 gives -3; strings parse leading
// base-10 digits and give 0 when none are found.
int CRhRdkVariant::AsInteger() const {
  switch (m_value.index()) {
    case 1: return std::get<bool>(m_value) ? 1 : 0;
    case 2: return std::get<int>(m_value);
    case 3: return static_cast<int>(std::lround(std::get<double>(m_value)));
    case 4: return static_cast<int>(std::wcstol(std::get<std::wstring>(m_value).c_str(), nullptr, 10));
    default: return 0;
  }
}

double CRhRdkVariant::AsDouble() const {
  switch (m_value.index()) {
    case 1: return std::get<bool>(m_value) ? 1.0 : 0.0;
    case 2: return std::get<int>(m_value);
    case 3: return std::get<double>(m_value);
    case 4: return std::wcstod(std::get<std::wstring>(m_value).c_str(), nullptr);
    default: return 0.0;
  }
}

ON_wString CRhRdkVariant::AsString() const {
  switch (m_value.index()) {
    case 1: return std::get<bool>(m_value) ? L"true" : L"false";
    case 2: return ON_wString(std::to_wstring(std::get<int>(m_value)));
    // std::to_wstring prints six decimals, so 0.5 becomes "0.500000".
    case 3: return ON_wString(std::to_wstring(std::get<double>(m_value)));
    case 4: return ON_wString(std::get<std::wstring>(m_value));
    default: return {};
  }
}

ON_4fColor CRhRdkVariant::AsColor() const {
  // Anything that is not a color reads as opaque black.
  return m_value.index() == 5 ? std::get<ON_4fColor>(m_value) : ON_4fColor(0, 0, 0, 1);
}

const CRhRdkContentField* CRhRdkContentFields::Field(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &m_fields[static_cast<std::size_t>(index)];
}

const CRhRdkContentField* CRhRdkContentFields::FindField(const wchar_t* internalName) const {
  if (internalName == nullptr) return nullptr;
  // Matching is exact and case-sensitive; the first field with the name wins.
  for (const auto& field : m_fields)
    if (std::wcscmp(field.InternalName(), internalName) == 0) return &field;
  return nullptr;
}

// An existing field with the same name is replaced where it stands, so field order is kept;
// otherwise the field is appended.
void CRhRdkContentFields::Set(const wchar_t* internalName, CRhRdkVariant value) {
  for (auto& field : m_fields)
    if (std::wcscmp(field.InternalName(), internalName) == 0) {
      field = CRhRdkContentField(internalName, std::move(value));
      return;
    }
  m_fields.emplace_back(internalName, std::move(value));
}
