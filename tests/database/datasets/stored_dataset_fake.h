/*
 * Test doubles for the stored-dataset interfaces, with public fields that tests assign directly
 * and getters that simply return them. The dataset owns its games (which own their parts), groups,
 * transponders and events through vectors of unique_ptr, and its index getters hand out non-owning
 * pointers into those vectors. Each event holds a reference back to its dataset and reads the
 * dataset key from it on every call. The key setter also writes the new key into every transponder
 * row, and new transponders are stamped with the current key. Because events refer to the dataset,
 * it must outlive them and cannot be copied.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <vector>

#include "database/datasets/stored_dataset.h"
#include "database/datasets/transponder_rows.h"
#include "platform/exception.h"

// An in-memory dataset as the data model hands it to the whole-dataset store: plain fields that
// a test fills, with the key setter passing a new key on to the transponders' rows as the model's
// does.
namespace qel::test {

// A stored part; the duration is computed from the two bounds rather than kept as its own field,
// so it always matches them: Begin 1000 and End 4000 give 3000.
class FakeStoredPart : public IqeldbStoredPart {
public:
    int32_t GetPartID() override { return ID; }
    QString GetPartName() override { return Name; }
    int32_t GetPartBeginTimeInMS() override { return Begin; }
    int32_t GetPartEndTimeInMS() override { return End; }
    int32_t GetPartDurationInMS() override { return End - Begin; }

    int32_t ID = 0;
    QString Name;
    int32_t Begin = 0;
    int32_t End = 0;
};

class FakeStoredGame : public IqeldbStoredGame {
public:
    int32_t GetGameID() override { return ID; }
    QString GetGameName() override { return Name; }
    int32_t GetGameNameID() override { return NameID; }
    int32_t GetGameType() override { return GameType; }
    int32_t GetTrainingType() override { return TrainingType; }
    QString GetRemark() override { return Remark; }
    // Game bounds come only from the first part and are 0 when there are no parts. With parts [0,
    // 90000] and [0, 45000] the game runs from 0 to 90000, for a duration of 90000.
    int32_t GetGameBeginTimeInMS() override { return Parts.empty() ? 0 : Parts[0]->Begin; }
    int32_t GetGameEndTimeInMS() override { return Parts.empty() ? 0 : Parts[0]->End; }
    int32_t GetGameDurationInMS() override { return GetGameEndTimeInMS() - GetGameBeginTimeInMS(); }
    // The team count follows the size of TeamScores. GetTeamScore uses at(), so an index past the
    // scores throws std::out_of_range.
    int32_t GetTeamCount() override { return static_cast<int32_t>(TeamScores.size()); }
    int32_t GetTeamScore(int32_t anIndex) override {
        return TeamScores.at(static_cast<size_t>(anIndex));
    }
    int32_t GetFirstAgilityID() override { return FirstAgilityID; }
    int32_t GetStoredPartCount() override { return static_cast<int32_t>(Parts.size()); }
    // Returns a non-owning pointer. Later AddPart calls move only the unique_ptr slots and not the
    // parts themselves, so pointers handed out earlier stay valid while the game lives.
    IqeldbStoredPart* GetStoredPart(int32_t anIndex) override {
        return Parts.at(static_cast<size_t>(anIndex)).get();
    }

    // Part 0 is named "Whole game" and any other ID becomes "Part N", for example "Part 2". The
    // reference is returned so a test can adjust further fields.
    FakeStoredPart& AddPart(int32_t anID, int32_t aBegin, int32_t anEnd) {
        Parts.push_back(std::make_unique<FakeStoredPart>());
        FakeStoredPart& part = *Parts.back();
        part.ID = anID;
        part.Name = anID == 0 ? QStringLiteral("Whole game") : QStringLiteral("Part %1").arg(anID);
        part.Begin = aBegin;
        part.End = anEnd;
        return part;
    }

    int32_t ID = 0;
    QString Name;
    int32_t NameID = 0;
    int32_t GameType = 1;
    int32_t TrainingType = 0;
    QString Remark;
    std::vector<int32_t> TeamScores;
    int32_t FirstAgilityID = 0;
    std::vector<std::unique_ptr<FakeStoredPart>> Parts;
};

class FakeStoredGroup : public IqeldbStoredGroup {
public:
    int32_t GetGroupType() override { return GroupType; }
    int32_t GetGroupID() override { return ID; }
    QString GetGroupName() override { return Name; }
    int32_t GetPlayDirection() override { return PlayDirection; }
    int32_t GetScore() override { return Score; }
    QString GetExternalID() override { return ExternalID; }
    QString GetSystemID() override { return SystemID; }

    int32_t GroupType = 1;
    int32_t ID = 0;
    QString Name;
    int32_t PlayDirection = 0;
    int32_t Score = 0;
    QString ExternalID;
    QString SystemID;
};

class FakeStoredTransponder : public IqeldbStoredTransponder {
public:
    int32_t GetTPid() override { return TPid; }
    int32_t GetPlayerID() override { return PlayerID; }
    QString GetAthleteName() override { return AthleteName; }
    QString GetRemark() override { return Remark; }
    int32_t GetShirtNumber() override { return ShirtNumber; }
    uint32_t GetAthleteColor() override { return Color; }
    int32_t GetAthleteMaxHeartbeat() override { return MaxHeartbeat; }
    QString GetVestID() override { return VestID; }
    double GetAthleteMaxAcceleration() override { return MaxAcceleration; }
    double GetAthleteMaxDeceleration() override { return MaxDeceleration; }
    double GetAthleteMaxSpeed() override { return MaxSpeed; }
    QString GetExternalID() override { return ExternalID; }
    QString GetSystemID() override { return SystemID; }
    // Hands out the embedded row by reference so the store can read or change it in place; its
    // dataset key is kept in step by the owning dataset, not by this class.
    TqeldbTransponder& GetDBTransponder() override { return DBTransponder; }

    int32_t TPid = 0;
    int32_t PlayerID = 0;
    QString AthleteName;
    QString Remark;
    int32_t ShirtNumber = 0;
    uint32_t Color = 0;
    int32_t MaxHeartbeat = 220;
    QString VestID;
    double MaxAcceleration = 0;
    double MaxDeceleration = 0;
    double MaxSpeed = 0;
    QString ExternalID;
    QString SystemID;
    // The dataset key of this row is filled in by FakeStoredDataset::AddTransponder and
    // SetDBDtsID, not by this initializer.
    TqeldbTransponder DBTransponder{nullptr};
};

class FakeStoredDataset;

// Most getters return fixed values. Only the ID, type, source, labels, start time and qualifiers
// come from fields. The end time is always 100 after the start (start 2000 gives end 2100), and
// the part time equals the start.
class FakeStoredEvent : public IqeldbEvent {
public:
    // Keeps a reference, so the dataset passed in must outlive this event.
    explicit FakeStoredEvent(FakeStoredDataset& aDataset) : FDataset(aDataset) {}

    int32_t GetID() override { return ID; }
    void SetID(int32_t Value) override { ID = Value; }
    // Defined below FakeStoredDataset because it calls a member of that class, which is only
    // complete there.
    int32_t GetDBDtsID() override;
    int32_t GetEventType() override { return EventType; }
    int8_t GetEventSource() override { return EventSource; }
    QStringList GetLabels() override { return Labels; }
    int32_t GetAthleteID() override { return 1; }
    int32_t GetTargetID() override { return 0; }
    int32_t GetTimeStart() override { return TimeStart; }
    int32_t GetTimeEnd() override { return TimeStart + 100; }
    double GetXinM() override { return 10; }
    double GetYinM() override { return 20; }
    double GetEndXinM() override { return 11; }
    double GetEndYinM() override { return 21; }
    int32_t GetOutcome() override { return 0; }
    int32_t GetTeamID() override { return 1; }
    int32_t GetExerciseID() override { return 1; }
    int32_t GetPartID() override { return 0; }
    int32_t GetPartTimeMS() override { return TimeStart; }
    uint32_t GetQualifierCount() override { return static_cast<uint32_t>(Qualifiers.size()); }
    TqeldbEventQualifierValue GetQualifier(uint32_t anIndex) override {
        // The bounds are checked here because indexing a vector with [] is unchecked. An index
        // equal to or past the count throws, with the index in the message.
        if (anIndex >= Qualifiers.size()) {
            throw EArgumentOutOfRangeException(QStringLiteral("no qualifier %1").arg(anIndex));
        }
        return Qualifiers[anIndex];
    }

    int32_t ID = 0;
    int32_t EventType = 1;
    int8_t EventSource = 0;
    QStringList Labels{QStringLiteral("Shot")};
    int32_t TimeStart = 0;
    std::vector<TqeldbEventQualifierValue> Qualifiers;

private:
    // Being a reference, this member also makes the event non-assignable.
    FakeStoredDataset& FDataset;
};

class FakeStoredDataset : public IqeldbStoredDataset {
public:
    FakeStoredDataset() = default;
    // Its events point at it.
    FakeStoredDataset(const FakeStoredDataset&) = delete;
    FakeStoredDataset& operator=(const FakeStoredDataset&) = delete;

    int32_t GetDBDtsID() override { return DtsID; }
    // An unchanged value returns early and leaves the rows alone. Otherwise every transponder row
    // gets the new key: with two transponders and DtsID 0, SetDBDtsID(42) sets both rows to 42,
    // and every event then reports 42 through GetDBDtsID.
    void SetDBDtsID(int32_t Value) override {
        if (Value == DtsID) {
            return;
        }
        DtsID = Value;
        for (const auto& transponder : Transponders) {
            transponder->DBTransponder.setDtsID(Value);
        }
    }
    QUuid GetDatasetGUID() override { return GUID; }
    // Unlike the key setter, this changes only the GUID field and touches no owned object.
    void SetDatasetGUID(const QUuid& aValue) override { GUID = aValue; }
    QString GetFileName() override { return FileName; }
    TDateTime GetTimestamp() override { return Timestamp; }
    int32_t GetDurationInMS() override { return DurationInMS; }
    int32_t GetRecordingType() override { return RecordingType; }
    bool GetRecording() override { return Recording; }
    bool GetStoreLivePositions() override { return StoreLivePositions; }
    int32_t GetPositionAlgorithm() override { return PositionAlgorithm; }
    int32_t GetPositionSensitivity() override { return PositionSensitivity; }
    int32_t GetSpeedFrameInterval() override { return SpeedFrameInterval; }
    int32_t GetAccelFrameInterval() override { return AccelFrameInterval; }
    int32_t GetHeartbeatInterval() override { return HeartbeatInterval; }
    int32_t GetHeartbeatSensitivity() override { return HeartbeatSensitivity; }
    double GetMaxPower() override { return MaxPower; }
    int32_t GetTeamID() override { return TeamID; }
    QString GetTeamSystemID() override { return TeamSystemID; }
    QString GetTeamExternalID() override { return TeamExternalID; }
    QString GetWeather() override { return Weather; }
    double GetTemperature() override { return Temperature; }
    int32_t GetHumidity() override { return Humidity; }
    double GetWindSpeed() override { return WindSpeed; }
    int32_t GetWindDirection() override { return WindDirection; }
    int32_t GetClouds() override { return Clouds; }
    int32_t GetDataSource() override { return DataSource; }
    TDateTime GetBeginTraining() override { return BeginTraining; }
    TDateTime GetEndTraining() override { return EndTraining; }
    QString GetExternalID() override { return ExternalID; }
    TqeldbStoredMatchInfo GetMatchInfo() override { return MatchInfo; }
    double GetFieldPowerFactor() override { return PowerFactor; }
    QString GetFieldSurface() override { return Surface; }
    int32_t GetMarkerLowestTime() override { return MarkerLowest; }
    int32_t GetMarkerHighestTime() override { return MarkerHighest; }
    int32_t GetStoredGameCount() override { return static_cast<int32_t>(Games.size()); }
    // Like the other indexed getters, this uses at(), so an index outside the vector throws
    // std::out_of_range.
    IqeldbStoredGame* GetStoredGame(int32_t anIndex) override {
        return Games.at(static_cast<size_t>(anIndex)).get();
    }
    int32_t GetStoredGroupCount() override { return static_cast<int32_t>(Groups.size()); }
    IqeldbStoredGroup* GetStoredGroup(int32_t anIndex) override {
        return Groups.at(static_cast<size_t>(anIndex)).get();
    }
    int32_t GetStoredTransponderCount() override {
        return static_cast<int32_t>(Transponders.size());
    }
    IqeldbStoredTransponder* GetStoredTransponder(int32_t anIndex) override {
        return Transponders.at(static_cast<size_t>(anIndex)).get();
    }
    int32_t GetStoredEventCount() override { return static_cast<int32_t>(Events.size()); }
    IqeldbEvent* GetStoredEvent(int32_t anIndex) override {
        return Events.at(static_cast<size_t>(anIndex)).get();
    }
    // Only stores the flag. Nothing in this class sets it, including AddEvent, so a test must set
    // it or call the setter itself.
    bool GetEventsModified() override { return EventsModified; }
    void SetEventsModified(bool aValue) override { EventsModified = aValue; }

    // The returned reference stays valid after later additions, because only the unique_ptr slots
    // move when the vector grows.
    FakeStoredGame& AddGame(int32_t anID, const QString& aName) {
        Games.push_back(std::make_unique<FakeStoredGame>());
        Games.back()->ID = anID;
        Games.back()->Name = aName;
        return *Games.back();
    }
    FakeStoredGroup& AddGroup(int32_t anID, const QString& aName) {
        Groups.push_back(std::make_unique<FakeStoredGroup>());
        Groups.back()->ID = anID;
        Groups.back()->Name = aName;
        return *Groups.back();
    }
    // Stamping the current key makes a transponder added after SetDBDtsID agree with the dataset,
    // just like those that were present when the key changed.
    FakeStoredTransponder& AddTransponder(int32_t aTPid) {
        Transponders.push_back(std::make_unique<FakeStoredTransponder>());
        Transponders.back()->TPid = aTPid;
        Transponders.back()->DBTransponder.setDtsID(DtsID);
        return *Transponders.back();
    }
    // aQualifiers qualifiers of kinds 1, 2, ... each.
    FakeStoredEvent& AddEvent(int32_t aType, int aQualifiers) {
        // Passing *this ties the new event to this dataset for its key lookups.
        Events.push_back(std::make_unique<FakeStoredEvent>(*this));
        FakeStoredEvent& event = *Events.back();
        event.EventType = aType;
        // The start time is the event's 1-based position times 1000, so the first event starts at
        // 1000 and the third at 3000, and time order matches insertion order.
        event.TimeStart = static_cast<int32_t>(Events.size()) * 1000;
        for (int q = 1; q <= aQualifiers; ++q) {
            // Qualifier q gets kind q and value "v" followed by q: aQualifiers 2 yields {1, "v1"}
            // and {2, "v2"}, while zero or a negative count yields none.
            event.Qualifiers.push_back({q, QStringLiteral("v%1").arg(q)});
        }
        return event;
    }

    // Writing this field directly skips the propagation done by SetDBDtsID, so the transponder
    // rows keep their old key.
    int32_t DtsID = 0;
    // Each instance draws a fresh UUID, so two fakes differ unless a test assigns one.
    QUuid GUID = QUuid::createUuid();
    QString FileName;
    TDateTime Timestamp = 0;
    int32_t DurationInMS = 0;
    int32_t RecordingType = 0;
    bool Recording = false;
    bool StoreLivePositions = false;
    int32_t PositionAlgorithm = 0;
    int32_t PositionSensitivity = 0;
    int32_t SpeedFrameInterval = 0;
    int32_t AccelFrameInterval = 0;
    int32_t HeartbeatInterval = 0;
    int32_t HeartbeatSensitivity = 0;
    double MaxPower = 0;
    int32_t TeamID = 0;
    QString TeamSystemID;
    QString TeamExternalID;
    QString Weather;
    double Temperature = 0;
    int32_t Humidity = 0;
    double WindSpeed = 0;
    int32_t WindDirection = 0;
    int32_t Clouds = 0;
    int32_t DataSource = 0;
    TDateTime BeginTraining = 0;
    TDateTime EndTraining = 0;
    QString ExternalID;
    TqeldbStoredMatchInfo MatchInfo;
    double PowerFactor = 0;
    QString Surface;
    int32_t MarkerLowest = 0;
    int32_t MarkerHighest = 0;
    std::vector<std::unique_ptr<FakeStoredGame>> Games;
    std::vector<std::unique_ptr<FakeStoredGroup>> Groups;
    std::vector<std::unique_ptr<FakeStoredTransponder>> Transponders;
    std::vector<std::unique_ptr<FakeStoredEvent>> Events;
    bool EventsModified = false;
};

// The key is read from the dataset on each call, so an event reflects key changes made after it
// was created.
inline int32_t FakeStoredEvent::GetDBDtsID() {
    return FDataset.GetDBDtsID();
}

}  // namespace qel::test
