/*
 * Runs one recording at a time. StartRecording first frees leftover feeds and datasets. It then
 * creates a dataset with its own QObject context and a 10 ms cadence thread, starts the enabled
 * feed threads, and runs the Game On start call and weather lookup in the partners' pool. Samples
 * and forwarded client data go into the dataset while recording; the first sample once Game On has
 * answered, or without Game On, sets the synchronisation data. StopRecording interrupts every feed
 * against one deadline, sends the Game On stop and video downloads, and hands the dataset with an
 * optional write step to FSaver. Pool results reach the main thread only while the dataset's
 * context lives, and logging goes through a shared RecorderLog that can outlive the recorder.
 */
#include "measurement/control/recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <mutex>
#include <optional>

#include "database/datasets/live_position.h"
#include "foundation/net/http_helpers.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/io_pools.h"
#include "foundation/system/process_thread.h"
#include "foundation/system/progress_relay.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/control/dataset_file_save.h"
#include "measurement/control/game_on_requests.h"
#include "model/blocks/camera.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/guid_text.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "platform/tick_count.h"

namespace qel {

// The recorder's log as its threads and pool tasks reach it: it outlives the recorder, and once
// detached it drops lines instead of calling an owner that may be gone. The lock is held
// during the owner's call, so the detaching thread waits for a line in progress.
class RecorderLog {
public:
    explicit RecorderLog(IqelRecorderCallback* aCallback) : FCallback(aCallback) {}

    // The lock is held across the owner's call, so Detach cannot return while a line is being
    // delivered.
    void Log(const QString& aText) {
        std::lock_guard lock(FLock);
        if (FCallback) {
            FCallback->Log(aText);
        }
    }
    void Detach() {
        std::lock_guard lock(FLock);
        FCallback = nullptr;
    }

private:
    // Recursive, so a Log reached again on the same thread from inside the owner's Log does not
    // deadlock.
    std::recursive_mutex FLock;
    IqelRecorderCallback* FCallback;
};

}  // namespace qel

namespace {

constexpr int32_t kCadenceIntervalMS = 10;
// Passed to the dataset's setLiveIndexCalcDelay.
constexpr int32_t kLiveIndexCalcDelayMS = 1050;
// Live summaries stay this far behind the newest sample.
constexpr int32_t kPositionsDelayMS = 2000;
// Time frame handed to CalcLiveData for each position in GetPositions.
constexpr int32_t kPositionsTimeFrameMS = 100;

QString VideoMarkerFile(const QString& aVideoFolder) {
    // The folder is joined as given; no delimiter is added here.
    return aVideoFolder + QStringLiteral("video.on");
}

QString WithTrailingDelimiter(const QString& aFolder) {
    return aFolder.isEmpty() || aFolder.endsWith(u'/') || aFolder.endsWith(u'\\') ? aFolder
                                                                                  : aFolder + u'/';
}

QString DomeVideoName(TDateTime aTimestamp, int aCameraIndex) {
    // The camera index counts from 0 but the name counts from 1: index 2 gives "_dome3.mp4".
    return FormatDateTime(QStringLiteral("yyyymmdd hhnnss"), aTimestamp) + QStringLiteral("_dome") +
           QString::number(aCameraIndex + 1) + QStringLiteral(".mp4");
}

// The operator hears of a recording that did not reach its folder (main thread).
void ReportSaveFailure(const qel::DatasetSaveOutcome& anOutcome) {
    qel::Dialogs().Message(qel::MessageKind::Error, qel::Translate("qelServer"),
                           qel::SaveFailureMessage(anOutcome), qel::mbOK, qel::mbOK);
}

// Every Game On request and the weather lookup wait on a partner: they get the partners' pool.
void RunInPool(std::function<void()> aTask) {
    qel::PartnerIoPool().start(std::move(aTask));
}

// A start's Game On call waits for the previous stop's call to end, at most as long as that call
// may take. The promise of a stop task that never ran counts as ended.
void WaitForGameOnCall(const std::shared_future<void>& aCall) {
    // Without a stop call the future is invalid and this returns at once. Otherwise it waits at
    // most kGameOnCallLimitMS, whether or not the call has ended.
    if (aCall.valid()) {
        aCall.wait_for(std::chrono::milliseconds(qel::kGameOnCallLimitMS));
    }
}

// Hands a pool task's result to the main thread; it runs there only when aContext still lives.
// The guard is checked on the main thread, where the context dies.
void QueueToContext(const QPointer<QObject>& aContext, std::function<void()> aCall) {
    // Queued on the application object so it runs on the main thread, where the context is reset.
    qel::QueueCall(QCoreApplication::instance(), [aContext, call = std::move(aCall)] {
        if (aContext) {
            call();
        }
    });
}

}  // namespace

