// Possession records, the writers of a change of possession and the team possession.

#include "analysis/possession/ball_possession.h"

#include <algorithm>

#include "foundation/geometry.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"

namespace {

// A run with the ball lasts longer than this and covers more than RunMinDistanceInM.
constexpr int32_t RunMinDurationInMS = 1000;
constexpr double RunMinDistanceInM = 5.0;

// A spell without a team is recorded with team id 0.
int32_t GroupIDOf(const TqelGroup* aGroup) {
    return aGroup ? aGroup->ID() : 0;
}

// An empty spell belongs to no team, even one with a member of id 0.
bool SpellInTeam(const TqelPossessionData& aSpell, const TqelGroup& aTeam) {
    return aSpell.Transponder && aTeam.Members().contains(aSpell.PlayerID());
}

}  // namespace

// --- Records ---

int32_t TqelPossessionData::PlayerID() const {
    // The id is the transponder's TPid, so team membership is tested by TPid.
    return Transponder ? Transponder->TPid() : 0;
}

void TqelPossessionData::Clear() {
    Transponder = nullptr;
    BallReceivedTimeInMS = 0;
    BallSendTimeInMS = 0;
}

// FirstPlayer and EndTimeInMS are not reset here; UpdateTeamPossession sets both whenever it opens
// a possession after this.
void TqelTeamPossession::Clear() {
    Team = nullptr;
    StartTimeInMS = 0;
    NumberPasses = 0;
    TransactionEnded = false;
}

// −1 marks a time not seen. DoPossessionChanged reads TimeNotMovingInMS < 0 as a completed pass,
// and TimeMovingAgainInMS < 0 as a ball that never moved again after stopping.
void TqelBallPosData::Reset() {
    TimeNotMovingInMS = -1;
    TimeMovingAgainInMS = -1;
    TimeLastNotMoving = -1;
}

// --- Life ---

TqelBallPossesion::TqelBallPossesion(TqelGame* aGame) {
    // Without a game, teams, ball and dataset all stay unset.
    if (!aGame) {
        return;
    }
    FGame = aGame;
    // Teams are taken only when the game has at least two: the first is home, the second visitors.
    if (aGame->TeamCount() > 1) {
        FHomeTeam = aGame->GetTeam(0);
        FVisitors = aGame->GetTeam(1);
    }
    TqelDataset* dataset = aGame->Dataset();
    if (!dataset) {
        return;
    }
    if (aGame->BallID() != 0) {
        FBall = dataset->GetTransponderByTP(aGame->BallID());
    }
    // When the game names no ball, or its id matches no transponder, the first transponder with
    // the ball role is used.
    for (int32_t i = 0; !FBall && i < dataset->TransponderCount(); ++i) {
        TqelTransponderData* transponder = dataset->getTransponder(i);
        if (transponder->Role() == roleBall) {
            FBall = transponder;
        }
    }
}

TqelBallPossesion::~TqelBallPossesion() = default;

TqelDataset* TqelBallPossesion::Dataset() const {
    return FGame ? FGame->Dataset() : nullptr;
}

void TqelBallPossesion::DoCancel(QObject* /*aSender*/) {
    FCanceled = true;
}

// Teams are compared by ID, not by object. The answer is false while there is no home team.
bool TqelBallPossesion::IsHomeTeam(const TqelGroup* aTeam) const {
    return FHomeTeam && aTeam && aTeam->ID() == FHomeTeam->ID();
}

// --- Events ---

TqelEvent* TqelBallPossesion::AddGameEvent(TqelEventKind aKind, const char* aLabel,
                                           int32_t aAthleteID, int32_t aTargetID,
                                           int32_t aStartInMS, int32_t anEndInMS, double aXinM,
                                           double aYinM) {
    // Needs a game that has a dataset. The event takes the athlete's team when there is one, the
    // game's ID as exercise, and the part that contains the start time.
    TqelEvent* event = Dataset()->AddEvent(1, aStartInMS, anEndInMS, aAthleteID, aTargetID,
                                           qel::Translate(aLabel), aXinM, aYinM, aKind);
    if (const TqelGroup* team = FGame->GetTeamByMember(aAthleteID)) {
        event->setTeamID(team->ID());
    }
    event->setExerciseID(FGame->ID());
    if (const TqelGamePart* part = FGame->GetPartByTime(aStartInMS)) {
        event->setPartID(part->ID());
    }
    return event;
}

