#pragma once

#include <array>
#include <cstdint>

#include "cameras/drivers/isapi_documents.h"
#include "foundation/position_records.h"

// How the Hikvision driver turns speeds and positions into the camera's units and back.
namespace qel {

constexpr int kHikSpeedRows = 11;
constexpr int kHikSpeedCurves = 5;
// Degrees per second that the camera reaches at row x 10 percent, one column per
// THikManualControlSpeed.
extern const std::array<std::array<double, kHikSpeedCurves>, kHikSpeedRows> kHikSpeedTable;

// The camera's speed configuration, as read from it, and its current zoom level.
struct HikSpeedSettings {
    THikKeyboardControlSpeed KeyboardControlSpeed = hikkcsMedium;
    THikManualControlSpeed ManualControlSpeed = hikmcsSelfAdaptive;
    bool UseProportionalPANSpeed = true;
    int32_t ZoomLevel = 0;
};

// The zoom level of the speed conversion from the last absoluteZoom read.
int32_t HikZoomLevel(int32_t aCurrentZoom);

// The percentage (-100 .. 100) that moves the camera at aSpeed rad/s.
int32_t HikSpeedPercentage(double aSpeed, const HikSpeedSettings& aSettings);

struct HikSpeedPercentages {
    int32_t Pan = 0;
    int32_t Tilt = 0;
    int32_t Zoom = 0;
};
// The continuous move of a following step: pan and tilt in rad/s (the tilt turned to the
// camera's direction), zoom in the following's zoom-speed unit.
HikSpeedPercentages HikFollowSpeeds(const TqelPTZRad& aSpeed, const HikSpeedSettings& aSettings);
// The continuous move of the manual control, from fractions -1 .. 1.
HikSpeedPercentages HikManualSpeeds(double aPan, double aTilt, double aZoom);

// The position of a status answer: radians with the settings' offsets (degrees) added, pan in
// [0, 2pi]; the zoom is absoluteZoom / 10, the zoom factor.
TqelPTZRad HikStatusToPTZ(const IsapiStatus& aStatus, double aPanOffset, double aTiltOffset);
// The absolute move to aPTZ, the inverse of HikStatusToPTZ.
IsapiStatus HikPTZToAbsolute(const TqelPTZRad& aPTZ, double aPanOffset, double aTiltOffset);

}  // namespace qel
