#pragma once

#include <cmath>

#include "analysis/fake_calculation_context.h"
#include "analysis/scripted_transponder.h"
#include "database/analysis/analyze_definitions.h"

namespace qel::test {

// An athlete circling at varying speed with a swinging impact signal, so that every analysis
// records something.
inline void ScriptCirclingAthlete(ScriptedTransponder& aTransponder) {
    aTransponder.Position = [](int32_t t) {
        RqelCalculatedPosition pos;
        pos.XinM = 30 + 20 * std::cos(t / 4000.0);
        pos.YinM = 20 * std::sin(t / 4000.0);
        return pos;
    };
    aTransponder.Speed = [](int32_t t, int32_t) { return 4 + 3 * std::sin(t / 1000.0); };
    aTransponder.Acceleration = [](int32_t t) { return 3 * std::cos(t / 1000.0); };
    aTransponder.LowPassGrav = [](int32_t t) { return 1 + 1.5 * std::sin(t / 100.0); };
}

// An ice-hockey recording with a game clock, and thresholds that give the circling athlete
// actions and shifts.
inline void SetUpIceHockeySession(FakeCalculationContext& aContext, TqeldbAnalyzeDef& aDefinition) {
    aContext.Sport = sportIceHockey;
    aContext.Recording = 1;
    // The circle leaves this ice at its top and bottom; the clock runs 6 s of every 10.
    aContext.Field = {{0, 10000}, {60000, -10000}};
    aContext.ClockData = true;
    aContext.ClockRunning = [](int32_t t) { return t % 10000 < 6000; };
    aContext.ClockTime = [](int32_t t) { return 1200 - t / 1000; };
    aDefinition.setIcehockeyActionMinSpeed(3);
    aDefinition.setIcehockeyActionMinAccel(1);
    aDefinition.setIcehockeyActionMinDeltaSpeed(1);
    aDefinition.setIcehockeyActionMinDecel(2);
    aDefinition.setIcehockeyActionMaxTime(3000);
    aDefinition.setIcehockeyActionMinTime(200);
    aDefinition.setIcehockeyShiftsTransitionTime(500);
    aDefinition.setIcehockeyShiftsTransitionDistanceIn(1000);
    aDefinition.setIcehockeyShiftsTransitionDistanceOut(1000);
}

}  // namespace qel::test
