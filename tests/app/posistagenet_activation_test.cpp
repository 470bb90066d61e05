#include <gtest/gtest.h>

#include <array>

#include "fakes/fake_lpm_server.h"
#include "fakes/fake_psn_receiver.h"
#include "foundation/settings/server_config.h"
#include "lpm_root_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/lpm_system.h"

namespace {

using qel::test::FakePsnReceiver;
using qel::test::LpmPositionRecord;
using qel::test::PitchActivationTest;

// Pitch "North" with PosiStageNet to the fake receiver, and preparation 4 with a second
// transponder, vest "Blue" on antenna 8, whose athlete has no name.
class PosiStageNetActivationTest : public PitchActivationTest {
protected:
    void SetUp() override {
        PitchActivationTest::SetUp();
        // Vest "Blue" sits on antenna 8 only, with the other three antenna slots 0; because the
        // prepared athlete name below is empty, the tracker is expected to carry the vest
        // description instead.
        Exec(QStringLiteral(
            "insert into AVAILABLE_TRANSPONDERS (ATP_ID, ATP_DESCRIPTION, ATP_ANTENNA1_ID, "
            "ATP_ANTENNA2_ID, ATP_ANTENNA3_ID, ATP_ANTENNA4_ID, ATP_COMBINED) values (2, 'Blue', "
            "8, 0, 0, 0, 0)"));
        Exec(
            QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, TP_ID, PLR_ID, "
                           "PRC_ATHLETE_NAME, PRC_ENABLED) values (4, 2, 2, 0, '', 1)"));
        // The destination is a server-wide setting, so TearDown has to put it back or later tests
        // would keep sending to loopback.
        ServerConfig()->setPosiStageNetUDPDestination(QStringLiteral("127.0.0.1"));
        North().setPosiStageNetEnabled(true);
        // The port comes from the fake receiver so the thread's packets reach it.
        form->setPosiStageNetPort(receiver.port());
    }
    void TearDown() override {
        PitchActivationTest::TearDown();
        ServerConfig()->setPosiStageNetUDPDestination(QStringLiteral("236.10.10.10"));
    }

    // Counts logged lines for the thread's class name followed by aText, e.g. "Execute: Finished"
    // once per ended output.
    int PsnLines(const char* aText) {
        return static_cast<int>(
            LogLines(QStringLiteral("TqelPosiStageNetThread.") + QString::fromLatin1(aText))
                .size());
    }

    FakePsnReceiver receiver;
};

TEST_F(PosiStageNetActivationTest, TheActivatedPitchPublishesItsTranspondersPositions) {
    // An empty string from Activate means the activation of preparation 4 succeeded.
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    TqelPosiStageNetThread* psn = form->PosiStageNet();
    ASSERT_NE(psn, nullptr);
    EXPECT_EQ(psn->IPAddress(), "127.0.0.1");
    // One tracker per transponder, in the antenna list's order.
    ASSERT_EQ(psn->TrackerCount(), 2);
    const QStringList names = {psn->Tracker(0).Name, psn->Tracker(1).Name};
    // The test does not fix the antenna list's order, so the index of antenna 7 ("Anna") is taken
    // from the first list item; the other tracker, "Blue", is then at 1 - anna.
    const size_t anna = form->Server()->AntennaList()->GetItems(0)->AntennaID() == 7 ? 0 : 1;
    EXPECT_EQ(psn->Tracker(static_cast<int32_t>(anna)).AntennaID, 7);
    EXPECT_EQ(names[static_cast<qsizetype>(anna)], "Anna");
    EXPECT_EQ(names[static_cast<qsizetype>(1 - anna)], "Blue");

    // Position data is only processed once the measurement reports itself activated.
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    auto* lpm = dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
    ASSERT_NE(lpm, nullptr);
    // The fake LPM server sends one position record to the LPM system's data port.
    ASSERT_TRUE(fake.sendUdp(LpmPositionRecord(), lpm->DataPort()));
    // Waits until that record has reached the antenna list as antenna 7's last known position.
    ASSERT_TRUE(WaitFor([&] { return form->Server()->AntennaList()->LastKnownPos(7).XinMM != 0; }));
    const RqelPositionRec known = form->Server()->AntennaList()->LastKnownPos(7);
    // Published positions are expected in metres, so each millimetre value is divided by 1000,
    // e.g. 1500 mm gives 1.5.
    const std::array<float, 3> expected = {static_cast<float>(known.XinMM / 1000.0),
                                           static_cast<float>(known.YinMM / 1000.0),
                                           static_cast<float>(known.ZinMM / 1000.0)};
    // Polls until the newest data packet holds both trackers and antenna 7's tracker shows the
    // expected position.
    EXPECT_TRUE(receiver.waitFor([&] {
        return !receiver.data().empty() && receiver.data().back().trackers.size() == 2 &&
               receiver.data().back().trackers[anna].pos == expected;
    }));
    // The first info packet about a second after the start.
    ASSERT_TRUE(receiver.waitFor([&] { return !receiver.infos().empty(); }));
    // The info packet must list the same names in the same order as the thread's trackers.
    const auto& sent = receiver.infos().back().trackers;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, names[0]);
    EXPECT_EQ(sent[1].name, names[1]);
    EXPECT_TRUE(receiver.errors().isEmpty());
    // Logged after the first info packet went out.
    EXPECT_TRUE(WaitFor([&] { return PsnLines("Execute: 2 Trackers") == 1; }));
}

TEST_F(PosiStageNetActivationTest, TheNextActivationAndTheDeactivationEndTheOutput) {
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_NE(form->PosiStageNet(), nullptr);
    ASSERT_TRUE(receiver.waitFor([&] { return !receiver.data().empty(); }));
    // While the first output runs, no thread has finished yet.
    EXPECT_EQ(PsnLines("Execute: Finished"), 0);

    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_NE(form->PosiStageNet(), nullptr);
    // Each activation creates a new thread, so two Create lines appear, and the second activation
    // ended the first output.
    EXPECT_EQ(PsnLines("Create: UDP Destination: 127.0.0.1:"), 2);
    EXPECT_EQ(PsnLines("Execute: Finished"), 1);

    EXPECT_TRUE(form->DeactivateMeasurement());
    EXPECT_EQ(form->PosiStageNet(), nullptr);
    // Deactivation clears the thread and ends the second output.
    EXPECT_EQ(PsnLines("Execute: Finished"), 2);

    // A pitch without PosiStageNet starts none.
    North().setPosiStageNetEnabled(false);
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_EQ(form->PosiStageNet(), nullptr);
    // The Create count stays at 2, so no thread was made for the disabled pitch.
    EXPECT_EQ(PsnLines("Create: "), 2);
}

}  // namespace
