#include "shared/lpm_server_socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QBuffer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "fakes/fake_tcp_peer.h"
#include "fakes/steady_tcp_reader.h"
#include "socket_test_support.h"

namespace {

using qel::test::FakeTcpPeer;
using qel::test::Frame;
using qel::test::FrameBoundaryCheck;
using qel::test::WaitUntil;

// A connection class of an owner, with state of its own.
class TaggedConnection : public TlpmClientConnection {
public:
    using TlpmClientConnection::TlpmClientConnection;
    int Tag = 42;
};

class ServerSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        FServer = std::make_unique<TlpmServerSocket>(
            [this](TlpmPort* aSender, QBuffer& aDatagram) {
                FMessages.emplace_back(aSender, aDatagram.data());
                if (FOnMessage) {
                    FOnMessage(static_cast<TlpmClientConnection*>(aSender));
                }
            },
            FrameBoundaryCheck, qel::ClientConnectionClass<TaggedConnection>());
        FServer->OnClientConnected = [this](TlpmClientConnection* aClient) {
            FConnected.push_back(aClient);
        };
        FServer->OnClientDisconnected = [this](TlpmClientConnection* aClient) {
            FDisconnected.push_back(aClient);
        };
        FServer->start(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
        FPort = FServer->Port().toUShort();
        ASSERT_NE(FPort, 0);
    }

    void TearDown() override {
        FServer.reset();
        qel::test::FlushDeferredDeletes();
    }

    // Connects a new fake client and waits until the server has its connection.
    std::unique_ptr<FakeTcpPeer> connectClient() {
        auto peer = std::make_unique<FakeTcpPeer>();
        const size_t before = FConnected.size();
        EXPECT_TRUE(peer->connectTo(FPort));
        EXPECT_TRUE(WaitUntil([&] { return FConnected.size() > before; }));
        return peer;
    }

    std::unique_ptr<TlpmServerSocket> FServer;
    quint16 FPort = 0;
    std::vector<std::pair<TlpmPort*, QByteArray>> FMessages;
    std::vector<TlpmClientConnection*> FConnected;
    std::vector<TlpmClientConnection*> FDisconnected;
    std::function<void(TlpmClientConnection*)> FOnMessage;
};

int SocketOption(qintptr aDescriptor, int aLevel, int anOption) {
    int value = -1;
    socklen_t size = sizeof(value);
    if (::getsockopt(static_cast<int>(aDescriptor), aLevel, anOption, &value, &size) != 0) {
        return -1;
    }
    return value;
}

