#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include "database/datasets/dataset_key.h"
#include "foundation/model_interfaces.h"
#include "foundation/object_pool.h"
#include "foundation/settings/client_config.h"
#include "foundation/shared_enums.h"
#include "foundation/stream_strings.h"
#include "model/dataset/dataset_item_type.h"
#include "model/dataset/dataset_subscribers.h"
#include "model/dataset/live_stages.h"
#include "model/dataset/notify_varuza.h"
#include "model/dataset/smoothing_kernels.h"
#include "model/dataset/transponder_list.h"
#include "model/dataset/transponder_tables.h"
#include "model/groups/group_types.h"
#include "model/transponder/game_records.h"
#include "platform/date_time.h"

class QIODevice;
class QVariant;
struct RqelEventFromWeb;
struct RqelLPMSample;
namespace qel {
class BinaryReader;
class BinaryWriter;
}  // namespace qel
class IqelDatasetSignals;
class IqelDataSetCallBack;
class IlpmProgress;
class TqelAvailableTransponder;
class TqelCalculation;
class TqelCamera;
class TqelDatabase;
class TqelEvent;
class TqelGamePart;
class TqelGroup;
class TqelGroupMember;
class TqelMarker;
class TqelMatchInfo;
class TqelPath;
class TqelPlayList;
class TqelPlayListItem;
class TqelPrepareRecording;
class TqelPrepareTransponder;
class TqelStitchFile;
class TqelTimeOnIce;
class TqelTimeRecorder;
class TqelVideoStream;
class TqelViewerOptionSet;
class TqelVisualisation;
class TqeldbAgilityDefinitions;
class TqeldbAgilityTest;
class TqelField;
class TqeldbAnalyzeDefinitions;
class TqeldbDataset;
class TqeldbDatasets;
class TqeldbExerciseNames;
class TqeldbPlayer;
class TqeldbPlayers;
class TqeldbPosition;
class TqeldbPrepareRecordings;
class TqeldbTeams;
class TqeldbTransponders;
// Web summaries
class TqelDataSetInfo;
class TqelEventInfo;
class TqelSpeedAndHeartbeatInfo;

// Transponder store
class TqeldbAnalyzeDef;
class TqelGame;
class TqelLap;
class TqelSector;
class TqelTransponderData;
enum TqelPositionAlgorithm : uint8_t;
// End of transponder store
namespace qel {
class RebuildLoop;
class DatasetFileReader;
class DatasetFileWriter;
}  // namespace qel

namespace qel {
class BinaryReader;
// A transponder that cannot join the dataset: its antenna id or TPid lies outside the tables.
// A kind of refused sample, so that the intake counts it.
QEL_DECLARE_EXCEPTION(ETransponderRefused, ESampleRefused);

// The highest believable speed of the sport, m/s.
int32_t MaxSpeedOfSport(TqelSports aSport);
}  // namespace qel

// One recording, or one dataset read from its file, in memory: its transponders, the tables that
// find them by antenna and by TPid, its settings and its link to the database.
//
// Threads: a dataset is created and destroyed on the main thread, which also adds and removes
// transponders and runs the setters. The cadence thread reads the transponder list while the
// main thread appends (see qel::TransponderList) and reads the settings it needs, which are
// atomic. Notifications may be raised on any thread; their subscribers are called on the main
// thread (queued there when raised elsewhere), except the agility changed and deleting notices
// and the field notice, which run on the raising thread. The subscriber list guards itself.
class TqelDataset : public TNotifyVaruza, public IqelDatasetData, public IqeldbDatasetKey {
public:
    // Without a database the registered database manager's is taken; without either every
    // database step is skipped.
    explicit TqelDataset(TqelDatabase* aDatabase = nullptr);
    // Must run on the main thread: the deleting notice is delivered at once there, and the
    // queued notices still pending for this dataset are dropped with it.
    ~TqelDataset() override;
    // For a dataset that another thread stores before it is freed: on the main thread, delivers
    // the deleting notice now and drops the queued notices; the dataset tells nothing after it.
    // From then on one thread at a time may use it, and the main thread frees it.
    void LetGoBeforeFreeing();
    // After LetGoBeforeFreeing, on the thread that has it: gives the transponders' samples and
    // indexes back to the system, so that freeing the dataset on the main thread is quick.
    void ReleaseRecordedMemory();

    // IqelDatasetData
    TqelDataset* GetDatasetVaruza() override { return this; }
    // IqelDatasetData and IqeldbDatasetKey
    int32_t GetDBDtsID() override { return static_cast<int32_t>(DBDtsID()); }
    // A new key goes to every transponder's row and calculation too, and marks the dataset
    // changed; the same key does nothing.
    void SetDBDtsID(int32_t Value) override;

    // The file name without its folder.
    QString ToString() const;
    // 0 without an analysis definition.
    int32_t AnalyzeDefID() const;

    // Inside an update bracket a change is only remembered; outside it (or at the last
    // EndUpdate) the dataset is marked modified and one ItemChanged(dataset, itemDataSet, -1)
    // goes out.
    void setChanged(bool aValue) override;

    bool Modified() const { return FModified_.load(); }
    bool EventsModified() const { return FEventsModified.load(); }
    void SetEventsModified(bool aValue) { FEventsModified = aValue; }
    // Set by the file reader while it reads: added, changed, deleted and cleared notices are
    // dropped meanwhile.
    bool Loading() const { return FLoading.load(); }
    void setLoading(bool aValue) { FLoading = aValue; }
    IqelDataSetCallBack* CallBack() const { return FCallBack; }
    void setCallBack(IqelDataSetCallBack* aValue) { FCallBack = aValue; }
    // The relay of a transponder's live summary to the callback, with the dataset row's id and
    // the player of aTPID; nothing without a callback or without a transponder of that id.
    void SendTransponderSummary(int32_t aTPID, int32_t aHeartRate, double aDistanceInM);

    void subscribeToSignals(IqelDatasetSignals* aSubscriber);
    // Removes the subscriber's first entry and waits until no other thread is inside one of
    // its calls, so that the caller may free it.
    void unsubscribeToSignals(IqelDatasetSignals* aSubscriber);

    void NotifyItemAdded(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType, int32_t anID);
    void NotifyItemChanged(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType, int32_t anID);
    void NotifyItemDeleting(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType, int32_t anID);
    void NotifyItemDeleted(TqelDatasetItemType anItemType, int32_t anID);
    void NotifyItemsCleared(TqelDatasetItemType anItemType);
    void NotifyItemSelected(TNotifyVaruza* aVaruza, TqelDatasetItemType anItemType, int32_t anID);

    // The agility runs are database rows, not model objects: their notices carry no object,
    // only the run's TgID. Added reaches the main thread; changed and deleting run at once on
    // the caller's thread.
    void NotifyAgilityTestAdded(const TqeldbAgilityTest& aAgilityTest);
    void NotifyAgilityTestChanged(const TqeldbAgilityTest& aAgilityTest);
    void NotifyAgilityTestDeleting(const TqeldbAgilityTest& aAgilityTest);

    // Marks the dataset changed and calls every subscriber's ItemChanged(dataset, itemField, 0)
    // at once on the caller's thread, first subscriber first.
    void NotifyFieldChanged();

    // Field
    // Owned; made with the dataset as its owner, so it reports its changes here.
    TqelField* Field() const { return FField.get(); }
    // The game-clock samples and the dataset-to-wall-clock table; both live as long as the dataset.
    TqelTimeOnIce* TimeOnIce() const { return FTimeOnIce.get(); }
    TqelTimeRecorder* Timer() const { return FTimer.get(); }
    // The match's identifiers from the dataset file; lives as long as the dataset.
    TqelMatchInfo* MatchInfo() const { return FMatchInfo.get(); }
    // Reads the field from a field definition file and then remembers the file. A missing file
    // leaves the field as it was; reading while recording raises EFieldDefinitionError. Either
    // way every agility definition is then added again, so the courses find their lines.
    void LoadFieldDefinition(const QString& aFieldDefinition);

    // Receives the dataset's log lines; an exception of the handler is swallowed.
    TqelLogMessageEvent OnLogMessage;

