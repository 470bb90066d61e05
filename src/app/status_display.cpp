/*
 * Stateless helpers that turn measurement and ball-tracking state into display values. They map
 * startup states to image indexes and format sample shares, statistics and link trouble. They
 * grade base stations against their norm dB values and sum those grades into an assessment text.
 * Each helper either fills the StatusDisplay it is given or returns its value.
 */
#include "app/status_display.h"

#include <algorithm>

#include "cameras/servers/ball_tracking_client.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/measurement_system.h"
#include "platform/format_text.h"

namespace qel {

// Connect steps map to 2, ini uploads to 3, the steps from the system ini through running to 1,
// and any other state to 0.
int32_t StartupStateImageIndex(TqelStartupSequence aState) {
    switch (aState) {
        case startSendControlPCIP:
        case startSendUPDReceiverIP:
        case startSendConnect:
            return 2;
        case startSendParameterIni:
        case startSendTransponderIni:
            return 3;
        case startSendSystemINI:
        case startSendInitialize:
        case startSendStart:
        case startRunning:
            return 1;
        default:
            return 0;
    }
}

QString SampleShare(int32_t aCount, int32_t aTotal) {
    // A total below 1 is treated as 1, so an empty count shows "0.00 %" instead of dividing by
    // zero. 37 of 1200 gives 3.0833, shown as "3.08 %".
    const double total = std::max(aTotal, 1);
    return Format(QStringLiteral("%.2f %%"), {aCount * 100.0 / total});
}

void FillStatistics(StatusDisplay& aDisplay, TqelAntennaList& anAntennas) {
    aDisplay.SampleFrequency =
        QString::number(anAntennas.MeasurementFrequency()) + QStringLiteral(" Hz");
    // Every share uses the measurement count as its total.
    const int32_t total = anAntennas.MeasurementCount();
    const auto share = [&](TqelDataStatus aState) {
        return SampleShare(anAntennas.GetStatisticsState(aState), total);
    };
    aDisplay.SignalOK = share(ldsOK);
    aDisplay.NoReference = share(ldsNoReference);
    aDisplay.NoTransponder = share(ldsNoTransponder);
    aDisplay.NotEnoughBaseStations = share(ldsNotEnoughStations);
    aDisplay.AllZero = share(ldsAllZeroCoords);
    aDisplay.TooVolatile = share(ldsVolatile);
    aDisplay.LPMTimestamp =
        FormatFloat(QStringLiteral(",0"), anAntennas.LastTimestampInMS()) + QStringLiteral(" ms");
}

QString LinkTrouble(TqelMeasurementSystem& aSystem) {
    // Only the first non-zero counter is reported, in this order: errors, then length differences,
    // then missed packets. Errors 0 and differences 2 give "Packet length differences: 2". When
    // all three are zero the text is empty.
    if (const int32_t errors = aSystem.ReceivingError(); errors >= 1)
        return Translate("Errors: ") + QString::number(errors);
    if (const int32_t differences = aSystem.PacketLengthDifferent(); differences >= 1)
        return Translate("Packet length differences: ") + QString::number(differences);
    if (const int32_t missed = aSystem.MissedPackets(); missed >= 1)
        return Translate("Number missed packets: ") + QString::number(missed);
    return {};
}

BaseStationStyle StyleOfBaseStation(bool aFailed, int32_t aDBValue, int32_t aNormValue,
                                    bool aNormColumn) {
    // Checks in order with a 3 dB margin. In the norm column, a norm more than 3 below the current
    // value warns even for a failed station. Otherwise failed means Error, a current value more
    // than 3 below norm warns, and a value under 100 is LowDB. Current 95 with norm 99 warns; with
    // norm 97 it is LowDB.
    if (aNormColumn && aNormValue < aDBValue - 3)
        return BaseStationStyle::Warning;
    if (aFailed)
        return BaseStationStyle::Error;
    if (aDBValue < aNormValue - 3)
        return BaseStationStyle::Warning;
    if (aDBValue < 100)
        return BaseStationStyle::LowDB;
    return BaseStationStyle::None;
}

void CountBaseStation(BaseStationCounts& aCounts, const TBaseStation& aStation) {
    // A failed station counts only as failed.
    if (aStation.Failed) {
        ++aCounts.Failed;
        return;
    }
    const int32_t current = aStation.DBValue();
    const int32_t norm = aStation.NormValue();
    // A current value of zero or an unset norm counts nowhere.
    if (current == 0 || !aStation.NormValueSet)
        return;
    // With norm 100, 96 counts as Low, 104 as NormTooLow, and 97 to 103 as neither.
    if (current < norm - 3)
        ++aCounts.Low;
    else if (current - 3 > norm)
        ++aCounts.NormTooLow;
}

BaseStationCounts CountBaseStations(const TqelMeasurementSystem& aSystem) {
    BaseStationCounts counts;
    // Stations are read by index from 0 to the count, and each one returned is dereferenced.
    for (int32_t i = 0; i < aSystem.BaseStationCount(); ++i)
        CountBaseStation(counts, *aSystem.GetBaseStation(i));
    return counts;
}

QString BaseStationAssessment(const BaseStationCounts& aCounts) {
    // A single station off its norm value is no reason to alarm the operator.
    if (aCounts.Failed >= 3)
        return Format(Translate("%d basestations failed. Measurement is not reliable"),
                      {aCounts.Failed});
    if (aCounts.Failed >= 1)
        return Format(Translate("%d basestation(s) failed. This doesn't have to be a problem, "
                                "but need to be fixed"),
                      {aCounts.Failed});
    if (aCounts.NormTooLow > 1)
        return Format(Translate("%d basestaions have assigned a Norm Db Value lower then the "
                                "current Db Value, consider setting Norm Values."),
                      {aCounts.NormTooLow});
    if (aCounts.Low > 1)
        return Format(Translate("%d basestations have siginficant low DB Values. System need to "
                                "be checked"),
                      {aCounts.Low});
    return Translate("Base station state");
}

web::RqelBallTrackingClientValues BallTrackingValuesOf(const TqelBallTrackingClient& aClient) {
    web::RqelBallTrackingClientValues values;
    values.SocketState = aClient.State();
    values.BallRecording = aClient.BallRecording();
    // The camera counts are narrowed to int32_t.
    values.ConfiguredCameras = static_cast<int32_t>(aClient.NumberCam());
    values.ActiveCameras = static_cast<int32_t>(aClient.ActiveCam());
    values.StatusText = aClient.BallTrackingStatus();
    return values;
}

}  // namespace qel