TEST_F(ServerSocketTest, AcceptedConnectionsHaveNoDelayAndKeepAlive) {
    auto peer = connectClient();
    ASSERT_EQ(FServer->ClientCount(), 1);
    TlpmClientConnection* client = FServer->getClient(0);
    EXPECT_EQ(client, FConnected.front());
    const qintptr descriptor = client->GetSocket()->socketDescriptor();
    EXPECT_EQ(SocketOption(descriptor, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(SocketOption(descriptor, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(SocketOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE), 30);
    EXPECT_EQ(SocketOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL), 5);

    EXPECT_EQ(dynamic_cast<TaggedConnection*>(client)->Tag, 42);
    EXPECT_EQ(client->ServerPort(), QString::number(FPort));
    EXPECT_EQ(client->PeerAddr(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client->LocalAddr(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client->PeerPort(), QString::number(peer->socket()->localPort()));
    EXPECT_EQ(FServer->State(), qel::SocketState::Listening);
}

TEST_F(ServerSocketTest, FramesEachConnectionAndAnswersIt) {
    auto first = connectClient();
    auto second = connectClient();
    TlpmClientConnection* firstClient = FServer->getClient(0);
    TlpmClientConnection* secondClient = FServer->getClient(1);
    EXPECT_NE(firstClient->PortId(), secondClient->PortId());

    second->send(Frame(2, 20));
    first->send(Frame(1, 10) + Frame(1, 3), {5});
    ASSERT_TRUE(WaitUntil([this] { return FMessages.size() >= 3; }));
    std::vector<QByteArray> fromFirst;
    for (const auto& [sender, message] : FMessages) {
        if (sender == firstClient) {
            fromFirst.push_back(message);
        } else {
            EXPECT_EQ(sender, secondClient);
            EXPECT_EQ(message, Frame(2, 20));
        }
    }
    EXPECT_EQ(fromFirst, (std::vector<QByteArray>{Frame(1, 10), Frame(1, 3)}));

    QBuffer answer;
    answer.setData(Frame(9, 1));
    secondClient->sendToClient(answer);
    FServer->sendToAll(QByteArray("!"));
    ASSERT_TRUE(second->waitForReceived(10));
    ASSERT_TRUE(first->waitForReceived(1));
    EXPECT_EQ(second->received(), Frame(9, 1) + "!");
    EXPECT_EQ(first->received(), QByteArray("!"));
}

// A connection takes a bounded share of what its peer sent at each event, so that many peers
// that send at once share the event loop; whatever order its events come in, every message is
// framed whole. The peer is a raw socket: what the kernel takes of it waits there before the
// server reads anything.
TEST_F(ServerSocketTest, AConnectionTakesABoundedShareAtEachEventAndFramesEverything) {
    const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(peer, 0);
    const auto closePeer = qScopeGuard([peer] { ::close(peer); });
    const int sendBuffer = 4 * 1024 * 1024;
    ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(WaitUntil([this] { return !FConnected.empty(); }));
    // What the socket had taken from the kernel at each read of the port: the part read and
    // what is left.
    std::vector<qint64> taken;
    FConnected.back()->setOnRawInput([&](TlpmPort* aPort, uint32_t, const char*, int32_t aSize) {
        taken.push_back(aSize + aPort->GetSocket()->bytesAvailable());
    });

    const QByteArray message = Frame(3, 1000);
    constexpr int kMessages = 4000;
    QByteArray bytes;
    for (int i = 0; i < kMessages; ++i) {
        bytes += message;
    }
    qsizetype sent = 0;
    const auto sendWhatFits = [&] {
        while (sent < bytes.size()) {
            const ssize_t count =
                ::send(peer, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count <= 0) {
                return;
            }
            sent += count;
        }
    };
    sendWhatFits();
    ASSERT_GT(sent, 4 * TlpmPort::kPausedReadAhead);
    ASSERT_TRUE(WaitUntil(
        [&] {
            sendWhatFits();
            return FMessages.size() >= static_cast<size_t>(kMessages);
        },
        30000));
    EXPECT_EQ(FMessages.size(), static_cast<size_t>(kMessages));
    EXPECT_EQ(FMessages.back().second, message);
    ASSERT_FALSE(taken.empty());
    EXPECT_LE(*std::max_element(taken.begin(), taken.end()), TlpmPort::kPausedReadAhead);
}

TEST_F(ServerSocketTest, FindsConnectionsByIndexAndPortId) {
    auto first = connectClient();
    auto second = connectClient();
    TlpmClientConnection* secondClient = FServer->getClient(1);
    EXPECT_EQ(FServer->ClientByPortId(secondClient->PortId()), secondClient);
    EXPECT_EQ(FServer->ClientByPortId(-5), nullptr);
    for (int index : {-1, 2}) {
        try {
            FServer->getClient(index);
            ADD_FAILURE() << index;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Assertion failure"));
        }
    }
}

TEST_F(ServerSocketTest, AClosedConnectionIsReportedAndFreedLater) {
    auto peer = connectClient();
    QPointer<TlpmClientConnection> client = FServer->getClient(0);
    peer->close();
    ASSERT_TRUE(WaitUntil([this] { return FDisconnected.size() == 1; }));
    EXPECT_EQ(FDisconnected.front(), client.data());
    EXPECT_EQ(FServer->ClientCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return client.isNull(); }));
}

TEST_F(ServerSocketTest, AHandlerMayCloseOrFreeItsOwnConnection) {
    struct Case {
        const char* Name;
        std::function<void(TlpmClientConnection*)> Handler;
        size_t DisconnectEvents;
    };
    const std::vector<Case> cases = {
        {"close", [](TlpmClientConnection* aClient) { aClient->close(); }, 1},
        {"free", [](TlpmClientConnection* aClient) { delete aClient; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FMessages.clear();
        FDisconnected.clear();
        auto peer = connectClient();
        FOnMessage = c.Handler;
        peer->send(Frame(1, 4) + Frame(2, 4) + Frame(3, 4));
        EXPECT_TRUE(peer->waitForDisconnect());
        EXPECT_TRUE(WaitUntil([this] { return FServer->ClientCount() == 0; }));
        qel::test::FlushDeferredDeletes();
        EXPECT_EQ(FMessages.size(), 1u);
        EXPECT_EQ(FDisconnected.size(), c.DisconnectEvents);
        FOnMessage = nullptr;
    }
}

// A command that lets the event loop run while it waits (stopping a measurement system, say)
// must find its connection and socket alive when the wait ends, even when the client left
// during the wait; its late answer is dropped and both are freed once it has returned.
TEST_F(ServerSocketTest, AConnectionThatLeavesWhileItsHandlerWaitsIsFreedAfterTheHandler) {
    auto peer = connectClient();
    QPointer<TlpmClientConnection> client = FServer->getClient(0);
    QPointer<QAbstractSocket> socket = client->GetSocket();
    bool aliveAfterWait = false;
    FOnMessage = [&](TlpmClientConnection* aClient) {
        peer->close();
        WaitUntil([this] { return FDisconnected.size() == 1; });
        // Long enough for every deferred delete the wait would run.
        qel::ProcessMessagesFor(100);
        aliveAfterWait = client && socket;
        if (client) {
            aClient->sendToClient(QByteArray("late answer"));
            aClient->close();
        }
    };
    peer->send(Frame(1, 4) + Frame(2, 4));
    ASSERT_TRUE(WaitUntil([this] { return !FMessages.empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return client.isNull() && socket.isNull(); }));
    EXPECT_TRUE(aliveAfterWait);
    EXPECT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FDisconnected.size(), 1u);
    EXPECT_EQ(FServer->ClientCount(), 0);
}

TEST_F(ServerSocketTest, AnAnswerSentBeforeCloseStillGoesOut) {
    auto peer = connectClient();
    FOnMessage = [](TlpmClientConnection* aClient) {
        aClient->sendToClient(QByteArray("bye"));
        aClient->close();
    };
    peer->send(Frame(1, 0));
    ASSERT_TRUE(peer->waitForDisconnect());
    EXPECT_EQ(peer->received(), QByteArray("bye"));
}

TEST_F(ServerSocketTest, StopKeepsAcceptedConnectionsOpen) {
    auto peer = connectClient();
    FServer->stop();
    EXPECT_EQ(FServer->State(), qel::SocketState::Closed);
    FakeTcpPeer refused;
    EXPECT_FALSE(refused.connectTo(FPort, 1000));

    FServer->getClient(0)->sendToClient(QByteArray("still here"));
    EXPECT_TRUE(peer->waitForReceived(10));
    EXPECT_EQ(FServer->ClientCount(), 1);
}

TEST_F(ServerSocketTest, StartOnAPortInUseRaises) {
    TlpmServerSocket other([](TlpmPort*, QBuffer&) {}, FrameBoundaryCheck);
    EXPECT_EQ(other.Port(), QStringLiteral("15000"));
    EXPECT_THROW(other.start(QStringLiteral("127.0.0.1"), QString::number(FPort)),
                 ESocketException);
    EXPECT_THROW(other.start(QStringLiteral("127.0.0.1"), QStringLiteral("port")),
                 ESocketException);
    EXPECT_EQ(other.ClientCount(), 0);
}

TEST_F(ServerSocketTest, FreeingTheServerClosesEveryConnection) {
    auto first = connectClient();
    auto second = connectClient();
    FServer.reset();
    EXPECT_TRUE(first->waitForDisconnect());
    EXPECT_TRUE(second->waitForDisconnect());
    EXPECT_TRUE(FDisconnected.empty());
}

TEST(ServerSocketConstruction, NeedsBothCallbacks) {
    try {
        TlpmServerSocket server({}, FrameBoundaryCheck);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("An TlpmServerSocket can only be created with a "
                                              "valid processDatagram event."));
    }
    try {
        TlpmServerSocket server([](TlpmPort*, QBuffer&) {}, {});
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("An TlpmServerSocket can only be created with a valid "
                                 "BoundaryChecker."));
    }
}

}  // namespace

