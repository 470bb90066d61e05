/*
 * Tests the message framing shared by TlpmPort sockets. Bytes from a fake TCP peer, a UDP datagram
 * or direct injection are split by a boundary-check callback into whole messages. Each message
 * goes to a datagram handler as a QBuffer, or in place as a pointer and size. Bytes of an
 * incomplete message stay pending until the rest arrives. A failing check, a throwing handler or
 * an over-full buffer is logged, and the failing check and the full buffer also close the
 * connection. The tests also cover a handler that closes or frees its own port, construction
 * checks, automatic port numbering and display names.
 */
#include "shared/lpm_port.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHostAddress>
#include <QUdpSocket>
#include <memory>
#include <vector>

#include "fakes/fake_tcp_peer.h"
#include "shared/lpm_client_socket.h"
#include "shared/lpm_udp_socket.h"
#include "socket_test_support.h"

QEL_DECLARE_EXCEPTION(ETestProblem, Exception);

namespace {

using qel::test::FakeTcpPeer;
using qel::test::Frame;
using qel::test::FrameBoundaryCheck;
using qel::test::LogCapture;
using qel::test::WaitUntil;

// A client socket connected to a fake server that sends the test's bytes.
class PortFramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler checks that it receives this port as sender and a buffer already positioned
        // at its end. It then records a copy and calls the test's optional per-message hook.
        FPort = std::make_unique<TlpmClientSocket>(
            [this](TlpmPort* aSender, QBuffer& aDatagram) {
                EXPECT_EQ(aSender, FPort.get());
                // Handed over positioned at its end.
                EXPECT_EQ(aDatagram.pos(), aDatagram.size());
                FMessages.push_back(aDatagram.data());
                if (FOnMessage) {
                    FOnMessage(aDatagram.data());
                }
            },
            [this](const char* aDatagram, int32_t aSize, int32_t& aLength) {
                // Goes through FCheck at each call, so a test can swap the check after SetUp,
                // before any data arrives.
                FCheck(aDatagram, aSize, aLength);
            });
        ASSERT_NE(FPeer.listen(), 0);
        // No reconnect after a drop: the test watches the one connection.
        FPort->connect(QStringLiteral("127.0.0.1"), QString::number(FPeer.port()), 0);
        // Both sides must see the connection before a test sends anything.
        ASSERT_TRUE(WaitUntil([this] { return FPort->Connected() && FPeer.isConnected(); }));
    }

    void TearDown() override {
        FPort.reset();
        // Runs the deferred deletes left by the port, so no object outlives the test into the next
        // one.
        qel::test::FlushDeferredDeletes();
    }

    FakeTcpPeer FPeer;
    std::unique_ptr<TlpmClientSocket> FPort;
    std::vector<QByteArray> FMessages;
    std::function<void(const QByteArray&)> FOnMessage;
    TlpmDatagramBoundaryCheckProc FCheck = FrameBoundaryCheck;
};

TEST_F(PortFramingTest, TwoAndAHalfMessagesInOneReadGiveTwoAndTheThirdWhenComplete) {
    const QByteArray first = Frame(1, 0);
    const QByteArray second = Frame(2, 32);
    const QByteArray third = Frame(3, 3200);
    const QByteArray half = third.left(1600);

    FPeer.send(first + second + half);
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 2; }));
    // A short extra pump shows that no third message comes early from the half frame.
    qel::ProcessMessagesFor(20);
    EXPECT_EQ(FMessages, (std::vector<QByteArray>{first, second}));
    // Exactly the 1600 bytes of the half frame stay pending.
    EXPECT_EQ(FPort->PendingBytes(), half.size());

    FPeer.send(third.mid(half.size()));
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 3; }));
    EXPECT_EQ(FMessages.back(), third);
    EXPECT_EQ(FPort->PendingBytes(), 0);
}

TEST_F(PortFramingTest, AStreamSentOneByteAtATimeArrivesWholeAndInOrder) {
    const QByteArray stream = Frame(4, 12) + Frame(5, 0) + Frame(6, 40);
    // One piece per byte, so every read ends inside a message.
    FPeer.send(stream, std::vector<int>(stream.size(), 1));
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 3; }));
    EXPECT_EQ(FMessages, (std::vector<QByteArray>{Frame(4, 12), Frame(5, 0), Frame(6, 40)}));
    EXPECT_EQ(FPort->PendingBytes(), 0);
}

