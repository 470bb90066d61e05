/*
 * Tracks one athlete through one agility course: each step first advances the running runs, then
 * starts a new run when the move since the last step crossed the start line. Calls that reach
 * outside the calculation (number draws, added, changed and deleting notices, stopping others'
 * runs) are only recorded during a step; RunPendingCalls swaps them out and makes them without the
 * result lock. A run leaving the running list is freed at once unless a recorded call names it;
 * otherwise it waits in FReleasedTests. ReadFromStream and writeToStream share one block layout: a
 * count, then each finished run's definition id and record.
 */
#include "analysis/sport/agility_calc.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_context.h"
#include "database/agility/agility_definitions.h"
#include "foundation/geometry.h"
#include "platform/binary_stream.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace {

// Bytes of a run in the block before its crossings: its definition id, the run record and its
// crossing count.
qint64 MinRunBlockSize(uint8_t aVersion) {
    // Version 3 and later blocks need 4 + 12 + 48 + 4 = 68 bytes per run, earlier ones 4 + 12 + 40
    // + 4 = 60; ReadFromStream passes this to checkCount as the least each run can take.
    return 4 + 3 * 4 + (aVersion >= 3 ? 6 : 5) * 8 + 4;
}

}  // namespace

// anAgilityDef may be null: Init then looks the definition up by anAgilityID, which is kept for
// CreatedForID.
TqelAgilityCalc::TqelAgilityCalc(TqelCalculation& aCalculation, int32_t anAgilityID,
                                 TqeldbAgilityDef* anAgilityDef)
    : TqelCalculationVaruza(aCalculation), FAgilityDef(anAgilityDef), FAgilityID(anAgilityID) {}

TqelAgilityCalc::~TqelAgilityCalc() = default;

int32_t TqelAgilityCalc::AgilityID() const {
    // Follows the current definition, which ReadFromStream and ForgetAgilityDef may replace, not
    // the id the calculation was created for.
    return FAgilityDef ? FAgilityDef->AgilityID() : 0;
}

qel::CalculationContext& TqelAgilityCalc::Context() const {
    return Calculation()->Context();
}

IqelTransponderData* TqelAgilityCalc::Transponder() const {
    return Calculation()->Transponder();
}

bool TqelAgilityCalc::Init() {
    // The steps record their calls here without allocating.
    FPendingCalls.reserve(kReservedCalls);
    // RunPendingCalls swaps the two call lists, so both need the capacity for steps to keep
    // recording without allocating.
    FCallsInProgress.reserve(kReservedCalls);
    FReleasedTests.reserve(kReservedCalls);
    // Forgets the previous position so that the first step after a re-init cannot start a run from
    // a stale move.
    FHasLastPos = false;
    qel::CalculationContext& context = Context();
    if (!FAgilityDef) {
        const TqeldbAgilityDefinitions* definitions = context.AgilityDefs();
        // Stays null when the dataset has no definitions or none with this id, and Init then fails
        // below.
        FAgilityDef = definitions ? definitions->GetDefinitionByID(FAgilityID) : nullptr;
    }
    FStartLine = nullptr;
    // A run takes line 1 as its next line: a course of one line cannot be run.
    if (!FAgilityDef || !context.HasDataset() || FAgilityDef->Lines().size() < 2) {
        return false;
    }
    const TqeldbAgilityDef::TLineList& lines = FAgilityDef->Lines();
    FStartLine = context.FieldLine(lines.front()->LineName());
    FStartDirection = static_cast<uint8_t>(lines.front()->CrossingDirection());
    // Every line of the course, start and finish included, must have an object on the field; one
    // missing line fails Init, though FStartLine is already set by then.
    return std::all_of(lines.begin(), lines.end(), [&context](const auto& aLine) {
        return context.FieldLine(aLine->LineName()) != nullptr;
    });
}

