// The team shape of a group: where its members stand at one time, its lines, centre, extents,
// hull and speeds.

#include <algorithm>

#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "model/groups/position_sorts.h"
#include "model/transponder/transponder_data.h"

namespace {

// Empties the array without giving back its memory, and makes room for aCount entries: an
// array that already has the room allocates nothing.
void EmptyForShape(TqelCalculatedPositionArray& anArray, int32_t aCount) {
    // resize(0) keeps the capacity, so the arrays these methods reuse on each call
    // (FShapePositions and the callers' arrays) stop allocating once they have grown to the
    // group's size.
    anArray.resize(0);
    if (anArray.capacity() < aCount) {
        anArray.reserve(aCount);
    }
}

// The measure box's corners in m, left-top to the right of and below right-bottom, so that the
// first position on the field replaces both.
void SwappedMeasureBox(const TqelField* aField, RqelCalculatedPosition& aLeftTop,
                       RqelCalculatedPosition& aRightBottom) {
    // With a null field both corners keep the caller's values, and the min/max loops then start
    // from those.
    if (!aField) {
        return;
    }
    const RqelFieldPosition leftTop = aField->MeasureBoxLeftTop();
    const RqelFieldPosition rightBottom = aField->MeasureBoxRightBottom();
    aLeftTop.XinM = rightBottom.XinMM / 1000.0;
    aLeftTop.YinM = rightBottom.YinMM / 1000.0;
    aRightBottom.XinM = leftTop.XinMM / 1000.0;
    aRightBottom.YinM = leftTop.YinMM / 1000.0;
}

// The speed over a window of anInterval ms, in m/s.
double WindowSpeed(const RqelCalculatedPosition& aFrom, const RqelCalculatedPosition& aTo,
                   int32_t anInterval) {
    // 2 m covered in a 500 ms window gives 2 * 1000 / 500 = 4 m/s. The callers return 0 before
    // reaching this when the interval is 0 or less.
    return Distance2D(aFrom, aTo) * 1000 / anInterval;
}

// The tangent of 30 degrees: the lines the players of the uncovered area cover lean forward by
// that angle from the Y axis.
constexpr double kUncoveredAreaT = 0.577350269;

// A constructed point of the uncovered area: only X and Y carry meaning.
RqelCalculatedPosition UncoveredAreaCorner(double aX, double aY) {
    RqelCalculatedPosition corner;
    corner.Clear();
    corner.XinM = aX;
    corner.YinM = aY;
    return corner;
}

// One chain of the uncovered area from the deepest player aDeepest (aByY[aDeepestIndex]) away
// from it in Y: aSide +1 upwards through the players above it, -1 downwards through those below,
// aForward the sign of the attacking direction in X. Each player not ahead of the last one's
// line gets the meeting point of their two lines; when that point lies behind the last player
// in Y, the last player and its point are replaced (a step back of two output places, not
// before aChainStart + 2). The chain closes at the touchline aEdgeY and at the deepest player's
// X on it, and ends with the deepest player again.
void UncoveredAreaChain(const TqelCalculatedPositionArray& aByY, qsizetype aDeepestIndex,
                        const RqelCalculatedPosition& aDeepest, double aForward, double aSide,
                        double aEdgeY, qsizetype aChainStart,
                        TqelCalculatedPositionArray& anOutput) {
    const double T = kUncoveredAreaT;
    RqelCalculatedPosition p = aDeepest;
    const qsizetype step = aSide > 0 ? 1 : -1;
    for (qsizetype j = aDeepestIndex + step; j >= 0 && j < aByY.size(); j += step) {
        const RqelCalculatedPosition& q = aByY[j];
        // P's line runs x = p.x + aForward * aSide * (y - p.y) * T, so q is covered when its
        // forward offset from P is at least that line's offset at q's Y. With aForward 1, aSide 1
        // and P at (0, 0), Q at (2, 3) passes because 2 >= 3 * 0.577 = 1.73; Q at (-1, 5) does
        // not, because -1 < 2.89.
        if (aForward * (q.XinM - p.XinM) >= aSide * (q.YinM - p.YinM) * T) {
            continue;  // ahead of P's line: covered
        }
        const auto meetingY = [&] {
            // y1 is the Y at which P's line reaches q's X, found by solving the line for y (aSide
            // * aForward is its own inverse). The meeting Y lies halfway between y1 and q's Y. For
            // P (0, 0) and Q (-1, 5): y1 = -1 / 0.577 = -1.73, so m = (5 - 1.73) / 2 = 1.63.
            const double y1 = p.YinM + aSide * aForward * (q.XinM - p.XinM) / T;
            return (q.YinM + y1) / 2;
        };
        double m = meetingY();
        // The output ends in (player before P, its corner, P), so size - 3 is that earlier player,
        // and the last two entries are removed. The size check keeps this step inside the chain
        // and never removes the chain's starting entry. At most one step back is taken per q, and
        // m is recomputed against the new P.
        if (aSide * (p.YinM - m) > 0 && anOutput.size() > aChainStart + 2) {
            p = anOutput[anOutput.size() - 3];
            anOutput.resize(anOutput.size() - 2);
            m = meetingY();
        }
        // The corner lies on P's line at Y m. In the example x = 0 + 1 * 1 * 1.63 * 0.577 = 0.94,
        // so (0.94, 1.63) is appended before Q.
        anOutput.append(UncoveredAreaCorner(p.XinM + aForward * aSide * (m - p.YinM) * T, m));
        anOutput.append(q);
        p = q;
    }
    // If the last player has not reached the touchline, its line is carried on to aEdgeY. The
    // outline then runs along the touchline back to the deepest player's X and closes at the
    // deepest player, so each chain is a loop through the deepest.
    if (aSide * (p.YinM - aEdgeY) < 0) {
        anOutput.append(
            UncoveredAreaCorner(p.XinM + aForward * aSide * (aEdgeY - p.YinM) * T, aEdgeY));
    }
    anOutput.append(UncoveredAreaCorner(aDeepest.XinM, aEdgeY));
    anOutput.append(aDeepest);
}

}  // namespace

