// Storing a whole recorded dataset into a new SQLite file: the program's store (one transaction,
// events and qualifiers through the 25-row statements of the event writers) against plain
// prepared QSqlQuery INSERTs of the same rows in one transaction, on fresh files in one folder.
// Prints rows per second, the store's time against the plain one's, and the statements the store
// prepares.
//
// The folder is a new temporary one unless QEL_BENCH_DIR names another (to measure a disk).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "database/database.h"
#include "database/datasets/dataset_to_database.h"
#include "database/datasets/stored_dataset_fake.h"
#include "platform/guid_text.h"
#include "ratio_reporter.h"

namespace {

// Gives 60 TRANSPONDERS rows with TP_ID 1 to 60.
constexpr int kTransponders = 60;
constexpr int kGames = 20;
// 20 games of 5 parts give 100 PARTS rows, plus the whole-exercise part.
constexpr int kPartsPerGame = 5;
constexpr int kGroups = 10;
// Each event carries kQualifiersPerEvent qualifiers, so 20000 EVENTDATA rows bring 60000
// EVENT_QUALIFIERS rows.
constexpr int kEvents = 20000;
constexpr int kQualifiersPerEvent = 3;
// The dataset row, the whole-dataset exercise and part, group 0 and the rows of the lists.
constexpr int kRows = 1 + (1 + kGames) + (1 + kGames * kPartsPerGame) + (1 + kGroups) +
                      kTransponders + kEvents + kEvents * kQualifiersPerEvent;
// Written as DTS_ID on every row by both sides. Dataset() sets it again before each store.
constexpr int32_t kKey = 1234567;

std::unique_ptr<QTemporaryDir> benchFolder;
int fileNumber = 0;

QString NewFile() {
    return QDir(benchFolder->path()).filePath(QStringLiteral("store%1.db").arg(++fileNumber));
}

QString ConnectionString(const QString& aFile) {
    return QStringLiteral("Provider=SQLite;Data Source=") + aFile;
}

// The rows are built once, on the first call, when Events is still empty. Later calls only reset
// DtsID, EventsModified and each event's ID, so every iteration stores the same state whatever the
// previous store left on those fields.
qel::test::FakeStoredDataset& Dataset() {
    static qel::test::FakeStoredDataset dataset;
    if (dataset.Events.empty()) {
        dataset.DtsID = kKey;
        dataset.FileName = QStringLiteral("/data/bench.qel");
        dataset.DurationInMS = 5'400'000;
        dataset.MarkerHighest = 5'400'000;
        dataset.Weather = QStringLiteral("Dry");
        for (int g = 1; g <= kGames; ++g) {
            qel::test::FakeStoredGame& game = dataset.AddGame(g, QStringLiteral("Drill %1").arg(g));
            // Scores g % 3 and g % 2 become the baseline's EXR_RESULT; game 4, for instance, gives
            // "1-0".
            game.TeamScores = {g % 3, g % 2};
            for (int p = 0; p < kPartsPerGame; ++p) {
                // Part p of game g spans g*100000 + p*10000 to 9000 ms later. For example, game 2
                // part 3 spans 230000 to 239000.
                game.AddPart(p, g * 100000 + p * 10000, g * 100000 + p * 10000 + 9000);
            }
        }
        for (int i = 1; i <= kGroups; ++i) {
            dataset.AddGroup(i, QStringLiteral("Group %1").arg(i));
        }
        for (int i = 1; i <= kTransponders; ++i) {
            qel::test::FakeStoredTransponder& transponder = dataset.AddTransponder(i);
            transponder.AthleteName = QStringLiteral("Athlete %1").arg(i);
            transponder.ShirtNumber = i;
            transponder.MaxSpeed = 9.5;
        }
        for (int i = 0; i < kEvents; ++i) {
            // Event types cycle through 1 to 7.
            dataset.AddEvent(1 + i % 7, kQualifiersPerEvent);
        }
    }
    // As before any store.
    dataset.DtsID = kKey;
    dataset.EventsModified = true;
    for (const auto& event : dataset.Events) {
        event->ID = 0;
    }
    return dataset;
}

// The rate is kRows times the iterations over wall time, since both benchmarks use real time.
void Report(benchmark::State& aState) {
    aState.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(aState.iterations()),
                           benchmark::Counter::kIsRate);
}

