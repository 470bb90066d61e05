#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <future>
#include <memory>

#include "fakes/fake_tcp_peer.h"
#include "foundation/net/http_helpers.h"
#include "outbound/web/web_interface_server.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/tick_count.h"
#include "shared/socket_test_support.h"
#include "support/test_files.h"
#include "web_server_fakes.h"

namespace {

using qel::test::FakeTcpPeer;
using qel::test::FakeWebCallback;
using qel::test::kPatienceMs;

// Written by hand from the answer forms.
const QByteArray kRawPingAnswer =
    "{\r\n"
    "    \"Ping\": {\r\n"
    "        \"State\": \"OK\",\r\n"
    "        \"Reason\": \"Gr\xC3\xBC\xC3\x9F\x65\",\r\n"
    "        \"PreparationID\": \"3\"\r\n"
    "    }\r\n"
    "}#";
const QByteArray kPingBody =
    "{\"Ping\":{\"State\":\"OK\",\"Reason\":\"Gr\xC3\xBC\xC3\x9F\x65\",\"PreparationID\":\"3\"}}";

QByteArray HttpAnswer(const QByteArray& aBody) {
    return "HTTP/1.1 200 OK\r\n"
           "Access-Control-Allow-Origin: *\r\n"
           "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, user_id\r\n"
           "Content-Length: " +
           QByteArray::number(aBody.size()) +
           "\r\n"
           "Content-Type: application/json, charset=utf-8\r\n"
           "\r\n" +
           aBody;
}

// A JSON array of zeros of about aBytes.
QByteArray Zeros(qsizetype aBytes) {
    QByteArray zeros = "[0";
    while (zeros.size() < aBytes) {
        zeros += ",0";
    }
    return zeros + "]";
}

// The threads of this process: the server must start none of its own.
qsizetype ThreadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

QByteArray HttpPost(const QByteArray& aBody) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           QByteArray::number(aBody.size()) + "\r\n\r\n" + aBody;
}

class WebInterfaceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        callback.State.FState = stkOK;
        callback.State.FStateDescription = QString::fromUtf8("Grüße");
        callback.State.FPreparationID = 3;
        StartServer({});
    }

    void StartServer(const qel::web::RqelWebServerLimits& aLimits) {
        server = std::make_unique<TqelWebInterfaceServer>(&callback, aLimits);
        server->Start(0, true);
        port = static_cast<quint16>(server->ListeningPort());
        ASSERT_NE(port, 0);
    }

    std::unique_ptr<FakeTcpPeer> Connect() {
        auto peer = std::make_unique<FakeTcpPeer>();
        EXPECT_TRUE(peer->connectTo(port));
        return peer;
    }

    // Sends aBytes and waits for exactly anExpected.
    void ExpectAnswer(FakeTcpPeer& aPeer, const QByteArray& aBytes, const QByteArray& anExpected) {
        aPeer.send(aBytes);
        EXPECT_TRUE(aPeer.waitForReceived(anExpected.size(), kPatienceMs));
        QTest::qWait(20);  // nothing more follows
        EXPECT_EQ(aPeer.received(), anExpected);
    }

    FakeWebCallback callback;
    std::unique_ptr<TqelWebInterfaceServer> server;
    quint16 port = 0;
};

TEST_F(WebInterfaceServerTest, RawAndHttpPing) {
    auto raw = Connect();
    ExpectAnswer(*raw, "{\"Ping\":0}#", kRawPingAnswer);
    EXPECT_TRUE(raw->isConnected());  // a raw connection carries further messages
    EXPECT_TRUE(callback.Log.contains(QStringLiteral("TqelWebInterfaceServer.Start")));

    auto http = Connect();
    ExpectAnswer(*http, HttpPost("{\"Ping\":0}"), HttpAnswer(kPingBody));
    EXPECT_TRUE(http->waitForDisconnect(kPatienceMs));

    // A real HTTP client on another thread.
    qel::HttpRequestSettings settings;
    settings.Method = "POST";
    settings.URL = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    settings.HasBody = true;
    settings.Body = "{\"Ping\":0}";
    settings.Headers << QStringLiteral("Content-Type: application/json");
    auto result =
        std::async(std::launch::async, [settings] { return qel::PerformHttpRequest(settings); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kPatienceMs));
    const qel::HttpResult answer = result.get();
    EXPECT_TRUE(answer.Completed) << answer.ErrorMessage.toStdString();
    EXPECT_EQ(answer.StatusCode, 200);
    EXPECT_EQ(answer.Body, kPingBody);
}