TqelTransponderData* TqelGroup::KeptTransponder(const TqelGroupMember& aMember,
                                                bool aExcludeKeeper) const {
    // Role 2 is dropped only when asked and only outside free groups (gtGroup). A member without a
    // transponder yields null, and every caller skips it.
    if (aExcludeKeeper && FGroupType != gtGroup && aMember.Role() == 2) {
        return nullptr;
    }
    return aMember.Transponder();
}

int32_t TqelGroup::GatherMemberPositions(int32_t aTimeStampInMS,
                                         TqelCalculatedPositionArray& aPositionArray,
                                         bool aExcludeKeeper, bool aFromIndex) {
    qel::ModelLockGuard lock(FDataSet);
    // There is room for every member, but only on-field positions are appended. The returned count
    // can therefore be smaller, and it is 0 when nobody is on the field.
    EmptyForShape(aPositionArray, MemberCount());
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = KeptTransponder(*member, aExcludeKeeper);
        if (!transponder) {
            continue;
        }
        // aFromIndex chooses the indexed position instead of the calculated one for the same time.
        const RqelCalculatedPosition position = aFromIndex
                                                    ? transponder->IndexPosition(aTimeStampInMS)
                                                    : transponder->calcPosition(aTimeStampInMS);
        if (position.OnField) {
            aPositionArray.append(position);
        }
    }
    return static_cast<int32_t>(aPositionArray.size());
}

int32_t TqelGroup::calcMemberPositions(int32_t aTimeStampInMS,
                                       TqelCalculatedPositionArray& aPositionArray,
                                       bool aExcludeKeeper) {
    // Calculated positions, not index positions, with the same role 2 rule as KeptTransponder.
    return GatherMemberPositions(aTimeStampInMS, aPositionArray, aExcludeKeeper, false);
}

// --- Group positions ---

