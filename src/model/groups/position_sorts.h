#pragma once

#include <QList>
#include <cstdint>

#include "foundation/position_records.h"

// Sorts of a team's positions and its convex hull. The arrays hold one team (a few dozen
// entries): the sorts swap only neighbours that are out of order, which keeps equal entries in
// their order. Nothing is allocated.

void SortPositionsOnX(TqelCalculatedPositionArray& anArray, bool aDescending);
void SortPositionsOnY(TqelCalculatedPositionArray& anArray, bool aDescending);
// On the integer in SpikeLow, used as a key.
void SortPositionsOnKey(TqelCalculatedPositionArray& anArray, bool aDescending);
void SortIntegers(QList<int32_t>& anArray);

// Turns the points into their convex hull, counter-clockwise from the point after the pivot
// (lowest Y, of those the largest X), the pivot last. Three points stay as they are and answer
// true; fewer answer false. The key of the sort is written into Angle. Duplicate and collinear
// points are dropped; the last point of the sort is kept untested.
bool ConvexHullOfPositions(TqelCalculatedPositionArray& anArray);
