// calcDynamicValue of one player for every number with a value, at 10 Hz over a 10-minute match
// recording (two teams, a ball holder changing every 5 s, a marker a minute), against the same
// readers called directly in the same run: what the number's dispatch, the variant and the unit
// conversion add. Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "foundation/settings/dynamic_values.h"
#include "model/dataset/dataset.h"
#include "model/field/default_soccer_field.h"
#include "model/field/field.h"
#include "model/field/track_geometry.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kPlayers = 6;
constexpr int32_t kStepMS = 40;
// A ten-minute recording: at kStepMS that is 600000 / 40 + 1 = 15001 samples per transponder,
// since the loop includes both 0 and kDurationMS.
constexpr int32_t kDurationMS = 10 * 60 * 1000;
// Queries run at 10 Hz, so each pass visits 600000 / 100 = 6000 frame times, from 0 up to but not
// including kDurationMS.
constexpr int32_t kFrameMS = 100;
// Window length for numbers that take a range: the start is t minus 10 s, clamped at 0, so at t =
// 3000 the window is 0..3000.
constexpr int32_t kSpanMS = 10000;
// Player p uses antenna kFirstAntenna + p, so the six transponders are 2001 to 2006.
constexpr uint16_t kFirstAntenna = 2001;

// The numbers each pass asks for, in a fixed order; definitions[n] is built in this same order, so
// index n refers to the same number in both benchmarks.
constexpr std::array<uint8_t, 68> kNumbers = {
    1,  2,  3,  4,  10, 11, 12, 13, 15, 18,  19,  20,  21,  25,  30,  31,  32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42,  43,  44,  50,  51,  52,  53,  54,
    55, 56, 57, 58, 59, 60, 61, 62, 63, 64,  65,  66,  72,  73,  80,  81,  82,
    83, 84, 85, 86, 87, 88, 89, 90, 91, 130, 131, 132, 133, 134, 135, 136, 137};

// Calls per iteration: 6000 frames times 68 numbers gives 408000, the divisor for the per-call
// counters.
constexpr int64_t kCalls = static_cast<int64_t>(kDurationMS / kFrameMS) * kNumbers.size();

// Each player wanders over its own stretch of the pitch at up to about 3 m/s.
RqelLPMSample DynaBenchSample(int32_t aPlayer, int32_t aTimeInMS) {
    // along counts one mm per 4 ms and wraps every 20000; the fold at 10000 makes it go out and
    // back. For player 1 at t = 0, along is 1777 and X is -30000 + 9000 + 1777 = -19223.
    const int32_t along = (aTimeInMS / 4 + aPlayer * 1777) % 20000;
    // across counts one mm per 9 ms and folds at 8000 within a 16000 cycle; each player's offset
    // shifts its phase.
    const int32_t across = (aTimeInMS / 9 + aPlayer * 911) % 16000;
    RqelLPMSample sample;
    sample.setAntennaID(static_cast<uint16_t>(kFirstAntenna + aPlayer));
    sample.setXinMM(-30000 + aPlayer * 9000 + (along < 10000 ? along : 20000 - along));
    // aPlayer % 4 picks one of four lanes 12 m apart, so players 0 and 4 share a lane but differ
    // in X and phase.
    sample.setYinMM(-30000 + aPlayer % 4 * 12000 + (across < 8000 ? across : 16000 - across));
    sample.setZinMM(1200);
    sample.setQuality(0x7800);
    return sample;
}

// Built once and shared by both benchmarks, so each one reads the same samples, roles, markers and
// ball holders.
struct DynaBenchMatch {
    TqelDataset dataset;
    std::vector<TqelTransponderData*> players;
    TqelGroup* home = nullptr;
    std::vector<std::unique_ptr<TqelDynaValueDef>> definitions;

