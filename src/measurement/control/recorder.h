#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "foundation/position_records.h"
#include "foundation/shared_enums.h"
#include "foundation/system/stopped_threads.h"
#include "measurement/control/dataset_saver.h"
#include "measurement/control/recorder_feeds.h"
#include "measurement/control/video_file_mover.h"
#include "platform/date_time.h"

class IlpmProgress;
class QObject;
class TqelDataset;
class TqelDataSetInfo;
class TqelEventInfo;
class TqelSpeedAndHeartbeatInfo;
class TqelFieldSettings;
class TqelGame;
class TqelProcessThread;
class TqelTransponderData;
class TqeldbPosition;
namespace qel {
class LiveStages;
class RecorderLog;
}  // namespace qel

// What the recorder needs of its owner, the client server.
class IqelRecorderCallback {
public:
    virtual ~IqelRecorderCallback() = default;

    // Fills the (emptied) array completely before it returns.
    virtual void GetCameraSettings(TqelArrayOfCamSetting& aCameraSettings) = 0;
    // Accepts lines from any thread.
    virtual void Log(const QString& aText) = 0;
    // The owner's first data time stamp (local ms of the day) and its NTP time.
    virtual int32_t GetFirstTimestampDataMS() = 0;
    virtual TDateTime GetFirstTimestampNTP() = 0;
};

// Turns the client server's sample ring into a recording: a dataset fed with every sample
// written to the ring after the start, kept current by the cadence thread, read by the partner
// feeds the active field enables and saved at the stop when the settings ask for it. It talks
// to the Game On recording service, keeps the "video.on" marker in the video folder and answers
// the questions about the running recording.
//
// Threads: the recorder lives on the main thread; the client server's timer calls it under the
// position lock. The cadence and feed threads read the dataset on their own (the dataset guards
// what they share with the main thread) and are stopped before it; the main thread waits for
// the feeds at most kFeedStopWaitMS, and a feed that a peer holds longer stops reading the
// dataset at its deleting notice and is freed when it ends. The stop then hands the dataset to
// FSaver, which writes its file and gives its memory back on a thread of its own, so that the
// live service runs on; the dataset is freed on the main thread after that. The pool tasks (Game On
// start, offset and stop, weather, video download) run in the partners' pool and get values, never
// the dataset; their results come back by queued calls with the dataset's context object, so a
// result for a freed dataset is dropped. They log through FLog, which outlives the recorder and
// lets go of the owner when the recorder dies.
class TqelRecorder {
public:
    explicit TqelRecorder(IqelRecorderCallback* aCallback);
    // Stops a running recording.
    ~TqelRecorder();
    TqelRecorder(const TqelRecorder&) = delete;
    TqelRecorder& operator=(const TqelRecorder&) = delete;

