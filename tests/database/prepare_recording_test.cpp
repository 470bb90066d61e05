/*
 * Tests the preparation store (TqeldbPrepareRecordings), its preparations and their transponders
 * against a SQLite file provided by SqliteFileTest. The fixture writes inventory vests and
 * prepared-transponder rows with bound parameters, reads PREPARE_TRANSPONDER back as one text per
 * row, and pins the clock so that "today" is a fixed day. Each test seeds rows, calls the store,
 * and then compares both the stored rows and the objects the store loaded. Many tests end by
 * checking that SQL().Active() is false, so the store's shared query must be closed after every
 * call. The transaction tests make one statement fail, using triggers or the connection's
 * OnStatement hook, and then check that nothing changed and no transaction is left open.
 */
#include <gtest/gtest.h>

#include <QVariantList>
#include <algorithm>
#include <initializer_list>

#include "database/prepare_recording.h"
#include "platform/exception.h"
#include "sqlite_file_fixture.h"

namespace {

// Fixture for the preparation store: seeding helpers, a reader for the transponder rows of one
// preparation, and a fixed clock.
class PrepareRecordingTest : public qel::test::SqliteFileTest {
protected:
    // One row with every value bound as a parameter, so that labels may hold quotes.
    void Insert(const QString& aTable, const QStringList& aColumns, const QVariantList& aValues) {
        // Each parameter is named after its column with a leading colon, so aColumns and aValues
        // must line up index by index, and aValues needs at least as many entries as aColumns.
        QStringList params;
        for (const QString& column : aColumns) {
            params << u':' + column;
        }
        TqelQuery query(database->Connection());
        query.setText(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(aTable, aColumns.join(u','), params.join(u',')));
        for (qsizetype i = 0; i < aColumns.size(); ++i) {
            query.ParamByName(aColumns[i])->setValue(aValues[i]);
        }
        query.ExecSQL();
    }

    // A vest of the inventory with up to four antennas.
    void AddVest(int32_t anATPid, const QString& aLabel, std::initializer_list<int> anAntennas,
                 bool aCombined = false) {
        // Starts from four zeros and overwrites from the front, so {101} gives antennas 101, 0, 0,
        // 0, and an unused antenna slot always reads 0.
        QVariantList antennas(4, 0);
        std::copy(anAntennas.begin(), anAntennas.end(), antennas.begin());
        // The combined flag is stored as 1 or 0, not as a boolean value.
        Insert(QStringLiteral("AVAILABLE_TRANSPONDERS"),
               {"ATP_ID", "ATP_DESCRIPTION", "ATP_ANTENNA1_ID", "ATP_ANTENNA2_ID",
                "ATP_ANTENNA3_ID", "ATP_ANTENNA4_ID", "ATP_COMBINED"},
               QVariantList{anATPid, aLabel} + antennas + QVariantList{aCombined ? 1 : 0});
    }

    // An enabled prepared transponder.
    void AddPrepared(int32_t aPrcID, int32_t anATPid, int32_t aTP, int32_t aPlrID = 0,
                     const char* aName = "") {
        // PRC_ENABLED is always 1 here; a row without an athlete gets PLR_ID 0 and empty name
        // text.
        Insert(QStringLiteral("PREPARE_TRANSPONDER"),
               {"PRC_ID", "ATP_ID", "TP_ID", "PLR_ID", "PRC_ATHLETE_NAME", "PRC_ENABLED"},
               {aPrcID, anATPid, aTP, aPlrID, QString::fromUtf8(aName), 1});
    }

    // Preparation 4: Anna on vest "Red" (inventory 1, TP 1), Ben on vest aLabel (2, TP 2).
    void AddSwapPair(const QString& aLabel) {
        // Only the second label varies, so a test can pass a label holding quotes through
        // ChangeAthletesVest while vest 1 stays "Red".
        AddVest(1, QStringLiteral("Red"), {101});
        AddVest(2, aLabel, {102});
        AddPrepared(4, 1, 1, 11, "Anna");
        AddPrepared(4, 2, 2, 12, "Ben");
    }

