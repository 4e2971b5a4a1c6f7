// Centimetres per model unit: the renderer works in centimetres, so every position and
// translation sent to it is multiplied by this.
#pragma once

class CRhinoDoc;

namespace units {

// Metres per unit times 100, computed in double and rounded to float once. A document whose unit
// system has no size (unset, NaN metres per unit) would turn every position into NaN; it is taken
// as centimetres instead, with one warning in the log per document. No document counts the same.
float unitScaleOf(const CRhinoDoc* document);

// The scale of the active document, whatever exporter asks.
float getUnitScale();

}  // namespace units
