#pragma once

#include <cstdint>

#include "foundation/position_records.h"
#include "model/transponder/transponder_data.h"

namespace qel::bench {

// A recording's samples: one every aStepMS for aDurationMS on a path over the pitch that
// aPathNumber varies, heart-rate telemetry on every fourth, and the 10 Hz index to the end.
inline void RecordSamples(TqelTransponderData& aTransponder, uint16_t anAntenna,
                          int32_t aPathNumber, int32_t aDurationMS, int32_t aStepMS) {
    for (int32_t time = 0, step = 0; time < aDurationMS; time += aStepMS, ++step) {
        RqelLPMSample sample;
        sample.setAntennaID(anAntenna);
        sample.setXinMM(10000 + (step * 7 + aPathNumber * 131) % 40000);
        sample.setYinMM(20000 - (step * 3 + aPathNumber * 17) % 30000);
        sample.setZinMM(1200);
        if (step % 4 == 0) {
            RqelTelemetry telemetry;
            telemetry.setType_(61);
            telemetry.setData(static_cast<uint16_t>(450 + step % 97));
            sample.setTelemetry(telemetry);
        }
        aTransponder.AddSample(time, sample);
    }
    aTransponder.Grow10HzIndex(aDurationMS / 100 + 1);
}

}  // namespace qel::bench
