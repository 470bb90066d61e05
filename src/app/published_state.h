#pragma once

#include <QString>
#include <cstdint>

class TqelAntennaList;
class TqelMeasurementControl;
class TqelMeasurementSystem;
class TqelStateVaruza;

namespace qel {

// What the status display's pass publishes for the web interface, gathered by the main window.
struct PublishedStateInputs {
    // The preparation box's value and text, the pitch box's text.
    int32_t PreparationID = -1;
    QString PreparationText;
    QString PitchText;
    // Null or empty: no measurement system.
    TqelMeasurementControl* Control = nullptr;
    // The measurement system whose base stations are published.
    int32_t SystemTab = 0;
    bool Recording = false;
    int32_t DurationInMS = 0;
    int32_t RemainingInMS = 0;
    // Null: no client server.
    TqelAntennaList* Antennas = nullptr;
};

// The published state's share of one status pass: the measurement system, the recording, the
// transponders, the overall state and the base stations of the system shown. The cameras and
// the ball tracking are refreshed by their owners before the overall state. Main thread only.
void RefreshPublishedState(TqelStateVaruza& aState, const PublishedStateInputs& anInputs);

// The first measurement system's entry: preparation, pitch, link counters and start-up state.
void RefreshPublishedSystem(TqelStateVaruza& aState, const PublishedStateInputs& anInputs);

// The base stations of aSystem and its failed-station count.
void RefreshPublishedBaseStations(TqelStateVaruza& aState, TqelMeasurementSystem& aSystem);

// The transponder part alone: an entry per transponder id of the antenna list.
void RefreshPublishedTransponders(TqelStateVaruza& aState, TqelAntennaList& anAntennas);

// The overall state and the base stations (the pass's last steps).
void RefreshPublishedOverallState(TqelStateVaruza& aState, const PublishedStateInputs& anInputs);

}  // namespace qel
