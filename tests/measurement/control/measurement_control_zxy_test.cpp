/*
 * Drives a ZXY pitch end to end through the measurement control against a fake ZXY server on
 * loopback. The control builds the driver from the pitch settings. The test points that driver's
 * raw port at the fake, starts up, pushes text lines down the data stream and checks that each
 * position reaches the owner's callback. It then aborts the data connection and checks that the
 * driver connects again and that positions flow once more. For the test's span, the executable
 * folder and log save path point at a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "fakes/fake_measurement_system.h"
#include "fakes/fake_zxy_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/system/relative_paths.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/zxy_system.h"
#include "platform/queued_call.h"
#include "support/scoped_lpm_save_path.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeControlOwner;
using qel::test::FakeZxyServer;
using qel::test::kPatienceMs;

// Builds one data line for the given antenna; only the antenna and the time field vary, and the
// other fields are fixed.
QByteArray ZxyControlLine(uint16_t anAntenna) {
    // The time field is local midnight of the current day plus one minute, in epoch seconds: a
    // midnight of 1700000000 gives 1700000060.
    const int64_t midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    return "R 6 1 " + QByteArray::number(midnight + 60) + ' ' + QByteArray::number(anAntenna) +
           " 1 2 0.5\n";
}

// A ZXY pitch whose driver comes from the control's own factory.
TEST(MeasurementControlZxyTest, AZxyPitchRunsDeliversPositionsAndReconnectsItsDataStream) {
    qel::test::TempFolder exeFolder;
    qel::SetExecutableFolderForTests(exeFolder.path());
    const qel::test::ScopedLPMSavePath logs(exeFolder.path());
    FakeZxyServer fake;
    TqelFieldSettings pitch;
    pitch.setFieldID(3);
    pitch.setFieldName(QStringLiteral("Dome"));
    pitch.setSystemType(mstZXY);
    pitch.setZXYServerIPAddress(QStringLiteral("127.0.0.1"));
    pitch.setZXYDataPort(fake.dataPort());
    pitch.setZXYControlPort(fake.daemonPort());
    pitch.setZXYUsername(QStringLiteral("user"));
    pitch.setZXYPassword(QStringLiteral("secret"));
    FakeControlOwner owner;
    {
        // The inner scope destroys the control before the fake server, owner and pitch settings it
        // refers to.
        TqelMeasurementControl control;
        control.setCallback(&owner);
        control.MeasurementSystemAdd(&pitch);
        ASSERT_EQ(control.Count(), 1);
        auto* zxy = dynamic_cast<TqelZXYSystem*>(control.GetMeasurementSystem(0));
        ASSERT_NE(zxy, nullptr);
        // Set on the driver itself after the control created it and before Startup, so that the
        // driver's raw connection goes to the fake's port, which is only known at run time.
        zxy->setRAWPort(QString::number(fake.rawPort()));

        control.Startup();
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return control.GetStartUpSequence() == startRunning; }));
        // Positions are sent only once the fake has its connections, so that the first line is not
        // lost.
        ASSERT_TRUE(fake.waitForStreams());
        fake.sendData(ZxyControlLine(7));
        ASSERT_TRUE(
            qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Positions.size() == 1; }));
        EXPECT_EQ(owner.Positions[0].AntennaID, 7);
        EXPECT_TRUE(owner.Positions[0].Valid);

        // Dropping the data connection from the server's side must make the driver reconnect by
        // itself.
        fake.data().abort();
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
            // A second accepted connection proves that a new socket was opened, not that the old
            // one only looks alive.
            return fake.data().acceptedCount() == 2 && fake.data().isConnected();
        }));
        fake.sendData(ZxyControlLine(8));
        ASSERT_TRUE(
            qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Positions.size() == 2; }));
        EXPECT_EQ(owner.Positions[1].AntennaID, 8);
        control.Clear();
    }
    // Resets the folder so that later tests do not see the temporary folder, which is deleted when
    // exeFolder goes.
    qel::SetExecutableFolderForTests(QString());
}

}  // namespace
