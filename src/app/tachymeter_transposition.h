#pragma once

#include <QString>

#include "app/tachymeter_survey.h"

// Surveyed coordinates to LPM coordinates: turn by Angle (radians) about the pivot, then move
// the pivot to (TX, TY) and add TZ to the height.
struct TachymeterTransposition {
    double Angle = 0;
    double PivotX = 0;
    double PivotY = 0;
    double TX = 0;
    double TY = 0;
    double TZ = 0;
};

// A point whose surveyed and LPM coordinates (the target) are both known, in metres.
struct TachymeterOrientationPoint {
    QString ID;
    double X = 0, Y = 0, Z = 0;
    double TargetX = 0, TargetY = 0, TargetZ = 0;
};

namespace qel {

// The operator's own values: turned about the origin.
TachymeterTransposition ManualTachymeterTransposition(double aDegrees, double aTX, double aTY,
                                                      double aTZ);
// A point whose target is (0, 0) has no known LPM position: nothing is transposed.
bool IsIdentityOrientation(const TachymeterOrientationPoint& aFirst,
                           const TachymeterOrientationPoint& aSecond);
// The turn and move that bring the first point onto its target and the line to the second
// onto its target's bearing; the height shift is the mean of both, or 0 with aIgnoreZ.
TachymeterTransposition OrientationTachymeterTransposition(
    const TachymeterOrientationPoint& aFirst, const TachymeterOrientationPoint& aSecond,
    bool aIgnoreZ);
// How far the target distance between the points differs from the surveyed one (m).
double OrientationDistanceDifference(const TachymeterOrientationPoint& aFirst,
                                     const TachymeterOrientationPoint& aSecond);
// Sets X', Y', Z' of every point that was surveyed.
void ApplyTachymeterTransposition(const TachymeterTransposition& aTransposition,
                                  TachymeterPoints& aPoints);

}  // namespace qel
