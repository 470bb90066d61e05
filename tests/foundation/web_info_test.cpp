/*
 * Checks the web-info objects. Find-or-add lists return an existing item and mark it existing,
 * part ids are derived from the exercise id, and averages are taken over player values. Setters
 * raise the modified flag only on a change, and the dataset info clears its exercises when the
 * recording date or dataset GUID changes. The name tables of the enumerations are checked too.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/web_info.h"
#include "platform/date_time.h"
#include "platform/exception.h"

namespace {

TEST(WebInfoObjects, FindOrAddTakesTheFirstMatchAndFlagsIt) {
    TqelDataSetInfo info;
    TqelExerciseInfo& first = info.ExerciseInfoAdd(QStringLiteral("{G1}"));
    first.SetID(4);
    first.SetExists(false);
    info.ExerciseInfoAdd(QStringLiteral("{G2}"));
    // Adding a GUID that is already present returns the same object, adds nothing and sets Exists
    // again.
    EXPECT_EQ(&info.ExerciseInfoAdd(QStringLiteral("{G1}")), &first);
    EXPECT_TRUE(first.Exists());
    EXPECT_EQ(info.ExerciseInfoCount(), 2);

    TqelExercisePartData& part = first.PartAdd(2);
    EXPECT_EQ(part.FExerciseID, 4);
    // The part id is the exercise id times 10000 plus the part number: 4 * 10000 + 2 = 40002. New
    // player data takes that id.
    EXPECT_EQ(part.ExercisePartID(), 40002);
    part.SetExists(false);
    EXPECT_EQ(&first.PartAdd(2), &part);
    EXPECT_TRUE(part.Exists());
    EXPECT_EQ(part.PlayerDataAdd().FExercisePartID, 40002);

    TqelPreparedExerciseInfo prepared;
    TqelPreparedExercise& exercise = prepared.Add(11);
    exercise.FOrder = 1;
    prepared.Add(12);
    EXPECT_EQ(&prepared.Add(11), &exercise);
    EXPECT_EQ(prepared.Count(), 2);

    // Deleting index 0 shifts the rest down, so index 1 is then past the end and throws.
    info.ExerciseInfoDelete(0);
    EXPECT_EQ(info.GetExerciseInfo(0).FGUID, QStringLiteral("{G2}"));
    EXPECT_THROW(info.GetExerciseInfo(1), EArgumentOutOfRangeException);
}

TEST(WebInfoObjects, AveragesSkipValuesAtZero) {
    struct Case {
        std::vector<double> Values;
        double Average;
    };
    // Zero and a value as small as 0.00005 are skipped, so {0, 0.00005, 12} averages 12. An empty
    // list gives 0, and a negative value counts.
    const Case cases[] = {{{0, 0.00005, 12}, 12}, {{10, 20}, 15}, {{}, 0}, {{-3}, -3}};
    for (const Case& c : cases) {
        TqelExercisePartData part;
        for (double value : c.Values) {
            part.PlayerDataAdd().SetValue(soeDistance, value);
        }
        part.CalculateAverages();
        EXPECT_DOUBLE_EQ(part.GetAverage(soeDistance), c.Average);
        EXPECT_EQ(part.GetAverage(soeMIPStamina), 0);
    }
}

TEST(WebInfoObjects, SettersFlagOnlyAChange) {
    TqelExercisePartData part;
    // Setting each value to what it already holds leaves Modified false.
    part.SetBeginTimeInMS(0);
    part.SetEndTimeInMS(0);
    part.SetDurationInMS(0);
    EXPECT_FALSE(part.Modified());
    part.SetDurationInMS(5);
    EXPECT_TRUE(part.Modified());
    part.SetModified(false);
    part.SetPartID(0);  // the part id flags also when unchanged
    EXPECT_TRUE(part.Modified());

    TqelExerciseInfo exercise;
    exercise.SetID(0);
    exercise.SetBeginTimeInMS(0);
    exercise.SetEndTimeInMS(0);
    EXPECT_FALSE(exercise.Modified());
    exercise.SetEndTimeInMS(9);
    EXPECT_TRUE(exercise.Modified());

    TqelSpeedAndHeartbeatInfo series;
    series.SetTransponderID(0);
    EXPECT_FALSE(series.Modified());
    series.SetBeginTimeMS(-5);
    EXPECT_TRUE(series.Modified());
    series.DataAdd(100, 80, 2.5);
    EXPECT_EQ(series.GetData(0).FTimeStampInMS, 100);
    EXPECT_THROW(series.GetData(1), EArgumentOutOfRangeException);
    series.DataClear();
    EXPECT_EQ(series.DataCount(), 0);
    EXPECT_TRUE(series.Modified());  // nothing clears it
}

TEST(WebInfoObjects, RecordingDateGUIDAndTimes) {
    TqelDataSetInfo info;
    EXPECT_EQ(info.FHumidity, -1);
    const TDateTime date = EncodeDateTime(2026, 3, 4, 23, 0, 0, 0);
    info.SetRecordingDate(date);
    EXPECT_TRUE(info.RecordingChanged());
    info.SetRecordingChanged(false);
    info.ExerciseInfoAdd(QStringLiteral("{E}"));
    info.FHumidity = 40;
    // The same date again keeps the exercises and the humidity and leaves the change flag down.
    info.SetRecordingDate(date);
    EXPECT_EQ(info.ExerciseInfoCount(), 1);
    EXPECT_FALSE(info.RecordingChanged());

    info.FDuarationInMS = 2 * 3600 * 1000;  // ends past midnight: on the next day
    EXPECT_DOUBLE_EQ(info.GetBeginTime(), EncodeTime(23, 0, 0, 0));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // A begin of 23:00 plus two hours gives 01:00 on the following day.
    DecodeDate(info.GetEndTime(), year, month, day);
    DecodeTime(info.GetEndTime(), hour, minute, second, ms);
    EXPECT_EQ(day, 5);
    EXPECT_EQ(hour, 1);

    // A different date clears the exercises, resets humidity to -1 and raises the change flag.
    info.SetRecordingDate(date + 1);
    EXPECT_EQ(info.ExerciseInfoCount(), 0);
    EXPECT_EQ(info.FHumidity, -1);
    EXPECT_TRUE(info.RecordingChanged());

    info.SetDatasetGUID(QStringLiteral("{D}"));
    info.ExerciseInfoAdd(QStringLiteral("{E}"));
    info.SetDatasetGUID(QStringLiteral("{D}"));
    EXPECT_EQ(info.ExerciseInfoCount(), 1);
    info.SetDatasetGUID(QStringLiteral("{D2}"));
    EXPECT_EQ(info.ExerciseInfoCount(), 0);
    EXPECT_EQ(info.DatasetGUID(), QStringLiteral("{D2}"));
}

TEST(WebInfoObjects, ExercisePartIDWrapsLikeA32BitProduct) {
    TqelExerciseInfo exercise;
    exercise.SetID(std::numeric_limits<int32_t>::max());
    const TqelExercisePartData& part = exercise.PartAdd(5);
    const int64_t product = int64_t{std::numeric_limits<int32_t>::max()} * 10000 + 5;
    // The product is computed in 64 bits and cut to its low 32 bits, so the expected id is what a
    // wrapping 32-bit multiplication gives.
    EXPECT_EQ(part.ExercisePartID(), static_cast<int32_t>(static_cast<uint32_t>(product)));
}

TEST(WebInfoObjects, EnumerationTexts) {
    EXPECT_STREQ(EventTypeNames[evtStartExercise], "ExerciseBegin");
    EXPECT_STREQ(EventTypeNames[evtNone], "");
    EXPECT_STREQ(SummaryValueKeys[soeAvgTIOShift], "avg_toi_shift");
    EXPECT_STREQ(SummaryValueKeys[soeHeartbeatIndex], "HBIndex");
    TqelEventInfo events;
    EXPECT_EQ(events.DataAdd().FEventType, evtNone);
}

}  // namespace
