// In a match: the teammates the player with the ball can pass to without an opponent reaching the
// ball first, and the opponent closest to a player. Plane geometry on calculated positions in m.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

constexpr int32_t kPassKeeperRole = 2;
constexpr int32_t kPassLookBackInMS = 1000;
// Closer teammates are no pass.
constexpr double kPassMinDistanceInM = 1.0;
// Beyond this distance a running passer does not play back.
constexpr double kPassBackDistanceInM = 5.0;
constexpr double kPassBackAngleDeg = 60.0;
// An opponent this close to a receiver in the penalty area closes the pass.
constexpr double kPenaltyAreaCoverInM = 2.0;
constexpr double kPenaltyAreaMarginInM = 2.5;
// Running lines whose slopes differ less are parallel to the pass.
constexpr double kParallelSlopes = 0.01;

using PassPoint = RqelCalculatedPosition;

PassPoint PassPointAt(double aX, double aY) {
    PassPoint point;
    point.XinM = aX;
    point.YinM = aY;
    return point;
}

// Slope of the line through a and b; 0 for a vertical line, as the pass model takes it.
double PassSlope(const PassPoint& a, const PassPoint& b) {
    return b.XinM == a.XinM ? 0.0 : LineSlope(a, b);
}

// The pass from P to Q: its line y = Slope * x + Intercept and the perpendicular's slope.
struct PassLine {
    PassPoint P;
    PassPoint Q;
    PassPoint Middle;
    double Length;
    double Slope;
    double Intercept;
    double PerpendicularSlope;
};

PassLine MakePassLine(const PassPoint& aP, const PassPoint& aQ, double aLength) {
    PassLine line{aP, aQ, PassPointAt((aP.XinM + aQ.XinM) / 2, (aP.YinM + aQ.YinM) / 2), aLength, 0,
                  0,  0};
    line.Slope = PassSlope(aP, aQ);
    line.Intercept = aP.YinM - line.Slope * aP.XinM;
    line.PerpendicularSlope = line.Slope == 0 ? 0.0 : -1 / line.Slope;
    return line;
}

// Foot of the perpendicular from O on the pass line. The slopes give none for a pass parallel
// to an axis (both are 0); the geometric foot is taken there.
PassPoint FootPoint(const PassLine& aLine, const PassPoint& anO) {
    if (aLine.Q.XinM == aLine.P.XinM) {
        return PassPointAt(aLine.P.XinM, anO.YinM);
    }
    if (aLine.Q.YinM == aLine.P.YinM) {
        return PassPointAt(anO.XinM, aLine.P.YinM);
    }
    const double x = (anO.YinM - aLine.PerpendicularSlope * anO.XinM - aLine.Intercept) /
                     (aLine.Slope - aLine.PerpendicularSlope);
    return PassPointAt(x, aLine.Intercept + aLine.Slope * x);
}

bool StrictlyBetween(double aValue, double aBound1, double aBound2) {
    return std::min(aBound1, aBound2) < aValue && aValue < std::max(aBound1, aBound2);
}

struct PassSpeeds {
    double Ball;
    double Intercept;
    double CalcType;
    double AvrAthlete;
};

// An opponent of the pass, its position at the time asked once per call. Its speed and earlier
// position are read at the first receiver that needs them and kept for the others: each read
// takes the transponder's cache lock.
struct PassOpponent {
    TqelTransponderData* Transponder;
    PassPoint O;
    std::optional<double> Speed = std::nullopt;
    std::optional<PassPoint> Before = std::nullopt;

    double SpeedAt(int32_t aTimeStampInMS) {
        if (!Speed) {
            Speed = Transponder->calcSpeed(aTimeStampInMS, 0);
        }
        return *Speed;
    }
    const PassPoint& BeforeAt(int32_t aTimeStampInMS) {
        if (!Before) {
            Before = Transponder->calcPosition(aTimeStampInMS - kPassLookBackInMS);
        }
        return *Before;
    }
};

