/*
 * Implements the driver-independent side of a PTZ camera controller: it copies and places the
 * settings, keeps the link state and log text for the owner's callback, and polls the camera on a
 * timer whose interval grows with unanswered requests. It also offers a blocking position query,
 * switches the tracking mode as the follow list changes, and runs the clock, speed-mode and daily
 * home-search steps after registration. The driver's answers come back through DoPositionReceived,
 * which clears the unanswered count and runs a following step while following. Shutdown drops
 * FCallback, so every report checks it first. Shutdown and the destructor wait for the clock task.
 */
#include "cameras/dome/dome_camera.h"

#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>
#include <numbers>

#include "foundation/settings/camera_settings.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/io_pools.h"
#include "foundation/system/registry_helper.h"
#include "measurement/control/follow_antennas.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"

namespace {

// Polling interval that SetTrackMode chooses when the follow list is empty.
constexpr int kDomeNoFollowListIntervalMS = 1000;
// Upper bound, in ms, of GetCurrentPosition's wait for an answer.
constexpr int kDomeAnswerWaitMS = 1000;
// From this many unanswered requests on the polling slows down, up to kDomeMaxBackOff times.
constexpr int32_t kDomeBackOffFrom = 6;
// With a 100 ms position interval and 8 unanswered requests the next poll comes after 800 ms; from
// 10 on it stays at 1000 ms, and at 5 or fewer it stays at 100 ms.
constexpr int32_t kDomeMaxBackOff = 10;
// Above these counts each poll first stops the camera, or reconnects it.
constexpr int32_t kDomeStopAbove = 5;
// The comparisons are strict: 6 to 10 unanswered polls stop the camera, 11 or more reconnect it.
// Only TrackCamOnSpeed applies them, so only while following.
constexpr int32_t kDomeReconnectAbove = 10;

// Runs in the constructor's initializer list before FFollowAntennas is built, because declaration
// order puts FCallback first and FFollowAntennas then asks it for the antenna list.
IqelDomeCameraCallback* DomeCallbackOf(QObject* anOwner) {
    auto* callback = dynamic_cast<IqelDomeCameraCallback*>(anOwner);
    qel::Assert(callback != nullptr,
                QStringLiteral("A TqelDomeCamera can only be created by an owner that implements "
                               "IqelDomeCameraCallback."));
    return callback;
}

int32_t DomeDegrees(double aRadians) {
    // Used only for log text; for example, pi/2 rad gives 90.
    return qel::RoundToInt32Saturated(aRadians * 180.0 / std::numbers::pi);
}

}  // namespace

TqelDomeCamera::TqelDomeCamera(QObject* anOwner, int32_t aCamFollowIndex)
    : QObject(anOwner),
      FSettings(std::make_unique<TqelCameraSettings>(ServerConfig())),
      FCallback(DomeCallbackOf(anOwner)),
      FFollowAntennas(
          std::make_unique<TqelFollowAntennas>(FCallback->GetAntennaList(), aCamFollowIndex)) {
    // The two single-shot timers are armed when needed. The control timer repeats, but its handler
    // stops it and starts it again.
    tmrSyncTime.setSingleShot(true);
    connect(&tmrSyncTime, &QTimer::timeout, this, &TqelDomeCamera::tmrSyncTimeTimer);
    tmrInitialPosition.setSingleShot(true);
    tmrInitialPosition.setInterval(kInitialPositionDelayMS);
    connect(&tmrInitialPosition, &QTimer::timeout, this, &TqelDomeCamera::tmrInitialPositionTimer);
    // Only sets the interval from the default settings; UpdateControlTimer starts the timer once
    // the camera is in use and is a PTZ camera.
    SetControlInterval(FSettings->PositionInterval());
    connect(&tmrCamaraControl, &QTimer::timeout, this, &TqelDomeCamera::tmrCamaraControlTimer);
}

TqelDomeCamera::~TqelDomeCamera() {
    // The owner's Shutdown has normally done this; a clock task must not outlive the camera.
    FCallback = nullptr;
    // The pool task captures this, so the object must not go away while that task runs.
    FClockTask.waitForFinished();
}

