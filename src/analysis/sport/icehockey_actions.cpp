/*
 * Cuts a player's steps into actions. A slot opens when speed exceeds IcehockeyActionMinSpeed with
 * enough acceleration, grows step by step, and closes on too long a duration, a speed drop below
 * its maximum or a strong deceleration. FIcehockeyActions holds the FActionCount finished actions
 * and, while recording, one open slot at index FActionCount, which is empty when its start is
 * negative. EndAction either keeps that slot and appends a fresh one or empties it for reuse, and
 * Finalize counts a long enough open action and then drops the slot. Records are read in three
 * versioned layouts and always written in the newest.
 */
#include "analysis/sport/icehockey_actions.h"

#include <algorithm>

#include "analysis/framework/calculation.h"
#include "platform/binary_stream.h"

QEL_REGISTER_CALCULATION(TqelIcehockeyActions, IcehockeyActions, IcehockeyActions)

namespace {

// Fields appear in the record at these versions.
constexpr uint8_t kEffectiveTimeVersion = 142;
constexpr uint8_t kOnFieldTimeVersion = 143;

// 48 bytes for the oldest layout, 53 from version 142 (bool plus int32), 57 from 143; this must
// match ReadAction field for field, since checkCount relies on it.
qint64 ActionBytes(uint8_t aVersion) {
    qint64 result = 8 + 8 + 8 + 4 + 4 + 8 + 4 + 4;
    if (aVersion >= kEffectiveTimeVersion) {
        result += 1 + 4;
    }
    if (aVersion >= kOnFieldTimeVersion) {
        result += 4;
    }
    return result;
}

RIcehockeyAction ReadAction(qel::BinaryReader& aStream, uint8_t aVersion) {
    RIcehockeyAction action;
    action.MaxSpeedMS = aStream.readDouble();
    action.MaxAccelerationMS2 = aStream.readDouble();
    action.LastSpeed = aStream.readDouble();
    action.StartTimeInMS = aStream.readI32();
    action.EndTimeInMS = aStream.readI32();
    action.ActionDistanceInMM = aStream.readDouble();
    action.AccelStartTimeInMS = aStream.readI32();
    action.ActionCategory = aStream.readI32();
    if (aVersion >= kEffectiveTimeVersion) {
        action.InitClockRunning = aStream.readBool();
        action.EffectiveTime = aStream.readI32();
    } else {
        // Older files counted the whole action as effective play; wrapping as the old code did.
        action.InitClockRunning = true;
        // Example: start 1000 and end 3500 give 2500 ms; the unsigned subtraction keeps the result
        // defined even for times past the int32 limit.
        action.EffectiveTime = static_cast<int32_t>(static_cast<uint32_t>(action.EndTimeInMS) -
                                                    static_cast<uint32_t>(action.StartTimeInMS));
    }
    // Before version 143 the on-field time equals the effective time just set.
    action.OnFieldTime = aVersion >= kOnFieldTimeVersion ? aStream.readI32() : action.EffectiveTime;
    return action;
}

void WriteAction(qel::BinaryWriter& aStream, const RIcehockeyAction& anAction) {
    // Always the 57-byte newest layout.
    aStream.writeDouble(anAction.MaxSpeedMS);
    aStream.writeDouble(anAction.MaxAccelerationMS2);
    aStream.writeDouble(anAction.LastSpeed);
    aStream.writeI32(anAction.StartTimeInMS);
    aStream.writeI32(anAction.EndTimeInMS);
    aStream.writeDouble(anAction.ActionDistanceInMM);
    aStream.writeI32(anAction.AccelStartTimeInMS);
    aStream.writeI32(anAction.ActionCategory);
    aStream.writeBool(anAction.InitClockRunning);
    aStream.writeI32(anAction.EffectiveTime);
    aStream.writeI32(anAction.OnFieldTime);
}

// Leaves the carried fields as they are.
void EmptySlot(RIcehockeyAction& anAction) {
    // A negative start marks the slot empty for ProcessTimeFrame; LastSpeed, AccelStartTimeInMS
    // and ActionCategory are the carried fields.
    anAction.MaxSpeedMS = 0;
    anAction.MaxAccelerationMS2 = 0;
    anAction.StartTimeInMS = -1;
    anAction.EndTimeInMS = -1;
    anAction.ActionDistanceInMM = 0;
    anAction.InitClockRunning = false;
    anAction.OnFieldTime = 0;
    anAction.EffectiveTime = 0;
}

// In 64 bits: a slot never holds times that wrap, but the subtraction must not be able to.
int64_t Duration(const RIcehockeyAction& anAction) {
    return int64_t{anAction.EndTimeInMS} - anAction.StartTimeInMS;
}

}  // namespace

TqelIcehockeyActions::TqelIcehockeyActions(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation) {
    // The first open slot; CurrentSlot also appends one whenever it is missing.
    FIcehockeyActions.emplace_back();
}

bool TqelIcehockeyActions::Init() {
    FActionCount = 0;
    // Cleared, not freed: a re-run records into the same storage.
    FIcehockeyActions.clear();
    FIcehockeyActions.emplace_back();
    return true;
}

RIcehockeyAction& TqelIcehockeyActions::CurrentSlot() {
    // The slot is missing after Finalize or ReadFromStream, which leave exactly FActionCount
    // slots.
    if (FIcehockeyActions.size() <= static_cast<size_t>(FActionCount)) {
        FIcehockeyActions.resize(static_cast<size_t>(FActionCount) + 1);
    }
    return FIcehockeyActions[static_cast<size_t>(FActionCount)];
}

