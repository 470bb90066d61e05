/*
 * Keeps groups of transponders in a dataset. Each member stands for one transponder id, and a
 * member with a transponder id in a game's part group also gets a calculation tagged with dataset,
 * game, part and group ids. FMemberList holds the members in order beside the FMembers id set used
 * for quick lookups, and transponders are told when they join or leave. A team group of a game
 * (gtExercise or gtGame) passes its members on to each part group of that game: adding adds there
 * too, and a recursive delete removes there too. Most setters store under the dataset's model lock
 * and notify only on a change.
 */
#include "model/groups/group.h"

#include <algorithm>

#include "analysis/framework/calculation.h"
#include "analysis/shape/group_calculation.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/model_lock.h"
#include "model/groups/visualisation.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/guid_text.h"

namespace {

template <class List>
void CheckGroupListIndex(const List& aList, int32_t anIndex) {
    // Negative indexes and those at or past the size throw EArgumentOutOfRangeException naming
    // both numbers.
    if (anIndex < 0 || anIndex >= static_cast<int32_t>(aList.size())) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(aList.size()));
    }
}

TqelPlayDirection Turned(TqelPlayDirection aDirection) {
    switch (aDirection) {
        case pldLeftToRight:
            return pldRightToLeft;
        case pldRightToLeft:
            return pldLeftToRight;
        default:
            // Directions other than the two are returned unchanged.
            return aDirection;
    }
}

bool IsTeamType(TqelGroupType aType) {
    // Only these two types are teams of a game whose members are mirrored into its part groups.
    return aType == gtExercise || aType == gtGame;
}

}  // namespace

// --- Member ---

TqelGroupMember::TqelGroupMember(TqelGroup* aGroup, int32_t aTransponderId, bool aReadingFromStream)
    : FGroup(aGroup), FTransponderID(aTransponderId) {
    // A member being read learns its transponder from the block.
    TqelTransponderData* transponder = aTransponderId == -1 ? nullptr : Transponder();
    // The antenna is cached so AntennaID still answers when the transponder can no longer be
    // found.
    if (transponder) {
        FAntennaID = transponder->Antenna1ID();
    }
    // Only a member with a real transponder id, in a part group that belongs to a game, gets a
    // calculation.
    if (aTransponderId == -1 || !FGroup || FGroup->GroupType() != gtPart || !FGroup->Game()) {
        return;
    }
    TqelDataset* dataset = FGroup->Dataset();
    FCalculation = qel::ObjectPool<TqelCalculation>::Adopt(
        std::make_unique<TqelCalculation>(transponder, dataset ? dataset->AnalyzeDef() : nullptr,
                                          TqelCalculationCanceled(), aReadingFromStream));
    FCalculation->setDtsID(dataset ? static_cast<int32_t>(dataset->DBDtsID()) : 0);
    FCalculation->setExerciseID(FGroup->Game()->ID());
    // A group without a part tags the calculation with part 0.
    FCalculation->setPartID(FGroup->Part() ? FGroup->Part()->ID() : 0);
    FCalculation->setGroupID(FGroup->ID());
}

TqelGroupMember::~TqelGroupMember() = default;

TqelDataset* TqelGroupMember::GetDataset() const {
    return FGroup ? FGroup->Dataset() : nullptr;
}

TqelTransponderData* TqelGroupMember::Transponder() const {
    TqelDataset* dataset = GetDataset();
    return dataset ? dataset->GetTransponderByTP(FTransponderID) : nullptr;
}

uint16_t TqelGroupMember::AntennaID() const {
    const TqelTransponderData* transponder = Transponder();
    return transponder ? transponder->Antenna1ID() : FAntennaID;
}

template <class T>
void TqelGroupMember::StoreNotifying(T& aField, T aValue) {
    TqelDataset* dataset = GetDataset();
    {
        qel::ModelLockGuard lock(dataset);
        if (aField == aValue) {
            return;
        }
        aField = aValue;
    }
    // Notifies for the whole group, after the lock is released, and only on a change.
    if (dataset) {
        dataset->notifyGroupChanged(FGroup);
    }
}