    // Ordered by ATP_ID so the row order stays stable after athletes move. The expectations below
    // read as "ATP_ID TP_ID PLR_ID name", with "-" where PLR_ID holds no value.
    QStringList Prepared(int32_t aPrcID) {
        return Rows(QStringLiteral("select ATP_ID, TP_ID, PLR_ID, PRC_ATHLETE_NAME from "
                                   "PREPARE_TRANSPONDER where PRC_ID = %1 order by ATP_ID")
                        .arg(aPrcID));
    }

    // Keeps the store's list order, so every expected list checks the order as well as the
    // content.
    static QStringList Descriptions(const TqeldbPrepareRecordings& aPreparations) {
        QStringList descriptions;
        for (int i = 0; i < aPreparations.Count(); ++i) {
            descriptions << aPreparations.GetPrepareRecording(i)->Description();
        }
        return descriptions;
    }

    // With a fixed clock, GetAll's day filter and the dates bound below do not depend on when the
    // test runs. scopedClock is declared after clock, so it is built after it and torn down before
    // it.
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 0, 0)};
    qel::ScopedClock scopedClock{clock};
};

TEST_F(PrepareRecordingTest, GetAllSelectsByActiveFlagAndDay) {
    TqelQuery insert(database->Connection());
    // Five rows combine active 1, 0 and null with no date, today and tomorrow. The description
    // letters run backwards against the ids, so the expected lists show sorting by description,
    // not by id.
    insert.setText(QStringLiteral(
        "insert into PREPARE_RECORDING (PRC_ID, PRC_DESCRIPTION, PRC_ACTIVE, PRC_DATE) values "
        "(1, 'e active any day', 1, null), (2, 'd active today', 1, :TODAY), (3, 'c active "
        "tomorrow', 1, :TOMORROW), (4, 'b idle any day', 0, null), (5, 'a idle today', null, "
        ":TODAY)"));
    // Both dates are bound as date values for the fake clock's day and the day after it.
    insert.SetParamAsDatetime(QStringLiteral("TODAY"), EncodeDate(2026, 5, 4));
    insert.SetParamAsDatetime(QStringLiteral("TOMORROW"), EncodeDate(2026, 5, 5));
    insert.ExecSQL();

    // ActiveOnly drops rows 4 and 5, so a null flag counts as not active. OnlyToday keeps undated
    // rows and today's row and drops only tomorrow's.
    const struct {
        bool ActiveOnly;
        bool OnlyToday;
        QStringList Expected;
    } cases[] = {
        {false,
         false,
         {"a idle today", "b idle any day", "c active tomorrow", "d active today",
          "e active any day"}},
        {true, false, {"c active tomorrow", "d active today", "e active any day"}},
        {false, true, {"a idle today", "b idle any day", "d active today", "e active any day"}},
        {true, true, {"d active today", "e active any day"}},
    };
    TqeldbPrepareRecordings preparations(database.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "active only " << c.ActiveOnly << ", only today " << c.OnlyToday);
        // The same store is reused: each GetAll replaces the list rather than appending to it,
        // which the exact expected lists confirm.
        preparations.GetAll(c.ActiveOnly, c.OnlyToday);
        EXPECT_EQ(Descriptions(preparations), c.Expected);
        EXPECT_FALSE(preparations.SQL().Active());
    }
    // After the last case (active and today) only ids 1 and 2 are loaded, so id 3 is not found,
    // while id 2 still carries its stored date.
    EXPECT_EQ(preparations.PrepareRecordingByID(2)->ExpectDate(), EncodeDate(2026, 5, 4));
    EXPECT_EQ(preparations.PrepareRecordingByID(3), nullptr);
}

