#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dome_control_fixture.h"
#include "fakes/fake_hls_camera.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/command_line.h"
#include "foundation/system/ffmpeg_program.h"
#include "foundation/system/processes.h"
#include "foundation/system/test_child.h"
#include "platform/queued_call.h"
#include "shared/socket_test_support.h"

namespace qel::test {
namespace {

// Long enough for ffmpeg on a loaded machine; the runs take a few seconds.
constexpr int kRecordingPatienceMs = 30000;

// Whether a thread of this process carries aName.
bool RecordingThreadNamed(const QString& aName) {
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(comm.readAll()).trimmed() == aName) {
            return true;
        }
    }
    return false;
}

QByteArray RecordingCurrentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// A frame of an RCP+ camera (the program's own driver) of recording type "GameOn" whose Game On
// host is a fake HLS camera; ffmpeg records into a temporary video folder. The server settings
// the test changes are put back afterwards.
class FFmpegRecording : public DomeControlFixture {
protected:
    FFmpegRecording()
        : FVideoRecording(Config().VideoRecording()),
          FUseServer(Config().UseVideoRecordingServer()),
          FVideoDir(Config().VideoDir()),
          FCreateQelfile(Config().CreateQelfile()),
          FQelFileLocation(Config().QelFileLocation()),
          FGameonHost(Config().GameonHost()) {
        Config().setVideoRecording(true);
        Config().setUseVideoRecordingServer(false);
        Config().setVideoDir(VideoFolder.path());
        Config().setCreateQelfile(false);
        Config().setGameonHost(camera.host());
        TqelCameraSettings& settings = DomeTestSettings::Camera(0);
        settings.setRecordingType(QStringLiteral("GameOn"));
        settings.setGameOnID(QStringLiteral("cam1"));
        settings.setMuxer(QStringLiteral("ts"));
        settings.setVideoBufferInCam(200);
        owner->LPMTime = 100000;
    }
    ~FFmpegRecording() override {
        frame.reset();
        Config().setVideoRecording(FVideoRecording);
        Config().setUseVideoRecordingServer(FUseServer);
        Config().setVideoDir(FVideoDir);
        Config().setCreateQelfile(FCreateQelfile);
        Config().setQelFileLocation(FQelFileLocation);
        Config().setGameonHost(FGameonHost);
    }
    void SetUp() override {
        if (!FakeHlsCamera::Available()) {
            GTEST_SKIP() << FakeHlsCamera::Error().toStdString();
        }
    }

    static TqelServerConfig& Config() { return DomeTestSettings::Config(); }
    void StartRcpFrame() {
        frame = std::make_unique<TqelDomeControlFrame>(owner.get(), 0);
        frame->InitializeDomecontrol(0);
    }
    // The frame's log, oldest first, without the time stamps.
    QStringList Log() const {
        frame->DomecontrolLog()->DisplayPending();
        QStringList lines;
        for (const QString& line : frame->DomecontrolLog()->Lines()) {
            lines.prepend(line);
        }
        return lines;
    }
    int LogCount(const QString& aText) const {
        int count = 0;
        for (const QString& line : Log()) {
            count += line.contains(aText) ? 1 : 0;
        }
        return count;
    }
    // The index in the log of the first line holding aText after anAfter; -1 when none.
    int LogIndex(const QString& aText, int anAfter = -1) const {
        const QStringList lines = Log();
        for (int i = anAfter + 1; i < lines.size(); ++i) {
            if (lines[i].contains(aText)) {
                return i;
            }
        }
        return -1;
    }
    bool WaitFor(const std::function<bool()>& aDone) {
        return qel::ProcessMessagesFor(kRecordingPatienceMs, aDone);
    }
    static bool Written(const QString& aFile) {
        const QFileInfo info(aFile);
        return info.exists() && info.size() > 0;
    }
    // Both ffmpeg runs of a single-file recording (its own and the copy into mp4) have ended.
    bool RecordingAndCopyEnded() { return LogCount(QStringLiteral("Thread: Execute ended")) >= 2; }

    TempFolder VideoFolder;
    // ffmpeg prints progress once per segment: a quicker stream dates the recording sooner.
    FakeHlsCamera camera{QStringLiteral("cam1"), 250};

private:
    bool FVideoRecording;
    bool FUseServer;
    QString FVideoDir;
    bool FCreateQelfile;
    QString FQelFileLocation;
    QString FGameonHost;
};

