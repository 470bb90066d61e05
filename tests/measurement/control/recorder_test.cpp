/*
 * Tests the recorder inside the client-server fixture: the ring-buffer intake, the duration limit,
 * the video marker and video file moves, dataset files written off the main thread with a fallback
 * folder, request order behind a save, the Game On HTTP calls, feed threads, the weather lookup,
 * and threads ending before their dataset is freed. Helpers here collect log lines from any
 * thread, stub the live stages to count cadence passes and record requested spans, stand in for
 * feed threads, and watch dataset signals to note deletion order. Each test gets its own folders,
 * dialogs and tick. Several tests hold a running save through the saver's on-saving hook with two
 * semaphores.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <mutex>

#include "../clients/lpm_server_fixture.h"
#include "database/datasets/live_position.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_scg_receiver.h"
#include "foundation/net/http_helpers.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/system/io_pools.h"
#include "foundation/system/process_thread.h"
#include "foundation/system/relative_paths.h"
#include "foundation/web_info.h"
#include "measurement/control/recorder.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals.h"
#include "model/dataset/live_stages.h"
#include "model/groups/game.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "outbound/feeds/recorder_feed_factories.h"
#include "outbound/feeds/weather_lookup.h"
#include "platform/tick_count.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace qel::test {
namespace {

// The main window whose log takes lines from any thread, as the recorder's pool tasks send them.
class ThreadSafeOwner : public FakeServerOwner {
public:
    // Appends under the lock, then sleeps outside it when the line matches PauseAfter, so that the
    // logging caller is held 200 ms while other threads can still log.
    void LogMessage(const QString& aText) override {
        {
            std::lock_guard lock(FLock);
            FLines << aText;
        }
        if (aText == PauseAfter) {
            QThread::msleep(200);
        }
    }
    // Returns a copy taken under the lock, so that callers can iterate it without holding the lock
    // while other threads append.
    QStringList Lines() const {
        std::lock_guard lock(FLock);
        return FLines;
    }
    // Matches whole lines only; a line that merely contains aLine does not count.
    bool Logged(const QString& aLine) const { return Lines().contains(aLine); }
    // Counts over one snapshot: with lines "a1", "a2" and "b", the prefix "a" gives 2.
    int CountStartingWith(const QString& aPrefix) const {
        int count = 0;
        for (const QString& line : Lines()) {
            count += line.startsWith(aPrefix) ? 1 : 0;
        }
        return count;
    }

    // The line after which the caller is held a moment, so that other threads log meanwhile.
    QString PauseAfter;

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex FLock;
    QStringList FLines;
};

// Counts the cadence passes and records the spans of the live summaries asked for.
class WatchedLiveStages : public LiveStages {
public:
    // One requested live summary; the defaulted equality lets a test compare a whole vector of
    // spans in one check.
    struct Span {
        int32_t TPid, Begin, End, TimeFrame;
        bool UseIndexes, TeamInfo;
        bool operator==(const Span&) const = default;
    };
    // Counts each cadence pass instead of doing its work; Passes is atomic because the cadence
    // thread increments it while the main thread polls it.
    void updatePartsRestTime(TqelDataset&) override { ++Passes; }
    // Records the arguments of each request and returns a new position for the transponder, so
    // that the caller gets one result per transponder it asked for.
    std::unique_ptr<TqeldbPosition> CalcLiveData(TqelTransponderData& aTransponder, int32_t aBegin,
                                                 int32_t anEnd, int32_t aFrame, bool aUseIndexes,
                                                 bool aTeamInfo) override {
        Spans.push_back({aTransponder.TPid(), aBegin, anEnd, aFrame, aUseIndexes, aTeamInfo});
        return std::make_unique<TqeldbPosition>(0, aTransponder.TPid());
    }

    std::atomic<int> Passes{0};
    std::vector<Span> Spans;
};

// A feed thread that runs until it is asked to stop and notes its end.
class FakeFeedThread : public QThread {
public:
    // With aHold, the thread first waits for it up to kHeldMs, deaf to interruption, as a feed
    // that a hanging peer holds.
    FakeFeedThread(QString aName, QStringList& anEvents, std::mutex& aLock,
                   QSemaphore* aHold = nullptr)
        : FName(std::move(aName)), FEvents(anEvents), FLock(aLock), FHold(aHold) {}
    // Only held threads note "freed", so tests without a hold see just the "made" and "ended"
    // lines; the held test checks that "ended" comes before "freed".
    ~FakeFeedThread() override {
        if (FHold) {
            std::lock_guard lock(FLock);
            FEvents << FName + QStringLiteral(" freed");
        }
    }

    // Bounds the hold, so that a thread whose semaphore is never released still ends.
    static constexpr int kHeldMs = 3000;

protected:
    // tryAcquire does not look at interruption requests, so a held thread ignores a stop for up to
    // kHeldMs. After that it polls every millisecond until interruption is requested, then notes
    // "ended" under the shared lock.
    void run() override {
        if (FHold) {
            FHold->tryAcquire(1, kHeldMs);
        }
        while (!isInterruptionRequested()) {
            msleep(1);
        }
        std::lock_guard lock(FLock);
        FEvents << FName + QStringLiteral(" ended");
    }

private:
    QString FName;
    QStringList& FEvents;
    std::mutex& FLock;
    QSemaphore* FHold;
};

// Notes when the dataset goes, and whether the cadence thread was gone by then.
class DeletingWatch : public IqelDatasetSignals {
public:
    DeletingWatch(TqelRecorder& aRecorder, QStringList& anEvents, std::mutex& aLock)
        : FRecorder(aRecorder), FEvents(anEvents), FLock(aLock) {}
    void ItemAdded(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}
    void ItemChanged(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}
    // Only the deletion of the dataset itself counts. It notes whether Cardencer() still returns a
    // thread at that moment, so the expected line without "cadence runs" shows that the cadence
    // thread was gone first.
    void ItemDeleting(TNotifyVaruza*, TqelDatasetItemType anItemType, int32_t) override {
        if (anItemType == itemDataSet) {
            std::lock_guard lock(FLock);
            FEvents << (FRecorder.Cardencer() ? QStringLiteral("dataset deleting, cadence runs")
                                              : QStringLiteral("dataset deleting"));
        }
    }
    void ItemDeleted(TqelDatasetItemType, int32_t) override {}
    void ItemsCleared(TqelDatasetItemType) override {}
    void ItemSelected(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}

private:
    TqelRecorder& FRecorder;
    QStringList& FEvents;
    std::mutex& FLock;
};

// The warning text is compared in full, so its wording and quotes must match the recorder's
// exactly.
const QString kVideoFolderWarning =
    QStringLiteral("Please fill the \"Video directory\" in the settings on the general tab");

// The client server with its recorder, a video folder and a dataset-file folder of its own,
// the dialogs and the tick under the test's control.
class RecorderTest : public LPMServerTest {
protected:
    void SetUp() override {
        LPMServerTest::SetUp();
        // Routes the server's log to the thread-safe owner, because pool tasks and feed threads
        // log through it.
        server->setCallback(&safeOwner);
        // These folders end in a separator because the tests join them to file names by plain
        // concatenation.
        videoFolder = folder.file(QStringLiteral("video")) + u'/';
        qelFolder = folder.file(QStringLiteral("qel")) + u'/';
        QDir().mkpath(qelFolder);
        ServerConfig()->setVideoDir(videoFolder);
        ServerConfig()->setQelFileLocation(qelFolder);
        // The watched stub replaces the live stages, so that cadence passes and summary spans can
        // be seen; the cadence test removes it again.
        Recorder()->setLiveStages(&stages);
        // Where a save that fails in its own folder goes.
        programFolder = folder.file(QStringLiteral("program")) + u'/';
        QDir().mkpath(programFolder);
        // The program folder is where a save that fails in its own folder goes;
        // RecorderFailedSaveTest expects the file at programFolder plus its name.
        SetExecutableFolderForTests(programFolder);
    }
    void TearDown() override {
        // The server goes first, so that its stop and any save it waits for finish while the
        // executable folder still points at the program folder.
        server.reset();
        SetExecutableFolderForTests(QString());
        // Pool tasks still running (a hanging request) end inside the test that started them.
        PartnerIoPool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        // The config is still reachable after the server is gone, so the values the tests changed
        // are set back here for the tests that follow.
        TqelServerConfig* config = ServerConfig();
        config->setVideoDir(QStringLiteral("/"));
        config->setQelFileLocation(QString());
        config->setCreateQelfile(false);
        config->setUseGameOnVideoRecording(false);
        config->setGameonHost(QString());
        LPMServerTest::TearDown();
    }

    TqelRecorder* Recorder() const { return server->Recorder(); }
    TqelDataset* Dataset() const { return Recorder()->Dataset(); }
    // Waits up to 5 s because a start can be posted to the message loop instead of running at
    // once. A failed ASSERT here returns only from this helper, not from the calling test.
    void Start(int32_t aLengthInMin = 0) {
        server->StartRecording(aLengthInMin, false);
        ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    }
    // Positions 10 ms apart, so that every one after the first is stored.
    void FeedTimed(int aCount, uint16_t anAntennaID) {
        for (int i = 0; i < aCount; ++i) {
            clock.Advance(10);
            server->PositionDataRecevied(&control, Sample(anAntennaID, i));
        }
    }
    QString VideoFile(const QString& aName) const { return videoFolder + aName; }
    // Writes a few bytes so that the file exists; tests also use it to put a file where a folder
    // is expected.
    static void Touch(const QString& aFile) {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
    }

    TempFolder folder;
    QString videoFolder;
    QString qelFolder;
    QString programFolder;
    FakeDialogs dialogs;
    ScopedDialogs scopedDialogs{dialogs};
    FakeTickSource tick{1000};
    ScopedTickSource scopedTick{tick};
    WatchedLiveStages stages;
    ThreadSafeOwner safeOwner;

    // The next save waits, once it has begun (saving released), until release is released or
    // a while has passed, so that a failure cannot hang the test.
    void HoldNextSave(QSemaphore& aSaving, QSemaphore& aRelease) {
        Recorder()->Saver().setOnSaving([&aSaving, &aRelease] {
            aSaving.release();
            aRelease.tryAcquire(1, 10000);
        });
    }
};

// The parameter is the ring position at which the recording starts.
class RecorderRingTest : public RecorderTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RecorderRingTest, RecordsTheEntriesWrittenFromTheStartPositionOn) {
    const int32_t startAt = GetParam();
    // After this feed of antenna 5 the ring's write position is startAt, as the assert after Start
    // confirms, so those samples lie before the recording and must not be recorded.
    Feed(startAt, 5);
    Start();
    ASSERT_EQ(Recorder()->LastSampleRecorded(), startAt);
    FeedTimed(20, 6);
    Tick();

    EXPECT_EQ(Dataset()->GetTransponderByAtenna(5), nullptr);
    ASSERT_EQ(Dataset()->TransponderCount(), 1);
    const TqelTransponderData* recorded = Dataset()->GetTransponderByAtenna(6);
    ASSERT_NE(recorded, nullptr);
    // The first sample is dataset time 0, which holds no sample.
    EXPECT_EQ(recorded->SampleCount(), 19);
    EXPECT_EQ(Dataset()->DurationInMS(), 190);
    // The read position moves past all 20 entries and wraps modulo RingSize, which covers a start
    // whose entries run past the ring's end.
    EXPECT_EQ(Recorder()->LastSampleRecorded(), (startAt + 20) % TqelLPMServer::RingSize);
}

INSTANTIATE_TEST_SUITE_P(StartPositions, RecorderRingTest, ::testing::Values(500, 29990));

TEST_F(RecorderTest, DurationLimitCountsDownOnTheTickAndNoLimitIsMinusOne) {
    // Before any recording there is no limit to count, and the value is 0.
    EXPECT_EQ(Recorder()->RemainingRecordingTimeInMS(), 0);
    Start(1);
    // Start(1) means one minute: 60000 ms. After 45000 ms and a tick, 15000 ms remain.
    EXPECT_EQ(Recorder()->RemainingRecordingTimeInMS(), 60000);
    tick.Advance(45000);
    Tick();
    EXPECT_EQ(Recorder()->RemainingRecordingTimeInMS(), 15000);
    tick.Advance(15000);
    // The getter already reads 0 once the time has passed, but the recording only stops, and its
    // dataset is freed, on the next tick.
    EXPECT_EQ(Recorder()->RemainingRecordingTimeInMS(), 0);
    EXPECT_TRUE(server->Recording());
    Tick();
    EXPECT_FALSE(server->Recording());
    EXPECT_EQ(Dataset(), nullptr);

    Start(0);
    // A length of 0 means no limit: even after 0x7FFFFFFF ms and a tick it still records, and the
    // remaining time reads -1.
    tick.Advance(0x7FFFFFFF);
    Tick();
    EXPECT_TRUE(server->Recording());
    EXPECT_EQ(Recorder()->RemainingRecordingTimeInMS(), -1);
}

TEST_F(RecorderTest, SecondStartStopsAndSavesTheFirstRecording) {
    ServerConfig()->setCreateQelfile(true);
    Start();
    // Calling the recorder's start directly while it records makes it log the unexpected dataset,
    // stop and save the current one (one progress dialog), and then record a new one.
    Recorder()->StartRecording(server->SampleBufWritePos());

    EXPECT_TRUE(safeOwner.Logged(
        QStringLiteral("TqelRecorder.StartRecording: Unexpected assigned Dataset.")));
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral(
        "TqelRecorder.StartRecording: Dataset is still recording stop current recording")));
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelRecorder.StopRecording: Saving Dataset")));
    EXPECT_EQ(dialogs.progresses.size(), 1u);
    EXPECT_TRUE(Recorder()->Recording());
    ASSERT_NE(Dataset(), nullptr);
    EXPECT_TRUE(Dataset()->Recording());
}

TEST_F(RecorderTest, VideoFolderOfThreeCharactersWarnsAndWritesNoMarker) {
    ServerConfig()->setVideoDir(QStringLiteral("/a"));
    // The case depends on the stored folder being exactly three characters long, which is checked
    // before Start. Such a folder gives an OK-only warning and no marker file, and the recording
    // still starts.
    ASSERT_EQ(ServerConfig()->VideoDir().length(), 3);
    Start();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, MessageKind::Warning);
    EXPECT_EQ(dialogs.asked[0].text, kVideoFolderWarning);
    EXPECT_EQ(dialogs.asked[0].buttons, MessageButtons{mbOK});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/a/video.on")));
    EXPECT_TRUE(server->Recording());
}

TEST_F(RecorderTest, MarkerExistsOnlyWhileRecording) {
    Start();
    EXPECT_TRUE(dialogs.asked.empty());
    // The marker file in the video folder is there only between start and stop.
    EXPECT_TRUE(QFileInfo(VideoFile(QStringLiteral("video.on"))).isFile());
    server->StopRecording();
    EXPECT_FALSE(QFileInfo::exists(VideoFile(QStringLiteral("video.on"))));
}

TEST_F(RecorderTest, CreateQelFileSavesUnderTheDatasetFolderWithItsCaption) {
    ServerConfig()->setCreateQelfile(true);
    Start();
    FeedTimed(20, 6);
    Tick();
    server->StopRecording();
    // The file is written off the main thread, its progress shown on it.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Recorder()->SavingDataset(); }));

    // The caption names the file under the client config's dataset folder, while the file itself
    // is read back from the qel folder below.
    const QString fileName =
        ClientConfig()->DatasetDir() + QStringLiteral("20261211 1200-1200.qel");
    ASSERT_EQ(dialogs.progresses.size(), 1u);
    EXPECT_EQ(dialogs.progresses[0]->captions,
              QStringList{QStringLiteral("Saving dataset ") + fileName});
    EXPECT_TRUE(dialogs.progresses[0]->shown);
    ASSERT_FALSE(dialogs.progresses[0]->positions.empty());
    EXPECT_EQ(dialogs.progresses[0]->positions.back(), 100);
    // The newest text wins: the writer's last.
    EXPECT_EQ(dialogs.progresses[0]->messages.back(), QStringLiteral("Writing camara data"));
    // The file lands in the dataset-file folder and reads back with what was recorded.
    TqelDataset saved;
    qel::test::FakeProgress progress;
    // The saved file is read back; 0 is the result this test takes as success. At least 19 samples
    // shows that the recording's samples reached it.
    ASSERT_EQ(saved.retrieve(qelFolder + QStringLiteral("20261211 1200-1200.qel"), &progress), 0);
    ASSERT_EQ(saved.TransponderCount(), 1);
    EXPECT_GE(saved.getTransponder(0)->SampleCount(), 19);
    // One line says when the file is there, after the stop's own lines.
    const QStringList lines = safeOwner.Lines();
    // The saved line carries the path and the size on disk in bytes, and must come after the
    // stop's "End" line, because the write finishes after the stop returns.
    const qsizetype savedLine = lines.indexOf(
        QStringLiteral("TqelRecorder.SaveDataSet: saved %1 (%2 bytes)")
            .arg(qelFolder + QStringLiteral("20261211 1200-1200.qel"))
            .arg(QFileInfo(qelFolder + QStringLiteral("20261211 1200-1200.qel")).size()));
    EXPECT_GT(savedLine, lines.indexOf(QStringLiteral("TqelRecorder.StopRecording: End")));
    EXPECT_TRUE(dialogs.asked.empty());

    // A second recording within the same minutes keeps the first one's file.
    const QString firstFile = qelFolder + QStringLiteral("20261211 1200-1200.qel");
    const QByteArray first = qel::test::ReadFileBytes(firstFile);
    Start();
    FeedTimed(5, 6);
    Tick();
    server->StopRecording();
    // Blocks until the save is done instead of polling the message loop.
    Recorder()->WaitForDatasetSaved();
    EXPECT_EQ(qel::test::ReadFileBytes(firstFile), first);
    TqelDataset second;
    ASSERT_EQ(second.retrieve(qelFolder + QStringLiteral("20261211 1200-1200 (2).qel"), &progress),
              0);
    EXPECT_LT(second.getTransponder(0)->SampleCount(), 19);
}

// The stopped recording's file is written off the main thread: live data and samples go on
// meanwhile, and a start waits until the file is complete.
TEST_F(RecorderTest, LiveDataGoesOnWhileTheStoppedRecordingIsWrittenAndAStartWaitsForIt) {
    ServerConfig()->setCreateQelfile(true);
    auto client = Connect();
    LiveData(*client, 1);
    Start();
    FeedTimed(20, 6);
    Tick();
    QSemaphore saving;
    QSemaphore release;
    HoldNextSave(saving, release);
    server->StopRecording();
    // Only this save is held.
    Recorder()->Saver().setOnSaving(nullptr);
    ASSERT_TRUE(saving.tryAcquire(1, 5000));
    EXPECT_TRUE(Recorder()->SavingDataset());

    const size_t updates = client->messagesOfType(msg::Update).size();
    FeedTimed(5, 6);
    Tick();
    // Expects at least one Update beyond the count taken before, so live data went out while the
    // save was held.
    EXPECT_TRUE(client->waitForMessages(msg::Update, static_cast<int>(updates) + 1));
    server->StartRecording(0, false);
    // Gives a start that was wrongly let through time to run; the recording must still be off.
    ProcessMessagesFor(100);
    EXPECT_FALSE(server->Recording());
    EXPECT_TRUE(
        safeOwner.Logged(QStringLiteral("handleStartRecording: held until the stop has saved")));

    const QString file = qelFolder + QStringLiteral("20261211 1200-1200.qel");
    // The hook holds the save before the file is written, so the file appears only after the
    // release.
    EXPECT_FALSE(QFileInfo::exists(file));
    release.release();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    EXPECT_TRUE(QFileInfo(file).isFile());
    // Once the save ends, the held start runs and the stopped dataset is logged as freed.
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelRecorder.StopRecording: Dataset freed")));
}

// Requests keep their order: a stop drops the start that waits for the save before it, from a
// client or from the operator and the web (whose stop runs at once).
class RecorderRequestOrderTest : public RecorderTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        if (GetParam()) {
            client = Connect();
        }
    }
    void RequestStart() {
        if (client) {
            client->send(Encoded([](QBuffer& aDatagram) {
                TqelProtocol::encodeStartRecording(aDatagram, 0, false);
            }));
        } else {
            server->StartRecording(0, false);
        }
    }
    void RequestStop() {
        if (client) {
            client->send(
                Encoded([](QBuffer& aDatagram) { TqelProtocol::encodeStopRecording(aDatagram); }));
        } else {
            server->StopRecording();
        }
    }
    // Polls the message loop, because a client's request is only handled once its datagram is read
    // there.
    bool WaitLogged(const QString& aLine) {
        return ProcessMessagesFor(5000, [&] { return safeOwner.Logged(aLine); });
    }

    std::unique_ptr<FakeClientProgram> client;
};

// A stop's save is held, a start queues behind it, and a second stop drops that start. After the
// release nothing records and no dataset is left. A later start still works, so the dropped start
// leaves no lasting state.
TEST_P(RecorderRequestOrderTest, AStopDropsTheStartHeldBehindTheSave) {
    ServerConfig()->setCreateQelfile(true);
    Start();
    FeedTimed(20, 6);
    Tick();
    QSemaphore saving;
    QSemaphore release;
    HoldNextSave(saving, release);
    RequestStop();
    // Polled with a zero wait inside the message loop, because the client's stop only runs once
    // the loop reads it; a blocking wait would starve it.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return saving.tryAcquire(1, 0); }));
    Recorder()->Saver().setOnSaving(nullptr);
    RequestStart();
    ASSERT_TRUE(WaitLogged(QStringLiteral("handleStartRecording: held until the stop has saved")));
    RequestStop();
    ASSERT_TRUE(WaitLogged(QStringLiteral("handleStopRecording: the held start is dropped")));
    release.release();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Recorder()->SavingDataset(); }));
    // Leaves time for a dropped start to surface if it had been wrongly run.
    ProcessMessagesFor(200);
    EXPECT_FALSE(server->Recording());
    EXPECT_EQ(Dataset(), nullptr);

    // The next start records again.
    RequestStart();
    EXPECT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
}

// For the operator, the start waits in the message loop and the stop, which runs at once, drops
// it. For the client, the start has already run, and the stop simply ends it. Either way, the next
// start records.
TEST_P(RecorderRequestOrderTest, AStopDropsAStartThatWaitsForTheMessageLoop) {
    RequestStart();
    if (client) {
        // The client's start is posted once its message is read.
        ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    }
    RequestStop();
    ProcessMessagesFor(200);
    EXPECT_FALSE(server->Recording());
    RequestStart();
    EXPECT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
}

INSTANTIATE_TEST_SUITE_P(FromClientOrOperator, RecorderRequestOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& anInfo) {
                             return anInfo.param ? "Client" : "Operator";
                         });

// A recording whose folder cannot take it is written in the program's folder before its samples
// go; when that fails too it is lost. Either way the operator is told which files, why, and
// where the recording went.
struct FailedSaveCase {
    const char* name;
    bool programFolderIsFile;
};

class RecorderFailedSaveTest : public RecorderTest,
                               public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(RecorderFailedSaveTest, TheOperatorHearsWhereTheRecordingWent) {
    const bool lost = GetParam().programFolderIsFile;
    ServerConfig()->setCreateQelfile(true);
    // The dataset folder's place is taken by a file.
    const QString blocked = folder.file(QStringLiteral("blocked"));
    Touch(blocked);
    ServerConfig()->setQelFileLocation(blocked + QStringLiteral("/qel/"));
    if (lost) {
        // The folder is removed and a file of the same name takes its place.
        QDir(programFolder).removeRecursively();
        Touch(folder.file(QStringLiteral("program")));
    }
    Start();
    FeedTimed(20, 6);
    Tick();
    server->StopRecording();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Recorder()->SavingDataset(); }));
    // The dialog is waited for on its own, as it need not be up yet when the save flag clears.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !dialogs.asked.empty(); }));

    const QString name = QStringLiteral("20261211 1200-1200.qel");
    const QString first = blocked + QStringLiteral("/qel/") + name;
    const QString fallback = programFolder + name;
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, MessageKind::Error);
    const QString text = dialogs.asked[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The recording could not be saved as ") + first))
        << text.toStdString();
    // The system's reason, not only that it failed.
    EXPECT_TRUE(text.contains(QStringLiteral("Not a directory"))) << text.toStdString();
    EXPECT_TRUE(text.contains(fallback)) << text.toStdString();
    EXPECT_EQ(text.endsWith(QStringLiteral("The recording is lost.")), lost) << text.toStdString();
    // One log line at the end of the write says all of it.
    const QStringList saveLines =
        safeOwner.Lines().filter(QRegularExpression(QStringLiteral("^TqelRecorder.SaveDataSet: ")));
    ASSERT_EQ(saveLines.size(), 1);
    const QString line = saveLines[0];
    EXPECT_TRUE(line.startsWith(QStringLiteral("TqelRecorder.SaveDataSet: ") + first +
                                QStringLiteral(" not saved (")))
        << line.toStdString();
    if (lost) {
        EXPECT_TRUE(line.endsWith(QStringLiteral("): the recording is lost")))
            << line.toStdString();
        EXPECT_FALSE(QFileInfo::exists(fallback));
        // In the lost case no fallback file exists, so there is nothing more to read back.
        return;
    }
    // In the fallback case the dialog ends with where the file went, and the log line ends with
    // its path and size in bytes.
    EXPECT_TRUE(text.endsWith(QStringLiteral("It was saved as ") + fallback + u'.'))
        << text.toStdString();
    EXPECT_TRUE(line.endsWith(
        QStringLiteral("; saved %1 (%2 bytes)").arg(fallback).arg(QFileInfo(fallback).size())))
        << line.toStdString();
    TqelDataset saved;
    qel::test::FakeProgress progress;
    ASSERT_EQ(saved.retrieve(fallback, &progress), 0);
    ASSERT_EQ(saved.TransponderCount(), 1);
    EXPECT_GE(saved.getTransponder(0)->SampleCount(), 19);
}

INSTANTIATE_TEST_SUITE_P(Folders, RecorderFailedSaveTest,
                         ::testing::Values(FailedSaveCase{"InTheProgramsFolder", false},
                                           FailedSaveCase{"Lost", true}),
                         [](const ::testing::TestParamInfo<FailedSaveCase>& anInfo) {
                             return anInfo.param.name;
                         });

// A server that goes while its last recording is being written ends after the file.
TEST_F(RecorderTest, AServerThatGoesDuringTheSaveEndsAfterTheFile) {
    ServerConfig()->setCreateQelfile(true);
    Start();
    FeedTimed(20, 6);
    Tick();
    QSemaphore release;
    // The hook waits 200 ms on a semaphore that is never released, so the save still runs when the
    // server goes. The saved line right after the reset shows that the destructor waited for the
    // file.
    Recorder()->Saver().setOnSaving([&] { release.tryAcquire(1, 200); });
    server->StopRecording();
    server.reset();
    EXPECT_EQ(safeOwner.CountStartingWith(QStringLiteral("TqelRecorder.SaveDataSet: saved ")), 1);

    TqelDataset saved;
    qel::test::FakeProgress progress;
    ASSERT_EQ(saved.retrieve(qelFolder + QStringLiteral("20261211 1200-1200.qel"), &progress), 0);
    ASSERT_EQ(saved.TransponderCount(), 1);
    EXPECT_GE(saved.getTransponder(0)->SampleCount(), 19);
}

// The video files that match the dataset's name, and one that does not.
class RecorderVideoTest : public RecorderTest {
protected:
    // Starts a recording with file creation, then adds two video files whose names begin with the
    // dataset's name stem and one whose name does not.
    void SetUp() override {
        RecorderTest::SetUp();
        ServerConfig()->setCreateQelfile(true);
        Start();
        Touch(VideoFile(QStringLiteral("20261211 1200_dome1.mp4")));
        Touch(VideoFile(QStringLiteral("20261211 1200_dome2.mp4")));
        Touch(VideoFile(QStringLiteral("other_dome1.mp4")));
    }
    // Replaces the rename with one that counts calls and returns aResult without renaming; false
    // forces the copy path.
    void CountRenames(bool aResult) {
        Recorder()->VideoFileMover().setRenameFile([this, aResult](const QString&, const QString&) {
            ++renames;
            return aResult;
        });
    }
    // Moved means present in the qel folder and gone from the video folder.
    bool Moved(const QString& aName) const {
        return QFileInfo(qelFolder + aName).isFile() && !QFileInfo::exists(VideoFile(aName));
    }

    int renames = 0;
};

TEST_F(RecorderVideoTest, MatchedFilesAreMovedAfterTheStop) {
    // The moves are checked right after the stop returns, and VideoFiles ends empty once both
    // matches have moved.
    server->StopRecording();
    EXPECT_TRUE(Moved(QStringLiteral("20261211 1200_dome1.mp4")));
    EXPECT_TRUE(Moved(QStringLiteral("20261211 1200_dome2.mp4")));
    EXPECT_TRUE(QFileInfo(VideoFile(QStringLiteral("other_dome1.mp4"))).isFile());
    EXPECT_TRUE(Recorder()->VideoFiles().isEmpty());
}

TEST_F(RecorderVideoTest, FailedRenameMovesByCopy) {
    CountRenames(false);
    server->StopRecording();
    // One rename attempt per matched file (two), and then each is moved by copy.
    EXPECT_EQ(renames, 2);
    EXPECT_TRUE(Moved(QStringLiteral("20261211 1200_dome1.mp4")));
    EXPECT_TRUE(Moved(QStringLiteral("20261211 1200_dome2.mp4")));
    EXPECT_TRUE(Recorder()->VideoFiles().isEmpty());
}

TEST_F(RecorderVideoTest, FileThatStaysLockedEndsTheMovesAfter51AttemptsWithTheListKept) {
    CountRenames(false);
    // A 1 ms retry interval lets all attempts finish quickly.
    Recorder()->VideoFileMover().setRetryIntervalMS(1);
    // The copy cannot replace a file already there: the first entry never moves.
    Touch(qelFolder + QStringLiteral("20261211 1200_dome1.mp4"));
    server->StopRecording();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Recorder()->VideoFileMover().Busy(); }));
    // The renames equal kAttempts for the first file alone, so the second file is never tried: the
    // moves end at the first entry that gives up.
    EXPECT_EQ(renames, VideoFileMover::kAttempts);
    // Both entries stay in the list as name=name pairs, and the second video stays in the video
    // folder.
    EXPECT_EQ(Recorder()->VideoFiles(),
              (QStringList{QStringLiteral("20261211 1200_dome1.mp4=20261211 1200_dome1.mp4"),
                           QStringLiteral("20261211 1200_dome2.mp4=20261211 1200_dome2.mp4")}));
    EXPECT_TRUE(QFileInfo(VideoFile(QStringLiteral("20261211 1200_dome2.mp4"))).isFile());
}

// A Game On service on loopback and a pitch with Game On, a name to encode and a roaming pitch.
class RecorderGameOnTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // The Game On host is the loopback HTTP server. The field name holds a space and an "&",
        // and the roaming name a "/", so that the URL encoding shows up in the request lines.
        ServerConfig()->setGameonHost(http.url(QString()));
        field.setFieldName(QStringLiteral("Main Pitch & Co"));
        field.setGameOnEnabled(true);
        roaming.setFieldName(QStringLiteral("Side/2"));
        server->SetField(&field);
        server->AddRoamingField(&roaming);
        http.setDefaultResponse({200, "OK", {}, "done"});
    }
    void TearDown() override {
        RecorderTest::TearDown();
        field.setGameOnEnabled(false);
    }
    // Collects each request's first line, as sent, for exact comparison.
    QStringList RequestLines() const {
        QStringList lines;
        for (const RecordedHttpRequest& request : http.requests()) {
            lines << QString::fromLatin1(request.requestLine);
        }
        return lines;
    }
    bool Synchronised() const {
        return safeOwner.CountStartingWith(QStringLiteral("Synchronisatiedata:")) > 0;
    }

    FakeHttpServer http;
    TqelFieldSettings field;
    TqelFieldSettings roaming;
};

TEST_F(RecorderGameOnTest, StartOffsetAndStopGoOutWithEncodedNamesAndTheTrimmedAnswer) {
    // The queued answer is trimmed to "rec 7" before use as the recording id.
    http.enqueue({200, "OK", {}, " rec 7\r\n"});
    // Started here, so that nothing runs before the first samples.
    Recorder()->StartRecording(server->SampleBufWritePos());
    FeedTimed(3, 6);
    // The dataset takes the three at noon + 30 ms: its time stamp, 30 ms after its start.
    server->UpdateTimerTimer();
    ASSERT_TRUE(Dataset()->FirstSampleSet());
    EXPECT_FALSE(Synchronised()) << "the synchronisation waits for the start's answer";

    // The recording id arrives from a pool task, so it is polled.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Dataset()->RecordingGUID().isEmpty(); }));
    EXPECT_EQ(Dataset()->RecordingGUID(), QStringLiteral("rec 7"));
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: rec 7")));
    FeedTimed(1, 6);
    server->UpdateTimerTimer();
    // 43200010 is 12 h in ms (43 200 000) plus 10 ms.
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral(
        "Synchronisatiedata: LPM Timestamp msec=43200010 - NTP Timestamp2026-12-11 12:00:00.010")));
    EXPECT_EQ(Dataset()->SynchronisationLPMTimestamp(), 43200010);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return http.requests().size() == 2; }));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelRecorder.SendRecordingOffsetGameOn: done"));
    }));

    server->StopRecording();
    // Sent from the partners' pool, so that a slow Game On cannot hold the stop.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelRecorder.SendStopRecordingGameOn: done"));
    }));
    // The names show as %20 for a space, %26 for "&" and %2F for "/"; the offset of 30 is the
    // first samples' 30 ms after the start.
    EXPECT_EQ(
        RequestLines().join(u'\n').toStdString(),
        (QStringList{QStringLiteral("GET /php/start-recording-by-qelvani.php?timestart="
                                    "20261211120000000&field=Main%20Pitch%20%26%20Co&roaming="
                                    "Side%2F2 HTTP/1.1"),
                     QStringLiteral("GET /php/start-sensor-acquisition-by-qelvani.php?recording_id="
                                    "rec%207&offset=30 HTTP/1.1"),
                     QStringLiteral(
                         "GET /php/stop-recording-by-qelvani.php?recording_id=rec%207 HTTP/1.1")})
            .join(u'\n')
            .toStdString());
}

// Game On still answers the stop when the next recording starts: the start goes out after the
// stop's answer.
TEST_F(RecorderGameOnTest, AStartRightAfterAStopReachesGameOnAfterTheStopsAnswer) {
    std::atomic<int> starts{0};
    std::atomic<int> answeredAtSecondStart{-1};
    // Runs on the server's thread. The stop's answer is delayed 500 ms, and on the second start it
    // records how many requests had been answered by then.
    http.setHandler([&](const RecordedHttpRequest& aRequest) {
        FakeHttpResponse response{200, "OK", {}, "rec 7"};
        if (aRequest.path().endsWith("/stop-recording-by-qelvani.php")) {
            response.body = "stopped";
            response.delayMs = 500;
        } else if (aRequest.path().endsWith("/start-recording-by-qelvani.php") && ++starts == 2) {
            answeredAtSecondStart = http.answered();
        }
        return response;
    });
    Start();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !Dataset()->RecordingGUID().isEmpty(); }));
    server->StopRecording();
    Start();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return starts == 2; }));
    EXPECT_EQ(RequestLines().size(), 3);
    // Two answered requests, the first start and the stop, must precede the second start.
    EXPECT_EQ(answeredAtSecondStart, 2) << "the stop's answer had not gone out";
}

TEST_F(RecorderGameOnTest, StopEndsTheGameOnFeedThreadBeforeFreeingIt) {
    std::mutex lock;
    QStringList events;
    RecorderFeeds feeds;
    // The thread has no hold, so it ends as soon as it is interrupted and notes no "freed" line.
    feeds.GameOn = [&](TqelDataset*, const TqelLogMessageEvent&, const QString&) {
        return std::unique_ptr<QThread>(
            std::make_unique<FakeFeedThread>(QStringLiteral("GameOn"), events, lock));
    };
    Recorder()->setFeeds(feeds);

    Start();
    // The feed starts with the start's answer.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: done"));
    }));
    server->StopRecording();

    std::lock_guard guard(lock);
    // Only "GameOn ended" shows that the stop interrupted the thread and waited for it before
    // freeing it.
    EXPECT_EQ(events, QStringList{QStringLiteral("GameOn ended")});
}

TEST_F(RecorderGameOnTest, TheProgramsGameOnFeedAndWeatherLookupRunWithTheRecording) {
    http.setHandler([](const RecordedHttpRequest& aRequest) {
        if (aRequest.path() == "/php/start-recording-by-qelvani.php") {
            return FakeHttpResponse{200, "OK", {}, "rec-9"};
        }
        if (aRequest.path() == "/data/2.5/weather") {
            return FakeHttpResponse{
                200,
                "OK",
                {},
                R"({"weather":[{"description":"light rain"}],"main":{"temp":291.15,)"
                R"("humidity":81,"pressure":1012},"wind":{"speed":4.5,"deg":200},)"
                R"("clouds":{"all":75}})"};
        }
        return FakeHttpResponse{200, "OK", {}, "ok"};
    });
    RecorderFeeds feeds = ProgramRecorderFeeds();
    // The weather lookup is pointed at the loopback server, which answers with the canned JSON
    // above.
    feeds.Weather = OpenWeatherMapsLookup(QStringLiteral("127.0.0.1:%1").arg(http.port()));
    Recorder()->setFeeds(feeds);
    ServerConfig()->setGameOnDir(QString());
    TqelClientConfig* config = ClientConfig();
    config->setOpenWeatherMapsEnabled(true);
    config->setOpenWeatherMapsAPIKey(QStringLiteral("key"));
    config->setOpenWeatherMapsLocation(QStringLiteral("Den Haag"));

    Start();
    const QString started = QStringLiteral("TqelGameOnLiveConnection.Execute: started");
    const bool running = ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(started) && Dataset()->Weather() == QStringLiteral("light rain");
    });
    // Turned off before the assert, so that a failed assert, which returns from the test, still
    // leaves it off.
    config->setOpenWeatherMapsEnabled(false);
    ASSERT_TRUE(running);
    // The feed starts once the start call was answered.
    const QStringList lines = safeOwner.Lines();
    // The feed's start line must come after the start call's answer.
    EXPECT_LT(lines.indexOf(QStringLiteral("TqelRecorder.SendStartRecordingGameOn: rec-9")),
              lines.indexOf(started));
    // 291.15 K − 273.15 = 18 °C.
    EXPECT_EQ(Dataset()->Temperature(), 18);
    EXPECT_EQ(Dataset()->Humidity(), 81);
    EXPECT_EQ(Dataset()->WindSpeed(), 4.5);
    EXPECT_EQ(Dataset()->WindDirection(), 200);
    EXPECT_EQ(Dataset()->Clouds(), 75);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return RequestLines().contains(
            QStringLiteral("POST /php/post-exercises-by-qelvani.php?recording_id=rec-9 HTTP/1.1"));
    }));

    // Stopped while the feed runs: it ends before the dataset goes.
    server->StopRecording();
    EXPECT_EQ(Dataset(), nullptr);
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelGameOnLiveConnection.Execute: Finished")));
    EXPECT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelRecorder.SendStopRecordingGameOn: ok"));
    }));
}

// Without Game On, no start answer is awaited: each recording logs its synchronisation on its
// first tick with samples, one line more per recording, and no HTTP request goes out.
TEST_F(RecorderGameOnTest, RecordingsWithoutGameOnEachGetSynchronisationData) {
    field.setGameOnEnabled(false);
    for (int recording = 1; recording <= 2; ++recording) {
        Start();
        FeedTimed(2, 6);
        Tick();
        EXPECT_EQ(safeOwner.CountStartingWith(QStringLiteral("Synchronisatiedata:")), recording);
        EXPECT_EQ(Dataset()->SynchronisationLPMTimestamp(), server->FirstTimeStampDataMS());
        server->StopRecording();
    }
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(RecorderGameOnTest, StopWhileTheStartRequestHangsIsClean) {
    // The answer to this request never comes, as the comment below says.
    http.enqueue({200, "OK", {}, {}, true});
    Start();
    server->StopRecording();
    EXPECT_EQ(Dataset(), nullptr);
    // The answer never comes; the task ends on its time-out with nobody to tell.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.CountStartingWith(
                   QStringLiteral("TqelRecorder.SendStartRecordingGameOn: Error: ")) == 1;
    }));
    ProcessMessagesFor(50);
    EXPECT_FALSE(server->Recording());
}

TEST_F(RecorderTest, WeatherReachesItsRecordingAndAResultAfterTheStopIsDropped) {
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    std::atomic<int> finished{0};
    RecorderFeeds feeds;
    // Runs on a pool thread and spins until release, so the first lookup is still busy when the
    // recording stops.
    feeds.Weather = [&](const QString& aKey, const QString& aLocation, WeatherValues& aValues) {
        const int call = ++calls;
        while (!release) {
            QThread::msleep(1);
        }
        aValues.Temperature = call * 10;
        aValues.Humidity = 80;
        aValues.Weather = aKey + u' ' + aLocation;
        aValues.Clouds = 75;
        ++finished;
        return true;
    };
    Recorder()->setFeeds(feeds);
    TqelClientConfig* config = ClientConfig();
    config->setOpenWeatherMapsEnabled(true);
    config->setOpenWeatherMapsAPIKey(QStringLiteral("key"));
    config->setOpenWeatherMapsLocation(QStringLiteral("Zeist"));

    // The lookup still runs when the recording stops; its result has no dataset to go to.
    Start();
    server->StopRecording();
    release = true;
    // The first result arrives with no dataset to take it.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return finished == 1; }));
    ProcessMessagesFor(50);

    Start();
    const bool arrived = ProcessMessagesFor(5000, [&] { return Dataset()->Temperature() != 0; });
    config->setOpenWeatherMapsEnabled(false);
    ASSERT_TRUE(arrived);
    // 20 is call 2 × 10, so the second dataset got its own lookup's result and not the stale first
    // one's 10.
    EXPECT_EQ(Dataset()->Temperature(), 20);
    EXPECT_EQ(Dataset()->Humidity(), 80);
    EXPECT_EQ(Dataset()->Weather(), QStringLiteral("key Zeist"));
    EXPECT_EQ(Dataset()->Clouds(), 75);
}

TEST_F(RecorderTest, OnlyTheEnabledFeedStartsAndEveryThreadEndsBeforeTheDataset) {
    std::mutex lock;
    QStringList events;
    // Each factory checks that it is given the current dataset and notes "made" before returning a
    // thread that runs until interrupted.
    auto feed = [&](const QString& aName) {
        return [&, aName](TqelDataset* aDataset, const TqelLogMessageEvent&) {
            EXPECT_EQ(aDataset, Dataset());
            std::lock_guard guard(lock);
            events << aName + QStringLiteral(" made");
            return std::unique_ptr<QThread>(std::make_unique<FakeFeedThread>(aName, events, lock));
        };
    };
    RecorderFeeds feeds;
    // Returns no thread, and its "made" line must not appear, because only the Nokia switch is on.
    feeds.SCG = [&](TqelDataset*, const TqelLogMessageEvent&, int32_t, const QString&,
                    const QString&) {
        std::lock_guard guard(lock);
        events << QStringLiteral("SCG made");
        return std::unique_ptr<QThread>();
    };
    feeds.Nokia = feed(QStringLiteral("Nokia"));
    feeds.Qualogy = feed(QStringLiteral("Qualogy"));
    feeds.AMQP = feed(QStringLiteral("AMQP"));
    Recorder()->setFeeds(feeds);
    TqelFieldSettings field;
    field.setNokiaEnabled(true);
    server->SetField(&field);

    Start();
    ASSERT_NE(Recorder()->Cardencer(), nullptr);
    // More than two cadence passes show that the cadence thread runs before the stop.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return stages.Passes > 2; }));
    DeletingWatch watch(*Recorder(), events, lock);
    Dataset()->subscribeToSignals(&watch);
    server->StopRecording();
    server->SetField(nullptr);

    std::lock_guard guard(lock);
    // Only the enabled feed was made. It ended before the dataset went, and the deleting line has
    // no "cadence runs", so the cadence thread was gone too.
    EXPECT_EQ(events, (QStringList{QStringLiteral("Nokia made"), QStringLiteral("Nokia ended"),
                                   QStringLiteral("dataset deleting")}));
}

// Notes, when the dataset goes, whether the Nokia feed had finished by then.
class NokiaFinishedWatch : public IqelDatasetSignals {
public:
    explicit NokiaFinishedWatch(const ThreadSafeOwner& anOwner) : FOwner(anOwner) {}
    void ItemAdded(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}
    void ItemChanged(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}
    // Reads the owner's log at the moment the dataset is deleted, so FinishedFirst tells whether
    // the feed had logged its end by then.
    void ItemDeleting(TNotifyVaruza*, TqelDatasetItemType anItemType, int32_t) override {
        if (anItemType == itemDataSet) {
            FinishedFirst =
                FOwner.Logged(QStringLiteral("TqelNokiaLiveConnection.Execute: Finished"));
            Deleted = true;
        }
    }
    void ItemDeleted(TqelDatasetItemType, int32_t) override {}
    void ItemsCleared(TqelDatasetItemType) override {}
    void ItemSelected(TNotifyVaruza*, TqelDatasetItemType, int32_t) override {}

    bool Deleted = false;
    bool FinishedFirst = false;

private:
    const ThreadSafeOwner& FOwner;
};

TEST_F(RecorderTest, TheProgramsNokiaFeedRunsWithTheRecordingAndEndsBeforeItsDataset) {
    Recorder()->setFeeds(ProgramRecorderFeeds());
    TqelFieldSettings field;
    field.setNokiaEnabled(true);
    server->SetField(&field);

    Start();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelNokiaLiveConnection.Execute: started"));
    }));
    // The feed leaves the dataset's log to the recorder.
    Dataset()->OnLogMessage(QStringLiteral("dataset line"));
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("dataset line")));
    NokiaFinishedWatch watch(safeOwner);
    Dataset()->subscribeToSignals(&watch);
    server->StopRecording();
    server->SetField(nullptr);

    EXPECT_TRUE(watch.Deleted);
    EXPECT_TRUE(watch.FinishedFirst);
    // Qualogy is not enabled on this field, so it logs nothing.
    EXPECT_EQ(safeOwner.CountStartingWith(QStringLiteral("TqelQualogyLiveConnection")), 0);
}

// Live data, the web interface and sample intake all wait while the stop runs: a silent
// partner must not hold it.
TEST_F(RecorderTest, StopCutsTheFeedsPostToASilentPartnerShort) {
    FakeHttpServer partner;
    FakeHttpResponse silence;
    // The partner reads the request and never answers.
    silence.neverAnswer = true;
    partner.setDefaultResponse(silence);
    TqelServerConfig& config = *ServerConfig();
    const QString address = config.QualogyServer();
    config.setQualogyServer(partner.url(QStringLiteral("/live")));
    Recorder()->setFeeds(ProgramRecorderFeeds());
    TqelFieldSettings field;
    field.setQualogyEnabled(true);
    server->SetField(&field);

    Start();
    Dataset()->setDurationInMS(1000000);
    const bool posting =
        ProcessMessagesFor(kPatienceMs, [&] { return partner.requests().size() == 1; });
    QElapsedTimer elapsed;
    elapsed.start();
    server->StopRecording();
    const qint64 stopMs = elapsed.elapsed();
    server->SetField(nullptr);
    config.setQualogyServer(address);

    ASSERT_TRUE(posting);
    // Generous; the partner would hold the post for its whole response time-out.
    EXPECT_LT(stopMs, 2000);
    EXPECT_EQ(Dataset(), nullptr);
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelQualogyLiveConnection.Execute: Finished")));
    // The stop cuts the post short without sending another.
    EXPECT_EQ(partner.requests().size(), 1);
}

// A feed that a peer holds outside a request (a share that hangs) costs the stop half a second
// at most, and is freed once it ends.
TEST_F(RecorderTest, AFeedThatAPeerHoldsDoesNotHoldTheStopAndIsFreedWhenItEnds) {
    std::mutex lock;
    QStringList events;
    QSemaphore hold;
    RecorderFeeds feeds;
    feeds.Nokia = [&](TqelDataset*, const TqelLogMessageEvent&) {
        return std::unique_ptr<QThread>(
            std::make_unique<FakeFeedThread>(QStringLiteral("Nokia"), events, lock, &hold));
    };
    feeds.Qualogy = [&](TqelDataset*, const TqelLogMessageEvent&) {
        return std::unique_ptr<QThread>(
            std::make_unique<FakeFeedThread>(QStringLiteral("Qualogy"), events, lock, &hold));
    };
    Recorder()->setFeeds(feeds);
    TqelFieldSettings field;
    field.setNokiaEnabled(true);
    field.setQualogyEnabled(true);
    server->SetField(&field);

    Start();
    QElapsedTimer elapsed;
    elapsed.start();
    // Both threads ignore the interruption while their hold lasts, so the stop must give up on
    // them.
    server->StopRecording();
    const qint64 stopMs = elapsed.elapsed();
    server->SetField(nullptr);

    // Both feeds share one wait.
    EXPECT_GE(stopMs, TqelRecorder::kFeedStopWaitMS - 50);
    EXPECT_LT(stopMs, TqelRecorder::kFeedStopWaitMS + 400);
    EXPECT_EQ(Dataset(), nullptr);
    EXPECT_EQ(safeOwner.CountStartingWith(QStringLiteral(
                  "TqelRecorder.StopRecording: a feed is still busy; it ends on its own")),
              2);
    {
        std::lock_guard guard(lock);
        // Nothing has ended or been freed yet: the threads are left running after the stop.
        EXPECT_TRUE(events.isEmpty()) << events.join(u',').toStdString();
    }
    // One release per held thread lets each end, and the recorder then frees it: four events in
    // all.
    hold.release(2);
    const auto freed = [&] {
        std::lock_guard guard(lock);
        return events.size() == 4;
    };
    ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, freed));
    std::lock_guard guard(lock);
    // Each thread is freed only after it has ended.
    for (const QString& name : {QStringLiteral("Nokia"), QStringLiteral("Qualogy")}) {
        EXPECT_LT(events.indexOf(name + QStringLiteral(" ended")),
                  events.indexOf(name + QStringLiteral(" freed")));
    }
}

TEST_F(RecorderTest, TheProgramsSCGFeedRunsWithTheRecording) {
    FakeScgReceiver receiver;
    // The executable folder is the temporary folder, where SCGData.log is expected at the end.
    SetExecutableFolderForTests(folder.path());
    TqelServerConfig& config = *ServerConfig();
    const int32_t port = config.SCGUDPPort();
    config.setSCGUDPPort(receiver.port());
    config.setSCGUDPDestination(QStringLiteral("127.0.0.1"));
    config.setSCGUDPLocal(QStringLiteral("127.0.0.1"));
    Recorder()->setFeeds(ProgramRecorderFeeds());
    TqelFieldSettings field;
    field.setSCGEnabled(true);
    server->SetField(&field);

    Start();
    const bool started = ProcessMessagesFor(5000, [&] {
        return safeOwner.Logged(QStringLiteral("TqelSCGConnectionThread.Execute: started"));
    });
    server->StopRecording();
    server->SetField(nullptr);
    // The port and local address are set back before the checks, so that a failing check does not
    // leave them changed.
    config.setSCGUDPPort(port);
    config.setSCGUDPLocal(QStringLiteral("0.0.0.0"));
    SetExecutableFolderForTests({});

    EXPECT_TRUE(started);
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelSCGConnectionThread.Execute: Finished")));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("SCGData.log"))));
}

// The server goes while its battery-status thread and the recorder's video download (started by
// the stop in the server's destructor, one refused request per camera) still log through it; the
// stop's last line holds the destructor until the download waits to log.
TEST_F(RecorderTest, ServerGoesWhileItsThreadsLog) {
    ServerConfig()->setUseGameOnVideoRecording(true);
    // Video recording uses the Game On host on a closed port, so each camera's download request is
    // refused.
    ServerConfig()->setGameonHost(
        QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::closedPort()));
    // 200 cameras, with ids 0 to 199, which fit the uint8_t cast.
    safeOwner.Cameras.resize(200);
    for (qsizetype i = 0; i < safeOwner.Cameras.size(); ++i) {
        safeOwner.Cameras[i].CameraID = static_cast<uint8_t>(i);
    }
    Start();

    // The first request pays for the HTTP library's start-up; the download's then come quickly.
    QString error;
    QString status;
    // A warm-up request to the same host, so that the download's requests come quickly while the
    // server goes.
    HttpGetToFile(ServerConfig()->GameonHost(), folder.file(QStringLiteral("warm-up")), error,
                  status);
    // The destructor's stop is held 200 ms after its last line, while the download and the battery
    // thread still log through the owner.
    safeOwner.PauseAfter = QStringLiteral("TqelRecorder.StopRecording: End");
    server.reset();
    PartnerIoPool().waitForDone();
    EXPECT_TRUE(safeOwner.Logged(QStringLiteral("TqelRecorder.StopRecording: End")));
}

TEST_F(RecorderTest, PositionsSkipTheBallAndStayInsideTheRecording) {
    Start();
    TqelDataset* dataset = Dataset();
    // A ball among the transponders, to check that GetPositions skips it.
    dataset->AddTransponder(301, nullptr, 0)->setRole(roleAthlete);
    dataset->AddTransponder(302, nullptr, 0)->setRole(roleBall);
    dataset->AddTransponder(303, nullptr, 0)->setRole(roleReferee);
    const int32_t athlete = dataset->GetTransponderByAtenna(301)->TPid();
    const int32_t referee = dataset->GetTransponderByAtenna(303)->TPid();
    struct Case {
        int32_t duration, begin, end, expectedBegin, expectedEnd;
    };
    // Each case gives a duration and a requested begin and end, and the begin and end the live
    // stages must receive. In these cases the end lands at 8000 for a 10000 ms duration, and both
    // are 0 for 1500 ms.
    for (const Case& c : {Case{10000, -5, 0, 0, 8000}, Case{10000, 9000, 9500, 8000, 8000},
                          Case{1500, -5, 0, 0, 0}}) {
        dataset->setDurationInMS(c.duration);
        stages.Spans.clear();
        std::vector<std::unique_ptr<TqeldbPosition>> positions;
        Recorder()->GetPositions(&positions, c.begin, c.end);
        EXPECT_EQ(positions.size(), 2u);
        using Span = WatchedLiveStages::Span;
        // Two spans, the athlete's and the referee's, each with a time frame of 100, indexes used
        // and no team information; the ball has none.
        EXPECT_EQ(stages.Spans,
                  (std::vector<Span>{{athlete, c.expectedBegin, c.expectedEnd, 100, true, false},
                                     {referee, c.expectedBegin, c.expectedEnd, 100, true, false}}))
            << c.duration << " " << c.begin << " " << c.end;
    }
    server->StopRecording();
    std::vector<std::unique_ptr<TqeldbPosition>> positions;
    // With no recording left, GetPositions gives nothing.
    Recorder()->GetPositions(&positions, 0, 1000);
    EXPECT_TRUE(positions.empty());
}

TEST_F(RecorderTest, SummariesComeFromTheRecordingAndStayAsTheyAreWithoutOne) {
    TqelDataSetInfo exercises;
    TqelEventInfo events;
    events.DataAdd();
    TqelSpeedAndHeartbeatInfo series;
    series.SetTransponderID(999);
    series.DataAdd(100, 120, 3);
    // Asks all three summaries at once; without a recording, the objects passed in stay as they
    // were.
    auto askAll = [&] {
        Recorder()->GetExerciseInfo(exercises, true);
        Recorder()->GetEventInfo(events);
        Recorder()->GetSpeedAndHeartbeat(series);
    };
    askAll();
    EXPECT_TRUE(exercises.DatasetGUID().isEmpty());
    EXPECT_EQ(events.DataCount(), 1);
    EXPECT_EQ(series.DataCount(), 1);

    Start();
    FeedTimed(20, 6);
    Tick();
    Dataset()->addGame(0, gameExercise, -1, QStringLiteral("Warm-up"));
    Dataset()->addMarker(0, QStringLiteral("Go"), 0, 0, QString());
    askAll();
    EXPECT_EQ(exercises.DatasetGUID(), Recorder()->DatasetGUID());
    ASSERT_EQ(exercises.ExerciseInfoCount(), 1);
    EXPECT_EQ(exercises.GetExerciseInfo(0).FExerciseName, QStringLiteral("Warm-up"));
    ASSERT_EQ(events.DataCount(), 2);
    EXPECT_EQ(events.GetData(0).FDescription, QStringLiteral("Go"));
    EXPECT_EQ(events.GetData(1).FEventType, evtStartExercise);
    // The series is cleared because transponder 999 is not in the recording.
    EXPECT_EQ(series.DataCount(), 0) << "no transponder 999 in the recording";

    server->StopRecording();
    // After the stop, the re-added entry survives the call, and the exercise and event counts keep
    // the earlier call's results.
    series.DataAdd(100, 120, 3);
    askAll();
    EXPECT_EQ(exercises.ExerciseInfoCount(), 1);
    EXPECT_EQ(events.DataCount(), 2);
    EXPECT_EQ(series.DataCount(), 1);
}

// Run under ThreadSanitizer too: the cadence thread updates the live indexes while the main
// thread records ten transponders at full rate.
TEST_F(RecorderTest, CadenceThreadKeepsUpWithSamplesAtFullRate) {
    // The stub is removed, so that the cadence thread does its real work on the live indexes.
    Recorder()->setLiveStages(nullptr);
    Start();
    // 300 passes × 10 antennas = 3000 samples, with the clock moved 20 ms and a timer tick each
    // pass.
    for (int pass = 0; pass < 300; ++pass) {
        clock.Advance(20);
        for (uint16_t antenna = 301; antenna <= 310; ++antenna) {
            server->PositionDataRecevied(&control, Sample(antenna, pass * 10, antenna));
        }
        server->UpdateTimerTimer();
    }
    ASSERT_EQ(Dataset()->TransponderCount(), 10);
    // A generous wait: under ThreadSanitizer on a loaded machine the thread starts late.
    EXPECT_TRUE(ProcessMessagesFor(
        30000, [&] { return Dataset()->GetTransponderByAtenna(310)->LiveUpdateTimestamp() > 0; }));
    server->StopRecording();
    // The cadence thread is gone once the stop returns.
    EXPECT_EQ(Recorder()->Cardencer(), nullptr);
}

}  // namespace
}  // namespace qel::test
