/*
 * Builds synthetic 10 Hz index slots for the benchmarks: every field is a simple function of the
 * slot number, and X also of the athlete, so the cumulative totals rise linearly with time and the
 * same arguments always give the same slot.
 */
#pragma once

#include <cstdint>

#include "model/transponder/sample_index.h"

namespace qel::bench {

// A 10 Hz slot of a recording whose totals rise steadily: slot aSlot of athlete anAthlete.
inline RqelSampleIdx10Hz IndexSlot(int anAthlete, int32_t aSlot) {
    RqelSampleIdx10Hz slot;
    slot.SetStatus(RqelSampleIdx10Hz::ValidBit);
    slot.setLastSampleIndex(-1);
    slot.setXinMM(10000 + (aSlot * 37 + anAthlete) % 40000);
    slot.setYinMM(20000 + (aSlot * 11) % 20000);
    // Each total is a fixed multiple of aSlot; for slot 100 the distance is 35,000 mm and the
    // energy 100 / 10 = 10, by integer division.
    slot.setCumDistanceInMM(aSlot * 350);
    slot.setCumHIDInMM(aSlot * 40);
    slot.setCumEnergyConsumption(aSlot / 10);
    slot.setCumSpeedIndex(aSlot * 120);
    slot.setCumAccelIndex(aSlot * 30);
    slot.setCumDecelIndex(aSlot * 25);
    slot.setCumHeartIndex(aSlot * 90);
    slot.setCumHIHBTimeMS(aSlot * 20);
    slot.setCumHMLDinMM(aSlot * 60);
    // The modulo and division terms keep the 16-bit casts in range; for slot 9,999 the temporary
    // fatigue is 9000 - 99 = 8901 and the acceleration 999 - 1500 = -501.
    slot.setFFatigueTemporary(static_cast<uint16_t>(9000 - aSlot % 900));
    slot.setFFatigueChroncal(static_cast<uint16_t>(10000 - aSlot / 10));
    slot.setFSpeedMMS(static_cast<uint16_t>(aSlot % 7000));
    slot.setFAcceleration(static_cast<int16_t>(aSlot % 3000 - 1500));
    slot.setFHeartbeat(static_cast<uint16_t>(12000 + aSlot % 3000));
    return slot;
}

}  // namespace qel::bench
