/*
 * Tests the batched insert of acceleration and deceleration rows and the number formatting used
 * for their values. The fixture adds rows of one TA_ID to a list bound to the test database and
 * stores them. It then checks the statements sent, through the write counter or the
 * beforeStatement hook, and the table contents, through Rows. Store sends rows in groups of 25,
 * frees them afterwards, and reports a failed group to the crash log instead of throwing, so the
 * next group still lands. Values go through qel::StatementFloat, which the tests check case by
 * case and against Qt's three-decimal text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <limits>
#include <vector>

#include "database/analysis/accelerations.h"
#include "database/sqlite_file_fixture.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"

namespace {

class AccelerationsTest : public qel::test::SqliteFileTest {
protected:
    // The crash log goes to a file in the test folder so the failed-batch test can read back what
    // was reported.
    void SetUp() override {
        SqliteFileTest::SetUp();
        qel::CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    }
    void TearDown() override { qel::CrashReporter::SetLogFileName(QString()); }

    // aCount accelerations of TA_ID 9, numbered from aFirst.
    void AddRows(TqeldbAccelerations& aList, int aCount, int aFirst = 0) {
        // Numbering from aFirst lets successive calls in one test add rows with new numbers, so
        // the table count grows by aCount each time.
        for (int nr = aFirst; nr < aFirst + aCount; ++nr) {
            aList.AddAcceleration(9, nr, 100, 900, 800, 4.5, 6.25, 1.5, 3.125, 2, 1, 10, false,
                                  5000, 4000);
        }
    }

    int Count(const QString& aTable) {
        // Reads the first column of the first returned row, which for count(*) is the whole
        // result.
        return Rows(QStringLiteral("select count(*) from ") + aTable).value(0).toInt();
    }

    // One list serves the whole test; Store empties it, so each loop case stores only the rows it
    // adds.
    TqeldbAccelerations accelerations{database.get()};
};

TEST_F(AccelerationsTest, RowsAreSentTwentyFivePerStatement) {
    // Each case traces the grouping by 25: 1 and 25 rows fit one statement, 26 rows need 25 + 1,
    // and 51 rows need 25 + 25 + 1.
    const struct {
        int Rows;
        int Statements;
    } cases[] = {{1, 1}, {25, 1}, {26, 2}, {51, 3}};
    int first = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Rows);
        // Resetting before each case makes WriteCount count only the statements of this Store.
        ResetWriteCount();
        AddRows(accelerations, testCase.Rows, first);
        // first is also the running total of stored rows, 1, 26, 52 and 103 after each case, which
        // the table count must match.
        first += testCase.Rows;
        accelerations.Store();
        EXPECT_EQ(WriteCount(), testCase.Statements);
        EXPECT_EQ(accelerations.Count(), 0) << "stored rows are freed";
        EXPECT_EQ(Count(QStringLiteral("TP_ANAL_ACCEL")), first);
    }
}

TEST_F(AccelerationsTest, TheStatementHasOneLinePerColumnAndRow) {
    QString statement;
    // Keeps the text of the last statement sent, here the one insert for both rows.
    beforeStatement = [&](const QString& aSql) { statement = aSql; };
    TqeldbDecelerations decelerations(database.get());
    decelerations.AddDeceleration(1, 0, 0, 10, 10, 1, 1, 1, 1, 1, 1, 1, true, 1, 1);
    decelerations.AddDeceleration(1, 1, 0, 10, 10, 1, 1, 1, 1, 1, 1, 1, true, 1, 1);
    decelerations.Store();

    const QString values = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Lines are joined by CR LF and the text ends with one, so splitting gives a trailing empty
    // element; the second row's placeholder tuple starts with a comma, and each row has 15
    // placeholders for the 15 columns.
    EXPECT_EQ(statement.split(QStringLiteral("\r\n")), (QStringList{"insert into TP_ANAL_DECEL (",
                                                                    "  TA_ID,",
                                                                    "  TAD_NR,",
                                                                    "  TAD_BEGIN_IN_MS,",
                                                                    "  TAD_END_IN_MS,",
                                                                    "  TAD_DURATION_IN_MS,",
                                                                    "  TAD_DISTANCE_IN_M,",
                                                                    "  TAD_MAX_SPEED_IN_MS,",
                                                                    "  TAD_MIN_SPEED_IN_MS,",
                                                                    "  TAD_MAX_ACCEL_IN_MSS,",
                                                                    "  TAD_SPRINT_INDEX,",
                                                                    "  TAD_CATEGORY,",
                                                                    "  TAD_CUM_DIST_START_IN_M,",
                                                                    "  TAD_INIT_CLOCK_RUNNING,",
                                                                    "  TAD_TIME_ON_FIELD_MS,",
                                                                    "  TAD_TIME_EFFECT_MS",
                                                                    ")",
                                                                    "VALUES",
                                                                    values,
                                                                    u',' + values,
                                                                    ""}));
}

TEST_F(AccelerationsTest, ValuesAreStoredAsTheirStatementText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN reads back as 0, 12.3456 as 12.346, 2.0004 as 2 and 1234.56789 as 1234.568, each the
    // three-decimal rounding of its statement text.
    accelerations.AddAcceleration(9, 1, 100, 900, 800, 12.3456, nan, 1.5, 3.125, 2.0004, 3,
                                  1234.56789, true, 5000, 4000);
    accelerations.Store();
    EXPECT_EQ(Rows(QStringLiteral("select * from TP_ANAL_ACCEL")),
              (QStringList{"9 1 100 900 800 12.346 0 1.5 3.125 2 3 1234.568 True 5000 4000"}));
    // Rows shows the boolean as True, while this filter shows the column itself holds 1.
    EXPECT_EQ(
        Rows(QStringLiteral("select TAA_NR from TP_ANAL_ACCEL where TAA_INIT_CLOCK_RUNNING = 1")),
        (QStringList{"1"}));
}

TEST_F(AccelerationsTest, StatementFloatKeepsEightDigitsAndThreeDecimals) {
    const double infinity = std::numeric_limits<double>::infinity();
    // -0.0004 rounds to a negative zero that compares equal to 0; from 123456.789 on, eight
    // significant digits limit the result, so 12345678.9 becomes 12345679 and 1234567891 becomes
    // 1234567900; NaN and both infinities give 0.
    const struct {
        double Value;
        double Stored;
    } cases[] = {{12.3456, 12.346},
                 {-0.0004, 0},
                 {0.0015, 0.002},
                 {123456.789, 123456.79},
                 {12345678.9, 12345679},
                 {1234567891.0, 1234567900},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {infinity, 0},
                 {-infinity, 0}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(qel::StatementFloat(testCase.Value), testCase.Stored) << testCase.Value;
    }
}

// Below 10,000 the value is that of its text with 3 decimals, ties as the text rounds them.
TEST_F(AccelerationsTest, StatementFloatReadsAsItsTextBelow10000) {
    // Values like 0.0625, 0.0005 and 9999.9995 lie on or near a tie at the third decimal, where
    // rounding the double and rounding its text could differ.
    std::vector<double> values{0.0625,    -0.0625, 2.0625, 0.0005, 1.0005, 9999.9995,
                               9999.9996, -4.4445, 0.5,    1e-9,   -1e-9,  3.14159265358979};
    // 19,999 steps per series: thirds up to about 3333, negatives down to about -274 and exact
    // sixteenths up to 1249.9375, all below 10,000.
    for (int i = 1; i < 20000; ++i) {
        values.push_back(i * 0.4999999 / 3.0);
        values.push_back(-i * 0.0137);
        values.push_back(i / 16.0);
    }
    for (double value : values) {
        // The message prints 17 significant digits so a failure shows the exact double rather than
        // its rounded text.
        EXPECT_EQ(qel::StatementFloat(value), QString::number(value, 'f', 3).toDouble())
            << QString::number(value, 'g', 17).toStdString();
    }
}

TEST_F(AccelerationsTest, AFailedBatchIsReportedAndTheNextOneLands) {
    bool failed = false;
    // Only the first insert into TP_ANAL_ACCEL throws, so the second group of the same Store runs
    // normally.
    beforeStatement = [&](const QString& aSql) {
        if (!failed && aSql.startsWith(QStringLiteral("insert into TP_ANAL_ACCEL"))) {
            failed = true;
            throw EDatabaseError(QStringLiteral("disk full"));
        }
    };
    const int64_t reports = qel::CrashReporter::ReportCount();
    // The 30 rows, numbered 0 to 29, form a group of 25 numbered 0 to 24 and a group of 5 numbered
    // 25 to 29.
    AddRows(accelerations, 30);
    EXPECT_NO_THROW(accelerations.Store());

    // Store swallowed the error, and exactly one report was added for the failed group.
    EXPECT_EQ(qel::CrashReporter::ReportCount(), reports + 1);
    EXPECT_EQ(Rows(QStringLiteral("select min(TAA_NR), count(*) from TP_ANAL_ACCEL")),
              (QStringList{"25 5"}))
        << "the first 25 rows are lost, the last 5 stored";
    QFile log(folder.file(QStringLiteral("crash.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("disk full"));
}

TEST_F(AccelerationsTest, ARowReadsAndWritesTheAccelerationColumns) {
    // The values follow the table's column order, so AccelNr is 2, MaxSpeedInMS is the seventh
    // value 7.25, CumDistStartInM is 100.5 and TimeEffectiveMS is the last value 500.
    Exec(
        QStringLiteral("insert into TP_ANAL_ACCEL values (4, 2, 10, 30, 20, 1.5, 7.25, 2.5, "
                       "3.75, 8.5, 2, 100.5, 1, 600, 500)"));
    TqelQuery query(database->Connection());
    query.setText(QStringLiteral("select * from TP_ANAL_ACCEL"));
    query.Open();
    TqeldbAcceleration row(database.get());
    // Copies the current record of the open query into the row object.
    row.DataSetToVaruza(query);
    EXPECT_EQ(row.AccelNr(), 2);
    EXPECT_EQ(row.MaxSpeedInMS(), 7.25);
    EXPECT_EQ(row.CumDistStartInM(), 100.5);
    EXPECT_TRUE(row.InitClockRunning());
    EXPECT_EQ(row.TimeEffectiveMS(), 500);

    row.setAccelNr(3);
    row.setInitClockRunning(false);
    query.Close();
    // A query that matches nothing still gives an empty result over the table's columns, used here
    // as the target for InsertRow.
    query.setText(QStringLiteral("select * from TP_ANAL_ACCEL where 0=1"));
    query.Open();
    qel::InsertRow(query, row, true);
    // Only the changed number and flag differ from the row read earlier.
    EXPECT_EQ(Rows(QStringLiteral("select * from TP_ANAL_ACCEL where TAA_NR = 3")),
              (QStringList{"4 3 10 30 20 1.5 7.25 2.5 3.75 8.5 2 100.5 False 600 500"}));
}

}  // namespace
