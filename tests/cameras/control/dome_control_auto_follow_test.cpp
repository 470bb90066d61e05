/*
 * Tests the automatic follow step of the frame for camera index 0. The step's start line, finish
 * line and area come from a field definition, and the step is run by calling the timer handler
 * directly. Each case of the table gets a fresh owner and frame, feeds transponder samples, then
 * runs one step. It then checks the followed ids, the recorded start and stop events and the
 * single report sent to the owner. The other tests check that the timer only runs while both lines
 * and a rectangle area resolve, and that removing the definition stops it until the definition is
 * set and the settings are applied again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dome_control_fixture.h"
#include "foundation/geometry.h"
#include "foundation/settings/camera_settings.h"
#include "measurement/control/antenna_data.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/field/field_varuzas.h"

namespace {

using qel::test::DomeControlFixture;
using qel::test::DomeTestSettings;

// Milliseconds in a day: 24 × 60 × 60 × 1000. The midnight cases use it to stamp a sample 2000 ms
// before the day ends.
constexpr int32_t kDomeMidnightMs = 86400000;

// A pitch with a start line at X = 0 and a finish line at X = 20 m (both crossed towards +X,
// from Y -10 m to 10 m), a line "back" at X = -5 m, and the camera's area from -30 m to 30 m
// by -15 m to 15 m.
class DomeAutoFollowTest : public DomeControlFixture {
protected:
    // The settings written here go to the shared settings of camera 0, not to a frame. StartAuto's
    // DoSettingsChanged is what resolves the line names against this field.
    DomeAutoFollowTest() {
        field.AddLine(0, -10000, 0, 10000, QStringLiteral("start"));
        field.AddLine(20000, -10000, 20000, 10000, QStringLiteral("finish"));
        field.AddLine(-5000, -10000, -5000, 10000, QStringLiteral("back"));
        TqelFieldRectangleVaruza* area = field.AddRectangle({-30000, 15000}, {30000, -15000});
        TqelFieldCameraVaruza* camera = field.AddCamera(0, 0, 0, 0, 0, QStringLiteral("cam1"));
        camera->setCameraIndex(0);
        camera->setArea(area->Name());
        TqelCameraSettings& settings = DomeTestSettings::Camera(0);
        settings.setStartLine(QStringLiteral("start"));
        settings.setStartLineDirection(qel::CrossPositiveX);
        settings.setFinishLine(QStringLiteral("finish"));
        settings.setFinishLineDirection(qel::CrossPositiveX);
    }
    // The frame lives in the base fixture and is only reset after this class's members, `field`
    // included, are destroyed. The frame must therefore drop its pointer to the field first.
    ~DomeAutoFollowTest() override {
        // As the composition root does before it frees a definition.
        if (frame) {
            frame->setFieldDefinition(nullptr);
        }
    }

    // The order matters: the frame must exist before it gets a definition, and the lines are only
    // resolved by DoSettingsChanged. Switching to auto mode last means the step starts with
    // resolved lines.
    void StartAuto() {
        Start();
        frame->setFieldDefinition(&field);
        frame->DoSettingsChanged();
        frame->setTrackMode(trkAuto);
    }
    // The transponder followed from its position now.
    void Follow(uint16_t anAntennaID, int32_t aXinMM, int32_t aYinMM, int32_t aTimeStamp = -1) {
        // The valid sample comes first, so the entry is added with a known position. The step then
        // judges later samples against that position.
        Feed(anAntennaID, aXinMM, aYinMM, true, aTimeStamp);
        frame->FollowAntennasAdd(anAntennaID);
    }
    // Calls the timer's handler directly, so a test runs exactly one step, with no waiting for the
    // interval.
    void Step() { frame->tmrAutoFollowTimer(); }
    TqelArrayOfWord Followed() {
        TqelArrayOfWord ids;
        frame->GetFollowAntennasIDs(ids);
        return ids;
    }
    TqelAntennaData& Antenna(uint16_t anAntennaID) {
        return *owner->Antennas.ItemByAntennaID(anAntennaID);
    }

    TqelField field;
};

TEST_F(DomeAutoFollowTest, OneStepReleasesByTheRulesInOrderAndPicksUpAtMostOne) {
    using Arrange = std::function<void()>;
    struct Case {
        const char* name;
        Arrange arrange;
        TqelArrayOfWord followed;
        QStringList events;
    };
    const Case cases[] = {
        {"may not be auto-followed",
         [this] {
             Follow(1, 1000, 0);
             Antenna(1).setCanAutoFollow(false);
         },
         {},
         {"stop 0:1"}},
        {"invalid for 5000 ms is kept",
         [this] {
             // The last valid sample is at t0 and the invalid one at t0 + 100. With LPM time at t0
             // + 5000 the position has been stale for 5000 ms, which is still within the limit.
             const int32_t t0 = NowMs();
             Follow(1, 1000, 0, t0);
             Feed(1, 0, 0, false, t0 + 100);
             owner->LPMTime = t0 + 5000;
         },
         {1},
         {}},
        {"invalid for 5001 ms is released",
         [this] {
             const int32_t t0 = NowMs();
             Follow(1, 1000, 0, t0);
             Feed(1, 0, 0, false, t0 + 100);
             owner->LPMTime = t0 + 5001;
         },
         {},
         {"stop 0:1"}},
        {"invalid across midnight for 5000 ms is kept",
         [this] {
             // The clock is 2 s past midnight of the next day. The valid sample at 86,398,000 is
             // 2000 ms before midnight, so LPM time 3000 makes the gap 2000 + 3000 = 5000 ms and
             // the entry is kept. LPM time 3001 in the next case makes 5001 ms and releases it.
             FClock.Set(EncodeDateTime(2026, 12, 12, 0, 0, 2, 0));
             Follow(1, 1000, 0, kDomeMidnightMs - 2000);
             Feed(1, 0, 0, false, 1000);
             owner->LPMTime = 3000;
         },
         {1},
         {}},
        {"invalid across midnight for 5001 ms is released",
         [this] {
             FClock.Set(EncodeDateTime(2026, 12, 12, 0, 0, 2, 0));
             Follow(1, 1000, 0, kDomeMidnightMs - 2000);
             Feed(1, 0, 0, false, 1000);
             owner->LPMTime = 3001;
         },
         {},
         {"stop 0:1"}},
        {"outside the area",
         [this] {
             // Y = 20000 lies beyond the area's top edge at 15000.
             Follow(1, 1000, 0);
             Feed(1, 5000, 20000);
         },
         {},
         {"stop 0:1"}},
        {"over the finish line",
         [this] {
             // From X = 15000 to X = 25000 the path crosses the finish line at 20000 towards +X.
             Follow(1, 15000, 0);
             Feed(1, 25000, 0);
         },
         {},
         {"stop 0:1"}},
        {"back over the start line",
         [this] {
             // From X = 1000 to X = -1000 the path crosses the start line towards -X, against its
             // set direction.
             Follow(1, 1000, 0);
             Feed(1, -1000, 0);
         },
         {},
         {"stop 0:1"}},
        {"released at the finish line is not looked at again",
         [this] {
             // The finish line moves to "back" at X = -5000, crossed towards -X. A single path
             // then meets both rules, and the expected single stop event shows the entry is
             // released once.
             DomeTestSettings::Camera(0).setFinishLine(QStringLiteral("back"));
             DomeTestSettings::Camera(0).setFinishLineDirection(qel::CrossNegativeX);
             frame->DoSettingsChanged();
             Follow(1, 1000, 0);
             // Over "back" towards -X and, seen backwards, over the start line towards +X.
             Feed(1, -6000, 0);
         },
         {},
         {"stop 0:1"}},
        {"a kept entry carries its position into the next step",
         [this] {
             // The first Step keeps the entry and stores (1000, 0) as its position. The next
             // sample is then measured from that point.
             Follow(1, 1000, 14000);
             Feed(1, 1000, 0);
             Step();
             // From (1000, 0) this crosses the start line backwards; from (1000, 14000) it
             // would pass beyond the line's end.
             Feed(1, -1000, 14000);
         },
         {},
         {"stop 0:1"}},
        {"picked up at the start line",
         [this] {
             // Antenna 2 is not followed. The first step saves its position at X = -1000, and the
             // second sample crosses the start line towards +X.
             Feed(2, -1000, 0);
             Step();
             Feed(2, 1000, 0);
         },
         {2},
         {"start 0:2"}},
        {"one pick-up per step, in list order",
         [this] {
             // Antenna 3 is fed first, but antenna 2 is taken. The owner registered 2 before 3, so
             // the antenna list's order decides, not the order of the samples.
             Feed(3, -1000, 0);
             Feed(2, -1000, 0);
             Step();
             Feed(3, 1000, 0);
             Feed(2, 1000, 0);
         },
         {2},
         {"start 0:2"}},
        {"none while someone is followed",
         [this] {
             // Antenna 2 crosses the start line correctly but is not taken while antenna 1 is
             // still followed. Antenna 1 stays inside the area and crosses no line.
             Follow(1, 5000, 0);
             Feed(2, -1000, 0);
             Step();
             Feed(1, 6000, 0);
             Feed(2, 1000, 0);
         },
         {1},
         {}},
        {"not a switched-off transponder",
         [this] {
             Antenna(2).setEnabled(0);
             Feed(2, -1000, 0);
             Step();
             Feed(2, 1000, 0);
         },
         {},
         {}},
        {"not from an invalid saved position",
         [this] {
             // The saved position is invalid, so there is no earlier point to detect the crossing
             // from.
             Feed(2, -1000, 0, false);
             Step();
             Feed(2, 1000, 0);
         },
         {},
         {}},
    };
    // The settings are shared by every case and the release-at-finish case changes them, so each
    // case first restores the start and finish lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame on a fresh antenna list per case.
        FClock.Set(EncodeDateTime(2026, 12, 11, 12, 0, 0, 0));
        DomeTestSettings::Camera(0).setStartLine(QStringLiteral("start"));
        DomeTestSettings::Camera(0).setStartLineDirection(qel::CrossPositiveX);
        DomeTestSettings::Camera(0).setFinishLine(QStringLiteral("finish"));
        DomeTestSettings::Camera(0).setFinishLineDirection(qel::CrossPositiveX);
        // The old frame holds a pointer to the old owner, so it is freed before the owner is
        // replaced.
        frame.reset();
        owner = std::make_unique<qel::test::DomeControlTestOwner>();
        StartAuto();
        ASSERT_TRUE(frame->AutoFollowTimer().isActive());

        c.arrange();
        // Follow in the arrange step also reports and records events. Clearing here leaves only
        // what the measured Step produced.
        owner->FollowEvents.Events.clear();
        owner->FollowReports.clear();
        Step();

        EXPECT_EQ(qel::test::IdList(Followed()), qel::test::IdList(c.followed));
        EXPECT_EQ(owner->FollowEvents.Events, c.events);
        // Releasing or picking up never leaves auto mode.
        EXPECT_EQ(driver->GetTrackMode(), trkAuto);
        if (!c.events.isEmpty()) {
            ASSERT_EQ(owner->FollowReports.size(), 1u);
            EXPECT_EQ(qel::test::IdList(owner->FollowReports[0].IDs),
                      qel::test::IdList(c.followed));
            EXPECT_EQ(owner->FollowReports[0].Mode, trkAuto);
        }
        frame->setFieldDefinition(nullptr);
    }
}

// A null area keeps the fixture's rectangle. "nothing" names no element of the field, and "back"
// names a line, not a rectangle.
TEST_F(DomeAutoFollowTest, TheStepRunsOnlyWithStartLineFinishLineAndArea) {
    struct Case {
        const char* name;
        const char* startLine;
        const char* finishLine;
        const char* area;
        bool runs;
    };
    const Case cases[] = {
        {"all three", "start", "finish", nullptr, true},
        {"no start line", "nothing", "finish", nullptr, false},
        {"no finish line", "start", "nothing", nullptr, false},
        {"no area", "start", "finish", "nothing", false},
        {"the area is a line", "start", "finish", "back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DomeTestSettings::Camera(0).setStartLine(QString::fromLatin1(c.startLine));
        DomeTestSettings::Camera(0).setFinishLine(QString::fromLatin1(c.finishLine));
        TqelFieldCameraVaruza* camera = field.FieldCameraVaruzaByCamIndex(0);
        // The field outlives every case, so the camera's area is saved here and restored at the
        // end of the loop.
        const QString area = camera->Area();
        if (c.area) {
            camera->setArea(QString::fromLatin1(c.area));
        }
        if (frame) {
            frame->setFieldDefinition(nullptr);
        }
        frame.reset();
        owner = std::make_unique<qel::test::DomeControlTestOwner>();
        StartAuto();
        EXPECT_EQ(frame->AutoFollowTimer().isActive(), c.runs);
        EXPECT_EQ(frame->AutoFollowPossible(), c.runs);
        camera->setArea(area);
    }
}

// Clearing the definition stops the timer and drops the resolved lines. Selecting auto mode again
// and stepping does not restart it.
TEST_F(DomeAutoFollowTest, ADefinitionWrittenWhileTheStepRunsStopsItUntilResolvedAgain) {
    StartAuto();
    ASSERT_TRUE(frame->AutoFollowTimer().isActive());
    frame->setFieldDefinition(nullptr);
    EXPECT_FALSE(frame->AutoFollowTimer().isActive());
    EXPECT_EQ(frame->AutoFollowStartLine(), nullptr);
    EXPECT_FALSE(frame->AutoFollowPossible());
    frame->setTrackMode(trkAuto);
    Step();
    EXPECT_FALSE(frame->AutoFollowTimer().isActive());

    // An empty field resolves no lines, so the end line stays null. Only the real field together
    // with DoSettingsChanged starts the timer again.
    TqelField other;
    frame->setFieldDefinition(&other);
    EXPECT_EQ(frame->AutoFollowEndLine(), nullptr);
    frame->setFieldDefinition(&field);
    frame->DoSettingsChanged();
    EXPECT_TRUE(frame->AutoFollowTimer().isActive());
}

}  // namespace
