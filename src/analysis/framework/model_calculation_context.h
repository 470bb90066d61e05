#pragma once

#include "analysis/framework/calculation_context.h"

class TqelDataset;
class TqelTransponderData;

namespace qel {

// The calculation context over the data model: the transponder's dataset, field, groups and
// games. Ball state answers the step's defaults (no possession, ball alive) until the model
// holds it; the game clock is the dataset's time on ice.
//
// Holds the dataset and the transponder without owning them: the dataset outlives its
// transponders' calculations. The group answers take the dataset's model lock, so the stepping
// thread holds no transponder or calculation lock when it asks them (or holds the model lock
// already, as the live update does).
class ModelCalculationContext : public CalculationContext {
public:
    // The dataset of aTransponder's object, if any.
    explicit ModelCalculationContext(IqelTransponderData* aTransponder);

    bool HasDataset() const override { return FDataset != nullptr; }
    TqelSports SportType() const override;
    int32_t DBDtsID() const override;
    uint8_t DataSource() const override;
    int32_t RecordingType() const override;
    int32_t DurationInMS() const override;
    int32_t MaxSpeed() const override;
    double MaxPower() const override;
    TqeldbAgilityDefinitions* AgilityDefs() const override;
    RqelFieldBox MeasureBox() const override;
    RqelFieldBox FieldBox() const override;
    TqelIceHockeyPenaltyArea IcehockeyPenaltyArea() const override;
    int32_t PositionToZone(double aPosXinM, double aPosYinM,
                           TqelPlayDirection aPlayDirection) const override;
    TBallPossesion BallPossesion(int32_t aTimeInMS) const override;
    int32_t BallAliveExtern(int32_t aTimeInMS) const override;
    int32_t BallPossTeamExtern(int32_t aTimeInMS) const override;
    ExternalBall BallExternAt(int32_t aTimeInMS) const override;
    int32_t GroupCount() const override;
    CalculationGroup Group(int32_t anIndex, int32_t aTimeInMS) const override;
    TqelPlayDirection PartPlayDirection(int32_t aGameID, int32_t aPartID,
                                        int32_t aTPid) const override;
    int32_t MemberRole(int32_t aGroupID, int32_t aTPid) const override;
    bool HasClockData() const override;
    bool ClockIsRunning(int32_t aTimeInMS) const override;
    int32_t ClockTimeInS(int32_t aTimeInMS) const override;
    // From the snapshot installed for the dataset while there is one (any thread); otherwise
    // loaded from the database on the main thread, none on other threads.
    GameSpeedReference GameSpeedReferences(int32_t aPlayerID) const override;
    // A line object of the dataset's field, its coefficients computed under a lock of their own
    // (the rebuild's tasks look lines up at the same time).
    ICrossingLine* FieldLine(const QString& aName) const override;
    bool IsRecording() const override;
    // On the main thread through the definition's own connection; on any other thread through
    // that thread's own database on the same connection string, which waits at most
    // kRunNumberTimeoutSeconds for a file another connection is writing.
    int32_t DrawAgilityRunNumber(TqeldbAgilityDef& aAgilityDef) override;
    void NotifyAgilityTestAdded(const TqeldbAgilityTest& aAgilityTest) override;
    void NotifyAgilityTestChanged(const TqeldbAgilityTest& aAgilityTest) override;
    void NotifyAgilityTestDeleting(const TqeldbAgilityTest& aAgilityTest) override;
    void StopAllRunningTestes(int32_t aTPidExclude, int32_t aAgilDefID) override;

    static constexpr int kRunNumberTimeoutSeconds = 1;

private:
    TqelDataset* FDataset = nullptr;
    TqelTransponderData* FTransponder = nullptr;
};

}  // namespace qel