TEST_F(FFmpegRecording, SingleFileRecordingIsDatedStoppedAndCopiedIntoTheQelFolder) {
    TempFolder qelFolder;
    Config().setCreateQelfile(true);
    Config().setQelFileLocation(qelFolder.path());
    StartRcpFrame();
    const QByteArray mainThreadName = RecordingCurrentThreadName();

    frame->StartRecording(QStringLiteral("20261211 120000_dome1.mp4"));
    ASSERT_NE(frame->RecordingCommandLine(), nullptr);
    EXPECT_EQ(frame->RecordingFilename1(), QStringLiteral("20261211 120000_dome1.ts"));
    EXPECT_EQ(RecordingCurrentThreadName(), mainThreadName);
    EXPECT_TRUE(WaitFor([] { return RecordingThreadNamed(QStringLiteral("FFMPEG cam 1")); }));
    ASSERT_TRUE(WaitFor([&] { return !owner->LPMStarts.empty(); }))
        << Log().join('\n').toStdString();

    // The log's start line gives the duration that dated the first frame.
    const QStringList log = Log();
    const int dated = LogIndex(QStringLiteral("Recording start delay: "));
    ASSERT_GE(dated, 0);
    const QString datedLine = log[dated];
    const int32_t duration =
        datedLine.mid(datedLine.indexOf(QStringLiteral("; Duration: ")) + 12).toInt();
    EXPECT_GT(duration, 0);
    const int32_t start = 100000 * 10 - (200 + duration) * 10;
    EXPECT_TRUE(datedLine.contains(
        QStringLiteral("Recording start delay: %1; Duration: %2").arg(start).arg(duration)));
    EXPECT_EQ(owner->LPMStarts.back(), start);
    EXPECT_EQ(frame->RecordingStartAtLPMTime(), start);
    EXPECT_EQ(frame->RecordingCommandLine()->ReadInterval(), 40);
    // The installed ffmpeg is a current one.
    EXPECT_TRUE(frame->FFMpegVersion().startsWith(QStringLiteral("ffmpeg version ")))
        << Log().join('\n').toStdString();
    EXPECT_FALSE(frame->FFMpegVersionOld());
    EXPECT_GE(qel::FFmpegMajorVersion(kRecordingPatienceMs), 5);
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("20261211 120000_dome1.m3u8"))));
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("20261211 120000_dome1.ts"))));

    frame->StopRecording();
    EXPECT_FALSE(frame->Recording1());
    EXPECT_EQ(frame->RecordingCommandLine(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return RecordingAndCopyEnded(); })) << Log().join('\n').toStdString();
    EXPECT_TRUE(Written(qelFolder.file(QStringLiteral("20261211 120000_dome1.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(VideoFolder.file(QStringLiteral("20261211 120000_dome1.mp4"))));

    const int started = LogIndex(QStringLiteral("Recording started: "));
    ASSERT_GE(started, 0);
    EXPECT_TRUE(Log()[started].contains(camera.playlistUrl()));
    const int close = LogIndex(QStringLiteral("Recording: CmdDoCloseProcess"), dated);
    const int quit = LogIndex(QStringLiteral("Recording: Stop FFMpeg by sending \"q\""), close);
    const int finished = LogIndex(QStringLiteral("Recording: Process Finished"), quit);
    EXPECT_LT(started, dated);
    EXPECT_GT(close, dated);
    EXPECT_GT(quit, close);
    EXPECT_GT(finished, quit);
    EXPECT_EQ(LogCount(QStringLiteral("Ending process timedout")), 0);
}

TEST_F(FFmpegRecording, Mp4MuxerWritesTheFileItselfAndConvertsNothing) {
    DomeTestSettings::Camera(0).setMuxer(QStringLiteral("mp4"));
    StartRcpFrame();
    frame->StartRecording(QStringLiteral("clip.mp4"));
    EXPECT_EQ(frame->RecordingFilename1(), QStringLiteral("clip.mp4"));
    ASSERT_TRUE(WaitFor([&] { return camera.segmentRequests() >= 2; }));

    frame->StopRecording();
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Recording: Process Finished")); }));
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Thread: Execute ended")) >= 1; }));
    qel::ProcessMessages();
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("clip.mp4"))));
    EXPECT_EQ(QDir(VideoFolder.path()).entryList(QDir::Files), QStringList{"clip.mp4"});
    EXPECT_EQ(LogCount(QStringLiteral("Thread: Execute ended")), 1);
}