TEST_F(PrepareRecordingTest, OpenPrcLoadsOneActivePreparationOrNone) {
    // Row 7 has active 0 and the roaming list "4;x; 5", which holds a non-number and a leading
    // blank. Row 8 exists so that OpenPrc must pick the right row by id.
    Exec(QStringLiteral(
        "insert into PREPARE_RECORDING (PRC_ID, PRC_DESCRIPTION, PRC_ACTIVE, DT_ID, MPT_ID, "
        "PRC_ROAMING_PITCH_IDS, PRC_LIVE_VIDEO_COMPILATION) values (7, 'Match', 0, 3, 2, '4;x; "
        "5', 1), (8, 'Other', 1, 0, 0, null, 0)"));
    TqeldbPrepareRecordings preparations(database.get());
    // Loading both rows first lets the next check show that OpenPrc empties the list even when the
    // id is unknown.
    preparations.GetAll(false, false);
    EXPECT_EQ(preparations.OpenPrc(99), nullptr);
    EXPECT_EQ(preparations.Count(), 0) << "earlier preparations are freed";

    // The returned pointer is the single entry of the store's list; the store owns it.
    TqelPrepareRecording* match = preparations.OpenPrc(7);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(preparations.Count(), 1);
    EXPECT_FALSE(match->Active()) << "the stored flag is read over the new one";
    EXPECT_TRUE(match->Modified());
    EXPECT_EQ(match->DatasetType(), 3);
    EXPECT_EQ(match->FieldID(), 2);
    EXPECT_TRUE(match->LiveVideoCompilation());
    EXPECT_EQ(match->RoamingPitchCount(), 3) << "only the semicolon separates";
    EXPECT_EQ(match->GetRoamingPitch(0), 4);
    EXPECT_EQ(match->GetRoamingPitch(1), 0) << "not a number";
    EXPECT_EQ(match->RoamingPitchIndexOf(4), 0);
    EXPECT_EQ(match->RoamingPitchIndexOf(5), -1) << "the blank stays part of the item";
    // Index 3 is one past the three items that "4;x; 5" splits into, so the getter throws instead
    // of returning 0.
    EXPECT_THROW(match->GetRoamingPitch(3), EArgumentOutOfRangeException);
    EXPECT_FALSE(preparations.SQL().Active());
}

TEST_F(PrepareRecordingTest, TeamIdNeedsALeadOfThreeToBeatAnEarlierTeam) {
    // The expectations follow the rule in the test name, counting in list order. In {7,7,9,9,9,9},
    // 9 has four entries against two for 7, a lead of only two, so 7 stays. In {7,9,9,9,9} the
    // lead is three and 9 wins. In the last case 4 beats 0 by three, then 6 beats 4 by four.
    const struct {
        std::vector<int32_t> Teams;
        int32_t Expected;
    } cases[] = {
        {{}, 0},
        {{7, 7, 9, 9, 9, 9}, 7},
        {{7, 9, 9, 9, 9}, 9},
        {{0, 0}, 0},
        {{0, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6}, 6},
    };
    for (const auto& c : cases) {
        // A fresh preparation for each case keeps transponders from piling up. AddTranponder(-1)
        // adds one with a generated id, and only its team is set.
        TqelPrepareRecording preparation(database.get());
        for (const int32_t team : c.Teams) {
            preparation.AddTranponder(-1)->setTeamID(team);
        }
        EXPECT_EQ(preparation.TeamID(), c.Expected) << testing::PrintToString(c.Teams);
    }
}

