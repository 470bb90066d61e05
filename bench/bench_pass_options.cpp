// calcPassOptions for each player of an 11-a-side match at every 100 ms over 90 minutes: ns per
// call, the position cache's hit rate and heap allocations per call. The baseline is the
// calcPosition calls that a pass-options call makes, served from the cache, in the same run.
// Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "model/dataset/dataset.h"
#include "model/field/default_soccer_field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kPlayers = 22;
constexpr int32_t kStepMS = 40;
constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kFrameMS = 100;
constexpr int64_t kCalls = static_cast<int64_t>(kDurationMS / kFrameMS) * kPlayers;
constexpr uint16_t kFirstAntenna = 2001;

// Each player wanders over its own stretch of the pitch at up to about 3 m/s: never a jump.
RqelLPMSample MatchSample(int32_t aPlayer, int32_t aTimeInMS) {
    const int32_t along = (aTimeInMS / 4 + aPlayer * 1777) % 20000;
    const int32_t across = (aTimeInMS / 9 + aPlayer * 911) % 16000;
    RqelLPMSample sample;
    sample.setAntennaID(static_cast<uint16_t>(kFirstAntenna + aPlayer));
    sample.setXinMM(-45000 + aPlayer * 4000 + (along < 10000 ? along : 20000 - along));
    sample.setYinMM(-30000 + aPlayer % 7 * 8000 + (across < 8000 ? across : 16000 - across));
    sample.setZinMM(1200);
    sample.setQuality(0x7800);
    return sample;
}

struct Match {
    TqelDataset dataset;
    std::vector<TqelTransponderData*> players;

    Match() {
        CreateDefaultSoccerField(*dataset.Field(), 105000, 68000);
        dataset.setSpeedFrameInterval(1000);
        for (int32_t p = 0; p < kPlayers; ++p) {
            players.push_back(dataset.AddTransponder(kFirstAntenna + p, nullptr, 0));
        }
        for (int32_t t = kStepMS; t <= kDurationMS; t += kStepMS) {
            for (int32_t p = 0; p < kPlayers; ++p) {
                players[static_cast<size_t>(p)]->AddSample(t, MatchSample(p, t));
            }
        }
        dataset.setDurationInMS(kDurationMS);
        TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        game->setEndTimeInMS(kDurationMS);
        for (int32_t p = 0; p < kPlayers; ++p) {
            TqelGroupMember* member =
                game->GetTeam(p % 2)->NewMember(players[static_cast<size_t>(p)]->TPid());
            member->setRole(p < 2 ? 2 : 0);
        }
        game->GetTeam(0)->setPlayDirection(pldLeftToRight);
        game->GetTeam(1)->setPlayDirection(pldRightToLeft);
    }
};

Match& NinetyMinutes() {
    static Match match;
    return match;
}

void Counters(benchmark::State& state, int64_t anAllocations, double aHitRate) {
    const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
    state.counters["allocs/call"] = static_cast<double>(anAllocations) / calls;
    state.counters["hit_rate"] = aHitRate;
    state.counters["time/call"] = benchmark::Counter(
        static_cast<double>(kCalls),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PassOptions(benchmark::State& state) {
    Match& m = NinetyMinutes();
    TqelTransponderSet set;
    // The first calls grow the position caches and the per-thread buffers.
    for (TqelTransponderData* tp : m.players) {
        (void)tp->calcPassOptions(kFrameMS, set);
    }
    int64_t requests = 0;
    int64_t hits = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.dataset.resetCacheStats();
        const int64_t allocationsBefore = qel::bench::AllocationCount();
        state.ResumeTiming();
        int64_t options = 0;
        for (int32_t t = 0; t < kDurationMS; t += kFrameMS) {
            for (TqelTransponderData* tp : m.players) {
                options += tp->calcPassOptions(t, set);
            }
        }
        benchmark::DoNotOptimize(options);
        state.PauseTiming();
        allocations += qel::bench::AllocationCount() - allocationsBefore;
        requests += m.dataset.CacheRequests();
        hits += m.dataset.CacheHits();
        state.ResumeTiming();
    }
    Counters(state, allocations, requests > 0 ? static_cast<double>(hits) / requests : 0);
}

// The position reads of one calcPassOptions at least: the passer now and a moment before, both
// teams for the offside line, the opponents and the teammates (speeds and the opponents'
// earlier positions come on top).
constexpr int32_t kPositionReadsPerCall = 2 + kPlayers + kPlayers / 2 + (kPlayers / 2 - 1);

// As many calcPosition calls as the pass options make, served from the same caches.
void BM_PassOptionsBaseline(benchmark::State& state) {
    Match& m = NinetyMinutes();
    constexpr int32_t reads = kPositionReadsPerCall;
    for (int32_t t = 0; t < kDurationMS; t += kFrameMS) {
        for (TqelTransponderData* tp : m.players) {
            (void)tp->calcPosition(t);
        }
    }
    for (auto _ : state) {
        double sum = 0;
        for (int32_t t = 0; t < kDurationMS; t += kFrameMS) {
            for (int32_t p = 0; p < kPlayers; ++p) {
                for (int32_t k = 0; k < reads; ++k) {
                    sum += m.players[static_cast<size_t>((p + k) % kPlayers)]->calcPosition(t).XinM;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["reads/call"] = reads;
    Counters(state, 0, 1);
}

BENCHMARK(BM_PassOptions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PassOptionsBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