TEST_F(FFmpegRecording, ASecondStartConvertsTheFirstRecordingsOwnFile) {
    StartRcpFrame();
    frame->StartRecording(QStringLiteral("first.mp4"));
    ASSERT_TRUE(WaitFor([&] { return Written(VideoFolder.file(QStringLiteral("first.ts"))); }));
    TqelCommandLine* firstRunner = frame->RecordingCommandLine();

    frame->StartRecording(QStringLiteral("second.mp4"));
    EXPECT_NE(frame->RecordingCommandLine(), firstRunner);
    EXPECT_EQ(frame->RecordingFilename1(), QStringLiteral("second.ts"));
    ASSERT_TRUE(WaitFor([&] { return Written(VideoFolder.file(QStringLiteral("first.mp4"))); }))
        << Log().join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return Written(VideoFolder.file(QStringLiteral("second.ts"))); }));
    EXPECT_FALSE(QFileInfo::exists(VideoFolder.file(QStringLiteral("second.mp4"))));

    frame->StopRecording();
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Thread: Execute ended")) >= 4; }))
        << Log().join('\n').toStdString();
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("second.mp4"))));
    EXPECT_EQ(LogCount(QStringLiteral("Recording: Process Finished")), 2);
}

TEST_F(FFmpegRecording, ACameraThatNeverStartedOnlyGoesNotRecording) {
    StartRcpFrame();
    frame->setRecordingFilesize(1000);
    ASSERT_TRUE(frame->Recording1());
    const int logLines = Log().size();

    frame->StopRecording();
    EXPECT_FALSE(frame->Recording1());
    EXPECT_EQ(frame->RecordingCommandLine(), nullptr);
    EXPECT_EQ(Log().size(), logLines);

    // Without video recording a start only resets the recording state.
    Config().setVideoRecording(false);
    frame->StartRecording(QStringLiteral("none.mp4"));
    EXPECT_EQ(frame->RecordingCommandLine(), nullptr);
    EXPECT_EQ(frame->RecordingFilesize(), -1);
    EXPECT_EQ(frame->RecordingFilename1(), QStringLiteral("none.ts"));
    EXPECT_EQ(camera.server().requests().size(), 0);
}

TEST_F(FFmpegRecording, AFrameFreedRightAfterTheStopLetsGoOfFFmpeg) {
    StartRcpFrame();
    frame->StartRecording(QStringLiteral("short.mp4"));
    ASSERT_TRUE(WaitFor([&] { return Written(VideoFolder.file(QStringLiteral("short.ts"))); }));
    frame->StopRecording();
    frame.reset();
    // Whatever the runners still had queued is dropped with them.
    qel::ProcessMessagesFor(200);
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("short.ts"))));
}

TEST_F(FFmpegRecording, AnFFmpegThatCannotStartIsAnErrorOfTheCamera) {
    // Asked while ffmpeg is there: the answer is kept for the whole test program.
    qel::FFmpegMajorVersion(kRecordingPatienceMs);
    // No ffmpeg on the path, and none beside the program.
    TempFolder emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    ASSERT_TRUE(qel::FFmpegProgram().isEmpty());
    StartRcpFrame();

    frame->StartRecording(QStringLiteral("none.mp4"));
    const QString error = QStringLiteral("Recording: Error - ffmpeg did not start: ");
    ASSERT_TRUE(WaitFor([&] { return LogCount(error) == 1; })) << Log().join('\n').toStdString();

    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    EXPECT_TRUE(Log()[LogIndex(error)].contains(reason)) << Log().join('\n').toStdString();
    EXPECT_EQ(LogCount(QStringLiteral("Recording: Process Finished")), 0);
    EXPECT_FALSE(frame->Recording1());
    EXPECT_EQ(frame->ComState(), comNotRecording);
    ASSERT_FALSE(owner->States.empty());
    EXPECT_EQ(owner->States.back(), comNotRecording);
    EXPECT_TRUE(frame->DomeCamera()->GetLastError().startsWith(error));
    EXPECT_TRUE(frame->DomeCamera()->GetLastError().contains(reason));
    EXPECT_TRUE(QDir(VideoFolder.path()).entryList(QDir::Files).isEmpty());
}

