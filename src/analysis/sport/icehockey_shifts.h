#pragma once

#include <cstdint>
#include <vector>

#include "analysis/framework/calculation_varuza.h"

// One shift on the ice or one period off it.
struct RIcehockeyShift {
    // The on-ice shift's number; an off-ice period carries the last one before it (0 before the
    // first shift).
    int32_t ShiftNumber = 0;
    // 0 on the ice, 1 off it, 2 off it on the penalty-area side, 255 not yet decided. Stored as
    // an int32 whose low byte it is.
    uint8_t Direction = 255;
    int32_t BeginTimeMS = 0;
    // The last time this state was confirmed.
    int32_t EndTimeMS = 0;
    // Time of the record during which the game clock ran.
    int32_t EffectiveDurationInMS = 0;
    // EndTimeMS - BeginTimeMS, set when the record is closed.
    int32_t AbsolutDurationInMS = 0;
    // The game clock at the begin, whole seconds in ms.
    int32_t GameTimeInMS = 0;
};

// Shifts of an ice-hockey player: the recording split into periods on the ice and off it by the
// position against the field box, with a margin inside for going on, one outside for going off,
// and a time a change must hold. Answers whether the player was on the ice at a time (OnIce),
// which the calculation uses to keep a player off the ice off the field in every analysis.
//
// Threads: as every analysis object (TqelCalculationVaruza): the calculation's ResultLock()
// guards every field; GetIcehockeyShift's pointer is valid only while it is held. Other threads
// copy the records with qel::CopyIcehockeyShifts.
class TqelIcehockeyShifts : public TqelCalculationVaruza {
public:
    explicit TqelIcehockeyShifts(TqelCalculation& aCalculation);

    // Uses only the time and the position; asks the dataset's game clock itself.
    void ProcessTimeFrame(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                          double aDistance, double aSpeed, double aFifaSpeed, double anAcceleration,
                          double aHeartbeat, double anImpact, bool aTeamHasPossession,
                          TqelPlayDirection aPlayDirection, bool aBallAlive,
                          bool aClockIsRunning) override;
    // Closes the last record; nothing without one.
    void Finalize() override;
    bool Init() override;
    // Raises EReadError for a negative count or one beyond the bytes left; ignores the version.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

    int32_t ShiftCount() const { return static_cast<int32_t>(FIcehockeyShifts.size()); }
    // Null outside 0 .. ShiftCount - 1.
    const RIcehockeyShift* GetIcehockeyShift(int32_t anIndex) const;
    // Whether the player is on the ice at aTimeInMS; before any step, whether (X, Y) in m lies
    // inside the entry margin.
    bool OnIce(int32_t aTimeInMS, double aXinM, double aYinM) const;
    // The records as they are now; takes the calculation's ResultLock().
    std::vector<RIcehockeyShift> CopyShifts() const;

private:
    // Whether the game clock runs at aTimeInMS; stopped without a dataset or clock samples.
    bool ClockRuns(int32_t aTimeInMS) const;
    // The clock's game time in whole seconds as ms; 0 without a dataset.
    int32_t GameTimeAt(int32_t aTimeInMS) const;
    void StartFirstRecord(int32_t aTimeInMS, double aXinM, double aYinM);
    // The current state holds at aTimeInMS.
    void Confirm(RIcehockeyShift& aShift, int32_t aTimeInMS, bool aClockRuns);
    // Closes the last record and appends one of the new state.
    void ChangeState(uint8_t aDirection, int32_t aTimeInMS);
    // Off the ice on the side of the penalty boxes: within a metre of that edge.
    bool OnPenaltySide(double aYinM) const;

    uint8_t FLastState = 255;
    int32_t FShiftNumber = 0;
    int32_t FTransitionBeginTimeMS = 0;
    int32_t FTransitionEffectiveTimeMS = 0;
    std::vector<RIcehockeyShift> FIcehockeyShifts;
};

namespace qel {

// Whether (aXinM, aYinM) in m lies strictly inside the field box of aCalculation's dataset with
// a margin of aMarginInMM (negative: outside it). True for a calculation without transponder.
bool InsideFieldBox(const TqelCalculation& aCalculation, double aXinM, double aYinM,
                    int32_t aMarginInMM);

// A copy of the shift records of aCalculation, taken under its ResultLock(); empty without a
// calculation or a shifts analysis.
std::vector<RIcehockeyShift> CopyIcehockeyShifts(const TqelCalculation* aCalculation);

}  // namespace qel
