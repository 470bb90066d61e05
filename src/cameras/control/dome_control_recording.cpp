// The frame's camera recording with ffmpeg.

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "cameras/control/dome_control_frame.h"
#include "cameras/control/ffmpeg_recording_texts.h"
#include "cameras/dome/dome_camera.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/logging/logger.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/command_line.h"
#include "foundation/system/ffmpeg_program.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"

namespace {

constexpr int kRecordingReadIntervalMs = 1;
constexpr int kRecordingDatedReadIntervalMs = 40;
// The first recording waits this long for ffmpeg's version.
constexpr int kRecordingVersionWaitMs = 2000;
// A stopped ffmpeg gets this long to finish its files before its runner is freed.
constexpr int kRecordingStopWaitMs = 10000;

QString RecordingProgram() {
    const QString program = qel::FFmpegProgram();
    // Without one the runner's start fails, and the recording reports it as an error.
    return program.isEmpty() ? QStringLiteral("ffmpeg") : program;
}

// How the copy's ffmpeg ended when that end cut the copy short; empty when it finished.
QString CopyCut(const TqelCommandLine& aRunner) {
    if (aRunner.IsExecuting()) {
        // The close's last step found it still running.
        return QStringLiteral("ffmpeg had not ended at the close");
    }
    QString end = aRunner.ExitError();
    if (end.isEmpty()) {
        end = aRunner.EndOnRequest();
    }
    return end.isEmpty() ? QString() : QStringLiteral("ffmpeg ") + end;
}

// Removes a copy that did not end well (anEnd says how) and returns the log line that says so.
QString RemoveIncompleteCopy(const QString& aCopyFile, const QString& aSegmentFile,
                             const QString& anEnd) {
    // The segment file holds the whole recording; a copy without its end would pass for one.
    QFile copy(aCopyFile);
    QString what;
    if (!copy.exists()) {
        what = QStringLiteral(": none written");
    } else if (copy.remove()) {
        what = QStringLiteral(": removed");
    } else {
        what = QStringLiteral(", not removed (%1)").arg(copy.errorString());
    }
    return QStringLiteral(
               "Recording: copy into \"%1\" incomplete (%2)%3; the recording stays in "
               "\"%4\"")
        .arg(aCopyFile, anEnd, what, aSegmentFile);
}

// Judges a copy by how its ffmpeg ended: a cut one loses its mp4; a whole one stays. aLog gets
// the line that says which (aFailed: there is no mp4). Holds only the names, so it may run once
// the frame is gone.
std::function<void(TqelCommandLine* aRunner)> CopyEndJudge(
    const QString& aCopyFile, const QString& aSegmentFile,
    std::function<void(const QString& aLine, bool aFailed)> aLog) {
    return [aCopyFile, aSegmentFile, log = std::move(aLog)](TqelCommandLine* aRunner) {
        const QString startError = aRunner->StartError();
        const QString cut = CopyCut(*aRunner);
        if (!startError.isEmpty()) {
            log(QStringLiteral(
                    "Recording: copy into \"%1\" not started (%2); the recording stays in \"%3\"")
                    .arg(aCopyFile, startError, aSegmentFile),
                true);
        } else if (cut.isEmpty()) {
            log(QStringLiteral("Recording: copy into \"%1\" finished").arg(aCopyFile), false);
        } else {
            log(RemoveIncompleteCopy(aCopyFile, aSegmentFile, cut), true);
        }
    };
}

}  // namespace

TqelCommandLine* TqelDomeControlFrame::RecordingCommandLine() const {
    return FcmdLine ? FcmdLine->Runner.get() : nullptr;
}