// Only SavePropertiesToDB is timed. Building the file and closing it are paused.
void BM_StoreDataset(benchmark::State& aState) {
    int64_t prepared = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        qel::test::FakeStoredDataset& dataset = Dataset();
        auto database = std::make_unique<TqelDatabase>();
        if (!database->Initialize(ConnectionString(NewFile()))) {
            aState.SkipWithError("the database file cannot be made");
            break;
        }
        // The count is taken after Initialize, so the statements prepared while making the schema
        // are left out of prepared/store.
        const int64_t before = database->Connection()->PrepareCount();
        aState.ResumeTiming();
        TqelDatasetToDatabase::SavePropertiesToDB(database.get(), dataset);
        aState.PauseTiming();
        prepared += database->Connection()->PrepareCount() - before;
        database.reset();
        aState.ResumeTiming();
    }
    Report(aState);
    // The average number of statements prepared per store across the iterations.
    aState.counters["prepared/store"] =
        static_cast<double>(prepared) / static_cast<double>(aState.iterations());
}

// One prepared statement per table, every row bound and sent on its own.
class PlainTable {
public:
    // The statement is prepared once, here. Send binds values by position in list order, so each
    // list must supply one value for each placeholder of its INSERT.
    PlainTable(QSqlDatabase& aDb, const QString& anInsert) : FQuery(aDb) {
        FQuery.prepare(anInsert);
    }
    bool Send(std::initializer_list<QVariant> aValues) {
        int i = 0;
        for (const QVariant& value : aValues) {
            FQuery.bindValue(i++, value);
        }
        return FQuery.exec();
    }
    // The text of the statement's last error.
    QString Error() const { return FQuery.lastError().text(); }

private:
    QSqlQuery FQuery;
};

