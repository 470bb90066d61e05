/*
 * Drives a Bosch dome camera over one RCP+ TCP link. Commands are built into the reused FFrame,
 * serialised into FSendBytes and sent on the main thread. Received frames arrive through
 * ProcessFrame, which parses them into FReceived and sends them on by their tag. LinkConnected
 * sends the registration, and the camera's answer supplies FClientID, which every later command
 * carries. Pan and tilt are mirrored on the way out and back in the same way, so a position set
 * and then read back matches.
 */
#include "cameras/drivers/bosch_ip_camera.h"

#include <QAbstractSocket>
#include <QBuffer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/rcp_commands.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/io_pools.h"
#include "platform/ansi_codec.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"

namespace {

constexpr double kBoschTwoPi = 2 * std::numbers::pi;
constexpr double kBoschDegPerRad = 180.0 / std::numbers::pi;
// Exponents of the camera's speed and zoom curves, as extended values.
constexpr long double kBoschFarSpeedExponent = -0.87L;
constexpr long double kBoschNearSpeedExponent = -0.608L;
constexpr long double kBoschZoomExponent = -0.919L;
// From this zoom value (zoom x 10) on the far speed curve holds.
constexpr int32_t kBoschFarZoomFrom = 3465;
constexpr int32_t kBoschMaxStep = 127;
constexpr uint8_t kBoschAuxOn = 1;
constexpr uint8_t kBoschAuxOff = 2;
constexpr uint8_t kBoschAuxSet = 4;
constexpr int32_t kBoschAuxHome = 110;
constexpr int32_t kBoschAuxPropSpeed = 88;
// The clock frame waits for the start of a second, checked every millisecond, about a second
// at most.
constexpr int kBoschTimeWaitSteps = 1100;
constexpr int64_t kBoschTimeStartMS = 10;

// Multiplications: a reply's angles are converted for every answer of every camera.
constexpr double kBoschRadPerDeg = std::numbers::pi / 180.0;
constexpr double kBoschRadPerHundredth = std::numbers::pi / 18000.0;

double BoschRadians(double aDegrees) {
    return aDegrees * kBoschRadPerDeg;
}

// One correction of 2 pi into [0, 2 pi]; both ends belong to the range.
double BoschIntoFullTurn(double anAngle) {
    if (anAngle < 0) {
        return anAngle + kBoschTwoPi;
    }
    if (anAngle > kBoschTwoPi) {
        return anAngle - kBoschTwoPi;
    }
    return anAngle;
}

uint16_t BoschHundredths(double aValue) {
    return qel::RoundSaturated<uint16_t>(aValue * 100.0);
}

}  // namespace

TqelBoschIPCamera::TqelBoschIPCamera(QObject* anOwner, int32_t aCamFollowIndex)
    : TqelDomeCamera(anOwner, aCamFollowIndex) {
    // Each complete frame the socket finds, using the RCP boundary check, is handed to
    // ProcessFrame on the socket's thread.
    FRCPClientSocket = std::make_unique<TlpmClientSocket>(
        TlpmFramesInPlace(),
        [this](TlpmPort* aSender, const char* aFrame, int32_t aSize) {
            ProcessFrame(aSender, aFrame, aSize);
        },
        &qel::RcpFrameBoundaryCheck);
    FRCPClientSocket->OnConnect = [this](TlpmClientSocket*) { LinkConnected(); };
    FRCPClientSocket->OnDisconnect = [this](TlpmClientSocket*) {
        LogMessage(QStringLiteral("Camera disconnected"));
    };
    FRCPClientSocket->OnConnectError = [this](TlpmClientSocket*, const QString& aMessage) {
        ErrorMessage(aMessage);
    };
}

TqelBoschIPCamera::~TqelBoschIPCamera() {
    // This runs before the callbacks are cleared so that a pending clock task finishes first. The
    // callbacks are cleared so that the disconnect below cannot call back into a camera that is
    // being destroyed.
    TqelBoschIPCamera::Shutdown();
    FRCPClientSocket->OnConnect = nullptr;
    FRCPClientSocket->OnDisconnect = nullptr;
    FRCPClientSocket->OnConnectError = nullptr;
    FRCPClientSocket->disconnect();
    FRCPClientSocket.reset();
}

