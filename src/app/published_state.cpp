/*
 * Copies the main window's status into the web state object, one status pass at a time.
 * RefreshPublishedState runs its steps in a fixed order: the preparation id, the first measurement
 * system's entry, the recording state, the transponders when there is an antenna list, and last
 * the overall state with the shown system's base stations. Every step writes into the same
 * TqelStateVaruza. A null Control or Antennas pointer only skips the parts that need it.
 */
#include "app/published_state.h"

#include <unordered_map>

#include "measurement/control/antenna_list.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/measurement_system.h"
#include "outbound/web/web_state.h"
#include "outbound/web/web_state_rules.h"

namespace qel {

namespace {

// Null when there is no control or the control has no system at anIndex, so callers test one
// pointer.
TqelMeasurementSystem* PublishedSystem(TqelMeasurementControl* aControl, int32_t anIndex) {
    return aControl ? aControl->GetMeasurementSystem(anIndex) : nullptr;
}

}  // namespace

void RefreshPublishedSystem(TqelStateVaruza& aState, const PublishedStateInputs& anInputs) {
    // Without a first measurement-system entry there is nowhere to write, so nothing is gathered.
    if (aState.FLPMSystems.Count() == 0)
        return;
    web::RqelMeasurementSystemValues values;
    values.PreparationID = anInputs.PreparationID;
    values.PreparationText = anInputs.PreparationText;
    values.PitchText = anInputs.PitchText;
    // With no control or no system 0, the four link counters keep the defaults of
    // RqelMeasurementSystemValues.
    if (TqelMeasurementSystem* first = PublishedSystem(anInputs.Control, 0)) {
        values.ReceivingErrors = first->ReceivingError();
        values.InvalidPacketSize = first->PacketLengthDifferent();
        values.LostPackages = first->MissedPackets();
        values.FailedBaseStations = first->BaseStationsFailed();
    }
    values.StartupStep = anInputs.Control ? anInputs.Control->GetStartUpSequence() : startNone;
    web::FillMeasurementSystemState(aState.FLPMSystems.GetItems(0), values);
}

void RefreshPublishedBaseStations(TqelStateVaruza& aState, TqelMeasurementSystem& aSystem) {
    TqelLPMStateVaruza& entry = aState.GetLPM();
    for (int32_t i = 0; i < aSystem.BaseStationCount(); ++i) {
        const TBaseStation& station = *aSystem.GetBaseStation(i);
        TqelBasestationStateVaruza* published =
            entry.GetBaseStation(web::BaseStationName(station.HUBid, station.PortID));
        published->FNormValue = station.NormValue();
        published->FFailed = station.Failed;
        published->FDBValue = station.DBValue();
    }
    entry.FFailedBaseStations = aSystem.BaseStationsFailed();
}

void RefreshPublishedTransponders(TqelStateVaruza& aState, TqelAntennaList& anAntennas) {
    TqelTranspondersInfo& published = aState.FTranspondersInfo;
    // AddTransponder's entry (the last with the id) found once per pass: a search per
    // transponder would make the pass quadratic.
    std::unordered_map<int32_t, TqelTransponderStateVaruza*> entries;
    entries.reserve(static_cast<size_t>(published.Count()));
    // When two published entries share an id, the later one overwrites the earlier one in the map.
    for (int32_t i = 0; i < published.Count(); ++i) {
        TqelTransponderStateVaruza& entry = published.GetItems(i);
        entries[entry.FTpID] = &entry;
    }
    const int32_t count = anAntennas.Count();
    for (int32_t i = 0; i < count; ++i) {
        const TqelAntennaData& antenna = *anAntennas.GetItems(i);
        // operator[] inserts a null pointer for an id that is not published yet, and the new entry
        // replaces it. Because the reference points into the map, a second antenna with the same
        // TPid updates that same entry instead of adding another.
        TqelTransponderStateVaruza*& found = entries[antenna.TPid()];
        if (!found)
            found = &published.AddTransponder(antenna.TPid());
        TqelTransponderStateVaruza& entry = *found;
        entry.FAthletename = antenna.AthleteName();
        entry.FActive = antenna.Enabled();
        entry.FFollowed = antenna.FollowByCams();
        entry.FFrequency = antenna.Frequency();
        entry.FQuality = antenna.Quality();
        entry.FBaseStations = antenna.LastNumBS();
        entry.FBatteryValue = antenna.BatteryPercentage();
    }
}

void RefreshPublishedOverallState(TqelStateVaruza& aState, const PublishedStateInputs& anInputs) {
    web::FillOverallState(aState);
    if (!anInputs.Antennas)
        return;
    // Base stations are published only when the antenna list exists and the tab's system is found.
    // SystemTab picks the system, which need not be system 0.
    if (TqelMeasurementSystem* shown = PublishedSystem(anInputs.Control, anInputs.SystemTab))
        RefreshPublishedBaseStations(aState, *shown);
}

void RefreshPublishedState(TqelStateVaruza& aState, const PublishedStateInputs& anInputs) {
    aState.FPreparationID = anInputs.PreparationID;
    RefreshPublishedSystem(aState, anInputs);
    web::FillDataState(aState.FDataState, anInputs.Recording, anInputs.DurationInMS,
                       anInputs.RemainingInMS);
    if (anInputs.Antennas)
        RefreshPublishedTransponders(aState, *anInputs.Antennas);
    RefreshPublishedOverallState(aState, anInputs);
}

}  // namespace qel