void TqelGroupMember::setBeginTime(int32_t aValue) {
    StoreNotifying(FBeginTime, aValue);
}

void TqelGroupMember::setEndTime(int32_t aValue) {
    StoreNotifying(FEndTime, aValue);
}

void TqelGroupMember::setRole(int32_t aValue) {
    StoreNotifying(FRole, aValue);
}

void TqelGroupMember::setBadData(bool aValue) {
    StoreNotifying(FBadData, aValue);
}

void TqelGroupMember::setBadHB(bool aValue) {
    StoreNotifying(FBadHB, aValue);
}

void TqelGroupMember::setSetupPosition(int32_t aValue) {
    StoreNotifying(FSetupPosition, aValue);
}

void TqelGroupMember::setGameTeamID(int32_t aValue) {
    // Neither locked nor notified; the calculation's group id becomes the team id, replacing the
    // part group's id set at construction.
    FGameTeamID = aValue;
    if (FCalculation) {
        FCalculation->setGroupID(aValue);
    }
}

void TqelGroupMember::AssignFromOther(const TqelGroupMember& aGroupMember) {
    {
        qel::ModelLockGuard lock(GetDataset());
        FRole = aGroupMember.FRole;
        FBeginTime = aGroupMember.FBeginTime;
        FEndTime = aGroupMember.FEndTime;
        FSetupPosition = aGroupMember.FSetupPosition;
        FBadData = aGroupMember.FBadData;
    }
    // Only FBadHB goes through its setter, so at most one notification is sent; the other fields
    // are copied under the lock without one.
    setBadHB(aGroupMember.FBadHB);
}

// --- Group ---

TqelGroup::TqelGroup(TqelDataset* aDataSet, int32_t anID, TqelGroupType aGroupType)
    : FDataSet(aDataSet), FID(anID), FGroupType(aGroupType) {
    FGUID = qel::GuidToString(qel::NewGuid());
    // A file brings hundreds of groups, and the read replaces the name.
    FName = qel::TranslateRepeated("New group");
    FGroupCalculation = std::make_unique<TqelGroupCalculation>(FDataSet, 0, 0, 0, nullptr, nullptr,
                                                               0, 0, TqelCalculationCanceled());
    setInitialized(true);
}

TqelGroup::~TqelGroup() {
    // Visualisations, laps and members go before the group calculation.
    FVisualisations.clear();
    FLaps.clear();
    FMemberList.clear();
    FGroupCalculation.reset();
}

void TqelGroup::NotifyChanged() {
    if (FDataSet) {
        FDataSet->notifyGroupChanged(this);
    }
}

namespace {

// Stores a differing value under the model lock; true when it changed.
template <class T>
bool StoreLocked(const TqelDataset* aDataset, T& aField, const T& aValue) {
    qel::ModelLockGuard lock(aDataset);
    if (aField == aValue) {
        return false;
    }
    aField = aValue;
    return true;
}

}  // namespace

void TqelGroup::setName(const QString& aValue) {
    if (StoreLocked(FDataSet, FName, aValue)) {
        NotifyChanged();
    }
}

void TqelGroup::setShirtColor(uint32_t aValue) {
    if (!StoreLocked(FDataSet, FShirtColor, aValue)) {
        return;
    }
    // A new shirt colour is pushed to each member's transponder as its athlete colour.
    for (const auto& member : FMemberList) {
        if (TqelTransponderData* transponder = member->Transponder()) {
            transponder->setAthleteColor(aValue);
        }
    }
    NotifyChanged();
}

void TqelGroup::setScore(int32_t aValue) {
    if (StoreLocked(FDataSet, FScore, aValue)) {
        NotifyChanged();
    }
}

void TqelGroup::setVisibleIn3D(bool aValue) {
    if (!StoreLocked(FDataSet, FVisibleIn3D, aValue)) {
        return;
    }
    // Each visualisation follows the group's 3D visibility.
    for (const auto& visualisation : FVisualisations) {
        visualisation->setVisibleIn3DViewer(aValue);
    }
    NotifyChanged();
}