    // Identity and time base
    QUuid DatasetGUID() const { return FDatasetGUID; }
    void setDatasetGUID(const QUuid& aValue) { FDatasetGUID = aValue; }
    TDateTime Timestamp() const { return FTimestamp.load(); }
    // A different value marks the dataset changed.
    void setTimestamp(TDateTime aValue);
    TDateTime RecordingStartedAt() const { return FRecordingStartedAt; }
    void setRecordingStartedAt(TDateTime aValue) { FRecordingStartedAt = aValue; }
    uint32_t FirstSampleTick() const { return FFirstSampleTick.load(); }
    bool FirstSampleSet() const { return FFirstSampleSet.load(); }
    uint32_t LastLPMTick() const { return FLastSampleTick.load(); }
    // The synchronisation pair is set on the main thread and read by the partner feeds' threads.
    TDateTime SynchronisationNTPTimestamp() const {
        std::lock_guard lock(FSynchronisationLock);
        return FSynchronisationNTPTimestamp;
    }
    int32_t SynchronisationLPMTimestamp() const {
        std::lock_guard lock(FSynchronisationLock);
        return FSynchronisationLPMTimestamp;
    }
    // The network date-time of a dataset time.
    TDateTime NTPTimestamp(int32_t aTimeStampInMS) const;
    // The LPM time in ms of a dataset time.
    int64_t LPMTimeStampMS(int32_t aTimestamp) const {
        return int64_t{aTimestamp} + FFirstSampleTick.load();
    }
    TDateTime DatasetTimeToDateTime(int32_t aTimeInMS) const;
    // The pair that converts dataset times to network time: an LPM time in ms and its date-time.
    void SetSynchonisationData(int32_t anLPMTimestamp, TDateTime anNTPTimestamp) {
        std::lock_guard lock(FSynchronisationLock);
        FSynchronisationLPMTimestamp = anLPMTimestamp;
        FSynchronisationNTPTimestamp = anNTPTimestamp;
    }
    QString Filename() const { return FFilename; }
    void setFilename(const QString& aValue) { FFilename = aValue; }
    uint8_t StoredVersion() const { return FStoredVersion; }
    QString ExternalID() const { return FExternalID; }
    void setExternalID(const QString& aValue) { FExternalID = aValue; }
    QString RecordingGUID() const { return FRecordingGUID; }
    int32_t RecordingType() const { return FRecordingType; }
    int32_t DatasetType() const { return FRecordingType; }
    // Details of a recording (dataset_details.cpp), main thread; the plain setters store only.
    void setRecordingGUID(const QString& aValue) { FRecordingGUID = aValue; }
    void setHumidity(int32_t aValue) { FHumidity = aValue; }
    void setTemperature(double aValue) { FTemperature = aValue; }
    void setWeather(const QString& aValue) { FWeather = aValue; }
    // Empties the transponders and loads the preparation: its transponders, cameras, athletes,
    // field and agility tests; the current id again loads nothing. Raises, changing nothing,
    // without a database; a database error propagates after the transponders are gone.
    void setPrepareRecordingID(int32_t aValue);
    // The start, duration and first-sample flag of a recording; with games also the training
    // times from the earliest begin and the latest end.
    void SetDatasetDetails(TDateTime aStartTime, int32_t aDurationInMS, bool aFirstSampleSet);
    // A different value is told (itemDataSet).
    void setRecordingType(int32_t aValue);
    // The game clock interpreted again with its intervals written to CLOCK (the time on ice's
    // CalculateClockData with aSaveToDB).
    void ClockDataToDatabase(IlpmProgress& lProgress);
    // Runs aCall at once on the main thread; from another thread it is queued there and dropped
    // when the dataset is freed first. For work that must run on the main thread's database
    // connection.
    void CallOnMainThread(std::function<void()> aCall);

