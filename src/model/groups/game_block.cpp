// The stream blocks of a game and its parts, carried by the dataset file and by message 71:
// written in the newest layout, read in every layout since the first.

#include <algorithm>

#include "database/agility/agility_definitions.h"
#include "foundation/stream_strings.h"
#include "model/blocks/handball_phase.h"
#include "model/blocks/passes.h"
#include "model/dataset/dataset.h"
#include "model/groups/block_reading.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "platform/guid_text.h"

namespace {

using qel::BinaryReader;
using qel::BinaryWriter;

// Game block.
constexpr int32_t kGameFrom = 33;
// From 40 on the block carries a team count and a part list; older blocks are read as two teams
// and no parts.
constexpr int32_t kTeamAndPartCountsFrom = 40;
// Id, type and the team blocks; older blocks carry legacy teams, sport type, begin and end.
constexpr int32_t kGameIDFrom = 42;
// Versions from kGameIDFrom up to 51 carry one more 32-bit word after the game type, which is read
// and dropped.
constexpr int32_t kIgnoredWordUpTo = 51;
constexpr int32_t kTrainingTypeFrom = 58;
constexpr int32_t kPhasesFrom = 66;
// Only versions 73 to 86 carry the agility definitions as a description string; from
// kAgilityBlockFrom they come as a block of their own.
constexpr int32_t kAgilityDescriptionFrom = 73;
constexpr int32_t kAgilityDescriptionUpTo = 86;
constexpr int32_t kNameIDFrom = 75;
constexpr int32_t kAgilityBlockFrom = 87;
constexpr int32_t kBallIDFrom = 98;
// From here the block also carries the game guid, the clock flag and a flag telling whether full
// team blocks or team ids follow.
constexpr int32_t kGameGuidFrom = 108;
constexpr int32_t kPassesFrom = 113;
constexpr int32_t kFieldDimensionsFrom = 126;
constexpr int32_t kLegacyTeamsUpTo = 41;

// Part block.
constexpr int32_t kPartIDFrom = 42;
constexpr int32_t kPartClassFrom = 52;
constexpr int32_t kRestTimeFrom = 126;
constexpr int32_t kBoundaryGuidsFrom = 130;
constexpr int32_t kPartGroupFrom = 150;
constexpr int32_t kPartGuidFrom = 151;

// The smallest blocks a count can announce: a count beyond what they need is corrupt.
constexpr int32_t kTeamIDSize = 4;
constexpr int32_t kSmallestGroupBlock = 26;
constexpr int32_t kSmallestLegacyTeam = 16;
constexpr int32_t kSmallestPartBlock = 12;
constexpr int32_t kSmallestPhaseBlock = 50;

}  // namespace

// --- Part ---

void TqelGamePart::readFromStream(BinaryReader& aStream, int32_t aVersion) {
    // Blocks before 42 carry no id: the part keeps the id it was made with, and ReadParts numbers
    // such parts again.
    if (aVersion >= kPartIDFrom) {
        FID = aStream.readI32();
    }
    // A part read from an older block that has no guid yet gets a fresh one.
    if (aVersion >= kPartGuidFrom) {
        FGUID = ReadStreamString(aStream);
    } else if (FGUID.isEmpty()) {
        FGUID = qel::GuidToString(qel::NewGuid());
    }
    // From here the order must match writeToStream field for field, or every later value comes
    // from the wrong bytes.
    FPartName = ReadStreamString(aStream);
    FBeginTimePartInMS = aStream.readI32();
    FEndTimeInMS = aStream.readI32();
    if (aVersion >= kPartClassFrom) {
        FPartClass = aStream.readI32();
    }
    if (aVersion >= kRestTimeFrom) {
        FRestTimeInMS = aStream.readI32();
        FFieldDimensions = ReadStreamString(aStream);
    }
    // Older blocks get fresh boundary guids unless the part already has a begin guid.
    if (aVersion >= kBoundaryGuidsFrom) {
        FBeginGUID = qel::ReadGuidBytes(aStream);
        FEndGUID = qel::ReadGuidBytes(aStream);
    } else if (FBeginGUID.isNull()) {
        FEndGUID = qel::NewGuid();
        FBeginGUID = qel::NewGuid();
    }
    FStoredGroupID = aVersion >= kPartGroupFrom ? aStream.readI32() : 0;

    TqelDataset* dataset = Dataset();
    if (dataset) {
        // A dataset that is not recording marks the part ended; a recording one leaves the flag as
        // it was.
        if (!dataset->Recording()) {
            FPartIsEnded = true;
        }
        // A positive stored id found in the dataset rebinds that group to this game and part; a
        // zero or unknown id makes a new part group filled from the game's teams.
        FGroup = FStoredGroupID > 0 ? dataset->getGroupByID(FStoredGroupID) : nullptr;
        if (FGroup) {
            FGroup->setGame(FGame);
            FGroup->setPart(this);
        } else {
            FGroup = dataset->addGroup(FGame, gtPart);
            FGroup->setPart(this);
            FGroup->AddAllTeamMembers();
        }
    }
    setInitialized(true);
}

