// Quantities of a transponder over a span or at a time: from the cumulative values of the 10 Hz
// index, from the 1 Hz most-intense-distance table and from the records of its analyses; and the
// fatigue model that fills the two fatigue words of each 10 Hz slot.

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_info.h"
#include "analysis/intensity/mip_windows.h"
#include "analysis/intensity/reference_snapshot.h"
#include "analysis/sprints/accel_activity.h"
#include "analysis/sprints/sprints.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/game_speed_values.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "model/transponder/icehockey_shift_walk.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// A 10 Hz index slot spans 100 ms; an entry of the 1 Hz table spans 1000 ms.
constexpr int32_t kSpanSlotMS = 100;
constexpr int32_t kSpanSecondMS = 1000;

// A window of the fatigue model reaches from A slots before the slot to B slots before it; its
// mean speed above the threshold counts against the reference speed (m/s) with the weight.
struct FatigueWindow {
    // A and B count slots back from the current one. A > B in every entry, so a window is A − B
    // slots long: {60, 30} covers the three seconds that ended three seconds ago.
    int32_t A;
    int32_t B;
    double Reference;
    double Weight;
};

// The weights add up to 37/28, not 1: so the model was tuned.
constexpr std::array<FatigueWindow, 13> kFatigueWindows{{
    {30, 0, 7.8, 1.0 / 7},
    {60, 0, 7.1, 1.0 / 7},
    {135, 0, 5.5, 1.0 / 7},
    {300, 0, 4.1, 1.0 / 7},
    {600, 0, 3.3, 1.0 / 7},
    {1200, 0, 2.8, 1.0 / 7},
    {3000, 0, 2.5, 1.0 / 7},
    {60, 30, 7.8, 1.0 / 14},
    {90, 60, 7.8, 1.0 / 28},
    {120, 60, 7.1, 1.0 / 14},
    {180, 120, 7.1, 1.0 / 28},
    {270, 135, 5.5, 1.0 / 14},
    {405, 270, 5.5, 1.0 / 28},
}};
// Mean speeds at or below 2.037 m/s add no fatigue. Between the threshold and the reference the
// excess scales linearly, so a window at its reference speed adds 100 × its weight.
constexpr double kFatigueThresholdSpeed = 2.037;
// 11 km of distance cost 10 points of fitness, 2.5 km of high-intensity distance 20.
constexpr double kChronicalDistanceMM = 11000000;
constexpr double kChronicalDistancePoints = 10;
constexpr double kChronicalHIDMM = 2500000;
constexpr double kChronicalHIDPoints = 20;
// The metabolic power at a time assumes the energy cost of flat running of a typical athlete.
constexpr double kEnergyConsumptionECCRF = 4.0;
constexpr int32_t kMinuteMS = 60000;
// Maximum heart rate assumed when the athlete has none set.
constexpr double kUnsetMaxHeartbeat = 220;

static_assert(kMIPWindowCount == 10, "the measured windows are sized in the transponder's header");

// Both ends are inclusive: a start exactly at the span's end counts.
bool StartsInSpan(int32_t aStartTimeInMS, int32_t aBeginTimeMS, int32_t anEndTimeMS) {
    return aBeginTimeMS <= aStartTimeInMS && aStartTimeInMS <= anEndTimeMS;
}

// The client settings' category counts; 0 once the settings are gone.
int32_t AccelCategoryCount() {
    const TqelClientConfig* config = ClientConfig();
    return config ? static_cast<int32_t>(config->AccelCategories().size()) : 0;
}
int32_t DecelCategoryCount() {
    const TqelClientConfig* config = ClientConfig();
    return config ? static_cast<int32_t>(config->DecelCategories().size()) : 0;
}
int32_t SprintCategoryCount() {
    const TqelClientConfig* config = ClientConfig();
    return config ? static_cast<int32_t>(config->SprintCategories().size()) : 0;
}