TEST_F(PortFramingTest, ACheckThatNeverAnswersDeliversNothingAndKeepsTheBytes) {
    // A check that never sets the length reports no boundary. Frame(7, 100) then stays whole in
    // the buffer as 108 pending bytes.
    FCheck = [](const char*, int32_t, int32_t&) {};
    FPeer.send(Frame(7, 100));
    ASSERT_TRUE(WaitUntil([this] { return FPort->PendingBytes() == 108; }));
    EXPECT_TRUE(FMessages.empty());
}

TEST_F(PortFramingTest, AHandlerThatRaisesIsLoggedAndTheNextMessageStillArrives) {
    LogCapture log;
    FOnMessage = [](const QByteArray& aMessage) {
        // Only the first frame's handler call throws; the second must still be delivered.
        if (aMessage.at(0) == 1) {
            throw ETestProblem(QStringLiteral("boom"));
        }
    };
    FPeer.send(Frame(1, 4) + Frame(2, 4));
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 2; }));
    EXPECT_EQ(FMessages.back(), Frame(2, 4));
    EXPECT_EQ(
        log.count(QStringLiteral("(ERR) Problem in processDatagram event (ETestProblem - boom)")),
        1);
    EXPECT_TRUE(FPort->Connected());
}

TEST_F(PortFramingTest, CorruptStreamsAreLoggedAndTheConnectionCloses) {
    struct Case {
        const char* Name;
        TlpmDatagramBoundaryCheckProc Check;
        QString Line;
    };
    // A check that throws is logged as BUG; a check that claims 1000 bytes of a 108-byte input
    // drops the input with an ERR line. Both end the connection.
    const std::vector<Case> cases = {
        {"check raises",
         [](const char*, int32_t, int32_t&) { throw ETestProblem(QStringLiteral("corrupt")); },
         QStringLiteral("(BUG) Problem in onDataAvailable(..): (ETestProblem - corrupt)")},
        {"check answers more than it was given",
         [](const char*, int32_t, int32_t& aLength) { aLength = 1000; },
         QStringLiteral("(ERR) TlpmClientSocket dropped its input: the boundary check found 1000 "
                        "bytes in ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LogCapture log;
        FCheck = c.Check;
        FPeer.send(Frame(8, 100));
        EXPECT_TRUE(FPeer.waitForDisconnect());
        EXPECT_TRUE(WaitUntil([this] { return FPort->State() == ipsClosed; }));
        EXPECT_TRUE(FMessages.empty());
        // Matched as a prefix, since the logged line goes on past the byte count.
        EXPECT_TRUE(log.contains(c.Line)) << log.lines().join(u'\n').toStdString();
        // Next round on a fresh connection.
        FPort->connect(QStringLiteral("127.0.0.1"), QString::number(FPeer.port()), 0);
        ASSERT_TRUE(WaitUntil([this] { return FPort->Connected() && FPeer.isConnected(); }));
    }
}

TEST_F(PortFramingTest, APeerThatSendsForeverWithoutABoundaryIsClosedAtTheCap) {
    LogCapture log;
    constexpr int32_t kCap = 1024 * 1024;
    // A 1 MiB cap together with a check that never finds a boundary: the buffer must fill to
    // exactly the cap and the port must then close.
    FPort->setMaxBufferSize(kCap);
    FCheck = [](const char*, int32_t, int32_t&) {};
    int32_t largestBuffer = 0;
    // The raw-input hook runs at each read, so it sees the largest size the buffer reaches.
    FPort->setOnRawInput([&](TlpmPort* aPort, uint32_t, const char*, int32_t) {
        largestBuffer = std::max(largestBuffer, aPort->BufferSize());
    });
    FPeer.flood(64 * 1024);
    // Up to 20 s, since well over a megabyte has to arrive before the cut.
    ASSERT_TRUE(FPeer.waitForDisconnect(20000));
    EXPECT_GT(FPeer.bytesSent(), kCap);
    EXPECT_EQ(largestBuffer, kCap);
    EXPECT_LE(FPort->BufferSize(), kCap);
    EXPECT_TRUE(FMessages.empty());
    EXPECT_EQ(log.count(QStringLiteral(
                  "(ERR) TlpmClientSocket dropped its input: a message does not fit into 1048576 "
                  "bytes")),
              1);
}

TEST_F(PortFramingTest, PartialMessagesMoveToTheFrontInsteadOfGrowingTheBuffer) {
    // Reads that keep ending inside a message: the buffer must stay at its first size.
    QByteArray stream;
    for (int i = 0; i < 200; ++i) {
        // Ids run 1 to 100 twice, so frame 199 carries id 100.
        stream += Frame(i % 100 + 1, 1000);
    }
    // 700-byte pieces are shorter than one frame, so most reads end partway through a message.
    std::vector<int> pieces(stream.size() / 700 + 1, 700);
    FPeer.send(stream, pieces);
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 200; }));
    EXPECT_EQ(FMessages[199], Frame(100, 1000));
    // The first read doubles the empty buffer (its free room is not above 16384); no more.
    EXPECT_EQ(FPort->BufferSize(), 2 * TlpmPort::kInitialBufferSize);
}