RqelCalculatedPosition TqelGroup::GroupPosition(int32_t aTimeStampInMS,
                                                TqelVisualisationType aVisualisationType,
                                                bool aExcludeKeeper, bool aFromIndex) {
    qel::ModelLockGuard lock(FDataSet);
    // FShapePositions is a member scratch array that the shape methods reuse under the model lock;
    // the offside case sorts it in place.
    TqelCalculatedPositionArray& positions = FShapePositions;
    const int32_t count =
        GatherMemberPositions(aTimeStampInMS, positions, aExcludeKeeper, aFromIndex);
    RqelCalculatedPosition result;
    result.Clear();
    // With no member on the field, the cleared position is returned with OnField false.
    if (count == 0) {
        return result;
    }
    RqelCalculatedPosition mean;
    CenterOfPositions(positions, mean);
    result.OnField = true;
    switch (aVisualisationType) {
        case grpHorAvgLine:
            // Average lines fill only their own coordinate: this one sets Y, the vertical one sets
            // X, and the other coordinate stays as Clear left it.
            result.YinM = mean.YinM;
            break;
        case grpVerAvgLine:
            result.XinM = mean.XinM;
            break;
        case grpLeftLine:
        case grpRightLine: {
            const auto [smallest, largest] = std::minmax_element(
                positions.cbegin(), positions.cend(),
                [](const RqelCalculatedPosition& a, const RqelCalculatedPosition& b) {
                    return a.XinM < b.XinM;
                });
            result.XinM = aVisualisationType == grpLeftLine ? smallest->XinM : largest->XinM;
            break;
        }
        case grpOffSideLine:
            // The second player from the own goal; with one player the line stays at X 0.
            if (count >= 2) {
                // The play direction decides which end of the X order comes first. In
                // left-to-right play, X values 2, 10 and 30 put the line at 10.
                SortPositionsOnX(positions, CurrentPlayDirection(aTimeStampInMS) == pldRightToLeft);
                result.XinM = positions[1].XinM;
            }
            break;
        default:
            result.XinM = mean.XinM;
            result.YinM = mean.YinM;
            break;
    }
    return result;
}

RqelCalculatedPosition TqelGroup::calcPosition(int32_t aTimeStampInMS,
                                               TqelVisualisationType aVisualisationType) {
    // The offside line keeps role 2 members in the count, since the second player from the own
    // goal may be one of them; every other visualisation drops them.
    return GroupPosition(aTimeStampInMS, aVisualisationType, aVisualisationType != grpOffSideLine,
                         false);
}

RqelCalculatedPosition TqelGroup::IndexPosition(int32_t aTimeStampInMS,
                                                TqelVisualisationType aVisualisationType,
                                                bool anExcludeKeeper) {
    return GroupPosition(aTimeStampInMS, aVisualisationType, anExcludeKeeper, true);
}

// The mean X and Y, as the team's position.
RqelCalculatedPosition TqelGroup::calcCentroid(int32_t aTimeStampInMS) {
    return GroupPosition(aTimeStampInMS, grpTeam, true, false);
}

RqelCalculatedPosition TqelGroup::IndexCentroid(int32_t aTimeStampInMS) {
    return GroupPosition(aTimeStampInMS, grpTeam, true, true);
}

// --- Speeds ---

int32_t TqelGroup::LastMemberSampleTime() const {
    // The result is -1 when no member has a transponder, so any positive interval exceeds it and
    // both centroid speeds return 0.
    int32_t result = -1;
    for (const auto& member : FMemberList) {
        if (const TqelTransponderData* transponder = member->Transponder()) {
            result = std::max(result, transponder->getLastSampleTime());
        }
    }
    return result;
}