void TqelBoschIPCamera::Shutdown() {
    // The flag is set before the base shuts down so that a clock wait in BuildAndQueueTime ends
    // within a millisecond. Otherwise waitForFinished could block for up to about a second.
    FStopping = true;
    TqelDomeCamera::Shutdown();
    FTimeTask.waitForFinished();
}

// --- Link ---

void TqelBoschIPCamera::_DoConnect() {
    // The wait below lets messages run; a connect started inside it is the same connect.
    const std::shared_ptr<bool> busy = FConnectBusy;
    // The bool is owned through the local shared_ptr copy, so the guard can still reset it if the
    // camera is freed during the wait.
    qel::ReentryGuard guard(*busy);
    if (!guard.Entered()) {
        return;
    }
    const QString address = Settings()->IPAddress();
    // When the address has changed, the old link is closed first and the old client ID is dropped,
    // because it belonged to the previous camera.
    if (FRCPClientSocket->Connected() && FRCPClientSocket->ServerAddress() != address) {
        FRCPClientSocket->disconnect();
        FClientID = 0;
        QPointer<TqelBoschIPCamera> self(this);
        // The wait ends early when the socket reports Closed or when the camera has been
        // destroyed. It lasts at most kCloseWaitMS.
        qel::ProcessMessagesFor(kCloseWaitMS, [&] {
            return !self || FRCPClientSocket->SocketState() == qel::SocketState::Closed;
        });
        if (!self) {
            return;
        }
    }
    if (!FRCPClientSocket->Connected()) {
        FRCPClientSocket->setDisplayName(QStringLiteral("Bosch camera ") + address);
        FRCPClientSocket->connect(address, FRCPPort, FRetryTimeout);
    }
}

void TqelBoschIPCamera::_DoDisconnect() {
    FRCPClientSocket->disconnect();
}

void TqelBoschIPCamera::_DoReconnect() {
    // The stop goes out on the old link before it closes, so the camera does not keep moving while
    // the link is being reopened.
    SendZeroSpeed();
    // The stop must leave before the close cuts what is still buffered.
    if (QAbstractSocket* socket = FRCPClientSocket->GetSocket()) {
        socket->flush();
    }
    FRCPClientSocket->disconnect();
    _DoConnect();
    LogMessage(QStringLiteral("TCP/IP port closed and reopend ") + QString(32, QLatin1Char('!')));
    // This sends a second stop on the new link.
    SendZeroSpeed();
    ClearPositionAsked();
}

bool TqelBoschIPCamera::_DoGetConnected() {
    return FRCPClientSocket->Connected();
}

void TqelBoschIPCamera::LinkConnected() {
    LogMessage(QStringLiteral("Camera connected"));
    SendRegistration();
    SetComState(comConnected);
}

void TqelBoschIPCamera::SendRegistration() {
    // The old ID is cleared so that commands sent before the camera answers carry 0. ProcessFrame
    // sets the new ID when the registration reply arrives.
    FClientID = 0;
    QString user = Settings()->RTSPUsername();
    if (user.isEmpty()) {
        user = QStringLiteral("live");
    }
    const QString password = Settings()->RTSPPassword();
    // One low byte per character, as the camera has always been sent it.
    QByteArray passwordBytes(password.size(), '\0');
    for (qsizetype i = 0; i < password.size(); ++i) {
        // Only the low byte of each character is kept. For example, U+00E9 becomes 0xE9 and U+20AC
        // becomes 0xAC.
        passwordBytes[i] = static_cast<char>(password[i].unicode() & 0xFF);
    }
    // When the user name and password together are too long, no frame is sent and the error is
    // reported. The link stays connected without a client ID.
    if (!qel::BuildRcpRegistration(FFrame, qel::ToWindows1252(user), passwordBytes)) {
        ErrorMessage(QStringLiteral("RTSP user name and password are too long for the camera's "
                                    "registration (at most %1 bytes together)")
                         .arg(qel::kRcpMaxCredentialBytes));
        return;
    }
    SendFrame();
}

