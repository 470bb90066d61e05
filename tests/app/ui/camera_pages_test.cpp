#include <gtest/gtest.h>

#include <QTabBar>
#include <QTabWidget>

#include "../camera_frames_root_test.h"
#include "app/ui/main_window.h"
#include "cameras/ui/dome_control_panel.h"

namespace {

// The offscreen window over a root with three cameras, of which pitch "North" enables the
// second.
class CameraPagesTest : public qel::test::CameraRootTest {
protected:
    void SetUp() override {
        initialCameras = 3;
        CameraRootTest::SetUp();
        North().EnableCamera(1);
        window = std::make_unique<qel::MainWindow>(*form);
    }
    void TearDown() override {
        window.reset();
        CameraRootTest::TearDown();
    }

    std::unique_ptr<qel::MainWindow> window;
};

TEST_F(CameraPagesTest, OnePagePerCameraShownWhileItsFrameIsInUse) {
    QTabWidget& pages = *window->CameraPages();
    ASSERT_EQ(pages.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages.tabText(i), QStringLiteral("Cam %1").arg(i + 1));
        ASSERT_NE(window->CameraPanel(i), nullptr);
        EXPECT_EQ(pages.widget(i), window->CameraPanel(i));
        EXPECT_FALSE(pages.isTabVisible(i));
    }
    EXPECT_TRUE(pages.isHidden());

    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    // Connected: image 1 of the dome image list; not available: 4.
    ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));
    EXPECT_EQ(pages.tabBar()->tabData(1).toInt(), 1);
    EXPECT_EQ(pages.tabBar()->tabData(0).toInt(), 4);
    EXPECT_FALSE(pages.isTabVisible(0));
    EXPECT_TRUE(pages.isTabVisible(1));
    EXPECT_FALSE(pages.isTabVisible(2));
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_FALSE(pages.isHidden());
    EXPECT_GE(pages.minimumHeight(), qel::MainWindow::kCameraSheetHeight);

    // Fewer cameras: the pages are made anew, the old panels go before their frames.
    Configure(2);
    form->ApplyServerConfig();
    EXPECT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.widget(1), window->CameraPanel(1));
    qel::ProcessMessagesFor(50);
}

}  // namespace
