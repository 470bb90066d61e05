// The stream blocks of a group, its members and its visualisations: written in the newest
// layout, read in every layout since the first.

#include <algorithm>

#include "analysis/framework/calculation.h"
#include "analysis/shape/group_calculation.h"
#include "foundation/stream_strings.h"
#include "model/dataset/dataset.h"
#include "model/groups/block_reading.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "model/groups/visualisation.h"
#include "model/transponder/transponder_data.h"

namespace {

using qel::BinaryReader;
using qel::BinaryWriter;

// Group block.
constexpr int32_t kGroupFrom = 5;
// Each From constant below is the first stream version whose block holds that field, and each UpTo
// constant is the last one; the readers compare the block's version against them.
constexpr int32_t kGroupIDFrom = 20;
constexpr int32_t kLapsToRaceFrom = 31;
// Kind, visualisation list, score and member list; older blocks carry a visualisation type and
// a member set instead.
constexpr int32_t kGroupListsFrom = 42;
constexpr int32_t kPlayDirectionFrom = 46;
constexpr int32_t kGroupLapsFrom = 60;
constexpr int32_t kExternalIDFrom = 138;
constexpr int32_t kSystemIDFrom = 148;
// The team calculation, carried without presence byte in this one version.
constexpr int32_t kTeamCalculationFrom = 150;
constexpr int32_t kGroupGuidFrom = 151;
// One group lap is four 32-bit values (entry, exit, members out, lap number), so 4 × 4 = 16 bytes.
constexpr int32_t kGroupLapSize = 16;

// Member block.
constexpr int32_t kOneByteRoleUpTo = 41;
constexpr int32_t kSetupPositionFrom = 62;
constexpr int32_t kBadDataFrom = 93;
constexpr int32_t kBadHBFrom = 97;
constexpr int32_t kAntennaFrom = 108;
constexpr int32_t kGameTeamFrom = 150;

// Visualisation block.
constexpr int32_t kVisualisationFrom = 42;
constexpr int32_t kVisibleFrom = 43;
constexpr int32_t kVisualisationIDFrom = 94;

// Legacy team block of old game blocks.
constexpr int32_t kLegacyTeamUpTo = 41;
constexpr int32_t kLegacyScoreFrom = 36;
constexpr int32_t kLegacyVisibleFrom = 40;

int32_t MemberBlockSize(int32_t aVersion) {
    // These are the fixed fields every member block starts with: transponder ID 4, role 1 or 4,
    // begin 4 and end 4, which gives 13 up to version 41 and 16 after. Later optional fields are
    // not counted.
    return aVersion <= kOneByteRoleUpTo ? 13 : 16;
}

int32_t VisualisationBlockSize(int32_t aVersion) {
    // The ID takes 4 bytes from version 94, type and colour take 4 + 4, and the visible flag takes
    // 1 from version 43. For example, version 43 gives 9 and version 94 gives 13, which matches
    // what writeToStream emits.
    return (aVersion >= kVisualisationIDFrom ? 4 : 0) + 8 + (aVersion >= kVisibleFrom ? 1 : 0);
}

TqelVisualisationType VisualisationTypeFrom(uint32_t aValue) {
    // Any value at or past the last type is clamped to the last type instead of becoming an
    // out-of-range enum.
    return static_cast<TqelVisualisationType>(
        std::min<uint32_t>(aValue, VisualisationTypeCount - 1));
}

// Laps and members to finish of 0 would stop a race before it started.
int32_t AtLeastOne(int32_t aValue) {
    // Only 0 is replaced. Negative values pass through unchanged.
    return aValue == 0 ? 1 : aValue;
}

}  // namespace

// --- Visualisation ---

void TqelVisualisation::readFromStream(BinaryReader& aStream, int32_t aVersion) {
    TqelDataset* dataset = Dataset();
    // Blocks before version 94 carry no ID, so the dataset's counter supplies one. Without a
    // dataset, FID keeps its constructed value.
    if (aVersion < kVisualisationIDFrom) {
        if (dataset) {
            FID = dataset->IncLastVisualisationID();
        }
    } else {
        FID = aStream.readI32();
        if (dataset) {
            dataset->setLastVisualisationID(FID);
        }
    }
    // Below version 42 nothing more is read, and the visualisation is left not initialized with
    // its constructed type and colour.
    if (aVersion < kVisualisationFrom) {
        return;
    }
    FVisualisationType = VisualisationTypeFrom(aStream.readU32());
    FColor = aStream.readU32();
    if (aVersion >= kVisibleFrom) {
        FVisibleIn3DViewer = aStream.readBool();
    }
    setInitialized(true);
}

