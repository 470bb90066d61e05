/*
 * Runs a team's shape analyses step by step over a time range and saves and loads their state.
 * TqelGroupCalculation owns a list of TqelGroupCalcVaruza objects plus typed shortcuts into it.
 * Init or AddGroupCalcVaruza fill the list. Execute walks the range in fixed steps through
 * ProcessTimeFrame, which works out ball state and possession and hands them to every object, and
 * then calls Finalize. FRecalculationNeeded gates Execute: a changed range, an added object or a
 * changed vertical compactness parameter sets it, and in this file only a stream read clears it.
 * ReadFromStream and writeToStream mirror each other field by field.
 */
#include "analysis/shape/group_calculation.h"

#include <limits>

#include "analysis/shape/team_analyses.h"
#include "database/analysis/analyze_definitions.h"
#include "foundation/model_interfaces.h"
#include "model/dataset/dataset.h"
#include "model/groups/group.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace {

// The dataset's ball state comes from an outside source.
constexpr uint8_t kGroupCalcExternalBallData = 4;

// Possession times stop at the largest value rather than wrap over a range of weeks.
int32_t AddGroupCalcTime(int32_t aTotal, int32_t aTimeFrame) {
    // Summed in 64 bits: a total of 2147483000 plus a step of 1000 gives 2147484000, which is
    // capped to 2147483647. Only the upper end is capped.
    const int64_t sum = int64_t{aTotal} + aTimeFrame;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(sum);
}

}  // namespace

IqelGroupData* TqelGroupCalcVaruza::Team() const {
    return FGroupCalc ? FGroupCalc->Team() : nullptr;
}

TqelGroupCalculation::TqelGroupCalculation(IqelDatasetData* aDataset, int32_t aExrID,
                                           int32_t aPrtID, int32_t aGrpID, IqelGroupData* aTeam,
                                           TqeldbAnalyzeDef* aAnalDef, int32_t aBeginTimeInMS,
                                           int32_t anEndTimeInMS,
                                           TqelCalculationCanceled aCheckIsCanceled)
    : FTeam(aTeam),
      FDataset(aDataset),
      FCheckIsCanceled(std::move(aCheckIsCanceled)),
      FBeginTimeInMS(aBeginTimeInMS),
      FEndTimeInMS(anEndTimeInMS) {
    setDtsID(aDataset ? aDataset->GetDBDtsID() : 0);
    setExerciseID(aExrID);
    setPartID(aPrtID);
    setGroupID(aGrpID);
    // Unlike Init, this makes no objects, and the range is stored without the setters, so
    // FRecalculationNeeded keeps its initial true.
    if (aAnalDef) {
        setAnalyseID(aAnalDef->ID());
        FTeamHorzCompMinTimeMS = aAnalDef->TeamHorzCompMinTimeMS();
        FTeamHorzCompMaxLengthMM = aAnalDef->TeamHorzCompMaxLengthMM();
        FTeamVertCompMaxLengthMM = aAnalDef->TeamVertCompMaxLengthMM();
        FTeamVertCompMinTimeMS = aAnalDef->TeamVertCompMinTimeMS();
    }
}

TqelGroupCalculation::~TqelGroupCalculation() = default;

void TqelGroupCalculation::Init(int32_t aDtsID, int32_t aExrID, int32_t aPrtID, int32_t aGrpID,
                                IqelGroupData* aTeam, TqeldbAnalyzeDef* aAnalDef,
                                int32_t aBeginTimeInMS, int32_t anEndTimeInMS,
                                TqelCalculationCanceled aCheckIsCanceled) {
    FCheckIsCanceled = std::move(aCheckIsCanceled);
    setDtsID(aDtsID);
    setExerciseID(aExrID);
    setPartID(aPrtID);
    setGroupID(aGrpID);
    FTeam = aTeam;
    setBeginTimeInMS(aBeginTimeInMS);
    setEndTimeInMS(anEndTimeInMS);
    FTimeInPossessionMS = 0;
    FTimeOppPossessionMS = 0;
    if (aAnalDef) {
        setAnalyseID(aAnalDef->ID());
        FTeamHorzCompMinTimeMS = aAnalDef->TeamHorzCompMinTimeMS();
        FTeamHorzCompMaxLengthMM = aAnalDef->TeamHorzCompMaxLengthMM();
        // Compared before being overwritten, so a definition with the same vertical length and
        // time leaves the flag as it was.
        if (FTeamVertCompMaxLengthMM != aAnalDef->TeamVertCompMaxLengthMM() ||
            FTeamVertCompMinTimeMS != aAnalDef->TeamVertCompMinTimeMS()) {
            FTeamVertCompMaxLengthMM = aAnalDef->TeamVertCompMaxLengthMM();
            FTeamVertCompMinTimeMS = aAnalDef->TeamVertCompMinTimeMS();
            FRecalculationNeeded = true;
        }
    } else {
        setAnalyseID(0);
    }
    CreateCalculationVaruzas(aAnalDef);
    // Checked only after the objects are made, because adding one sets the flag too. Every object,
    // old and new, is then reset, so a new run does not add to earlier totals.
    if (FRecalculationNeeded) {
        for (const auto& object : FGroupCalcVaruzas) {
            object->Init();
        }
    }
}

