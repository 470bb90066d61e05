/*
 * Tests the transponder grid model through the fixture. The tests cover rows and values after
 * activation and refresh, reuse of row indexes without a model reset, cell styles, check boxes
 * reaching the frames and the antenna flags, Active values reaching the fake LPM server, VisibleTo
 * filtering samples for a restricted client, a double-click on Field moving an antenna between
 * systems, follow lists from clients, athlete names, and hidden columns surviving a new form. Most
 * tests start with OperatorActivation. They change antenna data directly, and the grid shows the
 * change only after RefreshTransponderGrid.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "measurement/clients/client_connection.h"
#include "outbound/web/web_state.h"
#include "transponder_grid_fixture.h"

namespace {

using qel::TransponderGridField;
using qel::TransponderGridModel;
using qel::TransponderGridStyle;
using qel::test::FakeClientProgram;
using qel::test::TransponderGridTest;

TEST_F(TransponderGridTest, ARowPerVisibleTransponderWithItsValues) {
    OperatorActivation();
    // The activation's reload made the rows of the preparation, camera columns shown.
    ASSERT_EQ(Grid().rowCount(), 2);
    // Camera column 0 is shown because the fake frames report their cameras as in use.
    EXPECT_TRUE(Grid().Columns(Grid().CameraColumn(0)).Visible);
    EXPECT_TRUE(Grid().ColumnVisible(TransponderGridField::Name));
    EXPECT_FALSE(Grid().ColumnVisible(TransponderGridField::Role));

    // The time is in 0.1 ms, so 200000 is 20 s; X defaults to 1000 mm.
    SendPosition(7, 200000);
    // Antenna 16 delivers unannounced and is registered hidden: no row.
    SendPosition(16, 200010);
    // These values are set directly on the antenna data; the grid picks them up only at the
    // refresh below.
    TqelAntennaData& bea = Antenna(8);
    bea.setCanAutoFollow(false);
    bea.setBatteryState(2);
    bea.setBatteryPercentage(55);
    bea.setLastNumBS(7);
    bea.setLastHeartbeat(120);
    bea.setLastGravity(1.5);
    bea.setMacAddress(QStringLiteral("00:1A:2B"));
    // System index 1 is expected to show as 1 in the Field column.
    bea.setMeasurementSystemIndex(1);
    form->RefreshTransponderGrid();

    // The rows follow the list; the hidden transponder is last and has none.
    ASSERT_EQ(Grid().rowCount(), 2);
    TqelAntennaList& antennas = *form->Server()->AntennaList();
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Grid().Row(i).AntennaID, antennas.GetItems(i)->AntennaID());
    EXPECT_EQ(Antenna(16).GridRecordIdx(), -1);
    struct Expected {
        uint16_t antenna;
        TransponderGridField field;
        QVariant value;
    };
    // Anna's X of 1000 mm shows as 1.0. Bea has sent no position, so her X is null. DNAS is true
    // for Bea, whose auto-follow was turned off.
    const Expected table[] = {
        {7, TransponderGridField::X, 1.0},
        {7, TransponderGridField::Y, 2.0},
        {7, TransponderGridField::Z, Antenna(7).LastKnown().ZinMM / 1000.0},
        {8, TransponderGridField::X, QVariant()},
        {7, TransponderGridField::DNAS, false},
        {8, TransponderGridField::DNAS, true},
        {7, TransponderGridField::Active, 1},
        {7, TransponderGridField::Vest, QStringLiteral("Red")},
        {8, TransponderGridField::Name, QStringLiteral("Bea")},
        {7, TransponderGridField::Field, 0},
        {8, TransponderGridField::Field, 1},
        {8, TransponderGridField::BatteryState, 2},
        {8, TransponderGridField::BatteryPerc, 55},
        {8, TransponderGridField::Basestations, 7},
        {8, TransponderGridField::Heartbeat, 120},
        {8, TransponderGridField::Accel, 1.5},
        {8, TransponderGridField::MacAddress, QStringLiteral("00:1A:2B")},
        {8, TransponderGridField::AntennaID, 8},
        {8, TransponderGridField::ID, 2},
    };
    for (const Expected& e : table) {
        const QVariant value = Value(e.antenna, e.field);
        // Doubles are compared with a tolerance and other values as text.
        if (e.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), e.value.toDouble())
                << e.antenna << " " << int(e.field);
        else
            EXPECT_EQ(value.toString(), e.value.toString()) << e.antenna << " " << int(e.field);
        // Null is checked separately because a null value and an empty string both give empty
        // text.
        EXPECT_EQ(value.isNull(), e.value.isNull()) << e.antenna << " " << int(e.field);
    }

    // A position older than 10 s is no longer shown.
    RqelPositionRec old = Antenna(7).LastKnown();
    // Sets the time 11 s before now, wrapping across midnight. For example, at 5000 ms into the
    // day: (5000 + 86400000 − 11000) % 86400000 = 86394000.
    old.TimeStampInMS =
        (static_cast<int32_t>(MilliSecondOfTheDay(Now())) + qel::kMSecsPerDay - 11000) %
        qel::kMSecsPerDay;
    // Stores the old record so that it becomes the antenna's last known position.
    Antenna(7).AddData(old);
    form->RefreshTransponderGrid();
    EXPECT_TRUE(Value(7, TransponderGridField::X).isNull());
}

TEST_F(TransponderGridTest, AReloadThenAPassGivesEachTransponderItsOwnRowWithoutReset) {
    OperatorActivation();
    // Stale indexes: each points at the other's row.
    Antenna(7).setGridRecordIdx(1);
    Antenna(8).setGridRecordIdx(0);
    form->ReloadTransponderGrid();
    // The spies are created after the reload, so only the signals of the following update pass are
    // counted.
    QSignalSpy resets(&Grid(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&Grid(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&Grid(), &QAbstractItemModel::rowsInserted);
    SendPosition(7, 200000);
    Antenna(8).setLastNumBS(9);
    form->RefreshTransponderGrid();

    ASSERT_EQ(Grid().rowCount(), 2);
    for (uint16_t id : {7, 8}) {
        const int row = Antenna(id).GridRecordIdx();
        ASSERT_GE(row, 0);
        EXPECT_EQ(Grid().Row(row).AntennaID, id);
    }
    // The rows are updated in place: no reset and no inserted rows.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 0);
    // One ranged notice covering both rows.
    ASSERT_EQ(changes.count(), 1);
    // Argument 0 of dataChanged is the top-left cell and argument 1 is the bottom-right cell.
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 1);
}

TEST_F(TransponderGridTest, StylesFollowTheRowsValues) {
    OperatorActivation();
    TqelAntennaData& bea = Antenna(8);
    using enum TransponderGridStyle;
    struct Case {
        const char* name;
        int32_t active;
        int32_t baseStations;
        uint16_t battery;
        TransponderGridField field;
        TransponderGridStyle style;
    };
    // 5 base stations are low and 6 are fine. Battery states 1, 2 and 3 map to low, medium and
    // full on both battery columns. X, Y and Z stay read-only, while an inactive row (0) drops
    // every warning style. Active 2 is shown as paused.
    const Case cases[] = {
        {"5 base stations", 1, 5, 0, TransponderGridField::Basestations, styleLowBaseStation},
        {"6 base stations", 1, 6, 0, TransponderGridField::Basestations, styleNone},
        {"battery 1", 1, 8, 1, TransponderGridField::BatteryState, styleLowBattery},
        {"battery 2", 1, 8, 2, TransponderGridField::BatteryPerc, styleMediumBattery},
        {"battery 3", 1, 8, 3, TransponderGridField::BatteryState, styleFullBattery},
        {"X read-only", 1, 8, 0, TransponderGridField::X, styleReadonly},
        {"Z read-only", 1, 8, 0, TransponderGridField::Z, styleReadonly},
        {"inactive base stations", 0, 5, 1, TransponderGridField::Basestations, styleNone},
        {"inactive battery", 0, 5, 1, TransponderGridField::BatteryPerc, styleNone},
        {"inactive Y", 0, 5, 1, TransponderGridField::Y, styleReadonly},
        {"paused", 2, 8, 0, TransponderGridField::Active, stylePauseMode},
        {"active", 1, 8, 0, TransponderGridField::Active, styleNone},
    };
    for (const Case& c : cases) {
        bea.setEnabled(c.active);
        bea.setLastNumBS(c.baseStations);
        bea.setBatteryState(c.battery);
        // The battery counts only as long as it was heard of lately.
        bea.setBatteryPercentage(50);
        form->RefreshTransponderGrid();
        EXPECT_EQ(Style(Cell(8, c.field)), c.style) << c.name;
    }

    // Only camera column 1 takes the auto-following style; column 0 keeps none.
    Grid().setCameraTrackMode(1, trkAuto);
    EXPECT_EQ(Style(CameraCell(8, 1)), styleAutoFollowing);
    EXPECT_EQ(Style(CameraCell(8, 0)), styleNone);
    Grid().setCameraTrackMode(1, trkTransponder);
    EXPECT_EQ(Style(CameraCell(8, 1)), styleNone);
}

TEST_F(TransponderGridTest, CameraBoxesAndDnasReachTheirOwners) {
    OperatorActivation();
    // Checking and then unchecking Bea's cell for camera 0 reaches the frames as one add and one
    // delete.
    ASSERT_TRUE(Grid().setData(CameraCell(8, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(Grid().setData(CameraCell(8, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(frames.Lists, (QStringList{"0: +8", "0: -8"}));

    // The cells follow the follow flags of the camera's slot; a slot without column is skipped.
    TqelAntennaList& antennas = *form->Server()->AntennaList();
    antennas.AddCamera(-1, 7);
    // As the checks below show, the slot made here drives camera column 0.
    const int32_t slot = antennas.AddCamera(1, 0);
    Antenna(7).GetFollowData(slot)->setFollowing(true);
    form->RefreshTransponderGrid();
    EXPECT_TRUE(Checked(7, 0));
    EXPECT_FALSE(Checked(8, 0));
    Antenna(7).GetFollowData(slot)->setFollowing(false);
    form->RefreshTransponderGrid();
    EXPECT_FALSE(Checked(7, 0));

    // DNAS is inverted: checking it turns auto-follow off, and unchecking turns it back on.
    ASSERT_TRUE(
        Grid().setData(Cell(7, TransponderGridField::DNAS), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(Antenna(7).CanAutoFollow());
    ASSERT_TRUE(
        Grid().setData(Cell(7, TransponderGridField::DNAS), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(Antenna(7).CanAutoFollow());
    // Read-only cells refuse.
    EXPECT_FALSE(Grid().setData(Cell(7, TransponderGridField::X), 3.0));
}

TEST_F(TransponderGridTest, ActiveReachesTheLpmServerAsItsCommand) {
    OperatorActivation();
    // Counts messages with the given code for antenna 8, which is carried in Param0.
    const auto count = [&](int32_t aCode) {
        int n = 0;
        for (const auto& m : fake.received())
            n += m.Code == aCode && m.Param0 == 8 ? 1 : 0;
        return n;
    };
    // 0 and 1 are commands to the LPM server; a pause is the transponder's state, which the
    // driver acts on by itself.
    for (const auto& [state, expectedCode] :
         {std::pair{0, qel::test::lpm::kTpDeactivate}, std::pair{1, qel::test::lpm::kTpActivate}}) {
        // A copy: not every compiler lets a lambda capture a structured binding.
        const int32_t code = expectedCode;
        // The count is taken before the write so that the wait sees a new command.
        const int before = count(code);
        ASSERT_TRUE(Grid().setData(Cell(8, TransponderGridField::Active), state));
        EXPECT_TRUE(WaitFor([&] { return count(code) > before; })) << state;
    }
    // Pause, value 2, is stored on the antenna itself; 3 is out of range and is refused.
    ASSERT_TRUE(Grid().setData(Cell(8, TransponderGridField::Active), 2));
    EXPECT_EQ(Antenna(8).Enabled(), 2);
    form->RefreshTransponderGrid();
    EXPECT_EQ(Value(8, TransponderGridField::Active), 2);
    EXPECT_FALSE(Grid().setData(Cell(8, TransponderGridField::Active), 3));
}

TEST_F(TransponderGridTest, VisibleToHidesAndShowsATransponderToARestrictedClient) {
    // The restriction must be on before the choices are filled, so that the VisibleTo column is
    // shown.
    ServerConfig()->setRestrictAccess(true);
    form->FillVisibleToChoices();
    EXPECT_TRUE(Grid().ColumnVisible(TransponderGridField::VisibleTo));
    OperatorActivation();
    std::unique_ptr<FakeClientProgram> client = Connect();
    LiveData(*client);
    // Client 0, the connected test client, gets the name that antenna 7 is made visible to.
    form->Server()->Client(0)->setUserName(QStringLiteral("coach"));
    const auto xsOf7 = [&] {
        std::vector<int32_t> xs;
        for (const RqelLPMSample& sample : client->samples()) {
            if (sample.AntennaID() == 7)
                xs.push_back(sample.XinMM());
        }
        return xs;
    };
    const auto samplesOf8 = [&] {
        size_t count = 0;
        for (const RqelLPMSample& sample : client->samples())
            count += sample.AntennaID() == 8 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(
        Grid().setData(Cell(8, TransponderGridField::VisibleTo), qel::Translate("all clients")));
    ASSERT_TRUE(Grid().setData(Cell(7, TransponderGridField::VisibleTo), QStringLiteral("coach")));
    SendPosition(7, 200000, 1100);
    ASSERT_TRUE(WaitFor([&] { return !xsOf7().empty(); }));

    ASSERT_TRUE(Grid().setData(Cell(7, TransponderGridField::VisibleTo), qel::Translate("none")));
    SendPosition(7, 200100, 1200);
    // Antenna 8's sample behind it shows the client was served past the hidden one.
    SendPosition(8, 200200);
    ASSERT_TRUE(WaitFor([&] { return samplesOf8() > 0; }));
    // Only the first sample, X 1100, reached the client; the 1200 sample sent while hidden did
    // not.
    EXPECT_EQ(xsOf7(), (std::vector<int32_t>{1100}));

    ASSERT_TRUE(
        Grid().setData(Cell(7, TransponderGridField::VisibleTo), qel::Translate("all clients")));
    SendPosition(7, 200300, 1300);
    // Once antenna 7 is visible to all clients again, its next sample, 1300, reaches the client.
    ASSERT_TRUE(WaitFor([&] { return xsOf7().size() == 2; }));
    EXPECT_EQ(xsOf7(), (std::vector<int32_t>{1100, 1300}));
}

TEST_F(TransponderGridTest, ADoubleClickOnFieldMovesTheTransponderToTheNextSystem) {
    // Preparation 5 of North roams into South: two drivers.
    AddPreparation(5, North().FieldID(), QString::number(South().FieldID()));
    // Adds Anna to preparation 5 so that antenna 7 starts in system 0.
    Exec(
        QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, TP_ID, PLR_ID, "
                       "PRC_ATHLETE_NAME, PRC_ENABLED) values (5, 1, 1, 0, 'Anna', 1)"));
    PlacePitchesSideBySide();
    // An empty string means the activation succeeded.
    ASSERT_EQ(Activate(North().FieldID(), 5), QString());
    ASSERT_EQ(form->MeasurementControl()->Count(), 2);
    EXPECT_TRUE(Grid().ColumnVisible(TransponderGridField::Field));
    EXPECT_EQ(Grid().FieldChoices(), (QStringList{"North", "South"}));
    ASSERT_EQ(Antenna(7).MeasurementSystemIndex(), 0);

    // A double-click on Field moves antenna 7 from system 0 to system 1; on another column it does
    // nothing and returns false.
    EXPECT_TRUE(Grid().CellDoubleClicked(Cell(7, TransponderGridField::Field)));
    EXPECT_EQ(Antenna(7).MeasurementSystemIndex(), 1);
    EXPECT_FALSE(Grid().CellDoubleClicked(Cell(7, TransponderGridField::Vest)));
}

TEST_F(TransponderGridTest, AClientsFollowListChecksRowsAndSteersTheCamera) {
    OperatorActivation();
    // Adds camera 0 to the web state so that its following text can be checked.
    form->StateVaruza()->FCameras.AddCamera(0, QStringLiteral("Cam 1"), true);
    const auto followList = [&](uint8_t aCamera, const TqelArrayOfWord& anIDs) {
        // Clears the log and waits for a frames call, so that each step checks only its own calls.
        frames.Lists.clear();
        form->SetFollowAntennaIDs(aCamera, anIDs);
        ASSERT_TRUE(WaitFor([&] { return !frames.Lists.isEmpty(); }));
    };

    // In grid order: the row of antenna 7 may come second.
    const bool redFirst = Grid().RowOfAntenna(7) < Grid().RowOfAntenna(8);
    const uint16_t last = redFirst ? 8 : 7;

    // Antenna 99 has no row and changes nothing.
    followList(0, {8, 99, 7});
    EXPECT_TRUE(Checked(7, 0));
    EXPECT_TRUE(Checked(8, 0));
    EXPECT_FALSE(Checked(7, 1));
    // The following text joins the vest names with ";" in grid order.
    EXPECT_EQ(form->StateVaruza()->FCameras.GetItems(0).GetFollowing(),
              redFirst ? QStringLiteral("Red;Blue") : QStringLiteral("Blue;Red"));
    // The frames get the list in grid order, not in the order it was requested.
    EXPECT_EQ(frames.Lists, QStringList{redFirst ? "0: 7,8" : "0: 8,7"});
    followList(0, {8});
    EXPECT_FALSE(Checked(7, 0));
    EXPECT_EQ(frames.Lists, QStringList{"0: 8"});

    // A single-follow camera focuses the last followed row and follows it alone.
    Grid().setFocusedRow(-1);
    // Camera 1 is the single-follow camera set up in SetUp.
    followList(1, {7, 8});
    EXPECT_EQ(Grid().FocusedRow(), Grid().RowOfAntenna(last));
    EXPECT_EQ(frames.Lists, QStringList{QStringLiteral("1: %1").arg(last)});
}

TEST_F(TransponderGridTest, AthleteNamesGoToTheirRowOnly) {
    OperatorActivation();
    Grid().setColumnVisible(TransponderGridField::Name, false);
    // An unknown antenna changes no name and leaves the hidden column hidden.
    form->SetAthleteName(99, QStringLiteral("Nobody"));
    EXPECT_FALSE(Grid().ColumnVisible(TransponderGridField::Name));
    EXPECT_EQ(Value(7, TransponderGridField::Name).toString(), QStringLiteral("Anna"));
    EXPECT_EQ(Value(8, TransponderGridField::Name).toString(), QStringLiteral("Bea"));

    // A name for a known antenna changes its row and shows the Name column again.
    form->SetAthleteName(8, QStringLiteral("Bea B."));
    EXPECT_EQ(Value(8, TransponderGridField::Name).toString(), QStringLiteral("Bea B."));
    EXPECT_TRUE(Grid().ColumnVisible(TransponderGridField::Name));
}

TEST_F(TransponderGridTest, HiddenColumnsStayHiddenAfterARestart) {
    Grid().setColumnVisible(TransponderGridField::Freq, false);
    Grid().setColumnVisible(TransponderGridField::MacAddress, false);
    // The form is closed, destroyed and built anew, so the hidden columns must survive a whole new
    // form.
    form->FormClose();
    form.reset();
    form = std::make_unique<TQelvaniServerMainForm>();
    CreateForm();
    EXPECT_FALSE(Grid().ColumnVisible(TransponderGridField::Freq));
    EXPECT_FALSE(Grid().ColumnVisible(TransponderGridField::MacAddress));
    // A column that was never hidden stays visible.
    EXPECT_TRUE(Grid().ColumnVisible(TransponderGridField::Quality));
}

}  // namespace
