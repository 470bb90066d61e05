/*
 * Runs one athlete's analyses over a time range: TqelCalculation keeps a list of calculation
 * objects, chosen from the analysis definition and the sport, and feeds each one the same per-step
 * motion, heart rate and game values. The constructor picks the calculation types, Init copies
 * zones and thresholds from the definition and builds the objects, and Execute steps from the
 * start to the end time through ProcessTimeFrame before calling Finalize. Agility calculations
 * belong to FAgilityInfo and sit in the list unowned, while the list owns all the others.
 * FResultLock guards the list and the latest step values, and pending agility calls run outside
 * it.
 */
#include "analysis/framework/calculation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/framework/model_calculation_context.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/icehockey_shifts.h"
#include "database/agility/agility_definitions.h"
#include "database/analysis/analyze_definitions.h"
#include "foundation/model_interfaces.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace {

// The type set every definition asks for: zones, load, efforts, energy, distance, impacts,
// mechanical power, HML distance and angular velocity.
TqelCalculationTypes DefaultTypes() {
    return {calcSpeedInfo,       calcAccelInfo,   calcHeartInfo,      calcETLInfo,  calcSprintAct,
            calcAccelAct,        calcCovertArea,  calcEnergy,         calcDistance, calcImpact,
            calcMechanicalPower, calcHMLDistance, calcAngularVelocity};
}

// A single bad value must not turn a running total into NaN for good.
double Finite(double aValue) {
    return std::isfinite(aValue) ? aValue : 0.0;
}

// Gives the unsigned value as uppercase hex, zero-padded to four digits: 26 gives "001A".
// rightJustified never truncates, so 0x12345 keeps five digits and -1 gives "FFFFFFFF".
QString Hex4(int32_t aValue) {
    return QString::number(static_cast<uint32_t>(aValue), 16).toUpper().rightJustified(4, u'0');
}

}  // namespace

// Without a transponder the calculation gets no types and no objects. Without a definition it
// keeps the transponder and dataset IDs but still has no types.
TqelCalculation::TqelCalculation(IqelTransponderData* aTransponder, TqeldbAnalyzeDef* aAnalDef,
                                 TqelCalculationCanceled aCheckIsCanceled, bool aReadingFromStream,
                                 qel::CalculationContext* aContext)
    : FTransponder(aTransponder) {
    ClearShortcuts();
    // Built first because every later path, including ClearCalcVaruzas and CreateAgilityCalcs,
    // dereferences FAgilityInfo without a check.
    FAgilityInfo.emplace(*this, FCanAccessDatabase);
    // A context passed in by the caller is borrowed. Otherwise one built on the transponder lives
    // in FOwnedContext and FContext points into it, so all later reads go through FContext either
    // way.
    if (aContext) {
        FContext = aContext;
    } else {
        FContext = &FOwnedContext.emplace(aTransponder);
    }
    setAnalyseID(aAnalDef ? aAnalDef->ID() : 0);
    if (!FTransponder) {
        return;
    }
    // No other thread sees the calculation yet: a plain store, not a fence per calculation.
    FTransponderID.store(FTransponder->GetTPid(), std::memory_order_relaxed);
    if (FContext->HasDataset()) {
        setDtsID(FContext->DBDtsID());
    }
    if (!aAnalDef) {
        return;
    }
    // Replaces any earlier set; the flags below only add to the default types.
    FCalculationTypes = DefaultTypes();
    if (aAnalDef->MIPDoCalc()) {
        FCalculationTypes.include(calcGameSpeedDistanceInfo);
    }
    if (FContext->HasDataset()) {
        // Sport-specific types need a dataset to tell the sport. Without a dataset, the agility
        // definitions also stay unset.
        if (FContext->SportType() == sportIceHockey) {
            FCalculationTypes.include(calcIceHockeyActions);
            FCalculationTypes.include(calcIceHockeyShifts);
        } else if (FContext->SportType() == sportEquestrian) {
            FCalculationTypes.include(calcGallops);
        }
        FAgilityDefs = FContext->AgilityDefs();
    }
    if (aAnalDef->HeatmapDoCalc()) {
        FCalculationTypes.include(calcHeatmap);
    }
    // Init gets zero start and end times here, so Execute makes no step until a later Init
    // supplies a time range.
    if (!aReadingFromStream) {
        CreateCalcVaruzas();
        Init(aAnalDef, std::move(aCheckIsCanceled), 0, 0, DtsID(), 0, {}, 0, {}, 0, {},
             FAgilityDefs);
    }
}