TEST_F(WebInterfaceServerTest, OptionsAndInvalidJsonRunNoCommand) {
    auto options = Connect();
    ExpectAnswer(*options, "OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n",
                 "HTTP/1.1 200 OK\r\n"
                 "Access-Control-Allow-Methods: GET, POST, OPTIONS, HEAD, PUT\r\n"
                 "Access-Control-Allow-Origin: *\r\n"
                 "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, "
                 "user_id\r\n"
                 "Status: 200 OK\r\n"
                 "Content-Length: 0\r\n"
                 "Connection: Keep-Alive\r\n"
                 "Content-Type: text/html; charset=UTF-8\r\n"
                 "\r\n"
                 "\r\n");
    EXPECT_TRUE(options->waitForDisconnect(kPatienceMs));

    const QByteArray invalid = "{ \"Error\":\"Invalid JSON\" }#";
    auto raw = Connect();
    ExpectAnswer(*raw, "{\"Ping\":}#", invalid);
    auto http = Connect();
    ExpectAnswer(*http, HttpPost("{\"Ping\""), HttpAnswer(invalid));
    EXPECT_TRUE(http->waitForDisconnect(kPatienceMs));
    auto get = Connect();
    ExpectAnswer(*get, "GET / HTTP/1.1\r\n\r\n", HttpAnswer(invalid));
    // A header block ended by a bare CR ends where the stream shows it, not where the request
    // alone would: the request is read as the HTTP request it was framed as.
    auto bareCr = Connect();
    ExpectAnswer(*bareCr, "GET / HTTP/1.1\r\n\rX", HttpAnswer(invalid));
    EXPECT_TRUE(bareCr->waitForDisconnect(kPatienceMs));
    EXPECT_EQ(callback.Calls, 0);
    EXPECT_TRUE(callback.Log.contains(
        QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Invalid JSON")));
}

TEST_F(WebInterfaceServerTest, EveryMemberIsAnsweredInOrderAndFailuresStayInTheirAnswer) {
    const QByteArray fooError = "{\"Error\":\"Command (Foo) not implemented\"}";
    auto http = Connect();
    ExpectAnswer(*http, HttpPost("{\"Ping\":0,\"Foo\":1}"),
                 HttpAnswer(kPingBody) + HttpAnswer(fooError));
    EXPECT_TRUE(http->waitForDisconnect(kPatienceMs));
    EXPECT_TRUE(callback.Log.contains(
        QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Error Foo not implemented")));

    auto raw = Connect();
    ExpectAnswer(*raw, "{\"Ping\":0,\"Ping\":1}#", kRawPingAnswer + kRawPingAnswer);

    callback.OnGetDataState = [] { throw Exception(QStringLiteral("boom")); };
    qel::FakeClock clock(EncodeDateTime(2026, 12, 10, 10, 20, 30, 456));
    qel::ScopedClock scopedClock(clock);
    auto failing = Connect();
    ExpectAnswer(*failing, HttpPost("{\"Ping\":0,\"GetTime\":0}"),
                 HttpAnswer("{\"Error\":\"Command (Ping) raised exception - boom\"}") +
                     HttpAnswer("{\"GetTime\":\"20261210 102030.456\"}"));
    EXPECT_TRUE(callback.Log.contains(QStringLiteral(
        "TqelWebInterfaceServer.ProcessDatagram: Error Ping raised exception - boom")));

    callback.OnGetDataState = nullptr;
    callback.StateAvailable = false;
    auto noState = Connect();
    ExpectAnswer(*noState, "{\"Ping\":0}#",
                 "{\r\n    \"Error\": \"Command (Ping) raised exception - "
                 "TqelWebInterfaceServer.GetState: No state available\"\r\n}#");
}

TEST_F(WebInterfaceServerTest, NoObjectNoAnswerAndHttpIsClosed) {
    auto raw = Connect();
    raw->send("[1,2]#{}#");
    QTest::qWait(100);
    EXPECT_TRUE(raw->received().isEmpty());
    EXPECT_TRUE(raw->isConnected());
    auto http = Connect();
    http->send(HttpPost("{}"));
    EXPECT_TRUE(http->waitForDisconnect(kPatienceMs));
    EXPECT_TRUE(http->received().isEmpty());
    EXPECT_EQ(callback.Calls, 0);
}

TEST_F(WebInterfaceServerTest, OversizedRequestsAreRefusedBeforeAnyCommand) {
    auto http = Connect();
    ExpectAnswer(*http, "POST / HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n{\"Ping\":0",
                 HttpAnswer("{\"Error\":\"Request too large\"}"));
    EXPECT_TRUE(http->waitForDisconnect(kPatienceMs));

    auto raw = Connect();
    ExpectAnswer(*raw, "{\"Ping\":\"" + QByteArray(1100 * 1024, 'x'),
                 "{\r\n    \"Error\": \"Request too large\"\r\n}#");
    EXPECT_TRUE(raw->waitForDisconnect(kPatienceMs));
    EXPECT_EQ(callback.Calls, 0);
}

TEST_F(WebInterfaceServerTest, StalledSilentAndSurplusConnectionsAreClosed) {
    qel::FakeTickSource ticks(1000);
    qel::ScopedTickSource scopedTicks(ticks);
    qel::web::RqelWebServerLimits limits;
    limits.MaxConnections = 2;
    StartServer(limits);

    auto trickling = Connect();
    auto idle = Connect();
    trickling->send("{\"Pi");
    idle->send("{\"Ping\":0}#\r\n");
    ASSERT_TRUE(idle->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
    QTest::qWait(300);
    EXPECT_TRUE(trickling->isConnected());
    // Half the time-out later the idle connection asks again: its time-out starts anew.
    ticks.Advance(5000);
    idle->send("{\"Ping\":0}#");
    ASSERT_TRUE(idle->waitForReceived(2 * kRawPingAnswer.size(), kPatienceMs));
    ticks.Advance(5000);
    EXPECT_TRUE(trickling->waitForDisconnect(kPatienceMs));
    QTest::qWait(300);
    EXPECT_TRUE(idle->isConnected());
    EXPECT_EQ(callback.Log.filter(QStringLiteral("not complete after 10000 ms")).size(), 1);

    auto second = Connect();
    auto third = Connect();
    EXPECT_TRUE(third->waitForDisconnect(kPatienceMs));
    EXPECT_TRUE(second->isConnected());
    EXPECT_EQ(callback.Log.filter(QStringLiteral("connections")).size(), 1);

    // Silent connections, one never sending, one after its answer, cannot hold the places: they
    // are closed after the time-out, and a later client is answered.
    ticks.Advance(10000);
    EXPECT_TRUE(idle->waitForDisconnect(kPatienceMs));
    EXPECT_TRUE(second->waitForDisconnect(kPatienceMs));
    EXPECT_EQ(callback.Log
                  .filter(QStringLiteral("no request from 127.0.0.1 for 10000 ms, "
                                         "connection closed"))
                  .size(),
              2);
    // A command that takes longer than the time-out keeps its connection.
    callback.OnGetDataState = [&] {
        ticks.Advance(20000);
        QTest::qWait(600);
    };
    auto later = Connect();
    ExpectAnswer(*later, "{\"Ping\":0}#", kRawPingAnswer);
    EXPECT_TRUE(later->isConnected());
}

// The bound of unsent answers is not the bound of requests: an answer larger than any request
// goes out whole, raw and over HTTP.
TEST_F(WebInterfaceServerTest, AnAnswerLargerThanTheRequestBoundGoesOutWhole) {
    const qsizetype large = 2 * 1024 * 1024;
    callback.State.FStateDescription = QString(large, u'r');
    auto raw = Connect();
    raw->send("{\"Ping\":0}#");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return raw->received().size() > large && raw->received().endsWith("}#"); },
        kPatienceMs));
    EXPECT_TRUE(raw->isConnected());
    const QByteArray body = qel::test::AskOverHttp(port, "{\"Ping\":0}");
    EXPECT_TRUE(body ==
                QByteArray(kPingBody).replace("Gr\xC3\xBC\xC3\x9F\x65", QByteArray(large, 'r')));
}

// A client that floods the server with broken requests gets its answers, but the log gets one
// line and a count; a client that does not read its answers is cut off, and what it sent after
// is not handled.
TEST_F(WebInterfaceServerTest, ARepeatedFailureIsLoggedOnceAndACutClientIsNotServedFurther) {
    const QByteArray invalid = "{ \"Error\":\"Invalid JSON\" }#";
    const QString logged = QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Invalid JSON");
    auto flood = Connect();
    flood->send(QByteArray(5000, '#'));
    ASSERT_TRUE(flood->waitForReceived(5000 * invalid.size(), kPatienceMs));
    EXPECT_EQ(callback.Log.filter(logged).size(), 1);
    flood->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    EXPECT_TRUE(callback.Log.contains(logged + QStringLiteral(" - repeated 4999 more times by "
                                                              "127.0.0.1")));

    callback.Log.clear();
    qel::web::RqelWebServerLimits limits;
    limits.MaxUnsentBytes = 20 * invalid.size();
    StartServer(limits);
    auto notReading = Connect();
    // All in one read: the answers wait unsent until the framing is done.
    notReading->send(QByteArray(5000, '#'));
    EXPECT_TRUE(notReading->waitForDisconnect(kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    const QStringList repeats = callback.Log.filter(QStringLiteral("repeated"));
    ASSERT_EQ(repeats.size(), 1);
    EXPECT_TRUE(repeats[0].contains(QStringLiteral("repeated 20 more times")))
        << repeats[0].toStdString();
}

// Failures of commands are logged once per kind and connection, whatever names the client
// sends, and counted when the connection ends.
TEST_F(WebInterfaceServerTest, FailingCommandsAreLoggedOnceAndCounted) {
    QByteArray request = "{";
    for (int i = 0; i < 2000; ++i) {
        request += "\"Foo" + QByteArray::number(i) + "\":0,\"Ping\":0,";
    }
    request += "\"Ping\":0}#";
    int failures = 0;
    callback.OnGetDataState = [&] { throw Exception(QString::number(++failures)); };
    auto raw = Connect();
    raw->send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls == 2001; }, kPatienceMs));
    EXPECT_EQ(callback.Log.filter(QStringLiteral("not implemented")).size(), 1);
    EXPECT_EQ(callback.Log.filter(QStringLiteral("raised exception")).size(), 1);
    raw->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    EXPECT_TRUE(callback.Log.contains(QStringLiteral(
        "TqelWebInterfaceServer.ProcessDatagram: Error Foo0 not implemented - and 1999 more "
        "failures of this kind by 127.0.0.1")));
    EXPECT_TRUE(callback.Log.contains(QStringLiteral(
        "TqelWebInterfaceServer.ProcessDatagram: Error Ping raised exception - 1 - and 2000 more "
        "failures of this kind by 127.0.0.1")));
}

// A client cut off at its bound of unsent answers runs no further command of its request, and
// the cut is logged once.
TEST_F(WebInterfaceServerTest, TheRestOfARequestIsNotRunOnceItsClientIsCutOff) {
    qel::test::LogCapture socketLog;
    qel::web::RqelWebServerLimits limits;
    limits.MaxUnsentBytes = 5 * kRawPingAnswer.size();
    StartServer(limits);
    QByteArray request = "{";
    for (int i = 0; i < 5000; ++i) {
        request += "\"Ping\":0,";
    }
    request += "\"GetTime\":0}#";
    auto notReading = Connect();
    notReading->stopReading();
    notReading->send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    EXPECT_LE(callback.Calls, 6);
    EXPECT_EQ(socketLog.lines().filter(QStringLiteral("the peer does not read")).size(), 1);
}

// A connection the server closes while its client reads nothing is aborted after its grace (and
// the time what its kernel took would take at the floor's pace):
// the places under the cap are free again for the next clients.
TEST_F(WebInterfaceServerTest, ClientsThatReadNothingLoseTheirPlacesSoonAfterTheClose) {
    qel::web::RqelWebServerLimits limits;
    limits.MaxConnections = 2;
    StartServer(limits);
    callback.State.FStateDescription = QString(32 * 1024 * 1024, u'r');
    std::vector<std::unique_ptr<FakeTcpPeer>> notReading;
    for (int i = 0; i < 2; ++i) {
        notReading.push_back(Connect());
        notReading.back()->stopReading();
        notReading.back()->send(HttpPost("{\"Ping\":0}"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls == 2; }, kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, 60000));
    callback.State.FStateDescription = QString::fromUtf8("Grüße");
    auto later = Connect();
    ExpectAnswer(*later, "{\"Ping\":0}#", kRawPingAnswer);
}

// A long request is answered in turns: other clients are served between them, and the next
// request of its own connection waits for its end.
TEST_F(WebInterfaceServerTest, ALongRequestLetsOthersBeServedAndKeepsItsOwnOrder) {
    callback.OnGetDataState = [] { QThread::usleep(1000); };
    QByteArray pings = "{";
    for (int i = 0; i < 299; ++i) {
        pings += "\"Ping\":0,";
    }
    pings += "\"Ping\":0}#";
    auto longRequest = Connect();
    auto other = Connect();
    longRequest->send(pings + "{\"GetTime\":0}#");
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls > 0; }, kPatienceMs));
    other->send("{\"Ping\":0}#");
    ASSERT_TRUE(other->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
    EXPECT_LT(callback.Calls, 250);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return longRequest->received().count("\"Ping\"") == 300 &&
                   longRequest->received().contains("GetTime");
        },
        kPatienceMs));
    EXPECT_GT(longRequest->received().indexOf("GetTime"),
              longRequest->received().lastIndexOf("\"Ping\""));
}