void TqelAgilityCalc::ProcessTimeFrame(int32_t aTimeInMS, bool aOnField,
                                       const RqelCalculatedPosition& aPos, double aDistance,
                                       double aSpeed, double aFifaSpeed, double anAcceleration,
                                       double aHeartbeat, double, bool, TqelPlayDirection, bool,
                                       bool) {
    // Running runs are stepped before the start test, so a run started in this step is first
    // stepped in the next one.
    StepRunningTests(aTimeInMS, aOnField, aPos, aDistance, aSpeed, aFifaSpeed, anAcceleration,
                     aHeartbeat);
    // The first step after Init has no move to test.
    if (FHasLastPos) {
        TryStart(aTimeInMS, aPos, aSpeed, anAcceleration);
    }
    // Kept even when no run started, so TryStart always tests the move between two consecutive
    // steps.
    FLastPos = aPos;
    FLastSpeed = aSpeed;
    FLastTimeMS = aTimeInMS;
    FHasLastPos = true;
}

void TqelAgilityCalc::StepRunningTests(int32_t aTimeInMS, bool aOnField,
                                       const RqelCalculatedPosition& aPos, double aDistance,
                                       double aSpeed, double aFifaSpeed, double anAcceleration,
                                       double aHeartbeat) {
    const int32_t timeFrame = TimeFrameInMS();
    // Walks backwards so that erasing index i only shifts runs already visited.
    for (size_t i = FRunningTests.size(); i-- > 0;) {
        TqelAgilityTest* run = FRunningTests[i].get();
        switch (run->ProcessTimeFrame(aTimeInMS, timeFrame, aOnField, aPos, aDistance, aSpeed,
                                      aFifaSpeed, anAcceleration, aHeartbeat)) {
            case agsFinished:
                // Capacity is made before the run is moved, so a failed allocation leaves it in
                // the running list rather than in neither.
                FFinishedTests.reserve(FFinishedTests.size() + 1);
                FFinishedTests.push_back(std::move(FRunningTests[i]));
                FRunningTests.erase(FRunningTests.begin() + static_cast<ptrdiff_t>(i));
                // run still points at the moved object; its number is its 1-based place among the
                // finished runs, e.g. 3 when two finished before it.
                run->setNumber(static_cast<int32_t>(FFinishedTests.size()));
                if (Context().IsRecording()) {
                    Record(qel::AgilityCallKind::Changed, run);
                }
                break;
            case agsInvalid:
                // Erases the run by pointer; like the finished case this shifts only runs already
                // visited.
                MarkTestAsInvalid(run);
                break;
            case agsLineCrossed:
                if (Context().IsRecording()) {
                    // The first line of a course that one athlete at a time may run.
                    if (!run->AgilityDef()->CanRunMultiple() && run->Crossings().size() == 1) {
                        // StopOthers names no run and carries the run's own definition id rather
                        // than the calculation's AgilityID().
                        FPendingCalls.push_back({qel::AgilityCallKind::StopOthers, nullptr,
                                                 Calculation()->TransponderID(),
                                                 run->AgilityDef()->AgilityID()});
                    }
                    // Each crossing of a line before the finish gives a changed notice, only while
                    // recording.
                    Record(qel::AgilityCallKind::Changed, run);
                }
                break;
            default:
                break;
        }
    }
}

