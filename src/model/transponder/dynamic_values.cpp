// The numbered values of a transponder: one reader per number, as graphs and exports ask them.

#include <QDateTime>
#include <QVariant>
#include <cmath>
#include <optional>

#include "foundation/settings/dynamic_values.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dynamic_time_values.h"
#include "model/field/field.h"
#include "model/field/track_geometry.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"

namespace {

// Pass-option sets hold TP ids up to this one.
constexpr int32_t kDynaPassSetLastTPid = 103;

// Horizontal distance only: Z is ignored, so (0,0) to (3,4) gives 5.
double DynaPlaneDistance(const RqelCalculatedPosition& aFrom, const RqelCalculatedPosition& aTo) {
    return std::sqrt((aTo.XinM - aFrom.XinM) * (aTo.XinM - aFrom.XinM) +
                     (aTo.YinM - aFrom.YinM) * (aTo.YinM - aFrom.YinM));
}

// A double that is null when 0: a missing heart rate must not be drawn as a zero.
QVariant DynaNonZero(double aValue) {
    return aValue == 0 ? QVariant() : QVariant(aValue);
}

// aValue in percent of aMaximum; no percentage of a maximum of 0.
QVariant DynaPercentOf(double aValue, double aMaximum) {
    // For example, 6 of a maximum of 8 gives 75.
    return aMaximum == 0 ? QVariant() : QVariant(aValue * 100 / aMaximum);
}

}  // namespace

