#pragma once

#include <cstdint>

#include "database/agility/agility_runs.h"
#include "foundation/position_records.h"

class TqelAgilityCalc;

namespace qel {
class CalculationContext;
class ICrossingLine;
}  // namespace qel

enum TqelAgilityState : uint8_t { agsNone, agsRunning, agsFinished, agsInvalid, agsLineCrossed };

// One athlete's run through an agility course, line by line: the values of the section since
// the last line, each crossing with its split values, and the run's totals. A run reports
// agsLineCrossed for the step in which it crosses an intermediate line while its own state stays
// agsRunning; it ends agsFinished or agsInvalid.
//
// Threads: as its agility calculation (TqelAgilityCalc), whose calculation's ResultLock() guards
// it. The field's line objects are not owned; the definition outlives the run.
class TqelAgilityTest : public TqeldbAgilityTest {
public:
    // A new run whose start line was crossed at aStartTimeInMS at aCrossingPoint; aDistanceM is
    // the part of the step beyond the start line, aLastPos the step's position.
    TqelAgilityTest(TqelAgilityCalc& anOwner, TqeldbAgilityDef* anAgilityDef,
                    int32_t aStartTimeInMS, const RqelCalculatedPosition& aLastPos,
                    const RqelCalculatedPosition& aCrossingPoint, double aDistanceM, double aSpeed,
                    double anAcceleration);
    // A run to be read from a stream (agsNone).
    TqelAgilityTest(TqelAgilityCalc& anOwner, TqeldbAgilityDef* anAgilityDef);

    // One step at aTimeInMS of aTimeFrameInMS ms; distance in mm (not used: the run measures its
    // own moves), speed m/s, acceleration m/s². Returns the state the calculation acts on.
    TqelAgilityState ProcessTimeFrame(int32_t aTimeInMS, int32_t aTimeFrameInMS, bool aOnField,
                                      const RqelCalculatedPosition& aPos, double aDistanceInMM,
                                      double aSpeed, double aFifaSpeed, double anAcceleration,
                                      double aHeartbeat);
    // Distance of aPos (m) from the line ahead: through the start point of the line just crossed
    // (up to kLastLineHoldMS after the crossing) or of the next line, and the next line's end
    // point; -1 without a next line.
    double DistanceToCrossing(const RqelCalculatedPosition& aPos, int32_t aTimeStamp) const;

    TqelAgilityState State() const { return FAgilityState; }
    void setState(TqelAgilityState aValue) { FAgilityState = aValue; }
    TqelAgilityCalc* Owner() const { return FOwner; }
    // Index in the definition of the line to cross next.
    int32_t NextLineIndex() const { return FNextLineIndex; }
    const RqelCalculatedPosition& StartCrossingPoint() const { return FStartCrossingPoint; }

    static constexpr int32_t kLastLineHoldMS = 1110;

private:
    qel::CalculationContext& Context() const;
    // The field's object of definition line anIndex and its direction; null beyond the lines.
    qel::ICrossingLine* LineObject(int32_t anIndex, uint8_t& aDirection) const;
    // Rules that end a running run before its move is measured.
    void CheckInvalidation(int32_t aTimeInMS, const RqelCalculatedPosition& aPos);
    void CrossNextLine(int32_t aTimeInMS, int32_t aTimeFrameInMS, double aFraction, double aMoveM,
                       double aSpeed, double anAcceleration, TqelAgilityState& aResult);

    TqelAgilityCalc* FOwner;
    qel::ICrossingLine* FStartLine = nullptr;
    uint8_t FStartDirection = 0;
    RqelCalculatedPosition FLastPos;
    RqelCalculatedPosition FStartCrossingPoint;
    bool FLastOnField = false;
    int32_t FLastCrossedInMS = 0;
    qel::ICrossingLine* FLastLine = nullptr;
    int32_t FNextLineIndex = 0;
    qel::ICrossingLine* FNextLine = nullptr;
    uint8_t FNextDirection = 0;
    double FSectionDistanceM = 0;
    double FSectionMaxSpeed = 0;
    double FSectionMaxAccel = 0;
    double FSectionMaxDecel = 0;
    TqelAgilityState FAgilityState = agsNone;
};
