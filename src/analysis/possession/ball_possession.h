#pragma once

#include <QString>
#include <cstdint>

#include "foundation/position_records.h"
#include "foundation/shared_enums.h"
#include "platform/exception.h"

class QObject;
class TqelDataset;
class TqelEvent;
class TqelGame;
class TqelGroup;
class TqelTransponderData;

namespace qel {
// A possession run cannot start now: the dataset records (the cadence thread computes positions
// with the settings a run changes), or another run over the same dataset is under way.
QEL_DECLARE_EXCEPTION(EPossessionRefused, Exception);
}  // namespace qel

// One player's spell on the ball.
struct TqelPossessionData {
    // The player; null makes the record empty.
    TqelTransponderData* Transponder = nullptr;
    int32_t BallReceivedTimeInMS = 0;
    // The last time the ball was with the player.
    int32_t BallSendTimeInMS = 0;
    RqelCalculatedPosition BallPosReceived;
    RqelCalculatedPosition BallPosSend;

    // The player's TPid; 0 for an empty record.
    int32_t PlayerID() const;
    // Empty, times 0; the positions keep their values.
    void Clear();
};

// The open team possession.
struct TqelTeamPossession {
    // Null: no possession is open.
    TqelGroup* Team = nullptr;
    // The spell that opened it.
    TqelPossessionData FirstPlayer;
    int32_t StartTimeInMS = 0;
    // The end of its latest spell.
    int32_t EndTimeInMS = 0;
    // Spells of this possession so far.
    int32_t NumberPasses = 0;
    // Its transition event has been written.
    bool TransactionEnded = false;

    // No team, start 0, no spells, no transition; the first player and the end stay.
    void Clear();
};

// What the ball did since the last change of possession: the first time it stood still, the
// first time it moved again after that and the latest time it stood still (-1: not yet).
struct TqelBallPosData {
    int32_t TimeNotMovingInMS = 0;
    int32_t TimeMovingAgainInMS = 0;
    int32_t TimeLastNotMoving = 0;
    // The ball at TimeNotMovingInMS, respectively TimeLastNotMoving.
    RqelCalculatedPosition PosLastMove;
    RqelCalculatedPosition PosStartMove;

    // The three times -1; the positions stay.
    void Reset();
};

// Ball possession of one game of a recording, after the fact: who has the ball every 10 ms, and
// from the spells on the ball the passes, receptions, interceptions, runs with the ball,
// transitions and team possessions, written as events of source 1, as the game's pass records
// and as the dataset's holder and team marks. One object per run: create it for a game, run one
// entry, free it.
//
// Threads: main thread only. A run changes the dataset's position settings and the ball's
// position function while it lasts; nothing else may compute this dataset's positions meanwhile.
class TqelBallPossesion {
public:
    // Reach of a player on the ball, and the distance of the look-ahead after the ball stood.
    static constexpr double ReachInM = 1.5;
    static constexpr double LookAheadReachInM = 3.0;
    static constexpr int32_t LookAheadInMS = 400;
    // Below this speed (m/s, over StandstillFrameInMS either side) the ball stands still.
    static constexpr double StandstillSpeed = 1.0;
    static constexpr int32_t StandstillFrameInMS = 50;
    // A transition lasts at most this long and is written at the latest at this possession
    // length or at this spell.
    static constexpr int32_t TransitionMaxInMS = 4000;
    static constexpr int32_t TransitionSpells = 3;

    // Null: nothing is set and Analyse does nothing. The ball is the game's BallID transponder,
    // else the dataset's first ball.
    explicit TqelBallPossesion(TqelGame* aGame);
    ~TqelBallPossesion();
    TqelBallPossesion(const TqelBallPossesion&) = delete;
    TqelBallPossesion& operator=(const TqelBallPossesion&) = delete;

    // The run over the ball's track, with a progress display whose cancel stops it. Nothing
    // without a game or ball. Raises qel::EPossessionRefused, changing nothing, while the
    // dataset records or another run over it is under way. Whatever way it ends, the position
    // settings are restored; events written up to an exception stay.
    void Analyse();
    // The run over the match events imported from an outside provider (source 10), over the
    // whole recording: every ball contact is a spell, begun when the player last came within
    // reach of the ball since the previous contact. Replaces every event of source 1; shows
    // nothing and leaves the position settings alone.
    void AnalyseOptaEvents();

