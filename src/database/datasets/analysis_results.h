#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/settings/game_speed_values.h"
#include "foundation/shared_enums.h"

namespace qel {

// One zone bin of the speed, heart-rate or acceleration results.
struct AnalysisZoneBin {
    double Weight = 0;
    int32_t CumTimeInMS = 0;
    double CumDistInMM = 0;
    int32_t Count = 0;
};

// One power bin with its index value (J/kg) and its share of the energy result's time (%).
struct AnalysisPowerBin {
    int32_t CumTimeInMS = 0;
    double CumDistanceInMM = 0;
    int32_t Count = 0;
    double IndexValue = 0;
    double Percentage = 0;
};

// The totals of one fatigue window of the speed result.
struct AnalysisFatigue {
    int32_t TimeInMS = 0;
    int32_t DistanceInMM = 0;
    double SpeedIndex = 0;
};

struct AnalysisSprint {
    double MaxSpeedMS = 0;
    double MaxAccelerationMS2 = 0;
    int32_t StartTimeInMS = 0;
    int32_t EndTimeInMS = 0;
    double SprintDistanceInMM = 0;
    double HIDDistanceInMM = 0;
    double SpeedIndex = 0;
    int32_t SprintCategory = 0;
    double StartPosXinM = 0;
    double StartPosYinM = 0;
    double EndPosXinM = 0;
    double EndPosYinM = 0;
    double DirectionRAD = 0;
    QString DirectionText;
    int32_t StartFieldZone = 0;
    int32_t EndFieldZone = 0;
    double CumDistanceStartInM = 0;
    int32_t DurationPossessionInMS = 0;
    int32_t DurationOpponentInMS = 0;
    bool StartPossession = false;
    int32_t OnFieldTime = 0;
    int32_t EffectiveTime = 0;
    bool InitClockRunning = false;
};

// An acceleration or deceleration effort.
struct AnalysisEffort {
    int32_t StartTimeInMS = 0;
    int32_t EndTimeInMS = 0;
    double MaxAcceleration = 0;
    double MaxSpeed = 0;
    double MinSpeed = 0;
    double DistanceInMM = 0;
    double SpeedIndex = 0;
    int32_t Category = 0;
    double CumDistAtStart = 0;
    bool InitClockRunning = false;
    int32_t EffectiveTime = 0;
    int32_t OnFieldTime = 0;
};

struct AnalysisIcehockeyAction {
    double MaxSpeedMS = 0;
    double MaxAccelerationMS2 = 0;
    int32_t StartTimeInMS = 0;
    int32_t EndTimeInMS = 0;
    double DistanceInMM = 0;
    int32_t Category = 0;
    bool InitClockRunning = false;
    int32_t OnFieldTime = 0;
    int32_t EffectiveTime = 0;
};

struct AnalysisIcehockeyShift {
    int32_t ShiftNumber = 0;
    int32_t Direction = 0;
    int32_t BeginTimeMS = 0;
    int32_t EffectiveDurationInMS = 0;
    int32_t AbsoluteDurationInMS = 0;
    int32_t GameTimeInMS = 0;
};

// What the store of one athlete's analysis reads of it: a copy taken at one moment, so that the
// analysis may go on stepping while the rows are written. A result object that is missing
// leaves its values 0 and its lists empty.
struct AnalysisResults {
    // The task.
    int32_t AnalyseID = 0;
    int32_t ExerciseID = 0;
    int32_t PartID = 0;
    int32_t GroupID = 0;
    int32_t DtsID = 0;
    int32_t TransponderID = 0;
    // The athlete's role in the task's group; 0 without group or member.
    int32_t PlayerRole = 0;
    bool BadData = false;
    bool BadHB = false;
    TqelCalculationTypes CalculationTypes;

    // Speed.
    double SpeedIndex = 0;
    double DistanceInMM = 0;
    int32_t TotalTimeInMS = 0;
    double AvgSpeed = 0;
    double MaxSpeed = 0;
    double MaxFifaSpeed = 0;
    std::vector<AnalysisZoneBin> SpeedBins;
    std::vector<AnalysisFatigue> Fatigue;

    // Heart rate.
    double HRIndex = 0;
    int32_t HRTotalTimeInMS = 0;
    int32_t HRHITimeInMS = 0;
    double HRAverage = 0;
    int32_t HBEndPart = 0;
    int32_t HBEnd1Min = 0;
    int32_t HBEnd2Min = 0;
    double HR1Min = 0;
    double HR2Min = 0;
    int32_t MaxHB = 0;
    std::vector<AnalysisZoneBin> HeartBins;

    // Acceleration bins.
    double AccelIndex = 0;
    double DecelIndex = 0;
    double MaxAccel = 0;
    double MaxDecel = 0;
    bool SplitDecelBins = false;
    std::vector<AnalysisZoneBin> AccelBins;
    std::vector<AnalysisZoneBin> DecelBins;

    double ETLTotal = 0;

    // Sprints (the first sprint object).
    double SprintMaxSpeed = 0;
    double SprintAvgMaxSpeed = 0;
    double SprintAvgMaxAccel = 0;
    double SprintIndexSum = 0;
    double SprintIndexAvg = 0;
    double HIDistanceInMM = 0;
    double HIDPossessionInMM = 0;
    std::vector<AnalysisSprint> Sprints;

    // Acceleration efforts.
    double MaxAcceleration = 0;
    double AvgMaxAccel = 0;
    double MaxDeceleration = 0;
    double AvgMaxDecel = 0;
    std::vector<AnalysisEffort> Accelerations;
    std::vector<AnalysisEffort> Decelerations;

    // Covered area.
    double CovertAreaSquareMeters = 0;
    int32_t MinXPosInMM = 0;
    int32_t MaxXPosInMM = 0;
    int32_t MinYPosInMM = 0;
    int32_t MaxYPosInMM = 0;

    // Energy.
    int32_t EnergyInJ = 0;
    double PowerWkg = 0;
    std::vector<AnalysisPowerBin> PowerBins;

    // Heat map.
    QByteArray HeatmapPicture;
    QString HeatmapMetaData;

    int32_t DistancePossessionMM = 0;

    // These three objects may be missing although their kind ran.
    bool HasMechanicalPower = false;
    double MechanicalPowerAccel = 0;
    double MechanicalPowerDecel = 0;
    bool HasHMLDistance = false;
    double HMLDistanceInM = 0;
    bool HasAngularVelocity = false;
    double AngularVelocityLeft = 0;
    double AngularVelocityRight = 0;

    std::vector<AnalysisIcehockeyAction> IcehockeyActions;
    std::vector<AnalysisIcehockeyShift> IcehockeyShifts;

    // The most-intense-period results; the object and each result set may be missing.
    bool HasGameSpeedInfo = false;
    std::optional<TqelGameSpeedValues> GameSpeedDistance;
    std::optional<TqelGameSpeedValues> GameSpeedHID;
    std::optional<TqelGameSpeedValues> GameSpeedHeartRate;
};

// An athlete's analysis as the database layer reads it; the analyses implement it.
class AnalysisResultSource {
public:
    virtual ~AnalysisResultSource() = default;
    // A consistent copy of the results (the implementation may wait for a running step).
    virtual void CopyResults(AnalysisResults& aResults) const = 0;
};

}  // namespace qel
