// Ball possession of an 11-a-side match with a ball, every track sampled at 25 Hz. One step of
// the run (the ball, the holder, the closest of 22 to the ball, 22 near-ball trackers and the
// ball's speed) against the 10 ms budget, a whole 90-minute run, and a run over 1,800 imported
// match events; each beside its baseline, the position reads it makes alone, in the same run.
// Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "analysis/possession/ball_possession.h"
#include "analysis/possession/player_near_ball.h"
#include "foundation/system/dialogs.h"
#include "model/dataset/dataset.h"
#include "model/field/default_soccer_field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kPlayers = 22;
constexpr int32_t kSampleMS = 40;
constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kStepMS = 10;
constexpr int64_t kSteps = kDurationMS / kStepMS;
constexpr uint16_t kFirstAntenna = 2001;
constexpr uint16_t kBallAntenna = 2100;
// The steps of the step benchmark: one minute in the middle of the match.
constexpr int32_t kStepFrom = 45 * 60 * 1000;
constexpr int32_t kStepTo = kStepFrom + 60 * 1000;

RqelLPMSample PossessionSample(uint16_t anAntenna, int32_t aXinMM, int32_t aYinMM) {
    RqelLPMSample sample;
    sample.setAntennaID(anAntenna);
    sample.setXinMM(aXinMM);
    sample.setYinMM(aYinMM);
    sample.setZinMM(1200);
    sample.setQuality(0x7800);
    return sample;
}

// Each player wanders over a stretch of the pitch at up to about 3 m/s; the ball crosses the
// pitch at up to about 12 m/s, so that it meets players now and then.
int32_t Wander(int32_t aTime, int32_t aDivisor, int32_t aOffset, int32_t aRange) {
    const int32_t at = (aTime / aDivisor + aOffset) % (2 * aRange);
    return at < aRange ? at : 2 * aRange - at;
}

struct PossessionMatch {
    TqelDataset dataset;
    TqelGame* game = nullptr;
    TqelTransponderData* ball = nullptr;
    std::vector<TqelTransponderData*> players;
    qel::HeadlessDialogs dialogs{[](const QString&) {}};
    qel::ScopedDialogs installed{dialogs};

    PossessionMatch() {
        CreateDefaultSoccerField(*dataset.Field(), 105000, 68000);
        dataset.setPositionAlgorithm(posWeightedAverage);
        for (int32_t p = 0; p < kPlayers; ++p) {
            players.push_back(dataset.AddTransponder(kFirstAntenna + p, nullptr, 0));
        }
        ball = dataset.AddTransponder(kBallAntenna, nullptr, 0);
        ball->setRole(roleBall);
        for (int32_t t = kSampleMS; t <= kDurationMS; t += kSampleMS) {
            for (int32_t p = 0; p < kPlayers; ++p) {
                players[static_cast<size_t>(p)]->AddSample(
                    t, PossessionSample(static_cast<uint16_t>(kFirstAntenna + p),
                                        -45000 + p * 4000 + Wander(t, 4, p * 1777, 10000),
                                        -30000 + p % 7 * 8000 + Wander(t, 9, p * 911, 8000)));
            }
            ball->AddSample(t, PossessionSample(kBallAntenna, -50000 + Wander(t * 8, 1, 0, 100000),
                                                -30000 + Wander(t * 5, 1, 5000, 60000)));
        }
        dataset.setDurationInMS(kDurationMS);
        game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        game->setEndTimeInMS(kDurationMS);
        for (int32_t p = 0; p < kPlayers; ++p) {
            game->GetTeam(p % 2)->NewMember(players[static_cast<size_t>(p)]->TPid());
        }
        game->setBallID(ball->TPid());
    }
};

PossessionMatch& NinetyMinutes() {
    static PossessionMatch match;
    return match;
}

// What a run sets while it steps.
void PrepareStepSettings(PossessionMatch& m) {
    m.ball->SetPositionFunction(posWeightedAverage);
    m.ball->rebuildIndexes(false);
    m.dataset.setPositionSensitivity(10);
}