// Done in the body, so it happens while the calculation list still exists and before any member is
// destroyed.
TqelCalculation::~TqelCalculation() {
    // The info takes its calculations out of the list before it frees them.
    FAgilityInfo.reset();
}

// Agility calculations are owned by FAgilityInfo, so their list entries carry Owns false and
// erasing them leaves the objects alive.
void TqelCalculation::OwnedOrNot::operator()(TqelCalculationVaruza* aCalc) const {
    if (Owns) {
        delete aCalc;
    }
}

void TqelCalculation::Init(TqeldbAnalyzeDef* aAnalDef, TqelCalculationCanceled aCheckIsCanceled,
                           int32_t aStartTimeInMS, int32_t anEndTimeInMS, int32_t aDtsID,
                           int32_t aGameID, const QString& aGameName, int32_t aPartID,
                           const QString& aPartName, int32_t aTeamId, const QString& aTeamName,
                           TqeldbAgilityDefinitions* aAgilityDefs) {
    // CreateCalcVaruzas and AddCalcVaruza take this lock again while Init holds it, so FResultLock
    // must allow re-entry by the same thread.
    std::lock_guard lock(FResultLock);
    FCheckIsCanceled = std::move(aCheckIsCanceled);
    FAgilityDefs = aAgilityDefs;
    setStartTimeInMS(aStartTimeInMS);
    setEndTimeInMS(anEndTimeInMS);
    setDtsID(aDtsID);
    setExerciseID(aGameID);
    FGameName = aGameName;
    setPartID(aPartID);
    FPartName = aPartName;
    setGroupID(aTeamId);
    FTeamName = aTeamName;

    // A null definition keeps the previous zone pointers. These point into the definition, which
    // must stay alive while they are used.
    if (aAnalDef) {
        FSpeedZone = aAnalDef->SpeedZone();
        FSpeedZones = &aAnalDef->SpeedZones();
        FSprintCategories = &aAnalDef->SprintCategories();
        FAccelZone = aAnalDef->AccelZone();
        FAccelZones = &aAnalDef->AccelerationZones();
        FDecelZones = &aAnalDef->DecelerationZones();
        FAccelerationCategories = &aAnalDef->AccelerationCategories();
        FDecelerationCategories = &aAnalDef->DecelerationCategories();
        FPowerZone = aAnalDef->PowerZone();
        FPowerZones = &aAnalDef->PowerZones();
        FImpactCategories = &aAnalDef->ImpactCategories();
        FHeartRateZone = aAnalDef->HeartrateZone();
        FHeartbeatZonesAbsolute = &aAnalDef->HeartbeatZonesAbsolute();
        FHeartbeatZonesRelative = &aAnalDef->HeartbeatZonesRelative();
        FHROnly1Min = aAnalDef->HeartrateOnly1minute();
        FHIHBPerc = aAnalDef->HeartbeatHIPerc();
    }
    // Fixed windows, not the definition's.
    FHRTimeBeforeEndInMS = 30000;
    FHRTimeAfterEndInMS = 10000;
    if (FTransponder) {
        FECCRF = FTransponder->GetAthleteRecon();
    }
    FFatigueTimeFrameInMS = 300000;
    if (aAnalDef) {
#define QEL_CALCULATION_THRESHOLD_INIT(aType, aName, aDefName) \
    set##aName(static_cast<aType>(aAnalDef->aDefName()));
        // The macro list expands to one setter call per threshold, each given the matching
        // definition value cast to the field's type.
        QEL_CALCULATION_THRESHOLDS(QEL_CALCULATION_THRESHOLD_INIT)
#undef QEL_CALCULATION_THRESHOLD_INIT
        const int32_t resolution = aAnalDef->HeatmapResolution() & 0xFF;
        setHeatmapResolution(resolution <= hmrLarge ? static_cast<TqelHeatmapResolution>(resolution)
                                                    : hmrNone);
        // Unlike the constructor, this also excludes the type, so re-initialising with a
        // definition that has MIP off drops it from the set.
        if (aAnalDef->MIPDoCalc()) {
            FCalculationTypes.include(calcGameSpeedDistanceInfo);
        } else {
            FCalculationTypes.exclude(calcGameSpeedDistanceInfo);
        }
    }
    // Builds only the slots that Analysis reports empty, and a sprint object only when there is
    // not exactly one. Clearing FReadWithoutInit afterwards is what lets Execute run.
    CreateCalcVaruzas();
    FReadWithoutInit = false;
    // Every object is reset for a fresh run, fault count included, so a repeating fault is
    // reported again once in the new run.
    if (RecalculationNeeded()) {
        for (const auto& calc : FCalcVaruzas) {
            calc->ResetStepFaults();
            calc->Init();
        }
    }
}