TEST_F(PortFramingTest, AHandlerThatFreesItsPortStopsTheLoop) {
    // Freeing the port from inside its handler must stop delivery after the first of the three
    // messages.
    FOnMessage = [this](const QByteArray&) { FPort.reset(); };
    FPeer.send(Frame(1, 4) + Frame(2, 4) + Frame(3, 4));
    ASSERT_TRUE(WaitUntil([this] { return !FPort; }));
    EXPECT_TRUE(FPeer.waitForDisconnect());
    qel::test::FlushDeferredDeletes();
    EXPECT_EQ(FMessages.size(), 1u);
}

TEST_F(PortFramingTest, AHandlerThatDisconnectsGetsNoFurtherMessage) {
    // After a disconnect from inside the handler, the two remaining messages are not delivered.
    FOnMessage = [this](const QByteArray&) { FPort->disconnect(); };
    FPeer.send(Frame(1, 4) + Frame(2, 4) + Frame(3, 4));
    ASSERT_TRUE(WaitUntil([this] { return FPort->State() == ipsClosed; }));
    EXPECT_EQ(FMessages.size(), 1u);
}

// Ports fed without a socket.
class InjectTest : public ::testing::Test {
protected:
    // With no socket started, this port is fed only through injectRawData.
    TlpmUDPSocket FPort{
        [this](TlpmPort*, QBuffer& aDatagram) { FMessages.push_back(aDatagram.data()); },
        FrameBoundaryCheck};
    std::vector<QByteArray> FMessages;
};

TEST_F(InjectTest, InjectedBytesAreFramedLikeReceivedOnes) {
    std::vector<uint32_t> ticks;
    FPort.setOnRawInput(
        [&](TlpmPort*, uint32_t aTick, const char*, int32_t) { ticks.push_back(aTick); });
    const QByteArray stream = Frame(1, 10) + Frame(2, 0);
    // The split at byte 5 cuts the first frame; its rest comes with the second injection.
    FPort.injectRawData(11, stream.constData(), 5);
    FPort.injectRawData(12, stream.constData() + 5, stream.size() - 5);
    // Checked right away without pumping: injection frames and delivers within the call.
    EXPECT_EQ(FMessages, (std::vector<QByteArray>{Frame(1, 10), Frame(2, 0)}));
    EXPECT_EQ(ticks, (std::vector<uint32_t>{11, 12}));
    // Injected input does not set the receive tick; only the ticks passed in reach the raw-input
    // hook.
    EXPECT_EQ(FPort.LastReceiveTick(), 0u);
}

TEST_F(InjectTest, ABlockLargerThanTheFreeRoomIsTakenWhole) {
    QByteArray stream;
    for (int i = 0; i < 30; ++i) {
        stream += Frame(i + 1, 32 * 100 + 4);
    }
    // About thirty 3.2 KB frames in one block, far beyond the free room, still arrive in a single
    // call.
    FPort.injectRawData(0, stream.constData(), stream.size());
    ASSERT_EQ(FMessages.size(), 30u);
    EXPECT_EQ(FMessages[29], Frame(30, 32 * 100 + 4));
    EXPECT_EQ(FPort.PendingBytes(), 0);
}