void TqelBoschIPCamera::SendFrame() {
    // The frame is serialised into the reused byte buffer, so no new buffer is allocated for each
    // command.
    FFrame.WriteTo(FSendBytes);
    // Dropped while the link is down.
    FRCPClientSocket->sendToServer(FSendBytes);
}

void TqelBoschIPCamera::SendZeroSpeed() {
    qel::BuildRcpSpeed(FFrame, static_cast<uint16_t>(FClientID.load()), 0, 0, 0);
    SendFrame();
}

// --- Commands ---

void TqelBoschIPCamera::_DoAUXCommand(uint8_t aFunction, int32_t aNumber) {
    qel::BuildRcpAuxCommand(FFrame, static_cast<uint16_t>(FClientID.load()), aFunction, aNumber);
    SendFrame();
}

void TqelBoschIPCamera::_DoReboot() {
    qel::BuildRcpReboot(FFrame, static_cast<uint16_t>(FClientID.load()));
    SendFrame();
}

void TqelBoschIPCamera::_DoFindHomePosition() {
    _DoAUXCommand(kBoschAuxSet, kBoschAuxHome);
}

void TqelBoschIPCamera::_DoPropSpeedOn() {
    _DoAUXCommand(kBoschAuxOn, kBoschAuxPropSpeed);
    // Turning proportional speed on makes SpeedStep divide by the zoom factor again.
    FUseMaxDomeSpeed = false;
}

void TqelBoschIPCamera::_DoPropSpeedOff() {
    _DoAUXCommand(kBoschAuxOff, kBoschAuxPropSpeed);
    // With the flag set, SpeedStep passes the degrees per second straight through, apart from
    // rounding and clamping.
    FUseMaxDomeSpeed = true;
}

void TqelBoschIPCamera::_DoPropSpeedStatus() {
    qel::BuildRcpSpeedModeQuery(FFrame, static_cast<uint16_t>(FClientID.load()));
    SendFrame();
}

void TqelBoschIPCamera::_DoSetPosition(const TqelPTZRad& aPTZ) {
    if (!_DoGetConnected()) {
        return;
    }
    const TqelCameraSettings& settings = *Settings();
    // The offset is removed and the result is wrapped into one turn. Then pan is mirrored as 2 pi
    // minus pan, because the camera counts in the other direction. For example, pan 0 with offset
    // 0 gives 360 degrees, which is 36000 hundredths.
    const double pan = BoschIntoFullTurn(aPTZ.Pan - BoschRadians(settings.PanOffset()));
    double tilt = aPTZ.Tilt - BoschRadians(settings.TiltOffset());
    if (!settings.InversePicture()) {
        // Without an inverse picture, tilt is taken from pi. For example, a tilt of pi/4 is sent
        // as 135 degrees, which is 13500.
        tilt = std::numbers::pi - tilt;
    }
    // Zoom is sent in hundredths of the program's zoom value. For example, zoom 3.5 is sent as
    // 350.
    qel::BuildRcpAbsolutePosition(FFrame, static_cast<uint16_t>(FClientID.load()),
                                  BoschHundredths((kBoschTwoPi - pan) * kBoschDegPerRad),
                                  BoschHundredths(tilt * kBoschDegPerRad),
                                  BoschHundredths(aPTZ.Zoom));
    SendFrame();
}

void TqelBoschIPCamera::_DoGetPosition() {
    if (!_DoGetConnected()) {
        return;
    }
    qel::BuildRcpPositionQuery(FFrame, static_cast<uint16_t>(FClientID.load()));
    SendFrame();
}

