#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "measurement/control/antenna_list.h"

namespace qel::bench {

// A transponder's shown values in a plain row: the baseline of the passes that publish or show
// the antenna list.
struct PlainTransponderState {
    int32_t TpID = 0;
    QString Athletename;
    int32_t Active = 0;
    QString Followed;
    int32_t Frequency = 0;
    int32_t Quality = 0;
    int32_t BaseStations = 0;
    int32_t BatteryValue = 0;
};

// Copies every transponder's values into aRows, which holds a row per transponder.
inline void CopyPlainTransponderStates(TqelAntennaList& aList,
                                       std::vector<PlainTransponderState>& aRows) {
    for (int32_t i = 0; i < aList.Count(); ++i) {
        const TqelAntennaData& antenna = *aList.GetItems(i);
        PlainTransponderState& entry = aRows[static_cast<size_t>(i)];
        entry.TpID = antenna.TPid();
        entry.Athletename = antenna.AthleteName();
        entry.Active = antenna.Enabled();
        entry.Followed = antenna.FollowByCams();
        entry.Frequency = antenna.Frequency();
        entry.Quality = antenna.Quality();
        entry.BaseStations = antenna.LastNumBS();
        entry.BatteryValue = antenna.BatteryPercentage();
    }
}

}  // namespace qel::bench
