#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_task.h"
#include "foundation/shared_enums.h"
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
    // One step of the run at aTimeInMS; the team's play direction and the ball state of that
    // moment come with it.
    virtual void ProcessTimeFrame(int32_t aTimeInMS, TqelPlayDirection aPlayDirection,
                                  bool aTeamHasPossession, bool aBallAlive) = 0;
    virtual void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) = 0;
    virtual void writeToStream(qel::BinaryWriter& aStream) const = 0;
    virtual void Finalize() {}

private:
    TqelGroupCalculation* FGroupCalc;
};

// The team-shape analyses of one group: average area, width and length with and without the
// ball, and the periods the team is stretched too long. This server carries them: they arrive
// with group blocks, are kept as they are and written back. Nothing in the server sets them up
// or runs them; Init and Execute are how a run is made (the tests and benchmarks drive them).
//
// Threads: read, written and freed with its group on the main thread. No lock of its own: a run
// steps on the caller's thread, and the team's position reads take the model lock and the
// transponders' own locks.
class TqelGroupCalculation : public TqelCalculationTask {
public:
    // With a definition the analysis id and the compactness parameters come from it. No analysis
    // object is made here.
    TqelGroupCalculation(IqelDatasetData* aDataset, int32_t aExrID, int32_t aPrtID, int32_t aGrpID,
                         IqelGroupData* aTeam, TqeldbAnalyzeDef* aAnalDef, int32_t aBeginTimeInMS,
                         int32_t aEndTimeInMS, TqelCalculationCanceled aCheckIsCanceled);
    ~TqelGroupCalculation() override;

    // Takes the ids, team and range, and with a definition its id and compactness parameters
    // (a changed vertical one marks the results stale) and the objects it asks for. Without a
    // definition the analysis id is 0 and nothing is made. When the results are stale every
    // object starts afresh.
    void Init(int32_t aDtsID, int32_t aExrID, int32_t aPrtID, int32_t aGrpID, IqelGroupData* aTeam,
              TqeldbAnalyzeDef* aAnalDef, int32_t aBeginTimeInMS, int32_t anEndTimeInMS,
              TqelCalculationCanceled aCheckIsCanceled);
    // Makes, in the order area, width, length, vertical compactness, each object the definition
    // asks for that does not exist yet; existing ones are kept.
    void CreateCalculationVaruzas(TqeldbAnalyzeDef* aAnalDef);
    // Takes ownership, appends and marks the results stale.
    void AddGroupCalcVaruza(std::unique_ptr<TqelGroupCalcVaruza> aGroupCalcVaruza);

    // Steps [BeginTimeInMS, EndTimeInMS) from the begin rounded to a whole step, until a step
    // fails or the cancel query answers true, and finalizes however the loop ended. True at once
    // when the results are not stale; false without stepping for a step of 0 or less or
    // without team. RecalculationNeeded is left as it is.
    bool Execute(int32_t aTimeFrame) override;
    // One step: the team's play direction, the ball state (from the outside ball data when the
    // dataset has them, else alive and in own possession), the possession times, then every
    // object in list order. A std::exception is reported silently and answers false; the
    // objects after the failing one miss that step. aIsLive is not used.
    bool ProcessTimeFrame(int32_t aTimeInMS, bool aIsLive);
    void Finalize();
    int32_t DurationInMS() const override;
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
    // Makes and appends an object of the calculation when aShortcut is not set yet.
    template <class T>
    void CreateObject(T*& aShortcut);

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
