#include <gtest/gtest.h>

#include <QPointer>

#include "camera_frames_root_test.h"
#include "database/prepare_recording.h"
#include "model/field/field_varuzas.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"

namespace {

using qel::test::CameraRootTest;

class CameraFrameListTest : public CameraRootTest {};

TEST_F(CameraFrameListTest, TheFramesFollowTheConfiguredCameraCount) {
    ASSERT_EQ(form->CameraCount(), 2);
    EXPECT_EQ(form->Camera(1)->objectName(), QStringLiteral("DomeControl1"));
    ASSERT_TRUE(WaitFor([&] { return AllConnected(); }));
    EXPECT_THROW(form->Camera(2), EArgumentOutOfRangeException);
    EXPECT_THROW(form->Camera(-1), EArgumentOutOfRangeException);

    // The same count keeps the frames and their track mode.
    QPointer<TqelDomeControlFrame> first = form->Camera(0);
    first->setTrackMode(trkAuto);
    form->ApplyServerConfig();
    EXPECT_EQ(form->Camera(0), first.data());
    EXPECT_EQ(first->TrackMode(), trkAuto);

    // Another count makes them anew; the old ones go once the event is over.
    Configure(3);
    form->ApplyServerConfig();
    ASSERT_EQ(form->CameraCount(), 3);
    EXPECT_EQ(form->Camera(2)->CameraIndex(), 2);
    EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(WaitFor([&] { return AllConnected(); }));
}

TEST_F(CameraFrameListTest, ACameraWithoutDriverRaisesAndTheOthersKeepTheirMode) {
    Configure(3);
    ServerConfig()->GetCamera(1)->setCameraType(ctBoschSD);
    form->ApplyServerConfig();
    EXPECT_EQ(form->Camera(1)->DomeCamera(), nullptr);
    EXPECT_TRUE(Contains(ServerLog(), QStringLiteral("ApplyServerConfig: Cam 2: ")));

    form->Camera(0)->setTrackMode(trkAuto);
    form->Camera(2)->setTrackMode(trkTransponder);
    EXPECT_THROW(form->ApplyServerConfig(), Exception);
    EXPECT_EQ(form->Camera(0)->TrackMode(), trkAuto);
    EXPECT_EQ(form->Camera(2)->TrackMode(), trkTransponder);
}

// Pitch "North" enables camera 2 (index 1) only; preparation 4 has that camera start at the
// line "start" and its field definition has the lines.
class CameraActivationTest : public CameraRootTest {
protected:
    void SetUp() override {
        CameraRootTest::SetUp();
        TqelField field;
        field.AddLine(0, -10000, 0, 10000, QStringLiteral("start"));
        field.AddLine(20000, -10000, 20000, 10000, QStringLiteral("finish"));
        field.SaveToFile(ClientConfig()->FieldDir() + QStringLiteral("cams.qfd"));
        Exec(
            QStringLiteral("update PREPARE_RECORDING set PRC_FIELDNAME = 'cams.qfd' where "
                           "PRC_ID = 4"));
        Exec(
            QStringLiteral("insert into PREPARE_CAMERA (PRC_ID, CAM_INDEX, PCM_ORDER, PRS_ID, "
                           "PCM_LINE_START, PCM_LINE_START_DIRECTION, PCM_LINE_FINISH, "
                           "PCM_LINE_FINISH_DIRECTION) values (4, 1, 0, 0, 'start', 1, "
                           "'finish', 1)"));
        North().EnableCamera(1);
    }
};

TEST_F(CameraActivationTest, ThePitchsCameraIsInUseUntilDeactivation) {
    ASSERT_TRUE(WaitFor([&] { return AllConnected(); }));
    ASSERT_EQ(Activate(North().FieldID(), 4), "");

    TqelDomeControlFrame& used = *form->Camera(1);
    EXPECT_FALSE(form->Camera(0)->InUse());
    EXPECT_TRUE(used.InUse());
    EXPECT_EQ(used.Field(), &North());
    ASSERT_NE(form->FieldDef(), nullptr);
    EXPECT_EQ(used.FieldDefinition(), form->FieldDef());
    EXPECT_EQ(used.TrackMode(), trkAuto);
    EXPECT_EQ(form->Camera(0)->TrackMode(), trkJoystick);
    ASSERT_EQ(form->StateVaruza()->FCameras.Count(), 1);
    EXPECT_EQ(form->StateVaruza()->FCameras.GetItems(0).FCamera, QStringLiteral("Cam 2"));
    EXPECT_EQ(form->StateVaruza()->FCameras.GetItems(0).FID, 1);
    EXPECT_FALSE(form->CameraPageVisible(0));
    EXPECT_TRUE(form->CameraPageVisible(1));
    EXPECT_EQ(form->ActiveCameraPage(), 1);
    EXPECT_TRUE(form->CameraPagesVisible());
    EXPECT_TRUE(
        Contains(ServerLog(), QStringLiteral("SetSelectedField: Number of active cameras: 1")));

    used.SetFollowAntennasIDs({7});
    ASSERT_TRUE(form->DeactivateMeasurement());
    EXPECT_FALSE(used.InUse());
    TqelArrayOfWord ids;
    used.GetFollowAntennasIDs(ids);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_FALSE(form->CameraPageVisible(1));
}

}  // namespace