template <class T>
void TqelGroupCalculation::CreateObject(T*& aShortcut) {
    // A set shortcut means the object is already in the list. The raw pointer stays valid as long
    // as the list owns the object.
    if (aShortcut) {
        return;
    }
    auto object = std::make_unique<T>(this);
    aShortcut = object.get();
    AddGroupCalcVaruza(std::move(object));
}

void TqelGroupCalculation::CreateCalculationVaruzas(TqeldbAnalyzeDef* aAnalDef) {
    if (!aAnalDef) {
        return;
    }
    if (aAnalDef->TeamAvgArea()) {
        CreateObject(FArea);
    }
    if (aAnalDef->TeamAvgWidth()) {
        CreateObject(FWidth);
    }
    if (aAnalDef->TeamAvgLength()) {
        CreateObject(FLength);
    }
    if (aAnalDef->TeamCalcVertCompactness()) {
        CreateObject(FVerticalCompactness);
    }
}

void TqelGroupCalculation::AddGroupCalcVaruza(
    std::unique_ptr<TqelGroupCalcVaruza> aGroupCalcVaruza) {
    FGroupCalcVaruzas.push_back(std::move(aGroupCalcVaruza));
    FRecalculationNeeded = true;
}

bool TqelGroupCalculation::Execute(int32_t aTimeFrame) {
    if (!FRecalculationNeeded) {
        return true;
    }
    // A step of 0 or less would never reach the end.
    if (!FTeam || aTimeFrame <= 0) {
        return false;
    }
    FTimeFrame = aTimeFrame;
    // The first step is the begin rounded to a whole step. A begin of 1070 with a step of 100
    // starts at 1100, and 1020 starts at 1000, half a step or less before the begin.
    int64_t t = Round(static_cast<double>(FBeginTimeInMS) / aTimeFrame) * aTimeFrame;
    bool result = true;
    // The end is exclusive: begin 0, end 1000 and step 200 give steps at 0, 200, 400, 600 and 800.
    while (t < FEndTimeInMS && !IsCanceled() && result) {
        // t is below FEndTimeInMS here, so the cast keeps its value.
        result = ProcessTimeFrame(static_cast<int32_t>(t), false);
        t += aTimeFrame;
    }
    // Runs even after a cancel or a failed step.
    Finalize();
    return result;
}

bool TqelGroupCalculation::ProcessTimeFrame(int32_t aTimeInMS, bool) {
    if (!FTeam) {
        return false;
    }
    try {
        const TqelPlayDirection playDirection = FTeam->CurrentPlayDirection(aTimeInMS);
        bool ballAlive = true;
        bool teamHasPossession = true;
        const TqelGroup* group = FTeam->GetGroupVaruza();
        const TqelDataset* dataset = group ? group->Dataset() : nullptr;
        // Without the outside ball source every step counts as alive and as own possession.
        if (dataset && dataset->DataSource() == kGroupCalcExternalBallData) {
            ballAlive = dataset->BallAliveExtern(aTimeInMS) != 0;
            teamHasPossession = dataset->BallPossTeamExtern(aTimeInMS) == FTeam->GetID();
        }
        if (ballAlive) {
            int32_t& possessionTime =
                teamHasPossession ? FTimeInPossessionMS : FTimeOppPossessionMS;
            // FTimeFrame is the step of the latest Execute, 0 before any, so a direct call adds
            // that step's length.
            possessionTime = AddGroupCalcTime(possessionTime, FTimeFrame);
        }
        for (const auto& object : FGroupCalcVaruzas) {
            object->ProcessTimeFrame(aTimeInMS, playDirection, teamHasPossession, ballAlive);
        }
    } catch (const std::exception& e) {
        // The possession time of this step has already been added before the objects ran.
        qel::CrashReporter::Report(e, QStringLiteral("TqelGroupCalculation.ProcessTimeFrame"));
        return false;
    }
    return true;
}

void TqelGroupCalculation::Finalize() {
    for (const auto& object : FGroupCalcVaruzas) {
        object->Finalize();
    }
}