int32_t TqelBoschIPCamera::SpeedStep(double aDegreesPerSecond, int32_t aZoomTimes10,
                                     bool aUseMaxDomeSpeed) {
    long double speed = aDegreesPerSecond;
    // At zoom 0, or when proportional speed is off, the speed is not divided. For example, 200
    // degrees per second clamps to 127 and -30 stays at -30.
    if (!aUseMaxDomeSpeed && aZoomTimes10 != 0) {
        const long double z = aZoomTimes10;
        // The far curve applies from zoom value 3465 upwards, which is zoom 346.5. Below that the
        // near curve applies.
        const long double divisor =
            aZoomTimes10 >= kBoschFarZoomFrom
                ? (powl(z, kBoschFarSpeedExponent) * 336589.0L + 2.0L) / 1000.0L
                : powl(z, kBoschNearSpeedExponent) * 42.131L;
        speed /= divisor;
    }
    const int32_t step = qel::RoundToInt32Saturated(static_cast<double>(speed));
    return std::clamp(step, -kBoschMaxStep, kBoschMaxStep);
}

int32_t TqelBoschIPCamera::ZoomStep(double aZoomSpeed, double aCurrentZoom, int32_t aMaxZoomSpeed) {
    double speed = aZoomSpeed;
    // Below zoom 10 the speed is not divided. For example, a zoom speed of 30 at zoom 50 is
    // divided by 5, giving 6, which is then clamped to MaxZoomSpeed.
    if (aCurrentZoom >= 10) {
        const double divisor = aCurrentZoom < 20    ? 2
                               : aCurrentZoom < 100 ? 5
                               : aCurrentZoom < 200 ? 10
                               : aCurrentZoom < 350 ? 25
                               : aCurrentZoom < 600 ? 50
                                                    : 100;
        speed /= divisor;
    }
    // NaN and magnitudes below 1 return 0. This keeps rounding from turning a speed such as 0.8
    // into a crawl of 1.
    if (std::isnan(speed) || std::fabs(speed) < 1) {
        return 0;
    }
    // A negative MaxZoomSpeed is treated as 0, so the clamp never receives a lower bound above its
    // upper bound.
    const double limit = std::max(aMaxZoomSpeed, 0);
    return qel::RoundToInt32Saturated(std::clamp(speed, -limit, limit));
}

void TqelBoschIPCamera::_DoSetSpeed(const TqelPTZRad& aSpeed) {
    const TqelCameraSettings& settings = *Settings();
    const double zoom = CurrentZoom();
    // The zoom used is the last one reported, times ten. For example, zoom 34.65 gives 347, which
    // is below kBoschFarZoomFrom.
    const int32_t zoomTimes10 = qel::RoundToInt32Saturated(zoom * 10);
    int32_t pan = SpeedStep(aSpeed.Pan * kBoschDegPerRad, zoomTimes10, FUseMaxDomeSpeed);
    if (settings.InversePicture()) {
        // Only pan is mirrored for an inverse picture. Tilt keeps its sign.
        pan = -pan;
    }
    const int32_t tilt = SpeedStep(aSpeed.Tilt * kBoschDegPerRad, zoomTimes10, FUseMaxDomeSpeed);
    const int32_t zoomStep = ZoomStep(aSpeed.Zoom, zoom, settings.MaxZoomSpeed());
    qel::BuildRcpSpeed(FFrame, static_cast<uint16_t>(FClientID.load()), pan, tilt, zoomStep);
    SendFrame();
}

void TqelBoschIPCamera::_DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                                        double aZoomSpeedPerc) {
    // The percentages are scaled to the camera's ranges of 127 for pan and tilt and 7 for zoom.
    // For example, 1.0 gives 127, 127 and 7. They are not clamped here.
    qel::BuildRcpSpeed(FFrame, static_cast<uint16_t>(FClientID.load()),
                       qel::RoundToInt32Saturated(aPanSpeedPerc * 127),
                       qel::RoundToInt32Saturated(aTiltSpeedPerc * 127),
                       qel::RoundToInt32Saturated(aZoomSpeedPerc * 7));
    SendFrame();
}

double TqelBoschIPCamera::_DoZoomForAngle(double aViewAngle) {
    // View angles below 4 degrees are treated as 4 degrees. This caps the zoom that any narrow
    // angle can ask for.
    const long double degrees = std::max<long double>(aViewAngle * kBoschDegPerRad, 4.0L);
    return static_cast<double>(powl(degrees, kBoschZoomExponent) * 1436.5L / 10.0L);
}