double TqelGroup::calcSpeed(int32_t aTimeStampInMS, int32_t anInterval) {
    // Over no time there is no speed (the dataset's speed frame may be 0).
    if (anInterval <= 0) {
        return 0;
    }
    qel::ModelLockGuard lock(FDataSet);
    const int32_t last = LastMemberSampleTime();
    // A recording shorter than the window leaves no room for it.
    if (anInterval > last) {
        return 0;
    }
    // The window is moved inside [0, last]; wide arithmetic for times near the limits.
    int64_t t1 = int64_t{aTimeStampInMS} - anInterval / 2;
    int64_t t2 = int64_t{aTimeStampInMS} + anInterval / 2;
    // With last at 10000 and an interval of 1000, a time of 200 turns [-300, 700] into [0, 1000],
    // and 9800 turns [9300, 10300] into [9000, 10000]. In each case the ends stay anInterval
    // apart.
    if (t1 < 0) {
        t1 = 0;
        t2 = anInterval;
    }
    if (t2 > last) {
        t1 = last - anInterval;
        t2 = last;
    }
    return WindowSpeed(calcPosition(static_cast<int32_t>(t1), grpTeam),
                       calcPosition(static_cast<int32_t>(t2), grpTeam), anInterval);
}

double TqelGroup::indexCentroidSpeed(int32_t aTimeStampInMS, int32_t anInterval,
                                     bool anExcludeKeeper) {
    if (anInterval <= 0 || !FDataSet) {
        return 0;
    }
    qel::ModelLockGuard lock(FDataSet);
    const int32_t last = LastMemberSampleTime();
    if (anInterval > last) {
        return 0;
    }
    // Both ends lie on the 100 ms grid. t1 is cut down to a multiple of 100 and clamped at 0, and
    // t2 lies step hundreds after it. A time of 5050 with 1000 gives t1 = 4550 / 100 * 100 = 4500
    // and t2 = 5500.
    const int64_t t1 = std::max<int64_t>((int64_t{aTimeStampInMS} - anInterval / 2) / 100 * 100, 0);
    const int64_t step = std::max(anInterval / 100, 1);
    // The last usable time leaves one second and the dataset's speed frame off the duration, also
    // on the grid. When that limit is before t1 there is no window.
    const int64_t limit =
        (int64_t{FDataSet->DurationInMS()} - 1000 - FDataSet->SpeedFrameInterval()) / 100 * 100;
    const int64_t t2 = std::min(t1 + step * 100, limit);
    if (t2 < t1) {
        return 0;
    }
    return WindowSpeed(IndexPosition(static_cast<int32_t>(t1), grpTeam, anExcludeKeeper),
                       IndexPosition(static_cast<int32_t>(t2), grpTeam, anExcludeKeeper),
                       anInterval);
}

double TqelGroup::calcAvgSpeed(int32_t aTimeStampInMS, bool aExcludeKeeper) {
    qel::ModelLockGuard lock(FDataSet);
    double sum = 0;
    int32_t count = 0;
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = KeptTransponder(*member, aExcludeKeeper);
        if (!transponder || !transponder->isOnField(aTimeStampInMS)) {
            continue;
        }
        bool valid = false;
        // valid reports whether the transponder gave a speed at this time; an invalid speed is
        // neither added nor counted.
        const double speed = transponder->calcSpeed(aTimeStampInMS, valid, 0);
        if (valid) {
            sum += speed;
            ++count;
        }
    }
    // A single valid speed is returned as it is and none gives 0, so the division only happens
    // from two speeds on.
    return count >= 2 ? sum / count : sum;
}

double TqelGroup::indexAvgSpeed(int32_t aTimeStampInMS, bool anExcludeKeeper) {
    qel::ModelLockGuard lock(FDataSet);
    double sum = 0;
    int32_t count = 0;
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = KeptTransponder(*member, anExcludeKeeper);
        // Presence on the field is judged by the index position, in line with the index speed
        // summed below.
        if (!transponder || !transponder->IndexPosition(aTimeStampInMS).OnField) {
            continue;
        }
        sum += transponder->indexSpeed(aTimeStampInMS);
        ++count;
    }
    return count > 0 ? sum / count : 0;
}

// --- Box, lines and hull ---

