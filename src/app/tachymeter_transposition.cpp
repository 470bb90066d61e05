/*
 * Turns surveyed tachymeter coordinates into LPM coordinates. A transposition comes either from
 * the operator's own angle and shifts, turned about the origin, or from two orientation points.
 * For orientation points, the pivot is the first point's surveyed position, which is moved onto
 * its target, and the turn makes the surveyed line between the points take the target line's
 * bearing. ApplyTachymeterTransposition then applies the result to every surveyed point.
 */
#include "app/tachymeter_transposition.h"

#include <cmath>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/position_records.h"

namespace qel {

namespace {

// Measured and Target wrap only X and Y so that CalcBearing and Distance2D can work on them;
// heights are handled apart.
RqelCalculatedPosition Measured(const TachymeterOrientationPoint& aPoint) {
    RqelCalculatedPosition position;
    position.XinM = aPoint.X;
    position.YinM = aPoint.Y;
    return position;
}

RqelCalculatedPosition Target(const TachymeterOrientationPoint& aPoint) {
    RqelCalculatedPosition position;
    position.XinM = aPoint.TargetX;
    position.YinM = aPoint.TargetY;
    return position;
}

}  // namespace

TachymeterTransposition ManualTachymeterTransposition(double aDegrees, double aTX, double aTY,
                                                      double aTZ) {
    TachymeterTransposition t;
    // Degrees to radians: 90 gives about 1.5708; the pivot stays at the origin.
    t.Angle = aDegrees * std::numbers::pi / 180;
    t.TX = aTX;
    t.TY = aTY;
    t.TZ = aTZ;
    return t;
}

bool IsIdentityOrientation(const TachymeterOrientationPoint& aFirst,
                           const TachymeterOrientationPoint& aSecond) {
    return (aFirst.TargetX == 0 && aFirst.TargetY == 0) ||
           (aSecond.TargetX == 0 && aSecond.TargetY == 0);
}

TachymeterTransposition OrientationTachymeterTransposition(
    const TachymeterOrientationPoint& aFirst, const TachymeterOrientationPoint& aSecond,
    bool aIgnoreZ) {
    TachymeterTransposition t;
    t.PivotX = aFirst.X;
    t.PivotY = aFirst.Y;
    t.TX = aFirst.TargetX;
    t.TY = aFirst.TargetY;
    // The turn is the bearing of the target line minus that of the surveyed line, so turning the
    // surveyed line by it gives the target bearing.
    t.Angle = CalcBearing(Target(aFirst), Target(aSecond)) -
              CalcBearing(Measured(aFirst), Measured(aSecond));
    // The mean of both height differences: differences of 1.0 m and 1.2 m give TZ = 1.1 m.
    t.TZ = aIgnoreZ ? 0 : ((aFirst.TargetZ - aFirst.Z) + (aSecond.TargetZ - aSecond.Z)) / 2;
    return t;
}

double OrientationDistanceDifference(const TachymeterOrientationPoint& aFirst,
                                     const TachymeterOrientationPoint& aSecond) {
    return std::abs(Distance2D(Target(aFirst), Target(aSecond)) -
                    Distance2D(Measured(aFirst), Measured(aSecond)));
}

void ApplyTachymeterTransposition(const TachymeterTransposition& aTransposition,
                                  TachymeterPoints& aPoints) {
    for (TachymeterPoint& point : aPoints) {
        // A point with no surveyed X keeps its LPM values from the old ini file untouched.
        if (!point.X) {
            continue;
        }
        RqelCalculatedPosition p;
        p.XinM = *point.X - aTransposition.PivotX;
        // Shift to the pivot, turn, then move the pivot onto (TX, TY); a missing Y or Z reads 0.
        p.YinM = point.Y.value_or(0) - aTransposition.PivotY;
        p.RotateRAD(aTransposition.Angle);
        point.XP = p.XinM + aTransposition.TX;
        point.YP = p.YinM + aTransposition.TY;
        point.ZP = point.Z.value_or(0) + aTransposition.TZ;
    }
}

}  // namespace qel