    // Web summaries (dataset_summaries.cpp), main thread, at the duration while recording and
    // at the play position otherwise. Games, parts and markers are read under ModelLock(),
    // index slots through their copy-out: the cadence thread may run meanwhile.
    // The exercises and their parts up to now, with each athlete's values when aPlayerData;
    // a part is recomputed only when its times changed.
    void GetExerciseInfo(TqelDataSetInfo& aDatasetInfo, bool aPlayerData);
    // Markers, then the begin and end of every game part; null does nothing.
    void GetEventInfo(TqelEventInfo* aEventInfo);
    // About a thousand points of one transponder's speed and heart rate over the asked span.
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& aData);
    // Every transponder's live summary, in list order.
    void SendSummaryData();

    // Settings. The setters notify as their table says (see dataset_settings.cpp).
    // The sport of the recording; the field shares it. Derives MaxSpeed.
    TqelSports SportType() const { return FSportType.load(); }
    void setSportType(TqelSports aValue);
    int32_t MaxSpeed() const { return FMaxSpeed.load(); }
    int32_t DistanceInterval() const { return FDistanceInterval.load(); }
    void setDistanceInterval(int32_t aValue);
    int32_t SpeedFrameInterval() const { return FSpeedFrameInterval.load(); }
    void setSpeedFrameInterval(int32_t aValue);
    int32_t AccelFrameInterval() const { return FAccelFrameInterval.load(); }
    void setAccelFrameInterval(int32_t aValue) { FAccelFrameInterval = aValue; }
    int32_t HeartbeatInterval() const { return FHeartbeatInterval.load(); }
    void setHeartbeatInterval(int32_t aValue);
    int32_t HeartbeatSensitivity() const { return FHeartbeatSensitivity.load(); }
    void setHeartbeatSensitivity(int32_t aValue);
    bool ShowHBSpikes() const { return FShowHBSpikes.load(); }
    void setShowHBSpikes(bool aValue) { FShowHBSpikes = aValue; }
    double MaxPower() const { return FMaxPower.load(); }
    void setMaxPower(double aValue);
    int32_t LiveIndexCalcDelay() const { return FLiveIndexCalcDelay.load(); }
    void setLiveIndexCalcDelay(int32_t aValue) { FLiveIndexCalcDelay = aValue; }
    int32_t StorePositionInterval() const { return FStorePositionInterval.load(); }
    void setStorePositionInterval(int32_t aValue);
    bool StoreLivePositions() const { return FStoreLivePositions.load(); }
    void setStoreLivePositions(bool aValue);
    TqelNameRepresenting NameRepresenting() const { return FNameRepresenting.load(); }
    void setNameRepresenting(TqelNameRepresenting aValue) { FNameRepresenting = aValue; }
    bool UseLastKnownRawIn3DViewer() const { return FUseLastKnownRawIn3DViewer.load(); }
    void setUseLastKnownRawIn3DViewer(bool aValue);
    bool IgnoreTimestampCheck() const { return FIgnoreTimestampCheck.load(); }
    void setIgnoreTimestampCheck(bool aValue) { FIgnoreTimestampCheck = aValue; }
    bool LostConnection() const { return FLostConnection.load(); }
    void setLostConnection(bool aValue) { FLostConnection = aValue; }
    int32_t BallPossesionTimeFrame() const;
    int32_t BallPossessionExternalFramerate() const;
    uint8_t DataSource() const { return FDataSource; }
    void setDataSource(uint8_t aValue) { FDataSource = aValue; }

    // Training times, rounded to five minutes.
    TDateTime BeginTraining() const { return FBeginTraining; }
    void setBeginTraining(TDateTime aValue);
    TDateTime EndTraining() const { return FEndTraining; }
    void setEndTraining(TDateTime aValue);
    int32_t BeginTrainingRoundingDif() const { return FBeginTrainingRoundingDif; }

    // Team
    int32_t TeamID() const { return FTeamID; }
    void setTeamID(int32_t aValue);
    QString TeamName() const { return FTeamName; }
    QString TeamSystemID() const { return FTeamSystemID; }
    void setTeamSystemID(const QString& aValue);
    QString TeamExternalID() const { return FTeamExternalID; }
    void setTeamExternalID(const QString& aValue) { FTeamExternalID = aValue; }
    QString FieldDefinitionFile() const { return FFieldDefinitionFile; }

    // Weather
    int32_t Humidity() const { return FHumidity; }
    double Temperature() const { return FTemperature; }
    QString Weather() const { return FWeather; }
    int32_t Clouds() const { return FClouds; }
    void setClouds(int32_t aValue) { FClouds = aValue; }
    double WindSpeed() const { return FWindSpeed; }
    void setWindSpeed(double aValue) { FWindSpeed = aValue; }
    int32_t WindDirection() const { return FWindDirection; }
    void setWindDirection(int32_t aValue) { FWindDirection = aValue; }
    bool WeatherInfoReceived() const { return FWeatherInfoReceived; }

    // Playback and selection (dataset_playback.cpp), driven from the main thread. The play
    // position, rate and index and the playing flag are atomic: readers of "now" may run on
    // other threads. Each change sends ItemChanged(dataset, itemPlayPos, reason id), which
    // leaves Modified alone. Every operation keeps the position within 0 .. DurationInMS.
    bool Playing() const { return FPlaying.load(); }
    // A switch on makes the next Cadencer call start timing afresh; no notice.
    void setPlaying(bool aValue);
    double InternalPlayPos() const { return FInternalPlayPos.load(); }
    bool WrapPlay() const { return FWrapPlay; }
    void setWrapPlay(bool aValue) { FWrapPlay = aValue; }
    // Rate 1 from the start when a dataset that does not record stands at its end.
    void Play();
    // Rate 0, not playing.
    void Pause();
    void playHalfSpeed();
    // One step along the rate table, never past its ends.
    void PlayRateInc();
    void PlayRateDec();
    int32_t PlayRateIndex() const { return FPlayRateIndex.load(); }
    // The table's rate for -8..8 (0 stopped, 4 real time); any other index changes nothing.
    void setPlayRateIndex(int32_t aValue);
    double PlayRate() const { return FPlayRate.load(); }
    // A change of 0.0001 or less is none.
    void setPlayRate(double aValue);
    // Limited to 0 .. DurationInMS; a value equal to the rounded position changes nothing.
    void setPlayposInMS(int32_t aValue);
    // One video frame (1000 / 29.97 ms) on or back.
    void NextFrame();
    void PreviousFrame();
    // Moves without a notice (back for a negative value).
    void skipForward(int32_t aNrOfMilliseconds);
    // The playback clock, aTick in ms of a monotonic clock. While recording it also feeds the
    // time recorder and runs the live update on this thread, at most every 100 ms; an exception
    // of the live update propagates once the step is counted.
    void Cadencer(int64_t aTick);
    int32_t TimelineMin() const { return FTimelineMin; }
    void setTimelineMin(int32_t aValue) { FTimelineMin = aValue; }
    int32_t TimelineMax() const { return FTimelineMax; }
    void setTimelineMax(int32_t aValue) { FTimelineMax = aValue; }
    TqelTransponderData* SelectedTransponder() const { return FSelectedTransponder; }
    // Notifies also when the transponder is the selected one already.
    void setSelectedTransponder(TqelTransponderData* aValue);
    // 0 when none is selected.
    int32_t SelectedTransponderID() const;
    // An id without a transponder changes nothing.
    void setSelectedTransponderID(int32_t aValue);
    // The selected span: 0 around the play position, 1 and 2 the fixed interval, any other the
    // whole dataset.
    uint8_t SelectionType() const { return FSelectionType; }
    void SetSelectionType(uint8_t aValue);
    int32_t SelectionAroundPlayPosMSBefore() const { return FSelectionAroundPlayPosMSBefore; }
    void setSelectionAroundPlayPosMSBefore(int32_t aValue);
    int32_t SelectionAroundPlayPosMSAfter() const { return FSelectionAroundPlayPosMSAfter; }
    void setSelectionAroundPlayPosMSAfter(int32_t aValue);
    int32_t SelectionFixedIntervalStartInMS() const { return FSelectionFixedIntervalStartInMS; }
    void setSelectionFixedIntervalStartInMS(int32_t aValue);
    int32_t SelectionFixedIntervalEndInMS() const { return FSelectionFixedIntervalEndInMS; }
    void setSelectionFixedIntervalEndInMS(int32_t aValue);
    // Each within 0 .. DurationInMS; the start may lie after the end.
    int32_t getSelectionStartInMS() const;
    int32_t getSelectionEndInMS() const;
    // Pauses, selects the fixed interval and moves to aPlayPosInMS (the start for 0 or less).
    void SelectTimeFrame(int32_t aStartTimeInMS, int32_t aEndTimeInMS, int32_t aPlayPosInMS);
    // Nothing to clean up in this server.
    void PlayerTrackingCleanup();

    // Live recording path (dataset_live.cpp), main thread. Takes one live position sample in
    // dataset time; never raises: a sample that cannot be taken is counted in ExceptionCount
    // (a std::exception) and dropped. Allocates nothing per sample.
    void recordLPMSample(const RqelLPMSample& anLPMSample);
    // Every transponder's heartbeat spikes, read without the spikes shown; logs a transponder
    // whose filter gave up.
    void RemoveHeartbeatSpikes();

    // Editing every transponder's samples, in list order (dataset_editing.cpp), main thread.
    // Each asks for a rebuild; while recording each raises, changing nothing (invalidating and
    // restoring qel::EPositionStatusRefused, rotating qel::ESampleEditRefused).
    // The raw samples in (start, end] become ldsInvalidated, respectively ldsOK again.
    void InvalidatePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS);
    void RestorePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS);
    // Turns every raw sample counter-clockwise about the field origin and clears the cache
    // counters.
    void RotatePositions(double aAngleDegrees);

    // Statistics of the live path
    int32_t CacheRequests() const { return FCacheRequest.load(); }
    void setCacheRequests(int32_t aValue) { FCacheRequest = aValue; }
    int32_t CacheHits() const { return FCacheHits.load(); }
    // Any thread. Halves both counters past 2000 requests, so that their ratio is a hit rate
    // over roughly the last 1000 to 2000 requests. Within a qel::CalculationScope of this
    // thread they count in the scope.
    static constexpr int32_t CacheStatsWindow = 2000;
    void addCacheRequest();
    void addCacheHit();
    // aCount requests that each hit: the counts of addCacheRequest and addCacheHit in turn,
    // with one look for the thread's scope.
    void addCacheHits(int32_t aCount);
    void resetCacheStats();
    void setCacheHits(int32_t aValue) { FCacheHits = aValue; }
    int32_t ExceptionCount() const { return FExceptionCount.load(); }
    void setExceptionCount(int32_t aValue) { FExceptionCount = aValue; }
    int64_t IndexUpdateTime() const { return FIndexUpdateTime.load(); }
    void setIndexUpdateTime(int64_t aValue) { FIndexUpdateTime = aValue; }
    int32_t IndexUpdateCount() const { return FIndexUpdateCount.load(); }
    // Position algorithms
    int64_t GaussianCalculationCount() const {
        return FGaussianCalculationCount.load(std::memory_order_relaxed);
    }
    int64_t GaussianUsedSamplesCount() const {
        return FGaussianUsedSamplesCount.load(std::memory_order_relaxed);
    }
    // Any thread: statistics of the smoothing, where a lost update does no harm. Within a
    // qel::CalculationScope of this thread they count in the scope.
    void incGaussianCalculationCount(int32_t aNumber = 1);
    void incGaussianUsedSamplesCount(int32_t aNumber);
    void addGaussianCounts(int64_t aCalculations, int64_t aUsedSamples);
    void resetGaussianStats();
    // End of position algorithms

    // Ids of the owned objects
    int32_t LastMarkerID() const { return FLastMarkerID; }
    int32_t LastGameID() const { return FLastGameID; }
    int32_t LastEventID() const { return FLastEventID; }
    int32_t LastGroupID() const { return FLastGroupID; }
    int32_t LastGroupPartID() const { return FLastGroupPartID; }
    int32_t LastVisualisationID() const { return FLastVisualisationID; }
    int32_t LastViewerOptionID() const { return FLastViewerOptionID; }
    int32_t LastVideoStreamID() const { return FLastVideoStreamID; }
    int32_t LastStitchFileID() const { return FLastStitchFileID; }
    int32_t LastPlaylistID() const { return FLastPlaylistID; }

    // Database link: every object below is absent without a database, except the dataset row
    // and the agility definitions.
    TqelDatabase* Database() const { return FDatabase; }
    TqeldbDataset* DBDataset() const { return FDBDataset.get(); }
    TqeldbAgilityDefinitions* AgilityDefs() const { return FAgilityDefs.get(); }
    TqeldbPlayers* DBPlayers() const { return FDBPlayers.get(); }
    TqeldbTeams* DBTeams() const { return FDBTeams.get(); }
    TqeldbTransponders* DBTransponders() const { return FDBTransponders.get(); }
    TqeldbExerciseNames* ExerciseNames() const { return FExerciseNames.get(); }
    int32_t PrepareRecordingID() const { return FPrepareRecordingID; }
    // Set by the preparation loader; the dataset owns both.
    TqeldbPrepareRecordings* DBPrepareRecordings() const { return FDBPrepareRecordings.get(); }
    void setDBPrepareRecordings(std::unique_ptr<TqeldbPrepareRecordings> aValue);
    TqelPrepareRecording* PrepareRec() const { return FPrepareRec.get(); }
    void setPrepareRec(std::unique_ptr<TqelPrepareRecording> aValue);

    // Transponder registry (see dataset_registry.cpp). Readers on other threads see only
    // transponders that are complete.
    const qel::TransponderList& Transponders() const { return FTransponders; }
    int32_t TransponderCount() const { return FTransponders.Count(); }
    // Raises EArgumentOutOfRangeException outside the list.
    TqelTransponderData* getTransponder(int32_t anIndex) const {
        return FTransponders.Get(anIndex);
    }
    // The transponder of the antenna, made and announced when the antenna has none. Raises
    // qel::ETransponderRefused, registering nothing, for an antenna outside 0..16383 or a TPid
    // outside 0..65535.
    TqelTransponderData* AddTransponder(int32_t anAntennaID, TqelPrepareTransponder* aPrepTP,
                                        int32_t aPlayerId);
    TqelTransponderData* GetTransponderByAtenna(int32_t anAntennaID) const;
    // Inline: the block readers look up every member they read.
    TqelTransponderData* GetTransponderByTP(int32_t aTPID) const {
        return FTransponders.At(FTransponderIDToIndex.Index(aTPID));
    }
    TqelTransponderData* GetTransponderByExternalID(const QString& anExternalID) const;
    TqelTransponderData* GetTransponderByName(const QString& aAthleteName) const;
    // The athlete whose name holds the surname that the text ends with ("J. Smith").
    TqelTransponderData* TransponderByLastPartOfName(const QString& aAthleteName) const;
    TqelTransponderSet ArrayOfAntennaIDsToTransponderSet(std::span<const uint16_t> aValue) const;
    int32_t MaxTPid() const;
    int32_t MaxTransponderID() const { return FMaxTransponderID; }
    int32_t TransponderIDTableSize() const { return FTransponderIDToIndex.Size(); }
    // Refused while recording; a bad index raises EArgumentOutOfRangeException.
    void removeTransponder(int32_t aTransponderIndex);
    void RenumberTransponders();
    // Takes over the athlete properties of a transponder another server sent.
    void HandleTransponderFromOther(const TqelTransponderData& aTransponder);
    // The first antenna id from aFirst on, in steps of 10, that has no transponder here and is
    // not in aAlsoTaken. Raises qel::ETransponderRefused ("No free antenna id") past 16383.
    int32_t FreeAntennaID(int32_t aFirst, std::span<const int32_t> aAlsoTaken = {}) const;
    // Copies every transponder of aSource, in list order, onto a free antenna here: its athlete
    // and its samples moved so that the source's marker lands on this one's, then its indexes
    // rebuilt without database access. Antennas are found for all before the first is added.
    // Raises qel::ESampleEditRefused for itself or while either dataset records.
    void MergeTranspondersFromDataset(TqelDataset& aSource, int32_t aSyncMarkerSourceMS,
                                      int32_t aSyncMarkerOwnMS);

    // While recording, the cadence thread reads the field without a lock: it may not be read
    // from a stream then. The recorder switches it.
    bool Recording() const { return FRecording.load(); }
    // Switching off names the dataset file after the recording's times, tells the subscribers
    // (itemRecording) and clears the database row's recording flag (dataset_live.cpp).
    void setRecording(bool aValue);

    // Cameras and video streams
    // Live recording path (dataset_live.cpp). Takes one camera sample, main thread: none before
    // the first position sample, none of time 0, none a little before the first tick; a time
    // far below it has wrapped.
    void recordCamPosition(const RqelCamPosCommunication& aCamPos);
    // The cadence thread: every transponder's live index (and laps and sectors on a field with
    // a track), then the game parts' rest times and the time-on-ice clock.
    void updateLiveData();
    // Appends one new live summary per transponder for the span, clamped to the live limit
    // (1000 ms behind the newest sample while recording, else the play position). Nothing
    // without a list.
    void GetPositions(int32_t aBeginTimeInMS, int32_t aEndTimeInMS,
                      std::vector<std::unique_ptr<TqeldbPosition>>* aPositions);
    // Appends every transponder's long average position over the span, in list order.
    void GetLongAvaragePositions(int32_t aTimeStampStartInMS, int32_t aTimeStampStopInMS,
                                 TqelCalculatedPositionArray& aPositions);
    // The play position rounded to whole ms.
    int32_t PlayposInMS() const;
    // The wall-clock time of the play position, from the time recorder.
    TDateTime RealTime() const;
    // The stages the live path drives; the model's own unless replaced. Set before a
    // recording starts; not owned.
    qel::LiveStages& LiveStages() const { return *FLiveStages; }
    void setLiveStages(qel::LiveStages* aStages) {
        FLiveStages = aStages ? aStages : &qel::LiveStages::Model();
    }

    // Cameras (dataset_media.cpp), main thread. The first camera of that index, else a new
    // one; either takes the prepared recording's lines for that camera.
    TqelCamera* CameraAdd(uint8_t aCameraIndex);
    // Null at or beyond the count; a negative position raises EArgumentOutOfRangeException.
    TqelCamera* GetCamera(int32_t aIndex) const;
    TqelCamera* GetCameraByID(int32_t aID) const;
    TqelCamera* GetCameraByIndex(int32_t aIndex) const;
    int32_t CameraCount() const { return static_cast<int32_t>(FCameras.size()); }

    // Video streams (dataset_media.cpp), main thread. A new stream, numbered after the last,
    // its camera index from the last digit of its own file name ("..._dome3.mp4" is camera 2);
    // announced.
    TqelVideoStream* addVideoStream(const QString& aDescription, const QString& aFilename,
                                    int32_t anOffsetInMS);
    // Null for a position outside the list.
    TqelVideoStream* getVideoStream(int32_t anIndex) const;
    int32_t VideoStreamCount() const { return static_cast<int32_t>(FVideoStreams.size()); }
    void notifyVideoStreamChanged(TqelVideoStream* aVideoStream);
    // Does nothing for a position outside the list.
    void DeleteVideoStream(int32_t aIndex);
    // Ids start again at 1 after this.
    void clearVideoStreams();
    TqelVideoStream* GetVideoStreamByID(int32_t aID) const;
    TqelVideoStream* GetVideoStreamByCameraIndex(int32_t aCameraIndex) const;
    // The first stream whose video time for aTimeInMS lies after 0 and, when it has a
    // duration, before its end.
    TqelVideoStream* FirstVideoStreamByTime(int32_t aTimeInMS) const;
    // Timestamp minus RecordingStartedAt in whole ms when positive, else 0: the offset of the
    // videos started with the recording.
    int32_t RecordingVideoOffsetInMS() const;
    // Attaches the recording's video files in aVideoPath (named like the dataset's first 13
    // characters, then "dome"). Renames that the caller should make are added to aVideofiles
    // as "file=target"; no file is touched.
    void FindMatchingVideoFiles(TqelCopyfileOnAttach aCopyVideoFileOnAttach,
                                const QString& aVideoPath, QStringList* aVideofiles);

    // Stitch files (dataset_media.cpp), main thread. Ids keep counting after a clear.
    TqelStitchFile* addStitchFile(const QString& aDescription, const QString& aFilename,
                                  int32_t anOffsetInMS);
    // Raises EArgumentOutOfRangeException outside the list.
    void DeleteStitchFile(int32_t aIndex);
    void clearStitchFiles();
    // Raises EArgumentOutOfRangeException outside the list.
    TqelStitchFile* GetStitchFile(int32_t anIndex) const;
    TqelStitchFile* GetStitchFileByID(int32_t aID) const;
    int32_t StitchFileCount() const { return static_cast<int32_t>(FStitchFiles.size()); }
    // Tells only for a file in the list.
    void notifyStitchFileChanged(TqelStitchFile* aStitchFile);
    // End of cameras and video streams

    // Playlists, viewer option sets and paths (dataset_playlists.cpp), main thread.
    // The top of the playlist tree: ID 0, not in the playlist list, lives with the dataset.
    TqelPlayList* PlayListRoot() const { return FPlayListRoot.get(); }
    // A new playlist numbered after the last, a child of the playlist aParentID names (the root
    // for 0 or an unknown id; of none for -1); announced.
    TqelPlayList* PlayListAdd(const QString& aDescription, int32_t aTPID, int32_t aParentID);
    // Deletes its items, then its children, then itself; once the list is empty ids start again
    // at 1. Nothing for null or a playlist outside the list (the root).
    void PlayListDelete(TqelPlayList* aPlayList);
    // By athlete name: into the child named aDescription (made when missing) of the athlete's
    // playlist under the root (made, named after the athlete, when missing). Otherwise into the
    // selected playlist. Null, and nothing added, for an unknown transponder, without a
    // selected playlist, or when AddItem adds nothing.
    TqelPlayListItem* PlayListItemAdd(bool aByAthletename, int32_t aVideoID,
                                      const QString& aDescription, int32_t aTransponderId,
                                      int32_t aBeginTimeInMS, int32_t aEndTimeInMS);
    // Frees every playlist of the list; ids keep counting.
    void ClearPlayList();
    // Raises EArgumentOutOfRangeException outside the list.
    TqelPlayList* GetPlaylist(int32_t anIndex) const;
    // The last playlist of that id; the root for 0 or less or when there is none. Never null.
    TqelPlayList* GetPlayListByID(int32_t aID) const;
    int32_t PlayListCount() const { return static_cast<int32_t>(FPlaylists.size()); }
    // Deleting or clearing the selected playlist or item selects none.
    TqelPlayList* SelectedPlayList() const { return FSelectedPlayList; }
    void setSelectedPlayList(TqelPlayList* aValue);
    TqelPlayListItem* SelectedPlayListItem() const { return FSelectedPlayListItem; }
    void setSelectedPlayListItem(TqelPlayListItem* aValue);
    void notifyPlaylistChanged(TqelPlayList* aPlayList);
    // The dataset file's playlist list of any version (the count and blocks from version 81):
    // the counter starts again from the ids read and the root's children are emptied first.
    void readPlayLists(qel::BinaryReader& aStream, uint16_t aVersion);
    void writePlayLists(qel::BinaryWriter& aStream) const;

    // Viewer option sets. A new set is not announced.
    TqelViewerOptionSet* addViewerOptionSet();
    // Announces the deletion of any set but null; frees it when it is in the list.
    void DeleteViewerOptionSet(TqelViewerOptionSet* aViewerOptionSet);
    void DeleteViewerOptionSet(const QString& aDescription);
    TqelViewerOptionSet* ViewerOptionByID(int32_t aID) const;
    // Exact name, letter case included.
    TqelViewerOptionSet* ViewerOptionByName(const QString& aName) const;
    int32_t ViewerOptionSetCount() const { return static_cast<int32_t>(FViewerOptionSets.size()); }
    // Raises EArgumentOutOfRangeException outside the list.
    TqelViewerOptionSet* GetViewerOptionSet(int32_t anIndex) const;
    int32_t IncLastViewerOptionID() { return ++FLastViewerOptionID; }
    // Never lowers the counter.
    void setLastViewerOptionID(int32_t aValue);
    // The dataset file's list of viewer option sets (from version 94), after the groups.
    void readViewerOptionSets(qel::BinaryReader& aStream, uint16_t aVersion);
    void writeViewerOptionSets(qel::BinaryWriter& aStream) const;

    // Paths: announced with their position in the list.
    TqelPath* PathAdd(int32_t aTPID, int32_t aTimeBegin, int32_t aTimeEnd, int32_t aColor);
    void PathClear();
    int32_t PathCount() const { return static_cast<int32_t>(FPaths.size()); }
    // Raises EArgumentOutOfRangeException outside the list.
    TqelPath* GetPath(int32_t aIndex) const;
    // End of playlists, viewer option sets and paths

    // Transponder store
    // What a transponder reads of its dataset. Atomic: the cadence thread and the rebuild tasks
    // read them while the main thread may change them.
    TqelPositionAlgorithm PositionAlgorithm() const;
    void setPositionAlgorithm(TqelPositionAlgorithm aValue);
    int32_t PositionSensitivity() const { return FPositionSensitivity.load(); }
    void setPositionSensitivity(int32_t aValue);
    bool UseTelemetryIDs() const { return FUseTelemetryIDs.load(); }
    void setUseTelemetryIDs(bool aValue) { FUseTelemetryIDs = aValue; }
    int32_t DurationInMS() const { return FDurationInMS.load(); }
    void setDurationInMS(int32_t aValue) { FDurationInMS = aValue; }
    int64_t DBDtsID() const { return FDatabaseID.load(); }
    void setDBDtsID(int64_t aValue) { FDatabaseID = aValue; }
    bool IndexesNeedsToRebuild() const { return FIndexesNeedsToRebuild.load(); }
    void setIndexesNeedsToRebuild(bool aValue) { FIndexesNeedsToRebuild = aValue; }
    // The first analysis definition; not owned, may be absent.
    TqeldbAnalyzeDef* AnalyzeDef() const { return FAnalyzeDef; }
    // The antenna's slot (1..4) at its transponder; 0 for an id outside 0..16383 or never
    // registered. Main thread.
    int32_t AntennaIndex(int32_t anAntennaID) const;
    void setAntennaEntry(int32_t anAntennaID, const qel::AntennaEntry& anEntry);
    // The game running at that time; null when none.
    TqelGame* GameByTime(int32_t aTimeInMS) const;
    // Receives every sector a transponder adds.
    std::function<void(TqelSector*)> OnNewSector;
    void notifyTransponderChanged(TqelTransponderData* aTransponder);
    void notifyLapAdded(TqelLap* aLap);
    void notifySectorAdded(TqelSector* aSector);
    // Laps and sectors of every transponder, in list order (main thread).
    void notifyLapChanged(TqelLap* aLap);
    void notifySectorChanged(TqelSector* aSector);
    // Empties them, then one cleared notice.
    void clearLapsAndSectors();
    // Empties them and detects them again from the start.
    void RecalculateLapsAndSectors();
    // Detects them on from where each transponder stopped.
    void updateLapsAndSectorsFilterd();
    // End of laps and sectors

    // Index rebuild (dataset_rebuild.cpp), main thread: every transponder's indexes and
    // analysis run from its samples. Not while recording: each raises qel::EIndexRebuildRefused
    // then, changing nothing. The athletes' most-intense-period references are read once on
    // this thread for the whole run.
    // Called with the transponder just rebuilt, or null when its list position no longer exists.
    using TqelRebuildTaskFinished = std::function<void(TqelTransponderData* aTransponder)>;
    // Clears laps and sectors, prepares, and rebuilds on the pool (aThreaded, without database
    // access) or here in list order (with it). aDoTaskFinished may be empty; the parallel run
    // calls it from the main thread's queue after returning, the sequential one at once. True
    // when the run completed. Afterwards IndexesNeedsToRebuild is True after a cancel or
    // without a database, else False. An exception of the sequential run propagates.
    bool rebuildIndexes(bool aThreaded, const TqelRebuildTaskFinished& aDoTaskFinished);
    // The parallel run alone: blocks without letting messages run, keeping the crash reporter
    // told that the program lives; a transponder that raises is reported and the others go on.
    // False when cancelled.
    bool rebuildIndexes(const TqelRebuildTaskFinished& aDoTaskFinished);
    // The parallel rebuild on a progress display whose "Cancel" stops it.
    bool rebuildIndexesProgress(IlpmProgress* aProgressCallback, bool aDoUpdateCaption);
    // Cancels the running parallel rebuild, if any. Any thread.
    void DoCancelRebuild(QObject* aSender);
    // Reads the agility definitions and the analysis definitions again.
    void InitRebuildIndexes();
    void rebuildFatigueIndexes();
    // Threads of the parallel rebuild's own pool; 0 (the default): one per core.
    int RebuildThreadCount() const { return FRebuildThreadCount; }
    void setRebuildThreadCount(int aValue) { FRebuildThreadCount = aValue; }

