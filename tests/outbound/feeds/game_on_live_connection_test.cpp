/*
 * Drives the Game On partner feed against a local HTTP recorder to check its two delivery modes
 * and its exercise list. With a share directory the feed waits for the recording's sensor folder
 * and writes numbered one-second JSON segments there in Windows-1252. Without one it posts each
 * segment to the partner and logs failures. The exercise list is written and posted again after
 * each change of the games. A post the partner never answers is cut short when the feed is freed
 * or the recording ends.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>

#include "foundation/json_text.h"
#include "foundation/net/http_helpers.h"
#include "model/groups/game.h"
#include "outbound/feeds/game_on_live_connection.h"
#include "outbound/feeds/partner_feed_fixture.h"
#include "platform/ansi_codec.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

const QString kGameOnPrefix = QStringLiteral("TqelGameOnLiveConnection.");
const QString kGameOnExercisePath = QStringLiteral("/php/post-exercises-by-qelvani.php");

// A recording with a Game On id, the Game On host on loopback and a share in a temporary
// folder; the summaries carry an athlete name outside ASCII.
class GameOnFeedTest : public PartnerFeedTest {
protected:
    void SetUp() override {
        PartnerFeedTest::SetUp();
        // The id becomes both a folder under the share and a query parameter; the trailing slash
        // lets paths be joined by plain concatenation.
        dataset->setRecordingGUID(QStringLiteral("rec-1"));
        share = folder.path() + u'/';
    }
    TqelGameOnLiveConnection& MakeGameOn(const QString& aDirectory) {
        // Points the feed at the recorder's base URL.
        auto& feed = Make<TqelGameOnLiveConnection>(http.url(QString()));
        feed.setDirectory(aDirectory);
        PartnerFeedThread::SummarySource seen = Seen();
        // Keeps the fixture's summaries and changes only the athlete name, to a non-ASCII one, so
        // that each encoding shows in the output.
        feed.setSummarySource(
            [seen](TqelTransponderData& aTransponder, int32_t aTimeMS, int32_t aSpanMS) {
                TqeldbPosition summary = seen(aTransponder, aTimeMS, aSpanMS);
                summary.setAthleteName(QStringLiteral("Andr\u00e9"));
                return summary;
            });
        return feed;
    }
    QString SensorDirectory() const { return share + QStringLiteral("rec-1/tmp_sensors/"); }
    QString Segment(int aNumber) const {
        // Seven digits with zero padding: 3 gives segment0000003.txt.
        return SensorDirectory() +
               QStringLiteral("segment%1.txt").arg(aNumber, 7, 10, QLatin1Char('0'));
    }
    void MakeSensorDirectory() const { ASSERT_TRUE(QDir().mkpath(SensorDirectory())); }
    QList<RecordedHttpRequest> RequestsTo(const QByteArray& aPath) const {
        QList<RecordedHttpRequest> found;
        for (const RecordedHttpRequest& request : http.requests()) {
            if (request.path() == aPath) {
                found << request;
            }
        }
        return found;
    }
    QList<RecordedHttpRequest> ExercisePosts() const {
        return RequestsTo(kGameOnExercisePath.toLatin1());
    }
    bool WaitForExercisePosts(int aCount) {
        return WaitFor([&] { return ExercisePosts().size() >= aCount; });
    }
    // A feed in post mode whose exercise post the partner never answers.
    void StartPostingToASilentPartner() {
        FakeHttpResponse silence;
        silence.neverAnswer = true;
        http.setDefaultResponse(silence);
        // One second of data is enough to reach the exercise post.
        dataset->setDurationInMS(1000);
        // An empty directory selects post mode.
        MakeGameOn(QString()).start();
        ASSERT_TRUE(WaitForExercisePosts(1));
    }
    // The lines of the exercise list as the dataset builds them now.
    QStringList ExerciseLines() const {
        QStringList lines;
        dataset->CreateExerciseFile(&lines);
        return lines;
    }

    TempFolder folder;
    QString share;
};

TEST_F(GameOnFeedTest, ShareModeWaitsForTheSensorDirectoryThenWritesNumberedSegments) {
    AddTransponders({101});
    dataset->setDurationInMS(2999);
    MakeGameOn(share).start();
    const QString missing = QStringLiteral(
                                "TqelGameOnLiveConnection.Execute: Directory does not "
                                "exist: ") +
                            SensorDirectory();
    ASSERT_TRUE(WaitForLine(missing));
    // Some passes find the directory still missing.
    ProcessMessagesFor(200);
    // Logged once, although several passes found the folder missing.
    EXPECT_EQ(log.CountStartingWith(missing), 1);
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(http.requests().isEmpty());
    // The feed creates nothing in the share while it waits.
    EXPECT_EQ(QDir(share).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    MakeSensorDirectory();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Segment(0)); }));
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelGameOnLiveConnection.Execute: Directory exists: ") +
                           SensorDirectory()));
    const QByteArray segment = ReadFileBytes(Segment(0));
    EXPECT_TRUE(segment.startsWith("[\r\n{ \"timestamp\": 0,\r\n  \"NTP\": \""));
    EXPECT_TRUE(segment.contains("  \"items\": [\r\n    {\r\n      \"x\": 101.000, \r\n"));
    // é is written as the single Windows-1252 byte E9.
    EXPECT_TRUE(segment.contains("      \"name\": \"Andr\xE9\", \r\n"));
    EXPECT_TRUE(segment.endsWith("    }\r\n  ]\r\n}\r\n]\r\n"));
    // Thirty entries, the last at 966 ms, cover the first second.
    EXPECT_EQ(segment.count("\"timestamp\""), 30);
    EXPECT_TRUE(segment.contains("{ \"timestamp\": 966,"));
    QByteArray oneLine = segment;
    // The file is valid JSON once its line breaks are dropped and its bytes are read as
    // Windows-1252.
    ASSERT_TRUE(ParseJson(FromWindows1252(oneLine.replace("\r\n", "")).toUtf8()));

    // The longer recording lets the next segment, starting at 1000 ms, be written.
    dataset->setDurationInMS(4000);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Segment(1)); }));
    EXPECT_TRUE(ReadFileBytes(Segment(1)).startsWith("[\r\n{ \"timestamp\": 1000,"));
    // Nothing but the segments in the sensor directory: no temporary file is left behind.
    EXPECT_EQ(
        QDir(SensorDirectory()).entryList(QDir::Files),
        (QStringList{QStringLiteral("segment0000000.txt"), QStringLiteral("segment0000001.txt")}));
    // Sensor data is not posted when it goes to the share.
    EXPECT_TRUE(RequestsTo("/php/sensor-data-qelvani.php").isEmpty());
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("GameOn: First Post")), 0);
}

TEST_F(GameOnFeedTest, PostModeWithoutFolderPostsEveryBatchAndLogsEachFailure) {
    // A space in the id shows the query's URL encoding as %20.
    dataset->setRecordingGUID(QStringLiteral("rec 2"));
    // Exercise posts succeed while sensor posts fail, so the sensor failures are logged and the
    // exercise post still goes out.
    http.setHandler([](const RecordedHttpRequest& aRequest) {
        return aRequest.path() == kGameOnExercisePath.toLatin1()
                   ? FakeHttpResponse{200, "OK", {}, "ok"}
                   : FakeHttpResponse{503, "Service Unavailable", {}, "busy"};
    });
    AddTransponders({101, 102});
    dataset->setDurationInMS(3999);
    MakeGameOn(QString()).start();
    // A duration of 3999 ms yields two segments, numbered in the query as the files are named.
    ASSERT_TRUE(WaitFor([&] { return RequestsTo("/php/sensor-data-qelvani.php").size() == 2; }));
    const QString error =
        QStringLiteral("Post sensor data - Error: HTTP/1.1 503 Service Unavailable");
    ASSERT_TRUE(WaitFor([&] { return log.CountStartingWith(error) == 2; }));

    const QList<RecordedHttpRequest> posts = RequestsTo("/php/sensor-data-qelvani.php");
    EXPECT_EQ(posts[0].target(),
              "/php/sensor-data-qelvani.php?recording_id=rec%202&segment=0000000");
    EXPECT_EQ(posts[1].target(),
              "/php/sensor-data-qelvani.php?recording_id=rec%202&segment=0000001");
    const JsonDocument batch = ParseJson(posts[0].body);
    ASSERT_TRUE(batch && batch->isArray());
    // 30 entries per batch, and the name arrives as proper JSON text that decodes to é.
    EXPECT_EQ(batch->items().size(), 30u);
    EXPECT_EQ(batch->items()[0].member(u"items")->items()[0].member(u"name")->text(),
              QStringLiteral("Andr\u00e9"));
    const QStringList lines = log.Lines();
    ASSERT_GE(lines.size(), 2);
    // With no directory the message ends in an empty path.
    EXPECT_EQ(lines[0],
              QStringLiteral("TqelGameOnLiveConnection.Execute: Directory does not exist: "));
    EXPECT_EQ(lines[1], QStringLiteral("TqelGameOnLiveConnection.Execute: started"));
    // Only the first post's URL is logged.
    EXPECT_EQ(log.CountStartingWith(QStringLiteral("GameOn: First Post sensor data: ")), 1);
    EXPECT_TRUE(log.Logged(QStringLiteral("GameOn: First Post sensor data: ") +
                           http.url(QString::fromLatin1(posts[0].target()))));
    // Without a share the exercise list is posted only.
    ASSERT_TRUE(WaitForExercisePosts(1));
    EXPECT_EQ(ExercisePosts()[0].target(),
              (kGameOnExercisePath + QStringLiteral("?recording_id=rec%202")).toLatin1());
    // No file path is logged, since the list is written nowhere.
    EXPECT_EQ(log.CountStartingWith(kGameOnPrefix + QStringLiteral("CreateExerciseFile: /")), 0);
}

TEST_F(GameOnFeedTest, WithoutRecordingIdEveryPassStaysIdle) {
    dataset->setRecordingGUID(QString());
    AddTransponders({101});
    dataset->setDurationInMS(5000);
    MakeGameOn(QString()).start();
    ASSERT_TRUE(WaitForLine(QStringLiteral("TqelGameOnLiveConnection.Execute: started")));
    ProcessMessagesFor(200);
    // Freeing the feed ends its thread, which logs Finished.
    feed.reset();
    EXPECT_TRUE(Steps().empty());
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelGameOnLiveConnection.Execute: Finished")));
}

TEST_F(GameOnFeedTest, TheExerciseListGoesOutAgainAfterEveryChangeOfTheGames) {
    std::atomic<bool> holdSecond{true};
    std::atomic<int> exercisePosts{0};
    // Counts every request; the second is held until holdSecond clears or kPatienceMs runs out, so
    // a failing test cannot hang.
    http.setHandler([&](const RecordedHttpRequest&) {
        if (++exercisePosts == 2) {
            // Held until the test lets go, or gives up on a failure.
            QElapsedTimer held;
            held.start();
            while (holdSecond && held.elapsed() < kPatienceMs) {
                QThread::msleep(1);
            }
        }
        return FakeHttpResponse{200, "OK", {}, "ok"};
    });
    MakeSensorDirectory();
    dataset->setDurationInMS(1000);
    MakeGameOn(share).start();
    const QString fileName = share + QStringLiteral("rec-1/exercises.txt");
    ASSERT_TRUE(WaitForExercisePosts(1));
    // Waits for the answer so that the first post is fully handled before the games change.
    ASSERT_TRUE(WaitFor([&] { return http.answered() == 1; }));
    EXPECT_EQ(ExercisePosts()[0].target(),
              (kGameOnExercisePath + QStringLiteral("?recording_id=rec-1")).toLatin1());
    // The post body is the dataset's exercise lines joined without separators, in UTF-8.
    EXPECT_EQ(ExercisePosts()[0].body, ExerciseLines().join(QString()).toUtf8());
    EXPECT_TRUE(log.Logged(kGameOnPrefix + QStringLiteral("CreateExerciseFile: ") + fileName));
    EXPECT_TRUE(log.Logged(kGameOnPrefix + QStringLiteral("CreateExerciseFile: JSON Post")));

    // A game added afterwards: the list is written and posted again, and held there.
    dataset->addGame(1000, gameExercise, 0, QStringLiteral("Rondo Zoë"));
    ASSERT_TRUE(WaitForExercisePosts(2));
    // In the post ë is UTF-8 (C3 AB); the file holds it as the Windows-1252 byte EB.
    EXPECT_TRUE(ExercisePosts()[1].body.contains("Rondo Zo\xC3\xAB"));
    // A game added while that post is held: the list goes out a third time after it.
    dataset->addGame(2000, gameMatch, 0, QStringLiteral("Match"));
    holdSecond = false;
    ASSERT_TRUE(WaitForExercisePosts(3));
    // The held post still carries the list from before the match was added.
    EXPECT_FALSE(ExercisePosts()[1].body.contains("Match"));
    EXPECT_TRUE(ExercisePosts()[2].body.contains("Match"));
    ASSERT_TRUE(WaitFor([&] { return http.answered() == 3; }));
    // Once handled, the list stays until the games change again.
    ProcessMessagesFor(200);
    EXPECT_EQ(ExercisePosts().size(), 3);
    // The file ends up holding the current list in Windows-1252.
    EXPECT_EQ(ReadFileBytes(fileName), ToWindows1252(FeedFileText(ExerciseLines())));
    EXPECT_TRUE(ReadFileBytes(fileName).contains("Rondo Zo\xEB"));
}

TEST_F(GameOnFeedTest, AFailingExerciseFileAndPostAreLoggedAndTheFeedGoesOn) {
    http.setDefaultResponse({500, "Internal Server Error", {}, "down"});
    MakeSensorDirectory();
    // A folder where the file should go: the file cannot replace it.
    ASSERT_TRUE(QDir().mkpath(share + QStringLiteral("rec-1/exercises.txt")));
    AddTransponders({101});
    dataset->setDurationInMS(3000);
    MakeGameOn(share).start();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Segment(0)); }));
    const QString prefix = QStringLiteral("CreateExerciseFile - Error: ");
    // One error for the file and one for the post.
    ASSERT_TRUE(WaitFor([&] { return log.CountStartingWith(prefix) == 2; }));
    EXPECT_EQ(log.CountStartingWith(prefix + QStringLiteral("Cannot create file \"") + share +
                                    QStringLiteral("rec-1/exercises.txt\".")),
              1);
    EXPECT_TRUE(log.Logged(prefix + QStringLiteral("HTTP/1.1 500 Internal Server Error")));
    // The failed list counts as handled: it is not sent again.
    ProcessMessagesFor(200);
    EXPECT_EQ(ExercisePosts().size(), 1);
}

TEST_F(GameOnFeedTest, FreeingTheFeedCutsTheExercisePostShortWithoutWaitingForItsTask) {
    ASSERT_NO_FATAL_FAILURE(StartPostingToASilentPartner());
    QElapsedTimer elapsed;
    elapsed.start();

    feed.reset();

    // Generous; the silent partner would hold the post for its whole response time-out.
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_TRUE(log.Logged(QStringLiteral("TqelGameOnLiveConnection.Execute: Finished")));
    // The task holds nothing of the feed and ends after it, its post cut short.
    const QString error = QStringLiteral("CreateExerciseFile - Error: ");
    ASSERT_TRUE(WaitFor([&] { return log.CountStartingWith(error) == 1; }));
    // The post ends with the HTTP layer's cancel message.
    EXPECT_TRUE(log.Lines().filter(error)[0].endsWith(QString::fromLatin1(kHttpCancelledMessage)));
    EXPECT_LT(elapsed.elapsed(), 2000);
}

// The walk's end cuts the post as well, so that the thread ends with its walk.
TEST_F(GameOnFeedTest, TheEndOfTheRecordingCutsTheExercisePostShort) {
    ASSERT_NO_FATAL_FAILURE(StartPostingToASilentPartner());

    // Ending the recording ends the feed's walk and its thread.
    dataset->setRecording(false);

    ASSERT_TRUE(WaitFor([&] {
        return log.Logged(QStringLiteral("TqelGameOnLiveConnection.Execute: Finished")) &&
               log.CountStartingWith(QStringLiteral("CreateExerciseFile - Error: ")) == 1;
    }));
}

}  // namespace
}  // namespace qel::test