void TqelBallPossesion::AddPass(int32_t aSenderID, int32_t aReceiverID, int32_t aStartInMS,
                                int32_t anEndInMS, const RqelCalculatedPosition& aFrom,
                                const RqelCalculatedPosition& aTo, int32_t aPossessionTeamID) {
    // The event runs from the sender's position to the receiver's, and the same pass is also
    // written to the game's own pass list.
    TqelEvent* pass = AddGameEvent(evkPass, qel::TranslateLater("[Pass]"), aSenderID, aReceiverID,
                                   aStartInMS, anEndInMS, aFrom.XinM, aFrom.YinM);
    pass->setEndXinM(aTo.XinM);
    pass->setEndYinM(aTo.YinM);
    FGame->PassAdd(aStartInMS, anEndInMS, aSenderID, aFrom.XinM, aFrom.YinM, aReceiverID, aTo.XinM,
                   aTo.YinM, aPossessionTeamID);
}

void TqelBallPossesion::AddTransitionEvent(const TqelTeamPossession& aPossession) {
    const bool home = IsHomeTeam(aPossession.Team);
    // Caps the end at start + TransitionMaxInMS. The 64-bit sum keeps a start near the int32 limit
    // from overflowing.
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(
        aPossession.EndTimeInMS, int64_t{aPossession.StartTimeInMS} + TransitionMaxInMS));
    // A possession won by the home team is labelled A2H, and one won by the visitors H2A.
    AddGameEvent(
        home ? evkTransitionA2H : evkTransitionH2A,
        home ? qel::TranslateLater("[Transition A-H]") : qel::TranslateLater("[Transition H-A]"),
        aPossession.FirstPlayer.PlayerID(), 0, aPossession.StartTimeInMS, end,
        aPossession.FirstPlayer.BallPosReceived.XinM, aPossession.FirstPlayer.BallPosReceived.YinM);
}

// --- Change of possession ---

void TqelBallPossesion::DoPossessionChanged(const TqelPossessionData& aLastPlayer,
                                            const TqelPossessionData& aNewPlayer) {
    const TqelPossessionData& last = aLastPlayer;
    const TqelPossessionData& next = aNewPlayer;
    TqelBallPosData& ball = FBallData;
    // Without a receiver, possession goes to the team opposing the last player.
    const TqelGroup* possessionTeam = next.Transponder ? FGame->GetTeamByMember(next.PlayerID())
                                                       : FGame->GetOpponentTeam(last.PlayerID());
    if (last.Transponder) {
        // With no stop recorded, the pass ends at the receiver's reception time and position.
        if (ball.TimeNotMovingInMS < 0) {
            AddPass(last.PlayerID(), next.PlayerID(), last.BallSendTimeInMS,
                    next.BallReceivedTimeInMS, last.BallPosSend, next.BallPosReceived,
                    GroupIDOf(possessionTeam));
        } else {
            // The ball stood still first: a pass to nobody, ending where it stopped.
            AddPass(last.PlayerID(), 0, last.BallSendTimeInMS, ball.TimeNotMovingInMS,
                    last.BallPosSend, ball.PosLastMove, GroupIDOf(possessionTeam));
        }
    }
    if (next.Transponder) {
        if (FTeamPossession.Team) {
            // An interception is a reception by an athlete outside the open team possession, and
            // it always names the last player as target. A reception names the last player only if
            // the ball did not stop and then move again; otherwise its target is 0.
            const bool intercepted = !SpellInTeam(next, *FTeamPossession.Team);
            const int32_t target =
                intercepted || ball.TimeMovingAgainInMS < 0 ? last.PlayerID() : 0;
            AddGameEvent(intercepted ? evkInterception : evkReception,
                         intercepted ? qel::TranslateLater("[Interception]")
                                     : qel::TranslateLater("[Reception]"),
                         next.PlayerID(), target, next.BallReceivedTimeInMS, 0,
                         next.BallPosReceived.XinM, next.BallPosReceived.YinM);
        }
        Dataset()->SetPlayerWithBall(next.BallReceivedTimeInMS, next.BallSendTimeInMS,
                                     next.PlayerID());
        // Runs after the reception or interception event, so any transition or possession events
        // this writes come after it.
        UpdateTeamPossession(next);
        // Received at 2000 ms and sent at 3500 ms over 6 m, the spell lasts 1500 ms > 1000 and
        // covers 6 m > 5, so it is a run.
        if (int64_t{next.BallSendTimeInMS} - next.BallReceivedTimeInMS > RunMinDurationInMS &&
            Distance2D(next.BallPosReceived, next.BallPosSend) > RunMinDistanceInM) {
            TqelEvent* run =
                AddGameEvent(evkRunningWithball, qel::TranslateLater("[Running with ball]"),
                             next.PlayerID(), 0, next.BallReceivedTimeInMS, next.BallSendTimeInMS,
                             next.BallPosReceived.XinM, next.BallPosReceived.YinM);
            run->setEndXinM(next.BallPosSend.XinM);
            run->setEndYinM(next.BallPosSend.YinM);
        }
    }
    // Clears the stop times so they cannot affect the next change.
    ball.Reset();
}

