/*
 * Drives a Hikvision camera over ISAPI HTTP requests, none of which runs on the main thread. Reads
 * go to pool tasks through RunHikTask, and writes go through the FPuts lane. Each task holds
 * copies of FLink, FState and a Target snapshot, and hands its results back through link->Queue.
 * Those results stop arriving once Shutdown detaches the link. The counters FConnectRound and
 * FPositionQueries let answers that arrive out of order be ignored. State that the tasks fill,
 * such as the speed configuration and the unauthorized flag, is held in the shared FState.
 */
#include "cameras/drivers/hikvision_ip_camera.h"

#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/camera_stream_address.h"
#include "cameras/drivers/hikvision_speeds.h"
#include "foundation/net/ping.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/io_pools.h"
#include "platform/date_time.h"

namespace {

void RunHikTask(std::function<void()> aTask) {
    // Every read and ping runs on the shared camera I/O pool, never on the caller's thread.
    qel::CameraIoPool().start(std::move(aTask));
}

}  // namespace

TqelHikvisionIPCamera::TqelHikvisionIPCamera(QObject* anOwner, int32_t aCamFollowIndex)
    : TqelDomeCamera(anOwner, aCamFollowIndex),
      FLink(std::make_shared<qel::CameraTaskLink>(this)),
      // The report runs on the lane's thread, maybe after the driver is gone: it touches the
      // driver only through the link.
      FPuts(FState,
            [this, link = FLink](const qel::IsapiReply& aReply) {
                // The lambda captures its own copy of the link, so the report remains valid even
                // after the FLink member is gone.
                link->Queue([this, aReply] { ReportPutFailure(aReply); });
            }),
      FPing([](const QString& aHost) { return Ping(aHost); }) {}

TqelHikvisionIPCamera::~TqelHikvisionIPCamera() {
    // The base's clock task may still read the settings and the link.
    Shutdown();
    FLink->Detach();
}

void TqelHikvisionIPCamera::Shutdown() {
    // The last stop goes into the lane, which sends it after the driver is gone.
    TqelDomeCamera::Shutdown();
    // The link is detached after the base shutdown. From then on, results from tasks still running
    // are dropped.
    FLink->Detach();
}

qel::IsapiTarget TqelHikvisionIPCamera::Target() const {
    // This takes a copy of the address, credentials and timeouts, so pool tasks never read the
    // settings themselves.
    return {Settings()->IPAddress(), Settings()->RTSPUsername(), Settings()->RTSPPassword(),
            FTimeouts};
}

void TqelHikvisionIPCamera::Put(const QString& aPath, const QString& aBody) {
    // After the camera refuses the credentials, PUTs are skipped until TestReachability clears the
    // flag.
    if (FState->FUnauthorized) {
        return;
    }
    FPuts.Put(Target(), aPath, aBody);
}

void TqelHikvisionIPCamera::QueueGetResult(TqelHikvisionIPCamera* aDriver,
                                           const qel::CameraTaskLinkPtr& aLink,
                                           const qel::IsapiReply& aReply) {
    // Only sent requests update the error. A successful one clears it, since it brings its own
    // ErrorText.
    if (aReply.Sent) {
        aLink->Queue([aDriver, text = aReply.ErrorText] { aDriver->SetLastError(text); });
    }
}

void TqelHikvisionIPCamera::ReportPutFailure(const qel::IsapiReply& aReply) {
    SetLastError(aReply.ErrorText);
    if (aReply.LogError) {
        LogMessage(aReply.ErrorText);
    }
}

// --- Reachability and configuration ---

void TqelHikvisionIPCamera::_DoConnect() {
    TestReachability();
}

void TqelHikvisionIPCamera::_DoReconnect() {
    TestReachability();
}

