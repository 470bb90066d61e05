// Pass options and closest opponents asked on another thread while the main thread records and
// starts and ends matches: run under ThreadSanitizer this proves the model lock's order.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/groups/game.h"
#include "model/groups/group.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;

constexpr int32_t kPassPlayers = 8;
constexpr int32_t kPassSteps = 400;  // 10 s at 40 Hz
// A match starts every second and the oldest goes every third, so games come and go meanwhile.
constexpr int32_t kPassGameEverySteps = 40;
constexpr int32_t kPassDeleteEverySteps = 120;
constexpr int32_t kPassStepMS = 25;
constexpr uint16_t kPassFirstAntenna = 200;

void AskPassOptions(TqelDataset& aDataset, const std::atomic<bool>& aDone,
                    std::atomic<int64_t>& anAnswered) {
    TqelTransponderSet set;
    while (!aDone.load()) {
        for (int32_t i = 0; i < aDataset.Transponders().Count(); ++i) {
            TqelTransponderData* tp = aDataset.Transponders().At(i);
            const int32_t t = tp->getLastSampleTime() - 200;
            if (t < 0) {
                continue;
            }
            anAnswered += tp->calcPassOptions(t, set) >= 0 ? 1 : 0;
            (void)tp->calcDistanceClosestOpponent(t);
        }
        // Leaves the main thread room to record: positions near the live end are computed anew
        // on every call, and the model lock is what both contend for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(PassOptionsThreads, AskedWhileTheMainThreadRecordsAndChangesGames) {
    TqelDataset dataset;
    dataset.setRecording(true);
    std::vector<TqelTransponderData*> players;
    for (int32_t i = 0; i < kPassPlayers; ++i) {
        players.push_back(dataset.AddTransponder(kPassFirstAntenna + i, nullptr, 0));
    }
    std::atomic<bool> done{false};
    std::atomic<int64_t> answered{0};
    std::thread asker(AskPassOptions, std::ref(dataset), std::cref(done), std::ref(answered));

    TqelGame* game = nullptr;
    for (int32_t step = 1; step <= kPassSteps; ++step) {
        const int32_t t = step * kPassStepMS;
        for (int32_t i = 0; i < kPassPlayers; ++i) {
            players[static_cast<size_t>(i)]->AddSample(
                t, PositionSample(-30000 + i * 7000 + step % 500, 5000 + i * 3000 - step % 300,
                                  static_cast<uint16_t>(kPassFirstAntenna + i)));
        }
        dataset.setDurationInMS(t);
        if (step == kPassSteps / 2) {
            // Halfway, the asker must have had its turn: a busy machine may not schedule it
            // before the recording ends, and the test is about asking during it.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (answered.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (game) {
            game->setEndTimeInMS(t);
        }
        if (step % kPassGameEverySteps == 0) {
            game = dataset.addGame(t, gameMatch, -1, QStringLiteral("Match"));
            for (int32_t i = 0; i < kPassPlayers; ++i) {
                game->GetTeam(i % 2)->NewMember(players[static_cast<size_t>(i)]->TPid());
            }
            game->GetTeam(0)->setPlayDirection(pldLeftToRight);
        }
        if (step % kPassDeleteEverySteps == 0) {
            dataset.deleteGame(dataset.getGame(0));
            if (dataset.GameCount() == 0) {
                game = nullptr;
            }
        }
    }
    done = true;
    asker.join();
    EXPECT_GT(answered.load(), 0);
}

}  // namespace