// A camera that takes connections and never answers: the system accepts them, nobody reads.
class SilentCamera {
public:
    SilentCamera() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(FListener, 8) == 0 &&
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            FPort = ntohs(address.sin_port);
        }
    }
    ~SilentCamera() {
        for (const int connection : FConnections) {
            ::close(connection);
        }
        ::close(FListener);
    }
    uint16_t port() const { return FPort; }
    // Takes the connections that came in; true when there was one.
    bool connected() {
        bool any = false;
        for (int connection;
             (connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            FConnections.push_back(connection);
            any = true;
        }
        return any;
    }

private:
    int FListener = -1;
    uint16_t FPort = 0;
    std::vector<int> FConnections;
};

TEST_F(FFmpegRecording, AnFFmpegThatIgnoresQIsEndedWhenItsRunnerGoes) {
    // ffmpeg waits for the camera's answer, deaf to "q".
    SilentCamera silent;
    ASSERT_NE(silent.port(), 0);
    Config().setGameonHost(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    for (const bool freeTheFrame : {true, false}) {
        SCOPED_TRACE(freeTheFrame ? "frame freed after the stop" : "the stop's wait");
        frame.reset();
        StartRcpFrame();
        frame->StartRecording(QStringLiteral("deaf.mp4"));
        ASSERT_TRUE(WaitFor([&] { return silent.connected(); }));
        const int64_t id = frame->RecordingCommandLine()->ProcessId();
        ASSERT_GT(id, 0);

        frame->StopRecording();
        if (!freeTheFrame) {
            // The stop holds nothing: the event loop runs while ffmpeg runs on for the stop's
            // wait (seconds).
            qel::ProcessMessages();
            EXPECT_FALSE(ProcessGone(id));
            // Then its runner ends it on its own thread and reports that through the event
            // loop: the main thread never sat out the runner's grace, which its destructor
            // would report as timed out.
            const QString ended = QStringLiteral("Process %1 did not quit: terminated").arg(id);
            ASSERT_TRUE(WaitFor([&] { return LogCount(ended) == 1; }))
                << Log().join('\n').toStdString();
            EXPECT_EQ(LogCount(QStringLiteral("Ending process timedout")), 0);
        }
        frame.reset();

        // Freed, the frame lets go of it: it is ended off the main thread.
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(id); }));
    }
}

// The frame of FFmpegRecording with a stand-in for ffmpeg beside the program: a shell script.
class FFmpegStandIn : public FFmpegRecording {
protected:
    void SetUp() override {
        // The version is asked once per test program: of the real ffmpeg, before any stand-in.
        qel::FFmpegMajorVersion(kRecordingPatienceMs);
    }
    void WriteStandIn(const QString& aBody) {
        QFile script(ProgramFolder.file(QStringLiteral("ffmpeg")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + aBody.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The recording writes its segment file and quits on "q"; the copy writes a little, says
    // "copying" and waits. Once "<mp4>.finish" exists it finishes and exits 0, also when
    // signalled then; before, it ends with 255 on SIGTERM, as ffmpeg does (anOnTerm: what it
    // does on SIGTERM instead, as a trap's action).
    void WriteCopyingStandIn(
        const QString& anOnTerm = QStringLiteral("[ -e \"$p.finish\" ] || exit 255")) {
        WriteStandIn(QStringLiteral("for a; do p=\"$o\"; o=\"$a\"; done\n"
                                    "if [ \"$1\" = -i ]; then\n"
                                    "  printf moov > \"$p\"; trap '%1' TERM\n"
                                    "  echo copying\n"
                                    "  while [ ! -e \"$p.finish\" ]; do sleep 0.01; done\n"
                                    "  printf ' whole' >> \"$p\"; exit 0\n"
                                    "fi\n"
                                    "printf segment > \"${p%.m3u8}.ts\"; echo ready; read line; "
                                    "exit 0")
                         .arg(anOnTerm));
    }
    // A new frame in use records into aName.mp4 and stops: its copy into mp4 is running.
    void CopyRunning(const QString& aName) {
        frame.reset();
        Start();
        frame->setInUse(true);
        frame->StartRecording(aName + QStringLiteral(".mp4"));
        ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("ready")) == 1; }))
            << Log().join('\n').toStdString();
        frame->StopRecording();
        ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("copying")) == 1; }))
            << Log().join('\n').toStdString();
    }
    // The log line of a copy into aName.mp4 that its ffmpeg's end on SIGTERM cut.
    QString CutCopyLine(const QString& aName) const {
        return QStringLiteral(
                   "Recording: copy into \"%1\" incomplete (ffmpeg exited with status "
                   "255): removed; the recording stays in \"%2\"")
            .arg(VideoFolder.file(aName + QStringLiteral(".mp4")),
                 VideoFolder.file(aName + QStringLiteral(".ts")));
    }
    // A new frame records into aFile until its stand-in says "ready".
    void RecordUntilReady(const QString& aFile) {
        frame.reset();
        StartRcpFrame();
        frame->StartRecording(aFile);
        ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("ready")) == 1; }))
            << Log().join('\n').toStdString();
    }
};

