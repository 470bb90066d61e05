/*
 * Tests how the dataset takes in camera position samples, video streams and live position
 * requests. Camera samples are timed against the first LPM sample the dataset received, so most
 * tests first feed LPM samples through TwoTransponders or MediaLPMSample. StageLog is installed as
 * the dataset's live stages, so a test can read back which stages ran, in which order and with
 * which spans, while CalcLiveData and CalcLongAvgPos still return the base results. A FakeClock
 * installed through ScopedClock fixes the current time for every LiveMedia test.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "database/datasets/live_position.h"
#include "foundation/position_records.h"
#include "model/blocks/camera.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals_adapter.h"
#include "model/dataset/lpm_clock.h"
#include "model/dataset/signal_log.h"
#include "model/field/field.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

namespace {

using qel::test::LoggingSubscriber;
using qel::test::SignalLog;

// Builds an LPM sample for one antenna; the stored timestamp is the millisecond time times ten,
// cast to 32 bits, so 100,000 ms is stored as 1,000,000.
RqelLPMSample MediaLPMSample(int64_t aLPMTimeMS, uint16_t anAntennaID = 7) {
    RqelLPMSample sample;
    sample.setTimestamp(static_cast<uint32_t>(aLPMTimeMS * 10));
    sample.setAntennaID(anAntennaID);
    return sample;
}

// Builds a camera sample with fixed pan, tilt and zoom so the tests can check they reach the
// camera record unchanged; the antenna list is moved in.
RqelCamPosCommunication CamSample(uint8_t aCameraIndex, uint32_t aTimeMS,
                                  TqelArrayOfWord anAntennas = {}) {
    RqelCamPosCommunication sample;
    sample.CameraIndex = aCameraIndex;
    sample.TimeStampInMS = aTimeMS;
    sample.PanInRad = 1000;
    sample.Tilt = 200;
    sample.Zoom = 300;
    sample.Antennas = std::move(anAntennas);
    return sample;
}

// Writes down every stage the live path calls, with its span.
class StageLog : public qel::LiveStages {
public:
    void updateLiveIndex(TqelTransponderData& aTp) override { Add("index", aTp); }
    void updateLapsAndSectors(TqelTransponderData& aTp) override { Add("laps", aTp); }
    void updatePartsRestTime(TqelDataset&) override { calls << QStringLiteral("rest"); }
    void UpdateClock(TqelTimeOnIce&) override { calls << QStringLiteral("clock"); }
    void FinalizeProcess(TqelTimeOnIce&) override { calls << QStringLiteral("finalize"); }
    void Finish(TqelTimeRecorder&) override { calls << QStringLiteral("finish"); }
    // Logs the transponder, begin, end, frame and both flags, then returns the base stage's result
    // so GetPositions still receives real position objects.
    std::unique_ptr<TqeldbPosition> CalcLiveData(TqelTransponderData& aTp, int32_t aBegin,
                                                 int32_t anEnd, int32_t aFrame, bool aUseIndexes,
                                                 bool aTeamInfo) override {
        calls << QStringLiteral("live %1 %2..%3 frame %4 %5 %6")
                     .arg(aTp.TPid())
                     .arg(aBegin)
                     .arg(anEnd)
                     .arg(aFrame)
                     .arg(aUseIndexes)
                     .arg(aTeamInfo);
        return LiveStages::CalcLiveData(aTp, aBegin, anEnd, aFrame, aUseIndexes, aTeamInfo);
    }
    // Logs the transponder and span, then returns the base stage's average.
    RqelCalculatedPosition CalcLongAvgPos(TqelTransponderData& aTp, int32_t aStart,
                                          int32_t aStop) override {
        calls << QStringLiteral("avg %1 %2..%3").arg(aTp.TPid()).arg(aStart).arg(aStop);
        return LiveStages::CalcLongAvgPos(aTp, aStart, aStop);
    }

    // Each entry is one stage call, formatted as the tests compare it; tests clear it before the
    // calls they check.
    QStringList calls;

private:
    void Add(const char* aStage, TqelTransponderData& aTp) {
        calls << QStringLiteral("%1 %2").arg(QLatin1String(aStage)).arg(aTp.TPid());
    }
};

class LiveMedia : public ::testing::Test {
protected:
    // Routes the dataset's live stages to the StageLog member, so the live paths in these tests
    // log their calls.
    LiveMedia() { dataset.setLiveStages(&stages); }
    // Two transponders, TPids 1 and 2, and the first tick at 100,000 ms.
    void TwoTransponders() {
        // Both samples carry the same time, so the first tick is 100,000 ms; antennas 7 and 9 each
        // create one transponder.
        dataset.recordLPMSample(MediaLPMSample(100000, 7));
        dataset.recordLPMSample(MediaLPMSample(100000, 9));
        ASSERT_EQ(dataset.TransponderCount(), 2);
    }

    // The FakeClock must come before the ScopedClock that takes it, since members are built in
    // declaration order.
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 10, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelDataset dataset;
    StageLog stages;
};

TEST_F(LiveMedia, CameraSamplesTakeThePositionTimeBase) {
    // A camera sample arriving before any LPM sample has no time base and is dropped.
    dataset.recordCamPosition(CamSample(2, 100500));
    EXPECT_EQ(dataset.CameraCount(), 0) << "before the first position sample";

    TwoTransponders();
    // A camera time of 0 is dropped as well, even once the time base exists.
    dataset.recordCamPosition(CamSample(2, 0));
    EXPECT_EQ(dataset.CameraCount(), 0) << "time 0";

    // 100,500 ms less the first tick at 100,000 ms gives the record timestamp 500; antennas 7 and
    // 9 map to TPids 1 and 2.
    dataset.recordCamPosition(CamSample(2, 100500, {7, 9, 8}));
    TqelCamera* camera = dataset.GetCameraByIndex(2);
    ASSERT_NE(camera, nullptr);
    // The camera's ID is separate from its index 2; a camera created by a sample starts with ID 0.
    EXPECT_EQ(camera->ID(), 0);
    ASSERT_EQ(camera->RawDataCount(), 1);
    const TqelCameraPosition record = camera->GetRawData(0);
    EXPECT_EQ(record.Timestamp, 500);
    EXPECT_EQ(record.PanInRad, 1000);
    EXPECT_EQ(record.Tilt, 200);
    EXPECT_EQ(record.Zoom, 300);
    // Antenna 8 has no transponder.
    EXPECT_EQ(record.Transponders, TqelTransponderSet({1, 2}));

    // Just before the first tick: early, not 4.97 days late.
    dataset.recordCamPosition(CamSample(2, 99990));
    EXPECT_EQ(camera->RawDataCount(), 1);
    EXPECT_EQ(dataset.CameraCount(), 1);
}

TEST_F(LiveMedia, CameraSamplesAcrossTheWrapOfTheLPMClock) {
    // The first LPM sample lands 1,000 ms before the LPM clock wraps, so a camera time of 500
    // after the wrap counts as 1,000 + 500 = 1,500 ms into the dataset.
    const int64_t first = qel::LPMClockWrapMS - 1000;
    dataset.recordLPMSample(MediaLPMSample(first));
    dataset.recordCamPosition(CamSample(0, 500));
    ASSERT_EQ(dataset.CameraCount(), 1);
    ASSERT_EQ(dataset.GetCamera(0)->RawDataCount(), 1);
    EXPECT_EQ(dataset.GetCamera(0)->GetRawData(0).Timestamp, 1500);
}

TEST_F(LiveMedia, TransponderSetLeavesOutTPidsBeyond103) {
    TwoTransponders();
    // Renumbering the transponder on antenna 9 to TPid 104 puts it beyond 103, so the camera
    // record's transponder set keeps only TPid 1.
    dataset.GetTransponderByAtenna(9)->setTPid(104);
    dataset.recordCamPosition(CamSample(1, 100040, {7, 9}));
    EXPECT_EQ(dataset.GetCameraByIndex(1)->GetRawData(0).Transponders, TqelTransponderSet({1}));
}

TEST_F(LiveMedia, CameraLookUps) {
    // CameraAdd takes a camera index and returns the camera already holding that index, so no
    // duplicate is made.
    TqelCamera* first = dataset.CameraAdd(3);
    EXPECT_EQ(dataset.CameraAdd(3), first);
    TqelCamera* second = dataset.CameraAdd(0);
    second->setID(5);
    EXPECT_EQ(dataset.CameraCount(), 2);
    // GetCamera takes a list position: 1 is the second camera added, 2 is past the end and gives
    // null, and a negative position throws.
    EXPECT_EQ(dataset.GetCamera(1), second);
    EXPECT_EQ(dataset.GetCamera(2), nullptr);
    EXPECT_THROW(dataset.GetCamera(-1), EArgumentOutOfRangeException);
    // GetCameraByID and GetCameraByIndex match the camera's ID and its index, and give null when
    // nothing matches.
    EXPECT_EQ(dataset.GetCameraByID(5), second);
    EXPECT_EQ(dataset.GetCameraByID(6), nullptr);
    EXPECT_EQ(dataset.GetCameraByIndex(0), second);
    EXPECT_EQ(dataset.GetCameraByIndex(7), nullptr);
}

TEST(Camera, PositionInForceAtATimeWithAnOffset) {
    TqelCamera camera(nullptr, 0);
    // With no records, GetPosition returns an empty record whose timestamp is 0.
    EXPECT_EQ(camera.GetPosition(50, 0).Timestamp, 0);
    for (const int32_t t : {0, 40, 80}) {
        RqelCamPosCommunication sample;
        sample.PanInRad = static_cast<uint16_t>(t + 1);
        camera.AddRecord(t, sample);
    }
    struct Case {
        int32_t time, offset;
        uint16_t pan;  // record time + 1; 0 for none
    };
    // GetPosition returns the last record at or before time + offset: 50 finds the record at 40
    // (pan 41), 50 - 20 = 30 and 39 find the one at 0 (pan 1), while -1 and 19 - 20 = -1 lie
    // before every record and give pan 0; times past 80 keep the record at 80.
    const Case cases[] = {
        {50, 0, 41}, {50, -20, 1}, {-1, 0, 0},    {0, 0, 1},
        {39, 0, 1},  {80, 0, 81},  {9999, 0, 81}, {19, -20, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera.GetPosition(c.time, c.offset).PanInRad, c.pan)
            << c.time << " offset " << c.offset;
    }
    // Three records exist, so position 3 is out of range.
    EXPECT_THROW(camera.GetRawData(3), EArgumentOutOfRangeException);
}

TEST(Camera, RecordsGrowInStepsOfAThousand) {
    TqelCamera camera(nullptr, 0);
    for (int32_t i = 0; i < 1000; ++i) {
        camera.AddRecord(i, RqelCamPosCommunication());
    }
    // Storage grows a thousand records at a time: the 1,001st record takes capacity from 1,000 to
    // 2,000.
    EXPECT_EQ(camera.RawDataCapacity(), 1000);
    camera.AddRecord(1000, RqelCamPosCommunication());
    EXPECT_EQ(camera.RawDataCount(), 1001);
    EXPECT_EQ(camera.RawDataCapacity(), 2000);
    // Time 1,500 lies past the last record at 1,000, so that record is returned.
    EXPECT_EQ(camera.GetPosition(1500, 0).Timestamp, 1000);
}

TEST_F(LiveMedia, VideoStreamsAreNumberedAndTellTheirChanges) {
    SignalLog log;
    LoggingSubscriber subscriber(QStringLiteral("s"), log);
    // Subscribes a logging subscriber so the added and changed notices for video streams can be
    // read back.
    dataset.subscribeToSignals(&subscriber);
    // The camera comes from the dataset's own name, whatever the stream's name says.
    dataset.setFilename(QStringLiteral("/data/rec3.qel"));
    // Stream IDs start at 1 and the given offset is kept; the camera index comes out as 2 for a
    // dataset named rec3, 0 for rec0 and 255 for recA.
    TqelVideoStream* stream =
        dataset.addVideoStream(QStringLiteral("d"), QStringLiteral("/v/v_dome1.mp4"), 40);
    EXPECT_EQ(stream->ID(), 1);
    EXPECT_EQ(stream->CameraIndex(), 2);
    EXPECT_EQ(stream->OffsetInMS(), 40);
    dataset.setFilename(QStringLiteral("/data/rec0.qel"));
    EXPECT_EQ(dataset.addVideoStream(QString(), QStringLiteral("v.mp4"), 0)->CameraIndex(), 0);
    dataset.setFilename(QStringLiteral("/data/recA.qel"));
    EXPECT_EQ(dataset.addVideoStream(QString(), QStringLiteral("v3.mp4"), 0)->CameraIndex(), 255);
    EXPECT_EQ(dataset.VideoStreamCount(), 3);
    // getVideoStream takes a list position, so position 1 holds the stream with ID 2; positions
    // past either end give null.
    EXPECT_EQ(dataset.getVideoStream(1)->ID(), 2);
    EXPECT_EQ(dataset.getVideoStream(3), nullptr);
    EXPECT_EQ(dataset.getVideoStream(-1), nullptr);

    const int added = int(itemVideoStream);
    // Each added stream sends one added notice carrying its ID.
    EXPECT_EQ(log.Take(), QStringList({QStringLiteral("s added %1 1").arg(added),
                                       QStringLiteral("s added %1 2").arg(added),
                                       QStringLiteral("s added %1 3").arg(added)}));
    // The description is set to the value it was created with; of these four setter calls, only
    // two lead to a changed notice.
    stream->setDescription(QStringLiteral("d"));
    stream->setRecordingFile(QStringLiteral("r.mp4"));
    stream->setZoomLevel(3);
    stream->setCamState(comRecording);
    EXPECT_EQ(log.Take(), QStringList({QStringLiteral("s changed %1 1").arg(added),
                                       QStringLiteral("s changed %1 1").arg(added)}));
    dataset.unsubscribeToSignals(&subscriber);
}

TEST_F(LiveMedia, VideoOffsetsFollowTheFirstSample) {
    TqelVideoStream* stream = dataset.addVideoStream(QString(), QString(), 0);
    stream->setStartLPMtimeInMS(99000);
    EXPECT_EQ(stream->OffsetInMS(), 0) << "no first sample yet";
    TwoTransponders();
    EXPECT_EQ(stream->OffsetInMS(), 1000);
    stream->setStartLPMtimeInMS(100250);
    EXPECT_EQ(stream->StartLPMtimeInMS(), 100250);
    EXPECT_EQ(stream->OffsetInMS(), -250);
}

TEST_F(LiveMedia, StoppingTheRecordingSettlesTheVideoStreamsInItsOrder) {
    qel::test::TempFolder folder;
    // The configured video directory is swapped for a temp folder holding only dome1.mp4, and
    // restored at the end.
    const QString videoDir = ClientConfig()->VideoDir();
    ClientConfig()->setVideoDir(folder.path());
    QFile file(folder.file(QStringLiteral("dome1.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // One stream's recording file exists, one names a missing file and one has none.
    const QStringList recordingFiles = {QStringLiteral("dome1.mp4"), QStringLiteral("gone.mp4"),
                                        QString()};
    for (const QString& name : recordingFiles) {
        dataset.addVideoStream(QStringLiteral("live"), QStringLiteral("live.mp4"), 0)
            ->setRecordingFile(name);
    }
    TqelDatasetSignals adapter(&dataset);
    // The stop handler logs how many streams exist when it runs; the expected count of 3 shows it
    // runs before the streams are settled down to 1.
    adapter.setOnStopRecording([this](TNotifyVaruza*) {
        stages.calls << QStringLiteral("stop with %1 streams").arg(dataset.VideoStreamCount());
    });
    const QString before = dataset.Filename();
    stages.calls.clear();
    // Switching recording on logs no stage; switching it off finalizes, finishes the time recorder
    // and only then calls the stop handler.
    dataset.setRecording(true);
    dataset.setRecording(false);

    EXPECT_EQ(stages.calls, QStringList({QStringLiteral("finalize"), QStringLiteral("finish"),
                                         QStringLiteral("stop with 3 streams")}));
    // Stopping gives the dataset a new filename.
    EXPECT_NE(dataset.Filename(), before);
    // Only the stream whose recording file exists survives; it keeps ID 1, takes the recording
    // file as its filename and that file's base name as its description.
    ASSERT_EQ(dataset.VideoStreamCount(), 1);
    const TqelVideoStream* kept = dataset.getVideoStream(0);
    EXPECT_EQ(kept->ID(), 1);
    EXPECT_EQ(kept->Filename(), QStringLiteral("dome1.mp4"));
    EXPECT_EQ(kept->Description(), QStringLiteral("dome1"));
    ClientConfig()->setVideoDir(videoDir);
}

TEST_F(LiveMedia, LiveUpdateRunsTheStagesInOrder) {
    TwoTransponders();
    dataset.updateLiveData();
    // Without a track, each transponder gets only its index stage, then the rest time and clock
    // stages run once for the dataset.
    EXPECT_EQ(stages.calls, QStringList({"index 1", "index 2", "rest", "clock"}));

    stages.calls.clear();
    // With a track, each transponder's laps stage follows its index stage before the next
    // transponder starts.
    dataset.Field()->setHasTrack(true);
    dataset.updateLiveData();
    EXPECT_EQ(stages.calls,
              QStringList({"index 1", "laps 1", "index 2", "laps 2", "rest", "clock"}));
}

TEST_F(LiveMedia, LivePositionsStayBehindTheNewestSample) {
    TwoTransponders();
    dataset.setRecording(true);
    struct Case {
        int32_t duration, begin, end;
        QString span;
    };
    // While recording, the end is held 1,000 ms behind the duration, so 10,000 gives 9,000; a
    // begin below 0 becomes 0, values past the limit become 9,000, and an end of 0 or -1 means the
    // limit. With 500 ms the limit falls below 0 and is held at 0.
    const Case cases[] = {
        {10000, 0, 0, "0..9000"},
        {10000, -5, 4000, "0..4000"},
        {10000, 9500, 9800, "9000..9000"},
        {10000, 100, -1, "100..9000"},
        // Less than a second recorded: nothing before dataset time 0.
        {500, 200, 300, "0..0"},
    };
    for (const Case& c : cases) {
        dataset.setDurationInMS(c.duration);
        stages.calls.clear();
        std::vector<std::unique_ptr<TqeldbPosition>> positions;
        dataset.GetPositions(c.begin, c.end, &positions);
        // Each transponder is asked in list order with frame 100, indexes on and team info off.
        EXPECT_EQ(stages.calls,
                  QStringList({QStringLiteral("live 1 %1 frame 100 1 0").arg(c.span),
                               QStringLiteral("live 2 %1 frame 100 1 0").arg(c.span)}))
            << c.duration << " " << c.begin << " " << c.end;
        ASSERT_EQ(positions.size(), 2u);
        EXPECT_EQ(positions[1]->TpID(), 2);
    }
    // A null output vector must be accepted.
    dataset.GetPositions(0, 0, nullptr);

    // Not recording: the play position is the limit.
    dataset.setRecording(false);
    stages.calls.clear();
    std::vector<std::unique_ptr<TqeldbPosition>> positions;
    dataset.GetPositions(0, 0, &positions);
    // The play position is still 0, so the span is 0..0.
    EXPECT_EQ(stages.calls.value(0), QStringLiteral("live 1 0..0 frame 100 1 0"));
}

TEST_F(LiveMedia, LongAveragePositionsPerTransponderInListOrder) {
    TwoTransponders();
    TqelCalculatedPositionArray positions;
    // The span goes to each transponder unchanged, and one result per transponder comes back in
    // list order.
    dataset.GetLongAvaragePositions(1000, 61000, positions);
    EXPECT_EQ(stages.calls, QStringList({"avg 1 1000..61000", "avg 2 1000..61000"}));
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[0].TransponderID, 1);
    EXPECT_EQ(positions[1].TransponderID, 2);
}

}  // namespace
