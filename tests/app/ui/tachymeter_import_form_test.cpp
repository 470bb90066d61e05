/*
 * Tests the tachymeter import form: how it opens for a wired or wireless folder, loading a survey
 * CSV into its grid, and transposing points by two orientation points remembered in the registry.
 * It also covers picking orientation points by double-clicked row and writing the system ini
 * through Execute and from the server configuration dialog. The fixture redirects the registry and
 * the client's field folder to temporary folders, writes a four-point survey and stores its path
 * under the form's registry section, so each test starts from LoadFile with the same data. Modal
 * runs are driven by OnModalForm, which queues the steps to run inside the form's own event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "app/tachymeter_import_callback.h"
#include "app/ui/server_config_dialog.h"
#include "app/ui/tachymeter_import_form.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/registry_helper.h"
#include "support/fake_dialogs.h"
#include "support/registry_folder.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// The form's registry section; the fixture and the tests read and write its keys directly.
const QString kTachySection = QStringLiteral("TqelTachymeterImportForm");

// The registry and the client field folder in a temporary folder, a survey CSV of two
// orientation points, a base station and a camera, and an empty LPM folder.
class TachymeterImportFormTest : public ::testing::Test {
protected:
    // The registry redirect comes first so that the helper writes below land in the temporary
    // folder; the field dir is saved for TearDown to restore.
    void SetUp() override {
        qel::test::UseRegistryFolder(registry.path());
        FSavedFieldDir = ClientConfig()->FieldDir();
        ClientConfig()->setFieldDir(fields.path() + u'/');
        qel::test::WriteFileBytes(fields.file(QStringLiteral("arena.qfd")), "");
        csvFile = lpm.file(QStringLiteral("survey.csv"));
        // Four points as name, x, y and height: orientation points A and B, base station BS1 and
        // camera CAM1.
        qel::test::WriteFileBytes(csvFile, "A,0,0,1\r\nB,10,0,1\r\nBS1,10,0,2\r\nCAM1,0,10,0\r\n");
        TRegistryHelper reg;
        reg.WriteString(kTachySection, QStringLiteral("TachyFile"), csvFile);
        lpmFolder = lpm.path();
    }
    void TearDown() override { ClientConfig()->setFieldDir(FSavedFieldDir); }

    // Orientation points for the unnamed field definition, as a former transposition left them.
    void StoreOrientation(double aTargetY2) {
        TRegistryHelper reg;
        reg.WriteString(kTachySection, QStringLiteral("Or1ID"), QStringLiteral("A"));
        reg.WriteString(kTachySection, QStringLiteral("Or2ID"), QStringLiteral("B"));
        reg.WriteFloat(kTachySection, QStringLiteral("Or1xOrg"), 5);
        reg.WriteFloat(kTachySection, QStringLiteral("Or1yOrg"), 5);
        reg.WriteFloat(kTachySection, QStringLiteral("Or2xOrg"), 5);
        reg.WriteFloat(kTachySection, QStringLiteral("Or2yOrg"), aTargetY2);
    }

    // Returns an empty string for a cell with no item, so untransposed columns compare as empty.
    static QString Cell(TqelTachymeterImportForm& aForm, int aRow, int aColumn) {
        auto* grid = aForm.findChild<QTableWidget*>(QStringLiteral("Grid"));
        return grid->item(aRow, aColumn) ? grid->item(aRow, aColumn)->text() : QString();
    }

    // Separate temporary folders for the registry, the client field folder, and the LPM folder
    // holding the CSV and the written ini.
    qel::test::TempFolder registry, fields, lpm;
    qel::test::FakeDialogs dialogs;
    // Routes the form's message boxes to the fakes while the test runs. It is declared after
    // dialogs, so it is built after it and destroyed before it.
    qel::ScopedDialogs scopedDialogs{dialogs};
    QString csvFile, lpmFolder;

private:
    QString FSavedFieldDir;
};

// The second argument chooses wireless (true) or wired. A trailing backslash on the folder is
// dropped before the ini name is formed.
TEST_F(TachymeterImportFormTest, OpensForTheFolderAsTyped) {
    TqelTachymeterImportForm wireless(nullptr, true, lpmFolder);
    EXPECT_EQ(wireless.windowTitle(), QStringLiteral("Tachymeter Import: ") + lpmFolder +
                                          QStringLiteral("/system_wlan.ini"));
    EXPECT_TRUE(wireless.findChild<QGroupBox*>(QStringLiteral("AdditionalParameters"))->isHidden());
    // The wireless form hides the additional parameters and grid column 7, and cannot write an ini
    // before a transposition.
    EXPECT_TRUE(wireless.findChild<QTableWidget*>(QStringLiteral("Grid"))->isColumnHidden(7));
    EXPECT_FALSE(wireless.findChild<QPushButton*>(QStringLiteral("CreateIni"))->isEnabled());
    EXPECT_TRUE(wireless.findChild<QPushButton*>(QStringLiteral("LoadFile"))->isEnabled());

    TqelTachymeterImportForm wired(nullptr, false, lpmFolder + u'\\');
    EXPECT_EQ(wired.IniFileName(), lpmFolder + QStringLiteral("/system.ini"));
    EXPECT_FALSE(wired.findChild<QGroupBox*>(QStringLiteral("AdditionalParameters"))->isHidden());
}

TEST_F(TachymeterImportFormTest, TransposesByTheRememberedOrientationPoints) {
    StoreOrientation(15);
    TqelTachymeterImportForm form(nullptr, false, lpmFolder);
    form.LoadFile();
    ASSERT_EQ(form.Points().size(), 4u);
    // The grid starts with BS1 and CAM1, although A and B come first in the file.
    EXPECT_EQ(Cell(form, 0, 0), QStringLiteral("BS1"));
    EXPECT_EQ(Cell(form, 1, 0), QStringLiteral("CAM1"));
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("Cameras"))->isHidden());

    // The 10 m target distance matches the survey, so nothing is asked. A to B runs along survey x
    // but along target y, giving a 90 degree rotation. Success enables writing and keeps the
    // orientation ids in the registry.
    form.Transpose();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_NEAR(form.findChild<QDoubleSpinBox*>(QStringLiteral("Rotation"))->value(), 90, 1e-9);
    EXPECT_EQ(Cell(form, 0, 4), QStringLiteral("5.000"));  // BS1 surveyed at (10, 0)
    EXPECT_EQ(Cell(form, 0, 5), QStringLiteral("15.000"));
    EXPECT_EQ(Cell(form, 0, 6), QStringLiteral("1.000"));  // both points' targets 1 m lower
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("CreateIni"))->isEnabled());
    EXPECT_EQ(TRegistryHelper().ReadString(kTachySection, QStringLiteral("Or2ID"), QString()),
              QStringLiteral("B"));
}

// Targets 11.2 m apart against the surveyed 10 m exceed the 1 m tolerance, so the form asks. No
// leaves the grid untransposed and writing disabled.
TEST_F(TachymeterImportFormTest, DistanceWarningAnsweredNoChangesNothing) {
    StoreOrientation(16.2);
    TqelTachymeterImportForm form(nullptr, false, lpmFolder);
    form.LoadFile();
    dialogs.answers = {qel::mbNo};
    form.Transpose();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text,
              QStringLiteral("The distance between the 2 orientation points differs more then 1 "
                             "meter. Do you want to continue?"));
    EXPECT_EQ(Cell(form, 0, 4), QString());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("CreateIni"))->isEnabled());
}

// The bold caption marks the orientation point that the next double click fills. Picking row 0
// (BS1) fills point 1 and moves the mark to point 2.
TEST_F(TachymeterImportFormTest, DoubleClickFillsTheActivePointAndMovesTheBoldCaption) {
    TqelTachymeterImportForm form(nullptr, false, lpmFolder);
    form.LoadFile();
    auto* first = form.findChild<QGroupBox*>(QStringLiteral("Orientation1"));
    auto* second = form.findChild<QGroupBox*>(QStringLiteral("Orientation2"));
    EXPECT_TRUE(first->font().bold());
    EXPECT_EQ(first->title(), QStringLiteral("Orientation point 1 (Double click row in grid)"));

    form.PickRow(0);
    EXPECT_FALSE(first->font().bold());
    EXPECT_TRUE(second->font().bold());
    EXPECT_EQ(first->title(), QStringLiteral("Orientation point 1"));
    EXPECT_EQ(second->title(), QStringLiteral("Orientation point 2 (Double click row in grid)"));
    // No target from a row without LPM coordinates.
    EXPECT_EQ(form.findChild<QDoubleSpinBox*>(QStringLiteral("Or1xOrg"))->value(), 0);
}

// A window that shows camera positions, as the configuration dialog is.
class CameraOwner : public QWidget, public IqelTachymeterImportCallback {
public:
    // Records each camera index the form reports, so a test can check which cameras were moved.
    void CameraPositionChanged(int32_t aCameraIndex) override { changed.push_back(aCameraIndex); }
    std::vector<int32_t> changed;
};

// Runs aSteps on the form once it shows modally.
void OnModalForm(std::function<void(TqelTachymeterImportForm&)> aSteps) {
    // A zero-delay timer runs once control reaches an event loop, here the modal loop Execute
    // starts, so the active modal widget is then the form.
    QTimer::singleShot(0, [aSteps] {
        auto* form = qobject_cast<TqelTachymeterImportForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        aSteps(*form);
    });
}

// The first run transposes but never writes, so Execute returns 0 and no system.ini exists. The
// second writes the file and returns 1, the single base station.
TEST_F(TachymeterImportFormTest, ExecuteCountsStationsOnlyAfterAFileWasWritten) {
    CameraOwner owner;
    OnModalForm([](TqelTachymeterImportForm& aForm) {
        aForm.LoadFile();
        aForm.Transpose();
        aForm.findChild<QPushButton*>(QStringLiteral("Close"))->click();
    });
    EXPECT_EQ(TqelTachymeterImportForm::Execute(&owner, lpmFolder, false), 0);
    EXPECT_FALSE(QFile::exists(lpmFolder + QStringLiteral("/system.ini")));

    const qel::test::TempFolder settings;
    TqelServerConfig& config = *ServerConfig();
    const QString savedIni = config.IniFileName();
    const int savedCount = config.CamCount();
    // The server config is pointed at a temporary ini holding one camera, so that the Cameras
    // button moves camera 0. All settings are put back after the run.
    config.setIniFileName(settings.file(QStringLiteral("server.ini")));
    config.LoadCameras(1, nullptr);
    OnModalForm([](TqelTachymeterImportForm& aForm) {
        aForm.LoadFile();
        aForm.Transpose();  // identity: no orientation points stored
        aForm.findChild<QPushButton*>(QStringLiteral("CreateIni"))->click();
        aForm.findChild<QPushButton*>(QStringLiteral("Cameras"))->click();
        aForm.findChild<QPushButton*>(QStringLiteral("Close"))->click();
    });
    EXPECT_EQ(TqelTachymeterImportForm::Execute(&owner, lpmFolder, false), 1);
    // CAM1, surveyed at (0, 10) m and not transposed, gets y = 10000 mm.
    EXPECT_EQ(config.GetCamera(0)->PosYinMM(), 10000);
    config.LoadCameras(0, nullptr);
    config.setIniFileName(savedIni);
    config.LoadCameras(savedCount, nullptr);
    config.setModified(false);

    // The callback reported camera 0 and no other.
    EXPECT_EQ(owner.changed, std::vector<int32_t>{0});
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().text, QStringLiteral("File is created"));
    // BS1 at (10, 0, 2) m is written in mm as 10000, 0 and 2000.
    EXPECT_TRUE(
        qel::test::ReadFileBytes(lpmFolder + QStringLiteral("/system.ini"))
            .contains("   1    1    10000        0     2000   50       2       0    0      1\r\n"));
    EXPECT_EQ(TRegistryHelper().ReadInteger(kTachySection, QStringLiteral("HUB"), 0), 1);
}

// The dialog's tachymeter button runs the form for the typed LPM folder. Closing without writing
// keeps the count at 5, while writing sets it to the file's single station.
TEST_F(TachymeterImportFormTest, PitchPageShowsTheWrittenBaseStationCount) {
    TqelServerConfig settings;
    settings.setIniFileName(lpm.file(QStringLiteral("server.ini")));
    settings.AddFieldSetting()->setFieldName(QStringLiteral("arena"));
    TqelServerConfigDialog dialog(settings);
    auto* stations = dialog.findChild<QSpinBox*>(QStringLiteral("baseStations"));
    auto* tachymeter = dialog.findChild<QPushButton*>(QStringLiteral("tachymeter"));
    ASSERT_NE(stations, nullptr);
    ASSERT_NE(tachymeter, nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("abatecDirectory"))->setText(lpmFolder);
    stations->setValue(5);

    OnModalForm([](TqelTachymeterImportForm& aForm) {
        aForm.findChild<QPushButton*>(QStringLiteral("Close"))->click();
    });
    tachymeter->click();
    EXPECT_EQ(stations->value(), 5);

    QString caption;
    OnModalForm([&caption](TqelTachymeterImportForm& aForm) {
        caption = aForm.windowTitle();
        aForm.LoadFile();
        aForm.Transpose();
        aForm.CreateIniFile();
        aForm.findChild<QPushButton*>(QStringLiteral("Close"))->click();
    });
    tachymeter->click();
    // The dialog opens the wired form, whose caption names system.ini.
    EXPECT_EQ(caption,
              QStringLiteral("Tachymeter Import: ") + lpmFolder + QStringLiteral("/system.ini"));
    EXPECT_EQ(stations->value(), 1);
}

}  // namespace
