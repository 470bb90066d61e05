/*
 * Keeps the live state of one transponder and turns its recent samples into smoothed positions.
 * AddData stores each sample in a fixed 255-slot ring under the owning list's lock. While storing,
 * it tracks how many of the newest slots are in time order, so that Filter can find its window by
 * bisection instead of visiting every slot. Weighted and Linear pass Filter a weight-by-age
 * function and get back a weighted mean or the previous result. Enable changes and follow changes
 * reach the measurement control or the list only after the lock is released.
 */
#include "measurement/control/antenna_data.h"

#include <algorithm>
#include <cstdlib>

#include "database/row_helpers.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/follow_antennas.h"
#include "measurement/control/gauss_weight_table.h"
#include "measurement/control/measurement_control_interface.h"
#include "platform/numbers.h"

namespace {

// Samples carry the local millisecond of the day of their arrival.
int32_t ArrivalMsOfDay() {
    return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
}

// Age of a sample on the day's circle, so that one of 23:59:59 is 2 s old at 00:00:01.
int64_t AgeInMS(int32_t aNow, int32_t aTimeStamp) {
    return qel::MsOfDayDiff(aNow, aTimeStamp);
}

// The weighted sums of a filter, added to in the order of the ring's slots.
struct AntennaFilterSums {
    double X = 0, Y = 0, Z = 0, VX = 0, VY = 0, VZ = 0, Weight = 0;

    // The absolute age makes a sample stamped after the filter time weigh like one equally far
    // before it. A weight of 0 or below adds nothing, so weight functions can simply return 0
    // beyond their reach.
    template <class TWeight>
    void Add(const RqelPositionRec& aSlot, int64_t anAge, TWeight& aWeightOfAge) {
        // An exact 0 coordinate means the slot holds no position.
        if (aSlot.XinMM == 0 || aSlot.YinMM == 0) {
            return;
        }
        // For example, with Linear and a 200 ms frame, an age of -150 becomes 150 and weighs 1.0.
        const double weight = aWeightOfAge(std::llabs(anAge));
        if (weight <= 0) {
            return;
        }
        X += weight * aSlot.XinMM;
        Y += weight * aSlot.YinMM;
        Z += weight * aSlot.ZinMM;
        VX += weight * aSlot.VXinMMS;
        VY += weight * aSlot.VYinMMS;
        VZ += weight * aSlot.VZinMMS;
        Weight += weight;
    }

    // The same for the slots [aFirst, aLast), whose ages are plain differences to aTime. Not
    // inlined, so that its sums stay in registers instead of sharing the caller's stack slots.
    template <class TWeight>
    [[gnu::noinline]] void AddPlain(const RqelPositionRec* aFirst, const RqelPositionRec* aLast,
                                    int64_t aTime, TWeight& aWeightOfAge) {
        double x = X, y = Y, z = Z, vx = VX, vy = VY, vz = VZ, sum = Weight;
        for (const RqelPositionRec* slot = aFirst; slot != aLast; ++slot) {
            if (slot->XinMM == 0 || slot->YinMM == 0) {
                continue;
            }
            // A plain difference is right here only because Filter uses this path when the whole
            // window time ± reach lies inside one day. For example, time 1000 and stamp 1200 give
            // an age of 200.
            const double weight = aWeightOfAge(std::llabs(aTime - slot->TimeStampInMS));
            if (weight <= 0) {
                continue;
            }
            x += weight * slot->XinMM;
            y += weight * slot->YinMM;
            z += weight * slot->ZinMM;
            vx += weight * slot->VXinMMS;
            vy += weight * slot->VYinMMS;
            vz += weight * slot->VZinMMS;
            sum += weight;
        }
        X = x, Y = y, Z = z, VX = vx, VY = vy, VZ = vz, Weight = sum;
    }
};

// These are ages for LastKnown (10 s) and Frequency (5 s), and for the battery readers (300 s),
// which compare date-time milliseconds.
constexpr int32_t kLastKnownMaxAgeMS = 10000;
constexpr int32_t kFrequencyWindowMS = 5000;
constexpr int64_t kBatteryMaxAgeMS = 300000;
// Once this many samples are counted since Clear or the last enable change, every further sample
// calls StoreEnabled(1). That call changes something only while the transponder is off or paused.
constexpr int16_t kSamplesBeforeSwitchOn = 1000;

}  // namespace