// Always writes the newest layout, so a block read in any older version is stored again as the
// current one.
void TqelGamePart::writeToStream(BinaryWriter& aStream) const {
    aStream.writeI32(FID);
    WriteStreamString(aStream, FGUID);
    WriteStreamString(aStream, FPartName);
    aStream.writeI32(FBeginTimePartInMS);
    aStream.writeI32(FEndTimeInMS);
    aStream.writeI32(FPartClass);
    aStream.writeI32(FRestTimeInMS.load());
    WriteStreamString(aStream, FFieldDimensions);
    qel::WriteGuidBytes(aStream, FBeginGUID);
    qel::WriteGuidBytes(aStream, FEndGUID);
    // A linked group gives its current id; an unlinked part writes back the id it read, so the
    // link survives a round trip.
    aStream.writeI32(FGroup ? FGroup->ID() : FStoredGroupID);
}

// --- Game ---

void TqelGame::ClearParts() {
    if (FDataSet) {
        for (const auto& part : FParts) {
            FDataSet->ForgetGamePart(part.get());
            // A part group nobody was put in (the whole part every game is made with) would
            // stay behind empty and be stored and read again as one more group each time.
            TqelGroup* group = part->Group();
            if (group && group->GroupType() == gtPart && group->MemberCount() == 0) {
                group->setPart(nullptr);
                FDataSet->deleteGroup(group);
            }
        }
    }
    FParts.clear();
}

void TqelGame::ClearTeams() {
    const std::vector<TqelGroup*> teams = FTeams;
    for (const TqelGroup* team : teams) {
        ForgetTeam(team);
    }
    FOwnedTeams.clear();
}

void TqelGame::ReadTeams(BinaryReader& aStream, int32_t aVersion, int32_t aTeamCount,
                         bool aCompleteTeams) {
    // The count is checked against the smallest size one team can take in each layout: 16 legacy,
    // 26 for a full group, 4 for an id.
    if (aVersion <= kLegacyTeamsUpTo) {
        aStream.checkCount(aTeamCount, kSmallestLegacyTeam);
    } else {
        aStream.checkCount(aTeamCount, aCompleteTeams ? kSmallestGroupBlock : kTeamIDSize);
    }
    for (int32_t i = 0; i < aTeamCount; ++i) {
        // Id-only teams name groups already in the dataset; an unknown id, or any id without a
        // dataset, is skipped, so FTeams can end up shorter than the count.
        if (aVersion > kLegacyTeamsUpTo && !aCompleteTeams) {
            const int32_t id = aStream.readI32();
            if (TqelGroup* team = FDataSet ? FDataSet->getGroupByID(id) : nullptr) {
                team->setGame(this);
                FTeams.push_back(team);
            }
            continue;
        }
        // Old teams become dataset groups; without a dataset they are kept like complete ones.
        TqelGroup* team = nullptr;
        // A legacy team read with a dataset becomes a gtGame group there; every other team is a
        // gtGroup owned by the game through FOwnedTeams.
        if (aVersion <= kLegacyTeamsUpTo && FDataSet) {
            team = FDataSet->addGroup(this, gtGame);
        } else {
            team = FOwnedTeams.emplace_back(std::make_unique<TqelGroup>(nullptr, 0, gtGroup)).get();
        }
        if (aVersion <= kLegacyTeamsUpTo) {
            team->readLegacyTeamFromStream(aStream, aVersion);
        } else {
            team->readFromStream(aStream, aVersion);
        }
        team->setGame(this);
        FTeams.push_back(team);
    }
}

