/*
 * Tests a dome camera driver's start-up follow-up: a home-position search at most once per day, a
 * move to the first preset after the search, and a clock setting timed to the next whole second on
 * a pool thread. The day of the last search is kept as an integer date in the second camera's
 * registry section, read and written here straight through the registry helper, so a case can seed
 * yesterday's or today's date before the driver runs. Each expectation counts the driver's
 * recorded calls by name on the fixture's noon clock.
 */
#include <gtest/gtest.h>

#include <optional>

#include "dome_camera_fixture.h"
#include "foundation/system/registry_helper.h"
#include "platform/queued_call.h"

namespace {

using qel::test::DomeCameraFixture;

// The second camera of the settings: its registry section is "DomeControl_Cam2".
class DomeHomingTest : public DomeCameraFixture {
protected:
    static constexpr int kSecondCamera = 1;

    // The whole-day value of the fake clock's date, so "days ago" is plain integer subtraction.
    static int32_t Today() { return static_cast<int32_t>(Date()); }
    // Reads -1 when no date was ever stored.
    static int32_t StoredHomingDate() {
        return TRegistryHelper().ReadInteger(QStringLiteral("DomeControl_Cam2"),
                                             QStringLiteral("LastHomingDate"), -1);
    }
    static void StoreHomingDate(int32_t aDate) {
        TRegistryHelper().WriteInteger(QStringLiteral("DomeControl_Cam2"),
                                       QStringLiteral("LastHomingDate"), aDate);
    }
};

TEST_F(DomeHomingTest, TheRegistrationHomesOncePerDay) {
    struct Case {
        const char* name;
        bool dailyHoming;
        int hour;
        std::optional<int32_t> storedDaysAgo;
        bool homes;
    };
    const Case cases[] = {
        {"no date yet", true, 12, std::nullopt, true},
        {"yesterday", true, 12, 1, true},
        {"today", true, 12, 0, false},
        {"today, in the afternoon", true, 13, 0, false},
        {"off, no date yet", false, 12, std::nullopt, false},
        {"off, yesterday", false, 12, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a registry file of its own, named after the case, so a date stored by an
        // earlier case cannot leak into the next one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           FRegistryFolder.file(QString::fromLatin1(c.name)));
        SetClock(c.hour);
        if (c.storedDaysAgo) {
            StoreHomingDate(Today() - *c.storedDaysAgo);
        }
        settings.Camera(kSecondCamera).setDailyHomingAtFirstStart(c.dailyHoming);
        camera->InitializeCam(kSecondCamera);
        // Cleared so the counts below cover only the follow-up, not the initialisation.
        camera->ClearCalls();

        camera->DoRegistrationFollowUp();

        EXPECT_EQ(camera->CallCount(QStringLiteral("_DoPropSpeedStatus")), 1);
        EXPECT_EQ(camera->CallCount(QStringLiteral("_DoFindHomePosition")), c.homes ? 1 : 0);
        EXPECT_EQ(camera->InitialPositionTimer().isActive(), c.homes);
        // For example, "off, yesterday" must leave Today() - 1 untouched, while "off, no date yet"
        // expects 0 rather than the helper's -1 default.
        const int32_t before = c.storedDaysAgo ? Today() - *c.storedDaysAgo : 0;
        EXPECT_EQ(StoredHomingDate(), c.homes ? Today() : before);
        // Fired by hand so no pending initial-position wait carries into the next case.
        camera->tmrInitialPositionTimer();
    }
}

TEST_F(DomeHomingTest, TheHomeSearchMovesToTheFirstPresetLater) {
    Start();
    camera->FindHomePosition();
    // The move to the first preset waits 30 s after the home search.
    EXPECT_EQ(camera->InitialPositionTimer().interval(), 30000);
    ASSERT_TRUE(camera->InitialPositionTimer().isActive());
    camera->tmrInitialPositionTimer();
    EXPECT_FALSE(camera->InitialPositionTimer().isActive());
    // With no presets the timer fires without any move.
    EXPECT_EQ(camera->CallCount(QStringLiteral("_DoSetPosition")), 0);

    settings.Camera(0).AddPreset(QStringLiteral("goal"), 1.25, 0.5, 12);
    settings.Camera(0).AddPreset(QStringLiteral("corner"), 2, 1, 4);
    // Initialised again so the driver takes up the presets just added to the server settings'
    // entry.
    camera->InitializeCam(0);
    camera->FindHomePosition();
    camera->tmrInitialPositionTimer();
    const auto calls = camera->Calls();
    ASSERT_EQ(calls.back().Name, QStringLiteral("_DoSetPosition"));
    EXPECT_EQ(calls.back().PTZ.Pan, 1.25);
    EXPECT_EQ(calls.back().PTZ.Tilt, 0.5);
    EXPECT_EQ(calls.back().PTZ.Zoom, 12);
}

TEST_F(DomeHomingTest, WithCalibrateTimeTheClockIsSetOnAPoolThreadAtTheNextSecond) {
    settings.Camera(0).setCalibrateTime(true);
    SetClock(12, 0, 0, 250);
    camera->InitializeCam(0);
    EXPECT_TRUE(camera->SyncTimeTimer().isActive());
    // At 250 ms past the second the next whole second is 750 ms away.
    EXPECT_EQ(camera->SyncTimeTimer().interval(), 750);

    // Let it run for real: 10 ms before the next second.
    SetClock(12, 0, 0, 990);
    camera->DoRegistrationFollowUp();
    // At .990 the wait is cut to the 10 ms left.
    EXPECT_EQ(camera->SyncTimeTimer().interval(), 10);
    const auto setTimes = [this] { return camera->CallCount(QStringLiteral("_DoSetTime")); };
    // Runs the event loop for up to 5 s until the real timer's work has set the clock once.
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return setTimes() == 1; }));
    EXPECT_FALSE(camera->SyncTimeTimer().isActive());
    for (const auto& call : camera->Calls()) {
        if (call.Name == QStringLiteral("_DoSetTime")) {
            EXPECT_FALSE(call.OnMainThread());
        }
    }

    // Only the first initialisation sets the clock.
    camera->InitializeCam(0);
    EXPECT_FALSE(camera->SyncTimeTimer().isActive());
    camera->Shutdown();
    EXPECT_EQ(setTimes(), 1);
}

TEST_F(DomeHomingTest, WithoutCalibrateTimeTheClockIsNeverSet) {
    camera->InitializeCam(0);
    camera->DoRegistrationFollowUp();
    EXPECT_FALSE(camera->SyncTimeTimer().isActive());
    qel::ProcessMessages();
    EXPECT_EQ(camera->CallCount(QStringLiteral("_DoSetTime")), 0);
}

}  // namespace
