/*
 * Drives the main form's web interface over HTTP: each command goes as one JSON object to the port
 * the web server listens on, and the body of the answer is checked. The tests cover recordings
 * started and stopped from the web, alone and while an activation is under way, the published
 * state, players, events, vest changes, exercises, camera steering, zones and positions. Tests
 * that set onDriverMade get their requests in while an activation runs. Positions reach the server
 * as UDP records to the running LPM driver, and posted work is flushed with PostedCallsRan before
 * results are read.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QUuid>

#include "app/camera_frames.h"
#include "app/main_form.h"
#include "database/prepare_recording.h"
#include "fakes/fake_client_program.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/category_records.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "lpm_root_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/recorder.h"
#include "measurement/drivers/lpm_system.h"
#include "model/dataset/dataset.h"
#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_server_fakes.h"
#include "outbound/web/web_state.h"
#include "platform/guid_text.h"
#include "platform/queued_call.h"

namespace {

using qel::test::FakeClientProgram;
using qel::test::LpmPositionRecord;

// The camera frames as a web page steers them: camera ids 1 and 2, the second one steered by hand
// unless a test says otherwise.
class FakeWebCameraFrames : public qel::CameraFrames {
public:
    int32_t Count() const override { return 2; }
    int32_t CameraID(int32_t anIndex) const override { return anIndex + 1; }
    TqelTrackingMode TrackMode(int32_t anIndex) const override {
        // Index 0 always follows transponders; index 1 takes Mode, joystick unless a test changes
        // it, so by default only camera id 2 can be steered by hand.
        return anIndex == 1 ? Mode : trkTransponder;
    }
    void PTZSpeed(int32_t anIndex, double aPan, double aTilt, double aZoom) override {
        // Each move becomes one line, "<index>: pan tilt zoom"; speeds 0.5, -1 and 0 for index 1
        // give "1: 0.5 -1 0".
        Moves << QStringLiteral("%1: %2 %3 %4").arg(anIndex).arg(aPan).arg(aTilt).arg(aZoom);
    }
    void GotoPreset(int32_t anIndex, const QString& aPresetName) override {
        Moves << QStringLiteral("%1: %2").arg(anIndex).arg(aPresetName);
    }
    // Only the last follow list is kept; the adds and deletes below leave no trace.
    void SetFollowAntennaIDs(int32_t anIndex, const TqelArrayOfWord& anAntennaIDs) override {
        Followed = {anIndex, anAntennaIDs};
    }
    void FollowAntennasAdd(int32_t, uint16_t) override {}
    void FollowAntennasDelete(int32_t, uint16_t) override {}
    bool InUse(int32_t) const override { return true; }
    bool IsPTZ(int32_t) const override { return true; }

    TqelTrackingMode Mode = trkJoystick;
    QStringList Moves;
    std::pair<int32_t, TqelArrayOfWord> Followed{-1, {}};
};

// The root of the activation tests with its web interface on a free port and local recordings.
class WebServicesTest : public qel::test::DatasetPitchTest {
protected:
    void SetUp() override {
        DatasetPitchTest::SetUp();
        // Preparation 4 carries antenna 7 ("Red", Anna); a second vest for the swaps.
        AddBeasTransponder();
        port = form->WebServer()->ListeningPort();
        ASSERT_NE(port, 0);
    }
    // The HTTP answer's body to one command.
    QString Ask(const char* aCommand, const QString& aPayload = QStringLiteral("{}")) {
        // The payload goes in unchanged as the command's value, so it must be JSON itself:
        // Ask("Ping") sends {"Ping":{}}.
        const QString request =
            QStringLiteral("{\"%1\":%2}").arg(QLatin1String(aCommand), aPayload);
        return QString::fromUtf8(qel::test::AskOverHttp(port, request.toUtf8()));
    }
    bool WaitForStatus(TqelMeasurementStatus aStatus) {
        return WaitFor([&] { return form->MeasurementStatus() == aStatus; });
    }
    void OperatorActivation() {
        // The button click is the operator's own activation, unlike one begun from the web or a
        // client.
        form->btnActivateFieldClick();
        ASSERT_TRUE(WaitForStatus(imsActivated));
    }
    // Starts a recording of preparation 4 through the web and waits until it records.
    void WebRecording() {
        // The answer comes before the recording begins, as the start posts the recording, so the
        // wait covers the rest.
        ASSERT_TRUE(Ask("SetStartRecording", R"({"PreparationID":4})").contains("\"Started\""));
        ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
    }
    // A position of antenna 7 at aTime (0.1 ms) through the running LPM driver.
    void SendPosition(uint32_t aTime = 50) {
        auto* lpm =
            dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
        ASSERT_NE(lpm, nullptr);
        // A moved write position shows the record was stored before the caller asks for anything
        // built on it.
        const int32_t before = form->Server()->SampleBufWritePos();
        ASSERT_TRUE(fake.sendUdp(LpmPositionRecord(aTime), lpm->DataPort()));
        ASSERT_TRUE(WaitFor([&] { return form->Server()->SampleBufWritePos() != before; }));
    }
    // Whether what was posted so far (a start's posted recording) has run.
    bool PostedCallsRan() {
        // A queued call runs after everything posted to the form before it, so once it has run, so
        // has a start's posted recording. The flag is shared so the lambda stays valid if the wait
        // gives up first.
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            form.get(), [ran] { *ran = true; }, Qt::QueuedConnection);
        return WaitFor([&] { return *ran; });
    }
    TqelAntennaData& Antenna(uint16_t anAntennaID) {
        // Reads the server's live antenna list, which web commands change while a preparation is
        // activated, not the database.
        TqelAntennaData* antenna = form->Server()->AntennaList()->ItemByAntennaID(anAntennaID);
        EXPECT_NE(antenna, nullptr);
        return *antenna;
    }

    int32_t port = 0;
};

std::vector<RqelEventFromWeb> WebEventsOf(const FakeClientProgram& aClient) {
    std::vector<RqelEventFromWeb> events;
    for (const QByteArray& message : aClient.messagesOfType(qel::msg::EventToClient)) {
        QBuffer datagram;
        datagram.setData(message);
        datagram.open(QIODevice::ReadOnly);
        RqelEventFromWeb event;
        TqelProtocol::decodeEventToClient(datagram, event);
        events.push_back(event);
    }
    return events;
}

QString NewGuidText() {
    // The braced GUID text loses its first and last characters, leaving the 36 between the braces,
    // which the event check adds back to compare.
    return qel::GuidToString(QUuid::createUuid()).mid(1, 36);
}

// A start for the preparation the operator activated records at once: no new driver is made, the
// activation stays manual, and the stop leaves the measurement activated. A start for another
// preparation first activates it on its own pitch, not manually, and its stop deactivates back to
// imsIdle. An unknown preparation fails without recording.
TEST_F(WebServicesTest, AStartRecordsTheActivatedPreparationOrActivatesAnother) {
    // The operator's activation: recorded at once, and the stop keeps the measurement.
    OperatorActivation();
    const int drivers = driversMade;
    WebRecording();
    EXPECT_EQ(driversMade, drivers);
    EXPECT_TRUE(form->ManualActivated());
    EXPECT_TRUE(Ask("SetStopRecording").contains("\"Stopped\""));
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    EXPECT_TRUE(form->MeasurementStarted());

    // Another preparation is activated for the recording; its stop deactivates.
    AddPreparation(5, South().FieldID(), QString());
    EXPECT_TRUE(Ask("SetStartRecording", R"({"PreparationID":5})").contains("\"Started\""));
    EXPECT_EQ(form->Server()->Field(), &South());
    EXPECT_EQ(form->PrepareRecordingID(), 5);
    EXPECT_FALSE(form->ManualActivated());
    ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
    Ask("SetStopRecording");
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsIdle);
    EXPECT_FALSE(form->MeasurementStarted());

    EXPECT_TRUE(Ask("SetStartRecording", R"({"PreparationID":99})")
                    .contains(R"("State":"Failed","Reason":"Preparation not found")"));
    EXPECT_FALSE(form->Server()->Recording());
}

TEST_F(WebServicesTest, DuringTheActivationsWaitsStartStopAndLogoutChangeNothing) {
    Use({true, true, true, ""});
    auto client = Connect();
    LiveData(*client);
    QString startAnswer;
    // While the activation waits, a start is refused as already running, the stop has nothing to
    // stop, and the last client leaving deactivates nothing; the activation then finishes as
    // usual.
    onDriverMade = [&] {
        startAnswer = Ask("SetStartRecording", R"({"PreparationID":4})");
        Ask("SetStopRecording");
        client->disconnect();
        // Waiting for the count to drop makes the disconnect land inside the activation, not after
        // it.
        WaitFor([&] { return form->Server()->ClientCount() == 0; });
    };
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_TRUE(startAnswer.contains(R"("Reason":"An activation is already running")"));
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_TRUE(Contains(ServerLog(), "An activation is running, nothing deactivated"));
    EXPECT_TRUE(WaitForStatus(imsActivated));
    EXPECT_TRUE(form->MeasurementStarted());
}

// The start activates its preparation first, and the activation's waits let requests in: a stop
// meanwhile is the later request and cancels the start.
TEST_F(WebServicesTest, AStopDuringTheStartsActivationCancelsTheStart) {
    // The stop arrives while the start's own activation runs and answers OK; the start then fails
    // as cancelled, undoes that activation back to imsIdle and logs the cancellation exactly once.
    QString stopAnswer;
    onDriverMade = [&] { stopAnswer = Ask("SetStopRecording"); };
    const QString startAnswer = Ask("SetStartRecording", R"({"PreparationID":4})");
    EXPECT_TRUE(stopAnswer.contains(R"("State":"OK","Reason":"Stopped")"))
        << stopAnswer.toStdString();
    EXPECT_TRUE(startAnswer.contains(R"("State":"Failed","Reason":"Cancelled by a later stop")"))
        << startAnswer.toStdString();
    // What the start posted has run before this.
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsIdle);
    EXPECT_FALSE(form->MeasurementStarted());
    EXPECT_EQ(LogLines(QStringLiteral("StartRecording: a stop came")).size(), 1);

    // Without a stop meanwhile the start records.
    WebRecording();
}

// The cancellation undoes only what the start did: a client's start that ran in the activation's
// waits, after the stop, keeps its recording and the measurement under it.
TEST_F(WebServicesTest, ACancelledStartLeavesALaterStartsRecording) {
    // The stop cancels the web start, but the client's start after it succeeds, and the
    // cancellation leaves that recording and its measurement running.
    auto client = Connect();
    onDriverMade = [&] {
        Ask("SetStopRecording");
        StartRecording(*client);
    };
    const QString startAnswer = Ask("SetStartRecording", R"({"PreparationID":4})");
    EXPECT_TRUE(startAnswer.contains(R"("State":"Failed","Reason":"Cancelled by a later stop")"))
        << startAnswer.toStdString();
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_TRUE(form->Server()->Recording());
    EXPECT_TRUE(form->MeasurementStarted());
    EXPECT_NE(form->MeasurementStatus(), imsIdle);
    // The client heard its recording begin, and no stop it did not ask for.
    qel::ProcessMessagesFor(100);
    // The client saw one recording state, true, so no stop reached it during the pause.
    EXPECT_EQ(client->videoRecordingStates(), std::vector<bool>{true});
    EXPECT_TRUE(LogLines(QStringLiteral("TQelvaniServerMainForm.DeactivateMeasurement: No Clients"))
                    .isEmpty());
}

// A close that comes in the start's activation: no start is posted after it, and the answer
// says why.
TEST_F(WebServicesTest, ACloseDuringTheStartsActivationStartsNothing) {
    // A close during the activation makes the start fail with its reason and post no recording.
    onDriverMade = [&] { form->FormClose(); };
    const QString startAnswer = Ask("SetStartRecording", R"({"PreparationID":4})");
    EXPECT_TRUE(startAnswer.contains(R"("State":"Failed","Reason":"The program is closing")"))
        << startAnswer.toStdString();
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_FALSE(form->Server()->Recording());
    // Destroying the closed form must leave no file in the dataset folder, so no dataset was
    // begun.
    form.reset();
    EXPECT_TRUE(QDir(datasetFolder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(WebServicesTest, TheStatePublishesActivationTranspondersAndTheRecording) {
    // The published state is what the GUI update tick collected, so each GetState or Ping follows
    // a timGUIUpdateTimer call. During start-up it carries the LPM's progress, the pitch, the
    // preparation and its transponders; once activated the LPM part reads Activated.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    // The LPM's start-up takes many round trips: the first step seen is not the last.
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStarted(); }));
    ASSERT_NE(form->MeasurementControl()->GetStartUpSequence(), startRunning);
    form->timGUIUpdateTimer();
    const QString starting = Ask("GetState", R"({"Transponders":1})");
    EXPECT_TRUE(starting.contains(R"("Reason":"LPM: Initiating")")) << starting.toStdString();
    EXPECT_TRUE(
        starting.contains(R"("Pitch":"North","Preparation":"Session 4","PreparationID":"4")"))
        << starting.toStdString();
    EXPECT_TRUE(starting.contains(R"("TPID":"1","VestID":"","AthleteName":"Anna")"))
        << starting.toStdString();
    EXPECT_TRUE(starting.contains(R"("TPID":"2","VestID":"","AthleteName":"Bea")"));

    ASSERT_TRUE(WaitForStatus(imsActivated));
    form->timGUIUpdateTimer();
    const QString running = Ask("GetState");
    EXPECT_TRUE(running.contains(
        R"({"GetState":{"State":"OK","Reason":"Ok","lpm":{"State":"OK","Reason":"Activated")"))
        << running.toStdString();

    // The first answer of a recording sees the state cleared for its dataset; the next pass
    // fills it again.
    WebRecording();
    const QString guid = qel::web::GuidTextWithoutBraces(form->Server()->Recorder()->DatasetGUID());
    ASSERT_FALSE(guid.isEmpty());
    // This answer comes before any tick has refilled the state cleared for the new dataset, so it
    // reads Unknown with no GUID.
    const QString first = Ask("Ping");
    EXPECT_TRUE(first.contains(R"({"Ping":{"State":"Unknown","Reason":"")")) << first.toStdString();
    EXPECT_FALSE(first.contains("DatasetGUID"));
    form->timGUIUpdateTimer();
    const QString recording = Ask("Ping");
    EXPECT_TRUE(recording.contains(R"("Reason":"Data: Server is recording")"))
        << recording.toStdString();
    EXPECT_TRUE(recording.contains(QStringLiteral("\"DatasetGUID\":\"%1\"").arg(guid)));
}

// GetPlayers reads the live antennas of the activated preparation, so a renamed athlete and a
// disabled antenna show at once. SetPlayers matches players by vest, Red to antenna 7 and Blue to
// antenna 8, and sets name and Active both live and in PREPARE_TRANSPONDER, where "0" and "1" are
// stored as False and True.
TEST_F(WebServicesTest, PlayersOfTheActivatedPreparationFollowTheLiveTransponders) {
    OperatorActivation();
    Antenna(7).setAthleteName(QStringLiteral("Anna live"));
    Antenna(8).setEnabled(0);
    const QString players = Ask("GetPlayers", R"({"PreparationID":4})");
    EXPECT_TRUE(players.contains(R"("AthleteName":"Anna live")")) << players.toStdString();
    EXPECT_TRUE(players.contains(R"("AthleteName":"Bea","MaxHB":)")) << players.toStdString();
    EXPECT_TRUE(players.contains(R"("Active":"0")"));

    const QString saved = Ask("SetPlayers", R"({"PreparationID":4,"Players":[
        {"VestID":"Red","AthleteName":"Ann","PlayerID":0,"Active":"0"},
        {"VestID":"Blue","AthleteName":"Bee","PlayerID":0,"Active":"1"}]})");
    EXPECT_TRUE(saved.contains(R"("State":"Finished")")) << saved.toStdString();
    EXPECT_EQ(Antenna(7).AthleteName(), "Ann");
    EXPECT_EQ(Antenna(7).Enabled(), 0);
    EXPECT_EQ(Antenna(8).AthleteName(), "Bee");
    EXPECT_EQ(Antenna(8).Enabled(), 1);
    EXPECT_EQ(Rows(QStringLiteral("select PRC_ATHLETE_NAME, PRC_ENABLED from PREPARE_TRANSPONDER "
                                  "order by ATP_ID")),
              QStringList({"Ann False", "Bee True"}));
}

// A marker needs a recording: before one it fails with "Not recording", and a bad GUID fails,
// while SetEventTimestamp answers OK. During the recording the client gets four events: the
// exercise start and the "Goal" marker at the last position's time, the marker with its own
// timestamp at LPM time 0, and the timestamp change for "Goal" as type 255 carrying its GUID.
TEST_F(WebServicesTest, EventsReachTheClientsAndTheRecording) {
    OperatorActivation();
    auto client = Connect();
    const QString marker = QStringLiteral(R"({"GUID":"%1","DESCRIPTION":"Goal"})");
    EXPECT_TRUE(Ask("SetMarker", marker.arg(NewGuidText()))
                    .contains(R"("State":"Failed","Reason":"Not recording")"));
    EXPECT_TRUE(Ask("SetMarker", R"({"GUID":"no guid"})").contains(R"("State":"Failed")"));
    EXPECT_EQ(Ask("SetEventTimestamp",
                  QStringLiteral(R"({"GUID":"%1","TimestampMS":5})").arg(NewGuidText())),
              R"({"SetEventTimestamp":{"State":"OK"}})");

    WebRecording();
    SendPosition();
    const QString exercise = NewGuidText();
    EXPECT_TRUE(Ask("SetStartExercise",
                    QStringLiteral(R"({"GUID":"%1","DESCRIPTION":"Rondo"})").arg(exercise))
                    .contains(R"("State":"OK")"));
    const QString goal = NewGuidText();
    EXPECT_TRUE(Ask("SetMarker", marker.arg(goal)).contains(R"("State":"OK")"));
    EXPECT_TRUE(
        Ask("SetMarker",
            QStringLiteral(R"({"GUID":"%1","Timestamp":"2026-01-02 10:00:00"})").arg(NewGuidText()))
            .contains(R"("State":"OK")"));
    EXPECT_TRUE(
        Ask("SetEventTimestamp", QStringLiteral(R"({"GUID":"%1","TimestampMS":100})").arg(goal))
            .contains(goal));
    ASSERT_TRUE(client->waitForMessages(qel::msg::EventToClient, 4));
    const std::vector<RqelEventFromWeb> events = WebEventsOf(*client);
    ASSERT_EQ(events.size(), 4u);
    // Event times are in 0.1 ms, so the last position's milliseconds are multiplied by 10.
    const uint32_t lastPosition =
        static_cast<uint32_t>(form->Server()->TimestampLastPositionMS()) * 10u;
    EXPECT_EQ(events[0].EventLPMTime, lastPosition);
    EXPECT_EQ(events[1].EventText, "Goal");
    EXPECT_EQ(events[1].EventLPMTime, lastPosition);
    EXPECT_EQ(events[2].EventLPMTime, 0u);
    EXPECT_EQ(events[3].EventType, 255);
    EXPECT_EQ(events[3].EventGUID, qel::StringToGuid(u'{' + goal + u'}'));

    const QString recorded = Ask("GetEvents");
    // Case is ignored because the stored GUID text may differ in case from the one sent.
    EXPECT_TRUE(recorded.contains(goal, Qt::CaseInsensitive)) << recorded.toStdString();
    // The exercise started at the server's clock, a little after the measurement's time of the
    // only position: it shows once a later position carries the recording past its start.
    SendPosition(50 + 20000);
    // The later position is 20000 units of 0.1 ms, two seconds, after the first, which carries the
    // recording past the exercise's start.
    QString info;
    EXPECT_TRUE(WaitFor([&] {
        info = Ask("GetExerciseInfo");
        return info.contains(R"("Name":"Rondo")");
    })) << info.toStdString();
    const QString series = Ask("GetSpeedAndHeartbeat", R"({"tpid":1})");
    EXPECT_TRUE(series.contains(R"({"GetSpeedAndHeartbeat":{"tpid":"1",)")) << series.toStdString();
    EXPECT_TRUE(series.contains(R"("State":"OK")"));
}

// Outside a recording the command swaps the vests of two transponders in the stored preparation,
// so the athletes ordered by ATP_ID read Bea, Anna; an unknown vest or preparation 0 fails with
// its own message. While recording, the same request changes the live antennas instead: antenna 7,
// Red, is disabled and antenna 8, Blue, takes Red's athlete, Bea since the stored swap, while the
// database rows stay as they were.
TEST_F(WebServicesTest, AVestChangeIsLiveWhileRecordingAndStoredOtherwise) {
    struct Case {
        const char* payload;
        const char* answer;
    };
    // Outside a recording the stored preparation swaps its vests.
    for (const Case& c :
         {Case{R"({"PreperationID":4,"OldVestID":"Red","NewVestID":"Blue"})", R"({"State":"OK"})"},
          Case{R"({"PreperationID":4,"OldVestID":"Red","NewVestID":"Green"})",
               "Not old and new vests where found in database"},
          Case{R"({"PreperationID":0,"OldVestID":"Red","NewVestID":"Blue"})",
               "Preparation ID not found"}}) {
        SCOPED_TRACE(c.payload);
        EXPECT_TRUE(Ask("SetAthletesVest", QString::fromLatin1(c.payload)).contains(c.answer));
    }
    EXPECT_EQ(Rows(QStringLiteral("select PRC_ATHLETE_NAME from PREPARE_TRANSPONDER order by "
                                  "ATP_ID")),
              QStringList({"Bea", "Anna"}));
    // The selected preparation's view was refreshed.
    EXPECT_EQ(form->PreparationBox().Value(-1), 4);

    OperatorActivation();
    auto client = Connect();
    LiveData(*client);
    WebRecording();
    const QString live =
        Ask("SetAthletesVest", R"({"PreperationID":4,"OldVestID":"Red","NewVestID":"Blue"})");
    // The change was made: a page that retries on a failure would swap the vests back.
    EXPECT_TRUE(live.contains(R"({"SetAthleteVest":{"State":"OK"}})")) << live.toStdString();
    ASSERT_TRUE(client->waitForMessages(qel::msg::ChangeAthletesVest));
    // Red's athlete (Bea since the stored swap) now wears Blue.
    EXPECT_EQ(Antenna(7).Enabled(), 0);
    EXPECT_EQ(Antenna(8).AthleteName(), "Bea");
    EXPECT_EQ(Rows(QStringLiteral("select PRC_ATHLETE_NAME from PREPARE_TRANSPONDER order by "
                                  "ATP_ID")),
              QStringList({"Bea", "Anna"}));
}

// Each added exercise is saved by name in EXERCISE_NAMES and listed with order 1; "Parts":0 is
// listed as one expected part. An empty name answers OK but stores nothing, and an unknown
// preparation is named by its number in the reason.
TEST_F(WebServicesTest, AnAddedExerciseIsStoredAndListed) {
    // GetPreparations loads every preparation of today: 5 can be named.
    AddPreparation(5, South().FieldID(), QString());
    // Preparation 5 can be named only once GetPreparations has loaded it.
    Ask("GetPreparations");
    for (const int32_t preparation : {4, 5}) {
        SCOPED_TRACE(preparation);
        const QString name = QStringLiteral("Drill %1").arg(preparation);
        EXPECT_TRUE(
            Ask("SetAddExercise", QStringLiteral(R"({"PreparationID":%1,"Name":"%2","Parts":0})")
                                      .arg(preparation)
                                      .arg(name))
                .contains(R"("State":"OK")"));
        const QString listed = Ask("GetPreparedExercises");
        EXPECT_TRUE(listed.contains(
            QStringLiteral(R"("Name":"%1","Order":"1","ExpectedParts":"1")").arg(name)))
            << listed.toStdString();
    }
    EXPECT_EQ(Rows(QStringLiteral("select EXN_NAME from EXERCISE_NAMES order by "
                                  "EXN_NAME")),
              QStringList({"Drill 4", "Drill 5"}));

    // Nothing to add: "OK", and no row.
    EXPECT_TRUE(Ask("SetAddExercise", R"({"PreparationID":4,"Name":""})").contains("\"OK\""));
    // Still two names and one exercise for preparation 4: the empty name added neither.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from EXERCISE_NAMES")), QStringList({"2"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from PREPARE_EXERCISES where PRC_ID = 4")),
              QStringList({"1"}));
    EXPECT_TRUE(Ask("SetAddExercise", R"({"PreparationID":99,"Name":"Drill"})")
                    .contains(R"("Reason":"Preparation 99 not found")"));
}

// Web steering reaches only a camera in joystick mode, and "Cam 2" names camera id 2, index 1. The
// follow list keeps vests with a row in the transponder grid, so V1 and "V 2" become antennas 7
// and 8 and X is dropped. Speeds arrive scaled, 50 as 0.5 and -150 as -1. An empty preset, an
// unknown camera, the transponder-mode camera and the same camera once in trkAuto all leave Moves
// unchanged.
TEST_F(WebServicesTest, TheWebSteersOnlyTheCameraSteeredByHand) {
    FakeWebCameraFrames cameras;
    form->setCameraFrames(&cameras);
    // The transponder grid's check columns of two cameras.
    form->TransponderGrid().SetCameraCount(2);
    // The grid's two camera check columns are what the follow list passes through.
    OperatorActivation();
    Antenna(7).setVestID(QStringLiteral("V1"));
    Antenna(8).setVestID(QStringLiteral("V 2"));
    form->RefreshTransponderGrid();

    // The list passes through the camera's grid column: a vest without row is dropped.
    Ask("SetFollowTransponders", R"({"Camera":"Cam 2","VestIDs":"V1;V 2;X"})");
    ASSERT_TRUE(WaitFor([&] { return cameras.Followed.first == 1; }));
    TqelArrayOfWord followed = cameras.Followed.second;
    // Sorted, as the command does not fix the order of the followed ids.
    std::sort(followed.begin(), followed.end());
    EXPECT_EQ(followed, TqelArrayOfWord({7, 8}));

    Ask("SetPTZSpeed", R"({"Camera":"Cam 2","PanSpeed":50,"TiltSpeed":-150,"ZoomSpeed":0})");
    Ask("SetCameraPreset", R"({"Camera":"Cam 2","Preset":""})");
    Ask("SetCameraPreset", R"({"Camera":"Cam 2","Preset":"Goal"})");
    Ask("SetCameraPreset", R"({"Camera":"Cam 3","Preset":"Goal"})");
    Ask("SetPTZSpeed", R"({"Camera":"Cam 1","PanSpeed":50,"TiltSpeed":0,"ZoomSpeed":0})");
    cameras.Mode = trkAuto;
    Ask("SetCameraPreset", R"({"Camera":"Cam 2","Preset":"Corner"})");
    EXPECT_EQ(cameras.Moves, QStringList({"1: 0.5 -1 0", "1: Goal"}));
}

// GetConfig lists zone 0 with its default values. Each zone list of the web server holds that zone
// plus one per category of the client settings, zone i+1 copying category i with Max 0.
// GetPositions is an empty object before any recording and, once a position is recorded, reports a
// disabled antenna as "active":"0".
TEST_F(WebServicesTest, ZonesAndPositionsComeFromTheSettingsAndTheRecording) {
    const QString config = Ask("GetConfig");
    EXPECT_TRUE(config.contains(R"({"ID":"0","Description":"","Visible":"0","Color":"1FFFFFFF"})"))
        << config.toStdString();
    const TqelConfiguration& zones = form->WebServer()->Configuration();
    const auto expectZones = [](const TqelZones& aZones, const auto& aCategories) {
        ASSERT_EQ(aZones.Count(), aCategories.size() + 1);
        for (qsizetype i = 0; i < aCategories.size(); ++i) {
            const TqelZone& zone = aZones.GetZone(static_cast<int32_t>(i + 1));
            EXPECT_EQ(zone.ID, aCategories[i].ID);
            EXPECT_EQ(zone.Description, aCategories[i].Description);
            EXPECT_EQ(zone.Color, aCategories[i].Color);
            EXPECT_EQ(zone.Visible, aCategories[i].Visible);
            EXPECT_EQ(zone.Max, 0);
        }
    };
    expectZones(zones.FSpeedZones, ClientConfig()->SprintCategories());
    expectZones(zones.FAccelZones, ClientConfig()->AccelCategories());
    expectZones(zones.FDecelZones, ClientConfig()->DecelCategories());

    EXPECT_TRUE(Ask("GetPositions").startsWith(R"({"GetPositions":{},"Ping")"));
    OperatorActivation();
    WebRecording();
    SendPosition();
    ASSERT_TRUE(
        WaitFor([&] { return form->Server()->Recorder()->Dataset()->TransponderCount() > 0; }));
    Antenna(7).setEnabled(0);
    const QString positions = Ask("GetPositions");
    EXPECT_TRUE(positions.contains(R"("active":"0")")) << positions.toStdString();
}

}  // namespace
