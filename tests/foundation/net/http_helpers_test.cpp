/*
 * Tests the HTTP helpers against a local fake server that hands out queued canned answers in order
 * and records every request it gets. Each test queues answers (or sets a default such as silence
 * or a slow trickle), calls a helper or PerformHttpRequest with HttpRequestSettings, and then
 * checks the out-parameters and the recorded request lines, headers and bodies. Out-parameters are
 * often preset to "stale" so the checks prove that each helper overwrites them. The time-out and
 * cancellation tests measure elapsed time with generous bounds, so they only prove that a request
 * ends, not how precisely.
 */
#include "foundation/net/http_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <future>

#include "fakes/fake_http_server.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

using qel::test::FakeHttpResponse;
using qel::test::FakeHttpServer;
using qel::test::RecordedHttpRequest;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Three lines with CRLF and LF breaks and a character outside ASCII.
const QString kJson = QStringLiteral("{\r\n  \"name\": \"M\u00fcller\",\n  \"speed\": 7.5\r\n}");
// The body the JSON helpers must put on the wire: every CR and LF dropped, so "{\r\n  " becomes "{
// ", and the u-umlaut sent as its two UTF-8 bytes; its size, not kJson's character count, is the
// expected Content-Length.
const QByteArray kJsonOnWire = QByteArray("{  \"name\": \"M\xc3\xbcller\",  \"speed\": 7.5}");

// Header entries are raw "Name: value" lines, as the fake server sends them.
FakeHttpResponse Answer(int status, QByteArray reason, QByteArray body,
                        QList<QByteArray> headers = {}) {
    FakeHttpResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

// The body "denied" differs from the "accepted" queued after it, so a response shows whether a
// helper stopped at the 401 or retried with credentials.
FakeHttpResponse Challenge() {
    return Answer(401, "Unauthorized", "denied", {"WWW-Authenticate: Basic realm=\"feed\""});
}

// The two answers are served in queue order; the first body is UTF-8 and the second holds the
// single Latin-1 byte E9, so each must be decoded by the charset in its own Content-Type.
TEST(HttpGet, SendsAPlainGetAndDecodesTheBodyByItsCharset) {
    FakeHttpServer server;
    server.enqueue(Answer(200, "OK", "{\"city\":\"Z\xc3\xbcrich\"}",
                          {"Content-Type: application/json; charset=utf-8"}));
    server.enqueue(Answer(200, "OK", "caf\xe9", {"Content-Type: text/plain; charset=ISO-8859-1"}));
    QString error = "stale";
    QString response = "stale";

    HttpGet(server.url("/weather?lat=1.5&lon=2"), error, response);
    EXPECT_EQ(error, "");
    EXPECT_EQ(response, QStringLiteral("{\"city\":\"Z\u00fcrich\"}"));
    HttpGet(server.url("/latin"), error, response);
    EXPECT_EQ(response, QStringLiteral("caf\u00e9"));

    const QList<RecordedHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].requestLine, "GET /weather?lat=1.5&lon=2 HTTP/1.1");
    // The Host header carries the loopback address and the server's actual port.
    EXPECT_EQ(requests[0].header("Host"),
              QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    // A plain GET carries neither credentials nor a Content-Type.
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_EQ(requests[0].body, "");
}

// The server's body is dropped: the response is emptied and the error holds the prefix, CR LF and
// the status line.
TEST(HttpGet, AnErrorStatusIsAFailureWithTheStatusLine) {
    FakeHttpServer server;
    server.enqueue(Answer(404, "Not Found", "no such city"));
    QString error;
    QString response = "stale";

    HttpGet(server.url("/weather"), error, response);

    EXPECT_EQ(error, "Error on request: \r\nHTTP/1.1 404 Not Found");
    EXPECT_EQ(response, "");
}

// The JSON helpers: their request line, their headers and the body on the wire.
struct JsonCase {
    // Each field holds what one helper must send; call wraps the helper so the loop can drive all
    // three through one signature.
    const char* name;
    QByteArray requestLine;
    QByteArray contentType;
    QByteArray authorization;
    // call receives the URL and must fill error and response as the helper does.
    std::function<void(const QString& url, QString& error, QString& response)> call;
};