void TqelGame::ReadParts(BinaryReader& aStream, int32_t aVersion) {
    // Blocks before 40 have no part list; readFromStream has already cleared the parts, so the
    // game keeps none.
    FLastPartID = 0;
    if (aVersion < kTeamAndPartCountsFrom) {
        return;
    }
    const int32_t count = qel::ReadBlockCount(aStream, kSmallestPartBlock);
    if (count > 0) {
        ClearParts();
    }
    for (int32_t i = 0; i < count; ++i) {
        auto part = std::make_unique<TqelGamePart>(this, 0, false);
        part->readFromStream(aStream, aVersion);
        FLastPartID = std::max(FLastPartID, part->ID());
        FParts.push_back(std::move(part));
    }
    // Blocks without part ids, and those whose ids do not run up to the count, are numbered
    // again in id order.
    if (FLastPartID != PartCount()) {
        // The sort is stable, so parts with equal ids, such as the all-zero ids of blocks before
        // 42, keep their stream order.
        std::stable_sort(FParts.begin(), FParts.end(), [](const auto& aLeft, const auto& aRight) {
            return aLeft->ID() < aRight->ID();
        });
        for (int32_t i = 0; i < PartCount(); ++i) {
            FParts[static_cast<size_t>(i)]->SetID(i);
        }
        FLastPartID = PartCount() - 1;
    }
}

// Phases are appended to those already held, and FLastHandBallGamePhaseID is only raised, to the
// highest id read.
void TqelGame::ReadPhases(BinaryReader& aStream, int32_t aVersion) {
    const int32_t count = qel::ReadBlockCount(aStream, kSmallestPhaseBlock);
    for (int32_t i = 0; i < count; ++i) {
        TqelHandballGamePhase* phase = PhaseAdd();
        phase->readFromStream(aStream, aVersion);
        FLastHandBallGamePhaseID = std::max(FLastHandBallGamePhaseID, phase->ID());
    }
}

void TqelGame::ReadPasses(BinaryReader& aStream, int32_t aVersion) {
    const int32_t count = qel::ReadBlockCount(aStream, TqelPasses::StreamSize);
    for (int32_t i = 0; i < count; ++i) {
        PassAdd(0, 0, 0, 0, 0, 0, 0, 0, 0)->readFromStream(aStream, aVersion);
    }
}

void TqelGame::readFromStream(BinaryReader& aStream, uint8_t aVersion) {
    readFromStream(aStream, static_cast<int32_t>(aVersion));
}

