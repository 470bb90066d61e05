/*
 * Keeps a transponder's 10 Hz index and 1 Hz MIP distance table current while its dataset records,
 * and builds the live position summaries sent to the database and the feed. updateLiveIndex grows
 * both tables to cover the duration. It then steps the calculation frame by frame up to a due
 * time, writes each finished 100 ms slot and each 1000 ms MIP second, and fills the slots up to
 * the current duration with provisional copies of the newest totals. FCriticalIndexSection guards
 * every slot and MIP write. FLiveUpdateTimestampCalculator holds the next frame to process and
 * FLiveUpdateTimestamp the newest written slot time, both stored with release. CalcLiveData,
 * FillLiveSummary, SendLiveSummary and InitLiveDBPosition turn the index and the calculated values
 * into records and summaries.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_distance_info.h"
#include "database/datasets/live_position.h"
#include "database/datasets/transponder_rows.h"
#include "foundation/logging/logger.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/position_memo.h"
#include "model/transponder/slot_from_calculation.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// The width of one 10 Hz index slot: time t lies in slot t / 100.
constexpr int32_t kLiveSlotMS = 100;
constexpr int32_t kMIPSecondMS = 1000;
// The step of a live calculation, and what a step of 0 or less counts as.
constexpr int32_t kLiveTimeFrameMS = 10;
// The member role that FillLiveSummary turns into the goalkeeper team codes.
constexpr int32_t kGoalkeeperRole = 2;

// The totals of aFrom carried into aTo, without position, speed, acceleration or heart rate.
void CarryTotals(const RqelSampleIdx10Hz& aFrom, RqelSampleIdx10Hz& aTo) {
    aTo.setXinMM(0);
    aTo.setYinMM(0);
    aTo.setZinMM(0);
    aTo.setCumDistanceInMM(aFrom.CumDistanceInMM());
    aTo.setCumHIDInMM(aFrom.CumHIDInMM());
    aTo.setCumEnergyConsumption(aFrom.CumEnergyConsumption());
    aTo.setCumSpeedIndex(aFrom.CumSpeedIndex());
    aTo.setCumAccelIndex(aFrom.CumAccelIndex());
    aTo.setCumDecelIndex(aFrom.CumDecelIndex());
    aTo.setCumHeartIndex(aFrom.CumHeartIndex());
    aTo.setCumHIHBTimeMS(aFrom.CumHIHBTimeMS());
    aTo.setCumHMLDinMM(aFrom.CumHMLDinMM());
    aTo.setFFatigueTemporary(aFrom.FFatigueTemporary());
    aTo.setFFatigueChroncal(aFrom.FFatigueChroncal());
    aTo.setFSpeedMMS(0);
    aTo.setFAcceleration(0);
    aTo.setFHeartbeat(0);
}

}  // namespace

// Returns the 10 Hz capacity after growing both tables to cover aDurationInMS, so callers clip
// their slots to what it returns.
int32_t TqelTransponderData::GrowLiveIndexes(int32_t aDurationInMS) {
    // Long enough in all but one step in hundreds: then the lock, which every step of every
    // transponder took, is not needed. The capacities only grow while the dataset records.
    const int32_t length = FSampleIdx10Hz.Capacity();
    // For example, 12345 ms needs 124 slots (0 to 123) and 13 MIP seconds (0 to 12).
    if (length >= aDurationInMS / kLiveSlotMS + 1 &&
        FMIPDist1Hz.Capacity() >= aDurationInMS / kMIPSecondMS + 1) {
        return length;
    }
    std::lock_guard lock(FCriticalIndexSection);
    // A full block table keeps what exists: the loops below stay within it.
    try {
        Grow10HzIndex(aDurationInMS / kLiveSlotMS + 1);
        while (FMIPDist1Hz.Capacity() < aDurationInMS / kMIPSecondMS + 1) {
            FMIPDist1Hz.Grow();
        }
    } catch (const qel::ESampleRefused&) {
    }
    return FSampleIdx10Hz.Capacity();
}

void TqelTransponderData::updateLiveIndex(LiveStepReach aReach) {
    // Without a dataset or a sample there is nothing to index.
    if (!FDataSet || SampleCount() == 0) {
        return;
    }
    // The main thread raises the duration meanwhile: one value for the whole step.
    const int32_t duration = FDataSet->DurationInMS();
    const int32_t length = GrowLiveIndexes(duration);
    if (length == 0) {
        return;
    }
    const int32_t lastSlot = length - 1;
    // A slot is due only once both the newest sample and the duration lie this delay beyond it.
    const int32_t delay = FDataSet->LiveIndexCalcDelay() + FDataSet->SpeedFrameInterval();
    const int32_t newestDue = getLastSampleTime() - delay;
    const int32_t durationDue = duration - delay;
    // Example: newest sample at 5000 ms and a delay of 300 + 500 give newestDue 4200, slot 42;
    // duration 5150 gives durationDue 4350, slot 43; the target is 42 unless the index holds fewer
    // slots.
    int32_t target = std::min(newestDue / kLiveSlotMS, lastSlot);
    target = std::min(target, durationDue / kLiveSlotMS);
    // Slot 0 is never a target; with nothing due beyond it the step does nothing.
    if (target < 1) {
        return;
    }
    // With DueFrames the calculation runs to the exact due time, e.g. 4250 when newestDue is 4250;
    // otherwise it stops at the target slot's start, 4200.
    if (FCalculation) {
        // Within the target's slot: no later slot or second is written.
        const int32_t lastTime = aReach == LiveStepReach::DueFrames
                                     ? std::min({newestDue, durationDue, lastSlot * kLiveSlotMS})
                                     : target * kLiveSlotMS;
        StepLiveCalculation(*FCalculation, lastTime);
    }
    // Slots from the target to the one holding the current duration get provisional totals.
    FillProvisionalSlots(target, std::min(duration / kLiveSlotMS, lastSlot));
}

void TqelTransponderData::StepLiveCalculation(TqelCalculation& aCalculation, int32_t aLastTime) {
    int32_t frame = aCalculation.TimeFrame();
    if (frame <= 0) {
        // The exchange makes this error log once per transponder, however often the frame is
        // wrong.
        if (!FBadTimeFrameLogged.exchange(true)) {
            Logger().error(QStringLiteral("Live update of TPid %1: calculation time frame "
                                          "%2 ms counts as %3 ms")
                               .arg(TPid())
                               .arg(frame)
                               .arg(kLiveTimeFrameMS));
        }
        frame = kLiveTimeFrameMS;
    }
    qel::PositionMemoScope positions(*this);
    positions.ServeStep(aLastTime, frame);
    // Runs from the stored next frame up to aLastTime inclusive. The counter is reloaded after
    // each store, so each pass advances one frame and frames processed in earlier calls are not
    // repeated.
    for (int32_t time = FLiveUpdateTimestampCalculator.load(); time <= aLastTime;
         time = FLiveUpdateTimestampCalculator.load()) {
        positions.ServeFramesOfSlot(qel::FramesSlotOf(time));
        aCalculation.ProcessTimeFrame(time, true);
        // With the 10 ms frame every tenth frame lands on a slot start and is written; negative
        // times have no slot and write nothing.
        if (time % kLiveSlotMS == 0 && time >= 0) {
            const int32_t slot = time / kLiveSlotMS;
            RqelSampleIdx10Hz values = qel::SlotFromCalculation(aCalculation);
            {
                std::lock_guard lock(FCriticalIndexSection);
                // The stored slot's status and last sample index survive the rewrite; only the
                // calculated values replace the old ones.
                const RqelSampleIdx10Hz stored = SlotValue(slot);
                values.SetStatus(stored.FStatus());
                values.setLastSampleIndex(stored.LastSampleIndex());
                if (FLiveFatigueWords.load(std::memory_order_relaxed)) {
                    SetFatigueWords(values, slot);
                }
                // Slots below this one are initialized first, so a slot written past the previous
                // end leaves no uninitialized gap.
                InitializeSlotsUpTo(slot);
                FSampleIdx10Hz[slot] = values;
            }
            // Published after the slot is written under the lock, so a reader that acquires this
            // time sees that slot.
            FLiveUpdateTimestamp.store(time, std::memory_order_release);
        }
        // With the 10 ms frame every hundredth frame starts a second and stores its MIP entry.
        if (time % kMIPSecondMS == 0 && time >= 0) {
            StoreMIPSecond(aCalculation, time / kMIPSecondMS);
        }
        // Release: readers want what the frame wrote, not an order among other stores, and a
        // full barrier here waited on every store of the frame.
        FLiveUpdateTimestampCalculator.store(time + frame, std::memory_order_release);
    }
}

void TqelTransponderData::StoreMIPSecond(TqelCalculation& aCalculation, int32_t aSecond) {
    TqelMIPDistanceInfo* mip = aCalculation.MIPDistInfo();
    if (!mip) {
        return;
    }
    TqelMIPDistValue entry;
    {
        // Reading a window restarts its maximum: a change of the analysis's state.
        std::lock_guard lock(aCalculation.ResultLock());
        for (int32_t i = 0; i < TqelMIPDistValue::Count; ++i) {
            // Each value is scaled by 1000 before rounding, e.g. 2.5 becomes 2500.
            entry.setValue(i, qel::RoundSaturated<int32_t>(mip->GetValue(i) * 1000));
        }
    }
    std::lock_guard lock(FCriticalIndexSection);
    // A second beyond the capacity, where growth was refused, is dropped.
    if (aSecond < FMIPDist1Hz.Capacity()) {
        FMIPDist1Hz[aSecond] = entry;
    }
}

void TqelTransponderData::FillProvisionalSlots(int32_t aTargetSlot, int32_t aLastSlot) {
    std::lock_guard lock(FCriticalIndexSection);
    int32_t start = aTargetSlot;
    const int32_t preliminary = FPreliminaryIndex.load();
    // When the target and the preliminary index carry the same distance, only slots past the
    // preliminary index are rewritten: target 42, preliminary 48 and last slot 51 rewrite 49 to
    // 51.
    if (aTargetSlot < preliminary && preliminary <= aLastSlot &&
        SlotValue(aTargetSlot).CumDistanceInMM() == SlotValue(preliminary).CumDistanceInMM()) {
        start = preliminary;
    }
    // Nothing to fill when the start is already the last slot.
    if (start >= aLastSlot) {
        return;
    }
    InitializeSlotsUpTo(aLastSlot);
    for (int32_t i = start + 1; i <= aLastSlot; ++i) {
        CarryTotals(FSampleIdx10Hz[i - 1], FSampleIdx10Hz[i]);
        // Advanced per slot, so the preliminary index names the last slot carried forward.
        FPreliminaryIndex = i;
    }
}

TqelMIPDistValue TqelTransponderData::MIPDist1Hz(int32_t aSecond) const {
    // Read under the lock StoreMIPSecond writes under, so a second is never seen half written.
    std::lock_guard lock(FCriticalIndexSection);
    return FMIPDist1Hz[aSecond];
}

TqeldbPosition TqelTransponderData::CalcLiveData(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                 int32_t aTimeFrameInMS, bool aCreate,
                                                 bool aUseIndexes, bool aTeamInfo) {
    // Without a dataset the record carries dataset ID 0.
    const int32_t dtsID = FDataSet ? static_cast<int32_t>(FDataSet->DBDtsID()) : 0;
    // aCreate builds a separate record and leaves the shared one untouched.
    if (aCreate) {
        TqeldbPosition record(dtsID, TPid());
        FillLiveSummary(record, aBeginTimeMS, aEndTimeMS, aTimeFrameInMS, aUseIndexes, aTeamInfo);
        return record;
    }
    // The shared record is created on first use and filled under its lock; the caller gets a copy,
    // which later fills do not change.
    std::lock_guard lock(FDBPositionLock);
    if (!FDBPosition) {
        FDBPosition = std::make_unique<TqeldbPosition>(dtsID, TPid());
    }
    FillLiveSummary(*FDBPosition, aBeginTimeMS, aEndTimeMS, aTimeFrameInMS, aUseIndexes, aTeamInfo);
    return *FDBPosition;
}

void TqelTransponderData::FillLiveSummary(TqeldbPosition& aRecord, int32_t aBeginTimeMS,
                                          int32_t aEndTimeMS, int32_t aTimeFrameInMS,
                                          bool aUseIndexes, bool aTeamInfo) {
    using qel::RoundTo2Decimals;
    aRecord.setTpID(TPid());
    aRecord.setTransponderRole(static_cast<int32_t>(Role()));
    aRecord.setTimestampMS(aEndTimeMS);
    aRecord.setPlrID(PlayerID());
    aRecord.setVestID(VestID());
    aRecord.setAntennaID(Antenna1ID());
    aRecord.setAthleteName(AthleteName());
    aRecord.setAthleteColor(static_cast<int32_t>(AthleteColor()));
    aRecord.setMaxSpeed(AthleteMaxSpeed());
    aRecord.setMaxAccel(AthleteMaxAcceleration());
    aRecord.setMaxDecel(AthleteMaxDeceleration());
    // The stored maximum: AthleteMaxHeartbeat answers 220 when unset.
    aRecord.setMaxHB(FAthleteMaxHeartbeat.load());
    aRecord.setShirtNumber(ShirtNumber());

    RqelCalculatedPosition pos;
    double speed = 0;
    double accel = 0;
    if (aUseIndexes) {
        pos = IndexPosition(aEndTimeMS);
        speed = indexSpeed(aEndTimeMS);
        accel = indexAcceleration(aEndTimeMS);
    } else {
        pos = calcPosition(aEndTimeMS);
        speed = calcSpeed(aEndTimeMS, 0);
        accel = calcAcceleration(aEndTimeMS);
    }
    aRecord.setSpeed(RoundTo2Decimals(speed));
    aRecord.setAcceleration(RoundTo2Decimals(accel));
    aRecord.setx_pos(pos.XinM);
    aRecord.sety_pos(pos.YinM);
    aRecord.setz_pos(pos.ZinM);
    aRecord.setHeartbeat(RoundTo2Decimals(indexHeartbeat(aEndTimeMS)));
    // Uses the rounded speed just stored: a 200 ms frame at 5.5 m/s gives 1.1 m.
    aRecord.setDistDeltaInM(aTimeFrameInMS * aRecord.Speed() / 1000);

    aRecord.setDistanceInM(RoundTo2Decimals(calcDistance(aBeginTimeMS, aEndTimeMS)));
    aRecord.setHIDinM(RoundTo2Decimals(calcHIDinM(aBeginTimeMS, aEndTimeMS)));
    aRecord.setAccelerations(
        calcNumberAccelPerCategory(aRecord.AccelArray(), aBeginTimeMS, aEndTimeMS, 0));
    aRecord.setDecelerations(
        calcNumberDecelPerCategory(aRecord.DecelArray(), aBeginTimeMS, aEndTimeMS, 0));
    aRecord.setActions(
        calcNumberActionsPerCategory(aRecord.ActionArray(), aBeginTimeMS, aEndTimeMS, 0));
    aRecord.setSpeedIndex(calcSpeedIndex(aBeginTimeMS, aEndTimeMS));
    aRecord.setAccelIndex(calcAccelIndex(aBeginTimeMS, aEndTimeMS));
    aRecord.setDecelIndex(calcDecelIndex(aBeginTimeMS, aEndTimeMS));
    aRecord.setHRIndex(calcHeartIndex(aBeginTimeMS, aEndTimeMS));
    aRecord.setHeartbeatHITimeMS(calcHIHBTime(aBeginTimeMS, aEndTimeMS));
    aRecord.setNumberIcehockeyShifts(calcNumberIcehockeyShifts(aBeginTimeMS, aEndTimeMS));
    aRecord.setAvgTOIShiftInMS(calcAvgTOIPerShift(aBeginTimeMS, aEndTimeMS));

    aRecord.setFatigueIndex(qel::RoundToInt32Saturated(calcFatigueTotal(aEndTimeMS)));
    aRecord.setFitnessIndex(qel::RoundToInt32Saturated(calcFatigueChronical(aEndTimeMS)));
    // Exertion is 100 minus the rounded temporary fatigue, e.g. 35 gives 65.
    aRecord.setExertionIndex(100 - qel::RoundToInt32Saturated(calcFatigueTemp(aEndTimeMS)));

    // Team codes: -2 unknown, -1 ball, 2 referee, 0 and 1 the first and second team's players, 3
    // and 4 their goalkeepers.
    aRecord.setTeamID(-2);
    aRecord.setPlayerRole(PlayerRole());
    // Without team info the record keeps the unknown team and the transponder's own player role.
    if (!aTeamInfo) {
        return;
    }
    if (Role() == roleBall) {
        aRecord.setTeamID(-1);
        return;
    }
    if (Role() == roleReferee) {
        aRecord.setTeamID(2);
        return;
    }
    if (!FDataSet) {
        return;
    }
    try {
        std::lock_guard lock(FDataSet->ModelLock());
        const TqelGame* game = FDataSet->GameByTime(aEndTimeMS);
        const TqelGroup* team = game ? game->GetTeamByMember(TPid()) : nullptr;
        const TqelGroupMember* member = team ? team->GetMemberByTransponderID(TPid()) : nullptr;
        if (member) {
            // The first team is the game's team 0; a member found in any other team counts as the
            // second.
            const bool firstTeam = team == game->GetTeam(0);
            const bool keeper = member->Role() == kGoalkeeperRole;
            aRecord.setPlayerRole(member->Role());
            aRecord.setTeamID(firstTeam ? (keeper ? 3 : 0) : (keeper ? 4 : 1));
        }
    } catch (const std::exception&) {
        // A list changing under the lookup leaves the team unknown.
        aRecord.setTeamID(-2);
    }
}

void TqelTransponderData::SendLiveSummary() {
    // A transponder without a player, ID 0, sends nothing.
    if (!FDataSet || PlayerID() == 0) {
        return;
    }
    const int32_t duration = FDataSet->DurationInMS();
    const int32_t frame = FDataSet->SpeedFrameInterval();
    // Example with a 250 ms frame: no summary below a duration of 2498; at duration 10000 the
    // summary is for 8751, and the next comes once the duration passes 10500.
    if (duration < 2 * (frame + 999) || duration - 1999 + frame <= FLiveSendSummaryDataTS.load()) {
        return;
    }
    const int32_t summaryTime = duration - 999 - frame;
    FLiveSendSummaryDataTS = summaryTime;
    if (summaryTime <= 0) {
        return;
    }
    const int32_t heartRate = qel::RoundSaturated<int32_t>(getHeartbeatValue(summaryTime, false));
    // The distance at the summary's own time: the slot there carries the newest total forward.
    const int32_t slot = Get10HzIndex(summaryTime);
    const double distanceInM = slot < 0 ? 0.0 : Get10HzSlot(slot).CumDistanceInMM() / 1000.0;
    FDataSet->SendTransponderSummary(TPid(), heartRate, distanceInM);
}

void TqelTransponderData::InitLiveDBPosition() {
    if (FDataSet && FDataSet->StoreLivePositions()) {
        // Both a database and its transponder table are needed; otherwise the shared record is
        // cleared and CalcLiveData creates a fresh one on its next shared call.
        const bool connected = FDataSet->Database() && FDataSet->DBTransponders();
        {
            // Only the swap: a feed thread holds this lock while it takes the model's lock.
            std::lock_guard lock(FDBPositionLock);
            FDBPosition = connected ? std::make_unique<TqeldbPosition>(
                                          static_cast<int32_t>(FDataSet->DBDtsID()), TPid())
                                    : nullptr;
        }
        if (connected) {
            const QString name = AthleteName();
            const QString vest = VestID();
            std::lock_guard rowLock(FPropertyLock);
            // The transponder row takes the dataset, athlete and limit values and is saved while
            // the property lock is held.
            TqeldbTransponder& row = *FDBTransponder;
            row.setDtsID(static_cast<int32_t>(FDataSet->DBDtsID()));
            row.setTpID(TPid());
            row.setAthleteName(name);
            row.setVestID(vest);
            row.setMaxHB(FAthleteMaxHeartbeat.load());
            row.setMaxSpeed(AthleteMaxSpeed());
            row.setMaxAccel(AthleteMaxAcceleration());
            row.setMaxDecel(AthleteMaxDeceleration());
            row.setColor(static_cast<int32_t>(AthleteColor()));
            FDataSet->DBTransponders()->Save(&row);
        }
    }
    // The calculation's frame is set to 10 ms whether or not live positions are stored.
    if (FCalculation) {
        FCalculation->setTimeFrame(kLiveTimeFrameMS);
    }
}
