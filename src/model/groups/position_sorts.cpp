#include "model/groups/position_sorts.h"

#include <cmath>
#include <utility>

namespace {

// Only neighbours that are out of order swap, as in an exchange sort whose pass restarts from the
// front after every swap; each entry sinks into place at once instead, which ends in the same
// order (equal entries never pass each other) without the restarts.
template <class Array, class OutOfOrder>
void RestartingExchangeSort(Array& anArray, OutOfOrder&& anOutOfOrder) {
    const qsizetype count = anArray.size();
    for (qsizetype i = 1; i < count; ++i) {
        for (qsizetype j = i; j > 0 && anOutOfOrder(anArray[j - 1], anArray[j]); --j) {
            std::swap(anArray[j - 1], anArray[j]);
        }
    }
}

template <class Key>
void SortPositionsBy(TqelCalculatedPositionArray& anArray, bool aDescending, Key&& aKey) {
    RestartingExchangeSort(
        anArray, [&](const RqelCalculatedPosition& aFirst, const RqelCalculatedPosition& aSecond) {
            return aDescending ? aKey(aFirst) < aKey(aSecond) : aKey(aFirst) > aKey(aSecond);
        });
}

// Hoare's quicksort on the middle element, ascending on Angle. Written out so that equal keys
// come out in the same order on every platform. The smaller part recurses, so the depth stays
// logarithmic.
void QuickSortOnAngle(TqelCalculatedPositionArray& anArray, qsizetype aLow, qsizetype aHigh) {
    while (aLow < aHigh) {
        qsizetype i = aLow;
        qsizetype j = aHigh;
        const double pivot = anArray[aLow + (aHigh - aLow) / 2].Angle;
        do {
            while (anArray[i].Angle < pivot) {
                ++i;
            }
            while (anArray[j].Angle > pivot) {
                --j;
            }
            if (i <= j) {
                std::swap(anArray[i], anArray[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - aLow < aHigh - i) {
            QuickSortOnAngle(anArray, aLow, j);
            aLow = i;
        } else {
            QuickSortOnAngle(anArray, i, aHigh);
            aHigh = j;
        }
    }
}

// The lowest point, of equal lowest the one with the largest X; -1 when no coordinate compares
// (not a number).
qsizetype HullPivotIndex(const TqelCalculatedPositionArray& anArray) {
    double bestY = 999999.0;
    double bestX = -999999.0;
    qsizetype result = -1;
    for (qsizetype i = 0; i < anArray.size(); ++i) {
        const RqelCalculatedPosition& point = anArray[i];
        if (point.YinM < bestY || (point.YinM == bestY && point.XinM > bestX)) {
            bestY = point.YinM;
            bestX = point.XinM;
            result = i;
        }
    }
    return result;
}

}  // namespace

void SortPositionsOnX(TqelCalculatedPositionArray& anArray, bool aDescending) {
    SortPositionsBy(anArray, aDescending, [](const RqelCalculatedPosition& p) { return p.XinM; });
}

void SortPositionsOnY(TqelCalculatedPositionArray& anArray, bool aDescending) {
    SortPositionsBy(anArray, aDescending, [](const RqelCalculatedPosition& p) { return p.YinM; });
}

void SortPositionsOnKey(TqelCalculatedPositionArray& anArray, bool aDescending) {
    SortPositionsBy(anArray, aDescending,
                    [](const RqelCalculatedPosition& p) { return p.SpikeLow; });
}

void SortIntegers(QList<int32_t>& anArray) {
    RestartingExchangeSort(anArray,
                           [](int32_t aFirst, int32_t aSecond) { return aFirst > aSecond; });
}

bool ConvexHullOfPositions(TqelCalculatedPositionArray& anArray) {
    if (anArray.size() == 3) {
        return true;
    }
    if (anArray.size() < 3) {
        return false;
    }
    const qsizetype pivotIndex = HullPivotIndex(anArray);
    if (pivotIndex < 0) {
        return false;
    }
    const RqelCalculatedPosition pivot = anArray[pivotIndex];
    anArray[pivotIndex] = anArray.last();
    anArray.removeLast();

    // Every point lies on or above the pivot: ascending keys run counter-clockwise around it,
    // from +X through +Y to -X. A point on the pivot has no direction and gets 0.
    for (RqelCalculatedPosition& point : anArray) {
        const double length = std::hypot(pivot.YinM - point.YinM, pivot.XinM - point.XinM);
        point.Angle = length == 0 ? 0 : (pivot.XinM - point.XinM) / length;
    }
    QuickSortOnAngle(anArray, 0, anArray.size() - 1);

    // A point that makes no strict left turn is dropped and its predecessor tested again.
    qsizetype i = 1;
    do {
        if (i > 0) {
            const qsizetype last = anArray.size() - 1;
            const RqelCalculatedPosition& previous = anArray[i - 1];
            const RqelCalculatedPosition& current = anArray[i];
            const RqelCalculatedPosition& next = i == last ? pivot : anArray[i + 1];
            const double cross = (previous.XinM - current.XinM) * (next.YinM - current.YinM) -
                                 (next.XinM - current.XinM) * (previous.YinM - current.YinM);
            if (cross < 0) {
                ++i;
            } else {
                anArray.removeAt(i);
                --i;
            }
        } else {
            i = 1;
        }
    } while (i < anArray.size() - 1);
    anArray.append(pivot);
    return true;
}