void TqelDomeCamera::Shutdown() {
    // FShutDown also keeps UpdateControlTimer, ArmClockAtNextSecond, tmrSyncTimeTimer and
    // FindHomePosition from arming anything afterwards.
    if (FShutDown) {
        return;
    }
    FShutDown = true;
    // Cleared before StopPTZ, so log lines produced while stopping no longer reach the owner.
    FCallback = nullptr;
    StopPTZ();
    tmrSyncTime.stop();
    tmrCamaraControl.stop();
    tmrInitialPosition.stop();
    FClockTask.waitForFinished();
}

// --- Settings and placement ---

void TqelDomeCamera::InitializeCam(int32_t aCameraIndex) {
    // Reset so that the next answer logs the first-data message again.
    FHasReceivedData = false;
    FCameraIndex = aCameraIndex;
    FSettings->Assign(*ServerConfig()->GetCamera(aCameraIndex));
    FFollowAntennas->setFollowOnlyOneAntenna(FSettings->FollowOnlyOneTP());
    // The polling follows the copy just taken: from the one replaced, a camera made PTZ while
    // in use would not poll, and a new interval would wait for the next initialisation.
    SetControlInterval(FSettings->PositionInterval());
    UpdateControlTimer();
    // Must follow Assign, which brings back the untransposed position and pan offset that
    // PlaceInPitch overwrites.
    PlaceInPitch();
    // The clock is armed here only on the first initialisation; later settings come through
    // DoRegistrationFollowUp.
    if (!FInitialized) {
        FInitialized = true;
        if (FSettings->CalibrateTime()) {
            ArmClockAtNextSecond();
        }
    }
}

void TqelDomeCamera::SetField(TqelFieldSettings* aValue) {
    FField = aValue;
    PlaceInPitch();
}

void TqelDomeCamera::PlaceInPitch() {
    TqelServerConfig* config = ServerConfig();
    // Leaves the settings as Assign made them when there is no field, no config or an index out of
    // range.
    if (!FField || !config || FCameraIndex < 0 || FCameraIndex >= config->CamCount()) {
        return;
    }
    const auto camera = config->GetCamera(FCameraIndex);
    RqelPositionRec position = RqelPositionRec::Create();
    position.XinMM = camera->PosXinMM();
    position.YinMM = camera->PosYinMM();
    position = FField->TransposePos(position);
    FSettings->setPosXinMM(position.XinMM);
    FSettings->setPosYinMM(position.YinMM);
    // Degrees: the field rotation converted from radians plus the camera's own offset. A rotation
    // of pi/2 and an offset of 10 give 100.
    FSettings->setPanOffset(FField->TransposeRotation() * 180.0 / std::numbers::pi +
                            camera->PanOffset());
}

// --- Connection and reporting ---

void TqelDomeCamera::SetInUse(bool aValue) {
    // Only a change connects or disconnects. Every call updates the timer.
    if (aValue != FInUse) {
        FInUse = aValue;
        if (aValue) {
            LogMessage(QStringLiteral("Camera in use"));
            Connect();
        } else {
            LogMessage(QStringLiteral("Camera NOT in use"));
            Disconnect();
        }
    }
    UpdateControlTimer();
}

void TqelDomeCamera::Connect() {
    FHasReceivedData = false;
    FLastError.clear();
    FLastMessage.clear();
    FCamPTZCur.Clear();
    FTPPTZLast.Clear();
    FCamSpeedLast.Clear();
    FTPPosLast.Clear();
    FFollowAntennas->Clear();
    LogMessage(QStringLiteral("TqelDomeCamera.Connect"));
    // Reported before the driver connects, so that the driver's later state is a change that
    // SetComState passes on.
    SetComState(comNotconnected);
    _DoConnect();
}

void TqelDomeCamera::Disconnect() {
    SetComState(comNotconnected);
    _DoDisconnect();
}

void TqelDomeCamera::SetComState(TqelCamConnection aValue) {
    // Repeated states are not passed on to the owner.
    if (aValue == FComState) {
        return;
    }
    FComState = aValue;
    if (FCallback) {
        FCallback->SetComState(aValue);
    }
}