void TqelAgilityCalc::TryStart(int32_t aTimeInMS, const RqelCalculatedPosition& aPos, double aSpeed,
                               double anAcceleration) {
    double fraction = 0;
    RqelCalculatedPosition crossing;
    if (!FStartLine || !FAgilityDef ||
        !CrossesFieldLine(FStartLine, FStartDirection, FLastPos, aPos, fraction, crossing)) {
        return;
    }
    // The start line was crossed in its direction; the move's length decides below whether it
    // counts.
    const double move = Distance2D(FLastPos, aPos);
    // Written as not-less-than so a NaN distance is rejected too.
    if (!(move < kMaxStartMoveM)) {
        return;
    }
    // The 64-bit sum keeps ExitInMS() + 45000 from overflowing; e.g. an exit at 100000 ms blocks
    // starts until 145000 ms.
    if (Context().SportType() == sportEquestrian && !FFinishedTests.empty() &&
        aTimeInMS < int64_t{FFinishedTests.back()->ExitInMS()} + kEquestrianRestMS) {
        return;
    }
    const int32_t timeFrame = TimeFrameInMS();
    // The start is placed at the crossing inside the last frame: with a 100 ms frame, a step at
    // 10000 ms and fraction 0.3 the run starts at 10000 - 100 + 30 = 9930 ms.
    const auto startTime =
        static_cast<int32_t>(int64_t{aTimeInMS} - timeFrame + Round(timeFrame * fraction));
    // The part of the move after the line is the run's first distance: a 0.5 m move at fraction
    // 0.3 gives 0.35 m.
    auto run = std::make_unique<TqelAgilityTest>(*this, FAgilityDef, startTime, aPos, crossing,
                                                 move * (1 - fraction), aSpeed, anAcceleration);
    TqelAgilityTest* started = run.get();
    // Recorded before any added notice, and calls go out in their order, so the number is drawn
    // and stored first.
    if (FCanAccessDatabase) {
        Record(qel::AgilityCallKind::DrawNumber, started);
    }
    FRunningTests.push_back(std::move(run));
    // Ids are copied only with a transponder, and the added notice is recorded only then and while
    // recording.
    if (Transponder()) {
        const TqelCalculation& calculation = *Calculation();
        started->setDtsID(calculation.DtsID());
        started->setExrID(calculation.ExerciseID());
        started->setPrtID(calculation.PartID());
        started->setGrpID(calculation.GroupID());
        if (Context().IsRecording()) {
            Record(qel::AgilityCallKind::Added, started);
        }
    }
}

void TqelAgilityCalc::Finalize() {
    // Each run goes through Release: freed now, or held in FReleasedTests while a recorded call
    // still names it.
    while (!FRunningTests.empty()) {
        std::unique_ptr<TqeldbAgilityTest> run = std::move(FRunningTests.back());
        FRunningTests.pop_back();
        Release(std::move(run));
    }
}

void TqelAgilityCalc::ForgetAgilityDef() {
    FAgilityDef = nullptr;
    FStartLine = nullptr;
    // Released runs are still read by pending calls, so they drop the definition too.
    for (const TTestList* runs : {&FFinishedTests, &FReleasedTests}) {
        for (const auto& run : *runs) {
            run->ForgetAgilityDef();
        }
    }
    for (const auto& run : FRunningTests) {
        run->ForgetAgilityDef();
    }
}

void TqelAgilityCalc::MarkTestAsInvalid(TqeldbAgilityTest* anAgilityTest) {
    const auto found = std::find_if(FRunningTests.begin(), FRunningTests.end(),
                                    [anAgilityTest](const std::unique_ptr<TqelAgilityTest>& aRun) {
                                        return aRun.get() == anAgilityTest;
                                    });
    if (found == FRunningTests.end()) {
        return;
    }
    // Taken out before the erase so the run outlives its list slot; Release keeps it while a call
    // names it, such as the deleting notice recorded next.
    std::unique_ptr<TqeldbAgilityTest> run = std::move(*found);
    FRunningTests.erase(found);
    if (Transponder()) {
        Record(qel::AgilityCallKind::Deleting, run.get());
    }
    Release(std::move(run));
}

void TqelAgilityCalc::Record(qel::AgilityCallKind aKind, TqeldbAgilityTest* aRun) {
    // The transponder id and this calculation's definition id are taken at recording time, not
    // when the call is made.
    FPendingCalls.push_back({aKind, aRun, Calculation()->TransponderID(), AgilityID()});
}

bool TqelAgilityCalc::Named(const TqeldbAgilityTest* aRun) const {
    const auto names = [aRun](const qel::AgilityPendingCall& aCall) { return aCall.Run == aRun; };
    // Linear in both lists; runs are matched by address only.
    return std::any_of(FPendingCalls.begin(), FPendingCalls.end(), names) ||
           std::any_of(FCallsInProgress.begin(), FCallsInProgress.end(), names);
}

void TqelAgilityCalc::Release(std::unique_ptr<TqeldbAgilityTest> aRun) {
    // A run named by no call is freed when aRun goes out of scope here.
    if (Named(aRun.get())) {
        FReleasedTests.push_back(std::move(aRun));
    }
}

