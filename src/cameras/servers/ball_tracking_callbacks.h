#pragma once

#include <QString>
#include <QStringList>

#include "shared/socket_state.h"

// What the ball-tracking client reports to its owner (the composition root). Every call arrives
// on the main thread.
class IqelBallTrackingCallbacks {
public:
    virtual ~IqelBallTrackingCallbacks() = default;

    // Every socket state change; wsInvalidState when the server reports an error or could not
    // select a preset.
    virtual void StateChanged(TSocketState aState) = 0;
    virtual void LogMessage(const QString& aText) = 0;
    // The server's presets, in its order.
    virtual void PresetList(const QStringList& aPresets) = 0;
    virtual void StatusText(const QString& aText) = 0;
    // The preset the server uses.
    virtual void ServerText(const QString& aText) = 0;
    virtual void ImageAcquisition(bool aRunning) = 0;
    // The ball file + ".processed", now in the post-processing destination.
    virtual void FileProcessed(const QString& aFileName) = 0;
};