void TqelDomeControlFrame::StartRecording(const QString& aFileName) {
    FRecordingFilesize = -1;
    FRecording = false;
    FRecordingTimeout = -1;
    UpdateSendCamPosTimer();
    ReportConnectionState();
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    FRecordingFilename = qel::FFmpegRecordingFileName(aFileName, settings->Muxer());
    FRecordingStartAtLPMTime = 0;
    const TqelServerConfig& config = *ServerConfig();
    if (!config.VideoRecording() || config.UseVideoRecordingServer()) {
        return;
    }
    qel::FFmpegRecordingOptions options;
    options.Program = RecordingProgram();
    options.MajorVersion = qel::FFmpegMajorVersion(kRecordingVersionWaitMs);
    options.TimeoutMS = settings->FFMpegTimeoutMS();
    options.Transport = settings->FFMpegTransport();
    if (!qel::FFmpegRtspTransport(options.Transport)) {
        LogMessage(QStringLiteral("Recording: unknown FFMpeg Transport \"%1\", %2 used")
                       .arg(options.Transport, QLatin1String(qel::kFFmpegDefaultTransport)));
    }
    options.EnableAudio = settings->EnableAudio();
    options.Muxer = settings->Muxer();
    options.StreamAddress = FDomeCamera ? FDomeCamera->RTSPString(-1, -1) : QString();
    options.VideoDir = config.VideoDir();
    options.FileName = aFileName;
    const QString command = qel::FFmpegRecordingCommand(options);
    options.StreamAddress =
        qel::FFmpegMaskedAddress(options.StreamAddress, settings->RTSPPassword());
    const QString shownCommand = qel::FFmpegRecordingCommand(options);

    RetireRecording();
    std::unique_ptr<FFmpegRun> run = NewFFmpegRun(false, FRecordingFilename);
    FFmpegRun* hooked = run.get();
    run->Runner = TqelCommandLine::RunDosCommand(
        command, [this, hooked](const QString& aText) { RecordingOutput(*hooked, aText); },
        [this, hooked](TqelCommandLine* aRunner) { RecordingClose(*hooked, aRunner); },
        [this, hooked](TqelCommandLine*) { RecordingFinished(*hooked); }, nullptr,
        kRecordingReadIntervalMs);
    FcmdLine = std::move(run);
    LogMessage(QStringLiteral("Recording started: ") + shownCommand);
    FcmdLine->Runner->setThreadName(QStringLiteral("FFMPEG cam ") + QString::number(CameraID()));
}

void TqelDomeControlFrame::StopRecording() {
    RetireRecording();
    setRecording1(false);
}

std::unique_ptr<TqelDomeControlFrame::FFmpegRun> TqelDomeControlFrame::NewFFmpegRun(
    bool aConversion, const QString& aRecordingFilename) {
    auto run = std::make_unique<FFmpegRun>();
    run->Id = ++FFFmpegRunSerial;
    run->Conversion = aConversion;
    run->RecordingFilename = aRecordingFilename;
    return run;
}

void TqelDomeControlFrame::RetireRecording() {
    if (!FcmdLine) {
        return;
    }
    std::unique_ptr<FFmpegRun> run = std::move(FcmdLine);
    if (run->Finished) {
        return;
    }
    // The close hook's steps now, as the runner's destructor would take them.
    run->Runner->AskToQuit();
    // The finished hook converts the recording and then frees the run. An ffmpeg that does not
    // end (deaf to "q" while it waits on a silent camera) is ended on its runner's thread, and
    // the finished hook frees the run then: freed at once, the runner would hold the main
    // thread while it ends ffmpeg.
    const uint64_t id = run->Id;
    FFFmpegRuns.push_back(std::move(run));
    QTimer::singleShot(kRecordingStopWaitMs, this, [this, id] {
        const auto found = std::find_if(FFFmpegRuns.begin(), FFFmpegRuns.end(),
                                        [id](const auto& aRun) { return aRun->Id == id; });
        if (found == FFFmpegRuns.end()) {
            return;
        }
        const FFmpegRun& retired = **found;
        if (!retired.Finished && retired.Runner && retired.Runner->IsExecuting()) {
            retired.Runner->Terminate();
        } else {
            FreeFFmpegRun(id);
        }
    });
}