// A handler that takes each message where it lies instead of in the stream.
TEST(PortInPlace, MessagesArriveWholeAndInOrderHoweverTheReadsCutThem) {
    FakeTcpPeer peer;
    ASSERT_NE(peer.listen(), 0);
    std::vector<QByteArray> messages;
    // The TlpmFramesInPlace tag selects a handler that gets each frame as a pointer and size.
    TlpmClientSocket port(
        TlpmFramesInPlace(),
        [&](TlpmPort* aSender, const char* aFrame, int32_t aSize) {
            EXPECT_EQ(aSender, &port);
            messages.emplace_back(aFrame, aSize);
        },
        FrameBoundaryCheck);
    port.connect(QStringLiteral("127.0.0.1"), QString::number(peer.port()), 0);
    ASSERT_TRUE(WaitUntil([&] { return port.Connected() && peer.isConnected(); }));

    const std::vector<QByteArray> sent = {Frame(1, 0), Frame(2, 32), Frame(3, 3200), Frame(4, 7)};
    QByteArray stream;
    for (const QByteArray& frame : sent) {
        stream += frame;
    }
    // Cuts at 5, 105 and 3105 bytes, with the last piece taking the rest; the second send repeats
    // the stream one byte at a time.
    peer.send(stream, {5, 100, 3000, static_cast<int>(stream.size()) - 3105});
    peer.send(stream, std::vector<int>(stream.size(), 1));
    ASSERT_TRUE(WaitUntil([&] { return messages.size() >= 2 * sent.size(); }));
    std::vector<QByteArray> expected = sent;
    expected.insert(expected.end(), sent.begin(), sent.end());
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(port.PendingBytes(), 0);
}

TEST(PortInPlace, NeedsItsHandler) {
    try {
        // An empty in-place handler is refused with EAssertionFailed.
        TlpmClientSocket none(TlpmFramesInPlace(), {}, FrameBoundaryCheck);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("A TlpmPort can only be created with a valid ProcessFrameEvent."));
    }
}

TEST(PortConstruction, NeedsBothCallbacksAndNumbersPorts) {
    const auto handler = [](TlpmPort*, QBuffer&) {};
    try {
        TlpmClientSocket port({}, FrameBoundaryCheck);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("A TlpmPort can only be created with a valid ProcessDatagramEvent."));
    }
    try {
        TlpmClientSocket port(handler, {});
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("A TlpmPort can only be created with a valid BoundaryCheckProc."));
    }

    TlpmClientSocket first(handler, FrameBoundaryCheck);
    TlpmUDPSocket second(handler, FrameBoundaryCheck);
    // A port id passed in is used as given instead of the next number.
    TlpmClientSocket given(handler, FrameBoundaryCheck, 4711);
    EXPECT_GT(first.PortId(), 0);
    // Both port types draw from one counter, so the UDP port created right after gets the next id.
    EXPECT_EQ(second.PortId(), first.PortId() + 1);
    EXPECT_EQ(given.PortId(), 4711);

    // The default display name is the class name until it is set.
    EXPECT_EQ(first.DisplayName(), QStringLiteral("TlpmClientSocket"));
    EXPECT_EQ(second.DisplayName(), QStringLiteral("TlpmUDPSocket"));
    first.setDisplayName(QStringLiteral("Camera link"));
    EXPECT_EQ(first.DisplayName(), QStringLiteral("Camera link"));
}

TEST(UdpPort, FramesReceivedDatagrams) {
    std::vector<QByteArray> messages;
    TlpmUDPSocket port([&](TlpmPort*, QBuffer& aDatagram) { messages.push_back(aDatagram.data()); },
                       FrameBoundaryCheck);
    // Port "0" lets the system pick a free port, which is read back from the socket.
    port.start(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    const quint16 portNumber = port.GetSocket()->localPort();
    ASSERT_NE(portNumber, 0);

    QUdpSocket sender;
    const QByteArray two = Frame(1, 3) + Frame(2, 5);
    // Two frames in one datagram are split into two messages; the 60000-byte frame arrives in a
    // datagram of its own.
    sender.writeDatagram(two, QHostAddress::LocalHost, portNumber);
    sender.writeDatagram(Frame(3, 60000), QHostAddress::LocalHost, portNumber);
    ASSERT_TRUE(WaitUntil([&] { return messages.size() >= 3; }));
    EXPECT_EQ(messages, (std::vector<QByteArray>{Frame(1, 3), Frame(2, 5), Frame(3, 60000)}));

    // An address that cannot be parsed makes start throw ESocketException.
    EXPECT_THROW(port.start(QStringLiteral("no address"), QStringLiteral("0")), ESocketException);
}

}  // namespace