void StepCounters(benchmark::State& state, int64_t aSteps, int64_t anAllocations) {
    const double steps = static_cast<double>(aSteps) * static_cast<double>(state.iterations());
    state.counters["allocs/step"] = static_cast<double>(anAllocations) / steps;
    state.counters["time/step"] = benchmark::Counter(
        static_cast<double>(aSteps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The position reads of a step with nobody on the ball, alone: the ball twice, the last holder
// and every player by weighted average, every player's cached position, and the ball's speed.
double PossessionStepReads(PossessionMatch& m, TqelTransponderData* aHolder, int32_t aTime) {
    RqelCalculatedPosition at;
    m.ball->calcPositionByWeightedAverage(aTime, at);
    double sum = at.XinM;
    m.ball->calcPositionByWeightedAverage(aTime, at);
    sum += at.XinM;
    aHolder->calcPositionByWeightedAverage(aTime, at);
    sum += at.XinM;
    for (TqelTransponderData* player : m.players) {
        sum += player->calcPosition(aTime).XinM;
        player->calcPositionByWeightedAverage(aTime, at);
        sum += at.XinM;
    }
    return sum + m.ball->calcSpeed2(aTime, 50);
}

// One step with nobody on the ball, the most a step does: the ball's position, the near-ball
// trackers, the last holder's position, the closest player and the ball's speed.
void BM_PossessionStep(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    PrepareStepSettings(m);
    TqelBallPossesion possession(m.game);
    TqelPlayerNearBallData trackers(m.game);
    TqelTransponderData* holder = m.players[3];
    // The first reads fill the position caches, as the baseline finds them.
    double warm = 0;
    for (int32_t t = kStepFrom; t < kStepTo; t += kStepMS) {
        warm += PossessionStepReads(m, holder, t);
    }
    benchmark::DoNotOptimize(warm);
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = qel::bench::AllocationCount();
        double sum = 0;
        RqelCalculatedPosition ball;
        RqelCalculatedPosition at;
        for (int32_t t = kStepFrom; t < kStepTo; t += kStepMS) {
            m.ball->calcPositionByWeightedAverage(t, ball);
            trackers.ProcessTimeFrame(t, kStepMS, ball);
            holder->calcPositionByWeightedAverage(t, at);
            sum += possession.CalcClosesPlayer(t, at, 1.5) ? 1 : 0;
            sum += m.ball->calcSpeed2(t, 50);
        }
        benchmark::DoNotOptimize(sum);
        allocations += qel::bench::AllocationCount() - before;
    }
    StepCounters(state, (kStepTo - kStepFrom) / kStepMS, allocations);
}

void BM_PossessionStepBaseline(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    PrepareStepSettings(m);
    for (auto _ : state) {
        double sum = 0;
        for (int32_t t = kStepFrom; t < kStepTo; t += kStepMS) {
            sum += PossessionStepReads(m, m.players[3], t);
        }
        benchmark::DoNotOptimize(sum);
    }
    StepCounters(state, (kStepTo - kStepFrom) / kStepMS, 0);
}

// The whole run over 90 minutes, the ball's index rebuild included.
void BM_PossessionAnalyse(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = qel::bench::AllocationCount();
        m.dataset.AnalysePositionData(m.game);
        allocations += qel::bench::AllocationCount() - before;
    }
    state.counters["events"] = m.dataset.EventCount();
    StepCounters(state, kSteps, allocations);
}

// The ball's index rebuild and the reads of a step with nobody on the ball at every step.
void BM_PossessionAnalyseBaseline(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    for (auto _ : state) {
        PrepareStepSettings(m);
        double sum = 0;
        for (int32_t t = 0; t < kDurationMS; t += kStepMS) {
            sum += PossessionStepReads(m, m.players[3], t);
        }
        benchmark::DoNotOptimize(sum);
    }
    StepCounters(state, kSteps, 0);
}

// 1,800 imported events over the match, one every 3 s, each a ball contact of the next player
// but every 20th, a ball out of play.
constexpr int32_t kImportedEvents = 1800;
constexpr int32_t kImportedEveryMS = kDurationMS / kImportedEvents;

struct ImportedContact {
    TqelTransponderData* Player;
    int32_t TimeInMS;
};

std::vector<ImportedContact>& ImportedMatch() {
    static std::vector<ImportedContact> contacts = [] {
        PossessionMatch& m = NinetyMinutes();
        m.ball->SetPositionFunction(posLinearInterpolation);
        m.ball->rebuildIndexes(false);
        for (TqelTransponderData* player : m.players) {
            player->rebuildIndexes(false);
        }
        std::vector<ImportedContact> imported;
        for (int32_t i = 0; i < kImportedEvents; ++i) {
            const int32_t t = (i + 1) * kImportedEveryMS - 1000;
            TqelTransponderData* player = m.players[static_cast<size_t>(i % kPlayers)];
            const bool out = i % 20 == 19;
            m.dataset.AddEvent(10, t, 0, player->TPid(), 0, QStringLiteral("imported"), 0, 0,
                               out ? 5 : 1);
            if (!out) {
                imported.push_back({player, t});
            }
        }
        return imported;
    }();
    return contacts;
}

void BM_PossessionOpta(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    ImportedMatch();
    for (auto _ : state) {
        m.dataset.analyseOptaData();
    }
    state.counters["events"] = m.dataset.EventCount();
}

// The index reads of the run alone: back from each contact to the previous one in 100 ms steps
// the ball and the player, then the player at reception and contact.
void BM_PossessionOptaBaseline(benchmark::State& state) {
    PossessionMatch& m = NinetyMinutes();
    const std::vector<ImportedContact>& contacts = ImportedMatch();
    for (auto _ : state) {
        double sum = 0;
        int32_t last = 0;
        for (const ImportedContact& contact : contacts) {
            for (int32_t c = contact.TimeInMS; c > last; c -= 100) {
                sum += m.ball->IndexPosition(c).XinM + contact.Player->IndexPosition(c).XinM;
            }
            last = contact.TimeInMS;
            sum += contact.Player->IndexPosition(last - 100).XinM +
                   contact.Player->IndexPosition(last).XinM;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_PossessionStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PossessionStepBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PossessionAnalyse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PossessionAnalyseBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PossessionOpta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PossessionOptaBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
