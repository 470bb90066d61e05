/*
 * Stores one sprint's measurements as a fixed-width binary record and derives its duration and a
 * compass-style direction label from them. Read walks the field groups in stream order. It reads
 * each later group only when the record's version reaches that group's own threshold, so a version
 * between two thresholds can carry a later group without an earlier one. Write always emits every
 * group, giving the layout StreamSize describes for versions at or above kClockVersion, and it
 * must keep the same field order as Read.
 */
#include "analysis/sprints/sprint_bin.h"

#include <numbers>

#include "platform/binary_stream.h"

namespace {

// The versions from which the record's field groups are stored, in stream order. The groups
// were not added in version order, so each is gated on its own.
constexpr uint8_t kStartPositionVersion = 115;
// Stored after the start position but gated by a higher version; e.g. version 120 reads the start
// position and the cumulative distance, but no end position or zones.
constexpr uint8_t kEndPositionVersion = 131;
constexpr uint8_t kZonesVersion = 132;
constexpr uint8_t kCumDistanceVersion = 116;
constexpr uint8_t kSprintPossessionVersion = 121;
// From here the possession byte is the start possession itself, before an old code.
constexpr uint8_t kStartPossessionVersion = 132;
constexpr uint8_t kClockVersion = 143;

// The old possession codes in which the own team has the ball.
bool OwnTeamPossession(uint8_t aCode) {
    // Any other code, including 0, maps to false.
    return aCode == 1 || aCode == 3;
}

TqelPlayDirection PlayDirectionFromStream(int32_t aValue) {
    // Stream values outside the pldNone..pldRightToLeft range become pldNone instead of an
    // out-of-range enum value.
    return aValue >= pldNone && aValue <= pldRightToLeft ? static_cast<TqelPlayDirection>(aValue)
                                                         : pldNone;
}

}  // namespace

int32_t RSprintBin::DurationInMS() const {
    // Subtracts in 64 bits, so the difference itself cannot overflow before it is narrowed; e.g. a
    // start of 2000 and an end of 5000 give 3000.
    return static_cast<int32_t>(static_cast<int64_t>(EndTimeInMS) - StartTimeInMS);
}

QString RSprintBin::DirectionText() const {
    // Converts radians to degrees and picks one of eight 45-degree sectors centred on 0 as F, with
    // positive angles running FR, R, BR; e.g. pi/2 gives 90 degrees, which falls in [67.5, 112.5)
    // and yields R.
    const double d = DirectionRAD * 180 / std::numbers::pi;
    // The back sector spans both ends of the range, so -180 and 180 degrees both give B, as does
    // any angle beyond plus or minus 157.5.
    if (d < -157.5 || d >= 157.5) {
        return QStringLiteral("B");
    }
    if (d < -112.5) {
        return QStringLiteral("BL");
    }
    if (d < -67.5) {
        return QStringLiteral("L");
    }
    if (d < -22.5) {
        return QStringLiteral("FL");
    }
    if (d < 22.5) {
        return QStringLiteral("F");
    }
    if (d < 67.5) {
        return QStringLiteral("FR");
    }
    if (d < 112.5) {
        return QStringLiteral("R");
    }
    return QStringLiteral("BR");
}

int32_t RSprintBin::StreamSize(uint8_t aVersion) {
    // The fields every version has: four doubles, three ints, two doubles, three ints, two doubles
    // and the category int, 92 bytes in all.
    int32_t size = 4 * 8 + 3 * 4 + 2 * 8 + 3 * 4 + 2 * 8 + 4;
    if (aVersion >= kStartPositionVersion) {
        size += 2 * 8;
    }
    if (aVersion >= kEndPositionVersion) {
        size += 3 * 8;
    }
    if (aVersion >= kZonesVersion) {
        size += 3 * 4;
    }
    if (aVersion >= kCumDistanceVersion) {
        size += 8;
    }
    if (aVersion >= kSprintPossessionVersion) {
        // Two duration ints plus the single possession byte.
        size += 2 * 4 + 1;
    }
    if (aVersion >= kClockVersion) {
        // The clock-running flag counts as one byte, followed by two ints; a full record at
        // kClockVersion or later is 170 bytes.
        size += 1 + 2 * 4;
    }
    return size;
}

