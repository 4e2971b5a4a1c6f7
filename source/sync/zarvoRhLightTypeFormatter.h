// The light kinds the light sender sends, by name in log records: 0 "Point", 1 "Spot", 2 "Linear",
// 3 "Rectangle"; any other value prints as its number.
#pragma once

#include "sync/zarvoRhFormatters.h"
#include "sync/zarvoRhLightType.h"

template <>
struct fmt::formatter<ZarvoRhLightType> : zformat::NamedEnumFormatter<ZarvoRhLightType, zformat::lightTypeName> {};