TqelFollowData::TqelFollowData(TqelAntennaData* anOwner, int32_t anArrayIndex)
    : FAntennaData(anOwner), FArrayIndex(anArrayIndex) {}

void TqelFollowData::Clear() {
    setFollowing(false);
    FPosition = RqelPositionRec::Create();
}

void TqelFollowData::setFollowing(bool aValue) {
    // Only a real change notifies, so setting the same value twice sends no second start or stop.
    if (FFollowing == aValue) {
        return;
    }
    FFollowing = aValue;
    // A record built without an owner changes its flag silently.
    if (!FAntennaData) {
        return;
    }
    if (aValue) {
        FAntennaData->CameraStartedFollowing(FArrayIndex);
    } else {
        FAntennaData->CameraStoppedFollowing(FArrayIndex);
    }
}

TqelAntennaData::TqelAntennaData(TqelAntennaList* anOwner,
                                 IqelMeasurementControl* aMeasurementControl, uint16_t anAntennaID,
                                 int32_t aFollowDataCount, int32_t aTPid, int32_t anEnabled)
    : FMeasurementControl(aMeasurementControl),
      FAntennaList(anOwner),
      FEnabled(anEnabled),
      FTPid(aTPid) {
    // The follow records must exist before Clear runs, because Clear walks them.
    SetFollowDataCount(aFollowDataCount);
    FAntennas.append(anAntennaID);
    FMeasurementSystemLastValidAt = Now();
    Clear();
}

// The loop ends only if each ClearAntennaData call removes that follower from FFollowers.
TqelAntennaData::~TqelAntennaData() {
    // Cameras keep their follow entries; they must not write to this object later.
    while (!FFollowers.empty()) {
        FFollowers.front()->ClearAntennaData();
    }
}

std::unique_lock<std::mutex> TqelAntennaData::LockOwner() const {
    // A default unique_lock owns no mutex, so callers can hold the result the same way with or
    // without an owner.
    return FAntennaList ? std::unique_lock<std::mutex>(FAntennaList->FLock)
                        : std::unique_lock<std::mutex>();
}

// The lock covers only the shared fields. The follow records are cleared after it is released,
// because setFollowing notifies the list. FEnabled is left as it is.
void TqelAntennaData::Clear() {
    const TDateTime now = Now();
    {
        const auto lock = LockOwner();
        FGridRecordIdx = -1;
        FRuns = 0;
        FDataReceived = 0;
        FLastTimeStamp = 0;
        FInvalideCount = 0;
        FInPauseMode = false;
        FTrackPos = 0;
        FFilledSlots = 0;
        FOrderedSlots = 0;
        FLastResult = RqelPositionRec::Create();
        FLastValide = false;
        FData.fill(RqelPositionRec::Create());
        FCanAutoFollow = true;
        FMeasurementSystemLastValidAt = now;
        FDataStatistics.fill(0);
    }
    for (const auto& followData : FFollowData) {
        followData->Clear();
    }
}

void TqelAntennaData::AddData(const RqelPositionRec& aPosition) {
    // The clock is read before the lock is taken, so the lock is held only for the store.
    const TDateTime received = ReceivedAt(aPosition);
    bool switchedOn = false;
    {
        const auto lock = LockOwner();
        switchedOn = StoreData(aPosition, received);
    }
    // The measurement control hears of the switch-on after the lock is released.
    if (switchedOn) {
        NotifyEnabled(1);
    }
}

TDateTime TqelAntennaData::ReceivedAt(const RqelPositionRec& aPosition) {
    // Only a battery value needs the date and time.
    return aPosition.BatteryState != RqelPositionRec::NoBatteryState ? Now() : 0;
}