TEST_F(PrepareRecordingTest, LoadingJoinsInventoryAndAthleteAndNumbersOnlyByMatches) {
    // Only player 1 exists, so Ben's PLR_ID 99 finds no heartbeat row and reads 0.
    Exec(QStringLiteral("insert into PLAYER (PLR_ID, PLR_MAX_HEARTBEAT) values (1, 190)"));
    Exec(QStringLiteral("insert into PREPARE_RECORDING (PRC_ID, PRC_DESCRIPTION) values (4, 'P')"));
    // "V2" gets ATP 1 and "V1" gets ATP 2, so label order and id order disagree; the first loaded
    // transponder is therefore Ben on V1.
    AddVest(1, QStringLiteral("V2"), {1201, 1202, 1203, 1204}, true);
    AddVest(2, QStringLiteral("V1"), {305, 306});
    AddPrepared(4, 1, 7, 1, "Anna");
    AddPrepared(4, 2, 5, 99, "Ben");
    // ATP 3 has no inventory vest. The row of preparation 5 must not be loaded into preparation 4.
    AddPrepared(4, 3, 9, 0, "no inventory row");
    AddPrepared(5, 2, 1);

    TqeldbPrepareRecordings preparations(database.get());
    TqelPrepareRecording preparation(database.get());
    // Loads the description and only those transponders whose vest exists in the inventory: two of
    // the three rows of preparation 4.
    preparations.GetPrepareRecordingAndAntennas(4, &preparation);
    EXPECT_EQ(preparation.Description(), QStringLiteral("P"));
    ASSERT_EQ(preparation.TPCount(), 2);
    const TqelPrepareTransponder* first = preparation.GetTransponder(0);
    EXPECT_EQ(first->VestID(), QStringLiteral("V1")) << "ordered by vest label";
    EXPECT_EQ(first->TPid(), 5);
    EXPECT_EQ(first->MaxHB(), 0) << "no athlete row";
    EXPECT_EQ(first->PrepareRecording(), &preparation);
    const TqelPrepareTransponder* second = preparation.GetTransponder(1);
    EXPECT_EQ(second->AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(second->MaxHB(), 190);
    EXPECT_TRUE(second->Combined());
    EXPECT_TRUE(second->Enabled());

    // The result depends on call order: 3 before MaxTransponderID is called, and 8 (7 + 1) after
    // it. Asking does not use the id up, since the next AddTranponder(-1) still gets 8.
    EXPECT_EQ(preparation.NextTransponderID(), 3) << "rows 5 and 7 are no matches";
    EXPECT_EQ(preparation.MaxTransponderID(), 7);
    EXPECT_EQ(preparation.NextTransponderID(), 8);
    EXPECT_EQ(preparation.AddTranponder(-1)->TPid(), 8);

    // A combined vest answers on all four of its antennas.
    for (const uint16_t antenna : {1201, 1202, 1203, 1204}) {
        EXPECT_EQ(preparation.TransponderByAntenna(antenna), second) << antenna;
    }
    // The new transponder sits after second in the list, so second keeps antenna 1203.
    preparation.AddTranponder(-1)->setAntennaID(1203);
    EXPECT_EQ(preparation.TransponderByAntenna(1203), second) << "the first one wins";
    EXPECT_EQ(preparation.TransponderByAntenna(305), first);
    EXPECT_EQ(preparation.TransponderByAntenna(4000), nullptr);
    EXPECT_EQ(preparation.TransponderByID(7), second);
    // Vest labels are compared with case, so "v1" does not find "V1".
    EXPECT_EQ(preparation.TransponderByVest(QStringLiteral("v1")), nullptr);

    // The plain load adds the stored rows, the one without inventory row too, bare.
    preparation.ClearTransponders();
    // GetTransponders reads all rows of PrcID 4 without the inventory join. ATP 3 is therefore
    // included, and the vest label and antennas stay empty or zero.
    preparations.GetTransponders(&preparation);
    EXPECT_EQ(preparation.TPCount(), 3);
    ASSERT_NE(preparation.TransponderByID(9), nullptr);
    EXPECT_TRUE(preparation.TransponderByID(7)->VestID().isEmpty());
    EXPECT_EQ(preparation.TransponderByID(7)->Antenna1ID(), 0);

    // No row: the preparation keeps its values and reloads its own transponders.
    preparations.GetPrepareRecordingAndAntennas(99, &preparation);
    // No row exists for 99, so the earlier id 4 stays and the joined reload again yields two
    // transponders.
    EXPECT_EQ(preparation.PrcID(), 4);
    EXPECT_EQ(preparation.TPCount(), 2);
    EXPECT_FALSE(preparations.SQL().Active());
}

TEST_F(PrepareRecordingTest, RowsWithTheSameTransponderIdLoadAsOne) {
    AddVest(1, QStringLiteral("A"), {101});
    AddVest(2, QStringLiteral("B"), {102});
    // Both rows carry TP 3. The later row's values overwrite the first, which leaves one
    // transponder with "later" on vest B and makes the next free id 4.
    AddPrepared(4, 1, 3, 0, "first");
    AddPrepared(4, 2, 3, 0, "later");
    TqeldbPrepareRecordings preparations(database.get());
    TqelPrepareRecording preparation(database.get());
    // GetTPAndAntennaIDs reads by the preparation's own PrcID, so the id must be set before the
    // call.
    preparation.setPrcID(4);
    preparations.GetTPAndAntennaIDs(&preparation);
    ASSERT_EQ(preparation.TPCount(), 1);
    EXPECT_EQ(preparation.GetTransponder(0)->AthleteName(), QStringLiteral("later"));
    EXPECT_EQ(preparation.GetTransponder(0)->VestID(), QStringLiteral("B"));
    EXPECT_EQ(preparation.NextTransponderID(), 4);
}

TEST_F(PrepareRecordingTest, VestSwapExchangesAthletesAndKeepsVests) {
    AddSwapPair(QStringLiteral("O'Neil"));
    // Spare is in the inventory but not in preparation 4. Cleo in preparation 5 also uses vest 1
    // and must stay untouched.
    AddVest(3, QStringLiteral("Spare"), {103});
    AddPrepared(5, 1, 1, 13, "Cleo");
    const QStringList before = Prepared(4);
    TqeldbPrepareRecordings preparations(database.get());

    // A return of 2 means a label was not found among the vests of preparation 4. The next two
    // calls show that a partial label "O'" and a label holding quotes and SQL text are matched
    // whole, as plain values.
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("Spare")), 2)
        << "the spare vest is not part of the preparation";
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("O'")), 2);
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red') or ('1'='1"),
                                              QStringLiteral("O'Neil")),
              2);
    EXPECT_EQ(Prepared(4), before) << "nothing written";

    // A return of 0 means the swap was written. Each vest keeps its ATP_ID while TP_ID, PLR_ID and
    // the name move, so vest 1 now carries Ben with TP 2.
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("O'Neil")),
              0);
    EXPECT_EQ(Prepared(4),
              (QStringList{QStringLiteral("1 2 12 Ben"), QStringLiteral("2 1 11 Anna")}));
    EXPECT_EQ(Prepared(5), QStringList{QStringLiteral("1 1 13 Cleo")});
    EXPECT_FALSE(preparations.SQL().Active());
}

