#pragma once

#include <cstdint>
#include <vector>

#include "platform/date_time.h"

class TBaseStation;
class TqelDatabase;

namespace qel {

// A station's norm signal level as the database holds it.
struct LPMNormValue {
    int32_t HUBid = 0;
    int32_t PortID = 0;
    // The row has a norm date.
    bool Set = false;
    uint8_t Value = 0;
};

// The norm levels of aStations on the pitch's rows, one per station in order; a station the
// database does not know yet has none. Raises on a database error. Reads only.
std::vector<LPMNormValue> ReadLPMNormValues(TqelDatabase& aDatabase, int32_t aPitchID,
                                            const std::vector<TBaseStation>& aStations);

// Writes each station's row and its status of the day of aNow (average level, failed); a
// station without a norm gets the day of aNow as norm date and its norm level. Raises on a
// database error.
void StoreLPMBaseStations(TqelDatabase& aDatabase, int32_t aPitchID,
                          const std::vector<const TBaseStation*>& aStations, TDateTime aNow);

}  // namespace qel