// aVisit(start, category) for every acceleration (or deceleration) effort, under the result lock
// the stepping thread appends them under.
template <class Visit>
void ForEachEffort(const TqelCalculation* aCalculation, bool aDecelerations, Visit aVisit) {
    // The callback runs while the result lock is held. A calculation without an acceleration
    // analysis visits nothing.
    if (!aCalculation) {
        return;
    }
    std::lock_guard lock(aCalculation->ResultLock());
    TqelAccelActivity* efforts = aCalculation->AccelAct();
    if (!efforts) {
        return;
    }
    const int32_t count =
        aDecelerations ? efforts->DecelerationCount() : efforts->AccelerationCount();
    for (int32_t i = 0; i < count; ++i) {
        const RqelAcceleration& effort =
            aDecelerations ? efforts->GetDeceleration(i) : efforts->GetAcceleration(i);
        aVisit(effort.StartTimeInMS, effort.Category);
    }
}

// aVisit(sprint) for every recorded sprint of the first sprint analysis, under the result lock.
template <class Visit>
void ForEachSprint(const TqelCalculation* aCalculation, Visit aVisit) {
    if (!aCalculation) {
        return;
    }
    std::lock_guard lock(aCalculation->ResultLock());
    const TqelSprints* sprints = aCalculation->SprintAct();
    if (!sprints) {
        return;
    }
    // Visits the sprints in stored order while the result lock is held; a calculation without a
    // sprint analysis visits nothing.
    for (int32_t i = 0; i < sprints->SprintCount(); ++i) {
        aVisit(sprints->GetSprint(i));
    }
}

// Efforts (decelerations) of at least aMinCategory starting in the span.
int32_t CountEfforts(const TqelCalculation* aCalculation, bool aDecelerations, int32_t aBeginTimeMS,
                     int32_t anEndTimeMS, int32_t aMinCategory) {
    int32_t count = 0;
    ForEachEffort(aCalculation, aDecelerations, [&](int32_t aStart, int32_t aCategory) {
        // Categories below aMinCategory and starts outside the span are skipped.
        if (aCategory >= aMinCategory && StartsInSpan(aStart, aBeginTimeMS, anEndTimeMS)) {
            ++count;
        }
    });
    return count;
}

// Sets the list to aCategoryCount + 1 zeros; AddTo then counts one start into it.
class CategoryTally {
public:
    // With 3 categories the list holds 4 counters, indices 0..3. A start below aMinCategory,
    // outside the span, or with a category past the list is counted neither in the list nor in
    // Added.
    CategoryTally(std::vector<int32_t>& aList, int32_t aCategoryCount, int32_t aBeginTimeMS,
                  int32_t anEndTimeMS, int32_t aMinCategory)
        : FList(aList), FBegin(aBeginTimeMS), FEnd(anEndTimeMS), FMinCategory(aMinCategory) {
        // assign keeps the capacity: a reused record allocates nothing.
        FList.assign(static_cast<size_t>(std::max(aCategoryCount, 0)) + 1, 0);
    }
    void AddTo(int32_t aStart, int32_t aCategory) {
        if (StartsInSpan(aStart, FBegin, FEnd) && aCategory >= FMinCategory &&
            aCategory < static_cast<int32_t>(FList.size())) {
            ++FList[static_cast<size_t>(aCategory)];
            ++FAdded;
        }
    }
    int32_t Added() const { return FAdded; }

private:
    std::vector<int32_t>& FList;
    int32_t FBegin;
    int32_t FEnd;
    int32_t FMinCategory;
    int32_t FAdded = 0;
};

// Fills aList with per-category counts of the efforts starting in the span and answers their
// total.
int32_t TallyEfforts(const TqelCalculation* aCalculation, bool aDecelerations,
                     std::vector<int32_t>& aList, int32_t aCategoryCount, int32_t aBeginTimeMS,
                     int32_t anEndTimeMS, int32_t aMinCategory) {
    CategoryTally tally(aList, aCategoryCount, aBeginTimeMS, anEndTimeMS, aMinCategory);
    ForEachEffort(aCalculation, aDecelerations,
                  [&](int32_t aStart, int32_t aCategory) { tally.AddTo(aStart, aCategory); });
    return tally.Added();
}

// Only windows with a measurement overwrite their value; Finalize runs even when none was
// measured.
void ApplyGameSpeed(const std::array<std::optional<double>, kMIPWindowCount>& aMeasured,
                    TqelGameSpeedValues& aValues) {
    for (int32_t k = 0; k < kMIPWindowCount; ++k) {
        if (aMeasured[k]) {
            aValues.SetValues(k, *aMeasured[k]);
        }
    }
    aValues.Finalize();
}

}  // namespace

