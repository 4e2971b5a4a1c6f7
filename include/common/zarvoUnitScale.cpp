#include "common/zarvoUnitScale.h"

#include <cmath>
#include <mutex>
#include <set>

#include "common/zarvoLog.h"
#include "rhino/sdk.h"

namespace units {
namespace {

// Warns once per document: the scale is asked for every mesh, and one line says all there is.
// The archive export asks from several worker threads.
bool firstWarningFor(unsigned int documentSerial) {
  static std::mutex mutex;
  static std::set<unsigned int> warned;
  const std::lock_guard lock(mutex);
  return warned.insert(documentSerial).second;
}

}  // namespace

float unitScaleOf(const CRhinoDoc* document) {
  const double metersPerUnit = document != nullptr ? document->ModelUnits().MetersPerUnit(ON_DBL_QNAN) : ON_DBL_QNAN;
  if (std::isfinite(metersPerUnit) && metersPerUnit > 0.0) return static_cast<float>(metersPerUnit * 100.0);
  if (firstWarningFor(document != nullptr ? document->RuntimeSerialNumber() : 0u)) {
    ZLOG_WARN("The model's unit system has no size (metres per unit: {}); taking 1 unit as 1 cm", metersPerUnit);
  }
  return 1.0f;
}

float getUnitScale() { return unitScaleOf(RhinoApp().ActiveDoc()); }

}  // namespace units