// --- Clock ---

void TqelBoschIPCamera::_DoSetTime() {
    // Called from a pool task, the wait and the build run on that task's thread right away.
    if (QThread::currentThread() != thread()) {
        BuildAndQueueTime();
        return;
    }
    // A clock setting still under way makes a second one needless.
    if (FStopping || !FTimeTask.isFinished()) {
        return;
    }
    // Exceptions from the task are reported on the main thread, because ErrorMessage and the link
    // belong to that thread.
    FTimeTask = QtConcurrent::run(&qel::CameraIoPool(), [this] {
        try {
            BuildAndQueueTime();
        } catch (const std::exception& e) {
            qel::QueueCall(this, [this, text = qel::DescribeException(e)] { ErrorMessage(text); });
        }
    });
}

void TqelBoschIPCamera::BuildAndQueueTime() {
    TDateTime now = Now();
    // The loop waits until the millisecond within the second is below kBoschTimeStartMS. For
    // example, at .995 it waits about 15 sleeps, and at .004 it sends right away. After 1100 steps
    // it sends anyway.
    for (int step = 0; step < kBoschTimeWaitSteps && !FStopping &&
                       MilliSecondOfTheDay(now) % 1000 >= kBoschTimeStartMS;
         ++step) {
        QThread::msleep(1);
        now = Now();
    }
    if (FStopping) {
        return;
    }
    // A local frame is used, because FFrame belongs to the main thread. Only the atomic FClientID
    // is read from here.
    qel::RcpFrame frame;
    qel::BuildRcpTimeSet(frame, static_cast<uint16_t>(FClientID.load()), now);
    // The link belongs to the main thread.
    qel::QueueCall(this, [this, bytes = frame.Bytes()] { FRCPClientSocket->sendToServer(bytes); });
}

// --- Received frames ---

void TqelBoschIPCamera::ProcessFrame(TlpmPort*, const char* aFrame, int32_t aSize) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(aFrame);
    switch (FReceived.Read(aFrame, aSize)) {
        case qel::RcpReadResult::Ok:
            break;
        // A size mismatch is dropped without a log entry. The other read failures are logged
        // below.
        case qel::RcpReadResult::SizeMismatch:
            return;
        case qel::RcpReadResult::FrameTooShort:
        case qel::RcpReadResult::PayloadTooLong:
        case qel::RcpReadResult::PayloadBeyondFrame:
            LogMessage(
                QStringLiteral("RCP+ frame dropped: payload length %1 in a frame of %2 "
                               "bytes (at most %3 payload bytes)")
                    .arg(aSize >= qel::RcpFrame::kHeadersSize ? (bytes[18] << 8 | bytes[19]) : 0)
                    .arg(aSize)
                    .arg(qel::RcpFrame::kPayloadCapacity));
            return;
    }
    if (FReceived.Action() == qel::RcpFrame::kActionError) {
        // An error frame with an empty payload is reported with code 0.
        const uint8_t code = FReceived.PayloadLength() > 0 ? FReceived.Payload()[0] : 0;
        ErrorMessage(QString(qel::RcpErrorText(code)));
        return;
    }
    switch (FReceived.TagKind()) {
        case qel::RcpTagKind::ClientRegistration:
            FClientID = FReceived.ClientID();
            LogMessage(QStringLiteral("RCPClientRegistration.ClientID: ") +
                       QString::number(FClientID.load()));
            // The follow-up runs after the ID is stored, so that what it sends already carries the
            // new ID.
            DoRegistrationFollowUp();
            break;
        case qel::RcpTagKind::Bicom:
            ProcessBicomReply();
            break;
        default:
            break;
    }
}

