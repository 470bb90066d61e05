/*
 * Drives the server's main form through pitch activation, deactivation and recording against a
 * fake LPM server, fake client programs and a fake power switch, checking statuses, logged steps,
 * client answers and drivers built. In PitchActivationTest, Activate runs an activation directly
 * and returns its error text, Connect attaches a client, WaitFor waits for a condition, and
 * LogLines and ServerLog read the server log. The onDriverMade hook and the driversMade counter
 * let a test act inside an activation and see what it built. That is how the tests show that
 * requests, buttons and stops wait until a running activation or stop ends. Settings changed on
 * the shared ServerConfig are set back by the test or its fixture, and the supervision helpers,
 * translations and old-file cleanup are also tested on their own, without a form.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QtEndian>
#include <array>
#include <optional>

#include "app/activation_supervision.h"
#include "app/main_form.h"
#include "app/old_file_cleanup.h"
#include "app/ui/widget_dialogs.h"
#include "fakes/fake_client_program.h"
#include "fakes/fake_lpm_server.h"
#include "fakes/fake_power_switch.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "lpm_root_fixture.h"
#include "main_form_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/recorder.h"
#include "measurement/drivers/lpm_system.h"
#include "model/field/field.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace {

using qel::test::Answers;
using qel::test::FakeClientProgram;
using qel::test::FakeLpmServer;
using qel::test::FreeLocalPort;
using qel::test::kPatienceMs;
using qel::test::LpmPositionRecord;
using qel::test::PitchActivationTest;
using qel::test::States;
using qel::test::Texts;

TEST_F(PitchActivationTest, AFullActivationStartsTheLpmAndItsPositionsReachTheRing) {
    // A position row stamped two days back; the activation's "Truncate position data" step must
    // empty the table, so the count of zero below shows the truncation ran rather than the table
    // starting empty.
    Exec(QStringLiteral("insert into POSITIONS (DTS_ID) values (%1)")
             .arg(DateTimeToFileDate(Date() - 2)));
    // Turned on so the log carries "Store live data=True" as in the expected step list.
    North().setStoreLiveData(true);
    auto client = Connect();

    // Activate returns the activation's error text, empty when it succeeded; preparation 4 is the
    // one the auto-activation test finds as the default.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    // Activate returns before the LPM exchange completes: the status stays imsInitializing until
    // the fake server answers, and only then becomes imsActivated.
    EXPECT_EQ(form->MeasurementStatus(), imsInitializing);
    EXPECT_TRUE(form->GUIUpdateActive());
    // Written next to the executable during the activation.
    EXPECT_TRUE(QFile::exists(exeFolder.file(QStringLiteral("Prepared_Transponder.ini"))));
    // The preparation's transponders end up in the server's antenna list, which must hold an
    // antenna with ID 7.
    ASSERT_NE(form->Server()->AntennaList()->ItemByAntennaID(7), nullptr);
    // No field definition file exists here, so the log says "FieldDefinition not found" and the
    // form holds none.
    EXPECT_EQ(form->FieldDef(), nullptr);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from POSITIONS")), QStringList({"0"}));

    // imsActivated is reached only after the fake LPM server has completed its exchange with the
    // started controller.
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    client->waitForMessages(qel::msg::EventMessageText);
    // After the first event text, a short pump lets any duplicate arrive, so the count of one
    // shows the start is announced exactly once.
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(Texts(*client).count("LPM Server measurement started"), 1);

    // LogLines filters the server log by prefix; the comparison is exact, so any step added,
    // removed or reordered in the activation must be mirrored in this list.
    const QStringList steps = LogLines(QStringLiteral("SetSelectedField: "));
    const QStringList expected = {
        QStringLiteral("SetSelectedField: Start Selecting Field \"%1\" preparation: \"4\"")
            .arg(North().FieldID()),
        "SetSelectedField: ServerConfig.GetFieldSettings(aFieldID)",
        "SetSelectedField: Field assigned",
        "SetSelectedField: Get preparation by ID",
        "SetSelectedField: Get Preparation Transponders",
        "SetSelectedField: Load camera setup",
        "SetSelectedField: Create Transponder.ini",
        "SetSelectedField: Load Transponders",
        "SetSelectedField: Store live data=True",
        QStringLiteral("SetSelectedField: Load FieldDefinition File \"%1\"")
            .arg(ClientConfig()->FieldDir() + ServerConfig()->CamFieldDef()),
        "SetSelectedField: FieldDefinition not found",
        "SetSelectedField: LiveCompilation=False",
        "SetSelectedField: Number of active cameras: 0",
        "SetSelectedField: Check PowerControls",
        "SetSelectedField: DomeControlEnabled=False",
        "SetSelectedField: Disconnection Balltracking server",
        "SetSelectedField: LPM Controller stopping",
        "SetSelectedField: Data collector Clear",
        "SetSelectedField: Starting LPM Controller",
        "SetSelectedField: Send current field settings to connected clients",
        "SetSelectedField: Truncate position data",
        "SetSelectedField: Finished"};
    EXPECT_EQ(steps, expected);

    // Measurement system 0 is the pitch's LPM driver; its DataPort is the UDP port the fake sends
    // a position record to.
    auto* lpm = dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
    ASSERT_NE(lpm, nullptr);
    ASSERT_TRUE(fake.sendUdp(LpmPositionRecord(), lpm->DataPort()));
    // A write position above zero shows the record was taken in and stored in the server's sample
    // buffer.
    EXPECT_TRUE(WaitFor([&] { return form->Server()->SampleBufWritePos() > 0; }));
}

TEST_F(PitchActivationTest, ARoamingPitchAddsItsDriver) {
    // The third argument names South as a second pitch of preparation 5; with the pitches placed
    // side by side the activation builds one driver per pitch, hence a count of two.
    AddPreparation(5, North().FieldID(), QString::number(South().FieldID()));
    PlacePitchesSideBySide();
    EXPECT_EQ(Activate(North().FieldID(), 5), "");
    EXPECT_EQ(form->MeasurementControl()->Count(), 2);
}

TEST_F(PitchActivationTest, ThePreparationsFieldDefinitionIsLoadedFromTheFieldFolder) {
    const QString folder = ClientConfig()->FieldDir();
    // A default field is saved in the field folder so both preparations below can find a file
    // there.
    TqelField().SaveToFile(folder + QStringLiteral("pitch.qfd"));
    // A preparation's file that is not there gives way to the camera field definition.
    const QString camFieldDef = ServerConfig()->CamFieldDef();
    ServerConfig()->setCamFieldDef(QStringLiteral("pitch.qfd"));
    AddPreparation(7, North().FieldID(), QString(), QStringLiteral("pitch.qfd"));
    AddPreparation(8, North().FieldID(), QString(), QStringLiteral("missing.qfd"));

    // Both passes must log the same full path: preparation 7 names pitch.qfd directly, preparation
    // 8 falls back to the camera setting; in both cases the folder comes from ClientConfig.
    for (const int32_t preparation : {7, 8}) {
        SCOPED_TRACE(preparation);
        EXPECT_EQ(Activate(North().FieldID(), preparation), "");
        EXPECT_NE(form->FieldDef(), nullptr);
        EXPECT_EQ(LogLines(QStringLiteral("SetSelectedField: Load FieldDefinition File ")).last(),
                  QStringLiteral("SetSelectedField: Load FieldDefinition File \"%1\"")
                      .arg(folder + QStringLiteral("pitch.qfd")));
        EXPECT_EQ(LogLines(QStringLiteral("SetSelectedField: FieldDefinition ")).last(),
                  "SetSelectedField: FieldDefinition loaded");
    }
    // ServerConfig is shared by the tests; only EXPECTs come before this line, so the old value is
    // put back even when a check fails.
    ServerConfig()->setCamFieldDef(camFieldDef);
}

TEST_F(PitchActivationTest, TheStartActivatesTheDefaultPreparationWhenTheSettingsAskForIt) {
    // FormCreate's own status: nothing activated yet.
    EXPECT_EQ(form->MeasurementStatus(), imsNone);
    EXPECT_TRUE(form->ActivateButtonVisible());
    EXPECT_EQ(form->LPMStatusText(), "Measurement selection not activated");
    EXPECT_EQ(form->MeasurementControl()->Count(), 0);
    EXPECT_FALSE(form->ManualActivated());

    // The fixture's form is replaced and built again with automatic activation on; the setting is
    // switched off right after CreateForm, where it takes effect, so other forms start without it.
    form = std::make_unique<TQelvaniServerMainForm>();
    ServerConfig()->setAutoActivateDefaultPreparation(true);
    CreateForm();
    ServerConfig()->setAutoActivateDefaultPreparation(false);

    // The start's activation counts as the operator's own and picks North with preparation 4 and
    // one driver.
    EXPECT_TRUE(form->ManualActivated());
    EXPECT_EQ(form->Server()->Field(), &North());
    EXPECT_EQ(form->PrepareRecordingID(), 4);
    EXPECT_EQ(form->MeasurementControl()->Count(), 1);
    EXPECT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
}

TEST_F(PitchActivationTest, OnlyAStartedControlWithARecordingOrLiveClientRefuses) {
    // One row per combination of the three conditions; refused is true only where started is set
    // together with recording or live.
    struct Case {
        bool started;
        bool recording;
        bool live;
        bool refused;
    };
    for (const Case& c : {Case{false, false, false, false}, Case{false, true, false, false},
                          Case{false, false, true, false}, Case{false, true, true, false},
                          Case{true, false, false, false}, Case{true, true, false, true},
                          Case{true, false, true, true}, Case{true, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "started " << c.started << " recording " << c.recording
                                        << " live " << c.live);
        // Each case begins from North activated; a started control is waited for, otherwise the
        // control is stopped so that started is false.
        EXPECT_EQ(Activate(North().FieldID(), 4), "");
        if (c.started)
            ASSERT_TRUE(WaitFor([&] { return form->MeasurementStarted(); }));
        else
            form->MeasurementControl()->Stop();
        auto client = Connect();
        // Neither records nor gets live data: the warning goes to every client.
        auto observer = Connect();
        if (c.live)
            LiveData(*client);
        if (c.recording)
            StartRecording(*client);
        // driversMade counts the drivers built by activations: a refusal must build none, an
        // accepted change exactly one.
        const int before = driversMade;
        const TqelMeasurementStatus status = form->MeasurementStatus();

        const QString error = Activate(South().FieldID(), 4);

        if (c.refused) {
            EXPECT_EQ(error, "Cannot change field while recording or clients get live data");
            // Other event texts (the recording's) may come first.
            EXPECT_TRUE(WaitFor([&] { return Texts(*observer).contains(error); }));
            EXPECT_EQ(driversMade, before);
            EXPECT_EQ(form->Server()->Field(), &North());
            EXPECT_EQ(form->MeasurementStatus(), status);
            EXPECT_TRUE(form->MeasurementStarted());
            // A refused change leaves the recording as it was.
            EXPECT_EQ(form->Server()->Recording(), c.recording);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(driversMade, before + 1);
            EXPECT_EQ(form->Server()->Field(), &South());
        }
        // Cleanup so the next case starts with no recording and no clients; the result of the
        // final WaitFor is not checked.
        if (form->Server()->Recording())
            form->Server()->StopRecording();
        client->disconnect();
        observer->disconnect();
        WaitFor([&] { return form->Server()->ClientCount() == 0; });
    }
}

TEST_F(PitchActivationTest, UnknownPitchAndSystemStayInitializing) {
    // Gives the form one driver, so the failure that follows shows that a bad field ID removes it.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_EQ(form->MeasurementControl()->Count(), 1);
    // No field has ID 4242: the activation stops at field assignment, leaves no driver and keeps
    // the status at imsInitializing.
    EXPECT_EQ(Activate(4242, 4), "Field is not assigned");
    EXPECT_EQ(form->MeasurementControl()->Count(), 0);
    EXPECT_EQ(form->MeasurementStatus(), imsInitializing);

    // Preparation 0 does not exist; this failure leaves one driver, keeps imsInitializing, and the
    // status display goes on running.
    EXPECT_EQ(Activate(North().FieldID(), 0), "Preparation not found");
    EXPECT_EQ(form->MeasurementControl()->Count(), 1);
    EXPECT_EQ(form->MeasurementStatus(), imsInitializing);
    EXPECT_TRUE(form->GUIUpdateActive());
}

TEST_F(PitchActivationTest, AClientRequestIsSupervisedUntilActivated) {
    Use({true, true, true, ""});
    auto client = Connect();
    // A client's request is supervised by a timer: the client gets a single answer, imsActivated,
    // once the LPM exchange completes, and the timer is stopped then.
    RequestActivation(*client, North().FieldID(), 4);
    ASSERT_TRUE(WaitFor([&] { return !Answers(*client).empty(); }));
    EXPECT_EQ(Answers(*client), std::vector<TqelMeasurementStatus>({imsActivated}));
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    EXPECT_FALSE(form->ActivationTimerActive());
    EXPECT_EQ(form->MeasurementControl()->Count(), 1);

    // Already activated: answered at once, nothing rebuilt.
    const int before = driversMade;
    RequestActivation(*client, North().FieldID(), 4);
    ASSERT_TRUE(WaitFor([&] { return Answers(*client).size() == 2; }));
    EXPECT_EQ(Answers(*client)[1], imsActivated);
    EXPECT_EQ(driversMade, before);
}

TEST_F(PitchActivationTest, ASilentLpmRunsOutIntoLpmServerFailedThenIdle) {
    Use({true, true, true, ""});
    // The fake stops answering handshakes, so the supervision runs out of ticks; its expiry answer
    // is imsLPMServerFailed and the form falls back to imsIdle.
    fake.stopHandshakes();
    auto client = Connect();
    RequestActivation(*client, North().FieldID(), 4);
    ASSERT_TRUE(WaitFor([&] { return !Answers(*client).empty(); }));
    EXPECT_EQ(Answers(*client), std::vector<TqelMeasurementStatus>({imsLPMServerFailed}));
    EXPECT_EQ(form->MeasurementStatus(), imsIdle);
    // A progress message per tick before.
    EXPECT_GE(Texts(*client).size(), TQelvaniServerMainForm::kActivationTicks);
}

TEST_F(PitchActivationTest, ARequestDuringTheActivationsWaitsRunsAfterIt) {
    Use({true, true, true, ""});
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStarted(); }));
    // The next activation stops a running driver, which lets events run: a request posted then
    // must wait.
    const auto starts = [this] {
        return LogLines(QStringLiteral("SetSelectedField: Start Selecting")).size();
    };
    bool nested = false;
    bool statusDisplayRan = true;
    QString directError;
    // onDriverMade runs inside the South activation once its driver is built, so everything in it
    // happens while that activation is under way.
    onDriverMade = [&] {
        const qsizetype before = starts();
        // The request is posted and events are pumped for 50 ms; it must not start until the outer
        // activation ends.
        form->RequestFieldActivation(South().FieldID(), 4);
        qel::ProcessMessagesFor(50);
        // The operator's buttons and a direct call do nothing meanwhile.
        form->btnActivateFieldClick();
        form->btnDeactivateFieldClick();
        directError = Activate(North().FieldID(), 4);
        // nested becomes true if any activation started inside the hook, whether from the request
        // or from the direct call.
        nested = starts() != before;
        // The status display's timer must be off while an activation is running.
        statusDisplayRan = form->GUIUpdateActive();
    };
    EXPECT_EQ(Activate(South().FieldID(), 4), "");
    EXPECT_FALSE(nested) << "the request ran inside the activation";
    EXPECT_FALSE(statusDisplayRan) << "the status display read half-built state";
    EXPECT_EQ(directError, "An activation is already running");
    // The button click inside the hook was ignored, so the operator's flag stays false.
    EXPECT_FALSE(form->ManualActivated());
    EXPECT_TRUE(form->GUIUpdateActive());
    // North, South, then the request.
    EXPECT_TRUE(WaitFor([&] { return starts() == 3; })) << "the request never ran";
}

TEST_F(PitchActivationTest, ARequestDuringAStopWaitsUntilTheStopIsOver) {
    Use({true, true, true, ""});
    const auto starts = [this] {
        return LogLines(QStringLiteral("SetSelectedField: Start Selecting")).size();
    };
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    // Each stops the running driver and lets events in meanwhile; an activation then would
    // free the driver that is stopping.
    for (const Case& c : {Case{"deactivation", [this] { form->DeactivateMeasurement(); }},
                          Case{"reconnect", [this] { form->Reconnect(); }},
                          Case{"system reconnect", [this] { form->ReconnectSystem(0); }}}) {
        SCOPED_TRACE(c.name);
        // Each case runs right after Activate returns, before the LPM exchange, so the status is
        // still imsInitializing when the stop runs.
        ASSERT_EQ(Activate(North().FieldID(), 4), "");
        ASSERT_EQ(form->MeasurementStatus(), imsInitializing);
        const qsizetype before = starts();
        // The request is posted before the stop; the stop pumps events, but the request must wait
        // until the stop returns and then switch to South.
        form->RequestFieldActivation(South().FieldID(), 4);
        c.stop();
        EXPECT_EQ(starts(), before) << "the request ran inside the stop";
        EXPECT_TRUE(WaitFor([&] { return starts() == before + 1; })) << "the request never ran";
        EXPECT_TRUE(WaitFor([&] { return form->Server()->Field() == &South(); }));
    }
}

TEST_F(PitchActivationTest, OnlyACompleteActivationLogsFinished) {
    const auto finished = [this] {
        return LogLines(QStringLiteral("SetSelectedField: Finished")).size();
    };
    // Worked count: this success logs Finished once; the two failures add nothing; the next
    // success makes it two; the refused change with a live client leaves it at two.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_EQ(finished(), 1);
    EXPECT_EQ(Activate(4242, 4), "Field is not assigned");
    EXPECT_EQ(Activate(North().FieldID(), 0), "Preparation not found");
    EXPECT_EQ(finished(), 1);

    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStarted(); }));
    auto client = Connect();
    LiveData(*client);
    EXPECT_EQ(Activate(North().FieldID(), 4),
              "Cannot change field while recording or clients get live data");
    EXPECT_EQ(finished(), 2);
}

// A signal handled in one of the start's waits closes the root: the start goes no further.
TEST_F(PitchActivationTest, ACloseDuringTheStartsActivationEndsTheStart) {
    // The start's own activation runs inside CreateForm, so the hook closes the form from within
    // it.
    form = std::make_unique<TQelvaniServerMainForm>();
    ServerConfig()->setAutoActivateDefaultPreparation(true);
    onDriverMade = [this] { form->FormClose(); };
    CreateForm();
    ServerConfig()->setAutoActivateDefaultPreparation(false);

    // After the close the start goes no further: nothing is started and the status display stays
    // off.
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(form->MeasurementStarted());
    EXPECT_FALSE(form->GUIUpdateActive());
    const QStringList lines = ServerLog();
    // ServerLog lists the newest lines first, so indices below that of the close are lines written
    // after it.
    const qsizetype closed =
        lines.indexOf(QRegularExpression(QStringLiteral(".*FormClose: Finished")));
    ASSERT_GE(closed, 0);
    // Newest first: nothing after the close but the activation's own end.
    for (qsizetype i = 0; i < closed; ++i) {
        EXPECT_FALSE(lines[i].contains(QStringLiteral("Starting LPM Controller")) ||
                     lines[i].contains(QStringLiteral("FormCreate: Start")) ||
                     lines[i].contains(QStringLiteral("SetSelectedField: Finished")))
            << lines[i].toStdString();
    }
}

TEST_F(PitchActivationTest, ARefusedRoamingPitchThroughARequestIsLoggedAndAnswered) {
    Use({true, true, true, ""});
    // No GPS points: the roaming pitch cannot be placed.
    AddPreparation(6, North().FieldID(), QString::number(South().FieldID()));
    auto client = Connect();
    // Preparation 6 adds South as a roaming pitch without the placement it needs; the request is
    // answered imsInitializing, logged once under RequestFieldActivation, and leaves one driver
    // and no activation running.
    RequestActivation(*client, North().FieldID(), 6);
    ASSERT_TRUE(WaitFor([&] { return !Answers(*client).empty(); }));
    EXPECT_EQ(Answers(*client), std::vector<TqelMeasurementStatus>({imsInitializing}));
    EXPECT_EQ(LogLines(QStringLiteral("RequestFieldActivation: ")).size(), 1);
    EXPECT_EQ(form->MeasurementControl()->Count(), 1);
    EXPECT_TRUE(form->GUIUpdateActive());
    EXPECT_FALSE(form->Activating());
}

TEST_F(PitchActivationTest, DeactivationFollowsLiveClientsAndTheOperatorsFlag) {
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    auto client = Connect();
    LiveData(*client);
    // With a live client the deactivate button shows a dialog instead of deactivating, and
    // DeactivateMeasurement reports false.
    form->btnDeactivateFieldClick();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Matched letter for letter; the translation test lists the same text as its catalogue id.
    EXPECT_EQ(dialogs.asked[0].text,
              "Measuremnt can't be beactivated while there are clients getting live data");
    EXPECT_FALSE(form->DeactivateMeasurement());
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    // A live-data request with 0 ends the client's live data; the wait confirms the server no
    // longer counts it.
    client->sendLiveData(0);
    ASSERT_TRUE(WaitFor([&] { return form->Server()->NumberClientsLiveData() == 0; }));
    // (The client's live-data end deactivated the measurement already; activate again.)

    form->btnActivateFieldClick();
    ASSERT_TRUE(form->ManualActivated());
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    StartRecording(*client);
    // With the flag set, deactivation stops the recording but keeps the measurement activated and
    // started, and reports true.
    EXPECT_TRUE(form->DeactivateMeasurement());
    EXPECT_FALSE(form->Server()->Recording()) << "the operator's flag keeps a recording";
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    EXPECT_TRUE(form->MeasurementStarted());

    // Old messages are dropped so the wait below sees the state change sent by this deactivation.
    client->clearReceived();
    // The button clears the flag, so this deactivation goes all the way to imsIdle and the clients
    // are told.
    form->btnDeactivateFieldClick();
    EXPECT_FALSE(form->ManualActivated());
    EXPECT_EQ(form->MeasurementStatus(), imsIdle);
    EXPECT_TRUE(form->ActivateButtonVisible());
    EXPECT_FALSE(form->MeasurementStarted());
    ASSERT_TRUE(client->waitForMessages(qel::msg::MeasurementStateChanged));
    EXPECT_EQ(States(*client).back(), imsIdle);
}

TEST_F(PitchActivationTest, AReconnectRunsTheStartUpSequenceAgain) {
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    // controlConnects counts the control connections the fake has seen; a reconnect must add one
    // and bring the start-up sequence back to startRunning.
    const int connects = fake.controlConnects();
    form->Reconnect();
    EXPECT_TRUE(WaitFor([&] {
        return fake.controlConnects() > connects &&
               form->MeasurementControl()->GetStartUpSequence() == startRunning;
    }));

    // One system of the system tab: stopped and initialised again.
    const int again = fake.controlConnects();
    // ReconnectSystem acts on one system by index; 0 is the only system after this activation.
    form->ReconnectSystem(0);
    EXPECT_TRUE(WaitFor([&] { return fake.controlConnects() > again; }));
}

TEST_F(PitchActivationTest, WithoutRemoteControlTheActivationWaitsForAReconnect) {
    // With all three flags false the controller is not started during the activation: no "Starting
    // LPM Controller" line, and the status stays imsInitializing.
    Use({false, false, false, ""});
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_EQ(form->MeasurementStatus(), imsInitializing);
    EXPECT_FALSE(form->MeasurementStarted());
    EXPECT_TRUE(LogLines(QStringLiteral("SetSelectedField: Starting LPM Controller")).isEmpty());

    // Reconnect starts the controller, and the status then reaches imsActivated.
    form->Reconnect();
    EXPECT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
}

TEST(ActivationSupervisionTest, ExpiryAnswersAndProgressFollowTheConditions) {
    using qel::ActivationConditions;
    // The LPM is flagged and stuck at startSendConnect: expiry gives only imsLPMServerFailed, and
    // the activation is never ready.
    ActivationConditions lpmDown{true, startSendConnect};
    EXPECT_EQ(qel::ActivationExpiryAnswers(lpmDown),
              std::vector<TqelMeasurementStatus>({imsLPMServerFailed}));
    EXPECT_FALSE(qel::ActivationReady(lpmDown));
    // The video server connected, its state not yet taken over: nobody may wait for ever.
    ActivationConditions videoPending{false, startNone, true, true};
    EXPECT_EQ(qel::ActivationExpiryAnswers(videoPending),
              std::vector<TqelMeasurementStatus>({imsIdle}));
    // With several failures flagged, expiry gives one answer per failing server, LPM first;
    // setting the recording flag makes the second answer the recording server's instead of the
    // video server's.
    ActivationConditions allMissing{true, startNone, true, false, false, true, false};
    EXPECT_EQ(qel::ActivationExpiryAnswers(allMissing),
              std::vector<TqelMeasurementStatus>({imsLPMServerFailed, imsVideoServerFailed}));
    allMissing.FFmpegRecording = true;
    EXPECT_EQ(qel::ActivationExpiryAnswers(allMissing),
              std::vector<TqelMeasurementStatus>({imsLPMServerFailed, imsRecordingServerFailed}));

    using Message = qel::ActivationProgressMessage;
    // The second argument is printed in brackets in the texts; each start-up step maps to its own
    // message kind and text, and startRunning gives no message.
    EXPECT_EQ(qel::ActivationProgress({true, startSendUPDReceiverIP, true}, 7),
              std::vector<Message>({{emtError, "LPM server not running (7)"},
                                    {emtWarning, "Not connected to video server (7)"}}));
    EXPECT_EQ(qel::ActivationProgress({true, startSendStart}, 7),
              std::vector<Message>({{emtInformation, "LPM server Initializing..."}}));
    EXPECT_EQ(qel::ActivationProgress({true, startStopping}, 7),
              std::vector<Message>({{emtWarning, "LPM server Stopping"}}));
    EXPECT_EQ(qel::ActivationProgress({true, startDisconnected}, 7),
              std::vector<Message>({{emtError, "LPM server Disconnected"}}));
    EXPECT_TRUE(qel::ActivationProgress({true, startRunning}, 7).empty());
}

TEST(ActivationSupervisionTest, EveryCatalogueTranslatesTheActivationsTexts) {
    // A catalogue entry whose id differs from the program's text by a letter is never used.
    const char* const texts[] = {
        "Cannot change field while recording or clients get live data",
        "Field is not assigned",
        "Preparation not found",
        "SetSelectedField: Preparation not found",
        "An activation is already running",
        "Measuremnt can't be beactivated while there are clients getting live data",
        "LPM Server measurement started",
        "LPM server not running (%d)",
        "LPM server Initializing...",
        "LPM server Stopping",
        "LPM server Disconnected",
        "Not connected to video server (%d)",
        "Not connected to recording server (%d)",
        "Measurement selection not activated",
        "Start Rec",
        "Stop Rec",
        "Power switch \"%s\" is not switched ON",
        "Power switch \"%s\" is not switched OFF",
        "Error switching power device \"%s\", %s"};
    // QEL_LOCALE_DIR is a build macro giving the catalogue folder.
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    for (const char* language : {"de", "nl", "ru"}) {
        qel::UseLanguage(QString::fromLatin1(language));
        for (const char* text : texts)
            EXPECT_NE(qel::Translate(text), QString::fromUtf8(text)) << language;
    }
    // The progress is built while German is active, and English is restored before the ASSERT, so
    // a failure cannot leave later tests translated.
    qel::UseLanguage(QStringLiteral("de"));
    const auto progress = qel::ActivationProgress({true, startNone}, 7);
    qel::UseLanguage(QStringLiteral("en"));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].Text, "LPM-Server läuft nicht (7)");
}

TEST(ActivationSupervisionTest, VideoServerImageFollowsTheSocketState) {
    const std::vector<std::pair<TSocketState, int32_t>> table = {
        {wsInvalidState, 4}, {wsConnecting, 3},     {wsConnected, 1}, {wsOpened, 1},
        {wsBound, 1},        {wsSocksConnected, 1}, {wsAccepting, 1}, {wsListening, 1},
        {wsClosed, 2},       {wsDnsLookup, 9}};
    for (const auto& [state, image] : table)
        EXPECT_EQ(qel::VideoServerImageIndex(state, 9), image) << int(state);
}

TEST_F(PitchActivationTest, VideoStateMessagesSetTheImageAndTheVideoState) {
    // The two messages differ in state and last argument; the 20 ms pump lets both be handled, so
    // the image shows 1, the connected image, while the video state keeps wsConnecting.
    qel::PostMessage(form.get(), TQelvaniServerMainForm::UM_SOCKET_STATE, wsConnecting, 0);
    qel::PostMessage(form.get(), TQelvaniServerMainForm::UM_SOCKET_STATE, wsConnected, 1);
    qel::ProcessMessagesFor(20);
    EXPECT_EQ(form->VideoServerImage(), 1);
    // The recording server's state is not the video client's, and a connection is taken
    // over later.
    EXPECT_EQ(form->VideoState(), wsConnecting);
}

class OldFileCleanupTest : public ::testing::Test {
protected:
    // Dates count in days, so 1.0 / 1440 is one minute: for aDaysOld 2, Date() - 2 + 1 is the
    // midnight that ends the day two days back, and the stamp falls one minute before it.
    QString Make(const QString& aName, int aDaysOld) {
        const QString path = folder.file(aName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A minute before midnight of that day, the edge the limit lies next to.
        const QDateTime stamp = qel::DateTimeToQDateTime(Date() - aDaysOld + 1 - 1.0 / 1440);
        EXPECT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        return path;
    }

    // A temporary folder for the files; logged and trashed record what CleanDirectory reports and
    // offers to the trash.
    qel::test::TempFolder folder;
    QStringList logged;
    QStringList trashed;
};

TEST_F(OldFileCleanupTest, OnlyFilesBeforeMidnightMinusTheDaysGoAndARefusalKeepsTheFile) {
    // Six ages for each of three extensions, eighteen files in all.
    for (const char* name : {"a.lpm", "a.log", "a.mp4"}) {
        for (const int days : {1, 2, 3, 6, 7, 8})
            Make(QStringLiteral("%1_%2").arg(days).arg(QString::fromLatin1(name)), days);
    }
    // The trash records each name and deletes the file; its bool result tells CleanDirectory
    // whether the file went.
    const qel::TrashFile trash = [&](const QString& aFile) {
        trashed << QFileInfo(aFile).fileName();
        return QFile::remove(aFile);
    };
    const auto log = [&](const QString& aLine) { logged << aLine; };

    // Limit 2: the files aged 1 and 2 stay, while 3, 6, 7 and 8 go for both patterns, eight in
    // all, listed by name; the mp4 files are not matched.
    qel::CleanDirectory(folder.path(), {"*.lpm", "*.log"}, 2, Now(), trash, log);
    EXPECT_EQ(trashed, QStringList({"3_a.log", "3_a.lpm", "6_a.log", "6_a.lpm", "7_a.log",
                                    "7_a.lpm", "8_a.log", "8_a.lpm"}));
    trashed.clear();
    // Limit 7 leaves only the 8-day mp4 to go; the log then holds 8 + 1 = 9 lines.
    qel::CleanDirectory(folder.path(), {"*.mp4"}, 7, Now(), trash, log);
    EXPECT_EQ(trashed, QStringList({"8_a.mp4"}));
    ASSERT_EQ(logged.size(), 9);
    EXPECT_EQ(logged.last(), "CleanDirectory - Deleted: " + folder.file("8_a.mp4"));

    logged.clear();
    // A trash that refuses: the 7-day mp4 is over the limit of 6, is logged as not deleted and
    // stays on disk, since 8_a.mp4 is already gone.
    qel::CleanDirectory(
        folder.path(), {"*.mp4"}, 6, Now(), [](const QString&) { return false; }, log);
    EXPECT_EQ(logged, QStringList({"CleanDirectory - Not deleted: " + folder.file("7_a.mp4")}));
    EXPECT_TRUE(QFile::exists(folder.file("7_a.mp4")));
}

TEST_F(PitchActivationTest, DeactivationCleansOldFilesThroughTheTrash) {
    // Cleanup is switched on and pointed at the fixture's LPM folder, so deactivation goes over
    // it.
    ServerConfig()->setCleanupLPMFiles(true);
    ServerConfig()->setLPMSavePath(lpmSettings.path());
    QFile old(lpmSettings.file(QStringLiteral("old.lpm")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Three days back, old enough to be offered to the trash.
    old.setFileTime(qel::DateTimeToQDateTime(Date() - 3), QFileDevice::FileModificationTime);
    old.close();
    QStringList trashed;
    // The form's trash hook records the path and refuses, so the file must remain and one "Not
    // deleted" line be logged.
    form->setTrash([&](const QString& aFile) {
        trashed << aFile;
        return false;
    });
    EXPECT_TRUE(form->DeactivateMeasurement());
    EXPECT_EQ(trashed, QStringList({old.fileName()}));
    EXPECT_TRUE(old.exists());
    EXPECT_EQ(LogLines(QStringLiteral("CleanDirectory - Not deleted: ")).size(), 1);
    ServerConfig()->setCleanupLPMFiles(false);
}

}  // namespace

// The root's reaction to recordings, over the same pitch and fake LPM server.
class RecordingCallbacksTest : public PitchActivationTest {
protected:
    // Sends an encoded start-recording message of aMinutes from the client and waits until the
    // server records.
    void StartRecordingFor(FakeClientProgram& aClient, int32_t aMinutes) {
        QBuffer datagram;
        TqelProtocol::encodeStartRecording(datagram, aMinutes, false);
        aClient.send(datagram);
        ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
    }
    // Messages are sent in order: once the marker has come, everything sent before it has.
    void WaitForMarker(FakeClientProgram& aClient) {
        // A new number on each call, so a marker from an earlier wait cannot satisfy this one.
        const QString marker = QStringLiteral("marker %1").arg(++markers);
        form->Server()->SendMessage(emtDebug, marker);
        ASSERT_TRUE(WaitFor([&] { return Texts(aClient).contains(marker); }));
    }
    int markers = 0;
};

TEST_F(RecordingCallbacksTest, RecordingOffFollowsTheOperatorsFlagAndTheLiveClients) {
    struct Case {
        const char* name;
        bool operatorActivated;
        bool liveClient;
        TqelMeasurementStatus after;
        bool keepsMeasuring;
    };
    // In the first two cases the operator's flag or the live client keeps the measurement
    // activated and receiving after the recording; with neither, the status drops to imsIdle and
    // the data stops, while the systems stay connected.
    for (const Case& c : {Case{"operator", true, false, imsActivated, true},
                          Case{"live client", false, true, imsActivated, true},
                          Case{"neither", false, false, imsIdle, false}}) {
        SCOPED_TRACE(c.name);
        if (c.operatorActivated)
            form->btnActivateFieldClick();
        else
            EXPECT_EQ(Activate(North().FieldID(), 4), "");
        ASSERT_EQ(form->ManualActivated(), c.operatorActivated);
        ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
        auto watcher = Connect();
        auto client = Connect();
        if (c.liveClient)
            LiveData(*client);

        // 0 minutes means a recording without a duration; the video recording timer runs with tag
        // 0.
        StartRecordingFor(*client, 0);
        EXPECT_EQ(form->MeasurementStatus(), imsRecording);
        EXPECT_TRUE(form->VideoRecordingTimerActive());
        EXPECT_EQ(form->VideoRecordingTimerTag(), 0);
        form->Server()->StopRecording();
        EXPECT_EQ(form->MeasurementStatus(), c.after);
        EXPECT_FALSE(form->VideoRecordingTimerActive());
        EXPECT_EQ(form->MeasurementControl()->DataReceiving(), c.keepsMeasuring);
        EXPECT_TRUE(form->MeasurementStarted()) << "the systems stay connected";

        // Every client is told, live data or not.
        for (FakeClientProgram* each : {watcher.get(), client.get()}) {
            WaitForMarker(*each);
            // Each client sees the video recording turn on, then off.
            EXPECT_EQ(each->videoRecordingStates(), std::vector<bool>({true, false}));
            const std::vector<TqelMeasurementStatus> states = States(*each);
            ASSERT_FALSE(states.empty());
            EXPECT_NE(std::find(states.begin(), states.end(), imsRecording), states.end());
            EXPECT_EQ(states.back(), c.after);
        }
        if (c.liveClient) {
            client->sendLiveData(0);
            ASSERT_TRUE(WaitFor([&] { return form->Server()->NumberClientsLiveData() == 0; }));
        }
        // Reset so that the next case starts with the operator's flag cleared.
        form->btnDeactivateFieldClick();
        ASSERT_FALSE(form->ManualActivated());
    }
}

// A wait in the start's callbacks (a dialog) lets a stop in: nothing of the start goes on after
// it, and the clients hear the state that holds.
TEST_F(RecordingCallbacksTest, AStopDuringTheStartsCallbacksEndsTheStart) {
    form->btnActivateFieldClick();
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    auto client = Connect();
    bool stopInside = true;
    // On ViewChanged during the recording, the stop runs once; std::exchange clears stopInside,
    // which also ends the wait below.
    const QMetaObject::Connection stopper =
        QObject::connect(form.get(), &TQelvaniServerMainForm::ViewChanged, [&] {
            if (form->MeasurementStatus() == imsRecording && std::exchange(stopInside, false))
                form->StopRecording();
        });
    // Started on the server directly, without a client, so the hook stops it inside the start's
    // callbacks.
    form->Server()->StartRecording(0, false);
    ASSERT_TRUE(WaitFor([&] { return !stopInside; }));
    QObject::disconnect(stopper);

    EXPECT_FALSE(form->Server()->Recording());
    EXPECT_EQ(form->MeasurementStatus(), imsActivated);
    // The recording timer, the data log and the video servers' starts come after it.
    EXPECT_FALSE(form->VideoRecordingTimerActive());
    WaitForMarker(*client);
    // The clients never hear that the recording started: their only video recording state is
    // false.
    EXPECT_EQ(client->videoRecordingStates(), std::vector<bool>({false}));
    EXPECT_EQ(States(*client).back(), imsActivated);
}

// The stopped recording is written after its stop, off the main thread: a client's start right
// after its stop must wait for the file, or the finished recording is lost.
TEST_F(RecordingCallbacksTest, AStartDuringTheStopsSaveWaitsAndTheRecordingIsWritten) {
    // The dataset location and video folder are redirected into the temp folder and set back at
    // the end.
    const QString datasets = folder.file(QStringLiteral("datasets/"));
    ASSERT_TRUE(QDir().mkpath(datasets));
    const QString location = ServerConfig()->QelFileLocation();
    const QString videos = ServerConfig()->VideoDir();
    ServerConfig()->setCreateQelfile(true);
    ServerConfig()->setQelFileLocation(datasets);
    ServerConfig()->setVideoDir(folder.file(QStringLiteral("video/")));
    const auto files = [&] {
        return QDir(datasets).entryList({QStringLiteral("*.qel")}, QDir::Files).size();
    };
    form->btnActivateFieldClick();
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    auto client = Connect();
    // Runs twice, once with widget dialogs installed and once headless; scoped is declared after
    // widgetDialogs, so it is destroyed first at the end of each pass.
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "window" : "headless");
        std::optional<qel::WidgetDialogs> widgetDialogs;
        std::optional<qel::ScopedDialogs> scoped;
        if (window) {
            widgetDialogs.emplace();
            scoped.emplace(*widgetDialogs);
        }
        const qsizetype before = files();
        StartRecordingFor(*client, 0);
        QBuffer stop;
        TqelProtocol::encodeStopRecording(stop);
        QBuffer start;
        TqelProtocol::encodeStartRecording(start, 0, false);
        // Stop and start go in one send, so the start arrives while the stop's save is still
        // running.
        client->send(stop.data() + start.data());
        // The stopped recording's file must appear before the new recording is seen as running.
        ASSERT_TRUE(WaitFor([&] { return files() == before + 1; })) << "the recording was lost";
        ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
        EXPECT_NE(form->Server()->Recorder()->Dataset(), nullptr);
        form->Server()->StopRecording();
        // Written off the main thread.
        EXPECT_TRUE(WaitFor([&] { return files() == before + 2; }));
    }
    ServerConfig()->setCreateQelfile(false);
    ServerConfig()->setQelFileLocation(location);
    ServerConfig()->setVideoDir(videos);
}

TEST_F(RecordingCallbacksTest, DataLoggingFollowsTheRecordingWhenTheSettingsAskForIt) {
    for (const bool dataLog : {true, false}) {
        SCOPED_TRACE(dataLog);
        ServerConfig()->setLPMStoreDataLog(dataLog);
        form->btnActivateFieldClick();
        ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
        auto client = Connect();
        // codesSince keeps only the LPM message codes that arrived after this point.
        const size_t before = fake.received().size();
        const auto codesSince = [&] {
            const std::vector<int32_t> codes = fake.receivedCodes();
            return std::vector<int32_t>(codes.begin() + static_cast<std::ptrdiff_t>(before),
                                        codes.end());
        };
        StartRecordingFor(*client, 0);
        form->Server()->StopRecording();
        if (dataLog) {
            // With the setting on, a recording sends datalog enable at its start and disable at
            // its stop, and nothing else in between.
            ASSERT_TRUE(WaitFor([&] { return codesSince().size() >= 2; }));
            EXPECT_EQ(codesSince(), std::vector<int32_t>({qel::test::lpm::kDatalogEnable,
                                                          qel::test::lpm::kDatalogDisable}));
        } else {
            // The driver sends in order: a later message proves nothing came before it.
            form->MeasurementControl()->StopMeasurement();
            ASSERT_TRUE(WaitFor([&] { return !codesSince().empty(); }));
            const std::vector<int32_t> codes = codesSince();
            EXPECT_EQ(std::count(codes.begin(), codes.end(), qel::test::lpm::kDatalogEnable), 0);
        }
        form->btnDeactivateFieldClick();
    }
    ServerConfig()->setLPMStoreDataLog(false);
}

TEST_F(RecordingCallbacksTest, EachStatusTickSendsTheCountdownOfARecordingWithADuration) {
    // Only the test's ticks: the timer would tick in between.
    form->setGUIUpdateInterval(3600000);
    form->btnActivateFieldClick();
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    auto client = Connect();

    StartRecordingFor(*client, 1);
    WaitForMarker(*client);
    client->clearReceived();
    // Three manual ticks give three state messages, each carrying the remaining milliseconds of
    // the one-minute recording.
    for (int tick = 0; tick < 3; ++tick)
        form->timGUIUpdateTimer();
    WaitForMarker(*client);
    std::vector<int32_t> remaining;
    for (const QByteArray& message : client->messagesOfType(qel::msg::MeasurementStateChanged)) {
        QBuffer datagram;
        datagram.setData(message);
        datagram.open(QIODevice::ReadOnly);
        TqelMeasurementStatus status = imsNone;
        int32_t ms = 0;
        TqelProtocol::decodeMeasurementStateChanged(datagram, status, ms);
        EXPECT_EQ(status, imsRecording);
        remaining.push_back(ms);
    }
    ASSERT_EQ(remaining.size(), 3u);
    // The remaining time lies within the minute, 0 < ms <= 60000, and the shown time is no larger
    // than the first value sent.
    EXPECT_GT(remaining.front(), 0);
    EXPECT_LE(remaining.front(), 60000);
    EXPECT_TRUE(form->RecordingTimeVisible());
    EXPECT_GT(form->RecordingTimeShownMS(), 0);
    EXPECT_LE(form->RecordingTimeShownMS(), remaining.front());

    // Without a duration the elapsed time is shown and nothing is sent.
    form->Server()->StopRecording();
    StartRecordingFor(*client, 0);
    WaitForMarker(*client);
    client->clearReceived();
    // Without a duration a tick sends no state change; the screen shows the elapsed time, under a
    // minute here.
    form->timGUIUpdateTimer();
    WaitForMarker(*client);
    EXPECT_TRUE(client->messagesOfType(qel::msg::MeasurementStateChanged).empty());
    EXPECT_TRUE(form->RecordingTimeVisible());
    EXPECT_LT(form->RecordingTimeShownMS(), 60000);

    form->Server()->StopRecording();
    // With no recording running, the tick hides the recording time.
    form->timGUIUpdateTimer();
    EXPECT_FALSE(form->RecordingTimeVisible());
}

TEST_F(RecordingCallbacksTest, FieldSelectionIsLockedOnlyWhileTheMeasurementRuns) {
    form->EnableFieldSelection(true);
    EXPECT_TRUE(form->FieldSelectionEnabled()) << "nothing started yet";
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStarted(); }));
    // Once the measurement has started, EnableFieldSelection(true) leaves the selection disabled.
    form->EnableFieldSelection(true);
    EXPECT_FALSE(form->FieldSelectionEnabled());
    form->EnableFieldSelection(false);
    EXPECT_TRUE(form->FieldSelectionEnabled());
}

namespace {

// The pitch's power outlets, switched by the activation on a fake power switch.
class PowerSwitchActivationTest : public PitchActivationTest {
protected:
    // Power controls live in the shared ServerConfig: they are cleared after the base setup and
    // again after the base teardown, so none is left over for other tests.
    void SetUp() override {
        PitchActivationTest::SetUp();
        ClearPowerControls();
        // The fake expects these credentials, and AddSwitch stores the same user password.
        powerSwitch.setCredentials(QStringLiteral("User"), QStringLiteral("secret"));
    }
    void TearDown() override {
        PitchActivationTest::TearDown();
        ClearPowerControls();
    }
    static void ClearPowerControls() {
        while (ServerConfig()->ExpertPowerControlCount() > 0)
            ServerConfig()->DeletePowerControl(0);
    }
    // Adds a power control entry pointing at the fake switch; the port number field carries the
    // outlet.
    void AddSwitch(const QString& aName, int32_t anOutlet) {
        const std::shared_ptr<TqelEPCConfig> entry = ServerConfig()->AddPowerControl();
        entry->setDeviceName(aName);
        entry->setIPAddress(powerSwitch.host());
        entry->setPortNumber(anOutlet);
        entry->setUserPassword(QStringLiteral("secret"));
        entry->setAdminPassword(QStringLiteral("admin secret"));
    }
    // Collects the dialog texts and checks that each one was an error with only an OK button.
    QStringList DialogTexts() const {
        QStringList texts;
        for (const auto& asked : dialogs.asked) {
            EXPECT_EQ(asked.kind, qel::MessageKind::Error);
            EXPECT_EQ(asked.buttons, qel::mbOK);
            texts << asked.text;
        }
        return texts;
    }

    qel::test::FakePowerSwitch powerSwitch{2};
};

TEST_F(PowerSwitchActivationTest,
       ThePitchsOutletsAreSwitchedAndAFailureIsShownAsTheActivationGoesOn) {
    // Spare shares outlet 1 with Hub but is not named by North, so only two commands are sent.
    AddSwitch(QStringLiteral("Hub"), 1);
    AddSwitch(QStringLiteral("Cameras"), 2);
    // Not named by the pitch: left alone.
    AddSwitch(QStringLiteral("Spare"), 1);
    // The pitch wants Hub on and Cameras off; outlet 2 starts on, so its command has something to
    // change.
    North().SetPowerControlState(QStringLiteral("Hub"), 1);
    North().SetPowerControlState(QStringLiteral("Cameras"), 0);
    powerSwitch.setOutletState(2, 1);

    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    // One command per outlet: p is the outlet and s the wanted state, as the expected strings and
    // the outlet states afterwards show.
    EXPECT_EQ(powerSwitch.commands(),
              QList<QByteArray>({"switch.html?cmd=1&p=1&s=1", "switch.html?cmd=1&p=2&s=0"}));
    EXPECT_EQ(powerSwitch.outletState(1), 1);
    EXPECT_EQ(powerSwitch.outletState(2), 0);
    EXPECT_TRUE(DialogTexts().isEmpty());

    // An outlet that ignores the command: shown, and the next switch and the activation go on.
    powerSwitch.setFault(qel::test::FakePowerSwitch::Fault::IgnoresCommand);
    powerSwitch.setOutletState(1, 0);
    powerSwitch.setOutletState(2, 1);
    // Both failures are shown, the commands grow from two to four, and the activation still logs
    // Finished and reaches imsActivated.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_EQ(DialogTexts(), QStringList({"Power switch \"Hub\" is not switched ON",
                                          "Power switch \"Cameras\" is not switched OFF"}));
    EXPECT_EQ(powerSwitch.commands().size(), 4);
    EXPECT_EQ(LogLines(QStringLiteral("SetSelectedField: Finished")).size(), 2);
    EXPECT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));

    // A switch that cannot be reached.
    dialogs.asked.clear();
    // Entry 0 is Hub; pointing it at a closed port makes it unreachable, and its failure is shown
    // with the same not-switched text.
    ServerConfig()->GetExpertPowerControl(0)->setIPAddress(
        QStringLiteral("127.0.0.1:%1").arg(qel::test::FakeHttpServer::closedPort()));
    // With Cameras set to state 2, no dialog names it.
    North().SetPowerControlState(QStringLiteral("Cameras"), 2);
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_EQ(DialogTexts(), QStringList({"Power switch \"Hub\" is not switched ON"}));
}

TEST_F(PowerSwitchActivationTest, ClientsAreServedWhileASwitchAnswersAndTheirRequestsWaitForIt) {
    Use({true, true, true, ""});
    AddSwitch(QStringLiteral("Hub"), 1);
    North().SetPowerControlState(QStringLiteral("Hub"), 1);
    // The overview comes late: the activation waits for the switch meanwhile.
    powerSwitch.setOverviewDelay(1500);
    const auto starts = [this] {
        return LogLines(QStringLiteral("SetSelectedField: Start Selecting")).size();
    };

    std::unique_ptr<FakeClientProgram> client;
    bool protocolVersion = false;
    int answeredBeforeVersion = -1;
    qsizetype startsDuringWait = -1;
    // Polls every 5 ms; once the switch has received a request, the activation is waiting, and the
    // timer connects a client then.
    QTimer whileSwitching;
    whileSwitching.setInterval(5);
    QObject::connect(&whileSwitching, &QTimer::timeout, [&] {
        if (powerSwitch.requests().isEmpty())
            return;
        whileSwitching.stop();
        client = std::make_unique<FakeClientProgram>();
        if (!client->connectTo(form->Server()->ListeningPort().toUShort()))
            return;
        // The client must get its protocol version while no switch request has been answered yet,
        // so clients are served during the wait.
        protocolVersion = client->waitForMessages(qel::msg::ProtocolVersion, 1, 1000);
        answeredBeforeVersion = powerSwitch.server().answered();
        // The client asks for South; after pumping for 100 ms, only North's start may be logged.
        RequestActivation(*client, South().FieldID(), 4);
        qel::ProcessMessagesFor(100);
        startsDuringWait = starts();
    });
    whileSwitching.start();

    // Activate returns once the switch has answered; the timer has run in the meantime.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_TRUE(protocolVersion);
    EXPECT_EQ(answeredBeforeVersion, 0) << "the client waited for the switch";
    EXPECT_EQ(startsDuringWait, 1) << "the request ran inside the activation";
    EXPECT_EQ(powerSwitch.commands().size(), 1);
    // South's request runs after North's activation: two starts, and South selected.
    EXPECT_TRUE(WaitFor([&] { return starts() == 2; })) << "the request never ran";
    EXPECT_TRUE(WaitFor([&] { return form->Server()->Field() == &South(); }));
}

}  // namespace
