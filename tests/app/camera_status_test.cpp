/*
 * Checks that one camera state update, run directly through the GUI update timer's handler,
 * publishes the in-use frame's state, reason, recording file, size and presets.
 */
#include <gtest/gtest.h>

#include "camera_frames_root_test.h"
#include "outbound/web/web_state.h"

namespace {

// Two cameras configured, the second one enabled for North and so in use after activation.
class CameraStatusTest : public qel::test::CameraRootTest {
protected:
    void SetUp() override {
        CameraRootTest::SetUp();
        // This runs after the root's SetUp, so activation should leave exactly one camera in use
        // and published.
        North().EnableCamera(1);
    }
};

TEST_F(CameraStatusTest, ThePublishedCameraFollowsItsFrame) {
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    TqelDomeControlFrame& frame = *form->Camera(1);
    frame.setRecordingFilename1(QStringLiteral("/data/video/cam2.m3u8"));
    frame.setRecordingFilesize(4096);
    // As the camera's driver reports it.
    frame.SetComState(comNotRecording);
    // The handler is called directly, so the published state is ready without waiting for the
    // timer.
    form->timGUIUpdateTimer();

    const TqelCamerasStateVaruza& cameras = form->StateVaruza()->FCameras;
    ASSERT_EQ(cameras.Count(), 1);
    const TqelCameraStateVaruza& camera = cameras.GetItems(0);
    EXPECT_EQ(camera.FState, stkError);
    EXPECT_EQ(cameras.FReason, QStringLiteral("Cam 2: Not recording"));
    // The frame's cam2.m3u8 recording is expected to be published as cam2.ts.
    EXPECT_EQ(camera.FFilename, QStringLiteral("cam2.ts"));
    EXPECT_EQ(camera.FFilesize, 4096);
    EXPECT_TRUE(camera.FRecording);
    EXPECT_EQ(camera.GetPresets(), frame.Presets());
}

}  // namespace