    // Steps run in order: samples and roles exist before the indexes are rebuilt, and the position
    // caches are warmed last, on the finished indexes.
    DynaBenchMatch() {
        CreateDefaultSoccerField(*dataset.Field(), 105000, 68000);
        dataset.setSpeedFrameInterval(1000);
        dataset.setDurationInMS(kDurationMS);
        for (int32_t p = 0; p < kPlayers; ++p) {
            players.push_back(dataset.AddTransponder(kFirstAntenna + p, nullptr, 0));
        }
        for (int32_t t = 0; t <= kDurationMS; t += kStepMS) {
            for (int32_t p = 0; p < kPlayers; ++p) {
                players[static_cast<size_t>(p)]->AddSample(t, DynaBenchSample(p, t));
            }
        }
        // Only player 0 gets a heart rate, every 400 ms: 140 plus (t / 10000) % 30, so at t =
        // 250000 it is 165 bpm.
        for (int32_t t = 0; t <= kDurationMS; t += 400) {
            players[0]->AddHeartbeatBPM(t, static_cast<uint16_t>(140 + t / 10000 % 30), 0);
        }
        TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        // A single part covering the whole recording.
        game->AddPart(QString(), -1, 0, kDurationMS, true);
        home = game->GetTeam(0);
        // p + 1 < kPlayers leaves out the last transponder, which becomes the ball. Even players
        // join team 0 (home) and odd players join team 1 (visitor).
        for (int32_t p = 0; p + 1 < kPlayers; ++p) {
            TqelTransponderData* tp = players[static_cast<size_t>(p)];
            tp->setRole(p % 2 == 0 ? rolePlayerHome : rolePlayerVisitor);
            game->GetTeam(p % 2)->NewMember(tp->TPid());
        }
        players.back()->setRole(roleBall);
        for (TqelTransponderData* tp : players) {
            // Runs after every sample and role is in place, so the indexes that cases 30, 31 and
            // 72/73 read see the full recording.
            tp->rebuildIndexes(false);
        }
        // Ten markers, at 30 s, 90 s, up to 570 s, labelled by whole minute: 0 to 9.
        for (int32_t t = 30000; t < kDurationMS; t += 60000) {
            dataset.addMarker(t, QStringLiteral("Minute %1").arg(t / 60000), 0, 0, QString());
        }
        dataset.InitPlayerWithBallData(game);
        // The holder changes every 5 s and holds until t + 4990. p steps (p + 2) % 5 through 0, 2,
        // 4, 1, 3, so each of the five players takes turns and the ball never holds itself.
        for (int32_t t = 0, p = 0; t < kDurationMS; t += 5000, p = (p + 2) % (kPlayers - 1)) {
            dataset.SetPlayerWithBall(t, t + 4990, players[static_cast<size_t>(p)]->TPid());
        }
        // Both runs read the positions from warm caches.
        for (int32_t t = 0; t <= kDurationMS; t += kFrameMS / 2) {
            for (TqelTransponderData* tp : players) {
                (void)tp->calcPosition(t);
            }
        }
        // One graph-scope transponder definition per number, with no unit conversion type set.
        for (const uint8_t number : kNumbers) {
            definitions.push_back(std::make_unique<TqelDynaValueDef>(
                number, TqelDynaValueScope{dvscopeGraphs}, QString(), QString(), QString(),
                dvatNone, dvutNone, QString(), TqelDynaValueVaruzaTypes{dvotTransponder}));
        }
    }

    // The argument a number takes: another player's TP id, the home team, a window.
    int32_t Argument(uint8_t aNumber) const {
        // Only three numbers take an argument: 41 is players[1]'s TP id, 42 is the home team's ID
        // and 137 is a window of 3. Every other number takes 0.
        switch (aNumber) {
            case 41:
                return players[1]->TPid();
            case 42:
                return home->ID();
            case 137:
                return 3;
            default:
                return 0;
        }
    }
};

// A function-local static, so the first benchmark to call it pays for the build outside its timed
// loop.
DynaBenchMatch& TenMinutes() {
    static DynaBenchMatch match;
    return match;
}