// --- Fatigue ---

void TqelTransponderData::SetFatigueWords(RqelSampleIdx10Hz& aSlot, int32_t anIndex) const {
    // Derives both fatigue words of aSlot from cumulative distances. The temporary word is 100
    // minus the weighted excess speeds of the windows. The chronic word is 100 minus points for
    // total and high-intensity distance. Both are stored in hundredths.
    std::lock_guard lock(FCriticalIndexSection);
    // aSlot may not be stored yet, so its own index reads the passed slot instead of the index.
    const int64_t own = aSlot.CumDistanceInMM();
    const auto distanceAt = [&](int32_t aSlotIndex) -> int64_t {
        // Indices before the first slot read slot 0, and slots not yet written read 0.
        const int32_t k = std::max(aSlotIndex, 0);
        if (k == anIndex) {
            return own;
        }
        return k < FSampleIdx10HzWritten ? FSampleIdx10Hz[k].CumDistanceInMM() : 0;
    };
    double sum = 0;
    for (const FatigueWindow& window : kFatigueWindows) {
        // The full window length divides also near the start, where the window is shorter.
        const double speed =
            static_cast<double>(distanceAt(anIndex - window.B) - distanceAt(anIndex - window.A)) /
            ((window.A - window.B) * kSpanSlotMS);
        // Distance in mm over a length in ms gives m/s. For example, 21000 mm over the 30-slot
        // window {30, 0} is 7 m/s, an excess of 4.963 over a span of 5.763. That adds 4.963 /
        // 5.763 × 100 / 7 ≈ 12.3.
        double excess = speed - kFatigueThresholdSpeed;
        // A NaN speed fails this test and, like a speed below the threshold, adds nothing.
        if (!(excess >= 0)) {
            excess = 0;
        }
        sum += excess / (window.Reference - kFatigueThresholdSpeed) * 100 * window.Weight;
    }
    // Stored in hundredths: a sum of 12.3 leaves 87.7, stored as 8770; the value is saturated to
    // the uint16 range.
    aSlot.setFFatigueTemporary(qel::RoundSaturated<uint16_t>((100 - sum) * 100));
    // For example, 5.5 km of distance and 1 km of high-intensity distance spend 5 + 8 = 13 points,
    // stored as 8700.
    const double spent = aSlot.CumDistanceInMM() * kChronicalDistancePoints / kChronicalDistanceMM +
                         aSlot.CumHIDInMM() * kChronicalHIDPoints / kChronicalHIDMM;
    aSlot.setFFatigueChroncal(qel::RoundSaturated<uint16_t>((100 - spent) * 100));
}

// Recomputes the fatigue words of one slot from the slots before it and writes the slot back. An
// index outside the 10 Hz index does nothing.
void TqelTransponderData::CalcFatigueAt10HzIndex(int32_t anIndex) {
    std::lock_guard lock(FCriticalIndexSection);
    if (anIndex < 0 || anIndex >= Sample10HzCount()) {
        return;
    }
    RqelSampleIdx10Hz slot = SlotValue(anIndex);
    SetFatigueWords(slot, anIndex);
    // Slots up to anIndex are initialised before the write.
    InitializeSlotsUpTo(anIndex);
    FSampleIdx10Hz[anIndex] = slot;
}

// Reads both fatigue words of the slot at the given time. It answers false, with the outputs
// untouched, when Get10HzIndex finds no slot.
bool TqelTransponderData::FatigueWordsAt(int32_t aTimeStampInMS, int32_t& aTemporary,
                                         int32_t& aChronical) const {
    std::lock_guard lock(FCriticalIndexSection);
    const int32_t index = Get10HzIndex(aTimeStampInMS);
    if (index < 0) {
        return false;
    }
    const RqelSampleIdx10Hz slot = SlotValue(index);
    aTemporary = slot.FFatigueTemporary();
    aChronical = slot.FFatigueChroncal();
    return true;
}