// Each case gets its own server, so the recorded list holds only that helper's single request.
TEST(HttpJsonHelpers, SendTheJsonAsOneUtf8LineWithTheirHeaders) {
    const JsonCase cases[] = {
        {"put", "PUT /feed HTTP/1.1", "application/json", "",
         [](const QString& url, QString& error, QString& response) {
             HttpPutJson(url, kJson, error, response);
         }},
        {"post", "POST /feed HTTP/1.1", "application/json", "",
         [](const QString& url, QString& error, QString& response) {
             HttpPostJson(url, kJson, error, "", "", response);
         }},
        {"signature", "POST /feed HTTP/1.1", "application/atom+xml;type=entry;charset=utf-8",
         "SharedAccessSignature sr=sb%3A%2F%2Fbus&sig=AbC%2B%3D&se=1767225600&skn=sender",
         [](const QString& url, QString& error, QString& response) {
             // The header lists sr, sig, se, skn, while the arguments come as signature, resource,
             // key name, expiry; the values arrive already percent-encoded and appear in the
             // header unchanged, with no second encoding.
             HttpPostWithSharedAccessSignature(url, kJson, error, "AbC%2B%3D", "sb%3A%2F%2Fbus",
                                               "sender", "1767225600", response);
         }},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        // An error status is no failure for these helpers: its body comes back.
        server.enqueue(Answer(500, "Internal Server Error", "{\"ok\":false}"));
        QString error = "stale";
        QString response;

        c.call(server.url("/feed"), error, response);

        EXPECT_EQ(error, "");
        EXPECT_EQ(response, "{\"ok\":false}");
        const QList<RecordedHttpRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].requestLine, c.requestLine);
        EXPECT_EQ(requests[0].header("Content-Type"), c.contentType);
        EXPECT_EQ(requests[0].header("Authorization"), c.authorization);
        // Content-Length is the byte count of the flattened UTF-8 body, which differs from kJson's
        // length in characters.
        EXPECT_EQ(requests[0].header("Content-Length"), QByteArray::number(kJsonOnWire.size()));
        // No Expect header, so the body follows the headers at once, without waiting for a 100
        // Continue answer.
        EXPECT_FALSE(requests[0].hasHeader("Expect"));
        EXPECT_EQ(requests[0].body, kJsonOnWire);
    }
}

// Credentials go out only as a retry after the 401, and only when both user and password are
// non-empty; otherwise the 401's body comes back as the response with an empty error.
TEST(HttpPostJson, SendsCredentialsOnlyAfterAChallengeAndOnlyWithBothValues) {
    struct Case {
        QString user;
        QString password;
        int expectedRequests;
        QString expectedResponse;
    };
    const Case cases[] = {
        {"coach", "s3cret", 2, "accepted"},
        {"coach", "", 1, "denied"},
        {"", "s3cret", 1, "denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.user + "/" + c.password).toStdString());
        FakeHttpServer server;
        server.enqueue(Challenge());
        server.enqueue(Answer(200, "OK", "accepted"));
        QString error;
        QString response;

        HttpPostJson(server.url("/live"), kJson, error, c.user, c.password, response);

        EXPECT_EQ(error, "");
        EXPECT_EQ(response, c.expectedResponse);
        const QList<RecordedHttpRequest> requests = server.requests();
        // With one request the queued "accepted" answer is never fetched.
        ASSERT_EQ(requests.size(), c.expectedRequests);
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
        if (c.expectedRequests == 2) {
            // The retry carries "Basic " and the Base64 of "user:password".
            EXPECT_EQ(requests[1].header("Authorization"),
                      "Basic " + QByteArray("coach:s3cret").toBase64());
            EXPECT_EQ(requests[1].body, kJsonOnWire);
        }
    }
}

// With the flag set, the header rides on the first request whenever the user name is non-empty,
// even with an empty password; a 401 to that request is then not retried, so every flagged case
// makes one request even though the server answers with the challenge.
TEST(PerformHttpRequest, BasicCredentialsWithTheFirstRequestOnlyWhenAskedAndWithAUserName) {
    struct Case {
        bool withFirstRequest;
        QString user;
        QString password;
        QByteArray firstAuthorization;  // empty: none
        int expectedRequests;
    };
    const Case cases[] = {
        {true, "admin", "pw", "Basic " + QByteArray("admin:pw").toBase64(), 1},
        {true, "admin", "", "Basic YWRtaW46", 1},
        {true, "", "pw", "", 1},
        // Without the flag the challenge rule stays: both values, and only when asked.
        {false, "admin", "pw", "", 2},
        {false, "admin", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            (QString::number(c.withFirstRequest) + " " + c.user + "/" + c.password).toStdString());
        FakeHttpServer server;
        server.enqueue(Challenge());
        server.enqueue(Answer(200, "OK", "accepted"));
        qel::HttpRequestSettings settings;
        settings.URL = server.url("/camera");
        settings.UserName = c.user;
        settings.Password = c.password;
        settings.BasicAuthWithFirstRequest = c.withFirstRequest;

        const qel::HttpResult result = qel::PerformHttpRequest(settings);

        // Completed is true even when the final answer is the 401: any HTTP answer counts as
        // completed.
        EXPECT_TRUE(result.Completed);
        const QList<RecordedHttpRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), c.expectedRequests);
        EXPECT_EQ(requests[0].header("Authorization"), c.firstAuthorization);
        // Tells an absent header from one that is present but empty.
        EXPECT_EQ(requests[0].hasHeader("Authorization"), !c.firstAuthorization.isEmpty());
    }
}

