#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>

#include "database/datasets/dataset_rows.h"
#include "database/events/stored_event.h"
#include "platform/date_time.h"

class TqeldbTransponder;

// What the whole-dataset store reads of an in-memory tracking dataset and its objects. The data
// model implements these; the store never keeps a pointer past its run. Times are dataset ms.

// One part (period) of a game; part 0 is the whole game.
class IqeldbStoredPart {
public:
    virtual ~IqeldbStoredPart() = default;
    virtual int32_t GetPartID() = 0;
    virtual QString GetPartName() = 0;
    virtual int32_t GetPartBeginTimeInMS() = 0;
    virtual int32_t GetPartEndTimeInMS() = 0;
    virtual int32_t GetPartDurationInMS() = 0;
};

// One game (exercise or match) of the dataset.
class IqeldbStoredGame {
public:
    virtual ~IqeldbStoredGame() = default;
    virtual int32_t GetGameID() = 0;
    virtual QString GetGameName() = 0;
    // The exercise name (EXERCISE_NAMES) the game was given; 0 for none.
    virtual int32_t GetGameNameID() = 0;
    // TqelGameType: 0 none, 1 exercise, 2 match.
    virtual int32_t GetGameType() = 0;
    virtual int32_t GetTrainingType() = 0;
    virtual QString GetRemark() = 0;
    // Those of part 0.
    virtual int32_t GetGameBeginTimeInMS() = 0;
    virtual int32_t GetGameEndTimeInMS() = 0;
    virtual int32_t GetGameDurationInMS() = 0;
    virtual int32_t GetTeamCount() = 0;
    // The score of the team at that index, below GetTeamCount.
    virtual int32_t GetTeamScore(int32_t anIndex) = 0;
    // The agility id of the game's first agility definition; 0 when it has none.
    virtual int32_t GetFirstAgilityID() = 0;
    virtual int32_t GetStoredPartCount() = 0;
    virtual IqeldbStoredPart* GetStoredPart(int32_t anIndex) = 0;
};

// One group (team, exercise or part group) of the dataset.
class IqeldbStoredGroup {
public:
    // TqelGroupType gtPart: groups of one part, which are not stored.
    static constexpr int32_t kPartGroupType = 4;

    virtual ~IqeldbStoredGroup() = default;
    // TqelGroupType.
    virtual int32_t GetGroupType() = 0;
    virtual int32_t GetGroupID() = 0;
    virtual QString GetGroupName() = 0;
    // TqelPlayDirection: 0 none, 1 left to right, 2 right to left.
    virtual int32_t GetPlayDirection() = 0;
    virtual int32_t GetScore() = 0;
    virtual QString GetExternalID() = 0;
    virtual QString GetSystemID() = 0;
};

// One transponder of the dataset with the athlete it carried.
class IqeldbStoredTransponder {
public:
    virtual ~IqeldbStoredTransponder() = default;
    virtual int32_t GetTPid() = 0;
    virtual int32_t GetPlayerID() = 0;
    virtual QString GetAthleteName() = 0;
    virtual QString GetRemark() = 0;
    virtual int32_t GetShirtNumber() = 0;
    // 0x00BBGGRR.
    virtual uint32_t GetAthleteColor() = 0;
    // 220 when none is set.
    virtual int32_t GetAthleteMaxHeartbeat() = 0;
    virtual QString GetVestID() = 0;
    virtual double GetAthleteMaxAcceleration() = 0;
    virtual double GetAthleteMaxDeceleration() = 0;
    virtual double GetAthleteMaxSpeed() = 0;
    virtual QString GetExternalID() = 0;
    virtual QString GetSystemID() = 0;
    // The transponder's own row, which mirrors the stored one after a store.
    virtual TqeldbTransponder& GetDBTransponder() = 0;
};

// The identifiers of a match as an outside match-data provider names them.
struct TqeldbStoredMatchInfo {
    QString MatchType;
    QString CompetitionID;
    QString CompetitionName;
    QString SymID;
    int32_t MatchDay = 0;
    QString Country;
    QString SeasonID;
    QString SeasonName;
};

// The dataset itself: its key (IqeldbDatasetKey), identity, settings and lists.
class IqeldbStoredDataset : public IqeldbDatasetKey {
public:
    virtual QUuid GetDatasetGUID() = 0;
    virtual void SetDatasetGUID(const QUuid& aValue) = 0;
    // The full path of the dataset file.
    virtual QString GetFileName() = 0;
    virtual TDateTime GetTimestamp() = 0;
    virtual int32_t GetDurationInMS() = 0;
    virtual int32_t GetRecordingType() = 0;
    virtual bool GetRecording() = 0;
    virtual bool GetStoreLivePositions() = 0;
    virtual int32_t GetPositionAlgorithm() = 0;
    virtual int32_t GetPositionSensitivity() = 0;
    virtual int32_t GetSpeedFrameInterval() = 0;
    virtual int32_t GetAccelFrameInterval() = 0;
    virtual int32_t GetHeartbeatInterval() = 0;
    virtual int32_t GetHeartbeatSensitivity() = 0;
    // W/kg.
    virtual double GetMaxPower() = 0;
    virtual int32_t GetTeamID() = 0;
    virtual QString GetTeamSystemID() = 0;
    virtual QString GetTeamExternalID() = 0;
    virtual QString GetWeather() = 0;
    virtual double GetTemperature() = 0;
    virtual int32_t GetHumidity() = 0;
    virtual double GetWindSpeed() = 0;
    virtual int32_t GetWindDirection() = 0;
    virtual int32_t GetClouds() = 0;
    virtual int32_t GetDataSource() = 0;
    virtual TDateTime GetBeginTraining() = 0;
    virtual TDateTime GetEndTraining() = 0;
    virtual QString GetExternalID() = 0;
    virtual TqeldbStoredMatchInfo GetMatchInfo() = 0;
    virtual double GetFieldPowerFactor() = 0;
    virtual QString GetFieldSurface() = 0;
    // The lowest marker time, 0 without markers; the highest, the duration without markers.
    virtual int32_t GetMarkerLowestTime() = 0;
    virtual int32_t GetMarkerHighestTime() = 0;

    virtual int32_t GetStoredGameCount() = 0;
    virtual IqeldbStoredGame* GetStoredGame(int32_t anIndex) = 0;
    virtual int32_t GetStoredGroupCount() = 0;
    virtual IqeldbStoredGroup* GetStoredGroup(int32_t anIndex) = 0;
    virtual int32_t GetStoredTransponderCount() = 0;
    virtual IqeldbStoredTransponder* GetStoredTransponder(int32_t anIndex) = 0;
    virtual int32_t GetStoredEventCount() = 0;
    virtual IqeldbEvent* GetStoredEvent(int32_t anIndex) = 0;
    virtual bool GetEventsModified() = 0;
    virtual void SetEventsModified(bool aValue) = 0;
};