void TqelGroup::calcEnclosingBox(int32_t aTimeStampInMS, RqelCalculatedPosition& aLeftTop,
                                 RqelCalculatedPosition& aRightBottom, bool anExcludeKeeper) {
    qel::ModelLockGuard lock(FDataSet);
    // The corners start crossed, so with no on-field member they stay that way, with left-top X to
    // the right of right-bottom X. Left-top takes the largest Y and right-bottom the smallest.
    SwappedMeasureBox(FDataSet ? FDataSet->Field() : nullptr, aLeftTop, aRightBottom);
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = KeptTransponder(*member, anExcludeKeeper);
        if (!transponder) {
            continue;
        }
        const RqelCalculatedPosition position = transponder->IndexPosition(aTimeStampInMS);
        if (!position.OnField) {
            continue;
        }
        aLeftTop.XinM = std::min(aLeftTop.XinM, position.XinM);
        aRightBottom.XinM = std::max(aRightBottom.XinM, position.XinM);
        aLeftTop.YinM = std::max(aLeftTop.YinM, position.YinM);
        aRightBottom.YinM = std::min(aRightBottom.YinM, position.YinM);
    }
}

void TqelGroup::calcLinePositions(int32_t aTimeStampInMS,
                                  TqelCalculatedPositionArray& aPositionArray) {
    qel::ModelLockGuard lock(FDataSet);
    EmptyForShape(aPositionArray, MemberCount());
    RqelCalculatedPosition smallest;
    RqelCalculatedPosition largest;
    SwappedMeasureBox(FDataSet ? FDataSet->Field() : nullptr, smallest, largest);
    // Left-top holds the smallest X but the largest Y.
    std::swap(smallest.YinM, largest.YinM);
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = member->Transponder();
        if (!transponder) {
            continue;
        }
        const RqelCalculatedPosition position = transponder->calcPosition(aTimeStampInMS);
        if (!transponder->isOnField(position)) {
            continue;
        }
        aPositionArray.append(position);
        smallest.XinM = std::min(smallest.XinM, position.XinM);
        largest.XinM = std::max(largest.XinM, position.XinM);
        smallest.YinM = std::min(smallest.YinM, position.YinM);
        largest.YinM = std::max(largest.YinM, position.YinM);
    }
    // Players are ordered along the longer side of their box: on Y when the Y spread is at least
    // the X spread (a tie goes to Y), otherwise on X. X 10..40 with Y 20..30 sorts on X.
    if (largest.YinM - smallest.YinM >= largest.XinM - smallest.XinM) {
        SortPositionsOnY(aPositionArray, false);
    } else {
        SortPositionsOnX(aPositionArray, false);
    }
}

void TqelGroup::calcConvexHullPositions(int32_t aTimeStampInMS,
                                        TqelCalculatedPositionArray& aPositionArray,
                                        bool aExcludeKeeper) {
    qel::ModelLockGuard lock(FDataSet);
    EmptyForShape(aPositionArray, MemberCount());
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = member->Transponder();
        // The hull leaves role 2 out in every kind of group when asked.
        if ((aExcludeKeeper && member->Role() == 2) || !transponder) {
            continue;
        }
        const RqelCalculatedPosition position = transponder->IndexPosition(aTimeStampInMS);
        // With no field nothing is appended, and the hull is taken of an empty array.
        if (field && field->isOnField(position)) {
            aPositionArray.append(position);
        }
    }
    (void)ConvexHullOfPositions(aPositionArray);
}

double TqelGroup::calcConvexHullAreaInM2(int32_t aTimeStampInMS, bool aExcludeKeeper) {
    qel::ModelLockGuard lock(FDataSet);
    calcConvexHullPositions(aTimeStampInMS, FShapePositions, aExcludeKeeper);
    return PolygonArea(FShapePositions);
}

// --- Extents ---

void TqelGroup::IndexExtents(int32_t aTimeStampInMS, double& aLength, double& aWidth) {
    qel::ModelLockGuard lock(FDataSet);
    aLength = 0;
    aWidth = 0;
    // Fewer than two on-field members give 0 for both. Length is the X spread and width the Y
    // spread.
    if (IndexMemberPositions(aTimeStampInMS, FShapePositions, true) < 2) {
        return;
    }
    const auto byX = [](const RqelCalculatedPosition& a, const RqelCalculatedPosition& b) {
        return a.XinM < b.XinM;
    };
    const auto byY = [](const RqelCalculatedPosition& a, const RqelCalculatedPosition& b) {
        return a.YinM < b.YinM;
    };
    const auto [minX, maxX] =
        std::minmax_element(FShapePositions.cbegin(), FShapePositions.cend(), byX);
    const auto [minY, maxY] =
        std::minmax_element(FShapePositions.cbegin(), FShapePositions.cend(), byY);
    aLength = maxX->XinM - minX->XinM;
    aWidth = maxY->YinM - minY->YinM;
}