// The error text with the client's measured connect time taken out.
std::string WithoutTimes(const QString& anError) {
    // "after 12 ms" becomes "after # ms", so expected texts need not know how long the failed
    // connect took.
    return QString(anError)
        .replace(QRegularExpression("after \\d+ ms"), "after # ms")
        .toStdString();
}

TEST(HttpHelpers, AServerThatIsDownGivesTheErrorText) {
    // A port on which nothing listens, so every connect fails at once.
    const quint16 port = FakeHttpServer::closedPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(port);
    const QString message =
        QStringLiteral(
            "Failed to connect to 127.0.0.1 port %1 after # ms: Couldn't connect to server")
            .arg(port);
    // Every helper but HttpPostJson shares this text: prefix, CR LF, then the client's connect
    // message.
    const std::string expected = ("Error on request: \r\n" + message).toStdString();
    QString error;
    QString response = "stale";
    QString status = "stale";
    qel::test::TempFolder folder;

    HttpGet(url, error, response);
    EXPECT_EQ(WithoutTimes(error), expected);
    EXPECT_EQ(response, "");
    HttpPutJson(url, kJson, error, response);
    EXPECT_EQ(WithoutTimes(error), expected);
    HttpPostWithSharedAccessSignature(url, kJson, error, "s", "r", "k", "1", response);
    EXPECT_EQ(WithoutTimes(error), expected);
    // The target file is created before the connect fails and remains, while the status is
    // emptied.
    HttpGetToFile(url, folder.file("down.bin"), error, status);
    EXPECT_EQ(WithoutTimes(error), expected);
    EXPECT_EQ(status, "");
    EXPECT_TRUE(QFile::exists(folder.file("down.bin")));
    // The posting helper names the JSON it could not deliver.
    HttpPostJson(url, kJson, error, "", "", response);
    // Here the prefix has no trailing space and is followed directly by the JSON, with its
    // original line breaks, before the CR LF.
    EXPECT_EQ(WithoutTimes(error), ("Error on request:" + kJson + "\r\n" + message).toStdString());
    EXPECT_EQ(response, "");
    // A large batch is named by its beginning and its size: a partner that is down must not
    // fill the log.
    const QString batch = "[" + QString(100000, u'1') + "]";
    HttpPostJson(url, batch, error, "", "", response);
    EXPECT_EQ(WithoutTimes(error),
              ("Error on request:" + batch.left(4096) + "... (100002 characters)\r\n" + message)
                  .toStdString());
}