void TqelIcehockeyActions::ProcessTimeFrame(int32_t aTimeInMS, bool aOnField,
                                            const RqelCalculatedPosition&, double aDistance,
                                            double aSpeed, double, double anAcceleration, double,
                                            double, bool, TqelPlayDirection, bool,
                                            bool aClockIsRunning) {
    const TqelCalculation& calculation = *Calculation();
    RIcehockeyAction& action = CurrentSlot();
    // Empty slot: this step can only open an action, and both thresholds must hold on the same
    // step.
    if (action.StartTimeInMS < 0) {
        if (aSpeed > calculation.IcehockeyActionMinSpeed() &&
            anAcceleration >= calculation.IcehockeyActionMinAccel()) {
            StartAction(action, aTimeInMS, aOnField, aSpeed, anAcceleration, aClockIsRunning);
        }
        return;
    }
    // Example: with a maximum of 8 m/s and a delta of 2 m/s, a step below 6 m/s ends the action.
    // The ending step adds nothing, and no new action opens before the next step, even if this
    // step qualifies.
    if (Duration(action) > calculation.IcehockeyActionMaxTime() ||
        aSpeed < action.MaxSpeedMS - calculation.IcehockeyActionMinDeltaSpeed() ||
        anAcceleration < -calculation.IcehockeyActionMinDecel()) {
        EndAction(action);
        return;
    }
    // On-field time counts every on-field step, but maxima and distance count only steps with the
    // clock running, so the drop test above follows those steps plus the opening one.
    if (aOnField) {
        const int32_t timeFrame = calculation.TimeFrame();
        action.OnFieldTime += timeFrame;
        if (aClockIsRunning) {
            action.EffectiveTime += timeFrame;
            action.MaxAccelerationMS2 = std::max(action.MaxAccelerationMS2, anAcceleration);
            action.MaxSpeedMS = std::max(action.MaxSpeedMS, aSpeed);
            action.ActionDistanceInMM += aDistance;
        }
    }
    // Extended on every continuing step, off the field too, so Duration spans the whole action.
    action.EndTimeInMS = aTimeInMS;
}

void TqelIcehockeyActions::StartAction(RIcehockeyAction& anAction, int32_t aTimeInMS, bool aOnField,
                                       double aSpeed, double anAcceleration, bool aClockIsRunning) {
    // The opening step counts one time frame of on-field and effective time by the same rules as
    // ProcessTimeFrame; its distance is not added.
    const int32_t timeFrame = Calculation()->TimeFrame();
    anAction.StartTimeInMS = aTimeInMS;
    anAction.EndTimeInMS = aTimeInMS;
    anAction.MaxAccelerationMS2 = anAcceleration;
    anAction.MaxSpeedMS = aSpeed;
    anAction.OnFieldTime = 0;
    anAction.EffectiveTime = 0;
    anAction.InitClockRunning = aClockIsRunning;
    if (aOnField) {
        anAction.OnFieldTime = timeFrame;
        if (aClockIsRunning) {
            anAction.EffectiveTime = timeFrame;
        }
    }
}

void TqelIcehockeyActions::EndAction(RIcehockeyAction& anAction) {
    // Long enough: the slot becomes a finished action and a fresh slot follows; otherwise it is
    // emptied and reused on the next step.
    if (Duration(anAction) >= Calculation()->IcehockeyActionMinTime()) {
        // anAction is not used after the append, which may move it.
        ++FActionCount;
        FIcehockeyActions.emplace_back();
    } else {
        EmptySlot(anAction);
    }
}

void TqelIcehockeyActions::Finalize() {
    // Nothing open: already finalized or read from a stream.
    if (FIcehockeyActions.size() <= static_cast<size_t>(FActionCount)) {
        return;
    }
    const RIcehockeyAction& action = FIcehockeyActions[static_cast<size_t>(FActionCount)];
    // A long enough open action is counted as it stands, without the end tests of
    // ProcessTimeFrame.
    if (action.StartTimeInMS >= 0 && Duration(action) >= Calculation()->IcehockeyActionMinTime()) {
        ++FActionCount;
    }
    // Drops the open slot, so CurrentAction returns null until the next step.
    FIcehockeyActions.resize(static_cast<size_t>(FActionCount));
}

const RIcehockeyAction* TqelIcehockeyActions::GetIcehockeyAction(int32_t anIndex) const {
    // Only finished actions; the open slot is not reachable here.
    if (anIndex < 0 || anIndex >= FActionCount) {
        return nullptr;
    }
    return &FIcehockeyActions[static_cast<size_t>(anIndex)];
}

const RIcehockeyAction* TqelIcehockeyActions::CurrentAction() const {
    // The open slot, which may be empty (negative start).
    if (FIcehockeyActions.size() <= static_cast<size_t>(FActionCount)) {
        return nullptr;
    }
    return &FIcehockeyActions[static_cast<size_t>(FActionCount)];
}

void TqelIcehockeyActions::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    const int32_t count = aStream.readI32();
    // Rejected before checkCount and reserve, which treat the count as a size.
    if (count < 0) {
        throw EReadError(QStringLiteral("Stream Error: negative action count %1").arg(count));
    }
    aStream.checkCount(count, ActionBytes(aVersion));
    // Built aside, so a read that raises leaves the old actions and count unchanged.
    std::vector<RIcehockeyAction> actions;
    actions.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        actions.push_back(ReadAction(aStream, aVersion));
    }
    FIcehockeyActions = std::move(actions);
    // Every read record is a finished action; no slot is open until CurrentSlot adds one.
    FActionCount = count;
}

void TqelIcehockeyActions::writeToStream(qel::BinaryWriter& aStream) const {
    // Only finished actions; the open slot is not written.
    aStream.writeI32(FActionCount);
    for (int32_t i = 0; i < FActionCount; ++i) {
        WriteAction(aStream, FIcehockeyActions[static_cast<size_t>(i)]);
    }
}
