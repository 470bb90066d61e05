/*
 * Tests the operator's controls on the main form: camera selector input, transponder selection
 * buttons, the record button and Set Norm Values. OperatorGridTest adds antenna 9 to the
 * transponder grid fixture and gives the rows shortcuts. CameraSelectorInput toggles camera
 * checks, and the resulting follow changes land in frames.Lists. OperatorRecordTest drives
 * btnRecordClick next to fake client programs, and Pass runs the GUI timer so the form shows the
 * recording time. The norm-values test counts calls on the fake drivers of an activated two-pitch
 * preparation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "foundation/protocol/client_protocol_types.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "status_display_fixture.h"
#include "transponder_grid_fixture.h"

namespace {

using qel::test::FakeClientProgram;
using qel::test::TransponderGridTest;

// The grid of the transponder tests with a third transponder (antenna 9) and the rows' shortcuts
// "AB", "AB" and "C".
class OperatorGridTest : public TransponderGridTest {
protected:
    void SetUp() override {
        TransponderGridTest::SetUp();
        OperatorActivation();
        TqelAntennaData* third = form->Server()->AntennaList()->AddAntenna(nullptr, 9, 1, 3);
        // AddAntenna returning null would end SetUp here, before the shortcut calls use it.
        ASSERT_NE(third, nullptr);
        third->setVisible(true);
        Antenna(7).setShortcutChar(QStringLiteral("AB"));
        Antenna(8).setShortcutChar(QStringLiteral("AB"));
        third->setShortcutChar(QStringLiteral("C"));
        // The refresh makes the grid take up antenna 9 and the shortcuts; the row count checks it
        // did.
        form->RefreshTransponderGrid();
        ASSERT_EQ(Grid().rowCount(), 3);
    }
};

TEST_F(OperatorGridTest, TheCameraSelectorTogglesTheRowsOfAShortcutForTheTypedCamera) {
    // Hiding camera 1's column lets the "AB2" case show that input for a hidden camera is refused.
    Grid().setColumnVisible(Grid().CameraColumn(1), false);
    // The rows in grid order: the last "AB" row takes the focus.
    const int lastAB = std::max(Grid().RowOfAntenna(7), Grid().RowOfAntenna(8));
    const int rowC = Grid().RowOfAntenna(9);
    struct Case {
        const char* text;
        // Whether CameraSelectorInput reports the text as taken, which the test matches against
        // `emptied`.
        bool emptied;
        // Camera 0's check of antennas 7, 8 and 9 afterwards, and the follow changes.
        std::array<bool, 3> checked;
        QStringList changes;
        int focusedRow;
    };
    // The cases share state and run in order: the first "AB1" checks 7 and 8, the second unchecks
    // them, and "C1" checks 9. The cases after that leave the checks as they are; "ab1" and "X1"
    // are taken but match no row.
    const Case cases[] = {
        {"AB1", true, {true, true, false}, {"0: +7", "0: +8"}, lastAB},
        {"AB1", true, {false, false, false}, {"0: -7", "0: -8"}, lastAB},
        {"C1", true, {false, false, true}, {"0: +9"}, rowC},
        {"AB7", false, {false, false, true}, {}, rowC},
        {"AB0", false, {false, false, true}, {}, rowC},
        {"A", false, {false, false, true}, {}, rowC},
        {"1", false, {false, false, true}, {}, rowC},
        // Camera 1's column is hidden.
        {"AB2", false, {false, false, true}, {}, rowC},
        // Lower case is another shortcut.
        {"ab1", true, {false, false, true}, {}, rowC},
        {"X1", true, {false, false, true}, {}, rowC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared so that each case compares only its own changes; sorted because the order of row
        // changes is not fixed.
        frames.Lists.clear();
        EXPECT_EQ(form->CameraSelectorInput(QString::fromLatin1(c.text)), c.emptied);
        EXPECT_EQ(Checked(7, 0), c.checked[0]);
        EXPECT_EQ(Checked(8, 0), c.checked[1]);
        EXPECT_EQ(Checked(9, 0), c.checked[2]);
        frames.Lists.sort();
        EXPECT_EQ(frames.Lists, c.changes);
        EXPECT_EQ(Grid().FocusedRow(), c.focusedRow);
        // No case may ever check camera 1.
        EXPECT_FALSE(Checked(7, 1));
    }
}

TEST_F(OperatorGridTest, TheTransponderButtonsSwitchThroughTheClientServer) {
    // 8 is paused: "Select all" leaves it so, "Select none" switches it off.
    Antenna(7).setEnabled(0);
    Antenna(8).setEnabled(2);
    Antenna(9).setEnabled(0);
    form->btnSelectAllClick();
    EXPECT_EQ(Antenna(7).Enabled(), 1);
    EXPECT_EQ(Antenna(8).Enabled(), 2);
    EXPECT_EQ(Antenna(9).Enabled(), 1);
    form->btnSelectNoneClick();
    EXPECT_EQ(Antenna(7).Enabled(), 0);
    EXPECT_EQ(Antenna(8).Enabled(), 0);
    EXPECT_EQ(Antenna(9).Enabled(), 0);

    // The quality is a rounded percentage (halves to even) compared with 10 strictly.
    struct Case {
        uint16_t antenna;
        int ok;
        int samples;
        int32_t enabledAfter;
    };
    const Case cases[] = {
        {7, 949, 10000, 0},  // 9.49 % is 9
        {8, 950, 10000, 1},  // 9.5 % is 10
        {9, 10, 100, 1},     // 10 %
    };
    // Each antenna is switched on and then fed `samples` statistics, the first `ok` of them as
    // ldsOK and the rest as ldsNoReference.
    for (const Case& c : cases) {
        TqelAntennaData& antenna = Antenna(c.antenna);
        antenna.setEnabled(1);
        for (int i = 0; i < c.samples; ++i)
            antenna.StatisticInc(i < c.ok ? ldsOK : ldsNoReference);
    }
    // Switches off each antenna whose rounded quality is below 10 %; only antenna 7 (9 %) goes
    // off.
    form->btnDeselectOffFieldClick();
    for (const Case& c : cases)
        EXPECT_EQ(Antenna(c.antenna).Enabled(), c.enabledAfter) << c.antenna;
}

// The record button over the client server.
class OperatorRecordTest : public qel::test::DatasetPitchTest {
protected:
    // The status pass shows the recording time while a recording runs.
    void Pass() { form->timGUIUpdateTimer(); }
};

TEST_F(OperatorRecordTest, StartRecActivatesTheChosenPreparationAndStopRecDeactivates) {
    std::unique_ptr<FakeClientProgram> client = Connect();
    form->PreparationBox().setValue(4);
    // With preparation 4 chosen, the click itself activates, so the manual flag stays false.
    form->btnRecordClick();
    EXPECT_FALSE(form->ManualActivated());
    ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
    EXPECT_EQ(form->MeasurementStatus(), imsRecording);
    EXPECT_TRUE(client->waitForMessages(qel::msg::VideoRecording));
    Pass();
    ASSERT_TRUE(form->RecordingTimeVisible());
    EXPECT_EQ(form->RecordButtonText(), "Stop Rec");

    // This activation came from the record button, so stopping also deactivates it, back to
    // imsIdle.
    form->btnRecordClick();
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsIdle);
    EXPECT_FALSE(form->MeasurementStarted());
}

TEST_F(OperatorRecordTest, StopRecStopsAClientsRecordingAndKeepsTheOperatorsActivation) {
    form->btnActivateFieldClick();
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    std::unique_ptr<FakeClientProgram> client = Connect();
    // The client starts the recording on top of the operator's activation, so stopping it must
    // leave imsActivated and a started measurement.
    StartRecording(*client);
    // Without the display a click would start, not stop.
    Pass();
    ASSERT_TRUE(form->RecordingTimeVisible());

    form->btnRecordClick();
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    EXPECT_TRUE(form->MeasurementStarted());
}

TEST_F(OperatorRecordTest, StartRecWithoutPreparationAndTagsOnAnLPMPitchDoNothing) {
    form->PreparationBox().Clear();
    // With no preparation chosen the click must leave the status at imsNone.
    form->btnRecordClick();
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsNone);

    form->LoadPreparations(North().FieldID());
    form->btnActivateFieldClick();
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    EXPECT_FALSE(form->ZXYTagsToDatabaseVisible());
    // The button is hidden on an LPM pitch; clicking it anyway must have no effect that the test
    // notices.
    form->btnZXYTagsToDatabaseClick();
}

// "Set Norm Values" reaches every system of the activated preparation.
using OperatorNormValuesTest = qel::test::StatusDisplayTest;

TEST_F(OperatorNormValuesTest, SetNormValuesReachesBothSystems) {
    // Called before any activation, when no driver exists yet; the counts of 1 below show this
    // call reached none.
    form->SetNormValues();
    // Preparation 5 on North with South's field ID as its second pitch, so activation creates two
    // drivers.
    AddPreparation(5, North().FieldID(), QString::number(South().FieldID()));
    Activate(5);
    ASSERT_EQ(drivers.size(), 2u);
    form->SetNormValues();
    EXPECT_EQ(drivers[0]->NormValueCalls, 1);
    EXPECT_EQ(drivers[1]->NormValueCalls, 1);
}

}  // namespace
