/*
 * Tests the live intake of LPM samples into a dataset: the first sample fixes the first tick
 * without being stored, the wall-clock start is fixed once, older and far-ahead samples are
 * dropped, with far jumps and bad antennas counted, and recording goes on across the counter's
 * wrap. LiveIntake records under a fake clock and captures log lines; the free tests cover
 * switching recording off, the LPMTimeSince helper, mapping dataset times to network and
 * wall-clock times, and the halving cache statistics.
 */
#include <gtest/gtest.h>

#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals_adapter.h"
#include "model/dataset/lpm_clock.h"
#include "model/transponder/transponder_data.h"

namespace {

constexpr double MSPerDay = 86400000.0;

// Position is fixed; only the raw counter value and the antenna vary.
RqelLPMSample Sample(uint32_t aTimestamp, uint16_t anAntennaID = 7) {
    RqelLPMSample sample;
    sample.setTimestamp(aTimestamp);
    sample.setAntennaID(anAntennaID);
    sample.setXinMM(1000);
    sample.setYinMM(2000);
    return sample;
}

class LiveIntake : public ::testing::Test {
protected:
    LiveIntake() {
        dataset.OnLogMessage = [this](const QString& aLine) { lines << aLine; };
    }
    // A sample at LPM time aLPMTimeMS, in the counter's 0.1 ms units.
    void Record(int64_t aLPMTimeMS, uint16_t anAntennaID = 7) {
        // ms times ten in counter units, so 12345 ms becomes 123450.
        dataset.recordLPMSample(Sample(static_cast<uint32_t>(aLPMTimeMS * 10), anAntennaID));
    }
    TqelTransponderData* Antenna(int32_t anAntennaID) const {
        return dataset.GetTransponderByAtenna(anAntennaID);
    }
    int32_t LastStoredTime(int32_t anAntennaID) const {
        const TqelTransponderData* transponder = Antenna(anAntennaID);
        return transponder->getSampleTime(transponder->SampleCount() - 1);
    }

    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 10, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelDataset dataset;
    QStringList lines;
};

TEST_F(LiveIntake, FirstSampleFixesTheFirstTickAndIsNotStored) {
    // 123450 units is LPM time 12345 ms; this sample becomes the first tick, and its arrival at
    // the fake clock's now becomes Timestamp.
    dataset.recordLPMSample(Sample(123450));
    EXPECT_TRUE(dataset.FirstSampleSet());
    EXPECT_EQ(dataset.FirstSampleTick(), 12345u);
    EXPECT_EQ(dataset.DurationInMS(), 0);
    EXPECT_DOUBLE_EQ(dataset.Timestamp(), clock.Now());
    ASSERT_NE(Antenna(7), nullptr);
    EXPECT_EQ(Antenna(7)->SampleCount(), 0);
    EXPECT_EQ(dataset.ExceptionCount(), 0);
}

TEST_F(LiveIntake, SampleOfMillisecondTimeZeroIsIgnoredEvenAsTheFirst) {
    // A Timestamp below 10 is LPM time 0.
    dataset.recordLPMSample(Sample(5));
    // Nothing is set and no transponder is made, so the later sample at 2000000 ms becomes the
    // first tick.
    EXPECT_FALSE(dataset.FirstSampleSet());
    EXPECT_EQ(dataset.TransponderCount(), 0);
    // So a later recording starts normally and survives a sample 20 minutes on.
    Record(2000000);
    // 1200000 ms beyond the newest time is still within the allowed jump, so it is stored and sets
    // the duration.
    Record(2000000 + 1200000);
    EXPECT_EQ(dataset.FirstSampleTick(), 2000000u);
    EXPECT_EQ(dataset.DurationInMS(), 1200000);
    EXPECT_EQ(dataset.ExceptionCount(), 0);
}

TEST_F(LiveIntake, WallClockIsFixedOnceByTheFirstSampleMoreThanNineSecondsOn) {
    Record(12345);
    const TDateTime firstArrival = clock.Now();
    clock.Set(firstArrival + 20000 / MSPerDay);
    // 20 s later by the clock, a sample 9000 ms on is not yet past nine seconds, so Timestamp
    // stays at the first arrival and nothing is logged.
    Record(12345 + 9000);
    EXPECT_DOUBLE_EQ(dataset.Timestamp(), firstArrival);
    EXPECT_TRUE(lines.isEmpty());

    // 9001 ms on refixes Timestamp as now minus 9001 ms and logs one line with the first tick and
    // the newest tick, 12345 + 9001 = 21346.
    Record(12345 + 9001);
    EXPECT_NEAR(dataset.Timestamp(), clock.Now() - 9001 / MSPerDay, 1e-9);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("New TimeStamp: 2026-05-04 15:30:20.999, "
                                       "FFirstSampleTick=12345, lLastSampleTick=21346"));
    const TDateTime fixed = dataset.Timestamp();
    clock.Set(firstArrival + 60000 / MSPerDay);
    // Once fixed, a sample 30000 ms on changes neither Timestamp nor the log.
    Record(12345 + 30000);
    EXPECT_DOUBLE_EQ(dataset.Timestamp(), fixed);
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(LiveIntake, SampleOlderThanTheFirstIsDroppedAndFixesNothing) {
    Record(500000);
    // 40 ms before the first tick: dropped without counting an exception.
    Record(500000 - 40);
    EXPECT_EQ(dataset.DurationInMS(), 0);
    EXPECT_EQ(Antenna(7)->SampleCount(), 0);
    EXPECT_EQ(dataset.ExceptionCount(), 0);
    EXPECT_TRUE(lines.isEmpty());
    // The wall clock still waits for a sample 9 s after the first.
    Record(500000 + 9001);
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(LiveIntake, JumpOfMoreThanTwentyMinutesBeyondTheNewestIsCountedAndDropped) {
    Record(1000);
    dataset.setDurationInMS(60000);
    // setDurationInMS makes 60000 the newest time; 1260001 is 1200001 beyond it and is dropped and
    // counted, while 1260000, exactly 1200000 beyond, is stored.
    Record(1000 + 1260001);
    EXPECT_EQ(dataset.ExceptionCount(), 1);
    EXPECT_EQ(dataset.DurationInMS(), 60000);
    EXPECT_EQ(Antenna(7)->SampleCount(), 0);

    Record(1000 + 1260000);
    EXPECT_EQ(dataset.ExceptionCount(), 1);
    EXPECT_EQ(dataset.DurationInMS(), 1260000);
    EXPECT_EQ(LastStoredTime(7), 1260000);
}

TEST_F(LiveIntake, AntennasAreFoundOrMadeOnceAndBadOnesCounted) {
    Record(1000, 7);
    // Only the dataset's first sample goes unstored: antenna 7's second sample is kept, and
    // antenna 9's first is stored at 1200 minus 1000 = 200.
    Record(1100, 7);
    Record(1200, 9);
    EXPECT_EQ(dataset.TransponderCount(), 2);
    EXPECT_EQ(Antenna(7)->SampleCount(), 1);
    EXPECT_EQ(LastStoredTime(9), 200);

    // Antenna 16 moves the clock but is stored nowhere.
    Record(1500, 16);
    EXPECT_EQ(dataset.DurationInMS(), 500);
    EXPECT_EQ(dataset.TransponderCount(), 2);

    // Beyond the 14-bit antenna ids: refused and counted, the recording goes on.
    Record(1600, 16384);
    EXPECT_EQ(dataset.ExceptionCount(), 1);
    EXPECT_EQ(dataset.TransponderCount(), 2);
    Record(1700, 7);
    EXPECT_EQ(LastStoredTime(7), 700);
}

TEST_F(LiveIntake, IgnoreTimestampCheckTakesTheTimeAsDatasetTime) {
    Record(800000);
    dataset.setIgnoreTimestampCheck(true);
    // 50000 units is 5000 ms, taken directly as dataset time although it lies far below the first
    // tick 800000.
    dataset.recordLPMSample(Sample(50000));
    EXPECT_EQ(dataset.DurationInMS(), 5000);
    EXPECT_EQ(LastStoredTime(7), 5000);
}

TEST_F(LiveIntake, RecordingGoesOnAcrossTheWrapOfTheLPMClock) {
    // Starts 100000 ms before the wrap, so the third sample at 101000 comes after it.
    const int64_t first = qel::LPMClockWrapMS - 100000;
    Record(first);
    Record(first + 99000);
    // The 0.1 ms counter wrapped: 2^32 units on, it reads small again.
    dataset.recordLPMSample(Sample(static_cast<uint32_t>((first + 101000) * 10 - (1ll << 32))));
    EXPECT_EQ(dataset.ExceptionCount(), 0);
    // Dataset time runs on to 101000 across the wrap, and two samples are stored because the first
    // one is not.
    EXPECT_EQ(dataset.DurationInMS(), 101000);
    EXPECT_EQ(LastStoredTime(7), 101000);
    EXPECT_EQ(Antenna(7)->SampleCount(), 2);
}

TEST_F(LiveIntake, SwitchingRecordingOffNamesTheFileAndTellsTheSubscribersOnce) {
    // The dataset folder is global configuration, so it is saved here and restored at the end.
    const QString folder = ClientConfig()->DatasetDir();
    ClientConfig()->setDatasetDir(QStringLiteral("/data/sets"));
    int32_t stops = 0;
    TqelDatasetSignals adapter(&dataset);
    adapter.setOnStopRecording([&stops](TNotifyVaruza*) { ++stops; });

    dataset.setRecordingStartedAt(EncodeDateTime(2026, 5, 4, 15, 30, 0, 0));
    dataset.setRecording(true);
    // A second switch-on leaves recording on.
    dataset.setRecording(true);
    EXPECT_TRUE(dataset.Recording());
    dataset.setTimestamp(EncodeDateTime(2026, 5, 4, 15, 30, 5, 0));
    dataset.setDurationInMS(95 * 60000);
    // Switching off names the file in the dataset folder from the start and the end 95 minutes
    // later, and notifies the subscriber once.
    dataset.setRecording(false);
    EXPECT_FALSE(dataset.Recording());
    EXPECT_EQ(dataset.Filename(), QStringLiteral("/data/sets/20260504 1530-1705.qel"));
    EXPECT_EQ(stops, 1);

    dataset.setFilename(QStringLiteral("kept.qel"));
    // Switching off while already off keeps a filename already set and sends no second stop.
    dataset.setRecording(false);
    EXPECT_EQ(dataset.Filename(), QStringLiteral("kept.qel"));
    EXPECT_EQ(stops, 1);
    ClientConfig()->setDatasetDir(folder);
}

TEST(LPMClock, TimesAcrossTheWrapAndEarlyTimes) {
    struct Case {
        uint32_t first, time;
        std::optional<int64_t> since;
    };
    // Times in ms over a span of 429496730: up to 214748365 behind the first is early and gives no
    // value; one more and it counts as wrapped, 429496730 minus 214748366 on. From 429496000, a
    // time of 100 after the wrap gives 100 + 730 = 830.
    const Case cases[] = {
        {1000, 1000, 0},
        {1000, 5000, 4000},
        {1000, 999, std::nullopt},
        // A little early even across a long distance.
        {300000000, 300000000 - 214748365, std::nullopt},
        {300000000, 300000000 - 214748366, 429496730 - 214748366},
        {429496000, 100, 100 + 429496730 - 429496000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::LPMTimeSince(c.first, c.time), c.since) << c.first << " " << c.time;
    }
}

TEST(LiveTimeBase, NetworkAndWallClockTimesOfADatasetTime) {
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 10, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelDataset dataset;
    dataset.recordLPMSample(Sample(123450));
    const TDateTime ntp = EncodeDateTime(2026, 5, 4, 15, 0, 0, 0);
    // First tick 12345 ms and network time bound to LPM time 12000, so dataset time 655 is LPM
    // time 12345 + 655 = 13000 and network time ntp plus 1000 ms.
    dataset.SetSynchonisationData(12000, ntp);
    EXPECT_NEAR(dataset.NTPTimestamp(655), ntp + 1000 / MSPerDay, 1e-9);
    EXPECT_EQ(dataset.LPMTimeStampMS(655), 13000);
    // Wall-clock times count from Timestamp, here the fake clock's now.
    EXPECT_NEAR(dataset.DatasetTimeToDateTime(1500), clock.Now() + 1500 / MSPerDay, 1e-9);
}

TEST(LiveCacheStats, RequestsAndHitsAreHalvedPast2000) {
    TqelDataset dataset;
    // 2001 requests, with hits on even i from 0 to 2000, make 1001 hits; the 2002nd request passes
    // the 2000 window and halves both, to 1001 and 500.
    for (int i = 0; i < 2001; ++i) {
        dataset.addCacheRequest();
        if (i % 2 == 0) {
            dataset.addCacheHit();
        }
    }
    EXPECT_EQ(dataset.CacheRequests(), 2001);
    EXPECT_EQ(dataset.CacheHits(), 1001);
    dataset.addCacheRequest();
    EXPECT_EQ(dataset.CacheRequests(), 1001);
    EXPECT_EQ(dataset.CacheHits(), 500);
    dataset.resetCacheStats();
    EXPECT_EQ(dataset.CacheRequests(), 0);
    EXPECT_EQ(dataset.CacheHits(), 0);
}

// A batch of hits counts as that many requests that each hit, also where it crosses the window.
TEST(LiveCacheStats, ABatchOfHitsCountsAsOneHitAtATime) {
    constexpr int32_t W = TqelDataset::CacheStatsWindow;
    for (const int32_t start : {0, W - 40, W - 5, W - 4, W, W + 1}) {
        for (const int32_t count : {0, 1, 5, 6, 40, 3000}) {
            TqelDataset batch;
            TqelDataset single;
            // Both datasets start from the same counts near or past the window, so any halving
            // during the batch must match adding one request and hit at a time.
            for (TqelDataset* dataset : {&batch, &single}) {
                dataset->setCacheRequests(start);
                dataset->setCacheHits(start / 3);
            }
            batch.addCacheHits(count);
            for (int32_t i = 0; i < count; ++i) {
                single.addCacheRequest();
                single.addCacheHit();
            }
            EXPECT_EQ(batch.CacheRequests(), single.CacheRequests()) << start << " + " << count;
            EXPECT_EQ(batch.CacheHits(), single.CacheHits()) << start << " + " << count;
        }
    }
}

}  // namespace
