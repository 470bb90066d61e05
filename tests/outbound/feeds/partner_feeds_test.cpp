/*
 * Runs each partner feed class against a loopback fake HTTP server through PartnerFeedTest, whose
 * summary seam records every step together with the dataset's duration at that moment. The tests
 * fix the walk's step times and its distance behind the duration, along with the request line,
 * headers and body of each post. They also cover the log lines for first posts and failures, and
 * how a feed ends when recording stops, the dataset is freed, or the thread is interrupted with a
 * post in flight. The last test checks the addresses the feed factories take from the server
 * settings.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>

#include "foundation/json_text.h"
#include "foundation/net/http_helpers.h"
#include "foundation/settings/server_config.h"
#include "outbound/feeds/partner_feed_fixture.h"
#include "outbound/feeds/partner_live_connections.h"
#include "outbound/feeds/recorder_feed_factories.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// The step times of the Nokia walk: 33, 33 and 34 ms, repeating.
std::vector<int32_t> NokiaTimesBelow(int32_t anEnd) {
    std::vector<int32_t> times;
    int32_t step = 0;
    // The step counter is raised before each gap is chosen, so the gaps run 33, 33, 34 and the
    // times are 0, 33, 66, 100, 133. Every three steps cover 100 ms, so below 1000 there are 30
    // times, ending at 966.
    for (int32_t t = 0; t < anEnd; t += ++step % 3 == 0 ? 34 : 33) {
        times.push_back(t);
    }
    return times;
}

std::vector<int32_t> TimesOf(const std::vector<FeedStepSeen>& aSteps) {
    std::vector<int32_t> times;
    for (const FeedStepSeen& step : aSteps) {
        times.push_back(step.TimeMS);
    }
    return times;
}

TEST_F(PartnerFeedTest, NokiaPostsThirtyObjectsPerSecondOfDataTwoSecondsBehind) {
    AddTransponders({101});
    // 2999 ms allows times below 999, which is exactly the 30 steps under 1000: one second of
    // data, and so one post.
    dataset->setDurationInMS(2999);
    auto& nokia = Make<TqelNokiaLiveConnection>(http.url(QString()));
    nokia.start();
    ASSERT_TRUE(WaitForRequests(1));
    const RecordedHttpRequest post = http.requests()[0];

    const std::vector<int32_t> first = NokiaTimesBelow(1000);
    ASSERT_EQ(first.size(), 30u);
    EXPECT_EQ(std::vector<int32_t>(first.begin(), first.begin() + 7),
              (std::vector<int32_t>{0, 33, 66, 100, 133, 166, 200}));
    EXPECT_EQ(TimesOf(Steps()), first);
    EXPECT_EQ(post.requestLine, "POST /data/ingress/y2pilot%2Fpositions HTTP/1.1");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    // The batch is posted with its CRLF breaks removed and still parses as an array of 30 objects.
    EXPECT_FALSE(post.body.contains('\r') || post.body.contains('\n'));
    const JsonDocument batch = ParseJson(post.body);
    ASSERT_TRUE(batch && batch->isArray());
    ASSERT_EQ(batch->items().size(), 30u);
    EXPECT_EQ(batch->items()[29].member(u"timestamp")->text(), QStringLiteral("966"));
    ASSERT_FALSE(batch->items()[0].member(u"items")->items().empty());
    const JsonValue& entry = batch->items()[0].member(u"items")->items()[0];
    // The id is in number form, and x is the antenna 101 that the fixture's seam sets, written
    // with three decimals.
    EXPECT_TRUE(entry.member(u"id")->isNumber());
    EXPECT_EQ(entry.member(u"x")->text(), QStringLiteral("101.000"));

    // More data: the walk follows, still 2000 ms behind, and posts at the next full second.
    dataset->setDurationInMS(3100);
    // At 3100 ms only 1000, 1033 and 1066 become allowed. That is three more steps but not a full
    // second of data, so the second post waits until the duration reaches 4000.
    ASSERT_TRUE(WaitFor([&] { return StepCount() == 33; }));
    dataset->setDurationInMS(4000);
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_EQ(TimesOf(Steps()), NokiaTimesBelow(2000));
    for (const FeedStepSeen& step : Steps()) {
        // Every step lay more than 2000 ms behind the duration the seam read at that very step.
        EXPECT_LT(step.TimeMS, step.DurationMS - 2000) << step.TimeMS;
    }
    // SpanMS is the gap back to the previous step: 100 follows 66 by 34 ms, and 133 follows 100 by
    // 33 ms.
    EXPECT_EQ(Steps()[3].SpanMS, 34);
    EXPECT_EQ(Steps()[4].SpanMS, 33);
    const QString url = http.url(QStringLiteral("/data/ingress/y2pilot%2Fpositions"));
    EXPECT_EQ(nokia.URL(), url);
    // The first-post line is written once, although two posts have been made.
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("Nokia: First Post sensor data: ")), 1);
    EXPECT_TRUE(log.Logged(QStringLiteral("Nokia: First Post sensor data: ") + url));
    EXPECT_EQ(log.Lines().first(), QStringLiteral("TqelNokiaLiveConnection.Execute: started"));
}

TEST_F(PartnerFeedTest, QualogyWithoutServerLogsEveryFailedPost) {
    AddTransponders({101});
    // 2350 ms allows times below 350, so there are steps at 0, 100, 200 and 300.
    dataset->setDurationInMS(2350);
    // An empty URL makes every post fail. The first-post line still appears once, and each error
    // line carries the batch with its CRLF breaks.
    Make<TqelQualogyLiveConnection>(QString()).start();
    const QString prefix = QStringLiteral("Qualogy: Post sensor data - Error: Error on request:");
    ASSERT_TRUE(WaitFor([&] { return log.CountStartingWith(prefix) == 4; }));
    // Steps 0, 100, 200 and 300, each one post.
    EXPECT_EQ(TimesOf(Steps()), (std::vector<int32_t>{0, 100, 200, 300}));
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("Qualogy: First Post sensor data: ")), 1);
    EXPECT_TRUE(
        log.Lines().last().startsWith(prefix + QStringLiteral("[\r\n{ \"timestamp\": 300,")));
}

TEST_F(PartnerFeedTest, MessageBusSignsEachPostAndKeepsTheFirstBatchInAFile) {
    TempFolder folder;
    AddTransponders({101, 102});
    // 2020 ms allows times below 20 in 5 ms steps, and each step asks both transponders, so every
    // time appears twice. Each step is one post, giving four requests.
    dataset->setDurationInMS(2020);
    auto& bus = Make<TqelAMQPConnection>();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http.port());
    bus.setNamespace(QStringLiteral("http://"), host);
    bus.setFileFolder(folder.path());
    EXPECT_EQ(bus.FileName(), folder.file(QStringLiteral("AMQP.json")));
    bus.start();
    ASSERT_TRUE(WaitForRequests(4));

    EXPECT_EQ(TimesOf(Steps()), (std::vector<int32_t>{0, 0, 5, 5, 10, 10, 15, 15}));
    const RecordedHttpRequest first = http.requests()[0];
    EXPECT_EQ(first.requestLine, "POST /test/messages HTTP/1.1");
    EXPECT_EQ(first.header("Content-Type"), "application/atom+xml;type=entry;charset=utf-8");
    // The header is compared whole against a fixed value: resource host, signature, expiry and key
    // name.
    EXPECT_EQ(first.header("Authorization"),
              QByteArray("SharedAccessSignature sr=") + host.toLatin1() +
                  "&sig=Tq4mWz9XcLr2NvB7kYp0HsE5uJd8GaF1oQx6ViR3nMQ%3d&se=8283469263"
                  "&skn=RootManageSharedAccessKey");
    const JsonDocument batch = ParseJson(first.body);
    ASSERT_TRUE(batch);
    // The second entry's id is a string, so this feed writes the vest form.
    EXPECT_TRUE(batch->items()[0].member(u"items")->items()[1].member(u"id")->isString());

    // The file holds the first batch line by line, as posted but for the line breaks.
    ASSERT_TRUE(WaitForLine(QStringLiteral("AMQP: First Post sensor data: http://") + host +
                            QStringLiteral("/test/messages")));
    const QByteArray file = ReadFileBytes(bus.FileName());
    EXPECT_TRUE(file.startsWith("[\r\n{ \"timestamp\": 0,\r\n"));
    EXPECT_TRUE(file.endsWith("  ]\r\n}\r\n]\r\n"));
    QByteArray oneLine = file;
    oneLine.replace("\r\n", "");
    // Removing the file's CRLF breaks must give exactly the posted body.
    EXPECT_EQ(oneLine, first.body);
}

TEST_F(PartnerFeedTest, MessageBusPostsWhenItsFileCannotBeWritten) {
    TempFolder folder;
    // A folder where the file should go: the file cannot replace it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("AMQP.json")));
    dataset->setDurationInMS(2010);
    auto& bus = Make<TqelAMQPConnection>();
    bus.setNamespace(QStringLiteral("http://"), QStringLiteral("127.0.0.1:%1").arg(http.port()));
    bus.setFileFolder(folder.path());
    bus.start();
    ASSERT_TRUE(WaitForRequests(2));
    // The write failure is logged once and does not stop posting: two steps give two requests and
    // one first-post line.
    EXPECT_EQ(
        log.CountStartingWith(QStringLiteral("TqelAMQPConnection.Execute: Cannot write file")), 1);
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("AMQP: First Post sensor data: ")), 1);
}

TEST_F(PartnerFeedTest, RefusedSlowAndFailingPartnersDoNotStopTheWalk) {
    int answers = 0;
    http.setHandler([&answers](const RecordedHttpRequest&) {
        ++answers;
        // Only the first answer carries an error status; the later answers are the slow ones that
        // the reset below cuts short.
        if (answers == 1) {
            return FakeHttpResponse{500, "Internal Server Error", {}, "down"};
        }
        return FakeHttpResponse{200, "OK", {}, "late", false, 200};
    });
    AddTransponders({101});
    // 2300 ms allows steps 0, 100 and 200, one post each.
    dataset->setDurationInMS(2300);
    Make<TqelQualogyLiveConnection>(http.url(QStringLiteral("/live"))).start();
    ASSERT_TRUE(WaitForRequests(3));
    // An answer with an error status is a failed post too.
    EXPECT_TRUE(log.Logged(
        QStringLiteral("Qualogy: Post sensor data - Error: HTTP/1.1 500 Internal Server Error")));
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("Qualogy: Post sensor data - Error: ")), 1);

    // A slow answer still awaited is cut short (and logged) here.
    feed.reset();
    // The first feed's step times are taken before the second feed appends to the same list.
    const std::vector<int32_t> walked = TimesOf(Steps());
    dataset->setDurationInMS(2500);
    const QString prefix = QStringLiteral("Qualogy: Post sensor data - Error: Error on request:");
    // The error line for the cut-short answer is already counted, so the second feed's failures
    // are counted from here.
    const int cut = log.CountStartingWith(prefix);
    Make<TqelQualogyLiveConnection>(
        QStringLiteral("http://127.0.0.1:%1/live").arg(FakeHttpServer::closedPort()))
        .start();
    // At 2500 ms the second feed walks 0 to 400: five steps, each a failed post to the closed
    // port.
    ASSERT_TRUE(WaitFor([&] { return log.CountStartingWith(prefix) == cut + 5; }));
    EXPECT_EQ(walked, (std::vector<int32_t>{0, 100, 200}));
}

TEST_F(PartnerFeedTest, AFailingStepIsLoggedOnceAndTriedAgain) {
    AddTransponders({101});
    dataset->setDurationInMS(2100);
    auto& qualogy = Make<TqelQualogyLiveConnection>(http.url(QString()));
    std::atomic<int> failures{0};
    PartnerFeedThread::SummarySource seen = Seen();
    qualogy.setSummarySource(
        [&, seen](TqelTransponderData& aTransponder, int32_t aTimeMS, int32_t aSpanMS) {
            // The first three calls throw, and the walk retries the same step until the seam
            // returns a summary.
            if (failures < 3) {
                ++failures;
                throw EConvertError(QStringLiteral("no summary"));
            }
            return seen(aTransponder, aTimeMS, aSpanMS);
        });
    qualogy.start();
    ASSERT_TRUE(WaitForRequests(1));
    // The Execute lines are "started" and one "no summary", although the seam threw three times.
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("TqelQualogyLiveConnection.Execute: ")), 2);
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelQualogyLiveConnection.Execute: no summary")));
    // 2100 ms allows only time 0, and the retries record it just once, through the wrapped seam.
    EXPECT_EQ(TimesOf(Steps()), std::vector<int32_t>{0});
    EXPECT_TRUE(http.requests()[0].body.startsWith("[{ \"timestamp\": 0,"));
    // The seam refers to this test's counter.
    feed.reset();
}

TEST_F(PartnerFeedTest, ADatasetNotRecordingEndsTheFeedAtOnce) {
    dataset->setRecording(false);
    dataset->setDurationInMS(5000);
    Make<TqelNokiaLiveConnection>(http.url(QString())).start();
    // A dataset that is not recording ends the thread before any step, even with 5000 ms of data.
    ASSERT_TRUE(feed->wait(kPatienceMs));
    EXPECT_EQ(log.Lines(),
              (QStringList{QStringLiteral("TqelNokiaLiveConnection.Execute: started"),
                           QStringLiteral("TqelNokiaLiveConnection.Execute: Finished")}));
    EXPECT_TRUE(Steps().empty());
}

// The seam holds the walk inside a step until the feed is told to stop.
class HeldStepTest : public PartnerFeedTest {
protected:
    // The seam spins while ContinueWriting stays true, so the step stays open until the test stops
    // recording or frees the dataset. entered counts the calls into the seam.
    void HoldFirstStep(PartnerFeedThread& aFeed) {
        aFeed.setSummarySource([this, &aFeed](TqelTransponderData& aTransponder, int32_t, int32_t) {
            ++entered;
            while (aFeed.ContinueWriting()) {
                QThread::msleep(1);
            }
            // Long enough for the notice to be waiting for the step.
            QThread::msleep(50);
            // events shares stepLock because the test thread appends to it as well.
            std::lock_guard lock(stepLock);
            events << QStringLiteral("step done");
            return TqeldbPosition(0, aTransponder.TPid());
        });
    }
    QStringList Events() const {
        std::lock_guard lock(stepLock);
        return events;
    }

    std::atomic<int> entered{0};
    QStringList events;
};

TEST_F(HeldStepTest, DeletingTheDatasetWaitsForTheStepInProgress) {
    AddTransponders({101});
    dataset->setDurationInMS(10000);
    auto& nokia = Make<TqelNokiaLiveConnection>(http.url(QString()));
    HoldFirstStep(nokia);
    nokia.start();
    ASSERT_TRUE(WaitFor([&] { return entered == 1; }));
    // Freeing the dataset must block until the held step has finished, which the order of the two
    // events then shows.
    dataset.reset();
    {
        std::lock_guard lock(stepLock);
        events << QStringLiteral("dataset gone");
    }
    EXPECT_EQ(nokia.DataSet(), nullptr);
    ASSERT_TRUE(nokia.wait(kPatienceMs));
    EXPECT_EQ(Events(), (QStringList{QStringLiteral("step done"), QStringLiteral("dataset gone")}));
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelNokiaLiveConnection.Execute: Finished")));
}

TEST_F(HeldStepTest, StopOfRecordingEndsTheWalkAfterTheStepInProgress) {
    AddTransponders({101, 102});
    dataset->setDurationInMS(10000);
    auto& nokia = Make<TqelNokiaLiveConnection>(http.url(QString()));
    HoldFirstStep(nokia);
    nokia.start();
    ASSERT_TRUE(WaitFor([&] { return entered == 1; }));
    // Ending recording releases the held call. The step still asks its second transponder, and
    // then the walk ends without posting.
    dataset->setRecording(false);
    ASSERT_TRUE(WaitForLine(QStringLiteral("TqelNokiaLiveConnection.Execute: Finished")));
    // The step's second transponder is asked, then no further step is taken.
    EXPECT_EQ(entered, 2);
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(PartnerFeedTest, FreeingAWalkingFeedEndsItWithinAPass) {
    AddTransponders({101});
    dataset->setDurationInMS(1000000);
    Make<TqelNokiaLiveConnection>(http.url(QString())).start();
    ASSERT_TRUE(WaitForRequests(1));
    feed->requestInterruption();
    ASSERT_TRUE(feed->wait(kPatienceMs));
    // Once wait has returned, freeing the feed adds no further steps.
    const size_t walked = StepCount();
    feed.reset();
    EXPECT_EQ(StepCount(), walked);
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelNokiaLiveConnection.Execute: Finished")));
}

// The recorder's stop: interruption, then a wait on the main thread. A partner that takes the
// post and stays silent, or answers a byte at a time, must not hold that wait.
TEST_F(PartnerFeedTest, StoppingCutsThePostInFlightShortAndDropsItsBatch) {
    TempFolder folder;
    FakeHttpResponse silence;
    silence.neverAnswer = true;
    FakeHttpResponse trickle{200, "OK", {}, QByteArray(1000, 'x')};
    trickle.trickleMs = 40;
    struct Case {
        const char* name;
        FakeHttpResponse answer;
        bool messageBus;
    };
    const Case cases[] = {{"silent message bus", silence, true},
                          {"trickling Qualogy", trickle, false},
                          {"silent Qualogy", silence, false}};
    AddTransponders({101});
    dataset->setDurationInMS(1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.setDefaultResponse(c.answer);
        // The server's request list spans all cases, so each case counts from its own starting
        // size.
        const int before = static_cast<int>(http.requests().size());
        if (c.messageBus) {
            auto& bus = Make<TqelAMQPConnection>();
            bus.setNamespace(QStringLiteral("http://"),
                             QStringLiteral("127.0.0.1:%1").arg(http.port()));
            bus.setFileFolder(folder.path());
        } else {
            Make<TqelQualogyLiveConnection>(http.url(QStringLiteral("/live")));
        }
        feed->start();
        ASSERT_TRUE(WaitForRequests(before + 1));
        QElapsedTimer elapsed;
        elapsed.start();

        feed->requestInterruption();
        // wait must return well before the partner's time-out. The post in flight is cut, its
        // batch is counted as dropped, no further post is made, and the last error line ends with
        // the cancel message.
        const bool ended = feed->wait(kPatienceMs);

        EXPECT_TRUE(ended);
        // Generous; the partner would hold it for its whole response time-out.
        EXPECT_LT(elapsed.elapsed(), 2000);
        EXPECT_EQ(feed->DroppedBatches(), 1);
        EXPECT_EQ(http.requests().size(), before + 1);
        const QStringList errors = log.Lines().filter(QStringLiteral("Post sensor data - Error: "));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.last().endsWith(QString::fromLatin1(kHttpCancelledMessage)));
        // Each case frees its feed before the next Make replaces it.
        feed.reset();
    }
}

TEST(PartnerFeedFactories, FeedsTakeTheirAddressesFromTheServerSettings) {
    const RecorderFeeds feeds = ProgramRecorderFeeds();
    const QString qualogy = ServerConfig()->QualogyServer();
    // The setting is changed only while the factories run, and it is restored before any assertion
    // can return early.
    ServerConfig()->setQualogyServer(QStringLiteral("https://qualogy.example/in"));
    const std::unique_ptr<QThread> made[] = {feeds.Nokia(nullptr, {}), feeds.Qualogy(nullptr, {}),
                                             feeds.AMQP(nullptr, {})};
    ServerConfig()->setQualogyServer(qualogy);

    const auto* nokia = dynamic_cast<const TqelNokiaLiveConnection*>(made[0].get());
    ASSERT_NE(nokia, nullptr);
    EXPECT_EQ(nokia->URL(),
              ServerConfig()->NokiaURL() + QStringLiteral("/data/ingress/y2pilot%2Fpositions"));
    const auto* qualogyFeed = dynamic_cast<const TqelQualogyLiveConnection*>(made[1].get());
    ASSERT_NE(qualogyFeed, nullptr);
    EXPECT_EQ(qualogyFeed->URL(), QStringLiteral("https://qualogy.example/in"));
    const auto* bus = dynamic_cast<const TqelAMQPConnection*>(made[2].get());
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->URL(),
              QStringLiteral("https://qelvani-live.servicebus.windows.net/test/messages"));
    EXPECT_EQ(bus->FileName(), QDir(QDir::tempPath()).filePath(QStringLiteral("AMQP.json")));
}

}  // namespace
}  // namespace qel::test
