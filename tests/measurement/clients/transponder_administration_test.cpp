/*
 * Tests the server's transponder administration: switching transponders on and off singly, all at
 * once or by measured quality, moving an athlete from one vest to another, and storing reported
 * MAC addresses in the transponder inventory. The fixture registers antennas directly in the
 * server's antenna list under a fake control that logs its activate and deactivate calls. Position
 * samples reach the server through its receive path, so quality comes from real statistics.
 * MacAddressTest adds a SQLite database in a temporary folder, published as the process-wide
 * database manager for the length of each test.
 */
#include "database/available_transponders.h"
#include "database/database_test_support.h"
#include "database/prepare_recording.h"
#include "database/test_database_manager.h"
#include "lpm_server_fixture.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

class TransponderAdministrationTest : public LPMServerTest {
protected:
    // Registers an antenna whose transponder id equals its antenna id, so lookups by either agree.
    // The states used here are 0 off, 1 on and 2 paused.
    TqelAntennaData* Register(uint16_t anAntennaID, int32_t anEnabled, const QString& aVestID = {},
                              const QString& anAthleteName = {}) {
        TqelAntennaData* transponder =
            server->AntennaList()->AddAntenna(&control, anAntennaID, anEnabled, anAntennaID);
        transponder->setVestID(aVestID);
        transponder->setAthleteName(anAthleteName);
        return transponder;
    }
    // Reads Enabled in the order the ids are given; each id must be registered, since the lookup
    // result is dereferenced.
    std::vector<int32_t> States(std::initializer_list<uint16_t> anAntennaIDs) {
        std::vector<int32_t> states;
        for (const uint16_t id : anAntennaIDs) {
            states.push_back(server->AntennaList()->ItemByAntennaID(id)->Enabled());
        }
        return states;
    }
    // aGood samples of state OK and aBad that no base station located.
    void Receive(uint16_t anAntennaID, int aGood, int aBad) {
        // The first aGood samples are good and the rest bad, so Receive(1, 1, 9) gives 1 good
        // sample out of 10.
        for (int i = 0; i < aGood + aBad; ++i) {
            server->PositionDataRecevied(
                &control, Sample(anAntennaID, 0, 0, i < aGood ? ldsOK : ldsNotEnoughStations));
        }
    }
};

// Only antenna 2 changes from off to on, so "activate 2" is the only call logged; the paused
// antenna 3 stays at 2. Disabling all switches the paused one off as well.
TEST_F(TransponderAdministrationTest, EnableAllKeepsPausedAndDisableAllSwitchesEverythingOff) {
    Register(1, 1);
    Register(2, 0);
    Register(3, 2);
    server->TransponderEnableAll();
    EXPECT_EQ(States({1, 2, 3}), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_EQ(control.Calls, QStringList{QStringLiteral("activate 2")});

    server->TransponderDisableAll();
    EXPECT_EQ(States({1, 2, 3}), (std::vector<int32_t>{0, 0, 0}));

    server->TransponderEnable(3, 2);
    server->TransponderEnable(99, 1);  // not registered: nothing
    EXPECT_EQ(States({1, 2, 3}), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(99), nullptr);
}

// The threshold sits at 10 %: 1 of 10 good samples stays on, while 1 of 11 (about 9 %) is switched
// off. The paused antenna 3 is switched off too, and antenna 4 was already off.
TEST_F(TransponderAdministrationTest, DisableOffFieldActsBelowQualityTen) {
    Register(1, 1);
    Register(2, 1);
    Register(3, 2);
    Register(4, 0);
    Receive(1, 1, 9);   // 10 %
    Receive(2, 1, 10);  // 9 %
    Receive(3, 0, 5);   // 0 %, paused
    server->TransponderDisableOffField();
    EXPECT_EQ(States({1, 2, 3, 4}), (std::vector<int32_t>{1, 0, 0, 0}));
}

TEST_F(TransponderAdministrationTest, VestChangeMovesTheAthleteAndTellsLiveClients) {
    Register(1, 1, QStringLiteral("V1"), QStringLiteral("Anna"));
    Register(2, 0, QStringLiteral("V2"), QStringLiteral("spare"));
    Register(3, 0, QStringLiteral("V3"), QStringLiteral("Cleo"));
    // The client asks for live data before the changes so it is among the clients told of them.
    auto live = Connect();
    LiveData(*live, 1);

    server->ChangeAthletesVest(QStringLiteral("V1"), QStringLiteral("V2"));
    EXPECT_EQ(States({1, 2}), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(2)->AthleteName(), QStringLiteral("Anna"));

    // An unknown old vest: the new one goes on and keeps its athlete.
    server->ChangeAthletesVest(QStringLiteral("nope"), QStringLiteral("V3"));
    EXPECT_EQ(States({3}), std::vector<int32_t>{1});
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(3)->AthleteName(), QStringLiteral("Cleo"));
    // Both changes are forwarded, the one with an unknown old vest included.
    EXPECT_EQ(server->Recorder()->Forwarded().VestChanges, 2);

    ASSERT_TRUE(live->waitForMessages(msg::ChangeAthletesVest, 2));
    EXPECT_EQ(live->messagesOfType(msg::ChangeAthletesVest).front(), Encoded([](QBuffer& d) {
                  TqelProtocol::encodeChangeAthletesVest(d, QStringLiteral("V1"),
                                                         QStringLiteral("V2"));
              }));
}