TqelRecorder::TqelRecorder(IqelRecorderCallback* aCallback)
    : FCallback(aCallback), FLog(std::make_shared<qel::RecorderLog>(aCallback)) {}

TqelRecorder::~TqelRecorder() {
    FVideoFileMover.Stop();
    // StopRecording removes the video marker itself; the else branch removes it when no recording
    // is left.
    if (FRecording || FDataSet) {
        StopRecording();
    } else {
        RemoveVideoMarker();
    }
    // Detached before waiting, so the saver's completion neither logs to the owner nor calls
    // FOnDatasetFreed while the program closes.
    DetachCallback();
    // The last recording's file is written before the program goes.
    FSaver.Wait();
}

void TqelRecorder::DetachCallback() {
    FLog->Detach();
    FOnDatasetFreed = nullptr;
}

void TqelRecorder::Log(const QString& aText) const {
    FLog->Log(aText);
}

TqelLogMessageEvent TqelRecorder::LogEvent() const {
    return [log = FLog](const QString& aText) { log->Log(aText); };
}

int64_t TqelRecorder::NowInMS() {
    // TDateTime counts days, so half a day (0.5) gives 43,200,000 ms.
    return Round(Now() * qel::kMSecsPerDay);
}

int64_t TqelRecorder::ElapsedRecordingMS() const {
    // The difference is taken modulo 2^32, so a 32-bit tick wrap between start and now still gives
    // the right span: start 4294967000 and now 200 give 496.
    return static_cast<uint32_t>(qel::TickCount() - FRecordingStartTick);
}

// Start -------------------------------------------------------------------------------------

void TqelRecorder::StartRecording(int32_t aCurrentSampleIndex) {
    Log(QStringLiteral("TqelRecorder.StartRecording: CurrentSampleIndex %1")
            .arg(aCurrentSampleIndex));
    // Feed threads left from an earlier recording are stopped before the new dataset exists.
    FreeFeedThreads(QDeadlineTimer(kFeedStopWaitMS));
    // A leftover dataset is stopped if it is still recording, then freed with an empty write step.
    if (FDataSet) {
        Log(QStringLiteral("TqelRecorder.StartRecording: Unexpected assigned Dataset."));
        if (FDataSet->Recording()) {
            Log(
                QStringLiteral("TqelRecorder.StartRecording: Dataset is still recording stop "
                               "current recording"));
            StopRecording();
        }
        FreeDataset({});
    }
    FLastSampleRecorded = aCurrentSampleIndex;
    FSampleCount = 0;
    FLastSample = RqelLPMSample{};
    // Vest changes are counted across recordings; all other forwarded counts start from 0.
    const int32_t vestChanges = FForwarded.VestChanges;
    FForwarded = RqelForwarded{};
    FForwarded.VestChanges = vestChanges;

    PrepareVideoFolder();
    FRecordingStartedAt = Now();
    // 90 minutes gives now plus 5,400,000 ms; a limit of 0 gives now.
    FRecordingStopAtInMS = NowInMS() + int64_t{FMaxRecordingTimeInMin} * 60000;
    FRecordingStartTick = qel::TickCount();
    // Every recording gets its own synchronisation data, with or without Game On.
    FOffsetSend = false;
    // The dataset must exist before the cadence thread and feeds, which capture its raw pointer.
    // FRecording must be true before GameOnStarted checks it.
    CreateDataset();
    FRecording = true;
    StartCardencer();
    StartFeedThreads();
    StartGameOnTask();
    AddCameras();
    StartWeatherTask();
}