double TqelTransponderData::calcFatigueTemp(int32_t aTimeStampInMS) const {
    int32_t temporary = 0;
    int32_t chronical = 0;
    // The word holds hundredths: 8770 gives 87.7, and no slot gives 0.
    return FatigueWordsAt(aTimeStampInMS, temporary, chronical) ? temporary / 100.0 : 0.0;
}

double TqelTransponderData::calcFatigueChronical(int32_t aTimeStampInMS) const {
    int32_t temporary = 0;
    int32_t chronical = 0;
    return FatigueWordsAt(aTimeStampInMS, temporary, chronical) ? chronical / 100.0 : 0.0;
}

double TqelTransponderData::calcFatigueTotal(int32_t aTimeStampInMS) const {
    int32_t temporary = 0;
    int32_t chronical = 0;
    if (!FatigueWordsAt(aTimeStampInMS, temporary, chronical)) {
        return 0;
    }
    // Product of both percentages, as a percentage: 90 and 80 give 72.
    return temporary / 100.0 * (chronical / 100.0) / 100;
}

// --- Energy ---

double TqelTransponderData::calcEnergyConsumption(int32_t aTimeStampInMS) {
    // Metabolic power from the speed and acceleration at that time, with the flat-running cost
    // constant.
    return calcEnergy(calcSpeed(aTimeStampInMS, 0), calcAcceleration(aTimeStampInMS),
                      kEnergyConsumptionECCRF);
}

double TqelTransponderData::calcEnergyConsumption(int32_t aStartTimeInMS,
                                                  int32_t anEndTimeInMS) const {
    // Slots taken directly, not through the live limit of the readers.
    std::lock_guard lock(FCriticalIndexSection);
    const int32_t length = Sample10HzCount();
    const int32_t first = aStartTimeInMS / kSpanSlotMS;
    const int32_t last = anEndTimeInMS / kSpanSlotMS;
    if (aStartTimeInMS < 0 || anEndTimeInMS < 0 || first >= length || last >= length) {
        return 0;
    }
    return static_cast<double>(int64_t{SlotValue(last).CumEnergyConsumption()} -
                               SlotValue(first).CumEnergyConsumption());
}

// --- Most intense periods ---

double TqelTransponderData::calcMIPDistIndex(int32_t aTimeStampInMS, int32_t aPeriod) const {
    // A negative time would read the entry before the table.
    if (aPeriod < 0 || aPeriod >= kMIPWindowCount || aTimeStampInMS < 0) {
        return 0;
    }
    const int32_t second = aTimeStampInMS / kSpanSecondMS;
    std::lock_guard lock(FCriticalIndexSection);
    if (second >= FMIPDist1Hz.Capacity()) {
        return 0;
    }
    // The stored value is divided by 1000: 150000 gives 150.
    return FMIPDist1Hz[second].Value(aPeriod) / 1000.0;
}

// For each window k, takes the largest table value among the seconds from the part's begin plus
// the window length up to the part's end, and scales it to a rate per minute. A 60000 ms window
// over a part of 0..600000 ms scans seconds 60..600, and a best value of 150000 gives 150 / 1 =
// 150. For a 300000 ms window, 600000 gives 600 / 5 = 120.
void TqelTransponderData::MeasuredGameSpeed(
    int32_t aBeginTimeInMS, int32_t anEndTimeInMS,
    std::array<std::optional<double>, kMIPWindowCount>& aMeasured) const {
    std::lock_guard lock(FCriticalIndexSection);
    // A part may end after the table: the scan stops at its last entry.
    const int64_t last =
        std::min<int64_t>(anEndTimeInMS / kSpanSecondMS, FMIPDist1Hz.Capacity() - 1);
    // With an empty table last is −1, so every window stays unset.
    for (int32_t k = 0; k < kMIPWindowCount; ++k) {
        aMeasured[k].reset();
        const int32_t window = kMIPWindowLengthsMS[k];
        // No entry lies before the table.
        const int64_t first =
            std::max<int64_t>((int64_t{window} + aBeginTimeInMS) / kSpanSecondMS, 0);
        // Fewer than two entries leave the window unset, so ApplyGameSpeed keeps its old value.
        if (first >= last) {
            continue;
        }
        int32_t best = FMIPDist1Hz[static_cast<int32_t>(first)].Value(k);
        for (int64_t s = first + 1; s <= last; ++s) {
            best = std::max(best, FMIPDist1Hz[static_cast<int32_t>(s)].Value(k));
        }
        aMeasured[k] = (best / 1000.0) / (window / static_cast<double>(kMinuteMS));
    }
}

