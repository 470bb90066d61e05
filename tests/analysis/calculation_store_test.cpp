/*
 * Tests how a finished analysis is written to an SQLite database.
 * TqelDatasetToDatabase::AddAnalyzed takes any AnalysisResultSource, either a TqelCalculation or a
 * FixedResults copy, and writes one TP_ANALYZED totals row plus rows in nine detail tables. One
 * scripted ten-minute soccer athlete is calculated once and shared by the CalculationStore tests,
 * which compare each stored column with the calculation's own accessors. Other tests refuse
 * inserts or drop the connection, and check that a failed store returns the number of the step it
 * stopped in, files one crash report, and leaves no rows and an unchanged key counter. Further
 * tests cover ice-hockey rows, copying results while another thread steps, and member roles.
 */
#include <array>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <thread>

#include "analysis/fake_calculation_context.h"
#include "analysis/framework/accel_info.h"
#include "analysis/framework/calculation.h"
#include "analysis/framework/heart_info.h"
#include "analysis/framework/model_calculation_context.h"
#include "analysis/framework/speed_info.h"
#include "analysis/icehockey_session.h"
#include "analysis/intensity/mip_info.h"
#include "analysis/load/angular_velocity.h"
#include "analysis/load/covered_area.h"
#include "analysis/load/distance_info.h"
#include "analysis/load/energy_consumption.h"
#include "analysis/load/heatmap_info.h"
#include "analysis/load/hml_distance.h"
#include "analysis/load/mechanical_power.h"
#include "analysis/load/training_load.h"
#include "analysis/scripted_transponder.h"
#include "analysis/sport/icehockey_actions.h"
#include "analysis/sport/icehockey_shifts.h"
#include "analysis/sprints/accel_activity.h"
#include "analysis/sprints/sprints.h"
#include "database/analysis/accelerations.h"
#include "database/analysis/analyze_definitions.h"
#include "database/datasets/dataset_analyzing.h"
#include "database/datasets/dataset_to_database.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/settings/zones.h"
#include "model/dataset/dataset.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace qel::test {
namespace {

// Ids the store writes back into the totals row; the totals test expects them in DTS_ID, ANL_ID,
// EXR_ID, PRT_ID, GRP_ID and PLR_ROLE.
constexpr int32_t kStoreDtsID = 7;
constexpr int32_t kStoreAnalysis = 11;
constexpr int32_t kStoreGame = 3;
constexpr int32_t kStorePart = 2;
constexpr int32_t kStoreGroup = 5;
constexpr int32_t kStoreRole = 4;
// The nine detail tables that StoredRows adds to TP_ANALYZED and that the rollback test empties; a
// row left in any of them after a failed store fails the test.
const char* const kStoreDetailTables[] = {"TP_ANAL_BINS",    "TP_ANAL_FATIGUE", "TP_ANAL_GAMESPEED",
                                          "TP_ANAL_HEATMAP", "TP_ANAL_SPRINTS", "TP_ANAL_ACCEL",
                                          "TP_ANAL_DECEL",   "TP_ANAL_IHA",     "TP_ANAL_IHS"};

// The athlete (transponder 7) has a role in the store's group only.
class StoreContext : public FakeCalculationContext {
public:
    // Gives role 4 only for group 5 with transponder 7, and 0 for every other pair, so PLR_ROLE
    // and the threaded copies show 4 only when the calculation asks with the store's own group id.
    int32_t MemberRole(int32_t aGroupID, int32_t aTPid) const override {
        return aGroupID == kStoreGroup && aTPid == 7 ? kStoreRole : 0;
    }
};

// Replaces a zone table with one zone per {min, max, weight} row of aTable; ids count from 0 in
// row order, so the first row becomes zone 0, named "zone 0".
void SetStoreZones(TqelZones& aZones, std::initializer_list<std::array<double, 3>> aTable) {
    aZones.Clear();
    int32_t id = 0;
    for (const auto& [min, max, weight] : aTable) {
        aZones.AddZone(id, min, max, weight, QStringLiteral("zone %1").arg(id), 0x10 + id, true);
        ++id;
    }
}

// Ten minutes of jogging with a sprint at the end of every minute, accelerating and braking every
// 6 s, the heart rate climbing; every analysis a soccer dataset runs records something. Stepped
// once for all tests, at 100 ms.
struct StoredAthlete {
    // Declared before calc, which gets pointers to these three, so they are built before it and
    // destroyed after it.
    ScriptedTransponder transponder;
    StoreContext context;
    TqeldbAnalyzeDef definition{nullptr};
    std::unique_ptr<TqelCalculation> calc;

    // Speed in m/s for t in ms, repeating each minute: a jog of 3 + sin(t/5000), between 2 and 4,
    // for 50 s; a 2 s ramp at 2.5 m/s² up to 8; 4 s at 8; a 2 s brake back to 3; then 2 s at 3.
    // For t = 51000 the phase is 51000, so the speed is 3 + 2.5 × 1000 / 1000 = 5.5.
    static double SpeedAt(int32_t t) {
        const int32_t phase = t % 60000;
        if (phase < 50000) {
            return 3 + std::sin(t / 5000.0);
        }
        if (phase < 52000) {
            return 3 + 2.5 * (phase - 50000) / 1000.0;
        }
        if (phase < 56000) {
            return 8;
        }
        return phase < 58000 ? 8 - 2.5 * (phase - 56000) / 1000.0 : 3;
    }

