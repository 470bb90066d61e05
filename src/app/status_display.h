#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "foundation/shared_enums.h"
#include "outbound/web/web_state_rules.h"

class TqelAntennaList;
class TqelMeasurementSystem;
class TBaseStation;
class TqelBallTrackingClient;

namespace qel {

// The indicator beside status-bar panel 0.
enum class RecordingIndicator : uint8_t { None, Green, Red };

// What the status pass shows besides the grids: the window renders it, headless nobody does.
// Main thread only.
struct StatusDisplay {
    // Status-bar panels 0 (recording and clients), 3 (packet size) and 4 (link and database).
    QString Panel0Text;
    RecordingIndicator Panel0Indicator = RecordingIndicator::None;
    QString Panel3Text;
    QString Panel4Text;

    // The statistics group.
    QString SampleFrequency;
    QString SignalOK;
    QString NoReference;
    QString NoTransponder;
    QString NotEnoughBaseStations;
    QString AllZero;
    QString TooVolatile;
    QString LPMTimestamp;

    // Indexes into the server-connection image list.
    int32_t AbatecImage = 0;
    int32_t FieldStatusImage = 0;

    // The base-station group's caption (the assessment).
    QString BaseStationCaption;

    bool operator==(const StatusDisplay&) const = default;
};

// The server-connection image of a start-up state.
int32_t StartupStateImageIndex(TqelStartupSequence aState);

// The statistics group from the antenna list: frequency, the six data-state shares of the
// statistics ring and the newest time stamp.
void FillStatistics(StatusDisplay& aDisplay, TqelAntennaList& anAntennas);

// aCount of aTotal samples as "%.2f %"; an empty ring counts as one sample.
QString SampleShare(int32_t aCount, int32_t aTotal);

// What status-bar panel 4 reports of the first measurement system's link, in order of weight;
// empty when the link has nothing to report.
QString LinkTrouble(TqelMeasurementSystem& aSystem);

// Status-bar panel 3: incompletely read packets above this count are reported.
inline constexpr int32_t kIncompletePacketsReported = 10;

// How a base station looks in its grid.
enum class BaseStationStyle : uint8_t { None, Error, Warning, LowDB };

// The style of a base station's cells; aNormColumn for the "Norm value" cell.
BaseStationStyle StyleOfBaseStation(bool aFailed, int32_t aDBValue, int32_t aNormValue,
                                    bool aNormColumn);

struct BaseStationCounts {
    int32_t Failed = 0;
    // The signal well below the norm value.
    int32_t Low = 0;
    // The norm value well below the signal: the norm value is too low.
    int32_t NormTooLow = 0;
};

void CountBaseStation(BaseStationCounts& aCounts, const TBaseStation& aStation);
BaseStationCounts CountBaseStations(const TqelMeasurementSystem& aSystem);

// The base-station group's caption for the counts (translated).
QString BaseStationAssessment(const BaseStationCounts& aCounts);

// What the status pass reads of the ball-tracking client.
web::RqelBallTrackingClientValues BallTrackingValuesOf(const TqelBallTrackingClient& aClient);

}  // namespace qel