// Refills aMIPDistance from the 1 Hz table over the game part; nothing happens without a part or a
// target.
void TqelTransponderData::RecalcGameSpeedDistance(const TqelGamePart* aGamePart,
                                                  TqelGameSpeedValues* aMIPDistance) {
    if (!aGamePart || !aMIPDistance) {
        return;
    }
    std::array<std::optional<double>, kMIPWindowCount> measured;
    MeasuredGameSpeed(aGamePart->BeginTimeInMS(), aGamePart->EndTimeInMS(), measured);
    ApplyGameSpeed(measured, *aMIPDistance);
}

TqelMIPInfo* TqelTransponderData::PartMIPInfo(const TqelGamePart* aGamePart,
                                              bool anEndedOnly) const {
    // Null when the part is missing, not ended while anEndedOnly is set, or has no group, or when
    // the transponder has no member or calculation there.
    if (!aGamePart || (anEndedOnly && !aGamePart->PartIsEnded()) || !aGamePart->Group()) {
        return nullptr;
    }
    const TqelGroupMember* member = aGamePart->Group()->GetMemberByTransponderID(TPid());
    const TqelCalculation* calculation = member ? member->Calculation() : nullptr;
    return calculation ? calculation->GameSpeedInfo() : nullptr;
}

// Works in three steps. First, the part's times and the athlete are read under the model lock.
// Then the references are set up and the 1 Hz table is read with no model lock. Finally, the
// part's MIP info is looked up again under the model lock and the result lock before its values
// may be recalculated.
int32_t TqelTransponderData::calcMIPPeakOutput(const TqelGamePart* aGamePart) {
    int32_t begin = 0;
    int32_t end = 0;
    int32_t playerID = 0;
    {
        const qel::ModelLockGuard lock(FDataSet);
        const TqelMIPInfo* mip = PartMIPInfo(aGamePart, true);
        if (!mip) {
            return 0;
        }
        begin = aGamePart->BeginTimeInMS();
        end = aGamePart->EndTimeInMS();
        IqelTransponderData* athlete = mip->Calculation()->Transponder();
        playerID = athlete ? athlete->GetPlayerID() : 0;
    }
    // The database and the index are read before the result lock: nothing calls out under it.
    const qel::ScopedAthleteGameSpeedReference references(FDataSet, playerID);
    std::array<std::optional<double>, kMIPWindowCount> measured;
    MeasuredGameSpeed(begin, end, measured);

    // Looked up again because the part may have lost its group or member while the lock was
    // released.
    const qel::ModelLockGuard lock(FDataSet);
    TqelMIPInfo* mip = PartMIPInfo(aGamePart, true);
    if (!mip) {
        return 0;
    }
    std::lock_guard resultLock(mip->Calculation()->ResultLock());
    TqelGameSpeedValues& results = mip->GameSpeedResultDistance();
    // Recalculated only when flagged; Init loads the reference values first if they are missing.
    if (results.RecalculateNeeded()) {
        if (!results.ReferenceValuesLoaded()) {
            mip->Init();
        }
        ApplyGameSpeed(measured, results);
    }
    // The peak output is rounded and saturated to int32.
    return qel::RoundToInt32Saturated(results.PeakOutput());
}

// Reads the stamina under the model and result locks. Unlike the peak output, it also answers for
// a part that has not ended.
int32_t TqelTransponderData::calcMIPStamina(const TqelGamePart* aGamePart) {
    const qel::ModelLockGuard lock(FDataSet);
    const TqelMIPInfo* mip = PartMIPInfo(aGamePart, false);
    if (!mip) {
        return 0;
    }
    std::lock_guard resultLock(mip->Calculation()->ResultLock());
    return qel::RoundToInt32Saturated(mip->GameSpeedResultDistance().Stamina());
}

// --- Index spans ---