// Written in the newest layout: ID, type, colour, visible (13 bytes).
void TqelVisualisation::writeToStream(BinaryWriter& aStream) const {
    aStream.writeI32(FID);
    aStream.writeI32(FVisualisationType);
    aStream.writeU32(FColor);
    aStream.writeBool(FVisibleIn3DViewer);
}

// --- Member ---

void TqelGroupMember::readFromStream(BinaryReader& aStream, int32_t aVersion,
                                     const TqelGroupMember* aPrevious) {
    // ReadMembers calls the finding variant directly because the group's reader already holds this
    // lock.
    qel::ModelLockGuard lock(GetDataset());
    readFromStreamFindingTransponder(aStream, aVersion, aPrevious);
}

TqelTransponderData* TqelGroupMember::readFromStreamFindingTransponder(
    BinaryReader& aStream, int32_t aVersion, const TqelGroupMember* aPrevious) {
    FTransponderID = aStream.readI32();
    // The transponder is looked up from the ID just read, before the other fields. Both the
    // antenna fallback and the new calculation depend on it.
    TqelTransponderData* const transponder = Transponder();
    FRole = aVersion <= kOneByteRoleUpTo ? aStream.readU8() : aStream.readI32();
    FBeginTime = aStream.readI32();
    FEndTime = aStream.readI32();
    if (aVersion >= kSetupPositionFrom) {
        FSetupPosition = aStream.readI32();
    }
    if (aVersion >= kBadDataFrom) {
        FBadData = aStream.readBool();
    }
    if (aVersion >= kBadHBFrom) {
        FBadHB = aStream.readBool();
    }
    if (aVersion >= kAntennaFrom) {
        FAntennaID = aStream.readU16();
    } else {
        // Older blocks hold no antenna. It is taken from the transponder's first antenna, or 0
        // when there is no transponder.
        FAntennaID = transponder ? transponder->Antenna1ID() : 0;
    }
    // The field is cleared first, so a block older than version 150 never keeps a team ID from
    // before.
    FGameTeamID = 0;
    if (aVersion < kGameTeamFrom) {
        return transponder;
    }
    FGameTeamID = aStream.readI32();
    // This is the presence byte that writeToStream puts out. Zero means no calculation follows.
    if (aStream.readU8() == 0) {
        return transponder;
    }
    const auto version = static_cast<uint8_t>(aVersion);
    // The previous member's calculation is passed to either read, or null when there is none.
    const TqelCalculation* namesLike = aPrevious ? aPrevious->Calculation() : nullptr;
    // An existing calculation is read into in place rather than replaced.
    if (FCalculation) {
        FCalculation->ReadFromStream(aStream, version, namesLike);
        return transponder;
    }
    // Read before the member holds it: nobody else can reach it meanwhile.
    TqelDataset* dataset = GetDataset();
    qel::ObjectPool<TqelCalculation>::Pointer calculation =
        dataset ? dataset->MemberCalculationPool().MakeLocked(transponder, nullptr,
                                                              TqelCalculationCanceled(), false)
                : qel::ObjectPool<TqelCalculation>::Adopt(std::make_unique<TqelCalculation>(
                      transponder, nullptr, TqelCalculationCanceled(), false));
    calculation->ReadUnsharedFromStream(aStream, version, namesLike);
    FCalculation = std::move(calculation);
    return transponder;
}

void TqelGroupMember::writeToStream(BinaryWriter& aStream, bool aWriteCalculations) {
    if (const TqelTransponderData* transponder = Transponder()) {
        // The stored antenna follows the transponder's current first antenna. Without a
        // transponder, the held value is written.
        FAntennaID = transponder->Antenna1ID();
    }
    aStream.writeI32(FTransponderID);
    aStream.writeI32(FRole);
    aStream.writeI32(FBeginTime);
    aStream.writeI32(FEndTime);
    aStream.writeI32(FSetupPosition);
    aStream.writeBool(FBadData);
    aStream.writeBool(FBadHB);
    aStream.writeU16(FAntennaID);
    aStream.writeI32(FGameTeamID);
    // The flag tells the reader whether a calculation follows, and one is only written when it
    // exists and was asked for.
    const bool withCalculation = FCalculation && aWriteCalculations;
    aStream.writeBool(withCalculation);
    if (withCalculation) {
        FCalculation->writeToStream(aStream);
    }
}

