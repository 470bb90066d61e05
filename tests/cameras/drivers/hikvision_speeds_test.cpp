/*
 * Checks the Hikvision speed and position conversions. The first test turns a radian speed into a
 * signed percentage from the keyboard speed, the manual speed curve and proportional pan at a zoom
 * level. The second maps follow and manual moves onto the camera's pan, tilt and zoom directions.
 * The third converts status values in tenths of a degree to radians with offsets, and back again.
 * Each table runs its cases under SCOPED_TRACE, so a failure names its case.
 */
#include "cameras/drivers/hikvision_speeds.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kHikPi = std::numbers::pi;

// Turns degrees into radians, so each case can give its speed in degrees per second while the
// functions under test take radians.
double HikDegreesPerSecond(double aDegrees) {
    return aDegrees * kHikPi / 180;
}

TEST(HikvisionSpeeds, PercentagesFollowTheTableOfTheCameraCurve) {
    struct Case {
        const char* name;
        double degreesPerSecond;
        THikKeyboardControlSpeed keyboard;
        THikManualControlSpeed curve;
        bool proportionalPan;
        int32_t absoluteZoom;  // the last one read; its tenth, rounded, is the zoom level
        // Signed percentage whose sign follows the speed; a speed past the table's last row gives
        // 100 or -100.
        int32_t expected;
    };
    const Case cases[] = {
        // Rows 5 (23.7) and 6 (31.3): round(6.3 x 10 / 7.6) + 50.
        {"medium", 30, hikkcsMedium, hikmcsSelfAdaptive, false, 0, 58},
        {"negative", -30, hikkcsMedium, hikmcsSelfAdaptive, false, 0, -58},
        // 30 / 0.73 = 41.1: round(9.8 x 10 / 13.7) + 60.
        {"low keyboard speed", 30, hikkcsLow, hikmcsSelfAdaptive, false, 0, 67},
        // 30 x 0.73 = 21.9: round(5.8 x 10 / 7.6) + 40.
        {"high keyboard speed", 30, hikkcsHigh, hikmcsSelfAdaptive, false, 0, 48},
        {"high on the compatible curve", 30, hikkcsHigh, hikmcsCompatible, false, 0, 13},
        // Zoom level 5: x 4, so 40: round(8.7 x 10 / 13.7) + 60.
        {"proportional pan at zoom level 5", 10, hikkcsMedium, hikmcsSelfAdaptive, true, 50, 66},
        // Zoom level 20: x 13.5, so 27: round(3.3 x 10 / 7.6) + 50.
        {"proportional pan at zoom level 20", 2, hikkcsMedium, hikmcsSelfAdaptive, true, 200, 54},
        // Zoom level 2 (25 / 10 rounds to even): x 1.75, so 35: round(3.7 x 10 / 13.7) + 60.
        {"zoom level rounds to even", 20, hikkcsMedium, hikmcsSelfAdaptive, true, 25, 63},
        {"exactly a row", 33, hikkcsMedium, hikmcsCompatible, false, 0, 20},
        {"still", 0, hikkcsMedium, hikmcsPedestrian, true, 100, 0},
        {"above row 10", 119, hikkcsMedium, hikmcsSelfAdaptive, false, 0, 100},
        {"above row 10, negative", -59, hikkcsMedium, hikmcsNonMotorVehicle, false, 0, -100},
        {"above row 10 after the factor", 30, hikkcsMedium, hikmcsMotorVehicle, true, 200, 100},
    };
    // Settings are built inside the loop, so no field carries over from the previous case;
    // ZoomLevel comes from HikZoomLevel, which the cases with 50, 200 and 25 also check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::HikSpeedSettings settings;
        settings.KeyboardControlSpeed = c.keyboard;
        settings.ManualControlSpeed = c.curve;
        settings.UseProportionalPANSpeed = c.proportionalPan;
        settings.ZoomLevel = qel::HikZoomLevel(c.absoluteZoom);
        EXPECT_EQ(qel::HikSpeedPercentage(HikDegreesPerSecond(c.degreesPerSecond), settings),
                  c.expected);
    }
}