TqelCalculationVaruza* TqelCalculation::CreateCalcVaruza(qel::CalcSlot aSlot) {
    // A slot with no registered factory yields null, and nothing is added to the list.
    const qel::CalculationFactory factory = qel::RegisteredCalculation(aSlot);
    if (!factory) {
        return nullptr;
    }
    std::unique_ptr<TqelCalculationVaruza> calc = factory(*this);
    TqelCalculationVaruza* result = calc.get();
    // Sprint objects are also kept in FSprints. The shortcut stays on the first one even when more
    // are added.
    if (aSlot == qel::CalcSlot::Sprints) {
        FSprints.push_back(result);
        FShortcuts[static_cast<int>(aSlot)] = FSprints.front();
    } else {
        FShortcuts[static_cast<int>(aSlot)] = result;
    }
    // The list takes ownership and the calculation is marked for recalculation.
    AddCalcVaruza(std::move(calc));
    return result;
}

void TqelCalculation::CreateCalcVaruzas() {
    std::lock_guard lock(FResultLock);
    for (const qel::CalculationClassInfo& info : qel::kCalculationClasses) {
        if (!FCalculationTypes.contains(info.Bit)) {
            continue;
        }
        if (info.Slot == qel::CalcSlot::Sprints) {
            // A calculation runs one sprint object; several read from a stream give way to it.
            if (SprintCount() != 1) {
                // Both zero and several sprint objects end here: the old ones are deleted before
                // the single new one is made.
                RemoveSprintObjects();
                CreateCalcVaruza(info.Slot);
            }
        } else if (!Analysis(info.Slot)) {
            CreateCalcVaruza(info.Slot);
        }
    }
    CreateAgilityCalcs();
}

void TqelCalculation::CreateAgilityCalcs() {
    // Equal counts keep the calculations with their runs.
    if (!FAgilityDefs || FAgilityInfo->Count() == FAgilityDefs->Count()) {
        return;
    }
    // Any other count rebuilds every agility calculation from the definitions, one per definition
    // in order, each listed unowned.
    FAgilityInfo->Clear();
    for (int32_t i = 0; i < FAgilityDefs->Count(); ++i) {
        TqeldbAgilityDef* definition = FAgilityDefs->Definition(i);
        AddUnownedCalcVaruza(FAgilityInfo->Add(definition->AgilityID(), definition));
        // Set only when a run is added, so an empty definition set leaves the flag as it was.
        FRecalculationNeeded = true;
    }
}

void TqelCalculation::AddCalcVaruza(std::unique_ptr<TqelCalculationVaruza> aCalc) {
    std::lock_guard lock(FResultLock);
    // Ownership moves into the list entry, and its deleter frees the object when the entry is
    // erased or the list is cleared.
    FCalcVaruzas.emplace_back(aCalc.release(), OwnedOrNot{true});
    FRecalculationNeeded = true;
}

// Unlike AddCalcVaruza, this leaves FRecalculationNeeded unchanged.
void TqelCalculation::AddUnownedCalcVaruza(TqelCalculationVaruza* aCalc) {
    std::lock_guard lock(FResultLock);
    FCalcVaruzas.emplace_back(aCalc, OwnedOrNot{false});
}