// Dispatches on the value definition's type number. A case leaves result null when the value does
// not exist at t, for example when the position is off the field, there is no dataset, or no
// neighbour is found. Range values such as distances and counts run from aRangeStart to t.
// anArgument is a TP id for type 41, a group id for type 42, and is passed to calcMIPDistIndex for
// type 137. The fifth parameter is not used, and an unknown type gives null.
QVariant TqelTransponderData::calcDynamicValue(const TqelDynaValueDef& aValueDef, int32_t aUnit,
                                               int32_t aTimestamp, int32_t aRangeStart, int32_t,
                                               int32_t anArgument) {
    const int32_t t = aTimestamp;
    // Read once: heart-rate types 50 and 51 take indexed values while recording and computed ones
    // otherwise.
    const bool recording = FDataSet && FDataSet->Recording();
    QVariant result;
    switch (aValueDef.Type()) {
        case 1:
        case 2:
        case 3:
        case 4:
            // Types 1 to 4 are passed on to DynaTimeValue with their own type number.
            result = qel::DynaTimeValue(FDataSet, aValueDef.Type(), t, aRangeStart);
            break;
        case 10:
        case 11: {
            const RqelCalculatedPosition pos = calcPosition(t);
            // X and Y exist only on the field, unlike Z and angle (types 12 and 13), which are
            // returned for any position.
            if (pos.OnField) {
                result = QVariant(aValueDef.Type() == 10 ? pos.XinM : pos.YinM);
            }
            break;
        }
        case 12:
            result = QVariant(calcPosition(t).ZinM);
            break;
        case 13:
            result = QVariant(calcPosition(t).Angle);
            break;
        case 15:
            result = QVariant(calcDirection(t, 100));
            break;
        case 18:
            result = QVariant(calcLatitude(t));
            break;
        case 19:
            result = QVariant(calcLongitude(t));
            break;
        case 20:
            result = QVariant(calcTrackPositionInM(t));
            break;
        case 21: {
            const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
            // Without a field that has a track, the distance stays null.
            if (field && field->HasTrack()) {
                const RqelCalculatedPosition pos = calcPosition(t);
                result = QVariant(DistanceToTrackLine(*field, pos.XinM, pos.YinM));
            }
            break;
        }
        case 25: {
            // The latest marker strictly before t; among equal times the first listed.
            QString text;
            if (FDataSet) {
                qel::ModelLockGuard lock(FDataSet);
                // Starting at -1 lets a marker at time 0 count once t > 0. Markers at or after t
                // are skipped.
                int32_t bestTime = -1;
                for (int32_t i = 0; i < FDataSet->MarkerCount(); ++i) {
                    const TqelMarker* marker = FDataSet->getMarker(i);
                    if (marker->TimeposInMS() < t && marker->TimeposInMS() > bestTime) {
                        bestTime = marker->TimeposInMS();
                        text = marker->AsText();
                    }
                }
            }
            result = QVariant(text);
            break;
        }
        case 30:
            result = QVariant(indexSpeed(t));
            break;
        case 31:
            result = QVariant(indexAcceleration(t));
            break;
        case 32:
            // Percent of the athlete's top speed: 6 m/s against a maximum of 8 gives 75. A maximum
            // of 0 gives null.
            result = DynaPercentOf(calcSpeed(t, 0), FAthleteMaxSpeed.load());
            break;
        case 33:
            result = QVariant(calcTrackSpeed(t));
            break;
        case 34:
            result = QVariant(calcSpeed3D(t, 0));
            break;
        case 35:
            result = QVariant(calcEnergyConsumption(t));
            break;
        case 36:
            result = QVariant(calcFatigueTotal(t));
            break;
        case 37:
            result = QVariant(calcAcceleration(t));
            break;
        case 38:
            result = QVariant(calcSpeedFiltered(t));
            break;
        case 39:
            result = QVariant(calcSpeed(t, 0));
            break;
        case 40:
            result = QVariant(calcDistance(aRangeStart, t));
            break;
        case 41: {
            TqelTransponderData* other =
                FDataSet && anArgument >= 0 ? FDataSet->GetTransponderByTP(anArgument) : nullptr;
            if (other) {
                const RqelCalculatedPosition own = calcPosition(t);
                // Asking for the distance to itself reuses its own position, so it gives 0 when on
                // the field.
                const RqelCalculatedPosition theirs = other == this ? own : other->calcPosition(t);
                if (isOnField(own) && isOnField(theirs)) {
                    result = QVariant(DynaPlaneDistance(own, theirs));
                }
            }
            break;
        }
        case 42: {
            if (!FDataSet) {
                break;
            }
            // Its own position is computed before the model lock is taken. Only the group lookup
            // and the group's team centre (grpTeam) need the lock.
            const RqelCalculatedPosition own = calcPosition(t);
            if (!own.OnField) {
                break;
            }
            qel::ModelLockGuard lock(FDataSet);
            if (TqelGroup* group = FDataSet->getGroupByID(anArgument)) {
                const RqelCalculatedPosition centre = group->calcPosition(t, grpTeam);
                if (centre.OnField) {
                    // Null when the group id is unknown or the centre is off the field.
                    result = QVariant(DynaPlaneDistance(own, centre));
                }
            }
            break;
        }
        case 43:
            result = QVariant(calcDistanceRAW(aRangeStart, t));
            break;
        case 44:
            result = QVariant(calcSpeedRAW(t));
            break;
        case 50:
            // While recording, the indexed heart rate is used. Otherwise the computed rate follows
            // the dataset's spike setting. Either way, 0 becomes null.
            result =
                DynaNonZero(recording ? indexHeartbeat(t)
                                      : calcHeartbeat(t, FDataSet && FDataSet->ShowHBSpikes()));
            break;
        case 51: {
            // Outside recording this never shows spikes. A rate of 0 gives null rather than 0
            // percent, and 150 against a maximum of 200 gives 75.
            const double heartbeat = recording ? indexHeartbeat(t) : calcHeartbeat(t, false);
            if (heartbeat != 0) {
                result = DynaPercentOf(heartbeat, FAthleteMaxHeartbeat.load());
            }
            break;
        }
        case 52:
            result = QVariant(calcAcceleration2(t));
            break;
        case 53:
        case 54:
        case 55:
            // Types 53, 54 and 55 select axes 0, 1 and 2.
            result = QVariant(calcAccelerationAxis(t, aValueDef.Type() - 53));
            break;
        case 56:
            // Always shows spikes, whether or not the dataset is recording.
            result = DynaNonZero(calcHeartbeat(t, true));
            break;
        case 57:
            result = QVariant(calcImpact(t));
            break;
        case 58:
            result = QVariant(calcLowPassGrav(t));
            break;
        case 59:
            result = QVariant(calcNumberImpacts(aRangeStart, t));
            break;
        case 60:
            result = QVariant(calcFrequency(t));
            break;
        case 61:
            result = QVariant(calcBaseStationsUsed(t));
            break;
        case 62:
            result = QVariant(calcHeartbeatFreq(t));
            break;
        case 63:
            result = QVariant(calcBatteryVoltage(t));
            break;
        case 64:
            result = QVariant(calcBatteryStatus(t));
            break;
        case 65:
            result = QVariant(calcGallop(aRangeStart, t));
            break;
        case 66:
            result = QVariant(calcNumberGallops(aRangeStart, t));
            break;
        case 72:
        case 73: {
            // The nearest other player of the role, from the index positions.
            const TqelTransponderRole role =
                aValueDef.Type() == 72 ? rolePlayerHome : rolePlayerVisitor;
            const RqelCalculatedPosition own = IndexPosition(t);
            if (!FDataSet || !own.OnField) {
                break;
            }
            std::optional<double> nearest;
            const qel::TransponderList& transponders = FDataSet->Transponders();
            for (int32_t i = 0; i < transponders.Count(); ++i) {
                TqelTransponderData* other = transponders.At(i);
                // Skips itself even when it has the searched role, and skips transponders of any
                // other role.
                if (other == this || other->Role() != role) {
                    continue;
                }
                const RqelCalculatedPosition theirs = other->IndexPosition(t);
                if (theirs.OnField) {
                    const double distance = DynaPlaneDistance(own, theirs);
                    // The optional makes the first on-field distance the starting nearest. If no
                    // other player is on the field, the result stays null.
                    if (!nearest || distance < *nearest) {
                        nearest = distance;
                    }
                }
            }
            if (nearest) {
                result = QVariant(*nearest);
            }
            break;
        }
        case 80:
            result = QVariant(VestID());
            break;
        case 81:
            result = QVariant(AthleteName());
            break;
        case 82:
            result = QVariant(ShirtNumber());
            break;
        case 83:
            result = QVariant::fromValue(static_cast<qint8>(Role()));
            break;
        case 84:
            result = QVariant(AthleteMaxHeartbeat());
            break;
        case 85:
            result = QVariant(PlayerID());
            break;
        case 86: {
            // 1 only when this transponder is the dataset's player with the ball at t.
            const bool withBall = FDataSet && FDataSet->PlayerWithBall(t) == this;
            result = QVariant::fromValue(static_cast<qint8>(withBall ? 1 : 0));
            break;
        }
        case 87: {
            // A pass option of the player with the ball.
            bool option = false;
            TqelTransponderData* holder = FDataSet ? FDataSet->PlayerWithBall(t) : nullptr;
            // A transponder is never its own holder's pass option. TP ids above the set's range
            // are answered 0 without computing the options, and so is any time with no holder.
            if (holder && holder != this && TPid() <= kDynaPassSetLastTPid) {
                TqelTransponderSet options;
                holder->calcPassOptions(t, options);
                option = options.contains(TPid());
            }
            result = QVariant::fromValue(static_cast<quint8>(option ? 1 : 0));
            break;
        }
        case 88:
            result = QVariant(PlayerRole());
            break;
        case 89:
            result = QVariant(PlayerRegistrationID());
            break;
        case 90: {
            QString name;
            if (FDataSet) {
                // The team stays alive while the model lock is held.
                qel::ModelLockGuard lock(FDataSet);
                if (const TqelGroup* team = getCurrentTeam(t)) {
                    name = team->Name();
                }
            }
            result = QVariant(name);
            break;
        }
        case 91:
            // Uses the codes of GetTeamID: ball, referee, no team, and each team's player and
            // keeper.
            result = QVariant(GetTeamID(t));
            break;
        case 130:
            // Counts run from aRangeStart to t; the third argument is 0.
            result = QVariant(calcNumberActions(aRangeStart, t, 0));
            break;
        case 131:
            result = QVariant(calcSpeedIndex(aRangeStart, t));
            break;
        case 132:
            result = QVariant(calcNumberAccelerations(aRangeStart, t, 0));
            break;
        case 133:
            result = QVariant(calcNumberDecelerations(aRangeStart, t, 0));
            break;
        case 134:
            result = QVariant(calcAccelIndex(aRangeStart, t));
            break;
        case 135:
            result = QVariant(calcHeartIndex(aRangeStart, t));
            break;
        case 136:
            result = QVariant(calcDecelIndex(aRangeStart, t));
            break;
        case 137:
            result = QVariant(calcMIPDistIndex(t, anArgument));
            break;
        default:
            break;
    }
    // Only a non-null result is converted to aUnit; a null one is returned as it is.
    return result.isNull() ? result : aValueDef.convertToUnit(result, aUnit);
}
