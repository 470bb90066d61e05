// Storing the analyses of 30 athletes over 4 parts (about 60,000 rows) into a new SQLite file,
// one AddAnalyzed (one transaction) after another, against plain prepared QSqlQuery INSERTs of
// the same rows and columns in one transaction. Prints rows per second and the ratio.
//
// The folder is a new temporary one unless QEL_BENCH_DIR names another (to measure a disk).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/database.h"
#include "database/datasets/analysis_results.h"
#include "database/datasets/dataset_to_database.h"

namespace {

constexpr int kAthletes = 30;
constexpr int kParts = 4;

std::unique_ptr<QTemporaryDir> benchFolder;
int fileNumber = 0;
double programRowsPerSecond = 0;
double plainRowsPerSecond = 0;

// Pre-increments the shared counter, so the first file is bench1.db, and every call, from either
// benchmark, gets a file that did not exist before. It needs benchFolder to be set, which main
// does before any benchmark runs.
QString NewFile() {
    return QDir(benchFolder->path()).filePath(QStringLiteral("bench%1.db").arg(++fileNumber));
}

// TqelDatabase::Initialize takes this provider-style string rather than a bare path, and both
// benchmarks pass their new file through it.
QString ConnectionString(const QString& aFile) {
    return QStringLiteral("Provider=SQLite;Data Source=") + aFile;
}

// About 500 rows: the totals, 23 bins, 9 fatigue windows, 60 sprints, 200 accelerations, 200
// decelerations and 3 game-speed sets.
class BenchAnalysis : public qel::AnalysisResultSource {
public:
    // Every analysis has the same contents except TransponderID and PartID, so the 120 analyses
    // differ only in athlete and part.
    BenchAnalysis(int32_t anAthlete, int32_t aPart) {
        r.AnalyseID = 1;
        r.DtsID = 1;
        r.ExerciseID = 1;
        r.PartID = aPart;
        r.GroupID = 1;
        r.TransponderID = anAthlete;
        r.CalculationTypes = {calcSpeedInfo, calcHeartInfo, calcAccelInfo, calcSprintAct,
                              calcAccelAct,  calcEnergy,    calcETLInfo};
        r.SpeedIndex = 52.5;
        r.HRIndex = 31.25;
        r.AccelIndex = 12.5;
        r.DecelIndex = 11.5;
        r.SplitDecelBins = true;
        r.DistanceInMM = 5123456;
        r.TotalTimeInMS = 1800000;
        // Five speed, five heart and five power bins, then four acceleration and four deceleration
        // bins below, make the 23 bins of the class comment.
        for (int i = 0; i < 5; ++i) {
            r.SpeedBins.push_back({1.0 + i, 100000 + i, 250000.0 + i, 10 + i});
            r.HeartBins.push_back({1.0 + i, 200000 + i, 350000.0 + i, 5 + i});
            r.PowerBins.push_back({300000 + i, 450000.0 + i, 7 + i, 12.5 + i, 16.5 + i});
        }
        for (int i = 0; i < 4; ++i) {
            r.AccelBins.push_back({1.0 + i, 50000 + i, 90000.0 + i, 30 + i});
            r.DecelBins.push_back({1.0 + i, 40000 + i, 80000.0 + i, 20 + i});
        }
        for (int i = 0; i < 9; ++i) {
            r.Fatigue.push_back({300000, 600000 + i, 7.5 + i});
        }
        // Sprints start every 30 s and last 4 s, so the 60 sprints cover 0 to 1,774,000 ms, inside
        // the 1,800,000 ms total time.
        for (int i = 0; i < 60; ++i) {
            qel::AnalysisSprint s;
            s.StartTimeInMS = i * 30000;
            s.EndTimeInMS = i * 30000 + 4000;
            s.SprintDistanceInMM = 25000 + i;
            s.HIDDistanceInMM = 30000 + i;
            s.MaxSpeedMS = 8.25;
            s.MaxAccelerationMS2 = 3.5;
            s.DirectionRAD = 0.5;
            s.DirectionText = QStringLiteral("FR");
            r.Sprints.push_back(s);
        }
        // One effort value is pushed into both lists, so the 200 accelerations and the 200
        // decelerations are identical.
        for (int i = 0; i < 200; ++i) {
            const qel::AnalysisEffort e{
                i * 9000, i * 9000 + 1500, 2.75, 6.5, 3.25, 7000, 1.5, 1, 12.5, true, 1500, 1500};
            r.Accelerations.push_back(e);
            r.Decelerations.push_back(e);
        }
        r.HasGameSpeedInfo = true;
        // The three game-speed sets are default-constructed; they count as the trailing 3 in
        // Rows() and match the three TP_ANAL_GAMESPEED rows that PlainStore writes per analysis.
        r.GameSpeedDistance.emplace();
        r.GameSpeedHID.emplace();
        r.GameSpeedHeartRate.emplace();
    }