int32_t TqelGroupCalculation::DurationInMS() const {
    return static_cast<int32_t>(static_cast<int64_t>(FEndTimeInMS) - FBeginTimeInMS);
}

void TqelGroupCalculation::setBeginTimeInMS(int32_t aValue) {
    // Setting the same value keeps the results; only a change marks them stale.
    if (aValue != FBeginTimeInMS) {
        FBeginTimeInMS = aValue;
        FRecalculationNeeded = true;
    }
}

void TqelGroupCalculation::setEndTimeInMS(int32_t aValue) {
    if (aValue != FEndTimeInMS) {
        FEndTimeInMS = aValue;
        FRecalculationNeeded = true;
    }
}

template <class T>
T* TqelGroupCalculation::ReadObject(qel::BinaryReader& aStream, uint8_t aVersion) {
    if (aStream.readU8() == 0) {
        return nullptr;
    }
    auto object = std::make_unique<T>(this);
    T* result = object.get();
    // Appended before its body is read, so after a load the list runs in stream order (area,
    // length, width, vertical), not in the order CreateCalculationVaruzas uses.
    FGroupCalcVaruzas.push_back(std::move(object));
    result->ReadFromStream(aStream, aVersion);
    return result;
}

void TqelGroupCalculation::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    // Shortcuts are cleared with the list so none points into a freed object.
    FGroupCalcVaruzas.clear();
    FArea = nullptr;
    FLength = nullptr;
    FWidth = nullptr;
    FVerticalCompactness = nullptr;

    setGroupID(aStream.readI32());
    TqelDataset* dataset = FDataset ? FDataset->GetDatasetVaruza() : nullptr;
    // Looked up by the id just read; without dataset or a matching group there is no team, and
    // Execute and ProcessTimeFrame then answer false.
    FTeam = dataset ? dataset->getGroupByID(GroupID()) : nullptr;
    // Assigned directly, bypassing the setters, so the range does not mark the results stale.
    // Below version 150 the flag keeps its previous value.
    FBeginTimeInMS = aStream.readI32();
    FEndTimeInMS = aStream.readI32();
    FTimeInPossessionMS = aStream.readI32();
    FTimeOppPossessionMS = aStream.readI32();
    setDtsID(aStream.readI32());
    setAnalyseID(aStream.readI32());
    setExerciseID(aStream.readI32());
    setPartID(aStream.readI32());
    if (aVersion >= kTeamCompactnessFromVersion) {
        // Horizontal time, vertical length, horizontal length, vertical time: this order must
        // match writeToStream.
        FTeamHorzCompMinTimeMS = aStream.readI32();
        FTeamVertCompMaxLengthMM = aStream.readI32();
        FTeamHorzCompMaxLengthMM = aStream.readI32();
        FTeamVertCompMinTimeMS = aStream.readI32();
    }
    FArea = ReadObject<TqelTeamAvgArea>(aStream, aVersion);
    FLength = ReadObject<TqelTeamAvgLength>(aStream, aVersion);
    FWidth = ReadObject<TqelTeamAvgWidth>(aStream, aVersion);
    if (aVersion >= kTeamCompactnessFromVersion) {
        FVerticalCompactness = ReadObject<TqelTeamVerticalCompactness>(aStream, aVersion);
        FRecalculationNeeded = aStream.readBool();
    }
}

namespace {

void WriteObject(qel::BinaryWriter& aStream, const TqelGroupCalcVaruza* anObject) {
    // A flag then the body; ReadObject reads this flag to decide whether a body follows.
    aStream.writeBool(anObject != nullptr);
    if (anObject) {
        anObject->writeToStream(aStream);
    }
}

}  // namespace

// Always writes the newest layout, so the compactness fields, the vertical object and the flag are
// read back only with a version of 150 or more.
void TqelGroupCalculation::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(GroupID());
    aStream.writeI32(FBeginTimeInMS);
    aStream.writeI32(FEndTimeInMS);
    aStream.writeI32(FTimeInPossessionMS);
    aStream.writeI32(FTimeOppPossessionMS);
    aStream.writeI32(DtsID());
    aStream.writeI32(AnalyseID());
    aStream.writeI32(ExerciseID());
    aStream.writeI32(PartID());
    aStream.writeI32(FTeamHorzCompMinTimeMS);
    aStream.writeI32(FTeamVertCompMaxLengthMM);
    aStream.writeI32(FTeamHorzCompMaxLengthMM);
    aStream.writeI32(FTeamVertCompMinTimeMS);
    WriteObject(aStream, FArea);
    WriteObject(aStream, FLength);
    WriteObject(aStream, FWidth);
    WriteObject(aStream, FVerticalCompactness);
    aStream.writeBool(FRecalculationNeeded);
}