void TqelGroup::setNumberOfLaps(int32_t aValue) {
    if (StoreLocked(FDataSet, FNumberOfLaps, aValue)) {
        NotifyChanged();
    }
}

void TqelGroup::setMembersToFinish(int32_t aValue) {
    if (StoreLocked(FDataSet, FMembersToFinish, aValue)) {
        NotifyChanged();
    }
}

void TqelGroup::setPlayDirection(TqelPlayDirection aValue) {
    if (StoreLocked(FDataSet, FPlayDirection, aValue)) {
        NotifyChanged();
    }
}

void TqelGroup::setGame(TqelGame* aValue) {
    // Game and part links change without a notification.
    qel::ModelLockGuard lock(FDataSet);
    FGame = aValue;
}

void TqelGroup::setPart(TqelGamePart* aValue) {
    qel::ModelLockGuard lock(FDataSet);
    FGamePart = aValue;
}

// --- Members ---

TqelGroupMember* TqelGroup::GetMember(int32_t anIndex) const {
    CheckGroupListIndex(FMemberList, anIndex);
    return FMemberList[static_cast<size_t>(anIndex)].get();
}

TqelGroupMember* TqelGroup::GetMemberByTransponderID(int32_t aTransponderId) const {
    // The id set answers first, so a non-member costs no scan of the list; for a repeated id the
    // first member found is returned.
    if (!FMembers.contains(aTransponderId)) {
        return nullptr;
    }
    for (const auto& member : FMemberList) {
        if (member->TransponderID() == aTransponderId) {
            return member.get();
        }
    }
    return nullptr;
}

TqelGroupMember* TqelGroup::GetMemberByAntennaID(uint16_t aAntennaID) const {
    // Matches on the antenna, which AntennaID takes from the transponder or from the cached value.
    for (const auto& member : FMemberList) {
        if (member->AntennaID() == aAntennaID) {
            return member.get();
        }
    }
    return nullptr;
}

TqelGroupMember* TqelGroup::NewMember(int32_t aTransponderId) {
    // Returns null without a dataset or for an id the dataset does not know.
    if (!FDataSet) {
        return nullptr;
    }
    const TqelTransponderData* transponder = FDataSet->GetTransponderByTP(aTransponderId);
    if (!transponder) {
        return nullptr;
    }
    qel::ModelLockGuard lock(FDataSet);
    // An existing member is returned as is, so asking twice makes no second member.
    if (TqelGroupMember* existing = GetMemberByTransponderID(aTransponderId)) {
        return existing;
    }
    auto member = std::make_unique<TqelGroupMember>(this, aTransponderId, false);
    // The member starts with the transponder's player role, and its calculation is marked for
    // recalculation.
    member->setRole(transponder->PlayerRole());
    if (member->Calculation()) {
        member->Calculation()->setRecalculationNeeded(true);
    }
    TqelGroupMember* result = member.get();
    AddMember(std::move(member));
    return result;
}

std::vector<TqelGroup*> TqelGroup::PartGroupsOfGame() const {
    std::vector<TqelGroup*> result;
    // Only a team group of a game has part groups; parts without a group are left out.
    if (!IsTeamType(FGroupType) || !FGame) {
        return result;
    }
    for (int32_t i = 0; i < FGame->PartCount(); ++i) {
        if (TqelGroup* group = FGame->GetPart(i)->Group()) {
            result.push_back(group);
        }
    }
    return result;
}

void TqelGroup::AddMember(std::unique_ptr<TqelGroupMember> aMember) {
    if (!aMember) {
        return;
    }
    // Members are adopted into the object pool before they are listed.
    qel::ModelLockGuard lock(FDataSet);
    AddMemberLocked(qel::ObjectPool<TqelGroupMember>::Adopt(std::move(aMember)));
}

void TqelGroup::AddMemberLocked(MemberPointer aMember) {
    const int32_t id = aMember->TransponderID();
    AddMemberLocked(std::move(aMember), FDataSet ? FDataSet->GetTransponderByTP(id) : nullptr);
}

