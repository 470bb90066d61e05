/*
 * Tests the SCG feed's text lines and its pass logic. ScgLines checks the exact P (position) and O
 * (obstacle) lines and how their fixed-point fields round. The ScgFeedTest cases build courses,
 * step riders over gates so runs start and cross, move the scripted live-update time, then call
 * Pass and compare the lines the fake receiver got. Position lines follow a 100 ms grid from the
 * run's entry, and a grid time is sent only once the live update is past it. ScgObstacleTest adds
 * equestrian items so flights tied to crossings give obstacle lines.
 */
#include <QFile>

#include "outbound/feeds/scg_feed_fixture.h"
#include "outbound/feeds/scg_lines.h"
#include "platform/crash_reporter.h"

namespace qel::test {
namespace {

// Writes into a stack buffer of kScgLineCapacity and keeps only the length WriteScgPositionLine
// returns, so no unwritten bytes end up in the result.
QByteArray ScgPositionText(const ScgPositionValues& aValues) {
    char line[kScgLineCapacity];
    return QByteArray(line, WriteScgPositionLine(line, aValues));
}

TEST(ScgLines, PositionAndObstacleLinesFieldByField) {
    // The twelve values become fields 1 to 12 after "P": fields 2, 3, 6, 7 and 12 in F3 form, 4
    // and 5 in F8 form, and 1 and 8 to 11 as plain integers.
    EXPECT_EQ(ScgPositionText(
                  {37, 90.025, 119.943, 50.79522501, 6.09358526, 0.367, 6.205, 0, 80, 0, 0, 0}),
              "P|37|90.025|119.943|50.79522501|6.09358526|0.367|6.205|0|80|0|0|0.000");
    char line[kScgLineCapacity];
    const qsizetype length = WriteScgObstacleLine(line, {12, 3, 2985, 31.25, 4, 1800});
    EXPECT_EQ(QByteArray(line, length), "O|12|3|2985|31.250|4|1800");

    struct Case {
        double Value;
        const char* F3;
        const char* F8;
    };
    // F3 rounds to 7 significant digits first, F8 to 15; halves go away from zero.
    for (const Case& c : {
             // Each value goes into fields 2, 4 and 12 together, so one line checks both forms.
             // For example, 99999.99951 at 7 significant digits is 100000.0 and prints
             // "100000.000", while F8 keeps every digit. A value that has no room in 7 digits in
             // fixed form comes out in exponent form. A tiny negative loses its sign in F3 but
             // keeps it in F8 (-0.000000005 gives "0.000" and "-0.00000001").
             Case{1234.56789, "1234.568", "1234.56789000"},
             Case{12345.6789, "12345.680", "12345.67890000"},
             Case{99999.99951, "100000.000", "99999.99951000"},
             Case{-0.0005, "-0.001", "-0.00050000"},
             Case{-0.0004, "0.000", "-0.00040000"},
             Case{2.0625, "2.063", "2.06250000"},
             Case{-2.0625, "-2.063", "-2.06250000"},
             Case{123456789.123456789, "1.234568E+008", "123456789.12345700"},
             Case{0.000000004, "0.000", "0.00000000"},
             Case{-0.000000005, "0.000", "-0.00000001"},
         }) {
        const QList<QByteArray> fields =
            ScgPositionText({-7, c.Value, 0, c.Value, 0, 0, 0, -1, -2, 0, 0, c.Value}).split('|');
        EXPECT_EQ(fields[2], c.F3) << c.Value;
        EXPECT_EQ(fields[4], c.F8) << c.Value;
        EXPECT_EQ(fields[12], c.F3) << c.Value;
        // Fields 1 and 8 take the negative integers -7 and -1 and must print them unchanged.
        EXPECT_EQ(fields[1], "-7");
        EXPECT_EQ(fields[8], "-1");
    }
}

TEST_F(ScgFeedTest, ARunJustStartedIsFollowedOnTheGridUpToTheLiveUpdate) {
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37}, {12});
    MakeFeed();
    // With no running run there is nothing to follow, so the first pass is empty.
    EXPECT_TRUE(Pass().isEmpty());

