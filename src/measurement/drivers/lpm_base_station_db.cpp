/*
 * Maps LPM base stations onto the pitch's database rows. Both functions load the pitch's rows and
 * get each station's row from AddBS by hub, port, address and position. They then either read the
 * norms or write the state and norms back, with a single SaveAll.
 */
#include "measurement/drivers/lpm_base_station_db.h"

#include <algorithm>

#include "database/devices/base_stations.h"
#include "measurement/drivers/measurement_system.h"

namespace qel {

namespace {

TqelBaseStation* LPMStationRow(TqelDBBaseStation& aRows, int32_t aPitchID,
                               const TBaseStation& aStation) {
    return aRows.AddBS(aPitchID, aStation.HUBid, aStation.PortID, aStation.IPAddress,
                       aStation.XinMM, aStation.YinMM, aStation.ZinMM);
}

}  // namespace

std::vector<LPMNormValue> ReadLPMNormValues(TqelDatabase& aDatabase, int32_t aPitchID,
                                            const std::vector<TBaseStation>& aStations) {
    TqelDBBaseStation rows(&aDatabase);
    rows.GetBS(aPitchID);
    std::vector<LPMNormValue> values;
    values.reserve(aStations.size());
    for (const TBaseStation& station : aStations) {
        const TqelBaseStation* row = LPMStationRow(rows, aPitchID, station);
        LPMNormValue value{station.HUBid, station.PortID, false, 0};
        // A norm date counts as set only when it is above 1; otherwise the entry stays unset with
        // level 0.
        if (row->NormDate() > 1) {
            value.Set = true;
            // A level is a byte; a row edited by hand may hold more.
            value.Value = static_cast<uint8_t>(std::clamp(row->NormValue(), 0, 255));
        }
        values.push_back(value);
    }
    return values;
}

void StoreLPMBaseStations(TqelDatabase& aDatabase, int32_t aPitchID,
                          const std::vector<const TBaseStation*>& aStations, TDateTime aNow) {
    TqelDBBaseStation rows(&aDatabase);
    rows.GetBS(aPitchID);
    const TDateTime today = DateOf(aNow);
    for (const TBaseStation* station : aStations) {
        TqelBaseStation* row = LPMStationRow(rows, aPitchID, *station);
        row->SetState(aNow, station->AvgDBValue(), station->Failed);
        // A station whose norm is already set keeps its stored date and level; only its state is
        // written.
        if (!station->NormValueSet) {
            row->setNormDate(today);
            row->setNormValue(station->NormValue());
        }
    }
    // The rows are saved once, after all stations.
    rows.SaveAll(aPitchID);
}

}  // namespace qel