void TqelGroup::AddMemberLocked(MemberPointer aMember, TqelTransponderData* aTransponder) {
    const int32_t id = aMember->TransponderID();
    TqelTransponderData* transponder = aTransponder;
    // With a dataset, a member whose transponder is not found is not added; without one, it is
    // added with no transponder to tell.
    if (FDataSet && !transponder) {
        return;
    }
    FMemberList.push_back(std::move(aMember));
    if (transponder) {
        transponder->AddedToGroup(this);
    }
    FMembers.include(id);
    // Most groups are no team of a game: no list to make for them.
    if (FGame && IsTeamType(FGroupType)) {
        for (TqelGroup* partGroup : PartGroupsOfGame()) {
            partGroup->NewMember(id);
        }
    }
}

void TqelGroup::AddAllTransponders() {
    if (!FDataSet) {
        return;
    }
    for (int32_t i = 0; i < FDataSet->TransponderCount(); ++i) {
        const TqelTransponderData* transponder = FDataSet->getTransponder(i);
        // Every transponder except the ball is made a member.
        if (transponder->Role() != roleBall) {
            NewMember(transponder->TPid());
        }
    }
}

// Used when a part read from a stream gets a new group: transponders unknown to the dataset or
// already members are skipped, and each new member is given the id of the team it came from.
void TqelGroup::AddAllTeamMembers() {
    if (FGroupType != gtPart || !FGame || !FDataSet) {
        return;
    }
    qel::ModelLockGuard lock(FDataSet);
    // Teams are walked in order, so a transponder in two teams gets the first team's id.
    for (int32_t t = 0; t < FGame->TeamCount(); ++t) {
        const TqelGroup* team = FGame->GetTeam(t);
        for (const auto& member : team->FMemberList) {
            const int32_t id = member->TransponderID();
            if (!FDataSet->GetTransponderByTP(id) || GetMemberByTransponderID(id)) {
                continue;
            }
            if (TqelGroupMember* added = NewMember(id)) {
                added->setGameTeamID(team->ID());
            }
        }
    }
}

// Used when a part is made with a group: each team member's transponder is asked for without a
// team id being set; NewMember skips unknown and existing ones.
void TqelGroup::AddTranspondersFromGame() {
    if (FGroupType != gtPart || !FGame) {
        return;
    }
    qel::ModelLockGuard lock(FDataSet);
    for (int32_t t = 0; t < FGame->TeamCount(); ++t) {
        const TqelGroup* team = FGame->GetTeam(t);
        for (const auto& member : team->FMemberList) {
            NewMember(member->TransponderID());
        }
    }
}

void TqelGroup::RemoveMemberAt(int32_t anIndex) {
    // Does not check the index or take the lock; DeleteMember does both first.
    const int32_t id = FMemberList[static_cast<size_t>(anIndex)]->TransponderID();
    TqelTransponderData* transponder = FMemberList[static_cast<size_t>(anIndex)]->Transponder();
    FMembers.exclude(id);
    FMemberList.erase(FMemberList.begin() + anIndex);
    // An id above 103 can be a member more than once: the transponder stays in the group
    // while one of them does.
    const bool stays =
        std::any_of(FMemberList.begin(), FMemberList.end(),
                    [id](const auto& aMember) { return aMember->TransponderID() == id; });
    if (transponder && !stays) {
        transponder->RemovedFromGroup(this);
    }
}

void TqelGroup::DeleteMember(int32_t aMemberIndex, bool Recursief) {
    qel::ModelLockGuard lock(FDataSet);
    CheckGroupListIndex(FMemberList, aMemberIndex);
    // A recursive delete removes the first member with the same id from each other part group of
    // the game; those deletes are not recursive, so nothing comes back here. A group that is no
    // team has no part groups, and the flag changes nothing.
    if (Recursief) {
        const int32_t id = FMemberList[static_cast<size_t>(aMemberIndex)]->TransponderID();
        for (TqelGroup* partGroup : PartGroupsOfGame()) {
            if (partGroup == this) {
                continue;
            }
            for (int32_t i = 0; i < partGroup->MemberCount(); ++i) {
                if (partGroup->FMemberList[static_cast<size_t>(i)]->TransponderID() == id) {
                    partGroup->DeleteMember(i, false);
                    break;
                }
            }
        }
    }
    RemoveMemberAt(aMemberIndex);
}