void TqelRecorder::PrepareVideoFolder() {
    const QString folder = ServerConfig()->VideoDir();
    // Shorter names, such as "C:\" with 3 characters, only warn; no folder or marker is made.
    if (folder.length() < 4) {
        qel::Dialogs().Message(
            qel::MessageKind::Warning, qel::Translate("qelServer"),
            qel::Translate(
                "Please fill the \"Video directory\" in the settings on the general tab"),
            qel::mbOK, qel::mbOK);
        return;
    }
    QDir().mkpath(folder);
    QFile marker(VideoMarkerFile(folder));
    // An existing marker is left as it is; a missing one is created empty, and the QFile closes it
    // when it goes.
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly)) {
        Log(QStringLiteral("TqelRecorder.StartRecording: cannot create %1: %2")
                .arg(marker.fileName(), marker.errorString()));
    }
}

void TqelRecorder::CreateDataset() {
    FDataSet = std::make_unique<TqelDataset>();
    // A fresh context for each recording. Pool tasks guard their results with it, so resetting it
    // drops results meant for an earlier dataset.
    FDataSetContext = std::make_unique<QObject>();
    if (FLiveStages) {
        FDataSet->setLiveStages(FLiveStages);
    }
    FDataSet->OnLogMessage = LogEvent();
    FDataSet->setLiveIndexCalcDelay(kLiveIndexCalcDelayMS);
    FDataSet->setStorePositionInterval(ServerConfig()->StoreLiveDataInterval());
    // Live positions are not stored; the store interval is still taken from the server setting.
    FDataSet->setStoreLivePositions(false);
    // Without the database the positions are still recorded, without the preparation.
    try {
        FDataSet->setPrepareRecordingID(FPreparationID);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TqelRecorder.StartRecording: %1").arg(qel::DescribeException(e)));
    }
    FDataSet->setRecording(true);
}

void TqelRecorder::StartCardencer() {
    TqelDataset* dataset = FDataSet.get();
    // Calls updateLiveData every 10 ms through a raw pointer. FreeFeedThreads resets this thread
    // before the dataset is handed away.
    FCardencer = std::make_unique<TqelProcessThread>([dataset] { dataset->updateLiveData(); },
                                                     kCadenceIntervalMS,
                                                     QStringLiteral("TqelRecorder.Cardencer"));
    FCardencer->setOnLogMessage(LogEvent());
    FCardencer->setSynchronized(false);
    FCardencer->start();
}

void TqelRecorder::StartFeed(std::unique_ptr<QThread>& aThread, std::unique_ptr<QThread> aNew) {
    // Any earlier thread in the slot is stopped first; a null new thread leaves the slot empty.
    StopFeed(aThread, QDeadlineTimer(kFeedStopWaitMS));
    aThread = std::move(aNew);
    if (aThread) {
        aThread->start();
    }
}

void TqelRecorder::StartFeedThreads() {
    if (!FField) {
        return;
    }
    TqelDataset* dataset = FDataSet.get();
    // A feed starts only when the field enables it and a factory for it is set.
    if (FField->SCGEnabled() && FFeeds.SCG) {
        const TqelServerConfig* config = ServerConfig();
        StartFeed(FSCGConnection, FFeeds.SCG(dataset, LogEvent(), config->SCGUDPPort(),
                                             config->SCGUDPLocal(), config->SCGUDPDestination()));
    }
    if (FField->NokiaEnabled() && FFeeds.Nokia) {
        StartFeed(FNokiaConnection, FFeeds.Nokia(dataset, LogEvent()));
    }
    if (FField->QualogyEnabled() && FFeeds.Qualogy) {
        StartFeed(FQualogyConnection, FFeeds.Qualogy(dataset, LogEvent()));
    }
    if (FField->AMQPEnabled() && FFeeds.AMQP) {
        StartFeed(FAMQPConnection, FFeeds.AMQP(dataset, LogEvent()));
    }
}