// --- Group ---

void TqelGroup::ReadVisualisations(BinaryReader& aStream, int32_t aVersion) {
    const int32_t count = qel::ReadBlockCount(aStream, VisualisationBlockSize(aVersion));
    for (int32_t i = 0; i < count; ++i) {
        // The ID and grpTeam are placeholders. readFromStream replaces the ID and, at these
        // versions (42 and later), always reads the type.
        auto visualisation = std::make_unique<TqelVisualisation>(this, 0, grpTeam);
        visualisation->readFromStream(aStream, aVersion);
        // At most one of a type: a second one is dropped.
        if (!FVisualisationSet.contains(visualisation->VisualisationType())) {
            AddVisualisation(std::move(visualisation));
        }
    }
}

void TqelGroup::ReadMembers(BinaryReader& aStream, int32_t aVersion) {
    const int32_t count = qel::ReadBlockCount(aStream, MemberBlockSize(aVersion));
    FMemberList.reserve(FMemberList.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        MemberPointer member = FDataSet ? FDataSet->MemberPool().MakeLocked(this, -1, true)
                                        : qel::ObjectPool<TqelGroupMember>::Adopt(
                                              std::make_unique<TqelGroupMember>(this, -1, true));
        TqelTransponderData* transponder = member->readFromStreamFindingTransponder(
            aStream, aVersion, FMemberList.empty() ? nullptr : FMemberList.back().get());
        AddMemberLocked(std::move(member), transponder);
    }
}

void TqelGroup::ReadGroupLaps(BinaryReader& aStream, int32_t aVersion) {
    const int32_t count = qel::ReadBlockCount(aStream, kGroupLapSize);
    for (int32_t i = 0; i < count; ++i) {
        // The lap number -1 is a placeholder that readFromStream overwrites with the stored
        // number.
        AppendLap(-1)->readFromStream(aStream, aVersion);
    }
}

void TqelGroup::readFromStream(BinaryReader& aStream, int32_t aVersion) {
    // Blocks newer than StreamVersion are refused before anything is read.
    qel::RefuseNewerBlock("Group", aVersion, StreamVersion);
    // Blocks below version 5 carry no group data. The group is left not initialized.
    if (aVersion < kGroupFrom) {
        return;
    }
    qel::ModelLockGuard lock(FDataSet);
    if (aVersion >= kGroupIDFrom) {
        FID = aStream.readI32();
    }
    // Only the low byte of the stored value is used. Before version 42 every group is a plain
    // group.
    FGroupType = aVersion >= kGroupListsFrom ? static_cast<TqelGroupType>(aStream.readI32() & 0xFF)
                                             : gtGroup;
    if (aVersion >= kGroupGuidFrom) {
        // Into the memory of the GUID the group was made with.
        ReadStreamString(aStream, FGUID);
    }
    FName = ReadStreamString(aStream);
    FShirtColor = aStream.readU32();
    // The fields are read in the order writeToStream puts them: GUID, name, colour, system ID,
    // external ID. A missing system ID is cleared, while a missing external ID keeps its value.
    FSystemID = aVersion >= kSystemIDFrom ? ReadStreamString(aStream) : QString();
    if (aVersion >= kExternalIDFrom) {
        FExternalID = ReadStreamString(aStream);
    }
    TqelTransponderSet oldMemberSet;
    // The old layout holds a one-byte visualisation type and a fixed-size member set in place of
    // the two lists. The single visualisation made from the type gets the shirt colour.
    if (aVersion < kGroupListsFrom) {
        const TqelVisualisationType type = VisualisationTypeFrom(aStream.readU8());
        uint8_t set[TqelTransponderSet::ByteCount];
        aStream.readExact(set, sizeof set);
        oldMemberSet.setBytes(set);
        if (TqelVisualisation* visualisation = NewVisualisation(type)) {
            visualisation->setColor(FShirtColor);
        }
    } else {
        ReadVisualisations(aStream, aVersion);
    }
    FVisibleIn3D = aStream.readBool();
    if (aVersion >= kLapsToRaceFrom) {
        // Before version 31 both counts are 1.
        FNumberOfLaps = AtLeastOne(aStream.readI32());
        FMembersToFinish = AtLeastOne(aStream.readI32());
    } else {
        FNumberOfLaps = 1;
        FMembersToFinish = 1;
    }
    if (aVersion < kGroupListsFrom) {
        // The old member set is applied only here, after the lap counts, although it was read
        // earlier.
        setMemberSet(oldMemberSet);
    } else {
        FScore = aStream.readI32();
        ReadMembers(aStream, aVersion);
    }
    if (aVersion >= kPlayDirectionFrom) {
        // Before version 46 the play direction keeps its value. If it is still none and a
        // soccer-lines visualisation exists, it is calculated below.
        FPlayDirection = static_cast<TqelPlayDirection>(aStream.readI32() & 0xFF);
    }
    if (FPlayDirection == pldNone && FVisualisationSet.contains(grpSoccerLines)) {
        FPlayDirection = CalcPlayDirection(0);
    }
    if (aVersion >= kGroupLapsFrom) {
        ReadGroupLaps(aStream, aVersion);
    }
    // Only version 150 carries the calculation without a presence byte, so the bool is not read
    // there because of short-circuit evaluation. From version 151 a bool decides, and below 150
    // there is none. For example, 149 gives no calculation, 150 always reads one, and 151 reads
    // the flag.
    const bool withCalculation =
        aVersion == kTeamCalculationFrom || (aVersion >= kGroupGuidFrom && aStream.readBool());
    if (withCalculation) {
        FGroupCalculation->ReadFromStream(aStream, static_cast<uint8_t>(aVersion));
    }
    setInitialized(true);
}

