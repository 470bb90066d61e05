/*
 * Checks the recording-server client at two levels: its document pieces on their own, and the
 * whole client over a local socket against a fake recording server. The loopback fixture writes a
 * fixed sender GUID into settings kept in a temporary folder and installs a fake clock. It sets a
 * temp directory in the shared server configuration, connects, and waits for the answer to the
 * version request the client sends on connecting. A callback recorder turns each reply the client
 * dispatches into one line, so tests compare the XML the fake received with the lines the client
 * produced. Further tests cover held job batches, reconnection, framing, a table of replies and
 * how the GUID is kept.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <memory>
#include <vector>

#include "cameras/servers/recording_server_client.h"
#include "cameras/servers/recording_server_documents.h"
#include "fakes/fake_recording_server.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/registry_helper.h"
#include "platform/date_time.h"
#include "platform/guid_text.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeRecordingServer;
using qel::test::kPatienceMs;

// Written to the settings before each loopback client is made, so every document expected here
// carries this sender GUID.
const QString kRecordingGuid = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

// The registry in a fresh folder for the length of a test.
struct RecordingRegistryFolder {
    RecordingRegistryFolder() {
        // QSettings's native user-scope path is pointed at the folder, so values written during
        // the test stay in that folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, temp.path());
    }
    qel::test::TempFolder temp;
};

// Each callback becomes one line in Calls, except StateChanged, which keeps the bare states in
// order.
class RecordingCallbackRecorder : public IqelRecordingServerCallback {
public:
    void Connected(TqelRecordingServerVaruza*) override { Calls << QStringLiteral("Connected"); }
    void Disconnected(TqelRecordingServerVaruza*) override {
        Calls << QStringLiteral("Disconnected");
    }
    void ConnectError(TqelRecordingServerVaruza*, const QString&) override {
        Calls << QStringLiteral("ConnectError");
    }
    void StateChanged(TSocketState aState) override { States.push_back(aState); }
    void StartRecordingReply(TqelRecordingServerVaruza*, bool aSucceeded,
                             const TqelRecorderEntries& anEntries) override {
        Entries("Start", aSucceeded, anEntries);
    }
    void StopRecordingReply(TqelRecordingServerVaruza*, bool aSucceeded,
                            const TqelRecorderEntries& anEntries) override {
        Entries("Stop", aSucceeded, anEntries);
    }
    void LogReceived(TqelRecordingServerVaruza*, bool aSucceeded,
                     const QStringList& aLines) override {
        // Bools print as 1 or 0, and log lines are joined with "|".
        Calls << QStringLiteral("Log(%1,%2)").arg(aSucceeded).arg(aLines.join(u'|'));
    }
    void VersionReceived(TqelRecordingServerVaruza*, bool aSucceeded,
                         const QString& aVersion) override {
        Calls << QStringLiteral("Version(%1,%2)").arg(aSucceeded).arg(aVersion);
    }
    void RecorderCountReceived(TqelRecordingServerVaruza*, bool aSucceeded,
                               int32_t aCount) override {
        Calls << QStringLiteral("Count(%1,%2)").arg(aSucceeded).arg(aCount);
    }
    void RecordingStatusReceived(TqelRecordingServerVaruza*, bool aSucceeded,
                                 const TqelRecorderEntries& anEntries) override {
        Entries("Status", aSucceeded, anEntries);
    }

    // Each entry as its fields, "|"-joined, after the call's name and success.
    void Entries(const char* aName, bool aSucceeded, const TqelRecorderEntries& anEntries) {
        // The call name and its success open the line, each entry adds a bracketed group, and ")"
        // closes it, as in Status(1,[...]) for one entry.
        QString call = QStringLiteral("%1(%2").arg(QLatin1String(aName)).arg(aSucceeded);
        for (const auto& e : anEntries) {
            // The thirteen fields are split over two arg chains. Their order is the order the
            // reply table's expected lines use.
            call += QStringLiteral(",[%1|%2|%3|%4|%5|%6|%7|%8|%9")
                        .arg(e->SenderIP, e->CameraIP)
                        .arg(e->CameraID)
                        .arg(e->RecorderID)
                        .arg(e->TimeRemaining)
                        .arg(e->IsRecording)
                        .arg(e->Frame)
                        .arg(e->FPS)
                        .arg(e->Size);
            call += QStringLiteral("|%1|%2|%3|%4]")
                        .arg(e->Bitrate)
                        .arg(e->FileName)
                        .arg(e->StartDelay)
                        .arg(e->Duration);
        }
        Calls << call + u')';
    }

    QStringList Calls;
    std::vector<TSocketState> States;
};

// --- Documents ---

TEST(RecordingServerDocumentTest, CameraFilenameJoinsFolderAndName) {
    struct Row {
        const char* Folder;
        const char* Expected;
    };
    // An empty folder leaves the name alone, and a folder without a trailing separator gets a
    // backslash. A folder ending in "\" or "/" is used as it is.
    for (const Row& row :
         {Row{"", "x.mp4"}, Row{"D:\\Videos", "D:\\Videos\\x.mp4"},
          Row{"D:\\Videos\\", "D:\\Videos\\x.mp4"}, Row{"/srv/videos/", "/srv/videos/x.mp4"}}) {
        TqelCameraVaruza camera;
        camera.FRecordingFolder = QString::fromUtf8(row.Folder);
        camera.FFilename = QStringLiteral("x.mp4");
        EXPECT_EQ(camera.FilenameText(), QString::fromUtf8(row.Expected)) << row.Folder;
    }
}

TEST(RecordingServerDocumentTest, RecorderStatusLine) {
    TqelRecorderEntryVaruza entry;
    entry.FileName = QStringLiteral("x.mp4");
    entry.CameraID = 2;
    entry.CameraIP = QStringLiteral("10.0.0.5");
    entry.Frame = 100;
    entry.FPS = 25;
    entry.Size = 1536;
    entry.Bitrate = 2048;
    // Size 1536 shows as 1536 / 1024 = 1.5 KB, and bitrate 2048 as 2048 / 1024 = 2 KB/s.
    EXPECT_EQ(entry.GetStatusMessage(),
              QStringLiteral("File: x.mp4 | ID: 2 | IP: 10.0.0.5 | Frames: 100 | FPS: 25 | "
                             "Size: 1.5 KB | Bitrate: 2 KB/s"));
}

TEST(RecordingServerDocumentTest, FramingChecksTheLength) {
    // found starts at -1, so any result of 0 or below means no complete frame was reported.
    const auto length = [](const QByteArray& aBytes) {
        int32_t found = -1;
        qel::RecordingServerFrame::BoundaryCheck(aBytes.constData(),
                                                 static_cast<int32_t>(aBytes.size()), found);
        return found;
    };
    // The stated length, 100, covers the whole frame, including its 96 payload bytes.
    const QByteArray hundred = FakeRecordingServer::FrameWithLength(100, QByteArray(96, 'x'));
    // With 3 or 99 of its 100 bytes the frame is incomplete and no length is reported.
    EXPECT_LE(length(hundred.left(3)), 0);
    EXPECT_LE(length(hundred.left(99)), 0);
    EXPECT_EQ(length(hundred), 100);
    // Bytes after the frame do not change its length, so a following frame can be split off.
    EXPECT_EQ(length(hundred + "more"), 100);
    // A length of 4 with no payload is accepted.
    EXPECT_EQ(length(FakeRecordingServer::FrameWithLength(4, {})), 4);
    // A length of 2 is rejected, as are 0x80000000 and one byte over 16 MiB (16 × 1024 × 1024 +
    // 1); each throws EConvertError.
    EXPECT_THROW(length(FakeRecordingServer::FrameWithLength(2, "xx")), EConvertError);
    EXPECT_THROW(length(FakeRecordingServer::FrameWithLength(0x80000000u, "xx")), EConvertError);
    EXPECT_THROW(length(FakeRecordingServer::FrameWithLength(16 * 1024 * 1024 + 1, "x")),
                 EConvertError);
}

}  // namespace

namespace {

// --- The client against the fake recording server ---

// The Start of one drive mount and two cameras, written out from the element table.
const char kRecordingStartGolden[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Command Type=\"Start\" SenderGUID=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
    "TimeStamp=\"45296789\">\n"
    "    <DriveMount>\n"
    "        <ID>0</ID>\n"
    "        <Path>\\\\nas\\videos</Path>\n"
    "        <Domain></Domain>\n"
    "        <Username>rec</Username>\n"
    "        <Password>pw</Password>\n"
    "        <DriveLetter>S</DriveLetter>\n"
    "        <RecordingServerID>0</RecordingServerID>\n"
    "        <Type>UNC</Type>\n"
    "    </DriveMount>\n"
    "    <Camera>\n"
    "        <ID>0</ID>\n"
    "        <Manufacturer>Bosch</Manufacturer>\n"
    "        <Type>ffmpeg</Type>\n"
    "        <IP>10.0.0.21</IP>\n"
    "        <IDSIndex>0</IDSIndex>\n"
    "        <Filename>/srv/videos/cam1.mp4</Filename>\n"
    "        <Username>cam</Username>\n"
    "        <Password>secret</Password>\n"
    "        <StreamIndex>2</StreamIndex>\n"
    "        <Line>1</Line>\n"
    "        <IDSFPS>30</IDSFPS>\n"
    "        <IDSExposureTime>-1</IDSExposureTime>\n"
    "        <IDSUndistortEnabled>false</IDSUndistortEnabled>\n"
    "        <EnableAudio>true</EnableAudio>\n"
    "        <Muxer>ts</Muxer>\n"
    "        <BoschPTZEnabled>false</BoschPTZEnabled>\n"
    "        <RecordingServerID>-1</RecordingServerID>\n"
    "        <BoschPTZEnabled>false</BoschPTZEnabled>\n"
    "        <Record>true</Record>\n"
    "        <Show>false</Show>\n"
    "        <IsRecording>false</IsRecording>\n"
    "        <RecordingIndex>0</RecordingIndex>\n"
    "        <Name>Dome1</Name>\n"
    "        <EnableTranscoding>true</EnableTranscoding>\n"
    "        <VideoCodec>h264</VideoCodec>\n"
    "        <AudioCodec>mp4a</AudioCodec>\n"
    "        <Bitrate>4000</Bitrate>\n"
    "        <Resolution>1280x720</Resolution>\n"
    "        <FPS>25</FPS>\n"
    "        <TimeoutInMS>18000000</TimeoutInMS>\n"
    "        <FragmentedHeader>false</FragmentedHeader>\n"
    "        <MinFragDuration>-1</MinFragDuration>\n"
    "        <RTSPProtocol>UDP</RTSPProtocol>\n"
    "        <ConnectionTimeout>5000000</ConnectionTimeout>\n"
    "    </Camera>\n"
    "    <Camera>\n"
    "        <ID>3</ID>\n"
    "        <Manufacturer>Bosch</Manufacturer>\n"
    "        <Type>AutoDome</Type>\n"
    "        <IP>10.0.0.24</IP>\n"
    "        <IDSIndex>0</IDSIndex>\n"
    "        <Filename>D:\\Videos\\cam4.mp4</Filename>\n"
    "        <Username></Username>\n"
    "        <Password></Password>\n"
    "        <StreamIndex>1</StreamIndex>\n"
    "        <Line>2</Line>\n"
    "        <IDSFPS>30</IDSFPS>\n"
    "        <IDSExposureTime>-1</IDSExposureTime>\n"
    "        <IDSUndistortEnabled>false</IDSUndistortEnabled>\n"
    "        <EnableAudio>false</EnableAudio>\n"
    "        <Muxer>mp4</Muxer>\n"
    "        <BoschPTZEnabled>true</BoschPTZEnabled>\n"
    "        <RecordingServerID>1003</RecordingServerID>\n"
    "        <BoschPTZEnabled>true</BoschPTZEnabled>\n"
    "        <Record>true</Record>\n"
    "        <Show>false</Show>\n"
    "        <IsRecording>false</IsRecording>\n"
    "        <RecordingIndex>0</RecordingIndex>\n"
    "        <Name>Dome4</Name>\n"
    "        <EnableTranscoding>false</EnableTranscoding>\n"
    "        <VideoCodec>MJPG</VideoCodec>\n"
    "        <AudioCodec>mpga</AudioCodec>\n"
    "        <Bitrate>3500</Bitrate>\n"
    "        <Resolution>720x480</Resolution>\n"
    "        <FPS>30</FPS>\n"
    "        <TimeoutInMS>18000000</TimeoutInMS>\n"
    "        <FragmentedHeader>false</FragmentedHeader>\n"
    "        <MinFragDuration>-1</MinFragDuration>\n"
    "        <RTSPProtocol>TCP</RTSPProtocol>\n"
    "        <ConnectionTimeout>2000000</ConnectionTimeout>\n"
    "    </Camera>\n"
    "</Command>";

// 12 × 3,600,000 + 34 × 60,000 + 56,789 = 45,296,789, the TimeStamp every document in these tests
// carries.
constexpr int64_t kRecordingMsOfDay = 45296789;  // 12:34:56.789

// A client with its registry, clock and server settings set for the test, connected to the fake
// recording server (whose GetVersion answer has arrived) with a recorder as its callback.
class RecordingServerLoopbackTest : public ::testing::Test {
protected:
    // Writes the GUID before any client exists. It swaps the shared configuration's temp directory
    // for /srv/temp/ and keeps the old value for the destructor.
    RecordingServerLoopbackTest() {
        TRegistryHelper().WriteString(TqelRecordingServerVaruza::RegistrySection(),
                                      TqelRecordingServerVaruza::RegistryValue(), kRecordingGuid);
        previousTempDir = ServerConfig()->RecordingServerTempDir();
        ServerConfig()->setRecordingServerTempDir(QStringLiteral("/srv/temp/"));
    }
    // The client goes first, while the fake and the recorder it uses are still alive. Then the
    // shared temp directory is put back, so later tests see the old value.
    ~RecordingServerLoopbackTest() override {
        client.reset();
        ServerConfig()->setRecordingServerTempDir(previousTempDir);
    }

    // The client logs into logs. The raw-input hook adds up every byte the socket receives, which
    // is what writeAndWait waits on.
    void makeClient() {
        client = std::make_unique<TqelRecordingServerVaruza>(
            [this](const QString& aText) { logs << aText; });
        client->setCallback(&recorder);
        client->setIP(QStringLiteral("127.0.0.1"));
        client->setPort(fake.port());
        client->Socket()->setOnRawInput(
            [this](TlpmPort*, uint32_t, const char*, int32_t aSize) { readBytes += aSize; });
    }

    // Makes the client if the test has not, connects, and waits for the fake to accept and for the
    // 1.0.0 version reply. It then clears the lines, so a test sees only its own.
    void connectClient() {
        if (!client) {
            makeClient();
        }
        client->Connect();
        ASSERT_TRUE(fake.waitForConnection());
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] {
            return recorder.Calls.contains(QStringLiteral("Version(1,1.0.0)"));
        }));
        recorder.Calls.clear();
    }

    // One write of the fake, handled by the client when this returns.
    bool writeAndWait(const QByteArray& aBytes) {
        // The target is fixed before the write. Waiting until readBytes reaches it also covers a
        // write the socket delivers in several reads.
        const qint64 expected = readBytes + aBytes.size();
        fake.sendRaw(aBytes);
        // False when the bytes do not all arrive within kPatienceMs.
        return qel::ProcessMessagesFor(kPatienceMs, [&] { return readBytes >= expected; });
    }

    // Built first, so the constructor's settings write already lands in the temporary folder.
    RecordingRegistryFolder registry;
    qel::FakeClock clock{EncodeDateTime(2026, 3, 10, 12, 34, 56, 789)};
    qel::ScopedClock scopedClock{clock};
    QString previousTempDir;
    FakeRecordingServer fake;
    RecordingCallbackRecorder recorder;
    QStringList logs;
    std::unique_ptr<TqelRecordingServerVaruza> client;
    // Bytes the client's socket has received. It only grows, and a test reads it through
    // writeAndWait.
    qint64 readBytes = 0;
};

TEST_F(RecordingServerLoopbackTest, StartCommandsCarryAndConsumeTheirLists) {
    connectClient();
    TqelServerConfig config;
    // The golden Filename /srv/videos/cam1.mp4 joins this directory with the name set on the first
    // camera, adding a "/".
    config.setVideoDir(QStringLiteral("/srv/videos"));
    TqelCameraSettings first(&config);
    first.setCameraIndex(0);
    first.setManufacturer(QStringLiteral("Bosch"));
    // Settings are normalized in the document: FFMpeg becomes ffmpeg, H264 becomes h264 and udp
    // becomes UDP, and the 5,000 ms timeout is written as 5000000.
    first.setRecordingType(QStringLiteral("FFMpeg"));
    first.setIPAddress(QStringLiteral("10.0.0.21"));
    first.setRTSPUsername(QStringLiteral("cam"));
    first.setRTSPPassword(QStringLiteral("secret"));
    first.setStreamIndex(2);
    first.setLineIndex(1);
    first.setEnableAudio(true);
    first.setMuxer(QStringLiteral("ts"));
    first.setVLCEnableTranscoding(true);
    first.setVLCTranscodeVideoCodec(QStringLiteral("H264"));
    first.setVLCTranscodeAudioCodec(QStringLiteral("mp4a"));
    first.setVLCTranscodeBitrate(4000);
    first.setVLCTranscodeResolution(QStringLiteral("1280x720"));
    first.setVLCTranscodeFPS(25);
    first.setFFMpegTransport(QStringLiteral("udp"));
    first.setFFMpegTimeoutMS(5000);
    TqelCameraSettings second(&config);
    second.setCameraIndex(3);
    // The client does not know this manufacturer. The document shows the same manufacturer as the
    // first camera, and the log names this one once.
    second.setManufacturer(QStringLiteral("Hikvision"));
    second.setRecordingType(QStringLiteral("AutoDome"));
    second.setIPAddress(QStringLiteral("10.0.0.24"));
    second.setRTSPUsername(QString());
    second.setRTSPPassword(QString());
    second.setStreamIndex(1);
    second.setLineIndex(2);
    second.setEnableAudio(false);
    second.setMuxer(QStringLiteral("mp4"));
    second.setVLCEnableTranscoding(false);
    second.setVLCTranscodeVideoCodec(QStringLiteral("MJPG"));
    second.setVLCTranscodeAudioCodec(QStringLiteral("mpga"));
    second.setVLCTranscodeBitrate(3500);
    second.setVLCTranscodeResolution(QStringLiteral("720x480"));
    second.setVLCTranscodeFPS(30);
    second.setFFMpegTransport(QStringLiteral("TCP"));
    second.setFFMpegTimeoutMS(2000);

    // The drive mount comes first in the document, ahead of the cameras.
    client->AddDriveMountUNC(QStringLiteral("\\\\nas\\videos"), QStringLiteral("rec"),
                             QStringLiteral("pw"));
    // AddCamera returns the document's camera, so fields set after the call still reach the Start.
    // The first camera gets only a file name.
    client->AddCamera(first)->FFilename = QStringLiteral("cam1.mp4");
    TqelCameraVaruza* camera = client->AddCamera(second);
    // The resolution text 720x480 is parsed into its enum value when the camera is added.
    EXPECT_EQ(camera->FResolution, R720x480);
    camera->FRecordingFolder = QStringLiteral("D:\\Videos");
    camera->FFilename = QStringLiteral("cam4.mp4");
    camera->FBoschPTZEnabled = true;
    camera->FRecordingServerID = 1003;
    // The first Start carries the mount and camera lists and empties them, so the second goes out
    // as a bare Start element.
    client->StartRecording();
    client->StartRecording();
    // Three commands: the GetVersion sent on connecting, then the two Starts.
    ASSERT_TRUE(fake.waitForCommands(3));

    EXPECT_EQ(fake.commands()[1].Xml.toStdString(), std::string(kRecordingStartGolden));
    EXPECT_EQ(fake.commands()[2].Xml.toStdString(),
              std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<Command Type=\"Start\" "
                          "SenderGUID=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
                          "TimeStamp=\"45296789\"/>"));
    // Both calls log their start and their end, even the empty one.
    EXPECT_EQ(logs.count(QStringLiteral("TqelRecordingServerVaruza.StartRecording: Initiated")), 2);
    EXPECT_EQ(logs.count(QStringLiteral("TqelRecordingServerVaruza.StartRecording: Finished")), 2);
    // The unknown manufacturer is named once.
    EXPECT_EQ(logs.filter(QStringLiteral("Hikvision")).size(), 1);
}

TEST_F(RecordingServerLoopbackTest, StopAndVideoEditDocuments) {
    connectClient();
    // The first entry gets index 0, so the second returns 1.
    client->AddStopRecordingEntry(1, 11);
    EXPECT_EQ(client->AddStopRecordingEntry(2, 12), 1);
    client->StopRecording();
    // Each cut gets a destination in /srv/temp/ made from its source's base name and its position
    // in the batch. a.mp4 becomes a_1.mp4 and D:\rec\b.mp4 becomes b_2.mp4, with the folder
    // dropped.
    client->JobAddCut(QStringLiteral("a.mp4"), 1000, 2000);
    client->JobAddCut(QStringLiteral("D:\\rec\\b.mp4"), 3000, 4500);
    client->setJobConcatFilename(QStringLiteral("D:\\out\\athlete.mp4"));
    // The concat joins the temp files in cut order. A Delete job follows that removes each source
    // and then its temp file.
    client->ExecuteJobs();
    // GetVersion, then the Stop and the VideoEdit.
    ASSERT_TRUE(fake.waitForCommands(3));
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Command Type=\"%1\" SenderGUID=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\" "
        "TimeStamp=\"45296789\">\n");
    EXPECT_EQ(fake.commands()[1].Xml.toStdString(),
              (head.arg(QStringLiteral("Stop")) +
               QStringLiteral("    <Recorder RecorderID=\"11\" CameraID=\"1\"/>\n"
                              "    <Recorder RecorderID=\"12\" CameraID=\"2\"/>\n"
                              "</Command>"))
                  .toStdString());
    EXPECT_EQ(
        fake.commands()[2].Xml.toStdString(),
        (head.arg(QStringLiteral("VideoEdit")) +
         QStringLiteral(
             "    <Job Type=\"Cut\" SourceFile=\"a.mp4\" DestinationFile=\"/srv/temp/a_1.mp4\" "
             "StartTimeInMS=\"1000\" EndTimeInMS=\"2000\"/>\n"
             "    <Job Type=\"Cut\" SourceFile=\"D:\\rec\\b.mp4\" "
             "DestinationFile=\"/srv/temp/b_2.mp4\" StartTimeInMS=\"3000\" "
             "EndTimeInMS=\"4500\"/>\n"
             "    <Job Type=\"Concat\" DestinationFile=\"D:\\out\\athlete.mp4\">\n"
             "        <SourceFile>/srv/temp/a_1.mp4</SourceFile>\n"
             "        <SourceFile>/srv/temp/b_2.mp4</SourceFile>\n"
             "    </Job>\n"
             "    <Job Type=\"Delete\">\n"
             "        <SourceFile>a.mp4</SourceFile>\n"
             "        <SourceFile>/srv/temp/a_1.mp4</SourceFile>\n"
             "        <SourceFile>D:\\rec\\b.mp4</SourceFile>\n"
             "        <SourceFile>/srv/temp/b_2.mp4</SourceFile>\n"
             "    </Job>\n"
             "</Command>"))
            .toStdString());
}

TEST_F(RecordingServerLoopbackTest, JobBatchesWaitForTheConnectionInOrder) {
    // Made but not connected, so both batches are held.
    makeClient();
    client->JobAddCut(QStringLiteral("a.mp4"), 0, 10);
    client->setJobConcatFilename(QStringLiteral("first.mp4"));
    client->ExecuteJobs();
    client->JobAddCut(QStringLiteral("a.mp4"), 20, 30);
    client->setJobConcatFilename(QStringLiteral("second.mp4"));
    client->ExecuteJobs();
    EXPECT_EQ(client->WaitingJobBatches(), 2);
    // Start and Stop while disconnected only log their start and keep their lists.
    client->AddStopRecordingEntry(5, 50);
    client->StopRecording();
    // The Stop sent nothing while disconnected; only its start was logged.
    EXPECT_EQ(logs, QStringList{"TqelRecordingServerVaruza.StopRecording: Initiated"});

    // Connecting sends the two held batches ahead of the third. The StopRecording after it sends
    // one Stop that still holds the entry added while disconnected.
    connectClient();
    client->JobAddCut(QStringLiteral("a.mp4"), 40, 50);
    client->setJobConcatFilename(QStringLiteral("third.mp4"));
    client->ExecuteJobs();
    client->StopRecording();
    // GetVersion, three VideoEdits and one Stop.
    ASSERT_TRUE(fake.waitForCommands(5));

    const auto edits = fake.commandsOfType(QStringLiteral("VideoEdit"));
    ASSERT_EQ(edits.size(), 3u);
    QStringList pieces;
    const char* const concat[] = {"first.mp4", "second.mp4", "third.mp4"};
    for (size_t i = 0; i < edits.size(); ++i) {
        const QString xml = QString::fromUtf8(edits[i].Xml);
        EXPECT_TRUE(xml.contains(
            QStringLiteral("Type=\"Concat\" DestinationFile=\"%1\"").arg(QLatin1String(concat[i]))))
            << xml.toStdString();
        EXPECT_EQ(xml.count(QStringLiteral("Type=\"Concat\"")), 1);
        // The first temp destination in each batch shows how the numbering ran.
        const qsizetype at = xml.indexOf(QStringLiteral("DestinationFile=\"/srv/temp/"));
        ASSERT_GE(at, 0);
        // 17 is the length of DestinationFile=" (15 letters, "=" and a quote), so mid picks the
        // path up to its closing quote.
        pieces << xml.mid(at + 17, xml.indexOf(u'"', at + 17) - at - 17);
    }
    // Batches that go out together count on.
    EXPECT_EQ(pieces.join(u' ').toStdString(),
              "/srv/temp/a_1.mp4 /srv/temp/a_2.mp4 /srv/temp/a_3.mp4");
    // No batch is left waiting once the connection has sent them.
    EXPECT_EQ(client->WaitingJobBatches(), 0);
    const auto stops = fake.commandsOfType(QStringLiteral("Stop"));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].Xml.contains("RecorderID=\"50\" CameraID=\"5\""));

    // Numbering starts again after a video-edit command went out.
    client->JobAddCut(QStringLiteral("a.mp4"), 60, 70);
    client->ExecuteJobs();
    ASSERT_TRUE(fake.waitForCommands(6));
    // Numbering is back at a_1 after the earlier video edits went out.
    EXPECT_TRUE(fake.commands().back().Xml.contains("DestinationFile=\"/srv/temp/a_1.mp4\""));
}

TEST_F(RecordingServerLoopbackTest, DroppedConnectionComesBack) {
    connectClient();
    // The fake drops the connection and the client reconnects on its own; the fake's second
    // accepted connection is awaited.
    fake.drop();
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] {
        return recorder.Calls.contains(QStringLiteral("Version(1,1.0.0)"));
    }));
    // Disconnected comes first because connectClient cleared the lines; Connected and a new
    // version reply follow it.
    EXPECT_EQ(recorder.Calls.first(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(recorder.Calls.contains(QStringLiteral("Connected")));
    EXPECT_TRUE(client->IsConnected());
    // The client asks for the version again on each connection.
    EXPECT_EQ(fake.commandsOfType(QStringLiteral("GetVersion")).size(), 2u);
}

TEST_F(RecordingServerLoopbackTest, FramesWaitForTheirLengthAndBadLengthsReset) {
    connectClient();
    const QByteArray version = "<Command Type=\"GetVersion\"><Version>2.0</Version></Command>";
    const QByteArray frame = FakeRecordingServer::Frame(version);
    // All but the last byte: the client holds the partial frame and calls nothing.
    ASSERT_TRUE(writeAndWait(frame.left(frame.size() - 1)));
    EXPECT_TRUE(recorder.Calls.isEmpty());
    // The last byte completes the frame, and its version is dispatched.
    ASSERT_TRUE(writeAndWait(frame.right(1)));
    EXPECT_EQ(recorder.Calls, QStringList{"Version(1,2.0)"});

    // Two frames in one write.
    recorder.Calls.clear();
    // Two frames in one write are split and dispatched one by one.
    ASSERT_TRUE(writeAndWait(frame + frame));
    EXPECT_EQ(recorder.Calls.size(), 2);

    // A frame stating length 2 or 0x80000000 makes the client drop its connection and open it
    // again. The fake sees this as one more accepted connection.
    for (uint32_t length : {2u, 0x80000000u}) {
        const int accepted = fake.peer().acceptedCount();
        fake.sendRaw(FakeRecordingServer::FrameWithLength(length, "<x/>"));
        ASSERT_TRUE(fake.waitForConnection(accepted + 1)) << length;
    }
}

// A reply document and the line the recorder should write for it.
struct RecordingReplyCase {
    const char* Name;
    QByteArray Bytes;
    // Empty: dropped without a callback.
    QString Call;
};

// Missing attributes read as 0 or empty. A missing Succeeded counts as success, Succeeded="false"
// as failure, and IsRecording="true" gives 1. Size 5000000000, above 32 bits, comes through whole.
// Unknown or missing types, XML that does not parse, a version reply without a version and a
// document with a type declaration are all dropped without a callback.
const RecordingReplyCase kRecordingReplyCases[] = {
    {"StartNotSucceeded",
     "<Command Type=\"Start\" Succeeded=\"false\"><Recorder CameraID=\"2\" RecorderID=\"7\" "
     "IsRecording=\"true\" FileName=\"x.mp4\"/></Command>",
     "Start(0,[||2|7|0|1|0|0|0|0|x.mp4|0|0])"},
    {"StopWithoutSucceeded", "<Command Type=\"Stop\"><Recorder/></Command>",
     "Stop(1,[||0|0|0|0|0|0|0|0||0|0])"},
    {"StatusWithEveryAttribute",
     "<Command Type=\"GetRecordingStatus\" Succeeded=\"true\"><Recorder SenderIP=\"10.0.0.1\" "
     "CameraIP=\"10.0.0.5\" CameraID=\"2\" RecorderID=\"3\" TimeRemaining=\"60\" "
     "IsRecording=\"True\" Frame=\"100\" FPS=\"25\" Size=\"5000000000\" Bitrate=\"2048\" "
     "FileName=\"x.mp4\" StartDelay=\"120\" Duration=\"9000\"/></Command>",
     "Status(1,[10.0.0.1|10.0.0.5|2|3|60|0|100|25|5000000000|2048|x.mp4|120|9000])"},
    {"RecorderCount",
     "<Command Type=\"GetRecorderCount\"><RecorderCount>4</RecorderCount></Command>", "Count(1,4)"},
    {"LogLines", "<Command Type=\"GetLog\"><Line>one</Line><Line>two</Line></Command>",
     "Log(1,one|two)"},
    {"UnknownType", "<Command Type=\"Reboot\"/>", ""},
    {"NoType", "<Command Succeeded=\"true\"/>", ""},
    {"BrokenXml", "<Command Type=\"Start\"><Recorder></Command>", ""},
    {"NotXmlAtAll", "\x01\x02garbage", ""},
    {"VersionWithoutVersion", "<Command Type=\"GetVersion\"/>", ""},
    {"DocumentTypeDeclaration",
     "<?xml version=\"1.0\"?><!DOCTYPE Command [<!ENTITY v \"9.9\">]>"
     "<Command Type=\"GetVersion\"><Version>&v;</Version></Command>",
     ""},
};

// Runs each table row on the loopback fixture, with a fresh connection per row.
class RecordingReplyTableTest : public RecordingServerLoopbackTest,
                                public ::testing::WithParamInterface<RecordingReplyCase> {};

TEST_P(RecordingReplyTableTest, DispatchesOrDrops) {
    const RecordingReplyCase& row = GetParam();
    connectClient();
    // The version reply after the row's document marks its end.
    ASSERT_TRUE(writeAndWait(FakeRecordingServer::Frame(row.Bytes) +
                             FakeRecordingServer::Frame(
                                 "<Command Type=\"GetVersion\"><Version>end</Version></Command>")));
    // A dropped row expects only the end marker's line.
    QStringList expected;
    if (!row.Call.isEmpty()) {
        expected << row.Call;
    }
    expected << QStringLiteral("Version(1,end)");
    EXPECT_EQ(recorder.Calls, expected);
    // No row, however malformed, closes the connection.
    EXPECT_TRUE(client->IsConnected());
}

// Test names come from the rows' Name fields.
INSTANTIATE_TEST_SUITE_P(Replies, RecordingReplyTableTest,
                         ::testing::ValuesIn(kRecordingReplyCases),
                         [](const auto& anInfo) { return std::string(anInfo.param.Name); });

TEST(RecordingServerGuidTest, KeptInTheRegistryAndRenewedWhenUnreadable) {
    // With the settings in a fresh folder, no GUID is stored yet.
    RecordingRegistryFolder registry;
    QUuid first;
    {
        // With a null log callback and no stored GUID, the client creates one.
        TqelRecordingServerVaruza client(nullptr);
        first = client.SenderGUID();
    }
    EXPECT_FALSE(first.isNull());
    // A second client reads the same GUID back.
    EXPECT_EQ(TqelRecordingServerVaruza(nullptr).SenderGUID(), first);
    // The stored text is the GUID's string form.
    EXPECT_EQ(TRegistryHelper().ReadString(TqelRecordingServerVaruza::RegistrySection(),
                                           TqelRecordingServerVaruza::RegistryValue(), {}),
              qel::GuidToString(first));

    // A value that does not parse as a GUID is replaced by a new one.
    TRegistryHelper().WriteString(TqelRecordingServerVaruza::RegistrySection(),
                                  TqelRecordingServerVaruza::RegistryValue(),
                                  QStringLiteral("not a guid"));
    const QUuid renewed = TqelRecordingServerVaruza(nullptr).SenderGUID();
    EXPECT_FALSE(renewed.isNull());
    EXPECT_NE(renewed, first);
    // The renewed GUID is stored, so later clients read it back.
    EXPECT_EQ(TqelRecordingServerVaruza(nullptr).SenderGUID(), renewed);
}

}  // namespace
