// The group block with its member, visualisation, lap and team-calculation blocks: a version-151
// fixture from the layout tables, every older version through the gate-following writer, and
// corrupt blocks.

#include <QBuffer>
#include <QtEndian>

#include "analysis/framework/calculation.h"
#include "analysis/shape/group_calculation.h"
#include "analysis/shape/team_analyses.h"
#include "model/blocks/block_stream.h"
#include "model/groups/group_block_bytes.h"
#include "model/groups/groups_fixture.h"
#include "platform/exception.h"

namespace qel::test {
namespace {

// Writes the group into a byte array; with aWriteCalculations false neither the members' nor the
// team calculation blocks are written, their flags saying so.
QByteArray Written(TqelGroup& aGroup, bool aWriteCalculations = true) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    BinaryWriter writer(buffer);
    aGroup.writeToStream(writer, aWriteCalculations);
    return data;
}

// Reads the whole of aData; a block that leaves bytes unread fails the test.
void Read(TqelGroup& aGroup, QByteArray aData, int32_t aVersion) {
    QBuffer buffer(&aData);
    buffer.open(QIODevice::ReadOnly);
    BinaryReader reader(buffer);
    aGroup.readFromStream(reader, aVersion);
    EXPECT_TRUE(buffer.atEnd()) << "version " << aVersion;
}

// Collects a group's values in the row form GroupBytes takes, so that a group read back compares
// with the rows it was made from.
GroupRows RowsOf(const TqelGroup& g) {
    GroupRows r;
    r.Id = g.ID();
    r.Kind = g.GroupType();
    r.Guid = g.GUID();
    r.Name = g.Name();
    r.Color = g.ShirtColor();
    r.SystemID = g.SystemID();
    r.ExternalID = g.ExternalID();
    for (int32_t i = 0; i < g.VisualisationCount(); ++i) {
        const TqelVisualisation& v = *g.GetVisualisation(i);
        r.Visualisations.push_back(
            {v.ID(), v.VisualisationType(), v.Color(), v.VisibleIn3DViewer()});
    }
    r.Visible = g.VisibleIn3D();
    r.Laps = g.NumberOfLaps();
    r.ToFinish = g.MembersToFinish();
    r.Score = g.Score();
    for (int32_t i = 0; i < g.MemberCount(); ++i) {
        const TqelGroupMember& m = *g.GetMember(i);
        r.Members.push_back({m.TransponderID(), m.Role(), m.BeginTime(), m.EndTime(),
                             m.SetupPosition(), m.BadData(), m.BadHB(), m.AntennaID(),
                             m.GameTeamID(), m.Calculation() != nullptr});
    }
    r.Direction = g.PlayDirection();
    for (int32_t i = 0; i < g.LapCount(); ++i) {
        const TqelGroupLap& l = *g.getLap(i);
        r.GroupLaps.push_back({l.EntryInMS(), l.ExitInMS(), l.MembersOut(), l.LapNumber()});
    }
    // Calc counts as set only when the team calculation has an area object, as the fixture's does.
    r.Calc = g.GroupCalculation()->Area() != nullptr;
    return r;
}

class GroupBlock : public GroupsFixture {
protected:
    GroupBlock() { UpTo(3); }
    // A new group in the dataset, the target of each read.
    TqelGroup* Fresh() { return dataset.addGroup(nullptr, gtGroup); }