void TqelBoschIPCamera::ProcessBicomReply() {
    const int32_t length = FReceived.PayloadLength();
    const uint8_t* payload = FReceived.Payload();
    if (length < 5) {
        return;
    }
    // The reply code is read big-endian from payload bytes 3 and 4. The words that follow are read
    // the same way at even offsets.
    const auto code = static_cast<uint16_t>(payload[3] << 8 | payload[4]);
    const auto word = [payload](int anOffset) {
        return static_cast<uint16_t>(payload[anOffset] << 8 | payload[anOffset + 1]);
    };
    if (code == qel::kBicomPosition) {
        // Shorter replies would be read from the cleared area as pan 2 pi.
        if (length < 12) {
            return;
        }
        const ReplySettings& settings = CurrentReplySettings();
        TqelPTZRad position;
        // The same mirroring as in _DoSetPosition is used in reverse. For example, word 9000 with
        // no offset gives 2 pi minus pi/2, which is 3 pi/2.
        position.Pan =
            BoschIntoFullTurn(kBoschTwoPi - word(6) * kBoschRadPerHundredth + settings.PanOffset);
        double tilt = word(8) * kBoschRadPerHundredth;
        if (!settings.InversePicture) {
            tilt = std::numbers::pi - tilt;
        }
        position.Tilt = tilt + settings.TiltOffset;
        // While zooming by hand, 0 is reported instead of the camera's zoom.
        position.Zoom = ManualZooming() ? 0 : word(10) / 100.0;
        DoPositionReceived(position);
    } else if (code == qel::kBicomSpeedMode && length == 8) {
        // The speed mode byte equal to 1 means proportional speed is on, matching the flag that
        // _DoPropSpeedOn clears.
        FUseMaxDomeSpeed = payload[7] != 1;
    }
}

const TqelBoschIPCamera::ReplySettings& TqelBoschIPCamera::CurrentReplySettings() {
    const TqelCameraSettings* source = Settings();
    // The stamp is read before the values: a change in between is read again at the next reply.
    const uint64_t stamp = source->ChangeStamp();
    // The cached values are refreshed when either the settings object or its change stamp differs.
    // This avoids converting degrees to radians on every reply.
    if (FReplySettings.Source != source || FReplySettings.ChangeStamp != stamp) {
        FReplySettings.Source = source;
        FReplySettings.ChangeStamp = stamp;
        FReplySettings.PanOffset = BoschRadians(source->PanOffset());
        FReplySettings.TiltOffset = BoschRadians(source->TiltOffset());
        FReplySettings.InversePicture = source->InversePicture();
    }
    return FReplySettings;
}

// --- Stream address ---

QString TqelBoschIPCamera::_DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) {
    const TqelCameraSettings& settings = *Settings();
    // GameOn recordings use the server's HLS spool instead of the camera's RTSP stream.
    if (settings.RecordingType() == QStringLiteral("GameOn")) {
        return ServerConfig()->GameonHost() + QStringLiteral("/spool/live_hls/") +
               settings.GameOnID() + QStringLiteral(".m3u8");
    }
    QString address = QStringLiteral("rtsp://");
    const QString user = settings.RTSPUsername();
    const QString password = settings.RTSPPassword();
    if (!user.isEmpty()) {
        address += user;
        if (!password.isEmpty()) {
            address += QLatin1Char(':') + password;
        }
        address += QLatin1Char('@');
    }
    address += settings.IPAddress();
    bool hasParameter = false;
    const auto nextParameter = [&] {
        address += hasParameter ? QStringLiteral("&") : QStringLiteral("/?");
        hasParameter = true;
    };
    const int32_t stream = aStreamIndex == -1 ? settings.StreamIndex() : aStreamIndex;
    if (stream >= 2) {
        nextParameter();
        address += QStringLiteral("inst=") + QString::number(stream);
    }
    const int32_t line = aLineIndex == -1 ? settings.LineIndex() : aLineIndex;
    if (line >= 2) {
        nextParameter();
        address += QStringLiteral("line=") + QString::number(line);
    }
    if (settings.EnableAudio()) {
        nextParameter();
        address += QStringLiteral("enableaudio=1&audio_line=1");
    }
    return address;
}

namespace qel {

void RegisterBoschIPCamera(DomeCameraFactory& aFactory) {
    aFactory.Register(ctBoschIP, [](QObject* anOwner, int32_t aCamFollowIndex) {
        return new TqelBoschIPCamera(anOwner, aCamFollowIndex);
    });
}

}  // namespace qel