// Allocations are divided by every call made over all iterations. The inverted iteration-invariant
// rate turns kCalls per iteration into time per call.
void DynaBenchCounters(benchmark::State& state, int64_t anAllocations) {
    const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
    state.counters["allocs/call"] = static_cast<double>(anAllocations) / calls;
    state.counters["time/call"] = benchmark::Counter(
        static_cast<double>(kCalls),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each iteration asks player 0 for all 68 numbers at every frame. Counting non-null results keeps
// the calls from being dropped, and allocations are only counted inside iterations.
void BM_TransponderDynamicValues(benchmark::State& state) {
    DynaBenchMatch& m = TenMinutes();
    TqelTransponderData& tp = *m.players[0];
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = qel::bench::AllocationCount();
        int64_t present = 0;
        for (int32_t t = 0; t < kDurationMS; t += kFrameMS) {
            // Clamps the window start at 0 for the first ten seconds.
            const int32_t start = std::max(0, t - kSpanMS);
            for (size_t n = 0; n < kNumbers.size(); ++n) {
                const QVariant value =
                    tp.calcDynamicValue(*m.definitions[n], 0, t, start, t, m.Argument(kNumbers[n]));
                present += value.isNull() ? 0 : 1;
            }
        }
        benchmark::DoNotOptimize(present);
        allocations += qel::bench::AllocationCount() - before;
    }
    DynaBenchCounters(state, allocations);
}

// Plain 2-D distance in metres, from the calculated positions' X and Y.
double DynaBenchDistance(const RqelCalculatedPosition& a, const RqelCalculatedPosition& b) {
    return std::sqrt((a.XinM - b.XinM) * (a.XinM - b.XinM) + (a.YinM - b.YinM) * (a.YinM - b.YinM));
}

// The readers behind each number, called as the numbers call them, their results summed.
double DynaBenchDirect(DynaBenchMatch& m, TqelTransponderData& tp, uint8_t aNumber, int32_t t,
                       int32_t s) {
    // Returns a double per number so results can be summed, with no variant and no unit
    // conversion. Numbers without a case return 0.
    TqelDataset& d = m.dataset;
    switch (aNumber) {
        case 1:
        case 2:
            return t - s;
        case 3:
            // Only the milliseconds of the dataset time are used.
            return qel::DateTimeToQDateTime(d.DatasetTimeToDateTime(t)).time().msec();
        case 4:
            return static_cast<uint32_t>(t) + d.FirstSampleTick();
        case 10:
            return tp.calcPosition(t).XinM;
        case 11:
            return tp.calcPosition(t).YinM;
        case 12:
            return tp.calcPosition(t).ZinM;
        case 13:
            return tp.calcPosition(t).Angle;
        case 15:
            return tp.calcDirection(t, 100);
        case 18:
            return tp.calcLatitude(t);
        case 19:
            return tp.calcLongitude(t);
        case 20:
            return tp.calcTrackPositionInM(t);
        case 21: {
            const RqelCalculatedPosition pos = tp.calcPosition(t);
            return d.Field()->HasTrack() ? DistanceToTrackLine(*d.Field(), pos.XinM, pos.YinM) : 0;
        }
        case 25: {
            // Holds the model lock while scanning markers. It keeps the latest marker strictly
            // before t: at t = 100000 the markers at 30000 and 90000 qualify, and "Minute 1" wins.
            qel::ModelLockGuard lock(&d);
            int32_t best = -1;
            QString text;
            for (int32_t i = 0; i < d.MarkerCount(); ++i) {
                const TqelMarker* marker = d.getMarker(i);
                if (marker->TimeposInMS() < t && marker->TimeposInMS() > best) {
                    best = marker->TimeposInMS();
                    text = marker->AsText();
                }
            }
            return text.size();
        }
        case 30:
            return tp.indexSpeed(t);
        case 31:
            return tp.indexAcceleration(t);
        case 32:
            // Speed as a percentage of the athlete's maximum speed.
            return tp.calcSpeed(t, 0) * 100 / tp.AthleteMaxSpeed();
        case 33:
            return tp.calcTrackSpeed(t);
        case 34:
            return tp.calcSpeed3D(t, 0);
        case 35:
            return tp.calcEnergyConsumption(t);
        case 36:
            return tp.calcFatigueTotal(t);
        case 37:
            return tp.calcAcceleration(t);
        case 38:
            return tp.calcSpeedFiltered(t);
        case 39:
            return tp.calcSpeed(t, 0);
        case 40:
            return tp.calcDistance(s, t);
        case 41: {
            // The other player is players[1], taken from Argument(41). The distance counts only
            // when both positions are on the field.
            TqelTransponderData* other = d.GetTransponderByTP(m.Argument(41));
            const RqelCalculatedPosition own = tp.calcPosition(t);
            const RqelCalculatedPosition theirs = other->calcPosition(t);
            return tp.isOnField(own) && tp.isOnField(theirs) ? DynaBenchDistance(own, theirs) : 0;
        }
        case 42: {
            const RqelCalculatedPosition own = tp.calcPosition(t);
            qel::ModelLockGuard lock(&d);
            // The home team's calculated centre, read while holding the model lock.
            const RqelCalculatedPosition centre =
                d.getGroupByID(m.Argument(42))->calcPosition(t, grpTeam);
            return own.OnField && centre.OnField ? DynaBenchDistance(own, centre) : 0;
        }
        case 43:
            return tp.calcDistanceRAW(s, t);
        case 44:
            return tp.calcSpeedRAW(t);
        case 50:
            return tp.calcHeartbeat(t, d.ShowHBSpikes());
        case 51:
            return tp.calcHeartbeat(t, false) * 100 / tp.AthleteMaxHeartbeat();
        case 52:
            return tp.calcAcceleration2(t);
        case 53:
        case 54:
        case 55:
            // Numbers 53, 54 and 55 map to axes 0, 1 and 2.
            return tp.calcAccelerationAxis(t, aNumber - 53);
        case 56:
            return tp.calcHeartbeat(t, true);
        case 57:
            return tp.calcImpact(t);
        case 58:
            return tp.calcLowPassGrav(t);
        case 59:
            return tp.calcNumberImpacts(s, t);
        case 60:
            return tp.calcFrequency(t);
        case 61:
            return tp.calcBaseStationsUsed(t);
        case 62:
            return tp.calcHeartbeatFreq(t);
        case 63:
            return tp.calcBatteryVoltage(t);
        case 64:
            return tp.calcBatteryStatus(t);
        case 65:
            return tp.calcGallop(s, t);
        case 66:
            return tp.calcNumberGallops(s, t);
        case 72:
        case 73: {
            // 72 finds the nearest home player and 73 the nearest visitor, using index positions.
            // HUGE_VAL marks the case where no pair was on the field, which returns 0.
            const TqelTransponderRole role = aNumber == 72 ? rolePlayerHome : rolePlayerVisitor;
            const RqelCalculatedPosition own = tp.IndexPosition(t);
            double nearest = HUGE_VAL;
            for (TqelTransponderData* other : m.players) {
                if (other != &tp && other->Role() == role) {
                    const RqelCalculatedPosition theirs = other->IndexPosition(t);
                    if (own.OnField && theirs.OnField) {
                        nearest = std::min(nearest, DynaBenchDistance(own, theirs));
                    }
                }
            }
            return nearest == HUGE_VAL ? 0 : nearest;
        }
        case 80:
            return tp.VestID().size();
        case 81:
            return tp.AthleteName().size();
        case 82:
            return tp.ShirtNumber();
        case 83:
            return tp.Role();
        case 84:
            return tp.AthleteMaxHeartbeat();
        case 85:
            return tp.PlayerID();
        case 86:
            return d.PlayerWithBall(t) == &tp ? 1 : 0;
        case 87: {
            TqelTransponderData* holder = d.PlayerWithBall(t);
            // Pass options are asked for only when another player holds the ball; otherwise the
            // set stays empty and the result is 0.
            TqelTransponderSet options;
            if (holder && holder != &tp) {
                holder->calcPassOptions(t, options);
            }
            return options.contains(tp.TPid()) ? 1 : 0;
        }
        case 88:
            return tp.PlayerRole();
        case 89:
            return tp.PlayerRegistrationID().size();
        case 90: {
            qel::ModelLockGuard lock(&d);
            // Team lookup done while holding the model lock; with no current team the result is 0.
            const TqelGroup* team = tp.getCurrentTeam(t);
            return team ? team->Name().size() : 0;
        }
        case 91:
            return tp.GetTeamID(t);
        case 130:
            return tp.calcNumberActions(s, t, 0);
        case 131:
            return tp.calcSpeedIndex(s, t);
        case 132:
            return tp.calcNumberAccelerations(s, t, 0);
        case 133:
            return tp.calcNumberDecelerations(s, t, 0);
        case 134:
            return tp.calcAccelIndex(s, t);
        case 135:
            return tp.calcHeartIndex(s, t);
        case 136:
            return tp.calcDecelIndex(s, t);
        case 137:
            return tp.calcMIPDistIndex(t, m.Argument(137));
        default:
            return 0;
    }
}

// Same frames, windows and number order as BM_TransponderDynamicValues, so the printed ratio shows
// what the dispatch adds.
void BM_TransponderDynamicValuesBaseline(benchmark::State& state) {
    DynaBenchMatch& m = TenMinutes();
    TqelTransponderData& tp = *m.players[0];
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = qel::bench::AllocationCount();
        double sum = 0;
        for (int32_t t = 0; t < kDurationMS; t += kFrameMS) {
            const int32_t start = std::max(0, t - kSpanMS);
            for (const uint8_t number : kNumbers) {
                sum += DynaBenchDirect(m, tp, number, t, start);
            }
        }
        benchmark::DoNotOptimize(sum);
        allocations += qel::bench::AllocationCount() - before;
    }
    DynaBenchCounters(state, allocations);
}

// Three fixed iterations each, so both runs make the same 3 × 408000 calls.
BENCHMARK(BM_TransponderDynamicValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransponderDynamicValuesBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Runs every benchmark, then prints each one's ratio against its baseline.
int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