// The fake server reads the request but never sends a byte, so only the 300 ms response time-out
// can end the call.
TEST(HttpHelpers, AServerThatNeverAnswersEndsTheRequestAtTheResponseTimeout) {
    FakeHttpServer server;
    FakeHttpResponse silence;
    silence.neverAnswer = true;
    server.setDefaultResponse(silence);
    qel::HttpRequestSettings settings;
    settings.URL = server.url("/slow");
    settings.ResponseTimeoutMs = 300;
    QElapsedTimer elapsed;
    elapsed.start();

    const qel::HttpResult result = qel::PerformHttpRequest(settings);

    EXPECT_LT(elapsed.elapsed(), 10000);  // only proves that it does not hang
    EXPECT_FALSE(result.Completed);
    EXPECT_THAT(result.ErrorMessage.toStdString(), HasSubstr("timed out"));
    // Exactly one request: a time-out is not retried.
    EXPECT_EQ(server.requests().size(), 1);
}

// A peer on a poor line: a byte every 40 ms never lets the idle time-out pass, and the whole
// answer would take 12 s.
FakeHttpResponse Trickling(QByteArray aBody = QByteArray(300, 'x')) {
    // The default body of 300 bytes is what a 12 s trickle needs.
    FakeHttpResponse response = Answer(200, "OK", std::move(aBody));
    response.trickleMs = 40;
    return response;
}

// Generous: a request cut by a time-out or its owner ends long before a trickled answer would.
constexpr qint64 kEndMarginMs = 3000;

