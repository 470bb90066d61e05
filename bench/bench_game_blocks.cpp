// The groups and the game of a match as the dataset file writes them: two teams of 25 and four
// part groups whose members carry their calculations, then the game with its team ids, written
// and read against copying the same bytes. Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <QBuffer>

#include "copy_baseline.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "platform/binary_stream.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kPlayers = 50;
constexpr int32_t kParts = 4;
// Each part lasts 20 minutes (1,200,000 ms), so the four parts give the dataset a duration of
// 4,800,000 ms.
constexpr int32_t kPartMS = 20 * 60 * 1000;

// Used both by the shared match and by each read round's fresh target, so the target holds the
// same transponders as the written match before its groups are read.
void AddPlayers(TqelDataset& aDataset) {
    aDataset.setDurationInMS(kParts * kPartMS);
    for (int32_t i = 1; i <= kPlayers; ++i) {
        aDataset.AddTransponder(static_cast<int32_t>(100 + i), nullptr, 0);
    }
}

// Built once through Shared; the write benchmark and Written both write from this same instance.
struct Match {
    TqelDataset Dataset;
    TqelGame* Game = nullptr;

    Match() {
        AddPlayers(Dataset);
        Game = Dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        for (int32_t tpid = 1; tpid <= kPlayers; ++tpid) {
            // Split at kPlayers / 2: members 1 to 25 join team 0 and 26 to 50 join team 1.
            Game->GetTeam(tpid <= kPlayers / 2 ? 0 : 1)->NewMember(tpid);
        }
        for (int32_t i = 0; i < kParts; ++i) {
            // Part i spans i * kPartMS to (i + 1) * kPartMS, so part 2 runs from 2,400,000 to
            // 3,600,000 ms.
            Game->AddPart(QString(), -1, i * kPartMS, (i + 1) * kPartMS, true);
        }
    }

    // Every group comes first, then the game; the read benchmark expects exactly this order,
    // GroupCount groups followed by one game.
    void Write(qel::BinaryWriter& aWriter) {
        for (int32_t i = 0; i < Dataset.GroupCount(); ++i) {
            Dataset.getGroup(i)->writeToStream(aWriter, true);
        }
        Game->writeToStream(aWriter, false, true);
    }
};

// The function-local static is constructed on the first call and shared by every later one.
Match& Shared() {
    static Match match;
    return match;
}

QByteArray Written() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    Shared().Write(writer);
    return bytes;
}

void BM_MatchGroupsAndGameWrite(benchmark::State& aState) {
    const QByteArray bytes = Written();
    QByteArray data;
    // After seek(0), each round overwrites the same bytes from the start, so the array stops
    // growing after the first round.
    data.reserve(bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    for (auto _ : aState) {
        buffer.seek(0);
        Shared().Write(writer);
        benchmark::ClobberMemory();
    }
    // Counted from the Written copy, which has the length of one round's write.
    aState.SetBytesProcessed(aState.iterations() * bytes.size());
}
BENCHMARK(BM_MatchGroupsAndGameWrite)->Unit(benchmark::kMillisecond);

// Into a fresh dataset of the same players each round, as the file reader enters them.
void BM_MatchGroupsAndGameRead(benchmark::State& aState) {
    QByteArray data = Written();
    // The stream is read back as exactly this many groups and then one game.
    const int32_t groups = Shared().Dataset.GroupCount();
    for (auto _ : aState) {
        // Making the target and its players happens outside the timing, as does freeing it below.
        aState.PauseTiming();
        auto target = std::make_unique<TqelDataset>();
        AddPlayers(*target);
        target->setLoading(true);
        aState.ResumeTiming();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        for (int32_t i = 0; i < groups; ++i) {
            target->addGroup(nullptr, gtGroup)->readFromStream(reader, TqelGroup::StreamVersion);
        }
        target->addGame(0, gameNone, 0, QString())->readFromStream(reader, TqelGame::StreamVersion);
        benchmark::DoNotOptimize(target->GroupCount());
        aState.PauseTiming();
        target.reset();
        aState.ResumeTiming();
    }
    aState.SetBytesProcessed(aState.iterations() * data.size());
}
BENCHMARK(BM_MatchGroupsAndGameRead)->Unit(benchmark::kMillisecond);

void CopyBaseline(benchmark::State& aState) {
    // Both baselines copy the bytes Written produces, so the write and read ratios share one copy
    // size.
    qel::bench::CopyBytesBaseline(aState, Written());
}

void BM_MatchGroupsAndGameWriteBaseline(benchmark::State& aState) {
    CopyBaseline(aState);
}
BENCHMARK(BM_MatchGroupsAndGameWriteBaseline)->Unit(benchmark::kMillisecond);

void BM_MatchGroupsAndGameReadBaseline(benchmark::State& aState) {
    CopyBaseline(aState);
}
BENCHMARK(BM_MatchGroupsAndGameReadBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
