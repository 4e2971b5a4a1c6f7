// Paths made of a wide folder and a narrow file name.
#pragma once

#include <string>

namespace common {

// folder / name, the name converted from the file system's narrow code page.
std::wstring joinPathNarrow(const std::wstring& folder, const std::string& name);

}  // namespace common