    Start(0, 1020);
    ASSERT_EQ(Running(0).EntryInMS(), 1020);
    liveUpdate = 1100;
    EXPECT_TRUE(Pass().isEmpty());
    // The grid is anchored at 1000, the 100 ms point at or before the entry at 1020. A live update
    // of exactly 1100 is not past 1100, so nothing is sent until it becomes 1101.
    EXPECT_EQ(feed->ActiveRun().LastSendTimestamp, 1000);
    liveUpdate = 1101;
    const QList<QByteArray> first = Pass();
    ASSERT_EQ(first.size(), 1);
    // x = 11, y = the antenna, distance (1100 - 1020) / 200, speed 1.1.
    EXPECT_TRUE(first[0].startsWith("P|37|11.000|37.000|")) << first[0].toStdString();
    EXPECT_TRUE(first[0].endsWith("|0.400|1.100|0|80|0|0|0.000")) << first[0].toStdString();

    // Off the field at 1300: no line, and the grid still moves on to 1400.
    offField = {1300};
    liveUpdate = 1450;
    // The grid times 1200, 1300 and 1400 are due; 1300 is skipped because it is off the field.
    // Field 9 is the time since the entry: 1200 - 1020 = 180 and 1400 - 1020 = 380.
    EXPECT_EQ(Fields(Pass(), {2, 9}), (QList<QByteArray>{"12.000|180", "14.000|380"}));
    EXPECT_EQ(feed->ActiveRun().LastSendTimestamp, 1400);

    // The gate at 2005 after 10 m: every later line carries the crossing.
    Cross(0, 2005, 10);
    const double crossed = Running(0).Crossings().at(0)->DistanceM();
    liveUpdate = 1600;
    // The line at 1500: field 9 is 480, field 10 is the crossing time since the entry (2005 - 1020
    // = 985), field 11 is the crossing count, and field 12 is the crossing's distance.
    EXPECT_EQ(Fields(Pass(), {9, 10, 11, 12}),
              (QList<QByteArray>{"480|985|1|" + QByteArray::number(crossed, 'f', 3)}));
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join(u'\n').toStdString();
}

TEST_F(ScgFeedTest, TheRunWithMostCrossingsIsFollowedTheFirstOnATie) {
    AddCourse(12, {"START", "GATE", "WALL", "FINISH"});
    AddRiders({37, 38}, {12});
    MakeFeed();
    Start(0, 1020);
    Start(1, 1520);
    Cross(0, 2005, 10);
    Cross(1, 2405, 10);
    liveUpdate = 2601;
    // A tie: the first rider of the dataset.
    QList<QByteArray> lines = Pass();
    ASSERT_FALSE(lines.isEmpty());
    // Both riders have one crossing each. Rider 37 comes first in the dataset, so every line is
    // its own, starting at grid time 1100 (80 ms after the entry).
    EXPECT_EQ(Fields(lines, {1}), QList<QByteArray>(lines.size(), "37"));
    EXPECT_EQ(Fields(lines.mid(0, 1), {9}), QList<QByteArray>{"80"});
    EXPECT_EQ(feed->ActiveRun().AgilityTest, &Running(0));

    // The second rider crosses one line more: its run is followed from its own entry on.
    Cross(1, 2805, 15);
    // The live update drops back to 1801 because the new run's grid starts again from its entry at
    // 1520. That gives 1600, 1700 and 1800, which are 80, 180 and 280 ms after the entry, each
    // with 2 crossings.
    liveUpdate = 1801;
    lines = Pass();
    EXPECT_EQ(Fields(lines, {1, 9, 11}), (QList<QByteArray>{"38|80|2", "38|180|2", "38|280|2"}));
    EXPECT_EQ(feed->ActiveRun().AgilityTest, &Running(1));
    EXPECT_EQ(feed->ActiveRun().LastSendTimestamp, 1800);
}

