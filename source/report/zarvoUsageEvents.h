// The session's usage events, as its parts hand them over, sent to both usage sinks.
#pragma once

#include "sync/zarvoRhSessionParts.h"

// One pair of reporters per event: texts to both sinks (the renderer's version to the support
// library only), whole numbers as decimal text and as numbers.
void reportUsageToSinks(const ZarvoUsageEvent& event);