private:
    bool RunParallelRebuild(const TqelRebuildTaskFinished& aDoTaskFinished);
    void RebuildInTask(int32_t aPosition, const TqelRebuildTaskFinished& aDoTaskFinished);
    void RebuildProgressStep(TqelTransponderData* aTransponder);
    void RefuseRebuildWhileRecording() const;
    // The running parallel rebuild; guarded by FRebuildLock, which DoCancelRebuild takes too.
    std::mutex FRebuildLock;
    std::shared_ptr<qel::RebuildLoop> ForLoopTask;
    int FRebuildThreadCount = 0;
    // Analysis definition lists replaced by a rebuild's preparation: runs not yet rebuilt still
    // read their zone tables.
    std::vector<std::unique_ptr<TqeldbAnalyzeDefinitions>> FRetiredAnalyzeDefinitions;

public:
    // Position algorithms
    // The smoothing kernels, rebuilt from the settings: the position and accelerometer kernels
    // for the current algorithm and sensitivity, the heartbeat kernel for the heartbeat interval
    // and sensitivity. Each build publishes a new set; a set that a computation still holds lives
    // on until it lets go, so the cadence thread never reads a torn or freed kernel.
    void BuildPositionWeights();
    void BuildHeartbeatWeights();
    // The current set, taken once per computation, or the set of this thread's
    // qel::CalculationScope. Any thread.
    std::shared_ptr<const qel::SmoothingKernels> Kernels() const;
    // Single weights of the current set: 0 beyond each kernel's reach.
    double getPositionWeight(int32_t aTimePos) const;
    double getAccelerometerWeight(int32_t aTimePos) const;
    double getHeartbeatWeight(int32_t aTimePos) const;
    // End of position algorithms

    // Groups and games (dataset_groups.cpp, dataset_games.cpp). The main thread changes and
    // frees games (parts), groups (members, laps), events and markers under ModelLock(); other
    // threads hold it while they walk these lists or use their objects. It is taken before any
    // transponder or calculation lock, on every thread.
    std::recursive_mutex& ModelLock() const { return FModelLock; }

    // Groups. Ids count from 1, those of part groups from 1001.
    TqelGroup* addGroup(TqelGame* aGame, TqelGroupType aGroupType);
    // Sends deleting and deleted also for a group outside the list. The group leaves its
    // members' transponders, the team lists and its part.
    void deleteGroup(TqelGroup* aGroup);
    void clearGroups();
    // Raises EArgumentOutOfRangeException outside the list.
    TqelGroup* getGroup(int32_t anIndex) const;
    int32_t GroupCount() const { return static_cast<int32_t>(FGroups.size()); }
    TqelGroup* getGroupByID(int32_t aGroupID) const;
    TqelGroup* getGroupByGUID(const QString& aGUID) const;
    // Null for a null variant.
    TqelGroup* findGroupByID(const QVariant& anID) const;
    // The last group of that exact name.
    TqelGroup* GroupByName(const QString& aName) const;
    void notifyGroupChanged(TqelGroup* aGroup);
    // The group block readers make members and their calculations here: a file brings them by
    // the hundred, a chunk of them in one allocation. Making and freeing take ModelLock().
    qel::ObjectPool<TqelGroupMember>& MemberPool() { return FMemberPool; }
    qel::ObjectPool<TqelCalculation>& MemberCalculationPool() { return FMemberCalculationPool; }
    TqelGroup* SelectedGroup() const { return FSelectedGroup; }
    void setSelectedGroup(TqelGroup* aValue);
    // In the first game whose whole part covers the time (begin <= t < end), the first team
    // holding aPlayer1 decides.
    bool InSameTeam(int32_t aTimeStampInMS, int32_t aPlayer1, int32_t aPlayer2) const;
    // That team's id; 0 when none.
    int32_t PlayerInTeam(int32_t aTimeStampInMS, int32_t aPlayerId) const;
    // TP ids (up to 103) of aTeamWithBall's players in an offside position at the time: beyond
    // the opponent's second-last player in the team's current play direction and not behind the
    // ball (aBallId, 0: none). Empty without a direction or with fewer than 2 opponents on the
    // field. aPlayerWithBall and aCurrentGame are not used.
    TqelTransponderSet CalcOffSide(int32_t aTimeStampInMS, TqelTransponderData* aPlayerWithBall,
                                   TqelGame* aCurrentGame, TqelGroup* aTeamWithBall,
                                   TqelGroup* aTeamOpponent, int32_t aBallId);
    int32_t IncLastVisualisationID() { return ++FLastVisualisationID; }
    // Never lowers the counter.
    void setLastVisualisationID(int32_t aValue);
    TqelVisualisation* VisualisationByID(int32_t aID) const;

    // Games
    // aTeamCount -1: two teams for a match, one for an exercise, none otherwise.
    TqelGame* addGame(int32_t aPlayPosInMS, TqelGameType aGameType, int32_t aTeamCount,
                      const QString& aGameName);
    // A copy of the source game whose periods are cut into slices of aPartDurationMin minutes
    // (the rest, at most two slices, in the last one); named like the source. Slices of 0
    // minutes or less leave each period whole.
    TqelGame* AddGameWithParts(TqelGame* aSourceGame, int32_t aPartDurationMin,
                               const QString& aGameName);
    // The first game that is open or covers the time.
    TqelGame* ActiveGame(int32_t aPlayPosInMS) const;
    TqelGame* GameByGUID(const QUuid& aGUID) const;
    TqelGame* GameByName(const QString& aName) const;
    // Null at or past the count; a negative index raises EArgumentOutOfRangeException.
    TqelGame* getGame(int32_t anIndex) const;
    TqelGame* getGameByID(int32_t aID) const;
    int32_t GameCount() const { return static_cast<int32_t>(FGames.size()); }
    int32_t NumberGames(TqelGameType aGameType) const;
    TqelGame* GetGameByPartCode(const QString& aPartCode) const;
    TqelGamePart* GetGamePartByCode(const QString& aPartCode) const;
    // Always null: no part is chosen by time here.
    TqelGamePart* GamePartByTime(int32_t aTimeInMS) const;
    // Refused for a clock-based game while recording. The teams go with the game; the part
    // groups stay, without their game and part.
    void deleteGame(TqelGame* aGame);
    void clearGames();
    // The game of that GUID, else a new one, takes over aGame.
    TqelGame* HandleGameFromOther(const TqelGame& aGame);
    // "Begin <game>/<part>" or "End <game>/<part>" of the closest boundary within aRange ms.
    QString FindClosestGamePartName(int32_t aPlayPosInMS, int32_t aRange) const;
    TqelGame* SelectedGame() const { return FSelectedGame; }
    void setSelectedGame(TqelGame* aValue);
    TqelGame* SelectedExercise() const { return FSelectedExercise; }
    void setSelectedExercise(TqelGame* aValue);
    TqelGamePart* SelectedPart() const { return FSelectedPart; }
    void setSelectedPart(TqelGamePart* aValue);
    void notifyGameChanged(TqelGame* aGame);
    void notifyGamePartChanged(TqelGamePart* aGamePart);
    // Rest times: the gap to the next part by begin over all games; the last part's is 0, or
    // while recording the time since its end (updatePartsRestTime, cadence thread).
    void RecalculatePartsRestTime();
    void updatePartsRestTime();
    // The part with the latest begin.
    TqelGamePart* LastPart() const { return FLastPart; }
    void setLastPart(TqelGamePart* aValue);
    // Clears every reference to a part that is about to be freed.
    void ForgetGamePart(const TqelGamePart* aPart);

    // Exports (dataset_exports.cpp). The files are Windows-1252 lines ended by CR LF, written
    // beside the old file and renamed over it: a failed write raises and leaves the old file.
    // The games and parts as the JSON document of the partner feeds, appended to aStringList;
    // nothing for a nil list. Walks them under ModelLock().
    void CreateExerciseFile(QStringList* aStringList) const;
    // The raw positions (heart rates) of the transponders in the set within the span.
    void exportRawPosition(const QString& aFilename, const TqelTransponderSet& aTransponders,
                           int32_t aBeginTimeInMS, int32_t aEndTimeInMS) const;
    void exportRawTelemtry(const QString& aFilename, const TqelTransponderSet& aTransponders,
                           int32_t aBeginTimeInMS, int32_t aEndTimeInMS) const;
    // One line per transponder with the measurement system's transponder file layout.
    void GenerateTransponderIni(const QString& aTransponderIni) const;
    // One line per finished agility run of every transponder with equestrian data: the run,
    // then the gallops before each jump and its take-off distance. Takes ModelLock() and each
    // calculation's ResultLock() while it builds the lines, none while it writes.
    void CreateEquestrianExport(const QString& aFilename) const;
    // Appends a header and one line per equestrian item of aTP starting within the span (both
    // ends inclusive), numbering gallops and flights. Raises Exception, appending nothing, for
    // a nil aTP, one without a calculation and one without equestrian data.
    void CreateGallopsFile(QStringList& aStringList, const TqelTransponderData* aTP,
                           int32_t aBeginTimeInMS, int32_t aEndTimeInMS) const;

    // Events and markers (dataset_events.cpp), under ModelLock(); their notices go out after it
    // is let go. Events stay in start order and markers in time order while they are only added
    // here.
    // A negative start is stored as 0 but placed by the given one, after equal starts.
    TqelEvent* AddEvent(int8_t aSource, int32_t aTimeStart, int32_t aTimeEnd, int32_t aAthleteID,
                        int32_t aTargetID, const QString& aLabel, double aX, double aY,
                        int32_t aEventKind);
    // Raises the event counter; for events read without an id.
    int32_t NextEventID();
    // Nothing for null or an unknown id; a selected event is deselected first.
    void deleteEvent(TqelEvent* anEvent);
    void deleteEvent(int32_t anID);
    // 255: every event, one cleared notice. Otherwise the source's events starting within
    // [from, to] (0 or less: the start, the duration), every one of them when from = to.
    void clearEvents(uint8_t aSource, int32_t aFromInMS, int32_t aToInMS);
    TqelEvent* findEventByID(int32_t anID) const;
    // Raises EArgumentOutOfRangeException outside the list.
    TqelEvent* GetEvent(int32_t anIndex) const;
    int32_t EventCount() const;
    // Stable: start ascending, equal starts by kind descending.
    void EventsSortOnTime();
    // Events imported from the match-data provider (source 10).
    bool HasOptaEvents() const;
    void notifyEventChanged(TqelEvent* anEvent);
    // A listed event's start changed: the list may have left start order.
    void EventTimeMoved();
    // Tells the listeners to reload their event lists.
    void NotifyEventsRefresh();
    // Passed on unchanged to the callback while recording.
    void ReportEventToAllClients(uint8_t aKind, int32_t aValue1, int32_t aValue2, int32_t aValue3,
                                 int32_t aValue4, int32_t aValue5);
    // The file reader's step: one event block, appended in file order.
    TqelEvent* LoadEvent(qel::BinaryReader& aStream, int32_t aVersion);
    // The same for a whole list of aCount blocks under one turn of the model lock; only while
    // the dataset is loading.
    void LoadEvents(qel::BinaryReader& aStream, int32_t aVersion, int32_t aCount);

    // A GUID text that is no GUID gives a new one. Placed after equal times.
    TqelMarker* addMarker(int32_t aPlayPosInMS, const QString& aDescription, int8_t aMarkerType,
                          int32_t aSymbol, const QString& aGUID);
    void deleteMarker(TqelMarker* aMarker);
    // 255: every marker, one cleared notice; else each marker of that type, last first.
    void clearMarkers(uint8_t aMarkerType);
    TqelMarker* findMarkerByGUID(const QUuid& aGUID) const;
    TqelMarker* findMarkerByID(int32_t anID) const;
    TqelMarker* getMarkerByID(int32_t anID) const { return findMarkerByID(anID); }
    // The marker exactly at that time.
    TqelMarker* findMarkerByTime(int32_t aPlayPosInMS) const;
    // The closest marker strictly less than aRange away; the earlier one of two as close.
    TqelMarker* FindClosestMarker(int32_t aPlayPosInMS, int32_t aRange) const;
    // Raises EArgumentOutOfRangeException outside the list.
    TqelMarker* getMarker(int32_t anIndex) const;
    int32_t MarkerCount() const;
    // 0 without markers.
    int32_t FindMarkerLowestTime() const;
    // The duration without markers.
    int32_t FindMarkerHighestTime() const;
    // The latest start marker strictly before the time; -1 when none.
    int32_t LastStartMarkerTimeInMS(int32_t aTimeStampInMS) const;
    bool StartMarkerPassed(int32_t aTimeStampInMS) const;
    void notifyMarkerChanged(TqelMarker* aMarker);
    // A listed marker's time changed: the list may have left time order.
    void MarkerTimeMoved();
    // The file reader's step: one marker block entered like a new marker (so with a new GUID),
    // keeping the block's id unless the block has none.
    TqelMarker* LoadMarker(qel::BinaryReader& aStream, int32_t aVersion);
    // The same for a file's list of aCount blocks, in batches under one turn of the model lock
    // each; aBetweenBatches (the progress, which may let messages run) is called after each
    // batch, without the lock. Below version 20 each marker raises the marker counter twice, as
    // the file's old reader did. Answers the highest id entered, 0 for none.
    int32_t LoadMarkers(qel::BinaryReader& aStream, int32_t aVersion, int32_t aCount,
                        const std::function<void()>& aBetweenBatches = {});

    // Selections of an event, a marker and a lap, each with its selected notice.
    TqelEvent* SelectedEvent() const { return FSelectedEvent; }
    void setSelectedEvent(TqelEvent* aValue);
    TqelMarker* SelectedMarker() const { return FSelectedMarker; }
    void setSelectedMarker(TqelMarker* aValue);
    TqelLap* SelectedLap() const { return FSelectedLap; }
    void setSelectedLap(TqelLap* aValue);

    // Agility definitions: taken from the list or the database and added to every
    // transponder's calculation, or removed from them and then dropped from the list. Under
    // ModelLock(), so that no live step runs meanwhile.
    void AddAgilityDef(int32_t aAglID);
    void RemoveAgilityDef(int32_t aAglID);
    // Marks the running tests of that definition invalid on every other transponder, the last
    // first; their deleting notices go out after each calculation's lock is left.
    void StopAllRunningTestes(int32_t aTPidExclude, int32_t aAgilDefID);
    // End of events and markers

    // Game-part events, moved time stamps, vest changes and dataset-wide edits
    // (dataset_game_events.cpp), main thread. Games, parts and markers change under
    // ModelLock(); the notices of this file go out after it is let go.
    // One event of a web page or client: a marker (0), an exercise start (1), a stop (2) or a
    // move (255); other types do nothing. A wall-clock time so early that it leaves 32 bits is
    // logged and the event ignored.
    void HandleGamePartEvent(const RqelEventFromWeb& aWebEvent);
    // Moves the marker, else the first part begin or end, whose GUID text is exactly aGUID to
    // the wall-clock time aTimestamp (at most the duration). False when nothing matched or the
    // time leaves 32 bits.
    bool ChangeEventTimeStamp(const QString& aGUID, TDateTime aTimestamp);
    // Shifts every transponder's samples and the duration; games, parts, events and markers
    // stay. Raises qel::ESampleEditRefused while recording or for a duration below 0, and
    // qel::ESampleRefused when a transponder cannot shift: all before anything moves.
    void ChangeTimeStamp(int32_t aTimeShiftInMS);
    // The athlete of the old vest moves to the new one (see the .cpp); runs while recording.
    void ChangeAthletesVest(const QString& aOldVestId, const QString& aNewVestId);
    // Marks the ball-data slots from the begin (0 at least) up to and including the end's
    // slot with the transition's low byte, lengthening the slots. Raises EZeroDivide for a
    // frame of 0 or less.
    void SetTransition(int32_t aBeginTime, int32_t aEndTime, int32_t aTransition);
    // UseTelemetryIDs on and every transponder's heartbeats recoded. Raises
    // qel::ESampleEditRefused while recording.
    void ForceTelemetryToSwissTiming();
    // Guards the ball-data slots: writers hold it exclusively, readers on other threads
    // (the analyses on the cadence thread) shared.
    std::shared_mutex& BallDataLock() const { return FBallDataLock; }

    // Ball and possession state (dataset_ball_state.cpp). Two slot lines under FBallDataLock,
    // taken after every other lock and never held while calling out: the possession slots of
    // F ms each (holder, team, transition) and the outside source's of E ms (team, ball alive).
    // Ids and group ids are stored as their low byte; ends are clamped to the raw-time range.
    // F := 10, the slots sized to the duration and aGame's span cleared.
    void InitPlayerWithBallData(const TqelGame* aGame);
    // Holder marks from the begin's slot (0 at least) up to and including the end's slot.
    void SetPlayerWithBall(int32_t aBeginTime, int32_t aEndTime, int32_t aTransponderId);
    // Team marks from the begin's slot (0 at least) up to the slot starting before the end.
    void SetTeamWithBall(int32_t aBeginTime, int32_t aEndTime, int32_t aGroupID);
    // Nil when no slot covers the time or it holds no known transponder.
    TqelTransponderData* PlayerWithBall(int32_t aTimeStampInMS) const;
    // The transition first, else team id 1 home and 2 away; bpNone outside the slots.
    TBallPossesion BallPossesion(int32_t aTimeStampInMS) const;
    // Slot aIndex, nil outside the slots and for the last one. The pointer stays valid only
    // while BallDataLock() is held shared.
    PqelBallData BallPossesionData(int32_t aIndex) const;
    // One outside slot; nothing without a frame rate or for a time outside the raw range.
    void BallPossessionExternal(int32_t aTimeStampInMS, uint8_t aTeamID, uint8_t aBallAlive);
    // The outside slot's team and ball-alive value, 0 without one.
    int32_t BallPossTeamExtern(int32_t aTimeStampInMS) const;
    int32_t BallAliveExtern(int32_t aTimeStampInMS) const;
    // The three answers above under one hold of the lock, for a step that needs them together.
    struct BallStateAtTime {
        TBallPossesion Possession = bpNone;
        int32_t TeamExtern = 0;
        int32_t AliveExtern = 0;
    };
    BallStateAtTime BallStateAt(int32_t aTimeStampInMS) const;
    // E := 1000 div aFramesPerSecond and the outside slots sized to the duration. Raises
    // EZeroDivide before anything changes for a rate of 0 or less or above 1000.
    void setBallPossessionExternalFramerate(int32_t aFramesPerSecond);
    // Team marks and transition events from the holder marks of aGame's span onwards.
    void AnalyseTeamPossession(const TqelGame* aGame);
    // Ball possession of aGame from the ball's track: its events, pass records and slots (the
    // analysis in src/analysis/possession). Raises qel::EPossessionRefused while recording.
    void AnalysePositionData(TqelGame* aGame);
    // Ball possession of the first game from the imported match events; nothing without a game.
    void analyseOptaData();
    // Both lines and their frames as one copy (file writer, tests).
    struct BallDataCopy {
        int32_t TimeFrame = 10;
        std::vector<RqelBallData> Slots;
        int32_t ExternalFrame = 0;
        std::vector<RqelBallData> External;
    };
    BallDataCopy CopyBallData() const;
    // Stores a dataset file's lines: the slots over the beginning of the present ones, the
    // outside slots as they are. An F of 0 or less becomes 10, an E below 0 becomes 0, so no
    // lookup divides by zero.
    void StoreBallData(BallDataCopy aData);