void TqelGroup::DeleteMember(const TqelTransponderData& aTransponder, bool Recursief) {
    qel::ModelLockGuard lock(FDataSet);
    const int32_t id = aTransponder.TPid();
    // Only the first member with the transponder's id is deleted.
    for (int32_t i = 0; i < MemberCount(); ++i) {
        if (FMemberList[static_cast<size_t>(i)]->TransponderID() == id) {
            DeleteMember(i, Recursief);
            return;
        }
    }
}

void TqelGroup::ClearMembers() {
    qel::ModelLockGuard lock(FDataSet);
    // For each member one matching entry is removed from each other part group, then every
    // transponder is told it left; no notification is sent.
    for (TqelGroup* partGroup : PartGroupsOfGame()) {
        if (partGroup == this) {
            continue;
        }
        for (const auto& member : FMemberList) {
            for (int32_t i = 0; i < partGroup->MemberCount(); ++i) {
                if (partGroup->FMemberList[static_cast<size_t>(i)]->TransponderID() ==
                    member->TransponderID()) {
                    partGroup->DeleteMember(i, false);
                    break;
                }
            }
        }
    }
    for (const auto& member : FMemberList) {
        if (TqelTransponderData* transponder = member->Transponder()) {
            transponder->RemovedFromGroup(this);
        }
    }
    FMemberList.clear();
    FMembers.clear();
}

void TqelGroup::setMemberSet(const TqelTransponderSet& aValue) {
    {
        qel::ModelLockGuard lock(FDataSet);
        // An equal set changes nothing and sends no notification.
        if (aValue == FMembers) {
            return;
        }
        // Walks backwards so deleting does not shift the members still to be checked; deletes are
        // recursive into the part groups.
        for (int32_t i = MemberCount() - 1; i >= 0; --i) {
            if (!aValue.contains(FMemberList[static_cast<size_t>(i)]->TransponderID())) {
                DeleteMember(i, true);
            }
        }
        FMembers.clear();
        for (const auto& member : FMemberList) {
            FMembers.include(member->TransponderID());
        }
        // Ids 100 to 103 are kept but never added.
        for (int32_t id = 0; id <= 99; ++id) {
            // With members 3, 5 and 101 and a new set of 5, 7, 101 and 102: 3 is deleted, 7 is
            // added, 101 stays and 102 is not added.
            if (aValue.contains(id) && !FMembers.contains(id)) {
                NewMember(id);
            }
        }
    }
    NotifyChanged();
}

// --- Visualisations ---

TqelVisualisation* TqelGroup::NewVisualisation(TqelVisualisationType aVisualisationType) {
    // Each type appears at most once: asking for a type already present returns null.
    if (FVisualisationSet.contains(aVisualisationType)) {
        return nullptr;
    }
    // The id comes from the dataset's counter, or is 0 without a dataset.
    const int32_t id = FDataSet ? FDataSet->IncLastVisualisationID() : 0;
    auto visualisation = std::make_unique<TqelVisualisation>(this, id, aVisualisationType);
    TqelVisualisation* result = visualisation.get();
    AddVisualisation(std::move(visualisation));
    return result;
}

void TqelGroup::AddVisualisation(std::unique_ptr<TqelVisualisation> aVisualisation) {
    if (!aVisualisation) {
        return;
    }
    TqelVisualisation* visualisation = aVisualisation.get();
    {
        qel::ModelLockGuard lock(FDataSet);
        FVisualisationSet.include(visualisation->VisualisationType());
        FVisualisations.push_back(std::move(aVisualisation));
    }
    // The dataset hears of the new visualisation after the lock is released.
    if (FDataSet) {
        FDataSet->NotifyItemAdded(visualisation, itemVisualisation,
                                  visualisation->VisualisationType());
    }
}

