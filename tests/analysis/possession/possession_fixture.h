#pragma once

// A scripted match for the ball-possession run: two teams of three standing players (TPids 1-3
// home, 4-6 away) and a ball (TPid 7) rolling in straight legs, every track sampled each 10 ms.
// The dataset's kernel takes the sample at the time itself, so every weighted-average position
// is the scripted one, and the ball's speeds follow from its legs.

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "analysis/possession/ball_possession.h"
#include "foundation/system/dialogs.h"
#include "model/blocks/passes.h"
#include "model/dataset/dataset.h"
#include "model/field/default_soccer_field.h"
#include "model/field/field.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"
#include "support/fake_dialogs.h"

// Failures show the lines as text.
inline void PrintTo(const QStringList& aLines, std::ostream* anOut) {
    *anOut << "\n  " << aLines.join(QStringLiteral("\n  ")).toStdString();
}

namespace qel::test {

// The ball from (X, Y) m at Start on at (VX, VY) m/s, until the next leg starts.
struct BallLeg {
    int32_t Start;
    double X;
    double Y;
    double VX = 0;
    double VY = 0;
};

class PossessionMatch : public ::testing::Test {
protected:
    static constexpr int32_t kBallTP = 7;
    static constexpr int32_t kSensitivity = 40;

    explicit PossessionMatch(int32_t aGameEnd = 10000) : FGameEnd(aGameEnd) {
        dataset.setDurationInMS(aGameEnd + 2000);
        dataset.setPositionAlgorithm(posLinearInterpolation);
        dataset.setPositionAlgorithm(posClosestKnown);
        dataset.setPositionSensitivity(kSensitivity);
        CreateDefaultSoccerField(*dataset.Field(), 105000, 68000);
        game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        game->AddPart(QString(), -1, 0, aGameEnd, true);
        home = game->GetTeam(0);
        away = game->GetTeam(1);
        while (dataset.TransponderCount() < kBallTP) {
            dataset.AddTransponder(3000 + dataset.TransponderCount() + 1, nullptr, 0);
        }
        ball = dataset.GetTransponderByTP(kBallTP);
        ball->setRole(roleBall);
        game->setBallID(kBallTP);
    }

    TqelTransponderData* Tp(int32_t aTPid) const { return dataset.GetTransponderByTP(aTPid); }

    // Player aTPid standing at (aX, aY) m, a member of his team (1-3 home, 4-6 away).
    void Stand(int32_t aTPid, double aX, double aY) {
        TqelTransponderData* tp = Tp(aTPid);
        for (int32_t t = 0; t <= dataset.DurationInMS(); t += 10) {
            tp->AddSample(t, Sample(aX, aY, tp->Antenna1ID()));
        }
        (aTPid <= 3 ? home : away)->NewMember(aTPid);
    }
    // The six players of a case; aX and aY in TPid order.
    void StandAll(const std::vector<std::pair<double, double>>& aPlaces) {
        for (size_t i = 0; i < aPlaces.size(); ++i) {
            Stand(static_cast<int32_t>(i) + 1, aPlaces[i].first, aPlaces[i].second);
        }
    }
    // The ball along its legs, aJitterMM added to Y at each time.
    void Roll(const std::vector<BallLeg>& aLegs,
              const std::function<int32_t(int32_t)>& aJitterMM = {}) {
        legs = aLegs;
        for (int32_t t = 0; t <= dataset.DurationInMS(); t += 10) {
            const RqelCalculatedPosition p = BallAt(t);
            const int32_t jitter = aJitterMM ? aJitterMM(t) : 0;
            ball->AddSample(
                t, PositionSample(static_cast<int32_t>(std::lround(p.XinM * 1000)),
                                  static_cast<int32_t>(std::lround(p.YinM * 1000)) + jitter,
                                  ball->Antenna1ID()));
        }
    }
    // The scripted ball without jitter.
    RqelCalculatedPosition BallAt(int32_t aTime) const {
        const BallLeg* leg = &legs.front();
        for (const BallLeg& next : legs) {
            if (next.Start <= aTime) {
                leg = &next;
            }
        }
        const double seconds = (aTime - leg->Start) / 1000.0;
        RqelCalculatedPosition p;
        p.XinM = std::lround((leg->X + leg->VX * seconds) * 1000) / 1000.0;
        p.YinM = std::lround((leg->Y + leg->VY * seconds) * 1000) / 1000.0;
        return p;
    }

