/*
 * Converts degrees and radians, and tests that a double is finite and not unset.
 */
#include "rhino/on_base.h"

#include <cmath>

#include "on_inline_math.h"

double ON_DegreesFromRadians(double radians) { return radians * (180.0 / ON_PI); }
double ON_RadiansFromDegrees(double degrees) { return degrees * (ON_PI / 180.0); }
bool ON_IsValid(double x) { return on_inline::isValid(x); }