// An ffmpeg that fails once it runs is an error of the camera, as one that cannot start is;
// what it wrote is still copied.
TEST_F(FFmpegStandIn, AnFFmpegThatFailsByItselfIsAnErrorOfTheCamera) {
    const struct {
        const char* Script;
        const char* Failure;
    } cases[] = {
        {"echo 'frame=    1 fps=0.0 time=00:00:00.04'; sleep 0.8; exit 1", "exited with status 1"},
        {"exit 1", "exited with status 1"},
        {"kill -SEGV $$", "ended by signal 11 (SIGSEGV)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        ASSERT_NO_FATAL_FAILURE(WriteStandIn(QString::fromLatin1(c.Script)));
        frame.reset();
        StartRcpFrame();
        frame->StartRecording(QStringLiteral("failing.mp4"));
        // The owner's size report says it records.
        frame->setRecordingFilesize(1000);
        ASSERT_TRUE(frame->Recording1());
        ASSERT_EQ(frame->ComState(), comRecording);

        const QString error = QStringLiteral("Recording: Error - ffmpeg ") + c.Failure;
        ASSERT_TRUE(WaitFor([&] { return LogCount(error) == 1; }))
            << Log().join('\n').toStdString();
        EXPECT_EQ(LogCount(QStringLiteral("Recording: Process Finished")), 0);
        EXPECT_FALSE(frame->Recording1());
        EXPECT_EQ(frame->ComState(), comNotRecording);
        EXPECT_EQ(owner->States.back(), comNotRecording);
        EXPECT_EQ(frame->DomeCamera()->GetLastError(), error);
    }
}

// ffmpeg asked to end (by "q" at the stop, by the SIGTERM of the program's close) finishes its
// file: 0 after "q", 255 or the signal after a signal: no failure of the camera.
TEST_F(FFmpegStandIn, AnFFmpegAskedToEndIsNoFailure) {
    const struct {
        const char* Name;
        const char* Script;
        bool Stop;           // else the program's close ends it
        const char* Ending;  // of the line "ended on request", none when empty
    } cases[] = {
        {"stopped", "echo ready; read line; sleep 0.2; exit 0", true, ""},
        {"closed", "trap 'exit 255' TERM; echo ready; while :; do sleep 0.05; done", false,
         "exited with status 255"},
        {"closed at once", "echo ready; exec sleep 60", false, "ended by signal 15 (SIGTERM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(WriteStandIn(QString::fromLatin1(c.Script)));
        frame.reset();
        StartRcpFrame();
        frame->StartRecording(QStringLiteral("asked.mp4"));
        frame->setRecordingFilesize(1000);
        ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("ready")) == 1; }))
            << Log().join('\n').toStdString();

        if (c.Stop) {
            frame->StopRecording();
        } else {
            qel::EndChildProcesses(kRecordingPatienceMs);
        }
        // The runner's thread ends first; its end is handled on the main thread after.
        ASSERT_TRUE(WaitFor([&] {
            return LogCount(QStringLiteral("Thread: Execute ended")) == 1 &&
                   LogCount(QStringLiteral("Recording: Process Finished")) == 1;
        })) << Log().join('\n').toStdString();

        EXPECT_EQ(LogCount(QStringLiteral("Recording: Error")), 0)
            << Log().join('\n').toStdString();
        const bool said = *c.Ending != 0;
        EXPECT_EQ(LogCount(QStringLiteral("Recording: ffmpeg ended on request")), said ? 1 : 0);
        EXPECT_EQ(LogCount(QStringLiteral("Recording: ffmpeg ended on request (%1)")
                               .arg(QLatin1String(c.Ending))),
                  said ? 1 : 0)
            << Log().join('\n').toStdString();
        EXPECT_EQ(LogCount(QStringLiteral("Recording: Process Finished")), 1);
        EXPECT_TRUE(frame->DomeCamera()->GetLastError().isEmpty());
    }
}