void TqelRecorder::StartGameOnTask() {
    const TqelServerConfig* config = ServerConfig();
    const bool gameOn = FField && FField->GameOnEnabled();
    const QString shareFolder = config->GameOnDir();
    const QString shareUser = config->GameOnDirUser();
    const QString sharePassword = config->GameOnDirPassword();
    const bool connectShare =
        !shareFolder.isEmpty() && !shareUser.isEmpty() && !sharePassword.isEmpty();
    // The task also runs without Game On when a share is configured with folder, user and
    // password.
    if (!gameOn && !connectShare) {
        return;
    }
    QString startURL;
    const QString host = config->GameonHost();
    if (gameOn) {
        // The first sample's synchronisation waits for the answer.
        FOffsetSend = true;
        // With an empty host there is no start URL and no call. GameOnStarted then gets answered
        // false and leaves the offset flag set.
        if (!host.isEmpty()) {
            QStringList roaming;
            for (const TqelFieldSettings* field : FRoamingFields) {
                roaming << field->FieldName();
            }
            startURL = qel::GameOnStartURL(host, FDataSet->RecordingStartedAt(),
                                           FField->FieldName(), roaming);
        }
    }
    auto log = FLog;
    // Config values are copied in. this is used only in the queued call, which runs only while the
    // recording's context lives.
    RunInPool([=, this, context = QPointer<QObject>(FDataSetContext.get()),
               previousStop = FGameOnStopCall] {
        std::optional<qel::GameOnAnswer> answer;
        if (gameOn) {
            log->Log(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: GameOnHost: ") + host);
            if (!startURL.isEmpty()) {
                // The previous recording's stop call ends first, so Game On hears the stop before
                // the next start.
                WaitForGameOnCall(previousStop);
                log->Log(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: URL: ") + startURL);
                answer = qel::GameOnGet(startURL);
                log->Log(answer->Ok
                             ? QStringLiteral("TqelRecorder.SendStartRecordingGameOn: Response: ") +
                                   answer->Text
                             : QStringLiteral("TqelRecorder.SendStartRecordingGameOn: Error: ") +
                                   answer->Error);
            }
        }
        if (connectShare) {
            // The share is connected in the pool task, after any Game On start call.
            ConnectShare(QString(), shareFolder, shareUser, sharePassword);
        }
        if (!gameOn) {
            return;
        }
        const bool answered = answer && answer->Ok;
        // The id is the answer text without surrounding blanks and line breaks.
        const QString recordingID = answered ? qel::GameOnRecordingID(answer->Text) : QString();
        // Dropped with the context when the recording is gone.
        QueueToContext(context,
                       [this, recordingID, answered] { GameOnStarted(recordingID, answered); });
    });
}

void TqelRecorder::GameOnStarted(const QString& aRecordingID, bool anAnswered) {
    // Only an answered start sets the GUID and clears the offset flag, which lets the next sample
    // send the synchronisation and the offset.
    if (anAnswered) {
        FDataSet->setRecordingGUID(aRecordingID);
        FOffsetSend = false;
    }
    Log(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: ") + FDataSet->RecordingGUID());
    // The Game On feed starts even when the start call failed, but only while still recording and
    // with a factory set.
    if (FFeeds.GameOn && FRecording) {
        StartFeed(FGameOnConnection,
                  FFeeds.GameOn(FDataSet.get(), LogEvent(), ServerConfig()->GameOnDir()));
    }
}

void TqelRecorder::AddCameras() {
    FCamSettings.clear();
    if (FCallback) {
        // The settings are kept in FCamSettings; VideoDownload reads them again at stop.
        FCallback->GetCameraSettings(FCamSettings);
    }
    for (const TqelCamSetting& camera : FCamSettings) {
        FDataSet->CameraAdd(camera.CameraID);
    }
    Log(QStringLiteral("Number of configured cameras: %1").arg(FCamSettings.size()));
}

void TqelRecorder::StartWeatherTask() {
    const TqelClientConfig* config = ClientConfig();
    const QString key = config->OpenWeatherMapsAPIKey();
    const QString location = config->OpenWeatherMapsLocation();
    // Runs only with the setting on, a key, a location and a lookup function.
    if (!config->OpenWeatherMapsEnabled() || key.isEmpty() || location.isEmpty() ||
        !FFeeds.Weather) {
        return;
    }
    RunInPool([lookup = FFeeds.Weather, key, location, this,
               context = QPointer<QObject>(FDataSetContext.get())] {
        qel::WeatherValues values;
        if (!lookup(key, location, values)) {
            return;
        }
        // The values reach the dataset only while its context lives, so a late answer cannot reach
        // the next recording.
        QueueToContext(context, [this, values] {
            FDataSet->setTemperature(values.Temperature);
            FDataSet->setHumidity(values.Humidity);
            FDataSet->setWeather(values.Weather);
            FDataSet->setWindSpeed(values.WindSpeed);
            FDataSet->setWindDirection(values.WindDirection);
            FDataSet->setClouds(values.Clouds);
        });
    });
}

// Samples ------------------------------------------------------------------------------------

void TqelRecorder::ProcessPositionSample(const RqelLPMSample& aSample) {
    // Counted and kept even without a dataset.
    ++FSampleCount;
    FLastSample = aSample;
    if (!FDataSet) {
        return;
    }
    if (FDataSet->Recording()) {
        FDataSet->recordLPMSample(aSample);
    }
    // Runs once per recording. The flag is set after the sync; with Game On it is already held set
    // until the start call is answered.
    if (!FOffsetSend && FDataSet->FirstSampleSet()) {
        // Without a callback both timestamps are 0.
        const int32_t lpm = FCallback ? FCallback->GetFirstTimestampDataMS() : 0;
        const TDateTime ntp = FCallback ? FCallback->GetFirstTimestampNTP() : 0;
        FDataSet->SetSynchonisationData(lpm, ntp);
        Log(QStringLiteral("Synchronisatiedata: LPM Timestamp msec=") + QString::number(lpm) +
            QStringLiteral(" - NTP Timestamp") +
            FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), ntp));
        FOffsetSend = true;
        StartOffsetTask();
    }
}

void TqelRecorder::StartOffsetTask() {
    const QString recordingID = FDataSet->RecordingGUID();
    // Without a recording id, that is without a Game On answer, no offset is sent.
    if (recordingID.isEmpty()) {
        return;
    }
    const QString url = qel::GameOnOffsetURL(ServerConfig()->GameonHost(), recordingID,
                                             FDataSet->RecordingVideoOffsetInMS());
    RunInPool([log = FLog, url] {
        const qel::GameOnAnswer answer = qel::GameOnGet(url);
        if (answer.Ok) {
            // Only answers that succeed are logged.
            log->Log(QStringLiteral("TqelRecorder.SendRecordingOffsetGameOn: ") + answer.Text);
        }
    });
}

bool TqelRecorder::CheckContinueRecording() const {
    if (!FRecording) {
        return false;
    }
    // With 90 minutes, recording continues while elapsed is below 5,400,000 ms; a limit of 0 or
    // less never ends it.
    return FMaxRecordingTimeInMin <= 0 ||
           ElapsedRecordingMS() < int64_t{FMaxRecordingTimeInMin} * 60000;
}

int32_t TqelRecorder::RemainingRecordingTimeInMS() const {
    if (!FRecording) {
        return 0;
    }
    if (FMaxRecordingTimeInMin <= 0) {
        return -1;
    }
    // Goes negative past the limit: 90 minutes with 5,400,500 ms elapsed gives -500.
    return static_cast<int32_t>(int64_t{FMaxRecordingTimeInMin} * 60000 - ElapsedRecordingMS());
}

void TqelRecorder::IncLastSampleRecorded() {
    // After RingLast the index goes back to 0.
    FLastSampleRecorded = FLastSampleRecorded >= RingLast ? 0 : FLastSampleRecorded + 1;
}

// Stop ---------------------------------------------------------------------------------------

void TqelRecorder::StopRecording() {
    Log(QStringLiteral("TqelRecorder.StopRecording: Begin"));
    // Cleared first so the forwarders drop input and GameOnStarted starts no feed while stopping.
    FRecording = false;
    // All feeds stop at once, so that the main thread waits for them together.
    const QDeadlineTimer feedsDeadline(kFeedStopWaitMS);
    for (std::unique_ptr<QThread>* feed : {&FSCGConnection, &FNokiaConnection, &FQualogyConnection,
                                           &FAMQPConnection, &FGameOnConnection}) {
        if (*feed) {
            (*feed)->requestInterruption();
        }
    }
    // Frees the cadence thread and four feeds; the Game On feed follows after the marker is
    // removed, against the same deadline.
    FreeFeedThreads(feedsDeadline);
    RemoveVideoMarker();
    StopFeed(FGameOnConnection, feedsDeadline);
    if (FDataSet) {
        FDataSet->setRecording(false);
        // Runs before the save, because with Game On video recording it adds the video streams to
        // the dataset that is about to be written.
        StartGameOnStopTask();
        qel::DatasetSaver::Write write;
        // Without CreateQelfile the write step stays empty and the dataset is only freed.
        if (ServerConfig()->CreateQelfile()) {
            Log(QStringLiteral("TqelRecorder.StopRecording: Saving Dataset"));
            write = PrepareSave();
        }
        // The dataset keeps no log route once it goes to the saver.
        FDataSet->OnLogMessage = {};
        Log(QStringLiteral("TqelRecorder.StopRecording: Freeing dataset"));
        FreeDataset(std::move(write));
    }
    Log(QStringLiteral("TqelRecorder.StopRecording: End"));
}

void TqelRecorder::StopFeed(std::unique_ptr<QThread>& aThread, QDeadlineTimer aDeadline) {
    // The feeds' requests in flight are cut at the interruption; what can still hold a feed is a
    // peer outside a request, such as a share that hangs.
    if (aThread && !FStoppedFeeds.Free(std::move(aThread), aDeadline)) {
        Log(QStringLiteral("TqelRecorder.StopRecording: a feed is still busy; it ends on its own"));
    }
    aThread.reset();
}

void TqelRecorder::FreeFeedThreads(QDeadlineTimer aDeadline) {
    // The cadence thread is reset first, so the dataset's live updates stop before the feeds go.
    FCardencer.reset();
    for (std::unique_ptr<QThread>* feed :
         {&FSCGConnection, &FNokiaConnection, &FQualogyConnection, &FAMQPConnection}) {
        StopFeed(*feed, aDeadline);
    }
}

void TqelRecorder::FreeDataset(qel::DatasetSaver::Write aWrite) {
    const QDeadlineTimer feedsDeadline(kFeedStopWaitMS);
    FreeFeedThreads(feedsDeadline);
    StopFeed(FGameOnConnection, feedsDeadline);
    // Resetting the context drops any pool result still queued for this dataset.
    FDataSetContext.reset();
    if (!FDataSet) {
        return;
    }
    // One save at a time: only a start straight on the recorder gets here during a save.
    if (FSaver.Busy()) {
        Log(QStringLiteral("TqelRecorder.StopRecording: waiting for the previous save"));
        FSaver.Wait();
    }
    // The saver takes ownership of the dataset. Its completion logs and then calls FOnDatasetFreed
    // if it is still set.
    FSaver.Start(std::move(FDataSet), std::move(aWrite), [this] {
        Log(QStringLiteral("TqelRecorder.StopRecording: Dataset freed"));
        if (FOnDatasetFreed) {
            FOnDatasetFreed();
        }
    });
}

void TqelRecorder::RemoveVideoMarker() {
    const QString folder = ServerConfig()->VideoDir();
    // Without a folder the name would point into the working directory.
    if (folder.isEmpty()) {
        return;
    }
    const QString marker = VideoMarkerFile(folder);
    if (QFileInfo(marker).isFile()) {
        QFile::remove(marker);
    }
}

void TqelRecorder::StartGameOnStopTask() {
    const QString recordingID = FDataSet->RecordingGUID();
    std::function<void()> download;
    if (ServerConfig()->UseGameOnVideoRecording()) {
        AddGameOnVideoStreams();
        download = VideoDownload();
    }
    // With neither a Game On id nor a download there is nothing to run.
    if (recordingID.isEmpty() && !download) {
        return;
    }
    const QString url = qel::GameOnStopURL(ServerConfig()->GameonHost(), recordingID);
    auto stopCall = std::make_shared<std::promise<void>>();
    if (!recordingID.isEmpty()) {
        // Stored only with an id, so a start after a stop without an id still waits for the last
        // real stop call.
        FGameOnStopCall = stopCall->get_future().share();
    }
    // Game On hears of the stop before its videos are asked for.
    RunInPool([log = FLog, url, recordingID, download, stopCall] {
        if (!recordingID.isEmpty()) {
            const qel::GameOnAnswer answer = qel::GameOnGet(url);
            // Set after the call whatever its outcome, so a waiting start goes on at once.
            stopCall->set_value();
            log->Log(answer.Ok
                         ? QStringLiteral("TqelRecorder.SendStopRecordingGameOn: ") + answer.Text
                         : answer.Error);
        }
        if (download) {
            download();
        }
    });
}

void TqelRecorder::AddGameOnVideoStreams() {
    for (int32_t i = 0; i < FDataSet->CameraCount(); ++i) {
        // One stream per dataset camera, named from the dataset timestamp and the camera's index.
        const uint8_t cameraIndex = FDataSet->GetCamera(i)->CameraIndex();
        const QString name = DomeVideoName(FDataSet->Timestamp(), cameraIndex);
        FDataSet->addVideoStream(name, name, 0)->setCameraIndex(cameraIndex);
    }
}

std::function<void()> TqelRecorder::VideoDownload() const {
    const QString host = ServerConfig()->GameonHost();
    const QString recordingID = FDataSet->RecordingGUID();
    const TDateTime timestamp = FDataSet->Timestamp();
    const QString folder = WithTrailingDelimiter(ServerConfig()->QelFileLocation());
    // Everything is copied now, so the download runs in the pool without the dataset. A failed
    // file is logged and the next camera still follows.
    return [log = FLog, cameras = FCamSettings, host, recordingID, timestamp, folder] {
        log->Log(QStringLiteral("Number of configured cameras: %1").arg(cameras.size()));
        for (const TqelCamSetting& camera : cameras) {
            const QString source = qel::GameOnVideoURL(host, recordingID, camera.GameOnID);
            const QString target = folder + DomeVideoName(timestamp, camera.CameraID);
            log->Log(QStringLiteral("TqelRecorder.StopRecording: Get file ") + source);
            log->Log(QStringLiteral("TqelRecorder.StopRecording: Save as ") + target);
            QString error;
            QString status;
            HttpGetToFile(source, target, error, status);
            if (!error.isEmpty()) {
                log->Log(QStringLiteral("TqelRecorder.StopRecording: Save file Error: ") + error);
            }
        }
    };
}

qel::DatasetSaver::Write TqelRecorder::PrepareSave() {
    // The mover is stopped before matching video files are collected from the video folder.
    FVideoFileMover.Stop();
    FVideoFiles.clear();
    FDataSet->FindMatchingVideoFiles(coaAttachOnly, ServerConfig()->VideoDir(), &FVideoFiles);
    // The progress display is created and shown on the main thread now; the returned write reports
    // into it through the relay.
    std::unique_ptr<IlpmProgress> display = qel::Dialogs().CreateProgress();
    display->updateCaption(
        qel::Format(qel::Translate("Saving dataset %s"), {FDataSet->Filename()}));
    display->updateMessage(QString());
    display->updateDetails(QString());
    display->Show();
    auto progress = std::make_shared<qel::ProgressRelay>(std::move(display));
    // Only the last component of the dataset's file name is kept, placed in QelFileLocation.
    const QString fileName = WithTrailingDelimiter(ServerConfig()->QelFileLocation()) +
                             QFileInfo(FDataSet->Filename()).fileName();
    // As the raw LPM file, a recording that cannot go to its folder goes to the program's.
    const QString fallbackFolder = ResolveRelativePath(QString());
    return [log = FLog, progress, fileName, fallbackFolder](TqelDataset& aDataset) {
        const qel::DatasetSaveOutcome outcome =
            qel::SaveDatasetFile(aDataset, fileName, fallbackFolder, progress->Reporter());
        log->Log(qel::SaveLogLine(outcome));
        if (!outcome.Failure.isEmpty()) {
            // The failure dialog is queued, so it opens on the main thread, not in the saver's
            // context.
            qel::QueueCall(QCoreApplication::instance(), [outcome] { ReportSaveFailure(outcome); });
        }
    };
}

void TqelRecorder::MoveVideoFiles() {
    // Moves from the video folder into the recordings folder, with a delimiter added when needed.
    FVideoFileMover.Start(ServerConfig()->VideoDir(),
                          WithTrailingDelimiter(ServerConfig()->QelFileLocation()));
}

// Forwarders and read access ---------------------------------------------------------------

void TqelRecorder::ProcessCameraPos(const RqelCamPosCommunication& aCamPos) {
    if (!FRecording) {
        return;
    }
    // Counted while recording even when the dataset itself has stopped recording.
    ++FForwarded.CameraPositions;
    if (FDataSet && FDataSet->Recording()) {
        FDataSet->recordCamPosition(aCamPos);
    }
}

void TqelRecorder::ProcessEventFromWeb(const RqelEventFromWeb& anEvent) {
    if (!FRecording) {
        return;
    }
    ++FForwarded.Events;
    // The last text is kept even when the dataset rejects the event.
    FForwarded.LastEventText = anEvent.EventText;
    if (FDataSet && FDataSet->Recording()) {
        // A failed event must not keep it from the clients.
        try {
            FDataSet->HandleGamePartEvent(anEvent);
        } catch (const std::exception& e) {
            Log(QStringLiteral("TqelRecorder.ProcessEventFromWeb: ") + qel::DescribeException(e));
        }
    }
}

void TqelRecorder::ProcessGameFromClient(TqelGame* aGame) {
    if (FRecording && aGame) {
        ++FForwarded.Games;
        if (FDataSet && FDataSet->Recording()) {
            FDataSet->HandleGameFromOther(*aGame);
        }
    }
}

void TqelRecorder::ProcessTPFromClient(TqelTransponderData* aTransponder) {
    if (!FRecording || !aTransponder) {
        return;
    }
    ++FForwarded.Transponders;
    if (FDataSet && FDataSet->Recording()) {
        FDataSet->HandleTransponderFromOther(*aTransponder);
    }
}

void TqelRecorder::ChangeAthletesVest(const QString& anOldVestID, const QString& aNewVestID) {
    // Counted whether or not a recording runs; StartRecording keeps this count.
    ++FForwarded.VestChanges;
    if (FDataSet) {
        try {
            FDataSet->ChangeAthletesVest(anOldVestID, aNewVestID);
        } catch (const std::exception& e) {
            Log(QStringLiteral("TqelRecorder.ChangeAthletesVest: ") + qel::DescribeException(e));
        }
    }
}

void TqelRecorder::GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                                int32_t aBeginTimeInMS, int32_t aEndTimeInMS) {
    if (!FRecording || !FDataSet || !aPositions) {
        return;
    }
    // Below two seconds of recording the window would begin before dataset time 0.
    const int32_t limit = std::max(0, FDataSet->DurationInMS() - kPositionsDelayMS);
    // A duration of 5000 gives limit 3000. An end of 0, or above 3000, becomes 3000, and begin is
    // clamped into 0..3000. Below 2000 ms of recording the limit is 0.
    const int32_t end = aEndTimeInMS > limit || aEndTimeInMS < 1 ? limit : aEndTimeInMS;
    const int32_t begin = std::min(std::max(aBeginTimeInMS, 0), limit);
    qel::LiveStages& stages = FDataSet->LiveStages();
    for (int32_t i = 0; i < FDataSet->TransponderCount(); ++i) {
        TqelTransponderData& transponder = *FDataSet->getTransponder(i);
        // Balls are left out; every other transponder gives one record.
        if (transponder.Role() != roleBall) {
            aPositions->push_back(
                stages.CalcLiveData(transponder, begin, end, kPositionsTimeFrameMS, true, false));
        }
    }
}

