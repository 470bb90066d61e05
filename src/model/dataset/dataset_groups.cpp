/*
 * Keeps the dataset's list of groups: creates them with IDs from two counters, looks them up by
 * index, ID, GUID, QVariant ID or name, and deletes them after detaching members and clearing
 * references from games and parts. addGroup, deleteGroup and clearGroups change the list under
 * FModelLock and send their add, delete and clear notifications outside it. It also finds offside
 * attackers from calculated positions at a time, and answers team questions through the game whose
 * time span holds that time. Visualisations are looked up across every group.
 */
#include <QVariant>
#include <algorithm>

#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/visualisation.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

// Parts draw IDs from FLastGroupPartID and all other types from FLastGroupID, so a part and a team
// can share a number; with FLastGroupID at 4 a new team gets 5.
TqelGroup* TqelDataset::addGroup(TqelGame* aGame, TqelGroupType aGroupType) {
    TqelGroup* group = nullptr;
    {
        std::lock_guard lock(FModelLock);
        const int32_t id = aGroupType == gtPart ? ++FLastGroupPartID : ++FLastGroupID;
        group = FGroups.emplace_back(std::make_unique<TqelGroup>(this, id, aGroupType)).get();
        group->setGame(aGame);
    }
    NotifyItemAdded(group, itemGroup, group->ID());
    return group;
}

// Drops the group as a team from every game and unsets it on each part that points to it;
// deleteGroup and clearGroups call this while they already hold FModelLock.
void TqelDataset::ForgetGroup(const TqelGroup* aGroup) {
    std::lock_guard lock(FModelLock);
    for (const auto& game : FGames) {
        game->ForgetTeam(aGroup);
        for (int32_t i = 0; i < game->PartCount(); ++i) {
            TqelGamePart* part = game->GetPart(i);
            if (part->Group() == aGroup) {
                part->setGroup(nullptr);
            }
        }
    }
}

void TqelDataset::deleteGroup(TqelGroup* aGroup) {
    if (!aGroup) {
        return;
    }
    // The selection is cleared first so its notification never carries a group that is about to be
    // freed.
    if (FSelectedGroup == aGroup) {
        setSelectedGroup(nullptr);
    }
    const int32_t id = aGroup->ID();
    // Listeners are told while the group still exists; NotifyItemDeleted later gets only the saved
    // id.
    NotifyItemDeleting(aGroup, itemGroup, id);
    {
        std::lock_guard lock(FModelLock);
        const auto found = std::find_if(FGroups.begin(), FGroups.end(), [aGroup](const auto& aOwn) {
            return aOwn.get() == aGroup;
        });
        // A group that is not in the list is left alone, but both notifications are still sent.
        if (found != FGroups.end()) {
            // Members are deleted from the last one down, so the indexes still to visit do not
            // shift.
            for (int32_t i = aGroup->MemberCount() - 1; i >= 0; --i) {
                aGroup->DeleteMember(i, true);
            }
            ForgetGroup(aGroup);
            // Erasing the owning unique_ptr frees the group; aGroup dangles after this.
            FGroups.erase(found);
        }
    }
    NotifyItemDeleted(itemGroup, id);
}

void TqelDataset::clearGroups() {
    if (FSelectedGroup) {
        setSelectedGroup(nullptr);
    }
    {
        std::lock_guard lock(FModelLock);
        // A transponder must not keep a group that is freed.
        for (const auto& group : FGroups) {
            group->ClearMembers();
            ForgetGroup(group.get());
        }
        FGroups.clear();
    }
    NotifyItemsCleared(itemGroup);
}

// An index outside 0..GroupCount()-1 throws; with 3 groups, index 3 gives "Index 3 is outside the
// list of 3".
TqelGroup* TqelDataset::getGroup(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= GroupCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(GroupCount()));
    }
    return FGroups[static_cast<size_t>(anIndex)].get();
}