double TqelGroup::calcLengthPerWidthRatio(int32_t aTimeStampInMS) {
    qel::ModelLockGuard lock(FDataSet);
    // Fewer than two players give 0 instead of a ratio.
    if (calcMemberPositions(aTimeStampInMS, FShapePositions, true) < 2) {
        return 0;
    }
    double minX = FShapePositions[0].XinM;
    double maxX = minX;
    double minY = FShapePositions[0].YinM;
    double maxY = minY;
    for (const RqelCalculatedPosition& position : FShapePositions) {
        minX = std::min(minX, position.XinM);
        maxX = std::max(maxX, position.XinM);
        minY = std::min(minY, position.YinM);
        maxY = std::max(maxY, position.YinM);
    }
    const double width = maxY - minY;
    // X 10..40 with Y 20..35 gives 30 / 15 = 2; players who all share one Y give 0.
    return width > 0 ? (maxX - minX) / width : 0;
}

double TqelGroup::calcPerimeter(int32_t) {
    return 0;
}

double TqelGroup::calcAverageDistanceFromCenterInM(int32_t aTimeStampInMS,
                                                   RqelCalculatedPosition& aCenterPoint) {
    qel::ModelLockGuard lock(FDataSet);
    // Two players at (0, 0) and (6, 8) have the centre (3, 4), and each lies 5 m from it, so the
    // result is 10 / 2 = 5.
    const int32_t count = IndexMemberPositions(aTimeStampInMS, FShapePositions, true);
    CenterOfPositions(FShapePositions, aCenterPoint);
    double sum = 0;
    for (const RqelCalculatedPosition& position : FShapePositions) {
        sum += Distance2D(position, aCenterPoint);
    }
    // A single position lies on its own centre, so the undivided sum already is its average.
    return count >= 2 ? sum / count : sum;
}

double TqelGroup::calcAverageDistanceFromCenterInM(int32_t aTimeStampInMS) {
    RqelCalculatedPosition center;
    return calcAverageDistanceFromCenterInM(aTimeStampInMS, center);
}

// --- Uncovered area and defence counter ---

double TqelGroup::calcUncoveredArea(int32_t aTimeStampInMS,
                                    TqelCalculatedPositionArray& aPositionArray) {
    qel::ModelLockGuard lock(FDataSet);
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    if (!field) {
        return 0;
    }
    // The scratch array holds the field players and is sorted on Y below; aPositionArray receives
    // the outline.
    TqelCalculatedPositionArray& byY = FShapePositions;
    EmptyForShape(byY, MemberCount());
    for (const auto& member : FMemberList) {
        TqelTransponderData* transponder = member->Transponder();
        // The keeper stays out in every kind of group.
        if (member->Role() == 2 || !transponder) {
            continue;
        }
        const RqelCalculatedPosition position = transponder->IndexPosition(aTimeStampInMS);
        if (field->isOnField(position)) {
            byY.append(position);
        }
    }
    const qsizetype count = byY.size();
    // Fewer than three field players give 0 and leave aPositionArray as it was.
    if (count < 3) {
        return 0;
    }
    // With no direction the construction runs right to left.
    const double forward = CurrentPlayDirection(aTimeStampInMS) == pldLeftToRight ? 1 : -1;
    // The deepest player: the first in member order of the smallest X along the direction, as a
    // stable sort on X puts it first.
    RqelCalculatedPosition deepest = byY[0];
    for (const RqelCalculatedPosition& position : byY) {
        if (forward * position.XinM < forward * deepest.XinM) {
            deepest = position;
        }
    }
    SortPositionsOnY(byY, false);
    qsizetype deepestIndex = 0;
    while (deepestIndex < count && byY[deepestIndex].XinM != deepest.XinM &&
           byY[deepestIndex].YinM != deepest.YinM) {
        ++deepestIndex;
    }
    if (deepestIndex == count) {
        return 0;
    }
    // Touchline Ys in m from the field box: the upward chain ends at the left-top's Y and the
    // downward chain at the right-bottom's.
    const double top = field->FieldBoxLeftTop().YinMM / 1000.0;
    const double bottom = field->FieldBoxRightBottom().YinMM / 1000.0;
    // The room covers a corner and a player for each field player, the first deepest entry, and
    // each chain's closing entries.
    EmptyForShape(aPositionArray, static_cast<int32_t>(2 * count + 5));
    aPositionArray.append(deepest);
    UncoveredAreaChain(byY, deepestIndex, deepest, forward, 1, top, 0, aPositionArray);
    // The lower chain starts from the deepest entry that closed the upper chain, so its step back
    // cannot reach into the upper chain.
    const qsizetype lowerStart = aPositionArray.size() - 1;
    UncoveredAreaChain(byY, deepestIndex, deepest, forward, -1, bottom, lowerStart, aPositionArray);
    // The value returned is the number of outline points placed in aPositionArray.
    return static_cast<double>(aPositionArray.size());
}