    // Fills every zone table and threshold, scripts the transponder, and only then builds calc,
    // initialises it and runs the whole span.
    StoredAthlete() {
        SetStoreZones(definition.SpeedZonesAbsolute(),
                      {{0, 2, 1}, {2, 4, 2}, {4, 7, 3}, {7, 12, 4}});
        SetStoreZones(definition.SpeedZonesRelative(), {{0, 50, 1}, {50, 110, 2}});
        SetStoreZones(definition.AccelZonesAbsolute(), {{0, 1, 1}, {1, 2, 2}, {2, 10, 3}});
        SetStoreZones(definition.AccelZonesRelative(), {{0, 50, 1}, {50, 110, 2}});
        SetStoreZones(definition.DecelZonesAbsolute(), {{0, 1, 1}, {1, 2, 3}, {2, 10, 5}});
        SetStoreZones(definition.DecelZonesRelative(), {{0, 50, 1}, {50, 110, 2}});
        SetStoreZones(definition.PowerZonesAbsolute(), {{0, 10, 1}, {10, 20, 2}, {20, 200, 3}});
        SetStoreZones(definition.PowerZonesRelative(), {{0, 50, 1}, {50, 110, 2}});
        SetStoreZones(definition.HeartbeatZonesAbsolute(),
                      {{30, 130, 1}, {130, 150, 2}, {150, 220, 3}});
        SetStoreZones(definition.HeartbeatZonesRelative(), {{0, 70, 1}, {70, 80, 2}, {80, 110, 3}});
        definition.setID(kStoreAnalysis);
        definition.setSplitAccelAndDecel(true);
        // Each sprint is above 6 m/s from phase 51200 (3 + 2.5 × 1.2) to 56800 (8 − 2.5 × 0.8),
        // which is 5600 ms and well over the 1000 ms minimum. The 5 m/s HID threshold is first
        // passed at phase 50800.
        definition.setSprintMinSprintSpeed(6);
        definition.setSprintMinHIDSpeed(5);
        definition.setSprintMinSprintTimeMS(1000);
        // Above the jog's top speed: each sprint is an effort of its own.
        definition.setSprintMaxStandSpeed(4.5);
        definition.setSprintMaxValidSpeed(12);
        definition.setSprintMaxValidAccel(10);
        // Outside the sprints the acceleration is 1.6 sin(2πt/6000). It stays above 1 m/s² for
        // about 1.7 s of each 6 s cycle, while the sine exceeds 0.625, and below −1 for as long on
        // the other half. Both outlast the 300 ms minimum, which gives the many efforts the totals
        // test asserts.
        definition.setAccelMinSpeed(1);
        definition.setAccelminAccel(1);
        definition.setAccelMinTimeMS(300);
        definition.setAccelMaxValidAcc(10);
        // Only the sprint ramps, at 2.5 m/s² and passing 5 m/s, reach both HML thresholds; the jog
        // never goes above 4 m/s.
        definition.setHMLDistMinSpeed(5);
        definition.setHMLDistMinAccel(2);
        // The heat map is calculated, yet the totals test asserts it has metadata and no picture;
        // that test sets a picture by hand to get a TP_ANAL_HEATMAP row.
        definition.setHeatmapDoCalc(true);
        definition.setHeatmapResolution(hmrSmall);
        definition.setMIPDoCalc(true);
        // Every position counts as on the field.
        transponder.OnField = [](const RqelCalculatedPosition&) { return true; };
        // An ellipse of 20 m by 15 m around the origin, one lap every 2π × 8 s (about 50 s), so
        // the covered area reaches about ±20 m in x and ±15 m in y.
        transponder.Position = [](int32_t t) {
            RqelCalculatedPosition pos;
            pos.XinM = 20 * std::cos(t / 8000.0);
            pos.YinM = 15 * std::sin(t / 8000.0);
            return pos;
        };
        // The second argument is ignored; the speed depends on time alone.
        transponder.Speed = [](int32_t t, int32_t) { return SpeedAt(t); };
        // Acceleration in m/s² that matches the ramps of SpeedAt at +2.5 and −2.5; otherwise it is
        // a 6 s sine of amplitude 1.6, independent of the jog's speed curve.
        transponder.Acceleration = [](int32_t t) {
            const int32_t phase = t % 60000;
            if (phase >= 50000 && phase < 52000) {
                return 2.5;
            }
            if (phase >= 56000 && phase < 58000) {
                return -2.5;
            }
            return 1.6 * std::sin(2 * std::numbers::pi * t / 6000.0);
        };
        // The heart rate climbs linearly from 110 at t = 0 to 160 at 600000 ms, with a ±15 swing
        // of period 2π × 20 s. At t = 300000 this gives 135 + 15 sin(15), about 145.
        transponder.Heartbeat = [](int32_t t) {
            return 110 + 50 * t / 600000.0 + 15 * std::sin(t / 20000.0);
        };
        calc =
            std::make_unique<TqelCalculation>(&transponder, &definition, nullptr, false, &context);
        // Covers 0 to 600000 ms and passes the dataset, game, part and group ids the totals row
        // must carry; group 5 is what makes StoreContext report role 4.
        calc->Init(&definition, {}, 0, 600000, kStoreDtsID, kStoreGame, {}, kStorePart, {},
                   kStoreGroup, {}, nullptr);
        // Steps the whole span at 100 ms. The outcome is kept in ok because a constructor cannot
        // fail a test; SetUp asserts it instead.
        ok = calc->Execute(100);
    }
    bool ok = false;
};

// Built on the first call and kept until the program ends, so the ten-minute calculation runs once
// for all tests. Tests that need changed results copy them into FixedResults; the totals test only
// sets a heat-map picture on calc and clears it again.
StoredAthlete& Athlete() {
    static StoredAthlete athlete;
    return athlete;
}

// Fixed results, changed by a test where the calculation cannot be made to give them.
class FixedResults : public AnalysisResultSource {
public:
    // Copies the source's results once; whatever a test then changes in Results is what every
    // store of this object writes.
    explicit FixedResults(const AnalysisResultSource& aSource) { aSource.CopyResults(Results); }
    // Hands out the whole stored copy on each call, so repeated stores of one object see identical
    // data.
    void CopyResults(AnalysisResults& aResults) const override { aResults = Results; }
    AnalysisResults Results;
};

// Each test gets the SQLite file database of SqliteFileTest, with its query helpers, statement
// hook and refusal helper, and reads the shared athlete through Calc.
class CalculationStore : public SqliteFileTest {
protected:
    // Points the crash log at the test's own folder; TearDown clears the name again, so no later
    // test writes there.
    void SetUp() override {
        SqliteFileTest::SetUp();
        CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
        ASSERT_TRUE(Athlete().ok);
    }
    void TearDown() override { CrashReporter::SetLogFileName(QString()); }