// This is a linear search that returns the first group in list order with a matching ID, or
// nullptr.
TqelGroup* TqelDataset::getGroupByID(int32_t aGroupID) const {
    for (const auto& group : FGroups) {
        if (group->ID() == aGroupID) {
            return group.get();
        }
    }
    return nullptr;
}

TqelGroup* TqelDataset::getGroupByGUID(const QString& aGUID) const {
    for (const auto& group : FGroups) {
        if (group->GUID() == aGUID) {
            return group.get();
        }
    }
    return nullptr;
}

TqelGroup* TqelDataset::findGroupByID(const QVariant& anID) const {
    // A null variant matches nothing; otherwise each ID is wrapped in a QVariant, so the match
    // follows QVariant equality.
    if (anID.isNull()) {
        return nullptr;
    }
    for (const auto& group : FGroups) {
        if (QVariant(group->ID()) == anID) {
            return group.get();
        }
    }
    return nullptr;
}

TqelGroup* TqelDataset::GroupByName(const QString& aName) const {
    // The search runs from the back, so with duplicate names the most recently added group wins.
    for (auto it = FGroups.rbegin(); it != FGroups.rend(); ++it) {
        if ((*it)->Name() == aName) {
            return it->get();
        }
    }
    return nullptr;
}

void TqelDataset::notifyGroupChanged(TqelGroup* aGroup) {
    NotifyItemChanged(aGroup, itemGroup, aGroup->ID());
}

void TqelDataset::setSelectedGroup(TqelGroup* aValue) {
    // The selection is stored without FModelLock, and clearing it notifies with ID 0.
    FSelectedGroup = aValue;
    NotifyItemSelected(aValue, itemGroup, aValue ? aValue->ID() : 0);
}

namespace {

// The first team of the first game whose whole part covers the time that holds the player.
const TqelGroup* TeamOfPlayer(const std::vector<std::unique_ptr<TqelGame>>& aGames,
                              int32_t aTimeStampInMS, int32_t aPlayer) {
    // Game spans are half-open, [Begin, End); the first game holding the time decides, even when
    // the player has no team in it.
    for (const auto& game : aGames) {
        if (game->BeginTimeInMS() <= aTimeStampInMS && aTimeStampInMS < game->EndTimeInMS()) {
            return game->GetTeamByMember(aPlayer);
        }
    }
    return nullptr;
}

// The calculated positions at the time of the team's members that are on the field, keepers
// included, in member order. The array keeps its memory between calls.
void OffSideMemberPositions(const TqelGroup& aTeam, int32_t aTimeStampInMS,
                            TqelCalculatedPositionArray& aPositions) {
    aPositions.resize(0);
    for (int32_t i = 0; i < aTeam.MemberCount(); ++i) {
        // Members without a transponder are skipped.
        if (TqelTransponderData* transponder = aTeam.GetMember(i)->Transponder()) {
            const RqelCalculatedPosition position = transponder->calcPosition(aTimeStampInMS);
            if (position.OnField) {
                aPositions.append(position);
            }
        }
    }
}

// Stable, without allocating: equal X keep member order.
void SortOffSidePositionsOnX(TqelCalculatedPositionArray& aPositions, bool aDescending) {
    // This is an insertion sort: descending order puts the highest X first, which is the most
    // advanced position when play runs left to right.
    for (qsizetype i = 1; i < aPositions.size(); ++i) {
        const RqelCalculatedPosition entry = aPositions[i];
        qsizetype j = i;
        // The strict comparison never moves equal X values past each other.
        while (j > 0 && (aDescending ? aPositions[j - 1].XinM < entry.XinM
                                     : aPositions[j - 1].XinM > entry.XinM)) {
            aPositions[j] = aPositions[j - 1];
            --j;
        }
        aPositions[j] = entry;
    }
}

}  // namespace