// During a recording the dataset's transponders are matched by vest id, and the athlete's name
// moves to the transponder of the new vest.
TEST_F(TransponderAdministrationTest, VestChangeDuringARecordingMovesTheAthleteInTheDataset) {
    auto live = Connect();
    LiveData(*live, 1);
    server->StartRecording(0, false);
    // Recording becomes true only while events are processed, so the test waits up to 5000 ms for
    // it.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    TqelDataset* dataset = server->Recorder()->Dataset();
    TqelTransponderData* oldVest = dataset->AddTransponder(301, nullptr, 0);
    TqelTransponderData* newVest = dataset->AddTransponder(302, nullptr, 0);
    oldVest->setVestID(QStringLiteral("V1"));
    oldVest->setAthleteName(QStringLiteral("Anna"));
    newVest->setVestID(QStringLiteral("V2"));

    server->ChangeAthletesVest(QStringLiteral("V1"), QStringLiteral("V2"));
    EXPECT_EQ(newVest->AthleteName(), QStringLiteral("Anna"));
    ASSERT_TRUE(live->waitForMessages(msg::ChangeAthletesVest));
    EXPECT_EQ(live->messagesOfType(msg::ChangeAthletesVest).front(), Encoded([](QBuffer& d) {
                  TqelProtocol::encodeChangeAthletesVest(d, QStringLiteral("V1"),
                                                         QStringLiteral("V2"));
              }));
    // The recording is stopped so it does not outlive the test.
    server->StopRecording();
}

class MacAddressTest : public TransponderAdministrationTest {
protected:
    // The manager is published before the database is initialized in a file inside this test's
    // temporary folder.
    void SetUp() override {
        TransponderAdministrationTest::SetUp();
        manager.Publish();
        ASSERT_TRUE(manager.Database->Initialize(
            ConnectionStringFor(DatabaseRoad::SQLite, folder.file(QStringLiteral("qel.db")))));
    }
    void TearDown() override {
        ::DatabaseManager = nullptr;
        TransponderAdministrationTest::TearDown();
    }
    // The inventory as stored.
    std::unique_ptr<TqeldbAvailableTransponders> Inventory() {
        // A new inventory is read on each call, so assertions see what the database holds rather
        // than objects kept in memory.
        auto inventory = std::make_unique<TqeldbAvailableTransponders>(manager.Database.get());
        inventory->GetAll();
        return inventory;
    }
    void Report(uint16_t anAntennaID, const QString& aMacAddress) {
        Register(anAntennaID, 1)->setMacAddress(aMacAddress);
    }

    TempFolder folder;
    TestDatabaseManager manager;
};

// A MAC address from an antenna that has no inventory row creates one row, with the description,
// set id, role and flags expected below.
TEST_F(MacAddressTest, UnknownAntennaGetsANewInventoryRow) {
    Report(7, QStringLiteral("aa:07"));
    server->SaveTranspondersMacAddress();
    auto inventory = Inventory();
    ASSERT_EQ(inventory->Count(), 1);
    const TqelAvailableTransponder* row = inventory->GetAvailableTP(0);
    EXPECT_EQ(row->Description(), QStringLiteral("ZXY  7"));
    EXPECT_EQ(row->SetId(), 101);
    EXPECT_EQ(row->Antenna1ID(), 7);
    EXPECT_EQ(row->TPRole(), 0);
    EXPECT_FALSE(row->Combined());
    EXPECT_FALSE(row->ForceHosand());
    EXPECT_EQ(row->MACAddress(), QStringLiteral("aa:07"));

    // Stored once: the next report finds the row.
    server->SaveTranspondersMacAddress();
    EXPECT_EQ(Inventory()->Count(), 1);
}

// A row that already exists changes only when the active preparation lists it by its ATPid. The
// inventory and the prepared transponder then both take the new address, and no row is added.
TEST_F(MacAddressTest, KnownRowChangesOnlyThroughTheActivePreparation) {
    auto stored = Inventory();
    TqelAvailableTransponder* vest = stored->AddAvailableTP();
    vest->setDescription(QStringLiteral("Vest 8"));
    vest->setAntenna1ID(8);
    vest->setMACAddress(QStringLiteral("old"));
    stored->Save(vest);
    Report(8, QStringLiteral("new"));

    server->SaveTranspondersMacAddress();  // no active preparation
    EXPECT_EQ(Inventory()->GetAvailableTP(0)->MACAddress(), QStringLiteral("old"));

    // A preparation with no owner whose single transponder points at the stored row and still
    // carries the old address.
    TqelPrepareRecording preparation(nullptr);
    TqelPrepareTransponder* prepared = preparation.AddTranponder(-1);
    prepared->setATPid(vest->ATPid());
    prepared->setAntennaID(8);
    prepared->setMacAddress(QStringLiteral("old"));
    server->SetPreparation(&control, &preparation);
    // The reported address is set again after the preparation is installed, so the save compares
    // "new" against the prepared "old".
    server->AntennaList()->ItemByAntennaID(8)->setMacAddress(QStringLiteral("new"));
    server->SaveTranspondersMacAddress();
    EXPECT_EQ(Inventory()->GetAvailableTP(0)->MACAddress(), QStringLiteral("new"));
    EXPECT_EQ(prepared->MacAddress(), QStringLiteral("new"));
    EXPECT_EQ(Inventory()->Count(), 1);
}

}  // namespace
}  // namespace qel::test
