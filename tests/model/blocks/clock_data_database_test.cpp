// The game clock's intervals in table CLOCK of a SQLite file, and the goal markers of a recording
// that stores its live positions.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "database/sqlite_file_fixture.h"
#include "model/blocks/clock_period_setting.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "platform/queued_call.h"
#include "support/fake_dialogs.h"

namespace {

// Builds one reading with the guest score fixed at 0 and the last flag false. aHome defaults to 0,
// so only the 72000 ms reading in SetUp carries a home goal.
RqelClockSample ClockRowReading(int32_t aTimeInMS, int32_t aGameTimeInS, int32_t aPeriod,
                                int32_t aHome = 0) {
    RqelClockSample sample;
    sample.SetValues(aTimeInMS, aGameTimeInS, aPeriod, aHome, 0, false);
    return sample;
}

class ClockDataDatabase : public qel::test::SqliteFileTest {
protected:
    // The dataset gets id 77, which the expected CLOCK rows carry in DTS_ID. Its readings run:
    // 1000 ms with a full clock, counting down from 61000 to 63000, a 7 s gap to 70000, then 71000
    // and 72000.
    void SetUp() override {
        SqliteFileTest::SetUp();
        dataset = std::make_unique<TqelDataset>(database.get());
        dataset->setDurationInMS(100000);
        dataset->setDBDtsID(77);
        // The clock is reached through the dataset, so it can only be taken once the dataset
        // exists.
        clock = dataset->TimeOnIce();
        // The first period from a full clock, a stop of 7 s, a restart, then a home goal.
        const int32_t full = static_cast<int32_t>(clock->PeriodDurationInSec());
        // SetUp only adds the readings; ClockDataToDatabase in each test turns them into the
        // stored intervals.
        for (const RqelClockSample& reading :
             {ClockRowReading(1000, full, 1), ClockRowReading(61000, full - 1, 1),
              ClockRowReading(62000, full - 2, 1), ClockRowReading(63000, full - 3, 1),
              ClockRowReading(70000, full - 4, 1), ClockRowReading(71000, full - 5, 1),
              ClockRowReading(72000, full - 6, 1, 1)}) {
            clock->AddRecord(reading);
        }
    }

    // Ordering by DTS_ID and CLK_ID makes the comparison independent of insertion order. The
    // expected lists show each row joined by spaces, with "-" for a NULL column.
    QStringList ClockRows() {
        return Rows(QStringLiteral(
            "select DTS_ID, CLK_ID, CLK_PERIOD, CLK_DTSTIME_START_MS, CLK_DTSTIME_END_MS, "
            "CLK_GAMETIME_START_SEC, CLK_GAMETIME_END_SEC, CLK_RUNNING, CLK_HOME_SCORE, "
            "CLK_GUEST_SCORE from CLOCK order by DTS_ID, CLK_ID"));
    }

    // With this setting in place the stored rows show a full clock of 1200 s.
    qel::test::ClockPeriodSetting period;
    std::unique_ptr<TqelDataset> dataset;
    TqelTimeOnIce* clock = nullptr;
};

// Row 77/9 is gone after storing, while row 78/1 is untouched. Only the dataset's own intervals
// are rewritten. They run 60000-63500 running, 63500-69500 stopped and 69500-72000 running: 60000
// is one second before the 61000 reading at full-1, and the stop lies 500 ms inside the 63000 and
// 70000 readings.
TEST_F(ClockDataDatabase, StoringTwiceLeavesTheSameIntervals) {
    Exec(QStringLiteral("insert into CLOCK (DTS_ID, CLK_ID, CLK_PERIOD) values (77, 9, 3)"));
    Exec(QStringLiteral("insert into CLOCK (DTS_ID, CLK_ID, CLK_PERIOD) values (78, 1, 3)"));
    const QStringList expected{"77 1 1 60000 63500 1200 1197 1 0 0",
                               "77 2 1 63500 69500 1196 1196 0 0 0",
                               "77 3 1 69500 72000 1196 1194 1 0 0", "78 1 3 - - - - - - -"};
    // A second run must give the same rows, not duplicates. After each run the accessor is
    // released and the save flag is cleared.
    for (int run = 0; run < 2; ++run) {
        qel::test::FakeProgress progress;
        dataset->ClockDataToDatabase(progress);
        EXPECT_EQ(ClockRows(), expected) << run;
        EXPECT_EQ(clock->ClockAccessor(), nullptr);
        EXPECT_FALSE(clock->SaveToDB());
    }
    // Storing the clock also leaves exactly one DATASETS row for the dataset.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from DATASETS where DTS_ID = 77")),
              QStringList{"1"})
        << "the dataset is stored first";
}

