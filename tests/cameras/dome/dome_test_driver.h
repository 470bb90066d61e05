#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>
#include <mutex>
#include <optional>
#include <vector>

#include "cameras/dome/dome_camera.h"
#include "platform/queued_call.h"

namespace qel::test {

// One _Do... call of the test driver, with the thread it ran on. PTZ holds the argument of
// _DoSetSpeed and _DoSetPosition, the three fractions of _DoPTZSpeedPerc (pan, tilt, zoom) and
// function and number of _DoAUXCommand (pan, tilt).
struct DomeDriverCall {
    QString Name;
    QThread* Thread = nullptr;
    TqelPTZRad PTZ;

    bool OnMainThread() const { return Thread == QCoreApplication::instance()->thread(); }
};

// A camera driver that speaks to no camera: it records every _Do... call and answers position
// requests only when told to, queued to the main thread as a real driver's answer arrives. The
// base's driver-side operations and its timers are open, so that a test can act as the driver's
// link and run a timer's tick without waiting for it.
//
// Threads: the calls are recorded under FLock (_DoSetTime runs in a pool task); everything else
// belongs to the main thread.
class DomeTestDriver : public TqelDomeCamera {
public:
    using TqelDomeCamera::TqelDomeCamera;

    // _DoGetPosition answers with aPTZ from now on.
    void AnswerWith(const TqelPTZRad& aPTZ) { FAnswer = aPTZ; }
    void AnswerNever() { FAnswer.reset(); }
    // An answer of the camera, delivered at once.
    void Answer(const TqelPTZRad& aPTZ) { DoPositionReceived(aPTZ); }

    std::vector<DomeDriverCall> Calls() const {
        std::lock_guard lock(FLock);
        return FCalls;
    }
    QStringList CallNames() const {
        QStringList names;
        for (const DomeDriverCall& call : Calls()) {
            names << call.Name;
        }
        return names;
    }
    int CallCount(const QString& aName) const { return CallNames().count(aName); }
    void ClearCalls() {
        std::lock_guard lock(FLock);
        FCalls.clear();
    }

    // What _DoGetConnected answers.
    bool LinkUp = false;
    // Off: calls are not recorded (a benchmark's steps must not allocate). Set before the camera
    // can run a clock task, which reads it.
    bool Recording = true;
    // What _DoZoomForAngle answers.
    double ZoomForAngle = 0;
    // The view angle _DoZoomForAngle was last asked for.
    double LastViewAngle = 0;

    using TqelDomeCamera::ControlTimer;
    using TqelDomeCamera::DoRegistrationFollowUp;
    using TqelDomeCamera::ErrorMessage;
    using TqelDomeCamera::InitialPositionTimer;
    using TqelDomeCamera::LogMessage;
    using TqelDomeCamera::RunFollowingStep;
    using TqelDomeCamera::SetComState;
    using TqelDomeCamera::SyncTimeTimer;
    using TqelDomeCamera::tmrCamaraControlTimer;
    using TqelDomeCamera::tmrInitialPositionTimer;
    using TqelDomeCamera::tmrSyncTimeTimer;

protected:
    QString _DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) override {
        Record(QStringLiteral("_DoRTSPString"));
        return QStringLiteral("rtsp://test/%1/%2").arg(aStreamIndex).arg(aLineIndex);
    }
    void _DoConnect() override { Record(QStringLiteral("_DoConnect")); }
    void _DoDisconnect() override { Record(QStringLiteral("_DoDisconnect")); }
    void _DoReconnect() override { Record(QStringLiteral("_DoReconnect")); }
    bool _DoGetConnected() override {
        Record(QStringLiteral("_DoGetConnected"));
        return LinkUp;
    }
    void _DoAUXCommand(uint8_t aFunction, int32_t aNumber) override {
        Record(QStringLiteral("_DoAUXCommand"), {0, double(aFunction), double(aNumber), 0});
    }
    void _DoReboot() override { Record(QStringLiteral("_DoReboot")); }
    void _DoFindHomePosition() override { Record(QStringLiteral("_DoFindHomePosition")); }
    void _DoPropSpeedOn() override { Record(QStringLiteral("_DoPropSpeedOn")); }
    void _DoPropSpeedOff() override { Record(QStringLiteral("_DoPropSpeedOff")); }
    void _DoPropSpeedStatus() override { Record(QStringLiteral("_DoPropSpeedStatus")); }
    void _DoSetPosition(const TqelPTZRad& aPTZ) override {
        Record(QStringLiteral("_DoSetPosition"), aPTZ);
    }
    void _DoGetPosition() override {
        Record(QStringLiteral("_DoGetPosition"));
        if (FAnswer) {
            qel::QueueCall(this, [this, answer = *FAnswer] { DoPositionReceived(answer); });
        }
    }
    void _DoSetSpeed(const TqelPTZRad& aSpeed) override {
        Record(QStringLiteral("_DoSetSpeed"), aSpeed);
    }
    void _DoPTZSpeedPerc(double aPan, double aTilt, double aZoom) override {
        Record(QStringLiteral("_DoPTZSpeedPerc"), {0, aPan, aTilt, aZoom});
    }
    void _DoSetTime() override { Record(QStringLiteral("_DoSetTime")); }
    double _DoZoomForAngle(double aViewAngle) override {
        Record(QStringLiteral("_DoZoomForAngle"));
        LastViewAngle = aViewAngle;
        return ZoomForAngle;
    }

private:
    void Record(const QString& aName, const TqelPTZRad& aPTZ = {}) {
        if (!Recording) {
            return;
        }
        std::lock_guard lock(FLock);
        FCalls.push_back({aName, QThread::currentThread(), aPTZ});
    }

    mutable std::mutex FLock;
    std::vector<DomeDriverCall> FCalls;
    std::optional<TqelPTZRad> FAnswer;
};

}  // namespace qel::test