bool TqelAntennaData::StoreData(const RqelPositionRec& aPosition, TDateTime aReceivedAt) {
    bool switchedOn = false;
    // A transponder switched off or paused that still delivers is switched on again.
    if (FDataReceived >= kSamplesBeforeSwitchOn) {
        switchedOn = StoreEnabled(1);
    } else {
        ++FDataReceived;
    }
    // The ordered run decides whether Filter can bisect the newest slots.
    const int32_t stamp = aPosition.TimeStampInMS;
    if (stamp < 0 || stamp >= qel::kMSecsPerDay) {
        FOrderedSlots = 0;
    } else if (FOrderedSlots > 0 && stamp >= FData[NewestSlot()].TimeStampInMS) {
        FOrderedSlots = std::min(FOrderedSlots + 1, MaxTrack);
    } else {
        FOrderedSlots = 1;
    }
    FLastTimeStamp = stamp;
    FData[FTrackPos] = aPosition;
    // A heartbeat of 0 keeps the previous value.
    if (aPosition.Heartbeat != 0) {
        FLastHeartbeat = aPosition.Heartbeat;
    }
    FLastNumBS = aPosition.NumberBS;
    if (aPosition.BatteryState != RqelPositionRec::NoBatteryState) {
        FBattery.Percentage = aPosition.BatteryPerc;
        FBattery.LastTimeReceived = aReceivedAt;
        FBattery.State = aPosition.BatteryState;
    }
    // Gravity is taken only from samples with an acceleration time stamp.
    if (aPosition.Accel.TimestampInMS() != 0) {
        FLastGravity = aPosition.Gravity();
    }
    // Once the ring is full, FTrackPos points at the oldest slot, which the next sample
    // overwrites.
    FTrackPos = (FTrackPos + 1) % MaxTrack;
    FFilledSlots = std::min(FFilledSlots + 1, MaxTrack);
    return switchedOn;
}

void TqelAntennaData::AntennaAdd(uint16_t anAntennaID) {
    // The check reads without the lock; only the append is locked.
    if (FAntennas.contains(anAntennaID)) {
        return;
    }
    const auto lock = LockOwner();
    FAntennas.append(anAntennaID);
}

uint16_t TqelAntennaData::AntennaID() const {
    return FAntennas.isEmpty() ? 0 : FAntennas.first();
}

int32_t TqelAntennaData::AddRun() {
    return ++FRuns;
}

RqelPositionRec TqelAntennaData::LastKnown() const {
    return LastKnown(ArrivalMsOfDay());
}

RqelPositionRec TqelAntennaData::LastKnown(int32_t aNowMsOfDay) const {
    // FLastTimeStamp is the last stamp stored, even one outside the day. For example, stamp 5000
    // at now 14000 is 9 s old, so the newest slot is returned.
    if (AgeInMS(aNowMsOfDay, FLastTimeStamp) <= kLastKnownMaxAgeMS) {
        return FData[NewestSlot()];
    }
    return RqelPositionRec::Create();
}

RqelPositionRec TqelAntennaData::FirstKnown() const {
    // Until the ring has wrapped, this slot still holds the empty record that Clear left.
    return FData[FTrackPos];
}

