/*
 * Tests a tracking dataset bound to a SQLite fixture database: first how a new dataset key reaches
 * its transponders and their calculations, then how one save writes the whole model into the
 * tables. The fixture's SetUp builds a fresh dataset for each test. Each test reads rows back with
 * Rows, which, as the expected strings show, joins a row's values with spaces. The second test
 * builds a game, an athlete and an event before the save, so everything it checks comes from that
 * one call to SavePropertiesToDB.
 */
#include <gtest/gtest.h>

#include "analysis/framework/calculation.h"
#include "database/datasets/transponder_rows.h"
#include "database/sqlite_file_fixture.h"
#include "model/blocks/match_info.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/dataset/stored_dataset_view.h"
#include "model/field/field.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"

namespace {

// A tracking dataset with a database, stored whole into it.
class StoredDatasetViewTest : public qel::test::SqliteFileTest {
protected:
    // The base SetUp must run first, because the dataset is built on its database and its filename
    // points into its temp folder.
    void SetUp() override {
        SqliteFileTest::SetUp();
        dataset = std::make_unique<TqelDataset>(database.get());
        dataset->setDurationInMS(60000);
        dataset->setFilename(folder.file(QStringLiteral("match.qel")));
    }

    // Rebuilt for every test, so no key, game or transponder carries over between tests.
    std::unique_ptr<TqelDataset> dataset;
};

TEST_F(StoredDatasetViewTest, ANewKeyReachesTheTranspondersRowsAndCalculations) {
    // Two transponders are added so the test can show the key reaching each of them, not just the
    // first.
    TqelTransponderData* first = dataset->AddTransponder(2001, nullptr, 0);
    TqelTransponderData* second = dataset->AddTransponder(2002, nullptr, 0);
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber(QStringLiteral("S"), log);
    // The subscriber writes each signal it gets into log as text, and log.Take returns and clears
    // that text, so each check sees only what the step before it emitted.
    dataset->subscribeToSignals(&subscriber);
    const int32_t key = dataset->GetDBDtsID();

    // Setting the key the dataset already has must emit no signal.
    dataset->SetDBDtsID(key);
    EXPECT_EQ(log.Take(), QStringList()) << "the same key changes nothing";

    // A real change emits exactly one change signal, naming the dataset item with -1, and marks
    // the dataset modified.
    dataset->SetDBDtsID(-7);
    EXPECT_EQ(dataset->DBDtsID(), -7) << "sign-extended";
    EXPECT_EQ(log.Take(), QStringList{QStringLiteral("S changed %1 -1").arg(int(itemDataSet))});
    EXPECT_TRUE(dataset->Modified());
    // Unsubscribed before the loop so the subscriber no longer points at the local log when the
    // test ends.
    dataset->unsubscribeToSignals(&subscriber);
    // Each transponder's database row and its calculation take the new key, so both follow the
    // dataset.
    for (TqelTransponderData* transponder : {first, second}) {
        EXPECT_EQ(transponder->DBTransponder().DtsID(), -7);
        ASSERT_NE(transponder->Calculation(), nullptr);
        EXPECT_EQ(transponder->Calculation()->DtsID(), -7);
    }
}

TEST_F(StoredDatasetViewTest, TheWholeDatasetIsStoredFromTheModel) {
    // The key set here, 4242, is the value later expected in the DATASETS, TRANSPONDERS and
    // EVENTDATA rows.
    dataset->setDBDtsID(4242);
    dataset->Field()->setPowerFactor(1.25);
    dataset->Field()->setSurface(QStringLiteral("Turf"));
    dataset->MatchInfo()->setCompetitionName(QStringLiteral("Cup"));
    dataset->MatchInfo()->setMatchDay(3);
    // One game with one part and a 2-1 score; its EXERCISES row is expected to read "Final 2-1 2",
    // the result built from the two team scores.
    TqelGame* game = dataset->addGame(0, gameMatch, -1, QStringLiteral("Final"));
    game->AddPart(QString(), -1, 0, 30000, true);
    game->GetTeam(0)->setScore(2);
    game->GetTeam(1)->setScore(1);
    TqelTransponderData* athlete = dataset->AddTransponder(2001, nullptr, 0);
    athlete->setShirtNumber(9);
    dataset->AddEvent(0, 1000, 2000, athlete->TPid(), 0, QStringLiteral("Goal"), 1, 2, 3);
    // The events are flagged as modified, and the save must clear this flag once it has written
    // them.
    dataset->SetEventsModified(true);

    qel::SavePropertiesToDB(database.get(), *dataset);

    EXPECT_EQ(Rows(QStringLiteral("select DTS_ID, DTS_POWERFACTOR, DTS_SURFACE, "
                                  "DTS_COMPETITION_NAME, DTS_MATCH_DAY from DATASETS")),
              QStringList{"4242 1.25 Turf Cup 3"});
    // Row 0 is the whole-dataset exercise with "-" for result and type, and it is written next to
    // the game's own row.
    EXPECT_EQ(
        Rows(QStringLiteral("select EXR_ID, EXR_NAME, EXR_RESULT, EXR_TYPE from EXERCISES "
                            "order by EXR_ID")),
        (QStringList{"0 Whole dataset - -", QStringLiteral("%1 Final 2-1 2").arg(game->ID())}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from PARTS where EXR_ID = %1").arg(game->ID())),
              QStringList{QString::number(game->PartCount())});
    // Expects three groups: group 0 and the game's two teams. The part added above gets no group
    // row.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from GROUPS")),
              QStringList{QString::number(1 + 2)})
        << "group 0 and the two teams; part groups stay out";
    EXPECT_EQ(
        Rows(QStringLiteral("select TP_ID, TP_SHIRTNUMBER, TP_MAX_HB from TRANSPONDERS")),
        QStringList{
            QStringLiteral("%1 9 %2").arg(athlete->TPid()).arg(athlete->AthleteMaxHeartbeat())});
    // After the save the in-memory transponder row carries the stored transponder ID and the
    // dataset key.
    EXPECT_EQ(athlete->DBTransponder().TpID(), athlete->TPid());
    EXPECT_EQ(athlete->DBTransponder().DtsID(), 4242);
    const TqelEvent* event = dataset->GetEvent(0);
    EXPECT_EQ(Rows(QStringLiteral("select EVT_ID, DTS_ID from EVENTDATA")),
              QStringList{QStringLiteral("%1 4242").arg(event->ID())});
    // The event only gets a positive ID during the save, and that ID is the one found in
    // EVENTDATA.
    EXPECT_GT(event->ID(), 0);
    EXPECT_FALSE(dataset->EventsModified());
}

}  // namespace
