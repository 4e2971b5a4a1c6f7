// The coordinate check behind ON_IsValid, inlined where vectors and points check themselves: a
// vector's Unitize runs once per vertex of large meshes, and a call across files for each of its
// three coordinates costs more than the check. ON_IsValid itself computes exactly what it did.
#pragma once

#include <cmath>

#include "rhino/on_base.h"

namespace on_inline {

inline bool isValid(double x) { return std::isfinite(x) && x != ON_UNSET_VALUE; }

}  // namespace on_inline