// A peer that does not read must not make the server buffer without bound: past the
// connection's limit it is logged and closed; the other connection keeps its data.
TEST_F(ServerSocketTest, APeerThatDoesNotReadIsClosedAtTheSendLimit) {
    qel::test::LogCapture log;
    auto slow = connectClient();
    auto healthy = connectClient();
    TlpmClientConnection* slowConnection = FConnected[0];
    slowConnection->setMaxBufferSize(100000);
    const QByteArray block = Frame(1, 60000);

    // Without the event loop nothing leaves the write buffers, so the second block passes the
    // limit of the slow connection only.
    FServer->sendToAll(block);
    FServer->sendToAll(block);
    // What the owner still sends before the cut takes effect goes nowhere, without a line.
    FServer->sendToAll(block);
    EXPECT_EQ(log.lines().filter(QStringLiteral("the peer does not read: closing")).size(), 1);
    EXPECT_TRUE(WaitUntil([&] { return FDisconnected.size() == 1; }));
    EXPECT_EQ(FDisconnected[0], slowConnection);
    EXPECT_TRUE(WaitUntil([&] { return healthy->received().size() >= 2 * block.size(); }));
    EXPECT_EQ(FServer->ClientCount(), 1);
}

// A close waits for unsent output only for its grace: a peer that reads nothing loses the
// connection then, its place and what waited for it. What its kernel took before it stopped
// reading counts as read, so the grace comes on top of that at the floor's pace.
TEST_F(ServerSocketTest, AClosedConnectionWhosePeerReadsNothingIsAbortedAfterItsGrace) {
    qel::test::LogCapture log;
    auto peer = connectClient();
    peer->stopReading();
    TlpmClientConnection* connection = FConnected[0];
    connection->setCloseGraceMs(300);
    const QByteArray block = Frame(1, 1024 * 1024);
    for (int i = 0; i < 16; ++i) {
        connection->sendToClient(block);
    }
    connection->close();
    ASSERT_TRUE(WaitUntil([&] { return FDisconnected.size() == 1; }, 60000));
    EXPECT_EQ(FServer->ClientCount(), 0);
    EXPECT_EQ(
        log.lines().filter(QStringLiteral("the peer does not read, connection aborted")).size(), 1)
        << log.lines().join(u'\n').toStdString();

    // A peer that reads is closed as soon as its output has drained, within the grace.
    auto reading = connectClient();
    FConnected[1]->sendToClient(block);
    FConnected[1]->close();
    EXPECT_TRUE(reading->waitForDisconnect());
    EXPECT_EQ(reading->received().size(), block.size());
    EXPECT_EQ(log.lines().filter(QStringLiteral("connection aborted")).size(), 1);
}