void TqelHikvisionIPCamera::TestReachability() {
    // This resets the connection state and forgets an earlier refusal, so the next answers decide
    // both again.
    FState->FConnected_ = false;
    SetComState(comNotconnected);
    SetLastError(QString());
    FState->FUnauthorized = false;
    // Only the newest test's answer counts.
    const uint64_t round = ++FConnectRound;
    RunHikTask([this, link = FLink, ping = FPing, host = Settings()->IPAddress(), round] {
        const bool reachable = ping(host);
        link->Queue([this, round, reachable] {
            // Only the newest round applies its answer. For example, if rounds 5 and 6 are
            // pending, the answer for 5 arriving last is ignored.
            if (round != FConnectRound) {
                return;
            }
            FState->FConnected_ = reachable;
            if (!reachable) {
                SetComState(comNotconnected);
                return;
            }
            SetComState(comConnected);
            StartConfigurationRead();
        });
    });
}

void TqelHikvisionIPCamera::_DoPropSpeedStatus() {
    StartConfigurationRead();
}

void TqelHikvisionIPCamera::StartConfigurationRead() {
    RunHikTask([this, link = FLink, state = FState, target = Target()] {
        const qel::IsapiReply pan =
            qel::IsapiGet(target, qel::kIsapiProportionalPanReadPath, *state);
        QueueGetResult(this, link, pan);
        if (pan.Success) {
            if (const auto enabled = qel::ParseIsapiProportionalPan(pan.Text)) {
                // A field is overwritten only when its value could be parsed, so a partial answer
                // keeps the earlier values.
                state->FUseProportionalPANSpeed = *enabled;
            }
        }
        const qel::IsapiReply channel =
            qel::IsapiGet(target, qel::kIsapiPTZChannelReadPath, *state);
        QueueGetResult(this, link, channel);
        if (channel.Success) {
            const qel::IsapiSpeedConfig config = qel::ParseIsapiSpeedConfig(channel.Text);
            if (config.KeyboardControlSpeed) {
                state->FKeyboardControlSpeed = *config.KeyboardControlSpeed;
            }
            if (config.ManualControlSpeed) {
                state->FManualControlSpeed = *config.ManualControlSpeed;
            }
        }
    });
}

// --- Position ---

void TqelHikvisionIPCamera::_DoPollPosition() {
    // A slow camera is not asked again before it answered: its queries would pile up.
    if (!FState->FPositionPolling.exchange(true)) {
        // The flag is cleared by the task's scope guard, or at once when the camera has refused
        // access.
        AskPosition(true);
    }
}

void TqelHikvisionIPCamera::_DoGetPosition() {
    AskPosition(false);
}

void TqelHikvisionIPCamera::AskPosition(bool aPoll) {
    if (FState->FUnauthorized) {
        FState->FPositionPolling = false;
        return;
    }
    // Query numbers increase with each ask, whether from a poll or from _DoGetPosition.
    const uint64_t query = ++FPositionQueries;
    RunHikTask([this, link = FLink, state = FState, target = Target(), query, aPoll,
                panOffset = Settings()->PanOffset(), tiltOffset = Settings()->TiltOffset()] {
        const auto polled = qScopeGuard([&] {
            if (aPoll) {
                state->FPositionPolling = false;
            }
        });
        const qel::IsapiReply reply = qel::IsapiGet(target, qel::kIsapiStatusPath, *state);
        // A request that was never sent changes neither the error nor the position.
        if (!reply.Sent) {
            return;
        }
        // The refusal page is no position.
        if (!reply.Success || reply.Unauthorized) {
            QueueGetResult(this, link, reply);
            return;
        }
        const qel::IsapiStatus status = qel::ParseIsapiStatus(reply.Text);
        const TqelPTZRad position = qel::HikStatusToPTZ(status, panOffset, tiltOffset);
        link->Queue([this, query, position, zoom = status.AbsoluteZoom] {
            SetLastError(QString());
            // An answer older than one already delivered is dropped. For example, if query 8 has
            // been delivered, the answer to 7 is ignored.
            if (query < FPositionDelivered) {
                return;
            }
            FPositionDelivered = query;
            FCurrentZoom = zoom;
            DoPositionReceived(position);
        });
    });
}

