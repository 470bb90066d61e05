/*
 * Stress-tests TqelAntennaList's locking with two threads. A reader thread keeps copying positions
 * and identities for antennas 1 to 5. Meanwhile the main thread adds samples, renames vests,
 * toggles antenna 1's enabled flag and clears the list every 250 rounds. Each sample is built with
 * X equal to twice Y, and each vest name written is either "V" plus the round number or whatever
 * the list itself holds. So any copy that breaks X == 2 * Y, or that carries an unexpected vest
 * id, is counted as torn.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "measurement/control/antenna_list.h"
#include "measurement/control/antenna_list_fakes.h"

namespace {

using qel::test::Sample;

// An output thread copies positions and identities by antenna id while the main thread adds
// samples, renames transponders and clears the list. Run under ThreadSanitizer, this proves the
// list's lock; everywhere it checks that no copied record is half-written.
TEST(AntennaListThreadTest, ReadersCopyWhileTheMainThreadWritesAndClears) {
    qel::FakeClock clock(qel::test::Noon());
    qel::ScopedClock scopedClock(clock);
    FakeMeasurementControl control;
    FakeAntennaListOwner owner;
    auto list = std::make_unique<TqelAntennaList>(&owner);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> copies{0};
    std::atomic<int64_t> torn{0};
    std::thread reader([&] {
        RqelPositionRec position;
        RqelAntennaIdentity identity;
        const uint16_t allIDs[] = {1, 2, 3, 4, 5};
        RqelPositionRec all[5];
        while (!stop.load()) {
            list->CopyLastKnownPositions(allIDs, all);
            for (const RqelPositionRec& copied : all) {
                // Sample gets X = 2 * (round + 1) and Y = round + 1, so round 4 writes (10, 5). A
                // record mixing fields from two samples, such as X from round 4 and Y from round
                // 5, gives (10, 6) and fails this check.
                if (copied.XinMM != 2 * copied.YinMM) {
                    ++torn;
                }
            }
            for (uint16_t antennaID = 1; antennaID <= 5; ++antennaID) {
                if (list->CopyLastKnownPos(antennaID, position) &&
                    position.XinMM != 2 * position.YinMM) {
                    ++torn;
                }
                if (list->CopyFirstKnownPos(antennaID, position) &&
                    position.XinMM != 2 * position.YinMM) {
                    ++torn;
                }
                // The check accepts an empty vest id, the antenna id as text, or any name starting
                // with 'V' as setVestID writes it; anything else can only be a half-written
                // string.
                if (list->CopyIdentity(antennaID, identity) && !identity.VestID.isEmpty() &&
                    identity.VestID != QString::number(identity.AntennaID) &&
                    !identity.VestID.startsWith(QLatin1Char('V'))) {
                    ++torn;
                }
                ++copies;
            }
        }
    });

    // Each round first adds a sample for all five antennas, so the item looked up for renaming
    // exists even right after the previous round's Clear.
    for (int round = 0; round < 3000; ++round) {
        for (uint16_t antennaID = 1; antennaID <= 5; ++antennaID) {
            RqelPositionRec sample = Sample(antennaID, 2 * (round + 1), round + 1);
            sample.BatteryState = 1;
            list->AddData(&control, sample);
        }
        // round % 5 + 1 walks the renaming over antennas 1 to 5; for example, round 7 names
        // antenna 3 "V7".
        list->ItemByAntennaID(static_cast<uint16_t>(round % 5 + 1))
            ->setVestID(QStringLiteral("V%1").arg(round));
        if (round % 7 == 0) {
            list->ItemByAntennaID(1)->setEnabled(round % 2);
        }
        if (round % 250 == 0) {
            list->Clear();
        }
        clock.Advance(1);
    }
    // Waiting for at least one copy keeps the EXPECT_GT below from failing merely because the
    // reader thread started after all 3000 rounds were done.
    while (copies.load() == 0) {
        std::this_thread::yield();
    }
    stop.store(true);
    reader.join();

    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
