// The numbered values of a game.

#include "foundation/settings/dynamic_values.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dynamic_time_values.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"

namespace {

// The difference of a team value between the game's first two teams; null with fewer.
template <class Value>
QVariant TeamDifference(const TqelGame& aGame, Value&& aValue) {
    // Both teams are evaluated under one hold of the model lock.
    qel::ModelLockGuard lock(aGame.Dataset());
    if (aGame.TeamCount() < 2) {
        return QVariant();
    }
    // Team 0 minus team 1: centroid X of 12.5 m and 10.0 m gives 2.5, and swapping the teams would
    // flip the sign.
    return QVariant(aValue(*aGame.GetTeam(0)) - aValue(*aGame.GetTeam(1)));
}

}  // namespace

// Types not listed give a null result, which is returned as is; only a non-null value is converted
// to aUnit. The last two parameters are unused.
QVariant TqelGame::calcDynamicValue(const TqelDynaValueDef& aValueDef, int32_t aUnit,
                                    int32_t aTimestamp, int32_t aRangeStart, int32_t,
                                    int32_t) const {
    QVariant result;
    switch (aValueDef.Type()) {
        case 1:
        case 2:
        case 3:
        case 4:
            // The four types go to DynaTimeValue with the type passed on unchanged.
            result = qel::DynaTimeValue(FDataSet, aValueDef.Type(), aTimestamp, aRangeStart);
            break;
        case 110:
            result = TeamDifference(
                *this, [&](TqelGroup& aTeam) { return aTeam.calcCentroid(aTimestamp).XinM; });
            break;
        case 111:
            result = TeamDifference(
                *this, [&](TqelGroup& aTeam) { return aTeam.calcCentroid(aTimestamp).YinM; });
            break;
        case 112:
            result = TeamDifference(*this, [&](TqelGroup& aTeam) {
                return aTeam.calcAverageDistanceFromCenterInM(aTimestamp);
            });
            break;
        case 122:
            // 1 when PassByTime finds a pass at the timestamp, else 0.
            result = QVariant(PassByTime(aTimestamp) ? 1 : 0);
            break;
        case 123:
            // A ball id of 0 means no ball; it and an unknown transponder both leave the result
            // null.
            if (FDataSet && FBallID != 0) {
                if (TqelTransponderData* ball = FDataSet->GetTransponderByTP(FBallID)) {
                    result = QVariant(ball->calcAcceleration(aTimestamp));
                }
            }
            break;
        case 124:
            if (FDataSet) {
                // BallPossTeamExtern and BallAliveExtern come from the dataset, not from this
                // game's teams.
                result = QVariant(FDataSet->BallPossTeamExtern(aTimestamp));
            }
            break;
        case 125:
            if (FDataSet) {
                result = QVariant(FDataSet->BallAliveExtern(aTimestamp));
            }
            break;
        default:
            break;
    }
    return result.isNull() ? result : aValueDef.convertToUnit(result, aUnit);
}