void TqelGroup::DeleteVisualisation(TqelVisualisation* aVisualisation) {
    for (int32_t i = 0; i < VisualisationCount(); ++i) {
        if (FVisualisations[static_cast<size_t>(i)].get() == aVisualisation) {
            DeleteVisualisation(i);
            return;
        }
    }
}

void TqelGroup::DeleteVisualisation(int32_t aIndex) {
    CheckGroupListIndex(FVisualisations, aIndex);
    TqelVisualisation* visualisation = FVisualisations[static_cast<size_t>(aIndex)].get();
    const TqelVisualisationType type = visualisation->VisualisationType();
    // The dataset is told before the visualisation is erased, while it still exists, and before
    // the lock is taken.
    if (FDataSet) {
        FDataSet->NotifyItemDeleting(visualisation, itemVisualisation, type);
    }
    qel::ModelLockGuard lock(FDataSet);
    FVisualisationSet.exclude(type);
    FVisualisations.erase(FVisualisations.begin() + aIndex);
}

void TqelGroup::DeleteVisualisation(TqelVisualisationType aVisualisationType) {
    for (int32_t i = 0; i < VisualisationCount(); ++i) {
        if (FVisualisations[static_cast<size_t>(i)]->VisualisationType() == aVisualisationType) {
            DeleteVisualisation(i);
            return;
        }
    }
    // When no visualisation has the type, index -1 makes CheckGroupListIndex throw.
    DeleteVisualisation(-1);
}

TqelVisualisation* TqelGroup::GetVisualisation(int32_t aIndex) const {
    CheckGroupListIndex(FVisualisations, aIndex);
    return FVisualisations[static_cast<size_t>(aIndex)].get();
}

TqelVisualisation* TqelGroup::getVisualisationByType(
    TqelVisualisationType aVisualisationType) const {
    // Searches from the end, so the newest visualisation of the type wins.
    for (auto it = FVisualisations.rbegin(); it != FVisualisations.rend(); ++it) {
        if ((*it)->VisualisationType() == aVisualisationType) {
            return it->get();
        }
    }
    return nullptr;
}

TqelGroupLap* TqelGroup::getLap(int32_t anIndex) const {
    CheckGroupListIndex(FLaps, anIndex);
    return FLaps[static_cast<size_t>(anIndex)].get();
}

// --- Text and take-over ---

QString TqelGroup::ToString(TqelGroupToStringType aGroupToString) const {
    // Any mode other than gtsGameAndName gives the name alone.
    if (aGroupToString != gtsGameAndName) {
        return FName;
    }
    if (FGame) {
        return FGame->Name() + QStringLiteral(" - ") + FName;
    }
    return QStringLiteral("Group - ") + FName;
}

void TqelGroup::AssignFromOther(TqelGroup& aGroup) {
    // Properties and ids are copied as they are, the guid included.
    qel::ModelLockGuard lock(FDataSet);
    FName = aGroup.FName;
    FGUID = aGroup.FGUID;
    FShirtColor = aGroup.FShirtColor;
    FVisibleIn3D = aGroup.FVisibleIn3D;
    FNumberOfLaps = aGroup.FNumberOfLaps;
    FMembersToFinish = aGroup.FMembersToFinish;
    FScore = aGroup.FScore;
    FPlayDirection = aGroup.FPlayDirection;
    FSystemID = aGroup.FSystemID;
    FExternalID = aGroup.FExternalID;
    // The other group belongs to another dataset: members are matched by antenna.
    for (const auto& member : aGroup.FMemberList) {
        // Checked marks which of the other group's members found a match.
        member->setChecked(false);
    }
    // Own members are walked backwards as those without a match are deleted recursively.
    for (int32_t i = MemberCount() - 1; i >= 0; --i) {
        TqelGroupMember& own = *FMemberList[static_cast<size_t>(i)];
        if (TqelGroupMember* other = aGroup.GetMemberByAntennaID(own.AntennaID())) {
            own.AssignFromOther(*other);
            other->setChecked(true);
        } else {
            DeleteMember(i, true);
        }
    }
    // Without a dataset no transponder can be looked up by antenna, so unmatched members of the
    // other group are not added.
    if (!FDataSet) {
        return;
    }
    for (const auto& other : aGroup.FMemberList) {
        if (other->Checked()) {
            continue;
        }
        const TqelTransponderData* transponder =
            FDataSet->GetTransponderByAtenna(other->AntennaID());
        if (!transponder) {
            continue;
        }
        if (TqelGroupMember* member = NewMember(transponder->TPid())) {
            member->AssignFromOther(*other);
        }
    }
}

