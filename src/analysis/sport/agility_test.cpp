/*
 * Follows one agility run line by line: each on-field step checks the rules that void a run, then
 * adds the move to the run and to the current section and, when the move crosses the next line in
 * its direction, closes the section as a crossing. A crossing of the last line sets the exit; the
 * run then finishes, turns invalid when shorter than the definition's minimum, or with
 * DetectDecelAfterFinish keeps tracking deceleration for kDecelPhaseMS. A null FNextLine marks a
 * run past its finish, and ProcessTimeFrame's result tells the owning calculation what happened
 * this step.
 */
#include "analysis/sport/agility_test.h"

#include <algorithm>

#include "analysis/framework/calculation_context.h"
#include "analysis/sport/agility_calc.h"
#include "foundation/geometry.h"
#include "platform/exception.h"
#include "platform/numbers.h"

namespace {

// Without a shortest duration of its own a run may cross its start line backwards this long
// after its start.
constexpr int32_t kDefaultStartGuardMS = 4000;
// With DetectDecelAfterFinish the run follows the deceleration this long after its exit.
constexpr int32_t kDecelPhaseMS = 1000;
// Equestrian rounds: the first obstacle line and every next one must come this soon.
constexpr int32_t kEquestrianFirstLineMS = 5000;
constexpr int32_t kEquestrianNextLineMS = 40000;

// m/s over a section; 0 for a section that took no time.
double AverageSpeed(double aDistanceM, int32_t aDurationInMS) {
    // E.g. 50 m in 8000 ms gives 6.25 m/s.
    return aDurationInMS == 0 ? 0.0 : aDistanceM / (aDurationInMS / 1000.0);
}

bool CrossesLine(qel::ICrossingLine* aLine, uint8_t aDirection, const RqelCalculatedPosition& aFrom,
                 const RqelCalculatedPosition& aTo, double& aFraction) {
    RqelCalculatedPosition crossing;
    // Only the fraction is wanted; the crossing point is dropped.
    return CrossesFieldLine(aLine, aDirection, aFrom, aTo, aFraction, crossing);
}

}  // namespace

TqelAgilityTest::TqelAgilityTest(TqelAgilityCalc& anOwner, TqeldbAgilityDef* anAgilityDef,
                                 int32_t aStartTimeInMS, const RqelCalculatedPosition& aLastPos,
                                 const RqelCalculatedPosition& aCrossingPoint, double aDistanceM,
                                 double aSpeed, double anAcceleration)
    : TqeldbAgilityTest(anAgilityDef, anOwner.Transponder()), FOwner(&anOwner) {
    // Later steps read the definition through AgilityDef() without a null test, so a run is never
    // built without one.
    qel::Assert(anAgilityDef != nullptr, QStringLiteral("An agility run needs its definition"));
    FAgilityState = agsRunning;
    setEntryInMS(aStartTimeInMS);
    FLastCrossedInMS = aStartTimeInMS;
    setDistanceM(aDistanceM);
    FSectionDistanceM = aDistanceM;
    setMaxSpeed(aSpeed);
    FSectionMaxSpeed = aSpeed;
    // The totals start from the step that crossed the start line: acceleration counts only when
    // positive, deceleration only when negative.
    setMaxAccel(std::max(anAcceleration, 0.0));
    FSectionMaxAccel = MaxAccel();
    FSectionMaxDecel = std::min(anAcceleration, 0.0);
    FStartCrossingPoint = aCrossingPoint;
    FLastPos = aLastPos;
    FLastOnField = true;
    FStartLine = LineObject(0, FStartDirection);
    FLastLine = FStartLine;
    FNextLineIndex = 1;
    FNextLine = LineObject(FNextLineIndex, FNextDirection);
}

// Leaves the running state unset; the owner's ReadFromStream fills the run from the stream and
// marks it finished.
TqelAgilityTest::TqelAgilityTest(TqelAgilityCalc& anOwner, TqeldbAgilityDef* anAgilityDef)
    : TqeldbAgilityTest(anAgilityDef, anOwner.Transponder()), FOwner(&anOwner) {}

qel::CalculationContext& TqelAgilityTest::Context() const {
    return FOwner->Context();
}

