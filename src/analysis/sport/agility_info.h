#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/position_records.h"

class TqelAgilityCalc;
class TqelAgilityTest;
class TqelCalculation;
class TqeldbAgilityDef;

// The agility calculations of one athlete's calculation, one per course, and what the other
// analyses ask of the courses: the lines between start and finish (an equestrian round's
// obstacles) and the run in progress.
//
// Threads: as the calculation's analysis objects, under its ResultLock().
class TqelAgilityInfo {
public:
    explicit TqelAgilityInfo(TqelCalculation& aCalculation, bool aCanAccessDatabase = false);
    ~TqelAgilityInfo();
    TqelAgilityInfo(const TqelAgilityInfo&) = delete;
    TqelAgilityInfo& operator=(const TqelAgilityInfo&) = delete;

    // A new calculation for the course, appended; it takes CanAccessDatabase.
    TqelAgilityCalc* Add(int32_t anAgilityID, TqeldbAgilityDef* anAgilityDef);
    int32_t Count() const { return static_cast<int32_t>(FAgilityCalcs.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. Count - 1.
    TqelAgilityCalc* GetItem(int32_t anIndex) const;
    // Frees aValue after it left the calculation's list; nothing when it is not held here.
    void Delete(TqelAgilityCalc* aValue);
    // Frees every calculation, the last first, each after it left the calculation's list.
    void Clear();
    bool CanAccessDatabase() const { return FCanAccessDatabase; }
    // Passed on to every calculation.
    void setCanAccessDatabase(bool aValue);
    TqelCalculation& Calculation() const { return *FCalculation; }

    // Whether the move from aPos1 to aPos2 crosses an intermediate line of a course in its
    // direction: the first such line, in course order, fills aCrossingPoint with the line's
    // index in SpikeLow.
    bool CrossedLine(const RqelCalculatedPosition& aPos1, const RqelCalculatedPosition& aPos2,
                     RqelCalculatedPosition& aCrossingPoint) const;
    // The distance (m) of aPos from the nearest intermediate line of any course, as a segment;
    // -1 off the field or without such a line.
    double DistanceToCrossing(const RqelCalculatedPosition& aPos) const;
    // The first running run of the last calculation that has one; null when none runs.
    TqelAgilityTest* CurrentTest() const;

private:
    TqelCalculation* FCalculation;
    std::vector<std::unique_ptr<TqelAgilityCalc>> FAgilityCalcs;
    bool FCanAccessDatabase = false;
};