    // AddAnalyzed receives the results through this whole-struct copy, so the copy runs inside the
    // timed loop of BM_AddAnalyzed for each of the 120 analyses.
    void CopyResults(qel::AnalysisResults& aResults) const override { aResults = r; }

    // Counts one TP_ANALYZED row, one row per list entry, and three game-speed rows: 1 +
    // (5+5+5+4+4+9+60+200+200) + 3 = 496 rows per analysis.
    int Rows() const {
        return 1 +
               static_cast<int>(r.SpeedBins.size() + r.HeartBins.size() + r.PowerBins.size() +
                                r.AccelBins.size() + r.DecelBins.size() + r.Fatigue.size() +
                                r.Sprints.size() + r.Accelerations.size() +
                                r.Decelerations.size()) +
               3;
    }

    qel::AnalysisResults r;
};

// The vector is built once, on the first call, and the same 120 analyses (athletes 1 to 30, parts
// 1 to 4) are shared by both benchmarks and TotalRows.
const std::vector<BenchAnalysis>& Analyses() {
    static const std::vector<BenchAnalysis> analyses = [] {
        std::vector<BenchAnalysis> result;
        for (int athlete = 1; athlete <= kAthletes; ++athlete) {
            for (int part = 1; part <= kParts; ++part) {
                result.emplace_back(athlete, part);
            }
        }
        return result;
    }();
    return analyses;
}

// With 496 rows per analysis this is 120 × 496 = 59,520, the "about 60,000 rows" measured by both
// benchmarks.
int TotalRows() {
    int rows = 0;
    for (const BenchAnalysis& analysis : Analyses()) {
        rows += analysis.Rows();
    }
    return rows;
}

// kIsRate divides the value by the run's measured time, so the counter is rows per second over all
// iterations. For example, 3 iterations × 59,520 rows over 6 s gives 29,760 rows/s.
void Report(benchmark::State& aState) {
    aState.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(TotalRows()) * static_cast<double>(aState.iterations()),
        benchmark::Counter::kIsRate);
}

// Each iteration makes a fresh database file with timing paused, so only the 120 AddAnalyzed calls
// are timed. A nonzero return from AddAnalyzed counts as a failure.
void BM_AddAnalyzed(benchmark::State& aState) {
    for (auto _ : aState) {
        aState.PauseTiming();
        auto database = std::make_unique<TqelDatabase>();
        if (!database->Initialize(ConnectionString(NewFile()))) {
            // Timing is still paused at this break; the run is marked skipped, and RatioReporter
            // ignores it.
            aState.SkipWithError("the database file cannot be made");
            break;
        }
        aState.ResumeTiming();
        for (const BenchAnalysis& analysis : Analyses()) {
            if (TqelDatasetToDatabase::AddAnalyzed(database.get(), analysis) != 0) {
                aState.SkipWithError("an analysis was not stored");
                // This break leaves only the loop over the analyses; SkipWithError then ends the
                // iteration loop at its next check.
                break;
            }
        }
    }
    Report(aState);
}