double TqelTransponderData::IndexSpan(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                      int32_t (RqelSampleIdx10Hz::*aValue)() const) const {
    double start = 0;
    double end = 0;
    {
        std::lock_guard lock(FCriticalIndexSection);
        const int32_t s0 = Get10HzIndex(aBeginTimeMS);
        const int32_t s1 = Get10HzRoundUpIndex(aEndTimeMS);
        if (s0 < 0 || s1 < 0 || s0 + 1 >= s1) {
            return 0;
        }
        const int64_t c0 = (SlotValue(s0).*aValue)();
        const int64_t afterC0 = (SlotValue(s0 + 1).*aValue)();
        const int64_t beforeC1 = (SlotValue(s1 - 1).*aValue)();
        const int64_t c1 = (SlotValue(s1).*aValue)();
        // 64-bit products: a large total times the part of a slot overflows 32 bits.
        start = c0 + static_cast<double>(aBeginTimeMS % kSpanSlotMS * (afterC0 - c0)) / kSpanSlotMS;
        end = beforeC1 +
              static_cast<double>(aEndTimeMS % kSpanSlotMS * (c1 - beforeC1)) / kSpanSlotMS;
    }
    return end - start;
}

// Plain difference of the cumulative values at the two slots, without interpolation, under the
// same conditions as IndexSpan.
int64_t TqelTransponderData::SlotSpan(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                      int32_t (RqelSampleIdx10Hz::*aValue)() const) const {
    std::lock_guard lock(FCriticalIndexSection);
    const int32_t s0 = Get10HzIndex(aBeginTimeMS);
    const int32_t s1 = Get10HzRoundUpIndex(aEndTimeMS);
    if (s0 < 0 || s1 < 0 || s0 + 1 >= s1) {
        return 0;
    }
    return int64_t{(SlotValue(s1).*aValue)()} - (SlotValue(s0).*aValue)();
}

double TqelTransponderData::calcSpeedIndex(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    // Divided by 1000, unlike the other indexes.
    return IndexSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumSpeedIndex) / 1000;
}

double TqelTransponderData::calcAccelIndex(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    // No scaling here, unlike the speed index.
    return IndexSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumAccelIndex);
}

double TqelTransponderData::calcDecelIndex(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    return IndexSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumDecelIndex);
}

double TqelTransponderData::calcHeartIndex(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    return IndexSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumHeartIndex);
}

double TqelTransponderData::calcSpeedIntensity(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    if (aEndTimeMS <= aBeginTimeMS) {
        return 0;
    }
    // Per minute: an index of 30 over 120000 ms gives 30 × 60000 / 120000 = 15.
    return calcSpeedIndex(aBeginTimeMS, aEndTimeMS) * kMinuteMS /
           static_cast<double>(int64_t{aEndTimeMS} - aBeginTimeMS);
}

double TqelTransponderData::calcAccelIntensity(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    if (aEndTimeMS <= aBeginTimeMS) {
        return 0;
    }
    // Same per-minute scaling as calcSpeedIntensity.
    return calcAccelIndex(aBeginTimeMS, aEndTimeMS) * kMinuteMS /
           static_cast<double>(int64_t{aEndTimeMS} - aBeginTimeMS);
}

double TqelTransponderData::calcHeartIntensity(int32_t aBeginTimeMS, int32_t aEndTimeMS) {
    const int32_t maximum = AthleteMaxHeartbeat();
    // Average heart rate as a percentage of the athlete's maximum, or of 220 when none is set: 165
    // gives 75.
    return calcAverageHeartbeat(aBeginTimeMS, aEndTimeMS) * 100 /
           (maximum > 0 ? maximum : kUnsetMaxHeartbeat);
}

double TqelTransponderData::calcHMLDistanceInM(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    return SlotSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumHMLDinMM) / 1000.0;
}

int32_t TqelTransponderData::calcHIHBTime(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    // The 64-bit difference is saturated into int32.
    return qel::SaturatedInt32(
        SlotSpan(aBeginTimeMS, aEndTimeMS, &RqelSampleIdx10Hz::CumHIHBTimeMS));
}

// --- Analysis counts ---

double TqelTransponderData::calcHIDinM(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    double sum = 0;
    // Sums the high-intensity distance of every sprint starting in the span, in metres.
    ForEachSprint(Calculation(), [&](const RSprintBin& aSprint) {
        if (StartsInSpan(aSprint.StartTimeInMS, aBeginTimeMS, aEndTimeMS)) {
            sum += aSprint.HIDDistanceInMM / 1000;
        }
    });
    return sum;
}