// Asked to quit with "q", ffmpeg ends well only with status 0: any other end is the camera's
// error, as it is before "q"; what it wrote is still copied.
TEST_F(FFmpegStandIn, AnFFmpegThatFailsAfterQIsAnErrorOfTheCamera) {
    const struct {
        const char* Name;
        const char* Script;
        const char* Failure;
    } cases[] = {
        {"fails on q",
         "echo ready; read line; echo 'Error writing trailer of x.ts: No space left on device'; "
         "exit 1",
         "exited with status 1"},
        {"deaf to q", "echo ready; sleep 1; exit 1", "exited with status 1"},
        {"255 unasked", "echo ready; read line; exit 255", "exited with status 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(WriteStandIn(QString::fromLatin1(c.Script)));
        ASSERT_NO_FATAL_FAILURE(RecordUntilReady(QStringLiteral("full.mp4")));

        frame->StopRecording();
        const QString error = QStringLiteral("Recording: Error - ffmpeg ") + c.Failure;
        ASSERT_TRUE(WaitFor([&] { return LogCount(error) == 1; }))
            << Log().join('\n').toStdString();
        EXPECT_EQ(LogCount(QStringLiteral("ended on request")), 0);
        EXPECT_EQ(LogCount(QStringLiteral("Recording: Process Finished")), 0);
        EXPECT_EQ(frame->DomeCamera()->GetLastError(), error);
        EXPECT_FALSE(frame->Recording1());
    }
}

// A copy into mp4 that the program's close cuts off lacks its end: the mp4 goes, the segment
// file stays, and the log says so; also when the frame goes before that end is handled.
TEST_F(FFmpegStandIn, ACopyCutOffByTheCloseLeavesNoMp4) {
    ASSERT_NO_FATAL_FAILURE(WriteCopyingStandIn());
    for (const bool freeTheFrame : {true, false}) {
        SCOPED_TRACE(freeTheFrame ? "frame freed before the end is handled" : "frame stays");
        ASSERT_NO_FATAL_FAILURE(RecordUntilReady(QStringLiteral("cut.mp4")));
        frame->StopRecording();
        ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("copying")) == 1; }))
            << Log().join('\n').toStdString();
        ASSERT_TRUE(Written(VideoFolder.file(QStringLiteral("cut.mp4"))));

        qel::EndChildProcesses(kRecordingPatienceMs);
        if (freeTheFrame) {
            frame.reset();
        } else {
            ASSERT_TRUE(WaitFor([&] {
                return LogCount(QStringLiteral("Thread: Execute ended")) == 2 &&
                       LogCount(QStringLiteral("Recording: copy into")) == 1;
            })) << Log().join('\n').toStdString();
            EXPECT_EQ(LogCount(CutCopyLine(QStringLiteral("cut"))), 1)
                << Log().join('\n').toStdString();
            EXPECT_EQ(LogCount(QStringLiteral("ended on request")), 0);
            EXPECT_EQ(LogCount(QStringLiteral("Recording: Error")), 0);
        }
        // A freed frame's runner may not have seen that end yet: it is judged when it has.
        EXPECT_TRUE(WaitFor(
            [&] { return !QFileInfo::exists(VideoFolder.file(QStringLiteral("cut.mp4"))); }));
        EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("cut.ts"))));
    }
}