// The player-with-ball and game arguments are unused. The result is empty when a team is null,
// there is no play direction, or fewer than two opponents are members or on the field.
TqelTransponderSet TqelDataset::CalcOffSide(int32_t aTimeStampInMS,
                                            TqelTransponderData* /*aPlayerWithBall*/,
                                            TqelGame* /*aCurrentGame*/, TqelGroup* aTeamWithBall,
                                            TqelGroup* aTeamOpponent, int32_t aBallId) {
    TqelTransponderSet result;
    std::lock_guard lock(FModelLock);
    if (!aTeamWithBall || !aTeamOpponent) {
        return result;
    }
    const TqelPlayDirection direction = aTeamWithBall->CurrentPlayDirection(aTimeStampInMS);
    if (direction == pldNone || aTeamOpponent->MemberCount() < 2) {
        return result;
    }
    // Per calling thread, so that a call allocates nothing once the arrays have grown.
    thread_local TqelCalculatedPositionArray attackers;
    thread_local TqelCalculatedPositionArray defenders;
    OffSideMemberPositions(*aTeamWithBall, aTimeStampInMS, attackers);
    OffSideMemberPositions(*aTeamOpponent, aTimeStampInMS, defenders);
    if (defenders.size() < 2) {
        return result;
    }
    bool hasBall = false;
    double ballX = 0;
    // A ball id of 0 means no ball; the ball counts only if there is a field and the ball is on
    // it.
    if (aBallId != 0) {
        if (TqelTransponderData* ball = GetTransponderByTP(aBallId)) {
            const RqelCalculatedPosition position = ball->calcPosition(aTimeStampInMS);
            hasBall = FField && FField->isOnField(position);
            ballX = position.XinM;
        }
    }
    const bool leftToRight = direction == pldLeftToRight;
    SortOffSidePositionsOnX(attackers, leftToRight);
    SortOffSidePositionsOnX(defenders, leftToRight);
    // The line is the second-rearmost defender: left to right with defenders at X 50, 48 and 30,
    // it lies at 48.
    const double line = defenders[1].XinM;
    // Attackers are visited from the most advanced, so once one is not beyond the line, no later
    // one is.
    for (const RqelCalculatedPosition& attacker : attackers) {
        // An attacker level with the line ends the scan.
        if (leftToRight ? line >= attacker.XinM : line <= attacker.XinM) {
            break;
        }
        // An attacker level with or behind the ball is skipped. With the line at 48 and an
        // attacker at 52, a ball at 55 skips him and a ball at 40 includes him.
        if (hasBall && (leftToRight ? ballX >= attacker.XinM : ballX <= attacker.XinM)) {
            continue;
        }
        result.include(attacker.TransponderID);
    }
    return result;
}

bool TqelDataset::InSameTeam(int32_t aTimeStampInMS, int32_t aPlayer1, int32_t aPlayer2) const {
    std::lock_guard lock(FModelLock);
    const TqelGroup* team = TeamOfPlayer(FGames, aTimeStampInMS, aPlayer1);
    // The result is false when no game holds the time or the first player has no team there.
    return team && team->Members().contains(aPlayer2);
}

int32_t TqelDataset::PlayerInTeam(int32_t aTimeStampInMS, int32_t aPlayerId) const {
    std::lock_guard lock(FModelLock);
    const TqelGroup* team = TeamOfPlayer(FGames, aTimeStampInMS, aPlayerId);
    // The result is 0 when no team is found.
    return team ? team->ID() : 0;
}

void TqelDataset::setLastVisualisationID(int32_t aValue) {
    // Only the highest value is kept: setting 7 and then 3 leaves 7.
    FLastVisualisationID = std::max(FLastVisualisationID, aValue);
}

TqelVisualisation* TqelDataset::VisualisationByID(int32_t aID) const {
    // Searched without FModelLock; this returns the first matching ID in group order, then
    // visualisation order.
    for (const auto& group : FGroups) {
        for (int32_t i = 0; i < group->VisualisationCount(); ++i) {
            if (group->GetVisualisation(i)->ID() == aID) {
                return group->GetVisualisation(i);
            }
        }
    }
    return nullptr;
}