// One prepared single-row insert per table, every column the store writes.
struct PlainTable {
    // Builds one marker per column, so a table with 8 columns is prepared as "insert into T
    // (c1,...,c8) values (?,?,?,?,?,?,?,?)". The query is prepared once and reused for every row.
    PlainTable(QSqlDatabase& aDatabase, const QString& aTable, const QStringList& aColumns)
        : Query(aDatabase), Columns(static_cast<int>(aColumns.size())) {
        QStringList marks;
        for (int i = 0; i < Columns; ++i) {
            marks << QStringLiteral("?");
        }
        Query.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(aTable, aColumns.join(u','), marks.join(u',')));
    }
    // aKey and aNr lead; the other columns take aValue.
    bool Insert(int aKey, int aNr, const QVariant& aValue, int aLeadingKeys = 2) {
        Query.bindValue(0, aKey);
        Query.bindValue(1, aNr);
        for (int i = aLeadingKeys; i < Columns; ++i) {
            Query.bindValue(i, aValue);
        }
        // The result of exec is returned as is; a failure gives false with no message.
        return Query.exec();
    }
    QSqlQuery Query;
    int Columns;
};

// TA_ID stays unprefixed and leads, so "TAF_" with TIME_ZONE gives TA_ID, TAF_TIME_ZONE and so on.
// Because NR comes first in the effort and sprint names, Insert's aNr lands in TAS_NR, TAA_NR or
// TAD_NR.
QStringList Prefixed(const QString& aPrefix, const QStringList& aNames) {
    QStringList columns{QStringLiteral("TA_ID")};
    for (const QString& name : aNames) {
        columns << aPrefix + name;
    }
    return columns;
}