void TqelDomeCamera::LogMessage(const QString& aText) {
    FLastMessage = aText;
    if (FCallback) {
        FCallback->LogMessage(aText);
    }
}

void TqelDomeCamera::ErrorMessage(const QString& aText) {
    FLastError = aText;
    LogMessage(QStringLiteral("Error - ") + aText);
}

// --- Polling ---

void TqelDomeCamera::SetControlInterval(int64_t anInterval) {
    // A QTimer with interval 0 fires on every pass of the event loop, so the timer is stopped
    // instead.
    if (anInterval <= 0) {
        tmrCamaraControl.stop();
        tmrCamaraControl.setInterval(0);
        return;
    }
    // QTimer takes an int, so larger intervals are capped.
    tmrCamaraControl.setInterval(qel::SaturatedInt32(anInterval));
}

void TqelDomeCamera::UpdateControlTimer() {
    const bool run =
        !FShutDown && FInUse && FSettings->PTZCamera() && tmrCamaraControl.interval() > 0;
    if (!run) {
        tmrCamaraControl.stop();
    } else if (!tmrCamaraControl.isActive()) {
        tmrCamaraControl.start();
    }
}

void TqelDomeCamera::tmrCamaraControlTimer() {
    // The guard restarts the timer after a return or an exception, with the backed-off interval.
    // The next poll is therefore timed from the end of this one.
    tmrCamaraControl.stop();
    int64_t interval = FSettings->PositionInterval();
    if (FPositionAsked >= kDomeBackOffFrom) {
        interval *= std::min(FPositionAsked, kDomeMaxBackOff);
    }
    const auto restart = qScopeGuard([this, interval] {
        SetControlInterval(interval);
        UpdateControlTimer();
    });
    // Driver exceptions become LastError and a log line, so polling goes on.
    try {
        // Only the following branch counts unanswered polls and so backs off. A non-following PTZ
        // camera is polled at the plain interval.
        if (Following()) {
            TrackCamOnSpeed();
        } else if (FSettings->PTZCamera()) {
            _DoPollPosition();
        }
    } catch (const std::exception& e) {
        ErrorMessage(qel::DescribeException(e));
    }
}

void TqelDomeCamera::TrackCamOnSpeed() {
    // FPositionAsked counts polls since the last answer; DoPositionReceived resets it to 0.
    if (FPositionAsked > 0) {
        LogMessage(QStringLiteral(
                       "TqelDomeCamera.TrackCamOnSpeed: Didn't get an answer from camera within "
                       "interval: ") +
                   QString::number(FPositionAsked));
        if (FPositionAsked > kDomeReconnectAbove) {
            _DoReconnect();
        } else if (FPositionAsked > kDomeStopAbove) {
            StopPTZ();
        }
    }
    _DoPollPosition();
    // Saturating increment, so a long-silent camera cannot overflow the count.
    if (FPositionAsked < std::numeric_limits<int32_t>::max()) {
        ++FPositionAsked;
    }
}

void TqelDomeCamera::DoPositionReceived(const TqelPTZRad& aPTZ) {
    if (!FCallback) {
        return;
    }
    // The +1 turns an LPM time of 0 into a nonzero stamp, because a stamp of 0 means there is no
    // earlier answer to measure speed from.
    const int32_t now = qel::SaturatedInt32(int64_t{FCallback->GetCurrentLPMTime()} + 1);
    if (FCamPTZCur.TimeStampInMS != 0) {
        const int64_t dt = int64_t{now} - FCamPTZCur.TimeStampInMS;
        // Example: a pan change of 0.1 rad over 200 ms gives 0.5 rad/s, logged as 29 next to the
        // last asked pan speed. The sign is flipped for an inverted picture.
        if (dt > 1) {
            double realSpeed = (aPTZ.Pan - FCamPTZCur.Pan) / (static_cast<double>(dt) / 1000.0);
            if (FSettings->InversePicture()) {
                realSpeed = -realSpeed;
            }
            FCallback->LogMessage(
                QStringLiteral("Asked PAN Speed: %1 - Cam Realspeed: %2 - Diff: %3 - #Follow: %4")
                    .arg(DomeDegrees(FCamSpeedLast.Pan))
                    .arg(DomeDegrees(realSpeed))
                    .arg(DomeDegrees(realSpeed - FCamSpeedLast.Pan))
                    .arg(FFollowAntennas->Count()));
        }
    }
    FCamPTZCur = aPTZ;
    FCamPTZCur.TimeStampInMS = now;
    if (!FHasReceivedData) {
        FHasReceivedData = true;
        LogMessage(QStringLiteral("Camera: First position data received"));
    }
    // Any answer ends the back-off and wakes a waiting GetCurrentPosition.
    FPositionAsked = 0;
    if (FPositionAnswered) {
        *FPositionAnswered = true;
    }
    // Following steps run on answers, not on timer ticks, so they follow the camera's answer rate.
    if (!Following()) {
        return;
    }
    RunFollowingStep();
}

