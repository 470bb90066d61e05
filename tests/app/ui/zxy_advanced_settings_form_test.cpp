/*
 * Tests the advanced server settings form against a fake ZXY server. It covers the commands sent
 * on opening, the field grid they fill, the field definition files written per row, and how each
 * form's connection and lifetime follow the form or its parent widget. The fixture points the
 * client's field folder and the driver's log folder at a temporary folder and gives the fake a
 * three-field list reply. Execute shows forms without blocking, so tests wait on event processing
 * bounded by kPatienceMs. TearDown deletes every form still alive, tracked by QPointer so forms
 * already gone are skipped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <cmath>
#include <numbers>

#include "app/ui/server_config_dialog.h"
#include "app/ui/zxy_advanced_settings_form.h"
#include "fakes/fake_zxy_server.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "model/field/field.h"
#include "platform/queued_call.h"
#include "support/fake_dialogs.h"
#include "support/scoped_lpm_save_path.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeZxyServer;
using qel::test::kPatienceMs;
using Form = TzxyAdvancedServerSettingsForm;

// Forms against the fake ZXY server, with the field folder and the driver's log folder in a
// temporary folder.
class ZxyAdvancedSettingsFormTest : public ::testing::Test {
protected:
    // Each field reads as ID, width, length, longitude, latitude, rotation, percent-encoded
    // description and selected flag. Field 1 is 68 by 105 m at latitude 53.456 and longitude
    // 10.123, rotated 12.5, named Main Pitch and selected.
    void SetUp() override {
        FSavedFieldDir = ClientConfig()->FieldDir();
        ClientConfig()->setFieldDir(folder.path());
        fake.setFieldListReply(
            "list fields;1;1 68 105 10.123 53.456 12.5 Main%20Pitch 1;"
            "2 40 60 10.2 53.5 0 Side 0;3 68 105 10.5 53.25 -90 ../evil");
    }
    // A QPointer yields null for a form already destroyed, and deleting null does nothing.
    void TearDown() override {
        for (const QPointer<Form>& form : forms) {
            delete form.data();
        }
        ClientConfig()->setFieldDir(FSavedFieldDir);
    }

    Form* Open(FakeZxyServer& aServer) { return Open(aServer.daemonPort()); }
    Form* Open(int32_t aControlPort) {
        Form* form = Form::Execute(QStringLiteral("127.0.0.1"), aControlPort,
                                   QStringLiteral("secret"), QStringLiteral("user"));
        forms.push_back(form);
        return form;
    }
    // True once the grid has aCount rows, false if kPatienceMs passes first.
    static bool WaitForRows(Form* aForm, int aCount) {
        return qel::ProcessMessagesFor(kPatienceMs,
                                       [&] { return aForm->FieldGrid()->rowCount() == aCount; });
    }
    // Collects the text of every column of a row; each cell must have an item.
    static QStringList RowTexts(Form* aForm, int aRow) {
        QStringList texts;
        for (int column = 0; column < Form::kColumnCount; ++column) {
            texts << aForm->FieldGrid()->item(aRow, column)->text();
        }
        return texts;
    }

    qel::test::TempFolder folder;
    // The log folder is a subfolder of the same temporary folder.
    const qel::test::ScopedLPMSavePath logs{folder.file(QStringLiteral("logs"))};
    FakeZxyServer fake;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scoped{dialogs};
    std::vector<QPointer<Form>> forms;

private:
    QString FSavedFieldDir;
};

TEST_F(ZxyAdvancedSettingsFormTest, OpeningListsTheServersFieldsAndItsVersion) {
    // Side.qfd and ..evil.qfd already exist, so those rows show a definition file while Main Pitch
    // shows none.
    qel::test::WriteFileBytes(folder.file(QStringLiteral("Side.qfd")), "side");
    qel::test::WriteFileBytes(folder.file(QStringLiteral("..evil.qfd")), "evil");
    Form* form = Open(fake);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Qelvani GO: Advanced server settings"));
    EXPECT_EQ(form->size(), QSize(1003, 578));
    EXPECT_EQ(form->ServerVersionLabel()->text(), QStringLiteral("Server version"));

    ASSERT_TRUE(WaitForRows(form, 3));
    const QTableWidget* grid = form->FieldGrid();
    QStringList captions;
    for (int column = 0; column < Form::kColumnCount; ++column) {
        captions << grid->horizontalHeaderItem(column)->text();
    }
    EXPECT_EQ(captions, (QStringList{"ID", "Description", "Length", "Width", "Latitude",
                                     "Longitude", "Rotation", "Selected", "FieldDefinition"}));
    // Length and width get two decimals, coordinates eight and rotation two. The selected column
    // shows its state only as a check mark.
    EXPECT_EQ(RowTexts(form, 0), (QStringList{"1", "Main Pitch", "105.00", "68.00", "53.45600000",
                                              "10.12300000", "12.50", "", ""}));
    EXPECT_EQ(RowTexts(form, 1), (QStringList{"2", "Side", "60.00", "40.00", "53.50000000",
                                              "10.20000000", "0.00", "", "Side.qfd"}));
    // The row named ../evil is matched to ..evil.qfd, its description without the slash.
    EXPECT_EQ(RowTexts(form, 2), (QStringList{"3", "../evil", "105.00", "68.00", "53.25000000",
                                              "10.50000000", "-90.00", "", "..evil.qfd"}));
    EXPECT_EQ(grid->item(0, Form::colSelected)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(1, Form::colSelected)->checkState(), Qt::Unchecked);
    // No cell of row 0 can be edited or checked by the user.
    for (int column = 0; column < Form::kColumnCount; ++column) {
        EXPECT_FALSE(grid->item(0, column)->flags() &
                     (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    }
    ASSERT_NE(form->FieldDefinitionButton(2), nullptr);

    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return form->ServerVersionLabel()->text() == QStringLiteral("System version: 2.4.1");
    }));
    // Login, then the field list, then the version; nothing connects to the fake's data or raw
    // ports.
    EXPECT_EQ(fake.commandTexts(),
              (QList<QByteArray>{"user secret", "list fields", "system get version"}));
    EXPECT_EQ(fake.data().acceptedCount(), 0);
    EXPECT_EQ(fake.raw().acceptedCount(), 0);
}

// 105 by 68 m lies within FIFA size, so no question is asked, and Main Pitch.qfd is written and
// shown in the row.
TEST_F(ZxyAdvancedSettingsFormTest, AFieldOfFifaSizeGetsItsDefinitionWithoutAQuestion) {
    Form* form = Open(fake);
    ASSERT_TRUE(WaitForRows(form, 3));
    form->FieldDefinitionButton(0)->click();

    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(form->FieldGrid()->currentRow(), 0);
    EXPECT_EQ(form->FieldGrid()->item(0, Form::colFieldDefinition)->text(),
              QStringLiteral("Main Pitch.qfd"));
    // A soccer pitch of 105 x 68 m moved by half its size, placed by the row's GPS values.
    TqelField field(folder.file(QStringLiteral("Main Pitch.qfd")));
    EXPECT_EQ(field.SportType(), sportSoccer);
    EXPECT_EQ(field.FieldVaruzaCount(), 19);
    EXPECT_EQ(field.FieldBox().LeftTop.XinMM, 0);
    EXPECT_EQ(field.FieldBox().LeftTop.YinMM, 68000);
    EXPECT_EQ(field.FieldBox().RightBottom.XinMM, 105000);
    EXPECT_EQ(field.FieldBox().RightBottom.YinMM, 0);
    EXPECT_EQ(field.MeasureBox().LeftTop.XinMM, -4000);
    EXPECT_EQ(field.MeasureBox().RightBottom.YinMM, -4000);
    EXPECT_DOUBLE_EQ(field.GPSZeroPoint().Latitude(), 53.456);
    EXPECT_DOUBLE_EQ(field.GPSZeroPoint().Longitude(), 10.123);
    // The zero point holds the row's latitude and longitude but is not marked valid.
    EXPECT_FALSE(field.GPSZeroPoint().Valid());
    // Read back from the two corner points, which are stored in whole mm.
    EXPECT_NEAR(field.GPSRotation(), 12.5 * std::numbers::pi / 180, 1e-5);
    // The other rows stay as they were.
    EXPECT_EQ(form->FieldGrid()->item(1, Form::colFieldDefinition)->text(), QString());
}

// The 40 m width is outside 45 to 90 m. Answering No writes no file, so the folder has no files,
// hidden ones included.
TEST_F(ZxyAdvancedSettingsFormTest, ANoToTheWidthQuestionLeavesTheFolderAndTheRowAlone) {
    Form* form = Open(fake);
    ASSERT_TRUE(WaitForRows(form, 3));
    dialogs.answers = {qel::mbNo};
    form->FieldDefinitionButton(1)->click();  // "Side", 40 m wide

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(
        dialogs.asked[0].text,
        QStringLiteral("The width of the pitch is not between FIFA dimensions 45m-90m, continue?"));
    EXPECT_EQ(form->FieldGrid()->item(1, Form::colFieldDefinition)->text(), QString());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ZxyAdvancedSettingsFormTest, ControlPortZeroConnectsNowhere) {
    // With port 0 the form makes no connection, so it gets no rows and the version label keeps its
    // initial text.
    Form* form = Open(0);
    // Long enough for a connection and its login reply on loopback.
    qel::ProcessMessagesFor(300);
    EXPECT_EQ(fake.daemon().acceptedCount(), 0);
    EXPECT_EQ(form->FieldGrid()->rowCount(), 0);
    EXPECT_EQ(form->ServerVersionLabel()->text(), QStringLiteral("Server version"));
}

// Two forms against two servers each get one connection of their own, with their own rows and
// version.
TEST_F(ZxyAdvancedSettingsFormTest, EachFormHasItsOwnConnectionThatEndsWithIt) {
    FakeZxyServer other;
    other.setFieldListReply("list fields;1;7 50 100 1 2 0 Other 0");
    other.setVersionReply("system get version;1;3.0");
    Form* first = Open(fake);
    Form* second = Open(other);
    ASSERT_TRUE(WaitForRows(first, 3));
    ASSERT_TRUE(WaitForRows(second, 1));
    EXPECT_EQ(second->FieldGrid()->item(0, Form::colDescription)->text(), QStringLiteral("Other"));
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return second->ServerVersionLabel()->text() == QStringLiteral("System version: 3.0");
    }));
    EXPECT_EQ(fake.daemon().acceptedCount(), 1);
    EXPECT_EQ(other.daemon().acceptedCount(), 1);

    // A reply on its way when the form closes reaches nothing.
    const QPointer<TqelZXYSystem> driver = first->ZXYSystem();
    // Closing deletes the form, as forms[0] turning null shows. The late replies reach neither
    // form nor driver, and the fake sees the disconnect.
    EXPECT_TRUE(first->close());
    fake.sendReply(1, "list fields;1;9 68 105 1 2 0 Late 0");
    fake.sendReply(1, "system get version;1;9.9");
    EXPECT_TRUE(fake.daemon().waitForDisconnect());
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return driver.isNull(); }));
    EXPECT_TRUE(forms[0].isNull());

    // The second form's connection and rows are unaffected by the first one closing.
    qel::ProcessMessagesFor(50);
    EXPECT_TRUE(other.daemon().isConnected());
    EXPECT_EQ(second->FieldGrid()->rowCount(), 1);
}

// The configuration dialog opens it as its own window, which goes with the dialog.
TEST_F(ZxyAdvancedSettingsFormTest, AFormOpenedForADialogIsAWindowThatGoesWithIt) {
    // Given a parent, the form is still its own window but is destroyed with that parent, which
    // ends its connection.
    auto dialog = std::make_unique<QWidget>();
    const QPointer<Form> form =
        Form::Execute(QStringLiteral("127.0.0.1"), fake.daemonPort(), QStringLiteral("secret"),
                      QStringLiteral("user"), dialog.get());
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), dialog.get());
    ASSERT_TRUE(WaitForRows(form, 3));

    dialog.reset();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(fake.daemon().waitForDisconnect());
}

// The pitch page's "Advanced settings" opens a form with the shown ZXY pitch's values.
TEST_F(ZxyAdvancedSettingsFormTest, ThePitchPagesButtonOpensAFormForTheShownPitch) {
    // A saved ZXY pitch with the fake's port and credentials, so the dialog's pitch page shows it.
    TqelServerConfig settings;
    settings.setIniFileName(folder.file(QStringLiteral("server.ini")));
    const auto pitch = settings.AddFieldSetting();
    pitch->setFieldName(QStringLiteral("ZXY pitch"));
    pitch->setFieldID(1);
    pitch->setSystemType(mstZXY);
    pitch->setZXYServerIPAddress(QStringLiteral("127.0.0.1"));
    pitch->setZXYControlPort(fake.daemonPort());
    pitch->setZXYUsername(QStringLiteral("user"));
    pitch->setZXYPassword(QStringLiteral("secret"));
    settings.Save();
    TqelServerConfigDialog dialog(settings);
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("zxyAdvanced"));
    ASSERT_NE(button, nullptr);

    // The button opens one form as a window child of the dialog, which logs in with the pitch's
    // user and password.
    button->click();
    const QList<Form*> opened = dialog.findChildren<Form*>();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front()->isWindow());
    EXPECT_TRUE(WaitForRows(opened.front(), 3));
    EXPECT_EQ(fake.commandTexts().value(0), "user secret");
}

}  // namespace
