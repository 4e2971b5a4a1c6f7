#pragma once

#include "rhino/on_string.h"

class RhinoVersion {
 public:
  // "major.minor.yyddd.hhmmb", the host's build quartet.
  static const ON_wString& VersionQuartetString();
  static unsigned int Major();
};