bool PlainRows(QSqlDatabase& aDb, qel::test::FakeStoredDataset& aDataset) {
    PlainTable datasets(aDb, QStringLiteral("insert into DATASETS (DTS_ID, DTS_GUID, "
                                            "DTS_FILE_LOCATION, DT_ID, DTS_MAX_POWER_WKG, "
                                            "DTS_WEATHER, DTS_MATCH_DAY, DTS_ANALYSED_DT) values "
                                            "(?, ?, ?, ?, ?, ?, ?, ?)"));
    PlainTable exercises(aDb, QStringLiteral("insert into EXERCISES (DTS_ID, EXR_ID, EXR_NAME, "
                                             "EXR_DURATION_MS, EXR_BEGINTIME_MS, EXR_ENDTIME_MS, "
                                             "EXR_TYPE, TT_ID, EXR_RESULT) values (?, ?, ?, ?, ?, "
                                             "?, ?, ?, ?)"));
    PlainTable parts(aDb, QStringLiteral("insert into PARTS (DTS_ID, EXR_ID, PRT_ID, PRT_NAME, "
                                         "PRT_BEGINTIME_MS, PRT_ENDTIME_MS, PRT_DURATION_MS) "
                                         "values (?, ?, ?, ?, ?, ?, ?)"));
    PlainTable groups(aDb, QStringLiteral("insert into GROUPS (DTS_ID, GRP_ID, GRP_NAME, "
                                          "GRP_PLAY_DIRECTION, GRP_SCORE) values (?, ?, ?, ?, ?)"));
    PlainTable transponders(aDb, QStringLiteral("insert into TRANSPONDERS (DTS_ID, TP_ID, "
                                                "TP_ATHLETE_NAME, TP_SHIRTNUMBER, TP_COLOR, "
                                                "TP_MAX_HB, TP_MAX_SPEED) values (?, ?, ?, ?, ?, "
                                                "?, ?)"));
    PlainTable events(
        aDb, QStringLiteral("insert into EVENTDATA (EVT_ID, DTS_ID, EVTT_ID, EVTS_ID, "
                            "EVT_DESCRIPTION, EVT_RESULT, EVT_CATEGORY, EVT_ATHLETE_TPID, "
                            "EVT_TARGET_TPID, EVT_START_TIME_MS, EVT_START_POS_X_IN_M, "
                            "EVT_START_POS_Y_IN_M, EVT_START_ZONE, EVT_END_TIME_MS, "
                            "EVT_END_POS_X_IN_M, EVT_END_POS_Y_IN_M, EVT_END_ZONE, "
                            "EVT_DIRECTION_DEG, EVT_DIRECTION_TXT, GRP_ID, EXR_ID, PRT_ID, "
                            "EVT_PRT_TIME_MS) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    PlainTable qualifiers(aDb, QStringLiteral("insert into EVENT_QUALIFIERS (EVT_ID, QLF_ID, "
                                              "EVTT_ID, EQ_VALUE, EVTS_ID) values (?, ?, ?, ?, "
                                              "?)"));
    // Each later Send is joined with ok &&, so after the first failed insert no further rows are
    // sent and false is returned.
    bool ok = datasets.Send({kKey, qel::GuidToString(aDataset.GUID), aDataset.FileName, 0, 0.0,
                             aDataset.Weather, 0, 46000.5});
    // Exercise 0 covers the whole dataset, from 0 to DurationInMS (5,400,000), with a null type
    // and result.
    ok = ok && exercises.Send({kKey, 0, QStringLiteral("Whole dataset"), aDataset.DurationInMS, 0,
                               aDataset.DurationInMS, QVariant(), 0, QVariant()});
    // Part 0 of exercise 0 spans 0 to MarkerHighest, and its duration is the same value.
    ok = ok && parts.Send({kKey, 0, 0, QStringLiteral("Whole exercise"), 0, aDataset.MarkerHighest,
                           aDataset.MarkerHighest});
    // Each game gives one EXERCISES row with its result as text, such as "1-0". Then come its
    // parts, each with duration End - Begin, which is 9000 for every part here.
    for (const auto& game : aDataset.Games) {
        ok = ok && exercises.Send(
                       {kKey, game->ID, game->Name, game->GetGameDurationInMS(),
                        game->GetGameBeginTimeInMS(), game->GetGameEndTimeInMS(), game->GameType, 0,
                        QStringLiteral("%1-%2").arg(game->TeamScores[0]).arg(game->TeamScores[1])});
        for (const auto& part : game->Parts) {
            ok = ok && parts.Send({kKey, game->ID, part->ID, part->Name, part->Begin, part->End,
                                   part->End - part->Begin});
        }
    }
    // Group 0 is written before the numbered groups, which accounts for the 1 in 1 + kGroups of
    // kRows.
    ok = ok && groups.Send({kKey, 0, QStringLiteral("All transponders"), 0, 0});
    for (const auto& group : aDataset.Groups) {
        ok = ok && groups.Send({kKey, group->ID, group->Name, 0, 0});
    }
    for (const auto& transponder : aDataset.Transponders) {
        ok = ok && transponders.Send({kKey, transponder->TPid, transponder->AthleteName,
                                      transponder->ShirtNumber, 0, 220.0, transponder->MaxSpeed});
    }
    // Events are numbered 1 to 20000 in list order, and the same key goes into EVT_ID of that
    // event's qualifier rows. The description is the event's labels joined by newlines, with a
    // trailing newline.
    int32_t key = 1;
    for (const auto& event : aDataset.Events) {
        ok = ok && events.Send({key,
                                kKey,
                                event->EventType,
                                0,
                                event->Labels.join(u'\n') + u'\n',
                                0,
                                QString(),
                                1,
                                0,
                                event->TimeStart,
                                10,
                                20,
                                0,
                                event->TimeStart + 100,
                                11,
                                21,
                                0,
                                0,
                                QString(),
                                1,
                                1,
                                0,
                                event->TimeStart});
        for (const TqeldbEventQualifierValue& qualifier : event->Qualifiers) {
            ok = ok && qualifiers.Send({key, qualifier.ID, event->EventType, qualifier.Value, 0});
        }
        ++key;
    }
    return ok;
}

// The same rows as plain prepared INSERTs, one statement per table, in one transaction.
void BM_StoreDatasetBaseline(benchmark::State& aState) {
    const QString name = QStringLiteral("bench-plain-store");
    for (auto _ : aState) {
        aState.PauseTiming();
        qel::test::FakeStoredDataset& dataset = Dataset();
        const QString file = NewFile();
        {
            // The program makes the file, so both sides write the same schema and journal mode.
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
            // Under full sync the commit waits for the write to reach the file.
            QSqlQuery(db).exec(QStringLiteral("pragma synchronous = full"));
            aState.ResumeTiming();
            // The timed span covers preparing the seven statements, sending every row and the
            // single commit.
            db.transaction();
            ok = PlainRows(db, dataset);
            db.commit();
            aState.PauseTiming();
            // The db handle leaves scope before removeDatabase drops the named connection for the
            // next iteration.
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!ok) {
            aState.SkipWithError("a plain insert failed");
            break;
        }
        aState.ResumeTiming();
    }
    Report(aState);
}

// Five iterations each, every one on a new file and by wall-clock time.
BENCHMARK(BM_StoreDataset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StoreDatasetBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // With QEL_BENCH_DIR set, the folder is a qel-XXXXXX directory inside it, deleted when
    // benchFolder is reset after the run.
    benchFolder = qEnvironmentVariableIsSet("QEL_BENCH_DIR")
                      ? std::make_unique<QTemporaryDir>(
                            QDir(qEnvironmentVariable("QEL_BENCH_DIR")).filePath("qel-XXXXXX"))
                      : std::make_unique<QTemporaryDir>();
    if (!benchFolder->isValid()) {
        std::fprintf(stderr, "no folder for the database files\n");
        return 1;
    }
    // Prints 80194, the sum 1 + 21 + 101 + 11 + 60 + 20000 + 60000.
    std::printf("%d rows a store\n", kRows);
    const int result = qel::bench::RunWithRatios(argc, argv);
    benchFolder.reset();
    return result;
}