// Whether the opponent reaches the pass before the ball.
bool OpponentCloses(const PassLine& aLine, PassOpponent& anOpponent, int32_t aTimeStampInMS,
                    const PassSpeeds& aSpeeds) {
    const PassPoint& o = anOpponent.O;
    const PassPoint foot = FootPoint(aLine, o);
    if (!StrictlyBetween(foot.XinM, aLine.P.XinM, aLine.Q.XinM)) {
        return false;
    }
    const double ballWay = Distance2D(aLine.P, foot);
    const double opponentWay = Distance2D(o, foot);
    if (ballWay <= opponentWay) {
        return false;
    }
    const double ballTime = ballWay / aSpeeds.Ball;
    if (opponentWay / aSpeeds.Intercept < ballTime) {
        return true;
    }
    double speed = anOpponent.SpeedAt(aTimeStampInMS);
    if (speed < aSpeeds.CalcType) {
        return opponentWay / aSpeeds.AvrAthlete < ballTime;
    }
    // A running opponent: where its running line crosses the pass.
    speed = std::max(speed, aSpeeds.AvrAthlete);
    const PassPoint& o1 = anOpponent.BeforeAt(aTimeStampInMS);
    const double runSlope = PassSlope(o1, o);
    const double runIntercept = o1.YinM - runSlope * o1.XinM;
    if (std::abs(aLine.Slope - runSlope) <= kParallelSlopes) {
        return false;
    }
    const double crossX = (runIntercept - aLine.Intercept) / (aLine.Slope - runSlope);
    const PassPoint cross = PassPointAt(crossX, aLine.Intercept + aLine.Slope * crossX);
    if (Distance2D(cross, aLine.Middle) >= aLine.Length / 2 ||
        Distance2D(o1, cross) <= Distance2D(o, cross)) {
        return false;
    }
    return Distance2D(o, cross) / speed < Distance2D(cross, aLine.P) / aSpeeds.Ball;
}

// Whether Q lies in the penalty area the team attacks, by its stored direction.
bool InAttackedPenaltyArea(const TqelField& aField, TqelPlayDirection aDirection,
                           const PassPoint& aQ) {
    const RqelFieldPosition left = aField.LeftPenaltyArea();
    const RqelFieldPosition right = aField.RightPenaltyArea();
    if (!(right.YinMM / 1000.0 - kPenaltyAreaMarginInM < aQ.YinM &&
          aQ.YinM < left.YinMM / 1000.0 + kPenaltyAreaMarginInM)) {
        return false;
    }
    switch (aDirection) {
        case pldLeftToRight:
            return aQ.XinM > right.XinMM / 1000.0 - kPenaltyAreaMarginInM;
        case pldRightToLeft:
            return aQ.XinM < left.XinMM / 1000.0 + kPenaltyAreaMarginInM;
        default:
            return false;
    }
}

}  // namespace

bool TqelTransponderData::MatchContextAt(int32_t aTimeStampInMS, TqelGame*& aGame,
                                         TqelGroup*& anOwnTeam, TqelGroup*& anOpponent) const {
    if (!FDataSet) {
        return false;
    }
    // The group list changes only under the model lock, which the caller holds.
    for (int32_t g = 0; g < GroupCount(); ++g) {
        TqelGroup* group = getGroup(g);
        if (group->GroupType() != gtGame) {
            continue;
        }
        for (int32_t i = 0; i < FDataSet->GameCount(); ++i) {
            TqelGame* game = FDataSet->getGame(i);
            if (aTimeStampInMS < game->BeginTimeInMS() || game->EndTimeInMS() < aTimeStampInMS) {
                continue;
            }
            bool ownTeamPlays = false;
            TqelGroup* opponent = nullptr;
            for (int32_t t = 0; t < game->TeamCount(); ++t) {
                TqelGroup* team = game->GetTeam(t);
                if (team == group) {
                    ownTeamPlays = true;
                } else if (!opponent) {
                    opponent = team;
                }
            }
            if (ownTeamPlays) {
                // The first game taken decides, with or without another team.
                aGame = game;
                anOwnTeam = group;
                anOpponent = opponent;
                return opponent != nullptr;
            }
        }
    }
    return false;
}

