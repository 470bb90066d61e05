/*
 * Tests the athlete list and its saving rules against a SQLite file. It covers team memberships in
 * TEAM_PLR, default and NULL handling of athlete fields, the filters of Find, Locate's reuse of
 * loaded athletes, lookup by external id, pictures, and athletes of a prepared record. It also
 * covers how a new athlete is saved when a row with id 0 exists. A fake clock is set for every
 * test, so memberships opened or closed on save carry a known date. Each test builds a
 * TqeldbPlayers on the fixture database, writes rows directly with Exec, and reads results back
 * through Rows, which shows NULL as "-".
 */
#include <gtest/gtest.h>

#include <cmath>

#include "database/athletes.h"
#include "database/database.h"
#include "database/transaction_scope.h"
#include "sqlite_file_fixture.h"

namespace {

class AthletesTest : public qel::test::SqliteFileTest {
protected:
    void SetUp() override {
        SqliteFileTest::SetUp();
        // Saving stamps memberships with this moment; the expected rows show only the date at
        // midnight, not the time of day.
        clock.Set(EncodeDateTime(2026, 3, 15, 10, 30, 0, 0));
    }

    // "player team start end", dates as stored (new ones with their time of day), "-" for an
    // open membership.
    QStringList Memberships() {
        // The first 16 characters keep the date with hours and minutes; older rows stored without
        // a time keep their shorter text.
        return Rows(
            QStringLiteral("select PLR_ID, TEAM_ID, substr(TP_START_DATE, 1, 16), "
                           "substr(TP_END_DATE, 1, 16) from TEAM_PLR order by PLR_ID, TEAM_ID"));
    }

    static QStringList Ids(TqeldbPlayers& aPlayers) {
        QStringList ids;
        // Ids come in list order; callers sort them where the order is not fixed.
        for (int i = 0; i < aPlayers.Count(); ++i) {
            ids << QString::number(aPlayers.GetPlayer(i)->ID());
        }
        return ids;
    }

