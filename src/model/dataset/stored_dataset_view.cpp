/*
 * Adapts a tracking dataset and its games, parts, groups and transponders to the store's read
 * interfaces, so that TqelDatasetToDatabase can save it without the model types. Each view holds a
 * reference to its model object and forwards every getter to it. The game view and the dataset
 * view own vectors of child views, built once at construction, and hand them out by index through
 * ViewAt's range check. Events are passed through from the dataset unwrapped. SavePropertiesToDB
 * builds one view on the stack for a single save.
 */
#include "model/dataset/stored_dataset_view.h"

#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/datasets/dataset_to_database.h"
#include "model/blocks/match_info.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"

namespace qel {

namespace {

// Shared range check for the view lists. An index outside 0..size-1 raises
// EArgumentOutOfRangeException naming the index and the size; otherwise the view is handed out and
// stays owned by the vector.
template <class T>
T* ViewAt(const std::vector<std::unique_ptr<T>>& aViews, int32_t anIndex) {
    if (anIndex < 0 || static_cast<size_t>(anIndex) >= aViews.size()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2").arg(anIndex).arg(aViews.size()));
    }
    return aViews[static_cast<size_t>(anIndex)].get();
}

// Read-only adapter for one game part; it holds a reference, so the part must outlive the view.
class StoredPartView final : public IqeldbStoredPart {
public:
    explicit StoredPartView(TqelGamePart& aPart) : FPart(aPart) {}
    int32_t GetPartID() override { return FPart.ID(); }
    QString GetPartName() override { return FPart.PartName(); }
    int32_t GetPartBeginTimeInMS() override { return FPart.BeginTimeInMS(); }
    int32_t GetPartEndTimeInMS() override { return FPart.EndTimeInMS(); }
    int32_t GetPartDurationInMS() override { return FPart.DurationInMS(); }

private:
    TqelGamePart& FPart;
};

}  // namespace

// Wraps a game and builds its part views once, so the part count the store sees is the count at
// construction.
class StoredGameView final : public IqeldbStoredGame {
public:
    explicit StoredGameView(TqelGame& aGame) : FGame(aGame) {
        for (int32_t i = 0; i < aGame.PartCount(); ++i) {
            // GetPart's result is dereferenced, so each index below PartCount must give a part.
            FParts.push_back(std::make_unique<StoredPartView>(*aGame.GetPart(i)));
        }
    }
    int32_t GetGameID() override { return FGame.ID(); }
    QString GetGameName() override { return FGame.Name(); }
    int32_t GetGameNameID() override { return FGame.NameID(); }
    int32_t GetGameType() override { return FGame.GameType(); }
    int32_t GetTrainingType() override { return FGame.TrainingType(); }
    QString GetRemark() override { return FGame.Remark(); }
    int32_t GetGameBeginTimeInMS() override { return FGame.BeginTimeInMS(); }
    int32_t GetGameEndTimeInMS() override { return FGame.EndTimeInMS(); }
    int32_t GetGameDurationInMS() override { return FGame.DurationInMS(); }
    int32_t GetTeamCount() override { return FGame.TeamCount(); }
    int32_t GetTeamScore(int32_t anIndex) override {
        // A missing team scores 0 rather than failing.
        const TqelGroup* team = FGame.GetTeam(anIndex);
        return team ? team->Score() : 0;
    }
    int32_t GetFirstAgilityID() override {
        // Only the first definition is passed on; no definitions object, or an empty one, gives 0.
        const TqeldbAgilityDefinitions* definitions = FGame.AgilityDefs();
        return definitions && definitions->Count() > 0 ? definitions->GetDefinition(0)->AgilityID()
                                                       : 0;
    }
    int32_t GetStoredPartCount() override { return static_cast<int32_t>(FParts.size()); }
    // Out-of-range indexes raise through ViewAt.
    IqeldbStoredPart* GetStoredPart(int32_t anIndex) override { return ViewAt(FParts, anIndex); }

private:
    TqelGame& FGame;
    std::vector<std::unique_ptr<StoredPartView>> FParts;
};

// Reads a group's fields straight through; it has no state of its own beyond the reference.
class StoredGroupView final : public IqeldbStoredGroup {
public:
    explicit StoredGroupView(TqelGroup& aGroup) : FGroup(aGroup) {}
    int32_t GetGroupType() override { return FGroup.GroupType(); }
    int32_t GetGroupID() override { return FGroup.ID(); }
    QString GetGroupName() override { return FGroup.Name(); }
    int32_t GetPlayDirection() override { return FGroup.PlayDirection(); }
    int32_t GetScore() override { return FGroup.Score(); }
    QString GetExternalID() override { return FGroup.ExternalID(); }
    QString GetSystemID() override { return FGroup.SystemID(); }

private:
    TqelGroup& FGroup;
};

// Reads a transponder's fields straight through. GetDBTransponder passes on the reference that
// DBTransponder gives, so the store works on that record itself.
class StoredTransponderView final : public IqeldbStoredTransponder {
public:
    explicit StoredTransponderView(TqelTransponderData& aTransponder)
        : FTransponder(aTransponder) {}
    int32_t GetTPid() override { return FTransponder.GetTPid(); }
    int32_t GetPlayerID() override { return FTransponder.GetPlayerID(); }
    QString GetAthleteName() override { return FTransponder.AthleteName(); }
    QString GetRemark() override { return FTransponder.Remark(); }
    int32_t GetShirtNumber() override { return FTransponder.ShirtNumber(); }
    uint32_t GetAthleteColor() override { return FTransponder.GetAthleteColor(); }
    int32_t GetAthleteMaxHeartbeat() override { return FTransponder.GetAthleteMaxHeartbeat(); }
    QString GetVestID() override { return FTransponder.VestID(); }
    double GetAthleteMaxAcceleration() override { return FTransponder.GetAthleteMaxAcceleration(); }
    double GetAthleteMaxDeceleration() override { return FTransponder.GetAthleteMaxDeceleration(); }
    double GetAthleteMaxSpeed() override { return FTransponder.GetAthleteMaxSpeed(); }
    QString GetExternalID() override { return FTransponder.ExternalID(); }
    QString GetSystemID() override { return FTransponder.SystemID(); }
    TqeldbTransponder& GetDBTransponder() override { return FTransponder.DBTransponder(); }

private:
    TqelTransponderData& FTransponder;
};

// Games, groups and transponders are wrapped here, once each and in list order. Later changes to
// those lists are not seen by the view, and each getGame, getGroup and getTransponder result is
// dereferenced.
StoredDatasetView::StoredDatasetView(TqelDataset& aDataset) : FDataset(aDataset) {
    for (int32_t i = 0; i < aDataset.GameCount(); ++i) {
        FGames.push_back(std::make_unique<StoredGameView>(*aDataset.getGame(i)));
    }
    for (int32_t i = 0; i < aDataset.GroupCount(); ++i) {
        FGroups.push_back(std::make_unique<StoredGroupView>(*aDataset.getGroup(i)));
    }
    for (int32_t i = 0; i < aDataset.TransponderCount(); ++i) {
        FTransponders.push_back(
            std::make_unique<StoredTransponderView>(*aDataset.getTransponder(i)));
    }
}

StoredDatasetView::~StoredDatasetView() = default;

int32_t StoredDatasetView::GetDBDtsID() {
    return FDataset.GetDBDtsID();
}
// The store can write the database id back; the setter goes to the dataset itself.
void StoredDatasetView::SetDBDtsID(int32_t Value) {
    FDataset.SetDBDtsID(Value);
}
QUuid StoredDatasetView::GetDatasetGUID() {
    return FDataset.DatasetGUID();
}
void StoredDatasetView::SetDatasetGUID(const QUuid& aValue) {
    // As with the id, the GUID set by the store lands on the dataset.
    FDataset.setDatasetGUID(aValue);
}
QString StoredDatasetView::GetFileName() {
    return FDataset.Filename();
}
TDateTime StoredDatasetView::GetTimestamp() {
    return FDataset.Timestamp();
}
int32_t StoredDatasetView::GetDurationInMS() {
    return FDataset.DurationInMS();
}
int32_t StoredDatasetView::GetRecordingType() {
    return FDataset.RecordingType();
}
bool StoredDatasetView::GetRecording() {
    return FDataset.Recording();
}
bool StoredDatasetView::GetStoreLivePositions() {
    return FDataset.StoreLivePositions();
}
int32_t StoredDatasetView::GetPositionAlgorithm() {
    return FDataset.PositionAlgorithm();
}
int32_t StoredDatasetView::GetPositionSensitivity() {
    return FDataset.PositionSensitivity();
}
int32_t StoredDatasetView::GetSpeedFrameInterval() {
    return FDataset.SpeedFrameInterval();
}
int32_t StoredDatasetView::GetAccelFrameInterval() {
    return FDataset.AccelFrameInterval();
}
int32_t StoredDatasetView::GetHeartbeatInterval() {
    return FDataset.HeartbeatInterval();
}
int32_t StoredDatasetView::GetHeartbeatSensitivity() {
    return FDataset.HeartbeatSensitivity();
}
double StoredDatasetView::GetMaxPower() {
    return FDataset.MaxPower();
}
int32_t StoredDatasetView::GetTeamID() {
    return FDataset.TeamID();
}
QString StoredDatasetView::GetTeamSystemID() {
    return FDataset.TeamSystemID();
}
QString StoredDatasetView::GetTeamExternalID() {
    return FDataset.TeamExternalID();
}
QString StoredDatasetView::GetWeather() {
    return FDataset.Weather();
}
double StoredDatasetView::GetTemperature() {
    return FDataset.Temperature();
}
int32_t StoredDatasetView::GetHumidity() {
    return FDataset.Humidity();
}
double StoredDatasetView::GetWindSpeed() {
    return FDataset.WindSpeed();
}
int32_t StoredDatasetView::GetWindDirection() {
    return FDataset.WindDirection();
}
int32_t StoredDatasetView::GetClouds() {
    return FDataset.Clouds();
}
int32_t StoredDatasetView::GetDataSource() {
    return FDataset.DataSource();
}
TDateTime StoredDatasetView::GetBeginTraining() {
    return FDataset.BeginTraining();
}
TDateTime StoredDatasetView::GetEndTraining() {
    return FDataset.EndTraining();
}
QString StoredDatasetView::GetExternalID() {
    return FDataset.ExternalID();
}
TqeldbStoredMatchInfo StoredDatasetView::GetMatchInfo() {
    // MatchInfo is dereferenced, so the dataset must have one. The braced list fills
    // TqeldbStoredMatchInfo in the order of its members.
    const TqelMatchInfo& match = *FDataset.MatchInfo();
    return {match.MatchType(), match.CompetitionID(), match.CompetitionName(), match.SymID(),
            match.MatchDay(),  match.Country(),       match.SeasonID(),        match.SeasonName()};
}
double StoredDatasetView::GetFieldPowerFactor() {
    // Field() is dereferenced here and in GetFieldSurface, so the dataset must have a field.
    return FDataset.Field()->PowerFactor();
}
QString StoredDatasetView::GetFieldSurface() {
    return FDataset.Field()->Surface();
}
int32_t StoredDatasetView::GetMarkerLowestTime() {
    // The marker times are searched on each call, not kept by the view.
    return FDataset.FindMarkerLowestTime();
}
int32_t StoredDatasetView::GetMarkerHighestTime() {
    return FDataset.FindMarkerHighestTime();
}
int32_t StoredDatasetView::GetStoredGameCount() {
    // The counts come from the lists built in the constructor, not from the dataset's current
    // lists.
    return static_cast<int32_t>(FGames.size());
}
IqeldbStoredGame* StoredDatasetView::GetStoredGame(int32_t anIndex) {
    return ViewAt(FGames, anIndex);
}
int32_t StoredDatasetView::GetStoredGroupCount() {
    return static_cast<int32_t>(FGroups.size());
}
IqeldbStoredGroup* StoredDatasetView::GetStoredGroup(int32_t anIndex) {
    return ViewAt(FGroups, anIndex);
}
int32_t StoredDatasetView::GetStoredTransponderCount() {
    return static_cast<int32_t>(FTransponders.size());
}
IqeldbStoredTransponder* StoredDatasetView::GetStoredTransponder(int32_t anIndex) {
    return ViewAt(FTransponders, anIndex);
}
int32_t StoredDatasetView::GetStoredEventCount() {
    // Events are not wrapped: the count and the items come from the dataset on each call.
    return FDataset.EventCount();
}
IqeldbEvent* StoredDatasetView::GetStoredEvent(int32_t anIndex) {
    // The index reaches the dataset's GetEvent as given, without ViewAt's check.
    return FDataset.GetEvent(anIndex);
}
bool StoredDatasetView::GetEventsModified() {
    return FDataset.EventsModified();
}
void StoredDatasetView::SetEventsModified(bool aValue) {
    // Writes the flag through to the dataset.
    FDataset.SetEventsModified(aValue);
}

void SavePropertiesToDB(TqelDatabase* aDatabase, TqelDataset& aDataset) {
    // The view lives on the stack for this one call, so its references cannot outlive the save; an
    // exception from the save unwinds it.
    StoredDatasetView view(aDataset);
    TqelDatasetToDatabase::SavePropertiesToDB(aDatabase, view);
}

}  // namespace qel
