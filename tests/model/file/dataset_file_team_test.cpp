// The dataset's team after reading a file, resolved on a real SQLite database.

#include "database/sqlite_file_fixture.h"
#include "dataset_file_support.h"

namespace {

using qel::test::RetrieveBytes;
using qel::test::StoredBytes;

// Teams 5 "Lions" (system id SYS-5), 6 "Tigers" (SYS-6, external id EXT-6 in data source 4)
// and 7 "Eagles" (SYS-7).
class DatasetFileTeam : public qel::test::SqliteFileTest {
protected:
    // The base SetUp runs first so the database exists before the three team rows and the one
    // external id go into it.
    void SetUp() override {
        SqliteFileTest::SetUp();
        Exec(QStringLiteral(
            "insert into TEAMS (TEAM_ID, TEAM_NAME, TEAM_ACTIVE, TEAM_SYSTEM_ID) values "
            "(5, 'Lions', 1, 'SYS-5'), (6, 'Tigers', 1, 'SYS-6'), (7, 'Eagles', 1, 'SYS-7')"));
        // Only team 6 gets an external id, and only for data source 4, which is the data source
        // TeamFile gives every dataset.
        Exec(
            QStringLiteral("insert into TEAM_EXTERNAL_IDS (TEAM_ID, DSC_ID, TEAM_EXTERNAL_ID) "
                           "values (6, 4, 'EXT-6')"));
    }

    // A file whose team fields are these; made through a passing team row.
    QByteArray TeamFile(const QString& aName, const QString& aSystemID,
                        const QString& anExternalID) {
        // A temporary team 99 carrying the wanted name and system id, so the stored dataset writes
        // those team fields into the file.
        Exec(QStringLiteral("insert into TEAMS (TEAM_ID, TEAM_NAME, TEAM_ACTIVE, TEAM_SYSTEM_ID) "
                            "values (99, '%1', 1, '%2')")
                 .arg(aName, aSystemID));
        TqelDataset source(database.get());
        source.setTeamID(99);
        source.setTeamExternalID(anExternalID);
        source.setDataSource(4);
        const QByteArray bytes = StoredBytes(source);
        // Row 99 is deleted again, so the file names a team that the target database no longer
        // holds and must resolve some other way.
        Exec(QStringLiteral("delete from TEAMS where TEAM_ID = 99"));
        return bytes;
    }

    // The team the file resolves to: id and system id.
    std::pair<int32_t, QString> Resolved(const QByteArray& aFile) {
        TqelDataset target(database.get());
        EXPECT_EQ(RetrieveBytes(target, aFile), 0);
        return {target.TeamID(), target.TeamSystemID()};
    }
};

// The file carries the name of Eagles, the system id of Lions and the external id of Tigers; the
// system id decides, giving team 5.
TEST_F(DatasetFileTeam, BySystemIdFirst) {
    const QByteArray file = TeamFile(QStringLiteral("Eagles"), QStringLiteral("SYS-5"), "EXT-6");
    EXPECT_EQ(Resolved(file), std::make_pair(5, QStringLiteral("SYS-5")));
}

// With no system id, EXT-6 is looked up within data source 4 and gives team 6, although the name
// still says Eagles.
TEST_F(DatasetFileTeam, ByExternalIdWithinTheDataSource) {
    const QByteArray file = TeamFile(QStringLiteral("Eagles"), QString(), "EXT-6");
    EXPECT_EQ(Resolved(file), std::make_pair(6, QStringLiteral("SYS-6")));
}

// SYS-none matches no row and there is no external id, so the name "Ea" is matched as a prefix of
// "Eagles", giving team 7.
TEST_F(DatasetFileTeam, ByNamePrefix) {
    const QByteArray file = TeamFile(QStringLiteral("Ea"), QStringLiteral("SYS-none"), QString());
    EXPECT_EQ(Resolved(file), std::make_pair(7, QStringLiteral("SYS-7")));
}

// Nothing matches, but with an external id the reader inserts a new active team under a fresh id
// (neither 0 nor the deleted 99) and records "N-1" for data source 4.
TEST_F(DatasetFileTeam, UnknownTeamWithExternalIdBecomesANewRow) {
    const QByteArray file = TeamFile(QStringLiteral("Newcomers"), QString(), "N-1");
    const auto [id, systemID] = Resolved(file);
    EXPECT_GT(id, 0);
    EXPECT_NE(id, 99);
    EXPECT_EQ(
        Rows(QStringLiteral("select TEAM_NAME, TEAM_ACTIVE from TEAMS where TEAM_ID = %1").arg(id)),
        QStringList{QStringLiteral("Newcomers True")});
    EXPECT_EQ(Rows(QStringLiteral("select DSC_ID, TEAM_EXTERNAL_ID from TEAM_EXTERNAL_IDS where "
                                  "TEAM_ID = %1")
                       .arg(id)),
              QStringList{QStringLiteral("4 N-1")});
}

// Without an external id nothing is inserted: the team id stays 0 and TEAMS keeps only the three
// SetUp rows, because row 99 was already deleted.
TEST_F(DatasetFileTeam, UnknownTeamWithoutExternalIdStaysUnresolved) {
    const QByteArray file = TeamFile(QStringLiteral("Nobody"), QString(), QString());
    EXPECT_EQ(Resolved(file).first, 0);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TEAMS")), QStringList{"3"});
}

}  // namespace
