// The copy of an athlete's results that the database store reads.

#include <mutex>

#include "analysis/framework/accel_info.h"
#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_context.h"
#include "analysis/framework/heart_info.h"
#include "analysis/framework/speed_info.h"
#include "analysis/intensity/mip_info.h"
#include "analysis/load/angular_velocity.h"
#include "analysis/load/covered_area.h"
#include "analysis/load/distance_info.h"
#include "analysis/load/energy_consumption.h"
#include "analysis/load/heatmap_info.h"
#include "analysis/load/hml_distance.h"
#include "analysis/load/mechanical_power.h"
#include "analysis/load/training_load.h"
#include "analysis/sport/icehockey_actions.h"
#include "analysis/sport/icehockey_shifts.h"
#include "analysis/sprints/accel_activity.h"
#include "analysis/sprints/sprints.h"

namespace {

// Builds the stored bin from any bin type with Weight, CumTimeInMS, CumDistInMM and Count, in that
// order. Speed, heart, acceleration and deceleration bins all pass through it.
template <class Bin>
qel::AnalysisZoneBin StoredZoneBin(const Bin& aBin) {
    return {aBin.Weight, aBin.CumTimeInMS, aBin.CumDistInMM, aBin.Count};
}

// Copies the speed totals, then appends one stored bin per speed bin and one fatigue entry per
// index, in ascending order. It appends rather than replaces, so r's vectors are expected to be
// empty.
void CopySpeed(const TqelSpeedInfo& aSpeed, qel::AnalysisResults& r) {
    r.SpeedIndex = aSpeed.Index();
    r.DistanceInMM = aSpeed.DistanceInMM();
    r.TotalTimeInMS = aSpeed.TotalTimeInMS();
    r.AvgSpeed = aSpeed.AvgSpeed();
    r.MaxSpeed = aSpeed.MaxSpeed();
    r.MaxFifaSpeed = aSpeed.MaxFifaSpeed();
    for (int32_t i = 0; i < aSpeed.BinCount(); ++i) {
        r.SpeedBins.push_back(StoredZoneBin(aSpeed.GetSpeedBin(i)));
    }
    // Each fatigue entry takes time, distance and index at the same position i from three parallel
    // accessors.
    for (int32_t i = 0; i < aSpeed.FatigueCount(); ++i) {
        r.Fatigue.push_back(
            {aSpeed.FatigueTimeInMS(i), aSpeed.FatigueDistanceInMM(i), aSpeed.FatigueIndex(i)});
    }
}

// Copies the heart rate index, times, average, recovery values and steady maximum, then appends
// the heart bins in zone order.
void CopyHeart(const TqelHeartInfo& aHeart, qel::AnalysisResults& r) {
    r.HRIndex = aHeart.Index();
    r.HRTotalTimeInMS = aHeart.TotalTimeInMS();
    r.HRHITimeInMS = aHeart.HITimeInMS();
    r.HRAverage = aHeart.Average();
    r.HBEndPart = aHeart.HBEndPart();
    r.HBEnd1Min = aHeart.HBEnd1Min();
    r.HBEnd2Min = aHeart.HBEnd2Min();
    r.HR1Min = aHeart.HR1Min();
    r.HR2Min = aHeart.HR2Min();
    r.MaxHB = aHeart.MaxHB();
    for (int32_t i = 0; i < aHeart.BinCount(); ++i) {
        r.HeartBins.push_back(StoredZoneBin(aHeart.GetBin(i)));
    }
}

// Copies the indexes, the extreme values and the split flag, then the accel and decel bins as two
// separate lists, each with its own count.
void CopyAccelBins(TqelAccelInfo& anAccel, qel::AnalysisResults& r) {
    r.AccelIndex = anAccel.AccelIndex();
    r.DecelIndex = anAccel.DecelIndex();
    r.MaxAccel = anAccel.MaxAccel();
    r.MaxDecel = anAccel.MaxDecel();
    r.SplitDecelBins = anAccel.SplitDecelBins();
    for (int32_t i = 0; i < anAccel.AccelBinCount(); ++i) {
        r.AccelBins.push_back(StoredZoneBin(anAccel.GetAccelBin(i)));
    }
    for (int32_t i = 0; i < anAccel.DecelBinCount(); ++i) {
        r.DecelBins.push_back(StoredZoneBin(anAccel.GetDecelBin(i)));
    }
}

// The brace list fills the stored sprint record by position. A field added to the record needs the
// same position here, or the values shift into the wrong members.
void CopySprints(const TqelSprints& aSprints, qel::AnalysisResults& r) {
    r.SprintMaxSpeed = aSprints.MaxSpeed();
    r.SprintAvgMaxSpeed = aSprints.AvgMaxSpeed();
    r.SprintAvgMaxAccel = aSprints.AvgMaxAccel();
    r.SprintIndexSum = aSprints.SprintIndexSum();
    r.SprintIndexAvg = aSprints.SprintIndexAvg();
    r.HIDistanceInMM = aSprints.HIDistance();
    r.HIDPossessionInMM = aSprints.HIDPossession();
    for (int32_t i = 0; i < aSprints.SprintCount(); ++i) {
        const RSprintBin& s = aSprints.GetSprint(i);
        r.Sprints.push_back(
            {s.MaxSpeedMS,           s.MaxAccelerationMS2,  s.StartTimeInMS,
             s.EndTimeInMS,          s.SprintDistanceInMM,  s.HIDDistanceInMM,
             s.SpeedIndex,           s.SprintCategory,      s.StartPosXinM,
             s.StartPosYinM,         s.EndPosXinM,          s.EndPosYinM,
             s.DirectionRAD,         s.DirectionText(),     s.StartFieldZone,
             s.EndFieldZone,         s.CumDistanceStartInM, s.DurationPossessionInMS,
             s.DurationOpponentInMS, s.StartPossession,     s.OnFieldTime,
             s.EffectiveTime,        s.InitClockRunning});
    }
}

// Maps one effort to the stored effort by position. Both the acceleration list and the
// deceleration list of CopyEfforts use it.
qel::AnalysisEffort StoredEffort(const RqelAcceleration& e) {
    return {e.StartTimeInMS,  e.EndTimeInMS,      e.MaxAcceleration, e.MaxSpeed,
            e.MinSpeed,       e.DistanceInMM,     e.SpeedIndex,      e.Category,
            e.CumDistAtStart, e.InitClockRunning, e.EffectiveTime,   e.OnFieldTime};
}

void CopyEfforts(TqelAccelActivity& anEfforts, qel::AnalysisResults& r) {
    r.MaxAcceleration = anEfforts.MaxAcceleration();
    r.AvgMaxAccel = anEfforts.AvgMaxAccel();
    r.MaxDeceleration = anEfforts.MaxDeceleration();
    r.AvgMaxDecel = anEfforts.AvgMaxDecel();
    for (int32_t i = 0; i < anEfforts.AccelerationCount(); ++i) {
        r.Accelerations.push_back(StoredEffort(anEfforts.GetAcceleration(i)));
    }
    for (int32_t i = 0; i < anEfforts.DecelerationCount(); ++i) {
        r.Decelerations.push_back(StoredEffort(anEfforts.GetDeceleration(i)));
    }
}

// Bins for which GetPowerBin returns null are skipped, so PowerBins can hold fewer entries than
// PowerBinCount. Each kept bin stores its energy in kJ and its share of the energy object's total
// time.
void CopyEnergy(const TqelEnergyConsumption& anEnergy, qel::AnalysisResults& r) {
    r.EnergyInJ = anEnergy.EnergyInJ();
    r.PowerWkg = anEnergy.PowerWkg();
    for (int32_t i = 0; i < anEnergy.PowerBinCount(); ++i) {
        if (const RPowerBin* bin = anEnergy.GetPowerBin(i)) {
            r.PowerBins.push_back({bin->CumTimeInMS, bin->CumDistanceInMM, bin->Count,
                                   bin->EnergyInKJ(),
                                   bin->TimePercentage(anEnergy.TotalTimeInMS())});
        }
    }
}

// Either pointer may be null. The null test sits in each loop condition, so a null source adds
// nothing while the other list is still copied.
void CopyIcehockey(const TqelIcehockeyActions* anActions, const TqelIcehockeyShifts* aShifts,
                   qel::AnalysisResults& r) {
    for (int32_t i = 0; anActions && i < anActions->ActionCount(); ++i) {
        const RIcehockeyAction& a = *anActions->GetIcehockeyAction(i);
        r.IcehockeyActions.push_back({a.MaxSpeedMS, a.MaxAccelerationMS2, a.StartTimeInMS,
                                      a.EndTimeInMS, a.ActionDistanceInMM, a.ActionCategory,
                                      a.InitClockRunning, a.OnFieldTime, a.EffectiveTime});
    }
    for (int32_t i = 0; aShifts && i < aShifts->ShiftCount(); ++i) {
        const RIcehockeyShift& s = *aShifts->GetIcehockeyShift(i);
        r.IcehockeyShifts.push_back({s.ShiftNumber, s.Direction, s.BeginTimeMS,
                                     s.EffectiveDurationInMS, s.AbsolutDurationInMS,
                                     s.GameTimeInMS});
    }
}

}  // namespace