void TqelCalculation::TakeOutCalcVaruza(TqelCalculationVaruza* aCalc) {
    std::lock_guard lock(FResultLock);
    const auto found =
        std::find_if(FCalcVaruzas.begin(), FCalcVaruzas.end(),
                     [aCalc](const auto& anEntry) { return anEntry.get() == aCalc; });
    if (found == FCalcVaruzas.end()) {
        return;
    }
    // Unowned entries are released first, so the erase runs no deleter on them, while owned ones
    // are deleted by the erase. A pointer not in the list is ignored.
    if (!found->get_deleter().Owns) {
        found->release();
    }
    FCalcVaruzas.erase(found);
}

void TqelCalculation::AddAgility(TqeldbAgilityDef* aAgilityDef) {
    if (!aAgilityDef) {
        return;
    }
    std::lock_guard lock(FResultLock);
    const int32_t agilityID = aAgilityDef->AgilityID();
    // Every calculation with this ID is re-initialised, not just the first one.
    bool matched = false;
    for (int32_t i = 0; i < FAgilityInfo->Count(); ++i) {
        TqelAgilityCalc* calc = FAgilityInfo->GetItem(i);
        if (calc->AgilityID() != agilityID) {
            continue;
        }
        matched = true;
        // Its current results are finalised before Init starts it again.
        calc->Finalize();
        const bool listed =
            std::any_of(FCalcVaruzas.begin(), FCalcVaruzas.end(),
                        [calc](const auto& anEntry) { return anEntry.get() == calc; });
        // A failed Init takes it out of the list but keeps it in FAgilityInfo, so a later
        // AddAgility for the same ID finds it again.
        if (!calc->Init()) {
            TakeOutCalcVaruza(calc);
        } else if (!listed) {
            // Its Init failed before: it runs again now that it can.
            AddUnownedCalcVaruza(calc);
        }
    }
    if (matched) {
        return;
    }
    // For a new ID, the calculation is kept only if its Init succeeds; otherwise it is deleted
    // from FAgilityInfo at once.
    TqelAgilityCalc* calc = FAgilityInfo->Add(agilityID, aAgilityDef);
    if (calc->Init()) {
        AddUnownedCalcVaruza(calc);
    } else {
        FAgilityInfo->Delete(calc);
    }
}

void TqelCalculation::RemoveAgility(int32_t aAglID) {
    std::lock_guard lock(FResultLock);
    // Only the first calculation with this ID is handled.
    for (int32_t i = 0; i < FAgilityInfo->Count(); ++i) {
        TqelAgilityCalc* calc = FAgilityInfo->GetItem(i);
        if (calc->AgilityID() == aAglID) {
            // It leaves the list first, so later steps stop feeding it, but it stays in
            // FAgilityInfo.
            TakeOutCalcVaruza(calc);
            calc->Finalize();
            // The dataset frees the definition next; the results stay readable without it.
            calc->ForgetAgilityDef();
            return;
        }
    }
}

void TqelCalculation::RunPendingAgilityCalls() {
    // The count is read again under the lock for each index, because a pending call may add or
    // remove agility calculations. The calls themselves run without the lock.
    for (int32_t i = 0;; ++i) {
        TqelAgilityCalc* calc = nullptr;
        {
            std::lock_guard lock(FResultLock);
            if (i >= FAgilityInfo->Count()) {
                return;
            }
            calc = FAgilityInfo->GetItem(i);
        }
        calc->RunPendingCalls();
    }
}

void TqelCalculation::setCanAccessDatabase(bool aValue) {
    std::lock_guard lock(FResultLock);
    FCanAccessDatabase = aValue;
    // The flag is stored here and passed on, so the agility calculations see the same value.
    FAgilityInfo->setCanAccessDatabase(aValue);
}