    // The player closest to the ball at the time, nearer than aMinDistance: his position in
    // aClosestPos (cleared when there is none). Teams and members in list order; an equally
    // close later one does not replace an earlier one.
    bool CalcClosesPlayer(int32_t aTimeInMS, RqelCalculatedPosition& aClosestPos,
                          double aMinDistance);
    // Whether aPlayer's spell was a real possession, the next player coming within reach at
    // aNewPlayerStartTimeMS; false for an empty spell. Otherwise the ball must have moved more
    // than 5 m with him, changed speed by more than 4.5 m/s, turned by more than 20 degrees and
    // gone on, been stopped on reception, or been touched once.
    bool CalcPossessionPlayer(const TqelPossessionData& aPlayer, int32_t aNewPlayerStartTimeMS);
    // Writes what a change of possession from aLastPlayer to aNewPlayer means: the pass out of
    // the last spell, the new spell's reception or interception, its holder marks, the team
    // possession and a run with the ball. The ball state is reset afterwards.
    void DoPossessionChanged(const TqelPossessionData& aLastPlayer,
                             const TqelPossessionData& aNewPlayer);
    // The same when the ball went to nobody: an empty new spell received at aTimeBallOut.
    void DoPossessionChanged(const TqelPossessionData& aLastPlayer, int32_t aTimeBallOut);

    // The team possession after spell aSpell (empty closes the open possession): the same team
    // extends it, another closes it with its team marks, transition and possession events and
    // opens the next.
    void UpdateTeamPossession(const TqelPossessionData& aSpell);
    // Adds an event of source 1 with the team of its athlete, the game as exercise and the
    // game's part at its start.
    TqelEvent* AddGameEvent(TqelEventKind aKind, const char* aLabel, int32_t aAthleteID,
                            int32_t aTargetID, int32_t aStartInMS, int32_t anEndInMS, double aXinM,
                            double aYinM);
    // The pass event and the game's pass record of one pass.
    void AddPass(int32_t aSenderID, int32_t aReceiverID, int32_t aStartInMS, int32_t anEndInMS,
                 const RqelCalculatedPosition& aFrom, const RqelCalculatedPosition& aTo,
                 int32_t aPossessionTeamID);

    // The progress display's cancel handler.
    void DoCancel(QObject* aSender);

    TqelGame* Game() const { return FGame; }
    TqelGroup* HomeTeam() const { return FHomeTeam; }
    TqelGroup* Visitors() const { return FVisitors; }
    TqelTransponderData* Ball() const { return FBall; }
    const TqelPossessionData& LastPlayerPossession() const { return FLastPlayerPossession; }
    void setLastPlayerPossession(const TqelPossessionData& aValue) {
        FLastPlayerPossession = aValue;
    }
    const TqelTeamPossession& TeamPossession() const { return FTeamPossession; }
    TqelTeamPossession& TeamPossession() { return FTeamPossession; }
    const TqelBallPosData& BallData() const { return FBallData; }
    TqelBallPosData& BallData() { return FBallData; }
    bool Canceled() const { return FCanceled; }

private:
    // CalcClosesPlayer that also answers the player's transponder.
    TqelTransponderData* ClosestPlayer(int32_t aTimeInMS, RqelCalculatedPosition& aClosestPos,
                                       double aMinDistance);
    // Home kinds for the home team, away kinds otherwise (also without a home team).
    bool IsHomeTeam(const TqelGroup* aTeam) const;
    void AddTransitionEvent(const TqelTeamPossession& aPossession);
    double BallSpeed(int32_t aTimeInMS);
    RqelCalculatedPosition BallPosition(int32_t aTimeInMS);
    TqelDataset* Dataset() const;

    TqelGame* FGame = nullptr;
    TqelGroup* FHomeTeam = nullptr;
    TqelGroup* FVisitors = nullptr;
    TqelTransponderData* FBall = nullptr;
    TqelPossessionData FLastPlayerPossession;
    TqelTeamPossession FTeamPossession;
    TqelBallPosData FBallData;
    bool FCanceled = false;
    // The ball at the latest step of Analyse that found it: where a last pass to nobody ends
    // when the ball has no position at the loop's end.
    RqelCalculatedPosition FLastBallPos;
};
