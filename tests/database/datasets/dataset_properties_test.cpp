/*
 * Checks the store that writes a whole dataset into a SQLite file through
 * TqelDatasetToDatabase::SavePropertiesToDB: its DATASETS row, its exercises and parts, its groups
 * with their teams, its transponders and its events. The fixture fills a dataset, records every
 * SQL text the connection sends, and has helpers that read rows back, add rows for other dataset
 * files and filter the recorded texts. Each test arranges rows, calls Save, then compares the
 * stored rows and the dataset's in-memory key, GUID, event keys and EventsModified flag. Fault
 * tests make a statement fail or drop the connection mid-store, then check that the tables and the
 * dataset are as they were before.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>

#include "database/datasets/dataset_properties.h"
#include "database/datasets/dataset_to_database.h"
#include "database/datasets/stored_dataset_fake.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/system/relative_paths.h"
#include "platform/date_time.h"
#include "platform/guid_text.h"

namespace {

using qel::test::FakeStoredDataset;

// The key the dataset asks for. The key test states its result as kStoreKey plus a rise, so 5001
// and 5002 are the next keys the store falls back to when lower ones are held.
constexpr int32_t kStoreKey = 5000;

// The whole-dataset store on a SQLite file, with a dataset of one game (two parts, two teams),
// three groups (one of them a part group), two transponders and two events.
class DatasetPropertiesTest : public qel::test::SqliteFileTest {
protected:
    // The base SetUp must run first, since the folder and the database connection used below come
    // from it.
    void SetUp() override {
        SqliteFileTest::SetUp();
        qel::SetExecutableFolderForTests(folder.path());
        FillDataset(dataset, kStoreKey, QStringLiteral("today.qel"));
        // The previous hook is saved before it is replaced, so the recorder can forward each text
        // to it. Overwriting it first would lose whatever the base fixture does per statement.
        connectionHook = database->Connection()->OnStatement;
        database->Connection()->OnStatement = [this](const QString& aSql) {
            statements << aSql;
            connectionHook(aSql);
        };
    }

    // Gives a dataset a fixed shape that the tests' counts rely on. Exercise 0 for the whole
    // dataset plus game 1 makes 2 EXERCISES rows. Part 0 of exercise 0 plus the game's two parts
    // makes 3 PARTS rows.
    void FillDataset(FakeStoredDataset& aDataset, int32_t aKey, const QString& aFile) {
        aDataset.DtsID = aKey;
        aDataset.FileName = folder.file(aFile);
        aDataset.DurationInMS = 90000;
        aDataset.MarkerLowest = 1000;
        aDataset.MarkerHighest = 80000;
        aDataset.DataSource = 3;
        qel::test::FakeStoredGame& game = aDataset.AddGame(1, QStringLiteral("Match"));
        game.GameType = 2;
        game.TeamScores = {2, 1};
        // The whole-dataset part reads back as 1000 to 80000, which is MarkerLowest to
        // MarkerHighest, not these part bounds.
        game.AddPart(0, 1000, 61000);
        game.AddPart(1, 1000, 31000);
        aDataset.AddGroup(1, QStringLiteral("Home")).GroupType = 3;
        aDataset.AddGroup(2, QStringLiteral("Away")).GroupType = 3;
        // A group of type 4 is never written. Only group 0 ("All transponders"), Home and Away
        // reach GROUPS, which gives the three rows expected later.
        aDataset.AddGroup(3, QStringLiteral("Part 1 Home")).GroupType = 4;
        aDataset.AddTransponder(1).AthleteName = QStringLiteral("Ann");
        aDataset.AddTransponder(2).AthleteName = QStringLiteral("Bo");
        // Going by the qualifier counts the tests expect, the second argument is how many
        // qualifiers an event carries. These two events carry 2 and 1, so there are 3 qualifier
        // rows, or 6 once an event with 3 more is added.
        aDataset.AddEvent(5, 2);
        aDataset.AddEvent(6, 1);
    }

    // Calls the store directly with no catch, so a failing store throws out of Save, which is what
    // the fault tests check with EXPECT_ANY_THROW.
    void Save(FakeStoredDataset& aDataset) {
        TqelDatasetToDatabase::SavePropertiesToDB(database.get(), aDataset);
    }
    void Save() { Save(dataset); }

    // Builds "select count(*) from T", adding " where C" only when a condition is given, and reads
    // the single value from the first row.
    int Count(const QString& aTable, const QString& aCondition = QString()) {
        return Rows(QStringLiteral("select count(*) from ") + aTable +
                    (aCondition.isEmpty() ? QString() : QStringLiteral(" where ") + aCondition))
            .value(0)
            .toInt();
    }

    // The first row of aSql, column by column (NULL as "-").
    QStringList FirstRow(const QString& aSql) {
        // Only the first row is read, and the column count is taken from the query, so the
        // caller's select list alone decides the width.
        TqelQuery query(database->Connection());
        query.setText(aSql);
        query.Open();
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i) {
            values << (query.Fields(i)->IsNull() ? QStringLiteral("-")
                                                 : query.Fields(i)->AsString());
        }
        return values;
    }

    // A DATASETS row of another dataset file.
    void AddDatasetRow(int32_t aKey, const QString& aLocation, const QString& aGUID) {
        // Only the key, location and GUID are set; every other column keeps its default. The
        // location is pasted into the SQL text as it is, so it must not contain a quote.
        Exec(QStringLiteral("insert into DATASETS (DTS_ID, DTS_FILE_LOCATION, DTS_GUID) values "
                            "(%1, '%2', '%3')")
                 .arg(aKey)
                 .arg(aLocation, aGUID));
    }

    // Creates an empty file, so the store's existence check on a DATASETS location succeeds. The
    // full path is returned for use as that location.
    QString ExistingFile(const QString& aName) {
        QFile file(folder.file(aName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    // The text form of the dataset's current GUID, so it follows any new GUID the store assigns.
    QString OwnGUID() const { return qel::GuidToString(dataset.GUID); }
    static QString OtherGUID() { return qel::GuidToString(QUuid::createUuid()); }

    // Statements since the last call that start with aVerb (insert, update, delete, select).
    QStringList Sent(const QString& aVerb) {
        // Both sides are compared after simplified(), so line breaks and runs of spaces inside the
        // SQL don't matter. A verb followed by a table, such as "update SEQUENCES", also matches
        // as a prefix.
        QStringList found;
        for (const QString& sql : statements) {
            if (sql.simplified().startsWith(aVerb, Qt::CaseInsensitive)) {
                found << sql.simplified();
            }
        }
        return found;
    }

    // The dataset every test stores unless it passes its own to Save.
    FakeStoredDataset dataset;
    // Filled by the hook installed in SetUp and cleared only by the tests themselves.
    QStringList statements;
    std::function<void(const QString&)> connectionHook;
};

TEST_F(DatasetPropertiesTest, TheKeyIsFoundAsTheRowsAtItSay) {
    // keyRise is how far the key the dataset ends up with lies above kStoreKey, newGUID says
    // whether the store gives the dataset a new GUID, and eventsWritten says whether EVENTDATA
    // rows appear although EventsModified starts false.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t keyRise;
        bool newGUID;
        bool eventsWritten;
    };
    const QString gone = QStringLiteral("/no/such/folder/gone.qel");
    // Expected results of the cases, as given. A key held by an existing file of another GUID is
    // skipped. A key held by a missing file of another GUID is taken over, its rows are removed
    // and events are written. A missing file or live row with this dataset's own GUID keeps the
    // key. A live row of another GUID raises the key by one. Windows paths count as existing, so
    // two such rows raise the key by 2 and bring a new GUID.
    const Case cases[] = {
        {"a free key", [] {}, 0, false, false},
        {"the same dataset stored before", [this] { Save(); }, 0, false, false},
        {"taken by two files that exist",
         [this] {
             AddDatasetRow(kStoreKey, ExistingFile(QStringLiteral("a.qel")), OtherGUID());
             AddDatasetRow(kStoreKey + 1, ExistingFile(QStringLiteral("b.qel")), OtherGUID());
         },
         2, true, false},
        {"taken by a missing file of another dataset",
         [this, gone] {
             // The foreign dataset gets a child row in every dependent table, so the checks below
             // can show that each of them is cleared when its key is taken over.
             AddDatasetRow(kStoreKey, gone, OtherGUID());
             Exec(QStringLiteral("insert into EXERCISES (DTS_ID, EXR_ID) values (%1, 7)")
                      .arg(kStoreKey));
             Exec(QStringLiteral("insert into TRANSPONDERS (DTS_ID, TP_ID) values (%1, 9)")
                      .arg(kStoreKey));
             Exec(QStringLiteral("insert into EVENTDATA (EVT_ID, DTS_ID) values (900, %1)")
                      .arg(kStoreKey));
             Exec(
                 QStringLiteral("insert into EVENT_QUALIFIERS (EVT_ID, QLF_ID) values (900, "
                                "1)"));
             Exec(QStringLiteral("insert into MARKERS (MRK_GUID, DTS_ID) values ('m', %1)")
                      .arg(kStoreKey));
         },
         0, false, true},
        {"taken by a missing file of this dataset (renamed)",
         [this, gone] { AddDatasetRow(kStoreKey, gone, OwnGUID()); }, 0, false, false},
        {"the live row of this dataset",
         [this] { AddDatasetRow(kStoreKey, QStringLiteral("Livedata"), OwnGUID()); }, 0, false,
         false},
        {"the live row of another dataset",
         [this] { AddDatasetRow(kStoreKey, QStringLiteral("Livedata"), OtherGUID()); }, 1, false,
         false},
        {"Windows paths that cannot be checked here",
         [this] {
             AddDatasetRow(kStoreKey, QStringLiteral("C:\\Data\\other.qel"), OtherGUID());
             AddDatasetRow(kStoreKey + 1, QStringLiteral("\\\\server\\share\\other.qel"),
                           OtherGUID());
         },
         2, true, false},
    };
    // Kept so each case starts from the GUID the fixture made, since an earlier case may have
    // replaced it.
    const QUuid firstGUID = dataset.GUID;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every table is emptied and the dataset's key, GUID, flag and event keys are reset, so
        // each case stores a dataset never saved before. Without this, a case would inherit the
        // key and rows left by the one before it.
        Exec(QStringLiteral("delete from DATASETS"));
        for (const char* table : {"EXERCISES", "PARTS", "GROUPS", "TRANSPONDERS", "EVENTDATA",
                                  "EVENT_QUALIFIERS", "MARKERS"}) {
            Exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        }
        dataset.SetDBDtsID(kStoreKey);
        dataset.GUID = firstGUID;
        dataset.EventsModified = false;
        for (const auto& event : dataset.Events) {
            event->ID = 0;
        }
        // Taken after arrange, because the "stored before" case saves inside arrange and could
        // change the GUID; newGUID compares against the GUID the measured Save starts from.
        c.arrange();
        const QUuid guid = dataset.GUID;
        // Rows below the final key belong to other files. For example, with keyRise 2 they are the
        // rows at 5000 and 5001, which must come through the store unchanged.
        const QStringList othersBefore =
            Rows(QStringLiteral("select * from DATASETS where DTS_ID < %1 order by DTS_ID")
                     .arg(kStoreKey + c.keyRise));
        statements.clear();

        Save();

        const int32_t key = kStoreKey + c.keyRise;
        EXPECT_EQ(dataset.DtsID, key);
        EXPECT_EQ(dataset.GUID != guid, c.newGUID);
        // Exactly one row sits at the chosen key, and it carries the dataset's GUID and file name.
        // In the renamed case this means the missing path was replaced.
        EXPECT_EQ(Rows(QStringLiteral("select DTS_GUID, DTS_FILE_LOCATION from DATASETS where "
                                      "DTS_ID = %1")
                           .arg(key)),
                  QStringList{OwnGUID() + u' ' + dataset.FileName});
        EXPECT_EQ(Rows(QStringLiteral("select * from DATASETS where DTS_ID < %1 order by DTS_ID")
                           .arg(key)),
                  othersBefore)
            << "rows of other files stay";
        EXPECT_EQ(Rows(QStringLiteral("select EXR_ID from EXERCISES where DTS_ID = %1 order by "
                                      "EXR_ID")
                           .arg(key)),
                  (QStringList{"0", "1"}));
        EXPECT_EQ(Rows(QStringLiteral("select EXR_ID, PRT_ID from PARTS where DTS_ID = %1 order "
                                      "by EXR_ID, PRT_ID")
                           .arg(key)),
                  (QStringList{"0 0", "1 0", "1 1"}));
        // GRP_IDs 0, 1 and 2 are "All transponders", Home and Away; the part group is absent.
        EXPECT_EQ(Rows(QStringLiteral("select GRP_ID from GROUPS where DTS_ID = %1 order by GRP_ID")
                           .arg(key)),
                  (QStringList{"0", "1", "2"}));
        EXPECT_EQ(Rows(QStringLiteral("select TP_ID, TP_ATHLETE_NAME from TRANSPONDERS where "
                                      "DTS_ID = %1 order by TP_ID")
                           .arg(key)),
                  (QStringList{"1 Ann", "2 Bo"}))
            << "the removed dataset's transponder 9 is gone";
        EXPECT_EQ(Count(QStringLiteral("EVENTDATA"), QStringLiteral("DTS_ID = %1").arg(key)),
                  c.eventsWritten ? 2 : 0);
        // Only the missing-file case inserts qualifiers for event 900. Checking in every case
        // shows they are removed together with the foreign EVENTDATA row.
        EXPECT_EQ(Count(QStringLiteral("EVENT_QUALIFIERS"), QStringLiteral("EVT_ID = 900")), 0);
        EXPECT_EQ(Count(QStringLiteral("MARKERS")), 0);
        EXPECT_FALSE(dataset.EventsModified);
        // The in-memory transponder row must take the key that was actually written, not the one
        // asked for.
        EXPECT_EQ(dataset.Transponders[0]->DBTransponder.DtsID(), key);
        // Picks out the "the same dataset stored before" case by its name. A second store of an
        // unchanged dataset must update rows in place, never delete and reinsert them.
        if (c.keyRise == 0 && QString::fromLatin1(c.name).startsWith(QStringLiteral("the same"))) {
            EXPECT_EQ(Sent(QStringLiteral("insert")), QStringList()) << "updates only";
            EXPECT_EQ(Sent(QStringLiteral("delete")), QStringList());
        }
    }
}

TEST_F(DatasetPropertiesTest, TheDatasetRowIsWrittenColumnByColumn) {
    // The clock is fixed, so DTS_ANALYSED_DT can be compared with a known time.
    const TDateTime now = EncodeDateTime(2026, 3, 14, 15, 9, 26, 0);
    qel::FakeClock clock(now);
    qel::ScopedClock scopedClock(clock);
    dataset.Timestamp = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    dataset.PowerFactor = 1.05;
    dataset.PositionAlgorithm = 2;
    dataset.PositionSensitivity = 3;
    dataset.SpeedFrameInterval = 500;
    dataset.MaxPower = 0;
    dataset.AccelFrameInterval = 50;
    dataset.HeartbeatInterval = 1000;
    dataset.HeartbeatSensitivity = 4;
    dataset.TeamID = 12;
    dataset.TeamSystemID = QStringLiteral("SYS-12");
    dataset.TeamExternalID = QStringLiteral("EXT-12");
    dataset.RecordingType = 2;
    dataset.Weather = QStringLiteral("Rain");
    dataset.Temperature = 17.5;
    dataset.Humidity = 80;
    dataset.Surface = QStringLiteral("Grass");
    dataset.WindSpeed = 3.5;
    dataset.WindDirection = 270;
    dataset.DataSource = 3;
    dataset.Clouds = 6;
    dataset.BeginTraining = EncodeDateTime(2026, 3, 1, 9, 55, 0, 0);
    dataset.EndTraining = EncodeDateTime(2026, 3, 1, 11, 30, 0, 0);
    dataset.ExternalID = QStringLiteral("M-77");
    dataset.MatchInfo = {QStringLiteral("League"),
                         QStringLiteral("C1"),
                         QStringLiteral("First League"),
                         QStringLiteral("FL"),
                         0,
                         QStringLiteral("NL"),
                         QStringLiteral("S26"),
                         QStringLiteral("2025/26")};
    Save();

    // Dates are compared as text, so the expected values go through the same default formatting
    // that the fields read back with.
    const auto date = [](TDateTime aValue) { return FormatDateTime(QString(), aValue); };
    const QStringList columns{"DTS_ID",
                              "DTS_GUID",
                              "DTS_RECORD_DATE",
                              "DTS_FILE_LOCATION",
                              "DTS_POWERFACTOR",
                              "DTS_POSITION_FILTER",
                              "DTS_POSITION_SENSETIVITY",
                              "DTS_SPEED_FRAME_INTERVAL_MS",
                              "DTS_MAX_POWER_WKG",
                              "DTS_ACCEL_FRAME_INTERVAL_MS",
                              "DTS_HB_FRAME_INTERVAL_MS",
                              "DTS_HB_SENSETIVITY",
                              "DTS_LIVEDATA",
                              "TEAM_ID",
                              "TEAM_SYSTEM_ID",
                              "TEAM_EXTERNAL_ID",
                              "DT_ID",
                              "DTS_ANALYSED_DT",
                              "DTS_WEATHER",
                              "DTS_TEMPERATURE",
                              "DTS_HUMIDITY",
                              "DTS_SURFACE",
                              "DTS_WIND_SPEED",
                              "DTS_WIND_DIRECTION",
                              "DSC_ID",
                              "DTS_CLOUDS",
                              "DTS_BEGIN_TRAINING",
                              "DTS_END_TRAINING",
                              "DTS_EXTERNAL_ID",
                              "DTS_MATCH_TYPE",
                              "DTS_COMPETITION_ID",
                              "DTS_COMPETITION_NAME",
                              "DTS_COMPETITION_SYM",
                              "DTS_MATCH_DAY",
                              "DTS_COUNTRY",
                              "DTS_SEASON_ID",
                              "DTS_SEASON_NAME",
                              "DTS_RECORDING",
                              "DTS_POSITION_INTERVAL",
                              "DTS_FIRST_LPM_TIME_MS"};
    // Derived values in this list: DTS_TEMPERATURE 17.5 reads back as "18". DTS_LIVEDATA is NULL
    // because StoreLivePositions is off. DT_ID and DSC_ID carry RecordingType 2 and DataSource 3.
    // The last three columns are NULL because nothing sets them.
    const QStringList expected{QString::number(kStoreKey),
                               OwnGUID(),
                               date(dataset.Timestamp),
                               dataset.FileName,
                               "1.05",
                               "2",
                               "3",
                               "500",
                               "0",
                               "50",
                               "1000",
                               "4",
                               "-",
                               "12",
                               "SYS-12",
                               "EXT-12",
                               "2",
                               date(now),
                               "Rain",
                               "18",
                               "80",
                               "Grass",
                               "3.5",
                               "270",
                               "3",
                               "6",
                               date(dataset.BeginTraining),
                               date(dataset.EndTraining),
                               "M-77",
                               "League",
                               "C1",
                               "First League",
                               "FL",
                               "0",
                               "NL",
                               "S26",
                               "2025/26",
                               "-",
                               "-",
                               "-"};
    const QStringList stored =
        FirstRow(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(" from DATASETS"));
    // The sizes are checked first so the indexing below stays in range; the joined row is printed
    // when they differ.
    ASSERT_EQ(stored.size(), expected.size()) << stored.join(u'|').toStdString();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(stored[i], expected[i]) << columns[i].toStdString();
    }

    // Live positions: the flag says whether the dataset records.
    dataset.StoreLivePositions = true;
    dataset.Recording = true;
    Save();
    EXPECT_EQ(Rows(QStringLiteral("select DTS_LIVEDATA from DATASETS")), QStringList{"True"});
    dataset.Recording = false;
    Save();
    EXPECT_EQ(Rows(QStringLiteral("select DTS_LIVEDATA from DATASETS")), QStringList{"False"});
}

TEST_F(DatasetPropertiesTest, ExerciseRowsTakeTheirNamesTypesAndResults) {
    // Name 31 is looked up case-insensitively by the game "SPRINT DRILL"; name 32 is kept by a
    // game whose text differs from it.
    Exec(
        QStringLiteral("insert into EXERCISE_NAMES (EXN_ID, EXN_NAME) values (31, 'Sprint "
                       "drill'), (32, 'Rondo')"));
    Exec(QStringLiteral("insert into TRAINING_TYPES (TT_ID, TT_DESCRIPTION) values (4, 'Speed')"));
    // Games are cleared so the EXERCISES rows above 0 are exactly the five built below.
    dataset.Games.clear();
    struct Game {
        const char* name;
        int32_t nameID;
        int32_t trainingType;
        std::vector<int32_t> scores;
        int32_t agility;
        // EXR_NAME, EXN_ID, TT_ID, EXR_RESULT, AGL_ID, EXR_TYPE, EXR_REMARK as stored.
        const char* row;
    } games[] = {
        {"Match", 0, 4, {2, 1}, 0, "Match - 4 2-1 - 2 note"},
        {"One team", 0, 9, {3}, 0, "One team - 0 - - 2 note"},
        {"SPRINT DRILL", 0, 0, {}, 8, "SPRINT DRILL 31 0 - 8 2 note"},
        {"Renamed", 32, 0, {}, 0, "Renamed 32 0 - - 2 note"},
        {"Lost name", 77, 0, {}, 0, "Lost name - 0 - - 2 note"},
    };
    int32_t id = 0;
    for (const Game& g : games) {
        qel::test::FakeStoredGame& game = dataset.AddGame(++id, QString::fromLatin1(g.name));
        game.NameID = g.nameID;
        game.TrainingType = g.trainingType;
        game.TeamScores = g.scores;
        game.FirstAgilityID = g.agility;
        game.GameType = 2;
        game.Remark = QStringLiteral("note");
        // Each game has one part from 100·id to 100·id+50; game 2 therefore reads back 50, 200,
        // 250.
        game.AddPart(0, 100 * id, 100 * id + 50);
    }
    Save();
    QStringList expected;
    for (const Game& g : games) {
        expected << QString::fromLatin1(g.row);
    }
    EXPECT_EQ(Rows(QStringLiteral("select EXR_NAME, EXN_ID, TT_ID, EXR_RESULT, AGL_ID, EXR_TYPE, "
                                  "EXR_REMARK from EXERCISES where EXR_ID > 0 order by EXR_ID")),
              expected);
    EXPECT_EQ(Rows(QStringLiteral("select EXR_DURATION_MS, EXR_BEGINTIME_MS, EXR_ENDTIME_MS, "
                                  "EXN_TYPE from EXERCISES where EXR_ID = 2")),
              QStringList{"50 200 250 -"});
    // Exercise 0 spans 0 to DurationInMS (90000). Its single part spans MarkerLowest to
    // MarkerHighest: 80000 − 1000 = 79000.
    EXPECT_EQ(Rows(QStringLiteral("select EXR_NAME, EXR_DURATION_MS, EXR_BEGINTIME_MS, "
                                  "EXR_ENDTIME_MS, EXR_RESULT, EXN_ID, TT_ID from EXERCISES "
                                  "where EXR_ID = 0")),
              QStringList{"Whole dataset 90000 0 90000 - - 0"});
    EXPECT_EQ(Rows(QStringLiteral("select PRT_NAME, PRT_BEGINTIME_MS, PRT_ENDTIME_MS, "
                                  "PRT_DURATION_MS from PARTS where EXR_ID = 0")),
              QStringList{"Whole exercise 1000 80000 79000"});

    // The whole dataset's exercise kind follows the recording type.
    for (const auto& [recordingType, exerciseType] :
         std::vector<std::pair<int, const char*>>{{0, "1"}, {1, "2"}, {2, "1"}, {3, "2"}}) {
        Exec(QStringLiteral("delete from EXERCISES"));
        dataset.RecordingType = recordingType;
        Save();
        EXPECT_EQ(Rows(QStringLiteral("select EXN_TYPE from EXERCISES where EXR_ID = 0")),
                  QStringList{exerciseType})
            << recordingType;
    }
}

TEST_F(DatasetPropertiesTest, GroupsFindOrMakeTheirTeams) {
    // Team 70 can be matched by system ID. Team 71 has none, so it can only be found by name.
    Exec(
        QStringLiteral("insert into TEAMS (TEAM_ID, TEAM_NAME, TEAM_SYSTEM_ID) values (70, "
                       "'Blue', 'SYS-B'), (71, 'Red', null)"));
    dataset.Groups.clear();
    // Its system ID differs in case from SYS-B and its name from Blue. Linking to team 70 shows
    // the system ID match ignores case and takes precedence over the name.
    qel::test::FakeStoredGroup& bySystemID = dataset.AddGroup(1, QStringLiteral("Other name"));
    bySystemID.SystemID = QStringLiteral("sys-b");
    bySystemID.PlayDirection = 2;
    bySystemID.Score = 3;
    // No team has SYS-UNKNOWN, so the group falls back to a case-insensitive name match and gets
    // team 71.
    dataset.AddGroup(2, QStringLiteral("RED")).SystemID = QStringLiteral("SYS-UNKNOWN");
    // Having an external ID makes the store create a team, with the group's name and system ID,
    // plus a TEAM_EXTERNAL_IDS row under the dataset's DataSource 3.
    qel::test::FakeStoredGroup& made = dataset.AddGroup(3, QStringLiteral("Green"));
    made.ExternalID = QStringLiteral("EXT-G");
    made.SystemID = QStringLiteral("SYS-G");
    // With no ID and no team of that name, the group is stored without a team.
    dataset.AddGroup(4, QStringLiteral("Nobody"));
    dataset.AddGroup(5, QStringLiteral("Part group")).GroupType = 4;
    // Processed after group 3, it finds the freshly made "Green" team by name, which is why TEAMS
    // ends with 3 rows rather than 4.
    dataset.AddGroup(6, QStringLiteral("green")).GroupType = 2;
    Save();

    const QString green = Rows(QStringLiteral("select TEAM_ID from TEAMS where TEAM_NAME = "
                                              "'Green'"))
                              .value(0);
    ASSERT_FALSE(green.isEmpty()) << "a team made for the group with an external id";
    EXPECT_EQ(Rows(QStringLiteral("select TEAM_NAME, TEAM_SYSTEM_ID from TEAMS where TEAM_ID = ") +
                   green),
              QStringList{"Green SYS-G"});
    EXPECT_EQ(Rows(QStringLiteral("select DSC_ID, TEAM_EXTERNAL_ID from TEAM_EXTERNAL_IDS where "
                                  "TEAM_ID = ") +
                   green),
              QStringList{"3 EXT-G"});
    EXPECT_EQ(Count(QStringLiteral("TEAMS")), 3) << "one team made, and found again by name";
    // The group's own system ID is stored as given, including its lower case. Group 5, the part
    // group, is absent.
    EXPECT_EQ(
        Rows(QStringLiteral("select GRP_ID, GRP_NAME, GRP_PLAY_DIRECTION, GRP_SCORE, TEAM_ID, "
                            "GRP_EXTERNAL_ID, TEAM_SYSTEM_ID from GROUPS order by GRP_ID")),
        (QStringList{"0 All transponders 0 0 - - -", "1 Other name 2 3 70 - sys-b",
                     "2 RED 0 0 71 - SYS-UNKNOWN",
                     QStringLiteral("3 Green 0 0 %1 EXT-G SYS-G").arg(green), "4 Nobody 0 0 - - -",
                     QStringLiteral("6 green 0 0 %1 - -").arg(green)}));
}

TEST_F(DatasetPropertiesTest, TransponderRowsAreMirroredByTheirOwnRows) {
    dataset.Transponders.clear();
    qel::test::FakeStoredTransponder& full = dataset.AddTransponder(4);
    full.PlayerID = 17;
    full.AthleteName = QStringLiteral("Ann");
    full.Remark = QStringLiteral("left knee");
    full.ShirtNumber = 10;
    // The colour is stored as a plain integer, so 0x0000FF reads back as 255.
    full.Color = 0x0000FF;
    full.MaxHeartbeat = 195;
    full.VestID = QStringLiteral("V4");
    full.MaxAcceleration = 4.5;
    full.MaxDeceleration = -5.5;
    full.MaxSpeed = 9.25;
    full.ExternalID = QStringLiteral("P-17");
    full.SystemID = QStringLiteral("SYS-17");
    qel::test::FakeStoredTransponder& bare = dataset.AddTransponder(5);
    // The in-memory row is made stale on purpose. After the store it must hold what was written
    // (NULL name, MaxHB 220), not what it held before.
    bare.DBTransponder.setAthleteName(QStringLiteral("stale"));
    Save();

    EXPECT_EQ(Rows(QStringLiteral("select TP_ID, PLR_ID, TP_ATHLETE_NAME, TP_REMARK, "
                                  "TP_SHIRTNUMBER, TP_COLOR, TP_MAX_HB, TP_VEST_ID, TP_MAX_ACCEL, "
                                  "TP_MAX_DECEL, TP_MAX_SPEED, TP_EXTERNAL_ID, PLR_SYSTEM_ID from "
                                  "TRANSPONDERS order by TP_ID")),
              (QStringList{"4 17 Ann left knee 10 255 195 V4 4.5 -5.5 9.25 P-17 SYS-17",
                           "5 - - - 0 0 220 - - - - - -"}));
    const TqeldbTransponder& row = full.DBTransponder;
    EXPECT_EQ(row.DtsID(), kStoreKey);
    EXPECT_EQ(row.TpID(), 4);
    EXPECT_EQ(row.PlrID(), 17);
    EXPECT_EQ(row.AthleteName(), QStringLiteral("Ann"));
    EXPECT_EQ(row.Color(), 255);
    EXPECT_EQ(row.MaxHB(), 195);
    EXPECT_EQ(row.VestID(), QStringLiteral("V4"));
    EXPECT_DOUBLE_EQ(row.MaxDecel(), -5.5);
    EXPECT_EQ(row.SystemID(), QStringLiteral("SYS-17"));
    // After a successful store, the mirrored row counts as unchanged.
    EXPECT_FALSE(row.Modified());
    EXPECT_EQ(bare.DBTransponder.AthleteName(), QString()) << "the row as stored";
    EXPECT_EQ(bare.DBTransponder.MaxHB(), 220);

    // Rows of transponders the dataset no longer has stay.
    dataset.Transponders.pop_back();
    Save();
    EXPECT_EQ(Count(QStringLiteral("TRANSPONDERS")), 2);
}

TEST_F(DatasetPropertiesTest, EventsAreWrittenOnlyWhenTheyChanged) {
    // The fixture's events start unflagged, so this store must send no statement that mentions
    // events or qualifiers at all.
    statements.clear();
    Save();
    for (const QString& sql : statements) {
        EXPECT_FALSE(sql.contains(QStringLiteral("EVENT"), Qt::CaseInsensitive) ||
                     sql.contains(QStringLiteral("QUALIFIERS"), Qt::CaseInsensitive))
            << "unchanged events send nothing: " << sql.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("EVENTDATA")), 0);

    // Flagged without events: the stored ones go.
    Exec(QStringLiteral("insert into EVENTDATA (EVT_ID, DTS_ID) values (900, %1), (901, 1)")
             .arg(kStoreKey));
    Exec(
        QStringLiteral("insert into EVENT_QUALIFIERS (EVT_ID, QLF_ID) values (900, 1), (901, "
                       "1)"));
    dataset.Events.clear();
    dataset.EventsModified = true;
    Save();
    EXPECT_EQ(Rows(QStringLiteral("select EVT_ID from EVENTDATA")), QStringList{"901"});
    EXPECT_EQ(Rows(QStringLiteral("select EVT_ID from EVENT_QUALIFIERS")), QStringList{"901"});
    EXPECT_FALSE(dataset.EventsModified);

    // 30 events with qualifiers: one key range, consecutive keys in dataset order.
    Exec(QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values ('EVENTDATA', 100)"));
    for (int i = 0; i < 30; ++i) {
        // Types alternate between 5 and 77, and sources between 0 and 1. Each event carries 3
        // qualifiers.
        qel::test::FakeStoredEvent& event = dataset.AddEvent(i % 2 == 0 ? 5 : 77, 3);
        event.EventSource = static_cast<int8_t>(i % 2);
        // A key already set on event 3 is not kept: every event, this one too, gets 101 + its
        // position.
        event.ID = i == 3 ? 55 : 0;
    }
    dataset.EventsModified = true;
    statements.clear();
    Save();
    EXPECT_FALSE(dataset.EventsModified);
    EXPECT_EQ(LastKey(QStringLiteral("EVENTDATA")), 130) << "one range of 30";
    // Exactly one update of SEQUENCES, so all 30 keys are reserved at once rather than one at a
    // time.
    EXPECT_EQ(Sent(QStringLiteral("update SEQUENCES")).size(), 1u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(dataset.Events[static_cast<size_t>(i)]->ID, 101 + i);
    }
    EXPECT_EQ(Count(QStringLiteral("EVENTDATA"), QStringLiteral("DTS_ID = %1").arg(kStoreKey)), 30);
    EXPECT_EQ(Rows(QStringLiteral("select min(EVT_ID), max(EVT_ID) from EVENTDATA where DTS_ID = "
                                  "%1")
                       .arg(kStoreKey)),
              QStringList{"101 130"});
    // Event 101 (position 0) has type 5 and source 0; event 102 (position 1) has type 77 and
    // source 1. Each has qualifier rows 1 to 3.
    EXPECT_EQ(Rows(QStringLiteral("select EVT_ID, QLF_ID, EVTT_ID, EQ_VALUE, EVTS_ID from "
                                  "EVENT_QUALIFIERS where EVT_ID in (101, 102) order by EVT_ID, "
                                  "QLF_ID")),
              (QStringList{"101 1 5 v1 0", "101 2 5 v2 0", "101 3 5 v3 0", "102 1 77 v1 1",
                           "102 2 77 v2 1", "102 3 77 v3 1"}));
    EXPECT_EQ(
        Count(QStringLiteral("EVENT_QUALIFIERS"), QStringLiteral("EVT_ID between 101 and 130")),
        90);
    // Unknown types and qualifier kinds became known for their sources.
    EXPECT_EQ(Count(QStringLiteral("EVENTTYPE"), QStringLiteral("EVTT_ID = 77 and EVTS_ID = 1")),
              1);
    EXPECT_EQ(Count(QStringLiteral("QUALIFIERS"), QStringLiteral("QLF_ID = 3 and EVTS_ID = 1")), 1);
}

// What the fault test compares: every row of the tables a store touches.
QStringList StoreTableRows(const std::function<QStringList(const QString&)>& aRows) {
    // Each row is prefixed by its table name and the whole list is sorted, so two snapshots
    // compare equal whatever order the rows come back in. The reader is passed in, so the function
    // can stay outside the fixture.
    QStringList all;
    for (const char* table : {"DATASETS", "EXERCISES", "PARTS", "GROUPS", "TRANSPONDERS",
                              "EVENTDATA", "EVENT_QUALIFIERS", "EVENTTYPE", "QUALIFIERS", "TEAMS",
                              "TEAM_EXTERNAL_IDS", "SEQUENCES", "MARKERS"}) {
        const QString name = QString::fromLatin1(table);
        for (const QString& row : aRows(QStringLiteral("select * from ") + name)) {
            all << name + u':' + row;
        }
    }
    all.sort();
    return all;
}

// A refused qualifier batch fails the store as any other step does: nothing of it stays.
TEST_F(DatasetPropertiesTest, ARefusedQualifierBatchRollsTheWholeStoreBack) {
    // Adds 3 qualifiers to the fixture's 3, for the 6 checked next.
    dataset.AddEvent(7, 3);
    dataset.EventsModified = true;
    Save();
    ASSERT_EQ(Count(QStringLiteral("EVENT_QUALIFIERS")), 6);
    // Wraps the fixture's Rows so StoreTableRows can call it.
    const auto rows = [this](const QString& aSql) { return Rows(aSql); };
    const QStringList before = StoreTableRows(rows);
    std::vector<int32_t> eventKeys;
    for (const auto& event : dataset.Events) {
        eventKeys.push_back(event->ID);
    }

    // Aborts every insert into EVENT_QUALIFIERS, so the store fails late, after the transponder
    // and event rows have already been sent.
    Exec(
        QStringLiteral("create trigger REFUSE_QUALIFIER before insert on EVENT_QUALIFIERS "
                       "begin select raise(abort, 'refused'); end"));
    // The rename is one more change made earlier in the same store; the snapshot comparison below
    // shows it was undone too.
    dataset.Transponders[0]->AthleteName = QStringLiteral("Anne");
    dataset.EventsModified = true;
    EXPECT_ANY_THROW(Save());
    // The failed store must not leave a transaction open on the shared connection.
    EXPECT_FALSE(database->Connection()->InTransaction());
    EXPECT_EQ(StoreTableRows(rows), before);
    // The flag stays set and the event keys stay as before, so a later store retries the events
    // with nothing lost.
    EXPECT_TRUE(dataset.EventsModified);
    for (size_t i = 0; i < eventKeys.size(); ++i) {
        EXPECT_EQ(dataset.Events[i]->ID, eventKeys[i]) << i;
    }

    Exec(QStringLiteral("drop trigger REFUSE_QUALIFIER"));
    // With the trigger gone, the same store succeeds: the qualifiers are replaced rather than
    // added to (6, not 12), and the rename lands.
    Save();
    EXPECT_FALSE(dataset.EventsModified);
    EXPECT_EQ(Count(QStringLiteral("EVENT_QUALIFIERS")), 6);
    EXPECT_EQ(Count(QStringLiteral("TRANSPONDERS"), QStringLiteral("TP_ATHLETE_NAME = 'Anne'")), 1);
}

TEST_F(DatasetPropertiesTest, ALostConnectionLeavesTheFileAndTheDatasetAsBefore) {
    // A dataset of another file stored before at the key (its file exists: the key rises), and
    // a foreign dataset whose file is gone at the next key (it is removed).
    FakeStoredDataset earlier;
    // earlier.qel is created after FillDataset, at the same path, so the row at 5000 points to a
    // file that exists and this dataset's key must rise.
    FillDataset(earlier, kStoreKey, QStringLiteral("earlier.qel"));
    ExistingFile(QStringLiteral("earlier.qel"));
    earlier.EventsModified = true;
    Save(earlier);
    AddDatasetRow(kStoreKey + 1, QStringLiteral("/gone/foreign.qel"), OtherGUID());
    Exec(
        QStringLiteral("insert into EXERCISES (DTS_ID, EXR_ID) values (%1, 4)").arg(kStoreKey + 1));
    Exec(QStringLiteral("insert into EVENTDATA (EVT_ID, DTS_ID) values (900, %1)")
             .arg(kStoreKey + 1));
    // The group with an external ID makes the store create a team, so team creation is among the
    // steps that can fail.
    dataset.AddGroup(9, QStringLiteral("New team")).ExternalID = QStringLiteral("EXT-9");
    for (int i = 0; i < 28; ++i) {
        dataset.AddEvent(40 + i % 3, 3);
    }
    // A preset key on event 4 must also come back unchanged after each failed attempt.
    dataset.Events[4]->ID = 44;
    const auto rows = [this](const QString& aSql) { return Rows(aSql); };
    const QStringList before = StoreTableRows(rows);
    const QUuid guid = dataset.GUID;
    std::vector<int32_t> eventKeys;
    for (const auto& event : dataset.Events) {
        eventKeys.push_back(event->ID);
    }

    const QString file = folder.file(QStringLiteral("qel.db"));
    const QString templateFile = folder.file(QStringLiteral("template.db"));
    // The connection is closed before copying, so the template holds a complete database file.
    database->Connection()->Disconnect();
    ASSERT_TRUE(QFile::copy(file, templateFile));
    // Each attempt starts from the template. The -wal and -shm files are removed as well, so no
    // leftover journal from a failed attempt is applied to the restored file.
    const auto restoreFile = [&] {
        database->Connection()->Disconnect();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(file + suffix);
        }
        ASSERT_TRUE(QFile::copy(templateFile, file));
    };

    // How many statements a whole store sends.
    int sent = 0;
    // beforeStatement is a hook of the base fixture called before each statement; here it only
    // counts them.
    beforeStatement = [&](const QString&) { ++sent; };
    Save();
    const int statementsPerStore = sent;
    ASSERT_GT(statementsPerStore, 40);
    // Key 5000 is held by earlier.qel, which exists; 5001 has a missing foreign file, so its key
    // is taken over.
    EXPECT_EQ(dataset.DtsID, kStoreKey + 1);
    // The in-memory state the counting store changed is put back, so every attempt starts from the
    // state the snapshot matches.
    dataset.SetDBDtsID(kStoreKey);
    dataset.GUID = guid;
    dataset.EventsModified = false;
    for (size_t i = 0; i < eventKeys.size(); ++i) {
        dataset.Events[i]->ID = eventKeys[i];
    }

    // The connection is dropped once before each statement in turn, from the first to the last, so
    // every point of the store is tried.
    for (int n = 1; n <= statementsPerStore; ++n) {
        SCOPED_TRACE(QStringLiteral("connection lost at statement %1").arg(n).toStdString());
        restoreFile();
        int seen = 0;
        beforeStatement = [&](const QString&) {
            if (++seen == n) {
                database->Connection()->Disconnect();
            }
        };
        EXPECT_ANY_THROW(Save());
        beforeStatement = nullptr;
        EXPECT_FALSE(database->Connection()->InTransaction());
        // Nothing the store did before the drop may remain in the file, and the dataset's key,
        // GUID, flag and event keys must be untouched.
        EXPECT_EQ(StoreTableRows(rows), before);
        EXPECT_EQ(dataset.DtsID, kStoreKey);
        EXPECT_EQ(dataset.Transponders[1]->DBTransponder.DtsID(), kStoreKey);
        EXPECT_EQ(dataset.GUID, guid);
        EXPECT_FALSE(dataset.EventsModified);
        for (size_t i = 0; i < eventKeys.size(); ++i) {
            EXPECT_EQ(dataset.Events[i]->ID, eventKeys[i]) << i;
        }
        // Stops at the first failing position, so one fault isn't reported once for every
        // remaining statement.
        if (HasFailure()) {
            break;
        }

        // A dataset stored after the attempt reads back complete under its own key; then the
        // failed one stores.
        FakeStoredDataset later;
        // Another dataset at key 7000 is stored first, to show that the failed attempt left
        // nothing that would disturb a later store.
        FillDataset(later, 7000, QStringLiteral("later.qel"));
        later.EventsModified = true;
        Save(later);
        EXPECT_EQ(later.DtsID, 7000);
        // Retrying the failed dataset must give the full result. Its 30 events are written
        // although the flag is clear, as in the key test when a foreign key is taken over.
        Save();
        for (const int32_t key : {7000, kStoreKey + 1}) {
            const QString where = QStringLiteral("DTS_ID = %1").arg(key);
            EXPECT_EQ(Count(QStringLiteral("DATASETS"), where), 1) << key;
            EXPECT_EQ(Count(QStringLiteral("EXERCISES"), where), 2) << key;
            EXPECT_EQ(Count(QStringLiteral("PARTS"), where), 3) << key;
            EXPECT_EQ(Count(QStringLiteral("TRANSPONDERS"), where), 2) << key;
        }
        EXPECT_EQ(Count(QStringLiteral("EVENTDATA"), QStringLiteral("DTS_ID = 7000")), 2);
        EXPECT_EQ(
            Count(QStringLiteral("EVENTDATA"), QStringLiteral("DTS_ID = %1").arg(kStoreKey + 1)),
            30);
        EXPECT_EQ(Count(QStringLiteral("EXERCISES"), QStringLiteral("EXR_ID = 4")), 0)
            << "the foreign dataset went";
        EXPECT_EQ(dataset.DtsID, kStoreKey + 1);
        // Put back as at the start of the loop, so the next position starts from the same dataset.
        dataset.SetDBDtsID(kStoreKey);
        dataset.GUID = guid;
        dataset.EventsModified = false;
        for (size_t i = 0; i < eventKeys.size(); ++i) {
            dataset.Events[i]->ID = eventKeys[i];
        }
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(DatasetPropertiesTest, EachStatementTextIsPreparedOncePerStore) {
    // Sixty more events make many event and qualifier statements, so the same texts are sent many
    // times.
    for (int i = 0; i < 60; ++i) {
        dataset.AddEvent(5, 3);
    }
    dataset.EventsModified = true;
    statements.clear();
    const int64_t prepared = database->Connection()->PrepareCount();
    Save();
    const auto distinct = QSet<QString>(statements.begin(), statements.end()).size();
    // No more prepares than distinct texts means each text was prepared at most once during the
    // store.
    EXPECT_LE(database->Connection()->PrepareCount() - prepared, distinct);
    // This shows texts really were repeated, so the check above is not met just because every text
    // was sent once.
    EXPECT_GT(statements.size(), distinct) << "texts were sent more than once";
}

TEST_F(DatasetPropertiesTest, TheStoreRunsThroughOdbcAlike) {
    ASSERT_TRUE(QFile::exists(qel::test::SqliteOdbcDriver()))
        << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    // A second database over the same file, reached through the ODBC driver instead of the direct
    // SQLite road.
    TqelDatabase odbc;
    ASSERT_TRUE(odbc.Initialize(qel::test::ConnectionStringFor(
        qel::test::DatabaseRoad::Odbc, folder.file(QStringLiteral("qel.db")))));
    // A live row of another GUID at 5000, so the key must rise to 5001, as in the key test.
    AddDatasetRow(kStoreKey, QStringLiteral("Livedata"), OtherGUID());
    dataset.EventsModified = true;
    TqelDatasetToDatabase::SavePropertiesToDB(&odbc, dataset);
    EXPECT_EQ(dataset.DtsID, kStoreKey + 1);
    const QString where = QStringLiteral("DTS_ID = %1").arg(kStoreKey + 1);
    EXPECT_EQ(
        Rows(QStringLiteral("select DTS_GUID, DTS_FILE_LOCATION from DATASETS where ") + where),
        QStringList{OwnGUID() + u' ' + dataset.FileName});
    EXPECT_EQ(Rows(QStringLiteral("select EXR_ID, EXR_NAME, EXR_RESULT from EXERCISES where ") +
                   where + QStringLiteral(" order by EXR_ID")),
              (QStringList{"0 Whole dataset -", "1 Match 2-1"}));
    EXPECT_EQ(Count(QStringLiteral("PARTS"), where), 3);
    EXPECT_EQ(Count(QStringLiteral("GROUPS"), where), 3);
    EXPECT_EQ(Count(QStringLiteral("TRANSPONDERS"), where), 2);
    EXPECT_EQ(Count(QStringLiteral("EVENTDATA"), where), 2);
    // 3 qualifiers: the fixture's two events carry 2 and 1.
    EXPECT_EQ(Count(QStringLiteral("EVENT_QUALIFIERS")), 3);
    EXPECT_FALSE(odbc.Connection()->InTransaction());
}

}  // namespace
