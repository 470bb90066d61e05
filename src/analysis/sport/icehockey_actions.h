#pragma once

#include <cstdint>
#include <vector>

#include "analysis/framework/calculation_varuza.h"

// One skating action. An empty slot has start and end -1 and every computed value 0.
struct RIcehockeyAction {
    // m/s, m/s².
    double MaxSpeedMS = 0;
    double MaxAccelerationMS2 = 0;
    // Carried for the stream and the database rows; detection leaves it as it is.
    double LastSpeed = 0;
    int32_t StartTimeInMS = -1;
    // The last step that continued the action.
    int32_t EndTimeInMS = -1;
    double ActionDistanceInMM = 0;
    // Carried as LastSpeed.
    int32_t AccelStartTimeInMS = 0;
    int32_t ActionCategory = 0;
    bool InitClockRunning = false;
    // ms on the field, and on the field with the clock running.
    int32_t OnFieldTime = 0;
    int32_t EffectiveTime = 0;

    int32_t DurationInMS() const { return EndTimeInMS - StartTimeInMS; }
};

// Skating actions of an ice-hockey player: bursts that start above a speed and an acceleration
// and end when the player slows down, brakes hard or has gone on longer than the maximum time.
// Only actions that lasted the minimum time are counted.
//
// While a run goes on, the slot after the counted actions holds the action in progress (or is
// empty); a stream read and Finalize leave exactly the counted actions, and the next step adds
// the slot again.
//
// Threads: as every analysis object (TqelCalculationVaruza): the calculation's ResultLock()
// guards every field; GetIcehockeyAction's pointer is valid only while it is held.
class TqelIcehockeyActions : public TqelCalculationVaruza {
public:
    explicit TqelIcehockeyActions(TqelCalculation& aCalculation);

    void ProcessTimeFrame(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                          double aDistance, double aSpeed, double aFifaSpeed, double anAcceleration,
                          double aHeartbeat, double anImpact, bool aTeamHasPossession,
                          TqelPlayDirection aPlayDirection, bool aBallAlive,
                          bool aClockIsRunning) override;
    // Counts the action in progress when it lasted long enough; drops its slot otherwise.
    void Finalize() override;
    bool Init() override;
    // Raises EReadError for a negative count or one beyond the bytes left.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

    int32_t ActionCount() const { return FActionCount; }
    // A counted action; null outside 0 .. ActionCount - 1.
    const RIcehockeyAction* GetIcehockeyAction(int32_t anIndex) const;
    // The action in progress; null when there is no slot for it.
    const RIcehockeyAction* CurrentAction() const;

private:
    // The slot at index FActionCount, appended when a read or Finalize left none.
    RIcehockeyAction& CurrentSlot();
    void StartAction(RIcehockeyAction& anAction, int32_t aTimeInMS, bool aOnField, double aSpeed,
                     double anAcceleration, bool aClockIsRunning);
    // Counts the action or empties its slot.
    void EndAction(RIcehockeyAction& anAction);

    int32_t FActionCount = 0;
    std::vector<RIcehockeyAction> FIcehockeyActions;
};
