/*
 * Tests the edits a transponder's track accepts while the dataset is not recording: shifting every
 * time, rotating positions, replacing a span of samples, marking and removing spikes, and
 * restoring invalidated positions. A fixture owns a dataset with one transponder and logs the
 * dataset's signals to check change notices. The helpers build straight walks along X, and
 * ExpectedLinks recomputes the 10 Hz index from the sample times so it can be compared with the
 * links the edits leave. Each edit is also tried while recording and must throw and leave the
 * track bytes unchanged.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/file/dataset_file_support.h"
#include "model/transponder/track_bytes.h"
#include "model/transponder/transponder_fixture.h"

namespace {

using qel::test::AccelerometerSample;
using qel::test::PositionSample;
using qel::test::TrackBytes;

// Reads the status nibble of the stored sample, so marks and status 10 can be checked after an
// edit.
uint32_t EditedStatusOf(TqelTransponderData& aTransponder, int32_t anIndex) {
    return aTransponder.GetSample(anIndex).val1() & 0xF;
}

// Fixed Z of 1500 mm, antenna 1 and a quality word of 0x7800; only time and X/Y vary between the
// values inserted.
RqelRawSample RawAt(int32_t aTimeInMS, int32_t aXinMM, int32_t aYinMM) {
    RqelRawSample sample;
    sample.SetValues(aTimeInMS, aXinMM, aYinMM, 1500, 1, 0x7800, 0, 0, 0, 0);
    return sample;
}

// For every slot of the index: the last sample whose time falls in it, else -1.
std::vector<int32_t> ExpectedLinks(TqelTransponderData& aTransponder) {
    // Negative times are skipped because integer division truncates toward zero: −50 / 100 would
    // name slot 0. A later sample overwrites an earlier one in the same slot, so the last one
    // wins, given the track is in time order.
    std::vector<int32_t> links(static_cast<size_t>(aTransponder.Sample10HzCount()), -1);
    for (int32_t i = 0; i < aTransponder.SampleCount(); ++i) {
        const int32_t time = aTransponder.GetSampleTimeInMS(i);
        if (time >= 0 && time / 100 < aTransponder.Sample10HzCount()) {
            links[static_cast<size_t>(time / 100)] = i;
        }
    }
    return links;
}

// Reads the index's links in slot order, in the same shape as ExpectedLinks, so the two vectors
// compare directly.
std::vector<int32_t> LinksOf(TqelTransponderData& aTransponder) {
    std::vector<int32_t> links;
    for (int32_t q = 0; q < aTransponder.Sample10HzCount(); ++q) {
        links.push_back(aTransponder.Get10HzSlot(q).LastSampleIndex());
    }
    return links;
}

class SampleEditing : public ::testing::Test {
protected:
    // The subscription lasts exactly as long as the fixture, so the log only gathers this
    // dataset's signals.
    SampleEditing() { dataset.subscribeToSignals(&subscriber); }
    ~SampleEditing() override { dataset.unsubscribeToSignals(&subscriber); }

    // Whether the dataset said it changed since the last call.
    bool DatasetChangeNoticed() {
        // Take empties the log, so calling this once before an edit discards older notices and a
        // later call sees only that edit's.
        return log.Take().contains(QStringLiteral("S changed %1 -1").arg(int(itemDataSet)));
    }

    // Samples every aStep ms from aStart to anEnd walking at 1 m/s along X from 10 m, at Y = 5 m.
    void Walk(int32_t aStart, int32_t anEnd, int32_t aStep) {
        for (int32_t t = aStart; t <= anEnd; t += aStep) {
            // X is 10000 + t mm, so X grows 1 mm per ms: 1 m/s, starting at 10 m.
            tp->AddSample(t, PositionSample(10000 + t, 5000));
        }
        dataset.setDurationInMS(anEnd);
    }

    // A 10 s walk every 100 ms with an accelerometer reading at 3 s, the samples at 1 s and 5 s
    // invalidated and heartbeats at 0.5, 1.5, 2.5 and 3.5 s, the last one marked invalid.
    void RecordedWalk() {
        dataset.setUseTelemetryIDs(true);
        for (int32_t t = 0; t <= 10000; t += 100) {
            // The 3 s entry is an accelerometer sample but receives the same X/Y, so the track
            // stays straight.
            RqelLPMSample sample =
                t == 3000 ? AccelerometerSample(1, 2, 3, false) : PositionSample(10000 + t, 5000);
            sample.setXinMM(10000 + t);
            sample.setYinMM(5000);
            tp->AddSample(t, sample);
        }
        dataset.setDurationInMS(10000);
        // Heartbeat 3 is the one at 3.5 s.
        for (int32_t t : {500, 1500, 2500, 3500}) {
            tp->AddHeartbeat(t, 512, 0x3C);
        }
        tp->HeartbeatSample(3).SetInvalid(true);
        // The range excludes its start, so 950..1000 invalidates only the sample at 1000, and
        // 4950..5000 only the one at 5000.
        tp->InvalidatePositions(950, 1000);
        tp->InvalidatePositions(4950, 5000);
        // Rebuilds the index after the invalidations, so the tests begin from consistent slots.
        tp->rebuildIndexes(false);
    }

    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber{QStringLiteral("S"), log};
    TqelDataset dataset;
    TqelTransponderData* tp = dataset.AddTransponder(qel::test::kAntenna, nullptr, 0);
};

TEST_F(SampleEditing, ChangeTimeStampBackMovesTheFirstSecondsBeforeTheStart) {
    RecordedWalk();
    ASSERT_EQ(tp->SampleCount(), 101);
    // A status-10 sample cannot also carry a mark, so the invalidated sample landing at −1000 ms
    // is dropped.
    tp->ChangeTimeStamp(-2000);

    // The invalidated sample at 1 s cannot say "before the start" and went.
    ASSERT_EQ(tp->SampleCount(), 100);
    // The 19 survivors from 0..1900 ms now lie in −2000..−100. The old 2 s sample becomes index 19
    // at 0 ms.
    for (int32_t i = 0; i < 19; ++i) {
        const int32_t time = tp->GetSampleTimeInMS(i);
        EXPECT_LT(time, 0) << i;
        EXPECT_GE(time, -2000) << i;
        EXPECT_EQ(EditedStatusOf(*tp, i), ldsBeforeBeginDts) << i;
    }
    EXPECT_EQ(tp->GetSampleTimeInMS(0), -2000);
    EXPECT_EQ(tp->GetSampleTimeInMS(9), -1100);
    EXPECT_EQ(tp->GetSampleTimeInMS(10), -900);
    EXPECT_EQ(tp->GetSampleTimeInMS(19), 0);
    EXPECT_EQ(EditedStatusOf(*tp, 19), ldsOK);
    // Old 2000..5000 ms fill indexes 19..49, so the invalidated 5 s sample is now index 49 at 3000
    // ms.
    EXPECT_EQ(tp->GetSampleTimeInMS(49), 3000);
    EXPECT_EQ(EditedStatusOf(*tp, 49), ldsInvalidated) << "the mark moves with its sample";
    for (int32_t i = 1; i < tp->SampleCount(); ++i) {
        EXPECT_LT(tp->GetSampleTimeInMS(i - 1), tp->GetSampleTimeInMS(i)) << i;
    }
    EXPECT_EQ(tp->getSampleIndex(0), 19);

    // Heartbeats below 0 went; the others keep their order and invalid mark.
    ASSERT_EQ(tp->HeartbeatCount(), 2);
    // The 2.5 s and 3.5 s heartbeats become 500 and 1500 ms. The invalid mark stays on the second,
    // which second 1 now points to.
    EXPECT_EQ(tp->HeartbeatSample(0).GetTimestampInMS(), 500);
    EXPECT_FALSE(tp->HeartbeatSample(0).GetInvalid());
    EXPECT_EQ(tp->HeartbeatSample(1).GetTimestampInMS(), 1500);
    EXPECT_TRUE(tp->HeartbeatSample(1).GetInvalid());
    EXPECT_EQ(tp->HeartbeatIdx1Hz(1), 1);
    EXPECT_EQ(tp->HeartbeatIdx1Hz(5), -1);

    ASSERT_EQ(tp->AccelerometerCount(), 1);
    EXPECT_EQ(tp->AccelerometerSample(0).TimestampInMS(), 3000);

    // The index starts at the old 2 s and is valid where the track is.
    EXPECT_EQ(tp->Sample10HzCount(), 81);
    EXPECT_EQ(tp->Get10HzSlot(0).LastSampleIndex(), 19);
    for (int32_t q = 0; q < 79; ++q) {
        EXPECT_TRUE(tp->Get10HzSlot(q).GetValid()) << "slot " << q;
    }
    // Weighted from the samples at and after 0 only: those before the start are excluded.
    EXPECT_NEAR(tp->IndexPosition(0).XinM, 12.0, 0.3);

    tp->clearMarks();
    // Clearing marks removes the invalidation but not status 10, which belongs to the time.
    EXPECT_EQ(EditedStatusOf(*tp, 0), ldsBeforeBeginDts);
    EXPECT_EQ(EditedStatusOf(*tp, 49), ldsOK);
}

TEST_F(SampleEditing, ShiftedBackSamplesSurviveTheFileAndShiftForwardAgain) {
    RecordedWalk();
    std::vector<uint32_t> kept;
    // Keeps the first word of every sample except the one at 1 s, which the shift drops, so that
    // the round trip can compare word for word.
    for (int32_t i = 0; i < tp->SampleCount(); ++i) {
        if (tp->GetSampleTimeInMS(i) != 1000) {
            kept.push_back(tp->GetSample(i).val1());
        }
    }
    tp->ChangeTimeStamp(-2000);

    TqelDataset target;
    // Storing and reading back must reproduce the shifted track byte for byte, including negative
    // times.
    ASSERT_EQ(qel::test::RetrieveBytes(target, qel::test::StoredBytes(dataset)), 0);
    ASSERT_EQ(target.TransponderCount(), 1);
    EXPECT_EQ(TrackBytes(*target.getTransponder(0)), TrackBytes(*tp));

    // Shifting forward must restore each time word exactly: status 10 cleared, marks back in
    // place.
    tp->ChangeTimeStamp(2000);
    ASSERT_EQ(tp->SampleCount(), static_cast<int32_t>(kept.size()));
    for (int32_t i = 0; i < tp->SampleCount(); ++i) {
        EXPECT_EQ(tp->GetSample(i).val1(), kept[static_cast<size_t>(i)]) << i;
    }
    EXPECT_TRUE(tp->Get10HzSlot(5).GetValid());
}

TEST_F(SampleEditing, ChangeTimeStampThatCannotOrNeedNotShiftChangesNothing) {
    RecordedWalk();
    const QByteArray before = TrackBytes(*tp);
    const int32_t slotCount = tp->Sample10HzCount();

    // A shift of 0 returns without rewriting the track or the index.
    tp->ChangeTimeStamp(0);
    EXPECT_EQ(TrackBytes(*tp), before);
    EXPECT_EQ(tp->Sample10HzCount(), slotCount);

    // The last sample is at 10000 ms, so this shift would put it 1 ms past MaxSampleTimeInMS. The
    // minimum int32 shift is also refused. Neither call may change any byte.
    EXPECT_THROW(tp->ChangeTimeStamp(TqelTransponderData::MaxSampleTimeInMS - 10000 + 1),
                 qel::ESampleRefused);
    EXPECT_THROW(tp->ChangeTimeStamp(std::numeric_limits<int32_t>::min()), qel::ESampleRefused);
    EXPECT_EQ(TrackBytes(*tp), before);

    dataset.setRecording(true);
    // Recording refuses any shift, with its own exception, before touching samples or index.
    EXPECT_THROW(tp->ChangeTimeStamp(-2000), qel::ESampleEditRefused);
    EXPECT_EQ(TrackBytes(*tp), before);
    EXPECT_EQ(tp->Sample10HzCount(), slotCount);
}

TEST_F(SampleEditing, ShiftUpToTheLastTimeAndEveryTrackBeforeTheStart) {
    Walk(0, 1000, 100);
    // The last sample, at 1000 ms, lands exactly on MaxSampleTimeInMS, so that bound is allowed.
    tp->ChangeTimeStamp(TqelTransponderData::MaxSampleTimeInMS - 1000);
    EXPECT_EQ(tp->getLastSampleTime(), TqelTransponderData::MaxSampleTimeInMS);

    TqelTransponderData* early = dataset.AddTransponder(qel::test::kAntenna + 1, nullptr, 0);
    for (int32_t t = 0; t <= 1000; t += 100) {
        early->AddSample(t, PositionSample(10000 + t, 5000, qel::test::kAntenna + 1));
    }
    // The whole track moves to −5000..−4000. No sample is invalidated, so all 11 stay, but no slot
    // is left.
    early->ChangeTimeStamp(-5000);
    EXPECT_EQ(early->SampleCount(), 11);
    EXPECT_EQ(early->Sample10HzCount(), 0) << "no sample is left after the start";
}

TEST_F(SampleEditing, RotatePositionsTurnsAboutTheOriginAndRoundsHalvesToEven) {
    const int32_t points[][2] = {{1000, 0}, {1, 0}, {3, 0}, {5, 0}, {0, -524288}};
    for (int32_t i = 0; i < 5; ++i) {
        tp->AddSample(i * 100, PositionSample(points[i][0], points[i][1]));
    }
    tp->GetSample(1).SetMark(ldsInvalidated);
    RqelCalculatedPosition cached;
    cached.XinM = 1;
    // Seeds a cached position so the rotation can be shown to drop it.
    tp->CachePosition(100, cached);

    // A quarter turn about the origin maps (1000, 0) to (0, 1000). Z, time and marks are not
    // coordinates and must stay.
    tp->RotatePositions(std::numbers::pi_v<long double> / 2);
    EXPECT_EQ(tp->GetSampleXinMM(0), 0);
    EXPECT_EQ(tp->GetSampleYinMM(0), 1000);
    EXPECT_EQ(tp->GetSampleZinMM(0), 1500);
    EXPECT_EQ(tp->GetSampleTimeInMS(1), 100);
    EXPECT_EQ(EditedStatusOf(*tp, 1), ldsInvalidated);
    EXPECT_FALSE(tp->CachedPosition(100, cached));
    // 524,288 mm does not fit the coordinate and wraps as the record does.
    EXPECT_EQ(tp->GetSampleXinMM(4), -524288);

    // By 30 degrees the sine is one half: Y becomes 0.5, 1.5 and 2.5 times the old X.
    tp->RotatePositions(-std::numbers::pi_v<long double> / 2);
    // Undo the quarter turn, then turn 30°: Y = 0.5, 1.5 and 2.5 rounds half to even, giving 0, 2
    // and 2. X of the third point is 5 × cos 30° ≈ 4.33, giving 4.
    tp->RotatePositions(std::numbers::pi_v<long double> / 6);
    EXPECT_EQ(tp->GetSampleYinMM(1), 0);
    EXPECT_EQ(tp->GetSampleYinMM(2), 2);
    EXPECT_EQ(tp->GetSampleYinMM(3), 2);
    EXPECT_EQ(tp->GetSampleXinMM(3), 4);

    dataset.setRecording(true);
    EXPECT_THROW(tp->RotatePositions(1), qel::ESampleEditRefused);
    EXPECT_EQ(tp->GetSampleXinMM(3), 4);
}

TEST_F(SampleEditing, InsertRangeSamplesReplacesTheSpanAndRelinksEverySlot) {
    Walk(0, 3000, 50);
    // 0..3000 ms every 50 ms gives 61 samples.
    ASSERT_EQ(tp->SampleCount(), 61);
    // Drains earlier notices so that only the insert's change is seen.
    DatasetChangeNoticed();
    const RqelRawSample values[] = {RawAt(1000, 1, 1), RawAt(1100, 2, 2), RawAt(1200, 3, 3)};
    tp->InsertRangeSamples(values);

    // The span 1000..1200 held five samples (1000, 1050, ..., 1200), which three values replace:
    // 61 − 5 + 3 = 59.
    ASSERT_EQ(tp->SampleCount(), 59);
    EXPECT_TRUE(DatasetChangeNoticed());
    EXPECT_EQ(tp->GetSampleTimeInMS(19), 950);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(tp->GetSampleTimeInMS(20 + k), 1000 + 100 * k);
        EXPECT_EQ(tp->GetSampleXinMM(20 + k), 1 + k);
    }
    EXPECT_EQ(tp->GetSampleTimeInMS(23), 1250);
    EXPECT_EQ(tp->getLastSampleTime(), 3000);
    // Every slot must link to the last sample in its 100 ms, including slots 10..12 now pointing
    // at inserted samples.
    EXPECT_EQ(LinksOf(*tp), ExpectedLinks(*tp));
}

TEST_F(SampleEditing, InsertRangeSamplesAfterTheLastSampleAppendsAndGrowsTheIndex) {
    Walk(0, 3000, 50);
    tp->rebuildIndexes(false);
    // The last sample at 3000 ms needs slots 0..30.
    ASSERT_EQ(tp->Sample10HzCount(), 31);
    const RqelRawSample values[] = {RawAt(3100, 1, 1), RawAt(3200, 2, 2), RawAt(3350, 3, 3)};
    tp->InsertRangeSamples(values);

    ASSERT_EQ(tp->SampleCount(), 64);
    EXPECT_EQ(tp->GetSampleXinMM(63), 3);
    // 3350 / 100 = 33, so the index grows to slots 0..33 and slot 33 links to the appended sample.
    EXPECT_EQ(tp->Sample10HzCount(), 34);
    EXPECT_EQ(LinksOf(*tp), ExpectedLinks(*tp));
    EXPECT_EQ(tp->Get10HzSlot(33).LastSampleIndex(), 63);
}

TEST_F(SampleEditing, InsertRangeSamplesWithoutValuesOrInOrderChangesNothing) {
    Walk(0, 3000, 50);
    const QByteArray before = TrackBytes(*tp);
    DatasetChangeNoticed();

    // An empty span is a no-op and must not send a change notice.
    tp->InsertRangeSamples({});
    EXPECT_FALSE(DatasetChangeNoticed());

    const RqelRawSample backwards[] = {RawAt(1200, 1, 1), RawAt(1000, 2, 2)};
    // Values must be in ascending time order.
    EXPECT_THROW(tp->InsertRangeSamples(backwards), EArgumentOutOfRangeException);

    dataset.setRecording(true);
    const RqelRawSample one[] = {RawAt(1000, 1, 1)};
    EXPECT_THROW(tp->InsertRangeSamples(one), qel::ESampleEditRefused);
    EXPECT_EQ(TrackBytes(*tp), before);
    EXPECT_FALSE(DatasetChangeNoticed());
}

// Samples before the start have no slot: truncating their time would name slot 0 for -50 ms
// and slots before the index for earlier ones.
TEST_F(SampleEditing, InsertRangeSamplesBeforeTheStartLinksNoSlotBelowTheIndex) {
    Walk(0, 3000, 50);
    // All 61 samples now lie at −2000..1000 ms.
    tp->ChangeTimeStamp(-2000);
    RqelRawSample values[] = {RawAt(1100, 1, 1), RawAt(1950, 2, 2), RawAt(2150, 3, 3)};
    for (RqelRawSample& value : values) {
        // Shifts the values by the same amount, so their times are −900, −50 and 150 ms and they
        // carry status 10 where negative.
        value.AddTimeInMS(-2000);
    }
    tp->InsertRangeSamples(values);

    // The 22 samples from -900 to 150 ms are replaced.
    ASSERT_EQ(tp->SampleCount(), 61 - 22 + 3);
    EXPECT_EQ(tp->GetSampleTimeInMS(22), -900);
    EXPECT_EQ(tp->GetSampleTimeInMS(23), -50);
    EXPECT_EQ(tp->GetSampleTimeInMS(25), 200);
    EXPECT_EQ(LinksOf(*tp), ExpectedLinks(*tp));
    // Slot 0 covers 0..99 ms, which now has no sample: −50 ms must not be linked there. Slot 1
    // holds the inserted 150 ms sample.
    EXPECT_EQ(tp->Get10HzSlot(0).LastSampleIndex(), -1);
    EXPECT_EQ(tp->Get10HzSlot(1).LastSampleIndex(), 24);
}

class SpikeEditing : public SampleEditing {
protected:
    // A 10 s walk at 1 m/s sampled at 25 Hz; the sample at 5 s lies 3 m off the line.
    void SpikyWalk() {
        for (int32_t t = 0; t <= 10000; t += 40) {
            // 251 samples. Y = 8000 only at 5000 ms, 3 m off the line at Y = 5 m.
            tp->AddSample(t, PositionSample(10000 + t, t == 5000 ? 8000 : 5000));
        }
        dataset.setDurationInMS(10000);
    }
};

TEST_F(SpikeEditing, MarkSpikesMarksTheSampleOffTheLineAndRemoveMarkedDeletesIt) {
    SpikyWalk();
    const int32_t spike = tp->getSampleIndex(5000);
    const int32_t count = tp->SampleCount();

    // With a 2 m/s limit, only the 3 m jump is implausible. Its sample is the only one that must
    // be marked.
    EXPECT_GE(tp->markSpikes(500, 1000, 2), 1);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(EditedStatusOf(*tp, i), i == spike ? ldsInvalidated : ldsOK) << i;
    }

    // Removal leaves the 5040 ms sample at the removed index and flags the index for a rebuild
    // instead of rebuilding it.
    EXPECT_EQ(tp->removeMarked(), 1);
    EXPECT_EQ(tp->SampleCount(), count - 1);
    EXPECT_EQ(tp->GetSampleTimeInMS(spike), 5040);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
    // No link points past the samples, so reading before a rebuild stays inside them.
    for (int32_t link : LinksOf(*tp)) {
        EXPECT_LT(link, tp->SampleCount());
    }
    // Reads up to 10500 ms, past the last sample, to check that stale links and times past the end
    // stay inside the array.
    for (int32_t t = 0; t <= 10500; t += 10) {
        tp->calcPosition(t);
        tp->IndexPosition(t);
    }
}

TEST_F(SpikeEditing, MarkSpikesLeavesAPlausibleWalkAndRefusesWhileRecording) {
    Walk(0, 10000, 40);
    // The walk moves at 1 m/s, below the 2 m/s limit.
    EXPECT_EQ(tp->markSpikes(500, 1000, 2), 0);
    // At 0.5 m/s the windows' averages lie too far apart for any gap to be judged.
    EXPECT_EQ(tp->markSpikes(500, 1000, 0.5), 0);

    dataset.setRecording(true);
    EXPECT_THROW(tp->markSpikes(500, 1000, 2), qel::ESampleEditRefused);
    EXPECT_THROW(tp->removeMarked(), qel::ESampleEditRefused);
}

TEST_F(SpikeEditing, RemoveMarkedDeletesEveryStatusWithBitValueTwo) {
    Walk(0, 1500, 100);
    for (int32_t i = 0; i < 16; ++i) {
        // Gives sample i status i, so all 16 status values are tried once.
        RqelRawSample& sample = tp->GetSample(i);
        sample.setVal1((sample.val1() & ~0xFu) | static_cast<uint32_t>(i));
    }
    // Statuses with bit value two set (2, 3, 6, 7, 10, 11, 14, 15) are removed, eight in all,
    // including status 10.
    EXPECT_EQ(tp->removeMarked(), 8);
    std::vector<uint32_t> statuses;
    for (int32_t i = 0; i < tp->SampleCount(); ++i) {
        statuses.push_back(EditedStatusOf(*tp, i));
        // Sample i was at i × 100 ms with status i, so each survivor's time must equal its status
        // × 100.
        EXPECT_EQ(tp->GetSampleTimeInMS(i), static_cast<int32_t>(statuses.back()) * 100);
    }
    EXPECT_EQ(statuses, (std::vector<uint32_t>{0, 1, 4, 5, 8, 9, 12, 13}));
    // Removal also shrinks the storage to the eight survivors.
    EXPECT_EQ(tp->SampleCapacity(), 8);
}

TEST_F(SampleEditing, RestorePositionsUndoesAnInvalidatedRange) {
    Walk(0, 3000, 100);
    // This invalidates the samples at 1000..2100 ms, indexes 10..21, given the range excludes its
    // start.
    tp->InvalidatePositions(900, 2100);
    // Clears the flag so the test can see the restore set it.
    dataset.setIndexesNeedsToRebuild(false);

    tp->RestorePositions(1000, 2000);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
    for (int32_t i = 10; i <= 21; ++i) {
        const bool restored = i > 10 && i <= 20;
        // With its start excluded, 1000..2000 restores indexes 11..20 only; 10 and 21 stay
        // invalidated.
        EXPECT_EQ(EditedStatusOf(*tp, i), restored ? ldsOK : ldsInvalidated) << i;
    }
    EXPECT_FALSE(tp->Get10HzSlot(15).GetMarked());

    dataset.setIndexesNeedsToRebuild(false);
    dataset.setRecording(true);
    // While recording, restoring throws its own exception and leaves both the statuses and the
    // rebuild flag as they were.
    EXPECT_THROW(tp->RestorePositions(0, 3000), qel::EPositionStatusRefused);
    EXPECT_FALSE(dataset.IndexesNeedsToRebuild());
    EXPECT_EQ(EditedStatusOf(*tp, 10), ldsInvalidated);
}

}  // namespace