TEST_F(PrepareRecordingTest, AFailedSecondSaveLeavesBothVestsAsTheyWere) {
    AddSwapPair(QStringLiteral("Blue"));
    // Whatever the order, the first save leaves one athlete on both rows: refuse the next.
    Exec(QStringLiteral(
        "create trigger FAIL_SECOND_SAVE before update on PREPARE_TRANSPONDER when (select "
        "count(distinct PRC_ATHLETE_NAME) from PREPARE_TRANSPONDER where PRC_ID = 4) = 1 begin "
        "select raise(abort, 'refused'); end"));
    const QStringList before = Prepared(4);
    TqeldbPrepareRecordings preparations(database.get());
    // A return of 1 means the swap started but a save was refused. The first save is undone with
    // it, so both rows read as before.
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("Blue")), 1);
    EXPECT_EQ(Prepared(4), before);

    // The connection is usable again: no transaction was left open.
    Exec(QStringLiteral("drop trigger FAIL_SECOND_SAVE"));
    // The same store succeeds once the trigger is gone, which shows that the refused swap left no
    // open transaction behind.
    EXPECT_EQ(preparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("Blue")), 0);
    EXPECT_EQ(Prepared(4),
              (QStringList{QStringLiteral("1 2 12 Ben"), QStringLiteral("2 1 11 Anna")}));
}

TEST_F(PrepareRecordingTest, SaveTransponderSelectsTheRowByItsInventoryId) {
    AddPrepared(4, 1, 1, 11, "Anna");
    TqeldbPrepareRecordings preparations(database.get());
    TqelPrepareRecording preparation(database.get());
    preparation.setPrcID(4);
    TqelPrepareTransponder* transponder = preparation.AddTranponder(-1);
    transponder->setATPid(1);
    transponder->setAthleteName(QStringLiteral("Anna B"));
    // The row is chosen by PrcID and ATP_ID. ATP 1 matches the stored row and updates it, with TP
    // 1 from AddTranponder(-1) on an empty preparation and no PLR_ID value, shown as "-".
    EXPECT_EQ(preparations.SaveTransponder(transponder), 0);
    transponder->setATPid(2);
    EXPECT_EQ(preparations.SaveTransponder(transponder), 0) << "a new row for another vest";
    EXPECT_EQ(Prepared(4),
              (QStringList{QStringLiteral("1 1 - Anna B"), QStringLiteral("2 1 - Anna B")}));

    // A second ATP 2 row means two rows match, and SaveTransponder then returns 1. A null
    // transponder also returns 1.
    AddPrepared(4, 2, 3);
    EXPECT_EQ(preparations.SaveTransponder(transponder), 1) << "two rows match";
    EXPECT_EQ(preparations.SaveTransponder(nullptr), 1);
    EXPECT_FALSE(preparations.SQL().Active());
}

