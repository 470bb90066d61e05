/*
 * Turns per-step player-to-ball distances into "Near ball" events in each player's dataset.
 * TqelPlayerNearBallData builds one TqelPlayerNearBallEvent for each team member that has a
 * transponder. For each step, it reads every player's position at that time from the transponder
 * and passes it, with its distance from the ball, to that player's tracker. A tracker keeps one
 * open span: its start, its last near time and the starting position. It writes the span once the
 * player has been away long enough, or when Finilize calls Finalize at the end. The gap tests
 * measure from the last near time, so they assume times arrive in rising order.
 */
#include "analysis/possession/player_near_ball.h"

#include <QString>

#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"

void TqelPlayerNearBallEvent::ProcessTimeFrame(int32_t aTimeInMS,
                                               const RqelCalculatedPosition& aTPPos,
                                               double aDistanceInM) {
    if (aDistanceInM < NearInM) {
        // Start 0 means no span: one that would open at time 0 opens at the next near step.
        if (BallNearStartInMS == 0) {
            BallNearStartInMS = aTimeInMS;
            NearBallXinM = aTPPos.XinM;
            NearBallYinM = aTPPos.YinM;
        }
        BallNearEndInMS = aTimeInMS;
        return;
    }
    if (BallNearStartInMS == 0) {
        return;
    }
    // Kept in 64 bits so that adding MaxGapInMS to an end near the int32 limit cannot overflow.
    const int64_t span = int64_t{BallNearEndInMS} - BallNearStartInMS;
    if (int64_t{aTimeInMS} > int64_t{BallNearEndInMS} + MaxGapInMS) {
        if (span > MinSpanInMS) {
            WriteEvent();
        }
        BallNearStartInMS = 0;
        BallNearEndInMS = 0;
    } else if (int64_t{aTimeInMS} > int64_t{BallNearEndInMS} + MinSpanInMS && span < MinSpanInMS) {
        BallNearStartInMS = 0;
        BallNearEndInMS = 0;
    }
}

void TqelPlayerNearBallEvent::Finalize() {
    if (BallNearStartInMS != 0 && int64_t{BallNearEndInMS} - BallNearStartInMS > MinSpanInMS) {
        WriteEvent();
    }
    BallNearStartInMS = 0;
    BallNearEndInMS = 0;
}

void TqelPlayerNearBallEvent::WriteEvent() const {
    // Without transponder or dataset the span is lost silently, and the callers still close it
    // afterwards.
    TqelDataset* dataset = Transponder ? Transponder->Dataset() : nullptr;
    if (!dataset) {
        return;
    }
    // This label is stored as it stands, never translated.
    dataset->AddEvent(1, BallNearStartInMS, BallNearEndInMS, Transponder->TPid(), 0,
                      QStringLiteral("Near ball"), NearBallXinM, NearBallYinM, evkNearball);
}

TqelPlayerNearBallData::TqelPlayerNearBallData(TqelGame* aGame) {
    if (!aGame) {
        return;
    }
    for (TqelGroup* team : aGame->Teams()) {
        for (int32_t i = 0; i < team->MemberCount(); ++i) {
            // A member whose transponder has left the dataset has no track to follow.
            if (TqelTransponderData* transponder = team->GetMember(i)->Transponder()) {
                FPlayers.push_back(std::make_unique<TqelPlayerNearBallEvent>(transponder));
            }
        }
    }
}

TqelPlayerNearBallData::~TqelPlayerNearBallData() = default;

void TqelPlayerNearBallData::ProcessTimeFrame(int32_t aTimeInMS, int32_t /*aTimeFrameInMS*/,
                                              const RqelCalculatedPosition& aBallPos) {
    for (const auto& player : FPlayers) {
        const RqelCalculatedPosition position = player->Transponder->calcPosition(aTimeInMS);
        player->ProcessTimeFrame(aTimeInMS, position, Distance2D(aBallPos, position));
    }
}

void TqelPlayerNearBallData::Finilize() {
    for (const auto& player : FPlayers) {
        player->Finalize();
    }
}
