#pragma once

#include <QString>
#include <cstdint>

#include "analysis/intensity/mip_windows.h"
#include "foundation/settings/client_config.h"
#include "foundation/shared_enums.h"
#include "model/transponder/field_records.h"

class IqelTransponderData;
class TqeldbAgilityDef;
class TqeldbAgilityDefinitions;
// The side of an ice-hockey field with the penalty boxes (model/field/field.h).
enum TqelIceHockeyPenaltyArea : uint8_t;
class TqeldbAgilityTest;

namespace qel {

class ICrossingLine;

// A group of the athlete as one step sees it.
struct CalculationGroup {
    // Groups without a game are passed over.
    bool HasGame = false;
    int32_t GameBeginTimeInMS = 0;
    int32_t GameEndTimeInMS = 0;
    int32_t ID = 0;
    // The game's team 0.
    bool IsHomeTeam = false;
    TqelPlayDirection PlayDirection = pldNone;
};

// What a step gathers beside the athlete's own values.
struct GameContext {
    TqelPlayDirection PlayDirection = pldNone;
    bool TeamHasPossession = false;
    bool BallAlive = true;
    bool ClockIsRunning = true;
    // An ice-hockey recording with a game clock: the shifts decide who is on the field.
    bool ShiftsGateOnField = false;
};

// Everything an athlete's analyses read beyond the transponder itself: the dataset's settings,
// its field, ball state and game clock, and the athlete's groups. The analyses reach the model
// and the database only through it. Every call may come from the stepping thread.
class CalculationContext {
public:
    virtual ~CalculationContext() = default;

    // Without a dataset the other answers are defaults.
    virtual bool HasDataset() const = 0;
    virtual TqelSports SportType() const = 0;
    virtual int32_t DBDtsID() const = 0;
    virtual uint8_t DataSource() const = 0;
    virtual int32_t RecordingType() const = 0;
    virtual int32_t DurationInMS() const = 0;
    // m/s.
    virtual int32_t MaxSpeed() const = 0;
    // W/kg: the highest metabolic power the energy analysis counts.
    virtual double MaxPower() const = 0;
    // Null or not empty.
    virtual TqeldbAgilityDefinitions* AgilityDefs() const = 0;
    virtual RqelFieldBox MeasureBox() const = 0;
    // The box the field's drawing lies in; all zero without a field.
    virtual RqelFieldBox FieldBox() const = 0;
    // ipaNone without a field.
    virtual TqelIceHockeyPenaltyArea IcehockeyPenaltyArea() const = 0;
    virtual int32_t PositionToZone(double aPosXinM, double aPosYinM,
                                   TqelPlayDirection aPlayDirection) const = 0;

    virtual TBallPossesion BallPossesion(int32_t aTimeInMS) const = 0;
    virtual int32_t BallAliveExtern(int32_t aTimeInMS) const = 0;
    virtual int32_t BallPossTeamExtern(int32_t aTimeInMS) const = 0;
    // The outside source's team and ball-alive value together; a context whose answers share a
    // lock reads both under one hold.
    struct ExternalBall {
        int32_t TeamID = 0;
        int32_t Alive = 0;
    };
    virtual ExternalBall BallExternAt(int32_t aTimeInMS) const {
        return {BallPossTeamExtern(aTimeInMS), BallAliveExtern(aTimeInMS)};
    }

    virtual int32_t GroupCount() const = 0;
    virtual CalculationGroup Group(int32_t anIndex, int32_t aTimeInMS) const = 0;
    // The play direction, 1 ms after the part's begin, of the team of game aGameID that holds
    // transponder aTPid as a member; pldNone when the game, its part aPartID or such a team is
    // missing.
    virtual TqelPlayDirection PartPlayDirection(int32_t aGameID, int32_t aPartID,
                                                int32_t aTPid) const = 0;

    // The game clock of an ice-hockey recording: a clock with samples. The three take no lock
    // and call nothing else, so a step may ask them while it holds the calculation's lock.
    virtual bool HasClockData() const = 0;
    virtual bool ClockIsRunning(int32_t aTimeInMS) const = 0;
    // The game time the clock shows, whole seconds; 0 without samples.
    virtual int32_t ClockTimeInS(int32_t aTimeInMS) const = 0;

    // The distance reference values of athlete aPlayerID for the most-intense-period analysis.
    // None by default (no database).
    virtual GameSpeedReference GameSpeedReferences(int32_t aPlayerID) const;

    // Agility runs. The field's line object of that name, ready for the crossing test from any
    // thread; null without a field or such a line. None by default.
    virtual ICrossingLine* FieldLine(const QString& aName) const;
    // The dataset records: its listeners hear of added and changed runs. False by default.
    virtual bool IsRecording() const;
    // The next run number of the definition's database; 0 when none can be drawn (the reason is
    // logged). Called outside the calculation's lock: it may wait for the database. 0 by
    // default.
    virtual int32_t DrawAgilityRunNumber(TqeldbAgilityDef& aAgilityDef);
    // The dataset's notices of a run and its request to stop the running runs of a definition on
    // every other transponder; nothing by default.
    virtual void NotifyAgilityTestAdded(const TqeldbAgilityTest& aAgilityTest);
    virtual void NotifyAgilityTestChanged(const TqeldbAgilityTest& aAgilityTest);
    virtual void NotifyAgilityTestDeleting(const TqeldbAgilityTest& aAgilityTest);
    virtual void StopAllRunningTestes(int32_t aTPidExclude, int32_t aAgilDefID);

    // The role of transponder aTPid as a member of group aGroupID; 0 without such a group or
    // member (and by default). Asked outside the calculation's lock.
    virtual int32_t MemberRole(int32_t aGroupID, int32_t aTPid) const;

    // Play direction, possession, ball and clock state at aTimeInMS.
    GameContext GameContextAt(int32_t aTimeInMS) const;

    // The highest heart rate of aTransponder that stays within aMaxPeakDiffInBPM over
    // aMinIntervalTimeInSec seconds between the two times; False when none was found (the time
    // is then aStartTimeInMS).
    bool calcMaxHeartbeat(IqelTransponderData& aTransponder, int32_t aStartTimeInMS,
                          int32_t anEndTimeInMS, int32_t aMinIntervalTimeInSec,
                          int32_t aMaxPeakDiffInBPM, int32_t& aMaxHBTimeInMS,
                          int32_t& aMaxHeartBeat) const;
};

}  // namespace qel