void TqelDomeControlFrame::FreeFFmpegRun(uint64_t anId) {
    const auto found = std::find_if(FFFmpegRuns.begin(), FFFmpegRuns.end(),
                                    [anId](const auto& aRun) { return aRun->Id == anId; });
    if (found == FFFmpegRuns.end()) {
        return;
    }
    std::unique_ptr<FFmpegRun> run = std::move(*found);
    FFFmpegRuns.erase(found);
    // The runner's destructor may still call the hooks, which reach the run.
    run->Runner.reset();
}

void TqelDomeControlFrame::FreeAllFFmpegRuns() {
    // Released, not freed: a runner whose ffmpeg does not quit would hold this thread while it
    // ends ffmpeg. The release calls the close hook, which needs its run: the runs go after.
    if (FcmdLine) {
        TqelCommandLine::Release(std::move(FcmdLine->Runner));
        FcmdLine.reset();
    }
    while (!FFFmpegRuns.empty()) {
        FFmpegRun& run = *FFFmpegRuns.back();
        // A copy whose end was not handled yet is judged by that end once its released runner
        // tells it (at the latest in the program's close, which runs no event loop after freeing
        // the frames). The camera's log goes with the frame (a new frame of the camera takes its
        // file): the framework log says how the copy ended.
        std::function<void(TqelCommandLine*)> judge;
        if (run.Conversion && !run.Finished) {
            judge = CopyEndJudge(run.CopyFile, run.SegmentFile,
                                 [camera = FCameraIndex + 1](const QString& aLine, bool aFailed) {
                                     Logger().log(
                                         aFailed ? lcErr : lcLog, llMinimal,
                                         QStringLiteral("Camera %1: %2").arg(camera).arg(aLine));
                                 });
        }
        TqelCommandLine::Release(std::move(run.Runner), std::move(judge));
        FFFmpegRuns.pop_back();
    }
}

void TqelDomeControlFrame::RecordingOutput(FFmpegRun& aRun, const QString& aText) {
    if (&aRun != FcmdLine.get()) {
        // A stopped recording or a conversion: its messages go to the log, but it no longer
        // speaks for the camera's recording.
        if (!aText.contains(QStringLiteral("frame="))) {
            LogMessage(aText);
        }
        return;
    }
    const qel::FFmpegOutputReading reading =
        aRun.Output.Read(aText, GetCurrentLPMTime(), Settings()->VideoBufferInCam());
    switch (reading.What) {
        case qel::FFmpegOutputReading::Progress:
            setRecording1(FCallBack && FCallBack->GetMeasurementStatus() == imsRecording);
            if (reading.SixthLine) {
                LogMessage(aText);
            }
            if (reading.StartAtLPMTime) {
                LogMessage(QStringLiteral("Recording start delay: ") +
                           QString::number(*reading.StartAtLPMTime) +
                           QStringLiteral("; Duration: ") + QString::number(*reading.DurationMS));
                setRecordingStartAtLPMTime(*reading.StartAtLPMTime);
                if (aRun.Runner) {
                    aRun.Runner->setReadInterval(kRecordingDatedReadIntervalMs);
                }
                FRTPPacketsMissed = 0;
            }
            break;
        case qel::FFmpegOutputReading::MissedPackets:
            FRTPPacketsMissed = qel::SaturatedInt32(int64_t{FRTPPacketsMissed} + reading.Missed);
            LogMessage(QStringLiteral("RTP: missed packets ") + QString::number(reading.Missed));
            break;
        case qel::FFmpegOutputReading::Other:
            if (reading.Version) {
                FFFMpegVersion = reading.Version->Text;
                FFFMpegVersionOld = reading.Version->Old;
            }
            LogMessage(aText);
            break;
    }
}

void TqelDomeControlFrame::RecordingClose(FFmpegRun& aRun, TqelCommandLine* aRunner) {
    if (aRun.CloseSent) {
        return;
    }
    aRun.CloseSent = true;
    LogMessage(QStringLiteral("Recording: CmdDoCloseProcess"));
    if (aRunner->IsExecuting()) {
        aRunner->WriteLnOut(QStringLiteral("q"));
        LogMessage(QStringLiteral("Recording: Stop FFMpeg by sending \"q\""));
    }
}