// Short requests of many clients that arrive together take one turn between them before the
// event loop comes round again; the rest wait their turns.
TEST_F(WebInterfaceServerTest, ABurstOfShortRequestsLetsTheEventLoopRunBetweenTurns) {
    std::vector<std::unique_ptr<FakeTcpPeer>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(Connect());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 16; }, kPatienceMs));
    int callsWhenTheLoopCameRound = -1;
    callback.OnGetDataState = [&] {
        if (callback.Calls == 1) {
            QMetaObject::invokeMethod(
                server.get(), [&] { callsWhenTheLoopCameRound = callback.Calls; },
                Qt::QueuedConnection);
        }
        QThread::usleep(1000);
    };
    QByteArray tenPings = "{";
    for (int i = 0; i < 9; ++i) {
        tenPings += "\"Ping\":0,";
    }
    tenPings += "\"Ping\":0}#";
    // All sent before the event loop runs: the server finds them in one pass.
    for (const auto& client : clients) {
        client->send(tenPings);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls == 160; }, kPatienceMs));
    EXPECT_GT(callsWhenTheLoopCameRound, 0);
    EXPECT_LT(callsWhenTheLoopCameRound, 100);
    for (const auto& client : clients) {
        EXPECT_TRUE(client->waitForReceived(10 * kRawPingAnswer.size(), kPatienceMs));
    }
}