void TqelGame::readFromStream(BinaryReader& aStream, int32_t aVersion) {
    qel::RefuseNewerBlock("Game", aVersion, StreamVersion);
    // Blocks older than 33 carry nothing this code reads; the game stays as it was.
    if (aVersion < kGameFrom) {
        return;
    }
    // The lock is held for the whole read, nested team, part, phase and pass reads included.
    qel::ModelLockGuard lock(FDataSet);
    // The first word is always consumed; before 42 it is not kept as the id and the game counts as
    // a match.
    const int32_t id = aStream.readI32();
    if (aVersion >= kGameIDFrom) {
        FID = id;
        FGameType = static_cast<TqelGameType>(aStream.readI32() & 0xFF);
        if (aVersion <= kIgnoredWordUpTo) {
            aStream.readI32();
        }
    } else {
        FGameType = gameMatch;
    }
    FGameName = ReadStreamString(aStream);
    if (aVersion <= kLegacyTeamsUpTo) {
        const auto sport = static_cast<TqelSports>(aStream.readI32() & 0xFF);
        const int32_t begin = aStream.readI32();
        const int32_t end = aStream.readI32();
        // The legacy sport is taken over only while the dataset's sport is still generic.
        if (FDataSet && FDataSet->SportType() == sportGeneric) {
            FDataSet->setSportType(sport);
        }
        ClearParts();
        setBeginTimeInMS(begin);
        setEndTimeInMS(end);
    } else {
        ClearParts();
    }
    const int32_t teamCount = aVersion >= kTeamAndPartCountsFrom ? aStream.readI32() : 2;
    ClearTeams();
    // The && keeps older blocks from having a bool read, so from 42 to 107 teams are always
    // id-only.
    const bool completeTeams = aVersion >= kGameGuidFrom && aStream.readBool();
    ReadTeams(aStream, aVersion, teamCount, completeTeams);
    // Parts come after teams: a part whose group is not found fills a new one from the teams just
    // read.
    ReadParts(aStream, aVersion);
    if (aVersion >= kTrainingTypeFrom) {
        FTrainingType = aStream.readI32();
        FRemark = ReadStreamString(aStream);
    } else {
        FTrainingType = 0;
    }
    if (aVersion >= kPhasesFrom) {
        ReadPhases(aStream, aVersion);
    }
    if (aVersion >= kAgilityDescriptionFrom && aVersion <= kAgilityDescriptionUpTo) {
        const QString description = ReadStreamString(aStream);
        if (!description.isEmpty()) {
            FAgilityDefs->Retreive(true, false, description);
        }
    }
    if (aVersion >= kNameIDFrom) {
        FNameID = aStream.readI32();
    }
    if (aVersion >= kAgilityBlockFrom) {
        FAgilityDefs->ReadFromStream(aStream);
    }
    if (aVersion >= kBallIDFrom) {
        FBallID = aStream.readI32();
    }
    if (aVersion >= kGameGuidFrom) {
        FGUID = qel::StringToGuid(ReadStreamString(aStream));
        FClockBasedGame = aStream.readBool();
    }
    if (aVersion >= kPassesFrom) {
        ReadPasses(aStream, aVersion);
    }
    if (aVersion >= kFieldDimensionsFrom) {
        FFieldDimensions = ReadStreamString(aStream);
    }
    if (FDataSet && !FDataSet->Recording()) {
        FGameIsEnded = true;
    }
    setInitialized(true);
}

// Writes in the order readFromStream reads the newest version; aWriteCompleteTeams picks full team
// blocks, which get aWriteCalculations, or ids only, and is itself stored as the flag the reader
// checks.
void TqelGame::writeToStream(BinaryWriter& aStream, bool aWriteCompleteTeams,
                             bool aWriteCalculations) {
    qel::ModelLockGuard lock(FDataSet);
    aStream.writeI32(FID);
    aStream.writeI32(FGameType);
    WriteStreamString(aStream, FGameName);
    aStream.writeI32(TeamCount());
    aStream.writeBool(aWriteCompleteTeams);
    for (TqelGroup* team : FTeams) {
        if (aWriteCompleteTeams) {
            team->writeToStream(aStream, aWriteCalculations);
        } else {
            aStream.writeI32(team->ID());
        }
    }
    aStream.writeI32(PartCount());
    for (const auto& part : FParts) {
        part->writeToStream(aStream);
    }
    aStream.writeI32(FTrainingType);
    WriteStreamString(aStream, FRemark);
    aStream.writeI32(PhaseCount());
    for (const auto& phase : FHandballGamePhases) {
        phase->writeToStream(aStream);
    }
    aStream.writeI32(FNameID);
    FAgilityDefs->WriteToStream(aStream);
    aStream.writeI32(FBallID);
    WriteStreamString(aStream, qel::GuidToString(FGUID));
    aStream.writeBool(FClockBasedGame);
    aStream.writeI32(PassCount());
    for (const auto& pass : FPasses) {
        pass->writeToStream(aStream);
    }
    WriteStreamString(aStream, FFieldDimensions);
}
