/*
 * Splits a player's recording into on-ice and off-ice records by testing each position against the
 * dataset's field box. ProcessTimeFrame starts a first record, then each step either confirms the
 * last record's state through Confirm or, when the position disagrees with it, runs a transition.
 * That transition restarts while the player stays within the entry or exit margin and completes
 * through ChangeState once it has held beyond the margin for longer than the transition time.
 * FShiftNumber and the two transition fields carry this between steps, and ReadFromStream rebuilds
 * them from the last stored record because only the records are written. Finalize sets the last
 * record's duration, and OnIce answers time queries from the records.
 */
#include "analysis/sport/icehockey_shifts.h"

#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_context.h"
#include "model/field/field.h"
#include "platform/binary_stream.h"

QEL_REGISTER_CALCULATION(TqelIcehockeyShifts, IcehockeyShifts, IcehockeyShifts)

namespace {

// Only kOnIce counts as on the ice in the step logic, so both off-ice values go back on the ice
// the same way; kUndecided marks FLastState before there is a record.
constexpr uint8_t kOnIce = 0;
constexpr uint8_t kOffIce = 1;
constexpr uint8_t kOffIcePenaltySide = 2;
constexpr uint8_t kUndecided = 255;
// Six int32 values a record.
constexpr qint64 kShiftBytes = 6 * 4;
// The band along the penalty-side edge that counts as that side, mm.
constexpr int64_t kPenaltySideBandInMM = 1000;

// Times from a file may be anything: sums and differences wrap as 32-bit values.
int32_t WrappingSum(int32_t a, int32_t b) {
    // Example: a begin of 2147483000 plus a duration of 1000 gives -2147483296 instead of
    // overflowing.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingDifference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

namespace qel {

// A positive margin shrinks the box on every side and a negative one grows it; RightBottom carries
// the smaller Y. Example: a box from 0 to 60000 mm in X needs 1.0 m < X < 59.0 m with margin 1000,
// and only -2.0 m < X < 62.0 m with margin -2000.
bool InsideFieldBox(const TqelCalculation& aCalculation, double aXinM, double aYinM,
                    int32_t aMarginInMM) {
    // Without a transponder every position counts as inside, so the first record is on the ice and
    // every later step confirms it.
    if (!aCalculation.Transponder()) {
        return true;
    }
    const RqelFieldBox box = aCalculation.Context().FieldBox();
    const double x = aXinM * 1000;
    const double y = aYinM * 1000;
    // In 64 bits: a margin from a file must not wrap the box's edges.
    const int64_t margin = aMarginInMM;
    return static_cast<double>(box.LeftTop.XinMM + margin) < x &&
           x < static_cast<double>(box.RightBottom.XinMM - margin) &&
           static_cast<double>(box.RightBottom.YinMM + margin) < y &&
           y < static_cast<double>(box.LeftTop.YinMM - margin);
}

std::vector<RIcehockeyShift> CopyIcehockeyShifts(const TqelCalculation* aCalculation) {
    if (!aCalculation) {
        return {};
    }
    std::lock_guard lock(aCalculation->ResultLock());
    const TqelIcehockeyShifts* shifts = aCalculation->IcehockeyShifts();
    return shifts ? shifts->CopyShifts() : std::vector<RIcehockeyShift>();
}

}  // namespace qel

TqelIcehockeyShifts::TqelIcehockeyShifts(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation) {}

bool TqelIcehockeyShifts::Init() {
    // kUndecided makes the next step start a fresh first record.
    FLastState = kUndecided;
    FShiftNumber = 0;
    FTransitionBeginTimeMS = 0;
    FTransitionEffectiveTimeMS = 0;
    // Cleared, not freed: a re-run records into the same storage.
    FIcehockeyShifts.clear();
    return true;
}

bool TqelIcehockeyShifts::ClockRuns(int32_t aTimeInMS) const {
    const qel::CalculationContext& context = Calculation()->Context();
    return context.HasDataset() && context.HasClockData() && context.ClockIsRunning(aTimeInMS);
}

int32_t TqelIcehockeyShifts::GameTimeAt(int32_t aTimeInMS) const {
    const qel::CalculationContext& context = Calculation()->Context();
    if (!context.HasDataset()) {
        return 0;
    }
    // Whole seconds are scaled in 64 bits before the narrowing cast; 754 s gives 754000 ms.
    return static_cast<int32_t>(int64_t{context.ClockTimeInS(aTimeInMS)} * 1000);
}

bool TqelIcehockeyShifts::OnPenaltySide(double aYinM) const {
    const qel::CalculationContext& context = Calculation()->Context();
    const RqelFieldBox box = context.FieldBox();
    // With ipaNegY the band lies above the box's lower Y edge, otherwise below its upper one; a
    // top edge at 30000 mm puts every Y over 29.0 m on the penalty side.
    if (context.IcehockeyPenaltyArea() == ipaNegY) {
        return aYinM < static_cast<double>(box.RightBottom.YinMM + kPenaltySideBandInMM) / 1000;
    }
    return aYinM > static_cast<double>(box.LeftTop.YinMM - kPenaltySideBandInMM) / 1000;
}

void TqelIcehockeyShifts::ProcessTimeFrame(int32_t aTimeInMS, bool,
                                           const RqelCalculatedPosition& aPos, double, double,
                                           double, double, double, double, bool, TqelPlayDirection,
                                           bool, bool) {
    // Also after a read of no records into an object that had run: there is no record to go on.
    if (FLastState == kUndecided || FIcehockeyShifts.empty()) {
        StartFirstRecord(aTimeInMS, aPos.XinM, aPos.YinM);
        return;
    }
    const TqelCalculation& calculation = *Calculation();
    const bool clockRuns = ClockRuns(aTimeInMS);
    // The last record's direction decides the state, and a penalty-side record counts as off the
    // ice.
    RIcehockeyShift& shift = FIcehockeyShifts.back();
    const bool onIce = shift.Direction == kOnIce;
    const bool inside = qel::InsideFieldBox(calculation, aPos.XinM, aPos.YinM, 0);
    // The position agrees with the held state, so any pending transition is abandoned.
    if (inside == onIce) {
        Confirm(shift, aTimeInMS, clockRuns);
        return;
    }
    if (clockRuns) {
        // Clock time is collected before the margin test, so steps within the margin count too; it
        // goes to the new record if the change completes, otherwise back to the held state in
        // Confirm.
        FTransitionEffectiveTimeMS += calculation.TimeFrame();
    }
    // Within the margin the change has not begun: the timer starts again.
    const bool withinMargin =
        onIce ? qel::InsideFieldBox(calculation, aPos.XinM, aPos.YinM,
                                    -calculation.IcehockeyShiftsTransitionDistanceOut())
              : !qel::InsideFieldBox(calculation, aPos.XinM, aPos.YinM,
                                     calculation.IcehockeyShiftsTransitionDistanceIn());
    // On the ice the box is grown by the exit distance, off it shrunk by the entry distance, so
    // the player must get that far past the edge before the timer may run out.
    if (withinMargin) {
        FTransitionBeginTimeMS = aTimeInMS;
        return;
    }
    // The timer counts from the last step that confirmed the state or sat within the margin.
    // Example: transition time 2000 ms, last such step at 10000 ms, 100 ms steps beyond the
    // margin: 12000 gives 2000, not more, so the change happens at 12100.
    if (int64_t{aTimeInMS} - FTransitionBeginTimeMS > calculation.IcehockeyShiftsTransitionTime()) {
        // A change off the ice is split by the Y position at the step that completes it.
        const uint8_t direction = !onIce                     ? kOnIce
                                  : OnPenaltySide(aPos.YinM) ? kOffIcePenaltySide
                                                             : kOffIce;
        ChangeState(direction, aTimeInMS);
    }
}

void TqelIcehockeyShifts::StartFirstRecord(int32_t aTimeInMS, double aXinM, double aYinM) {
    RIcehockeyShift shift;
    shift.BeginTimeMS = aTimeInMS;
    shift.EndTimeMS = aTimeInMS;
    shift.GameTimeInMS = GameTimeAt(aTimeInMS);
    FTransitionEffectiveTimeMS = 0;
    FTransitionBeginTimeMS = aTimeInMS;
    const TqelCalculation& calculation = *Calculation();
    // The entry margin applies to the first step too, so a player near the edge starts off the
    // ice; on a fresh run an on-ice start takes shift 1 and an off-ice start carries 0.
    if (qel::InsideFieldBox(calculation, aXinM, aYinM,
                            calculation.IcehockeyShiftsTransitionDistanceIn())) {
        FLastState = kOnIce;
        ++FShiftNumber;
    } else {
        FLastState = kOffIce;
    }
    shift.ShiftNumber = FShiftNumber;
    shift.Direction = FLastState;
    FIcehockeyShifts.push_back(shift);
}

void TqelIcehockeyShifts::Confirm(RIcehockeyShift& aShift, int32_t aTimeInMS, bool aClockRuns) {
    // The timer restarts here, so a later change must hold for the full transition time counted
    // from this step.
    aShift.EndTimeMS = aTimeInMS;
    if (aClockRuns) {
        aShift.EffectiveDurationInMS += Calculation()->TimeFrame();
    }
    // Clock time of a transition that did not complete belongs to the state that held.
    if (FTransitionEffectiveTimeMS > 0) {
        aShift.EffectiveDurationInMS += FTransitionEffectiveTimeMS;
        FTransitionEffectiveTimeMS = 0;
    }
    FTransitionBeginTimeMS = aTimeInMS;
}

void TqelIcehockeyShifts::ChangeState(uint8_t aDirection, int32_t aTimeInMS) {
    RIcehockeyShift& last = FIcehockeyShifts.back();
    // The old record's duration ends at its last confirmation, leaving out the transition steps
    // after it.
    last.AbsolutDurationInMS = WrappingDifference(last.EndTimeMS, last.BeginTimeMS);
    // The new state begins where the old one was last confirmed.
    RIcehockeyShift next;
    next.Direction = aDirection;
    next.BeginTimeMS = last.EndTimeMS;
    next.EndTimeMS = aTimeInMS;
    next.GameTimeInMS = GameTimeAt(last.EndTimeMS);
    // The transition's clock time moves to the new record, matching its begin at the old end.
    next.EffectiveDurationInMS = FTransitionEffectiveTimeMS;
    // Only a change onto the ice takes a new number; off-ice records keep the one before.
    if (aDirection == kOnIce) {
        ++FShiftNumber;
    }
    next.ShiftNumber = FShiftNumber;
    FTransitionBeginTimeMS = aTimeInMS;
    FTransitionEffectiveTimeMS = 0;
    FIcehockeyShifts.push_back(next);
}

void TqelIcehockeyShifts::Finalize() {
    if (FIcehockeyShifts.empty()) {
        return;
    }
    RIcehockeyShift& last = FIcehockeyShifts.back();
    last.AbsolutDurationInMS = WrappingDifference(last.EndTimeMS, last.BeginTimeMS);
}

bool TqelIcehockeyShifts::OnIce(int32_t aTimeInMS, double aXinM, double aYinM) const {
    if (FIcehockeyShifts.empty()) {
        const TqelCalculation& calculation = *Calculation();
        return qel::InsideFieldBox(calculation, aXinM, aYinM,
                                   calculation.IcehockeyShiftsTransitionDistanceIn());
    }
    const RIcehockeyShift& last = FIcehockeyShifts.back();
    // From the last record's begin on, its direction holds even past its EndTimeMS.
    if (last.BeginTimeMS < aTimeInMS) {
        return last.Direction == kOnIce;
    }
    // Earlier times search half-open [begin, end) ranges; a record whose begin equals its end
    // never matches, and a time in no range gives false.
    for (const RIcehockeyShift& shift : FIcehockeyShifts) {
        if (shift.BeginTimeMS <= aTimeInMS && aTimeInMS < shift.EndTimeMS) {
            return shift.Direction == kOnIce;
        }
    }
    return false;
}

const RIcehockeyShift* TqelIcehockeyShifts::GetIcehockeyShift(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= ShiftCount()) {
        return nullptr;
    }
    return &FIcehockeyShifts[static_cast<size_t>(anIndex)];
}

std::vector<RIcehockeyShift> TqelIcehockeyShifts::CopyShifts() const {
    std::lock_guard lock(Calculation()->ResultLock());
    return FIcehockeyShifts;
}

void TqelIcehockeyShifts::ReadFromStream(qel::BinaryReader& aStream, uint8_t) {
    const int32_t count = aStream.readI32();
    if (count < 0) {
        throw EReadError(QStringLiteral("Stream Error: negative shift count %1").arg(count));
    }
    // Checked against the bytes left before the list is sized, at 24 bytes a record.
    aStream.checkCount(count, kShiftBytes);
    std::vector<RIcehockeyShift> shifts;
    shifts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RIcehockeyShift shift;
        shift.ShiftNumber = aStream.readI32();
        shift.Direction = static_cast<uint8_t>(aStream.readI32() & 0xFF);
        shift.BeginTimeMS = aStream.readI32();
        shift.EffectiveDurationInMS = aStream.readI32();
        shift.AbsolutDurationInMS = aStream.readI32();
        shift.GameTimeInMS = aStream.readI32();
        // EndTimeMS is not stored and is rebuilt as begin plus duration: a begin of 10000 and a
        // duration of 5000 give 15000.
        shift.EndTimeMS = WrappingSum(shift.BeginTimeMS, shift.AbsolutDurationInMS);
        shifts.push_back(shift);
    }
    // The records are replaced only after every one was read, so a read error leaves the old
    // records and state in place.
    FIcehockeyShifts = std::move(shifts);
    // Not stored: a step after the read goes on from the last record.
    FLastState = FIcehockeyShifts.empty() ? kUndecided : FIcehockeyShifts.back().Direction;
    FShiftNumber = FIcehockeyShifts.empty() ? 0 : FIcehockeyShifts.back().ShiftNumber;
    FTransitionBeginTimeMS = FIcehockeyShifts.empty() ? 0 : FIcehockeyShifts.back().EndTimeMS;
    FTransitionEffectiveTimeMS = 0;
}

// Writes the six values in the order ReadFromStream reads them; EndTimeMS is left out, and the
// direction goes out widened to int32.
void TqelIcehockeyShifts::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(ShiftCount());
    for (const RIcehockeyShift& shift : FIcehockeyShifts) {
        aStream.writeI32(shift.ShiftNumber);
        aStream.writeI32(shift.Direction);
        aStream.writeI32(shift.BeginTimeMS);
        aStream.writeI32(shift.EffectiveDurationInMS);
        aStream.writeI32(shift.AbsolutDurationInMS);
        aStream.writeI32(shift.GameTimeInMS);
    }
}