// Writes the same number of rows per analysis as Rows() counts: 1 + 23 bins + 9 + 60 + 200 + 200 +
// 3 = 496, with keys 1 to 120. Every non-key column gets a constant value.
bool PlainStore(QSqlDatabase& aDatabase) {
    PlainTable analyzed(aDatabase, QStringLiteral("TP_ANALYZED"),
                        QStringList{"TA_ID",
                                    "DTS_ID",
                                    "ANL_ID",
                                    "EXR_ID",
                                    "PRT_ID",
                                    "TP_ID",
                                    "GRP_ID",
                                    "TA_DISTANCE_MM",
                                    "TA_TOTALTIME_MS",
                                    "TA_TOTALTIME_DT",
                                    "TA_HB_TIME_MS",
                                    "TA_HI_HB_TIME_MS",
                                    "TA_HR_INDEX",
                                    "TA_HB_0MIN",
                                    "TA_HB_1MIN",
                                    "TA_HB_2MIN",
                                    "TA_HR_1MIN",
                                    "TA_HR_2MIN",
                                    "TA_HB_MAX",
                                    "TA_SPEED_INDEX",
                                    "TA_SPEED_AVG",
                                    "TA_SPEED_MAX",
                                    "TA_ACCEL_INDEX",
                                    "TA_ACCEL_MAX",
                                    "TA_DECEL_INDEX",
                                    "TA_DECEL_MAX",
                                    "TA_ETL_INDEX",
                                    "PLR_ROLE",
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
                                    "TA_AVI_RIGHT",
                                    "TA_AVI_TOTAL"});
    PlainTable bins(aDatabase, QStringLiteral("TP_ANAL_BINS"),
                    QStringList{"TA_ID", "BK_ID", "BZ_ID", "TAB_DISTANCE_MM", "TAB_TIME_MS",
                                "TAB_COUNT", "TAB_INDEX_VALUE", "TAB_INDEX_PERC"});
    PlainTable fatigue(aDatabase, QStringLiteral("TP_ANAL_FATIGUE"),
                       Prefixed(QStringLiteral("TAF_"),
                                {"TIME_ZONE", "DISTANCE_MM", "DURATION_MS", "SPEED_INDEX"}));
    const QStringList effortColumns{"NR",
                                    "BEGIN_IN_MS",
                                    "END_IN_MS",
                                    "DURATION_IN_MS",
                                    "DISTANCE_IN_M",
                                    "MAX_SPEED_IN_MS",
                                    "MIN_SPEED_IN_MS",
                                    "MAX_ACCEL_IN_MSS",
                                    "SPRINT_INDEX",
                                    "CATEGORY",
                                    "CUM_DIST_START_IN_M",
                                    "INIT_CLOCK_RUNNING",
                                    "TIME_ON_FIELD_MS",
                                    "TIME_EFFECT_MS"};
    PlainTable sprints(aDatabase, QStringLiteral("TP_ANAL_SPRINTS"),
                       Prefixed(QStringLiteral("TAS_"), {"NR",
                                                         "BEGIN_IN_MS",
                                                         "END_IN_MS",
                                                         "DURATION_IN_MS",
                                                         "DISTANCE_IN_M",
                                                         "HID_IN_M",
                                                         "MAX_SPEED_IN_MS",
                                                         "MAX_ACCEL_IN_MSS",
                                                         "SPRINT_INDEX",
                                                         "CATEGORY",
                                                         "CUM_DIST_START_IN_M",
                                                         "INIT_POSSESSION",
                                                         "TIME_POSS_MS",
                                                         "TIME_OPP_MS",
                                                         "INIT_CLOCK_RUNNING",
                                                         "TIME_ON_FIELD_MS",
                                                         "TIME_EFFECT_MS",
                                                         "START_POS_X_IN_M",
                                                         "START_POS_Y_IN_M",
                                                         "START_ZONE",
                                                         "END_POS_X_IN_M",
                                                         "END_POS_Y_IN_M",
                                                         "END_ZONE",
                                                         "DIRECTION_DEG",
                                                         "DIRECTION_TXT"}));
    PlainTable accelerations(aDatabase, QStringLiteral("TP_ANAL_ACCEL"),
                             Prefixed(QStringLiteral("TAA_"), effortColumns));
    PlainTable decelerations(aDatabase, QStringLiteral("TP_ANAL_DECEL"),
                             Prefixed(QStringLiteral("TAD_"), effortColumns));
    PlainTable gameSpeed(
        aDatabase, QStringLiteral("TP_ANAL_GAMESPEED"),
        Prefixed(QStringLiteral("TGS_"),
                 {"TYPE", "PEAKOUTPUT_PERC", "STAMINA_PERC", "5_SEC", "10_SEC", "15_SEC", "30_SEC",
                  "60_SEC", "90_SEC", "2_MIN", "3_MIN", "5_MIN", "10_MIN"}));
    // Each call restarts the keys at 1; this works because every iteration writes into a new file.
    int key = 0;
    bool ok = true;
    for (const BenchAnalysis& analysis : Analyses()) {
        const qel::AnalysisResults& r = analysis.r;
        ++key;
        // TA_ID takes the key and DTS_ID takes 1; every other column of TP_ANALYZED, ANL_ID
        // included, gets 12.5. Because of the short-circuit with ok, no further insert is executed
        // after the first failure, though the loops still run to the end.
        ok = ok && analyzed.Insert(key, 1, 12.5);
        int bin = 0;
        // BK_ID 1 to 4 go to the speed, heart, acceleration and deceleration bins, and 5 goes to
        // the power bins below. Those are kept apart because their element type differs.
        for (const auto* list : {&r.SpeedBins, &r.HeartBins, &r.AccelBins, &r.DecelBins}) {
            ++bin;
            for (int zone = 0; zone < static_cast<int>(list->size()); ++zone) {
                // BZ_ID is bound by hand to the zone index, because Insert is called with three
                // leading keys and leaves column 2 alone.
                bins.Query.bindValue(2, zone);
                ok = ok && bins.Insert(key, bin, 1000, 3);
            }
        }
        for (int zone = 0; zone < static_cast<int>(r.PowerBins.size()); ++zone) {
            bins.Query.bindValue(2, zone);
            ok = ok && bins.Insert(key, 5, 1000, 3);
        }
        for (int i = 0; i < static_cast<int>(r.Fatigue.size()); ++i) {
            ok = ok && fatigue.Insert(key, i, 300000);
        }
        for (int i = 0; i < static_cast<int>(r.Sprints.size()); ++i) {
            ok = ok && sprints.Insert(key, i, 25);
        }
        for (int i = 0; i < static_cast<int>(r.Accelerations.size()); ++i) {
            ok = ok && accelerations.Insert(key, i, 2.75);
        }
        for (int i = 0; i < static_cast<int>(r.Decelerations.size()); ++i) {
            ok = ok && decelerations.Insert(key, i, 2.75);
        }
        for (int type = 1; type <= 3; ++type) {
            ok = ok && gameSpeed.Insert(key, type, 95.5);
        }
    }
    return ok;
}