// A copy still running when its frame goes (the camera count changed, the program ends) is
// judged by its end, after the frame: one that finishes and exits 0 keeps its mp4; one that its
// released runner ends leaves none. The camera's log went with the frame (a new frame of the
// camera takes its file): the framework log says how the copy ended.
TEST_F(FFmpegStandIn, ACopyRunningWhenTheFrameGoesIsJudgedByItsEnd) {
    ASSERT_NO_FATAL_FAILURE(WriteCopyingStandIn());
    const QString copy = VideoFolder.file(QStringLiteral("freed.mp4"));
    const QString segment = VideoFolder.file(QStringLiteral("freed.ts"));
    const QString whole =
        QStringLiteral("Camera 1: Recording: copy into \"%1\" finished").arg(copy);
    const QString cut = QStringLiteral("Camera 1: ") + CutCopyLine(QStringLiteral("freed"));
    for (const bool finishes : {true, false}) {
        SCOPED_TRACE(finishes ? "the copy finishes" : "the runner ends the copy");
        QFile::remove(copy + QStringLiteral(".finish"));
        LogCapture framework;
        ASSERT_NO_FATAL_FAILURE(CopyRunning(QStringLiteral("freed")));

        frame.reset();
        if (finishes) {
            // Told only now, with its runner released: it exits 0 whenever that runner ends it.
            QFile(copy + QStringLiteral(".finish")).open(QIODevice::WriteOnly);
        }

        ASSERT_TRUE(WaitFor([&] { return framework.contains(QStringLiteral("Camera 1: ")); }));
        EXPECT_EQ(framework.lines().filter(whole).size(), finishes ? 1 : 0)
            << framework.lines().join(u'\n').toStdString();
        EXPECT_EQ(framework.lines().filter(cut).size(), finishes ? 0 : 1)
            << framework.lines().join(u'\n').toStdString();
        QFile mp4(copy);
        EXPECT_EQ(mp4.open(QIODevice::ReadOnly) ? mp4.readAll() : QByteArray(),
                  finishes ? QByteArray("moov whole") : QByteArray());
        EXPECT_TRUE(Written(segment));
    }
}

// The program's close runs no event loop once the frames are gone: a copy still running when
// its frame goes, shortly before the close (the camera count changed) or with it (right after
// the programs were ended), is judged by the close's last step as main takes it. One that exits
// 0 keeps its mp4; one that the close's SIGTERM cut, or that has not ended by then, leaves none.
TEST_F(FFmpegStandIn, TheClosesLastStepJudgesTheCopiesOfFreedFrames) {
    const QString copy = VideoFolder.file(QStringLiteral("closed.mp4"));
    const QString whole =
        QStringLiteral("Camera 1: Recording: copy into \"%1\" finished").arg(copy);
    const QString cut =
        QStringLiteral(
            "Camera 1: Recording: copy into \"%1\" incomplete (%2): removed; the recording "
            "stays in \"%3\"")
            .arg(copy, QStringLiteral("%1"), VideoFolder.file(QStringLiteral("closed.ts")));
    enum Freed { BeforeTheClose, ByTheClose, NotEnded };
    const struct {
        const char* Name;
        Freed When;
        bool Finishes;
        const char* Cut;  // how, when it is
    } cases[] = {
        // First: its runner goes only once a later case runs the event loop.
        {"deaf to SIGTERM, the close's last step before its end", NotEnded, false,
         "ffmpeg had not ended at the close"},
        {"freed before the close, cut", BeforeTheClose, false, "ffmpeg exited with status 255"},
        {"freed before the close, finishes", BeforeTheClose, true, ""},
        {"freed by the close, cut", ByTheClose, false, "ffmpeg exited with status 255"},
        {"freed by the close, finishes", ByTheClose, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(c.When == NotEnded ? WriteCopyingStandIn(QString())
                                                   : WriteCopyingStandIn());
        QFile::remove(copy + QStringLiteral(".finish"));
        LogCapture framework;
        ASSERT_NO_FATAL_FAILURE(CopyRunning(QStringLiteral("closed")));

        if (c.When != ByTheClose) {
            frame.reset();
        }
        if (c.Finishes) {
            QFile(copy + QStringLiteral(".finish")).open(QIODevice::WriteOnly);
        }
        if (c.When != NotEnded) {
            qel::EndChildProcesses(kRecordingPatienceMs);
        }
        frame.reset();
        TqelCommandLine::FinishReleased(c.When == NotEnded ? 0 : kRecordingPatienceMs);

        const QStringList told = framework.lines().filter(QStringLiteral("Camera 1: "));
        EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_EQ(told.filter(c.Finishes ? whole : cut.arg(QLatin1String(c.Cut))).size(), 1)
            << told.join(u'\n').toStdString();
        QFile mp4(copy);
        EXPECT_EQ(mp4.open(QIODevice::ReadOnly) ? mp4.readAll() : QByteArray(),
                  c.Finishes ? QByteArray("moov whole") : QByteArray());
        EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("closed.ts"))));
        if (c.When == NotEnded) {
            qel::EndChildProcesses(100);
        }
    }
}