// Across a real network TCP paces a slow reader in bursts, waiting for window updates and
// probes that can be seconds apart: a peer that reads steadily above the floor on average gets
// the whole answer and a normal close, however long that takes.
TEST_F(ServerSocketTest, AClosedConnectionReadSteadilyAcrossANetworkGetsItsWholeAnswer) {
    qel::test::LogCapture log;
    qel::test::SteadyTcpReader reader;
    ASSERT_TRUE(reader.connectTo(FPort, 1448));
    ASSERT_TRUE(WaitUntil([&] { return FConnected.size() == 1; }));
    // Twice the floor, for about 15 s: most of the answer waits in the server's own buffer,
    // beyond a small kernel one.
    const QByteArray answer = Frame(1, 480 * 1024);
    reader.readSteadily(2 * TlpmClientConnection::kMinCloseDrainBytesPerSecond);
    FConnected[0]->GetSocket()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                                64 * 1024);
    FConnected[0]->sendToClient(answer);
    FConnected[0]->close();
    ASSERT_TRUE(WaitUntil([&] { return reader.ended(); }, 120000));
    EXPECT_FALSE(reader.endedWithReset());
    EXPECT_EQ(reader.received().size(), answer.size());
    EXPECT_TRUE(reader.received() == answer);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("connection aborted")).isEmpty())
        << log.lines().join(u'\n').toStdString();
}