private:
    // Lengthens the ball-data slots to hold aEndTime (clamped to the latest sample time) and
    // answers the clamped end. Under FBallDataLock, exclusive.
    int32_t LengthenBallData(int32_t aEndTime);
    mutable std::shared_mutex FBallDataLock;

    // Events (dataset_events.cpp). The event's place in the list, looked at aHint first; under
    // FModelLock.
    std::optional<size_t> ListedEventIndex(const TqelEvent* anEvent, size_t aHint) const;
    // deleteEvent with the place where the caller last saw the event.
    void deleteEventNear(TqelEvent* anEvent, size_t aHint);
    // Removes every matching event in one pass; only while nobody subscribes to the notices.
    void RemoveEventsInOnePass(const std::function<bool(const TqelEvent&)>& aMatches);
    // An event or marker block read whole and listed, its texts shared with aLike's where
    // equal; under FModelLock. A marker is then written and notified by AnnounceLoadedMarker,
    // without the lock.
    TqelEvent* ListLoadedEvent(qel::BinaryReader& aStream, int32_t aVersion, const TqelEvent* aLike,
                               qel::StreamShare aShare);
    TqelMarker* ListLoadedMarker(qel::BinaryReader& aStream, int32_t aVersion,
                                 const TqelMarker* aLike, qel::StreamShare aShare);
    void AnnounceLoadedMarker(TqelMarker* aMarker);

    // Clears every reference to a game, its parts and a group about to be freed.
    void ForgetGame(const TqelGame* aGame);
    void ForgetGroup(const TqelGroup* aGroup);
    mutable std::recursive_mutex FModelLock;
    // End of groups and games

