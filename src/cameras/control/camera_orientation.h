#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The geometry of a PTZ camera's orientation calibration: where the camera must point to see a
// known point, and the pan offset and vertical axis that explain two sightings of known points.
// Pure functions; angles in radians unless a name says degrees, distances in mm.

namespace qel {

// A place on or above the pitch, mm.
struct OrientationPoint {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
};

// The camera's vertical axis as the vector (X, Y, 1000), mm.
struct OrientationAxis {
    int32_t X = 0;
    int32_t Y = 0;
};

struct OrientationAim {
    double Pan = 0;
    double Tilt = 0;
};

// Planar distance at or under which a point gives no aim.
constexpr int64_t kOrientationMinDistanceMM = 10;

// Pan (0 .. 2*pi, from +X towards +Y) and tilt (from the vertical axis) that aim the camera at
// aPoint. Nothing for a point within kOrientationMinDistanceMM of the camera, or one so far
// away that the angle cannot be computed.
std::optional<OrientationAim> AimAtPoint(const OrientationPoint& aCamera,
                                         const OrientationPoint& aPoint, OrientationAxis anAxis);

// Degrees rounded to 0.1, halves away from zero, as a sighting's pan offset is shown.
double RoundSightingPanOffset(double aDegrees);

// What one sighting records from the camera's reported pan and tilt (radians) and the camera's
// configured offsets (degrees).
struct OrientationFocus {
    // Without the offsets, degrees; the pan in 0 .. 360.
    double CamPanDeg = 0;
    double CamTiltDeg = 0;
    // Aimed pan minus camera pan, 0 .. 360 and rounded by RoundSightingPanOffset; nothing when
    // the point gives no aim.
    std::optional<double> PanOffsetDeg;
};
OrientationFocus FocusValues(const OrientationPoint& aCamera, const OrientationPoint& aPoint,
                             double aPan, double aTilt, double aPanOffsetDeg,
                             double aTiltOffsetDeg);

// A point and the camera's pan and tilt (without offsets, degrees) when it looked at it.
struct OrientationSighting {
    OrientationPoint Point;
    double CamPanDeg = 0;
    double CamTiltDeg = 0;
};

// Expected pan (true vertical axis) minus the sighting's pan, degrees, + 360 when negative;
// nothing when the point gives no aim.
std::optional<double> SightingPanOffset(const OrientationPoint& aCamera,
                                        const OrientationSighting& aSighting);

struct OrientationResult {
    // The first sighting's pan offset rounded to 0.1, halves to even.
    double PanOffset = 0;
    int32_t VertX = 0;
    int32_t VertY = 0;
    // The first sighting's tilt, in whole degrees, is what the new axis predicts.
    bool TiltCheckPassed = false;
};

struct OrientationCalculation {
    // One per sighting.
    std::vector<std::optional<double>> PanOffsets;
    // The first two sightings' pan offsets lie within 1 degree of each other (false when either
    // is missing).
    bool PanOffsetsAgree = false;
    // Nothing when fewer than two sightings, a point without aim, or error vectors that span no
    // plane (parallel, or an axis beyond any camera's) leave the axis undetermined.
    std::optional<OrientationResult> Result;

    bool CanStore() const { return Result && Result->TiltCheckPassed && PanOffsetsAgree; }
};

// The pan offset and vertical axis from the first two sightings; the further sightings get
// their pan offsets only.
OrientationCalculation CalculateOrientation(const OrientationPoint& aCamera,
                                            std::span<const OrientationSighting> aSightings);

}  // namespace qel