int32_t TqelTransponderData::calcNumberAccelerations(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                     int32_t aMinCategory) const {
    // Acceleration efforts of at least aMinCategory whose start lies in the span.
    return CountEfforts(Calculation(), false, aBeginTimeMS, aEndTimeMS, aMinCategory);
}

int32_t TqelTransponderData::calcNumberDecelerations(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                     int32_t aMinCategory) const {
    return CountEfforts(Calculation(), true, aBeginTimeMS, aEndTimeMS, aMinCategory);
}

int32_t TqelTransponderData::calcNumberActions(int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                               int32_t aMinCategory) const {
    int32_t count = 0;
    // Every sprint of at least aMinCategory starting in the span counts as an action.
    ForEachSprint(Calculation(), [&](const RSprintBin& aSprint) {
        if (aSprint.SprintCategory >= aMinCategory &&
            StartsInSpan(aSprint.StartTimeInMS, aBeginTimeMS, aEndTimeMS)) {
            ++count;
        }
    });
    return count;
}

int32_t TqelTransponderData::calcNumberAccelPerCategory(std::vector<int32_t>& anAccelArray,
                                                        int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                        int32_t aMinCategory) const {
    // The list is sized from the client settings' acceleration categories, with one counter more
    // than there are categories.
    return TallyEfforts(Calculation(), false, anAccelArray, AccelCategoryCount(), aBeginTimeMS,
                        aEndTimeMS, aMinCategory);
}

int32_t TqelTransponderData::calcNumberDecelPerCategory(std::vector<int32_t>& aDecelArray,
                                                        int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                        int32_t aMinCategory) const {
    return TallyEfforts(Calculation(), true, aDecelArray, DecelCategoryCount(), aBeginTimeMS,
                        aEndTimeMS, aMinCategory);
}

int32_t TqelTransponderData::calcNumberActionsPerCategory(std::vector<int32_t>& anActionArray,
                                                          int32_t aBeginTimeMS, int32_t aEndTimeMS,
                                                          int32_t aMinCategory) const {
    // Sprints are tallied by SprintCategory into a list sized from the client settings.
    CategoryTally tally(anActionArray, SprintCategoryCount(), aBeginTimeMS, aEndTimeMS,
                        aMinCategory);
    ForEachSprint(Calculation(), [&](const RSprintBin& aSprint) {
        tally.AddTo(aSprint.StartTimeInMS, aSprint.SprintCategory);
    });
    return tally.Added();
}

double TqelTransponderData::calcAvgMaxAccAction(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    double sum = 0;
    int32_t count = 0;
    ForEachSprint(Calculation(), [&](const RSprintBin& aSprint) {
        if (StartsInSpan(aSprint.StartTimeInMS, aBeginTimeMS, aEndTimeMS)) {
            sum += aSprint.MaxAccelerationMS2;
            ++count;
        }
    });
    // Mean of the sprints' maximum acceleration; 0 when no sprint starts in the span.
    return count == 0 ? 0.0 : sum / count;
}

// --- Ice-hockey shifts ---

int32_t TqelTransponderData::calcNumberIcehockeyShifts(int32_t aBeginTimeMS,
                                                       int32_t aEndTimeMS) const {
    const TqelCalculation* calculation = Calculation();
    if (!calculation) {
        return 0;
    }
    qel::ShiftWalk walk;
    // The shift walk over the span gathers the shift count and the time on ice; without a
    // calculation the answer is 0.
    qel::WalkIcehockeyShifts(*calculation, aBeginTimeMS, aEndTimeMS, walk);
    return walk.Shifts();
}

int32_t TqelTransponderData::calcAvgTOIPerShift(int32_t aBeginTimeMS, int32_t aEndTimeMS) const {
    const TqelCalculation* calculation = Calculation();
    if (!calculation) {
        return 0;
    }
    qel::ShiftWalk walk;
    // Average time on ice per shift in ms, from the same walk.
    qel::WalkIcehockeyShifts(*calculation, aBeginTimeMS, aEndTimeMS, walk);
    return walk.AverageTimeOnIceMS();
}