    qel::FakeClock clock;
    // Must follow clock, since members are built in declaration order and this one is built from
    // clock.
    qel::ScopedClock scopedClock{clock};
};

TEST_F(AthletesTest, SavingMovesTheTeamMembership) {
    struct Case {
        const char* Name;
        const char* Stored;  // TEAM_PLR rows of athlete 1 before; none: a new athlete
        // The team the loaded athlete reports before the change.
        int32_t CurrentBefore;
        int32_t LastTeamID;
        QStringList After;
    };
    // Moving to a new team closes every open membership today, leaves closed ones as they are and
    // opens the new one, while team 0 closes all open ones of this athlete only. The two-open
    // cases show the current team is the open one with the later start; choosing the other open
    // team closes the later one and keeps the earlier start.
    const Case cases[] = {
        {"new athlete without team", nullptr, 0, 0, {}},
        {"new athlete with a team", nullptr, 0, 7, {QStringLiteral("1 7 2026-03-15 00:00 -")}},
        {"same team", "(1, 7, '2026-01-01', null)", 7, 7, {QStringLiteral("1 7 2026-01-01 -")}},
        {"new team closes the others today and opens one",
         "(1, 7, '2026-01-01', null), (1, 8, '2025-01-01', '2025-06-01')",
         7,
         9,
         {QStringLiteral("1 7 2026-01-01 2026-03-15 00:00"),
          QStringLiteral("1 8 2025-01-01 2025-06-01"), QStringLiteral("1 9 2026-03-15 00:00 -")}},
        {"team 0 closes all",
         "(1, 7, '2026-01-01', null), (1, 8, '2026-02-01', null), (2, 7, '2026-01-01', null)",
         8,
         0,
         {QStringLiteral("1 7 2026-01-01 2026-03-15 00:00"),
          QStringLiteral("1 8 2026-02-01 2026-03-15 00:00"), QStringLiteral("2 7 2026-01-01 -")}},
        {"two open: the later start is current and stays",
         "(1, 7, '2026-01-01', null), (1, 8, '2026-02-01', null)",
         8,
         8,
         {QStringLiteral("1 7 2026-01-01 -"), QStringLiteral("1 8 2026-02-01 -")}},
        {"two open: the earlier team keeps its start",
         "(1, 7, '2026-01-01', null), (1, 8, '2026-02-01', null)",
         8,
         7,
         {QStringLiteral("1 7 2026-01-01 -"), QStringLiteral("1 8 2026-02-01 2026-03-15 00:00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(QStringLiteral("delete from PLAYER"));
        Exec(QStringLiteral("delete from TEAM_PLR"));
        // Clearing SEQUENCES lets the new athlete in each case draw id 1 again, as LastKey checks
        // below.
        Exec(QStringLiteral("delete from SEQUENCES"));
        TqeldbPlayers players(database.get());
        TqeldbPlayer* player = nullptr;
        if (c.Stored) {
            Exec(QStringLiteral("insert into PLAYER (PLR_ID, PLR_LASTNAME) values (1, 'Old')"));
            Exec(QStringLiteral("insert into TEAM_PLR values ") + QString::fromUtf8(c.Stored));
            players.Open(1);
            ASSERT_EQ(players.Count(), 1);
            player = players.GetPlayer(0);
            EXPECT_EQ(player->LastTeamID(), c.CurrentBefore);
            EXPECT_FALSE(player->Modified());
        } else {
            player = players.AddPlayer();
        }
        // For a stored athlete this changes the loaded team, so the save must move its
        // memberships.
        player->setLastTeamID(c.LastTeamID);
        players.Save(player);
        EXPECT_EQ(player->ID(), 1);
        // A stored athlete keeps its id and draws no key; a new one draws key 1.
        EXPECT_EQ(LastKey(QStringLiteral("PLAYER")), c.Stored ? 0 : 1);
        EXPECT_FALSE(player->Modified());
        EXPECT_FALSE(players.SQL().Active());
        EXPECT_EQ(Memberships(), c.After);
        // Reopening must report the team that was just set as the current one.
        players.Open(1);
        EXPECT_EQ(players.GetPlayer(0)->LastTeamID(), c.LastTeamID);
    }
}

TEST_F(AthletesTest, ValuesRoundTripWithTheirNullRules) {
    TqeldbPlayers players(database.get());
    TqeldbPlayer* fresh = players.AddPlayer();
    // A new athlete starts with these defaults and is not yet modified.
    EXPECT_EQ(fresh->Recon(), 4.0);
    EXPECT_EQ(fresh->LastWeight(), 80.0);
    EXPECT_EQ(fresh->DefaultColor(), 255);
    EXPECT_EQ(fresh->MaxHeartbeat(), 200);
    EXPECT_EQ(fresh->PreferredArm(), 2);
    EXPECT_TRUE(fresh->Active());
    EXPECT_FALSE(fresh->Modified());
    fresh->setRecon(0);
    EXPECT_EQ(fresh->Recon(), 4.0);
    EXPECT_FALSE(fresh->Modified()) << "0 is the default, which it already has";

    fresh->setFirstName(QStringLiteral("Ann"));
    fresh->setLastName(QStringLiteral("Lee"));
    // Shirt number 0 is stored as NULL, while Active false and PreferredArm 0 are stored as 0, as
    // the select below shows; the unset middle name and default id stay NULL.
    fresh->setShirtNumber(0);
    fresh->setActive(false);
    fresh->setPreferredArm(0);
    fresh->setRecon(2.5);
    fresh->setDateOfBirth(EncodeDate(2001, 2, 3));
    fresh->setDefaultColor(0x1FFFFFFF);
    fresh->setSystemID(QStringLiteral("S-1"));
    // Category is not written, so the reloaded athlete has an empty one.
    fresh->setCategory(QStringLiteral("not stored"));
    players.Save(fresh);
    EXPECT_EQ(Rows(QStringLiteral("select PLR_SHIRTNUMBER, PLR_ACTIVE, PLR_PREFERRED_ARM, "
                                  "PLR_MIDDLENAME, PLR_DEFAULT_TP_ID from PLAYER")),
              QStringList{QStringLiteral("- 0 0 - -")});

    TqeldbPlayers again(database.get());
    again.Open(fresh->ID());
    ASSERT_EQ(again.Count(), 1);
    const TqeldbPlayer& loaded = *again.GetPlayer(0);
    EXPECT_EQ(loaded.TotalName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(loaded.AthleteName(nrpLastName), QStringLiteral("Lee"));
    EXPECT_FALSE(loaded.Active());
    EXPECT_EQ(loaded.PreferredArm(), 0);
    EXPECT_EQ(loaded.Recon(), 2.5);
    EXPECT_EQ(loaded.DateOfBirth(), EncodeDate(2001, 2, 3));
    EXPECT_EQ(loaded.DefaultColor(), 0x1FFFFFFF);
    // MaxSpeed was never set, so it reads as 25.
    EXPECT_EQ(loaded.MaxSpeed(), 25.0);
    EXPECT_EQ(loaded.SystemID(), QStringLiteral("S-1"));
    EXPECT_TRUE(loaded.Category().isEmpty());
    EXPECT_FALSE(loaded.Modified());

    // Recon stored as 0 or NULL reads as the default.
    for (const char* recon : {"0", "null"}) {
        Exec(QStringLiteral("update PLAYER set PLR_RECON = %1").arg(QString::fromUtf8(recon)));
        // GetPlayerData fills the given athlete from the stored row.
        TqeldbPlayer reread;
        ASSERT_TRUE(again.GetPlayerData(fresh->ID(), &reread));
        EXPECT_EQ(reread.Recon(), 4.0) << recon;
    }

    TqeldbPlayer copy;
    copy.setImageURL(QStringLiteral("kept"));
    // Assign takes the id and SystemID from loaded but leaves ImageURL as it was.
    copy.Assign(loaded);
    EXPECT_EQ(copy.ID(), loaded.ID());
    EXPECT_EQ(copy.SystemID(), QStringLiteral("S-1"));
    EXPECT_EQ(copy.ImageURL(), QStringLiteral("kept"));

    // SaveMaxSpeed stores a maximum speed of 0 as NULL.
    fresh->setMaxSpeed(0);
    players.SaveMaxSpeed(fresh);
    EXPECT_EQ(Rows(QStringLiteral("select PLR_MAX_SPEED from PLAYER")),
              QStringList{QStringLiteral("-")});
}

TEST_F(AthletesTest, FindKeepsOnlyTheCurrentMembersOfATeam) {
    Exec(
        QStringLiteral("insert into PLAYER (PLR_ID, PLR_LASTNAME, PLR_ACTIVE) values (1, 'Smith', "
                       "1), (2, 'smythe', 0), (3, 'Jones', 1), (4, 'Smart', 1)"));
    // Athlete 4's membership of team 7 has ended, so athlete 4 is no current member of it.
    Exec(
        QStringLiteral("insert into TEAM_PLR values (1, 7, '2026-01-01', null), (2, 7, "
                       "'2026-01-01', null), (3, 8, '2026-01-01', null), (4, 7, '2025-01-01', "
                       "'2025-12-31')"));
    TqeldbPlayers players(database.get());
    struct Case {
        int32_t Team;
        const char* LastName;
        bool ActiveOnly;
        QStringList Ids;
    };
    // Team 0 applies no team filter; the last-name filter is a case-blind prefix, so SM finds
    // Smith, smythe and Smart; ActiveOnly drops inactive athlete 2; team 8 has only Jones, and
    // team 9 has nobody.
    const Case cases[] = {
        {0, "", false, {"1", "2", "3", "4"}}, {7, "", false, {"1", "2"}}, {7, "", true, {"1"}},
        {0, "SM", false, {"1", "2", "4"}},    {8, "Sm", false, {}},       {9, "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Team << " " << c.LastName << " " << c.ActiveOnly);
        players.Find(c.Team, QString::fromUtf8(c.LastName), QString(), QString(), c.ActiveOnly,
                     QString());
        QStringList ids = Ids(players);
        ids.sort();
        EXPECT_EQ(ids, c.Ids);
        // No query stays open after Find.
        EXPECT_FALSE(players.SQL().Active());
    }
    // Every athlete found for a team reports that team as its current one.
    players.Find(7, QString(), QString(), QString(), false, QString());
    for (int i = 0; i < players.Count(); ++i) {
        EXPECT_EQ(players.GetPlayer(i)->LastTeamID(), 7);
    }
}

TEST_F(AthletesTest, LocateReadsOnlyWhatIsNotListed) {
    Exec(
        QStringLiteral("insert into PLAYER (PLR_ID, PLR_LASTNAME, PLR_DEFAULT_TP_ID) values (5, "
                       "'Five', 105)"));
    TqeldbPlayers players(database.get());
    const int64_t before = database->Connection()->StatementCount();
    // Id 0 returns null without sending a statement.
    EXPECT_EQ(players.Locate(0), nullptr);
    EXPECT_EQ(database->Connection()->StatementCount(), before) << "no read for id 0";
    // LocateDefault searches only athletes already in the list, and the list is still empty.
    EXPECT_EQ(players.LocateDefault(105), nullptr) << "reads nothing";
    // An id that is not stored returns null and adds nothing to the list.
    EXPECT_EQ(players.Locate(6), nullptr);
    EXPECT_EQ(players.Count(), 0);

    // The first Locate of a stored id reads it and adds it to the list; later calls return the
    // same object.
    TqeldbPlayer* five = players.Locate(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->LastName(), QStringLiteral("Five"));
    EXPECT_EQ(players.Count(), 1);
    EXPECT_EQ(players.Locate(5), five);
    EXPECT_EQ(players.LocateDefault(105), five);
    // With one athlete loaded, index 1 is out of range and throws.
    EXPECT_THROW(players.GetPlayer(1), EArgumentOutOfRangeException);

    // Delete removes the athlete from both the list and the table.
    players.Delete(five);
    EXPECT_EQ(players.Count(), 0);
    EXPECT_TRUE(Rows(QStringLiteral("select * from PLAYER")).isEmpty());
}

TEST_F(AthletesTest, ExternalIdsMatchExactlyInTheirDataSource) {
    Exec(QStringLiteral("insert into PLAYER (PLR_ID, PLR_LASTNAME) values (1, 'A'), (2, 'B')"));
    // The same id text exists under two sources, and X10 shares X1's prefix, to show a match needs
    // the exact text in the given source.
    Exec(
        QStringLiteral("insert into PLAYER_EXTERNAL_IDS values (1, 3, 'X1'), (2, 3, 'X10'), "
                       "(2, 4, 'X1')"));
    Exec(QStringLiteral("insert into TEAM_PLR values (1, 7, '2026-01-01', null)"));
    TqeldbPlayers players(database.get());
    // The found athlete also carries its external id, its source and its current team.
    players.FindByExternalID(3, QStringLiteral("X1"));
    ASSERT_EQ(Ids(players), QStringList{QStringLiteral("1")});
    EXPECT_EQ(players.GetPlayer(0)->ExternalID(), QStringLiteral("X1"));
    EXPECT_EQ(players.GetPlayer(0)->DataSource(), 3);
    EXPECT_EQ(players.GetPlayer(0)->LastTeamID(), 7);
    players.FindByExternalID(4, QStringLiteral("X1"));
    EXPECT_EQ(Ids(players), QStringList{QStringLiteral("2")});

    // Each pass first loads athlete 2, so an empty result shows the failing search also clears the
    // list: source 0, a negative source, an empty id and a differently cased id all find nothing.
    for (const auto& [source, id] :
         {std::pair<int8_t, const char*>{0, "X1"}, {-3, "X1"}, {3, ""}, {3, "x"}}) {
        players.FindByExternalID(4, QStringLiteral("X1"));
        players.FindByExternalID(source, QString::fromUtf8(id));
        EXPECT_EQ(players.Count(), 0) << int{source} << " " << id;
    }
}

TEST_F(AthletesTest, PicturesRoundTrip) {
    TqeldbPlayers players(database.get());
    TqeldbPlayer* player = players.AddPlayer();
    player->setLastName(QStringLiteral("Pic"));
    // The explicit length keeps every byte, including the embedded zeros.
    const QByteArray image("\x89PNG\0\xff\x00tail", 11);
    player->Picture().write(image);
    // An unsaved athlete has id 0, so no picture is read or saved.
    EXPECT_FALSE(players.GetPicture(player)) << "id 0";
    players.SavePicture(player);
    EXPECT_TRUE(Rows(QStringLiteral("select PLR_ID from PLAYER_IMAGE")).isEmpty()) << "id 0";

    players.Save(player);
    players.SavePicture(player);
    // A separate athlete carrying only the id shows the picture comes from the table.
    TqeldbPlayer reader;
    reader.setID(player->ID());
    ASSERT_TRUE(players.GetPicture(&reader));
    EXPECT_EQ(reader.Picture().readAll(), image);
    EXPECT_EQ(reader.Picture().pos(), 0) << "rewound when read";

    // The expected data shows the five new bytes overwrote the start of the earlier eleven, the
    // rest staying as they were.
    player->Picture().write("short");
    players.SavePicture(player);
    ASSERT_TRUE(players.GetPicture(&reader));
    EXPECT_EQ(reader.Picture().data(), QByteArray("short\xff\0tail", 11))
        << "the whole stream is stored";
    // Saving again replaces the athlete's picture row rather than adding one.
    EXPECT_EQ(Rows(QStringLiteral("select PLR_ID from PLAYER_IMAGE")).size(), 1);

    // A NULL image still counts as found, with an empty stream; an unknown id or a null athlete
    // returns false.
    Exec(QStringLiteral("update PLAYER_IMAGE set PLR_IMAGE = null"));
    EXPECT_TRUE(players.GetPicture(&reader));
    EXPECT_TRUE(reader.Picture().data().isEmpty());
    reader.setID(99);
    EXPECT_FALSE(players.GetPicture(&reader));
    EXPECT_FALSE(players.GetPicture(nullptr));
    EXPECT_FALSE(players.SQL().Active());
}

TEST_F(AthletesTest, PreparedAthletesComeWithThePreparedTeam) {
    Exec(QStringLiteral("insert into PLAYER (PLR_ID) values (1), (2), (3)"));
    Exec(QStringLiteral("insert into TEAM_PLR values (1, 7, '2026-01-01', null)"));
    Exec(
        QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, PLR_ID, TEAM_ID) values "
                       "(10, 1, 1, 9), (10, 2, 3, 0), (11, 3, 2, 7)"));
    TqeldbPlayers players(database.get());
    // Record 10 names athletes 1 and 3; athlete 2 belongs to record 11.
    players.LoadPrepareRec(10);
    ASSERT_EQ(players.Count(), 2);
    // The load order is not fixed, so athlete 1 is picked by its id.
    const TqeldbPlayer* first =
        players.GetPlayer(0)->ID() == 1 ? players.GetPlayer(0) : players.GetPlayer(1);
    // The team comes from the prepared record, 9, not from athlete 1's open membership of team 7.
    EXPECT_EQ(first->LastTeamID(), 9);
}

}  // namespace

TEST_F(AthletesTest, SavesInOneTransactionAskForIdZeroOnceWhileNothingElseRuns) {
    TqeldbPlayers players(database.get());
    TqelDatabaseConnection& connection = *database->Connection();
    const auto saveNew = [&](const char* aName) {
        TqeldbPlayer* player = players.AddPlayer();
        player->setFirstName(QString::fromUtf8(aName));
        players.Save(player);
    };
    // Warm takes id 1, so the saves in the transaction continue from 2.
    saveNew("Warm");  // the select's columns are known from here on
    qel::RunInTransaction(*database, [&] {
        const int64_t before = connection.StatementCount();
        for (const char* name : {"Ann", "Bo", "Cy"}) {
            saveNew(name);
        }
        // One question for id 0 and one key draw (the transaction holds the sequence), then an
        // insert for each.
        EXPECT_EQ(connection.StatementCount() - before, 1 + 1 + 3);

        // Another statement in between: the next save asks again and finds the row.
        Exec(QStringLiteral("insert into PLAYER (PLR_ID, PLR_FIRSTNAME) values (0, 'Zero')"));
        // Dee saves into the row with id 0 instead of drawing a key; renumbering that row to 9
        // frees id 0 again, so Eve draws key 5.
        saveNew("Dee");
        Exec(QStringLiteral("update PLAYER set PLR_ID = 9 where PLR_ID = 0"));
        saveNew("Eve");
    });
    // Another connection adds id 0 between two transactions: the next one asks again.
    TqelDatabase other;
    // A second connection on the fixture's file, outside the first connection's transaction.
    ASSERT_TRUE(other.Initialize(qel::test::ConnectionStringFor(
        qel::test::DatabaseRoad::SQLite, folder.file(QStringLiteral("qel.db")))));
    other.Connection()->Execute(
        QStringLiteral("insert into PLAYER (PLR_ID, PLR_FIRSTNAME) values (0, 'Zero')"), {});
    // Fay's transaction asks again, finds the row the other connection added and saves into it,
    // giving 0 Fay.
    qel::RunInTransaction(*database, [&] { saveNew("Fay"); });
    // Ids 1 to 5 come from key draws in order; 0 and 9 are the rows that were taken over.
    EXPECT_EQ(Rows(QStringLiteral("select PLR_ID, PLR_FIRSTNAME from PLAYER order by PLR_ID")),
              (QStringList{QStringLiteral("0 Fay"), QStringLiteral("1 Warm"),
                           QStringLiteral("2 Ann"), QStringLiteral("3 Bo"), QStringLiteral("4 Cy"),
                           QStringLiteral("5 Eve"), QStringLiteral("9 Dee")}));
}

TEST_F(AthletesTest, NewAthletesAreInsertedOneAfterTheOtherAndARowWithIdZeroIsUpdated) {
    TqeldbPlayers players(database.get());
    // The first save reads the whole row, the later ones only ask whether id 0 is in use.
    for (const char* name : {"Ann", "Bo", "Cy"}) {
        TqeldbPlayer* player = players.AddPlayer();
        player->setFirstName(QString::fromUtf8(name));
        player->setShirtNumber(7);
        // Each save draws the next key, giving ids 1, 2 and 3.
        players.Save(player);
    }
    EXPECT_EQ(Rows(QStringLiteral("select PLR_ID, PLR_FIRSTNAME, PLR_SHIRTNUMBER from PLAYER "
                                  "order by PLR_ID")),
              (QStringList{QStringLiteral("1 Ann 7"), QStringLiteral("2 Bo 7"),
                           QStringLiteral("3 Cy 7")}));

    // As ever, an athlete without an id saves into a row that has id 0.
    Exec(QStringLiteral("insert into PLAYER (PLR_ID, PLR_FIRSTNAME) values (0, 'Zero')"));
    TqeldbPlayer* player = players.AddPlayer();
    player->setFirstName(QStringLiteral("Dee"));
    // Dee takes over the row with id 0 instead of getting a new id.
    players.Save(player);
    EXPECT_EQ(Rows(QStringLiteral("select PLR_FIRSTNAME from PLAYER where PLR_ID = 0")),
              QStringList{QStringLiteral("Dee")});
    // Four rows show that no new row was added for Dee.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from PLAYER")),
              QStringList{QStringLiteral("4")});
}