TEST_F(PrepareRecordingTest, SaveTranspondersReplacesAllRowsOrNone) {
    AddPrepared(4, 1, 1, 11, "Anna");
    AddPrepared(4, 2, 2, 12, "Ben");
    AddPrepared(5, 1, 1, 13, "Cleo");
    TqeldbPrepareRecordings preparations(database.get());
    TqelPrepareRecording preparation(database.get());
    preparation.setPrcID(4);
    // The transponders on vests 3 and 4 get TP ids 1 and 2 in the order they are added.
    for (const int32_t vest : {3, 4}) {
        TqelPrepareTransponder* transponder = preparation.AddTranponder(-1);
        transponder->setATPid(vest);
        transponder->setAthleteName(QStringLiteral("new %1").arg(vest));
    }
    // Only vest 4 is refused, so the vest-3 insert runs first and must be rolled back together
    // with the removal of the old rows.
    Exec(QStringLiteral(
        "create trigger FAIL_VEST_4 before insert on PREPARE_TRANSPONDER when new.ATP_ID = 4 "
        "begin select raise(abort, 'refused'); end"));
    const QStringList before = Prepared(4);
    EXPECT_ANY_THROW(preparations.SaveTransponders(&preparation));
    EXPECT_EQ(Prepared(4), before) << "the old rows stay when a new one fails";
    EXPECT_FALSE(preparations.SQL().Active());

    Exec(QStringLiteral("drop trigger FAIL_VEST_4"));
    // After a successful save, only the new rows remain for preparation 4.
    preparations.SaveTransponders(&preparation);
    EXPECT_EQ(Prepared(4),
              (QStringList{QStringLiteral("3 1 - new 3"), QStringLiteral("4 2 - new 4")}));

    // Saving an empty preparation removes all of its rows; preparation 5 is outside the save.
    preparation.ClearTransponders();
    preparations.SaveTransponders(&preparation);
    EXPECT_TRUE(Prepared(4).isEmpty());
    EXPECT_EQ(Prepared(5), QStringList{QStringLiteral("1 1 13 Cleo")});
}

