#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_task.h"
#include "platform/binary_stream.h"

// The compactness parameters and blocks, the vertical compactness and the recalculation flag
// came with this stream version; older blocks carry none.
constexpr uint8_t kTeamCompactnessFromVersion = 150;

class IqelDatasetData;
class IqelGroupData;
class TqelGroupCalculation;
class TqelTeamAvgArea;
class TqelTeamAvgLength;
class TqelTeamAvgWidth;
class TqelTeamVerticalCompactness;
class TqeldbAnalyzeDef;

// Base of a team analysis; owned by its team calculation.
class TqelGroupCalcVaruza {
public:
    explicit TqelGroupCalcVaruza(TqelGroupCalculation* aGroupCalc) : FGroupCalc(aGroupCalc) {}
    virtual ~TqelGroupCalcVaruza() = default;
    TqelGroupCalcVaruza(const TqelGroupCalcVaruza&) = delete;
    TqelGroupCalcVaruza& operator=(const TqelGroupCalcVaruza&) = delete;

    TqelGroupCalculation* GroupCalc() const { return FGroupCalc; }
    IqelGroupData* Team() const;

    virtual bool Init() { return true; }
    virtual void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) = 0;
    virtual void writeToStream(qel::BinaryWriter& aStream) const = 0;
    virtual void Finalize() {}

private:
    TqelGroupCalculation* FGroupCalc;
};

// The team-shape analyses of one group: average area, width and length with and without the
// ball, and the periods the team is stretched too long. This server carries them: they arrive
// with group blocks, are kept as they are and written back; it never runs them.
//
// Threads: read, written and freed with its group on the main thread; no lock of its own.
class TqelGroupCalculation : public TqelCalculationTask {
public:
    // With a definition the analysis id and the compactness parameters come from it. No analysis
    // object is made here.
    TqelGroupCalculation(IqelDatasetData* aDataset, int32_t aExrID, int32_t aPrtID, int32_t aGrpID,
                         IqelGroupData* aTeam, TqeldbAnalyzeDef* aAnalDef, int32_t aBeginTimeInMS,
                         int32_t aEndTimeInMS, TqelCalculationCanceled aCheckIsCanceled);
    ~TqelGroupCalculation() override;

    // Runs are not made by this server: the results are carried only, so nothing is stepped
    // and the answer is false.
    bool Execute(int32_t aTimeFrame) override;
    int32_t DurationInMS() const override { return FEndTimeInMS - FBeginTimeInMS; }
    bool IsCanceled() const { return FCheckIsCanceled && FCheckIsCanceled(); }

    IqelGroupData* Team() const { return FTeam; }
    IqelDatasetData* Dataset() const { return FDataset; }
    int32_t TimeFrame() const { return FTimeFrame; }
    TqelTeamAvgArea* Area() const { return FArea; }
    TqelTeamAvgLength* Length() const { return FLength; }
    TqelTeamAvgWidth* Width() const { return FWidth; }
    TqelTeamVerticalCompactness* VerticalCompactness() const { return FVerticalCompactness; }
    // The analysis objects in processing order.
    const std::vector<std::unique_ptr<TqelGroupCalcVaruza>>& GroupCalcVaruzas() const {
        return FGroupCalcVaruzas;
    }

    int32_t BeginTimeInMS() const { return FBeginTimeInMS; }
    void setBeginTimeInMS(int32_t aValue);
    int32_t EndTimeInMS() const { return FEndTimeInMS; }
    void setEndTimeInMS(int32_t aValue);
    int32_t TimeInPossessionMS() const { return FTimeInPossessionMS; }
    void setTimeInPossessionMS(int32_t aValue) { FTimeInPossessionMS = aValue; }
    int32_t TimeOppPossessionMS() const { return FTimeOppPossessionMS; }
    void setTimeOppPossessionMS(int32_t aValue) { FTimeOppPossessionMS = aValue; }
    bool RecalculationNeeded() const { return FRecalculationNeeded; }
    void setRecalculationNeeded(bool aValue) { FRecalculationNeeded = aValue; }
    int32_t TeamHorzCompMinTimeMS() const { return FTeamHorzCompMinTimeMS; }
    int32_t TeamHorzCompMaxLengthMM() const { return FTeamHorzCompMaxLengthMM; }
    int32_t TeamVertCompMaxLengthMM() const { return FTeamVertCompMaxLengthMM; }
    int32_t TeamVertCompMinTimeMS() const { return FTeamVertCompMinTimeMS; }

    // Replaces the objects with those of the block; the team becomes the dataset's group of the
    // stored group id (none without dataset).
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion);
    void writeToStream(qel::BinaryWriter& aStream) const;

private:
    // Appends an object read from the stream and returns it for its shortcut.
    template <class T>
    T* ReadObject(qel::BinaryReader& aStream, uint8_t aVersion);

    IqelGroupData* FTeam = nullptr;
    IqelDatasetData* FDataset = nullptr;
    std::vector<std::unique_ptr<TqelGroupCalcVaruza>> FGroupCalcVaruzas;
    int32_t FTimeFrame = 0;
    TqelCalculationCanceled FCheckIsCanceled;
    int32_t FBeginTimeInMS = 0;
    int32_t FEndTimeInMS = 0;
    int32_t FTimeInPossessionMS = 0;
    int32_t FTimeOppPossessionMS = 0;
    TqelTeamVerticalCompactness* FVerticalCompactness = nullptr;
    TqelTeamAvgArea* FArea = nullptr;
    TqelTeamAvgLength* FLength = nullptr;
    TqelTeamAvgWidth* FWidth = nullptr;
    int32_t FTeamHorzCompMinTimeMS = 0;
    int32_t FTeamHorzCompMaxLengthMM = 0;
    int32_t FTeamVertCompMaxLengthMM = 0;
    int32_t FTeamVertCompMinTimeMS = 0;
    bool FRecalculationNeeded = true;
};