void TqelCalculation::RemoveSprintObjects() {
    // Sprint entries are owned, so erasing them deletes the objects; FSprints and the shortcut are
    // then cleared so that nothing still points at them. The method takes no lock itself, and
    // CreateCalcVaruzas calls it under FResultLock.
    std::erase_if(FCalcVaruzas, [this](const auto& aCalc) {
        return std::find(FSprints.begin(), FSprints.end(), aCalc.get()) != FSprints.end();
    });
    FSprints.clear();
    FShortcuts[static_cast<int>(qel::CalcSlot::Sprints)] = nullptr;
}

void TqelCalculation::ClearCalcVaruzas() {
    // The types are cleared even on the early return, so a following CreateCalcVaruzas builds
    // nothing until types are set again.
    FCalculationTypes.clear();
    // Shortcuts and sprints point into the list: a new calculation, as most that are read
    // are, has nothing more to clear.
    if (FCalcVaruzas.empty() && FAgilityInfo->Count() == 0) {
        return;
    }
    // Clearing the list deletes every owned object, after FAgilityInfo has dropped its own.
    FAgilityInfo->Clear();
    FSprints.clear();
    ClearShortcuts();
    FCalcVaruzas.clear();
}

void TqelCalculation::ClearShortcuts() {
    // In two halves: zeroed at once, the compiler makes it a string store whose start-up costs
    // more than the stores themselves, for each of the thousands of calculations a file brings.
    constexpr size_t half = qel::CalcSlotCount / 2;
    std::memset(FShortcuts.data(), 0, half * sizeof(FShortcuts[0]));
    std::memset(FShortcuts.data() + half, 0, (FShortcuts.size() - half) * sizeof(FShortcuts[0]));
}

TqelCalculationVaruza* TqelCalculation::SprintObject(int32_t anIndex) const {
    // Any index outside the sprint list gives null.
    if (anIndex < 0 || anIndex >= SprintCount()) {
        return nullptr;
    }
    return FSprints[anIndex];
}

bool TqelCalculation::IsCanceled() const {
    // Without a check function, the calculation is never canceled.
    return FCheckIsCanceled && FCheckIsCanceled();
}

int32_t TqelCalculation::DurationInMS() const {
    // The subtraction is done in 64 bits, so the difference itself cannot overflow: a start of
    // 1000 and an end of 61000 give 60000.
    return static_cast<int32_t>(static_cast<int64_t>(FEndTimeInMS) - FStartTimeInMS);
}

QString TqelCalculation::PartCode() const {
    // IDs up to 0xFFFF give eight hex digits: exercise 26 and part 3 give "001A0003".
    return Hex4(ExerciseID()) + Hex4(PartID());
}

bool TqelCalculation::Execute(int32_t aTimeFrame) {
    // After a completed Finalize the flag is clear, so a second Execute returns success without
    // stepping.
    if (!RecalculationNeeded()) {
        return true;
    }
    // A step of 0 or less would never reach the end.
    if (!FTransponder || aTimeFrame <= 0 || FReadWithoutInit) {
        return false;
    }
    {
        // Written blocks carry the step length.
        std::lock_guard lock(FResultLock);
        FTimeFrame = aTimeFrame;
        // With acceleration types, the step is capped at 10: a step of 100 is cut to 10, while a
        // step of 5 is kept.
        if (FTimeFrame > 10 && (FCalculationTypes.contains(calcAccelInfo) ||
                                FCalculationTypes.contains(calcAccelAct))) {
            FTimeFrame = 10;
        }
    }
    // The first step lies on a multiple of the step near the start; for example, a start of 1234
    // with a step of 10 begins at 1230. t is 64-bit, so adding the step near the end cannot
    // overflow.
    int64_t t = Round(static_cast<double>(FStartTimeInMS) / FTimeFrame) * FTimeFrame;
    bool result = true;
    // Steps cover start to just before the end time. The loop stops on cancel or after the first
    // step that fails.
    while (t < FEndTimeInMS && !IsCanceled() && result) {
        result = ProcessTimeFrame(static_cast<int32_t>(t), false);
        t += FTimeFrame;
    }
    // A failed run is not finalised, so FRecalculationNeeded stays set and the next Execute steps
    // again.
    if (result) {
        Finalize();
    }
    return result;
}