TEST_F(WebInterfaceServerTest, AnotherConnectionIsServedWhileACommandRunsEvents) {
    auto first = Connect();
    auto second = Connect();
    auto gone = Connect();
    bool nested = false;
    callback.OnGetDataState = [&] {
        if (nested) {
            return;
        }
        nested = true;
        second->send("{\"Ping\":0}#");
        gone->send("{\"Ping\":0}#");
        gone->abort();
        EXPECT_TRUE(second->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
        nested = false;
    };
    first->send("{\"Ping\":0}#");
    EXPECT_TRUE(first->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
    EXPECT_EQ(first->received(), kRawPingAnswer);
    EXPECT_EQ(second->received(), kRawPingAnswer);
}

// A raw request of aCount pings.
QByteArray RawPings(int aCount) {
    QByteArray pings = "{";
    for (int i = 1; i < aCount; ++i) {
        pings += "\"Ping\":0,";
    }
    return pings + "\"Ping\":0}#";
}

// Small requests behind a long one wait in TCP while it runs, not in the server's buffer: none
// of them is "too large", and every one is answered.
TEST_F(WebInterfaceServerTest, PipelinedRequestsBehindALongOneAreAllAnswered) {
    qel::web::RqelWebServerLimits limits;
    limits.Request.MaxRequestLine = 1024;
    limits.Request.MaxHeaderBlock = 4096;
    limits.Request.MaxBody = 16 * 1024;
    StartServer(limits);
    // The long request takes a while: the short ones arrive meanwhile.
    callback.OnGetDataState = [&] {
        if (callback.Calls <= 200) {
            QThread::usleep(1000);
        }
    };
    constexpr int kShort = 20000;
    QByteArray shortOnes;
    for (int i = 0; i < kShort; ++i) {
        shortOnes += "{\"Ping\":0}#";
    }
    auto client = Connect();
    client->send(RawPings(200) + shortOnes);
    EXPECT_TRUE(client->waitForReceived((200 + kShort) * kRawPingAnswer.size(), 4 * kPatienceMs));
    EXPECT_EQ(callback.Calls, 200 + kShort);
    EXPECT_TRUE(client->isConnected());
}

// What a client sent before it left runs as if it had stayed, the requests behind the running
// one too; its failures are logged once and counted, however many.
TEST_F(WebInterfaceServerTest, RequestsOfAClientThatLeftRunAndTheirFailuresAreCounted) {
    // The long requests take a while: their clients leave meanwhile.
    callback.OnGetDataState = [&] {
        if (callback.Calls <= 100 || (callback.Calls > 102 && callback.Calls <= 202)) {
            QThread::usleep(1000);
        }
    };
    QByteArray failing = "{";
    for (int i = 0; i < 3000; ++i) {
        failing += "\"x" + QByteArray::number(i) + "\":0,";
    }
    failing += "\"Ping\":0}#";
    auto client = Connect();
    client->stopReading();
    client->send(RawPings(100) + failing + "{\"Ping\":0}#");
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls > 0; }, kPatienceMs));
    client->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls == 102; }, 4 * kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    // More behind the running request than the socket reads ahead while it runs.
    auto more = Connect();
    QByteArray shortOnes;
    for (int i = 0; i < 9000; ++i) {
        shortOnes += "{\"Ping\":0}#";
    }
    more->send(RawPings(100) + shortOnes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls > 102; }, kPatienceMs));
    more->close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return callback.Calls == 102 + 100 + 9000; }, 4 * kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    EXPECT_EQ(callback.Log.filter(QStringLiteral("not implemented")).size(), 2)
        << callback.Log.join(u'\n').left(2000).toStdString();
    EXPECT_TRUE(callback.Log.contains(QStringLiteral(
        "TqelWebInterfaceServer.ProcessDatagram: Error x0 not implemented - and 2999 more "
        "failures of this kind by 127.0.0.1")));
}