// The fixed connection name is added and removed once per iteration, so only one connection with
// that name exists at a time.
void BM_PlainInsertsInOneTransaction(benchmark::State& aState) {
    const QString name = QStringLiteral("bench-plain");
    for (auto _ : aState) {
        aState.PauseTiming();
        const QString file = NewFile();
        {
            // The program makes the file, so both sides write the same schema and journal mode.
            TqelDatabase maker;
            // maker is destroyed at the end of this block, so its connection to the file is gone
            // before the Qt connection opens the same file.
            if (!maker.Initialize(ConnectionString(file))) {
                aState.SkipWithError("the database file cannot be made");
                break;
            }
        }
        bool ok = true;
        {
            // db lives in its own block, so the handle is destroyed before removeDatabase; Qt
            // expects no QSqlDatabase copy of a connection to remain when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            // Set while timing is still paused, so the plain side writes with full synchronous
            // mode at no timed cost.
            QSqlQuery(db).exec(QStringLiteral("pragma synchronous = full"));
            // Only the transaction, the 59,520 inserts and the commit are timed; opening and
            // closing the file are not.
            aState.ResumeTiming();
            db.transaction();
            ok = PlainStore(db);
            db.commit();
            aState.PauseTiming();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // Timing is resumed before the check, so every iteration ends with timing running, as it
        // began.
        aState.ResumeTiming();
        if (!ok) {
            aState.SkipWithError("a plain insert failed");
            break;
        }
    }
    Report(aState);
}

// A fixed three iterations, each on a new file, measured in wall-clock time so that the disk
// writes are counted.
BENCHMARK(BM_AddAnalyzed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainInsertsInOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Keeps each run's rows per second for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints first, then records the rows per second. Runs without the counter, or with an error,
    // leave the values at 0. Any run whose name does not start with BM_AddAnalyzed counts as the
    // plain side, and a later run overwrites an earlier one.
    void ReportRuns(const std::vector<Run>& aRuns) override {
        ConsoleReporter::ReportRuns(aRuns);
        for (const Run& run : aRuns) {
            const auto counter = run.counters.find("rows/s");
            if (counter == run.counters.end() || run.error_occurred) {
                continue;
            }
            const bool program = run.benchmark_name().rfind("BM_AddAnalyzed", 0) == 0;
            (program ? programRowsPerSecond : plainRowsPerSecond) = counter->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Qt loads its SQL drivers through the application.
    QCoreApplication app(argc, argv);
    // When QEL_BENCH_DIR is set, the folder is made under it from the qel-XXXXXX template;
    // otherwise it goes in the system temporary location. Either way, QTemporaryDir removes it
    // with its files when it is destroyed.
    benchFolder = qEnvironmentVariableIsSet("QEL_BENCH_DIR")
                      ? std::make_unique<QTemporaryDir>(
                            QDir(qEnvironmentVariable("QEL_BENCH_DIR")).filePath("qel-XXXXXX"))
                      : std::make_unique<QTemporaryDir>();
    if (!benchFolder->isValid()) {
        std::fprintf(stderr, "no folder for the database files\n");
        return 1;
    }
    // Initialize removes the flags it knows from argc and argv, so any argument left over is
    // reported and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d analyses, %d rows\n", kAthletes * kParts, TotalRows());
    // Skipped when AddAnalyzed gave no rate, which avoids dividing by zero. The ratio is plain
    // over program, so 3.0 means the plain inserts store three times as many rows per second. If
    // the plain run gave no rate, the ratio prints as 0.
    if (programRowsPerSecond > 0) {
        std::printf(
            "AddAnalyzed, one after another %10.0f rows/s  plain %10.0f rows/s  %.2f "
            "times slower (target 3.0)\n",
            programRowsPerSecond, plainRowsPerSecond, plainRowsPerSecond / programRowsPerSecond);
    }
    benchmark::Shutdown();
    // Resetting deletes the folder and every benchN.db in it before the program exits.
    benchFolder.reset();
    return 0;
}
