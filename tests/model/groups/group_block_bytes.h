/*
 * Builds from plain row structs the bytes a group block holds in each file version, following
 * every version gate the reader follows. GroupBytes lays down the group fields, calling
 * MemberBytes for each member and TeamCalculationBytes for the team calculation, and omits or
 * narrows fields a version lacks. FullGroup gives a team with a value in every field, so that each
 * gate changes the bytes. The row structs compare as wholes through their defaulted equality, and
 * PrintTo shows GroupRows when a comparison fails.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <ostream>
#include <vector>

#include "analysis/calculation_block_bytes.h"
#include "model/field/field_bytes.h"

// The group block and its member, visualisation and lap blocks as a file of each version holds
// them, laid down by the layout tables' gates from plain values.

namespace qel::test {

// One member's values in block order; Calc marks the calculation block that follows a member from
// version 150.
struct MemberRows {
    int32_t Id = 0;
    int32_t Role = 0;
    int32_t Begin = 0;
    int32_t End = 0;
    int32_t Setup = 0;
    bool Bad = false;
    bool BadHB = false;
    uint16_t Antenna = 0;
    int32_t GameTeam = 0;
    bool Calc = false;
    bool operator==(const MemberRows&) const = default;
};

struct VisualisationRows {
    int32_t Id = 0;
    int32_t Type = 0;
    uint32_t Color = 0;
    bool Visible = true;
    bool operator==(const VisualisationRows&) const = default;
};

struct GroupLapRows {
    int32_t Entry = 0;
    int32_t Exit = 0;
    int32_t Out = 0;
    int32_t Number = 0;
    bool operator==(const GroupLapRows&) const = default;
};

// A group's values in block order; Kind starts at 1 and Visible at true.
struct GroupRows {
    int32_t Id = 0;
    int32_t Kind = 1;
    QString Guid;
    QString Name;
    uint32_t Color = 0;
    QString SystemID;
    QString ExternalID;
    std::vector<VisualisationRows> Visualisations;
    bool Visible = true;
    int32_t Laps = 0;
    int32_t ToFinish = 0;
    int32_t Score = 0;
    std::vector<MemberRows> Members;
    int32_t Direction = 0;
    std::vector<GroupLapRows> GroupLaps;
    // The team calculation carries the area and vertical-compactness blocks below.
    bool Calc = false;
    bool operator==(const GroupRows&) const = default;
};

// For failure messages: the rows as text.
inline void PrintTo(const GroupRows& r, std::ostream* os) {
    *os << r.Id << " kind " << r.Kind << " " << r.Guid.toStdString() << " " << r.Name.toStdString()
        << " colour " << r.Color << " " << r.SystemID.toStdString() << "/"
        << r.ExternalID.toStdString() << " visible " << r.Visible << " laps " << r.Laps << "/"
        << r.ToFinish << " score " << r.Score << " direction " << r.Direction << " calc " << r.Calc
        << "\n";
    for (const VisualisationRows& v : r.Visualisations) {
        *os << "  visualisation " << v.Id << " " << v.Type << " " << v.Color << " " << v.Visible
            << "\n";
    }
    for (const MemberRows& m : r.Members) {
        *os << "  member " << m.Id << " role " << m.Role << " " << m.Begin << "-" << m.End
            << " setup " << m.Setup << " bad " << m.Bad << m.BadHB << " antenna " << m.Antenna
            << " team " << m.GameTeam << " calc " << m.Calc << "\n";
    }
    for (const GroupLapRows& l : r.GroupLaps) {
        *os << "  lap " << l.Entry << " " << l.Exit << " " << l.Out << " " << l.Number << "\n";
    }
}

// A team calculation of group aGroupID with an area block and a vertical-compactness block of
// one item (versions 150 and 151).
inline QByteArray TeamCalculationBytes(int32_t aGroupID) {
    FieldBytes b;
    // The group id, then eight values, the last of which is read back as part id 80; the next line
    // holds the four parameters.
    b.i32(aGroupID).i32(10).i32(20).i32(30).i32(40).i32(50).i32(60).i32(70).i32(80);
    b.i32(1).i32(2).i32(3).i32(4);
    // Each object is preceded by a presence byte: 1 here for the area block below, 0 and 0 for two
    // objects left absent, then 1 for the vertical-compactness block.
    b.u8(1);
    b.raw(FieldBytes().i32(100).i32(0).i32(4).i32(50).i32(0).i32(2).data());  // 24 bytes
    b.u8(0).u8(0);
    // The vertical-compactness header, ending in an item count of 1.
    b.u8(1).f64(40.0).i32(2000).i32(1);
    // The one item, read back with player 3, a maximum distance of 16.0 and a duration of 2500,
    // 12500 less 10000.
    b.i32(3).f64(45.5).i32(12500).i32(10000).f64(16.0).i32(11000).i32(12000);  // 36 bytes
    // A last byte of 0 makes the results read as current, not needing recalculation.
    b.u8(0);
    return b.data();
}

inline QByteArray MemberBytes(const MemberRows& m, int aVersion) {
    FieldBytes b;
    b.i32(m.Id);
    // Up to version 41 the role is one byte, so a role of 0x102 arrives as 2; from 42 it takes
    // four bytes.
    if (aVersion <= 41) {
        b.u8(static_cast<uint8_t>(m.Role));
    } else {
        b.i32(m.Role);
    }
    b.i32(m.Begin).i32(m.End);
    // Each later member field starts at its own version: setup 62, bad data 93, bad heart rate 97,
    // antenna 108, game team and calculation flag 150.
    if (aVersion >= 62) {
        b.i32(m.Setup);
    }
    if (aVersion >= 93) {
        b.u8(m.Bad);
    }
    if (aVersion >= 97) {
        b.u8(m.BadHB);
    }
    if (aVersion >= 108) {
        b.u16(m.Antenna);
    }
    if (aVersion >= 150) {
        b.i32(m.GameTeam).u8(m.Calc);
        if (m.Calc) {
            // The member's calculation block, as EmptyBlock lays it down for that version.
            b.raw(EmptyBlock(aVersion));
        }
    }
    return b.data();
}

inline QByteArray GroupBytes(const GroupRows& r, int aVersion) {
    FieldBytes b;
    // Blocks before version 5 hold nothing at all.
    if (aVersion < 5) {
        return b.data();
    }
    if (aVersion >= 20) {
        b.i32(r.Id);
    }
    if (aVersion >= 42) {
        b.i32(r.Kind);
    }
    if (aVersion >= 151) {
        b.str(r.Guid);
    }
    b.str(r.Name).u32(r.Color);
    if (aVersion >= 148) {
        b.str(r.SystemID);
    }
    if (aVersion >= 138) {
        b.str(r.ExternalID);
    }
    // Before version 42 the block holds only the first visualisation's type and a 13-byte member
    // set, bit id % 8 of byte id / 8, so members 1 and 2 give a first byte of 6.
    if (aVersion < 42) {
        b.u8(r.Visualisations.empty() ? 0 : static_cast<uint8_t>(r.Visualisations[0].Type));
        uint8_t set[13] = {};
        for (const MemberRows& m : r.Members) {
            set[m.Id / 8] |= static_cast<uint8_t>(1 << (m.Id % 8));
        }
        b.raw(set, sizeof set);
    } else {
        b.i32(static_cast<int32_t>(r.Visualisations.size()));
        for (const VisualisationRows& v : r.Visualisations) {
            if (aVersion >= 94) {
                b.i32(v.Id);
            }
            b.i32(v.Type).u32(v.Color);
            if (aVersion >= 43) {
                b.u8(v.Visible);
            }
        }
    }
    b.u8(r.Visible);
    if (aVersion >= 31) {
        b.i32(r.Laps).i32(r.ToFinish);
    }
    if (aVersion >= 42) {
        // Score, member count and members appear only from version 42; before that the member set
        // above is all there is.
        b.i32(r.Score).i32(static_cast<int32_t>(r.Members.size()));
        for (const MemberRows& m : r.Members) {
            b.raw(MemberBytes(m, aVersion));
        }
    }
    if (aVersion >= 46) {
        b.i32(r.Direction);
    }
    if (aVersion >= 60) {
        b.i32(static_cast<int32_t>(r.GroupLaps.size()));
        for (const GroupLapRows& l : r.GroupLaps) {
            b.i32(l.Entry).i32(l.Exit).i32(l.Out).i32(l.Number);
        }
    }
    if (aVersion >= 151) {
        b.u8(r.Calc);
    }
    // Version 150 always holds the team calculation; from 151 it follows only when the flag above
    // is 1.
    if (aVersion == 150 || (aVersion >= 151 && r.Calc)) {
        b.raw(TeamCalculationBytes(r.Id));
    }
    return b.data();
}

// A team of one visualisation, two members (the second with a calculation block), one group
// lap and a team calculation; members are transponders 1 and 2 with antennas 2001 and 2002.
inline GroupRows FullGroup() {
    GroupRows r;
    r.Id = 7;
    r.Kind = 3;
    r.Guid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    r.Name = QStringLiteral("Blue");
    r.Color = 0x00FF0000;
    r.SystemID = QStringLiteral("SYS");
    r.ExternalID = QStringLiteral("EXT");
    r.Visualisations = {{12, 8, 0x123456, false}};
    r.Visible = false;
    r.Laps = 3;
    r.ToFinish = 2;
    r.Score = 4;
    // The first member has every field away from its default so each member gate shows; the second
    // carries a calculation block.
    r.Members = {{1, 2, 1000, 2000, 5, true, true, 2001, 9, false},
                 {2, 0, 0, 0, 0, false, false, 2002, 0, true}};
    r.Direction = 1;
    r.GroupLaps = {{100, 5100, 2, 1}};
    r.Calc = true;
    return r;
}

}  // namespace qel::test
