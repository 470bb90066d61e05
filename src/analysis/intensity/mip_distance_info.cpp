/*
 * Finds the most distance covered within each of several sliding time windows. Distances between
 * consecutive on-field positions are summed into 100 ms slots of a ring. When time moves into a
 * later slot, AddToWindows folds each finished slot into every window's running sum, drops the
 * slot that leaves the window and raises that window's maximum. GetValue hands out the maxima and
 * restarts them, while Init zeroes the ring and aligns the write slot with the start time.
 */
#include "analysis/intensity/mip_distance_info.h"

#include <algorithm>

#include "analysis/framework/calculation.h"
#include "foundation/geometry.h"

QEL_REGISTER_CALCULATION(TqelMIPDistanceInfo, MIPDistInfo, MIPDistInfo)

namespace {

constexpr int32_t kMIPSlotMS = 100;

// The ring slot of a time: mapping and wrap use the same count, so no empty slot ever enters
// the windows.
int32_t SlotOf(int64_t aTimeInMS) {
    const int64_t slot = (aTimeInMS / kMIPSlotMS) % TqelMIPDistanceInfo::kRingSlots;
    return static_cast<int32_t>(slot < 0 ? slot + TqelMIPDistanceInfo::kRingSlots : slot);
}

}  // namespace

TqelMIPDistanceInfo::TqelMIPDistanceInfo(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation), FDistanceArray(kRingSlots, 0.0) {
    for (int32_t i = 0; i < kMIPWindowCount; ++i) {
        FMIPValues[i].Owner = this;
        // A window counts whole slots: its length in ms divided by 100, truncated.
        FMIPValues[i].MaxValues = kMIPWindowLengthsMS[i] / kMIPSlotMS;
    }
}

TqelMIPDistanceInfo::~TqelMIPDistanceInfo() = default;

bool TqelMIPDistanceInfo::Init() {
    FLastPos.Clear();
    std::fill(FDistanceArray.begin(), FDistanceArray.end(), 0.0);
    for (int32_t i = 0; i < kMIPWindowCount; ++i) {
        TqelMIPDistRecord& record = FMIPValues[i];
        record.Owner = this;
        record.MaxValues = kMIPWindowLengthsMS[i] / kMIPSlotMS;
        record.ValueCount = 0;
        record.CurrentDistanceMM = 0;
        record.MaxDistanceMM = 0;
    }
    // Starting at the slot of the start time lets the first frame add to the slot being written,
    // instead of first folding every earlier slot.
    FWriteIndex = SlotOf(StartTimeInMS());
    return true;
}

void TqelMIPDistanceInfo::ProcessTimeFrame(int32_t aTimeInMS, bool,
                                           const RqelCalculatedPosition& aPos, double, double,
                                           double, double, double, double, bool, TqelPlayDirection,
                                           bool, bool) {
    // Its slot would never be reached: the catch-up below would not end.
    if (aTimeInMS < 0) {
        return;
    }
    // Without both positions on the field the frame adds no distance, but its position still
    // becomes the start of the next frame's distance.
    const double distance = FLastPos.OnField && aPos.OnField ? Distance2D(FLastPos, aPos) : 0;
    FLastPos = aPos;
    const int32_t slot = SlotOf(aTimeInMS);
    if (slot == FWriteIndex) {
        FDistanceArray[slot] += distance;
        return;
    }
    // With a ring of more than 13 slots, frames at 1040 and 1090 ms share slot 10 and add up. A
    // frame at 1320 ms then folds slots 10, 11 and 12 into the windows, zeroing 11 and 12 as they
    // are passed, and starts slot 13 with its own distance.
    while (FWriteIndex != slot) {
        AddToWindows(FWriteIndex);
        FWriteIndex = (FWriteIndex + 1) % FDistanceArrayCount;
        FDistanceArray[FWriteIndex] = 0;
    }
    FDistanceArray[FWriteIndex] = distance;
}

void TqelMIPDistanceInfo::AddToWindows(int32_t aSlot) {
    const double value = FDistanceArray[aSlot];
    for (TqelMIPDistRecord& record : FMIPValues) {
        record.CurrentDistanceMM += value;
        ++record.ValueCount;
        // Once a window holds one slot too many, the slot MaxValues places back is subtracted;
        // with MaxValues 10 and aSlot 3 that is slot 3 − 10 + FDistanceArrayCount.
        if (record.ValueCount > record.MaxValues) {
            int32_t oldest = aSlot - record.MaxValues;
            if (oldest < 0) {
                oldest += FDistanceArrayCount;
            }
            record.CurrentDistanceMM -= FDistanceArray[oldest];
            --record.ValueCount;
        }
        record.MaxDistanceMM = std::max(record.MaxDistanceMM, record.CurrentDistanceMM);
    }
}

double TqelMIPDistanceInfo::GetValue(int32_t anIndex) {
    if (anIndex < 0 || anIndex >= kMIPWindowCount) {
        return 0;
    }
    TqelMIPDistRecord& record = FMIPValues[anIndex];
    const double result = record.MaxDistanceMM;
    // The maximum restarts from the current sum, so each call returns the peak reached since the
    // previous call.
    record.MaxDistanceMM = record.CurrentDistanceMM;
    return result;
}

double TqelMIPDistanceInfo::DistanceIndexValue(int32_t aIndex) const {
    // Negative indices count back from the end of the ring: −1 reads the last slot.
    if (aIndex < -FDistanceArrayCount || aIndex >= FDistanceArrayCount) {
        return 0;
    }
    return FDistanceArray[aIndex < 0 ? aIndex + FDistanceArrayCount : aIndex];
}