// A client that pipelines short requests gets its turns, and so does a long request beside it:
// neither waits for the other's end.
TEST_F(WebInterfaceServerTest, PipelinedShortRequestsDoNotStarveALongOne) {
    constexpr int kLong = 1000;
    constexpr int kShort = 50000;
    QByteArray shortOnes;
    for (int i = 0; i < kShort; ++i) {
        shortOnes += "{\"Ping\":0}#";
    }
    auto longRequest = Connect();
    auto pipelining = Connect();
    longRequest->send(RawPings(kLong));
    ASSERT_TRUE(longRequest->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
    pipelining->send(shortOnes);
    ASSERT_TRUE(longRequest->waitForReceived(kLong * kRawPingAnswer.size(), 6 * kPatienceMs));
    EXPECT_LT(pipelining->received().size(), kShort * kRawPingAnswer.size());
    EXPECT_TRUE(pipelining->waitForReceived(kShort * kRawPingAnswer.size(), 6 * kPatienceMs));
}

// A large payload is read in its request's turn, on this thread, an unknown command's not at
// all; the answers keep their order.
TEST_F(WebInterfaceServerTest, LargePayloadsAreAnsweredInOrderWithoutAThreadOfTheirOwn) {
    const QByteArray zeros = Zeros(200 * 1024);
    const qsizetype threads = ThreadCount();
    auto raw = Connect();
    ExpectAnswer(*raw, "{\"Ping\":" + zeros + ",\"Nope\":" + zeros + ",\"Ping\":0}#",
                 kRawPingAnswer + "{\r\n    \"Error\": \"Command (Nope) not implemented\"\r\n}#" +
                     kRawPingAnswer);
    EXPECT_EQ(ThreadCount(), threads);
}

// Clients that send a large payload and leave: nothing runs or waits for their requests beyond
// their own turns, so once they are dropped nothing of them is left, and freeing the server
// waits for nothing.
TEST_F(WebInterfaceServerTest, LargePayloadsOfClientsThatLeftLeaveNothingBehind) {
    qel::web::RqelWebServerLimits limits;
    limits.MaxDepartedClients = 2;
    StartServer(limits);
    const QByteArray request = "{\"Ping\":" + Zeros(200 * 1024) + "}#";
    const qsizetype threads = ThreadCount();
    std::vector<std::unique_ptr<FakeTcpPeer>> leaving;
    for (int i = 0; i < 8; ++i) {
        leaving.push_back(Connect());
        leaving.back()->send(request);
        leaving.back()->close();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(leaving.begin(), leaving.end(),
                               [](const auto& aPeer) { return aPeer->disconnectCount() > 0; });
        },
        kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 0; }, kPatienceMs));
    EXPECT_EQ(ThreadCount(), threads);
    // A staying client is answered as before.
    auto staying = Connect();
    ExpectAnswer(*staying, request, kRawPingAnswer);
    server.reset();
    EXPECT_EQ(ThreadCount(), threads);
}

