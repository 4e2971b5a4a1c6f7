/*
 * Appends formatted text to a wide string. That string is the log's own member after default
 * construction, or the caller's destination, which must outlive the log. Narrow formats are
 * formatted as UTF-8 and widened before they are appended.
 */
#include "rhino/on_text_log.h"

#include <cstdarg>
#include <cstdio>

ON_TextLog::ON_TextLog() : m_out(&m_own) {}

ON_TextLog::ON_TextLog(ON_wString& destination) : m_out(&destination) {}

void ON_TextLog::Print(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  *m_out += ON_wString(rhino_standin::vformatWide(format, args));
  va_end(args);
}

void ON_TextLog::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  *m_out += ON_wString(ON_String(rhino_standin::vformatNarrow(format, args)));
  va_end(args);
}

void ON_TextLog::Print(const ON_UUID& id) {
  char buffer[37];
  // Writes the 36-character 8-4-4-4-12 hex form; together with the terminator it fills the 37-char
  // buffer exactly.
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  *m_out += ON_wString(buffer);
}

void ON_TextLog::PrintNewLine() { *m_out += L'\n'; }
