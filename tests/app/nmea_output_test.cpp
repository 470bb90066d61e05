/*
 * Tests that activating a preparation starts NMEA output threads for transponders with an address,
 * and that positions from the fake LPM server reach fake GPS receivers as well-formed GGA/VTG
 * pairs. SetUp writes a field definition, adds preparation 9 with three transponder rows and
 * reloads the preparations. Each test then activates through ActivateNmea, feeds UDP position
 * records through SendPosition, and checks the receivers, the log lines and the form's NMEA thread
 * list. Activation replaces that list, and deactivation or a preparation without a field
 * definition empties it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "fakes/fake_nmea_receiver.h"
#include "foundation/settings/client_config.h"
#include "lpm_root_fixture.h"
#include "measurement/drivers/lpm_system.h"
#include "model/field/field.h"
#include "outbound/streams/nmea_outputs.h"
#include "outbound/streams/nmea_thread.h"

namespace {

using qel::test::FakeNmeaReceiver;
using qel::test::NmeaReading;

// Preparation 9 of pitch "North" with a field definition that places the pitch, the transponders
// of antennas 7 and 8 sent to two GPS devices, and antenna 9 with a port but no address.
class NmeaOutputTest : public qel::test::PitchActivationTest {
protected:
    void SetUp() override {
        PitchActivationTest::SetUp();
        TqelField field;
        // The zero point and point 1 coincide, and point 2 differs only by 0.001° of longitude;
        // the log check below expects a FieldAngle of 0.00 from this layout.
        field.GPSZeroPoint().setLatitude(50);
        field.GPSZeroPoint().setLongitude(6);
        field.GPSPoint1().setLatitude(50);
        field.GPSPoint1().setLongitude(6);
        field.GPSPoint2().setLatitude(50);
        field.GPSPoint2().setLongitude(6.001);
        // Saved under the configured field folder, so the preparation's field name "nmea.qfd"
        // finds it.
        field.SaveToFile(ClientConfig()->FieldDir() + QStringLiteral("nmea.qfd"));
        AddPreparation(9, North().FieldID(), QString(), QStringLiteral("nmea.qfd"));
        // Transponder 1 sends to device7's loopback port; the log check below expects it as
        // antenna 7.
        Exec(QStringLiteral("update AVAILABLE_TRANSPONDERS set ATP_NMEA_IP = '127.0.0.1', "
                            "ATP_NMEA_PORT = %1 where ATP_ID = 1")
                 .arg(device7.port()));
        // Transponder 2 (antenna 8) sends to device8, while transponder 3 (antenna 9) gets a port
        // but an empty IP, so no thread may start for it.
        Exec(QStringLiteral("insert into AVAILABLE_TRANSPONDERS (ATP_ID, ATP_DESCRIPTION, "
                            "ATP_ANTENNA1_ID, ATP_ANTENNA2_ID, ATP_ANTENNA3_ID, ATP_ANTENNA4_ID, "
                            "ATP_COMBINED, ATP_NMEA_IP, ATP_NMEA_PORT) values (2, 'Blue', 8, 0, "
                            "0, 0, 0, '127.0.0.1', %1), (3, 'Green', 9, 0, 0, 0, 0, '', %1)")
                 .arg(device8.port()));
        // All three transponders join preparation 9, so InitializeNMEATransponders counts 3 even
        // though only two get threads.
        for (int i = 1; i <= 3; ++i)
            Exec(QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, TP_ID, "
                                "PLR_ID, PRC_ATHLETE_NAME, PRC_ENABLED) values (9, %1, %1, 0, "
                                "'Athlete %1', 1)")
                     .arg(i));
        form->LoadPreparations(North().FieldID());
    }

    void ActivateNmea() {
        ASSERT_EQ(Activate(North().FieldID(), 9), "");
        // The status reaches imsActivated asynchronously, so the helper polls instead of checking
        // once.
        ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    }

    // A position of antenna anAntennaID at X aX mm from the fake LPM server.
    void SendPosition(uint16_t anAntennaID, int32_t aX) {
        // Only two fields of the template record are rewritten: the antenna ID at byte offset 4
        // and X (mm) at offset 12, both little-endian.
        QByteArray record = qel::test::LpmPositionRecord();
        auto* bytes = reinterpret_cast<uchar*>(record.data());
        qToLittleEndian<uint16_t>(anAntennaID, bytes + 4);
        qToLittleEndian<int32_t>(aX, bytes + 12);
        auto* lpm =
            dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
        ASSERT_NE(lpm, nullptr);
        ASSERT_TRUE(fake.sendUdp(record, lpm->DataPort()));
    }

    // A GPGGA and the GPVTG after it, both well-formed.
    static bool HasPair(const std::vector<NmeaReading>& aRead) {
        // Only adjacent readings count, so a GGA followed by anything but a well-formed VTG is no
        // pair; `i + 1 < size` also handles an empty vector without underflow.
        for (size_t i = 0; i + 1 < aRead.size(); ++i) {
            if (aRead[i].error.isEmpty() && aRead[i + 1].error.isEmpty() &&
                aRead[i].type == "GPGGA" && aRead[i + 1].type == "GPVTG")
                return true;
        }
        return false;
    }

    int ThreadCount() const { return form->NMEAThreads()->Count(); }

    FakeNmeaReceiver device7;
    FakeNmeaReceiver device8;
};

TEST_F(NmeaOutputTest, AnActivationStartsOneThreadPerAddressAndPositionsReachTheDevices) {
    ActivateNmea();
    EXPECT_EQ(LogLines(QStringLiteral("InitializeNMEATransponders: ")),
              QStringList{"InitializeNMEATransponders: 3"});
    // In the preparation's order of transponders.
    QStringList started = LogLines(QStringLiteral("NMEA: "));
    // Sorted because the two threads may log in either order.
    started.sort();
    EXPECT_EQ(
        started,
        QStringList({QStringLiteral("NMEA: Antenna=7 IP=127.0.0.1 Port=%1").arg(device7.port()),
                     QStringLiteral("NMEA: Antenna=8 IP=127.0.0.1 Port=%1").arg(device8.port())}));
    EXPECT_EQ(LogLines(QStringLiteral("TqelNMEAThread.InitCalculations: ")),
              QStringList({"TqelNMEAThread.InitCalculations: FieldAngle=0.00",
                           "TqelNMEAThread.InitCalculations: FieldAngle=0.00"})
                  .replaceInStrings(QStringLiteral("."), QString(qel::SystemDecimalSeparator())));
    ASSERT_EQ(ThreadCount(), 2);
    // 7 + 8 = 15 shows both antennas have a thread, whatever their order in the list.
    EXPECT_EQ(form->NMEAThreads()->Item(0)->AntennaID() + form->NMEAThreads()->Item(1)->AntennaID(),
              15);

    // X values of 1000 and 5000 mm give the two devices different fixes, which the log check below
    // tells apart.
    SendPosition(7, 1000);
    SendPosition(8, 5000);
    EXPECT_TRUE(device7.waitFor(HasPair));
    EXPECT_TRUE(device8.waitFor(HasPair));
    // One "First Data" line per transponder, so exactly two once both threads have written.
    ASSERT_TRUE(WaitFor([&] {
        return LogLines(QStringLiteral("TqelNMEAThread.Execute: First Data written for TP "))
                   .size() == 2;
    }));
    EXPECT_EQ(LogLines(QStringLiteral("TqelNMEAThread.Execute: Error")), QStringList());

    // The root goes with its threads running; the shared log then holds both devices' fixes.
    const auto fixOf = [](const FakeNmeaReceiver& aDevice) {
        for (const NmeaReading& r : aDevice.readings()) {
            if (r.type == "GPGGA")
                return r.raw.mid(18, 33);  // from the latitude to the hemisphere of longitude
        }
        return QByteArray();
    };
    const QByteArray fix7 = fixOf(device7);
    const QByteArray fix8 = fixOf(device8);
    EXPECT_NE(fix7, fix8);
    // Destroying the root while its threads run must still leave each device's GGA fix and a GPVTG
    // sentence in NMEA.log.
    form.reset();
    QFile log(exeFolder.file(QStringLiteral("NMEA.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains(fix7)) << fix7.toStdString();
    EXPECT_TRUE(text.contains(fix8)) << fix8.toStdString();
    EXPECT_TRUE(text.contains("$GPVTG,"));
}

TEST_F(NmeaOutputTest, EachActivationReplacesTheThreadsAndDeactivationEndsThem) {
    ActivateNmea();
    ASSERT_EQ(ThreadCount(), 2);
    QPointer<TqelNMEAThread> first = form->NMEAThreads()->Item(0);
    EXPECT_TRUE(form->DeactivateMeasurement());
    EXPECT_EQ(ThreadCount(), 0);
    EXPECT_TRUE(first.isNull());

    // The operator's activation, then one on top of it.
    form->btnActivateFieldClick();
    ASSERT_TRUE(form->ManualActivated());
    ASSERT_EQ(ThreadCount(), 2);
    first = form->NMEAThreads()->Item(0);
    ActivateNmea();
    EXPECT_EQ(ThreadCount(), 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(LogLines(QStringLiteral("NMEA: Antenna=7 ")).size(), 3);

    SendPosition(7, 1000);
    ASSERT_TRUE(device7.waitFor(HasPair));

    EXPECT_TRUE(form->DeactivateMeasurement());
    EXPECT_EQ(form->MeasurementStatus(), imsActivated) << "the operator's flag keeps the status";
    EXPECT_EQ(ThreadCount(), 0);
}

TEST_F(NmeaOutputTest, WithoutAFieldDefinitionNoThreadStartsAndEarlierOnesEnd) {
    ActivateNmea();
    ASSERT_EQ(ThreadCount(), 2);
    Exec(QStringLiteral("update PREPARE_RECORDING set PRC_FIELDNAME = '' where PRC_ID = 9"));
    form->LoadPreparations(North().FieldID());
    ActivateNmea();
    EXPECT_EQ(form->FieldDef(), nullptr);
    EXPECT_EQ(ThreadCount(), 0);
    EXPECT_EQ(LogLines(QStringLiteral("InitializeNMEATransponders: ")).size(), 1);
}

}  // namespace
