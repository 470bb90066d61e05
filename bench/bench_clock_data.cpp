// The game clock's intervals stored into table CLOCK of a new SQLite file: the dataset's
// ClockDataToDatabase over a clock of three periods (about 200 intervals, no athletes; it also
// stores the dataset and makes the match, its periods and the clock's events) against the same
// CLOCK rows as plain prepared INSERTs, each committed on its own, on fresh files in one folder.
//
// The folder is a new temporary one unless QEL_BENCH_DIR names another (to measure a disk).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "database/database.h"
#include "foundation/settings/client_config.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "ratio_reporter.h"
#include "support/fake_dialogs.h"

namespace {

// ClockReadings builds this many periods, and each one counts the full clock down to 0.
constexpr int32_t kPeriods = 3;
// A stop of 10 s after every 36 running seconds.
constexpr int32_t kRunningStretch = 36;
// Added to the dataset time before each reading whose elapsed seconds (aFull - left) are a
// multiple of kRunningStretch. With 1200 s periods the elapsed seconds run 1 to 1200, so each
// period gets 33 stops (36, 72, …, 1188).
constexpr int32_t kStopMS = 10000;
// Set as the dataset's DTS id and written as DTS_ID by the baseline, so both sides write their
// CLOCK rows under the same key.
constexpr int32_t kDtsKey = 4711;

// Made in main before any benchmark runs and reset after the run, so NewFile works only in
// between.
std::unique_ptr<QTemporaryDir> benchFolder;
// Raised by each NewFile call and never reset, so every iteration of both benchmarks gets its own
// file: clock1.db, clock2.db, and so on.
int fileNumber = 0;

QString NewFile() {
    return QDir(benchFolder->path()).filePath(QStringLiteral("clock%1.db").arg(++fileNumber));
}

// TqelDatabase::Initialize takes the file inside this provider string. The plain side gives
// QSqlDatabase the bare path.
QString ConnectionString(const QString& aFile) {
    return QStringLiteral("Provider=SQLite;Data Source=") + aFile;
}

// Three periods from a full clock down to 0, each set up a minute before it starts.
std::vector<RqelClockSample> ClockReadings(int32_t aFull) {
    std::vector<RqelClockSample> readings;
    // Dataset time starts at 1000 ms. Each later reading is 1000 ms after the previous one unless
    // a setup minute, a stop or the gap between periods comes first.
    int32_t time = 1000;
    for (int32_t period = 1; period <= kPeriods; ++period) {
        RqelClockSample reading;
        // The first reading of a period shows the full clock. The 60 s added next is the setup
        // minute before counting starts.
        reading.SetValues(time, aFull, period, 0, 0, false);
        readings.push_back(reading);
        time += 60000;
        // Runs left from aFull - 1 down to 0 inclusive, so a period yields aFull + 1 readings.
        // With aFull 1200 and the first period, left 1199 is read at 61000 ms, and elapsed 36 is
        // read at 96000 + 10000 = 106000 ms.
        for (int32_t left = aFull - 1; left >= 0; --left) {
            if ((aFull - left) % kRunningStretch == 0) {
                time += kStopMS;
            }
            reading.SetValues(time, left, period, 0, 0, false);
            readings.push_back(reading);
            time += 1000;
        }
        // A 120 s gap, on top of the last step, comes before the next period's first reading.
        time += 120000;
    }
    return readings;
}

// One CLOCK row as read back, with fields in the order of ReadRows' select. Running is true for
// any nonzero CLK_RUNNING.
struct ClockRow {
    int32_t ID, Period, Start, End, GameStart, GameEnd;
    bool Running;
};

// The rows the store writes, read back from the first store.
std::vector<ClockRow>& StoredRows() {
    // Each timed iteration refills this list, and the baseline replays it. The baseline therefore
    // has rows only when BM_ClockDataToDatabase ran earlier in the same process; registration
    // order makes that happen when both run.
    static std::vector<ClockRow> rows;
    return rows;
}

// The period duration is set before the dataset is made, so the clock built inside it reads 1200
// s. The dataset's duration becomes the last reading's time.
std::unique_ptr<TqelDataset> ClockDataset(TqelDatabase* aDatabase) {
    // Periods of 20 minutes; the dataset's clock copies the setting.
    ClientConfig()->setTimeOnIcePeriodDurationInSec(1200);
    auto dataset = std::make_unique<TqelDataset>(aDatabase);
    dataset->setDBDtsID(kDtsKey);
    TqelTimeOnIce& clock = *dataset->TimeOnIce();
    for (const RqelClockSample& reading :
         ClockReadings(static_cast<int32_t>(clock.PeriodDurationInSec()))) {
        clock.AddRecord(reading);
    }
    // ClockReadings always returns at least one reading per period, so the index
    // ClockSampleCount() - 1 is never negative here.
    dataset->setDurationInMS(clock.Sample(clock.ClockSampleCount() - 1).GetDatasetTimeInMS());
    return dataset;
}

// Rows are ordered by CLK_ID, so the baseline inserts them in id order. The clear keeps only the
// latest iteration's rows.
void ReadRows(TqelDatabase& aDatabase) {
    TqelQuery query(aDatabase.Connection());
    query.setText(QStringLiteral(
        "select CLK_ID, CLK_PERIOD, CLK_DTSTIME_START_MS, CLK_DTSTIME_END_MS, "
        "CLK_GAMETIME_START_SEC, CLK_GAMETIME_END_SEC, CLK_RUNNING from CLOCK order by CLK_ID"));
    query.Open();
    StoredRows().clear();
    for (; !query.Eof(); query.Next()) {
        StoredRows().push_back({query.Fields(0)->AsInteger(), query.Fields(1)->AsInteger(),
                                query.Fields(2)->AsInteger(), query.Fields(3)->AsInteger(),
                                query.Fields(4)->AsInteger(), query.Fields(5)->AsInteger(),
                                query.Fields(6)->AsInteger() != 0});
    }
}

// Only ClockDataToDatabase is timed. Making the file, building the dataset, reading back and
// tearing down all happen while timing is paused.
void BM_ClockDataToDatabase(benchmark::State& aState) {
    for (auto _ : aState) {
        aState.PauseTiming();
        auto database = std::make_unique<TqelDatabase>();
        if (!database->Initialize(ConnectionString(NewFile()))) {
            aState.SkipWithError("the database file cannot be made");
            break;
        }
        std::unique_ptr<TqelDataset> dataset = ClockDataset(database.get());
        qel::test::FakeProgress progress;
        aState.ResumeTiming();
        dataset->ClockDataToDatabase(progress);
        aState.PauseTiming();
        ReadRows(*database);
        // The dataset was made with the raw database pointer, so it is destroyed before the
        // database it points to.
        dataset.reset();
        database.reset();
        aState.ResumeTiming();
    }
    // Counts the rows left by the last iteration.
    aState.counters["intervals"] = static_cast<double>(StoredRows().size());
}

// Each iteration makes a schema file through TqelDatabase and closes it. It then opens the file
// through Qt's SQLite driver, under the same connection name every time.
void BM_ClockDataToDatabaseBaseline(benchmark::State& aState) {
    const QString name = QStringLiteral("bench-plain-clock");
    for (auto _ : aState) {
        aState.PauseTiming();
        const QString file = NewFile();
        {
            TqelDatabase maker;
            if (!maker.Initialize(ConnectionString(file))) {
                aState.SkipWithError("the database file cannot be made");
                break;
            }
        }
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            // Under full sync each commit waits for its write to reach the file.
            QSqlQuery(db).exec(QStringLiteral("pragma synchronous = full"));
            // Timing covers preparing the statement and all the per-row transactions, not opening
            // or closing.
            aState.ResumeTiming();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral(
                "insert into CLOCK (DTS_ID, CLK_ID, CLK_PERIOD, CLK_DTSTIME_START_MS, "
                "CLK_DTSTIME_END_MS, CLK_GAMETIME_START_SEC, CLK_GAMETIME_END_SEC, CLK_RUNNING, "
                "CLK_HOME_SCORE, CLK_GUEST_SCORE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const ClockRow& row : StoredRows()) {
                db.transaction();
                // Values follow the column order of the INSERT. Both scores are written as 0.
                const QVariantList values{
                    kDtsKey,       row.ID,      row.Period,          row.Start, row.End,
                    row.GameStart, row.GameEnd, row.Running ? 1 : 0, 0,         0};
                for (int i = 0; i < values.size(); ++i) {
                    insert.bindValue(i, values[i]);
                }
                // A failed row keeps ok false, but the loop still tries every remaining row.
                ok = insert.exec() && ok;
                db.commit();
            }
            aState.PauseTiming();
            // The statement is released before close, and the db handle leaves scope before
            // removeDatabase drops the named connection.
            insert.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // An empty StoredRows counts as failure too, because then nothing was replayed.
        if (!ok || StoredRows().empty()) {
            aState.SkipWithError("the plain rows could not be written");
            break;
        }
        aState.ResumeTiming();
    }
}

// A fixed 10 iterations of wall-clock time, one new file each. This benchmark is registered first
// so that StoredRows is filled for the baseline.
BENCHMARK(BM_ClockDataToDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ClockDataToDatabaseBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // With QEL_BENCH_DIR set, the folder is a qel-XXXXXX directory made inside it. Resetting the
    // QTemporaryDir after the run deletes the folder and its files.
    benchFolder = qEnvironmentVariableIsSet("QEL_BENCH_DIR")
                      ? std::make_unique<QTemporaryDir>(
                            QDir(qEnvironmentVariable("QEL_BENCH_DIR")).filePath("qel-XXXXXX"))
                      : std::make_unique<QTemporaryDir>();
    if (!benchFolder->isValid()) {
        std::fprintf(stderr, "no folder for the database files\n");
        return 1;
    }
    // The benchmarks run while the folder exists. Their result is returned as the exit code.
    const int result = qel::bench::RunWithRatios(argc, argv);
    benchFolder.reset();
    return result;
}
