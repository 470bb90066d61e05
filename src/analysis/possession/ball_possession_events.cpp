// The run over imported match events: each ball contact of the provider is a spell on the ball.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/possession/ball_possession.h"
#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"

namespace {

// The provider's events and their numbers.
constexpr int8_t OptaEventSource = 10;
constexpr uint64_t OptaBit(int32_t aType) {
    return uint64_t{1} << aType;
}
constexpr uint64_t OptaBallContacts = OptaBit(1) | OptaBit(2) | OptaBit(7) | OptaBit(8) |
                                      OptaBit(10) | OptaBit(11) | OptaBit(12) | OptaBit(13) |
                                      OptaBit(14) | OptaBit(15) | OptaBit(16) | OptaBit(44) |
                                      OptaBit(45) | OptaBit(49) | OptaBit(50) | OptaBit(61);
constexpr uint64_t OptaStoppages = OptaBit(4) | OptaBit(5) | OptaBit(6) | OptaBit(30);

// Types outside the set's 64 bits are in none of them.
bool OptaTypeIn(uint64_t aSet, int32_t aType) {
    return aType >= 0 && aType < 64 && (aSet & OptaBit(aType)) != 0;
}

// The search for the reception steps back in these; a run with the ball is longer and further.
constexpr int32_t OptaSearchStepInMS = 100;
constexpr int32_t OptaRunMinDurationInMS = 1000;
constexpr double OptaRunMinDistanceInM = 5.0;

// What the run needs of an imported event: the list grows with the run's own events.
struct OptaContact {
    int32_t Type;
    int32_t AthleteID;
    int32_t TimeInMS;
};

}  // namespace

void TqelBallPossesion::AnalyseOptaEvents() {
    TqelDataset* dataset = Dataset();
    if (!dataset) {
        return;
    }
    FTeamPossession.Clear();
    dataset->clearEvents(1, 0, 0);

    std::vector<OptaContact> imported;
    for (int32_t i = 0; i < dataset->EventCount(); ++i) {
        const TqelEvent* event = dataset->GetEvent(i);
        if (event->Source() == OptaEventSource) {
            imported.push_back({event->EventType(), event->AthleteID(), event->TimeStart()});
        }
    }

    int32_t last = 0;
    TqelEvent* openPass = nullptr;
    for (const OptaContact& contact : imported) {
        if (OptaTypeIn(OptaStoppages, contact.Type)) {
            openPass = nullptr;
            UpdateTeamPossession(TqelPossessionData{});
            continue;
        }
        if (!OptaTypeIn(OptaBallContacts, contact.Type)) {
            continue;
        }
        TqelTransponderData* player = dataset->GetTransponderByTP(contact.AthleteID);
        if (!player) {
            continue;
        }
        const int32_t t = contact.TimeInMS;
        // The spell began 100 ms after the earliest step back to the previous contact at which
        // the player was within reach of the ball; never after the contact itself. A step
        // without both positions is not within reach.
        int32_t r = t;
        if (FBall) {
            for (int32_t c = t; c > last; c -= OptaSearchStepInMS) {
                const RqelCalculatedPosition ballPos = FBall->IndexPosition(c);
                if (!ballPos.OnField) {
                    continue;
                }
                const RqelCalculatedPosition playerPos = player->IndexPosition(c);
                if (playerPos.OnField && Distance2D(ballPos, playerPos) < ReachInM) {
                    r = std::min(c + OptaSearchStepInMS, t);
                }
            }
        }
        last = t;

        TqelPossessionData spell;
        spell.Transponder = player;
        spell.BallReceivedTimeInMS = r;
        spell.BallSendTimeInMS = t;
        spell.BallPosReceived = player->IndexPosition(r);
        spell.BallPosSend = player->IndexPosition(t);
        const int32_t playerID = spell.PlayerID();

        if (int64_t{t} - r > OptaRunMinDurationInMS &&
            Distance2D(spell.BallPosReceived, spell.BallPosSend) > OptaRunMinDistanceInM) {
            TqelEvent* run =
                AddGameEvent(evkRunningWithball, "[Running with ball]", playerID, 0, r, t,
                             spell.BallPosReceived.XinM, spell.BallPosReceived.YinM);
            run->setEndXinM(spell.BallPosSend.XinM);
            run->setEndYinM(spell.BallPosSend.YinM);
        }
        if (openPass) {
            const int32_t senderID = openPass->AthleteID();
            openPass->setTargetID(playerID);
            openPass->setTimeEnd(r);
            openPass->setEndXinM(spell.BallPosReceived.XinM);
            openPass->setEndYinM(spell.BallPosReceived.YinM);
            const bool received = FGame->InSameTeam(senderID, playerID);
            AddGameEvent(received ? evkReception : evkInterception,
                         received ? "[Reception]" : "[Interception]", playerID, senderID, r, 0,
                         spell.BallPosReceived.XinM, spell.BallPosReceived.YinM);
        } else {
            AddGameEvent(evkReception, "[Reception]", playerID, 0, r, 0, spell.BallPosReceived.XinM,
                         spell.BallPosReceived.YinM);
        }
        openPass = AddGameEvent(evkPass, "[Pass]", playerID, 0, t, 0, spell.BallPosSend.XinM,
                                spell.BallPosSend.YinM);
        dataset->SetPlayerWithBall(r, t, playerID);
        UpdateTeamPossession(spell);
    }
}