// A long body is checked within its request's turns, whole before any command runs: a client
// whose body proves no JSON only at its end gets the one answer of invalid JSON and nothing
// runs, and a client that sends a long body and leaves is dropped while its body is checked, so
// that the rest of the check is not run (no machine checks 32 MiB in the turns before the
// server sees the client leave).
TEST_F(WebInterfaceServerTest, ALongBodyIsCheckedInTurnsBeforeAnyCommandRuns) {
    qel::web::RqelWebServerLimits limits;
    limits.Request.MaxBody = 40 * 1024 * 1024;
    limits.MaxDepartedClients = 0;
    // Not the request time-out's matter: a busy machine takes longer than it to take in and check
    // 32 MiB, and the staying client waits as long without a request.
    limits.RequestTimeoutMs = 10 * kPatienceMs;
    StartServer(limits);
    const auto invalidAtTheEnd = [](qsizetype aBytes) {
        return "{\"Ping\":0,\"Ping\":[0" + QByteArray(",0").repeated(aBytes / 2) + "]]}#";
    };
    auto staying = Connect();
    ExpectAnswer(*staying, invalidAtTheEnd(256 * 1024), "{ \"Error\":\"Invalid JSON\" }#");
    EXPECT_EQ(callback.Calls, 0);

    auto leaving = Connect();
    leaving->send(invalidAtTheEnd(32 * 1024 * 1024));
    leaving->close();
    ASSERT_TRUE(leaving->waitForDisconnect(4 * kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 1; }, kPatienceMs));
    EXPECT_EQ(callback.Log.filter(QStringLiteral("left before its requests were answered")).size(),
              1)
        << callback.Log.join(u'\n').toStdString();
    EXPECT_EQ(callback.Log.filter(QStringLiteral("Invalid JSON")).size(), 1);
    EXPECT_EQ(callback.Calls, 0);
}

