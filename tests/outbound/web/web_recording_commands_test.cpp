/*
 * Drives the web interface server's recording commands over HTTP: start and stop, the event list,
 * moving an event's timestamp, and markers with exercise begin and end. RecordingCallback extends
 * FakeWebCallback and records each owner call as a line of text, returning or throwing whatever
 * the test set. The tests can therefore compare what the server parsed from the JSON with what
 * reached the owner. WebServerFixture, from the fakes header, supplies the Ask helper and the
 * callback member the tests use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "outbound/web/web_interface_server.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "web_server_fakes.h"

namespace {

using qel::test::AskOverHttp;
using qel::test::FakeWebCallback;

// The owner's recording on top of the fake: what it was asked, and the answers a test sets.
class RecordingCallback : public FakeWebCallback {
public:
    // Returns StartError. An empty string is read as success ("Started"), and any other text
    // becomes the Failed reason.
    QString StartRecording(int32_t aPrsID, int32_t aDurationInMinutes) override {
        ++Calls;
        Starts << QStringLiteral("%1 %2").arg(aPrsID).arg(aDurationInMinutes);
        return StartError;
    }
    void StopRecording() override {
        ++Calls;
        ++Stops;
    }
    // Throws Failure when it is set, to check the server's error path. An event time of zero is
    // logged as "0", so a missing Timestamp shows in WebEvents.
    void HandleEventFromWeb(uint8_t anEventType, const QString& aGUID, TDateTime anEventTime,
                            const QString& aDescription) override {
        ++Calls;
        if (!Failure.isEmpty()) {
            throw Exception(Failure);
        }
        const QString time =
            anEventTime == 0
                ? QStringLiteral("0")
                : FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), anEventTime);
        WebEvents << QStringLiteral("%1 %2 %3 %4").arg(anEventType).arg(aGUID, time, aDescription);
    }
    // Returns Moved, which decides whether the server echoes the GUID and TimestampMS back.
    bool SetEventTimestamp(const QString& aGUID, int32_t aTimeInMS) override {
        ++Calls;
        if (!Failure.isEmpty()) {
            throw Exception(Failure);
        }
        Moves << QStringLiteral("%1 %2").arg(aGUID).arg(aTimeInMS);
        return Moved;
    }
    // Only while recording: otherwise the list keeps what it held.
    void GetEventInfo(TqelEventInfo& anInfo) override {
        ++Calls;
        if (Recording) {
            // Clearing before refilling keeps repeated GetEvents calls from doubling the list.
            anInfo.DataClear();
            for (const TqelEventData& event : RecordedEvents) {
                anInfo.DataAdd() = event;
            }
        }
    }

    QString StartError;
    QStringList Starts;
    int Stops = 0;
    QString Failure;
    QStringList WebEvents;
    bool Moved = true;
    QStringList Moves;
    bool Recording = true;
    std::vector<TqelEventData> RecordedEvents;
};

class WebRecordingCommandsTest : public qel::test::WebServerFixture<RecordingCallback> {};

// Duration falls back to 240 minutes when it is missing, zero, negative, non-numeric or
// fractional, and values above 480 are capped at 480. PreparationID "x" is read as 0 and the
// recording still starts.
TEST_F(WebRecordingCommandsTest, StartRecordingReadsPreparationAndDuration) {
    struct Case {
        const char* Payload;
        const char* Received;
    };
    const Case cases[] = {
        {R"({"PreparationID":5})", "5 240"},
        {R"({"PreparationID":5,"Duration":0})", "5 240"},
        {R"({"PreparationID":5,"Duration":-5})", "5 240"},
        {R"({"PreparationID":5,"Duration":"abc"})", "5 240"},
        {R"({"PreparationID":5,"Duration":30.5})", "5 240"},
        {R"({"PreparationID":5,"Duration":600})", "5 480"},
        {R"({"PreparationID":5,"Duration":480})", "5 480"},
        {R"({"PreparationID":"12","Duration":30})", "12 30"},
        {R"({"PreparationID":"x","Duration":"45"})", "0 45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(QByteArray(R"({"SetStartRecording":)") + c.Payload + "}"),
                  R"({"SetStartRecording":{"State":"OK","Reason":"Started"}})")
            << c.Payload;
        EXPECT_EQ(callback.Starts.value(callback.Starts.size() - 1),
                  QString::fromLatin1(c.Received))
            << c.Payload;
    }
    // Each case reached the owner exactly once.
    EXPECT_EQ(callback.Starts.size(), static_cast<qsizetype>(std::size(cases)));

    callback.StartError = QStringLiteral("No pitch active");
    EXPECT_EQ(Ask(R"({"SetStartRecording":{"PreparationID":5}})"),
              R"({"SetStartRecording":{"State":"Failed","Reason":"No pitch active"}})");

    // A missing PreparationID fails before any owner call and logs the property name. A non-object
    // payload answers with an empty object.
    const int calls = callback.Calls;
    EXPECT_EQ(Ask(R"({"SetStartRecording":{"Duration":30}})"),
              R"({"SetStartRecording":{"State":"Failed","Reason":"PreparationID not found"}})");
    EXPECT_TRUE(callback.Log.contains(
        QStringLiteral("TqelWebInterfaceServer.StartRecording: Property PreparationID not found")));
    EXPECT_EQ(Ask(R"({"SetStartRecording":"5"})"), R"({"SetStartRecording":{}})");
    EXPECT_EQ(callback.Calls, calls);
}

TEST_F(WebRecordingCommandsTest, StartRecordingRefusedWithoutLocalRecording) {
    // With the second Start argument false, every payload, even null or a string, gets the same
    // refusal and one log line. The owner is never called.
    TqelWebInterfaceServer remoteOnly(&callback);
    remoteOnly.Start(0, false);
    const QString logLine = QStringLiteral(
        "TqelWebInterfaceServer.StartRecording: Server is not configured to do a local recording");
    for (const char* payload : {R"({"PreparationID":5,"Duration":30})", R"("5")", "null"}) {
        EXPECT_EQ(AskOverHttp(remoteOnly.ListeningPort(),
                              QByteArray(R"({"SetStartRecording":)") + payload + "}"),
                  R"({"SetStartRecording":{"State":"Failed",)"
                  R"("Reason":"Server is not configured to do a local recording"}})")
            << payload;
    }
    EXPECT_EQ(callback.Log.count(logLine), 3);
    EXPECT_EQ(callback.Calls, 0);
}

TEST_F(WebRecordingCommandsTest, StopRecordingWithAndWithoutOwner) {
    EXPECT_EQ(Ask(R"({"SetStopRecording":0})"),
              R"({"SetStopRecording":{"State":"OK","Reason":"Stopped"}})");
    EXPECT_EQ(callback.Stops, 1);
    EXPECT_TRUE(
        callback.Log.contains(QStringLiteral("TqelWebInterfaceServer.StopRecording: received")));

    // Without an owner, stopping fails with "Unknown" and starting answers with an empty object.
    TqelWebInterfaceServer ownerless(nullptr);
    ownerless.Start(0, true);
    const int32_t ownerlessPort = ownerless.ListeningPort();
    EXPECT_EQ(AskOverHttp(ownerlessPort, R"({"SetStopRecording":{}})"),
              R"({"SetStopRecording":{"State":"Failed","Reason":"Unknown"}})");
    EXPECT_EQ(AskOverHttp(ownerlessPort, R"({"SetStartRecording":{"PreparationID":5}})"),
              R"({"SetStartRecording":{}})");
}

TEST_F(WebRecordingCommandsTest, EventsAsTheDatasetListsThem) {
    // A marker, then an exercise part's begin and end: the id is game 3 × 65536 + part 2.
    callback.RecordedEvents = {
        {evtMarker, 1500, 4, QStringLiteral("Corner"), 1500,
         QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {evtStartExercise, 60000, 196610, QStringLiteral("Rondo/Part 2/Begin"), 60000,
         QStringLiteral("{11111111-2222-3333-4444-555555555555}")},
        {evtEndExercise, 90000, 196610, QStringLiteral("Rondo/Part 2/End"), 90000,
         QStringLiteral("{66666666-2222-3333-4444-555555555555}")},
        {evtNone, 20, 0, QString(), 10, QString()},
    };
    // GUID braces are stripped, each event type becomes a name, and evtNone gives an empty Type.
    // In the last event, the second field becomes EndTimeMS (20) and the fifth becomes BeginTimeMS
    // (10).
    const QByteArray events =
        R"({"GetEvents":[{"ID":"4","GUID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
        R"("Type":"Marker","Description":"Corner","BeginTimeMS":"1500","EndTimeMS":"1500"},)"
        R"({"ID":"196610","GUID":"11111111-2222-3333-4444-555555555555","Type":"ExerciseBegin",)"
        R"("Description":"Rondo/Part 2/Begin","BeginTimeMS":"60000","EndTimeMS":"60000"},)"
        R"({"ID":"196610","GUID":"66666666-2222-3333-4444-555555555555","Type":"ExerciseEnd",)"
        R"("Description":"Rondo/Part 2/End","BeginTimeMS":"90000","EndTimeMS":"90000"},)"
        R"({"ID":"0","GUID":"","Type":"","Description":"","BeginTimeMS":"10","EndTimeMS":"20"}]})";
    EXPECT_EQ(Ask(R"({"GetEvents":0})"), events);

    // After the recording the owner fills nothing: the last recording's events are kept.
    callback.Recording = false;
    EXPECT_EQ(Ask(R"({"GetEvents":{}})"), events);
}

// The server wraps the GUID in braces before passing it on, reads a string timestamp as a number,
// and reads a missing one as 0. GUID and TimestampMS are echoed only when the owner reports a
// move.
TEST_F(WebRecordingCommandsTest, EventTimestampEchoesOnlyWhatMoved) {
    EXPECT_EQ(Ask(R"({"SetEventTimestamp":{"GUID":"ab-1","TimestampMS":1500}})"),
              R"({"SetEventTimestamp":{"GUID":"ab-1","TimestampMS":"1500","State":"OK"}})");
    EXPECT_EQ(Ask(R"({"SetEventTimestamp":{"GUID":"ab-2","TimestampMS":"2500"}})"),
              R"({"SetEventTimestamp":{"GUID":"ab-2","TimestampMS":"2500","State":"OK"}})");
    callback.Moved = false;
    EXPECT_EQ(Ask(R"({"SetEventTimestamp":{"GUID":"ab-3"}})"),
              R"({"SetEventTimestamp":{"State":"OK"}})");
    EXPECT_EQ(callback.Moves, (QStringList{"{ab-1} 1500", "{ab-2} 2500", "{ab-3} 0"}));

    // An empty or missing GUID and a non-object payload all answer OK without calling the owner.
    const int calls = callback.Calls;
    for (const char* payload :
         {R"({"GUID":"","TimestampMS":10})", R"({"TimestampMS":10})", R"("ab-1")"}) {
        EXPECT_EQ(Ask(QByteArray(R"({"SetEventTimestamp":)") + payload + "}"),
                  R"({"SetEventTimestamp":{"State":"OK"}})")
            << payload;
    }
    EXPECT_EQ(callback.Calls, calls);

    // An exception from the owner becomes a Failed answer carrying its message.
    callback.Failure = QStringLiteral("'{zz}' is not a valid GUID value");
    EXPECT_EQ(Ask(R"({"SetEventTimestamp":{"GUID":"zz","TimestampMS":10}})"),
              R"({"SetEventTimestamp":{"State":"Failed",)"
              R"("Reason":"'{zz}' is not a valid GUID value"}})");
}

TEST_F(WebRecordingCommandsTest, MarkerAndExerciseEventsReachTheOwner) {
    struct Case {
        const char* Command;
        const char* Payload;
        const char* Received;
    };
    // The three commands reach the owner as event types 0, 1 and 2, and the timestamp may use a
    // space or "T". The stop command passes no description, only the upper-case DESCRIPTION key is
    // read, and a missing GUID arrives empty without braces.
    const Case cases[] = {
        {"SetMarker",
         R"({"Timestamp":"2026-12-10 10:20:30.456","GUID":"abc","DESCRIPTION":"Goal"})",
         "0 {abc} 2026-12-10 10:20:30.456 Goal"},
        {"SetStartExercise",
         R"({"Timestamp":"2026-12-10T10:20:30.456","GUID":"abc","DESCRIPTION":"Rondo"})",
         "1 {abc} 2026-12-10 10:20:30.456 Rondo"},
        {"SetStopExercise",
         R"({"Timestamp":"2026-12-10 10:20:30.456","GUID":"abc","DESCRIPTION":"Rondo"})",
         "2 {abc} 2026-12-10 10:20:30.456 "},
        {"SetMarker", R"({"DESCRIPTION":"Corner"})", "0  0 Corner"},
        {"SetMarker", R"({"GUID":"g","Description":"lower case"})", "0 {g} 0 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(QByteArray("{\"") + c.Command + "\":" + c.Payload + "}"),
                  QByteArray("{\"") + c.Command + R"(":{"State":"OK"}})")
            << c.Payload;
        EXPECT_EQ(callback.WebEvents.value(callback.WebEvents.size() - 1),
                  QString::fromLatin1(c.Received))
            << c.Payload;
    }

    // A non-object payload is refused for all three commands without an owner call.
    const int calls = callback.Calls;
    for (const char* command : {"SetMarker", "SetStartExercise", "SetStopExercise"}) {
        EXPECT_EQ(
            Ask(QByteArray("{\"") + command + "\":12}"),
            QByteArray("{\"") + command + R"(":{"State":"Failed","Reason":"Invalid payload"}})");
    }
    EXPECT_EQ(callback.Calls, calls);

    // An owner exception becomes the Failed reason for each of the three commands.
    callback.Failure = QStringLiteral("Not recording");
    for (const char* command : {"SetMarker", "SetStartExercise", "SetStopExercise"}) {
        EXPECT_EQ(
            Ask(QByteArray("{\"") + command + R"(":{"GUID":"abc"}})"),
            QByteArray("{\"") + command + R"(":{"State":"Failed","Reason":"Not recording"}})");
    }
}

}  // namespace
