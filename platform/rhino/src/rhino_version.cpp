/*
 * Reports a fixed version quartet string and a fixed major number.
 */
#include "rhino/rhino_version.h"

const ON_wString& RhinoVersion::VersionQuartetString() {
  static const ON_wString version(L"8.12.24282.07001");
  return version;
}

unsigned int RhinoVersion::Major() { return 8; }
