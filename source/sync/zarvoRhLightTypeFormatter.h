// The light kinds the light sender sends, by name in log records: 0 "Point", 1 "Spot", 2 "Linear",
// 3 "Rectangle". Declared here without its values so that log code needs nothing of the sender.
#pragma once

#include "sync/zarvoRhFormatters.h"

enum ZarvoRhLightType : int;

template <>
struct fmt::formatter<ZarvoRhLightType> : zformat::NamedEnumFormatter<ZarvoRhLightType, zformat::lightTypeName> {};