private:
    // Position algorithms
    // The current kernels: FKernelLock covers only taking or replacing the pointer, never a
    // computation. The builders run one at a time under FKernelBuildLock.
    mutable std::mutex FKernelLock;
    std::shared_ptr<const qel::SmoothingKernels> FKernels;
    std::mutex FKernelBuildLock;
    void PublishKernels(std::shared_ptr<const qel::SmoothingKernels> aKernels);
    // End of position algorithms

    std::atomic<uint8_t> FPositionAlgorithm{0};
    std::atomic<int32_t> FPositionSensitivity{0};
    std::atomic<bool> FUseTelemetryIDs{false};
    std::atomic<int32_t> FDurationInMS{0};
    std::atomic<int64_t> FDatabaseID{0};
    std::atomic<bool> FIndexesNeedsToRebuild{false};
    TqeldbAnalyzeDef* FAnalyzeDef = nullptr;
    // End of transponder store

    // Playlists: the selection, the notices and the list let go of one whose items and
    // children are gone; the root lets go of its children.
    void FreePlayList(TqelPlayList* aPlayList);
    void EmptyPlayListRoot();

    // Cameras and video streams
    // Recording stopped: streams whose recording file exists take it, the others go.
    void SettleVideoStreams();
    void RefreshDatasetRow();
    qel::LiveStages* FLiveStages = &qel::LiveStages::Model();
    // End of cameras and video streams