void TqelDomeControlFrame::RecordingFinished(FFmpegRun& aRun) {
    aRun.Finished = true;
    const QString startError = aRun.Runner ? aRun.Runner->StartError() : QString();
    const QString exitError = aRun.Runner ? aRun.Runner->ExitError() : QString();
    const QString endOnRequest = aRun.Runner ? aRun.Runner->EndOnRequest() : QString();
    if (!startError.isEmpty()) {
        // Nothing was recorded: no copy.
        RecordingFailed(aRun,
                        QStringLiteral("Recording: Error - ffmpeg did not start: ") + startError);
    } else if (!exitError.isEmpty()) {
        // What it wrote before it failed is still copied.
        RecordingFailed(aRun, QStringLiteral("Recording: Error - ffmpeg ") + exitError);
        if (aRun.Conversion) {
            LogMessage(RemoveIncompleteCopy(aRun.CopyFile, aRun.SegmentFile,
                                            QStringLiteral("ffmpeg ") + exitError));
        } else {
            StartMp4Conversion(aRun.RecordingFilename);
        }
    } else if (aRun.Conversion && !endOnRequest.isEmpty()) {
        // A copy that the close or its runner's end cut off lacks its end.
        LogMessage(RemoveIncompleteCopy(aRun.CopyFile, aRun.SegmentFile,
                                        QStringLiteral("ffmpeg ") + endOnRequest));
    } else {
        // Ended by a signal of this program (the close's, its runner's end), ffmpeg finishes its
        // file and gives 255: no failure.
        if (!endOnRequest.isEmpty()) {
            LogMessage(QStringLiteral("Recording: ffmpeg ended on request (%1)").arg(endOnRequest));
        }
        if (!aRun.Conversion) {
            StartMp4Conversion(aRun.RecordingFilename);
            LogMessage(QStringLiteral("Recording: Process Finished"));
        }
    }
    if (&aRun != FcmdLine.get()) {
        // Not inside its own finish call: the runner is freed after it.
        const uint64_t id = aRun.Id;
        qel::QueueCall(this, [this, id] { FreeFFmpegRun(id); });
    }
}

void TqelDomeControlFrame::RecordingFailed(const FFmpegRun& aRun, const QString& anError) {
    LogMessage(anError);
    if (aRun.Conversion) {
        return;
    }
    if (FDomeCamera) {
        FDomeCamera->SetLastError(anError);
    }
    // A stopped recording no longer speaks for the camera's recording state.
    if (&aRun != FcmdLine.get()) {
        return;
    }
    FRecording = false;
    UpdateSendCamPosTimer();
    SetComState(comNotRecording);
}

void TqelDomeControlFrame::StartMp4Conversion(const QString& aRecordingFilename) {
    const TqelServerConfig& config = *ServerConfig();
    const QString videoDir = config.VideoDir();
    const QString segmentFile =
        videoDir + qel::FFmpegNameWithExtension(aRecordingFilename, QStringLiteral(".ts"));
    if (!QFileInfo::exists(segmentFile)) {
        return;
    }
    QString target = videoDir;
    if (config.CreateQelfile()) {
        target = config.QelFileLocation();
        if (!target.endsWith(QLatin1Char('/')) && !target.endsWith(QLatin1Char('\\'))) {
            target += QLatin1Char('/');
        }
    }
    std::unique_ptr<FFmpegRun> run = NewFFmpegRun(true, aRecordingFilename);
    run->SegmentFile = segmentFile;
    run->CopyFile =
        target + qel::FFmpegNameWithExtension(aRecordingFilename, QStringLiteral(".mp4"));
    const QString command =
        qel::FFmpegConversionCommand(RecordingProgram(), segmentFile, run->CopyFile);
    FFmpegRun* hooked = run.get();
    run->Runner = TqelCommandLine::RunDosCommand(
        command, [this, hooked](const QString& aText) { RecordingOutput(*hooked, aText); }, nullptr,
        [this, hooked](TqelCommandLine*) { RecordingFinished(*hooked); }, nullptr,
        kRecordingReadIntervalMs);
    FFFmpegRuns.push_back(std::move(run));
}