TEST_F(PrepareRecordingTest, DeletingAPreparationRemovesEverythingItHolds) {
    // Each of the two preparations gets one row in PREPARE_RECORDING and one in each of six child
    // tables, seven in all, which is what counts adds up.
    for (const int32_t prc : {1, 2}) {
        Exec(QStringLiteral("insert into PREPARE_RECORDING (PRC_ID, PRC_DESCRIPTION) values (%1, "
                            "'P%1')")
                 .arg(prc));
        for (const char* table :
             {"PREPARE_EXERCISES (PRC_ID, EXN_ID)", "PREPARE_AGILITY (PRC_ID, AGL_ID)",
              "PREPARE_TEAM (PRC_ID, TEAM_ID)", "PREPARE_TRANSPONDER (PRC_ID, ATP_ID)",
              "PREPARE_CAMERA (PRC_ID, CAM_INDEX)", "PREPARE_SECTION (PRC_ID, PRS_ID)"}) {
            Exec(QStringLiteral("insert into %1 values (%2, 1)")
                     .arg(QString::fromLatin1(table))
                     .arg(prc));
        }
    }
    const QString counts = QStringLiteral(
        "select (select count(*) from PREPARE_RECORDING where PRC_ID = %1) + (select count(*) "
        "from PREPARE_EXERCISES where PRC_ID = %1) + (select count(*) from PREPARE_AGILITY where "
        "PRC_ID = %1) + (select count(*) from PREPARE_TEAM where PRC_ID = %1) + (select count(*) "
        "from PREPARE_TRANSPONDER where PRC_ID = %1) + (select count(*) from PREPARE_CAMERA where "
        "PRC_ID = %1) + (select count(*) from PREPARE_SECTION where PRC_ID = %1)");
    TqeldbPrepareRecordings preparations(database.get());
    preparations.GetAll(false, false);
    // An unknown id deletes nothing, throws nothing and leaves the loaded list as it is.
    preparations.DeleteByID(42);
    EXPECT_EQ(preparations.Count(), 2);

    Exec(
        QStringLiteral("create trigger KEEP_PREPARATION before delete on PREPARE_RECORDING "
                       "begin select raise(abort, 'refused'); end"));
    // The trigger refuses the recording row, so the child deletes before it are rolled back and
    // the loaded list keeps both entries.
    EXPECT_ANY_THROW(preparations.DeleteByID(1));
    EXPECT_EQ(Rows(counts.arg(1)), QStringList{QStringLiteral("7")}) << "nothing half deleted";
    EXPECT_EQ(preparations.Count(), 2);
    Exec(QStringLiteral("drop trigger KEEP_PREPARATION"));

    // Success removes preparation 1 from the database and from the loaded list, while preparation
    // 2 keeps all seven of its rows.
    preparations.DeleteByID(1);
    EXPECT_EQ(Descriptions(preparations), QStringList{QStringLiteral("P2")});
    EXPECT_EQ(Rows(counts.arg(1)), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Rows(counts.arg(2)), QStringList{QStringLiteral("7")});
}

TEST_F(PrepareRecordingTest, SavingANewPreparationDrawsItsIdForItsTransponders) {
    TqeldbPrepareRecordings preparations(database.get());
    // AddPrepareRecording creates an unsaved preparation inside the store's list.
    TqelPrepareRecording* preparation = preparations.AddPrepareRecording();
    preparation->setDescription(QStringLiteral("Training"));
    // The text list "3;4" and the added 5 are stored together as "3;4;5".
    preparation->setRoamingPitches(QStringLiteral("3;4"));
    preparation->RoamingPitchAdd(5);
    TqelPrepareTransponder* transponder = preparation->AddTranponder(-1);
    // Save inserts the row, takes the new key and writes it into each transponder. PRC_ACTIVE
    // reads back as "True" and DT_ID as 0, although neither was set here.
    preparations.Save(preparation);
    const int32_t id = LastKey(QStringLiteral("PREPARE_RECORDING"));
    EXPECT_EQ(preparation->PrcID(), id);
    EXPECT_EQ(transponder->PrcID(), id);
    EXPECT_EQ(Rows(QStringLiteral("select PRC_ID, PRC_DESCRIPTION, PRC_ACTIVE, DT_ID, "
                                  "PRC_ROAMING_PITCH_IDS from PREPARE_RECORDING")),
              QStringList{QStringLiteral("%1 Training True 0 3;4;5").arg(id)});

    // A transponder needs a TqelPrepareRecording as its owner: a null owner or another transponder
    // throws Exception.
    EXPECT_THROW(TqelPrepareTransponder{nullptr}, Exception);
    try {
        TqelPrepareTransponder wrongOwner(transponder);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Owner is not of type \"TqelPrepareRecording\""));
    }
}

