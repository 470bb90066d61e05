/*
 * Tests the dataset's bulk position edits across all transponders: invalidating and restoring a
 * time range, and rotating positions. Each run is checked for the filter notices, sample statuses,
 * cache counters and the index-rebuild flag they leave. The fixture builds two transponders with
 * identical tracks and subscribes a logging subscriber, which it unsubscribes in its destructor. A
 * final test shows that while recording, each edit throws and leaves samples and flags untouched.
 */
#include <gtest/gtest.h>

#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"

namespace {

using qel::test::PositionSample;

// Two transponders walking along X every 100 ms for 3 s, listening for their notices.
class DatasetEditing : public ::testing::Test {
protected:
    DatasetEditing() {
        // Each transponder's TPid equals its antenna, so the notices name 31 and 32. Each
        // transponder gets 31 samples from 0 to 3000 ms, with X running from 1000 to 4000 mm and Y
        // at 0.
        for (uint16_t antenna : {kFirstAntenna, kSecondAntenna}) {
            TqelTransponderData* tp = dataset.AddTransponder(antenna, nullptr, 0);
            tp->setTPid(antenna);
            for (int32_t t = 0; t <= 3000; t += 100) {
                tp->AddSample(t, PositionSample(1000 + t, 0, antenna));
            }
        }
        dataset.setDurationInMS(3000);
        dataset.subscribeToSignals(&subscriber);
    }
    ~DatasetEditing() override { dataset.unsubscribeToSignals(&subscriber); }

    uint32_t StatusAt(int32_t aTransponder, int32_t aTimeInMS) {
        TqelTransponderData* tp = dataset.getTransponder(aTransponder);
        // The sample's status lives in the low four bits of val1.
        return tp->GetSample(tp->getSampleIndex(aTimeInMS)).val1() & 0xF;
    }
    // The transponders' filter notices, in order.
    QStringList FilterNotices() {
        // Keeps only the filter notices by matching the item-type number followed by a space,
        // which drops any other kind of change notice.
        return log.Take().filter(QStringLiteral("changed %1 ").arg(int(itemFilter)));
    }

    static constexpr uint16_t kFirstAntenna = 31;
    static constexpr uint16_t kSecondAntenna = 32;
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber{QStringLiteral("S"), log};
    TqelDataset dataset;
};

TEST_F(DatasetEditing, InvalidateAndRestorePositionsVisitEveryTransponderInListOrder) {
    dataset.InvalidatePositions(1000, 2000);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
    EXPECT_EQ(FilterNotices(),
              (QStringList{QStringLiteral("S changed %1 31").arg(int(itemFilter)),
                           QStringLiteral("S changed %1 32").arg(int(itemFilter))}));
    for (int32_t i = 0; i < 2; ++i) {
        // The range is half-open: invalidating (1000, 2000] leaves the 1000 ms sample untouched.
        EXPECT_EQ(StatusAt(i, 1000), ldsOK) << "the start is excluded";
        EXPECT_EQ(StatusAt(i, 1100), ldsInvalidated);
        EXPECT_EQ(StatusAt(i, 2000), ldsInvalidated) << "the end is included";
        EXPECT_EQ(StatusAt(i, 2100), ldsOK);
    }

    // The flag is cleared first, so its being true afterwards proves that RestorePositions set it.
    dataset.setIndexesNeedsToRebuild(false);
    dataset.RestorePositions(1500, 3000);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
    EXPECT_EQ(FilterNotices().size(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // 1500 is the excluded start of the restore range, so it keeps the status the invalidation
        // gave it.
        EXPECT_EQ(StatusAt(i, 1500), ldsInvalidated);
        EXPECT_EQ(StatusAt(i, 1600), ldsOK);
        EXPECT_EQ(StatusAt(i, 2000), ldsOK);
    }
}

TEST_F(DatasetEditing, RotatePositionsTurnsEveryTransponderAndAsksForARebuild) {
    dataset.setCacheRequests(500);
    dataset.setCacheHits(300);
    // A 90-degree turn takes the first sample from (1000, 0) to (0, 1000).
    dataset.RotatePositions(90);
    for (int32_t i = 0; i < 2; ++i) {
        TqelTransponderData* tp = dataset.getTransponder(i);
        EXPECT_EQ(tp->GetSampleXinMM(0), 0);
        EXPECT_EQ(tp->GetSampleYinMM(0), 1000);
    }
    // Rotation resets both cache counters to 0 and sets the rebuild flag.
    EXPECT_EQ(dataset.CacheRequests(), 0);
    EXPECT_EQ(dataset.CacheHits(), 0);
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
}

TEST_F(DatasetEditing, NothingChangesWhileRecording) {
    dataset.setRecording(true);
    dataset.setCacheRequests(500);
    EXPECT_THROW(dataset.InvalidatePositions(0, 3000), qel::EPositionStatusRefused);
    EXPECT_THROW(dataset.RestorePositions(0, 3000), qel::EPositionStatusRefused);
    EXPECT_THROW(dataset.RotatePositions(90), qel::ESampleEditRefused);
    // The refusals happen before any change: the flag stays false, the counter keeps 500 and X
    // stays 1000.
    EXPECT_FALSE(dataset.IndexesNeedsToRebuild());
    EXPECT_EQ(dataset.CacheRequests(), 500);
    EXPECT_EQ(StatusAt(1, 2000), ldsOK);
    EXPECT_EQ(dataset.getTransponder(0)->GetSampleXinMM(0), 1000);
}

}  // namespace
