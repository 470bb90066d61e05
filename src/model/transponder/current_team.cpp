/*
 * Works out which team a transponder belongs to at a dataset time, and sets a role on the
 * transponder's group memberships. Each method holds the dataset's model lock while it walks
 * games, groups and members. GiveRoleToMemberships takes the model lock first and then FListLock,
 * and holds FListLock only while it copies the transponder's own group list.
 */
#include <mutex>

#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"

namespace {

// A member role value that GetTeamID reports as keeper (codes 3 or 4).
constexpr int32_t kKeeperRole = 2;

}  // namespace

// Codes: -1 ball, 2 referee, -2 for no dataset or no membership at that time, 0 or 1 for a player
// of the first or other team, 3 or 4 for a keeper. Ball and referee are checked first, so they get
// their codes even without a dataset.
int32_t TqelTransponderData::GetTeamID(int32_t aTimeStampInMS) const {
    if (Role() == roleBall) {
        return -1;
    }
    if (Role() == roleReferee) {
        return 2;
    }
    if (!FDataSet) {
        return -2;
    }
    std::lock_guard lock(FDataSet->ModelLock());
    const TqelGame* game = FDataSet->GameByTime(aTimeStampInMS);
    const TqelGroup* team = game ? game->GetTeamByMember(TPid()) : nullptr;
    const TqelGroupMember* member = team ? team->GetMemberByTransponderID(TPid()) : nullptr;
    if (!member) {
        return -2;
    }
    // The first team is the game's team at index 0; any other team gets the second team's codes.
    const bool firstTeam = team == game->GetTeam(0);
    if (member->Role() == kKeeperRole) {
        return firstTeam ? 3 : 4;
    }
    return firstTeam ? 0 : 1;
}

TqelGroup* TqelTransponderData::getCurrentTeam(int32_t aTimeStampInMS) const {
    if (!FDataSet) {
        return nullptr;
    }
    std::lock_guard lock(FDataSet->ModelLock());
    // Games are scanned in list order, and the first game whose bounds (inclusive) cover the time
    // and that has a team with this TP id wins.
    for (int32_t i = 0; i < FDataSet->GameCount(); ++i) {
        const TqelGame* game = FDataSet->getGame(i);
        if (game->BeginTimeInMS() <= aTimeStampInMS && aTimeStampInMS <= game->EndTimeInMS()) {
            if (TqelGroup* team = game->GetTeamByMember(TPid())) {
                return team;
            }
        }
    }
    return nullptr;
}

void TqelTransponderData::GiveRoleToMemberships(int32_t aRole) {
    if (!FDataSet) {
        return;
    }
    std::lock_guard lock(FDataSet->ModelLock());
    GroupList groups;
    {
        std::lock_guard listLock(FListLock);
        groups = FGroups;
    }
    for (TqelGroup* group : groups) {
        for (int32_t i = 0; i < group->MemberCount(); ++i) {
            TqelGroupMember* member = group->GetMember(i);
            // Only members whose role is still 0 get aRole; a role already set is kept.
            if (member->TransponderID() == TPid() && member->Role() == 0) {
                member->setRole(aRole);
            }
        }
    }
}