TDateTime TqelRecorder::DatasetTimeToDateTime(int32_t aTimeInMS) const {
    // 0 without a dataset.
    return FDataSet ? FDataSet->DatasetTimeToDateTime(aTimeInMS) : 0;
}

QString TqelRecorder::DatasetGUID() const {
    return FDataSet ? qel::GuidToString(FDataSet->DatasetGUID()) : QString();
}

int32_t TqelRecorder::RecordingDurationInMS() const {
    return FDataSet ? FDataSet->DurationInMS() : 0;
}

void TqelRecorder::GetEventInfo(TqelEventInfo& anInfo) {
    if (FDataSet) {
        FDataSet->GetEventInfo(&anInfo);
    }
}

void TqelRecorder::GetExerciseInfo(TqelDataSetInfo& anInfo, bool aPlayerData) {
    if (FDataSet) {
        FDataSet->GetExerciseInfo(anInfo, aPlayerData);
    }
}

void TqelRecorder::GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) {
    if (FDataSet) {
        FDataSet->GetSpeedAndHeartbeat(anInfo);
    }
}

void TqelRecorder::AddRoamingField(TqelFieldSettings* aField) {
    // Pointers are kept once each; their names go into the next Game On start URL.
    if (std::find(FRoamingFields.begin(), FRoamingFields.end(), aField) == FRoamingFields.end()) {
        FRoamingFields.push_back(aField);
    }
}