TEST(HikvisionSpeeds, FollowAndManualMovesTurnTiltAndZoomToTheCameraDirection) {
    qel::HikSpeedSettings plain;
    plain.UseProportionalPANSpeed = false;
    struct Case {
        double zoomSpeed;
        int32_t expectedZoom;
    };
    // The zoom speed comes out with its sign reversed: 11 gives -1, 25 gives -2, -25 gives 2 and
    // 35 gives -4, while 10 in either direction still gives 0.
    for (const Case& c :
         {Case{10, 0}, Case{-10, 0}, Case{11, -1}, Case{25, -2}, Case{-25, 2}, Case{35, -4}}) {
        SCOPED_TRACE(c.zoomSpeed);
        TqelPTZRad speed;
        speed.Pan = HikDegreesPerSecond(30);
        speed.Tilt = HikDegreesPerSecond(-30);
        speed.Zoom = c.zoomSpeed;
        const qel::HikSpeedPercentages percentages = qel::HikFollowSpeeds(speed, plain);
        EXPECT_EQ(percentages.Pan, 58);
        // A tilt of -30 reads 58, like the pan of 30, so tilt is also reported with its sign
        // reversed.
        EXPECT_EQ(percentages.Tilt, 58);
        EXPECT_EQ(percentages.Zoom, c.expectedZoom);
    }
    // Manual fractions scale by 100: pan 0.5 gives 50, tilt 0.125 gives -12 with its sign reversed
    // and 12.5 ending at 12, and zoom -1 gives 100, also reversed.
    const qel::HikSpeedPercentages manual = qel::HikManualSpeeds(0.5, 0.125, -1);
    EXPECT_EQ(manual.Pan, 50);
    EXPECT_EQ(manual.Tilt, -12);
    EXPECT_EQ(manual.Zoom, 100);
}

TEST(HikvisionPositions, StatusValuesBecomeRadiansWithTheOffsetsAndBack) {
    struct Case {
        const char* name;
        qel::IsapiStatus status;
        double panOffset;  // degrees
        double tiltOffset;
        double pan;
        double tilt;
    };
    // Azimuth and elevation are in tenths of a degree. Pan is 360 minus the azimuth plus the pan
    // offset, brought within one turn: 2700 gives 90, azimuth 0 with offset 10 gives 370 and so
    // 10, and 3600 with offset -10 gives 350. The first case yields 2π, not 0. Tilt is 90 minus
    // the elevation plus the tilt offset: 450 gives 45, and 0 with offset 5 gives 95.
    const Case cases[] = {
        {"azimuth 0 is a full turn", {0, 0, 10}, 0, 0, 2 * kHikPi, kHikPi / 2},
        {"a quarter turn", {450, 2700, 10}, 0, 0, kHikPi / 2, kHikPi / 4},
        {"past a full turn by the offset", {900, 0, 10}, 10, 0, 10 * kHikPi / 180, 0},
        {"below zero by the offset", {0, 3600, 10}, -10, 5, 350 * kHikPi / 180, 95 * kHikPi / 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TqelPTZRad ptz = qel::HikStatusToPTZ(c.status, c.panOffset, c.tiltOffset);
        EXPECT_NEAR(ptz.Pan, c.pan, 1e-12);
        EXPECT_NEAR(ptz.Tilt, c.tilt, 1e-12);
        // Every case has AbsoluteZoom 10, which reads as a zoom of 1.0, a tenth of the value.
        EXPECT_DOUBLE_EQ(ptz.Zoom, 1.0);
        const qel::IsapiStatus back = qel::HikPTZToAbsolute(ptz, c.panOffset, c.tiltOffset);
        // A full turn and none are one direction: 0 may come back as 3600.
        EXPECT_EQ(back.Azimuth % 3600, c.status.Azimuth % 3600);
        EXPECT_EQ(back.Elevation, c.status.Elevation);
        EXPECT_EQ(back.AbsoluteZoom, c.status.AbsoluteZoom);
    }
    // The zoom factor read and written back is the same absoluteZoom.
    for (int32_t zoom : {1, 10, 123, 255, 370}) {
        const TqelPTZRad ptz = qel::HikStatusToPTZ({0, 0, zoom}, 0, 0);
        EXPECT_EQ(qel::HikPTZToAbsolute(ptz, 0, 0).AbsoluteZoom, zoom);
    }
}

}  // namespace
