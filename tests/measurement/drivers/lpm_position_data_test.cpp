/*
 * Tests the LPM measurement driver (TqelLPMSystem) and its raw data file logger by sending
 * hand-built records as UDP datagrams and checking what comes back. Rec holds one record's fields
 * and Bytes lays them out little-endian at fixed offsets. The LpmPositionDataTest fixture sends
 * each datagram through FakeLpmServer to the driver's data port, and Receiver collects the
 * positions, logs and errors the driver reports through its callback interface. The tests cover
 * field decoding, records cut across datagrams, the driver's counters, callbacks that throw or
 * re-enter the event loop, times across midnight, base-station signal levels, receive buffer
 * sizing and flood handling. LpmFileLoggerTest checks the raw file's name, header and contents on
 * its own, with a fixed clock.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "fakes/fake_lpm_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "measurement/drivers/lpm_file_logger.h"
#include "measurement/drivers/lpm_system.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeLpmServer;

using qel::test::kPatienceMs;
// Two loopback sender addresses. Tests that set the field's server IP to kLpmServer use them to
// tell the LPM server's datagrams from anyone else's, for example for the raw file and the
// base-station levels.
const QHostAddress kOtherSender(QStringLiteral("127.0.0.1"));
const QHostAddress kLpmServer(QStringLiteral("127.0.0.2"));

// One LPM record, written field by field at the offsets of the record table.
struct Rec {
    // Counted in tenths of a millisecond, so the default 50 is 5 ms. Tests step by 100 (10 ms) for
    // back-to-back samples that miss nothing.
    uint32_t Stamp = 50;  // 0.1 ms
    uint16_t Antenna = 7;
    // Two bits that Bytes shifts into bits 14-15 of the antenna word. The tests use 1 for a record
    // without reference and 2 for ldsNoTransponder.
    uint8_t State = 0;
    uint16_t Quality = 0;
    // Telemetry check byte at offset 8. CheckByte computes the value that matches Data and Type.
    uint8_t Check = 0;
    uint16_t Data = 0;
    // Telemetry type byte at offset 11. The tests build it as a kind shifted left by two, with the
    // lowest bit as an extra flag, e.g. 25 << 2 | 1 for the battery.
    uint8_t Type = 0;
    int32_t X = 1000;
    int32_t Y = 2000;
    int32_t Z = 300;
    int16_t VX = 0;
    int16_t VY = 0;
    int16_t VZ = 0;
};

// Builds one record of aSize bytes. The default 56 is the middle data format, 24 is the short
// format and 304 the long one. Every field goes at its offset in little-endian order. With antenna
// 3 and state 2 the word at offset 4 is 3 | 2 << 14 = 0x8003.
QByteArray Bytes(const Rec& r, int aSize = 56) {
    // Filling with 0x5A makes sure the decoding can't pass by reading zeros where a real field was
    // expected.
    QByteArray b(aSize, '\x5A');  // bytes nobody reads are not 0
    auto* p = reinterpret_cast<uchar*>(b.data());
    qToLittleEndian<uint32_t>(r.Stamp, p + 0);
    // The antenna has to fit in 14 bits, because the state sits above it. The sentinel's 0x3FFF is
    // the largest antenna that leaves the state bits untouched.
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(r.Antenna | (r.State << 14)), p + 4);
    qToLittleEndian<uint16_t>(r.Quality, p + 6);
    p[8] = r.Check;
    qToLittleEndian<uint16_t>(r.Data, p + 9);
    p[11] = r.Type;
    qToLittleEndian<int32_t>(r.X, p + 12);
    qToLittleEndian<int32_t>(r.Y, p + 16);
    qToLittleEndian<int32_t>(r.Z, p + 20);
    // The 24-byte short record ends before the velocity fields. Writing offsets 24-29 into it
    // would run past the array.
    if (aSize >= 30) {
        qToLittleEndian<int16_t>(r.VX, p + 24);
        qToLittleEndian<int16_t>(r.VY, p + 26);
        qToLittleEndian<int16_t>(r.VZ, p + 28);
    }
    return b;
}

// Default record with a chosen time stamp and antenna. It is used wherever only the order or the
// time gaps of records matter.
Rec At(uint32_t aStamp, uint16_t anAntenna = 7) {
    Rec r;
    r.Stamp = aStamp;
    r.Antenna = anAntenna;
    return r;
}

// Callback that keeps every position, log text and error text the driver hands on. OnPosition runs
// before the throw, so a test can re-enter the event loop or release the driver in the middle of a
// pass. When the antenna matches ThrowFor, EInvalidOp is thrown after the position has already
// been recorded.
class Receiver : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override { Logs << aText; }
    void status(TqelMeasurementSystem*, int32_t, const QString&) override {}
    void error(TqelMeasurementSystem*, int32_t, const QString& aText) override { Errors << aText; }
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence) override {}
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec& aPosition) override {
        Positions.push_back(aPosition);
        if (OnPosition) {
            OnPosition(aPosition);
        }
        if (aPosition.AntennaID == ThrowFor) {
            throw EInvalidOp(QStringLiteral("no room"));
        }
    }
    void event(TqelMeasurementSystem*, uint8_t, int32_t) override {}
    TqelAntennaList* getAntennaList() override { return nullptr; }

    std::vector<RqelPositionRec> Positions;
    QStringList Logs;
    QStringList Errors;
    // The default 0xFFFF matches none of the antennas the tests send, since those all fit in 14
    // bits.
    uint16_t ThrowFor = 0xFFFF;
    // Runs for every position inside the driver's own pass, so anything it does happens while the
    // driver is still reading.
    std::function<void(const RqelPositionRec&)> OnPosition;
};

// Fixture for the driver of a field named Pitch. The driver is created in the constructor, but its
// port is opened only in Open, so each test can change the field and config first.
class LpmPositionDataTest : public ::testing::Test {
protected:
    // The executable folder is set before the driver exists. UDP listen port 0 lets the system
    // choose the data port, which Open then reads back. The transponder height of 1800 mm is the Z
    // used when 3D transponders are off.
    LpmPositionDataTest() {
        qel::SetExecutableFolderForTests(exeFolder.path());
        field.setFieldName(QStringLiteral("Pitch"));
        field.setSystemType(mstLPM);
        field.setLPMPort(qel::test::FreeLocalPort());
        field.setUDPListenPort(0);
        config.setTransponderHeightinMM(1800);
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
    }
    // The driver is destroyed first, while the test's executable folder is still set; only then is
    // the folder cleared.
    ~LpmPositionDataTest() override {
        driver.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // The protocol has to be on the field before SetField and Initialize, which open the data
    // port. A DataPort of 0 means the bind failed. The ASSERT only returns from Open, so callers
    // go on even after a fatal failure.
    void Open(TlpmDataProtocol aProtocol = dtpMiddleDataFormat) {
        field.setLPMDataProtocol(aProtocol);
        driver->SetField(&field);
        driver->Initialize();
        port = driver->DataPort();
        ASSERT_NE(port, 0);
    }

    // Sends from kOtherSender unless told otherwise. It goes to the port Open last read, so a test
    // that re-initializes the driver must refresh port.
    void Send(const QByteArray& aDatagram, const QHostAddress& aFrom = kOtherSender) {
        ASSERT_TRUE(fake.sendUdp(aDatagram, port, aFrom));
    }

    // Runs the event loop until at least aCount positions are there, or returns false after
    // kPatienceMs. Extra positions don't fail it, so callers that need an exact count check the
    // size afterwards.
    bool WaitForPositions(size_t aCount) {
        return qel::ProcessMessagesFor(kPatienceMs,
                                       [&] { return owner.Positions.size() >= aCount; });
    }

    // Only valid while at least one position has arrived.
    const RqelPositionRec& Last() const { return owner.Positions.back(); }

    qel::test::TempFolder exeFolder;
    TqelServerConfig config;
    TqelFieldSettings field;
    FakeLpmServer fake;
    Receiver owner;
    // Declared after field and owner, so it is destroyed before the settings and the callback it
    // was given pointers to.
    std::unique_ptr<TqelLPMSystem> driver;
    quint16 port = 0;
};

// One 56-byte record written out in hex: time 123456.7 ms (1234567 tenths), antenna 0x0123 with
// state 0, quality 0x02C5 (11 base stations), heart-rate telemetry 512, X -1000, Y 2000, Z 300, VX
// 300, VY -400, VZ 0, then 26 bytes nobody reads.
TEST_F(LpmPositionDataTest, HandWrittenRecordDecodesEveryField) {
    // With 3D on, Z comes from the record (300) rather than from the 1800 mm transponder height.
    config.setLPMTransponder3D(true);
    Open();
    const QByteArray record = QByteArray::fromHex(
                                  "87d61200"
                                  "2301"
                                  "c502"
                                  "00"
                                  "0002"
                                  "3c"
                                  "18fcffff"
                                  "d0070000"
                                  "2c010000"
                                  "2c01"
                                  "70fe"
                                  "0000") +
                              QByteArray(26, '\xEE');
    // 30 bytes of fields plus 26 bytes of filler make one middle-format record.
    ASSERT_EQ(record.size(), 56);
    Send(record);
    ASSERT_TRUE(WaitForPositions(1));
    const RqelPositionRec& p = Last();
    // 1234567 tenths is 123456.7 ms. The driver reports it cut to 123456.
    EXPECT_EQ(driver->FirstMeasurementTimestampMS(), 123456);
    EXPECT_EQ(driver->MissedPackets(), 1);  // the first sample after a start jumps from 0
    EXPECT_EQ(p.AntennaID, 0x123);
    EXPECT_EQ(p.XinMM, -1000);
    EXPECT_EQ(p.YinMM, 2000);
    EXPECT_EQ(p.ZinMM, 300);
    EXPECT_EQ(p.VXinMMS, 300);
    EXPECT_EQ(p.VYinMMS, -400);
    EXPECT_EQ(p.VZinMMS, 0);
    // 500 is the length of the velocity vector (300, -400, 0), a 3-4-5 triangle.
    EXPECT_EQ(p.SpeedInMMS, 500);
    EXPECT_EQ(p.Quality, 0x02C5);
    EXPECT_EQ(p.NumberBS, 11);
    EXPECT_TRUE(p.Valid);
    EXPECT_EQ(p.DataState, ldsOK);
    // The type byte 0x3C (15 << 2, the heart-rate kind) sits in the top byte, with the data 0x0200
    // (512) below it.
    EXPECT_EQ(p.Telemetry.Value(), 0x3C020000u);
    EXPECT_EQ(p.Heartbeat, 120);
    // 0xFFFF and 0 are the battery values left when a record carries no battery telemetry. The bad
    // check byte case expects the same values.
    EXPECT_EQ(p.BatteryState, 0xFFFF);
    EXPECT_EQ(p.BatteryPerc, 0);
    EXPECT_EQ(p.DistanceInMM, 0);
    EXPECT_EQ(p.AccelInMMss, 0);
    EXPECT_EQ(p.Accel.TimestampWord(), 0u);
}

// One row of the table: the protocol and 3D flag to open with, the datagrams sent in order from
// kOtherSender, the exact number of positions expected, and a check of the receiver and the
// driver's counters.
struct EdgeCase {
    const char* Name;
    TlpmDataProtocol Protocol;
    bool Transponder3D;
    std::vector<QByteArray> Datagrams;
    size_t Positions;
    std::function<void(const Receiver&, TqelLPMSystem&)> Check;
};

// Joins records so that several of them travel in one datagram.
QByteArray Cat(std::initializer_list<QByteArray> aParts) {
    QByteArray all;
    for (const QByteArray& part : aParts) {
        all += part;
    }
    return all;
}

Rec WithTelemetry(uint8_t aType, uint16_t aData, uint8_t aCheck = 0) {
    Rec r;
    r.Type = aType;
    r.Data = aData;
    r.Check = aCheck;
    return r;
}

// Computes the check byte the driver accepts, using the same qel::TelemetryCheckValue on the
// record's data and type.
uint8_t CheckByte(const Rec& r) {
    RqelTelemetry t;
    t.setData(r.Data);
    t.setType_(r.Type);
    return qel::TelemetryCheckValue(t);
}

std::vector<EdgeCase> EdgeCases() {
    Rec battery = WithTelemetry(25 << 2 | 1, 4000);
    Rec goodBattery = battery;
    goodBattery.Check = CheckByte(battery);
    Rec badBattery = battery;
    // XOR with 0x01 flips the lowest bit, so this check byte can never match the good one.
    badBattery.Check = CheckByte(battery) ^ 0x01;
    // The expected axes 3, 5 and -2 match the data's high byte 0x03, its low byte 0x05 and the
    // check byte 0xFE read as a signed byte. 12345678 tenths is 1234567.8 ms, reported as 1234567.
    Rec accel = WithTelemetry(31 << 2, 0x0305, 0xFE);
    accel.Stamp = 12345678;
    // The same sample with the type's lowest bit set, which the table expects to read as low
    // range. It is stamped 200 tenths later, so 1234567 + 20 = 1234587 ms.
    Rec accelLow = accel;
    accelLow.Type = 31 << 2 | 1;
    accelLow.Stamp = 12345878;
    Rec noTransponder = At(50, 3);
    noTransponder.State = 2;
    // Only X and Y are zeroed; Z stays 300, and the record still counts as all-zero coordinates.
    Rec zero = At(150, 4);
    zero.X = zero.Y = 0;
    // X -77 sets it apart from the default 1000. VX 300 and VY 400 give speed 500. Its bytes are
    // also cut in two for the split case.
    Rec second = At(150, 2);
    second.X = -77;
    second.VX = 300;
    second.VY = 400;
    const QByteArray split = Bytes(second);
    // A Z of 4321 shows whether Z comes from the record or from the 1800 mm transponder height.
    Rec high = At(50);
    high.Z = 4321;

    return {
        {"three records in one datagram",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(At(50, 1)), Bytes(At(150, 2)), Bytes(At(250, 3))})},
         3,
         [](const Receiver& o, TqelLPMSystem& d) {
             EXPECT_EQ(o.Positions[0].AntennaID, 1);
             EXPECT_EQ(o.Positions[2].AntennaID, 3);
             // Stamps 50 and 250 tenths are 5 ms and 25 ms, 20 ms apart.
             EXPECT_EQ(o.Positions[2].TimeStampInMS - o.Positions[0].TimeStampInMS, 20);
             EXPECT_EQ(d.PacketLengthDifferent(), 0);
             EXPECT_EQ(d.NotWholePackedReaded(), 0);
             EXPECT_EQ(d.MissedPackets(), 0);
             EXPECT_EQ(d.ReceivingError(), 0);
         }},
        {"304 bytes with record size 56",
         dtpMiddleDataFormat,
         false,
         {Bytes(second, 304)},
         1,
         [](const Receiver& o, TqelLPMSystem& d) {
             EXPECT_EQ(o.Positions[0].XinMM, -77);
             // 304 bytes is not a multiple of 56, so the datagram counts once as a different
             // length. It is still decoded as one record of its own length.
             EXPECT_EQ(d.PacketLengthDifferent(), 1);
             EXPECT_EQ(d.NotWholePackedReaded(), 0);
         }},
        {"100 bytes leave 44 that join the next datagram",
         dtpMiddleDataFormat,
         false,
         {Bytes(At(50, 1)) + split.left(44), split.mid(44)},
         2,
         [](const Receiver& o, TqelLPMSystem& d) {
             EXPECT_EQ(o.Positions[1].AntennaID, 2);
             EXPECT_EQ(o.Positions[1].XinMM, -77);
             EXPECT_EQ(o.Positions[1].SpeedInMMS, 500);
             // Both datagrams, 100 bytes and then 12, differ from the record size. The 44 bytes
             // left over join the next 12 to make one 56-byte record.
             EXPECT_EQ(d.PacketLengthDifferent(), 2);
             EXPECT_EQ(d.NotWholePackedReaded(), 1);
         }},
        {"a remainder is dropped before a datagram of whole records",
         dtpMiddleDataFormat,
         false,
         {Bytes(At(50, 1)) + QByteArray::fromHex("ee"),
          Cat({Bytes(At(150, 101)), Bytes(At(250, 102)), Bytes(At(350, 103))}),
          Bytes(At(450, 104)) + QByteArray::fromHex("eeee"), Bytes(second, 304)},
         6,
         [](const Receiver& o, TqelLPMSystem& d) {
             // Datagrams of 57, 168, 58 and 304 bytes give 1 + 3 + 1 + 1 = 6 positions. The 168
             // bytes are exactly three records. Only the other three datagrams count as different
             // lengths.
             for (size_t i = 1; i < 5; ++i) {
                 EXPECT_EQ(o.Positions[i].AntennaID, 100 + i) << i;
                 EXPECT_EQ(o.Positions[i].XinMM, 1000) << i;
             }
             // A record of its own length after a remainder.
             EXPECT_EQ(o.Positions[5].AntennaID, 2);
             EXPECT_EQ(o.Positions[5].XinMM, -77);
             EXPECT_EQ(d.PacketLengthDifferent(), 3);
             // Each remainder left over once and dropped once.
             EXPECT_EQ(d.NotWholePackedReaded(), 4);
             EXPECT_EQ(d.MissedPackets(), 0);
         }},
        {"time stamp in 0.1 ms",
         dtpMiddleDataFormat,
         false,
         {Bytes(accel), Bytes(accelLow)},
         2,
         [](const Receiver& o, TqelLPMSystem& d) {
             // 12345678 tenths is cut to 1234567 ms. The second sample comes 200 tenths, or 20 ms,
             // later.
             EXPECT_EQ(d.FirstMeasurementTimestampMS(), 1234567);
             EXPECT_EQ(o.Positions[0].Accel.TimestampInMS(), 1234567);
             EXPECT_EQ(o.Positions[1].TimeStampInMS - o.Positions[0].TimeStampInMS, 20);
         }},
        {"samples 11 ms apart miss a packet",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(At(50)), Bytes(At(160))})},
         2,
         [](const Receiver&, TqelLPMSystem& d) { EXPECT_EQ(d.MissedPackets(), 1); }},
        {"samples 10 ms apart miss none",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(At(50)), Bytes(At(150)), Bytes(At(250))})},
         3,
         [](const Receiver&, TqelLPMSystem& d) { EXPECT_EQ(d.MissedPackets(), 0); }},
        {"the LPM clock going back more than 100 ms",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(At(50)), Bytes(At(5050)), Bytes(At(50)), Bytes(At(150))})},
         4,
         [](const Receiver&, TqelLPMSystem& d) {
             // Only the step forward from 5 to 505 ms is a gap.
             EXPECT_EQ(d.MissedPackets(), 1);
         }},
        {"invalid states",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(noTransponder), Bytes(zero)})},
         2,
         [](const Receiver& o, TqelLPMSystem&) {
             EXPECT_FALSE(o.Positions[0].Valid);
             EXPECT_EQ(o.Positions[0].DataState, ldsNoTransponder);
             EXPECT_FALSE(o.Positions[1].Valid);
             EXPECT_EQ(o.Positions[1].DataState, ldsAllZeroCoords);
         }},
        {"heart rate",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(WithTelemetry(15 << 2, 512)), Bytes(WithTelemetry(15 << 2, 0)),
               Bytes(WithTelemetry(14 << 2, 0x4D00))})},
         3,
         [](const Receiver& o, TqelLPMSystem&) {
             // Kind 15 with data 512 is expected as 120 and data 0 as 0. Kind 14 is expected to
             // give the data's high byte, 0x4D, unchanged.
             EXPECT_EQ(o.Positions[0].Heartbeat, 120);
             EXPECT_EQ(o.Positions[1].Heartbeat, 0);
             EXPECT_EQ(o.Positions[2].Heartbeat, 0x4D);
         }},
        {"battery and its check byte",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(goodBattery), Bytes(badBattery)})},
         2,
         [](const Receiver& o, TqelLPMSystem&) {
             // Data 4000 with the matching check byte is expected to give state 1 and 91 percent.
             // A wrong check byte leaves the no-battery values.
             EXPECT_EQ(o.Positions[0].BatteryState, 1);
             EXPECT_EQ(o.Positions[0].BatteryPerc, 91);
             EXPECT_EQ(o.Positions[1].BatteryState, 0xFFFF);
             EXPECT_EQ(o.Positions[1].BatteryPerc, 0);
         }},
        {"accelerometer axes and range",
         dtpMiddleDataFormat,
         false,
         {Cat({Bytes(accel), Bytes(accelLow)})},
         2,
         [](const Receiver& o, TqelLPMSystem&) {
             const RqelAccelerometerSample& a = o.Positions[0].Accel;
             EXPECT_EQ(a.XAcceleration(), 3);
             EXPECT_EQ(a.YAcceleration(), 5);
             EXPECT_EQ(a.ZAcceleration(), -2);
             EXPECT_TRUE(a.HighRange());
             EXPECT_FALSE(o.Positions[1].Accel.HighRange());
             EXPECT_EQ(o.Positions[1].Accel.TimestampInMS(), 1234587);
         }},
        {"Z from the record",
         dtpMiddleDataFormat,
         true,
         {Bytes(high)},
         1,
         [](const Receiver& o, TqelLPMSystem&) { EXPECT_EQ(o.Positions[0].ZinMM, 4321); }},
        {"Z from the transponder height",
         dtpMiddleDataFormat,
         false,
         {Bytes(high)},
         1,
         [](const Receiver& o, TqelLPMSystem&) { EXPECT_EQ(o.Positions[0].ZinMM, 1800); }},
        {"24-byte records have no velocity",
         dtpShortDataformat,
         true,
         {Cat({Bytes(second, 24), Bytes(high, 24)})},
         2,
         [](const Receiver& o, TqelLPMSystem& d) {
             EXPECT_EQ(o.Positions[0].XinMM, -77);
             EXPECT_EQ(o.Positions[0].VXinMMS, 0);
             EXPECT_EQ(o.Positions[0].SpeedInMMS, 0);
             EXPECT_EQ(o.Positions[1].ZinMM, 4321);
             // Two 24-byte records make 48 bytes, a whole number of short records, so no length
             // difference is counted.
             EXPECT_EQ(d.PacketLengthDifferent(), 0);
         }},
    };
}

// Each row gets a fresh driver and a cleared receiver, so the counters it checks start at zero.
TEST_F(LpmPositionDataTest, EdgeCasesOfTheRecordStream) {
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.Name);
        owner.Positions.clear();
        // A new driver binds a new data port. Open reads it back into port before anything is
        // sent.
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        config.setLPMTransponder3D(c.Transponder3D);
        Open(c.Protocol);
        for (const QByteArray& datagram : c.Datagrams) {
            Send(datagram);
        }
        ASSERT_TRUE(WaitForPositions(c.Positions));
        // WaitForPositions accepts extra positions, so the exact count is checked here.
        ASSERT_EQ(owner.Positions.size(), c.Positions);
        c.Check(owner, *driver);
    }
}

// A remainder from one sender must not join a datagram from another sender.
TEST_F(LpmPositionDataTest, RemainderIsDroppedWhenAnotherSenderSpeaks) {
    Open();
    Rec other = At(150, 9);
    other.X = 555;
    // 56 + 44 bytes from kOtherSender: one record comes out and 44 bytes are left over.
    Send(Bytes(At(50, 1)) + Bytes(At(100, 2)).left(44));
    ASSERT_TRUE(WaitForPositions(1));
    Send(Bytes(other), kLpmServer);
    ASSERT_TRUE(WaitForPositions(2));
    EXPECT_EQ(Last().AntennaID, 9);
    EXPECT_EQ(Last().XinMM, 555);
    // Left over once, dropped once.
    EXPECT_EQ(driver->NotWholePackedReaded(), 2);
}

// A datagram longer than the room behind a remainder: the buffer grows for it and every record
// comes out in order, the one cut across the datagrams included; the datagrams after it are
// still reported.
TEST_F(LpmPositionDataTest, DatagramLongerThanTheBufferJoinsItsRemainder) {
    Open();
    // 400 records of 56 bytes each are 22,400 bytes.
    constexpr int kRecords = 400;  // 22,400 bytes: more than the buffer holds at first
    QByteArray stream;
    for (int i = 0; i < kRecords; ++i) {
        stream += Bytes(At(50 + 10 * static_cast<uint32_t>(i), static_cast<uint16_t>(i % 300)));
    }
    ASSERT_GT(stream.size(), qel::LPMReassemblyBuffer::kInitialSize);
    // The 44 bytes wait as a remainder. The next datagram brings the other 22,356 bytes, which
    // must be joined behind them.
    Send(stream.left(44));
    Send(stream.mid(44));
    ASSERT_TRUE(WaitForPositions(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        ASSERT_EQ(owner.Positions[static_cast<size_t>(i)].AntennaID, i % 300) << i;
    }
    // The datagram after the big one must still be decoded. Only the first remainder counts as not
    // wholly read.
    Send(Bytes(At(50 + 10 * kRecords, 299)));
    ASSERT_TRUE(WaitForPositions(kRecords + 1));
    EXPECT_EQ(Last().AntennaID, 299);
    EXPECT_EQ(driver->NotWholePackedReaded(), 1);
}

TEST_F(LpmPositionDataTest, ManyUnevenDatagramsKeepTheBufferAtItsSize) {
    Open();
    // Reassembly must not grow the buffer when every remainder is shorter than one record.
    const int64_t startSize = driver->LPMBufferSize();
    // 100-byte datagrams cut through the 56-byte records of one continuous stream.
    QByteArray stream;
    // 17,900 records make 1,002,400 bytes, enough for 10,000 datagrams of 100 bytes each. The
    // stamps step 10 ms, so no packet counts as missed.
    for (int i = 0; i < 17900; ++i) {
        stream += Bytes(At(50 + 100 * static_cast<uint32_t>(i), static_cast<uint16_t>(i % 100)));
    }
    constexpr int kDatagrams = 10000;
    constexpr int kBatch = 50;
    for (int i = 0; i < kDatagrams; i += kBatch) {
        for (int j = i; j < i + kBatch; ++j) {
            Send(stream.mid(j * 100, 100));
        }
        // After every 50 datagrams, 5000 bytes have been sent, which is 89 whole records. Bytes of
        // a record that is still cut off stay waiting in the buffer.
        ASSERT_TRUE(WaitForPositions(static_cast<size_t>((i + kBatch) * 100 / 56)));
    }
    // 1,000,000 bytes give 17,857 whole records, and the last antenna is 17,856 % 100 = 56.
    EXPECT_EQ(owner.Positions.size(), static_cast<size_t>(kDatagrams * 100 / 56));
    EXPECT_EQ(driver->LPMBufferSize(), startSize);
    EXPECT_EQ(owner.Positions.back().AntennaID, (kDatagrams * 100 / 56 - 1) % 100);
    EXPECT_EQ(driver->MissedPackets(), 0);
}

TEST_F(LpmPositionDataTest, RandomDatagramsOfEverySizeAreTakenApartSafely) {
    // Fixed seed, so every run sends the same datagrams.
    std::mt19937 random(35);
    Rec sentinel = At(50, 0x3FFF);
    sentinel.X = 0x7EADBEEF;
    // Datagrams from 127.0.0.2 are the LPM server's: they reach the raw file and base-station
    // paths too. Its hand-shake port is closed.
    field.setIPAbatecServer(kLpmServer.toString());
    for (TlpmDataProtocol protocol : {dtpShortDataformat, dtpMiddleDataFormat, dtpLongDataFormat,
                                      dtpDebugDataFormat, dtpDisabled}) {
        SCOPED_TRACE(static_cast<int>(protocol));
        owner.Positions.clear();
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        // A free port that no one listens on, so the driver's hand-shake can't reach anything.
        driver->setStartupTCPPort(QString::number(qel::test::FreeLocalPort()));
        Open(protocol);
        for (int i = 0; i < 200; ++i) {
            // Lengths run from 0 to 999 bytes, including empty datagrams.
            QByteArray datagram(static_cast<int>(random() % 1000), '\0');
            for (char& byte : datagram) {
                byte = static_cast<char>(random());
            }
            Send(datagram, i % 7 == 0 ? kLpmServer : kOtherSender);
            if (i % 20 == 19) {
                // Paced, so that the socket's receive buffer never overflows.
                qel::ProcessMessagesFor(5);
            }
        }
        // From the other address: whatever waits is dropped, so the sentinel comes out whole.
        const int size = protocol == dtpDisabled ? 56 : field.LPMDataSize();
        Send(Bytes(sentinel, size), kLpmServer);
        if (protocol == dtpDisabled) {
            qel::ProcessMessagesFor(200);
            EXPECT_TRUE(owner.Positions.empty());
            continue;
        }
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return !owner.Positions.empty() && Last().XinMM == 0x7EADBEEF; }));
        // After any random input the buffer must be back within its initial size.
        EXPECT_LE(driver->LPMBufferSize(), qel::LPMReassemblyBuffer::kInitialSize);
    }
}

TEST_F(LpmPositionDataTest, CallbackFailureIsCountedAndLogged) {
    Open();
    // Antenna 5 throws from the callback after its position is recorded.
    owner.ThrowFor = 5;
    // Two records in one datagram: the second still arrives after the first failed.
    Send(Bytes(At(50, 5)) + Bytes(At(150, 6)));
    ASSERT_TRUE(WaitForPositions(2));
    // A datagram of exactly one record that fails drops nothing else.
    Send(Bytes(At(250, 5)));
    ASSERT_TRUE(WaitForPositions(3));
    // One error each for the two records of antenna 5.
    EXPECT_EQ(driver->ReceivingError(), 2);
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        // The log names the field and the exception's class and message.
        return owner.Logs.filter(QStringLiteral("Problem in processLPMRecord")).size() == 2;
    }));
    EXPECT_TRUE(owner.Logs.contains(
        QStringLiteral("Pitch- Problem in processLPMRecord: (EInvalidOp - no room)")))
        << owner.Logs.join(u'\n').toStdString();
    // The driver goes on decoding after callbacks that failed.
    Send(Bytes(At(350, 6)));
    ASSERT_TRUE(WaitForPositions(4));
}

// When a callback reads the port itself, the newer record must not come ahead of the rest of the
// datagram it is still taking apart.
TEST_F(LpmPositionDataTest, CallbackThatLetsMessagesRunKeepsTheRecordOrder) {
    Open();
    owner.OnPosition = [&](const RqelPositionRec& aPosition) {
        if (aPosition.AntennaID == 1) {
            // Read at once, as a callback that lets messages run or polls the driver would.
            Send(Bytes(At(250, 3)));
            // Waits so that the datagram is already on the socket when LPMDataAvailable is called
            // from inside the pass.
            QThread::msleep(20);
            driver->LPMDataAvailable();
            qel::ProcessMessagesFor(20);
        }
    };
    Send(Bytes(At(50, 1)) + Bytes(At(150, 2)));
    ASSERT_TRUE(WaitForPositions(3));
    EXPECT_EQ(owner.Positions[0].AntennaID, 1);
    EXPECT_EQ(owner.Positions[1].AntennaID, 2);
    EXPECT_EQ(owner.Positions[2].AntennaID, 3);
}

// The owner lets go of the driver (as the control's ReleaseDrivers does) inside a callback that
// lets messages run: the driver lives until its pass is over, hands nothing more on, and is freed
// after it.
TEST_F(LpmPositionDataTest, DriverReleasedInsideItsPassIsFreedAfterThePass) {
    Open();
    // QPointer turns null once the driver object is deleted. This is how the test sees when the
    // release takes effect.
    const QPointer<TqelLPMSystem> alive(driver.get());
    owner.OnPosition = [&](const RqelPositionRec& aPosition) {
        if (aPosition.AntennaID == 1) {
            qel::ProcessMessages();
            // Gives the driver away in the middle of its own pass. The rest of the callback checks
            // that it is not deleted before the pass ends.
            TqelMeasurementSystem::Release(std::move(driver));
            qel::ProcessMessages();
            EXPECT_FALSE(alive.isNull()) << "freed inside its own pass";
        }
    };
    // The pass goes on after the first record.
    Send(Bytes(At(50, 1)) + Bytes(At(150, 2)));
    ASSERT_TRUE(WaitForPositions(1));
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return alive.isNull(); }));
    // The second record in the datagram is not handed on after the release.
    EXPECT_EQ(owner.Positions.size(), 1u);
}

TEST_F(LpmPositionDataTest, DisabledProtocolDropsDatagrams) {
    Open(dtpDisabled);
    Send(Bytes(At(50)));
    qel::ProcessMessagesFor(200);
    EXPECT_TRUE(owner.Positions.empty());
    // A dropped datagram is not decoded at all, so it isn't counted as a different length either.
    EXPECT_EQ(driver->PacketLengthDifferent(), 0);
    // Still read: a change of protocol takes the next datagrams.
    field.setLPMDataProtocol(dtpMiddleDataFormat);
    // Initialize may bind the data port again, so the port is read back before sending.
    driver->Initialize();
    port = driver->DataPort();
    Send(Bytes(At(50)));
    ASSERT_TRUE(WaitForPositions(1));
}

TEST_F(LpmPositionDataTest, StartupAfterMidnightKeepsTimesRising) {
    // The fake clock starts one second before midnight. 23:59:59 is 86,399,000 ms into the day.
    qel::FakeClock clock(EncodeDateTime(2026, 12, 11, 23, 59, 59, 0));
    qel::ScopedClock scoped(clock);
    Open();
    Send(Bytes(At(10000)));
    ASSERT_TRUE(WaitForPositions(1));
    const int32_t beforeMidnight = Last().TimeStampInMS;
    // A first sample maps to the clock's time of day, here 86,399,000 ms.
    EXPECT_EQ(beforeMidnight, 86399000);

    clock.Set(EncodeDateTime(2026, 12, 12, 0, 0, 2, 0));
    driver->Startup(false);
    Send(Bytes(At(50)));
    ASSERT_TRUE(WaitForPositions(2));
    // A restart 2 s after midnight counts on from the first day: 86,400,000 + 2000.
    EXPECT_EQ(Last().TimeStampInMS, 86400000 + 2000);

    // Two days later still on the driver's first day's count.
    clock.Set(EncodeDateTime(2026, 12, 14, 0, 0, 0, 0));
    driver->Startup(false);
    Send(Bytes(At(50)));
    ASSERT_TRUE(WaitForPositions(3));
    // Three days after the first day's midnight: 3 × 86,400,000 = 259,200,000 ms, still within
    // int32.
    EXPECT_EQ(Last().TimeStampInMS, 3 * 86400000);
}

TEST_F(LpmPositionDataTest, FailedBindIsReportedWithPortAndReason) {
    QUdpSocket holder;
    // DontShareAddress keeps the port busy, so the driver's bind on the same port has to fail.
    ASSERT_TRUE(
        holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
    field.setUDPListenPort(holder.localPort());
    driver->SetField(&field);
    driver->Initialize();
    // A DataPort of 0 shows the bind failed.
    EXPECT_EQ(driver->DataPort(), 0);
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !owner.Errors.isEmpty(); }));
    EXPECT_TRUE(owner.Errors.first().contains(QString::number(holder.localPort())));
    EXPECT_TRUE(owner.Errors.first().contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        << owner.Errors.first().toStdString();
    // A retry with the same failure is not reported again.
    driver->Startup(false);
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(owner.Errors.size(), 1);
}

// --- The raw data file ---

class LpmFileLoggerTest : public ::testing::Test {
protected:
    // clock is declared before scoped, so it exists by the time scoped is built from it. Every
    // file name gets the time 07:05:09 on 2026-12-11.
    LpmFileLoggerTest() : scoped(clock) {
        qel::SetExecutableFolderForTests(exeFolder.path());
        config.setLPMSavePath(folder.file(QStringLiteral("lpm")));
    }
    ~LpmFileLoggerTest() override { qel::SetExecutableFolderForTests(QString()); }

    // Returns an empty array when the file can't be opened, so a missing file shows up as a wrong
    // content check.
    static QByteArray Read(const QString& aFile) {
        QFile file(aFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    qel::FakeClock clock{EncodeDateTime(2026, 12, 11, 7, 5, 9, 0)};
    qel::ScopedClock scoped;
    qel::test::TempFolder folder;
    qel::test::TempFolder exeFolder;
    TqelServerConfig config;
};

TEST_F(LpmFileLoggerTest, NameHeaderAndRecords) {
    TqelLPMFileLogger logger(config);
    ASSERT_TRUE(logger.StartLogging(56, QStringLiteral("Main: Pitch/1")));
    const QString expected =
        folder.file(QStringLiteral("lpm/20261211 070509 Main Pitch1 Recording.lpm"));
    EXPECT_EQ(logger.LPMFilename(), expected);
    EXPECT_TRUE(logger.RecordLPMFile());
    const QByteArray record = Bytes(At(50));
    logger.WriteLPMData(reinterpret_cast<const uint8_t*>(record.constData()), record.size());
    logger.StopLogging();
    EXPECT_FALSE(logger.RecordLPMFile());
    // The header ends in the record size as a little-endian 32-bit number: 0x38 is 56.
    EXPECT_EQ(Read(expected), QByteArray::fromHex("4c504d464c"
                                                  "01000000"
                                                  "38000000") +
                                  record);
    logger.StopLogging();  // nothing open: nothing happens
}

TEST_F(LpmFileLoggerTest, RestartReplacesTheFileAndLargeWritesKeepOrder) {
    TqelLPMFileLogger logger(config);
    ASSERT_TRUE(logger.StartLogging(304, QStringLiteral("P")));
    const QByteArray junk(100, 'x');
    logger.WriteLPMData(reinterpret_cast<const uint8_t*>(junk.constData()), junk.size());
    // Same second, same name: the new file replaces the old one.
    ASSERT_TRUE(logger.StartLogging(304, QStringLiteral("P")));
    QByteArray body;
    for (int i = 0; i < 300; ++i) {
        body += Bytes(At(50 + 100 * static_cast<uint32_t>(i)), 304);
    }
    // A write cut in two must come out in order. The header holds 0x130, which is 304.
    logger.WriteLPMData(reinterpret_cast<const uint8_t*>(body.constData()), 100);
    logger.WriteLPMData(reinterpret_cast<const uint8_t*>(body.constData()) + 100,
                        body.size() - 100);
    logger.StopLogging();
    EXPECT_EQ(Read(logger.LPMFilename()), QByteArray::fromHex("4c504d464c"
                                                              "01000000"
                                                              "30010000") +
                                              body);
}

TEST_F(LpmFileLoggerTest, SavePathThatCannotBeCreatedFallsBackToTheExecutableFolder) {
    // A plain file named "file" makes "file/sub" impossible to create as a folder.
    QFile blocker(folder.file(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    config.setLPMSavePath(folder.file(QStringLiteral("file/sub")));
    TqelLPMFileLogger logger(config);
    ASSERT_TRUE(logger.StartLogging(56, QStringLiteral("P")));
    EXPECT_EQ(QFileInfo(logger.LPMFilename()).absolutePath(),
              QFileInfo(exeFolder.path()).absoluteFilePath());
}

// The whole way: the LPM server on 127.0.0.2 brings the driver to running, which opens the file;
// positions from both addresses are decoded, only the server's records are written.
TEST_F(LpmPositionDataTest, RawFileTakesOnlyTheLpmServersRecords) {
    // The clock is fixed so the file name is known in advance. The three ini files give the
    // driver's settings directory something to read.
    qel::FakeClock clock(EncodeDateTime(2026, 12, 11, 7, 5, 9, 0));
    qel::ScopedClock scoped(clock);
    qel::test::TempFolder settings;
    qel::test::TempFolder saves;
    for (const char* name : {"parameter.ini", "system.ini", "transponder.ini"}) {
        QFile file(settings.file(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[A]\r\nB=1\r\n");
    }
    config.setEnableRemoteControl(true);
    config.setLPMSavePath(saves.path());
    field.setAbatecSettingsDirectory(settings.path());
    field.setIPAbatecServer(QStringLiteral("127.0.0.2"));
    field.setIPControlePC(QStringLiteral("127.0.0.1"));
    field.setIPDataReceiver(QStringLiteral("127.0.0.1"));
    fake.setControlPort(static_cast<quint16>(field.LPMPort()));
    // The fake listens for the driver's hand-shake on the server's address. The short delay and
    // pause let the start-up sequence reach startRunning well within the patience time.
    driver->setStartupTCPPort(QString::number(fake.listenHandshakes(kLpmServer)));
    driver->setHandshakeDelay(10);
    driver->setMessagePause(10);
    Open();
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; }));
    ASSERT_TRUE(driver->LPMDataLogger().RecordLPMFile());
    EXPECT_EQ(driver->LPMDataLogger().LPMFilename(),
              saves.path() + QStringLiteral("/20261211 070509 Pitch Recording.lpm"));

    const QByteArray server = Bytes(At(50, 1)) + Bytes(At(150, 2));
    Send(server, kLpmServer);
    ASSERT_TRUE(WaitForPositions(2));
    // Decoded like any other record, but not written to the file, because it doesn't come from the
    // server.
    Send(Bytes(At(250, 3)), kOtherSender);
    ASSERT_TRUE(WaitForPositions(3));
    // Longer than a record: decoded with its own length, written at the file's record size.
    const QByteArray longRecord = Bytes(At(350, 4), 304);
    Send(longRecord, kLpmServer);
    ASSERT_TRUE(WaitForPositions(4));
    // Stopping the measurement closes the file.
    driver->StopMeasurement();
    EXPECT_FALSE(driver->LPMDataLogger().RecordLPMFile());

    QFile file(driver->LPMDataLogger().LPMFilename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Header with record size 56, the server's two records, and only the first 56 bytes of the
    // 304-byte record.
    EXPECT_EQ(file.readAll(), QByteArray::fromHex("4c504d464c"
                                                  "01000000"
                                                  "38000000") +
                                  server + longRecord.left(56));
}

}  // namespace

namespace {

// Records the signal levels the driver passes on.
class SignalLevels : public TqelLPMSystem {
public:
    using TqelLPMSystem::TqelLPMSystem;
    // Keeps each port index and dB value pair the driver reports, so the order and count can be
    // checked.
    void BaseStationDBValue(uint8_t aPortIndex, uint8_t aDBValue) override {
        Values.emplace_back(aPortIndex, aDBValue);
    }
    std::vector<std::pair<uint8_t, uint8_t>> Values;
};

TEST_F(LpmPositionDataTest, BaseStationBlockOfTheServersInvalidLongRecords) {
    field.setIPAbatecServer(kLpmServer.toString());
    // driver takes ownership. levels stays valid as long as driver holds it.
    auto* levels = new SignalLevels(config);
    driver.reset(levels);
    driver->setCallBack(&owner);
    driver->setStartupTCPPort(QString::number(qel::test::FreeLocalPort()));
    Open(dtpLongDataFormat);

    Rec noReference = At(50);
    // State 1 marks a position without reference. The tests expect only such invalid long records
    // from the server to carry levels.
    noReference.State = 1;
    QByteArray record = Bytes(noReference, 304);
    for (int i = 0; i < 20; ++i) {
        // Twenty 12-byte blocks from offset 64, with the port index in a block's first byte and
        // the dB value in its fourth. The last block ends at byte 295, inside the 304-byte record.
        record[64 + 12 * i] = static_cast<char>(0x80 + i);    // port index
        record[64 + 12 * i + 3] = static_cast<char>(40 + i);  // dB
    }
    Send(record, kOtherSender);             // not the LPM server's
    Send(Bytes(At(150), 304), kLpmServer);  // a valid position carries no levels
    Send(record, kLpmServer);
    ASSERT_TRUE(WaitForPositions(3));
    ASSERT_EQ(levels->Values.size(), 20u);
    EXPECT_EQ(levels->Values.front(), std::make_pair(uint8_t{0x80}, uint8_t{40}));
    // The twentieth block holds 0x80 + 19 = 0x93 and 40 + 19 = 59.
    EXPECT_EQ(levels->Values.back(), std::make_pair(uint8_t{0x93}, uint8_t{59}));
}

TEST_F(LpmPositionDataTest, SignalLevelsOfTheServersRecordsReachTheirStation) {
    field.setIPAbatecServer(kLpmServer.toString());
    driver->setStartupTCPPort(QString::number(qel::test::FreeLocalPort()));
    Open(dtpLongDataFormat);
    auto added = std::make_unique<TBaseStation>();
    added->HUBid = 1;
    added->PortID = 5;
    TBaseStation* station = added.get();
    // The driver takes the station. The raw pointer is kept only to read the station back.
    driver->BaseStationAdd(std::move(added));

    Rec noReference = At(50);
    noReference.State = 1;
    QByteArray record = Bytes(noReference, 304);
    // Block 3 carries port index 0x85 with 44 dB, which the test expects to reach the station with
    // hub 1 and port 5.
    record[64 + 12 * 3] = static_cast<char>(0x85);
    record[64 + 12 * 3 + 3] = static_cast<char>(44);
    Send(record, kLpmServer);
    ASSERT_TRUE(WaitForPositions(1));
    EXPECT_EQ(station->DBValue(), 44);
    EXPECT_EQ(station->FilterCount(), 1);
    EXPECT_TRUE(driver->BaseStationDBValuesReceived());
}

// The receive buffer the system grants a request of aBytes: capped at net.core.rmem_max unless
// this process may administer the network.
int64_t ReceiveBufferGrantedFor(int64_t aBytes) {
    // The cap is -1 when the file can't be read. Without the right to force the size, min(-1,
    // aBytes) is -1, which makes the burst test skip and the log test fail its check.
    QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
    const int64_t cap =
        file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : int64_t{-1};
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int bytes = static_cast<int>(aBytes);
    const bool mayForce =
        probe >= 0 && ::setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof(bytes)) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    return mayForce ? aBytes : std::min(cap, aBytes);
}

// A second of 60 transponders at 50 Hz, one record a datagram, arriving while the main thread is
// busy: the data socket's receive buffer holds it all.
TEST_F(LpmPositionDataTest, BurstWhileTheEventLoopIsBlockedArrivesWhole) {
    // Skips where the system would shrink the buffer, since losses there would come from the
    // system's cap.
    if (ReceiveBufferGrantedFor(TqelLPMSystem::kLPMReceiveBufferBytes) <
        TqelLPMSystem::kLPMReceiveBufferBytes) {
        GTEST_SKIP() << "this system caps receive buffers below the size the server asks for";
    }
    Open();
    // 60 transponders × 50 samples = 3000 datagrams. Each group of 60 shares one stamp, 20 ms (200
    // tenths) after the last one.
    constexpr int kBurst = 3000;
    for (int i = 0; i < kBurst; ++i) {
        Send(
            Bytes(At(50 + 200 * static_cast<uint32_t>(i / 60), static_cast<uint16_t>(1 + i % 60))));
    }
    // The main thread sleeps while the whole burst arrives, so every datagram has to wait in the
    // socket's receive buffer.
    QThread::msleep(500);
    // The result isn't asserted here. The exact count and the dropped counter below show what was
    // lost.
    WaitForPositions(kBurst);
    EXPECT_EQ(owner.Positions.size(), size_t{kBurst});
    EXPECT_EQ(driver->DroppedDatagrams(), 0);
}

// A flood waiting on the data socket is read in bounded passes: a socket that becomes readable
// during the first pass is served before the flood is through, both when the datagrams are
// quick to decode and when the callback chain is slow.
TEST_F(LpmPositionDataTest, FloodLetsAnotherSocketBeServedBetweenPasses) {
    struct Case {
        const char* Name;
        int Datagrams;
        int CallbackMs;
    };
    // Four passes' worth of datagrams that decode quickly, and 20 datagrams whose callback takes 2
    // ms each, so a pass has to be cut short by time as well as by count.
    for (const Case& c : {Case{"many quick datagrams", 4 * TqelLPMSystem::kLPMDatagramsPerPass, 0},
                          Case{"a slow callback", 20, 2}}) {
        SCOPED_TRACE(c.Name);
        owner.Positions.clear();
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        Open();
        QUdpSocket other;
        ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
        std::optional<size_t> positionsWhenServed;
        QObject::connect(&other, &QUdpSocket::readyRead, [&] {
            while (other.hasPendingDatagrams()) {
                // Reads each datagram into nothing, just to empty the socket.
                other.readDatagram(nullptr, 0);
            }
            positionsWhenServed = owner.Positions.size();
        });
        owner.OnPosition = [&](const RqelPositionRec&) {
            // The other socket becomes readable during the first pass, right after the first
            // position.
            if (owner.Positions.size() == 1) {
                other.writeDatagram("now", QHostAddress::LocalHost, other.localPort());
            }
            QThread::msleep(static_cast<unsigned long>(c.CallbackMs));
        };
        for (int i = 0; i < c.Datagrams; ++i) {
            Send(Bytes(At(50 + 100 * static_cast<uint32_t>(i))));
        }
        ASSERT_TRUE(WaitForPositions(static_cast<size_t>(c.Datagrams)));
        ASSERT_TRUE(positionsWhenServed.has_value());
        // The datagram came during the first pass: served after it or after the next one.
        EXPECT_LE(*positionsWhenServed, size_t{2 * TqelLPMSystem::kLPMDatagramsPerPass});
        EXPECT_LT(*positionsWhenServed, static_cast<size_t>(c.Datagrams));
        EXPECT_EQ(driver->DroppedDatagrams(), 0);
        // Cleared before the next case, since the callback refers to this iteration's socket.
        owner.OnPosition = nullptr;
    }
}

// A callback that lets messages run while a pass is under way: the data socket keeps reporting
// datagrams afterwards.
TEST_F(LpmPositionDataTest, DatagramsAfterAPassThatLetMessagesRunStillArrive) {
    Open();
    // This callback sends a datagram and runs the event loop inside the pass. Reading has to go on
    // after the pass ends.
    owner.OnPosition = [&](const RqelPositionRec& aPosition) {
        if (aPosition.AntennaID == 1) {
            Send(Bytes(At(150, 2)));
            qel::ProcessMessagesFor(50);
        }
    };
    Send(Bytes(At(50, 1)));
    ASSERT_TRUE(WaitForPositions(2));
    owner.OnPosition = nullptr;
    // Two passes' worth of datagrams, each stamped 10 ms after the previous one.
    for (uint16_t antenna = 3; antenna < 3 + 2 * TqelLPMSystem::kLPMDatagramsPerPass; ++antenna) {
        Send(Bytes(At(50 + 100 * antenna, antenna)));
    }
    ASSERT_TRUE(WaitForPositions(2 + 2 * TqelLPMSystem::kLPMDatagramsPerPass));
    EXPECT_EQ(Last().AntennaID, 2 + 2 * TqelLPMSystem::kLPMDatagramsPerPass);
}

// Every order in which a pass can find the datagrams gone or leave them for later: the data
// port is read on afterwards. Each case ends the first pass in its own way and then sends more
// datagrams than several passes take.
TEST_F(LpmPositionDataTest, DataPortIsReadOnWhateverOrderItsReportsAndPassesComeIn) {
    // Lets a datagram sent on loopback reach the socket without running the event loop.
    const auto letItArrive = [] { QThread::msleep(20); };
    // Each case ends a first pass in its own way. The loop below then checks that three passes'
    // worth of later datagrams all arrive.
    struct Case {
        const char* Name;
        std::function<void()> FirstPass;
    };
    const Case cases[] = {
        {"a pass posted for the turn of the socket's report takes its datagram first",
         [&] {
             Send(Bytes(At(50, 1)));
             letItArrive();
             // Queues a read to run in the same turn as the socket's own readiness report.
             QMetaObject::invokeMethod(
                 driver.get(), [&] { driver->LPMDataAvailable(); }, Qt::QueuedConnection);
             qel::ProcessMessages();
         }},
        {"a callback lets messages run and takes longer than a pass",
         [&] {
             owner.OnPosition = [&](const RqelPositionRec& aPosition) {
                 if (aPosition.AntennaID == 1) {
                     Send(Bytes(At(150, 2)));
                     letItArrive();
                     qel::ProcessMessages();
                     // The callback takes longer than three times the pass length, after letting
                     // the second datagram arrive and running the event loop.
                     QThread::msleep(static_cast<unsigned long>(3 * TqelLPMSystem::kLPMPassMs));
                 }
             };
             Send(Bytes(At(50, 1)));
             EXPECT_TRUE(WaitForPositions(1));
             owner.OnPosition = nullptr;
         }},
        {"a pass ends before its first read",
         [&] {
             // A pass that may read nothing returns at once with the datagram still waiting. The
             // limit is put back before the later datagrams are sent.
             driver->setDatagramsPerPass(0);
             Send(Bytes(At(50, 1)));
             letItArrive();
             qel::ProcessMessages();
             driver->setDatagramsPerPass(TqelLPMSystem::kLPMDatagramsPerPass);
         }},
        {"a callback closes the data port and opens it again",
         [&] {
             owner.OnPosition = [&](const RqelPositionRec& aPosition) {
                 if (aPosition.AntennaID == 1) {
                     // Closes and reopens the data port in the middle of a pass. port is updated
                     // so that later sends reach the new socket.
                     driver->Initialize();
                     port = driver->DataPort();
                 }
             };
             Send(Bytes(At(50, 1)) + Bytes(At(150, 2)));
             EXPECT_TRUE(WaitForPositions(1));
             owner.OnPosition = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        owner.Positions.clear();
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        Open();
        c.FirstPass();
        // Gives the first pass's leftover reports time to run before counting.
        qel::ProcessMessagesFor(20);
        const size_t before = owner.Positions.size();
        constexpr int kAfter = 3 * TqelLPMSystem::kLPMDatagramsPerPass;
        for (uint16_t i = 0; i < kAfter; ++i) {
            // Antennas 100 onwards, stamped 10 ms apart, so the last one to arrive can be
            // identified.
            Send(Bytes(At(1000 + 100 * i, static_cast<uint16_t>(100 + i))));
            if (i % 8 == 0) {
                // Reports and passes interleave with the sending.
                qel::ProcessMessages();
            }
        }
        EXPECT_TRUE(WaitForPositions(before + kAfter))
            << owner.Positions.size() - before << " of " << kAfter << " read";
        ASSERT_FALSE(owner.Positions.empty());
        // The last datagram sent must be the last position handed on.
        EXPECT_EQ(Last().AntennaID, 100 + kAfter - 1);
    }
}

TEST_F(LpmPositionDataTest, ReceiveBufferGrantedIsLoggedOnce) {
    Open();
    // A second Initialize. The expected log line must still appear only once.
    driver->Initialize();
    const int64_t granted = ReceiveBufferGrantedFor(TqelLPMSystem::kLPMReceiveBufferBytes);
    ASSERT_GT(granted, 0);
    // The line names the port, the 4194304 bytes asked for and the size granted. It adds a note
    // about rmem_max when less was granted.
    const QString expected =
        QStringLiteral(
            "Pitch- LPM data port %1 (UDP): receive buffer of 4194304 bytes asked for, "
            "%2 granted")
            .arg(port)
            .arg(granted) +
        (granted < TqelLPMSystem::kLPMReceiveBufferBytes
             ? QStringLiteral(" (less: the system caps it at net.core.rmem_max)")
             : QString());
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(owner.Logs.filter(QStringLiteral("receive buffer")), QStringList{expected});
}

// Far more than the receive buffer holds, while nothing reads: the loss shows in the counter and
// the log with the next datagram that arrives.
TEST_F(LpmPositionDataTest, DatagramsTheSystemDroppedAreCountedAndLogged) {
    Open();
    constexpr int kRecordsEach = 25;
    constexpr int kSent = 10000;
    // 25 records in one datagram, 1400 bytes. 10,000 of them, sent without running the event loop,
    // overflow the receive buffer.
    const QByteArray datagram = Bytes(At(50)).repeated(kRecordsEach);
    for (int i = 0; i < kSent; ++i) {
        Send(datagram);
    }
    qel::ProcessMessagesFor(500);
    // A new datagram after the loss makes the driver notice and report the drop.
    Send(Bytes(At(60, 9)));
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kPatienceMs, [&] { return !owner.Positions.empty() && Last().AntennaID == 9; }));

    // The extra record is taken away and the rest divided by 25, which gives the full datagrams
    // received.
    const int received = static_cast<int>(owner.Positions.size() - 1) / kRecordsEach;
    ASSERT_LT(received, kSent);
    EXPECT_EQ(driver->DroppedDatagrams(), kSent - received);
    // This is the first report, so the count since the start equals the count in this report.
    const QString logged = QStringLiteral(
                               "Pitch- LPM data: the system dropped %1 datagrams, its "
                               "receive buffer was full (%1 since the start)")
                               .arg(kSent - received);
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Logs.contains(logged); }))
        << owner.Logs.join(u'\n').toStdString();
}

}  // namespace