void TqelHikvisionIPCamera::_DoSetPosition(const TqelPTZRad& aPTZ) {
    const qel::IsapiStatus absolute =
        qel::HikPTZToAbsolute(aPTZ, Settings()->PanOffset(), Settings()->TiltOffset());
    Put(qel::kIsapiAbsolutePath,
        qel::IsapiAbsoluteBody(absolute.Elevation, absolute.Azimuth, absolute.AbsoluteZoom));
}

void TqelHikvisionIPCamera::_DoFindHomePosition() {
    RunHikTask([this, link = FLink, state = FState, target = Target()] {
        QueueGetResult(this, link, qel::IsapiGet(target, qel::kIsapiHomePath, *state));
    });
}

// --- Speeds ---

void TqelHikvisionIPCamera::_DoSetSpeed(const TqelPTZRad& aSpeed) {
    // Speeds are sent only after a successful reachability test. They use the speed configuration
    // last read and the zoom from the latest position.
    if (!FState->FConnected_) {
        return;
    }
    qel::HikSpeedSettings settings;
    settings.KeyboardControlSpeed = FState->FKeyboardControlSpeed;
    settings.ManualControlSpeed = FState->FManualControlSpeed;
    settings.UseProportionalPANSpeed = FState->FUseProportionalPANSpeed;
    settings.ZoomLevel = qel::HikZoomLevel(FCurrentZoom);
    const qel::HikSpeedPercentages speeds = qel::HikFollowSpeeds(aSpeed, settings);
    Put(qel::kIsapiContinuousPath, qel::IsapiContinuousBody(speeds.Pan, speeds.Tilt, speeds.Zoom));
}

void TqelHikvisionIPCamera::_DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                                            double aZoomSpeedPerc) {
    const qel::HikSpeedPercentages speeds =
        qel::HikManualSpeeds(aPanSpeedPerc, aTiltSpeedPerc, aZoomSpeedPerc);
    Put(qel::kIsapiContinuousPath, qel::IsapiContinuousBody(speeds.Pan, speeds.Tilt, speeds.Zoom));
}

// --- Other commands ---

void TqelHikvisionIPCamera::_DoReboot() {
    Put(qel::kIsapiRebootPath, QString());
}

void TqelHikvisionIPCamera::_DoPropSpeedOn() {
    Put(qel::kIsapiProportionalPanPath, qel::IsapiProportionalPanBody(true));
}

void TqelHikvisionIPCamera::_DoPropSpeedOff() {
    Put(qel::kIsapiProportionalPanPath, qel::IsapiProportionalPanBody(false));
}

void TqelHikvisionIPCamera::_DoSetTime() {
    const QString body = qel::IsapiLocalTimeBody(Now());
    // On the main thread the time goes through the lane. On the base's clock task the PUT runs
    // right there, and only a failure is reported back.
    if (QThread::currentThread() == thread()) {
        Put(qel::kIsapiLocalTimePath, body);
        return;
    }
    // The base's clock task, which the driver outlives.
    const qel::IsapiReply reply = qel::IsapiPut(Target(), qel::kIsapiLocalTimePath, body, *FState);
    if (reply.Sent && !reply.Success) {
        FLink->Queue([this, reply] { ReportPutFailure(reply); });
    }
}

QString TqelHikvisionIPCamera::_DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) {
    const TqelCameraSettings& settings = *Settings();
    if (settings.RecordingType() == QStringLiteral("GameOn")) {
        return ServerConfig()->GameonHost() + QStringLiteral("/spool/live_hls/") +
               settings.GameOnID() + QStringLiteral(".m3u8");
    }
    return qel::RtspAddressStart(settings) + settings.IPAddress() +
           QStringLiteral("/Streaming/channels/") +
           QString::number(aStreamIndex == -1 ? settings.StreamIndex() : aStreamIndex);
}

namespace qel {

void RegisterHikvisionIPCamera(DomeCameraFactory& aFactory) {
    aFactory.Register(ctHikvision, [](QObject* anOwner, int32_t aCamFollowIndex) {
        return new TqelHikvisionIPCamera(anOwner, aCamFollowIndex);
    });
}

}  // namespace qel
