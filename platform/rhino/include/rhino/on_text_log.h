// Text output for diagnostics. A log made over an ON_wString appends to it; a default log keeps
// its own text.
#pragma once

#include "rhino/on_string.h"
#include "rhino/on_uuid.h"

class ON_TextLog {
 public:
  ON_TextLog();
  explicit ON_TextLog(ON_wString& destination);
  ON_TextLog(const ON_TextLog&) = delete;
  ON_TextLog& operator=(const ON_TextLog&) = delete;

  // The SDK's "%s" convention.
  void Print(const wchar_t* format, ...);
  void Print(const char* format, ...);
  // The UUID as the log prints it: 36 hex characters, upper case except the third group, which
  // is lower case ("85A08515-F383-11d3-BFE7-0010830122F0").
  void Print(const ON_UUID& id);
  void PrintNewLine();

  // What was printed (the destination's text for a log made over a string).
  const ON_wString& Text() const { return *m_out; }

 private:
  ON_wString m_own;
  ON_wString* m_out;
};