TEST_F(ClockDataDatabase, AnUnwritableClockTableRaisesAfterCleaningUp) {
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber(QStringLiteral("S"), log);
    dataset->subscribeToSignals(&subscriber);
    // After the throw exactly one insert into CLOCK has been attempted.
    const auto inserts = RefuseInsertInto(QStringLiteral("CLOCK"), 1);
    qel::test::FakeProgress progress;
    EXPECT_THROW(dataset->ClockDataToDatabase(progress), std::exception);
    EXPECT_EQ(*inserts, 1);
    EXPECT_EQ(clock->ClockAccessor(), nullptr);
    EXPECT_FALSE(clock->SaveToDB());
    // A failed store must not send the item-event selection that a successful run would send.
    EXPECT_TRUE(log.Take().filter(QStringLiteral("S selected %1 ").arg(int(itemEvent))).isEmpty())
        << "no events refresh after a failure";
    dataset->unsubscribeToSignals(&subscriber);
    // The hook is cleared before reading back, so the final query runs without it. An empty CLOCK
    // table shows that no partial intervals were left.
    beforeStatement = nullptr;
    EXPECT_EQ(ClockRows(), QStringList());
}

// Store-live-positions and recording together make a goal write a MARKERS row during the live
// update. The 73000 reading completes the pair that holds the 72000 goal.
TEST_F(ClockDataDatabase, ALiveGoalWritesItsMarkerRowOnTheMainThread) {
    // The goal's pair is read once a later reading came.
    clock->AddRecord(ClockRowReading(73000, 1193, 1, 1));
    dataset->setStoreLivePositions(true);
    dataset->setRecording(true);
    // Both values are atomics because the hook may run on the worker thread or the main thread.
    std::atomic<int> workerStatements{0};
    std::atomic<QThread*> worker{nullptr};
    beforeStatement = [&](const QString&) {
        // Only statements run on the worker are counted, so the main thread's marker insert does
        // not count.
        if (QThread::currentThread() == worker.load()) {
            ++workerStatements;
        }
    };
    // UpdateClock runs off the main thread here. After join no SQL has run there and no marker
    // exists yet, so the marker must be made by a call queued to the main thread.
    std::thread cadence([&] {
        worker = QThread::currentThread();
        clock->UpdateClock();
    });
    cadence.join();
    EXPECT_EQ(workerStatements.load(), 0);
    EXPECT_EQ(dataset->MarkerCount(), 0) << "made on the main thread";

    // The main thread's events are processed for up to 5000 ms, or until the queued marker
    // appears.
    qel::ProcessMessagesFor(5000, [&] { return dataset->MarkerCount() == 1; });
    ASSERT_EQ(dataset->MarkerCount(), 1);
    // The marker is stamped at the goal reading's 72000 ms, not at the 73000 reading that
    // completed the pair.
    EXPECT_EQ(Rows(QStringLiteral("select DTS_ID, MRK_TIMESTAMP_MS from MARKERS where "
                                  "MRK_DESCRIPTION = 'Home: 1 - 0'")),
              QStringList{"77 72000"});
    dataset->setRecording(false);
}

}  // namespace
