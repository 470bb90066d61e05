/*
 * Runs one STSP pitch from end to end. The control builds the driver with its own default factory
 * and starts it against a FakeStspServer on localhost. The test then checks that one position
 * message reaches the owner with its antenna id and coordinates. The executable folder and the LPM
 * save path point at a temporary folder. The control is cleared and destroyed in an inner scope
 * before the folder override is reset.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "fakes/fake_measurement_system.h"
#include "fakes/fake_stsp_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/system/relative_paths.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/stsp_system.h"
#include "platform/queued_call.h"
#include "support/scoped_lpm_save_path.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeControlOwner;
using qel::test::FakeStspServer;
using qel::test::kPatienceMs;

// A position one minute after today's midnight.
QByteArray StspControlMessage(uint16_t anAntenna) {
    // Using today's date keeps the message's timestamp current for the driver; the payload after
    // the antenna id is what the test expects to arrive as X = 1000 mm.
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    return FakeStspServer::Position(today + " 00:01:00.000+00:00",
                                    QByteArray::number(anAntenna) + "|1|2|0.5");
}

// An STSP pitch whose driver comes from the control's own factory.
TEST(MeasurementControlStspTest, AnStspPitchRunsAndDeliversPositions) {
    qel::test::TempFolder exeFolder;
    qel::SetExecutableFolderForTests(exeFolder.path());
    const qel::test::ScopedLPMSavePath logs(exeFolder.path());
    FakeStspServer fake;
    TqelFieldSettings pitch;
    pitch.setFieldID(4);
    pitch.setFieldName(QStringLiteral("Track"));
    pitch.setSystemType(mstSTSP);
    pitch.setSTSPServerIPAddress(QStringLiteral("127.0.0.1"));
    pitch.setSTSPDataPort(fake.port());
    FakeControlOwner owner;
    {
        // Built without a factory argument, the control uses its real one, which picks
        // TqelSTSPSystem for mstSTSP, as the dynamic_cast checks.
        TqelMeasurementControl control;
        control.setCallback(&owner);
        control.MeasurementSystemAdd(&pitch);
        ASSERT_EQ(control.Count(), 1);
        ASSERT_NE(dynamic_cast<TqelSTSPSystem*>(control.GetMeasurementSystem(0)), nullptr);

        control.Startup();
        // The start-up state is the lowest over all drivers, so with one pitch this waits for the
        // STSP driver alone.
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return control.GetStartUpSequence() == startRunning; }));
        // Messages sent before the driver has connected would reach no one, so the test waits for
        // the connection first.
        ASSERT_TRUE(fake.waitForConnection());
        fake.sendMessages({StspControlMessage(7)});
        ASSERT_TRUE(
            qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Positions.size() == 1; }));
        EXPECT_EQ(owner.Positions[0].AntennaID, 7);
        EXPECT_EQ(owner.Positions[0].XinMM, 1000);
        EXPECT_TRUE(owner.Positions[0].Valid);
        // Clear releases the driver while the fake server, the pitch settings and the folder
        // override it uses still exist.
        control.Clear();
    }
    qel::SetExecutableFolderForTests(QString());
}

}  // namespace