void TqelGroup::writeToStream(BinaryWriter& aStream, bool aWriteCalculations) {
    qel::ModelLockGuard lock(FDataSet);
    // The write order is exactly the order readFromStream reads at the newest version. Any change
    // here must be mirrored there with a new version constant.
    aStream.writeI32(FID);
    aStream.writeI32(FGroupType);
    WriteStreamString(aStream, FGUID);
    WriteStreamString(aStream, FName);
    aStream.writeU32(FShirtColor);
    WriteStreamString(aStream, FSystemID);
    WriteStreamString(aStream, FExternalID);
    // Each list is written as a count followed by its blocks, which is what the block counts read
    // back.
    aStream.writeI32(VisualisationCount());
    for (const auto& visualisation : FVisualisations) {
        visualisation->writeToStream(aStream);
    }
    aStream.writeBool(FVisibleIn3D);
    aStream.writeI32(FNumberOfLaps);
    aStream.writeI32(FMembersToFinish);
    aStream.writeI32(FScore);
    aStream.writeI32(MemberCount());
    for (const auto& member : FMemberList) {
        member->writeToStream(aStream, aWriteCalculations);
    }
    aStream.writeI32(FPlayDirection);
    aStream.writeI32(LapCount());
    for (const auto& lap : FLaps) {
        lap->writeToStream(aStream);
    }
    // Same rule as for members: a presence flag, then the calculation only if it exists and was
    // asked for.
    const bool withCalculation = FGroupCalculation && aWriteCalculations;
    aStream.writeBool(withCalculation);
    if (withCalculation) {
        FGroupCalculation->writeToStream(aStream);
    }
}

void TqelGroup::readLegacyTeamFromStream(BinaryReader& aStream, int32_t aVersion) {
    // Legacy team blocks exist only up to version 41. Later versions read nothing here.
    if (aVersion > kLegacyTeamUpTo) {
        return;
    }
    qel::ModelLockGuard lock(FDataSet);
    FGroupType = gtGame;
    // A 32-bit value that is read and discarded.
    aStream.readI32();
    FShirtColor = aStream.readU32();
    FName = ReadStreamString(aStream);
    if (aVersion >= kLegacyScoreFrom) {
        FScore = aStream.readI32();
    }
    const int32_t count = qel::ReadBlockCount(aStream, MemberBlockSize(aVersion));
    // Existing members are dropped before the team's members are read. Each member is built
    // directly, not pooled, and reads under its own lock with no previous member.
    FMemberList.clear();
    FMembers.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto member = std::make_unique<TqelGroupMember>(this, -1, true);
        member->readFromStream(aStream, aVersion);
        AddMember(std::move(member));
    }
    if (aVersion >= kLegacyVisibleFrom) {
        // Only versions 40 and 41 hold this: a discarded 32-bit value followed by the visible
        // flag.
        aStream.readI32();
        FVisibleIn3D = aStream.readBool();
    }
}