    TqelCalculation& Calc() { return *Athlete().calc; }
    // Returns what AddAnalyzed returns: 0 after a full store, otherwise the number of the step
    // that failed, as the failure tests expect.
    int32_t Store(const AnalysisResultSource& aSource) {
        return TqelDatasetToDatabase::AddAnalyzed(database.get(), aSource);
    }
    // Counts the rows of aTable that match aCondition; the default 1=1 counts all of them.
    int Count(const QString& aTable, const QString& aCondition = QStringLiteral("1=1")) {
        return Rows(QStringLiteral("select count(*) from %1 where %2").arg(aTable, aCondition))
            .value(0)
            .toInt();
    }
    // Rows in TP_ANALYZED plus all nine detail tables; the failure tests require 0 after every
    // failed store.
    int StoredRows() {
        int rows = Count(QStringLiteral("TP_ANALYZED"));
        for (const char* table : kStoreDetailTables) {
            rows += Count(QString::fromLatin1(table));
        }
        return rows;
    }
    // Every column of every row as a number (NULL as 0).
    QList<QList<double>> Numbers(const QString& aSql) {
        // Reads each field with AsFloat, one inner list per row in the order the query returns
        // them, so each caller's order by clause fixes the row order.
        TqelQuery query(database->Connection());
        query.setText(aSql);
        query.Open();
        QList<QList<double>> rows;
        for (; !query.Eof(); query.Next()) {
            QList<double> values;
            for (int i = 0; i < query.FieldCount(); ++i) {
                values << query.Fields(i)->AsFloat();
            }
            rows << values;
        }
        return rows;
    }
    static void ExpectRows(const QList<QList<double>>& anActual,
                           const QList<QList<double>>& anExpected) {
        // Sizes are checked first so the loops never index past either list. Each value may then
        // differ by 1e-9 of its size, and at least by 1e-9; an expected 2500000 allows 0.0025.
        ASSERT_EQ(anActual.size(), anExpected.size());
        for (qsizetype row = 0; row < anActual.size(); ++row) {
            ASSERT_EQ(anActual[row].size(), anExpected[row].size()) << "row " << row;
            for (qsizetype column = 0; column < anActual[row].size(); ++column) {
                const double expected = anExpected[row][column];
                EXPECT_NEAR(anActual[row][column], expected,
                            1e-9 * std::max(1.0, std::abs(expected)))
                    << "row " << row << " column " << column;
            }
        }
    }
    // The rows of one bin kind: zone, distance, time, count, index value and percentage.
    QList<QList<double>> Bins(TqelBinKind aKind) {
        // Selects the six bin columns of one kind, ordered by zone, in the order ZoneBinRow builds
        // them.
        return Numbers(QStringLiteral("select BZ_ID, TAB_DISTANCE_MM, TAB_TIME_MS, TAB_COUNT, "
                                      "TAB_INDEX_VALUE, TAB_INDEX_PERC from TP_ANAL_BINS where "
                                      "BK_ID = %1 order by BZ_ID")
                           .arg(int(aKind)));
    }
    // Index value = minutes × weight, the share of anIndex in whole percent.
    template <class Bin>
    static QList<double> ZoneBinRow(int aZone, const Bin& aBin, double anIndex) {
        // Example: 120000 ms in a zone of weight 3 gives 2 × 3 = 6; with an index of 24 the share
        // is 6 × 100 / 24 = 25.
        const double value = aBin.CumTimeInMS / 60000.0 * aBin.Weight;
        return {double(aZone),
                double(Round(aBin.CumDistInMM)),
                double(aBin.CumTimeInMS),
                double(aBin.Count),
                RoundTo2Decimals(value),
                double(Round(value * 100 / anIndex))};
    }
};

// Stores the shared calculation and compares every stored total and detail row with the
// calculation's own accessors, rounded as the expected rows round them.
TEST_F(CalculationStore, StoresTheTotalsAndEveryDetailOfTheAnalysis) {
    TqelCalculation& calc = Calc();
    const TqelSpeedInfo& speed = *calc.SpeedInfo();
    const TqelHeartInfo& heart = *calc.HeartInfo();
    TqelAccelInfo& bins = *calc.AccelInfo();
    const TqelSprints& sprints = *calc.SprintAct();
    TqelAccelActivity& efforts = *calc.AccelAct();
    const TqelEnergyConsumption& energy = *calc.Energy();
    const TqelCovertArea& area = *calc.CovertArea();
    const TqelMIPInfo& mip = *calc.GameSpeedInfo();
    // The script gives every kind of row.
    ASSERT_GT(sprints.SprintCount(), 1);
    ASSERT_GT(efforts.AccelerationCount(), 25);
    ASSERT_GT(efforts.DecelerationCount(), 25);
    // Follows from setSplitAccelAndDecel(true), so deceleration bins are stored as a kind of their
    // own.
    ASSERT_TRUE(bins.SplitDecelBins());
    ASSERT_GT(speed.FatigueCount(), 1);
    ASSERT_GT(mip.GameSpeedResultDistance().GetValues(0), 0);
    ASSERT_FALSE(calc.Heatmap()->HasPicture());
    ASSERT_FALSE(calc.Heatmap()->MetaData().isEmpty());

    QStringList sent;
    // The hook sees each SQL statement before it runs; the simplified copies are kept so the
    // inserts per table can be counted later.
    beforeStatement = [&](const QString& aSql) { sent << aSql.simplified(); };
    ASSERT_EQ(Store(calc), 0);
    beforeStatement = nullptr;

    // Column names in the same order as the expected values below; the size check after both lists
    // keeps them paired.
    const QStringList totals = {"DTS_ID",
                                "ANL_ID",
                                "EXR_ID",
                                "PRT_ID",
                                "TP_ID",
                                "GRP_ID",
                                "PLR_ROLE",
                                "TA_DISTANCE_MM",
                                "TA_DIST_POSS_MM",
                                "TA_TOTALTIME_MS",
                                "TA_HB_TIME_MS",
                                "TA_HI_HB_TIME_MS",
                                "TA_HR_INDEX",
                                "TA_HB_0MIN",
                                "TA_HB_1MIN",
                                "TA_HB_2MIN",
                                "TA_HR_1MIN",
                                "TA_HR_2MIN",
                                "TA_HB_AVG",
                                "TA_HB_MAX",
                                "TA_SPEED_INDEX",
                                "TA_SPEED_AVG",
                                "TA_SPEED_MAX",
                                "TA_ACCEL_INDEX",
                                "TA_ACCEL_MAX",
                                "TA_DECEL_INDEX",
                                "TA_DECEL_MAX",
                                "TA_BL_INDEX",
                                "TA_ETL_INDEX",
                                "TA_SPEED_FIFA",
                                "TA_TP_ERROR",
                                "TA_HR_ERROR",
                                "TA_COVERT_AREA",
                                "TA_AREA_LEFT_UP_X",
                                "TA_AREA_LEFT_UP_Y",
                                "TA_AREA_RIGHT_LOWER_X",
                                "TA_AREA_RIGHT_LOWER_Y",
                                "TA_SPRINT_COUNT",
                                "TA_SPRINT_MAX_SPEED",
                                "TA_SPRINT_AVG_MAX_SPEED",
                                "TA_SPRINT_AVG_MAX_ACC",
                                "TA_SPRINT_INDEX_SUM",
                                "TA_SPRINT_INDEX_AVG",
                                "TA_SPRINT_HID_MM",
                                "TA_SPRINT_HID_POSS_MM",
                                "TA_ACCEL_COUNT",
                                "TA_ACCEL_MAX_ACC",
                                "TA_ACCEL_AVG_MAX_ACC",
                                "TA_ACTION_INDEX",
                                "TA_DECEL_COUNT",
                                "TA_DECEL_MAX_ACC",
                                "TA_DECEL_AVG_MAX_ACC",
                                "TA_POWER_W_KG",
                                "TA_ENERGY_J",
                                "TA_P_MECH_ACCEL",
                                "TA_P_MECH_DECEL",
                                "TA_HML_DIST_IN_MM",
                                "TA_AVI_LEFT",
                                "TA_AVI_RIGHT",
                                "TA_AVI_TOTAL"};
    // TA_AVI_TOTAL is expected to be the sum of the left and right values.
    const double aviLeft = calc.AngularVelocity()->ValueLeft();
    const double aviRight = calc.AngularVelocity()->ValueRight();
    // The 0 entries stand for TA_BL_INDEX, TA_TP_ERROR, TA_HR_ERROR and TA_ACTION_INDEX. The
    // left-upper corner pairs the smallest x with the largest y, and the right-lower corner the
    // largest x with the smallest y.
    const QList<double> expected = {kStoreDtsID,
                                    kStoreAnalysis,
                                    kStoreGame,
                                    kStorePart,
                                    7,
                                    kStoreGroup,
                                    kStoreRole,
                                    double(Round(speed.DistanceInMM())),
                                    double(calc.DistanceInfo()->DistancePossessionMM()),
                                    double(speed.TotalTimeInMS()),
                                    double(heart.TotalTimeInMS()),
                                    double(heart.HITimeInMS()),
                                    RoundTo2Decimals(heart.Index()),
                                    double(heart.HBEndPart()),
                                    double(heart.HBEnd1Min()),
                                    double(heart.HBEnd2Min()),
                                    double(heart.HR1Min()),
                                    double(heart.HR2Min()),
                                    double(Round(heart.Average())),
                                    double(heart.MaxHB()),
                                    RoundTo2Decimals(speed.Index()),
                                    RoundTo2Decimals(speed.AvgSpeed()),
                                    RoundTo2Decimals(speed.MaxSpeed()),
                                    RoundTo2Decimals(bins.AccelIndex()),
                                    RoundTo2Decimals(bins.MaxAccel()),
                                    RoundTo2Decimals(bins.DecelIndex()),
                                    RoundTo2Decimals(bins.MaxDecel()),
                                    0,
                                    double(Round(double(calc.ETLInfo()->TotalValue()))),
                                    RoundTo2Decimals(speed.MaxFifaSpeed()),
                                    0,
                                    0,
                                    double(Round(area.SquareMeters())),
                                    double(area.MinXPosInMM()),
                                    double(area.MaxYPosInMM()),
                                    double(area.MaxXPosInMM()),
                                    double(area.MinYPosInMM()),
                                    double(sprints.SprintCount()),
                                    sprints.MaxSpeed(),
                                    sprints.AvgMaxSpeed(),
                                    sprints.AvgMaxAccel(),
                                    sprints.SprintIndexSum(),
                                    sprints.SprintIndexAvg(),
                                    double(Round(sprints.HIDistance())),
                                    double(Round(sprints.HIDPossession())),
                                    double(efforts.AccelerationCount()),
                                    efforts.MaxAcceleration(),
                                    efforts.AvgMaxAccel(),
                                    0,
                                    double(efforts.DecelerationCount()),
                                    efforts.MaxDeceleration(),
                                    efforts.AvgMaxDecel(),
                                    energy.PowerWkg(),
                                    double(energy.EnergyInJ()),
                                    double(calc.MechanicalPower()->TotalValueAccel()),
                                    double(calc.MechanicalPower()->TotalValueDecel()),
                                    double(Round(calc.HMLDistance()->TotalDistanceInM() * 1000)),
                                    aviLeft,
                                    aviRight,
                                    aviLeft + aviRight};
    ASSERT_EQ(totals.size(), expected.size());
    const QList<QList<double>> stored =
        Numbers(QStringLiteral("select %1 from TP_ANALYZED").arg(totals.join(u',')));
    // So far exactly one analysis has been stored in this test.
    ASSERT_EQ(stored.size(), 1);
    for (qsizetype i = 0; i < totals.size(); ++i) {
        EXPECT_NEAR(stored[0][i], expected[i], 1e-9 * std::max(1.0, std::abs(expected[i])))
            << totals[i].toStdString();
    }
    // The single stored TA_ID must equal the newest key of this counter, so the row took the key
    // the counter handed out.
    const int32_t taID = LastKey(QStringLiteral("TP_ANALAYZED"));
    EXPECT_EQ(Rows(QStringLiteral("select TA_ID from TP_ANALYZED")),
              QStringList{QString::number(taID)});

    // The bins of every kind, each relative to its own index.
    QList<QList<double>> speedRows;
    // ZoneBinRow gets the loop index as the zone, so BZ_ID must equal each bin's position, counted
    // from 0.
    for (int32_t i = 0; i < speed.BinCount(); ++i) {
        speedRows << ZoneBinRow(i, speed.GetSpeedBin(i), speed.Index());
    }
    ExpectRows(Bins(binSpeed), speedRows);
    QList<QList<double>> heartRows;
    for (int32_t i = 0; i < heart.BinCount(); ++i) {
        heartRows << ZoneBinRow(i, heart.GetBin(i), heart.Index());
    }
    ExpectRows(Bins(binHeartbeat), heartRows);
    QList<QList<double>> accelRows;
    for (int32_t i = 0; i < bins.AccelBinCount(); ++i) {
        accelRows << ZoneBinRow(i, bins.GetAccelBin(i), bins.AccelIndex());
    }
    ExpectRows(Bins(binAcceleration), accelRows);
    QList<QList<double>> decelRows;
    for (int32_t i = 0; i < bins.DecelBinCount(); ++i) {
        decelRows << ZoneBinRow(i, bins.GetDecelBin(i), bins.DecelIndex());
    }
    ExpectRows(Bins(binDeceleration), decelRows);
    // Power: energy in J/kg over 1000, time share of the energy result's time.
    QList<QList<double>> powerRows;
    // Example: a bin of 250000 J/kg over 90000 ms, against 600000 ms of energy time, gives an
    // index value of 250 and a share of 15.
    for (int32_t i = 0; i < energy.PowerBinCount(); ++i) {
        const RPowerBin& bin = *energy.GetPowerBin(i);
        powerRows << QList<double>{double(i),
                                   double(Round(bin.CumDistanceInMM)),
                                   double(bin.CumTimeInMS),
                                   double(bin.Count),
                                   RoundTo2Decimals(bin.CumEnergyInJ_kg / 1000),
                                   double(Round(bin.CumTimeInMS * 100.0 / energy.TotalTimeInMS()))};
    }
    ExpectRows(Bins(binPower), powerRows);
    // Each of the five kinds must store more than one zone, so no kind can pass the comparisons
    // above by matching an empty list.
    for (TqelBinKind kind : {binSpeed, binHeartbeat, binAcceleration, binDeceleration, binPower}) {
        EXPECT_GT(Bins(kind).size(), 1) << int(kind);
    }

    QList<QList<double>> fatigueRows;
    // Fatigue rows are keyed by their time zone from 0, with duration, distance and the index
    // rounded to two decimals.
    for (int32_t i = 0; i < speed.FatigueCount(); ++i) {
        fatigueRows << QList<double>{double(i), double(speed.FatigueTimeInMS(i)),
                                     double(speed.FatigueDistanceInMM(i)),
                                     RoundTo2Decimals(speed.FatigueIndex(i))};
    }
    ExpectRows(Numbers(QStringLiteral("select TAF_TIME_ZONE, TAF_DURATION_MS, TAF_DISTANCE_MM, "
                                      "TAF_SPEED_INDEX from TP_ANAL_FATIGUE order by "
                                      "TAF_TIME_ZONE")),
               fatigueRows);

    // Sprints from 0, the direction in whole degrees and as its sector's text.
    QList<QList<double>> sprintRows;
    QStringList directions;
    // Distances in mm become metres without rounding, and the direction in radians becomes whole
    // degrees: 1.2 rad is 68.75°, stored as 69.
    for (int32_t i = 0; i < sprints.SprintCount(); ++i) {
        const RSprintBin& s = sprints.GetSprint(i);
        sprintRows << QList<double>{double(i),
                                    double(s.StartTimeInMS),
                                    double(s.EndTimeInMS),
                                    double(s.EndTimeInMS - s.StartTimeInMS),
                                    s.SprintDistanceInMM / 1000,
                                    s.HIDDistanceInMM / 1000,
                                    s.MaxSpeedMS,
                                    double(Round(s.DirectionRAD * 180 / std::numbers::pi))};
        directions << s.DirectionText();
    }
    ExpectRows(Numbers(QStringLiteral("select TAS_NR, TAS_BEGIN_IN_MS, TAS_END_IN_MS, "
                                      "TAS_DURATION_IN_MS, TAS_DISTANCE_IN_M, TAS_HID_IN_M, "
                                      "TAS_MAX_SPEED_IN_MS, TAS_DIRECTION_DEG from "
                                      "TP_ANAL_SPRINTS order by TAS_NR")),
               sprintRows);
    // The direction texts are compared as strings, one per sprint in TAS_NR order.
    EXPECT_EQ(Rows(QStringLiteral("select TAS_DIRECTION_TXT from TP_ANAL_SPRINTS order by TAS_NR")),
              directions);

    // Accelerations and decelerations from 0, sent 25 rows to a statement.
    for (bool deceleration : {false, true}) {
        // The same checks run for both tables, which differ only in name and in the column prefix
        // TAA_ or TAD_.
        const int32_t count =
            deceleration ? efforts.DecelerationCount() : efforts.AccelerationCount();
        QList<QList<double>> effortRows;
        for (int32_t i = 0; i < count; ++i) {
            const RqelAcceleration& e =
                deceleration ? efforts.GetDeceleration(i) : efforts.GetAcceleration(i);
            effortRows << QList<double>{double(i),
                                        double(e.StartTimeInMS),
                                        double(e.EndTimeInMS),
                                        double(e.DurationInMS()),
                                        StatementFloat(e.DistanceInMM / 1000),
                                        StatementFloat(e.MaxAcceleration)};
        }
        const QString table =
            deceleration ? QStringLiteral("TP_ANAL_DECEL") : QStringLiteral("TP_ANAL_ACCEL");
        const QString p = deceleration ? QStringLiteral("TAD_") : QStringLiteral("TAA_");
        ExpectRows(Numbers(QStringLiteral("select %2NR, %2BEGIN_IN_MS, %2END_IN_MS, "
                                          "%2DURATION_IN_MS, %2DISTANCE_IN_M, "
                                          "%2MAX_ACCEL_IN_MSS from %1 order by %2NR")
                               .arg(table, p)),
                   effortRows);
        // Rows go 25 to a statement, so count efforts need (count + 24) / 25 inserts, rounded up:
        // 53 efforts need 3 inserts, and 50 need 2.
        EXPECT_EQ(
            sent.filter(QRegularExpression(QStringLiteral("^insert into %1 ").arg(table))).size(),
            (count + 24) / 25);
    }

    // Game speed by distance, high-intensity distance and heart rate.
    const TqelGameSpeedValues* const sets[] = {
        &mip.GameSpeedResultDistance(), &mip.GameSpeedResultHID(), &mip.GameSpeedResultHeartbeat()};
    QList<QList<double>> speedSets;
    // Type 1 is the distance set, 2 the high-intensity distance set and 3 the heart-rate set;
    // values 0 and 9 land in TGS_5_SEC and TGS_10_MIN.
    for (int type = 1; type <= 3; ++type) {
        const TqelGameSpeedValues& set = *sets[type - 1];
        speedSets << QList<double>{double(type), set.PeakOutput(), set.Stamina(), set.GetValues(0),
                                   set.GetValues(9)};
    }
    ExpectRows(Numbers(QStringLiteral("select TGS_TYPE, TGS_PEAKOUTPUT_PERC, TGS_STAMINA_PERC, "
                                      "TGS_5_SEC, TGS_10_MIN from TP_ANAL_GAMESPEED order by "
                                      "TGS_TYPE")),
               speedSets);
    // Nothing draws the picture: no heat-map row, and no ice-hockey rows on a soccer dataset.
    EXPECT_EQ(Count(QStringLiteral("TP_ANAL_HEATMAP")), 0);
    // The ice-hockey tables stay empty for this soccer dataset.
    EXPECT_EQ(Count(QStringLiteral("TP_ANAL_IHA")) + Count(QStringLiteral("TP_ANAL_IHS")), 0);

    // With a picture the analysis has its one heat-map row.
    const QByteArray picture("\x89PNG\r\n\x1a\n picture", 17);
    // The picture is set only for the second store and cleared right after, so the shared
    // calculation has no picture again for later tests.
    calc.Heatmap()->setPictureForTest(picture);
    const int32_t stored2 = Store(calc);
    calc.Heatmap()->setPictureForTest({});
    ASSERT_EQ(stored2, 0);
    TqelQuery heatmap(database->Connection());
    heatmap.setText(QStringLiteral("select * from TP_ANAL_HEATMAP"));
    heatmap.Open();
    ASSERT_FALSE(heatmap.Eof());
    // The second store took the key after taID, and only that store has a heat-map row.
    EXPECT_EQ(heatmap.GetFieldAsInteger(QStringLiteral("TA_ID")), taID + 1);
    EXPECT_EQ(heatmap.FieldByName(QStringLiteral("TAH_IMAGE"))->AsBytes(), picture);
    // The column keeps the first 4000 characters of the metadata.
    const QString metaData = heatmap.FieldByName(QStringLiteral("TAH_META_DATA"))->AsString();
    EXPECT_EQ(metaData, calc.Heatmap()->MetaData().left(4000));
    // There must be no second row: only the store with a picture writes one.
    heatmap.Next();
    EXPECT_TRUE(heatmap.Eof());
}

// Removing calcSprintAct zeroes all eight sprint totals and writes no sprint rows. The store still
// sends exactly one delete for TP_ANAL_SPRINTS, and other detail tables such as the accelerations
// are still filled.
TEST_F(CalculationStore, WithoutTheSprintKindTheSprintValuesAre0AndTheSprintRowsStillCleared) {
    FixedResults results(Calc());
    // The copied results do hold sprints, so only the excluded type can leave the table empty.
    ASSERT_FALSE(results.Results.Sprints.empty());
    results.Results.CalculationTypes.exclude(calcSprintAct);
    QStringList sent;
    beforeStatement = [&](const QString& aSql) { sent << aSql.simplified(); };
    ASSERT_EQ(Store(results), 0);
    beforeStatement = nullptr;
    ExpectRows(Numbers(QStringLiteral("select TA_SPRINT_COUNT, TA_SPRINT_MAX_SPEED, "
                                      "TA_SPRINT_AVG_MAX_SPEED, TA_SPRINT_AVG_MAX_ACC, "
                                      "TA_SPRINT_INDEX_SUM, TA_SPRINT_INDEX_AVG, "
                                      "TA_SPRINT_HID_MM, TA_SPRINT_HID_POSS_MM from TP_ANALYZED")),
               {{0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(Count(QStringLiteral("TP_ANAL_SPRINTS")), 0);
    EXPECT_EQ(sent.filter(QStringLiteral("delete from TP_ANAL_SPRINTS")).size(), 1);
    EXPECT_GT(Count(QStringLiteral("TP_ANAL_ACCEL")), 0);
}

// Each index in the loop rounds to 0: bins of kind 1 and fatigue rows are not written, while bins
// of kind 2 still are. Then 0.5001, which rounds to 1, brings all speed bins back.
TEST_F(CalculationStore, ASpeedIndexRoundingTo0WritesNoSpeedBinsNorFatigueRows) {
    FixedResults results(Calc());
    for (double index : {0.49, -0.5, 0.0}) {
        SCOPED_TRACE(index);
        results.Results.SpeedIndex = index;
        ASSERT_EQ(Store(results), 0);
        EXPECT_EQ(Count(QStringLiteral("TP_ANAL_BINS"), QStringLiteral("BK_ID = 1")), 0);
        EXPECT_EQ(Count(QStringLiteral("TP_ANAL_FATIGUE")), 0);
        EXPECT_GT(Count(QStringLiteral("TP_ANAL_BINS"), QStringLiteral("BK_ID = 2")), 0);
    }
    // A small index that still rounds to 1: the bins are there, their shares of it large.
    results.Results.SpeedIndex = 0.5001;
    ASSERT_EQ(Store(results), 0);
    // With the index rounding to 1 again, one row per speed bin is written.
    EXPECT_EQ(Count(QStringLiteral("TP_ANAL_BINS"), QStringLiteral("BK_ID = 1")),
              int(results.Results.SpeedBins.size()));
}

// Calls SaveGameSpeedToDatabase directly with hand-made sets under TA_IDs 40 and 41. Each type
// takes the peak of its own set, and once GameSpeedHID is reset, analysis 41 gets only types 1 and
// 3.
TEST_F(CalculationStore, GameSpeedTypesComeFromTheirOwnResultsAndAMissingOneIsSkipped) {
    AnalysisResults results;
    TqelGameSpeedValues distance;
    distance.setPeakOutput(11);
    TqelGameSpeedValues hid;
    hid.setPeakOutput(22);
    TqelGameSpeedValues heartRate;
    heartRate.setPeakOutput(33);
    results.GameSpeedDistance = distance;
    results.GameSpeedHID = hid;
    results.GameSpeedHeartRate = heartRate;
    // Ties the game-speed rows to dataset 7 and analysis 11.
    TqeldbDatasetAnalyzing analyzing(database.get(), kStoreDtsID, kStoreAnalysis);
    TqelDatasetToDatabase::SaveGameSpeedToDatabase(analyzing, 40, results);
    results.GameSpeedHID.reset();
    TqelDatasetToDatabase::SaveGameSpeedToDatabase(analyzing, 41, results);
    ExpectRows(Numbers(QStringLiteral("select TA_ID, TGS_TYPE, TGS_PEAKOUTPUT_PERC from "
                                      "TP_ANAL_GAMESPEED order by TA_ID, TGS_TYPE")),
               {{40, 1, 11}, {40, 2, 22}, {40, 3, 33}, {41, 1, 11}, {41, 3, 33}});
}

// The first call inserts the one ANALYZES row with a date. After the date is nulled, the second
// call must update that same row rather than add another, and write a date again.
TEST_F(CalculationStore, InitAnalyzingInsertsAndThenUpdatesTheOneAnalysisDate) {
    TqelDatasetToDatabase::InitAnalyzing(database.get(), kStoreDtsID, kStoreAnalysis);
    const QStringList first =
        Rows(QStringLiteral("select DTS_ID, ANL_ID, ANL_ANALYZE_DATE from ANALYZES"));
    ASSERT_EQ(first.size(), 1);
    // Rows renders a row's columns separated by spaces, so the row starts with "7 11 " followed by
    // the date.
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("7 11 ")));
    Exec(QStringLiteral("update ANALYZES set ANL_ANALYZE_DATE = null"));
    TqelDatasetToDatabase::InitAnalyzing(database.get(), kStoreDtsID, kStoreAnalysis);
    const QStringList second =
        Rows(QStringLiteral("select DTS_ID, ANL_ID, ANL_ANALYZE_DATE from ANALYZES"));
    ASSERT_EQ(second.size(), 1);
    // With the date still null the row would read "7 11 -".
    EXPECT_NE(second[0], QStringLiteral("7 11 -"));
}

// A refused insert into TP_ANALYZED makes Store return 3, the step of that insert. It files one
// crash report and leaves no rows, no open transaction and the key counter at 0.
TEST_F(CalculationStore, AFailedAnalysisRowReturnsStep3AndStoresNothing) {
    const int64_t reports = CrashReporter::ReportCount();
    RefuseInsertInto(QStringLiteral("TP_ANALYZED"), 1);
    EXPECT_EQ(Store(Calc()), 3);
    beforeStatement = nullptr;
    EXPECT_EQ(CrashReporter::ReportCount(), reports + 1);
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_EQ(LastKey(QStringLiteral("TP_ANALAYZED")), 0);
    EXPECT_FALSE(database->Connection()->InTransaction());
}

// The step each statement of a store runs in, from the statements a whole store sent.
QList<int32_t> StepsOf(const QStringList& aSent, const AnalysisResults& aResults) {
    const auto size = [](const auto& aList) { return static_cast<int>(aList.size()); };
    // The bins after the efforts: power, heart rate, acceleration, deceleration.
    const int lateBins[] = {size(aResults.PowerBins), size(aResults.HeartBins),
                            size(aResults.AccelBins), size(aResults.DecelBins)};
    QList<int32_t> steps;
    // Turns true at the first statement of step 3, which is the key counter in SEQUENCES or the
    // TP_ANALYZED insert; every statement before it counts as step 1.
    bool rowAdded = false;
    // Separates bin statements sent before the efforts, counted with the fatigue rows as step 5,
    // from those sent after them, which are steps 15 to 18.
    bool effortsBegun = false;
    int lateBin = 0;
    for (const QString& sql : aSent) {
        const bool insert = sql.startsWith(QStringLiteral("insert into"));
        int32_t step = 0;
        if (sql.contains(QStringLiteral("SEQUENCES")) ||
            (insert && sql.contains(QStringLiteral("TP_ANALYZED")))) {
            rowAdded = true;
            step = 3;
        } else if (!rowAdded) {
            step = 1;
        } else if (sql.contains(QStringLiteral("TP_ANAL_HEATMAP"))) {
            step = 4;
        } else if (sql.contains(QStringLiteral("TP_ANAL_FATIGUE"))) {
            step = 5;
        } else if (sql.contains(QStringLiteral("TP_ANAL_SPRINTS"))) {
            step = 6;
        } else if (sql.contains(QStringLiteral("TP_ANAL_GAMESPEED"))) {
            step = 7;
        } else if (sql.contains(QStringLiteral("TP_ANAL_IHA"))) {
            // For each detail table the delete and the insert fall in consecutive steps; the ACCEL
            // insert and the DECEL delete share step 13.
            step = insert ? 9 : 8;
        } else if (sql.contains(QStringLiteral("TP_ANAL_IHS"))) {
            step = insert ? 11 : 10;
        } else if (sql.contains(QStringLiteral("TP_ANAL_ACCEL"))) {
            effortsBegun = true;
            step = insert ? 13 : 12;
        } else if (sql.contains(QStringLiteral("TP_ANAL_DECEL"))) {
            step = insert ? 14 : 13;
        } else if (sql.contains(QStringLiteral("TP_ANAL_BINS")) && !effortsBegun) {
            step = 5;
        } else if (sql.contains(QStringLiteral("TP_ANAL_BINS"))) {
            // lateBin counts the late bin statements, taking one statement per bin; subtracting
            // each kind's size in turn finds the kind. With sizes {3, 6, 4, 4}, lateBin 4 loses 3
            // for kind 0 and leaves 1, which is under 6, so the kind is 1 and the step 16.
            int kind = 0;
            for (int before = lateBin++; before >= lateBins[kind]; before -= lateBins[kind]) {
                ++kind;
            }
            step = 15 + kind;
        }
        // A statement that no rule matches stays at step 0, which the rollback test rejects.
        steps << step;
    }
    return steps;
}

// Records the statements of one complete store. Then, for each statement n, it reruns the store
// with the connection dropped just before statement n and expects the step StepsOf gave it, a
// closed transaction, one crash report, no rows and the key counter unchanged.
TEST_F(CalculationStore, AConnectionLostAtAnyStatementRollsTheWholeAnalysisBack) {
    // The statements of a store after the first, which also makes the key counter's row.
    ASSERT_EQ(Store(Calc()), 0);
    QStringList sent;
    beforeStatement = [&](const QString& aSql) { sent << aSql.simplified(); };
    ASSERT_EQ(Store(Calc()), 0);
    beforeStatement = nullptr;
    // The recorded store's rows are deleted so StoredRows starts at 0; the key counter keeps its
    // value, which is read below.
    Exec(QStringLiteral("delete from TP_ANALYZED"));
    for (const char* table : kStoreDetailTables) {
        Exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
    }
    FixedResults results(Calc());
    // Steps come from the same fixed results every rerun stores, so the late-bin sizes match the
    // statements.
    const QList<int32_t> steps = StepsOf(sent, results.Results);
    ASSERT_EQ(steps.indexOf(0), -1) << sent.value(steps.indexOf(0)).toStdString();
    // Each step that writes is hit.
    for (int32_t step : {1, 3, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18}) {
        EXPECT_TRUE(steps.contains(step)) << step;
    }
    ASSERT_EQ(StoredRows(), 0);
    const int32_t key = LastKey(QStringLiteral("TP_ANALAYZED"));

    for (int n = 1; n <= sent.size(); ++n) {
        SCOPED_TRACE(QStringLiteral("connection lost at statement %1: %2")
                         .arg(n)
                         .arg(sent[n - 1].left(60))
                         .toStdString());
        const int64_t reports = CrashReporter::ReportCount();
        int seen = 0;
        // Counts statements and drops the connection just before the nth runs, so statement n is
        // the first to fail.
        beforeStatement = [&](const QString&) {
            if (++seen == n) {
                database->Connection()->Disconnect();
            }
        };
        EXPECT_EQ(Store(results), steps[n - 1]);
        beforeStatement = nullptr;
        EXPECT_FALSE(database->Connection()->InTransaction());
        EXPECT_EQ(CrashReporter::ReportCount(), reports + 1);
        EXPECT_EQ(StoredRows(), 0);
        EXPECT_EQ(LastKey(QStringLiteral("TP_ANALAYZED")), key);
        // Stops at the first failing n, since later runs would start from whatever that failure
        // left behind.
        if (HasFailure()) {
            break;
        }
    }
}

// Inside a caller's transaction, a refused insert makes Store throw EDatabaseError and leave the
// transaction open. The caller's rollback then removes every row, and each failure still files one
// crash report, three in all.
TEST_F(CalculationStore, InsideTheCallersTransactionAFailureIsRaisedForItsRollback) {
    const int64_t reports = CrashReporter::ReportCount();
    for (const char* table : {"TP_ANALYZED", "TP_ANAL_SPRINTS", "TP_ANAL_DECEL"}) {
        SCOPED_TRACE(table);
        database->StartTransaction();
        RefuseInsertInto(QString::fromLatin1(table), 1);
        EXPECT_THROW(Store(Calc()), EDatabaseError);
        beforeStatement = nullptr;
        EXPECT_TRUE(database->Connection()->InTransaction());
        database->Rollback();
        EXPECT_EQ(StoredRows(), 0);
        EXPECT_EQ(LastKey(QStringLiteral("TP_ANALAYZED")), 0);
    }
    EXPECT_EQ(CrashReporter::ReportCount(), reports + 3);
}

// Runs its own ice-hockey calculation over 60000 ms at 10 ms steps, and checks that action numbers
// start at 1 while shift numbers start at 0.
TEST_F(CalculationStore, IceHockeyActionsCountFrom1AndShiftsFrom0) {
    ScriptedTransponder transponder;
    ScriptCirclingAthlete(transponder);
    FakeCalculationContext context;
    TqeldbAnalyzeDef definition(nullptr);
    SetUpIceHockeySession(context, definition);
    TqelCalculation calc(&transponder, &definition, {}, false, &context);
    calc.Init(&definition, {}, 0, 60000, kStoreDtsID, 0, {}, 0, {}, 0, {}, nullptr);
    ASSERT_TRUE(calc.Execute(10));
    const TqelIcehockeyActions& actions = *calc.IcehockeyActions();
    const TqelIcehockeyShifts& shifts = *calc.IcehockeyShifts();
    ASSERT_GT(actions.ActionCount(), 1);
    ASSERT_GT(shifts.ShiftCount(), 1);

    ASSERT_EQ(Store(calc), 0);
    QList<QList<double>> actionRows;
    for (int32_t i = 0; i < actions.ActionCount(); ++i) {
        const RIcehockeyAction& a = *actions.GetIcehockeyAction(i);
        // TAI_NR is i + 1, and the maximum-deceleration column is expected to read 0.
        actionRows << QList<double>{double(i + 1),
                                    double(a.StartTimeInMS),
                                    double(a.EndTimeInMS),
                                    double(a.DurationInMS()),
                                    a.MaxSpeedMS,
                                    a.MaxAccelerationMS2,
                                    0,
                                    a.ActionDistanceInMM / 1000,
                                    double(a.ActionCategory),
                                    double(a.OnFieldTime),
                                    double(a.EffectiveTime)};
    }
    ExpectRows(Numbers(QStringLiteral(
                   "select TAI_NR, TAI_BEGIN_IN_MS, TAI_END_IN_MS, TAI_DURATION_IN_MS, "
                   "TAI_MAX_SPEED_IN_MS, TAI_MAX_ACCEL_IN_MSS, TAI_MAX_DECEL_IN_MSS, "
                   "TAI_DISTANCE_IN_M, TAI_CATEGORY, TAI_TIME_ON_FIELD_MS, TAI_TIME_EFFECT_MS "
                   "from TP_ANAL_IHA order by TAI_NR")),
               actionRows);
    QList<QList<double>> shiftRows;
    for (int32_t i = 0; i < shifts.ShiftCount(); ++i) {
        const RIcehockeyShift& s = *shifts.GetIcehockeyShift(i);
        shiftRows << QList<double>{double(i),
                                   double(s.ShiftNumber),
                                   double(s.Direction),
                                   double(s.BeginTimeMS),
                                   double(s.EffectiveDurationInMS),
                                   double(s.AbsolutDurationInMS),
                                   double(s.GameTimeInMS)};
    }
    ExpectRows(
        Numbers(QStringLiteral("select TAS_NR, TAS_SHIFT_NR, TAS_DIRECTION, TAS_MOMENT_IN_MS, "
                               "TAS_EFFECTIVE_DURATION_IN_MS, TAS_ABSOLUTE_DURATION_IN_MS, "
                               "TAS_GAMETIME_IN_MS from TP_ANAL_IHS order by TAS_NR")),
        shiftRows);
}

// The database export copies while the cadence thread steps: each copy is one moment's.
TEST(CalculationStoreThreads, CopiesTakenWhileAnotherThreadStepsAreWhole) {
    // The shared athlete lends its transponder, definition and context to a second, one-minute
    // calculation, so the stored one is left untouched.
    StoredAthlete& athlete = Athlete();
    TqelCalculation calc(&athlete.transponder, &athlete.definition, nullptr, false,
                         &athlete.context);
    calc.Init(&athlete.definition, {}, 0, 60000, kStoreDtsID, kStoreGame, {}, kStorePart, {},
              kStoreGroup, {}, nullptr);
    std::atomic<bool> done{false};
    // Execute runs on its own thread while the main thread copies results in a loop until it ends.
    std::thread stepper([&] {
        EXPECT_TRUE(calc.Execute(10));
        done = true;
    });
    int32_t copies = 0;
    int32_t lastTime = 0;
    while (!done) {
        AnalysisResults copy;
        calc.CopyResults(copy);
        // Total time never decreases from one copy to the next, and every copy carries role 4 from
        // group 5.
        EXPECT_GE(copy.TotalTimeInMS, lastTime);
        EXPECT_EQ(copy.PlayerRole, kStoreRole);
        lastTime = copy.TotalTimeInMS;
        ++copies;
    }
    stepper.join();
    EXPECT_GT(copies, 0);
}

// Member 5 of a group has role 3 and member 6 has none. MemberRole returns the role that was set,
// and 0 for a member without one, a transponder outside the group, an unknown group id, or a
// context made from nullptr.
TEST(CalculationStoreRole, IsTheMembersRoleInTheTasksGroup) {
    TqelDataset dataset;
    // Adds transponders until the dataset holds six, before members 5 and 6 are added.
    while (dataset.TransponderCount() < 6) {
        dataset.AddTransponder(2000 + dataset.TransponderCount() + 1, nullptr, 0);
    }
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    group->NewMember(5)->setRole(3);
    group->NewMember(6);
    ModelCalculationContext context(dataset.GetTransponderByTP(5));
    EXPECT_EQ(context.MemberRole(group->ID(), 5), 3);
    EXPECT_EQ(context.MemberRole(group->ID(), 6), 0);
    EXPECT_EQ(context.MemberRole(group->ID(), 4), 0) << "no member";
    EXPECT_EQ(context.MemberRole(group->ID() + 1, 5), 0) << "no group";
    EXPECT_EQ(ModelCalculationContext(nullptr).MemberRole(group->ID(), 5), 0) << "no dataset";
}

}  // namespace
}  // namespace qel::test
