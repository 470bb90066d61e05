/*
 * Checks how sample tracks move between transponders and datasets: appending another transponder's
 * samples at a time offset, splitting one transponder in two at a time, and merging the
 * transponders of another dataset. Each edit moves raw samples, accelerometer readings and
 * heartbeats together. Each must leave the 10 Hz and 1 Hz indexes naming only samples that exist.
 * The TransponderSplit fixture walks one athlete through a known track so that expectations can be
 * worked out by hand. The helpers turn a transponder into lists of timestamps and cut those lists
 * at the split time. Refused edits are checked to throw and leave the data as it was.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>
#include <vector>

#include "analysis/framework/calculation.h"
#include "model/file/dataset_file_support.h"
#include "model/transponder/track_bytes.h"
#include "model/transponder/transponder_fixture.h"

namespace {

using qel::test::AccelerometerSample;
using qel::test::kAntenna;
using qel::test::PositionSample;
using qel::test::TrackBytes;

// Collects the raw sample times in storage order, so a comparison also catches samples that are
// stored out of order.
std::vector<int32_t> RawTimes(TqelTransponderData& aTransponder) {
    std::vector<int32_t> times;
    for (int32_t i = 0; i < aTransponder.SampleCount(); ++i) {
        times.push_back(aTransponder.GetSampleTimeInMS(i));
    }
    return times;
}

std::vector<int32_t> AccelerationTimes(TqelTransponderData& aTransponder) {
    std::vector<int32_t> times;
    for (int32_t i = 0; i < aTransponder.AccelerometerCount(); ++i) {
        times.push_back(aTransponder.AccelerometerSample(i).TimestampInMS());
    }
    return times;
}

std::vector<int32_t> BeatTimes(TqelTransponderData& aTransponder) {
    std::vector<int32_t> times;
    for (int32_t i = 0; i < aTransponder.HeartbeatCount(); ++i) {
        times.push_back(aTransponder.HeartbeatSample(i).GetTimestampInMS());
    }
    return times;
}

// Strictly later than the limit: the part a split leaves in the original transponder.
std::vector<int32_t> Above(const std::vector<int32_t>& aTimes, int32_t aLimit) {
    std::vector<int32_t> result;
    for (int32_t t : aTimes) {
        if (t > aLimit) {
            result.push_back(t);
        }
    }
    return result;
}

// At or before the limit: the part a split moves into the new transponder, so a sample exactly at
// the split time goes to the new one.
std::vector<int32_t> UpTo(const std::vector<int32_t>& aTimes, int32_t aLimit) {
    std::vector<int32_t> result;
    for (int32_t t : aTimes) {
        if (t <= aLimit) {
            result.push_back(t);
        }
    }
    return result;
}

// Every index entry of the transponder names a sample it holds, and the 10 Hz index reaches
// the last sample: what a rebuild leaves.
void ExpectIndexesWithinSamples(TqelTransponderData& aTransponder) {
    // With the fixture's last sample at 10000 ms the 10 Hz index must hold 10000 / 100 + 1 = 101
    // slots; an empty transponder must hold none.
    const int32_t count = aTransponder.SampleCount();
    EXPECT_EQ(aTransponder.Sample10HzCount(),
              count > 0 ? aTransponder.GetSampleTimeInMS(count - 1) / 100 + 1 : 0);
    for (int32_t q = 0; q < aTransponder.Sample10HzCount(); ++q) {
        // An entry of -1, left for a gap, passes too, since only the upper bound is checked.
        EXPECT_LT(aTransponder.Get10HzSlot(q).LastSampleIndex(), aTransponder.SampleCount()) << q;
    }
    for (int32_t q = 0; q < aTransponder.AccelerometerIdx10HzCapacity(); ++q) {
        EXPECT_LT(aTransponder.AccelerometerIdx10Hz(q), aTransponder.AccelerometerCount()) << q;
    }
    for (int32_t s = 0; s < aTransponder.HeartbeatIdx1HzCapacity(); ++s) {
        EXPECT_LT(aTransponder.HeartbeatIdx1Hz(s), aTransponder.HeartbeatCount()) << s;
    }
}

// Records the increments between the texts too.
class SplitProgress : public qel::test::RecordingProgress {
public:
    void IncrementPosition() override { calls << QStringLiteral("increment"); }
    void Show() override { calls << QStringLiteral("show"); }
};

// A dataset with one athlete walking 10 s, sampled every 100 ms: accelerometer readings over
// 1..3 s and 6..8 s (8 g at 7 s) and heartbeats at 0.5, 1.5, 2.5, 6.5 and 7.5 s, all through
// the intake, which leaves -1 in the index entries of gaps.
class TransponderSplit : public ::testing::Test {
protected:
    // Ends the walk: 101 samples at 0, 100, ..., 10000 ms.
    static constexpr int32_t kDuration = 10000;

    // tp is initialised from dataset, so dataset must stay declared before it; the walk runs in
    // the body, once both exist.
    TransponderSplit() { Walk(dataset, *tp, "Anna Example"); }

    static void Walk(TqelDataset& aDataset, TqelTransponderData& aTransponder,
                     const QString& aName) {
        aDataset.setUseTelemetryIDs(true);
        aTransponder.setAthleteName(aName);
        for (int32_t t = 0; t <= kDuration; t += 100) {
            // 1000..3000 and 6000..8000 ms, both inclusive, give 21 readings each, 42 in all.
            const bool accelerating = (t >= 1000 && t <= 3000) || (t >= 6000 && t <= 8000);
            RqelLPMSample sample = accelerating
                                       ? AccelerometerSample(int8_t(t / 100), 2, 3, t == 7000)
                                       : PositionSample(0, 0);
            sample.setAntennaID(aTransponder.Antenna1ID());
            // x grows by 1 mm per ms from 10000 mm, so a sample's position tells its original
            // time, e.g. 15000 mm at 5000 ms.
            sample.setXinMM(10000 + t);
            sample.setYinMM(5000);
            aTransponder.AddSample(t, sample);
        }
        for (int32_t t : {500, 1500, 2500, 6500, 7500}) {
            // The values follow 500 + t / 100: 505, 515, 525, 565 and 575.
            aTransponder.AddHeartbeat(t, uint16_t(500 + t / 100), 0x3C);
        }
        aDataset.setDurationInMS(kDuration);
    }

    TqelDataset dataset;
    TqelTransponderData* tp = dataset.AddTransponder(kAntenna, nullptr, 0);
};

TEST_F(TransponderSplit, AppendMovesTheSamplesAndKeepsTheirMarks) {
    TqelDataset source;
    TqelTransponderData* from = source.AddTransponder(kAntenna, nullptr, 0);
    Walk(source, *from, "Source");
    // Extended to 20 s so that the source also holds samples beyond the target's end.
    source.setDurationInMS(20000);
    for (int32_t t = 10100; t <= 20000; t += 100) {
        from->AddSample(t, PositionSample(20000 + t, 5000, kAntenna));
    }
    // At 14500 ms this beat lands at 9500 ms after the shift, past the target's 8000 ms, and must
    // be dropped.
    from->AddHeartbeat(14500, 600, 0x3C);
    // Index 3 is the fourth beat, at 6500 ms, which lands at 1500 ms.
    from->HeartbeatSample(3).SetInvalid(true);  // 6.5 s

    TqelDataset target;
    target.setDurationInMS(8000);
    TqelTransponderData* to = target.AddTransponder(3, nullptr, 0);
    // The offset -5000 moves source 5000 ms to 0; source samples landing below 0 or after the
    // target's 8000 ms are left out, as the checks below show.
    to->AppendTransponderData(-5000, *from);

    // 5 .. 13 s of the source, now 0 .. 8 s.
    std::vector<int32_t> raw;
    for (int32_t t = 0; t <= 8000; t += 100) {
        raw.push_back(t);
    }
    EXPECT_EQ(RawTimes(*to), raw);
    // The source sample at 5000 ms: 10000 + 5000.
    EXPECT_EQ(to->GetSampleXinMM(0), 15000);
    // 8000 / 100 + 1 slots.
    EXPECT_EQ(to->Sample10HzCount(), 81);

    // Only the source's 6500 and 7500 ms beats fit; 500, 1500 and 2500 land below 0 and 14500
    // beyond the duration.
    EXPECT_EQ(BeatTimes(*to), (std::vector<int32_t>{1500, 2500}));
    EXPECT_TRUE(to->HeartbeatSample(0).GetInvalid()) << "the invalid mark moves along";
    EXPECT_FALSE(to->HeartbeatSample(1).GetInvalid());
    // Seconds 1 and 2 name the two beats; second 3 has none.
    EXPECT_EQ(to->HeartbeatIdx1Hz(1), 0);
    EXPECT_EQ(to->HeartbeatIdx1Hz(2), 1);
    EXPECT_EQ(to->HeartbeatIdx1Hz(3), -1);
    EXPECT_GE(to->HeartbeatIdx1HzCapacity(), 9);

    // 6 .. 8 s of the source land at 1 .. 3 s; the 8 g reading at 7 s keeps its range at 2 s.
    ASSERT_EQ(to->AccelerometerCount(), 21);
    EXPECT_EQ(to->AccelerometerSample(0).TimestampInMS(), 1000);
    EXPECT_EQ(to->AccelerometerSample(10).TimestampInMS(), 2000);
    EXPECT_TRUE(to->AccelerometerSample(10).HighRange());
    EXPECT_FALSE(to->AccelerometerSample(9).HighRange());
    EXPECT_EQ(to->AccelerometerSample(10).XAcceleration(), 70);
    // Slot 20 is 2000 ms, the 8 g reading at index 10; slot 5 (500 ms) lies before the first
    // reading.
    EXPECT_EQ(to->AccelerometerIdx10Hz(20), 10);
    EXPECT_EQ(to->AccelerometerIdx10Hz(5), -1);
    EXPECT_GE(to->AccelerometerIdx10HzCapacity(), 81);

    // Appended after what the transponder holds, unsorted.
    to->AppendTransponderData(-5000, *from);
    // The second copy adds 81 more samples after the first, so index 81 is again at 0 ms.
    EXPECT_EQ(to->SampleCount(), 162);
    EXPECT_EQ(to->GetSampleTimeInMS(81), 0);
    EXPECT_EQ(to->HeartbeatCount(), 4);
    // The 1 s entry now names the appended copy's beat at index 2 rather than the first copy's at
    // 0.
    EXPECT_EQ(to->HeartbeatIdx1Hz(1), 2);

    // A transponder cannot append itself, and a recording source is refused; neither leaves a
    // partial append, as the count of 162 shows.
    EXPECT_THROW(to->AppendTransponderData(0, *to), qel::ESampleEditRefused);
    source.setRecording(true);
    EXPECT_THROW(to->AppendTransponderData(0, *from), qel::ESampleEditRefused);
    EXPECT_EQ(to->SampleCount(), 162);
}

// One split time plus the state before the split: rebuiltFirst rebuilds the indexes beforehand,
// and tenAboveTaken occupies kAntenna + 10 so the new transponder must take kAntenna + 20.
struct SplitCase {
    const char* name;
    int32_t time;
    bool rebuiltFirst;
    bool tenAboveTaken;
};

class TransponderSplitAt : public TransponderSplit,
                           public ::testing::WithParamInterface<SplitCase> {};

TEST_P(TransponderSplitAt, TheNewTransponderHoldsExactlyTheSamplesUpToTheTime) {
    const SplitCase& c = GetParam();
    if (c.tenAboveTaken) {
        dataset.AddTransponder(kAntenna + 10, nullptr, 0);
    }
    if (c.rebuiltFirst) {
        tp->rebuildIndexes(false);
    }
    // Captured before the split, so the expected halves come from the unsplit data.
    const std::vector<int32_t> raw = RawTimes(*tp);
    const std::vector<int32_t> accelerations = AccelerationTimes(*tp);
    const std::vector<int32_t> beats = BeatTimes(*tp);
    const int32_t before = dataset.TransponderCount();

    qel::test::RecordingProgress progress;
    tp->SplitTransponderData(progress, c.time);

    // The new transponder is appended at the end of the dataset's list, at the old count.
    ASSERT_EQ(dataset.TransponderCount(), before + 1);
    TqelTransponderData& split = *dataset.getTransponder(before);
    // The free antenna is searched in steps of ten above the original one.
    EXPECT_EQ(split.Antenna1ID(), kAntenna + (c.tenAboveTaken ? 20 : 10));
    EXPECT_EQ(RawTimes(split), UpTo(raw, c.time));
    EXPECT_EQ(RawTimes(*tp), Above(raw, c.time));
    EXPECT_EQ(AccelerationTimes(split), UpTo(accelerations, c.time));
    EXPECT_EQ(AccelerationTimes(*tp), Above(accelerations, c.time));
    EXPECT_EQ(BeatTimes(split), UpTo(beats, c.time));
    EXPECT_EQ(BeatTimes(*tp), Above(beats, c.time));
    ExpectIndexesWithinSamples(split);
    ExpectIndexesWithinSamples(*tp);
    // The split at -1 leaves the new transponder empty, with no first sample to check.
    if (split.SampleCount() > 0) {
        // The first sample's slot must link to index 0, and x of 10000 mm shows it is the walk's
        // sample at 0 ms.
        EXPECT_EQ(split.Get10HzSlot(split.GetSampleTimeInMS(0) / 100).LastSampleIndex(), 0);
        EXPECT_EQ(split.GetSampleXinMM(0), 10000);
    }
    if (tp->SampleCount() > 0) {
        const int32_t first = tp->GetSampleTimeInMS(0);
        EXPECT_EQ(tp->Get10HzSlot(first / 100).LastSampleIndex(), 0);
        // x of 10000 + time ties the first remaining sample to the walk sample it came from.
        EXPECT_EQ(tp->GetSampleXinMM(0), 10000 + first);
    }
}

// 2050 ms lies inside the first accelerometer run and between beats 1500 and 2500. 4550 ms lies in
// the gaps of both readings (3000..6000) and beats (2500..6500). 7000 ms falls exactly on a
// sample, which goes to the new transponder. 9000 ms is after the last beat and reading. -1 is
// before every sample. Each runs with and without a prior rebuild.
INSTANTIATE_TEST_SUITE_P(
    Times, TransponderSplitAt,
    ::testing::Values(SplitCase{"Middle", 2050, false, false},
                      SplitCase{"MiddleRebuilt", 2050, true, false},
                      SplitCase{"InBothGaps", 4550, false, true},
                      SplitCase{"InBothGapsRebuilt", 4550, true, false},
                      SplitCase{"OnASample", 7000, false, false},
                      SplitCase{"OnASampleRebuilt", 7000, true, true},
                      SplitCase{"AfterTheLastBeat", 9000, false, false},
                      SplitCase{"AfterTheLastBeatRebuilt", 9000, true, false},
                      SplitCase{"BeforeTheFirstSample", -1, false, false},
                      SplitCase{"BeforeTheFirstSampleRebuilt", -1, true, false}),
    [](const ::testing::TestParamInfo<SplitCase>& anInfo) { return anInfo.param.name; });

TEST_F(TransponderSplit, ProgressShowsEveryStepInOrder) {
    SplitProgress progress;
    tp->SplitTransponderData(progress, 5000);
    // Seven increments, matching the begin's end=7: one after the antenna search, one after the
    // accelerometer step, one after the heartbeat step and four after the index recalculation.
    EXPECT_EQ(
        progress.calls,
        (QStringList{"caption Split Transponder data", "message Anna Example", "details ", "show",
                     "begin end=7 size=7", "details Find free AntennaID", "increment",
                     "details Split position data", "details Split position Accelerometer data",
                     "increment", "details Split position heartbeat data", "increment",
                     "details Recalculate indexes", "increment", "increment", "increment",
                     "increment", "end"}));
}

TEST_F(TransponderSplit, RefusedSplitsChangeNothing) {
    // Serialized track kept to prove that the refused split changes no byte.
    const QByteArray track = TrackBytes(*tp);
    qel::test::RecordingProgress progress;

    // No antenna left from the last one up.
    TqelTransponderData* last = dataset.AddTransponder(16380, nullptr, 0);
    // The refusal adds no transponder: the count stays at the original plus the one added here.
    EXPECT_THROW(last->SplitTransponderData(progress, 5000), qel::ETransponderRefused);
    EXPECT_EQ(dataset.TransponderCount(), 2);

    dataset.setRecording(true);
    EXPECT_THROW(tp->SplitTransponderData(progress, 5000), qel::ESampleEditRefused);
    EXPECT_EQ(dataset.TransponderCount(), 2);
    EXPECT_EQ(TrackBytes(*tp), track);
}

TEST_F(TransponderSplit, SplitTracksSurviveTheDatasetFile) {
    qel::test::RecordingProgress progress;
    // 4550 ms splits inside both gaps, so each part holds readings and beats of its own.
    tp->SplitTransponderData(progress, 4550);
    TqelDataset copy;
    // Stores the dataset to bytes and reads them back; 0 is the result the test requires to go on.
    ASSERT_EQ(qel::test::RetrieveBytes(copy, qel::test::StoredBytes(dataset)), 0);
    ASSERT_EQ(copy.TransponderCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(TrackBytes(*copy.getTransponder(i)), TrackBytes(*dataset.getTransponder(i))) << i;
        EXPECT_EQ(copy.getTransponder(i)->Antenna1ID(), dataset.getTransponder(i)->Antenna1ID());
    }
}

class TransponderMerge : public TransponderSplit {
protected:
    // Two walked transponders at kAntenna and kAntenna + 10; the first also carries a colour and a
    // shirt number, to check that these are copied.
    TransponderMerge() {
        TqelTransponderData* first = source.AddTransponder(kAntenna, nullptr, 0);
        Walk(source, *first, "First");
        first->setAthleteColor(0x123456);
        first->setShirtNumber(9);
        TqelTransponderData* second = source.AddTransponder(kAntenna + 10, nullptr, 0);
        Walk(source, *second, "Second");
        // Reset after both walks.
        source.setDurationInMS(kDuration);
    }

    TqelDataset source;
};

TEST_F(TransponderMerge, SamplesLandOnTheOwnMarkerOnFreeAntennas) {
    // The source's 10000 ms is placed at 4000 ms here, a shift of -6000 ms; source samples before
    // 6000 ms would land below 0 and are left out.
    dataset.MergeTranspondersFromDataset(source, 10000, 4000);

    ASSERT_EQ(dataset.TransponderCount(), 3);
    TqelTransponderData& first = *dataset.getTransponder(1);
    TqelTransponderData& second = *dataset.getTransponder(2);
    // 7 is taken here, 17 by the first one merged.
    EXPECT_EQ(first.Antenna1ID(), kAntenna + 10);
    EXPECT_EQ(second.Antenna1ID(), kAntenna + 20);
    // A lookup by the new antenna finds the merged transponder.
    EXPECT_EQ(dataset.GetTransponderByAtenna(kAntenna + 20), &second);

    EXPECT_EQ(first.AthleteName(), QStringLiteral("First"));
    EXPECT_EQ(first.AthleteColor(), 0x123456u);
    EXPECT_EQ(first.ShirtNumber(), 9);
    EXPECT_EQ(second.AthleteName(), QStringLiteral("Second"));

    // The source's 6 .. 10 s, now 0 .. 4 s; the sample at its 10 s lands at 4 s.
    ASSERT_EQ(first.SampleCount(), 41);
    EXPECT_EQ(first.GetSampleTimeInMS(40), 4000);
    // 10000 + 10000 mm: the source's last sample.
    EXPECT_EQ(first.GetSampleXinMM(40), 20000);
    // The source's beats at 6500 and 7500 ms.
    EXPECT_EQ(BeatTimes(first), (std::vector<int32_t>{500, 1500}));
    // The source's readings at 6000..8000 ms, now 0..2000 ms.
    EXPECT_EQ(first.AccelerometerCount(), 21);

    // Rebuilt, without the database.
    ExpectIndexesWithinSamples(first);
    EXPECT_TRUE(first.Get10HzSlot(20).GetValid());
    ASSERT_NE(first.Calculation(), nullptr);
    EXPECT_FALSE(first.Calculation()->CanAccessDatabase());

    TqelDataset copy;
    ASSERT_EQ(qel::test::RetrieveBytes(copy, qel::test::StoredBytes(dataset)), 0);
    ASSERT_EQ(copy.TransponderCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(TrackBytes(*copy.getTransponder(i)), TrackBytes(*dataset.getTransponder(i))) << i;
    }
}

// A dataset that brings its own index keeps it when read; an edit that moves samples leaves it
// naming samples that moved or went, whatever the data source.
TEST_F(TransponderMerge, EditsThatMoveSamplesRebuildADeliveredIndex) {
    constexpr uint8_t kOwnIndexSource = 16;
    struct Case {
        const char* name;
        std::function<void(TqelDataset&, TqelTransponderData&)> edit;
        int32_t transponders;
    };
    // Each case edits the dataset and states how many transponders it leaves: a split adds one, a
    // shift keeps one, a merge adds the source's two.
    const std::vector<Case> cases{
        {"split",
         [](TqelDataset&, TqelTransponderData& aTransponder) {
             qel::test::RecordingProgress progress;
             aTransponder.SplitTransponderData(progress, 4550);
         },
         2},
        {"shift",
         [](TqelDataset& aDataset, TqelTransponderData&) { aDataset.ChangeTimeStamp(5000); }, 1},
        {"merge",
         [this](TqelDataset& aDataset, TqelTransponderData&) {
             aDataset.MergeTranspondersFromDataset(source, 10000, 4000);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqelDataset own;
        TqelTransponderData* walker = own.AddTransponder(kAntenna, nullptr, 0);
        Walk(own, *walker, "Own");
        walker->rebuildIndexes(false);
        // Set after rebuildIndexes, so the index built from the walk is already in place when the
        // edit runs.
        own.setDataSource(kOwnIndexSource);
        c.edit(own, *walker);
        ASSERT_EQ(own.TransponderCount(), c.transponders);
        for (int32_t i = 0; i < own.TransponderCount(); ++i) {
            SCOPED_TRACE(i);
            TqelTransponderData& edited = *own.getTransponder(i);
            ASSERT_GT(edited.SampleCount(), 0);
            ExpectIndexesWithinSamples(edited);
            const int32_t firstTime = edited.GetSampleTimeInMS(0);
            // The edit moved the first sample, so its slot must have been rebuilt to link to index
            // 0.
            EXPECT_EQ(edited.Get10HzSlot(firstTime / 100).LastSampleIndex(), 0);
            // Smoothed, so near the sample; a stale slot is metres away or empty.
            EXPECT_NEAR(edited.IndexPosition(firstTime).XinM, edited.GetSampleXinMM(0) / 1000.0,
                        0.5);
        }
    }
}

TEST_F(TransponderMerge, RefusedMergesAddNothing) {
    // Merging a dataset into itself is refused.
    EXPECT_THROW(dataset.MergeTranspondersFromDataset(dataset, 0, 0), qel::ESampleEditRefused);

    // The second source transponder finds no antenna: the first is not added either.
    source.AddTransponder(16380, nullptr, 0);
    // Both datasets now hold 16380, so no antenna is free from there up.
    dataset.AddTransponder(16380, nullptr, 0);
    EXPECT_THROW(dataset.MergeTranspondersFromDataset(source, 0, 0), qel::ETransponderRefused);
    // Only tp and the transponder at 16380 remain, so nothing merged before the refusal is kept.
    EXPECT_EQ(dataset.TransponderCount(), 2);

    TqelDataset other;
    // A recording dataset is refused both as the target and as the source.
    other.setRecording(true);
    EXPECT_THROW(other.MergeTranspondersFromDataset(dataset, 0, 0), qel::ESampleEditRefused);
    EXPECT_EQ(other.TransponderCount(), 0);
    EXPECT_THROW(dataset.MergeTranspondersFromDataset(other, 0, 0), qel::ESampleEditRefused);
    // The extreme pair, whose difference does not fit in int32_t, is refused with an argument
    // exception, and nothing is added.
    EXPECT_THROW(dataset.MergeTranspondersFromDataset(source, INT32_MIN, INT32_MAX),
                 EArgumentOutOfRangeException);
    EXPECT_EQ(dataset.TransponderCount(), 2);
}

}  // namespace