// Clients that send long requests and leave hold only a bounded number of places: the requests
// of those beyond it are not run, which one line says; a client that stays is answered ahead of
// the long requests' further turns.
TEST_F(WebInterfaceServerTest, RequestsOfClientsThatLeftAreBoundedAndOthersGoFirst) {
    qel::web::RqelWebServerLimits limits;
    limits.MaxDepartedClients = 6;
    StartServer(limits);
    callback.OnGetDataState = [] { QThread::usleep(1000); };
    std::vector<std::unique_ptr<FakeTcpPeer>> leaving;
    for (int i = 0; i < 8; ++i) {
        leaving.push_back(Connect());
        leaving.back()->send(RawPings(150));
        leaving.back()->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls > 20; }, kPatienceMs));
    auto staying = Connect();
    const int callsBefore = callback.Calls;
    staying->send("{\"Ping\":0}#");
    ASSERT_TRUE(staying->waitForReceived(kRawPingAnswer.size(), kPatienceMs));
    // A turn or two of the long requests at most, not one of each of the six (the turns are
    // timed: how many calls a turn takes depends on the machine, the ratio does not).
    EXPECT_LT(callback.Calls - callsBefore, 3 * qel::web::kCommandTurnMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->ConnectionCount() == 1; }, 4 * kPatienceMs));
    EXPECT_GE(callback.Calls, 6 * 150 + 1);
    EXPECT_LT(callback.Calls, 7 * 150);
    EXPECT_EQ(callback.Log.filter(QStringLiteral("left before its requests were answered")).size(),
              1)
        << callback.Log.join(u'\n').toStdString();
    EXPECT_TRUE(callback.Log.contains(QStringLiteral(
        "TqelWebInterfaceServer: the requests of 1 more clients that left were not run")));

    // A server freed meanwhile frees them too (the sanitizers' leak check sees the rest).
    auto gone = Connect();
    gone->send(RawPings(150));
    gone->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone->disconnectCount() > 0; }, kPatienceMs));
    QTest::qWait(50);
    server.reset();
}

