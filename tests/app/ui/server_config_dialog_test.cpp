/*
 * Tests check the server configuration dialog over settings saved to a temporary ini with a video
 * folder and remote control on. Values edited through dialog.Edit() reach the settings only when
 * OK is accepted, and a refused pitch entry keeps the dialog open on the pitch page. The fake
 * dialogs record every question the dialog asks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/ui/server_config_dialog.h"
#include "foundation/settings/server_config.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

class ServerConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.setIniFileName(folder.file(QStringLiteral("server.ini")));
        settings.setVideoDir(folder.file(QStringLiteral("video/")));
        settings.setEnableRemoteControl(true);
        settings.Save();
    }

    // The row of a form whose label reads aCaption: its field's line edit.
    static QLineEdit* FieldOf(QWidget* aPage, const QString& aCaption) {
        for (QLabel* label : aPage->findChildren<QLabel*>()) {
            if (label->text() == aCaption && label->buddy())
                return label->buddy()->findChild<QLineEdit*>();
        }
        return nullptr;
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scopedDialogs{dialogs};
    TqelServerConfig settings;
};

TEST_F(ServerConfigDialogTest, OpensOnGeneralWithThePagesInOrder) {
    TqelServerConfigDialog dialog(settings);
    EXPECT_EQ(dialog.windowTitle(), "Server settings");
    EXPECT_EQ(dialog.size(), QSize(1207, 790));
    QStringList pages;
    for (int i = 0; i < dialog.Pages()->count(); ++i)
        pages << dialog.Pages()->tabText(i);
    EXPECT_EQ(pages, QStringList({"General", "Cameras", "Measurement pitch", "Powercontrol",
                                  "RecordingServer", "Balltracking servers", "Other"}));
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    // No cameras, remote control on, no recording server.
    EXPECT_FALSE(dialog.Pages()->isTabVisible(1));
    EXPECT_TRUE(dialog.Pages()->isTabVisible(2));
    EXPECT_FALSE(dialog.Pages()->isTabVisible(4));

    auto* recordingBy = dialog.findChild<QComboBox*>(QStringLiteral("recordingBy"));
    ASSERT_NE(recordingBy, nullptr);
    ASSERT_EQ(recordingBy->count(), 5);
    // The enum value is used directly as the combo index.
    recordingBy->setCurrentIndex(recRecordingServer);
    EXPECT_TRUE(dialog.Pages()->isTabVisible(4));
}

TEST_F(ServerConfigDialogTest, OkStoresAndCancelDrops) {
    // Each run builds a fresh dialog from the shared settings, edits only the NTP server, closes
    // it with OK or Cancel and returns the result.
    const auto run = [this](bool anOk) {
        TqelServerConfigDialog dialog(settings);
        dialog.Edit().V.NTPTimeServer = QStringLiteral("ntp.example");
        dialog.open();
        (anOk ? dialog.OkButton() : dialog.CancelButton())->click();
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    };
    EXPECT_EQ(run(false), QDialog::Rejected);
    // Cancel leaves the value the settings had, "pool.ntp.org".
    EXPECT_EQ(settings.NTPTimeServer(), "pool.ntp.org");
    EXPECT_EQ(run(true), QDialog::Accepted);
    EXPECT_EQ(settings.NTPTimeServer(), "ntp.example");
    // Modified() being false after OK shows that the accepted values were also saved.
    EXPECT_FALSE(settings.Modified());
}

// "-V" as the address is refused. OK then asks exactly one question, moves to page 2 and stores
// nothing, not even the valid NTP edit. After the address is corrected, a second OK stores both
// values.
TEST_F(ServerConfigDialogTest, OkStaysOnARefusedPitchEntry) {
    const auto pitch = settings.AddFieldSetting();
    pitch->setFieldName(QStringLiteral("North"));
    pitch->setFieldID(1);
    settings.setFieldSelectionRequired(true);
    settings.setDefaultMeasurementPitch(QStringLiteral("North"));
    TqelServerConfigDialog dialog(settings);
    dialog.Edit().V.NTPTimeServer = QStringLiteral("ntp.example");
    dialog.Edit().P.IPAbatecServer = QStringLiteral("-V");
    dialog.Edit().PitchValueChanged();
    dialog.open();
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialog.Pages()->currentIndex(), 2);
    EXPECT_EQ(settings.NTPTimeServer(), "pool.ntp.org");
    QLineEdit* address = nullptr;
    // Here the label's buddy is the line edit itself, unlike in FieldOf.
    for (QLabel* label : dialog.Pages()->widget(2)->findChildren<QLabel*>()) {
        if (label->text() == "IP Abatec Server")
            address = qobject_cast<QLineEdit*>(label->buddy());
    }
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->text(), "-V");

    address->setText(QStringLiteral("10.0.0.5"));
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.GetFieldSettings(1)->IPAbatecServer(), "10.0.0.5");
    EXPECT_EQ(settings.NTPTimeServer(), "ntp.example");
}

TEST_F(ServerConfigDialogTest, AFolderButtonOpensTheBrowserTitledAndStartingAtItsEdit) {
    TqelServerConfigDialog dialog(settings);
    QString title;
    QString start;
    // The browser hook records its title and start folder. The start must be the edit's current
    // text, and the returned folder must reach both the edit and Edit().V.VideoDir.
    dialog.setFolderBrowser([&](QWidget*, const QString& aTitle, const QString& aStart) {
        title = aTitle;
        start = aStart;
        return QStringLiteral("/data/video/");
    });
    QLineEdit* videoDir = FieldOf(dialog.Pages()->widget(0), QStringLiteral("Video directory"));
    ASSERT_NE(videoDir, nullptr);
    // The browse button sits beside the edit under the same parent widget.
    videoDir->parentWidget()->findChild<QPushButton*>(QStringLiteral("browse"))->click();
    EXPECT_EQ(title, "Select video directory");
    EXPECT_EQ(start, folder.file(QStringLiteral("video/")));
    EXPECT_EQ(videoDir->text(), "/data/video/");
    EXPECT_EQ(dialog.Edit().V.VideoDir, "/data/video/");
}

}  // namespace