TqelPTZRad TqelDomeCamera::GetCurrentPosition() {
    // A nested call from inside the wait's message processing returns a cleared record instead of
    // replacing the outer wait's flag.
    if (FPositionAnswered) {
        return {};
    }
    bool answered = false;
    // Points at a local, so it is reset on every exit path while the object still exists.
    FPositionAnswered = &answered;
    // Shows whether message processing deleted the camera during the wait.
    QPointer<TqelDomeCamera> self(this);
    QMetaObject::Connection ownerGone;
    if (parent()) {
        // A direct connection runs OwnerDestroyedInWait inside the owner's destruction, before the
        // owner's QObject destructor deletes its children.
        ownerGone = connect(parent(), &QObject::destroyed, this,
                            &TqelDomeCamera::OwnerDestroyedInWait, Qt::DirectConnection);
    }
    try {
        _DoGetPosition();
        qel::ProcessMessagesFor(kDomeAnswerWaitMS,
                                [&] { return answered || self.isNull() || FFreeAfterWait; });
    } catch (...) {
        if (self) {
            FPositionAnswered = nullptr;
            disconnect(ownerGone);
        }
        throw;
    }
    // Freed inside the wait by someone who did not wait for it: touch nothing.
    if (!self) {
        return {};
    }
    FPositionAnswered = nullptr;
    disconnect(ownerGone);
    // deleteLater, because this call's own frame still uses the object.
    if (FFreeAfterWait) {
        deleteLater();
        return {};
    }
    return answered ? FCamPTZCur : TqelPTZRad{};
}

void TqelDomeCamera::OwnerDestroyedInWait() {
    // The owner's destructor is past its own part: its callback is gone.
    Shutdown();
    // Leaving the parent keeps the owner from deleting the camera while GetCurrentPosition is
    // still on the stack.
    setParent(nullptr);
    FFreeAfterWait = true;
}

void TqelDomeCamera::StopPTZ() {
    _DoSetSpeed(TqelPTZRad{});
}

void TqelDomeCamera::AUXCommand(int32_t aFunction, int32_t aNumber) {
    // The cast keeps the low 8 bits; for example, 257 becomes 1.
    _DoAUXCommand(static_cast<uint8_t>(aFunction), aNumber);
}

// --- Tracking mode and follow list ---

void TqelDomeCamera::SetTrackMode(TqelTrackingMode aValue) {
    if (aValue == FTrackMode) {
        return;
    }
    FTrackMode = aValue;
    if (FCallback) {
        FCallback->SetTrackMode(aValue);
    }
    // Marks every followed transponder as followed by this camera again.
    TqelArrayOfWord ids;
    FFollowAntennas->GetFollowingAntennaIDs(ids);
    FFollowAntennas->SetFollowingAntennaIDs(ids);
    // An empty follow list slows polling to once a second.
    SetControlInterval(ids.isEmpty() ? kDomeNoFollowListIntervalMS : FSettings->PositionInterval());
}

