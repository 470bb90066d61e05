/*
 * Tests the camera orientation arithmetic and the stored orientation points file. AimAtPoint turns
 * a camera position and a target point, both in millimetres, into a pan and a tilt in radians; the
 * tilt is measured from the camera's vertical axis, which a VertX/VertY pair can lean. FocusValues
 * and CalculateOrientation work on sightings, that is, known points with the measured pan and tilt
 * in degrees. From them they derive pan offsets, a new axis lean and a tilt check, and CanStore
 * permits a result only when all of these hold. The points file is an INI file with a GENERAL
 * section and one RecordN section per grid row, read by LoadOrientationPoints and written by
 * SaveOrientationPoints.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "cameras/control/camera_orientation.h"
#include "cameras/control/orientation_points_file.h"
#include "foundation/settings/camera_settings.h"
#include "support/temp_folder.h"

namespace qel {
namespace {

// The camera stands at the origin, 10 m up. Every orientation case measures from here.
constexpr OrientationPoint kOrientationTestCamera{0, 0, 10000};

// Lets the expectations be written in degrees, while the functions return radians.
double OrientationTestDeg(double aRadians) {
    return aRadians * 180 / std::numbers::pi;
}

TEST(CameraOrientation, AimsAtPointsAroundTheCamera) {
    // East at the camera's height: pan 0, tilt square to the vertical axis.
    auto aim = AimAtPoint(kOrientationTestCamera, {20000, 0, 10000}, {});
    ASSERT_TRUE(aim);
    EXPECT_NEAR(OrientationTestDeg(aim->Pan), 0, 1e-9);
    EXPECT_NEAR(OrientationTestDeg(aim->Tilt), 90, 1e-9);
    // South of the camera: the pan turns past 180 degrees.
    aim = AimAtPoint(kOrientationTestCamera, {0, -20000, 0}, {});
    ASSERT_TRUE(aim);
    EXPECT_NEAR(OrientationTestDeg(aim->Pan), 270, 1e-9);
    EXPECT_NEAR(OrientationTestDeg(aim->Tilt), OrientationTestDeg(std::atan(2.0)), 1e-9);
    // A tilted axis changes the tilt only.
    aim = AimAtPoint(kOrientationTestCamera, {20000, 0, 0}, {-10, 8});
    ASSERT_TRUE(aim);
    EXPECT_NEAR(OrientationTestDeg(aim->Tilt), 64.0088, 1e-4);
}

TEST(CameraOrientation, PointNearTheCameraGivesNoAim) {
    // Planar distance floored: 9.9 mm gives 9, 11.3 mm gives 11.
    EXPECT_FALSE(AimAtPoint(kOrientationTestCamera, {7, 7, 0}, {}));
    // Exactly 10 mm also gives no aim, so the floored distance has to exceed 10.
    EXPECT_FALSE(AimAtPoint(kOrientationTestCamera, {0, -10, 0}, {}));
    EXPECT_TRUE(AimAtPoint(kOrientationTestCamera, {8, 8, 0}, {}));
}

TEST(CameraOrientation, FocusTakesTheOffsetsOutOfTheCameraPosition) {
    const double fivePastNorth = 5 * std::numbers::pi / 180;
    const double tilt = 64 * std::numbers::pi / 180;
    // Pan offset 350: 5 - 350 = -345, one turn on gives 15. The point lies at pan 0.
    const OrientationFocus focus =
        FocusValues(kOrientationTestCamera, {20000, 0, 0}, fivePastNorth, tilt, 350, 1.5);
    EXPECT_NEAR(focus.CamPanDeg, 15, 1e-9);
    // The last argument, 1.5, is taken off the measured 64 degrees of tilt.
    EXPECT_NEAR(focus.CamTiltDeg, 62.5, 1e-9);
    ASSERT_TRUE(focus.PanOffsetDeg);
    // The point's own pan of 0 minus the corrected 15 degrees, taken one turn on, gives 345.
    EXPECT_DOUBLE_EQ(*focus.PanOffsetDeg, 345);

    // A point 4.2 mm from the camera leaves the offset empty.
    EXPECT_FALSE(FocusValues(kOrientationTestCamera, {3, 3, 0}, 0, 0, 0, 0).PanOffsetDeg);
}

TEST(CameraOrientation, SightingAndResultRoundTheirPanOffsetsApart) {
    // A sighting's offset is rounded to one decimal, with halves going away from zero on both
    // signs.
    EXPECT_DOUBLE_EQ(RoundSightingPanOffset(10.25), 10.3);
    EXPECT_DOUBLE_EQ(RoundSightingPanOffset(-10.25), -10.3);
    // 360 - 349.75 is exactly 10.25: the result rounds the half to even.
    const OrientationSighting sightings[] = {{{20000, 0, 0}, 349.75, 64},
                                             {{0, 20000, 0}, 79.75, 63}};
    const OrientationCalculation calculation =
        CalculateOrientation(kOrientationTestCamera, sightings);
    ASSERT_TRUE(calculation.Result);
    EXPECT_DOUBLE_EQ(*calculation.PanOffsets[0], 10.25);
    EXPECT_DOUBLE_EQ(calculation.Result->PanOffset, 10.2);
}

// Holds one sighting's expected pan offset, empty where its point is too near the camera. The
// Result fields are checked only when hasResult is set.
struct OrientationCalculationCase {
    const char* name;
    std::vector<OrientationSighting> sightings;
    std::vector<std::optional<double>> panOffsets;
    bool hasResult;
    double panOffset;
    int32_t vertX;
    int32_t vertY;
    bool tiltCheck;
    bool agree;
};

// The table also shows which offsets agree. Offsets 1.3 degrees apart disagree, while 359.8 and
// 0.3 lie 0.5 apart across north and agree. A single sighting still gets its offset but gives no
// result, and a third sighting gets its own offset without changing the two-sighting result.
TEST(CameraOrientation, CalculationTable) {
    // The first case by hand, camera at (0, 0, 10 m): both points 20 m away and 10 m down give
    // an expected tilt of atan(2) = 63.4349 degrees and pans 0 and 90. Tilt errors 0.5651 and
    // -0.4349 degrees give e0 = (20000, 0, 197.246), e1 = (0, 20000, -151.829);
    // n = e0 x e1 = (-3944929, 3036574, 4e8), so Vert X = round(-9.86) and Vert Y = round(7.59).
    // The new axis aims at the first point with tilt 64.009, which rounds to the measured 64.
    const std::vector<OrientationCalculationCase> cases = {
        {"hand-worked sightings",
         {{{20000, 0, 0}, 350, 64}, {{0, 20000, 0}, 80, 63}},
         {10.0, 10.0},
         true,
         10.0,
         -10,
         8,
         true,
         true},
        {"pan offsets 1.3 degrees apart",
         {{{20000, 0, 0}, 349.8, 64}, {{0, 20000, 0}, 78.5, 63}},
         {10.2, 11.5},
         true,
         10.2,
         -10,
         8,
         true,
         false},
        {"pan offsets either side of north agree",
         {{{20000, 0, 0}, 0.2, 64}, {{0, 20000, 0}, 89.7, 63}},
         {359.8, 0.3},
         true,
         359.8,
         -10,
         8,
         true,
         true},
        // The new axis predicts 51.2 degrees for the first point, not the measured 50.
        {"tilt check fails",
         {{{20000, 0, 0}, 350, 50}, {{0, 20000, 0}, 80, 50}},
         {10.0, 10.0},
         true,
         10.0,
         239,
         239,
         false,
         true},
        // Both points on one line through the camera: the error vectors span no plane.
        {"parallel error vectors",
         {{{20000, 0, 0}, 350, 64}, {{10000, 0, 0}, 350, 50}},
         {10.0, 10.0},
         false,
         0,
         0,
         0,
         false,
         true},
        {"first point at the camera",
         {{{5, 5, 0}, 350, 64}, {{0, 20000, 0}, 80, 63}},
         {std::nullopt, 10.0},
         false,
         0,
         0,
         0,
         false,
         false},
        {"one sighting only", {{{20000, 0, 0}, 350, 64}}, {10.0}, false, 0, 0, 0, false, false},
        {"a third sighting gets its pan offset",
         {{{20000, 0, 0}, 350, 64}, {{0, 20000, 0}, 80, 63}, {{0, -20000, 0}, 255, 63}},
         {10.0, 10.0, 15.0},
         true,
         10.0,
         -10,
         8,
         true,
         true},
    };
    for (const OrientationCalculationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OrientationCalculation calculation =
            CalculateOrientation(kOrientationTestCamera, c.sightings);
        // There is one offset per sighting, even when no result comes out.
        ASSERT_EQ(calculation.PanOffsets.size(), c.panOffsets.size());
        for (size_t i = 0; i < c.panOffsets.size(); ++i) {
            // Presence is compared before value, so an empty offset is never dereferenced.
            ASSERT_EQ(calculation.PanOffsets[i].has_value(), c.panOffsets[i].has_value());
            if (c.panOffsets[i]) {
                EXPECT_NEAR(*calculation.PanOffsets[i], *c.panOffsets[i], 1e-9);
            }
        }
        EXPECT_EQ(calculation.PanOffsetsAgree, c.agree);
        ASSERT_EQ(calculation.Result.has_value(), c.hasResult);
        if (c.hasResult) {
            EXPECT_DOUBLE_EQ(calculation.Result->PanOffset, c.panOffset);
            EXPECT_EQ(calculation.Result->VertX, c.vertX);
            EXPECT_EQ(calculation.Result->VertY, c.vertY);
            EXPECT_EQ(calculation.Result->TiltCheckPassed, c.tiltCheck);
        }
        // Storing needs all three: a result, a passed tilt check and agreeing offsets.
        EXPECT_EQ(calculation.CanStore(), c.hasResult && c.tiltCheck && c.agree);
    }
}

// --- Points file ---

TEST(OrientationPointsFile, NamedAfterTheCameraIndexInTheFolder) {
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(OrientationPointsFileName(QStringLiteral("/opt/qel"), 3),
              QStringLiteral("/opt/qel/StoredPoints_Cam3.ini"));
    EXPECT_EQ(OrientationPointsFileName(QStringLiteral("/opt/qel/"), 12),
              QStringLiteral("/opt/qel/StoredPoints_Cam12.ini"));
}

TEST(OrientationPointsFile, HandWrittenFileWithOneRecordLoadsIntoTwoRows) {
    test::TempFolder folder;
    const QString fileName = folder.file(QStringLiteral("StoredPoints_Cam0.ini"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file uses CRLF line ends. It has an empty colGoTo and colCamZoom, a decimal comma in
    // colCamPan and text that is not a number in colPanOffset.
    file.write(
        "[GENERAL]\r\nHeight Offset=1500\r\nUSE_BS=1\r\nRecordCount=1\r\n\r\n"
        "[Record0]\r\ncolTransponder=3\r\ncolGoTo=\r\ncolFocused=True\r\n"
        "colTPx=20000\r\ncolTPY=-1500\r\ncolTPz=1500\r\ncolCamPan=12,5\r\n"
        "colCamTilt=63.25\r\ncolCamZoom=\r\ncolPanOffset=abc\r\n");
    file.close();

    OrientationPoints points;
    // Pre-filling the grid shows which cells the load leaves untouched.
    points.Rows.resize(2);
    points.Rows[0].PanOffset = 7.5;
    LoadOrientationPoints(fileName, points);

    EXPECT_EQ(points.HeightOffsetMM, 1500);
    EXPECT_TRUE(points.UseBS);
    ASSERT_EQ(points.Rows.size(), 2u);
    const OrientationRow& row = points.Rows[0];
    EXPECT_EQ(row.Transponder, 3);
    EXPECT_TRUE(row.Focused);
    EXPECT_EQ(row.TPX, 20000);
    EXPECT_EQ(row.TPY, -1500);
    EXPECT_EQ(row.TPZ, 1500);
    EXPECT_EQ(row.CamPan, 12.5);  // a decimal comma from a Windows locale
    EXPECT_EQ(row.CamTilt, 63.25);
    EXPECT_FALSE(row.CamZoom);
    EXPECT_EQ(row.PanOffset, 7.5);  // text the cell cannot take leaves it as it was
    // The second row, beyond RecordCount, stays blank.
    EXPECT_FALSE(points.Rows[1].Transponder);
    EXPECT_FALSE(points.Rows[1].Focused);
}

TEST(OrientationPointsFile, SaveAndLoadKeepEveryCell) {
    test::TempFolder folder;
    const QString fileName = OrientationPointsFileName(folder.path(), 1);
    OrientationPoints saved;
    saved.HeightOffsetMM = -250;
    saved.UseBS = true;
    saved.Rows.resize(3);
    // Values follow the row's order: transponder, focused, TPX, TPY, TPZ, pan, tilt, zoom, pan
    // offset. The many-digit pan and 1e-7 check that precision survives the text form, and the
    // untouched middle row checks that blank rows round-trip.
    saved.Rows[0] = {5, true, 1, -2, 3, 15.123456789, 63.5, 0.25, 10.25};
    saved.Rows[2] = {7, false, std::nullopt, 4, std::nullopt, std::nullopt, 1e-7, 2, 359.99};
    SaveOrientationPoints(fileName, saved);

    // A shorter grid written over it drops the old rows' sections.
    OrientationPoints loaded;
    LoadOrientationPoints(fileName, loaded);
    EXPECT_EQ(loaded.HeightOffsetMM, -250);
    EXPECT_TRUE(loaded.UseBS);
    ASSERT_EQ(loaded.Rows.size(), 3u);
    for (size_t row = 0; row < 3; ++row) {
        for (int column = 0; column < kOrientationColumnCount; ++column) {
            const auto id = static_cast<OrientationColumn>(column);
            // Cells are compared through their displayed text, so empty optionals and double
            // formatting compare as the grid shows them.
            EXPECT_EQ(loaded.Rows[row].CellText(id), saved.Rows[row].CellText(id))
                << row << " " << OrientationColumnName(id).toStdString();
        }
    }

    saved.Rows.resize(2);
    SaveOrientationPoints(fileName, saved);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(
        text.startsWith("[GENERAL]\r\nHeight Offset=-250\r\nUSE_BS=1\r\nRecordCount=2\r\n"));
    // The blank row is written with empty values and with Focused as False.
    EXPECT_TRUE(text.contains("[Record1]\r\ncolTransponder=\r\ncolGoTo=\r\ncolFocused=False\r\n"));
    EXPECT_FALSE(text.contains("[Record2]"));
}

TEST(OrientationPointsFile, RecordCountIsBounded) {
    test::TempFolder folder;
    const QString fileName = folder.file(QStringLiteral("points.ini"));
    // Counts below two still give two rows, and a huge count is capped at 100 rows.
    for (const auto& [count, rows] : {std::pair{"-4", 2}, {"0", 2}, {"2000000000", 100}}) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[GENERAL]\r\nRecordCount=") + count + "\r\n");
        file.close();
        OrientationPoints points;
        LoadOrientationPoints(fileName, points);
        EXPECT_EQ(points.Rows.size(), static_cast<size_t>(rows)) << count;
    }
}

}  // namespace
}  // namespace qel