    static RqelLPMSample Sample(double aX, double aY, uint16_t anAntenna) {
        return PositionSample(static_cast<int32_t>(std::lround(aX * 1000)),
                              static_cast<int32_t>(std::lround(aY * 1000)), anAntenna);
    }
    static QString Num(double aValue) { return QString::number(aValue, 'f', 2); }

    // The events of the dataset in list order (imported ones left out), near-ball events only when
    // asked, as "kind label start-end athlete>target (x,y)[>(ex,ey)] team/exercise/part".
    QStringList Events(bool aNearBall = false) const {
        QStringList texts;
        for (int32_t i = 0; i < dataset.EventCount(); ++i) {
            const TqelEvent& e = *dataset.GetEvent(i);
            // Imported match events are the input of a run, never its output.
            if ((e.EventKind() == evkNearball && !aNearBall) || e.Source() == 10) {
                continue;
            }
            QString text = QStringLiteral("%1 %2 %3-%4 %5>%6 (%7,%8)")
                               .arg(int(e.EventKind()))
                               .arg(e.Labels().join(QLatin1Char('|')))
                               .arg(e.TimeStart())
                               .arg(e.TimeEnd())
                               .arg(e.AthleteID())
                               .arg(e.TargetID())
                               .arg(Num(e.XinM()), Num(e.YinM()));
            if (e.EventKind() == evkPass || e.EventKind() == evkRunningWithball) {
                text += QStringLiteral(">(%1,%2)").arg(Num(e.EndXinM()), Num(e.EndYinM()));
            }
            text += QStringLiteral(" %1/%2/%3").arg(e.TeamID()).arg(e.ExerciseID()).arg(e.PartID());
            EXPECT_EQ(e.Source(), 1) << text.toStdString();
            texts << text;
        }
        return texts;
    }
    // Only the events of these kinds.
    QStringList EventsOf(std::initializer_list<TqelEventKind> aKinds) const {
        QStringList texts;
        for (const QString& text : Events(true)) {
            const int kind = text.section(QLatin1Char(' '), 0, 0).toInt();
            if (std::find(aKinds.begin(), aKinds.end(), kind) != aKinds.end()) {
                texts << text;
            }
        }
        return texts;
    }
    // The game's pass records as "start-end sender>receiver (x,y)>(x,y) team".
    QStringList Passes() const {
        QStringList texts;
        for (int32_t i = 0; i < game->PassCount(); ++i) {
            const TqelPasses& p = *game->PassByIndex(i);
            texts << QStringLiteral("%1-%2 %3>%4 (%5,%6)>(%7,%8) %9")
                         .arg(p.TimeBeginInMS())
                         .arg(p.TimeEndInMS())
                         .arg(p.TPidSend())
                         .arg(p.TPidReceived())
                         .arg(Num(p.PositionStart().XinM), Num(p.PositionStart().YinM),
                              Num(p.PositionEnd().XinM), Num(p.PositionEnd().YinM))
                         .arg(p.TeamIdPossession());
        }
        return texts;
    }
    // The ball-state ballSlots with a holder or a team as "first-last holder/team" runs.
    QStringList Slots() const {
        const std::vector<RqelBallData> ballSlots = dataset.CopyBallData().Slots;
        QStringList runs;
        size_t i = 0;
        while (i < ballSlots.size()) {
            const RqelBallData value = ballSlots[i];
            size_t last = i;
            while (last + 1 < ballSlots.size() &&
                   ballSlots[last + 1].TransponderID == value.TransponderID &&
                   ballSlots[last + 1].TeamID == value.TeamID) {
                ++last;
            }
            if (value.TransponderID != 0 || value.TeamID != 0) {
                runs << QStringLiteral("%1-%2 %3/%4")
                            .arg(i)
                            .arg(last)
                            .arg(value.TransponderID)
                            .arg(value.TeamID);
            }
            i = last + 1;
        }
        return runs;
    }

    const int32_t FGameEnd;
    TqelDataset dataset;
    TqelGame* game = nullptr;
    TqelGroup* home = nullptr;
    TqelGroup* away = nullptr;
    TqelTransponderData* ball = nullptr;
    std::vector<BallLeg> legs;
    FakeDialogs dialogs;
    ScopedDialogs installed{dialogs};
};

}  // namespace qel::test
