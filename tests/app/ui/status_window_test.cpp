/*
 * Checks that the main window built over the fixture's form renders the status display. It covers
 * the per-system tabs with each system's last status and error, column and page visibility by
 * system type and data format, the base-station panel height, status texts and the state images.
 * Each test activates the fixture's systems, then lets the fake drivers' queued reports arrive
 * with Deliver or calls the fixture's Pass, and then reads the window's widgets.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "app/status_display_fixture.h"
#include "app/ui/main_window.h"
#include "app/ui/transponder_grid_view.h"
#include "foundation/ui/gui_utils_module.h"
#include "platform/queued_call.h"

namespace {

// The status display rendered by the window on the offscreen platform.
class StatusWindowTest : public qel::test::StatusDisplayTest {
protected:
    // The base SetUp must run first so that form exists before the window is built over it.
    void SetUp() override {
        StatusDisplayTest::SetUp();
        window = std::make_unique<qel::MainWindow>(*form);
    }
    void TearDown() override { window.reset(); }

    // Lets the fake drivers' queued reports arrive.
    static void Deliver() { qel::ProcessMessagesFor(20); }

    qel::TdmGuiUtils guiUtils;
    std::unique_ptr<qel::MainWindow> window;
};

// Preparation 5 joins North and South, the second given by its field ID as text. Activating it
// yields one fake driver per system, North first, as the tab order confirms.
TEST_F(StatusWindowTest, TwoSystemsGiveTwoTabsEachShowingItsLastStatusAndError) {
    AddPreparation(5, North().FieldID(), QString::number(South().FieldID()));
    Activate(5);
    ASSERT_EQ(drivers.size(), 2u);
    drivers[0]->StatusMessage(1, QStringLiteral("north running"));
    drivers[1]->StatusMessage(1, QStringLiteral("south running"));
    drivers[1]->ErrorMessage(2, QStringLiteral("south lost"));
    Deliver();

    QTabBar& tabs = *window->SystemTabBar();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("North"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("South"));
    EXPECT_FALSE(tabs.isHidden());

    // Switching tabs reaches the form's current system tab, and the labels then show that system's
    // last message. Only the end of the text is checked, so any prefix the label adds is free.
    tabs.setCurrentIndex(1);
    EXPECT_EQ(form->CurrentSystemTab(), 1);
    EXPECT_TRUE(window->FieldStatusLabel()->text().endsWith(QStringLiteral("south running")));
    EXPECT_TRUE(window->FieldErrorLabel()->text().endsWith(QStringLiteral("south lost")));
    tabs.setCurrentIndex(0);
    EXPECT_TRUE(window->FieldStatusLabel()->text().endsWith(QStringLiteral("north running")));
    // North sent no error, so its error label is empty rather than still showing South's.
    EXPECT_EQ(window->FieldErrorLabel()->text(), QString());
}

TEST_F(StatusWindowTest, OneSystemHidesTheTabsAndTheWirelessPitchShowsAddresses) {
    // A wireless LPM system with the long data format shows the IP address column and the page
    // tabs.
    North().setSystemType(mstLPMWireless);
    North().setLPMDataProtocol(dtpLongDataFormat);
    Activate();
    EXPECT_TRUE(window->SystemTabBar()->isHidden());
    EXPECT_FALSE(window->BaseStationView()->isColumnHidden(qel::BaseStationRows::colIPAddress));
    // The long data format shows the page tabs; activation shows the transponders.
    EXPECT_FALSE(window->ServerPages()->tabBar()->isHidden());
    EXPECT_EQ(window->ServerPages()->currentWidget(), window->TransponderPage());

    // Activating again as wired LPM with the short format hides both again, so each activation
    // re-applies the visibility.
    North().setSystemType(mstLPM);
    North().setLPMDataProtocol(dtpShortDataformat);
    Activate();
    EXPECT_TRUE(window->BaseStationView()->isColumnHidden(qel::BaseStationRows::colIPAddress));
    EXPECT_TRUE(window->ServerPages()->tabBar()->isHidden());
}

// Clearing the label after delivery shows that the page switch itself rewrites the label from the
// last status, and that the switch is recorded as the form's server page.
TEST_F(StatusWindowTest, OpeningTheSystemStatePageRefreshesTheLabels) {
    Activate();
    First().StatusMessage(1, QStringLiteral("running"));
    Deliver();
    window->FieldStatusLabel()->clear();
    window->ServerPages()->setCurrentIndex(TQelvaniServerMainForm::pgSystemState);
    EXPECT_EQ(form->ServerPage(), TQelvaniServerMainForm::pgSystemState);
    EXPECT_TRUE(window->FieldStatusLabel()->text().endsWith(QStringLiteral("running")));
}

// The panel height is header + (row + 1) per station + 28. With no stations it is header + 28;
// with a 25-pixel header, a 30-pixel row and 20 stations it is 25 + 620 + 28 = 673.
TEST_F(StatusWindowTest, TheBaseStationPanelIsAsHighAsItsRows) {
    Activate();
    QTableView& view = *window->BaseStationView();
    const int header = view.horizontalHeader()->sizeHint().height();
    const int row = view.verticalHeader()->defaultSectionSize();
    Pass();
    EXPECT_EQ(window->BaseStationPanel()->height(), header + 28);
    for (int port = 0; port < 20; ++port)
        AddStation(First(), 1, port);
    Pass();
    EXPECT_EQ(view.model()->rowCount(), 20);
    EXPECT_EQ(window->BaseStationPanel()->height(), header + (row + 1) * 20 + 28);
}

// A fresh activation gives the idle texts. Then 11 incomplete packets and 1 receiving error turn
// the packet-size and link labels into their error texts on the next pass.
TEST_F(StatusWindowTest, StatusPanelsStatisticsAndCaptionAreRendered) {
    Activate();
    Pass();
    EXPECT_EQ(window->RecordingStateLabel()->text(), QStringLiteral("No clients connected"));
    EXPECT_EQ(window->StatisticsLabel(QStringLiteral("lblSignalOK"))->text(),
              QStringLiteral("0.00 %"));
    EXPECT_EQ(window->BaseStationGroup()->title(), QStringLiteral("Base station state"));
    First().Incomplete = 11;
    First().ReceivingErrors = 1;
    Pass();
    EXPECT_EQ(window->PacketSizeLabel()->text(), QStringLiteral("Wrong packed size"));
    EXPECT_EQ(window->LinkStateLabel()->text(), QStringLiteral("Errors: 1"));
}

// cacheKey identifies the pixmap, so an equal key after a pass means the label's picture was not
// set again.
TEST_F(StatusWindowTest, AnImageIsReplacedOnlyWhenItsIndexChanges) {
    Activate();
    First().State = startSendConnect;
    Pass();
    const qint64 connecting = window->AbatecImage()->pixmap().cacheKey();
    EXPECT_FALSE(window->AbatecImage()->pixmap().isNull());
    // Another pass with the same index keeps the picture.
    First().Missed = 1;
    Pass();
    EXPECT_EQ(window->AbatecImage()->pixmap().cacheKey(), connecting);
    First().State = startRunning;
    Pass();
    EXPECT_NE(window->AbatecImage()->pixmap().cacheKey(), connecting);
    // The database image too follows its index.
    const qint64 connected = window->DatabaseImage()->pixmap().cacheKey();
    // The database image changes at once on disconnect, with no Pass between, so it follows the
    // connection directly.
    form->Database()->Connection()->Disconnect();
    EXPECT_NE(window->DatabaseImage()->pixmap().cacheKey(), connected);
}

}  // namespace
