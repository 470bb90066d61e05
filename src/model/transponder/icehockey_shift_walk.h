#pragma once

#include <cstdint>

class TqelCalculation;

namespace qel {

// One record of the ice-hockey shifts analysis as the span readers walk it. Direction: 0 on the
// ice, 1 off, 2 off on the penalty side.
struct ShiftWalkRecord {
    int32_t BeginTimeMS = 0;
    int32_t Direction = 0;
    int32_t EffectiveDurationInMS = 0;
};

// Shifts on the ice over records taken in time order. A return to the ice straight from the
// penalty side continues the shift before the penalty: its time on the ice counts, the return
// does not count as a shift.
class ShiftWalk {
public:
    void Add(const ShiftWalkRecord& aRecord);
    int32_t Shifts() const { return FShifts; }
    // The summed time on the ice per shift, rounded; 0 without shifts.
    int32_t AverageTimeOnIceMS() const;

private:
    bool FPenaltySide = false;
    int32_t FShifts = 0;
    int64_t FTimeOnIceMS = 0;
};

// Hands the records of aCalculation's shifts analysis that begin in [aBeginTimeMS, aEndTimeMS)
// to aWalk in their order, under the calculation's ResultLock(). Nothing without the analysis.
void WalkIcehockeyShifts(const TqelCalculation& aCalculation, int32_t aBeginTimeMS,
                         int32_t aEndTimeMS, ShiftWalk& aWalk);

}  // namespace qel