void TqelBallPossesion::DoPossessionChanged(const TqelPossessionData& aLastPlayer,
                                            int32_t aTimeBallOut) {
    // A spell without a transponder: only the pass is written, to receiver 0, and the possession
    // goes to the last player's opponents.
    TqelPossessionData nobody;
    nobody.BallReceivedTimeInMS = aTimeBallOut;
    // The spell carries no ball position: the pass ends where the ball is then, or where it
    // was last seen.
    nobody.BallPosReceived = BallPosition(aTimeBallOut);
    if (!nobody.BallPosReceived.OnField) {
        nobody.BallPosReceived = FLastBallPos;
    }
    DoPossessionChanged(aLastPlayer, nobody);
}

void TqelBallPossesion::UpdateTeamPossession(const TqelPossessionData& aSpell) {
    TqelTeamPossession& possession = FTeamPossession;
    // A spell of the same team extends the possession to its send time and counts it. The
    // transition event is written once, on reaching TransitionSpells spells or after
    // TransitionMaxInMS.
    if (possession.Team && SpellInTeam(aSpell, *possession.Team)) {
        possession.EndTimeInMS = aSpell.BallSendTimeInMS;
        ++possession.NumberPasses;
        if (!possession.TransactionEnded &&
            (possession.NumberPasses >= TransitionSpells ||
             int64_t{possession.EndTimeInMS} - possession.StartTimeInMS > TransitionMaxInMS)) {
            AddTransitionEvent(possession);
            possession.TransactionEnded = true;
        }
        return;
    }
    // A new team, or no team, closes the open possession. It records the team's time with the
    // ball, writes a transition if none was written yet, and adds a possession event from the
    // first player to FLastPlayerPossession.
    if (possession.Team) {
        Dataset()->SetTeamWithBall(possession.StartTimeInMS, possession.EndTimeInMS,
                                   possession.Team->ID());
        if (!possession.TransactionEnded) {
            AddTransitionEvent(possession);
            possession.TransactionEnded = true;
        }
        const bool home = IsHomeTeam(possession.Team);
        AddGameEvent(home ? evkBPH : evkBPA,
                     home ? qel::TranslateLater("[BP Home]") : qel::TranslateLater("[BP Away]"),
                     possession.FirstPlayer.PlayerID(), FLastPlayerPossession.PlayerID(),
                     possession.StartTimeInMS, possession.EndTimeInMS, 0, 0);
    }
    // A spell without a transponder leaves no possession open.
    possession.Clear();
    if (aSpell.Transponder) {
        possession.StartTimeInMS = aSpell.BallReceivedTimeInMS;
        // A player in no team opens no possession: the next spell opens one without closing.
        possession.Team = FGame->GetTeamByMember(aSpell.PlayerID());
        possession.FirstPlayer = aSpell;
        // The opening spell counts as 1, so the transition fires on the spell that brings the
        // count to TransitionSpells.
        possession.NumberPasses = 1;
        possession.EndTimeInMS = aSpell.BallSendTimeInMS;
    }
}