// Fills aResults from this calculation: the player role first, then, under the result lock, the
// ids, the flags and each analysis object that exists. An absent object leaves its fields as r
// already had them.
void TqelCalculation::CopyResults(qel::AnalysisResults& aResults) const {
    qel::AnalysisResults& r = aResults;
    // The model's lock comes before ours.
    r.PlayerRole = FContext->MemberRole(GroupID(), TransponderID());
    // The lock is held to the end, so all copied ids, flags and analysis values come from one
    // consistent state.
    std::lock_guard lock(FResultLock);
    r.AnalyseID = AnalyseID();
    r.ExerciseID = ExerciseID();
    r.PartID = PartID();
    r.GroupID = GroupID();
    r.DtsID = DtsID();
    r.TransponderID = TransponderID();
    r.BadData = FBadData;
    r.BadHB = FBadHB;
    r.CalculationTypes = FCalculationTypes;
    // Each block runs only when its getter returns an object; otherwise the matching fields of r
    // are left unchanged.
    if (const TqelSpeedInfo* speed = SpeedInfo()) {
        CopySpeed(*speed, r);
    }
    if (const TqelHeartInfo* heart = HeartInfo()) {
        CopyHeart(*heart, r);
    }
    if (TqelAccelInfo* accel = AccelInfo()) {
        CopyAccelBins(*accel, r);
    }
    if (const TqelETLInfo* etl = ETLInfo()) {
        r.ETLTotal = static_cast<double>(etl->TotalValue());
    }
    if (const TqelSprints* sprints = SprintAct()) {
        CopySprints(*sprints, r);
    }
    if (TqelAccelActivity* efforts = AccelAct()) {
        CopyEfforts(*efforts, r);
    }
    if (const TqelCovertArea* area = CovertArea()) {
        r.CovertAreaSquareMeters = area->SquareMeters();
        r.MinXPosInMM = area->MinXPosInMM();
        r.MaxXPosInMM = area->MaxXPosInMM();
        r.MinYPosInMM = area->MinYPosInMM();
        r.MaxYPosInMM = area->MaxYPosInMM();
    }
    if (const TqelEnergyConsumption* energy = Energy()) {
        CopyEnergy(*energy, r);
    }
    // The heatmap is copied only when it has a picture, and its metadata only together with the
    // picture.
    if (const TqelHeatmapInfo* heatmap = Heatmap(); heatmap && heatmap->HasPicture()) {
        r.HeatmapPicture = heatmap->Picture();
        r.HeatmapMetaData = heatmap->MetaData();
    }
    if (const TqelDistanceInfo* distance = DistanceInfo()) {
        r.DistancePossessionMM = distance->DistancePossessionMM();
    }
    if (const TqelMechanicalPower* power = MechanicalPower()) {
        // The Has flags let a reader tell an absent mechanical power from a zero one. HML
        // distance, angular velocity and game speed below use the same pattern.
        r.HasMechanicalPower = true;
        r.MechanicalPowerAccel = static_cast<double>(power->TotalValueAccel());
        r.MechanicalPowerDecel = static_cast<double>(power->TotalValueDecel());
    }
    if (const TqelHMLDistance* hml = HMLDistance()) {
        r.HasHMLDistance = true;
        r.HMLDistanceInM = hml->TotalDistanceInM();
    }
    if (const TqelAngularVelocity* angular = AngularVelocity()) {
        r.HasAngularVelocity = true;
        r.AngularVelocityLeft = angular->ValueLeft();
        r.AngularVelocityRight = angular->ValueRight();
    }
    // Unlike the other analyses, the ice hockey sources are passed as pointers that may be null
    // and are tested inside CopyIcehockey.
    CopyIcehockey(IcehockeyActions(), IcehockeyShifts(), r);
    if (const TqelMIPInfo* mip = GameSpeedInfo()) {
        r.HasGameSpeedInfo = true;
        r.GameSpeedDistance = mip->GameSpeedResultDistance();
        r.GameSpeedHID = mip->GameSpeedResultHID();
        r.GameSpeedHeartRate = mip->GameSpeedResultHeartbeat();
    }
}
