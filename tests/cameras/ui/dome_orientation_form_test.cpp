/*
 * Tests for the camera orientation form, which aims the camera at transponders or base stations
 * and derives the camera's pan offset and vertical angles from two sightings. A fake callback
 * stands in for the control frame: it holds an antenna list, answers with a pan, tilt and zoom the
 * test sets, records each move and hands out base stations on request. The fixture gives each form
 * its own ini file and points file in a temporary folder, a camera 10 m up, a clock fixed at noon
 * and recorded dialogs. FocusRow does a row's selection and sighting in one step, and Calculate
 * needs every row selected and focused. Calculate writes the points file, and Store writes to the
 * camera settings and the ini file and notifies the callback.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <numbers>
#include <vector>

#include "../control/dome_control_fixture.h"
#include "../dome/dome_test_owner.h"
#include "cameras/control/orientation_points_file.h"
#include "cameras/ui/dome_orientation_form.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// The callback works in radians while the form's rows show degrees, so 180 degrees gives pi.
double OrientationFormRad(double aDegrees) {
    return aDegrees * std::numbers::pi / 180;
}

// The camera control frame as the form sees it: a real antenna list with transponders 1 and 2
// enabled and 3 disabled, base stations on request, a camera whose answer the test sets.
class OrientationFakeCallBack : public QObject, public IqelDomeOrientaionCallBacks {
public:
    struct Move {
        double Pan;
        double Tilt;
        double Zoom;
    };

    OrientationFakeCallBack() {
        // Each antenna's vest ID "V" plus its number is what the transponder boxes list.
        for (uint16_t antennaID : {1, 2, 3}) {
            TqelAntennaData* antenna =
                Antennas.Antennas.AddAntenna(nullptr, antennaID, antennaID == 3 ? 0 : 1, antennaID);
            antenna->setVestID(QStringLiteral("V%1").arg(antennaID));
        }
    }

    // When PTZValid is false, all three outputs are zeroed and false is returned, and the form
    // answers that with an error message.
    bool GetCurrentCameraPTZ(double& aPan, double& aTilt, double& aZoom) override {
        aPan = PTZValid ? Pan : 0;
        aTilt = PTZValid ? Tilt : 0;
        aZoom = PTZValid ? Zoom : 0;
        return PTZValid;
    }
    void SetPosition(double aPan, double aTilt, double aZoom) override {
        Moves.push_back({aPan, aTilt, aZoom});
    }
    TqelAntennaList* GetAntennaList() override { return &Antennas.Antennas; }
    void SettingsChanged() override { ++SettingsChangedCount; }
    // Records the field ID each call asks for, copies the prepared stations and returns how many
    // there are.
    int32_t GetBaseStationsPos(int32_t aFieldID, TqelArrayOfPositionRec& aPositions) override {
        StationFieldIDs.push_back(aFieldID);
        aPositions = Stations;
        return static_cast<int32_t>(Stations.size());
    }

    DomeTestAntennas Antennas;
    bool PTZValid = true;
    double Pan = 0;
    double Tilt = 0;
    double Zoom = 0;
    std::vector<Move> Moves;
    int SettingsChangedCount = 0;
    TqelArrayOfPositionRec Stations;
    std::vector<int32_t> StationFieldIDs;
};

// A form for camera 0 of settings of its own (file in a temporary folder), the camera at
// (0, 0) 10 m up, its points file in the same folder, a clock at noon and recorded dialogs.
class DomeOrientationFormTest : public ::testing::Test {
protected:
    // The ini file name is set before LoadCameras, which reads one camera from a file the folder
    // does not contain. 10000 mm puts the camera 10 m up, which the aiming tests rely on.
    DomeOrientationFormTest() {
        Config.setIniFileName(Folder.file(QStringLiteral("server.ini")));
        IniFile none(Folder.file(QStringLiteral("none.ini")));
        Config.LoadCameras(1, &none);
        Camera = Config.GetCamera(0);
        Camera->setPosZinMM(10000);
        CallBack = std::make_unique<OrientationFakeCallBack>();
        Form = MakeForm();
    }
    // Form is a QPointer, so data() is null if the form already deleted itself. It is freed before
    // the callback, because losing the callback makes the form close.
    ~DomeOrientationFormTest() override {
        delete Form.data();
        CallBack.reset();
    }

    TqelDomeOrientationSettingsFrm* MakeForm() {
        auto* form = new TqelDomeOrientationSettingsFrm(nullptr, Folder.path());
        form->setSettings(Camera);
        form->setCallBack(CallBack.get(), CallBack.get());
        return form;
    }

    // A sample of the transponder now.
    void Feed(uint16_t anAntennaID, int32_t aX, int32_t aY, int32_t aZ) {
        // The time stamp comes from the fake clock's millisecond of the day, so the sample has the
        // same time as the clock.
        RqelPositionRec position = RqelPositionRec::Create();
        position.AntennaID = anAntennaID;
        position.TimeStampInMS = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
        position.XinMM = aX;
        position.YinMM = aY;
        position.ZinMM = aZ;
        position.Valid = true;
        CallBack->Antennas.Antennas.AddData(nullptr, position);
    }

    // Selects the transponder in the row and focuses it with the camera at that pan and tilt.
    void FocusRow(int aRow, uint16_t anAntennaID, double aPanDeg, double aTiltDeg) {
        Form->SelectTransponder(aRow, anAntennaID);
        CallBack->Pan = OrientationFormRad(aPanDeg);
        CallBack->Tilt = OrientationFormRad(aTiltDeg);
        Form->FocusButton(aRow)->click();
    }

    // Also checks that every dialog was an error with only an OK button. Dialogs.asked
    // accumulates, so each call returns every message since the test began, in order.
    QStringList Messages() const {
        QStringList texts;
        for (const auto& asked : Dialogs.asked) {
            EXPECT_EQ(asked.kind, MessageKind::Error);
            EXPECT_EQ(asked.buttons, MessageButtons{mbOK});
            texts << asked.text;
        }
        return texts;
    }

    TempFolder Folder;
    FakeClock Clock{EncodeDateTime(2026, 12, 11, 12, 0, 0, 0)};
    ScopedClock UseClock{Clock};
    FakeDialogs Dialogs;
    ScopedDialogs UseDialogs{Dialogs};
    TqelServerConfig Config;
    std::shared_ptr<TqelCameraSettings> Camera;
    std::unique_ptr<OrientationFakeCallBack> CallBack;
    QPointer<TqelDomeOrientationSettingsFrm> Form;
};

TEST_F(DomeOrientationFormTest, StartsWithTwoRowsAndTheEnabledTransponders) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Camera orientation"));
    EXPECT_TRUE(Form->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(Form->Grid()->rowCount(), 2);
    EXPECT_FALSE(Form->StoreButton()->isEnabled());
    EXPECT_EQ(Form->PointsFileName(), Folder.file(QStringLiteral("StoredPoints_Cam0.ini")));
    // The form asks for base stations once, for field 0, when it is created.
    EXPECT_EQ(CallBack->StationFieldIDs, std::vector<int32_t>{0});

    EXPECT_EQ(Form->Grid()->horizontalHeaderItem(colTransponder)->text(), u"Transponder");
    EXPECT_EQ(Form->Grid()->horizontalHeaderItem(colGoTo)->toolTip(),
              u"Turn the camera to the suspected position");
    EXPECT_EQ(Form->HeightLabel()->text(), u"Transponde height");
    // The list holds only the two enabled transponders. Each item shows the vest ID, and its data
    // is the antenna ID.
    QComboBox* list = Form->TransponderBox(1);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), u"V1");
    EXPECT_EQ(list->itemData(1).toInt(), 2);
    // Activating the second item stores antenna 2 in the row's model.
    list->activated(1);
    EXPECT_EQ(Form->Rows()[1].Transponder, 2);
}

TEST_F(DomeOrientationFormTest, GotoAimsAtTheTransponderOrTellsWhy) {
    // No transponder is selected yet, and transponder 2 has sent no sample, so both clicks end in
    // a message and the camera is not moved.
    Form->GotoButton(0)->click();
    Form->SelectTransponder(0, 2);  // no position received
    Form->GotoButton(0)->click();
    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("There is no Transponder selected"),
                                       QStringLiteral("Transponder 2 does not return a valid "
                                                      "position")}));
    EXPECT_TRUE(CallBack->Moves.empty());

    // 20 m east, raised by the 2 m height field to 8 m below the camera.
    Feed(1, 20000, 0, 0);
    Form->HeightEdit()->setValue(2);
    Form->SelectTransponder(1, 1);
    Form->GotoButton(1)->click();
    ASSERT_EQ(CallBack->Moves.size(), 1u);
    EXPECT_NEAR(CallBack->Moves[0].Pan, 0, 1e-12);
    EXPECT_NEAR(CallBack->Moves[0].Tilt, std::atan2(20000.0, 8000.0), 1e-12);
    EXPECT_EQ(CallBack->Moves[0].Zoom, 0);
}

// The second station differs only in TimeStampInMS, and that alone changes the bracketed part of
// its label.
TEST_F(DomeOrientationFormTest, BaseStationModeListsTheStations) {
    RqelPositionRec station = RqelPositionRec::Create();
    station.TimeStampInMS = 101;
    station.XinMM = -20000;
    CallBack->Stations = {station, station};
    CallBack->Stations[1].TimeStampInMS = 1203;
    // Sets the callback again so the form fetches the stations prepared after it was created.
    Form->setCallBack(CallBack.get(), CallBack.get());
    // Base-station mode renames the first column and the height label.
    Form->UseBSBox()->setChecked(true);

    EXPECT_EQ(Form->Grid()->horizontalHeaderItem(colTransponder)->text(), u"Basestation");
    EXPECT_EQ(Form->HeightLabel()->text(), u"BS height offset");
    QComboBox* list = Form->TransponderBox(0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), u"BS1 (1-1)");
    EXPECT_EQ(list->itemText(1), u"BS2 (12-3)");

    // A station number from another installation's file is no selection.
    Form->SelectTransponder(0, 5);
    Form->GotoButton(0)->click();
    Form->FocusButton(0)->click();
    // Goto and Focus both refuse the unknown number with the same message, and the box keeps no
    // current item.
    EXPECT_EQ(Messages(), QStringList(2, QStringLiteral("There is no BS selected")));
    EXPECT_EQ(list->currentIndex(), -1);

    // Station numbers count from 1, so number 2 selects box index 1.
    Form->SelectTransponder(0, 2);
    EXPECT_EQ(list->currentIndex(), 1);
    Form->GotoButton(0)->click();
    ASSERT_EQ(CallBack->Moves.size(), 1u);
    // The station lies 20 m along negative X from a camera at the origin, so the form aims it at a
    // pan of pi.
    EXPECT_NEAR(CallBack->Moves[0].Pan, std::numbers::pi, 1e-12);
}

TEST_F(DomeOrientationFormTest, FocusFillsTheRow) {
    Form->FocusButton(0)->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("There is no Transponder selected")});

    // The expected cells fit 5 - 350 + 360 = 15 for the pan and 64 - 1.5 = 62.5 for the tilt. For
    // a transponder lying along X, that gives 0 - 15 + 360 = 345 as the row's pan offset. The 1.5
    // m height becomes TPZ 1500 mm, and the zoom is taken as the camera reports it.
    Camera->setPanOffset(350);
    Camera->setTiltOffset(1.5);
    Feed(1, 20000, 0, 0);
    Form->HeightEdit()->setValue(1.5);
    CallBack->Zoom = 3.5;
    FocusRow(0, 1, 5, 64);

    const OrientationRow& row = Form->Rows()[0];
    EXPECT_TRUE(row.Focused);
    EXPECT_EQ(row.TPX, 20000);
    EXPECT_EQ(row.TPY, 0);
    EXPECT_EQ(row.TPZ, 1500);
    ASSERT_TRUE(row.CamPan && row.CamTilt && row.PanOffset);
    EXPECT_NEAR(*row.CamPan, 15, 1e-9);
    EXPECT_NEAR(*row.CamTilt, 62.5, 1e-9);
    EXPECT_EQ(row.CamZoom, 3.5);
    EXPECT_DOUBLE_EQ(*row.PanOffset, 345);
    EXPECT_EQ(Form->Grid()->item(0, colCamPan)->text(), u"15.00");
    EXPECT_EQ(Form->Grid()->item(0, colPanOffset)->text(), u"345.00");
    EXPECT_TRUE(Form->Grid()->cellWidget(0, colFocused)->findChild<QCheckBox*>()->isChecked());

    // A camera without a position changes none of the camera's cells.
    CallBack->PTZValid = false;
    FocusRow(1, 1, 90, 50);
    EXPECT_EQ(Messages().last(), u"Camera does not return a valid position");
    EXPECT_FALSE(Form->Rows()[1].Focused);
    EXPECT_FALSE(Form->Rows()[1].CamPan);
}

// Messages number the rows from 1. The first Calculate fails on an empty row 1. The second fails
// because row 2 is selected but not focused. A failed calculation writes no points file, fills no
// results and keeps Store disabled.
TEST_F(DomeOrientationFormTest, CalculateNeedsEveryRowSelectedAndFocused) {
    Form->CalculateButton()->click();
    Feed(1, 20000, 0, 0);
    FocusRow(0, 1, 350, 64);
    Form->SelectTransponder(1, 2);
    Form->CalculateButton()->click();

    EXPECT_EQ(Messages(), (QStringList{QStringLiteral("No transponder is selected in row 1"),
                                       QStringLiteral("Transponder 2 is not focused in row 2")}));
    EXPECT_FALSE(QFile::exists(Form->PointsFileName()));
    EXPECT_TRUE(Form->PanOffsetEdit()->text().isEmpty());
    EXPECT_FALSE(Form->StoreButton()->isEnabled());
}

// Transponder 1 lies along X and transponder 2 along Y. Sightings at 350 and 80 degrees both need
// +10 degrees to reach 0 and 90, which gives a pan offset of 10.0. The two tilts give vertical
// angles of -10 and 8.
TEST_F(DomeOrientationFormTest, CalculateAndStoreTheOrientation) {
    Feed(1, 20000, 0, 0);
    Feed(2, 0, 20000, 0);
    FocusRow(0, 1, 350, 64);
    FocusRow(1, 2, 80, 63);
    Form->CalculateButton()->click();

    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Form->PanOffsetEdit()->text(), u"10.0");
    EXPECT_EQ(Form->VertXEdit()->text(), u"-10");
    EXPECT_EQ(Form->VertYEdit()->text(), u"8");
    EXPECT_TRUE(Form->StoreButton()->isEnabled());
    EXPECT_FALSE(Form->NoteIsRed());
    EXPECT_TRUE(QFile::exists(Form->PointsFileName()));

    // Store copies the results into the camera settings, saves them to server.ini and calls
    // SettingsChanged once.
    Form->StoreButton()->click();
    EXPECT_EQ(Camera->VertAngleX(), -10);
    EXPECT_EQ(Camera->VertAngleY(), 8);
    EXPECT_EQ(Camera->PanOffset(), 10.0);
    EXPECT_EQ(CallBack->SettingsChangedCount, 1);
    TqelServerConfig saved;
    saved.load(Folder.file(QStringLiteral("server.ini")));
    ASSERT_EQ(saved.CamCount(), 1);
    EXPECT_EQ(saved.GetCamera(0)->VertAngleX(), -10);
    EXPECT_EQ(saved.GetCamera(0)->VertAngleY(), 8);
    EXPECT_EQ(saved.GetCamera(0)->PanOffset(), 10.0);

    // The sightings survive the form.
    TqelDomeOrientationSettingsFrm* again = MakeForm();
    ASSERT_EQ(again->Rows().size(), 2u);
    for (int column = 0; column < kOrientationColumnCount; ++column) {
        const auto id = static_cast<OrientationColumn>(column);
        EXPECT_EQ(again->Rows()[1].CellText(id), Form->Rows()[1].CellText(id));
    }
    delete again;
}

TEST_F(DomeOrientationFormTest, DisagreeingOrParallelSightingsCannotBeStored) {
    Feed(1, 20000, 0, 0);
    Feed(2, 0, 20000, 0);
    Feed(3, 10000, 0, 0);
    FocusRow(0, 1, 350, 64);
    FocusRow(1, 2, 80, 63);
    Form->CalculateButton()->click();
    // A consistent first pair enables Store, so the next checks show it being disabled again.
    ASSERT_TRUE(Form->StoreButton()->isEnabled());

    // Pan offsets 10.2 and 11.5.
    FocusRow(0, 1, 349.8, 64);
    FocusRow(1, 2, 78.5, 63);
    // Rows whose pan offsets disagree are still calculated and shown, with no dialog. Instead,
    // Store is disabled and the note turns red.
    Form->CalculateButton()->click();
    EXPECT_FALSE(Form->StoreButton()->isEnabled());
    EXPECT_TRUE(Form->NoteIsRed());
    EXPECT_EQ(Form->Note()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(Form->Grid()->item(1, colPanOffset)->text(), u"11.50");
    EXPECT_TRUE(Messages().isEmpty());

    // Both points on one line through the camera.
    FocusRow(1, 3, 350, 50);
    // Transponder 3 lies on the same ray from the camera as transponder 1. Calculate then reports
    // the failure, empties the results and disables Store, and the note is no longer red.
    Form->CalculateButton()->click();
    EXPECT_EQ(Messages(),
              QStringList{QStringLiteral("No orientation can be calculated from these points")});
    EXPECT_TRUE(Form->PanOffsetEdit()->text().isEmpty());
    EXPECT_TRUE(Form->VertXEdit()->text().isEmpty());
    EXPECT_FALSE(Form->StoreButton()->isEnabled());
    EXPECT_FALSE(Form->NoteIsRed());
}

TEST_F(DomeOrientationFormTest, ClearGridEmptiesTwoRows) {
    Feed(1, 20000, 0, 0);
    FocusRow(0, 1, 350, 64);
    // Clear leaves two empty rows: no transponder, not focused, blank cells and no box selection.
    Form->ClearButton()->click();
    ASSERT_EQ(Form->Rows().size(), 2u);
    EXPECT_FALSE(Form->Rows()[0].Transponder);
    EXPECT_FALSE(Form->Rows()[0].Focused);
    EXPECT_TRUE(Form->Grid()->item(0, colTPx)->text().isEmpty());
    EXPECT_EQ(Form->TransponderBox(0)->currentIndex(), -1);
}

TEST_F(DomeOrientationFormTest, UnwritablePointsFileIsReportedAndTheCalculationGoesOn) {
    // A directory with the points file's name makes the file unwritable. That is reported in one
    // error, and the orientation is still calculated.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("StoredPoints_Cam0.ini")));
    Feed(1, 20000, 0, 0);
    Feed(2, 0, 20000, 0);
    FocusRow(0, 1, 350, 64);
    FocusRow(1, 2, 80, 63);
    Form->CalculateButton()->click();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(u"The points file")) << Messages()[0].toStdString();
    EXPECT_EQ(Form->VertXEdit()->text(), u"-10");
}

TEST_F(DomeOrientationFormTest, ClosesWhenItsCallBackGoes) {
    Form->show();
    Feed(1, 20000, 0, 0);
    Form->SelectTransponder(0, 1);
    // Destroying the callback hides the form. Afterwards its buttons show no dialogs. Once
    // deferred deletes run, the form is gone and the QPointer is null.
    CallBack.reset();
    EXPECT_FALSE(Form->isVisible());
    // The buttons reach nothing while the form waits to be freed.
    Form->GotoButton(0)->click();
    Form->FocusButton(0)->click();
    EXPECT_TRUE(Dialogs.asked.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Form.isNull());
}

class DomeOrientationFrameTest : public DomeControlFixture {};

// Open binds a shown form to the frame as its callback, to camera 0's settings and to a points
// file in the program folder. Finalising and destroying the frame gets the form deleted at the
// next deferred-delete pass.
TEST_F(DomeOrientationFrameTest, OpenedForAFrameAndClosedWithIt) {
    Start();
    QPointer<TqelDomeOrientationSettingsFrm> form = TqelDomeOrientationSettingsFrm::Open(*frame);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CallBack(), frame.get());
    EXPECT_EQ(form->Settings(), DomeTestSettings::Config().GetCamera(0));
    EXPECT_EQ(form->PointsFileName(), ProgramFolder.file(QStringLiteral("StoredPoints_Cam0.ini")));
    frame->Finalize();
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

}  // namespace
}  // namespace qel::test