void TqelDomeCamera::FollowListChanged() {
    // In auto mode follow-list changes leave the mode as it is.
    if (FTrackMode == trkAuto) {
        return;
    }
    SetTrackMode(FFollowAntennas->Count() > 0 ? trkTransponder : trkJoystick);
}

void TqelDomeCamera::FollowAntennaAdd(uint16_t anAntennaID) {
    FFollowAntennas->Add(anAntennaID);
    FollowListChanged();
}

void TqelDomeCamera::FollowAntennaDelete(uint16_t anAntennaID) {
    FFollowAntennas->DeleteByAntenna(anAntennaID);
    FollowListChanged();
}

void TqelDomeCamera::FollowAntennasClear() {
    FFollowAntennas->Clear();
    FollowListChanged();
}

void TqelDomeCamera::SetFollowAntennasIDs(const TqelArrayOfWord& anAntennaIDs) {
    FFollowAntennas->SetFollowingAntennaIDs(anAntennaIDs);
    FollowListChanged();
}

int32_t TqelDomeCamera::GetFollowingAntennaIDs(TqelArrayOfWord& aAntennaIds) {
    return FFollowAntennas->GetFollowingAntennaIDs(aAntennaIds);
}

void TqelDomeCamera::SetAutoFollowLastStartCrossPos(int32_t aXinMM, int32_t aYinMM,
                                                    int32_t aZinMM) {
    FAutoFollowLastStartCrossPos.XinMM = aXinMM;
    FAutoFollowLastStartCrossPos.YinMM = aYinMM;
    FAutoFollowLastStartCrossPos.ZinMM = aZinMM;
    FAutoFollowLastStartCrossPos.Valid = true;
    // Valid and FAutoFollowPossible are raised together.
    FAutoFollowPossible = true;
}

// --- Registration follow-up, clock and home search ---

void TqelDomeCamera::DoRegistrationFollowUp() {
    if (FSettings->CalibrateTime()) {
        ArmClockAtNextSecond();
    }
    _DoPropSpeedStatus();
    // One registry section per camera, numbered from 1: camera index 0 uses DomeControl_Cam1.
    const QString section = QStringLiteral("DomeControl_Cam") + QString::number(FCameraIndex + 1);
    const QString key = QStringLiteral("LastHomingDate");
    // Today's whole day number: a rounded Now() would be tomorrow after noon.
    const auto today = static_cast<int32_t>(Date());
    TRegistryHelper registry;
    // Homing runs at most once per day. The day is written before the search starts.
    if (registry.ReadInteger(section, key, 0) < today && FSettings->DailyHomingAtFirstStart()) {
        registry.WriteInteger(section, key, today);
        FindHomePosition();
    }
}

void TqelDomeCamera::ArmClockAtNextSecond() {
    if (FShutDown) {
        return;
    }
    // Example: 12,345,250 ms into the day is 250 ms into the second, so the timer fires after 750
    // ms.
    tmrSyncTime.start(1000 - static_cast<int>(MilliSecondOfTheDay(Now()) % 1000));
}

void TqelDomeCamera::tmrSyncTimeTimer() {
    tmrSyncTime.stop();
    // A clock setting still under way makes a second one needless.
    if (FShutDown || !FClockTask.isFinished()) {
        return;
    }
    // The future is kept so that Shutdown and the destructor can wait for it.
    FClockTask = QtConcurrent::run(&qel::CameraIoPool(), [this] {
        try {
            _DoSetTime();
        } catch (const std::exception& e) {
            // Handed to the main thread because ErrorMessage touches members and the callback.
            qel::QueueCall(this, [this, text = qel::DescribeException(e)] { ErrorMessage(text); });
        }
    });
}

void TqelDomeCamera::FindHomePosition() {
    _DoFindHomePosition();
    // After Shutdown no move to a preset follows.
    if (!FShutDown) {
        tmrInitialPosition.start();
    }
}

void TqelDomeCamera::tmrInitialPositionTimer() {
    tmrInitialPosition.stop();
    // Fires kInitialPositionDelayMS after a home search and moves to preset 0, if there is one.
    if (FSettings->PresetCount() > 0) {
        SetPosition(FSettings->GetPreset(0)->PTZ());
    }
}