    // What a block of aVersion made from aRows gives a group made as aFresh is, the
    // visualisations numbered by the dataset from aNextVisualisationID below version 94.
    GroupRows Expected(GroupRows r, int32_t aVersion, const GroupRows& aFresh,
                       int32_t aNextVisualisationID) const {
        // Below version 5 nothing is read and the group stays as made.
        if (aVersion < 5) {
            return aFresh;
        }
        if (aVersion < 20) {
            r.Id = aFresh.Id;
        }
        // Before 42 only a visualisation type and the member set are stored: the visualisation
        // takes the group's colour and is visible, and members get defaults except the antenna,
        // 2000 plus the transponder, so member 2 gets 2002.
        if (aVersion < 42) {
            r.Kind = gtGroup;
            r.Score = 0;
            // The visualisation type and the member set: members as a new member gets them.
            r.Visualisations = {{aNextVisualisationID, r.Visualisations[0].Type, r.Color, true}};
            for (MemberRows& m : r.Members) {
                m = {m.Id, 0, 0, 0, 0, false, false, static_cast<uint16_t>(2000 + m.Id), 0, false};
            }
        }
        if (aVersion < 151) {
            r.Guid = aFresh.Guid;
        }
        if (aVersion < 148) {
            r.SystemID.clear();
        }
        if (aVersion < 138) {
            r.ExternalID.clear();
        }
        for (VisualisationRows& v : r.Visualisations) {
            if (aVersion < 94) {
                v.Id = aNextVisualisationID;
            }
            if (aVersion < 43) {
                v.Visible = true;
            }
        }
        // Before 31 the race counts are not stored and come out as 1.
        if (aVersion < 31) {
            r.Laps = 1;
            r.ToFinish = 1;
        }
        for (MemberRows& m : r.Members) {
            m.Setup = aVersion < 62 ? 0 : m.Setup;
            m.Bad = aVersion < 93 ? false : m.Bad;
            m.BadHB = aVersion < 97 ? false : m.BadHB;
            m.GameTeam = aVersion < 150 ? 0 : m.GameTeam;
            m.Calc = aVersion < 150 ? false : m.Calc;
        }
        if (aVersion < 46) {
            r.Direction = pldNone;
        }
        if (aVersion < 60) {
            r.GroupLaps.clear();
        }
        // Version 150 always holds a team calculation and FullGroup sets the flag for 151, so
        // every version from 150 has one.
        r.Calc = aVersion >= 150;
        return r;
    }
};

TEST_F(GroupBlock, Version151FixtureReadsToItsValuesAndWritesBackByteForByte) {
    const QByteArray fixture = GroupBytes(FullGroup(), 151);
    TqelGroup* group = Fresh();
    Read(*group, fixture, 151);
    EXPECT_EQ(RowsOf(*group), FullGroup());
    EXPECT_EQ(dataset.LastVisualisationID(), 12) << "raised to the id read";
    // Reading a member registers the group with that member's transponder.
    EXPECT_EQ(dataset.GetTransponderByTP(1)->getGroup(0), group);

    const TqelGroupCalculation& calc = *group->GroupCalculation();
    // The calculation stored group id 7, the id this group itself read, so it resolves to this
    // group.
    EXPECT_EQ(calc.Team(), group) << "the dataset's group of the stored id";
    EXPECT_EQ(calc.GroupID(), 7);
    EXPECT_EQ(calc.PartID(), 80);
    EXPECT_EQ(calc.TeamVertCompMaxLengthMM(), 2);
    EXPECT_EQ(calc.TeamHorzCompMaxLengthMM(), 3);
    EXPECT_DOUBLE_EQ(calc.Area()->AvgAreaPoss(), 25.0);
    EXPECT_DOUBLE_EQ(calc.Area()->AvgAreaOpp(), 25.0);
    EXPECT_EQ(calc.Length(), nullptr);
    ASSERT_EQ(calc.VerticalCompactness()->Items().size(), 1u);
    const TqelTeamVerticalCompItem& item = *calc.VerticalCompactness()->Items()[0];
    EXPECT_EQ(item.DurationMS(), 2500);
    EXPECT_EQ(item.PlayerMax(), 3);
    EXPECT_DOUBLE_EQ(item.MaxDistPlayerM(), 16.0);
    EXPECT_FALSE(calc.RecalculationNeeded());
    EXPECT_EQ(group->GetMember(1)->Calculation()->CalculationID(), 5);

    // Written with calculations the bytes match the fixture exactly; without them they match
    // FullGroup with both calc flags cleared.
    EXPECT_EQ(Written(*group), fixture);
    GroupRows withoutCalculations = FullGroup();
    withoutCalculations.Members[1].Calc = false;
    withoutCalculations.Calc = false;
    EXPECT_EQ(Written(*group, false), GroupBytes(withoutCalculations, 151));
}

TEST_F(GroupBlock, EveryVersionReadsByItsGatesAndWritesBackAs151) {
    for (int32_t version = 1; version <= 151; ++version) {
        TqelGroup* group = Fresh();
        const GroupRows fresh = RowsOf(*group);
        // Taken before the read, because blocks below 94 get their visualisation id from the
        // dataset's counter.
        const int32_t nextVisualisation = dataset.LastVisualisationID() + 1;
        Read(*group, GroupBytes(FullGroup(), version), version);
        const GroupRows read = RowsOf(*group);
        EXPECT_EQ(read, Expected(FullGroup(), version, fresh, nextVisualisation))
            << "version " << version;

        // A group left as made has race counts of 0, which read back as 1.
        GroupRows back = read;
        back.Laps = std::max(back.Laps, 1);
        back.ToFinish = std::max(back.ToFinish, 1);
        TqelGroup* again = Fresh();
        // Each version's result, written as 151 and read again, must come back unchanged but for
        // the race counts.
        Read(*again, Written(*group), 151);
        EXPECT_EQ(RowsOf(*again), back) << "version " << version;
    }
}

TEST_F(GroupBlock, RaceCountsOfZeroAreOneAndSoccerLinesWithoutDirectionTakeTheMembersSide) {
    // Both members get a cached on-field position at (20, 5); with these, soccer lines read
    // without a direction come out as pldRightToLeft.
    for (int32_t tpid = 1; tpid <= 2; ++tpid) {
        RqelCalculatedPosition position;
        position.XinM = 20;
        position.YinM = 5;
        position.OnField = true;
        UpTo(tpid)->CachePosition(0, position);
    }
    GroupRows rows = FullGroup();
    rows.Laps = 0;
    rows.ToFinish = 0;
    rows.Direction = pldNone;
    rows.Visualisations = {{12, grpSoccerLines, 1, true}, {13, grpSoccerLines, 2, true}};
    TqelGroup* group = Fresh();
    Read(*group, GroupBytes(rows, 151), 151);
    EXPECT_EQ(group->NumberOfLaps(), 1);
    EXPECT_EQ(group->MembersToFinish(), 1);
    EXPECT_EQ(group->PlayDirection(), pldRightToLeft);
    ASSERT_EQ(group->VisualisationCount(), 1) << "a second one of a type is dropped";
    EXPECT_EQ(group->GetVisualisation(0)->ID(), 12);

    rows.Direction = pldLeftToRight;
    // A type of 99 is read back as grpSlagPotCarrier, and a stored direction is kept as it is.
    rows.Visualisations = {{14, 99, 1, true}};
    TqelGroup* stored = Fresh();
    Read(*stored, GroupBytes(rows, 151), 151);
    EXPECT_EQ(stored->PlayDirection(), pldLeftToRight);
    EXPECT_EQ(stored->GetVisualisation(0)->VisualisationType(), grpSlagPotCarrier);
}

TEST_F(GroupBlock, MembersWhoseTransponderIsMissingAreDroppedAndOldBlocksTakeItsAntenna) {
    GroupRows rows = FullGroup();
    rows.Members.push_back({77, 0, 0, 0, 0, false, false, 3000, 0, false});
    TqelGroup* group = Fresh();
    // Member 77 has no transponder in the dataset and is dropped, leaving 2.
    Read(*group, GroupBytes(rows, 151), 151);
    EXPECT_EQ(group->MemberCount(), 2);

    // A member of an old team block whose transponder the dataset lacks gets antenna 0.
    TqelGroup team(nullptr, 0, gtGroup);
    // Version 100 is below 108, so no antenna is stored and, with no dataset to take one from,
    // member 77 gets 0.
    Read(team, GroupBytes(rows, 100), 100);
    ASSERT_EQ(team.MemberCount(), 3);
    EXPECT_EQ(team.GetMember(2)->AntennaID(), 0);
}

// The members' calculations share the names they have in common with the one before; a name
// of its own stays its own.
TEST_F(GroupBlock, MemberCalculationsKeepTheNamesTheirBlocksGive) {
    GroupRows rows = FullGroup();
    rows.Members = {{1, 0, 0, 0, 0, false, false, 2001, 0, true},
                    {2, 0, 0, 0, 0, false, false, 2002, 0, true},
                    {3, 0, 0, 0, 0, false, false, 2003, 0, true}};
    // Three members with calculation blocks whose names are all the same until the swap below.
    QByteArray bytes = GroupBytes(rows, 151);
    // The last member's team is another one of the same length.
    const QByteArray team(reinterpret_cast<const char*>(u"Team"), 8);
    bytes.replace(bytes.lastIndexOf(team), team.size(),
                  QByteArray(reinterpret_cast<const char*>(u"Away"), 8));
    TqelGroup* group = Fresh();
    Read(*group, bytes, 151);
    ASSERT_EQ(group->MemberCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const TqelCalculation& calc = *group->GetMember(i)->Calculation();
        EXPECT_EQ(calc.GameName(), QStringLiteral("Game")) << i;
        EXPECT_EQ(calc.TeamName(), i < 2 ? QStringLiteral("Team") : QStringLiteral("Away")) << i;
        EXPECT_EQ(calc.PartName(), QStringLiteral("Part")) << i;
    }
    // Writing gives back the changed bytes, so each member's names are stored as they were read.
    EXPECT_EQ(Written(*group), bytes);
}

TEST_F(GroupBlock, WithoutDatasetTheVisualisationKeepsItsIdAndTheBlockGoesBackUnchanged) {
    const QByteArray fixture = GroupBytes(FullGroup(), 151);
    TqelGroup team(nullptr, 0, gtGroup);
    Read(team, fixture, 151);
    EXPECT_EQ(team.GetVisualisation(0)->ID(), 12);
    EXPECT_EQ(team.MemberCount(), 2) << "kept: there is no dataset to check them against";
    // There is no dataset to look up the stored group id in, so the calculation has no team.
    EXPECT_EQ(team.GroupCalculation()->Team(), nullptr);
    EXPECT_EQ(Written(team), fixture);

    TqelGroup old(nullptr, 0, gtGroup);
    // Version 93 holds no visualisation id and there is no dataset counter, so the id stays 0 and
    // the fixture dataset's counter is untouched.
    Read(old, GroupBytes(FullGroup(), 93), 93);
    EXPECT_EQ(old.GetVisualisation(0)->ID(), 0) << "no counter to number it";
    EXPECT_EQ(dataset.LastVisualisationID(), 0);
}

TEST_F(GroupBlock, ATeamCalculationWithoutObjectsWritesFourPresenceBytes0) {
    TqelGroup* group = Fresh();
    const QByteArray written = Written(*group);
    // Presence byte, nine ids and times, four parameters, four absent objects, stale results.
    const QByteArray tail = written.right(1 + 13 * 4 + 4 + 1);
    // The last five bytes are the four absent-object bytes and a 1 for results that need
    // recalculation.
    EXPECT_EQ(tail.right(5), QByteArray::fromHex("0000000001"));
    TqelGroup* again = Fresh();
    Read(*again, written, 151);
    // Read back, the calculation still has no objects and still needs recalculation.
    EXPECT_TRUE(again->GroupCalculation()->GroupCalcVaruzas().empty());
    EXPECT_TRUE(again->GroupCalculation()->RecalculationNeeded());
}

TEST_F(GroupBlock, LegacyTeamBlocks) {
    const MemberRows member{2, 0x102, 100, 200, 0, false, false, 0, 0, false};
    // The score is stored from 36 and a trailing int and byte from 40; each block holds one
    // member, transponder 2, with role 0x102 written as one byte.
    for (int32_t version : {33, 36, 40, 41}) {
        FieldBytes b;
        b.i32(99).u32(0xABCDEF).str(QStringLiteral("Home"));
        if (version >= 36) {
            b.i32(3);
        }
        b.i32(1).raw(MemberBytes(member, version));
        if (version >= 40) {
            b.i32(0).u8(0);
        }
        TqelGroup* team = Fresh();
        // This member must be replaced by the block's member.
        team->NewMember(1);
        QByteArray data = b.data();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        BinaryReader reader(buffer);
        team->readLegacyTeamFromStream(reader, version);
        EXPECT_TRUE(buffer.atEnd()) << version;
        EXPECT_EQ(team->GroupType(), gtGame);
        EXPECT_EQ(team->ShirtColor(), 0xABCDEFu);
        EXPECT_EQ(team->Name(), QStringLiteral("Home"));
        EXPECT_EQ(team->Score(), version >= 36 ? 3 : 0) << version;
        ASSERT_EQ(team->MemberCount(), 1) << "the old members are gone";
        EXPECT_EQ(team->GetMember(0)->Role(), 2) << "one byte";
        // The block holds no antenna in these versions, so 2002 comes from transponder 2 in the
        // dataset.
        EXPECT_EQ(team->GetMember(0)->AntennaID(), 2002);
        EXPECT_FALSE(team->MemberSet().contains(1));
        // Only blocks before 40 leave the team visible.
        EXPECT_EQ(team->VisibleIn3D(), version < 40) << version;
    }
    TqelGroup* untouched = Fresh();
    QByteArray nothing;
    QBuffer buffer(&nothing);
    buffer.open(QIODevice::ReadOnly);
    BinaryReader reader(buffer);
    // At version 42 an empty stream is read without error and the group type is unchanged, so
    // nothing is read.
    untouched->readLegacyTeamFromStream(reader, 42);
    EXPECT_EQ(untouched->GroupType(), gtGroup);
}

TEST_F(GroupBlock, CorruptBlocksAreRefusedBeforeAnythingIsMade) {
    const QByteArray fixture = GroupBytes(FullGroup(), 151);
    // Version 152 is above any version the reader accepts.
    EXPECT_THROW(Read(*Fresh(), fixture, 152), EReadError);

    // The offsets of the visualisation and member counts (after the strings), and of the
    // group-lap and item counts (before the lap, the team calculation and its end).
    auto text = [](int32_t aLength) { return 4 + 2 * aLength; };
    // A string takes a 4-byte length and 2 bytes per character; id, kind, the 38-character GUID,
    // Blue, colour, SYS and EXT give 4 + 4 + 80 + 12 + 4 + 10 + 10 = 124.
    const int32_t visualisationCount = 4 + 4 + text(38) + text(4) + 4 + text(3) + text(3);
    // Past the count, one 13-byte visualisation, the visible byte, laps, to-finish and score: 124
    // + 4 + 13 + 1 + 12 = 154.
    const int32_t memberCount = visualisationCount + 4 + 13 + 1 + 4 + 4 + 4;
    const auto size = static_cast<int32_t>(fixture.size());
    // Back from the end over the team calculation, its flag byte and the one 16-byte lap.
    const int32_t lapCount = size - TeamCalculationBytes(7).size() - 1 - 16 - 4;
    // Back from the end over the final flag byte and the 36-byte item.
    const int32_t itemCount = size - 1 - 36 - 4;
    for (int32_t offset : {visualisationCount, memberCount, lapCount, itemCount}) {
        // A negative count and one far past the data are both refused.
        for (int32_t count : {-1, 0x7FFFFFFF}) {
            QByteArray bad = fixture;
            qToLittleEndian<int32_t>(count, bad.data() + offset);
            EXPECT_THROW(Read(*Fresh(), bad, 151), EReadError) << offset << " " << count;
        }
    }
    // Every prefix, from empty to one byte short, fails as a stream error.
    for (qsizetype size = 0; size < fixture.size(); ++size) {
        TqelGroup team(nullptr, 0, gtGroup);
        EXPECT_THROW(Read(team, fixture.left(size), 151), EStreamError) << size;
    }
}

}  // namespace
}  // namespace qel::test
