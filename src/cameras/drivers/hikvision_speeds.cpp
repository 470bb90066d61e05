/*
 * Converts between the driver's radians and the camera's units. A speed in rad/s becomes a
 * percentage by interpolating in kHikSpeedTable, after keyboard and proportional-pan scaling. A
 * status answer's tenths of a degree become radians with the offsets added, and HikPTZToAbsolute
 * goes back the other way. HikZoomLevel yields the ZoomLevel that HikSpeedPercentage scales by.
 */
#include "cameras/drivers/hikvision_speeds.h"

#include <cmath>
#include <numbers>

#include "platform/numbers.h"

namespace qel {

// Row 0 is all zero to give the first interpolation step a lower bound; each column rises down the
// rows, which the search for the first value at or above the speed relies on.
const std::array<std::array<double, kHikSpeedCurves>, kHikSpeedRows> kHikSpeedTable = {{
    {0, 0, 0, 0, 0},
    {16.5, 0.1, 0.1, 0.1, 0.1},
    {33.0, 1.1, 1.1, 2.1, 3.2},
    {51.0, 3.2, 4.3, 5.6, 10.1},
    {72.0, 5.7, 7.0, 10.1, 16.1},
    {126.0, 8.5, 11.6, 14.6, 23.7},
    {139.0, 10.1, 14.7, 20.8, 31.3},
    {173.0, 14.7, 20.9, 29.8, 45.0},
    {202.5, 19.2, 28.3, 39.0, 58.6},
    {235.0, 25.3, 35.9, 51.3, 77.2},
    {282.0, 39.0, 58.6, 77.2, 118.1},
}};

namespace {

// The camera's keyboard speeds scale by this factor, an extended constant of the camera's
// original client.
constexpr long double kHikKeyboardFactor = 0.73L;

double HikDegrees(double aRadians) {
    return aRadians * 180.0 / std::numbers::pi;
}

double HikRadians(double aDegrees) {
    return aDegrees * std::numbers::pi / 180.0;
}

// One correction of 2pi: a pan just outside [0, 2pi] comes back into it.
double HikIntoFullCircle(double anAngle) {
    constexpr double kFull = 2 * std::numbers::pi;
    if (anAngle < 0) {
        return anAngle + kFull;
    }
    if (anAngle > kFull) {
        return anAngle - kFull;
    }
    return anAngle;
}

}  // namespace

int32_t HikZoomLevel(int32_t aCurrentZoom) {
    return RoundSaturated<int32_t>(aCurrentZoom / 10.0);
}

int32_t HikSpeedPercentage(double aSpeed, const HikSpeedSettings& aSettings) {
    // Degrees are rounded to a whole number before any scaling, e.g. 0.5 rad/s is 28.65 deg/s and
    // becomes 29; the sign is restored at the end.
    long double s = RoundSaturated<int32_t>(std::fabs(HikDegrees(aSpeed)));
    if (aSettings.KeyboardControlSpeed == hikkcsLow) {
        s = s / kHikKeyboardFactor;
    } else if (aSettings.KeyboardControlSpeed == hikkcsHigh) {
        s = s * kHikKeyboardFactor;
    }
    if (aSettings.UseProportionalPANSpeed) {
        const long double a = aSettings.ZoomLevel;
        // The two pieces meet at factor 13 for levels 17 and 18; level 5 scales by 4, the default
        // level 0 by 0.25.
        s = a < 18 ? s * ((a - 1) * 0.75L + 1) : s * ((a - 18) * 0.25L + 13);
    }
    const size_t column = aSettings.ManualControlSpeed < kHikSpeedCurves
                              ? aSettings.ManualControlSpeed
                              : hikmcsSelfAdaptive;
    int32_t percentage = 100;
    // For 29 in the self-adaptive column the first value at or above it is 31.3 (row 6) over 23.7
    // (row 5): (29 - 23.7) * 10 / 7.6 rounds to 7, giving 57. A speed of 0 gives 0; one above the
    // column's last value keeps 100.
    for (int row = 1; row < kHikSpeedRows; ++row) {
        const long double upper = kHikSpeedTable[row][column];
        if (upper >= s) {
            const long double lower = kHikSpeedTable[row - 1][column];
            percentage = static_cast<int32_t>(std::nearbyintl((s - lower) * 10 / (upper - lower))) +
                         (row - 1) * 10;
            break;
        }
    }
    return aSpeed < 0 ? -percentage : percentage;
}

HikSpeedPercentages HikFollowSpeeds(const TqelPTZRad& aSpeed, const HikSpeedSettings& aSettings) {
    HikSpeedPercentages result;
    result.Pan = HikSpeedPercentage(aSpeed.Pan, aSettings);
    result.Tilt = HikSpeedPercentage(-aSpeed.Tilt, aSettings);
    // Zoom speeds up to 10 in magnitude stop the zoom; larger ones skip the table and are divided
    // by 10 and negated, e.g. 40 gives -4.
    result.Zoom = std::fabs(aSpeed.Zoom) <= 10 ? 0 : -RoundSaturated<int32_t>(aSpeed.Zoom / 10);
    return result;
}

HikSpeedPercentages HikManualSpeeds(double aPan, double aTilt, double aZoom) {
    return {RoundSaturated<int32_t>(aPan * 100), RoundSaturated<int32_t>(-aTilt * 100),
            RoundSaturated<int32_t>(-aZoom * 100)};
}

TqelPTZRad HikStatusToPTZ(const IsapiStatus& aStatus, double aPanOffset, double aTiltOffset) {
    TqelPTZRad ptz;
    // Azimuth counts the other way from 3600 tenths: azimuth 900 without offset gives 2700 tenths,
    // 3pi/2; widening to int64_t keeps the subtraction from overflowing.
    ptz.Pan = HikIntoFullCircle((3600 - int64_t{aStatus.Azimuth}) * std::numbers::pi / 1800 +
                                HikRadians(aPanOffset));
    ptz.Tilt =
        (900 - int64_t{aStatus.Elevation}) * std::numbers::pi / 1800 + HikRadians(aTiltOffset);
    ptz.Zoom = aStatus.AbsoluteZoom / 10.0;
    return ptz;
}

IsapiStatus HikPTZToAbsolute(const TqelPTZRad& aPTZ, double aPanOffset, double aTiltOffset) {
    const double q = HikIntoFullCircle(aPTZ.Pan - HikRadians(aPanOffset));
    const double r = HikIntoFullCircle(aPTZ.Tilt - HikRadians(aTiltOffset));
    IsapiStatus absolute;
    // The inverse trace: pan 3pi/2 without offset gives 2700 tenths and azimuth 900.
    absolute.Azimuth =
        SaturatedInt32(3600 - int64_t{RoundSaturated<int32_t>(q * 1800 / std::numbers::pi)});
    absolute.Elevation =
        SaturatedInt32(900 - int64_t{RoundSaturated<int32_t>(r * 1800 / std::numbers::pi)});
    absolute.AbsoluteZoom = RoundSaturated<int32_t>(aPTZ.Zoom * 10);
    return absolute;
}

}  // namespace qel