QByteArray EightMiBOfFrames() {
    QByteArray frames;
    for (int i = 1; i <= 8; ++i) {
        frames += Frame(i, 1024 * 1024);
    }
    return frames;
}

// A peer that reads fast gets every byte and a normal close; one that stops reading is
// aborted once what it read falls behind the floor's pace by the grace.
TEST_F(ServerSocketTest, AClosedConnectionIsAbortedOnlyOnceItsOutputStopsDraining) {
    qel::test::LogCapture log;
    const QByteArray answer = EightMiBOfFrames();
    auto steady = connectClient();
    auto stopping = connectClient();
    steady->readSlowly(128 * 1024, 50);
    stopping->readSlowly(4 * 1024, 50);
    for (TlpmClientConnection* connection : FConnected) {
        connection->setCloseGraceMs(300);
        connection->sendToClient(answer);
        connection->close();
    }
    stopping->onReceived = [&] {
        if (stopping->received().size() >= 64 * 1024) {
            stopping->stopReading();
        }
    };

    // Until every byte came, or the connection ended and nothing more can come.
    ASSERT_TRUE(WaitUntil(
        [&] {
            QTcpSocket* socket = steady->socket();
            return steady->received().size() >= answer.size() ||
                   (socket->state() == QAbstractSocket::UnconnectedState &&
                    socket->bytesAvailable() == 0);
        },
        30000));
    EXPECT_EQ(steady->received().size(), answer.size());
    EXPECT_TRUE(steady->received() == answer);
    EXPECT_TRUE(steady->waitForDisconnect());
    ASSERT_TRUE(WaitUntil([&] { return FDisconnected.size() == 2; }, 30000));
    EXPECT_LT(stopping->received().size(), answer.size());
    const QStringList aborted = log.lines().filter(QStringLiteral("connection aborted"));
    ASSERT_EQ(aborted.size(), 1) << log.lines().join(u'\n').toStdString();
}

// A peer that reads, but below the floor, is aborted too: sooner the less it reads.
TEST_F(ServerSocketTest, AClosedConnectionThatDrainsBelowTheFloorIsAborted) {
    qel::test::LogCapture log;
    const QByteArray answer = EightMiBOfFrames();
    // 2 KiB each 200 ms: some of it is read within every second of the grace.
    auto trickle = connectClient();
    trickle->readSlowly(2 * 1024, 200);
    FConnected[0]->setCloseGraceMs(3000);
    FConnected[0]->sendToClient(answer);
    FConnected[0]->close();
    ASSERT_TRUE(WaitUntil([&] { return FDisconnected.size() == 1; }, 60000));
    EXPECT_LT(trickle->received().size(), answer.size());
    EXPECT_EQ(
        log.lines().filter(QStringLiteral("the peer does not read, connection aborted")).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

namespace {

// Sent without queueing, what the kernel does not take now waits in the socket, and whatever is
// sent later waits behind it: the peer gets every byte once, in order, also of messages that
// the kernel took only in part.
TEST_F(ServerSocketTest, SendingWithoutQueueingKeepsTheOrderPastAFullKernelBuffer) {
    auto peer = connectClient();
    TlpmClientConnection* connection = FConnected[0];
    connection->setSendsWithoutQueueing(true);
    QAbstractSocket* socket = connection->GetSocket();
    QByteArray expected;
    // Without the event loop the peer reads nothing, so the kernel's buffers fill up.
    for (int i = 1; socket->bytesToWrite() == 0 && i < 2000; ++i) {
        const QByteArray block = Frame(i, 60001);
        connection->sendToClient(block);
        expected += block;
    }
    ASSERT_GT(socket->bytesToWrite(), 0);
    for (int i = 0; i < 3; ++i) {
        const QByteArray small = Frame(7 + i, 20 + i);
        connection->sendToClient(small);
        expected += small;
    }
    ASSERT_TRUE(peer->waitForReceived(expected.size(), 20000));
    EXPECT_TRUE(peer->received() == expected);
}

}  // namespace
