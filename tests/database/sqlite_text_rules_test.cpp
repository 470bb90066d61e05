/*
 * Checks that a fresh SQLite file from SqliteFileTest makes name searches, LIKE, equality,
 * ordering and unique keys treat upper and lower case alike for letters beyond ASCII, while
 * SQLite's other LIKE rules still hold. The first two tests insert rows with the fixture's Exec
 * and read them back through the program's finders or plain SQL. The third builds a file with Qt's
 * plain SQLite driver before the program opens it, then checks that the file passes the integrity
 * check and that an index lookup finds a name stored in another case.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "database/athletes.h"
#include "database/datasets/exercise_names.h"
#include "database/datasets/transponder_rows.h"
#include "database/schema.h"
#include "database/teams.h"
#include "sqlite_file_fixture.h"

namespace {

// Adds nothing to the fixture; it only gives these tests their own suite name.
class SqliteTextRulesTest : public qel::test::SqliteFileTest {};

TEST_F(SqliteTextRulesTest, NameFiltersIgnoreTheCaseOfEveryAlphabet) {
    Exec(QStringLiteral(
        "insert into PLAYER (PLR_ID, PLR_LASTNAME, PLR_FIRSTNAME) values (1, 'Özil', 'Mesut'), "
        "(2, 'oscar', 'Ольга'), (3, 'Ozon', '')"));
    TqeldbPlayers players(database.get());
    struct PlayerCase {
        const char* LastName;
        const char* FirstName;
        QList<int32_t> Ids;
    };
    // Each case pairs a last or first name filter with the IDs expected in listing order: "öz" and
    // "ÖZ" both find only Özil (1), while "oz" finds only Ozon (3), so case is folded but Ö stays
    // distinct from O.
    const PlayerCase playerCases[] = {
        {"öz", "", {1}}, {"ÖZ", "", {1}}, {"OS", "", {2}}, {"oz", "", {3}}, {"", "оль", {2}},
    };
    for (const PlayerCase& c : playerCases) {
        SCOPED_TRACE(testing::Message() << c.LastName << " " << c.FirstName);
        players.Find(0, QString::fromUtf8(c.LastName), QString::fromUtf8(c.FirstName), QString(),
                     false, QString());
        QList<int32_t> ids;
        for (int i = 0; i < players.Count(); ++i) {
            ids << players.GetPlayer(i)->ID();
        }
        EXPECT_EQ(ids, c.Ids);
    }

    Exec(QStringLiteral(
        "insert into TEAMS (TEAM_ID, TEAM_NAME) values (7, 'Élan'), (8, 'Eagles'), (9, 'ÆGIR')"));
    TqeldbTeams teams(database.get());
    // "éL" must find only 'Élan' (7) and not 'Eagles', so É folds to é but not to E.
    teams.Find(0, QStringLiteral("éL"), 0, false, QString(), 0, QString());
    ASSERT_EQ(teams.Count(), 1);
    EXPECT_EQ(teams.Varuzas(0)->ID(), 7);
    // Folding covers letters such as Æ too, so "æg" finds 'ÆGIR' (9).
    teams.Find(0, QStringLiteral("æg"), 0, false, QString(), 0, QString());
    ASSERT_EQ(teams.Count(), 1);
    EXPECT_EQ(teams.Varuzas(0)->ID(), 9);

    Exec(
        QStringLiteral("insert into AGILITY_TEST (AGL_ID, AGL_DESCRIPTION, AGL_ACTIVE) values "
                       "(4, 'T-Test', 1)"));
    Exec(
        QStringLiteral("insert into EXERCISE_NAMES (EXN_ID, EXN_NAME, AGL_ID) values (1, "
                       "'Übung', 4)"));
    TqeldbExerciseNames exerciseNames(database->Connection());
    // The exercise name lookup ignores case and answers the description of the AGILITY_TEST row
    // linked by AGL_ID 4.
    EXPECT_EQ(exerciseNames.GetAgilityTest(QStringLiteral("ÜBUNG")), QStringLiteral("T-Test"));

    Exec(
        QStringLiteral("insert into TRANSPONDERS (DTS_ID, TP_ID, PLR_ID, TP_ATHLETE_NAME) values "
                       "(1, 1, 2, 'Åsa'), (2, 1, 3, 'Asa')"));
    TqeldbTransponders transponders(database.get());
    // 'åSA' must match only 'Åsa' (player 2) and not 'Asa' (player 3).
    transponders.FindPlrID(QStringLiteral("åSA"));
    ASSERT_EQ(transponders.Count(), 1);
    EXPECT_EQ(transponders.Varuzas(0)->PlrID(), 2);
}

TEST_F(SqliteTextRulesTest, LikeAndNocaseFoldEveryLetterAndKeepSqlitesRules) {
    // Runs a single select of :T like :P with both texts bound as parameters, adds an escape
    // clause only when anEscape is not null, and answers the first column as text.
    const auto like = [this](const QString& aText, const QString& aPattern,
                             const QString& anEscape = QString()) {
        const QString escape = anEscape.isNull() ? QString() : QStringLiteral(" escape :E");
        TqelQuery query(database->Connection());
        query.setText(QStringLiteral("select :T like :P%1 as M").arg(escape));
        query.SetParamAsString(QStringLiteral("T"), aText);
        query.SetParamAsString(QStringLiteral("P"), aPattern);
        if (!anEscape.isNull()) {
            query.SetParamAsString(QStringLiteral("E"), anEscape);
        }
        query.Open();
        return query.Fields(0)->AsString();
    };
    struct Case {
        const char* Text;
        const char* Pattern;
        const char* Escape;
        const char* Matches;
    };
    // "ÄRGER" like "är%" gives 1 but "Ärger" like "a%" gives 0; ß is not expanded, so "straße"
    // misses "STRASSE"; "_" takes one whole character, so Ω matches "_MEGA" but not "__MEGA". With
    // "!" as escape, "!%" is a literal percent sign, and a pattern ending in a lone escape matches
    // nothing. The escape X is compared exactly, so the lowercase x before it stays an ordinary
    // letter that matches X in the text.
    const Case cases[] = {
        {"ÄRGER", "är%", nullptr, "1"},
        {"Ärger", "a%", nullptr, "0"},
        {"straße", "STRASSE", nullptr, "0"},
        {"Ωmega", "_MEGA", nullptr, "1"},
        {"Ωmega", "__MEGA", nullptr, "0"},
        {"abcabcabd", "%ab_%abd", nullptr, "1"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%c", nullptr, "0"},
        {"", "%", nullptr, "1"},
        {"x", "", nullptr, "0"},
        {"100%", "100!%", "!", "1"},
        {"1000", "100!%", "!", "0"},
        {"a_b", "A!_B", "!", "1"},
        {"ab!", "ab!", "!", "0"},
        {"Xy", "xXy", "X", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " like " << c.Pattern);
        EXPECT_EQ(like(QString::fromUtf8(c.Text), QString::fromUtf8(c.Pattern),
                       c.Escape ? QString::fromUtf8(c.Escape) : QString()),
                  QString::fromLatin1(c.Matches));
    }
    // NULL on either side of LIKE gives NULL, which Rows prints as "-".
    EXPECT_EQ(Rows(QStringLiteral("select null like '%', 'a' like null")), QStringList{"- -"});
    // An escape longer than one character is an error in SQLite, so the query must raise.
    EXPECT_ANY_THROW(like(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("!!")));

    // Columns that compare without case: equality, ordering and a unique key.
    Exec(QStringLiteral(
        "insert into PLAYER (PLR_ID, PLR_LASTNAME) values (1, 'ärger'), (2, 'Bauer'), (3, "
        "'Zorn'), (4, 'ÄRGER'), (5, 'adam')"));
    // Equality on PLR_LASTNAME ignores case, so 'ÄrGeR' finds both 1 and 4.
    EXPECT_EQ(Rows(QStringLiteral("select PLR_ID from PLAYER where PLR_LASTNAME = 'ÄrGeR' order "
                                  "by PLR_ID")),
              (QStringList{"1", "4"}));
    // Ordering folds case as well, so 'Bauer' sorts between 'adam' and 'Zorn'; the two Ä names
    // come last and their tie is broken by PLR_ID.
    EXPECT_EQ(Rows(QStringLiteral("select PLR_LASTNAME from PLAYER order by PLR_LASTNAME, PLR_ID")),
              (QStringList{"adam", "Bauer", "Zorn", "ärger", "ÄRGER"}));
    Exec(QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values ('Ärger', 1)"));
    // SQ_TABLE's unique key compares without case, so 'äRGER' clashes with 'Ärger' and the insert
    // must fail.
    EXPECT_ANY_THROW(
        Exec(QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values ('äRGER', 2)")));
}

// A file whose text indexes SQLite's own NOCASE sorted.
TEST(SqliteTextRules, AnOlderFileHasItsTextIndexesSortedAgain) {
    qel::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("old.db"));
    {
        // A separate connection name keeps this plain connection apart from any other; its text
        // column uses SQLite's built-in NOCASE, which folds only ASCII letters.
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                       QStringLiteral("sqlite_text_rules_old"));
        plain.setDatabaseName(file);
        ASSERT_TRUE(plain.open());
        QSqlQuery query(plain);
        // Schema version 1, and an index over PLR_EXTERNAL_ID whose entries are ordered by that
        // built-in NOCASE.
        for (const char* statement :
             {"create table SCHEMA_VERSION (SV_VERSION integer not null)",
              "insert into SCHEMA_VERSION values (1)",
              "create table PLAYER_EXTERNAL_IDS (PLR_ID integer not null, DSC_ID integer not "
              "null, PLR_EXTERNAL_ID varchar(100) collate nocase, primary key (PLR_ID, DSC_ID))",
              "create index PLAYER_EXTERNAL_IDS_ID on PLAYER_EXTERNAL_IDS (DSC_ID, "
              "PLR_EXTERNAL_ID)",
              "insert into PLAYER_EXTERNAL_IDS values (1, 1, 'Émile'), (2, 1, 'édouard'), "
              "(3, 1, 'Ébène'), (4, 1, 'éclair'), (5, 1, 'Zoë'), (6, 1, 'ÉTÉ'), (7, 1, 'été2')"}) {
            ASSERT_TRUE(query.exec(QString::fromUtf8(statement))) << statement;
        }
        // Finishing the query and closing the file inside the block leaves no handle in use when
        // removeDatabase drops the connection name.
        query.finish();
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sqlite_text_rules_old"));

    TqelDatabase database;
    ASSERT_TRUE(
        database.Initialize(qel::test::ConnectionStringFor(qel::test::DatabaseRoad::SQLite, file)));
    TqelQuery query(database.Connection());
    query.setText(QStringLiteral("pragma integrity_check"));
    query.Open();
    // integrity_check answers "ok" only when every index agrees with its table under the collation
    // now in force.
    EXPECT_EQ(query.Fields(0)->AsString(), QStringLiteral("ok"));
    query.Close();
    query.setText(QStringLiteral(
        "select PLR_ID from PLAYER_EXTERNAL_IDS where DSC_ID = 1 and PLR_EXTERNAL_ID = 'ÉDOUARD'"));
    query.Open();
    EXPECT_EQ(query.Fields(0)->AsString(), QStringLiteral("2"));
}

}  // namespace