int32_t TqelGroup::calcDefenseCounter(int32_t aTimeStampInMS,
                                      TqelCalculatedPositionArray& aPositionArray,
                                      int32_t aMaxNumberValues) {
    qel::ModelLockGuard lock(FDataSet);
    // Without a game or an opponent, or with no room for values, the array is emptied and the
    // counter is 0.
    TqelGroup* opponent = FGame ? FGame->GetOpponentTeam(this) : nullptr;
    if (!opponent || aMaxNumberValues <= 0) {
        EmptyForShape(aPositionArray, 0);
        return 0;
    }
    // Room for both teams. calcMemberPositions empties the array again but keeps this capacity, so
    // appending the opponents does not allocate.
    EmptyForShape(aPositionArray, MemberCount() + opponent->MemberCount());
    calcMemberPositions(aTimeStampInMS, aPositionArray, true);
    for (RqelCalculatedPosition& own : aPositionArray) {
        // SpikeLow marks the side (0 own, 1 opponent), and SpikeHigh later carries the running
        // balance.
        own.SpikeLow = 0;
    }
    opponent->calcMemberPositions(aTimeStampInMS, FShapePositions, true);
    // Each opponent entry is a copy, so the positions in FShapePositions keep their own SpikeLow.
    for (RqelCalculatedPosition other : std::as_const(FShapePositions)) {
        other.SpikeLow = 1;
        aPositionArray.append(other);
    }
    SortPositionsOnX(aPositionArray, CurrentPlayDirection(aTimeStampInMS) != pldLeftToRight);
    // Only the first aMaxNumberValues entries from the own goal are counted; the resize drops the
    // rest.
    const qsizetype limit = std::min<qsizetype>(aPositionArray.size(), aMaxNumberValues);
    // The balance of own players against opponents from the own goal on; the first entry and
    // the own players are kept, moved to the front in order.
    int32_t balance = -1;
    int32_t sum = 0;
    qsizetype kept = 0;
    // For the order own, opponent, opponent, own, the balance runs 0, -1, -2, -1 and the sum is
    // -4. The first own entry is kept with 0 and the last with -1. kept never passes i, so the
    // move to the front only overwrites entries already read.
    for (qsizetype i = 0; i < limit; ++i) {
        const bool own = aPositionArray[i].SpikeLow == 0;
        balance += own ? 1 : -1;
        if (kept == 0 || own) {
            aPositionArray[kept] = aPositionArray[i];
            aPositionArray[kept].SpikeHigh = balance;
            ++kept;
        }
        if (balance < 0) {
            sum += balance;
        }
    }
    aPositionArray.resize(kept);
    return sum;
}