TEST_F(PrepareRecordingTest, AFailedReplaceOfAllTransponderRowsLeavesSingleSavesUpdating) {
    AddSwapPair(QStringLiteral("Blue"));
    TqeldbPrepareRecordings preparations(database.get());
    TqelPrepareRecording preparation(database.get());
    preparation.setPrcID(4);
    preparations.GetTPAndAntennaIDs(&preparation);
    ASSERT_EQ(preparation.TPCount(), 2);
    // The value behind inserts counts the inserts into PREPARE_TRANSPONDER; the second one is
    // refused.
    const auto inserts = RefuseInsertInto(QStringLiteral("PREPARE_TRANSPONDER"), 2);
    EXPECT_ANY_THROW(preparations.SaveTransponders(&preparation));
    beforeStatement = nullptr;
    // Two inserts reached the table: the first ran and was rolled back, the second was refused.
    // The removed old rows are back as well.
    ASSERT_EQ(*inserts, 2);
    EXPECT_EQ(Prepared(4), (QStringList{"1 1 11 Anna", "2 2 12 Ben"}));

    // Both rows are stored again: the one refused and the one whose insert was rolled back.
    for (TqelPrepareTransponder* transponder :
         {preparation.GetTransponder(0), preparation.GetTransponder(1)}) {
        transponder->setAthleteName(transponder->AthleteName() + u'!');
        // Each call returns 0 because the restored rows are found again by their ATP id and
        // updated. Saving the second transponder once more still gives 0.
        EXPECT_EQ(preparations.SaveTransponder(transponder), 0);
    }
    EXPECT_EQ(Prepared(4), (QStringList{"1 1 11 Anna!", "2 2 12 Ben!"}));
    EXPECT_EQ(preparations.SaveTransponder(preparation.GetTransponder(1)), 0);
}

}  // namespace

TEST_F(PrepareRecordingTest, AStatementFailingInsideATransactionRollsItAllBack) {
    // A broken connection as the provider reports it, on the nth statement that starts so.
    struct Case {
        const char* name;
        const char* failing;
        int nth;
        std::function<void(TqeldbPrepareRecordings&)> act;
    };
    // The first case fails the swap's second "select * from PREPARE_TRANSPONDER", after the first
    // save has run. The second fails the select that loads the new rows. The third fails the final
    // delete, after the child rows are gone.
    const Case cases[] = {
        {"vest swap, the second save's select", "select * from PREPARE_TRANSPONDER", 2,
         [](TqeldbPrepareRecordings& aPreparations) {
             EXPECT_EQ(
                 aPreparations.ChangeAthletesVest(4, QStringLiteral("Red"), QStringLiteral("Blue")),
                 1);
         }},
        {"new transponders, the select that takes them", "select * from PREPARE_TRANSPONDER where",
         1,
         [this](TqeldbPrepareRecordings& aPreparations) {
             TqelPrepareRecording preparation(database.get());
             preparation.setPrcID(4);
             preparation.AddTranponder(-1)->setATPid(3);
             EXPECT_ANY_THROW(aPreparations.SaveTransponders(&preparation));
         }},
        {"cascading delete, its last statement", "delete from PREPARE_RECORDING", 1,
         [](TqeldbPrepareRecordings& aPreparations) {
             aPreparations.GetAll(false, false);
             EXPECT_ANY_THROW(aPreparations.DeleteByID(4));
         }},
    };
    // Preparation 4 also gets its recording row, so the delete case has child rows to remove and a
    // parent to fail on.
    AddSwapPair(QStringLiteral("Blue"));
    Exec(
        QStringLiteral("insert into PREPARE_RECORDING (PRC_ID, PRC_DESCRIPTION) values (4, 'P4')"));
    const auto everything = [this] {
        return Rows(QStringLiteral("select * from PREPARE_TRANSPONDER order by ATP_ID")) +
               Rows(QStringLiteral("select * from PREPARE_RECORDING"));
    };
    const QStringList before = everything();
    TqelDatabaseConnection& connection = *database->Connection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int seen = 0;
        // Counts the statements whose simplified text starts with c.failing and throws the
        // provider error at the nth one, as a broken connection would.
        connection.OnStatement = [&](const QString& aSql) {
            if (aSql.simplified().startsWith(QString::fromLatin1(c.failing)) && ++seen == c.nth) {
                throw EProviderError(QStringLiteral("Communication link failure"));
            }
        };
        // A fresh store for each case keeps loaded lists from carrying over between cases.
        TqeldbPrepareRecordings preparations(database.get());
        c.act(preparations);
        // The hook is removed before the checks, so the verifying selects are neither counted nor
        // failed.
        connection.OnStatement = nullptr;
        EXPECT_EQ(seen, c.nth) << "the failure was met";
        // Each action must end its transaction even when the failure comes from inside it.
        EXPECT_FALSE(connection.InTransaction());
        EXPECT_EQ(everything(), before);
    }
}