qel::ICrossingLine* TqelAgilityTest::LineObject(int32_t anIndex, uint8_t& aDirection) const {
    const TqeldbAgilityDef* definition = AgilityDef();
    // Null without a definition or for an index outside its lines; aDirection is then left as it
    // was.
    if (!definition || anIndex < 0 || anIndex >= static_cast<int32_t>(definition->Lines().size())) {
        return nullptr;
    }
    const TqeldbAgilityLine& line = *definition->Lines()[static_cast<size_t>(anIndex)];
    aDirection = static_cast<uint8_t>(line.CrossingDirection());
    // Null also when the field has no object of that name.
    return Context().FieldLine(line.LineName());
}

TqelAgilityState TqelAgilityTest::ProcessTimeFrame(int32_t aTimeInMS, int32_t aTimeFrameInMS,
                                                   bool aOnField,
                                                   const RqelCalculatedPosition& aPos,
                                                   double /*aDistanceInMM*/, double aSpeed,
                                                   double /*aFifaSpeed*/, double anAcceleration,
                                                   double /*aHeartbeat*/) {
    // The decel phase returns the state from before the step, so a run finishing there is reported
    // one step later.
    TqelAgilityState result = FAgilityState;
    // Off the field the run stands still; back on it, the first position only starts the next
    // move.
    if (!aOnField) {
        FLastOnField = false;
        return result;
    }
    // Without this reset the move back onto the field would be counted as distance and could cross
    // a line.
    if (!FLastOnField) {
        FLastOnField = true;
        FLastPos = aPos;
        return result;
    }
    if (!FNextLine && DurationInMS() > 0) {
        // After the finish, only with DetectDecelAfterFinish: the calculation sees the finish at
        // the step after the phase.
        if (int64_t{ExitInMS()} + kDecelPhaseMS < aTimeInMS) {
            FAgilityState = agsFinished;
        }
        setMaxDecel(std::min(MaxDecel(), anAcceleration));
        FLastPos = aPos;
        return result;
    }

    CheckInvalidation(aTimeInMS, aPos);
    result = FAgilityState;
    if (FAgilityState != agsRunning) {
        FLastPos = aPos;
        return result;
    }
    // The maxima take this step before the crossing test, so a crossing step also counts in the
    // section it closes.
    setMaxSpeed(std::max(MaxSpeed(), aSpeed));
    FSectionMaxSpeed = std::max(FSectionMaxSpeed, aSpeed);
    setMaxAccel(std::max(MaxAccel(), anAcceleration));
    FSectionMaxAccel = std::max(FSectionMaxAccel, anAcceleration);
    setMaxDecel(std::min(MaxDecel(), anAcceleration));
    FSectionMaxDecel = std::min(FSectionMaxDecel, anAcceleration);

    const double move = Distance2D(FLastPos, aPos);
    // The whole move is counted; CrossNextLine takes the part beyond the line back out of the
    // closed section.
    FSectionDistanceM += move;
    setDistanceM(DistanceM() + move);
    double fraction = 0;
    if (FNextLine && CrossesLine(FNextLine, FNextDirection, FLastPos, aPos, fraction)) {
        CrossNextLine(aTimeInMS, aTimeFrameInMS, fraction, move, aSpeed, anAcceleration, result);
    }
    FLastPos = aPos;
    return result;
}

void TqelAgilityTest::CheckInvalidation(int32_t aTimeInMS, const RqelCalculatedPosition& aPos) {
    const TqeldbAgilityDef& definition = *AgilityDef();
    const int64_t entry = EntryInMS();
    double fraction = 0;
    // A MinDurationInMS of 500 guards 500 ms; 0 falls back to 4000 ms, e.g. an entry at 10000 ms
    // is guarded until 14000 ms.
    const int32_t guard =
        definition.MinDurationInMS() != 0 ? definition.MinDurationInMS() : kDefaultStartGuardMS;
    if (aTimeInMS < entry + guard &&
        CrossesLine(FStartLine, FStartDirection, aPos, FLastPos, fraction)) {
        FAgilityState = agsInvalid;
    }
    if (FAgilityState == agsRunning && entry + definition.MaxDurationInMS() < aTimeInMS) {
        FAgilityState = agsInvalid;
    }
    // A shuttle's course leads back over its start line.
    if (FAgilityState == agsRunning && !definition.CanCrossStartDuringTest() &&
        FNextLine != FStartLine && FNextDirection != FStartDirection &&
        CrossesLine(FStartLine, FStartDirection, FLastPos, aPos, fraction)) {
        FAgilityState = agsInvalid;
    }
    // Equestrian rounds allow 5000 ms from entry to the first obstacle line and 40000 ms between
    // lines; e.g. an entry at 10000 ms with no crossing fails at a step after 15000 ms.
    if (FAgilityState == agsRunning && Context().SportType() == sportEquestrian) {
        const bool late =
            Crossings().empty()
                ? aTimeInMS - entry > kEquestrianFirstLineMS
                : aTimeInMS - int64_t{Crossings().back()->CrossingInMS()} > kEquestrianNextLineMS;
        if (late) {
            FAgilityState = agsInvalid;
        }
    }
}