RSprintBin RSprintBin::Read(qel::BinaryReader& aStream, uint8_t aVersion) {
    // Fields of groups the version lacks keep the values of a default-constructed RSprintBin.
    RSprintBin bin;
    bin.MaxSpeedMS = aStream.readDouble();
    bin.MaxFifaSpeed = aStream.readDouble();
    bin.MaxAccelerationMS2 = aStream.readDouble();
    bin.LastSpeed = aStream.readDouble();
    bin.StartTimeInMS = aStream.readI32();
    bin.EndTimeInMS = aStream.readI32();
    bin.HIDSpeedTimeInMS = aStream.readI32();
    bin.SprintDistanceInMM = aStream.readDouble();
    bin.HIDDistanceInMM = aStream.readDouble();
    bin.SprintTimeInMS = aStream.readI32();
    bin.AvgHeartbeat = aStream.readI32();
    bin.AccelStartTimeInMS = aStream.readI32();
    bin.SpeedIndex = aStream.readDouble();
    bin.ETLIndex = aStream.readDouble();
    bin.SprintCategory = aStream.readI32();
    if (aVersion >= kStartPositionVersion) {
        bin.StartPosXinM = aStream.readDouble();
        bin.StartPosYinM = aStream.readDouble();
    }
    if (aVersion >= kEndPositionVersion) {
        bin.EndPosXinM = aStream.readDouble();
        bin.EndPosYinM = aStream.readDouble();
        bin.DirectionRAD = aStream.readDouble();
    }
    if (aVersion >= kZonesVersion) {
        bin.PlayDirection = PlayDirectionFromStream(aStream.readI32());
        bin.StartFieldZone = aStream.readI32();
        bin.EndFieldZone = aStream.readI32();
    }
    if (aVersion >= kCumDistanceVersion) {
        bin.CumDistanceStartInM = aStream.readDouble();
    }
    if (aVersion >= kSprintPossessionVersion) {
        bin.DurationPossessionInMS = aStream.readI32();
        bin.DurationOpponentInMS = aStream.readI32();
        // For versions 121 to 131 the byte is an old possession code, mapped through
        // OwnTeamPossession; from 132 any nonzero byte means the own team started in possession.
        const uint8_t possession = aStream.readU8();
        bin.StartPossession =
            aVersion >= kStartPossessionVersion ? possession != 0 : OwnTeamPossession(possession);
    }
    if (aVersion >= kClockVersion) {
        bin.InitClockRunning = aStream.readBool();
        bin.OnFieldTime = aStream.readI32();
        bin.EffectiveTime = aStream.readI32();
    }
    return bin;
}

void RSprintBin::Write(qel::BinaryWriter& aStream) const {
    // Writes every group regardless of version, in the order Read expects, so this data can only
    // be read back whole with a version of at least kClockVersion.
    aStream.writeDouble(MaxSpeedMS);
    aStream.writeDouble(MaxFifaSpeed);
    aStream.writeDouble(MaxAccelerationMS2);
    aStream.writeDouble(LastSpeed);
    aStream.writeI32(StartTimeInMS);
    aStream.writeI32(EndTimeInMS);
    aStream.writeI32(HIDSpeedTimeInMS);
    aStream.writeDouble(SprintDistanceInMM);
    aStream.writeDouble(HIDDistanceInMM);
    aStream.writeI32(SprintTimeInMS);
    aStream.writeI32(AvgHeartbeat);
    aStream.writeI32(AccelStartTimeInMS);
    aStream.writeDouble(SpeedIndex);
    aStream.writeDouble(ETLIndex);
    aStream.writeI32(SprintCategory);
    aStream.writeDouble(StartPosXinM);
    aStream.writeDouble(StartPosYinM);
    aStream.writeDouble(EndPosXinM);
    aStream.writeDouble(EndPosYinM);
    aStream.writeDouble(DirectionRAD);
    aStream.writeI32(PlayDirection);
    aStream.writeI32(StartFieldZone);
    aStream.writeI32(EndFieldZone);
    aStream.writeDouble(CumDistanceStartInM);
    aStream.writeI32(DurationPossessionInMS);
    aStream.writeI32(DurationOpponentInMS);
    aStream.writeBool(StartPossession);
    aStream.writeBool(InitClockRunning);
    aStream.writeI32(OnFieldTime);
    aStream.writeI32(EffectiveTime);
}
