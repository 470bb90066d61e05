#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/shared_enums.h"

class TqelDomeControlFrame;

namespace qel {

// The camera frames of the main window as the web services steer them, by the frame's index in
// camera order. Main thread only.
class CameraFrames {
public:
    virtual ~CameraFrames() = default;

    virtual int32_t Count() const = 0;
    // The camera index + 1.
    virtual int32_t CameraID(int32_t anIndex) const = 0;
    virtual TqelTrackingMode TrackMode(int32_t anIndex) const = 0;
    // Fractions of the maximum speed, -1 to 1.
    virtual void PTZSpeed(int32_t anIndex, double aPan, double aTilt, double aZoom) = 0;
    virtual void GotoPreset(int32_t anIndex, const QString& aPresetName) = 0;
    // Replaces the camera's follow list.
    virtual void SetFollowAntennaIDs(int32_t anIndex, const TqelArrayOfWord& anAntennaIDs) = 0;
};

// The composition root's own frames as the web services see them; the list is read at each
// call, so frames made anew are seen at once.
std::unique_ptr<CameraFrames> MakeCameraFrames(
    const std::vector<std::unique_ptr<TqelDomeControlFrame>>& aFrames);

// The index of the first frame whose description, "Cam " + its camera id, equals aDescription;
// -1 when none does or without frames.
int32_t FindCameraFrame(const CameraFrames* aFrames, const QString& aDescription);

// Whether the operator (or a web page) steers the camera: it follows nothing by itself.
inline bool SteeredByHand(TqelTrackingMode aMode) {
    return aMode == trkNone || aMode == trkJoystick;
}

}  // namespace qel
