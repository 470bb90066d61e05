/*
 * Gives the context base its defaults for the optional database-backed calls and derives what a
 * step learns about the game. GameContextAt reads soccer possession either from the outside ball
 * source, by matching team ids, or from the possession code through the home and away helpers.
 * Ice-hockey recordings of type 1 with clock data report the clock instead. Other sports keep the
 * defaults. calcMaxHeartbeat hands the search to SteadyHeartbeatMaximum, sampling the
 * transponder's heart rate.
 */
#include "analysis/framework/calculation_context.h"

#include "foundation/model_interfaces.h"
#include "model/transponder/heart_values.h"

namespace qel {

namespace {

// Ball data from an outside source.
constexpr uint8_t kExternalBallData = 4;

// Besides bpHome, bpA2H also counts as the home team holding the ball; bpH2A plays the same part
// for away.
bool HomeHasBall(TBallPossesion aCode) {
    return aCode == bpHome || aCode == bpA2H;
}
bool AwayHasBall(TBallPossesion aCode) {
    return aCode == bpAway || aCode == bpH2A;
}

}  // namespace

GameSpeedReference CalculationContext::GameSpeedReferences(int32_t) const {
    return std::nullopt;
}

ICrossingLine* CalculationContext::FieldLine(const QString&) const {
    return nullptr;
}

bool CalculationContext::IsRecording() const {
    return false;
}

int32_t CalculationContext::DrawAgilityRunNumber(TqeldbAgilityDef&) {
    return 0;
}

void CalculationContext::NotifyAgilityTestAdded(const TqeldbAgilityTest&) {}

void CalculationContext::NotifyAgilityTestChanged(const TqeldbAgilityTest&) {}

void CalculationContext::NotifyAgilityTestDeleting(const TqeldbAgilityTest&) {}

void CalculationContext::StopAllRunningTestes(int32_t, int32_t) {}

int32_t CalculationContext::MemberRole(int32_t, int32_t) const {
    return 0;
}

GameContext CalculationContext::GameContextAt(int32_t aTimeInMS) const {
    GameContext result;
    // The defaults are no play direction, no possession, ball alive, clock running and no shift
    // gating.
    if (!HasDataset()) {
        return result;
    }
    const TqelSports sport = SportType();
    if (sport == sportSoccer) {
        const bool external = DataSource() == kExternalBallData;
        TBallPossesion code = bpNone;
        int32_t possessionTeam = 0;
        // Only the outside source sets BallAlive; the coded path leaves it true, and the outside
        // path leaves the code at bpNone.
        if (external) {
            const ExternalBall ball = BallExternAt(aTimeInMS);
            result.BallAlive = ball.Alive != 0;
            possessionTeam = ball.TeamID;
        } else {
            code = BallPossesion(aTimeInMS);
        }
        const int32_t count = GroupCount();
        for (int32_t i = 0; i < count; ++i) {
            const CalculationGroup group = Group(i, aTimeInMS);
            // Both bounds are inclusive: for a game from 0 to 90000 ms, time 90000 still matches.
            // The first matching group decides. With none, the direction stays pldNone and nobody
            // has possession.
            if (!group.HasGame || aTimeInMS < group.GameBeginTimeInMS ||
                aTimeInMS > group.GameEndTimeInMS) {
                continue;
            }
            result.PlayDirection = group.PlayDirection;
            if (external) {
                result.TeamHasPossession = group.ID == possessionTeam;
            } else {
                result.TeamHasPossession = group.IsHomeTeam ? HomeHasBall(code) : AwayHasBall(code);
            }
            break;
        }
    } else if (sport == sportIceHockey && RecordingType() == 1 && HasClockData()) {
        result.ClockIsRunning = ClockIsRunning(aTimeInMS);
        result.ShiftsGateOnField = true;
    }
    return result;
}

bool CalculationContext::calcMaxHeartbeat(IqelTransponderData& aTransponder, int32_t aStartTimeInMS,
                                          int32_t anEndTimeInMS, int32_t aMinIntervalTimeInSec,
                                          int32_t aMaxPeakDiffInBPM, int32_t& aMaxHBTimeInMS,
                                          int32_t& aMaxHeartBeat) const {
    // The dataset's duration goes along, and each sample asks the transponder at that time with
    // false as its second argument.
    return SteadyHeartbeatMaximum(
        aStartTimeInMS, anEndTimeInMS, DurationInMS(), aMinIntervalTimeInSec, aMaxPeakDiffInBPM,
        [&aTransponder](int32_t aTimeInMS) { return aTransponder.calcHeartbeat(aTimeInMS, false); },
        aMaxHBTimeInMS, aMaxHeartBeat);
}

}  // namespace qel