TEST_F(ScgFeedTest, AFinishedRunIsSentTenTimesAndDropsItsRidersRunningRuns) {
    // Course 12 finishes at 20 m; courses 13 and 14 run on towards 40 m.
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddCourse(13, {"START", "FAR"});
    AddCourse(14, {"START", "FAR"});
    AddRiders({37}, {12, 13, 14});
    MakeFeed();
    Start(0, 1020);
    Cross(0, 2005, 10);
    Cross(0, 3005, 20);
    ASSERT_EQ(Course(0, 0).AgilityTests().size(), 1u);
    const TqeldbAgilityTest& finished = *Course(0, 0).AgilityTests()[0];
    {
        std::lock_guard lock(CalculationOf(0).ResultLock());
        // The running tests get IDs under the result lock, so the deleting notices can be told
        // apart by 13 and 14.
        Course(0, 1).RunningTests().at(0)->setTgID(13);
        Course(0, 2).RunningTests().at(0)->setTgID(14);
    }
    // Clears the notices gathered so far, so the later Take sees only those of the passes.
    notices.Take();
    liveUpdate = 3500;

    // The finished run's line comes from its own data and not from the scripted readers. 1985 in
    // fields 9 and 10 is the finish crossing 3005 minus the entry 1020, and 2 is the count of
    // crossings after the start.
    const QByteArray expected = "P|37|20.500|0.000|0.00000000|0.00000000|" +
                                QByteArray::number(finished.DistanceM(), 'f', 3) +
                                "|6.000|0|1985|1985|2|" +
                                QByteArray::number(finished.DistanceM(), 'f', 3);
    for (int pass = 1; pass <= 10; ++pass) {
        EXPECT_EQ(Pass(), QList<QByteArray>{expected}) << pass;
        EXPECT_EQ(finished.IsSended(), pass);
    }
    // Once IsSended reaches ten the run gets no more lines.
    EXPECT_TRUE(Pass().isEmpty());
    // The other runs of the rider were dropped, the last first.
    EXPECT_TRUE(Course(0, 1).RunningTests().empty());
    EXPECT_TRUE(Course(0, 2).RunningTests().empty());
    const QString deleting = QStringLiteral("S deleting %1 ").arg(int(itemAgilityTest));
    EXPECT_EQ(notices.Take().filter(deleting),
              (QStringList{deleting + QStringLiteral("14"), deleting + QStringLiteral("13")}));
}

class ScgObstacleTest : public ScgFeedTest {
protected:
    void SetUp() override {
        ScgFeedTest::SetUp();
        // The items are given to rider 37 before AddRiders adds the course, because the block
        // GiveItems reads replaces the calculation's objects. AddRiders is passed no antennas, so
        // it adds no second rider.
        dataset->setSportType(sportEquestrian);
        dataset->AddTransponder(37, nullptr, 0);
        // Before the entry at 1020: a gallop and a flight; then gallops and three flights.
        GiveItems(0, 10,
                  ScgItem(500, 900, imtGallop) + ScgItem(800, 1020, imtFlight, 900) +
                      ScgItem(1000, 1400, imtGallop) + ScgItem(1400, 1800, imtGallop) +
                      ScgItem(1800, 2600, imtFlight, 2500) + ScgItem(2600, 3000, imtGallop) +
                      ScgItem(3000, 3800, imtFlight, 700) + ScgItem(3800, 4200, imtGallop) +
                      ScgItem(4200, 5000, imtFlight, 1800) + ScgItem(5000, 5010, imtImpact));
        AddCourse(12, {"START", "GATE", "WALL", "FAR"});
        AddRiders({}, {12});
        const TqelEquestrianInfo& items = *CalculationOf(0).EquestrianInfo();
        for (const auto& [index, crossing] :
             std::initializer_list<std::pair<int32_t, int32_t>>{{1, 1}, {4, 1}, {6, 9}, {8, 2}}) {
            items.GetData(index)->setCrossingNr(crossing);
        }
    }
};

TEST_F(ScgObstacleTest, EachFlightOfTheRunIsSentOnceAndOneWithoutItsCrossingIsSkipped) {
    MakeFeed();
    Start(0, 1020);
    Cross(0, 2005, 10);
    Cross(0, 4005, 15);
    const auto& crossings = Running(0).Crossings();
    const double first = crossings.at(0)->DistanceM();
    const double second = crossings.at(1)->DistanceM();

    EXPECT_EQ(Pass(), (QList<QByteArray>{
                          "O|37|1|985|" + QByteArray::number(first, 'f', 3) + "|2|2500",
                          "O|37|3|2985|" + QByteArray::number(first + second, 'f', 3) + "|4|1800",
                      }));
    EXPECT_EQ(log.Lines(),
              QStringList{QStringLiteral("TqelSCGConnectionThread.Execute: flight of crossing 9 "
                                         "skipped, the run has no such crossing")});
    const TqelEquestrianInfo& items = *CalculationOf(0).EquestrianInfo();
    // The flight from before the entry is never sent. The skipped flight still counts as sent, so
    // the second pass neither repeats its log line nor sends anything.
    EXPECT_EQ(items.GetData(1)->IsSended(), 0);
    for (const int index : {4, 6, 8}) {
        EXPECT_EQ(items.GetData(index)->IsSended(), 1) << index;
    }
    EXPECT_TRUE(Pass().isEmpty());
    EXPECT_EQ(log.Lines().size(), 1);
}

}  // namespace
}  // namespace qel::test