// A copy refused its start (the close refuses new programs) is told as not started, with the
// cause, when its frame goes before that end was handled; no mp4 is there.
TEST_F(FFmpegStandIn, ACopyRefusedItsStartIsToldAsNotStarted) {
    ASSERT_NO_FATAL_FAILURE(WriteCopyingStandIn());
    LogCapture framework;
    Start();
    frame->setInUse(true);
    frame->StartRecording(QStringLiteral("refused.mp4"));
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("ready")) == 1; }))
        << Log().join('\n').toStdString();
    qel::RefuseChildProcesses();
    const auto allow = qScopeGuard([] { qel::AllowChildProcesses(); });

    frame->StopRecording();
    // The recording's end starts the copy; the copy's own end is handled in a later pass.
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Recording: Process Finished")); }))
        << Log().join('\n').toStdString();
    ASSERT_EQ(LogCount(QStringLiteral("did not start")), 0) << Log().join('\n').toStdString();
    frame.reset();
    qel::EndChildProcesses(kRecordingPatienceMs);
    TqelCommandLine::FinishReleased(kRecordingPatienceMs);

    const QString notStarted =
        QStringLiteral(
            "Camera 1: Recording: copy into \"%1\" not started (Could not start \"%2\": the "
            "program is closing); the recording stays in \"%3\"")
            .arg(VideoFolder.file(QStringLiteral("refused.mp4")),
                 ProgramFolder.file(QStringLiteral("ffmpeg")),
                 VideoFolder.file(QStringLiteral("refused.ts")));
    const QStringList told = framework.lines().filter(QStringLiteral("Camera 1: "));
    EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_EQ(told.filter(notStarted).size(), 1) << told.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(VideoFolder.file(QStringLiteral("refused.mp4"))));
    EXPECT_TRUE(Written(VideoFolder.file(QStringLiteral("refused.ts"))));
}

// Freeing a frame (the camera count changed, the program ends) does not wait for an ffmpeg that
// ignores "q" and SIGTERM; that ffmpeg still ends.
TEST_F(FFmpegStandIn, FreeingTheFrameDoesNotWaitForItsFFmpeg) {
    ASSERT_NO_FATAL_FAILURE(
        WriteStandIn(QStringLiteral("trap '' TERM\necho ready\nexec sleep 60")));
    StartRcpFrame();
    frame->StartRecording(QStringLiteral("deaf.mp4"));
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("ready")) == 1; }))
        << Log().join('\n').toStdString();
    const int64_t id = frame->RecordingCommandLine()->ProcessId();
    ASSERT_GT(id, 0);
    QElapsedTimer elapsed;
    elapsed.start();

    frame.reset();

    // Waiting for it would take the close's 2 s grace at least; a busy machine may take a while
    // to free the frame itself.
    EXPECT_LT(elapsed.elapsed(), 1500);
    EXPECT_FALSE(ProcessGone(id));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(id); }));
}

// A transport setting that ffmpeg does not know gives no options of its own: the default is
// used, and the camera's log says so.
TEST_F(FFmpegStandIn, AnUnknownTransportIsLoggedAndTheDefaultUsed) {
    const QString arguments = VideoFolder.file(QStringLiteral("arguments"));
    ASSERT_NO_FATAL_FAILURE(
        WriteStandIn(QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(arguments)));
    DomeTestSettings::Camera(0).setFFMpegTransport(QStringLiteral("tcp -f null -y /tmp/x"));
    const auto restore =
        qScopeGuard([] { DomeTestSettings::Camera(0).setFFMpegTransport(QStringLiteral("tcp")); });
    // The test driver's stream is an RTSP one, which takes the transport.
    Start();

    frame->StartRecording(QStringLiteral("transport.mp4"));
    ASSERT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Thread: Execute ended")) >= 1; }));

    EXPECT_EQ(LogCount(QStringLiteral(
                  "Recording: unknown FFMpeg Transport \"tcp -f null -y /tmp/x\", tcp used")),
              1);
    QFile written(arguments);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray given = written.readAll();
    EXPECT_TRUE(given.startsWith("-rtsp_transport\ntcp\n-loglevel\n")) << given.toStdString();
    EXPECT_FALSE(given.contains("/tmp/x")) << given.toStdString();
}

}  // namespace
}  // namespace qel::test