template <class TWeight>
RqelPositionRec TqelAntennaData::Filter(int32_t aTimeInMS, int64_t aReach, TWeight aWeightOfAge) {
    // A time of 0 means the current local millisecond of the day.
    const int32_t time = aTimeInMS == 0 ? ArrivalMsOfDay() : aTimeInMS;
    RqelPositionRec result = RqelPositionRec::Create();
    result.AntennaID = AntennaID();
    FLastValide = false;

    // Filled slots counted from the oldest: the older unordered ones are all visited; among the
    // ordered newest ones only those within reach. When the reach stays inside the day, a time
    // stamp's distance on the day's circle is its plain distance, so the window is one run.
    const uint32_t oldestSlot = FilledSlot(0);
    // The unordered slots lie before the ordered run and are always visited with circle ages.
    uint32_t unordered = FFilledSlots - FOrderedSlots;
    uint32_t windowBegin = unordered;
    uint32_t windowEnd = unordered;
    // Bisection needs the window to stay inside one day. For example, time 1000 with reach 2000
    // fails, and every filled slot is visited.
    const bool bisect =
        aReach < qel::kMSecsPerDay / 2 && time - aReach >= 0 && time + aReach < qel::kMSecsPerDay;
    if (!bisect) {
        unordered = FFilledSlots;
    } else {
        // The first filled slot from aLow on whose time stamp lies above aLimit.
        const auto firstAbove = [this, oldestSlot](uint32_t aLow, int64_t aLimit) {
            uint32_t low = aLow;
            uint32_t high = FFilledSlots;
            while (low < high) {
                const uint32_t middle = low + (high - low) / 2;
                uint32_t slot = oldestSlot + middle;
                slot = slot >= MaxTrack ? slot - MaxTrack : slot;
                if (FData[slot].TimeStampInMS > aLimit) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            return low;
        };
        // Searching above time − reach − 1 makes the window start at the first stamp at or after
        // time − reach. For example, time 5000 and reach 120 select stamps 4880 to 5120.
        windowBegin = firstAbove(unordered, int64_t{time} - aReach - 1);
        windowEnd = firstAbove(windowBegin, int64_t{time} + aReach);
    }

    // The sums run in the order of the ring's slots, as they always have, so that the rounding of
    // the result does not depend on where the window starts.
    struct FilterRange {
        uint32_t Begin;
        uint32_t End;
        bool PlainAge;
    };
    // Each of the two logical ranges may split in two at the ring's end, so at most four are
    // needed.
    std::array<FilterRange, 4> ranges{};
    size_t rangeCount = 0;
    const auto addRange = [&](uint32_t aFirst, uint32_t aLast, bool aPlainAge) {
        if (aFirst >= aLast) {
            return;
        }
        uint32_t begin = oldestSlot + aFirst;
        begin = begin >= MaxTrack ? begin - MaxTrack : begin;
        // The end may run past MaxTrack, which splits the range into a tail and a head starting at
        // slot 0.
        const uint32_t end = begin + (aLast - aFirst);
        if (end <= MaxTrack) {
            ranges[rangeCount++] = {begin, end, aPlainAge};
        } else {
            ranges[rangeCount++] = {begin, MaxTrack, aPlainAge};
            ranges[rangeCount++] = {0, end - MaxTrack, aPlainAge};
        }
    };
    // Without bisection, windowBegin equals windowEnd, so only the range of all filled slots is
    // added.
    addRange(0, unordered, false);
    addRange(windowBegin, windowEnd, true);
    // The two logical ranges never overlap, so sorting by Begin visits each slot once in ascending
    // ring order.
    std::sort(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(rangeCount),
              [](const FilterRange& a, const FilterRange& b) { return a.Begin < b.Begin; });

    AntennaFilterSums sums;
    for (size_t r = 0; r < rangeCount; ++r) {
        const FilterRange& range = ranges[r];
        if (range.PlainAge) {
            sums.AddPlain(&FData[range.Begin], FData.data() + range.End, time, aWeightOfAge);
        } else {
            for (uint32_t i = range.Begin; i < range.End; ++i) {
                // Unordered slots may wrap around midnight, so their age is taken on the day's
                // circle.
                sums.Add(FData[i], AgeInMS(time, FData[i].TimeStampInMS), aWeightOfAge);
            }
        }
    }
    const double sumWeight = sums.Weight;

    if (sumWeight > 0) {
        result.TimeStampInMS = time;
        // Velocities are narrowed to int16_t after rounding. For example, sums.X 30000 with weight
        // 3 gives XinMM 10000.
        result.XinMM = static_cast<int32_t>(Round(sums.X / sumWeight));
        result.YinMM = static_cast<int32_t>(Round(sums.Y / sumWeight));
        result.ZinMM = static_cast<int32_t>(Round(sums.Z / sumWeight));
        result.VXinMMS = static_cast<int16_t>(Round(sums.VX / sumWeight));
        result.VYinMMS = static_cast<int16_t>(Round(sums.VY / sumWeight));
        result.VZinMMS = static_cast<int16_t>(Round(sums.VZ / sumWeight));
        result.Valid = true;
        FLastResult = result;
        FLastValide = true;
        // Each valid result lowers the invalid count by 10, not below 0. For example, 25 becomes
        // 15, then 5, then 0.
        FInvalideCount = FInvalideCount <= 10 ? 0 : FInvalideCount - 10;
        return result;
    }
    ++FInvalideCount;
    // After Clear, this is the empty record; FLastValide stays false.
    return FLastResult;
}

RqelPositionRec TqelAntennaData::Weighted(int32_t aTimeInMS) {
    // The Gauss table is indexed by age in ms, so the reach is its last index; older ages weigh 0.
    return Filter(aTimeInMS, qel::kGaussWeightCount - 1,
                  [weights = qel::GaussWeights()](int64_t anAge) {
                      return anAge < qel::kGaussWeightCount ? weights[anAge] : 0.0;
                  });
}

RqelPositionRec TqelAntennaData::Linear(int32_t aTimeInMS, int32_t aTimeFrameInMS) {
    // The reach equals the frame, so every sample within time ± frame weighs 1.0.
    return Filter(aTimeInMS, aTimeFrameInMS,
                  [aTimeFrameInMS](int64_t anAge) { return anAge <= aTimeFrameInMS ? 1.0 : 0.0; });
}

void TqelAntennaData::SetFollowDataCount(int32_t aCount) {
    // The count only grows; each record's index is its position in FFollowData.
    while (static_cast<int32_t>(FFollowData.size()) < aCount) {
        FFollowData.push_back(
            std::make_unique<TqelFollowData>(this, static_cast<int32_t>(FFollowData.size())));
    }
}

TqelFollowData* TqelAntennaData::GetFollowData(int32_t aSlot) const {
    return qel::RowAt(FFollowData, aSlot);
}

// Unlike GetFollowData, this returns nullptr outside the slots instead of raising.
TqelFollowData* TqelAntennaData::FollowDataOrNil(int32_t aSlot) const {
    return aSlot >= 0 && aSlot < static_cast<int32_t>(FFollowData.size())
               ? FFollowData[static_cast<size_t>(aSlot)].get()
               : nullptr;
}

void TqelAntennaData::SaveCurrentPosition(int32_t aSlot) {
    *GetFollowData(aSlot)->Position() = LastKnown();
}

void TqelAntennaData::CameraStartedFollowing(int32_t aSlot) {
    if (FAntennaList) {
        FAntennaList->CameraStartedFollowingAntenna(aSlot, this);
    }
}

void TqelAntennaData::CameraStoppedFollowing(int32_t aSlot) {
    if (FAntennaList) {
        FAntennaList->CameraStoppedFollowingAntenna(aSlot, this);
    }
}

void TqelAntennaData::AttachFollower(TqelFollowAntenna* aFollower) {
    FFollowers.push_back(aFollower);
}

void TqelAntennaData::DetachFollower(TqelFollowAntenna* aFollower) {
    const auto found = std::find(FFollowers.begin(), FFollowers.end(), aFollower);
    if (found != FFollowers.end()) {
        FFollowers.erase(found);
    }
}

void TqelAntennaData::StatisticInc(TqelDataStatus aDataState) {
    // States at or beyond StatisticsCount would index past the array, so they are ignored.
    if (aDataState < StatisticsCount) {
        ++FDataStatistics[aDataState];
    }
}

void TqelAntennaData::StatisticDec(TqelDataStatus aDataState) {
    if (aDataState < StatisticsCount && FDataStatistics[aDataState] > 0) {
        --FDataStatistics[aDataState];
    }
}

int32_t TqelAntennaData::GetDataStatistics(TqelDataStatus aDataState) const {
    return aDataState < StatisticsCount ? FDataStatistics[aDataState] : 0;
}

int32_t TqelAntennaData::Frequency() const {
    // With no samples, there are no stamps to measure an age from.
    if (FFilledSlots == 0) {
        return 0;
    }
    const int32_t now = ArrivalMsOfDay();
    int64_t oldestAge = AgeInMS(now, FData[NewestSlot()].TimeStampInMS);
    int64_t count = 0;
    // Indexes 0 to FFilledSlots−1 are exactly the written slots, because the ring fills from slot
    // 0 after Clear and covers every slot once full.
    for (uint32_t i = 0; i < FFilledSlots; ++i) {
        const int64_t age = AgeInMS(now, FData[i].TimeStampInMS);
        if (age < kFrequencyWindowMS) {
            ++count;
            oldestAge = std::max(oldestAge, age);
        }
    }
    // The newest sample's age is the lower bound. For example, 50 samples in the window with the
    // oldest 4900 ms old give 50·1000/4900 = 10. A single sample 200 ms old gives 5.
    return oldestAge > 0 ? static_cast<int32_t>(count * 1000 / oldestAge) : 0;
}

int32_t TqelAntennaData::Quality() const {
    int64_t sum = 0;
    for (const int32_t count : FDataStatistics) {
        sum += count;
    }
    if (sum == 0) {
        return 0;
    }
    // For example, 80 ldsOK out of 100 counted samples gives 80.
    return static_cast<int32_t>(Round(FDataStatistics[ldsOK] * 100.0 / static_cast<double>(sum)));
}

int32_t TqelAntennaData::BatteryPercentage() const {
    // LastTimeReceived starts at 0, so before any battery value arrives the age exceeds the limit
    // and 0 is returned.
    const int64_t age = qel::DateTimeToMs(Now()) - qel::DateTimeToMs(FBattery.LastTimeReceived);
    return age <= kBatteryMaxAgeMS ? FBattery.Percentage : 0;
}

void TqelAntennaData::setBatteryPercentage(int32_t aValue) {
    FBattery.Percentage = aValue;
    FBattery.LastTimeReceived = Now();
}

uint16_t TqelAntennaData::BatteryState() const {
    const int64_t age = qel::DateTimeToMs(Now()) - qel::DateTimeToMs(FBattery.LastTimeReceived);
    return age <= kBatteryMaxAgeMS ? FBattery.State : 0;
}

bool TqelAntennaData::StoreEnabled(int32_t aValue) {
    if (FEnabled == aValue) {
        return false;
    }
    FEnabled = aValue;
    // Resetting the counter means another 1000 samples must arrive before StoreData can switch the
    // transponder on again.
    FDataReceived = 0;
    FInPauseMode = aValue == 2;
    return true;
}

void TqelAntennaData::NotifyEnabled(int32_t aValue) {
    if (!FMeasurementControl) {
        return;
    }
    // A value of 2 (paused) notifies nothing.
    if (aValue == 0) {
        FMeasurementControl->DeactivateTransponder(AntennaID());
    } else if (aValue == 1) {
        FMeasurementControl->ActivateTransponder(AntennaID());
    }
}

void TqelAntennaData::setEnabled(int32_t aValue) {
    bool changed = false;
    {
        const auto lock = LockOwner();
        changed = StoreEnabled(aValue);
    }
    if (changed) {
        // Notification runs outside the lock and only on a real change.
        NotifyEnabled(aValue);
    }
}

QString TqelAntennaData::FollowByCams() const {
    QStringList cameras;
    for (const auto& followData : FFollowData) {
        if (!followData->Following() || !FAntennaList) {
            continue;
        }
        // Slots whose camera has CamID -1 are left out.
        const int32_t camID = FAntennaList->GetCamera(followData->ArrayIndex()).CamID;
        if (camID != -1) {
            cameras.append(QString::number(camID));
        }
    }
    return cameras.join(QLatin1Char(';'));
}

RqelAntennaIdentity TqelAntennaData::Identity() const {
    RqelAntennaIdentity identity;
    identity.AntennaID = AntennaID();
    identity.TPid = FTPid;
    identity.Enabled = FEnabled;
    identity.TPRole = FTPRole;
    identity.VestID = FVestID;
    identity.AthleteName = FAthleteName;
    identity.ShortcutChar = FShortcutChar;
    identity.MacAddress = FMacAddress;
    return identity;
}

void TqelAntennaData::setVestID(const QString& aValue) {
    // These fields are copied out by Identity on other threads, so each write takes the list's
    // lock.
    const auto lock = LockOwner();
    FVestID = aValue;
}

void TqelAntennaData::setAthleteName(const QString& aValue) {
    const auto lock = LockOwner();
    FAthleteName = aValue;
}

void TqelAntennaData::setShortcutChar(const QString& aValue) {
    const auto lock = LockOwner();
    FShortcutChar = aValue;
}

void TqelAntennaData::setTPRole(int32_t aValue) {
    const auto lock = LockOwner();
    FTPRole = aValue;
}

void TqelAntennaData::setMacAddress(const QString& aValue) {
    const auto lock = LockOwner();
    FMacAddress = aValue;
}
