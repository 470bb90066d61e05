/*
 * Tests group membership, visualisations, dataset group lookups and deletion through
 * GroupsFixture, which supplies the dataset, the notice log, UpTo, Match and Line. Each test makes
 * transponders, adds groups, then checks members in list order through MemberIds, the
 * transponders' GroupCount and the notices. log.Take() is called just before the action under
 * test, so the comparison that follows sees only that action's notices. The match tests check that
 * a team's members reach every part group of the game and leave them when removed recursively.
 */
#include <QVariant>

#include "analysis/framework/calculation.h"

#include "model/groups/groups_fixture.h"
#include "platform/exception.h"

namespace {

using qel::test::GroupsFixture;

// Adds nothing: the dataset, log and helpers come from the fixture.
class GroupTest : public GroupsFixture {};

// The members' ids, in list order.
QList<int32_t> MemberIds(const TqelGroup& aGroup) {
    // Walks indexes 0 to MemberCount-1, so an id that is a member more than once appears once for
    // each membership.
    QList<int32_t> ids;
    for (int32_t i = 0; i < aGroup.MemberCount(); ++i) {
        ids << aGroup.GetMember(i)->TransponderID();
    }
    return ids;
}

TEST_F(GroupTest, MembershipTable) {
    // Both returned transponders are kept to check their GroupCount after members are added and
    // removed.
    TqelTransponderData* five = UpTo(5);
    TqelTransponderData* high = UpTo(104);
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    // Drops the notices of addGroup, so the isEmpty check below sees only those of NewMember.
    log.Take();

    // An id of the set: one member however often.
    TqelGroupMember* member = group->NewMember(5);
    EXPECT_EQ(group->NewMember(5), member);
    // Above 103: a member each time, never in the set nor found by id.
    EXPECT_NE(group->NewMember(104), nullptr);
    EXPECT_NE(group->NewMember(104), nullptr);
    EXPECT_EQ(MemberIds(*group), QList<int32_t>({5, 104, 104}));
    EXPECT_EQ(group->MemberSet(), TqelTransponderSet({5}));
    EXPECT_EQ(group->GetMemberByTransponderID(104), nullptr);
    EXPECT_EQ(five->GroupCount(), 1);
    EXPECT_EQ(high->GroupCount(), 1);
    EXPECT_EQ(group->NewMember(300), nullptr) << "no such transponder";
    EXPECT_TRUE(log.Take().isEmpty()) << "adding members is silent";

    // AddMember of an unknown transponder frees it (the sanitizer would see a leak).
    group->AddMember(std::make_unique<TqelGroupMember>(group, 300, false));
    EXPECT_EQ(group->MemberCount(), 3);

    // MemberSet: members outside the set go (those above 103 too), 100 stays, 3 joins but 101
    // (above 99) does not; one notice.
    UpTo(104);
    TqelGroup* other = dataset.addGroup(nullptr, gtGroup);
    other->NewMember(100);
    log.Take();
    // Worked case: from {100} and the set {3, 100, 101}, 100 stays, 3 is appended and 101 is
    // dropped, leaving the list {100, 3}.
    other->setMemberSet(TqelTransponderSet({3, 100, 101}));
    EXPECT_EQ(MemberIds(*other), QList<int32_t>({100, 3}));
    EXPECT_EQ(other->MemberSet(), TqelTransponderSet({3, 100}));
    EXPECT_EQ(log.Take(), QStringList{Line("changed", itemGroup, other->ID())});
    // The set equals: nothing happens, not even to the members above 103.
    group->setMemberSet(TqelTransponderSet({5}));
    EXPECT_EQ(MemberIds(*group), QList<int32_t>({5, 104, 104}));
    // {5, 6} differs from the current set, so the two members with id 104 are dropped, and high's
    // GroupCount falls from 1 to 0.
    group->setMemberSet(TqelTransponderSet({5, 6}));
    EXPECT_EQ(MemberIds(*group), QList<int32_t>({5, 6}));
    EXPECT_EQ(high->GroupCount(), 0);
    // Only two members are left, so index 2 is out of range and throws.
    EXPECT_THROW(group->GetMember(2), EArgumentOutOfRangeException);
}

TEST_F(GroupTest, NewMemberTakesTheRoleAndNotifiesOnlyForOne) {
    // Transponder 2 carries player role 2; only the member that takes a role raises a changed
    // notice.
    UpTo(2)->setPlayerRole(2);
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    log.Take();
    group->NewMember(1);
    EXPECT_TRUE(log.Take().isEmpty());
    EXPECT_EQ(group->NewMember(2)->Role(), 2);
    EXPECT_EQ(log.Take(), QStringList{Line("changed", itemGroup, group->ID())});
}

TEST_F(GroupTest, MatchTeamMembersReachEveryPartGroupAndLeaveThemRecursively) {
    UpTo(4);
    TqelGame* game = Match();
    TqelGroup* team = game->GetTeam(0);
    team->NewMember(1);
    team->NewMember(2);
    for (int32_t i = 0; i < game->PartCount(); ++i) {
        EXPECT_EQ(MemberIds(*game->GetPart(i)->Group()), QList<int32_t>({1, 2})) << i;
    }
    // Team and the four part groups.
    EXPECT_EQ(dataset.GetTransponderByTP(1)->GroupCount(), 5);
    TqelGroup* partGroup = game->GetPart(2)->Group();
    EXPECT_NE(partGroup->GetMember(0)->Calculation(), nullptr);
    EXPECT_EQ(partGroup->GetMember(0)->Calculation()->PartID(), 2);
    // Only part-group members carry a calculation, and its PartID is the index of the part.
    EXPECT_EQ(team->GetMember(0)->Calculation(), nullptr);

    // With false the member leaves the team only; the part groups keep 1, and its GroupCount drops
    // from 5 to 4.
    team->DeleteMember(0, false);
    EXPECT_EQ(MemberIds(*partGroup), QList<int32_t>({1, 2})) << "not recursive";
    EXPECT_EQ(dataset.GetTransponderByTP(1)->GroupCount(), 4);
    team->NewMember(1);
    // With true the member leaves the team and every part group, so GroupCount reaches 0.
    team->DeleteMember(*dataset.GetTransponderByTP(1), true);
    EXPECT_EQ(MemberIds(*partGroup), QList<int32_t>({2}));
    EXPECT_EQ(dataset.GetTransponderByTP(1)->GroupCount(), 0);

    // Clearing the team also empties the part groups and frees transponder 2 from all of them.
    team->ClearMembers();
    EXPECT_EQ(partGroup->MemberCount(), 0);
    EXPECT_EQ(dataset.GetTransponderByTP(2)->GroupCount(), 0);
    EXPECT_TRUE(team->MemberSet().empty());
}

TEST_F(GroupTest, Visualisations) {
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    group->setShirtColor(0xFF);
    log.Take();
    // Ids come from the dataset's visualisation counter, and the colour is taken from the group's
    // shirt colour 0xFF.
    TqelVisualisation* box = group->NewVisualisation(grpBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ID(), 1);
    EXPECT_EQ(box->Color(), 0xFFu);
    EXPECT_EQ(group->NewVisualisation(grpBox), nullptr) << "one per type";
    TqelVisualisation* area = group->NewVisualisation(grpArea);
    EXPECT_EQ(area->ID(), 2);
    EXPECT_EQ(dataset.VisualisationByID(2), area);
    EXPECT_EQ(box->ToString(), QStringLiteral("New group - Enclosing box"));
    EXPECT_EQ(log.Take(), QStringList({Line("added", itemVisualisation, grpBox),
                                       Line("added", itemVisualisation, grpArea)}));
    // Setter notices carry the type, the new one for the type setter.
    box->setColor(7);
    box->setVisualisationType(grpLine);
    // Hiding the group changes each visualisation, giving one notice per visualisation and then
    // one for the group.
    group->setVisibleIn3D(false);
    EXPECT_FALSE(area->VisibleIn3DViewer());
    EXPECT_EQ(log.Take(), QStringList({Line("changed", itemVisualisation, grpBox),
                                       Line("changed", itemVisualisation, grpLine),
                                       Line("changed", itemVisualisation, grpLine),
                                       Line("changed", itemVisualisation, grpArea),
                                       Line("changed", itemGroup, group->ID())}));
    // The group has no visualisation of type grpTeam, so deleting it throws.
    EXPECT_THROW(group->DeleteVisualisation(grpTeam), EArgumentOutOfRangeException);
    group->DeleteVisualisation(grpArea);
    EXPECT_FALSE(group->VisualisationSet().contains(grpArea));
    EXPECT_EQ(dataset.VisualisationByID(2), nullptr);
    EXPECT_EQ(log.Take(), QStringList{Line("deleting", itemVisualisation, grpArea)});
    // The counter never goes down.
    dataset.setLastVisualisationID(1);
    EXPECT_EQ(dataset.LastVisualisationID(), 2);
    dataset.setLastVisualisationID(9);
    EXPECT_EQ(dataset.IncLastVisualisationID(), 10);
}

TEST_F(GroupTest, CaptionsAndTheirFault) {
    EXPECT_EQ(VisualisationTypeCaption(grpTeam), QStringLiteral("Team"));
    EXPECT_EQ(VisualisationTypeCaption(grpSlagPotCarrier), QStringLiteral("Slag pot carrier"));
    // 16 and -1 lie outside the defined types and raise an Exception whose message holds the
    // value.
    for (int32_t bad : {16, -1}) {
        try {
            VisualisationTypeCaption(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Not defined GroupType: %1").arg(bad));
        }
    }
}

TEST_F(GroupTest, DatasetGroupOperations) {
    TqelGroup* first = dataset.addGroup(nullptr, gtGroup);
    TqelGroup* part = dataset.addGroup(nullptr, gtPart);
    TqelGroup* second = dataset.addGroup(nullptr, gtGroup);
    // gtGroup ids count up from 1 and gtPart ids from 1001, each on its own.
    EXPECT_EQ(first->ID(), 1);
    EXPECT_EQ(part->ID(), 1001);
    EXPECT_EQ(second->ID(), 2);
    EXPECT_EQ(first->ShirtColor(), 0x1FFFFFFFu);
    EXPECT_EQ(first->GUID().size(), 38);
    first->setName(QStringLiteral("Same"));
    second->setName(QStringLiteral("Same"));
    // With equal names the later group is found, and the lookup is case-sensitive.
    EXPECT_EQ(dataset.GroupByName(QStringLiteral("Same")), second);
    EXPECT_EQ(dataset.GroupByName(QStringLiteral("same")), nullptr);
    EXPECT_EQ(dataset.getGroupByID(1001), part);
    EXPECT_EQ(dataset.getGroupByGUID(first->GUID()), first);
    EXPECT_EQ(dataset.findGroupByID(QVariant(2)), second);
    EXPECT_EQ(dataset.findGroupByID(QVariant()), nullptr);
    EXPECT_THROW(dataset.getGroup(3), EArgumentOutOfRangeException);

    // Texts.
    EXPECT_EQ(first->ToString(gtsName), QStringLiteral("Same"));
    EXPECT_EQ(first->ToString(gtsGameAndName), QStringLiteral("Group - Same"));
    TqelGame* game = dataset.addGame(0, gameExercise, -1, QStringLiteral("Run"));
    EXPECT_EQ(game->GetTeam(0)->ToString(gtsGameAndName), QStringLiteral("Run - Team 1"));

    // A group outside the list still gets both notices.
    TqelGroup loose(&dataset, 77, gtGroup);
    log.Take();
    dataset.deleteGroup(&loose);
    EXPECT_EQ(log.Take(),
              QStringList({Line("deleting", itemGroup, 77), Line("deleted", itemGroup, 77)}));
    dataset.setSelectedGroup(first);
    log.Take();
    // Deleting the selected group first clears the selection, which is reported as group 0.
    dataset.deleteGroup(first);
    EXPECT_EQ(dataset.SelectedGroup(), nullptr);
    EXPECT_EQ(log.Take(),
              QStringList({Line("selected", itemGroup, 0), Line("deleting", itemGroup, 1),
                           Line("deleted", itemGroup, 1)}));
}

TEST_F(GroupTest, AssignFromOtherMatchesMembersByAntenna) {
    // The other dataset knows antennas 2001 and 2003; here they are transponders 1 and 3.
    UpTo(3);
    TqelDataset otherDataset;
    otherDataset.AddTransponder(2003, nullptr, 0);
    otherDataset.AddTransponder(2001, nullptr, 0);
    TqelGroup* other = otherDataset.addGroup(nullptr, gtGroup);
    other->setName(QStringLiteral("Away"));
    other->setScore(3);
    other->setPlayDirection(pldRightToLeft);
    other->NewMember(1)->setSetupPosition(9);  // antenna 2003
    other->NewMember(2)->setRole(2);           // antenna 2001

    TqelGroup* own = dataset.addGroup(nullptr, gtGroup);
    own->NewMember(1);  // antenna 2001: stays
    own->NewMember(2);  // antenna 2002: goes
    // Members are matched by antenna. Own 1 (2001) pairs with other 2 and takes role 2. Other 1
    // (2003) becomes own member 3 with setup position 9. Own 2 (2002) has no match and leaves.
    own->AssignFromOther(*other);
    EXPECT_EQ(own->Name(), QStringLiteral("Away"));
    EXPECT_EQ(own->Score(), 3);
    EXPECT_EQ(own->PlayDirection(), pldRightToLeft);
    EXPECT_EQ(own->GUID(), other->GUID());
    EXPECT_EQ(own->ID(), 1) << "the id stays";
    EXPECT_EQ(MemberIds(*own), QList<int32_t>({1, 3}));
    EXPECT_EQ(own->GetMemberByTransponderID(1)->Role(), 2);
    EXPECT_EQ(own->GetMemberByTransponderID(3)->SetupPosition(), 9);
    EXPECT_EQ(dataset.GetTransponderByTP(2)->GroupCount(), 0);
}

TEST_F(GroupTest, ShirtColourReachesTheMembersAndTheirRoleFromTheAthlete) {
    TqelTransponderData* tp = UpTo(1);
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    group->NewMember(1);
    // The shirt colour is passed to each member transponder's athlete colour.
    group->setShirtColor(0x123456);
    EXPECT_EQ(tp->AthleteColor(), 0x123456u);
    tp->GiveRoleToMemberships(2);
    EXPECT_EQ(group->GetMember(0)->Role(), 2);
    // Role 5 is ignored because the membership already holds role 2.
    tp->GiveRoleToMemberships(5);
    EXPECT_EQ(group->GetMember(0)->Role(), 2) << "only memberships without a role";
}

// Under AddressSanitizer: nothing keeps a freed group.
TEST_F(GroupTest, DeletedAndClearedGroupsLeaveTransponderTeamListsAndParts) {
    UpTo(2);
    TqelGame* game = Match();
    game->GetTeam(0)->NewMember(1);
    game->GetTeam(1)->NewMember(2);
    TqelGroup* partGroup = game->GetPart(1)->Group();
    // Deleting a part group clears the part's pointer; deleting team 0 leaves team 1 at index 0.
    dataset.deleteGroup(partGroup);
    EXPECT_EQ(game->GetPart(1)->Group(), nullptr);
    dataset.deleteGroup(game->GetTeam(0));
    EXPECT_EQ(game->TeamCount(), 1);
    EXPECT_EQ(dataset.GetTransponderByTP(1)->GroupCount(), 0);
    EXPECT_EQ(game->GetTeamByMember(2), game->GetTeam(0));

    // clearGroups also empties the game's teams, the parts' groups and the transponder's current
    // team.
    dataset.clearGroups();
    EXPECT_EQ(dataset.GroupCount(), 0);
    EXPECT_EQ(game->TeamCount(), 0);
    EXPECT_EQ(dataset.GetTransponderByTP(2)->GroupCount(), 0);
    for (int32_t i = 0; i < game->PartCount(); ++i) {
        EXPECT_EQ(game->GetPart(i)->Group(), nullptr);
    }
    EXPECT_EQ(game->GetTeamByMember(2), nullptr);
    EXPECT_EQ(dataset.GetTransponderByTP(2)->getCurrentTeam(100), nullptr);
}

TEST_F(GroupTest, RemovedAndRenumberedTranspondersLeaveTheirGroups) {
    UpTo(3);
    TqelGame* game = Match();
    TqelGroup* team = game->GetTeam(0);
    team->NewMember(2);
    team->NewMember(3);
    // removeTransponder takes an index, not an id.
    dataset.removeTransponder(1);  // TPid 2
    EXPECT_EQ(MemberIds(*team), QList<int32_t>{3});
    EXPECT_EQ(game->GetPart(1)->Group()->MemberSet(), TqelTransponderSet({3}));
    // After renumbering the team and part group hold no members.
    dataset.RenumberTransponders();
    EXPECT_EQ(team->MemberCount(), 0);
    EXPECT_EQ(game->GetPart(1)->Group()->MemberCount(), 0);
    EXPECT_EQ(dataset.getTransponder(1)->GroupCount(), 0);
}

// An id above 103 is a member once per NewMember; removing its transponder ends every one of
// those memberships, so no calculation is left on the freed transponder (AddressSanitizer).
TEST_F(GroupTest, RemovedTransponderLeavesEveryMembershipAboveTheSet) {
    UpTo(201);
    TqelGame* game = Match();
    TqelGroup* team = game->GetTeam(0);
    team->NewMember(5);
    // Id 200 becomes a member twice and id 201 three times, all above 103.
    for (const auto& [tpid, memberships] : {std::pair{200, 2}, std::pair{201, 3}}) {
        for (int32_t i = 0; i < memberships; ++i) {
            team->NewMember(tpid);
        }
    }
    ASSERT_EQ(MemberIds(*game->GetPart(1)->Group()), QList<int32_t>({5, 200, 200, 201, 201, 201}));
    for (const int32_t tpid : {200, 201}) {
        // TPIndex turns the id into the index that removeTransponder expects.
        dataset.removeTransponder(dataset.GetTransponderByTP(tpid)->TPIndex());
    }
    for (int32_t i = 0; i < dataset.GroupCount(); ++i) {
        const TqelGroup* group = dataset.getGroup(i);
        // Team 1 was never given members; every other group keeps only 5.
        const QList<int32_t> kept =
            group == game->GetTeam(1) ? QList<int32_t>() : QList<int32_t>{5};
        EXPECT_EQ(MemberIds(*group), kept) << group->ID();
        // A live step of each member's calculation.
        for (int32_t m = 0; m < group->MemberCount(); ++m) {
            // Runs each remaining calculation once, which would reach a freed transponder if any
            // membership of 200 or 201 were left.
            if (TqelCalculation* calculation = group->GetMember(m)->Calculation()) {
                calculation->ProcessTimeFrame(1000, true);
            }
        }
    }
    // Transponder 5 is in every group except team 1.
    EXPECT_EQ(dataset.GetTransponderByTP(5)->GroupCount(), dataset.GroupCount() - 1);
}

TEST_F(GroupTest, FillingFromTheDatasetAndFromTheTeams) {
    // Transponder 3 becomes the ball, which AddAllTransponders leaves out.
    UpTo(3)->setRole(roleBall);
    TqelGroup* all = dataset.addGroup(nullptr, gtGroup);
    all->AddAllTransponders();
    EXPECT_EQ(MemberIds(*all), QList<int32_t>({1, 2})) << "not the ball";

    TqelGame* match = Match();
    match->GetTeam(0)->NewMember(1);
    match->GetTeam(1)->NewMember(2);
    TqelGroup* partGroup = dataset.addGroup(match, gtPart);
    // Members taken from the teams carry their team's id, both as GameTeamID and as their
    // calculation's GroupID.
    partGroup->AddAllTeamMembers();
    EXPECT_EQ(MemberIds(*partGroup), QList<int32_t>({1, 2}));
    EXPECT_EQ(partGroup->GetMember(1)->GameTeamID(), match->GetTeam(1)->ID());
    EXPECT_EQ(partGroup->GetMember(1)->Calculation()->GroupID(), match->GetTeam(1)->ID());
    TqelGroup* fromGame = dataset.addGroup(match, gtPart);
    // Members taken from the game carry GameTeamID 0.
    fromGame->AddTranspondersFromGame();
    EXPECT_EQ(MemberIds(*fromGame), QList<int32_t>({1, 2}));
    EXPECT_EQ(fromGame->GetMember(0)->GameTeamID(), 0);
}

}  // namespace