    // Records the samples written to the ring from aCurrentSampleIndex on. A recording still
    // running is stopped (and saved) first.
    void StartRecording(int32_t aCurrentSampleIndex);
    // Also deletes a leftover "video.on" marker when nothing records.
    void StopRecording();
    void ProcessPositionSample(const RqelLPMSample& aSample);
    // False when not recording or when the maximum duration has passed.
    bool CheckContinueRecording() const;
    // Advances the ring read position, wrapping from RingLast to 0.
    void IncLastSampleRecorded();
    // While a stopped recording's dataset is written and freed, off the main thread.
    bool SavingDataset() const { return FSaver.Busy(); }
    // Called on the main thread once a stopped recording's dataset is written and freed.
    void setOnDatasetFreed(std::function<void()> aCall) { FOnDatasetFreed = std::move(aCall); }
    // Waits until a stopped recording's dataset is written and freed.
    void WaitForDatasetSaved() { FSaver.Wait(); }
    qel::DatasetSaver& Saver() { return FSaver; }
    // After a stop: moves the matched video files into the dataset-file folder.
    void MoveVideoFiles();
    // Handed to the recording dataset while it records.
    void ProcessCameraPos(const RqelCamPosCommunication& aCamPos);
    void ProcessTPFromClient(TqelTransponderData* aTransponder);
    // Counted while recording, and handed to the dataset's HandleGamePartEvent while it
    // records; a failure is logged.
    void ProcessEventFromWeb(const RqelEventFromWeb& anEvent);
    // While recording, also merged into the dataset (HandleGameFromOther).
    void ProcessGameFromClient(TqelGame* aGame);
    // Counted; handed to the dataset whenever there is one, a failure logged.
    void ChangeAthletesVest(const QString& anOldVestID, const QString& aNewVestID);
    // Appends the live summary of every transponder but the balls over the span, clamped to
    // 0..duration-2000 ms; nothing when not recording.
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                      int32_t aBeginTimeInMS, int32_t aEndTimeInMS);

    // Read access; 0 or empty without a recording dataset.
    TDateTime DatasetTimeToDateTime(int32_t aTimeInMS) const;
    QString DatasetGUID() const;
    int32_t RecordingDurationInMS() const;
    // 0 when not recording, -1 without a maximum duration.
    int32_t RemainingRecordingTimeInMS() const;
    // The recording dataset's web summaries; without a recording the info stays as it is.
    void GetEventInfo(TqelEventInfo& anInfo);
    void GetExerciseInfo(TqelDataSetInfo& anInfo, bool aPlayerData);
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo);

    // From now on no log line of the recorder, its pool tasks or its feeds reaches the owner,
    // nor the freed dataset's call; returns once a line being delivered has arrived.
    void DetachCallback();
    IqelRecorderCallback* Callback() const { return FCallback; }
    // The recording dataset, owned; null when there is none.
    TqelDataset* Dataset() const { return FDataSet.get(); }
    int32_t LastSampleRecorded() const { return FLastSampleRecorded; }
    void SetLastSampleRecorded(int32_t aValue) { FLastSampleRecorded = aValue; }
    bool Recording() const { return FRecording; }
    int32_t MaxRecordingTimeInMin() const { return FMaxRecordingTimeInMin; }
    void SetMaxRecordingTimeInMin(int32_t aValue) { FMaxRecordingTimeInMin = aValue; }
    TDateTime RecordingStartedAt() const { return FRecordingStartedAt; }
    int64_t RecordingStopAtInMS() const { return FRecordingStopAtInMS; }
    int32_t PreparationID() const { return FPreparationID; }
    void SetPreparationID(int32_t aValue) { FPreparationID = aValue; }
    TqelFieldSettings* Field() const { return FField; }
    void SetField(TqelFieldSettings* aValue) { FField = aValue; }
    // Stored only: the dataset never stores live positions.
    bool StoreLiveData() const { return FStoreLiveData; }
    void SetStoreLiveData(bool aValue) { FStoreLiveData = aValue; }
    void AddRoamingField(TqelFieldSettings* aField);
    void ClearRoamingFields() { FRoamingFields.clear(); }
    const std::vector<TqelFieldSettings*>& RoamingFields() const { return FRoamingFields; }
    // The cameras of the running recording.
    const TqelArrayOfCamSetting& CamSettings() const { return FCamSettings; }
    // Video files matched at the last save, "file=name in the dataset folder".
    const QStringList& VideoFiles() const { return FVideoFiles; }
    // The cadence thread while recording, else null.
    TqelProcessThread* Cardencer() const { return FCardencer.get(); }

    // The feeds a recording starts; none until they are set.
    const qel::RecorderFeeds& Feeds() const { return FFeeds; }
    void setFeeds(const qel::RecorderFeeds& aFeeds) { FFeeds = aFeeds; }
    // The live stages of the datasets made from now on; the model's own for null.
    void setLiveStages(qel::LiveStages* aStages) { FLiveStages = aStages; }
    qel::VideoFileMover& VideoFileMover() { return FVideoFileMover; }

    // Samples handed over since the last start, and the newest of them.
    int64_t SampleCount() const { return FSampleCount; }
    const RqelLPMSample& LastSample() const { return FLastSample; }
    // Handed over since the last start: camera positions, events, games, transponders; and
    // vest changes since creation.
    struct RqelForwarded {
        int32_t CameraPositions = 0;
        int32_t Events = 0;
        int32_t Games = 0;
        int32_t Transponders = 0;
        int32_t VestChanges = 0;
        QString LastEventText;
    };
    const RqelForwarded& Forwarded() const { return FForwarded; }

    // The client server's ring: indices 0..RingLast.
    static constexpr int32_t RingLast = 30000;
    // How long a stop waits for the partner feeds together.
    static constexpr int kFeedStopWaitMS = 500;

