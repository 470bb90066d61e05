/*
 * Counts shifts and time on the ice from a calculation's ice-hockey shifts analysis.
 * WalkIcehockeyShifts picks the records that begin inside a time range and feeds them in order to
 * ShiftWalk::Add. Add sums the time on the ice and the shift count, and remembers whether the last
 * record went off on the penalty side. AverageTimeOnIceMS divides the summed time by that count.
 */
#include "model/transponder/icehockey_shift_walk.h"

#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/sport/icehockey_shifts.h"
#include "platform/numbers.h"

namespace qel {

namespace {

constexpr int32_t kOnIce = 0;
constexpr int32_t kOffIce = 1;
constexpr int32_t kOffOnPenaltySide = 2;

}  // namespace

void ShiftWalk::Add(const ShiftWalkRecord& aRecord) {
    switch (aRecord.Direction) {
        case kOnIce:
            FTimeOnIceMS += aRecord.EffectiveDurationInMS;
            // Records 0 (20 s), 2, 0 (10 s) give one shift with 30 000 ms on the ice.
            if (!FPenaltySide) {
                ++FShifts;
            }
            FPenaltySide = false;
            break;
        case kOffIce:
            FPenaltySide = false;
            break;
        case kOffOnPenaltySide:
            FPenaltySide = true;
            break;
        default:
            break;
    }
}

int32_t ShiftWalk::AverageTimeOnIceMS() const {
    if (FShifts == 0) {
        return 0;
    }
    // The 64-bit sum keeps long games from overflowing, and the quotient is rounded into int32
    // range.
    return RoundToInt32Saturated(static_cast<double>(FTimeOnIceMS) / FShifts);
}

void WalkIcehockeyShifts(const TqelCalculation& aCalculation, int32_t aBeginTimeMS,
                         int32_t aEndTimeMS, ShiftWalk& aWalk) {
    std::lock_guard lock(aCalculation.ResultLock());
    const TqelIcehockeyShifts* shifts = aCalculation.IcehockeyShifts();
    if (shifts == nullptr) {
        return;
    }
    for (int32_t i = 0; i < shifts->ShiftCount(); ++i) {
        const RIcehockeyShift& shift = *shifts->GetIcehockeyShift(i);
        if (shift.BeginTimeMS >= aBeginTimeMS && shift.BeginTimeMS < aEndTimeMS) {
            aWalk.Add({shift.BeginTimeMS, shift.Direction, shift.EffectiveDurationInMS});
        }
    }
}

}  // namespace qel