// --- Play direction ---

TqelPlayDirection TqelGroup::CurrentPlayDirection(int32_t aCurrentTimeInMS) {
    qel::ModelLockGuard lock(FDataSet);
    // -1 stands for the dataset's play position; with no dataset it stays -1.
    const int32_t t =
        aCurrentTimeInMS == -1 && FDataSet ? FDataSet->PlayposInMS() : aCurrentTimeInMS;
    TqelPlayDirection result = FPlayDirection;
    // Only matches turn; any other game type, or no game, keeps the stored direction.
    if (!FGame || FGame->GameType() != gameMatch) {
        return result;
    }
    // Part 0 is skipped; the direction turns while t lies in a part with an even index, so inside
    // part 2 a team stored as left to right plays right to left, and inside part 1 as stored.
    for (int32_t i = 1; i < FGame->PartCount(); ++i) {
        const TqelGamePart* part = FGame->GetPart(i);
        if (part->BeginTimeInMS() <= t && t <= part->EndTimeInMS() && i % 2 == 0) {
            result = Turned(FPlayDirection);
        }
    }
    return result;
}

TqelPlayDirection TqelGroup::CalcPlayDirection(int32_t aBeginTimeMS) {
    qel::ModelLockGuard lock(FDataSet);
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    if (!field) {
        return pldNone;
    }
    // A begin of 0 means the game's begin.
    const int32_t start = aBeginTimeMS != 0 ? aBeginTimeMS : (FGame ? FGame->BeginTimeInMS() : 0);
    int32_t counted = 0;
    double sumX = 0;
    // Samples every 100 ms for up to a second and stops at the first sample time at which any
    // member stands on the field.
    for (int64_t t = start; t < int64_t{start} + 1000 && counted == 0; t += 100) {
        for (const auto& member : FMemberList) {
            TqelTransponderData* transponder = member->Transponder();
            if (!transponder) {
                continue;
            }
            const RqelCalculatedPosition position =
                transponder->calcPosition(static_cast<int32_t>(t));
            if (field->isOnField(position)) {
                ++counted;
                sumX += position.XinM;
            }
        }
    }
    // Members on the field at X 10, 5 and -3 sum to 12, so the group plays right to left; a sum of
    // exactly 0 counts as the larger-X half.
    if (counted == 0) {
        return pldNone;
    }
    // The group stands in the half of larger X: it attacks towards smaller X.
    return sumX >= 0 ? pldRightToLeft : pldLeftToRight;
}

// --- Team-shape slots ---

double TqelGroup::calcGroupLength(int32_t aTimeStampInMS) {
    double length = 0;
    double width = 0;
    // Length and width both come from IndexExtents.
    IndexExtents(aTimeStampInMS, length, width);
    return length;
}

double TqelGroup::calcGroupWidth(int32_t aTimeStampInMS) {
    double length = 0;
    double width = 0;
    IndexExtents(aTimeStampInMS, length, width);
    return width;
}

double TqelGroup::calcGroupArea(int32_t aTimeStampInMS) {
    // The second argument is true for every group type except gtGroup.
    return calcConvexHullAreaInM2(aTimeStampInMS, FGroupType != gtGroup);
}

int32_t TqelGroup::IndexMemberPositions(int32_t aTimeStampInMS,
                                        TqelCalculatedPositionArray& aPositionArray,
                                        bool aExcludeKeeper) {
    // The last argument of GatherMemberPositions is always true on this path.
    return GatherMemberPositions(aTimeStampInMS, aPositionArray, aExcludeKeeper, true);
}
