/*
 * Stress tests that run a cadence thread reading group, team and shape values in a loop while the
 * main thread builds and tears down games, groups and members in the same dataset. The two threads
 * share two atomics: stop ends the reader's loop, and reads counts finished passes so the main
 * thread can wait for at least one before stopping and joining. The test holds ModelLock only
 * while it uses the team from getCurrentTeam; the other reads are called without the test holding
 * it.
 */
#include <atomic>
#include <thread>

#include "analysis/framework/model_calculation_context.h"
#include "model/groups/groups_fixture.h"
#include "model/transponder/sample_index.h"

namespace {

using qel::test::GroupsFixture;

class GroupsThreads : public GroupsFixture {};

// Run under ThreadSanitizer (QEL_TSAN) to prove the model lock; under AddressSanitizer it shows
// that no reader meets a freed game or group.
TEST_F(GroupsThreads, LookupsAndRestTimesWhileTheMainThreadAddsAndDeletes) {
    dataset.setSportType(sportSoccer);
    // Transponders 1 to 3 exist; only 3 joins teams and groups below, and the reader asks about
    // that one.
    TqelTransponderData* tp = UpTo(3);
    dataset.setRecording(true);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::thread cadence([&] {
        qel::ModelCalculationContext context(tp);
        while (!stop.load()) {
            dataset.updatePartsRestTime();
            // t walks from 0 to 59 999 ms with the read count, so it lands in both 30 s parts of
            // each game; after 61 000 reads t is 1000.
            const int32_t t = static_cast<int32_t>(reads.load() % 60000);
            {
                // The team pointer is used only while the lock is held, because the main thread
                // may delete that team between rounds.
                std::lock_guard lock(dataset.ModelLock());
                if (TqelGroup* team = tp->getCurrentTeam(t)) {
                    (void)team->CurrentPlayDirection(t);
                    (void)team->MemberCount();
                }
            }
            (void)tp->GetTeamID(t);
            (void)context.GameContextAt(t);
            (void)context.PartPlayDirection(1, 1, tp->TPid());
            (void)dataset.InSameTeam(t, 1, 3);
            ++reads;
        }
    });
    for (int32_t round = 0; round < 100; ++round) {
        TqelGame* game = dataset.addGame(0, gameMatch, -1, QString());
        game->AddPart(QString(), -1, 0, 30000, true);
        game->AddPart(QString(), -1, 30000, 60000, true);
        // Transponder 3 joins team 0 on even rounds and team 1 on odd ones, so the deletion of
        // team 1 below removes a team with a member every other round.
        game->GetTeam(round % 2)->NewMember(3);
        game->GetTeam(0)->setPlayDirection(pldLeftToRight);
        TqelGroup* free = dataset.addGroup(nullptr, gtGroup);
        free->NewMember(3);
        dataset.deleteGroup(game->GetTeam(1));
        dataset.deleteGroup(free);
        dataset.deleteGame(game);
        // Rounds 9, 19, ... 99 also clear all groups, ten times in all.
        if (round % 10 == 9) {
            dataset.clearGroups();
        }
    }
    // At least one read overlapped the changes.
    while (reads.load() == 0) {
        std::this_thread::yield();
    }
    stop = true;
    cadence.join();
    // Every game was deleted, so none remains and transponder 3 has no team at 100 ms.
    EXPECT_EQ(dataset.GameCount(), 0);
    EXPECT_EQ(tp->getCurrentTeam(100), nullptr);
}

// The team-shape slots that the live analyses ask on the cadence thread, while the main thread
// changes the members and their roles.
TEST_F(GroupsThreads, TeamShapeSlotsWhileTheMainThreadAddsAndDeletesMembers) {
    TqelGame* game = dataset.addGame(0, gameExercise, -1, QString());
    TqelGroup* team = game->GetTeam(0);
    for (int32_t id = 1; id <= 6; ++id) {
        TqelTransponderData* tp = UpTo(id);
        tp->Grow10HzIndex(10);
        for (int32_t s = 0; s < 10; ++s) {
            RqelSampleIdx10Hz slot = tp->Get10HzSlot(s);
            // X = id x 7000 - s x 100 mm and Y = ((id x 5) mod 6 + 1) x 4000 mm, which gives ids 1
            // to 6 the distinct Y values 24, 20, 16, 12, 8 and 4 m.
            slot.setXinMM(id * 7000 - s * 100);
            slot.setYinMM(((id * 5) % 6 + 1) * 4000);
            tp->Set10HzSlot(s, slot);
        }
        tp->setLiveUpdateTimestamp(900);
    }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> reads{0};
    std::thread cadence([&] {
        IqelGroupData& data = *team;
        TqelCalculatedPositionArray positions;
        while (!stop.load()) {
            // t steps through 0, 100, ... 900 ms, the ten slots each transponder holds.
            const int32_t t = static_cast<int32_t>(reads.load() % 10) * 100;
            double sum = data.calcGroupLength(t) + data.calcGroupWidth(t) + data.calcGroupArea(t);
            sum += data.IndexMemberPositions(t, positions, true);
            EXPECT_GE(sum, 0);
            ++reads;
        }
    });
    for (int32_t round = 0; round < 200; ++round) {
        for (int32_t id = 1; id <= 6; ++id) {
            // Every third round transponder 1 gets role 2, the role that the team-shape tests
            // leave out as keeper.
            team->NewMember(id)->setRole(round % 3 == 0 && id == 1 ? 2 : 0);
        }
        team->DeleteMember(round % team->MemberCount(), true);
        if (round % 5 == 4) {
            // Every fifth round the reader can also meet a team with no members.
            team->ClearMembers();
        }
    }
    while (reads.load() == 0) {
        std::this_thread::yield();
    }
    stop = true;
    cadence.join();
}

}  // namespace
