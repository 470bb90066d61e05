// The numbered values of a group.

#include <QStringList>
#include <algorithm>

#include "foundation/settings/dynamic_values.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dynamic_time_values.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"

namespace {

// Above this a group's speed in m/s is a fault of the data, shown as no value.
constexpr double kGroupSpeedLimit = 100;

// The pass options of the player with the ball, as the ids joined with colons; the ids are
// bounded by the transponder count as the clients number them.
QString PassOptionsText(TqelDataset& aDataset, int32_t aTimestamp) {
    TqelTransponderData* holder = aDataset.PlayerWithBall(aTimestamp);
    if (!holder) {
        return QStringLiteral("");
    }
    TqelTransponderSet options;
    holder->calcPassOptions(aTimestamp, options);
    QStringList ids;
    const int32_t last = std::min(aDataset.TransponderCount() - 1, qel::TransponderSetCapacity - 1);
    for (int32_t i = 0; i <= last; ++i) {
        if (options.contains(i)) {
            ids << QString::number(i);
        }
    }
    return ids.join(QLatin1Char(':'));
}

// The description of the marker of the greatest time strictly before the time, the first listed
// of equal times; empty text when none. Every marker is visited: a moved marker may have left the
// list out of time order. Under the model lock.
QString LatestMarkerText(const TqelDataset& aDataset, int32_t aTimestamp) {
    const TqelMarker* latest = nullptr;
    for (int32_t i = 0; i < aDataset.MarkerCount(); ++i) {
        const TqelMarker* marker = aDataset.getMarker(i);
        if (marker->TimeposInMS() < aTimestamp &&
            (!latest || marker->TimeposInMS() > latest->TimeposInMS())) {
            latest = marker;
        }
    }
    return latest ? latest->Description() : QStringLiteral("");
}

}  // namespace

QVariant TqelGroup::calcDynamicValue(const TqelDynaValueDef& aValueDef, int32_t aUnit,
                                     int32_t aTimestamp, int32_t aRangeStart, int32_t aRangeEnd,
                                     int32_t) {
    QVariant result;
    // Values 1 to 4 need no group; the others read the members, games and markers.
    qel::ModelLockGuard lock(FDataSet);
    switch (aValueDef.Type()) {
        case 1:
        case 2:
        case 3:
        case 4:
            result = qel::DynaTimeValue(FDataSet, aValueDef.Type(), aTimestamp, aRangeStart);
            break;
        case 10:
            result = QVariant(calcPosition(aTimestamp, grpTeam).XinM);
            break;
        case 11:
            result = QVariant(calcPosition(aTimestamp, grpTeam).YinM);
            break;
        case 25:
            if (FDataSet) {
                result = QVariant(LatestMarkerText(*FDataSet, aTimestamp));
            }
            break;
        case 30:
            if (FDataSet) {
                const int32_t interval = FDataSet->SpeedFrameInterval();
                const double speed = FDataSet->Recording()
                                         ? indexCentroidSpeed(aTimestamp, interval, true)
                                         : calcSpeed(aTimestamp, interval);
                if (speed <= kGroupSpeedLimit) {
                    result = QVariant(speed);
                }
            }
            break;
        case 40:
            if (FDataSet) {
                double distance = 0.0;
                for (int32_t id = 0; id < qel::TransponderSetCapacity; ++id) {
                    if (!FMembers.contains(id)) {
                        continue;
                    }
                    if (TqelTransponderData* transponder = FDataSet->GetTransponderByTP(id)) {
                        distance += transponder->calcDistance(aRangeStart, aRangeEnd);
                    }
                }
                result = QVariant(distance);
            }
            break;
        case 90:
            result = QVariant(FName);
            break;
        case 95:
            result = QVariant(calcGroupArea(aTimestamp));
            break;
        case 96:
            result = QVariant(calcPerimeter(aTimestamp));
            break;
        case 97:
            result = QVariant(calcCentroid(aTimestamp).XinM);
            break;
        case 98:
            result = QVariant(calcCentroid(aTimestamp).YinM);
            break;
        case 99:
            result = QVariant(calcAverageDistanceFromCenterInM(aTimestamp));
            break;
        case 100:
            result = QVariant(calcLengthPerWidthRatio(aTimestamp));
            break;
        case 101:
            result = QVariant(calcGroupLength(aTimestamp));
            break;
        case 102:
            result = QVariant(calcGroupWidth(aTimestamp));
            break;
        case 120:
            if (FDataSet) {
                if (const TqelTransponderData* holder = FDataSet->PlayerWithBall(aTimestamp)) {
                    result = QVariant(holder->TPid());
                }
            }
            break;
        case 121:
            if (FDataSet) {
                result = QVariant(PassOptionsText(*FDataSet, aTimestamp));
            }
            break;
        case 124:
            if (FDataSet) {
                result = QVariant(FDataSet->BallPossTeamExtern(aTimestamp) == FID);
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
