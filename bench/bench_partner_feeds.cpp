// One step of a partner feed in a 90-minute recording of 30 athletes: every athlete's live
// summary up to the step and the step's JSON object, early (after one minute) and late (after
// 88 minutes), beside writing the same 30 entries' numbers with snprintf into a buffer. A
// step's cost must not grow with the time walked.

#include <benchmark/benchmark.h>

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/datasets/live_position.h"
#include "foundation/position_records.h"
#include "index_slot.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "outbound/feeds/partner_feed_document.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kFeedDurationMS = 90 * 60 * 1000;
constexpr int32_t kFeedSlots = kFeedDurationMS / 100;
constexpr int kFeedAthletes = 30;
constexpr int64_t kFeedFirstTickMS = 1000000;
constexpr int32_t kFeedSpanMS = 33;

// The recording at its end: positions at 10 Hz and the 10 Hz index of every athlete filled.
struct FeedBench {
    std::unique_ptr<TqelDataset> dataset = std::make_unique<TqelDataset>();

    FeedBench() {
        dataset->setRecording(true);
        RqelLPMSample sample;
        for (int32_t t = 0; t <= kFeedDurationMS; t += 100) {
            for (int a = 0; a < kFeedAthletes; ++a) {
                sample.setTimestamp(static_cast<uint32_t>((kFeedFirstTickMS + t) * 10));
                sample.setAntennaID(static_cast<uint16_t>(100 + a));
                sample.setXinMM(10000 + (t / 10 + a * 97) % 40000);
                sample.setYinMM(20000 + (t / 30) % 20000);
                dataset->recordLPMSample(sample);
            }
        }
        for (int a = 0; a < kFeedAthletes; ++a) {
            TqelTransponderData* tp = dataset->getTransponder(a);
            tp->Grow10HzIndex(kFeedSlots + 1);
            for (int32_t q = 0; q <= kFeedSlots; ++q) {
                tp->Set10HzSlot(q, qel::bench::IndexSlot(a, q));
            }
            tp->setLiveUpdateTimestamp(kFeedDurationMS);
        }
    }

    // The feed's step at aTimeMS: the summaries, then the object.
    void Step(int32_t aTimeMS, std::vector<TqeldbPosition>& aSummaries, QStringList& aPending) {
        aSummaries.clear();
        for (int a = 0; a < kFeedAthletes; ++a) {
            aSummaries.push_back(dataset->getTransponder(a)->CalcLiveData(0, aTimeMS, kFeedSpanMS,
                                                                          false, false, true));
        }
        qel::AppendFeedObject(aPending, aTimeMS, dataset->NTPTimestamp(aTimeMS), aSummaries,
                              qel::FeedIdForm::TransponderNumber);
    }
};

// Made once and kept to the end: freeing a recording dataset at exit would reach the settings
// after they are gone.
FeedBench& SharedFeedBench() {
    static FeedBench* bench = [] {
        auto* made = new FeedBench;
        // The first summaries of a transponder prepare what later ones reuse; not a step's cost.
        std::vector<TqeldbPosition> summaries;
        QStringList pending{QStringLiteral("[")};
        made->Step(kFeedDurationMS - 2000, summaries, pending);
        return made;
    }();
    return *bench;
}

void BM_PartnerFeedStep(benchmark::State& state) {
    FeedBench& bench = SharedFeedBench();
    const auto time = static_cast<int32_t>(state.range(0));
    std::vector<TqeldbPosition> summaries;
    QStringList pending{QStringLiteral("[")};
    for (auto _ : state) {
        bench.Step(time, summaries, pending);
        benchmark::DoNotOptimize(pending.last().size());
        pending.resize(1);
    }
    if (summaries.size() != kFeedAthletes || summaries[0].DistanceInM() <= 0) {
        state.SkipWithError("the step has no summaries of its athletes");
    }
}

// The numbers of the same 30 entries written with snprintf into one buffer.
void BM_PartnerFeedStepBaseline(benchmark::State& state) {
    FeedBench& bench = SharedFeedBench();
    std::vector<TqeldbPosition> summaries;
    QStringList pending{QStringLiteral("[")};
    bench.Step(kFeedDurationMS - 2000, summaries, pending);
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        size_t used = 0;
        for (const TqeldbPosition& s : summaries) {
            used += static_cast<size_t>(std::snprintf(
                buffer.data() + used, buffer.size() - used,
                "%.3f %.3f %.3f %d %d %d %.2f %.2f %.2f %.0f %.0f %d %d %d %.0f %.0f %.0f %.0f %d "
                "%d %d ",
                s.x_pos(), s.y_pos(), s.z_pos(), s.TpID(), s.TeamID(), s.PlayerRole(),
                s.Heartbeat(), s.Speed(), s.Acceleration(), s.DistanceInM(), s.HIDinM(),
                s.Actions(), s.Accelerations(), s.Decelerations(), s.SpeedIndex(), s.AccelIndex(),
                s.DecelIndex(), s.HRIndex(), s.FatigueIndex(), s.FitnessIndex(),
                s.ExertionIndex()));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(used);
    }
}

BENCHMARK(BM_PartnerFeedStep)->Arg(60 * 1000)->Arg(88 * 60 * 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartnerFeedStepBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