private:
    template <class T>
    using Owned = std::vector<std::unique_ptr<T>>;
    // Owned, made in a pool of their own: a file brings them by the ten thousand.
    template <class T>
    using Pooled = std::vector<typename qel::ObjectPool<T>::Pointer>;

    // Construction steps (dataset.cpp).
    void CreateDatabaseObjects();
    void CopyClientSettings();
    // Every log line goes through here.
    void LogMessage(const QString& aMessage);

    // Registry steps (dataset_registry.cpp).
    struct NewTransponderPlan;
    NewTransponderPlan PlanTransponder(int32_t anAntennaID, TqelPrepareTransponder* aPrepTP,
                                       int32_t aPlayerId);
    int32_t NextFreeTPid(int32_t aFirst) const;
    TqelAvailableTransponder* AvailableByAntenna(int32_t anAntennaID);
    TqeldbPlayer* LocatePlayer(int32_t aPlayerID, int32_t aDefaultKey);
    void AssignProperties(TqelTransponderData& aTransponder, int32_t anIndex,
                          const NewTransponderPlan& aPlan);
    void RegisterAntenna(TqelTransponderData& aTransponder, int32_t anIndex, int32_t aSlot,
                         int32_t anAntennaID);
    void UnregisterAntennas(const TqelTransponderData& aTransponder);
    void RebuildTables();
    // Clears the position caches and the cache and smoothing counters. Called once the new
    // position settings are in place (kernels, each transponder's function): a position worked
    // out before then is not kept.
    void ResetPositionCalculation();

    void SetModified(bool aValue) { FModified_ = aValue; }
    // Live path steps (dataset_live.cpp).
    void SetFirstSampleTick(uint32_t aValue);
    void FixWallClock(int64_t aSinceFirstMS);
    void StoreLiveSample(int32_t aTimeInMS, const RqelLPMSample& anLPMSample);
    // Runs aMessage's delivery at once on the main thread, else queues it there.
    void Post(const TqelDataSetSignalMessage& aMessage);
    // The deleting notice of the dataset itself; a failing listener goes to the crash reporter.
    void TellDeleting() noexcept;
    void Deliver(const TqelDataSetSignalMessage& aMessage);

    // Identity and time base
    QUuid FDatasetGUID;
    std::atomic<TDateTime> FTimestamp{0};
    TDateTime FRecordingStartedAt = 0;
    std::atomic<uint32_t> FFirstSampleTick{0};
    std::atomic<bool> FFirstSampleSet{false};
    std::atomic<uint32_t> FLastSampleTick{0};
    std::atomic<bool> FTimeStampSet{false};
    // Guards the pair while recording; loading and storing the file touch it directly.
    mutable std::mutex FSynchronisationLock;
    int32_t FSynchronisationLPMTimestamp = 0;
    TDateTime FSynchronisationNTPTimestamp = 0;
    QString FFilename;
    uint8_t FStoredVersion = 0;
    QString FExternalID;
    QString FRecordingGUID;
    int32_t FRecordingType = 0;

    // Settings
    std::atomic<TqelSports> FSportType{sportGeneric};
    std::atomic<int32_t> FMaxSpeed{20};
    std::atomic<int32_t> FDistanceInterval{20};
    std::atomic<int32_t> FSpeedFrameInterval{0};
    std::atomic<int32_t> FAccelFrameInterval{50};
    std::atomic<int32_t> FHeartbeatInterval{0};
    std::atomic<int32_t> FHeartbeatSensitivity{0};
    std::atomic<bool> FShowHBSpikes{false};
    std::atomic<double> FMaxPower{0};
    std::atomic<int32_t> FLiveIndexCalcDelay{1050};
    std::atomic<int32_t> FStorePositionInterval{100};
    std::atomic<bool> FStoreLivePositions{false};
    std::atomic<TqelNameRepresenting> FNameRepresenting{nrpNone};
    std::atomic<bool> FUseLastKnownRawIn3DViewer{false};
    std::atomic<bool> FIgnoreTimestampCheck{false};
    std::atomic<bool> FLostConnection{false};
    // Under FBallDataLock; F is at least 1, E at least 0.
    int32_t FBallPossesionTimeFrame = 10;
    int32_t FBallPossessionExternalFramerate = 0;
    uint8_t FDataSource = 1;
    // Position algorithms: the smoothing counters (statistics, relaxed).
    std::atomic<int64_t> FGaussianCalculationCount{0};
    std::atomic<int64_t> FGaussianUsedSamplesCount{0};
    // End of position algorithms

    // Transponder registry
    qel::TransponderList FTransponders;
    qel::AntennaTable FAntennaToTransponderID;
    qel::TransponderIDTable FTransponderIDToIndex;
    int32_t FMaxTransponderID = 0;

    // Owned collections. The pools come before the lists that free into them.
    qel::ObjectPool<TqelMarker> FMarkerPool{FModelLock};
    qel::ObjectPool<TqelEvent> FEventPool{FModelLock};
    qel::ObjectPool<TqelGroupMember> FMemberPool{FModelLock};
    qel::ObjectPool<TqelCalculation> FMemberCalculationPool{FModelLock};
    Pooled<TqelMarker> FMarkers;
    // Whether FMarkers and FEvents run by non-decreasing time, so that an insertion may search
    // instead of scanning from the front. Under FModelLock.
    bool FMarkersByTime = true;
    bool FEventsByTime = true;
    int32_t FLastMarkerID = 0;
    Owned<TqelGame> FGames;
    int32_t FLastGameID = 0;
    TqelGamePart* FLastPart = nullptr;
    Pooled<TqelEvent> FEvents;
    int32_t FLastEventID = 0;
    Owned<TqelGroup> FGroups;
    int32_t FLastGroupID = 0;
    int32_t FLastGroupPartID = 1000;
    int32_t FLastVisualisationID = 0;
    Owned<TqelViewerOptionSet> FViewerOptionSets;
    int32_t FLastViewerOptionID = 0;
    Owned<TqelVideoStream> FVideoStreams;
    int32_t FLastVideoStreamID = 0;
    Owned<TqelStitchFile> FStitchFiles;
    int32_t FLastStitchFileID = 0;
    Owned<TqelCamera> FCameras;
    Owned<TqelPlayList> FPlaylists;
    std::unique_ptr<TqelPlayList> FPlayListRoot;
    int32_t FLastPlaylistID = 0;
    Owned<TqelPath> FPaths;
    std::unique_ptr<TqelTimeOnIce> FTimeOnIce;
    std::unique_ptr<TqelTimeRecorder> FTimer;
    std::unique_ptr<TqelMatchInfo> FMatchInfo;
    // Freed when recording stops and at destruction; nothing puts anything here yet.
    std::unique_ptr<QObject> FExtrenalClock;

    // Database link
    TqelDatabase* FDatabase = nullptr;
    std::unique_ptr<TqeldbDataset> FDBDataset;
    std::unique_ptr<TqeldbExerciseNames> FExerciseNames;
    std::unique_ptr<TqeldbPlayers> FDBPlayers;
    std::unique_ptr<TqeldbTransponders> FDBTransponders;
    std::unique_ptr<TqeldbAnalyzeDefinitions> FDBAnalyzeDefinitions;
    std::unique_ptr<TqeldbTeams> FDBTeams;
    std::unique_ptr<TqeldbDatasets> FDBDts;
    std::unique_ptr<TqeldbAgilityDefinitions> FAgilityDefs;
    std::unique_ptr<TqeldbPrepareRecordings> FDBPrepareRecordings;
    std::unique_ptr<TqelPrepareRecording> FPrepareRec;
    int32_t FPrepareRecordingID = -1;
    int32_t FTeamID = 0;
    QString FTeamName;
    QString FTeamSystemID;
    QString FTeamExternalID;
    QString FFieldDefinitionFile;

    // Weather and training times
    int32_t FHumidity = -1;
    double FTemperature = 0;
    QString FWeather;
    int32_t FClouds = -1;
    double FWindSpeed = -1.0;
    int32_t FWindDirection = -1;
    bool FWeatherInfoReceived = false;
    TDateTime FBeginTraining = 0;
    TDateTime FEndTraining = 0;
    int32_t FBeginTrainingRoundingDif = 0;

    // Playback and selection
    std::atomic<bool> FPlaying{false};
    std::atomic<bool> FRecording{false};
    std::atomic<double> FInternalPlayPos{0};
    std::atomic<double> FPlayRate{0};
    std::atomic<int32_t> FPlayRateIndex{0};
    bool FWrapPlay = false;
    int32_t FNumberOfNextFrames = 0;
    std::atomic<int64_t> FLastCadencerTick{0};
    std::atomic<int64_t> FLastLiveUpdateTick{0};
    int32_t FTimelineMin = 0;
    int32_t FTimelineMax = 0;
    TqelTransponderData* FSelectedTransponder = nullptr;
    TqelGroup* FSelectedGroup = nullptr;
    TqelLap* FSelectedLap = nullptr;
    TqelGame* FSelectedGame = nullptr;
    TqelMarker* FSelectedMarker = nullptr;
    TqelGame* FSelectedExercise = nullptr;
    TqelGamePart* FSelectedPart = nullptr;
    TqelEvent* FSelectedEvent = nullptr;
    TqelPlayList* FSelectedPlayList = nullptr;
    TqelPlayListItem* FSelectedPlayListItem = nullptr;
    uint8_t FSelectionType = 0;
    int32_t FSelectionAroundPlayPosMSBefore = 30000;
    int32_t FSelectionAroundPlayPosMSAfter = 5000;
    int32_t FSelectionFixedIntervalStartInMS = 0;
    int32_t FSelectionFixedIntervalEndInMS = 0;

    // Notification and statistics
    std::atomic<bool> FLoading{false};
    std::atomic<bool> FModified_{false};
    std::atomic<bool> FEventsModified{false};
    IqelDataSetCallBack* FCallBack = nullptr;
    qel::DatasetSubscribers FSubscribers;
    // Lives on the main thread; queued deliveries die with it.
    std::unique_ptr<QObject> FQueueContext;
    // Set on the main thread by LetGoBeforeFreeing, before another thread gets the dataset.
    std::atomic<bool> FLetGo{false};
    std::atomic<int32_t> FCacheRequest{0};
    std::atomic<int32_t> FCacheHits{0};
    std::atomic<int32_t> FExceptionCount{0};
    std::atomic<int64_t> FIndexUpdateTime{0};
    std::atomic<int32_t> FIndexUpdateCount{0};
    // Held without ownership by the index rebuild.
    IlpmProgress* FRebuildIndexesProgress = nullptr;
    // Field
    std::unique_ptr<TqelField> FField;

public:
    // Dataset file (src/model/file/), main thread; both raise while the dataset records.
    // Writes the whole dataset in the current layout through a temporary file renamed over
    // aFilename, so a failure leaves the old file as it was. Raises on I/O errors.
    void store(const QString& aFilename, IlpmProgress* aProgressCallback);
    // The same layout onto any writable device (memory); the caller closes it.
    void store(QIODevice& aDevice, IlpmProgress* aProgressCallback);
    // Reads a dataset file of any version into this (fresh) dataset: 0 loaded, 1 no such
    // file, 2 not a dataset file, 4 a newer version. A damaged file raises after the failure
    // steps (sections closed, loading off).
    int32_t retrieve(const QString& aFilename, IlpmProgress* aProgressCallback);
    // The same from an open readable device (memory), named aFilename.
    int32_t retrieve(QIODevice& aDevice, const QString& aFilename, IlpmProgress* aProgressCallback);

private:
    friend class qel::DatasetFileReader;
    friend class qel::DatasetFileWriter;
    // Under FBallDataLock.
    std::vector<RqelBallData> FPlayerWithBallData;
    std::vector<RqelBallData> FPlayerWithBallExternal;
};
