/*
 * Tests dataset detail setters on a groups fixture: SetDatasetDetails derives the training begin
 * and end from the games' times. It also checks that the dataset key spreads to every transponder
 * and its calculation, and that a linked dataset row pushes a new key back. Each change is checked
 * against the fixture's signal log, with one notice per actual change.
 */
#include <gtest/gtest.h>

#include "analysis/framework/calculation.h"
#include "database/datasets/dataset_rows.h"
#include "database/datasets/transponder_rows.h"
#include "model/groups/game.h"
#include "model/groups/groups_fixture.h"
#include "platform/date_time.h"

namespace {

using qel::test::GroupsFixture;

class DatasetDetails : public GroupsFixture {
protected:
    // Formats the log line a subscriber writes for a change notice of the given item type and id.
    QString Changed(TqelDatasetItemType aType, int32_t anID) const {
        return Line("changed", aType, anID);
    }
    const TDateTime start = EncodeDateTime(2026, 12, 12, 10, 0, 0, 0);
};

TEST_F(DatasetDetails, TrainingTimesComeFromTheEarliestBeginAndTheLatestEndAsTimesOfDay) {
    // Two games begin at 10:10 and one later; the latest end (10:55) is not the last game's.
    TqelGame* first = dataset.addGame(600'000, gameExercise, 0, QStringLiteral("A"));
    // Traced: 600,000 ms after 10:00 is 10:10 for the earliest begin, and 3,300,000 ms is 55
    // minutes, so the latest end is 10:55.
    first->setEndTimeInMS(3'300'000);
    TqelGame* second = dataset.addGame(600'000, gameExercise, 0, QStringLiteral("B"));
    second->setEndTimeInMS(1'200'000);
    // This game begins at 900,000 ms (10:15) and ends at 1,800,000 ms (10:30), so it is the last
    // added but sets neither bound.
    TqelGame* third = dataset.addGame(900'000, gameExercise, 0, QStringLiteral("C"));
    third->setEndTimeInMS(1'800'000);

    dataset.SetDatasetDetails(start, 3'500'000, true);

    EXPECT_EQ(dataset.Timestamp(), start);
    EXPECT_NEAR(dataset.BeginTraining(), EncodeTime(10, 10, 0, 0), 1e-9);
    EXPECT_NEAR(dataset.EndTraining(), EncodeTime(10, 55, 0, 0), 1e-9);
    EXPECT_LT(dataset.EndTraining(), 1.0) << "only the time of day";
    EXPECT_EQ(dataset.DurationInMS(), 3'500'000);
    EXPECT_TRUE(dataset.FirstSampleSet());
}

TEST_F(DatasetDetails, WithoutGamesOnlyTheStartDurationAndFlagsChange) {
    // The values from before the call are kept, because with no games there is nothing to derive
    // begin and end from.
    const TDateTime beginBefore = dataset.BeginTraining();
    const TDateTime endBefore = dataset.EndTraining();

    dataset.SetDatasetDetails(start, 1234, false);

    EXPECT_EQ(dataset.Timestamp(), start);
    EXPECT_EQ(dataset.DurationInMS(), 1234);
    EXPECT_FALSE(dataset.FirstSampleSet());
    EXPECT_EQ(dataset.BeginTraining(), beginBefore);
    EXPECT_EQ(dataset.EndTraining(), endBefore);
}

TEST_F(DatasetDetails, DatabaseKeyReachesEveryTransponderWithOneNotice) {
    UpTo(2);
    // Clears the notices the setup produced, so only the key change is counted.
    log.Take();
    dataset.SetDBDtsID(-1);
    EXPECT_EQ(dataset.DBDtsID(), int64_t{-1}) << "stored as the 64-bit -1";
    EXPECT_EQ(log.Take(), QStringList{Changed(itemDataSet, -1)});
    for (int32_t i = 0; i < dataset.TransponderCount(); ++i) {
        TqelTransponderData* transponder = dataset.getTransponder(i);
        EXPECT_EQ(transponder->DBTransponder().DtsID(), -1);
        ASSERT_NE(transponder->Calculation(), nullptr);
        EXPECT_EQ(transponder->Calculation()->DtsID(), -1);
    }

    dataset.SetDBDtsID(-1);
    EXPECT_TRUE(log.Take().isEmpty()) << "the same key sends nothing";

    // A key read from a file may carry high bits: its low half alone is another key.
    dataset.setDBDtsID(int64_t{0x1'0000'0005});
    dataset.SetDBDtsID(5);
    EXPECT_EQ(dataset.DBDtsID(), 5);
    EXPECT_EQ(log.Take(), QStringList{Changed(itemDataSet, -1)});
}

TEST_F(DatasetDetails, LinkedDatasetRowHandsItsNewKeyBack) {
    TqelTransponderData* transponder = UpTo(1);
    TqeldbDataset row;
    row.setDataset(&dataset);
    // Clears the earlier notices so that only the one the row's key change causes remains.
    log.Take();

    row.setDtsID(4711);

    EXPECT_EQ(dataset.DBDtsID(), 4711);
    EXPECT_EQ(transponder->DBTransponder().DtsID(), 4711);
    EXPECT_EQ(log.Take(), QStringList{Changed(itemDataSet, -1)});
}

TEST_F(DatasetDetails, RecordingTypeNotifiesOnlyAChange) {
    dataset.setRecordingType(3);
    dataset.setRecordingType(3);
    EXPECT_EQ(dataset.RecordingType(), 3);
    // A single notice shows that repeating the same type sends nothing; this notice carries id 0,
    // not the -1 of the key notices.
    EXPECT_EQ(log.Take(), QStringList{Changed(itemDataSet, 0)});
}

}  // namespace
