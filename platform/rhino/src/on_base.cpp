#include "rhino/on_base.h"

#include <cmath>

double ON_DegreesFromRadians(double radians) { return radians * (180.0 / ON_PI); }
double ON_RadiansFromDegrees(double degrees) { return degrees * (ON_PI / 180.0); }
bool ON_IsValid(double x) { return std::isfinite(x) && x != ON_UNSET_VALUE; }
