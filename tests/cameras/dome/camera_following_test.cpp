#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "cameras/dome/camera_following.h"
#include "dome_camera_fixture.h"
#include "foundation/geometry.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/follow_antennas.h"
#include "measurement/control/gauss_weight_table.h"

namespace qel::test {
namespace {

constexpr double kFollowTestPi = std::numbers::pi;
// Transponders around a camera at (0, 0) would stand on an axis: a coordinate of exactly 0 is no
// position for the antenna list.
constexpr int32_t kFollowTestCamXY = 5000;

double FollowTestRad(double aDegrees) {
    return aDegrees * kFollowTestPi / 180.0;
}

RqelPositionRec FollowTestPoint(int32_t aX, int32_t aY, bool aValid = true) {
    RqelPositionRec point = RqelPositionRec::Create();
    point.XinMM = aX;
    point.YinMM = aY;
    point.Valid = aValid;
    return point;
}

// A camera 10 m above (0, 0) that looks straight down at tilt 0, transponders at 1.5 m.
DomeFollowSettings FollowTestSettings() {
    DomeFollowSettings s;
    s.CamZinMM = 10000;
    s.TransponderHeightinMM = 1500;
    s.PositionInterval = 200;
    s.MinZoomLength = 47;
    s.MaxZoomLength = 940;
    s.MinZoomAtInMM = 10000;
    s.MaxZoomAtInMM = 50000;
    return s;
}

TqelPTZRad FollowTestPTZ(int32_t aTime, double aPan, double aTilt = 0, double aZoom = 0) {
    return {aTime, aPan, aTilt, aZoom};
}

TEST(DomeFollowGeometry, TheFollowPointMovesOnlyBeyondTheDeadZone) {
    struct Case {
        const char* name;
        RqelPositionRec last;
        RqelPositionRec candidate;
        RqelPositionRec expected;
    };
    const Case cases[] = {
        {"0.4 m stays", FollowTestPoint(10000, 10000), FollowTestPoint(10400, 10000),
         FollowTestPoint(10000, 10000)},
        {"1.5 m moves 1.0 m", FollowTestPoint(10000, 10000), FollowTestPoint(11500, 10000),
         FollowTestPoint(11000, 10000)},
        {"1.5 m on a slant", FollowTestPoint(10000, 10000), FollowTestPoint(10900, 8800),
         FollowTestPoint(10600, 9200)},
        {"no candidate keeps the last point", FollowTestPoint(10000, 10000),
         FollowTestPoint(20000, 20000, false), FollowTestPoint(10000, 10000)},
        {"no last point takes the candidate", FollowTestPoint(10000, 10000, false),
         FollowTestPoint(10100, 10000), FollowTestPoint(10100, 10000)},
        {"neither is valid", FollowTestPoint(10000, 10000, false), FollowTestPoint(0, 0, false),
         FollowTestPoint(0, 0, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RqelPositionRec candidate = c.candidate;
        candidate.ZinMM = 1800;
        const RqelPositionRec result = DeadZoneFollowPoint(c.last, candidate, 0.5, 4321);
        EXPECT_EQ(result.XinMM, c.expected.XinMM);
        EXPECT_EQ(result.YinMM, c.expected.YinMM);
        EXPECT_EQ(result.Valid, c.expected.Valid);
        EXPECT_EQ(result.ZinMM, 1800);
        EXPECT_EQ(result.TimeStampInMS, 4321);
    }
}

TEST(DomeFollowGeometry, TheFollowTimeStaysInTheDay) {
    EXPECT_EQ(FollowTimeOfDay(43200000, 500), 43199500);
    EXPECT_EQ(FollowTimeOfDay(100, 500), 86399600);
    EXPECT_EQ(FollowTimeOfDay(86399999, -1), 0);
}

TEST(DomeFollowGeometry, TheZoomFollowsTheDistanceWithinTheRange) {
    // Focal lengths 4.7 mm to 94 mm between 10 m and 50 m.
    struct Case {
        int64_t distance;
        int32_t percentage;
        double zoom;
    };
    const Case cases[] = {
        {5000, 50, 4.7},
        {10000, 50, 4.7},
        // Half of the way through a span of round(44.65) = 45 mm, floored.
        {30000, 50, 4.7 + 22},
        {30000, 100, 4.7 + 44},
        {49999, 0, 4.7},
        // The far end takes the whole range, whatever the percentage.
        {50000, 50, 94},
        {80000, 50, 94},
    };
    const DomeFollowSettings s = FollowTestSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        SCOPED_TRACE(c.percentage);
        EXPECT_DOUBLE_EQ(SingleTargetZoom(s, c.distance, c.percentage), c.zoom);
    }
}

TEST(DomeFollowGeometry, TheSingleTargetAimsAtThePoint) {
    struct Case {
        const char* name;
        RqelPositionRec point;
        double pan;
        double tilt;
    };
    // 10 m below the camera minus 1.5 m of transponder height.
    const Case cases[] = {
        {"+X", FollowTestPoint(8500, 0), 0, kFollowTestPi / 4},
        {"+Y", FollowTestPoint(0, 8500), kFollowTestPi / 2, kFollowTestPi / 4},
        {"-X", FollowTestPoint(-8500, 0), kFollowTestPi, kFollowTestPi / 4},
        {"-Y", FollowTestPoint(0, -8500), 3 * kFollowTestPi / 2, kFollowTestPi / 4},
        {"nearly vertical", FollowTestPoint(1, 0), 0, std::atan(1.0 / 8500)},
        {"just off +X below", FollowTestPoint(8500, -1), 2 * kFollowTestPi, kFollowTestPi / 4},
    };
    const TqelPTZRad previous = FollowTestPTZ(100, 1, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RqelPositionRec point = c.point;
        point.TimeStampInMS = 777;
        QString error;
        const TqelPTZRad target = SingleTarget(point, FollowTestSettings(), 50, previous, error);
        EXPECT_EQ(error, QString());
        EXPECT_EQ(target.TimeStampInMS, 777);
        EXPECT_NEAR(target.Pan, c.pan, 1e-6);
        EXPECT_NEAR(target.Tilt, c.tilt, 1e-6);
        EXPECT_DOUBLE_EQ(target.Zoom, 4.7);
    }
}

TEST(DomeFollowGeometry, TheSingleTargetTiltUsesMeasuredHeightsAndTheVerticalAxis) {
    DomeFollowSettings s = FollowTestSettings();
    RqelPositionRec point = FollowTestPoint(5000, 0);
    point.ZinMM = 5000;
    QString error;
    s.Transponder3D = true;
    EXPECT_NEAR(SingleTarget(point, s, 0, {}, error).Tilt, kFollowTestPi / 4, 1e-9);
    // An axis leaning 45 degrees towards +X sees the point straight along it.
    s.VertAngleX = 1000;
    EXPECT_NEAR(SingleTarget(point, s, 0, {}, error).Tilt, 0, 1e-6);
}

TEST(DomeFollowGeometry, WithoutAUsablePointTheSingleTargetKeepsThePrevious) {
    const TqelPTZRad previous = FollowTestPTZ(100, 1, 0.5, 9);
    struct Case {
        const char* name;
        RqelPositionRec point;
        DomeFollowSettings settings;
        double tilt;
        QString error;
    };
    DomeFollowSettings far = FollowTestSettings();
    far.CamXinMM = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {"not valid", FollowTestPoint(5000, 0, false), FollowTestSettings(), 0.5, QString()},
        {"under the camera", FollowTestPoint(0, 0), FollowTestSettings(), 0.5, QString()},
        // A sighting too long for the tilt's 64-bit products keeps the tilt only.
        {"beyond the tilt's range", FollowTestPoint(std::numeric_limits<int32_t>::max(), 0), far,
         0.5, QStringLiteral("VectorAngle: vector too long for 64-bit products")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const TqelPTZRad target = SingleTarget(c.point, c.settings, 50, previous, error);
        EXPECT_EQ(error, c.error);
        EXPECT_DOUBLE_EQ(target.Tilt, c.tilt);
        EXPECT_TRUE(std::isfinite(target.Pan));
        if (c.error.isEmpty()) {
            EXPECT_EQ(target.TimeStampInMS, 100);
            EXPECT_DOUBLE_EQ(target.Pan, 1);
            EXPECT_DOUBLE_EQ(target.Zoom, 9);
        }
    }
}

TEST(DomeFollowGeometry, SpeedsTurnTowardsTheTargetOverTheStep) {
    DomeFollowSettings s = FollowTestSettings();
    s.PanTPSpeedFactor = 0.5;
    s.TiltTPSpeedFactor = 0.5;
    s.ZoomTPSpeedFactor = 0.5;
    s.PanCamSpeedFactor = 1;
    s.TiltCamSpeedFactor = 1;
    s.ZoomCamSpeedFactor = 2;
    const TqelPTZRad camera = FollowTestPTZ(0, 0.9, 0.45, 9);
    struct Case {
        const char* name;
        int32_t targetTime;
        int32_t previousTime;
        double pan;
        double tilt;
        double zoom;
        int32_t interval = 200;
        bool manual = false;
        double cameraPan = 0.9;
    };
    // Target (1.0, 0.5, 10), previous target (0.8, 0.4, 8): the camera term alone is
    // (-0.1, -0.05, -2), with the target's motion (-0.2, -0.1, -3).
    const Case cases[] = {
        {"equal time stamps: the camera term over the interval", 5000, 5000, -0.5, -0.25, -2},
        {"a shorter step counts as the interval", 5100, 5000, -1.0, -0.5, -3},
        {"a longer step", 5400, 5000, -0.5, -0.25, -3},
        {"over midnight", 250, 86399950, -0.2 / 0.3, -0.1 / 0.3, -3},
        // Plain difference: 50,000,000 ms, although on the day's circle it would be negative.
        {"the first step after Connect", 50000000, 0, -0.2 / 50000, -0.1 / 50000, -3},
        {"a target time behind the previous", 5000, 6000, -0.5, -0.25, -2},
        {"manual zooming sends its own speed", 5000, 5000, -0.5, -0.25, 7, 200, true},
        // The camera at -0.1 is 1.1 below the target, not 2 pi - 1.1 above it.
        {"the pan difference runs through 0", 5000, 5000, -1.1 / 0.2, -0.25, -2, 200, false,
         2 * kFollowTestPi - 0.1},
        {"no interval: a time base of 1 ms", 5000, 5000, -100, -50, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.PositionInterval = c.interval;
        TqelPTZRad cam = camera;
        cam.Pan = c.cameraPan;
        const TqelPTZRad speeds =
            FollowSpeeds(FollowTestPTZ(c.targetTime, 1.0, 0.5, 10), cam,
                         FollowTestPTZ(c.previousTime, 0.8, 0.4, 8), s, c.manual, 7);
        EXPECT_EQ(speeds.TimeStampInMS, c.targetTime);
        EXPECT_NEAR(speeds.Pan, c.pan, 1e-9);
        EXPECT_NEAR(speeds.Tilt, c.tilt, 1e-9);
        EXPECT_NEAR(speeds.Zoom, c.zoom, 1e-9);
    }

    s.PositionInterval = 200;
    s.PanCamSpeedFactor = std::numeric_limits<double>::infinity();
    s.ZoomCamSpeedFactor = std::numeric_limits<double>::quiet_NaN();
    const TqelPTZRad stopped =
        FollowSpeeds(FollowTestPTZ(5000, 1.0), camera, FollowTestPTZ(5000, 0.8), s, false, 0);
    EXPECT_EQ(stopped.Pan, 0);
    EXPECT_EQ(stopped.Zoom, 0);
}

// Members at these bearings, 20 m from the camera, in follow-list order.
std::vector<DomeGroupMember> FollowTestGroup(std::initializer_list<double> aBearings) {
    std::vector<DomeGroupMember> members;
    for (double bearing : aBearings) {
        DomeGroupMember member;
        member.Pos = FollowTestPoint(
            static_cast<int32_t>(std::lround(20000 * std::cos(FollowTestRad(bearing)))),
            static_cast<int32_t>(std::lround(20000 * std::sin(FollowTestRad(bearing)))));
        member.HasData = true;
        member.LastValide = true;
        members.push_back(member);
    }
    return members;
}

TEST(DomeFollowGeometry, AGroupThroughZeroIsFramedAcrossIt) {
    // The first taken is the last in the list, at 10 degrees.
    std::vector<DomeGroupMember> members = FollowTestGroup({350, 10});
    members[0].OutOfGroupCount = 7;
    int32_t outOfGroup = 0;
    DomeGroupFrame frame;
    FrameGroup(members, FollowTestSettings(), 0, outOfGroup, frame);

    EXPECT_TRUE(frame.Straddle);
    EXPECT_TRUE(frame.Framed);
    EXPECT_EQ(frame.Taken, 2);
    EXPECT_NEAR(AngleDiff(0, frame.Target.Pan), 0, 1e-4);
    // The window: 5 m beside each edge, about 14 degrees at 20 m.
    const double margin = std::atan2(5000.0, 20000.0);
    EXPECT_NEAR(frame.WindowMin, FollowTestRad(-10) - margin, 1e-3);
    EXPECT_NEAR(frame.WindowMax, FollowTestRad(10) + margin, 1e-3);
    // The edges' sightings 8.5 m down lie closer together than their bearings.
    EXPECT_GT(frame.ViewAngle, FollowTestRad(40));
    EXPECT_LT(frame.ViewAngle, frame.WindowMax - frame.WindowMin);
    EXPECT_EQ(members[0].OutOfGroupCount, 0);
    EXPECT_EQ(outOfGroup, 0);
}

TEST(DomeFollowGeometry, AGroupWithoutAnEdgeOnEachSideIsNotFramed) {
    struct Case {
        const char* name;
        std::vector<DomeGroupMember> members;
        int32_t taken;
    };
    std::vector<DomeGroupMember> under = FollowTestGroup({90, 0});
    under[1].Pos = FollowTestPoint(0, 0);
    std::vector<DomeGroupMember> invalid = FollowTestGroup({90, 100});
    invalid[0].LastValide = false;
    invalid[1].HasData = false;
    std::vector<DomeGroupMember> leftOut = FollowTestGroup({90, 100});
    leftOut[0].OutOfGroupCount = 100;
    leftOut[1].OutOfGroupCount = 100;
    Case cases[] = {
        // The first taken stands under the camera: no pan, so no lower edge.
        {"first taken without a pan", under, 2},
        {"no usable position", invalid, 0},
        {"everyone left out", leftOut, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t outOfGroup = 3;
        DomeGroupFrame frame;
        FrameGroup(c.members, FollowTestSettings(), 0, outOfGroup, frame);
        EXPECT_FALSE(frame.Framed);
        EXPECT_EQ(frame.Taken, c.taken);
        EXPECT_EQ(frame.Target.Pan, 0);
        EXPECT_EQ(frame.Target.Tilt, 0);
        EXPECT_EQ(outOfGroup, 3);
    }
}

// The camera's follow list on a real antenna list, stepped by position answers at a fixed clock.
class CameraFollowingTest : public DomeCameraFixture {
protected:
    CameraFollowingTest()
        : FHeight(settings.Config().TransponderHeightinMM()),
          F3D(settings.Config().LPMTransponder3D()) {
        // The server's default sensitivity.
        BuildGaussWeightTable(85);
        settings.Config().setPositionOffsetCOM(500);
        settings.Config().setTransponderHeightinMM(1500);
        settings.Config().setLPMTransponder3D(false);
        Start();
        PlaceCameraAt(kFollowTestCamXY, kFollowTestCamXY, 10000);
        TqelCameraSettings& s = *camera->Settings();
        s.setMinPosOffset(0.5);
        s.setPanTPSpeedFactor(0);
        s.setTiltTPSpeedFactor(0);
        s.setZoomTPSpeedFactor(0);
        s.setPanCamSpeedFactor(1);
        s.setTiltCamSpeedFactor(1);
        s.setZoomCamSpeedFactor(1);
        camera->ZoomForAngle = 12;
    }
    ~CameraFollowingTest() override {
        settings.Config().setTransponderHeightinMM(FHeight);
        settings.Config().setLPMTransponder3D(F3D);
        ResetGaussWeightTable();
    }

    // A sample of the transponder at the time the next step looks at: now - 500 ms.
    void Feed(uint16_t anAntennaID, int32_t aX, int32_t aY, int32_t aZ = 0) {
        RqelPositionRec sample = RqelPositionRec::Create();
        sample.AntennaID = anAntennaID;
        sample.TimeStampInMS = FollowTimeOfDay(MilliSecondOfTheDay(Now()), 500);
        sample.XinMM = aX;
        sample.YinMM = aY;
        sample.ZinMM = aZ;
        sample.Valid = true;
        sample.BatteryState = RqelPositionRec::NoBatteryState;
        owner->Antennas.AddData(nullptr, sample);
    }
    void PlaceCameraAt(int32_t aX, int32_t aY, int32_t aZ) {
        camera->Settings()->setPosXinMM(aX);
        camera->Settings()->setPosYinMM(aY);
        camera->Settings()->setPosZinMM(aZ);
    }
    // At that bearing, 20 m from the camera where the fixture placed it.
    void FeedAt(uint16_t anAntennaID, double aBearing) {
        Feed(anAntennaID,
             kFollowTestCamXY +
                 static_cast<int32_t>(std::lround(20000 * std::cos(FollowTestRad(aBearing)))),
             kFollowTestCamXY +
                 static_cast<int32_t>(std::lround(20000 * std::sin(FollowTestRad(aBearing)))));
    }
    // The camera answers with its position: one following step.
    void Step(double aPan = 0) {
        owner->LPMTime += 40;
        camera->Answer({0, aPan, 0, 0});
    }
    // Two seconds on: the samples fed before are out of every window.
    void Later() { FClock.Advance(2000); }
    int32_t OutOfGroupCount(int anIndex) {
        return camera->GetFollowAntennas()->GetItem(anIndex)->OutOfGroupCount();
    }
    QStringList ErrorLines() const { return owner->Lines.filter(QStringLiteral(": Error - ")); }

private:
    int32_t FHeight;
    bool F3D;
};

TEST_F(CameraFollowingTest, TheFollowPointLagsBehindTheTransponderByTheDeadZone) {
    camera->FollowAntennaAdd(1);
    Feed(1, 10000, 10000);
    Step();
    EXPECT_EQ(camera->LastTPPosition().XinMM, 10000);
    EXPECT_TRUE(camera->LastTPPosition().Valid);

    struct Move {
        const char* name;
        int32_t x;
        int32_t expectedX;
    };
    const Move moves[] = {{"0.4 m", 10400, 10000}, {"1.5 m", 11500, 11000}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        Later();
        Feed(1, m.x, 10000);
        Step();
        EXPECT_EQ(camera->LastTPPosition().XinMM, m.expectedX);
        EXPECT_EQ(camera->LastTPPosition().YinMM, 10000);
        EXPECT_EQ(camera->LastTPPosition().TimeStampInMS, MilliSecondOfTheDay(Now()));
    }

    // Transponder 2 never had a position: nothing counts and the point stays.
    camera->FollowAntennaDelete(1);
    camera->FollowAntennaAdd(2);
    Later();
    Step();
    EXPECT_EQ(camera->LastTPPosition().XinMM, 11000);
    EXPECT_EQ(camera->LastTPPosition().YinMM, 10000);

    // Waiting in auto mode it drifts towards the start line, 3 m away, by 2.5 m.
    camera->SetTrackMode(trkAuto);
    camera->SetAutoFollowLastStartCrossPos(11000, 13000, 0);
    camera->SetAutoFollowPossible(false);
    Step();
    EXPECT_EQ(camera->LastTPPosition().YinMM, 10000);
    camera->SetAutoFollowPossible(true);
    Step();
    EXPECT_EQ(camera->LastTPPosition().XinMM, 11000);
    EXPECT_EQ(camera->LastTPPosition().YinMM, 12500);
}

TEST_F(CameraFollowingTest, JustAfterMidnightTheSamplesOfTheDayBeforeCount) {
    SetClock(0, 0, 0, 100);
    camera->FollowAntennaAdd(1);
    Feed(1, 10000, 10000);
    ASSERT_EQ(owner->Antennas.ItemByAntennaID(1)->LastTimestamp(), 86399600);
    Step();
    EXPECT_TRUE(camera->LastTPPosition().Valid);
    EXPECT_EQ(camera->LastTPPosition().XinMM, 10000);
    EXPECT_EQ(camera->LastCalcPosition().TimeStampInMS, 100);
}

TEST_F(CameraFollowingTest, OneTransponderIsAimedAtAndTheSpeedsTurnTheCameraToIt) {
    PlaceCameraAt(10000, 30000, 8000);
    camera->FollowAntennaAdd(1);
    // 20 m along -Y, 6.5 m below the camera's height.
    Feed(1, 10000, 10000, 900);
    Step(1.5 * kFollowTestPi - 0.1);

    const TqelPTZRad target = camera->LastCalcPosition();
    EXPECT_EQ(target.TimeStampInMS, MilliSecondOfTheDay(Now()));
    EXPECT_NEAR(target.Pan, 1.5 * kFollowTestPi, 1e-9);
    EXPECT_NEAR(target.Tilt, std::atan2(20000.0, 6500.0), 1e-9);
    // The first target after Connect: the previous one is at time 0, a step of half a day.
    const TqelPTZRad speeds = camera->LastCamSpeed();
    EXPECT_NEAR(speeds.Pan, -0.1 / (target.TimeStampInMS / 1000.0), 1e-12);
    EXPECT_EQ(camera->Calls().back().Name, QStringLiteral("_DoSetSpeed"));
    EXPECT_EQ(camera->Calls().back().PTZ.Pan, speeds.Pan);

    // Measured heights: the transponder's own Z.
    settings.Config().setLPMTransponder3D(true);
    Later();
    Feed(1, 10000, 10000, 900);
    Step();
    EXPECT_NEAR(camera->LastCalcPosition().Tilt, std::atan2(20000.0, 7100.0), 1e-9);
    EXPECT_EQ(ErrorLines(), QStringList());
}

TEST_F(CameraFollowingTest, EveryStepAimsWithTheSettingsOfItsTime) {
    PlaceCameraAt(10000, 30000, 8000);
    camera->FollowAntennaAdd(1);
    Feed(1, 10000, 10000, 900);
    Step();
    EXPECT_NEAR(camera->LastCalcPosition().Pan, 1.5 * kFollowTestPi, 1e-9);

    // The camera moved to the other side of the transponder, between two steps.
    PlaceCameraAt(10000, -10000, 8000);
    Later();
    Feed(1, 10000, 10000, 900);
    Step();
    EXPECT_NEAR(camera->LastCalcPosition().Pan, 0.5 * kFollowTestPi, 1e-9);

    // The server's offset moves the time looked at: 2.5 s back only the first sample is in reach.
    settings.Config().setPositionOffsetCOM(2500);
    Later();
    Feed(1, 30000, 10000, 900);
    Step();
    EXPECT_EQ(camera->LastTPPosition().XinMM, 10000);
}

TEST_F(CameraFollowingTest, AGroupThroughZeroIsCentredOnZero) {
    camera->SetFollowAntennasIDs({1, 2});
    FeedAt(1, 350);
    FeedAt(2, 10);
    Step();
    const TqelPTZRad target = camera->LastCalcPosition();
    EXPECT_EQ(target.TimeStampInMS, MilliSecondOfTheDay(Now()));
    EXPECT_NEAR(AngleDiff(0, target.Pan), 0, 1e-4);
    EXPECT_DOUBLE_EQ(target.Zoom, 12);
    EXPECT_GT(camera->LastViewAngle, FollowTestRad(20));
    // Between the feet seen at 20 m from 10 m and the heads at 8 m.
    EXPECT_NEAR(target.Tilt, (std::atan2(20000.0, 10000.0) + std::atan2(20000.0, 8000.0)) / 2,
                1e-4);
}

TEST_F(CameraFollowingTest, ATooWideGroupKeepsToItsSideAndDropsTheOtherEdge) {
    // 30 to 90 degrees, the average at about 67: the camera keeps to the upper side.
    camera->SetFollowAntennasIDs({1, 2, 3});
    FeedAt(1, 30);
    FeedAt(2, 90);
    FeedAt(3, 80);
    Step();
    EXPECT_NEAR(camera->LastCalcPosition().Pan, FollowTestRad(90 - 24), 1e-4);
    EXPECT_EQ(OutOfGroupCount(0), 1);
    EXPECT_EQ(OutOfGroupCount(1), 0);
    for (int i = 2; i <= 100; ++i) {
        Step();
    }
    // At 100 the step also found it outside the window of 42 to 90 degrees.
    EXPECT_EQ(OutOfGroupCount(0), 101);
    EXPECT_NEAR(camera->LastCalcPosition().Pan, FollowTestRad(90 - 24), 1e-4);

    // Left out, the rest fits: framed between 80 and 90 degrees.
    Step();
    EXPECT_EQ(OutOfGroupCount(0), 102);
    EXPECT_NEAR(camera->LastCalcPosition().Pan, FollowTestRad(85), 1e-4);

    // Back inside the window it counts again from the next step.
    Later();
    FeedAt(1, 85);
    FeedAt(2, 90);
    FeedAt(3, 80);
    Step();
    EXPECT_EQ(OutOfGroupCount(0), 0);
    Step();
    EXPECT_NEAR(camera->LastCalcPosition().Pan, FollowTestRad(85), 1e-4);
    EXPECT_EQ(OutOfGroupCount(0), 0);

    // Staying outside it is dropped once its count passes 1000.
    Later();
    FeedAt(1, 30);
    FeedAt(2, 90);
    FeedAt(3, 80);
    for (int i = 1; i <= 1000; ++i) {
        Step();
    }
    EXPECT_EQ(OutOfGroupCount(0), 1001);
    EXPECT_EQ(camera->GetFollowAntennas()->Count(), 3);
    Step();
    TqelArrayOfWord ids;
    camera->GetFollowingAntennaIDs(ids);
    EXPECT_EQ(ids, (TqelArrayOfWord{2, 3}));
    EXPECT_FALSE(owner->Antennas.ItemByAntennaID(1)->GetFollowData(owner->FollowSlot)->Following());
    EXPECT_EQ(ErrorLines(), QStringList());
}

TEST_F(CameraFollowingTest, AGapInEveryTranspondersSignalClearsTheGroupTarget) {
    camera->SetFollowAntennasIDs({1, 2});
    FeedAt(1, 40);
    FeedAt(2, 60);
    Step(0.5);
    ASSERT_NE(camera->LastCalcPosition().TimeStampInMS, 0);

    Later();
    Step(0.5);
    const TqelPTZRad target = camera->LastCalcPosition();
    EXPECT_EQ(target.TimeStampInMS, 0);
    EXPECT_EQ(target.Pan, 0);
    EXPECT_EQ(target.Tilt, 0);
    EXPECT_EQ(target.Zoom, 0);
    // Towards it from the camera's 0.5 rad over the 40 ms interval.
    EXPECT_NEAR(camera->LastCamSpeed().Pan, 0.5 / 0.040, 1e-9);
}

TEST_F(CameraFollowingTest, ACameraAtATranspondersPositionStaysFinite) {
    // Level with the transponders: the sighting of the one under it is no vector.
    PlaceCameraAt(5000, 5000, 1500);
    camera->SetFollowAntennasIDs({1, 2});
    Feed(1, 20000, 5000);
    Feed(2, 5000, 5000);
    Step();
    EXPECT_EQ(ErrorLines(), QStringList{QStringLiteral(
                                "CalcPanTiltZoomGroup: Error - VectorAngle: zero-length vector")});
    const TqelPTZRad speeds = camera->LastCamSpeed();
    EXPECT_TRUE(std::isfinite(speeds.Pan) && std::isfinite(speeds.Tilt) &&
                std::isfinite(speeds.Zoom));
    EXPECT_EQ(camera->Calls().back().Name, QStringLiteral("_DoSetSpeed"));

    // Alone, it keeps the previous target without an error.
    camera->FollowAntennaDelete(1);
    owner->Lines.clear();
    Step();
    EXPECT_EQ(ErrorLines(), QStringList());
    EXPECT_TRUE(std::isfinite(camera->LastCalcPosition().Tilt));

    // A sighting across the whole coordinate range has no tilt: the previous one stays.
    PlaceCameraAt(std::numeric_limits<int32_t>::min(), 5000, 10000);
    Later();
    Feed(2, std::numeric_limits<int32_t>::max(), 5000);
    Step();
    EXPECT_EQ(ErrorLines(), QStringList{QStringLiteral(
                                "CalcPanTiltZoomTP: Error - VectorAngle: vector too long for "
                                "64-bit products")});
    EXPECT_EQ(camera->LastCalcPosition().Tilt, 0);
    EXPECT_EQ(camera->LastCalcPosition().Pan, 0);
    EXPECT_NE(camera->LastCalcPosition().TimeStampInMS, 0);
}

TEST_F(CameraFollowingTest, ATransponderUnderTheCameraIsDroppedAfterLongFailures) {
    camera->SetFollowAntennasIDs({1, 2});
    Feed(1, 20000, 5000);
    Feed(2, 5000, 5000);
    // 120 failed means, then one that succeeds: 110 left, over 100.
    Later();
    for (int i = 0; i < 120; ++i) {
        Step();
    }
    ASSERT_EQ(owner->Antennas.ItemByAntennaID(2)->InvalideCount(), 120);
    Later();
    Feed(1, 20000, 5000);
    Feed(2, 5000, 5000);
    Step();
    TqelArrayOfWord ids;
    camera->GetFollowingAntennaIDs(ids);
    EXPECT_EQ(ids, TqelArrayOfWord{1});
    // The one left is framed alone.
    EXPECT_NEAR(camera->LastCalcPosition().Pan, 0, 1e-9);
    EXPECT_NE(camera->LastCalcPosition().TimeStampInMS, 0);
}

}  // namespace
}  // namespace qel::test
