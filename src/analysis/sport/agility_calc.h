#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/framework/calculation_varuza.h"
#include "analysis/sport/agility_test.h"
#include "foundation/position_records.h"

class IqelTransponderData;
class TqeldbAgilityDef;

namespace qel {

class CalculationContext;
class ICrossingLine;

// What a step of an agility calculation asks of the world outside its calculation. A step only
// records these; RunPendingCalls makes them once the calculation's lock is left.
enum class AgilityCallKind : uint8_t {
    DrawNumber,  // the run's TgID from the definition's database
    Added,
    Changed,
    Deleting,
    StopOthers  // the running runs of the definition on every other transponder
};

struct AgilityPendingCall {
    AgilityCallKind Kind = AgilityCallKind::Added;
    // Alive until the call ran; null for StopOthers.
    TqeldbAgilityTest* Run = nullptr;
    int32_t TPid = 0;
    int32_t AgilityID = 0;
};

}  // namespace qel

// The runs of one athlete through one agility course: it starts a run at every crossing of the
// course's start line, steps the running runs and keeps the finished ones.
//
// Threads: stepped, initialised, finalised and read from a stream under the calculation's
// ResultLock(), which guards every field here, the pending calls included; MarkTestAsInvalid is
// called under it too. RunPendingCalls is called by the stepping thread without that lock.
// The definition and the field's lines are not owned.
class TqelAgilityCalc : public TqelCalculationVaruza {
public:
    using TTestList = std::vector<std::unique_ptr<TqeldbAgilityTest>>;
    using TRunningList = std::vector<std::unique_ptr<TqelAgilityTest>>;

    // Moves of this length or more between two steps are jumps of the measurement, not runs.
    static constexpr double kMaxStartMoveM = 60;
    // Equestrian courses: no new run this soon after the last one's exit.
    static constexpr int32_t kEquestrianRestMS = 45000;

    TqelAgilityCalc(TqelCalculation& aCalculation, int32_t anAgilityID,
                    TqeldbAgilityDef* anAgilityDef);
    ~TqelAgilityCalc() override;

    // Takes the definition by its id when it has none and finds the start line. False without a
    // dataset or definition, for fewer than two lines (no start line then) and when a line has
    // no object on the field. The runs stay.
    bool Init() override;
    void ProcessTimeFrame(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                          double aDistance, double aSpeed, double aFifaSpeed, double anAcceleration,
                          double aHeartbeat, double anImpact, bool aTeamHasPossession,
                          TqelPlayDirection aPlayDirection, bool aBallAlive,
                          bool aClockIsRunning) override;
    // Drops the running runs without notices; the finished ones stay.
    void Finalize() override;
    // Appends the finished runs of the block, each with the definition its id names in the
    // dataset's definitions. Raises EReadError on a negative count or one beyond the data; the
    // object is then unchanged.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

    // Drops a running run: its deleting notice is recorded when the calculation has a
    // transponder. Nothing for a run that is not running.
    void MarkTestAsInvalid(TqeldbAgilityTest* anAgilityTest);
    // Makes the calls the steps recorded, in their order, outside the calculation's lock; a
    // drawn number is stored under it before the run's added notice goes out. Runs dropped
    // meanwhile are freed after their calls.
    void RunPendingCalls();
    // The calls recorded and not yet made (under the calculation's lock).
    const std::vector<qel::AgilityPendingCall>& PendingCalls() const { return FPendingCalls; }

    TqeldbAgilityDef* AgilityDef() const { return FAgilityDef; }
    void setAgilityDef(TqeldbAgilityDef* aValue) { FAgilityDef = aValue; }
    // Before the definition is freed: this calculation and its runs, finished or waiting for
    // their calls, let go of it and of its field lines. Call after Finalize.
    void ForgetAgilityDef();
    // The definition's id; 0 without a definition.
    int32_t AgilityID() const;
    // The id the calculation was made for.
    int32_t CreatedForID() const { return FAgilityID; }
    qel::ICrossingLine* StartLine() const { return FStartLine; }
    uint8_t StartDirection() const { return FStartDirection; }
    const RqelCalculatedPosition& LastPos() const { return FLastPos; }
    double LastSpeedMS() const { return FLastSpeed; }
    int32_t LastTimeMS() const { return FLastTimeMS; }
    const TRunningList& RunningTests() const { return FRunningTests; }
    // The finished runs.
    const TTestList& AgilityTests() const { return FFinishedTests; }
    bool CanAccessDatabase() const { return FCanAccessDatabase; }
    void setCanAccessDatabase(bool aValue) { FCanAccessDatabase = aValue; }

    qel::CalculationContext& Context() const;
    IqelTransponderData* Transponder() const;

private:
    // Pending calls one step records at most without a start or a crossing; more only grow
    // the list when runs start or cross lines.
    static constexpr size_t kReservedCalls = 16;

    void StepRunningTests(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                          double aDistance, double aSpeed, double aFifaSpeed, double anAcceleration,
                          double aHeartbeat);
    void TryStart(int32_t aTimeInMS, const RqelCalculatedPosition& aPos, double aSpeed,
                  double anAcceleration);
    void Record(qel::AgilityCallKind aKind, TqeldbAgilityTest* aRun);
    // Frees a run that left the lists, or keeps it until the calls that name it ran.
    void Release(std::unique_ptr<TqeldbAgilityTest> aRun);
    bool Named(const TqeldbAgilityTest* aRun) const;
    void MakeCall(const qel::AgilityPendingCall& aCall);

    TqeldbAgilityDef* FAgilityDef;
    int32_t FAgilityID;
    qel::ICrossingLine* FStartLine = nullptr;
    uint8_t FStartDirection = 0;
    RqelCalculatedPosition FLastPos;
    // FLastPos comes from a step: the start test needs a move.
    bool FHasLastPos = false;
    double FLastSpeed = 0;
    int32_t FLastTimeMS = 0;
    TRunningList FRunningTests;
    TTestList FFinishedTests;
    bool FCanAccessDatabase = false;

    std::vector<qel::AgilityPendingCall> FPendingCalls;
    // The calls RunPendingCalls is making; written under the lock, read by that thread.
    std::vector<qel::AgilityPendingCall> FCallsInProgress;
    // Runs out of both lists that calls still name.
    TTestList FReleasedTests;
};
