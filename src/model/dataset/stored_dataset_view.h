#pragma once

#include <memory>
#include <vector>

#include "database/datasets/stored_dataset.h"

class TqelDatabase;
class TqelDataset;
class TqelGame;
class TqelGamePart;
class TqelGroup;
class TqelTransponderData;

namespace qel {

class StoredGameView;
class StoredGroupView;
class StoredTransponderView;

// A tracking dataset as the whole-dataset store reads it: the store's read interfaces over the
// dataset, its games and parts, groups and transponders; its events are read as they are. Made
// for one store and dropped after it; the dataset must not change its lists meanwhile.
//
// Threads: the main thread, which alone changes the dataset's lists.
class StoredDatasetView final : public IqeldbStoredDataset {
public:
    explicit StoredDatasetView(TqelDataset& aDataset);
    ~StoredDatasetView() override;
    StoredDatasetView(const StoredDatasetView&) = delete;
    StoredDatasetView& operator=(const StoredDatasetView&) = delete;

    int32_t GetDBDtsID() override;
    void SetDBDtsID(int32_t Value) override;
    QUuid GetDatasetGUID() override;
    void SetDatasetGUID(const QUuid& aValue) override;
    QString GetFileName() override;
    TDateTime GetTimestamp() override;
    int32_t GetDurationInMS() override;
    int32_t GetRecordingType() override;
    bool GetRecording() override;
    bool GetStoreLivePositions() override;
    int32_t GetPositionAlgorithm() override;
    int32_t GetPositionSensitivity() override;
    int32_t GetSpeedFrameInterval() override;
    int32_t GetAccelFrameInterval() override;
    int32_t GetHeartbeatInterval() override;
    int32_t GetHeartbeatSensitivity() override;
    double GetMaxPower() override;
    int32_t GetTeamID() override;
    QString GetTeamSystemID() override;
    QString GetTeamExternalID() override;
    QString GetWeather() override;
    double GetTemperature() override;
    int32_t GetHumidity() override;
    double GetWindSpeed() override;
    int32_t GetWindDirection() override;
    int32_t GetClouds() override;
    int32_t GetDataSource() override;
    TDateTime GetBeginTraining() override;
    TDateTime GetEndTraining() override;
    QString GetExternalID() override;
    TqeldbStoredMatchInfo GetMatchInfo() override;
    double GetFieldPowerFactor() override;
    QString GetFieldSurface() override;
    int32_t GetMarkerLowestTime() override;
    int32_t GetMarkerHighestTime() override;
    int32_t GetStoredGameCount() override;
    IqeldbStoredGame* GetStoredGame(int32_t anIndex) override;
    int32_t GetStoredGroupCount() override;
    IqeldbStoredGroup* GetStoredGroup(int32_t anIndex) override;
    int32_t GetStoredTransponderCount() override;
    IqeldbStoredTransponder* GetStoredTransponder(int32_t anIndex) override;
    int32_t GetStoredEventCount() override;
    IqeldbEvent* GetStoredEvent(int32_t anIndex) override;
    bool GetEventsModified() override;
    void SetEventsModified(bool aValue) override;

private:
    TqelDataset& FDataset;
    std::vector<std::unique_ptr<StoredGameView>> FGames;
    std::vector<std::unique_ptr<StoredGroupView>> FGroups;
    std::vector<std::unique_ptr<StoredTransponderView>> FTransponders;
};

// TqelDatasetToDatabase::SavePropertiesToDB for a tracking dataset: its whole store on
// aDatabase. Failures propagate, with the dataset as it was.
void SavePropertiesToDB(TqelDatabase* aDatabase, TqelDataset& aDataset);

}  // namespace qel
