#include "analysis/shape/group_calculation.h"

#include "analysis/shape/team_analyses.h"
#include "database/analysis/analyze_definitions.h"
#include "foundation/model_interfaces.h"
#include "model/dataset/dataset.h"
#include "model/groups/group.h"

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
    if (aAnalDef) {
        setAnalyseID(aAnalDef->ID());
        FTeamHorzCompMinTimeMS = aAnalDef->TeamHorzCompMinTimeMS();
        FTeamHorzCompMaxLengthMM = aAnalDef->TeamHorzCompMaxLengthMM();
        FTeamVertCompMaxLengthMM = aAnalDef->TeamVertCompMaxLengthMM();
        FTeamVertCompMinTimeMS = aAnalDef->TeamVertCompMinTimeMS();
    }
}

TqelGroupCalculation::~TqelGroupCalculation() = default;

bool TqelGroupCalculation::Execute(int32_t) {
    return false;
}

void TqelGroupCalculation::setBeginTimeInMS(int32_t aValue) {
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
    FGroupCalcVaruzas.push_back(std::move(object));
    result->ReadFromStream(aStream, aVersion);
    return result;
}

void TqelGroupCalculation::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    FGroupCalcVaruzas.clear();
    FArea = nullptr;
    FLength = nullptr;
    FWidth = nullptr;
    FVerticalCompactness = nullptr;

    setGroupID(aStream.readI32());
    TqelDataset* dataset = FDataset ? FDataset->GetDatasetVaruza() : nullptr;
    FTeam = dataset ? dataset->getGroupByID(GroupID()) : nullptr;
    FBeginTimeInMS = aStream.readI32();
    FEndTimeInMS = aStream.readI32();
    FTimeInPossessionMS = aStream.readI32();
    FTimeOppPossessionMS = aStream.readI32();
    setDtsID(aStream.readI32());
    setAnalyseID(aStream.readI32());
    setExerciseID(aStream.readI32());
    setPartID(aStream.readI32());
    if (aVersion >= kTeamCompactnessFromVersion) {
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
    aStream.writeBool(anObject != nullptr);
    if (anObject) {
        anObject->writeToStream(aStream);
    }
}

}  // namespace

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