private:
    void Log(const QString& aText) const;
    TqelLogMessageEvent LogEvent() const;
    static int64_t NowInMS();
    int64_t ElapsedRecordingMS() const;

    // Start steps.
    void PrepareVideoFolder();
    void CreateDataset();
    void StartCardencer();
    void StartFeedThreads();
    void StartFeed(std::unique_ptr<QThread>& aThread, std::unique_ptr<QThread> aNew);
    void StartGameOnTask();
    void GameOnStarted(const QString& aRecordingID, bool anAnswered);
    void AddCameras();
    void StartWeatherTask();
    void StartOffsetTask();
    // Stop steps.
    // Requests interruption and waits for the thread until aDeadline; a feed that a peer holds
    // longer is freed when it ends (FStoppedFeeds).
    void StopFeed(std::unique_ptr<QThread>& aThread, QDeadlineTimer aDeadline);
    void FreeFeedThreads(QDeadlineTimer aDeadline);
    void RemoveVideoMarker();
    // Tells Game On that the recording stopped and then downloads its videos, in a partner
    // pool task.
    void StartGameOnStopTask();
    void AddGameOnVideoStreams();
    // The video download of the stop task; empty when Game On records no video.
    std::function<void()> VideoDownload() const;
    // The matched video files are listed for MoveVideoFiles; the write stores the dataset file
    // with a progress display, in the program's folder when its own fails, logs where it went
    // and tells the operator of a failure.
    qel::DatasetSaver::Write PrepareSave();
    // Hands the dataset to the saver with aWrite (none: freed only).
    void FreeDataset(qel::DatasetSaver::Write aWrite);

    IqelRecorderCallback* FCallback;
    std::shared_ptr<qel::RecorderLog> FLog;
    std::unique_ptr<TqelDataset> FDataSet;
    // Lives exactly as long as FDataSet: the context of the pool tasks' queued results.
    std::unique_ptr<QObject> FDataSetContext;
    int32_t FLastSampleRecorded = 0;
    bool FRecording = false;
    int32_t FMaxRecordingTimeInMin = 0;
    int64_t FRecordingStopAtInMS = 0;
    // The duration limit runs on the monotonic tick: the wall clock jumps at daylight saving.
    uint32_t FRecordingStartTick = 0;
    TDateTime FRecordingStartedAt = 0;
    int32_t FPreparationID = 0;
    bool FStoreLiveData = false;
    bool FOffsetSend = false;
    std::unique_ptr<QThread> FGameOnConnection;
    // Ends when the last stop's Game On call has ended: the next start's call waits for it, so
    // that Game On hears stop and start in order. Main thread; the pool tasks hold copies.
    std::shared_future<void> FGameOnStopCall;
    std::unique_ptr<QThread> FAMQPConnection;
    std::unique_ptr<QThread> FNokiaConnection;
    std::unique_ptr<QThread> FQualogyConnection;
    TqelFieldSettings* FField = nullptr;
    QStringList FVideoFiles;
    std::unique_ptr<TqelProcessThread> FCardencer;
    std::unique_ptr<QThread> FSCGConnection;
    std::vector<TqelFieldSettings*> FRoamingFields;
    TqelArrayOfCamSetting FCamSettings;
    qel::RecorderFeeds FFeeds;
    qel::LiveStages* FLiveStages = nullptr;
    qel::VideoFileMover FVideoFileMover{FVideoFiles};
    // Feeds that outlasted their stop's wait, freed as they end; they no longer read the dataset.
    qel::StoppedThreads FStoppedFeeds;
    // Writes and frees the stopped recordings' datasets; after FLog and the feeds, so that it
    // goes first.
    qel::DatasetSaver FSaver;
    std::function<void()> FOnDatasetFreed;
    int64_t FSampleCount = 0;
    RqelLPMSample FLastSample;
    RqelForwarded FForwarded;
};