int32_t TqelTransponderData::calcPassOptions(int32_t aTimeStampInMS, double aBallSpeed,
                                             double aInterceptSpeed, double aCalcTypeSpeed,
                                             double aAvrAthleteSpeed, double aPassBackSpeed,
                                             TqelTransponderSet& aTransponders,
                                             TqelGroup*& aTeamPossesion) {
    aTransponders.clear();
    if (!FDataSet) {
        return -1;
    }
    // Before any transponder lock.
    std::lock_guard lock(FDataSet->ModelLock());
    TqelGame* game = nullptr;
    TqelGroup* ownTeam = nullptr;
    TqelGroup* opponentTeam = nullptr;
    if (!MatchContextAt(aTimeStampInMS, game, ownTeam, opponentTeam)) {
        return -1;
    }
    const TqelField* field = FDataSet->Field();
    const PassSpeeds speeds{aBallSpeed, aInterceptSpeed, aCalcTypeSpeed, aAvrAthleteSpeed};
    const RqelCalculatedPosition passer = calcPosition(aTimeStampInMS);
    const RqelCalculatedPosition passerBefore = calcPosition(aTimeStampInMS - kPassLookBackInMS);
    const double passerSpeed = Distance2D(passer, passerBefore);
    const TqelTransponderSet offSide =
        FDataSet->CalcOffSide(aTimeStampInMS, this, game, ownTeam, opponentTeam, 0);

    // Per calling thread, so that a call allocates nothing once it has grown.
    thread_local std::vector<PassOpponent> opponents;
    opponents.clear();
    for (int32_t i = 0; i < opponentTeam->MemberCount(); ++i) {
        if (TqelTransponderData* transponder = opponentTeam->GetMember(i)->Transponder()) {
            opponents.push_back({transponder, transponder->calcPosition(aTimeStampInMS)});
        }
    }

    int32_t result = 0;
    for (int32_t i = 0; i < ownTeam->MemberCount(); ++i) {
        const TqelGroupMember* member = ownTeam->GetMember(i);
        const int32_t id = member->TransponderID();
        if (id == TPid() || member->Role() == kPassKeeperRole || offSide.contains(id)) {
            continue;
        }
        TqelTransponderData* mate = member->Transponder();
        if (!mate) {
            continue;
        }
        const RqelCalculatedPosition receiver = mate->calcPosition(aTimeStampInMS);
        if (!field || !field->isOnField(receiver)) {
            continue;
        }
        const double distance = Distance2D(passer, receiver);
        if (distance <= kPassMinDistanceInM) {
            continue;
        }
        // Both rays have a length here, so the angle cannot raise.
        if (distance > kPassBackDistanceInM && passerSpeed > aPassBackSpeed &&
            VertexAngleDeg(passer, passerBefore, receiver) < kPassBackAngleDeg) {
            continue;
        }
        const bool penaltyArea = InAttackedPenaltyArea(*field, ownTeam->PlayDirection(), receiver);
        const PassLine line = MakePassLine(passer, receiver, distance);
        const bool closed = std::any_of(opponents.begin(), opponents.end(), [&](PassOpponent& o) {
            return penaltyArea ? Distance2D(receiver, o.O) < kPenaltyAreaCoverInM
                               : OpponentCloses(line, o, aTimeStampInMS, speeds);
        });
        if (!closed) {
            ++result;
            aTransponders.include(id);
        }
    }
    aTeamPossesion = ownTeam;
    return result;
}

int32_t TqelTransponderData::calcPassOptions(int32_t aTimeStampInMS,
                                             TqelTransponderSet& aTransponders) {
    TqelGroup* team = nullptr;
    return calcPassOptions(aTimeStampInMS, aTransponders, team);
}

int32_t TqelTransponderData::calcPassOptions(int32_t aTimeStampInMS,
                                             TqelTransponderSet& aTransponders,
                                             TqelGroup*& aTeamPossesion) {
    return calcPassOptions(aTimeStampInMS, PassBallSpeed, PassInterceptSpeed, PassCalcTypeSpeed,
                           PassAvrAthleteSpeed, PassBackSpeed, aTransponders, aTeamPossesion);
}

RqelCalculatedPosition TqelTransponderData::calcDistanceClosestOpponent(int32_t aTimeStampInMS) {
    RqelCalculatedPosition result;
    result.Clear();
    if (!FDataSet) {
        return result;
    }
    std::lock_guard lock(FDataSet->ModelLock());
    TqelGame* game = nullptr;
    TqelGroup* ownTeam = nullptr;
    TqelGroup* opponentTeam = nullptr;
    if (!MatchContextAt(aTimeStampInMS, game, ownTeam, opponentTeam)) {
        return result;
    }
    const RqelCalculatedPosition own = calcPosition(aTimeStampInMS);
    bool found = false;
    // The first of the smallest keys in member order, as a stable sort on the key puts first.
    for (int32_t i = 0; i < opponentTeam->MemberCount(); ++i) {
        TqelTransponderData* transponder = opponentTeam->GetMember(i)->Transponder();
        if (!transponder) {
            continue;
        }
        RqelCalculatedPosition entry = transponder->calcPosition(aTimeStampInMS);
        if (!entry.OnField) {
            continue;
        }
        entry.SpikeLow = qel::RoundToInt32(Distance2D(own, entry) * 1000);
        if (!found || entry.SpikeLow < result.SpikeLow) {
            result = entry;
            found = true;
        }
    }
    return result;
}
