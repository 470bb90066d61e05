/*
 * Tests the PosiStageNet thread: the layout of its data and info packets, per-kind frame counters,
 * positions in metres with a height offset chosen by tracker name, extrapolation from the last two
 * samples, the tracker limit, and chunks too long for their length field. Samples go straight into
 * a TqelAntennaList under a fake clock, and most tests call PrepareDataPacket and
 * PrepareInfoPacket directly to check bytes or fields. The running thread is tested against a
 * FakePsnReceiver. A fake tick source drives its info timing, and the fake clock gives the
 * packets' time of day.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "fakes/fake_psn_receiver.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/antenna_list_fakes.h"
#include "outbound/streams/posistagenet_packets.h"
#include "outbound/streams/posistagenet_thread.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "platform/tick_count.h"

namespace {

using qel::test::FakePsnReceiver;
using qel::test::PsnPacket;
using qel::test::Sample;

// Bytes from text such as "55 67 cc 80"; anything but hex digits is ignored.
QByteArray PsnHex(const char* aText) {
    QByteArray digits;
    for (const char* at = aText; *at; ++at) {
        // The char is cast to unsigned char because std::isxdigit is undefined for negative
        // values; spaces and other separators are dropped before fromHex.
        if (std::isxdigit(static_cast<unsigned char>(*at)))
            digits += *at;
    }
    return QByteArray::fromHex(digits);
}

// The owner of the thread: the antenna list it hands out and the lines it was told to log.
class PsnFakeOwner final : public IqelPosiStageNetCallback {
public:
    // The list is only pointed to; the fixture owns it.
    explicit PsnFakeOwner(TqelAntennaList* aList) : list(aList) {}
    TqelAntennaList* GetAntennaList() override { return list; }
    void LogMessage(const QString& aText) override { lines << aText; }

    TqelAntennaList* list;
    QStringList lines;
};

class PosiStageNetTest : public ::testing::Test {
protected:
    // The prediction time is a process-wide setting, so it is zeroed before and after every test
    // to keep one test's value out of the next.
    void SetUp() override { ServerConfig()->setPosiStageNetPredictTimeMS(0); }
    void TearDown() override { ServerConfig()->setPosiStageNetPredictTimeMS(0); }

    std::unique_ptr<TqelPosiStageNetThread> MakeThread(quint16 aPort = 56565) {
        // Not started; tests that want the send loop call start themselves.
        return std::make_unique<TqelPosiStageNetThread>(&owner, QStringLiteral("127.0.0.1"), aPort);
    }
    // A known transponder with a position now.
    void AddSample(uint16_t anAntennaID, int32_t aX, int32_t aY, int32_t aZ) {
        // Sample sets the id and X/Y with the clock's current time; Z is filled in here.
        RqelPositionRec position = Sample(anAntennaID, aX, aY);
        position.ZinMM = aZ;
        list.AddData(&control, position);
    }
    static std::array<float, 3> Position(TqelPosiStageNetThread& aThread, int anIndex) {
        // Tracker positions are only computed while a data packet is prepared, so one is prepared
        // before reading.
        aThread.PrepareDataPacket();
        const TqelPSNDataTrackerPos& pos =
            aThread.PSNData().TrackerDataList.Trackers[static_cast<size_t>(anIndex)].Pos;
        return {pos.PosX, pos.PosY, pos.PosZ};
    }

    qel::FakeClock clock{qel::test::Noon()};
    qel::ScopedClock scopedClock{clock};
    FakeMeasurementControl control;
    FakeAntennaListOwner listOwner;
    TqelAntennaList list{&listOwner};
    PsnFakeOwner owner{&list};
};

TEST_F(PosiStageNetTest, TheDataPacketOfTwoTrackersHasTheLayoutOfTheTables) {
    AddSample(7, 1000, 2000, 300);
    auto thread = MakeThread();
    ASSERT_EQ(thread->AddTracker(QStringLiteral("Anna"), 7), 0);
    // Tracker 9 has no sample, so its position is 0, 0 with only its name's height offset.
    ASSERT_EQ(thread->AddTracker(QStringLiteral("A"), 9), 1);  // unknown: 0, 0 and its offset

    const QByteArray expected = PsnHex(
        "55 67 cc 80"                           // 0x6755, length 204, sub-chunks
        "00 00 0c 00  00 2e 93 02 00 00 00 00"  // header: 12:00:00.000 = 43,200,000 ms
        "02 02 01 01"                           // version 2.2, frame 1, one packet
        "01 00 b8 80"                           // tracker list, 184 bytes
        "00 00 58 80"                           // tracker 0, 88 bytes
        "00 00 0c 00  00 00 80 3f  00 00 00 40  9a 99 99 3e"  // position 1.0, 2.0, 0.3
        "01 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"  // speed
        "02 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"  // orientation
        "03 00 04 00  00 00 00 00"                            // status
        "04 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"  // acceleration
        "05 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"  // target
        "01 00 58 80"                                         // tracker 1
        "00 00 0c 00  00 00 00 00  00 00 00 00  00 00 80 3f"  // position 0, 0, 1.0
        "01 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"
        "02 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"
        "03 00 04 00  00 00 00 00"
        "04 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00"
        "05 00 0c 00  00 00 00 00  00 00 00 00  00 00 00 00");
    // 208 bytes: the 4-byte chunk header plus the 204 its length states.
    ASSERT_EQ(expected.size(), 208);
    EXPECT_EQ(thread->PrepareDataPacket().toByteArray().toHex(' '), expected.toHex(' '));
}

TEST_F(PosiStageNetTest, TheInfoPacketNamesTheSystemAndTheTrackers) {
    auto thread = MakeThread();
    thread->AddTracker(QStringLiteral("A"), 3);
    thread->AddTracker(QStringLiteral("Bob"), 4);

    const QByteArray expected = PsnHex(
        "56 67 33 80"                           // 0x6756, length 51, sub-chunks
        "00 00 0c 00  00 2e 93 02 00 00 00 00"  // header: 12:00:00.000
        "02 00 01 01"                           // version 2.0, frame 1, one packet
        "01 00 07 00  51 65 6c 76 61 6e 69"     // system name "Qelvani"
        "02 00 14 80"                           // tracker list, 20 bytes
        "00 00 05 80  00 00 01 00  41"          // tracker 0: name "A"
        "01 00 07 80  00 00 03 00  42 6f 62");  // tracker 1: name "Bob"
    EXPECT_EQ(thread->PrepareInfoPacket().toByteArray().toHex(' '), expected.toHex(' '));
}

TEST_F(PosiStageNetTest, FrameIdsCountPerKindFromOneAndWrapAfter255) {
    auto thread = MakeThread();
    thread->AddTracker(QStringLiteral("A"), 3);
    // Offset of the frame id: chunk header 4, header sub-chunk header 4, 8-byte timestamp, 2
    // version bytes.
    constexpr qsizetype kFrameIdAt = 4 + 4 + 8 + 2;
    std::vector<int> data;
    std::vector<int> info;
    for (int i = 0; i < 257; ++i) {
        // Data and info counters are separate: info packets at i = 0, 100 and 200 get 1, 2, 3,
        // while data goes 1 to 255 and wraps to 0, then 1.
        data.push_back(static_cast<uint8_t>(thread->PrepareDataPacket()[kFrameIdAt]));
        if (i % 100 == 0)
            info.push_back(static_cast<uint8_t>(thread->PrepareInfoPacket()[kFrameIdAt]));
    }
    EXPECT_EQ(info, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[254], 255);
    EXPECT_EQ(data[255], 0);
    EXPECT_EQ(data[256], 1);
}

TEST_F(PosiStageNetTest, PositionsAreMetresWithTheNamesOffsetOrZeroWithoutAPosition) {
    struct Case {
        const char* name;
        bool known;
        int64_t ageMs;
        std::array<float, 3> expected;
    };
    // The offset is chosen by the whole name with case counted: "A" and "B" add 1.0 m and "D" adds
    // 1.5 m, while "Anna" and "d" add nothing; without a position, Z is the offset alone.
    const Case cases[] = {
        {"Anna", true, 0, {1.0f, 2.0f, 0.3f}},
        {"A", true, 0, {1.0f, 2.0f, 1.3f}},
        {"B", true, 0, {1.0f, 2.0f, 1.3f}},
        {"D", true, 0, {1.0f, 2.0f, 1.8f}},
        {"d", true, 0, {1.0f, 2.0f, 0.3f}},
        {"D", true, 10001, {0.0f, 0.0f, 1.5f}},  // no position for more than 10 s
        {"D", false, 0, {0.0f, 0.0f, 1.5f}},     // an antenna the list does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        // The clock is reset each time because the age case moves it on.
        clock.Set(qel::test::Noon());
        if (c.known)
            AddSample(7, 1000, 2000, 300);
        // 10001 ms makes the sample older than the 10 seconds a position may be.
        clock.Advance(c.ageMs);
        auto thread = MakeThread();
        thread->AddTracker(QString::fromLatin1(c.name), 7);
        const std::array<float, 3> pos = Position(*thread, 0);
        EXPECT_FLOAT_EQ(pos[0], c.expected[0]);
        EXPECT_FLOAT_EQ(pos[1], c.expected[1]);
        EXPECT_FLOAT_EQ(pos[2], c.expected[2]);
    }
    // Nothing of it is a failure.
    for (const QString& line : owner.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("Error"))) << line.toStdString();
}

TEST_F(PosiStageNetTest, ANewSampleIsExtrapolatedByThePredictionTimeOnlyInThePassThatSeesIt) {
    auto thread = MakeThread();
    thread->AddTracker(QStringLiteral("Anna"), 7);
    AddSample(7, 1000, 2000, 0);
    // A single sample gives no velocity, so the position is the sample itself.
    EXPECT_FLOAT_EQ(Position(*thread, 0)[0], 1.0f);  // nothing to extrapolate from

    ServerConfig()->setPosiStageNetPredictTimeMS(100);  // read at every pass
    clock.Advance(40);
    AddSample(7, 1200, 2000, 0);
    // 200 mm in 40 ms, 100 ms ahead: 500 mm further.
    EXPECT_FLOAT_EQ(Position(*thread, 0)[0], 1.7f);
    // The next pass sees no new sample, so it gives the raw 1.2 m without extrapolation.
    EXPECT_FLOAT_EQ(Position(*thread, 0)[0], 1.2f);
    EXPECT_FLOAT_EQ(Position(*thread, 0)[1], 2.0f);

    // Across midnight the two samples are still 40 ms apart.
    clock.Set(IncMilliSecond(qel::test::Noon(), 43200000 - 20));  // 23:59:59.980
    AddSample(7, 1000, 2000, 0);
    // This pass takes in the first sample, so the next one sees exactly one new sample.
    Position(*thread, 0);
    clock.Advance(40);
    AddSample(7, 1200, 2000, 0);
    // 1.7 again shows the 40 ms gap is measured across the day boundary, not as a negative span.
    EXPECT_FLOAT_EQ(Position(*thread, 0)[0], 1.7f);
}

TEST_F(PosiStageNetTest, AddTrackerRenamesTheSameTransponderAndRefusesThe356th) {
    list.AddAntenna(&control, 7, 1, 1);
    auto thread = MakeThread();
    EXPECT_EQ(thread->AddTracker(QStringLiteral("Vest 7"), 7), 0);
    EXPECT_EQ(thread->AddTracker(QStringLiteral("Unknown 20"), 20), 1);
    EXPECT_EQ(thread->AddTracker(QStringLiteral("Unknown 21"), 21), 2);
    // Transponder 7 again returns its index 0 and renames the tracker, so the count stays at 3.
    EXPECT_EQ(thread->AddTracker(QStringLiteral("Anna"), 7), 0);
    EXPECT_EQ(thread->TrackerCount(), 3);
    EXPECT_EQ(thread->PSNInfo().TrackerNameList.Trackers[0].TrackerName.Name, "Anna");

    QString error;
    std::optional<PsnPacket> info =
        qel::test::DecodePsnPacket(thread->PrepareInfoPacket().toByteArray(), &error);
    ASSERT_TRUE(info) << error.toStdString();
    ASSERT_EQ(info->trackers.size(), 3u);
    EXPECT_EQ(info->trackers[0].name, "Anna");
    EXPECT_EQ(info->trackers[2].name, "Unknown 21");

    // Fills up to kPSNMaxTrackers; each new transponder gets the next index.
    for (int i = 3; i < qel::kPSNMaxTrackers; ++i)
        ASSERT_EQ(thread->AddTracker(QStringLiteral("T%1").arg(i), static_cast<uint16_t>(100 + i)),
                  i);
    owner.lines.clear();
    // Past the limit the call returns -1 and logs exactly one line.
    EXPECT_EQ(thread->AddTracker(QStringLiteral("Too many"), 999), -1);
    ASSERT_EQ(owner.lines.size(), 1);
    EXPECT_TRUE(owner.lines[0].startsWith(QStringLiteral("TqelPosiStageNetThread.AddTracker: ")));
    // The fullest packet still has a length its header can carry.
    const QByteArray full = thread->PrepareDataPacket().toByteArray();
    // 24 bytes of headers plus 92 per tracker, the same sizes as the 208 bytes for two trackers in
    // the first test.
    EXPECT_EQ(full.size(), 24 + 92 * qel::kPSNMaxTrackers);
    const auto packet = qel::test::DecodePsnPacket(full, &error);
    ASSERT_TRUE(packet) << error.toStdString();
    EXPECT_EQ(packet->trackers.size(), static_cast<size_t>(qel::kPSNMaxTrackers));
}

TEST_F(PosiStageNetTest, AChunkLongerThanItsLengthCanSayRaisesInsteadOfBeingSent) {
    auto thread = MakeThread();
    // A 40000-character name cannot fit in a chunk's length field.
    thread->AddTracker(QString(40000, QLatin1Char('x')), 3);
    EXPECT_THROW(thread->PrepareInfoPacket(), EPSNPacketError);
    // The data packet carries no names, so it still builds at 24 + 92 bytes.
    EXPECT_EQ(thread->PrepareDataPacket().size(), 24 + 92);
}

// The thread against the fake receiver: the info packets follow the monotonic clock, so they go
// on past midnight; a failing info packet is logged while the data go on.
TEST_F(PosiStageNetTest, TheThreadSendsInfoEachSecondPastMidnightAndLogsItsLife) {
    // The tick source starts at 1000; the info packets' timing follows it, not the wall clock.
    qel::FakeTickSource ticks(1000);
    qel::ScopedTickSource scopedTicks(ticks);
    // 500 ms before midnight, so that the clock can be moved across it later.
    clock.Set(IncMilliSecond(qel::test::Noon(), 43200000 - 500));  // 23:59:59.500
    AddSample(7, 1000, 2000, 300);
    FakePsnReceiver receiver;
    auto thread = MakeThread(receiver.port());
    thread->AddTracker(QStringLiteral("Anna"), 7);
    thread->AddTracker(QStringLiteral("B"), 8);
    thread->start();

    ASSERT_TRUE(receiver.waitFor([&] { return receiver.data().size() >= 3; }));
    // The ticks have not moved yet, so no info packet has been sent, while data packets flow
    // regardless.
    EXPECT_TRUE(receiver.infos().empty());  // the first one about a second after creation
    ticks.Advance(1001);
    ASSERT_TRUE(receiver.waitFor([&] { return !receiver.infos().empty(); }));
    // The wall clock moves past midnight, so the second info packet's timestamp starts again near
    // zero.
    clock.Advance(1000);  // past midnight
    ticks.Advance(1001);
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.infos().size() >= 2; }));

    const PsnPacket& info = receiver.infos()[1];
    EXPECT_EQ(info.header.frameId, 2);
    EXPECT_LT(info.header.timestamp, 1000u);  // the time of day, after midnight
    EXPECT_EQ(info.systemName, "Qelvani");
    ASSERT_EQ(info.trackers.size(), 2u);
    EXPECT_EQ(info.trackers[1].name, "B");
    const PsnPacket& data = receiver.data().back();
    ASSERT_EQ(data.trackers.size(), 2u);
    // Tracker 8 has no sample: 0, 0, and 1.0 m for the name "B".
    EXPECT_EQ(data.trackers[1].pos, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(receiver.errors().isEmpty()) << receiver.errors().join(u'\n').toStdString();

    // Destroying the thread ends it; the log must then hold exactly the three lines below and no
    // error.
    thread.reset();
    const QStringList expected = {
        QStringLiteral("TqelPosiStageNetThread.Create: UDP Destination: 127.0.0.1:%1")
            .arg(receiver.port()),
        "TqelPosiStageNetThread.Execute: 2 Trackers", "TqelPosiStageNetThread.Execute: Finished"};
    EXPECT_EQ(owner.lines, expected);
}

TEST_F(PosiStageNetTest, AFailingPassIsLoggedAndTheDataGoOn) {
    qel::FakeTickSource ticks(1000);
    qel::ScopedTickSource scopedTicks(ticks);
    FakePsnReceiver receiver;
    auto thread = MakeThread(receiver.port());
    // The oversized name makes every info packet throw, while data packets still go out.
    thread->AddTracker(QString(40000, QLatin1Char('x')), 7);
    thread->start();
    // More than a second of ticks makes the next pass try an info packet.
    ticks.Advance(1001);
    const auto failed = [&] {
        for (const QString& line : owner.lines) {
            if (line.startsWith(QStringLiteral("TqelPosiStageNetThread.Execute: Error: ")))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(receiver.waitFor(failed));
    const size_t dataSoFar = receiver.data().size();
    // More than two further data packets after the logged error show the thread keeps sending.
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.data().size() > dataSoFar + 2; }));
    EXPECT_TRUE(receiver.infos().empty());
    EXPECT_TRUE(receiver.errors().isEmpty());
}

// The main thread adds samples and clears the list while the thread reads it; under
// ThreadSanitizer this proves that the thread reads only through the list's copy-out readers.
TEST_F(PosiStageNetTest, TheThreadReadsTheListWhileTheMainThreadWritesAndClearsIt) {
    FakePsnReceiver receiver;
    // The list is filled before start, so every tracker has a position from the first pass.
    for (uint16_t id = 1; id <= 4; ++id)
        AddSample(id, 1000 * id, 2000, 0);
    auto thread = MakeThread(receiver.port());
    for (uint16_t id = 1; id <= 4; ++id)
        thread->AddTracker(QStringLiteral("T%1").arg(id), id);
    thread->start();
    // Until the thread has sent a few packets meanwhile.
    for (int round = 0; receiver.data().size() < 5 && round < 1000000; ++round) {
        for (uint16_t id = 1; id <= 4; ++id)
            AddSample(id, 1000 * id + round % 1000, 2000, 0);
        if (round % 50 == 0)
            list.Clear();
        if (round % 20 == 0)
            receiver.poll();
    }
    EXPECT_GE(receiver.data().size(), 5u);
    // The thread is stopped before errors are checked, so no packet arrives during the check.
    thread.reset();
    EXPECT_TRUE(receiver.errors().isEmpty());
}

}  // namespace