void TqelAgilityCalc::RunPendingCalls() {
    std::recursive_mutex& lock = Calculation()->ResultLock();
    {
        std::lock_guard guard(lock);
        // A notice that comes back here leaves the newer calls to the next round.
        if (FPendingCalls.empty() || !FCallsInProgress.empty()) {
            return;
        }
        // Swapping hands FPendingCalls the cleared buffer of the last round with its capacity, so
        // steps keep recording while these calls run.
        FCallsInProgress.swap(FPendingCalls);
    }
    // Read without the lock: only this thread changes FCallsInProgress until it is cleared below.
    for (const qel::AgilityPendingCall& call : FCallsInProgress) {
        try {
            MakeCall(call);
        } catch (const std::exception& e) {
            qel::CrashReporter::Report(e, QStringLiteral("TqelAgilityCalc.RunPendingCalls"));
        }
    }
    std::lock_guard guard(lock);
    FCallsInProgress.clear();
    // With FCallsInProgress empty, a released run stays only if a step recorded a new call for it
    // meanwhile.
    std::erase_if(FReleasedTests, [this](const std::unique_ptr<TqeldbAgilityTest>& aRun) {
        return !Named(aRun.get());
    });
}

void TqelAgilityCalc::MakeCall(const qel::AgilityPendingCall& aCall) {
    qel::CalculationContext& context = Context();
    switch (aCall.Kind) {
        case qel::AgilityCallKind::DrawNumber: {
            TqeldbAgilityDef* definition = nullptr;
            {
                // RemoveAgility may make the run let go of it meanwhile.
                std::lock_guard guard(Calculation()->ResultLock());
                definition = aCall.Run->AgilityDef();
            }
            // Drawn without the lock; a run whose definition was forgotten gets 0.
            const int32_t number = definition ? context.DrawAgilityRunNumber(*definition) : 0;
            std::lock_guard guard(Calculation()->ResultLock());
            // Stored under the lock again, since steps read the run under it.
            aCall.Run->setTgID(number);
            break;
        }
        case qel::AgilityCallKind::Added:
            context.NotifyAgilityTestAdded(*aCall.Run);
            break;
        case qel::AgilityCallKind::Changed:
            context.NotifyAgilityTestChanged(*aCall.Run);
            break;
        case qel::AgilityCallKind::Deleting:
            context.NotifyAgilityTestDeleting(*aCall.Run);
            break;
        case qel::AgilityCallKind::StopOthers:
            // Passes the transponder and definition ids recorded with the call; no run is touched
            // here.
            context.StopAllRunningTestes(aCall.TPid, aCall.AgilityID);
            break;
    }
}

void TqelAgilityCalc::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    const int32_t count = aStream.readI32();
    // Checked before anything is allocated.
    aStream.checkCount(count, MinRunBlockSize(aVersion));
    const TqeldbAgilityDefinitions* definitions = Context().AgilityDefs();
    // Runs are built in a local list, so a read error thrown mid-block leaves FFinishedTests
    // untouched.
    TTestList runs;
    runs.reserve(static_cast<size_t>(count));
    TqeldbAgilityDef* definition = FAgilityDef;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t agilityID = aStream.readI32();
        // An id missing from the definitions gives a run without a definition.
        definition = definitions ? definitions->GetDefinitionByID(agilityID) : nullptr;
        auto run = std::make_unique<TqelAgilityTest>(*this, definition);
        run->ReadFromStream(aStream, aVersion);
        run->setState(agsFinished);
        runs.push_back(std::move(run));
    }
    // FAgilityDef becomes the definition of the last run read, null if its id was not found; with
    // a count of 0 it stays as it was.
    FAgilityDef = definition;
    std::move(runs.begin(), runs.end(), std::back_inserter(FFinishedTests));
}

void TqelAgilityCalc::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(static_cast<int32_t>(FFinishedTests.size()));
    for (const auto& run : FFinishedTests) {
        // Id 0 stands for a run without a definition, in the same layout ReadFromStream reads
        // back.
        aStream.writeI32(run->AgilityDef() ? run->AgilityDef()->AgilityID() : 0);
        run->WriteToStream(aStream);
    }
}