// Answers that wait for all clients together are bounded: once they pass the budget, the next
// request of a client over its share waits until its client reads. One that reads gets every
// answer; one that reads nothing runs no further request and is closed.
TEST_F(WebInterfaceServerTest, RequestsOverTheirShareOfUnsentAnswersWaitForTheClientToRead) {
    qel::web::RqelWebServerLimits limits;
    limits.MaxUnsentBytesTotal = 8 * 1024 * 1024;
    limits.RequestTimeoutMs = 2000;
    StartServer(limits);
    // About 1 MiB an answer.
    callback.State.FStateDescription = QString(1024 * 1024, u'r');
    QByteArray pings;
    constexpr int kPings = 40;
    for (int i = 0; i < kPings; ++i) {
        pings += "{\"Ping\":0}#";
    }
    auto notReading = Connect();
    notReading->stopReading();
    notReading->send(pings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return callback.Calls > 0; }, kPatienceMs));
    auto reading = Connect();
    int answers = 0;
    reading->onReceivedBytes = [&](const QByteArray& aBytes) { answers += aBytes.count('#'); };
    reading->send(pings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == kPings; }, 4 * kPatienceMs));
    const auto closedUnread = [&] {
        return callback.Log.filter(QStringLiteral("read none of its waiting answers")).size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedUnread() > 0; }, kPatienceMs))
        << callback.Log.join(u'\n').toStdString();
    EXPECT_EQ(closedUnread(), 1);
    EXPECT_LT(callback.Calls, 2 * kPings);
}

TEST(WebInterfaceServerStart, ATakenPortIsLogged) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    FakeWebCallback callback;
    TqelWebInterfaceServer server(&callback);
    server.Start(taken.serverPort(), false);
    ASSERT_EQ(callback.Log.size(), 1);
    EXPECT_TRUE(
        callback.Log[0].startsWith(QStringLiteral("TqelWebInterfaceServer.Start: Error - ")))
        << callback.Log[0].toStdString();
    EXPECT_EQ(server.ListeningPort(), 0);
}

}  // namespace
