/*
 * Computes where a camera must point to see a point on the pitch, in mm, and derives the camera's
 * pan offset and vertical axis from sightings. AimAtPoint measures pan from the +X direction, past
 * π for points with a smaller Y. It measures tilt as the angle between the vector from the camera
 * to the point, whose Z is the camera's height above the point, and an axis (X, Y, 1000).
 * FocusValues and SightingPanOffset compare a camera's reported angles with that aim.
 * CalculateOrientation uses the first two sightings only.
 */
#include "cameras/control/camera_orientation.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/geometry.h"
#include "foundation/settings/camera_settings.h"
#include "platform/exception.h"

namespace qel {
namespace {

constexpr double kOrientationFullTurn = 2 * std::numbers::pi;

double OrientationDegrees(double aRadians) {
    return aRadians * 180 / std::numbers::pi;
}

double OrientationRadians(double aDegrees) {
    return aDegrees * std::numbers::pi / 180;
}

// Half to even, as the settings round; nothing when the value is no 32-bit integer.
std::optional<int32_t> OrientationRoundToInt32(double aValue) {
    if (!std::isfinite(aValue)) {
        return std::nullopt;
    }
    const double rounded = std::nearbyint(aValue);
    if (rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

struct OrientationErrorVector {
    double X = 0;
    double Y = 0;
    double Z = 0;
};

}  // namespace

// There is no aim when the horizontal distance, floored to whole mm, is at most
// kOrientationMinDistanceMM. For example, a camera at (0, 0) and a point at (3000, -4000) give c =
// 5000 and acos(0.6) ≈ 0.927. Because Y is smaller, pan is 2π - 0.927 ≈ 5.356 rad, about 306.9°.
std::optional<OrientationAim> AimAtPoint(const OrientationPoint& aCamera,
                                         const OrientationPoint& aPoint, OrientationAxis anAxis) {
    const int64_t dx = int64_t{aPoint.X} - aCamera.X;
    const int64_t dy = int64_t{aPoint.Y} - aCamera.Y;
    const auto c = static_cast<int64_t>(
        std::floor(std::sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy))));
    if (c <= kOrientationMinDistanceMM) {
        return std::nullopt;
    }
    OrientationAim aim;
    // |dx| <= c, as c is the floor of a length at least |dx|, an integer.
    aim.Pan = std::acos(static_cast<double>(dx) / static_cast<double>(c));
    if (aPoint.Y < aCamera.Y) {
        aim.Pan = kOrientationFullTurn - aim.Pan;
    }
    try {
        aim.Tilt = VectorAngle({dx, dy, int64_t{aCamera.Z} - aPoint.Z}, {anAxis.X, anAxis.Y, 1000});
    } catch (const Exception&) {
        // Products beyond 64 bits: no point on a pitch is that far away.
        return std::nullopt;
    }
    return aim;
}

// Rounds to one decimal: 12.36 gives 12.4 and 12.34 gives 12.3.
double RoundSightingPanOffset(double aDegrees) {
    return std::round(aDegrees * 10) / 10;
}

// Subtracts the given offsets from the aim and reports the results in degrees. Only pan is wrapped
// into a full turn. PanOffsetDeg is set only when the point lies far enough away, and otherwise
// keeps its default.
OrientationFocus FocusValues(const OrientationPoint& aCamera, const OrientationPoint& aPoint,
                             double aPan, double aTilt, double aPanOffsetDeg,
                             double aTiltOffsetDeg) {
    double camPan = aPan - OrientationRadians(aPanOffsetDeg);
    if (camPan < 0) {
        camPan += kOrientationFullTurn;
    }
    const double camTilt = aTilt - OrientationRadians(aTiltOffsetDeg);

    OrientationFocus focus;
    focus.CamPanDeg = OrientationDegrees(camPan);
    focus.CamTiltDeg = OrientationDegrees(camTilt);
    if (const auto aim = AimAtPoint(aCamera, aPoint, {})) {
        double offset = aim->Pan - camPan;
        if (offset < 0) {
            offset += kOrientationFullTurn;
        }
        focus.PanOffsetDeg = RoundSightingPanOffset(OrientationDegrees(offset));
    }
    return focus;
}

// Degrees from the reported camera pan to the computed aim, with negatives wrapped: an aim of 10°
// and a camera at 350° give 20. A point that is too close gives nothing.
std::optional<double> SightingPanOffset(const OrientationPoint& aCamera,
                                        const OrientationSighting& aSighting) {
    const auto aim = AimAtPoint(aCamera, aSighting.Point, {});
    if (!aim) {
        return std::nullopt;
    }
    double offset = OrientationDegrees(aim->Pan) - aSighting.CamPanDeg;
    if (offset < 0) {
        offset += 360;
    }
    return offset;
}

// Every sighting gets an offset, but a result needs the first two offsets. Whether they agree is
// only reported, and the result does not depend on it.
OrientationCalculation CalculateOrientation(const OrientationPoint& aCamera,
                                            std::span<const OrientationSighting> aSightings) {
    OrientationCalculation calculation;
    calculation.PanOffsets.reserve(aSightings.size());
    for (const OrientationSighting& sighting : aSightings) {
        calculation.PanOffsets.push_back(SightingPanOffset(aCamera, sighting));
    }
    if (aSightings.size() < 2 || !calculation.PanOffsets[0] || !calculation.PanOffsets[1]) {
        return calculation;
    }

    // Measured the short way round, so that 359.9 and 0.2 degrees agree.
    const double difference = std::fabs(*calculation.PanOffsets[0] - *calculation.PanOffsets[1]);
    calculation.PanOffsetsAgree = std::min(difference, 360 - difference) <= 1;

    OrientationErrorVector errors[2];
    for (size_t i = 0; i < 2; ++i) {
        const OrientationSighting& sighting = aSightings[i];
        // This aim exists, because the same call already gave offsets for both points.
        const auto expected = AimAtPoint(aCamera, sighting.Point, {});
        const double tiltError = OrientationRadians(sighting.CamTiltDeg) - expected->Tilt;
        const double dx = static_cast<double>(int64_t{sighting.Point.X} - aCamera.X);
        const double dy = static_cast<double>(int64_t{sighting.Point.Y} - aCamera.Y);
        // Each vector holds the horizontal direction to the point and, as its Z, the height error
        // that the tilt error makes at that distance. The cross product below is normal to both
        // vectors.
        errors[i] = {dx, dy, std::sqrt(dx * dx + dy * dy) * std::tan(tiltError)};
    }
    const OrientationErrorVector& e0 = errors[0];
    const OrientationErrorVector& e1 = errors[1];
    const double nx = e0.Y * e1.Z - e0.Z * e1.Y;
    const double ny = e0.Z * e1.X - e0.X * e1.Z;
    const double nz = e0.X * e1.Y - e0.Y * e1.X;
    // nz is zero when the horizontal directions to both points are parallel. The axis is then
    // undetermined.
    if (nz == 0) {
        return calculation;
    }
    // The normal is scaled so that its Z is 1000, as AimAtPoint expects. A value outside int32
    // gives no result.
    const auto vertX = OrientationRoundToInt32(nx * 1000 / nz);
    const auto vertY = OrientationRoundToInt32(ny * 1000 / nz);
    if (!vertX || !vertY) {
        return calculation;
    }

    OrientationResult result;
    result.PanOffset = RoundPanOffset(*calculation.PanOffsets[0]);
    result.VertX = *vertX;
    result.VertY = *vertY;
    // Aims at the first sighting again with the new axis. The check passes when both tilts round
    // to the same whole degree.
    const auto check = AimAtPoint(aCamera, aSightings[0].Point, {*vertX, *vertY});
    result.TiltCheckPassed = check && std::nearbyint(aSightings[0].CamTiltDeg) ==
                                          std::nearbyint(OrientationDegrees(check->Tilt));
    calculation.Result = result;
    return calculation;
}

}  // namespace qel