bool TqelCalculation::ProcessTimeFrame(int32_t aTimeInMS, bool aIsLive) {
    if (!FTransponder) {
        return false;
    }
    IqelTransponderData& transponder = *FTransponder;
    // With bad data the last stored position is kept as it is, and the step counts as off field
    // with zero motion and impact.
    RqelCalculatedPosition position = FPosition;
    bool onField = false;
    double speed = 0;
    double fifaSpeed = 0;
    double distance = 0;
    double acceleration = 0;
    double impact = 0;
    if (!FBadData) {
        position = transponder.calcPosition(aTimeInMS);
        // A position that is no number lies nowhere on the field.
        onField = std::isfinite(position.XinM) && std::isfinite(position.YinM) &&
                  transponder.isOnField(position);
        position.OnField = onField;
        if (onField) {
            // Motion is read only on the field; off the field, speed, distance and acceleration
            // stay zero.
            const RqelStepMotion motion = transponder.calcStepMotion(aTimeInMS, 950);
            speed = Finite(motion.Speed);
            fifaSpeed = Finite(motion.SecondSpeed);
            distance = FTimeFrame * speed;
            acceleration = Finite(motion.Acceleration);
        }
        // Gravity is read only when impacts or gallops need it.
        if (FCalculationTypes.contains(calcImpact) || FCalculationTypes.contains(calcGallops)) {
            impact = Finite(transponder.calcLowPassGrav(aTimeInMS));
        }
    }
    double heartbeat = 0;
    if (!FBadHB && FCalculationTypes.contains(calcHeartInfo)) {
        // Live processing reads the heart rate 5000 ms behind the given time.
        heartbeat =
            Finite(transponder.calcHeartbeat(aIsLive ? aTimeInMS - 5000 : aTimeInMS, false));
    }
    // Read outside the lock, like the transponder values above.
    const qel::GameContext game = FContext->GameContextAt(aTimeInMS);

    bool result = true;
    bool agilityCalls = false;
    {
        std::lock_guard lock(FResultLock);
        FPosition = position;
        FSpeed = speed;
        FAcceleration = acceleration;
        FHeartbeat = heartbeat;
        // A player the shifts see off the ice is off the field for every analysis; speed, distance
        // and acceleration stay as computed.
        if (game.ShiftsGateOnField) {
            if (const TqelIcehockeyShifts* shifts = IcehockeyShifts()) {
                onField =
                    shifts->OnIce(aTimeInMS, FPosition.XinM, FPosition.YinM) && FPosition.OnField;
            }
        }
        // A throwing object marks the step as failed, but the remaining objects still get this
        // step.
        for (const auto& calc : FCalcVaruzas) {
            try {
                calc->ProcessTimeFrame(aTimeInMS, onField, FPosition, distance, speed, fifaSpeed,
                                       acceleration, heartbeat, impact, game.TeamHasPossession,
                                       game.PlayDirection, game.BallAlive, game.ClockIsRunning);
            } catch (const std::exception& e) {
                result = false;
                // One report per object and run: a fault tends to repeat at every step.
                if (calc->CountStepFault()) {
                    qel::CrashReporter::Report(e,
                                               QStringLiteral("TqelCalculation.ProcessTimeFrame"));
                }
            }
        }
        // Recorded by this step or by other threads since the last one.
        for (int32_t i = 0; i < FAgilityInfo->Count() && !agilityCalls; ++i) {
            // The scan stops at the first calculation that has pending calls.
            agilityCalls = !FAgilityInfo->GetItem(i)->PendingCalls().empty();
        }
    }
    // Notices, number draws and stops of other athletes' runs call out: never under the lock.
    if (agilityCalls) {
        RunPendingAgilityCalls();
    }
    return result;
}

void TqelCalculation::Finalize() {
    // A canceled run keeps FRecalculationNeeded set, so its results are never marked complete.
    if (IsCanceled()) {
        return;
    }
    std::lock_guard lock(FResultLock);
    for (const auto& calc : FCalcVaruzas) {
        calc->Finalize();
    }
    // Cleared only after every object is finalised, which is what lets the next Execute return at
    // once.
    FRecalculationNeeded = false;
}