// Each case sets ConnectTimeoutMs 100 and ResponseTimeoutMs 200; with no total set, the limit is
// their sum, 300 ms, far below the 12 s trickle, so each byte arriving in time must not keep
// extending the request.
TEST(PerformHttpRequest, ATricklingPeerHoldsARequestNoLongerThanItsTotalTimeout) {
    struct Case {
        const char* name;
        int totalMs;  // 0: none set
        qint64 limitMs;
        QByteArray body;
        // completes is false when the limit must cut the trickle short.
        bool completes;
    };
    const Case cases[] = {
        // A camera's request: the connect and read time-outs together.
        {"connect and read", 0, 300, QByteArray(300, 'x'), false},
        {"own total", 800, 800, QByteArray(300, 'x'), false},
        // A short answer that comes slowly but within the limit is taken.
        {"short answer", 5000, 5000, "ok", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.setDefaultResponse(Trickling(c.body));
        qel::HttpRequestSettings settings;
        settings.URL = server.url("/ISAPI/PTZCtrl/channels/1/status");
        settings.ConnectTimeoutMs = 100;
        settings.ResponseTimeoutMs = 200;
        settings.TotalTimeoutMs = c.totalMs;
        QElapsedTimer elapsed;
        elapsed.start();

        const qel::HttpResult result = qel::PerformHttpRequest(settings);

        // For the first case the bound is 300 + 3000 = 3300 ms, still far below the 12 s the
        // trickle would take.
        EXPECT_LT(elapsed.elapsed(), c.limitMs + kEndMarginMs);
        EXPECT_EQ(result.Completed, c.completes) << result.ErrorMessage.toStdString();
        if (c.completes) {
            EXPECT_EQ(result.Body, c.body);
        } else {
            EXPECT_THAT(result.ErrorMessage.toStdString(), HasSubstr("timed out"));
            // A partly received body is discarded when the time-out ends the request.
            EXPECT_EQ(result.Body, "");
        }
    }
}

// No time-outs are passed; the helper applies its own, and the test bounds it at 5000 ms plus the
// margin.
TEST(HttpPostJson, ATricklingPartnerHoldsThePostNoLongerThanItsResponseTimeout) {
    FakeHttpServer server;
    server.setDefaultResponse(Trickling());
    QString error;
    QString response = "stale";
    QElapsedTimer elapsed;
    elapsed.start();

    HttpPostJson(server.url("/live"), kJson, error, "", "", response);

    EXPECT_LT(elapsed.elapsed(), 5000 + kEndMarginMs);
    EXPECT_THAT(error.toStdString(), HasSubstr("timed out"));
    EXPECT_EQ(response, "");
}

TEST(PerformHttpRequest, ItsOwnerCutsItShortWhileThePeerIsSilentOrTrickling) {
    FakeHttpResponse silence;
    silence.neverAnswer = true;
    const std::pair<const char*, FakeHttpResponse> peers[] = {{"silent", silence},
                                                              {"trickling", Trickling()}};
    for (const auto& [name, peer] : peers) {
        SCOPED_TRACE(name);
        FakeHttpServer server;
        server.setDefaultResponse(peer);
        // Atomic because the request runs on the async thread while the test thread sets the flag.
        std::atomic<bool> cancel{false};
        qel::HttpRequestSettings settings;
        settings.URL = server.url("/live");
        // Only the owner ends it within the test.
        settings.ResponseTimeoutMs = 60000;
        settings.TotalTimeoutMs = 120000;
        // The lambda captures cancel by reference, so pending.get() must finish inside this
        // iteration, before cancel goes out of scope.
        settings.Cancelled = [&cancel] { return cancel.load(); };
        // The settings, the callback included, are copied into the task.
        auto pending = std::async(std::launch::async,
                                  [settings] { return qel::PerformHttpRequest(settings); });
        // Waits until the request has reached the server, so the cancel hits a request in flight
        // and not one still starting.
        ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs,
                                            [&] { return server.requests().size() == 1; }));
        QElapsedTimer elapsed;
        elapsed.start();

        cancel = true;
        const qel::HttpResult result = pending.get();

        // Two seconds against limits of 60 s and 120 s: only the cancel can have ended it.
        EXPECT_LT(elapsed.elapsed(), 2000);
        EXPECT_FALSE(result.Completed);
        EXPECT_TRUE(result.Cancelled);
        EXPECT_EQ(result.ErrorMessage, QString::fromLatin1(qel::kHttpCancelledMessage));
    }

    // Cancelled before it started: nothing goes out.
    FakeHttpServer server;
    qel::HttpRequestSettings settings;
    settings.URL = server.url("/live");
    // The callback reports cancellation from the start, so the synchronous call must return
    // without connecting.
    settings.Cancelled = [] { return true; };
    const qel::HttpResult result = qel::PerformHttpRequest(settings);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(result.Completed);
    // Gives a stray connection 50 ms to arrive before the check that the server saw none.
    qel::ProcessMessagesFor(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The 302 is followed to its Location, the 200's body replaces the whole older file, and status
// takes the final answer's reason phrase.
TEST(HttpGetToFile, WritesTheBodyOfTheFinalResponseAndGivesItsReasonPhrase) {
    FakeHttpServer server;
    // The explicit length of 10 is needed because the literal starts with a NUL byte; the NUL, FF
    // and CR LF bytes show the body is written as raw bytes.
    const QByteArray payload("\x00\x01\xff\r\nvideo", 10);
    server.enqueue(Answer(302, "Found", "moved", {"Location: /files/clip.mp4"}));
    server.enqueue(Answer(200, "OK", payload));
    server.enqueue(Answer(404, "Not Found", "gone"));
    qel::test::TempFolder folder;
    const QString fileName = folder.file("clip.mp4");
    // A longer older file proves the new one is truncated to the payload, not written over its
    // start.
    QFile old(fileName);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and longer file");
    old.close();
    QString error = "stale";
    QString status;

    HttpGetToFile(server.url("/recording/clip"), fileName, error, status);
    EXPECT_EQ(error, "");
    EXPECT_EQ(status, "OK");
    QFile written(fileName);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), payload);
    written.close();

    // An error status is no failure: its body is the file.
    HttpGetToFile(server.url("/recording/gone"), fileName, error, status);
    EXPECT_EQ(error, "");
    EXPECT_EQ(status, "Not Found");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "gone");

    // Three requests: the first path, the redirect target and "/recording/gone".
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[1].requestLine, "GET /files/clip.mp4 HTTP/1.1");
}

TEST(HttpGetToFile, AFileThatCannotBeCreatedIsAnErrorWithoutARequest) {
    FakeHttpServer server;
    qel::test::TempFolder folder;
    QString error;
    QString status = "stale";

    // The folder path does not exist, so the file cannot be opened.
    HttpGetToFile(server.url("/x"), folder.file("missing/folder/x.bin"), error, status);

    EXPECT_THAT(error.toStdString(), StartsWith("Error on request: \r\nCannot create file \""));
    EXPECT_EQ(status, "");
    // No request went out, so the file is opened before any connect.
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
