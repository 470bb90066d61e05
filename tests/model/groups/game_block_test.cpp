// The game and part blocks: a version-151 fixture from the layout tables, every older version
// through a writer that follows the gates, and corrupt blocks.

#include <QBuffer>
#include <QtEndian>

#include "database/agility/agility_definitions.h"
#include "database/sqlite_file_fixture.h"
#include "model/blocks/handball_phase.h"
#include "model/blocks/passes.h"
#include "model/field/field_bytes.h"
#include "model/groups/groups_fixture.h"
#include "platform/exception.h"
#include "platform/guid_text.h"

namespace qel::test {
namespace {

// Checks that a game block reads and writes back through TqelGame. GameBytes builds a block for
// any version from 1 to 151, adding each field only from the version that carries it, and
// PartBytes, PhaseBytes, PassBytes and LegacyTeamBytes supply the nested pieces. Read feeds the
// bytes to readFromStream and requires every byte to be consumed, so any gate on which the reader
// and GameBytes disagree shows up as leftover or missing bytes. Written writes a game back with
// writeToStream, and RowsOf flattens a game to text so that a block read at an old version can be
// compared with its rewrite at 151. The GameBlock fixture supplies the teams and part groups that
// the block's ids refer to, and an SQLite fixture covers the agility course named by blocks of
// versions 73 to 86.
const QUuid kGameGuid = QUuid::fromString(u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

// Gives a distinct GUID for each number. The number goes into the first 32-bit field, added to
// 0xA0000000, and also into the last byte, so Guid(2) and Guid(11) differ in both places.
QUuid Guid(int aNumber) {
    return QUuid(static_cast<uint>(0xA0000000u + aNumber), 0x0102, 0x0304, 5, 6, 7, 8, 9, 10, 11,
                 static_cast<uchar>(aNumber));
}

// A 16-byte GUID as the table lays it: 32-bit, two 16-bit words, eight bytes.
void GuidBytes(FieldBytes& b, const QUuid& aGuid) {
    b.u32(aGuid.data1).u16(aGuid.data2).u16(aGuid.data3).raw(aGuid.data4, 8);
}

// One part as the block stores it. Besides the stored values, Id chooses the part's GUIDs: Guid(Id
// + 1) for the part, and Guid(10 + Id) and Guid(20 + Id) for begin and end. The first half (Id 1)
// therefore carries Guid(2), Guid(11) and Guid(21).
struct PartRows {
    int32_t Id;
    QString Name;
    int32_t Begin;
    int32_t End;
    int32_t Class;
    int32_t Rest;
    // Id of the existing part group that the part names from version 150 on.
    int32_t GroupID;
};

// The two parts of the fixture: the whole game and the first half, in part groups 1001, 1002.
const PartRows kParts[] = {{0, QStringLiteral("Whole game"), 0, 60000, 0, 0, 1001},
                           {1, QStringLiteral("First half"), 0, 30000, 3, 500, 1002}};

// Writes one part in the layout of aVersion. The id comes from version 42, the GUID text from 151,
// the class from 52, the rest time and field size from 126, the begin and end GUIDs from 130, and
// the group id from 150. Name, begin and end are written at every version. anID replaces only the
// written id, so the GUIDs still follow p.Id.
QByteArray PartBytes(const PartRows& p, int aVersion, const PartRows* anID = nullptr) {
    FieldBytes b;
    if (aVersion >= 42) {
        b.i32(anID ? anID->Id : p.Id);
    }
    if (aVersion >= 151) {
        b.str(qel::GuidToString(Guid(p.Id + 1)));
    }
    b.str(p.Name).i32(p.Begin).i32(p.End);
    if (aVersion >= 52) {
        b.i32(p.Class);
    }
    if (aVersion >= 126) {
        b.i32(p.Rest).str(QStringLiteral("105x68"));
    }
    if (aVersion >= 130) {
        GuidBytes(b, Guid(10 + p.Id));
        GuidBytes(b, Guid(20 + p.Id));
    }
    if (aVersion >= 150) {
        b.i32(p.GroupID);
    }
    return b.data();
}

// Players 1 and 2 and teams 1 and 2; the first pass from version 69, the last possession
// from 67.
QByteArray PhaseBytes(int aVersion = 151) {
    FieldBytes b;
    b.i32(5).i32(0).i32(1000);
    if (aVersion >= 69) {
        b.i32(1100);
    }
    b.i32(5000);
    if (aVersion >= 67) {
        b.i32(4900);
    }
    b.i32(1).i32(0);
    // These words are the same at every version, and the fixture test reads team 1 back as the
    // phase's attacking team.
    b.i32(1).i32(2).i32(1).i32(2).u8(0).u8(1).i32(4800).i32(3);
    return b.data();
}

QByteArray PassBytes() {
    FieldBytes b;
    // The last of the four doubles is read back as the end position's Y, 4.5 in the fixture test.
    b.i32(100).i32(900).i32(1).i32(2).i32(1).f64(1.5).f64(2.5).f64(3.5).f64(4.5);
    return b.data();
}

// A legacy team: skipped word, colour, name, score, one member, skipped word, visible.
QByteArray LegacyTeamBytes(const QString& aName, int32_t aMember, int aVersion) {
    FieldBytes b;
    b.i32(0).u32(0xFF).str(aName);
    // Versions 36 and 40 each add words to the team block. Versions 33 to 41 write two of these
    // blocks in place of team ids.
    if (aVersion >= 36) {
        b.i32(1);
    }
    b.i32(1).i32(aMember).u8(0).i32(0).i32(0);
    if (aVersion >= 40) {
        b.i32(0).u8(1);
    }
    return b.data();
}

// The game block of aVersion: match 5 "Final" of teams 1 and 2 (by id, or as old team blocks),
// the two parts, one phase, one pass and an empty agility-definitions block.
QByteArray GameBytes(int aVersion, const PartRows* aPartIDs = nullptr) {
    FieldBytes b;
    // Blocks before version 33 are empty. Reading one must leave a fresh game unchanged.
    if (aVersion < 33) {
        return b.data();
    }
    // Written from version 33 on, but the game takes it as its id only from version 42.
    b.i32(5);
    if (aVersion >= 42) {
        b.i32(gameMatch);
        // Versions 42 to 51 carry one more word after the type.
        if (aVersion <= 51) {
            b.i32(-7);
        }
    }
    b.str(QStringLiteral("Final"));
    if (aVersion <= 41) {
        // Version 33 names soccer and later versions name handball. In the all-versions loop, the
        // dataset takes soccer at version 33 and keeps it. For blocks before version 40, 2000 and
        // 58000 become the single part's begin and end.
        b.i32(aVersion == 33 ? sportSoccer : sportHandball).i32(2000).i32(58000);
    }
    if (aVersion >= 40) {
        // Team count. In the version-151 fixture it sits at byte 22: after the 4-byte id, the
        // 4-byte type and the 14 bytes of "Final".
        b.i32(2);
    }
    if (aVersion >= 108) {
        b.u8(0);
    }
    if (aVersion >= 42) {
        b.i32(1).i32(2);
    } else {
        b.raw(LegacyTeamBytes(QStringLiteral("Home"), 1, aVersion));
        b.raw(LegacyTeamBytes(QStringLiteral("Away"), 2, aVersion));
    }
    if (aVersion >= 40) {
        // Part count, then each part. When aPartIDs is given, it overrides only the ids that are
        // written.
        b.i32(2);
        for (int i = 0; i < 2; ++i) {
            b.raw(PartBytes(kParts[i], aVersion, aPartIDs ? &aPartIDs[i] : nullptr));
        }
    }
    if (aVersion >= 58) {
        b.i32(7).str(QStringLiteral("remark"));
    }
    if (aVersion >= 66) {
        b.i32(1).raw(PhaseBytes(aVersion));
    }
    // Agility course description of versions 73 to 86. It is left empty here, so no course is
    // loaded.
    if (aVersion >= 73 && aVersion <= 86) {
        b.str(QString());
    }
    if (aVersion >= 75) {
        b.i32(11);
    }
    if (aVersion >= 87) {
        b.u8(3).i32(0);
    }
    if (aVersion >= 98) {
        b.i32(3);
    }
    if (aVersion >= 108) {
        // The game GUID, followed by the flag that is read back as ClockBasedGame.
        b.str(qel::GuidToString(kGameGuid)).u8(1);
    }
    if (aVersion >= 113) {
        b.i32(1).raw(PassBytes());
    }
    if (aVersion >= 126) {
        b.str(QStringLiteral("105x68"));
    }
    return b.data();
}

// With aCompleteTeams left false, the teams come out as the ids the version-151 fixture holds,
// which lets that test compare byte for byte.
QByteArray Written(TqelGame& aGame, bool aCompleteTeams = false) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    BinaryWriter writer(buffer);
    aGame.writeToStream(writer, aCompleteTeams, true);
    return data;
}

// Reads aData at aVersion and expects the buffer to be at its end, so reading too few or too many
// fields fails here. aData is a copy because QBuffer needs a non-const array.
void Read(TqelGame& aGame, QByteArray aData, int32_t aVersion) {
    QBuffer buffer(&aData);
    buffer.open(QIODevice::ReadOnly);
    BinaryReader reader(buffer);
    aGame.readFromStream(reader, aVersion);
    EXPECT_TRUE(buffer.atEnd()) << "version " << aVersion;
}

// Every value of a game and its parts as text, for comparing two games.
std::string RowsOf(const TqelGame& g) {
    // Name and remark fill %3 and %4 in one arg call, so the nine placeholders take eight calls.
    QStringList rows{QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(g.ID())
                         .arg(g.GameType())
                         .arg(g.Name(), g.Remark())
                         .arg(g.TrainingType())
                         .arg(g.NameID())
                         .arg(g.BallID())
                         .arg(g.ClockBasedGame())
                         .arg(g.GameIsEnded()),
                     qel::GuidToString(g.GUID()), g.FieldDimensions(),
                     QStringLiteral("phases %1 passes %2 agility %3")
                         .arg(g.PhaseCount())
                         .arg(g.PassCount())
                         .arg(g.AgilityDefs()->Count())};
    for (const TqelGroup* team : g.Teams()) {
        rows << QStringLiteral("team %1 %2").arg(team->ID()).arg(team->Name());
    }
    for (int32_t i = 0; i < g.PartCount(); ++i) {
        const TqelGamePart& p = *g.GetPart(i);
        rows << QStringLiteral("part %1 %2 %3 %4-%5 class %6 rest %7 %8 %9 %10 group %11 ended %12")
                    .arg(p.ID())
                    .arg(p.GUID(), p.PartName())
                    .arg(p.BeginTimeInMS())
                    .arg(p.EndTimeInMS())
                    .arg(p.PartClass())
                    .arg(p.RestTimeInMS())
                    .arg(p.FieldDimensions(), qel::GuidToString(p.BeginGUID()),
                         qel::GuidToString(p.EndGUID()))
                    .arg(p.Group() ? p.Group()->ID() : -1)
                    .arg(p.PartIsEnded());
    }
    return rows.join(u'\n').toStdString();
}

// Teams 1 "Home" (transponder 1) and 2 "Away" (transponder 2), part groups 1001 and 1002.
class GameBlock : public GroupsFixture {
protected:
    // Each team gets one member whose number is the team's own id. The fixture's part groups exist
    // beforehand so that part group ids written from version 150 can be found.
    GameBlock() {
        UpTo(3);
        for (const char* name : {"Home", "Away"}) {
            TqelGroup* team = dataset.addGroup(nullptr, gtGame);
            team->setName(QString::fromLatin1(name));
            team->NewMember(team->ID());
        }
        dataset.addGroup(nullptr, gtPart);
        dataset.addGroup(nullptr, gtPart);
    }
    // Each call adds another game of type gameNone to the same dataset.
    TqelGame* Fresh() { return dataset.addGame(0, gameNone, 0, QString()); }
};

TEST_F(GameBlock, Version151FixtureReadsToItsValuesAndWritesBackByteForByte) {
    const QByteArray fixture = GameBytes(151);
    TqelGame* game = Fresh();
    Read(*game, fixture, 151);
    EXPECT_EQ(game->ID(), 5);
    EXPECT_EQ(game->GameType(), gameMatch);
    EXPECT_EQ(game->Name(), QStringLiteral("Final"));
    ASSERT_EQ(game->TeamCount(), 2);
    EXPECT_EQ(game->GetTeam(1), dataset.getGroupByID(2));
    EXPECT_EQ(game->GetTeam(1)->Game(), game);
    ASSERT_EQ(game->PartCount(), 2);
    const TqelGamePart& half = *game->GetPart(1);
    EXPECT_EQ(half.GUID(), qel::GuidToString(Guid(2)));
    EXPECT_EQ(half.PartName(), QStringLiteral("First half"));
    EXPECT_EQ(half.EndTimeInMS(), 30000);
    EXPECT_EQ(half.PartClass(), 3);
    EXPECT_EQ(half.RestTimeInMS(), 500);
    EXPECT_EQ(half.FieldDimensions(), QStringLiteral("105x68"));
    EXPECT_EQ(half.BeginGUID(), Guid(11));
    EXPECT_EQ(half.EndGUID(), Guid(21));
    EXPECT_EQ(half.Group(), dataset.getGroupByID(1002));
    EXPECT_EQ(half.Group()->Part(), &half);
    EXPECT_TRUE(half.PartIsEnded()) << "read into a dataset that does not record";
    EXPECT_EQ(game->LastPartID(), 1);
    EXPECT_EQ(game->TrainingType(), 7);
    EXPECT_EQ(game->Remark(), QStringLiteral("remark"));
    ASSERT_EQ(game->PhaseCount(), 1);
    EXPECT_EQ(game->GethandballGamePhase(0)->AttackingTeam(), dataset.getGroupByID(1));
    EXPECT_EQ(game->LastHandBallGamePhaseID(), 1);
    EXPECT_EQ(game->NameID(), 11);
    EXPECT_EQ(game->AgilityDefs()->Count(), 0);
    EXPECT_EQ(game->BallID(), 3);
    EXPECT_EQ(game->GUID(), kGameGuid);
    EXPECT_TRUE(game->ClockBasedGame());
    ASSERT_EQ(game->PassCount(), 1);
    EXPECT_DOUBLE_EQ(game->PassByIndex(0)->PositionEnd().YinM, 4.5);
    EXPECT_EQ(game->FieldDimensions(), QStringLiteral("105x68"));
    EXPECT_TRUE(game->GameIsEnded());
    EXPECT_EQ(Written(*game), fixture);
}

TEST_F(GameBlock, EveryVersionReadsByItsGatesAndWritesBackAs151) {
    // Every version reads into its own fresh game, all in the one dataset.
    for (int32_t version = 1; version <= 151; ++version) {
        TqelGame* game = Fresh();
        const int32_t freshID = game->ID();
        const QUuid freshGuid = game->GUID();
        Read(*game, GameBytes(version), version);
        const QString at = QStringLiteral("version %1").arg(version);
        if (version < 33) {
            EXPECT_EQ(game->ID(), freshID) << at.toStdString();
            // A fresh game has a single part, and an empty block adds none.
            EXPECT_EQ(game->PartCount(), 1) << at.toStdString();
            continue;
        }
        // Before version 42, the leading 5 is read but not taken as the id. Blocks without a type
        // still come out as a match.
        EXPECT_EQ(game->ID(), version >= 42 ? 5 : freshID) << at.toStdString();
        EXPECT_EQ(game->GameType(), gameMatch) << at.toStdString();
        ASSERT_EQ(game->TeamCount(), 2) << at.toStdString();
        EXPECT_EQ(game->GetTeam(0)->Name(), QStringLiteral("Home"));
        EXPECT_TRUE(game->GetTeam(1)->Members().contains(2)) << at.toStdString();
        // Versions 33 to 41 read full team blocks, which become gtGame groups. Only the read at
        // version 33 sets the sport, because the dataset's sport is 0 at that point.
        if (version <= 41) {
            EXPECT_EQ(game->GetTeam(0)->GroupType(), gtGame);
            EXPECT_EQ(dataset.SportType(), sportSoccer) << "taken only while it was 0";
        }
        if (version < 40) {
            ASSERT_EQ(game->PartCount(), 1) << at.toStdString();
            EXPECT_EQ(game->BeginTimeInMS(), 2000) << at.toStdString();
            EXPECT_EQ(game->EndTimeInMS(), 58000) << at.toStdString();
        } else {
            ASSERT_EQ(game->PartCount(), 2) << at.toStdString();
            for (int32_t i = 0; i < 2; ++i) {
                const TqelGamePart& part = *game->GetPart(i);
                EXPECT_EQ(part.ID(), i) << at.toStdString();
                EXPECT_EQ(part.PartName(), kParts[i].Name);
                EXPECT_EQ(part.PartClass(), version >= 52 ? kParts[i].Class : 0);
                EXPECT_EQ(part.RestTimeInMS(), version >= 126 ? kParts[i].Rest : 0);
                EXPECT_EQ(part.GUID() == qel::GuidToString(Guid(i + 1)), version >= 151);
                EXPECT_EQ(part.BeginGUID() == Guid(10 + i), version >= 130) << at.toStdString();
                ASSERT_NE(part.Group(), nullptr);
                EXPECT_EQ(part.Group()->ID() == kParts[i].GroupID, version >= 150);
                // A new part group takes every team member.
                EXPECT_EQ(part.Group()->Members().contains(2), version < 150) << at.toStdString();
                EXPECT_TRUE(part.PartIsEnded());
            }
        }
        EXPECT_EQ(game->TrainingType(), version >= 58 ? 7 : 0) << at.toStdString();
        EXPECT_EQ(game->PhaseCount(), version >= 66 ? 1 : 0) << at.toStdString();
        EXPECT_EQ(game->NameID(), version >= 75 ? 11 : 0) << at.toStdString();
        EXPECT_EQ(game->BallID(), version >= 98 ? 3 : 0) << at.toStdString();
        EXPECT_EQ(game->GUID(), version >= 108 ? kGameGuid : freshGuid) << at.toStdString();
        EXPECT_EQ(game->ClockBasedGame(), version >= 108) << at.toStdString();
        EXPECT_EQ(game->PassCount(), version >= 113 ? 1 : 0) << at.toStdString();
        // Field dimensions are written only from version 126 on, so they stay empty before that.
        EXPECT_EQ(game->FieldDimensions().isEmpty(), version < 126) << at.toStdString();
        EXPECT_TRUE(game->GameIsEnded());

        // A new game recalculates every rest time: make it first.
        TqelGame* again = Fresh();
        const std::string read = RowsOf(*game);
        // The game read at an old version is rewritten in the 151 layout and read into the new
        // game. The rows must match, so every value read at an old version must survive the
        // current writer.
        Read(*again, Written(*game), 151);
        EXPECT_EQ(RowsOf(*again), read) << at.toStdString();
    }
}

// Parts being read draw no GUIDs of their own: a block too old to carry them must not leave
// them empty.
TEST_F(GameBlock, PartsOfBlocksWithoutGuidsGetFreshOnes) {
    // Version 129 lacks both the part GUID and the begin and end GUIDs. Version 150 lacks only the
    // part GUID.
    for (const int32_t version : {129, 150}) {
        TqelGame* game = Fresh();
        Read(*game, GameBytes(version), version);
        ASSERT_EQ(game->PartCount(), 2);
        const TqelGamePart& whole = *game->GetPart(0);
        const TqelGamePart& half = *game->GetPart(1);
        EXPECT_FALSE(qel::StringToGuid(whole.GUID()).isNull()) << version;
        EXPECT_NE(whole.GUID(), half.GUID()) << version;
        if (version < 130) {
            EXPECT_FALSE(whole.BeginGUID().isNull());
            EXPECT_FALSE(whole.EndGUID().isNull());
            EXPECT_NE(whole.BeginGUID(), whole.EndGUID());
            EXPECT_NE(whole.BeginGUID(), half.BeginGUID());
        }
    }
}

TEST_F(GameBlock, PartsWhoseLargestIdEqualsTheirCountKeepTheirIds) {
    // The largest id, 2, equals the number of parts. The ids stay, and the parts keep their file
    // order.
    const PartRows ids[] = {{.Id = 2}, {.Id = 1}};
    TqelGame* game = Fresh();
    Read(*game, GameBytes(151, ids), 151);
    EXPECT_EQ(game->GetPart(0)->ID(), 2) << "kept in file order";
    EXPECT_EQ(game->GetPart(1)->ID(), 1);
    EXPECT_EQ(game->LastPartID(), 2);

    // The largest id, 5, is not 2. The parts are sorted on id, with 3 (First half) before 5 (Whole
    // game), and renumbered 0 and 1.
    const PartRows unordered[] = {{.Id = 5}, {.Id = 3}};
    TqelGame* renumbered = Fresh();
    Read(*renumbered, GameBytes(151, unordered), 151);
    EXPECT_EQ(renumbered->GetPart(0)->PartName(), QStringLiteral("First half")) << "sorted on id";
    EXPECT_EQ(renumbered->GetPart(0)->ID(), 0);
    EXPECT_EQ(renumbered->GetPart(1)->ID(), 1);
    EXPECT_EQ(renumbered->LastPartID(), 1);
}

TEST_F(GameBlock, WithoutDatasetTeamIdsAreSkippedAndPartGroupIdsKept) {
    // A game without a dataset cannot resolve team ids, so it drops them. It still writes the part
    // group ids back as it read them.
    TqelGame received(nullptr, 0, gameNone);
    Read(received, GameBytes(151), 151);
    EXPECT_EQ(received.TeamCount(), 0);
    EXPECT_EQ(received.GetPart(1)->Group(), nullptr);
    EXPECT_FALSE(received.GetPart(1)->PartIsEnded()) << "kept as made";
    EXPECT_FALSE(received.GameIsEnded());
    QByteArray expected = GameBytes(151);
    QByteArray written = Written(received);
    // Only the team list differs: a count of 0 and no ids. The phase keeps the players and
    // teams it named.
    expected.remove(4 + 4 + 4 + 10, 4 + 1 + 8);
    written.remove(4 + 4 + 4 + 10, 4 + 1);
    EXPECT_EQ(written, expected);
}

TEST_F(GameBlock, CorruptBlocksAreRefused) {
    const QByteArray fixture = GameBytes(151);
    // A version above 151 is refused.
    EXPECT_THROW(Read(*Fresh(), fixture, 152), EReadError);
    const int32_t teamCount = 4 + 4 + 14;
    // The part count follows the team count, the byte after it and the two 4-byte team ids: 22 +
    // 13 = 35.
    const int32_t partCount = teamCount + 4 + 1 + 8;
    for (int32_t offset : {teamCount, partCount}) {
        for (int32_t count : {-1, 0x7FFFFFFF}) {
            QByteArray bad = fixture;
            // Each bad count is written in place as a little-endian 32-bit value, which is how the
            // fixture lays its counts out.
            qToLittleEndian<int32_t>(count, bad.data() + offset);
            EXPECT_THROW(Read(*Fresh(), bad, 151), EReadError) << offset << " " << count;
        }
    }
    // Every truncation, including the empty block, fails as a stream error.
    for (qsizetype size = 0; size < fixture.size(); ++size) {
        TqelGame received(nullptr, 0, gameNone);
        EXPECT_THROW(Read(received, fixture.left(size), 151), EStreamError) << size;
    }
}

// Blocks of versions 73 to 86 name the exercise's agility course; it is loaded from the database.
class GameBlockDatabase : public SqliteFileTest {};

TEST_F(GameBlockDatabase, OldBlocksLoadTheAgilityCoursesOfTheirDescription) {
    Exec(
        QStringLiteral("insert into AGILITY_TEST (AGL_ID, AGL_DESCRIPTION, AGL_ACTIVE) values "
                       "(1, 'Slalom', 1), (2, 'Sprint', 1)"));
    Exec(
        QStringLiteral("insert into AGILITY_LINES values (1, 2, 'Finish', 1, 20000, 0, 20000, "
                       "1000), (1, 1, 'Start', 0, 0, 0, 0, 1000)"));
    TqelDataset dataset(database.get());
    for (const char* description : {"Slalom", ""}) {
        FieldBytes b;
        // A version-80 block laid out by the same gates as GameBytes: id, exercise type, name,
        // team count 0, part count 0 and training type 0, then remark, phase count 0, the course
        // description and name ID 4.
        b.i32(1).i32(gameExercise).str(QStringLiteral("Drill")).i32(0).i32(0).i32(0);
        b.str(QString()).i32(0).str(QString::fromLatin1(description)).i32(4);
        TqelGame* game = dataset.addGame(0, gameExercise, 0, QString());
        Read(*game, b.data(), 80);
        // Only a non-empty description looks up a course.
        if (*description != 0) {
            ASSERT_EQ(game->AgilityDefs()->Count(), 1);
            EXPECT_EQ(game->AgilityDefs()->GetDefinition(0)->Description(),
                      QStringLiteral("Slalom"));
            EXPECT_EQ(game->AgilityDefs()->GetDefinition(0)->Lines().size(), 2u);
        } else {
            EXPECT_EQ(game->AgilityDefs()->Count(), 0) << "an empty description loads nothing";
        }
        EXPECT_EQ(game->NameID(), 4);
    }
}

}  // namespace
}  // namespace qel::test
