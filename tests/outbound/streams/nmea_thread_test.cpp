/*
 * Tests the NMEA output thread in two ways. First, how it derives the pitch's turn against east
 * and its metres-per-degree scales from the field's GPS points. Second, which GGA and VTG
 * sentences it sends for the positions it reads. The fixture feeds samples through
 * TqelLPMServer::PositionDataRecevied under a fake clock. It then starts threads aimed at a
 * FakeNmeaReceiver's port and waits for parsed sentences. NmeaTestCallback gives the thread the
 * server's antenna list and keeps every logged line so that tests can count lines by prefix. The
 * last test runs NmeaOutputs with its shared log path blocked by a directory.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <memory>
#include <numbers>

#include "fakes/fake_nmea_receiver.h"
#include "foundation/logging/file_logger.h"
#include "foundation/position_records.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "measurement/clients/lpm_server.h"
#include "model/field/field.h"
#include "outbound/streams/nmea_outputs.h"
#include "outbound/streams/nmea_thread.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeNmeaReceiver;
using qel::test::NmeaReading;

// Stands in for the thread's owner: the thread takes the antenna list from it, and each line it
// logs is kept in order.
class NmeaTestCallback final : public IqelNMEACallback {
public:
    TqelAntennaList* GetAntennaList() override { return list; }
    void LogMessage(const QString& aText) override { lines << aText; }
    // Counts the logged lines that begin with aStart, giving 0 when none match, so a test can
    // check both that a message appeared and that it appeared only once.
    int Count(const QString& aStart) const {
        int count = 0;
        for (const QString& line : lines)
            count += line.startsWith(aStart) ? 1 : 0;
        return count;
    }

    // Stays null in the angle tests, which only construct the thread; the fixture's SetUp points
    // it at the server's list.
    TqelAntennaList* list = nullptr;
    QStringList lines;
};

// A pitch at 50° N 6° E whose X axis runs from point 1 to point 2, aNorth and aEast degrees
// apart.
std::unique_ptr<TqelField> NmeaTestPitch(double aNorth, double aEast) {
    auto field = std::make_unique<TqelField>();
    // The zero point and point 1 share 50° N 6° E, so only point 2 decides which way the X axis
    // runs.
    for (RqelGPSPosition* point : {&field->GPSZeroPoint(), &field->GPSPoint1()}) {
        point->setLatitude(50);
        point->setLongitude(6);
    }
    field->GPSPoint2().setLatitude(50 + aNorth);
    field->GPSPoint2().setLongitude(6 + aEast);
    return field;
}

// Expected values of the reference's LatDegM and LongDegM; the east scale is larger because a
// degree of longitude is shorter at 50°.
constexpr double kNmeaTestLatDegM = 8.993216059187306e-06;
constexpr double kNmeaTestLongDegM = 1.3990960503381388e-05;  // at 50°

// Worked case: north 0.001 and east 0.001 are 0.001/8.99e-6 ≈ 111.2 m and 0.001/1.399e-5 ≈ 71.5 m,
// so atan2(111.2, 71.5) ≈ 57.27°, not 45°; the third quadrant comes out as 237.27, above 180,
// rather than negative.
TEST(NmeaFieldAngleTest, ThePitchsXAxisIsTurnedAgainstEastFromItsTwoGpsPoints) {
    const struct {
        double north, east, degrees;
        const char* logged;
    } cases[] = {
        {0.001, 0.001, 57.26759279038765, "57.27"},     // east > 0
        {-0.001, 0.001, -57.26759279038765, "-57.27"},  // east > 0, north < 0
        {0.001, -0.001, 122.73240720961235, "122.73"},  // east < 0
        {-0.001, -0.001, 237.26759279038768, "237.27"},
        {0.001, 0, 90, "90.00"},  // east 0, north >= 0
        {0, 0, 90, "90.00"},
        {-0.001, 0, -90, "-90.00"},  // east 0, north < 0
    };
    // The angle is logged with the system decimal separator, so the expected text swaps '.' for it
    // and the test passes under any locale.
    const QChar separator = qel::SystemDecimalSeparator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        NmeaTestCallback callback;
        const auto field = NmeaTestPitch(c.north, c.east);
        // Never started: the test relies on the reference and its InitCalculations log line being
        // ready as soon as the constructor returns.
        const TqelNMEAThread thread(&callback, field.get(), 7, "127.0.0.1", 1, nullptr);
        EXPECT_NEAR(thread.Reference().FieldAngle * 180 / std::numbers::pi, c.degrees, 1e-9);
        EXPECT_DOUBLE_EQ(thread.Reference().LatDegM, kNmeaTestLatDegM);
        EXPECT_DOUBLE_EQ(thread.Reference().LongDegM, kNmeaTestLongDegM);
        EXPECT_EQ(thread.Reference().ZeroLatitude, 50);
        EXPECT_EQ(thread.Reference().ZeroLongitude, 6);
        EXPECT_EQ(callback.lines,
                  QStringList{QStringLiteral("TqelNMEAThread.InitCalculations: FieldAngle=") +
                              QString::fromLatin1(c.logged).replace(u'.', separator)});
    }
}

TEST(NmeaFieldAngleTest, WithoutAFieldTheOriginIsZeroAndTheTurnNone) {
    NmeaTestCallback callback;
    const TqelNMEAThread thread(&callback, nullptr, 7, "127.0.0.1", 1, nullptr);
    EXPECT_EQ(thread.Reference().FieldAngle, 0);
    EXPECT_EQ(thread.Reference().ZeroLatitude, 0);
    EXPECT_EQ(thread.Reference().ZeroLongitude, 0);
    // Without a field, the east scale is the north one, with no latitude correction.
    EXPECT_DOUBLE_EQ(thread.Reference().LongDegM, kNmeaTestLatDegM);
    EXPECT_EQ(callback.lines, QStringList{"TqelNMEAThread.InitCalculations: No Field assigned"});
}

// A transponder fed through the client server under a clock that the test moves, and an NMEA
// thread sending it to a fake GPS device.
class NmeaThreadTest : public ::testing::Test {
protected:
    // Builds the TDateTime for a UTC time of day on a fixed date, so that expected GGA times can
    // be written as times of day.
    static TDateTime UtcTime(QTime aTime) {
        return qel::QDateTimeToDateTime(QDateTime(QDate(2026, 6, 1), aTime, QTimeZone::utc()));
    }

    // The thread reads positions through the callback, so the callback must hand out the very list
    // that the server fills.
    void SetUp() override { callback.list = server.AntennaList(); }

    // A negative aPort means the fixture's receiver, another port sends elsewhere, and 0 makes
    // each pass fail. The thread starts at once, so samples fed beforehand are visible to its
    // first pass.
    void Start(const TqelField* aField, uint16_t anAntennaID = 7, int32_t aPort = -1,
               TqelFileLogger* aLogger = nullptr) {
        threads.push_back(
            std::make_unique<TqelNMEAThread>(&callback, aField, anAntennaID, "127.0.0.1",
                                             aPort < 0 ? receiver.port() : aPort, aLogger));
        threads.back()->start();
    }

    // aCount samples aStepMS apart, each moved by (aDX, aDY) mm from the one before.
    void Feed(int aCount, int aStepMS, int32_t aDX, int32_t aDY, uint16_t anAntennaID = 7) {
        // The clock moves before each sample, so a step of 0 gives several samples the same time
        // and a sample always carries the time the clock shows after it.
        for (int i = 0; i < aCount; ++i) {
            clock.Advance(aStepMS);
            RqelPositionRec position = RqelPositionRec::Create();
            position.AntennaID = anAntennaID;
            // x and y are fixture members, so a track continues across Feed calls; each sample
            // stores the new running value.
            position.XinMM = x += aDX;
            position.YinMM = y += aDY;
            position.Valid = true;
            // The sample enters through the server's receive path with no sender, as a measured
            // sample would.
            server.PositionDataRecevied(nullptr, position);
        }
    }

    // The next sentence of aType that aDone accepts.
    NmeaReading Next(const QByteArray& aType,
                     const std::function<bool(const NmeaReading&)>& aDone = {}) {
        // Cleared first, so only sentences sent after this call count, not older ones from before
        // the last feed.
        receiver.clear();
        std::optional<NmeaReading> found;
        // Every sentence read must parse without error; the last match in a batch wins, and
        // waiting stops once one is found.
        receiver.waitFor([&](const std::vector<NmeaReading>& aRead) {
            for (const NmeaReading& r : aRead) {
                EXPECT_EQ(r.error.toStdString(), "") << r.raw.toStdString();
                if (r.type == aType && (!aDone || aDone(r)))
                    found = r;
            }
            return found.has_value();
        });
        EXPECT_TRUE(found.has_value()) << "no " << aType.toStdString();
        // On timeout the failure is recorded and an empty reading returned, so the caller's checks
        // fail rather than crash.
        return found.value_or(NmeaReading{});
    }

    qel::test::TempFolder folder;
    // 13:05:00 UTC; the ScopedClock below installs this clock for the code under test for the
    // fixture's whole life.
    qel::FakeClock clock{UtcTime(QTime(13, 5, 0))};
    qel::ScopedClock scopedClock{clock};
    TqelLPMServer server;
    NmeaTestCallback callback;
    FakeNmeaReceiver receiver;
    // On the quarter-turned pitch, 1000 mm of X is 1 m north and 100000 mm of Y is 100 m west of
    // the origin, which the first test checks.
    int32_t x = 1000;
    int32_t y = 100000;
    // Last: they end first.
    std::vector<std::unique_ptr<TqelNMEAThread>> threads;
};

TEST_F(NmeaThreadTest, TheFixIsTheNewestPositionOnTheCompassAtTheClocksUtcTime) {
    const auto pitch = NmeaTestPitch(0.001, 0);  // X runs north
    Feed(1, 9005, 0, 0);
    // A single step of 9005 ms puts the newest sample at 13:05:09.005, which the GGA time field
    // must show to the millisecond.
    ASSERT_EQ(clock.Now(), UtcTime(QTime(13, 5, 9, 5)));
    Start(pitch.get());

    const NmeaReading fix = Next("GPGGA");
    EXPECT_EQ(fix.time, "130509.005");
    // Turned a quarter: X is north, Y west.
    EXPECT_NEAR(fix.latitude, 50 + 1 * kNmeaTestLatDegM, 1e-8);
    EXPECT_NEAR(fix.longitude, 6 - 100 * kNmeaTestLongDegM, 1e-8);
    EXPECT_EQ(fix.northSouth, 'N');
    EXPECT_EQ(fix.eastWest, 'E');
    // The log line only shows up while messages are processed, so the wait pumps them; a further
    // sentence then proves it is logged once.
    ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs, [&] {
        return callback.Count("TqelNMEAThread.Execute: First Data written for TP 7") == 1;
    }));
    Next("GPGGA");
    qel::ProcessMessagesFor(0);
    EXPECT_EQ(callback.Count("TqelNMEAThread.Execute: First"), 1);
}

TEST_F(NmeaThreadTest, FiveMetresASecondEastOnAQuarterTurnedPitchAtAnyRate) {
    const auto pitch = NmeaTestPitch(0.001, 0);
    // The ring of 255 samples spans 12.7 s at 20 Hz, 25.4 s at 10 Hz and 50.8 s at 5 Hz.
    for (const int stepMS : {50, 100, 200}) {
        SCOPED_TRACE(stepMS);
        // Server and threads are reset for each rate, so the 300 samples, more than the ring
        // holds, are all of this rate.
        server.Clear();
        threads.clear();
        // East is -Y on this pitch.
        Feed(300, stepMS, 0, -5 * stepMS);
        Start(pitch.get());
        const NmeaReading motion = Next("GPVTG");
        EXPECT_EQ(motion.fields[0], "090.000");
        EXPECT_EQ(motion.fields[4], "9.719");
        EXPECT_EQ(motion.fields[6], "18.000");
    }
}

TEST_F(NmeaThreadTest, StandingStillKeepsTheLastCourseWithEmptySpeeds) {
    const auto pitch = NmeaTestPitch(0.001, 0);
    // North-east on the compass: +X and -Y.
    Feed(300, 100, 1000, -1000);
    Start(pitch.get());
    EXPECT_EQ(Next("GPVTG").fields[0], "045.000");

    // A ring of samples on one spot.
    Feed(300, 100, 0, 0);
    // Sentences computed before the still samples filled the ring may still carry a speed, so the
    // wait is for one whose km/h field is empty.
    const NmeaReading still = Next("GPVTG", [](const NmeaReading& r) { return !r.kmh; });
    EXPECT_EQ(still.fields[0], "045.000");
    EXPECT_FALSE(still.knots.has_value());
}

TEST_F(NmeaThreadTest, ATransponderThatNeverMovedHasNoCourse) {
    const auto pitch = NmeaTestPitch(0.001, 0);
    Feed(300, 100, 0, 0);
    Start(pitch.get());
    const NmeaReading motion = Next("GPVTG");
    // With no movement at all, the course and every speed field are empty.
    EXPECT_EQ(motion.raw.left(21), "$GPVTG,,T,,M,,N,,K,D*");
}

TEST_F(NmeaThreadTest, NothingIsSentWithoutAValidPositionOfTheLast10Seconds) {
    FakeNmeaReceiver silent;
    Feed(1, 100, 0, 0, 7);
    // 10001 ms leaves antenna 7's only sample just past the 10-second limit.
    clock.Advance(10001);
    RqelPositionRec invalid = RqelPositionRec::Create();
    invalid.AntennaID = 8;
    invalid.XinMM = invalid.YinMM = 1000;
    server.PositionDataRecevied(nullptr, invalid);
    // A step of 0 gives antenna 10's sample the current time, so it is fresh.
    Feed(1, 0, 0, 0, 10);
    // Too old, not valid, unknown; and one that sends, to tell that passes ran.
    for (const uint16_t antenna : {7, 8, 9})
        Start(nullptr, antenna, silent.port());
    Start(nullptr, 10);
    // Six sentences from antenna 10 give the other threads time for passes of their own; none of
    // these may reach the silent receiver, and only antenna 10 logs its first data.
    ASSERT_TRUE(receiver.waitForCount(6));
    EXPECT_TRUE(silent.readings().empty());
    EXPECT_EQ(callback.Count("TqelNMEAThread.Execute: First Data written for TP "), 1);
}

TEST_F(NmeaThreadTest, APassThatFailsIsLoggedEveryTimeAndTheThreadGoesOn) {
    Feed(1, 100, 0, 0);
    // Port 0 makes every pass fail with the same error; seeing it three times shows that the
    // thread keeps running after a failure.
    Start(nullptr, 7, 0);
    ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs, [&] {
        return callback.Count("TqelNMEAThread.Execute: Error: No port: 0") >= 3;
    }));
}

TEST_F(NmeaThreadTest, AReceiverThatIsNotListeningMakesNoErrorAndTheLogHoldsTheSentences) {
    // The receiver is made and destroyed in its own scope, so its port is known but nothing
    // listens on it.
    quint16 closedPort = 0;
    {
        FakeNmeaReceiver gone;
        closedPort = gone.port();
    }
    const QString logFile = folder.file(QStringLiteral("NMEA.log"));
    {
        TqelFileLogger logger;
        logger.setFilename(logFile);
        Feed(1, 100, 0, 0);
        Start(nullptr, 7, closedPort, &logger);
        ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs, [&] {
            // Flushed on every check so that the file size reflects what has been written; more
            // than 400 bytes means several sentences.
            logger.Flush();
            return QFileInfo(logFile).size() > 400;
        }));
        // The threads end while the logger they write to is still alive.
        threads.clear();
    }
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    // Splitting on '\n' leaves an empty tail after the last line, which is skipped; GGA and VTG
    // lines alternate starting with GGA.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_TRUE(lines[i].startsWith(i % 2 == 0 ? "$GPGGA," : "$GPVTG,"));
        // Written by the logger with one CR LF, the sentence's own left off.
        EXPECT_TRUE(lines[i].endsWith('\r') && !lines[i].endsWith("\r\r"));
        // Restoring the '\n' turns the line back into a whole sentence for the parser.
        EXPECT_TRUE(qel::test::ReadNmeaSentence(lines[i] + '\n').error.isEmpty());
    }
    EXPECT_EQ(callback.Count("TqelNMEAThread.Execute: Error"), 0);
}

TEST_F(NmeaThreadTest, SendsWhileTheMainThreadAddsSamplesAndClearsTheList) {
    const auto pitch = NmeaTestPitch(0.001, 0.001);
    // Two threads, for antennas 7 and 8, read the list while this thread feeds both and clears the
    // server after every 300 samples.
    Start(pitch.get());
    Start(pitch.get(), 8);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 300; ++i) {
            Feed(1, 20, 100, 50);
            Feed(1, 0, 0, 0, 8);
            // Messages are processed now and then so that work queued by the threads is not held
            // up.
            if (i % 50 == 0)
                qel::ProcessMessages();
        }
        server.Clear();
    }
    // A fresh sample after the last clear gives the thread something to send again.
    Feed(1, 20, 100, 50);
    EXPECT_FALSE(Next("GPGGA").time.isEmpty());
}

// The shared log that cannot be opened is logged once; the threads send without it.
TEST(NmeaOutputsTest, ALogFileThatCannotBeOpenedIsLoggedOnceAndSendingGoesOn) {
    qel::test::TempFolder folder;
    // The shared log goes in the executable folder, so it is pointed at the temp folder here and
    // reset at the end because the setting is process-wide.
    qel::SetExecutableFolderForTests(folder.path());
    // A directory with the log's name makes opening the log fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("NMEA.log")));
    TqelLPMServer server;
    NmeaTestCallback callback;
    callback.list = server.AntennaList();
    FakeNmeaReceiver receiver;
    RqelPositionRec position = RqelPositionRec::Create();
    // Both antennas get the same valid position at the current time.
    position.XinMM = position.YinMM = 1000;
    position.Valid = true;
    for (const uint16_t antenna : {7, 8}) {
        position.AntennaID = antenna;
        server.PositionDataRecevied(nullptr, position);
    }
    {
        // The outputs live in their own scope so that their threads have ended before the log
        // lines are counted.
        qel::NmeaOutputs outputs(&callback);
        outputs.Add(nullptr, 7, "127.0.0.1", receiver.port());
        outputs.Add(nullptr, 8, "127.0.0.1", receiver.port());
        EXPECT_EQ(outputs.Count(), 2);
        // Eight sentences show that both threads send even though the log could not be opened.
        EXPECT_TRUE(receiver.waitForCount(8));
        outputs.Clear();
        EXPECT_EQ(outputs.Count(), 0);
    }
    // One line for two outputs: the failed open is reported once, not once per thread.
    EXPECT_EQ(callback.Count("NMEA log: "), 1) << callback.lines.join(u'\n').toStdString();
    qel::SetExecutableFolderForTests(QString());
}

}  // namespace