void TqelAgilityTest::CrossNextLine(int32_t aTimeInMS, int32_t aTimeFrameInMS, double aFraction,
                                    double aMoveM, double aSpeed, double anAcceleration,
                                    TqelAgilityState& aResult) {
    const TqeldbAgilityDef& definition = *AgilityDef();
    const auto lineCount = static_cast<int32_t>(definition.Lines().size());
    // Backs the time off by the part of the frame after the line: at 20000 ms, a 100 ms frame and
    // fraction 0.4, the crossing is at 20000 - 60 = 19940 ms.
    const auto crossedAt =
        static_cast<int32_t>(aTimeInMS - Round((1 - aFraction) * aTimeFrameInMS));
    // The part of the move beyond the line belongs to the next section.
    const double beyond = (1 - aFraction) * aMoveM;
    TqeldbAgilityLine* line = FNextLineIndex < lineCount
                                  ? definition.Lines()[static_cast<size_t>(FNextLineIndex)].get()
                                  : nullptr;
    // The crossing spans from the previous crossing, or the start, to crossedAt.
    TqeldbAgilityCrossing& crossing = *AddCrossing(line, FLastCrossedInMS, crossedAt);
    crossing.setDistanceM(FSectionDistanceM - beyond);
    crossing.setMaxSpeed(FSectionMaxSpeed);
    crossing.setMaxAccel(std::max(FSectionMaxAccel, 0.0));
    crossing.setMaxDecel(std::min(FSectionMaxDecel, 0.0));
    crossing.setAvgSpeed(AverageSpeed(FSectionDistanceM, crossing.DurationInMS()));

    FLastCrossedInMS = crossedAt;
    FLastLine = FNextLine;
    FSectionMaxSpeed = aSpeed;
    FSectionMaxAccel = std::max(anAcceleration, 0.0);
    FSectionMaxDecel = std::min(anAcceleration, 0.0);
    // The next section starts with the move's remainder beyond the line: 0.5 m at fraction 0.4
    // gives 0.3 m.
    FSectionDistanceM = beyond;

    ++FNextLineIndex;
    if (FNextLineIndex < lineCount) {
        FNextLine = LineObject(FNextLineIndex, FNextDirection);
        // agsLineCrossed makes the owner record a changed notice.
        aResult = agsLineCrossed;
        return;
    }
    // The total likewise drops the part of the finishing move beyond the finish line.
    setDistanceM(DistanceM() - beyond);
    setExitInMS(crossedAt);
    setAvgSpeed(AverageSpeed(DistanceM(), DurationInMS()));
    // A run that reached the finish too soon is void.
    if (DurationInMS() < definition.MinDurationInMS()) {
        FAgilityState = agsInvalid;
        aResult = agsInvalid;
    } else if (!definition.DetectDecelAfterFinish()) {
        FAgilityState = agsFinished;
        aResult = agsFinished;
    }
    FNextLine = nullptr;
}

double TqelAgilityTest::DistanceToCrossing(const RqelCalculatedPosition& aPos,
                                           int32_t aTimeStamp) const {
    if (!FNextLine) {
        return -1;
    }
    // Within kLastLineHoldMS of the last crossing the segment runs from the last line's start,
    // otherwise from the next line's own start, and always to the next line's end.
    qel::ICrossingLine* from =
        FLastLine && int64_t{aTimeStamp} - FLastCrossedInMS <= kLastLineHoldMS ? FLastLine
                                                                               : FNextLine;
    RqelCalculatedPosition start;
    RqelCalculatedPosition end;
    from->StartPos(start);
    FNextLine->EndPos(end);
    return DistancePointToLine(start, end, aPos, false, false);
}
