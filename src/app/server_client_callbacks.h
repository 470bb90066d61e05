#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "cameras/servers/ball_tracking_callbacks.h"
#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/video_server_client.h"

class TQelvaniServerMainForm;

namespace qel {

// The composition root's side of the video-server client. StateChanged and LogMessage share
// their names with the root's other interfaces, so each interface gets a forwarder of its own.
// Main thread only, like the clients.
class RootVideoCallbacks final : public IqelVideoCallbacks {
public:
    explicit RootVideoCallbacks(TQelvaniServerMainForm& aRoot) : FRoot(aRoot) {}

    void StateChanged(TSocketState aState) override;
    void ManualControl(int32_t aCameraNumber) override;
    void RecordingStarted(int32_t aCameraIndex, const QString& aText) override {}
    void LogMessage(const QString& aText) override;
    void PTZSpeed(uint8_t aCameraIndex, int32_t aPan, int32_t aTilt, int32_t aZoom) override;

private:
    TQelvaniServerMainForm& FRoot;
};

// The composition root's side of the ball-tracking client.
class RootBallTrackingCallbacks final : public IqelBallTrackingCallbacks {
public:
    explicit RootBallTrackingCallbacks(TQelvaniServerMainForm& aRoot) : FRoot(aRoot) {}

    void StateChanged(TSocketState aState) override;
    void LogMessage(const QString& aText) override;
    void PresetList(const QStringList& aPresets) override;
    void StatusText(const QString& aText) override;
    void ServerText(const QString& aText) override;
    void ImageAcquisition(bool aRunning) override;
    void FileProcessed(const QString& aFileName) override;

private:
    TQelvaniServerMainForm& FRoot;
};

// The composition root's side of the live video compilation.
class RootCompilationCallbacks final : public IqelLiveVideoCompilationCallback {
public:
    explicit RootCompilationCallbacks(TQelvaniServerMainForm& aRoot) : FRoot(aRoot) {}

    TDateTime GetRecordingStartedAt() override;
    void LogMessage(const QString& aText) override;

private:
    TQelvaniServerMainForm& FRoot;
};

}  // namespace qel
