/*
 * Drives the main form's status pass through the fixture and checks what the status display and
 * the published web state show afterwards. Each scenario first calls Activate to start a
 * measurement control, then changes the first fake measurement system, a client connection, the
 * antenna list or the ball-tracking and camera callbacks, and then calls Pass for one update.
 * Between passes the form keeps its panel texts, ring shares, camera and base-station entries and
 * a re-entry guard, so the order of changes and passes matters. A few scenarios check a single
 * helper directly, such as the startup-state image table, the pass signal or the database image.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>

#include "app/main_form.h"
#include "app/status_display.h"
#include "database/database.h"
#include "fakes/fake_client_program.h"
#include "fakes/fake_measurement_system.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "status_display_fixture.h"

namespace {

using qel::test::FakeMeasurementSystem;
using qel::test::StatusDisplayTest;

TEST_F(StatusDisplayTest, LinkPanelsReportTheWorstTroubleAndKeepTheirTextsOtherwise) {
    // Logging must be on before activation, or the missed-count lines counted at the end of the
    // loop never reach the measurement-system log.
    ServerConfig()->setLogCommunication(true);
    Activate();
    FakeMeasurementSystem& system = First();
    Pass();
    // A freshly activated system with all counters at zero leaves panel 4 empty.
    EXPECT_EQ(Display().Panel4Text, QString());

    struct Step {
        int32_t errors, differences, missed;
        const char* panel4;
    };
    // The rows run in order and each adds a worse trouble, so the expected text also gives the
    // ranking: errors over length differences over missed packets.
    const Step steps[] = {
        {0, 0, 4, "Number missed packets: 4"},
        {0, 3, 4, "Packet length differences: 3"},
        {2, 3, 4, "Errors: 2"},
        // Nothing to report: the panel keeps its text.
        {0, 0, 0, "Errors: 2"},
    };
    // Every row sets all three counters before its pass, so a row's text never depends on counters
    // left over from the previous row.
    for (const Step& step : steps) {
        system.ReceivingErrors = step.errors;
        system.PacketLengthDifferences = step.differences;
        system.Missed = step.missed;
        Pass();
        EXPECT_EQ(Display().Panel4Text, QString::fromUtf8(step.panel4));
    }
    // Each change of the missed count reaches the measurement-system log once.
    TqelShowTextDialog& log = *form->MeasurementSystemLog();
    // The missed count stays 4 through three passes but is logged once, and the later drop to 0 is
    // logged once as well.
    EXPECT_EQ(LogLinesWith(log, QStringLiteral("Number missed packets: 4")).size(), 1);
    EXPECT_EQ(LogLinesWith(log, QStringLiteral("Number missed packets: 0")).size(), 1);

    // 10 incomplete packets leave panel 3 empty while 11 fill it, so the count has to exceed 10
    // before panel 3 reports it.
    system.Incomplete = 10;
    Pass();
    EXPECT_EQ(Display().Panel3Text, QString());
    system.Incomplete = 11;
    Pass();
    EXPECT_EQ(Display().Panel3Text, QStringLiteral("Wrong packed size"));

    // Without a system both panels keep their texts and the published link counters are 0.
    system.ReceivingErrors = 5;
    // With a system present, the receiving-error count reaches the published state unchanged.
    Pass();
    EXPECT_EQ(Published().GetLPM().FReceivingErors, 5);
    // Both the control's systems and the fixture's driver list are emptied, so the next pass runs
    // with no measurement system at all.
    form->MeasurementControl()->Clear();
    drivers.clear();
    Pass();
    EXPECT_EQ(Display().Panel3Text, QStringLiteral("Wrong packed size"));
    EXPECT_EQ(Display().Panel4Text, QStringLiteral("Errors: 5"));
    EXPECT_EQ(Published().GetLPM().FReceivingErors, 0);
    EXPECT_EQ(Published().GetLPM().FLostPackages, 0);
    EXPECT_EQ(Published().GetLPM().FInvalidPacketSize, 0);

    // A new start of the measurement control clears panel 4.
    Activate();
    EXPECT_EQ(Display().Panel4Text, QString());

    // The database's error comes after the link's troubles.
    form->Database()->Initialize(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x"));
    ASSERT_FALSE(form->Database()->ConnectionError().isEmpty());
    Pass();
    EXPECT_EQ(Display().Panel4Text, form->Database()->ConnectionError());
    // One missed packet is enough to push the database error out of panel 4.
    First().Missed = 1;
    Pass();
    EXPECT_EQ(Display().Panel4Text, QStringLiteral("Number missed packets: 1"));
}

TEST_F(StatusDisplayTest, RecordingPanelFollowsTheRecordingAndTheClients) {
    Activate();
    Pass();
    // With no client connected, panel 0 has no indicator.
    EXPECT_EQ(Display().Panel0Text, QStringLiteral("No clients connected"));
    EXPECT_EQ(Display().Panel0Indicator, qel::RecordingIndicator::None);

    qel::test::FakeClientProgram client;
    // The server's listening port is kept as text, so it is converted before the client connects.
    ASSERT_TRUE(client.connectTo(form->Server()->ListeningPort().toUShort()));
    // Waiting for the protocol-version message makes sure the server has registered the client
    // before the next pass reads the client count.
    ASSERT_TRUE(client.waitForMessages(qel::msg::ProtocolVersion));
    Pass();
    EXPECT_EQ(Display().Panel0Text, QStringLiteral("Not recording"));
    EXPECT_EQ(Display().Panel0Indicator, qel::RecordingIndicator::Green);
    EXPECT_EQ(Published().FDataState.FReason, QStringLiteral("Server is not recording"));

    QBuffer datagram;
    // Start recording is sent as a protocol datagram from the client, the same way a real client
    // program would send it.
    TqelProtocol::encodeStartRecording(datagram, 0, false);
    client.send(datagram);
    // The server handles the datagram through the event loop, so messages are processed for up to
    // 5000 ms until it reports recording.
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return form->Server()->Recording(); }));
    Pass();
    EXPECT_EQ(Display().Panel0Text, QStringLiteral("Server is recording"));
    EXPECT_EQ(Display().Panel0Indicator, qel::RecordingIndicator::Red);
    EXPECT_EQ(Published().FDataState.FState, stkRecording);
    // Recording is stopped so that the server is idle again when the fixture tears it down.
    form->Server()->StopRecording();
}

TEST_F(StatusDisplayTest, StatisticsShowTheSharesOfTheRingAndTheNewestTimeStamp) {
    Activate();
    Pass();
    // Before any data arrives, every ring share shows zero with two decimals.
    for (const QString* share :
         {&Display().SignalOK, &Display().NoReference, &Display().NoTransponder,
          &Display().NotEnoughBaseStations, &Display().AllZero, &Display().TooVolatile})
        EXPECT_EQ(*share, QStringLiteral("0.00 %"));

    TqelAntennaList& antennas = *form->Server()->AntennaList();
    int32_t time = 1234565;
    // Three records for antenna 7 with time stamps 1234565, 1234566 and 1234567: two OK and one
    // without reference.
    for (const TqelDataStatus state : {ldsOK, ldsNoReference, ldsOK}) {
        RqelPositionRec position{};
        position.AntennaID = 7;
        position.DataState = state;
        position.TimeStampInMS = time++;
        antennas.AddData(form->MeasurementControl(), position);
    }
    Pass();
    // Two OK out of three records is 66.67 % and one out of three is 33.33 %, both rounded to two
    // decimals.
    EXPECT_EQ(Display().SignalOK, QStringLiteral("66.67 %"));
    EXPECT_EQ(Display().NoReference, QStringLiteral("33.33 %"));
    EXPECT_EQ(Display().NoTransponder, QStringLiteral("0.00 %"));
    // The newest time stamp, 1234567, is shown with group separators and an ms unit.
    EXPECT_EQ(Display().LPMTimestamp, QStringLiteral("1,234,567 ms"));
    // Only the unit of the sample frequency is checked.
    EXPECT_TRUE(Display().SampleFrequency.endsWith(QStringLiteral(" Hz")));
}

TEST_F(StatusDisplayTest, OverallStateTakesTheMeasurementThenDataThenBallTracking) {
    Activate();
    FakeMeasurementSystem& system = First();
    system.State = startRunning;
    system.setBaseStationsFailed(2);
    // One ball-tracking entry is registered so that the state callback has an item to fill.
    Published().FBallTrackings.AddBallTracking(1, QStringLiteral("BT"));
    // The two camera counts start out equal, the client is connected and it records balls; the
    // last member supplies the reason text.
    qel::web::RqelBallTrackingClientValues ballTracking{wsConnected, true, 2, 2,
                                                        QStringLiteral("tracking")};
    // The lambda captures the local struct by reference, so a change to ballTracking shows in the
    // next pass without setting the callback again.
    form->setBallTrackingState([&] { return ballTracking; });

    Pass();
    // Two failed base stations give the measurement entry a reason that counts them.
    EXPECT_EQ(Published().GetLPM().FReason, QStringLiteral("2 Basestation(s) failed"));
    // Ball tracking warns as loudly as the measurement; the measurement comes first.
    ballTracking.ActiveCameras = 1;
    Pass();
    EXPECT_EQ(Published().FBallTrackings.FReason, QStringLiteral("Baltracking: tracking"));
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("LPM: 2 Basestation(s) failed"));

    // Once no station has failed, the measurement reason falls back to its running text and the
    // ball-tracking warning decides the overall state.
    system.setBaseStationsFailed(0);
    Pass();
    EXPECT_EQ(Published().GetLPM().FReason, QStringLiteral("Activated"));
    EXPECT_EQ(Published().FState, stkWarning);
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("Baltracking: tracking"));

    // Equal camera counts: recording while the client records balls.
    ballTracking.ActiveCameras = 2;
    Pass();
    EXPECT_EQ(Published().FBallTrackings.GetItems(0).FState, stkRecording);
    EXPECT_EQ(Published().FState, stkRecording);
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("Baltracking: tracking"));
    ballTracking.BallRecording = false;
    Pass();
    EXPECT_EQ(Published().FBallTrackings.GetItems(0).FState, stkOK);
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("Ok"));

    // With the callback removed, the ball tracking no longer contributes; the startup state of the
    // measurement then gives the description.
    form->setBallTrackingState(nullptr);
    system.State = startSendConnect;
    Pass();
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("LPM: Initiating"));
}

TEST_F(StatusDisplayTest, CameraEntriesFollowTheirFramesAndTheWorstNamesTheList) {
    Activate();
    First().State = startRunning;
    TqelCamerasStateVaruza& cameras = Published().FCameras;
    // Two cameras are registered; the second one's frame stays connected throughout, so it never
    // outranks the first camera in the list.
    cameras.AddCamera(0, QStringLiteral("Cam 1"), true);
    cameras.AddCamera(1, QStringLiteral("Cam 2"), false);
    qel::web::RqelCameraFrameValues frames[2];
    frames[1].Connection = comConnected;
    // The callback copies the frame of the asked index from the local array and reports success,
    // so a change to frames shows in the next pass.
    form->setCameraState([&](int32_t anIndex, qel::web::RqelCameraFrameValues& aValues) {
        aValues = frames[anIndex];
        return true;
    });
    struct Case {
        int connection;
        TqelStateKind state;
        const char* reason;
        const char* listReason;
    };
    // Each row maps one connection value of the first camera to its state, its reason and the
    // reason the camera list then carries; 6 lies beyond the named values.
    const Case cases[] = {
        {comNA, stkError, "Not available", "Cam 1: Not available"},
        {comConnected, stkOK, "Idle", "Cam 1: Not available"},
        {comNotconnected, stkError, "Not connected", "Cam 1: Not connected"},
        {comUnknown, stkError, "Unknown", "Cam 1: Unknown"},
        {comRecording, stkRecording, "Recording", "Recording"},
        {comNotRecording, stkError, "Not recording", "Cam 1: Not recording"},
        {6, stkInformation, "Unknown state", "Cam 1: Unknown state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The raw integer is cast so that the row with 6 can test a value outside the named
        // connections.
        frames[0].Connection = static_cast<TqelCamConnection>(c.connection);
        Pass();
        const TqelCameraStateVaruza& camera = cameras.GetItems(0);
        EXPECT_EQ(camera.FState, c.state);
        EXPECT_EQ(camera.FReason, QString::fromUtf8(c.reason));
        // An OK list keeps the reason it had.
        EXPECT_EQ(cameras.FState, std::max(stkOK, c.state));
        EXPECT_EQ(cameras.FReason, QString::fromUtf8(c.listReason));
    }
    // Cameras outrank the data state; their reason has no prefix of its own.
    EXPECT_EQ(Published().FStateDescription, QStringLiteral("Cam 1: Unknown state"));

    // A recording frame with every detail set checks how each field is copied into the published
    // camera entry.
    frames[0].Connection = comRecording;
    frames[0].FileName = QStringLiteral("/data/video/cam1_0001.mp4");
    frames[0].RTSPStream = QStringLiteral("rtsp://10.0.0.5/stream1");
    // 5 shifted left by 32 needs 64 bits, so the check shows that the file size is not cut down to
    // 32 bits.
    frames[0].FileSize = int64_t{5} << 32;
    frames[0].Recording = true;
    frames[0].Presets = {QStringLiteral("Goal"), QStringLiteral("Centre")};
    Pass();
    const TqelCameraStateVaruza& camera = cameras.GetItems(0);
    // Only the base name of the recorded file is published, without its folder.
    EXPECT_EQ(camera.FFilename, QStringLiteral("cam1_0001.mp4"));
    EXPECT_EQ(camera.FRTSPStream, QStringLiteral("rtsp://10.0.0.5/stream1"));
    EXPECT_EQ(camera.FFilesize, int64_t{5} << 32);
    EXPECT_TRUE(camera.FRecording);
    // The presets are published joined with semicolons, in their original order.
    EXPECT_EQ(camera.GetPresets(), QStringLiteral("Goal;Centre"));
}

TEST_F(StatusDisplayTest, BaseStationAssessmentNamesTheWorstTrouble) {
    Activate();
    FakeMeasurementSystem& system = First();
    struct Station {
        bool failed;
        int dB, norm;
    };
    // Each station is described by failure, signal in dB and norm value: above the norm counts as
    // norm too low, below it as low.
    const Station failed{true, 120, 120};
    const Station healthy{false, 120, 120};
    const Station normTooLow{false, 130, 120};
    const Station low{false, 110, 120};
    struct Case {
        const char* name;
        std::vector<Station> stations;
        const char* caption;
    };
    // The rows show the ranking: three failures come first and two failures outrank every other
    // trouble; two stations with a norm that is too low outrank two low ones; one station of a
    // kind only gets the generic caption.
    const Case cases[] = {
        {"3 failed",
         {failed, failed, failed, normTooLow, normTooLow},
         "3 basestations failed. Measurement is not reliable"},
        {"2 failed",
         {failed, failed, low, low},
         "2 basestation(s) failed. This doesn't have to be a problem, but need to be fixed"},
        {"1 norm too low", {normTooLow, low, healthy}, "Base station state"},
        {"2 norm too low",
         {normTooLow, normTooLow, low, low},
         "2 basestaions have assigned a Norm Db Value lower then the current Db Value, "
         "consider setting Norm Values."},
        {"2 low",
         {low, low, normTooLow},
         "2 basestations have siginficant low DB Values. System need to be checked"},
        {"healthy", {healthy, healthy}, "Base station state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stations are cleared so that each case counts only its own stations and the row
        // count matches the case.
        system.BaseStationsClear();
        int port = 1;
        for (const Station& s : c.stations) {
            // Every station sits on hub 3 with ports counted up from 1.
            TBaseStation& station = AddStation(system, 3, port++);
            station.Failed = s.failed;
            station.setNormValue(static_cast<uint8_t>(s.norm));
            station.NormValueSet = true;
            station.setDBValue(static_cast<uint8_t>(s.dB));
        }
        Pass();
        EXPECT_EQ(Display().BaseStationCaption, QString::fromUtf8(c.caption));
        EXPECT_EQ(form->BaseStationRows().rowCount(), static_cast<int>(c.stations.size()));
    }
    // The stations reach the published entry under hub × 100 + port.
    const TqelBasestationStateVaruza* published =
        Published().GetLPM().GetBaseStation(QStringLiteral("301"));
    // The last case leaves a healthy station on hub 3, port 1, so its key is 3 × 100 + 1 = "301"
    // and its dB value is 120.
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->FDBValue, 120);
}

TEST_F(StatusDisplayTest, AStationWithoutSignalOrNormValueIsNotAssessed) {
    Activate();
    FakeMeasurementSystem& system = First();
    for (int port = 1; port <= 2; ++port) {
        // Per port, one station on hub 1 has a norm value but no dB value, and one on hub 2 has a
        // dB value but its norm is never marked as set.
        TBaseStation& noSignal = AddStation(system, 1, port);
        noSignal.setNormValue(120);
        noSignal.NormValueSet = true;
        TBaseStation& noNorm = AddStation(system, 2, port);
        noNorm.setDBValue(80);
    }
    Pass();
    // Two stations of each kind would reach a count that the other cases caption, yet the generic
    // caption stays, so neither kind is counted.
    EXPECT_EQ(Display().BaseStationCaption, QStringLiteral("Base station state"));
}

TEST_F(StatusDisplayTest, BaseStationStylesFollowFailureSignalAndNormValue) {
    Activate();
    FakeMeasurementSystem& system = First();
    using Style = qel::BaseStationStyle;
    struct Case {
        bool failed;
        int dB, norm;
        Style row, normCell;
    };
    // A failed station styles its row as an error, and its norm cell too unless the norm is off by
    // more than the limit; a dB 4 below the norm (116 against 120) gives a warning while 3 below
    // (117) does not; a dB 4 above the norm (124) warns only in the norm cell while 3 above (123)
    // does not; 99 against 99 gives the low-dB style.
    const Case cases[] = {
        {true, 120, 120, Style::Error, Style::Error},
        {true, 130, 120, Style::Error, Style::Warning},
        {false, 116, 120, Style::Warning, Style::Warning},
        {false, 117, 120, Style::None, Style::None},
        {false, 99, 99, Style::LowDB, Style::LowDB},
        {false, 124, 120, Style::None, Style::Warning},
        {false, 123, 120, Style::None, Style::None},
    };
    for (const Case& c : cases) {
        // The station count is used as the port, so the ports run 0, 1, 2 and so on, and row i of
        // the model belongs to case i.
        TBaseStation& station = AddStation(system, 1, system.BaseStationCount());
        station.Failed = c.failed;
        station.setNormValue(static_cast<uint8_t>(c.norm));
        station.setDBValue(static_cast<uint8_t>(c.dB));
    }
    Pass();
    qel::BaseStationRows& rows = form->BaseStationRows();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        // Reads back the style that the model stores in its custom role for the cell in row i and
        // the given column, as an integer.
        const auto style = [&](int aColumn) {
            return static_cast<Style>(
                rows.data(rows.index(i, aColumn), qel::BaseStationRows::StyleRole).toInt());
        };
        EXPECT_EQ(style(qel::BaseStationRows::colDB), cases[i].row);
        EXPECT_EQ(style(qel::BaseStationRows::colNormValue), cases[i].normCell);
    }
}

TEST(StatusDisplayImages, StartupStatesMapToTheConnectionImages) {
    // The expected index is looked up with the startup state's integer value, so this table has to
    // list one entry for each value from startNone to startFinished, in enum order.
    const int expected[] = {0, 2, 2, 2, 3, 3, 1, 1, 1, 1, 0, 0, 0};
    for (int state = startNone; state <= startFinished; ++state) {
        EXPECT_EQ(qel::StartupStateImageIndex(static_cast<TqelStartupSequence>(state)),
                  expected[state])
            << state;
    }
}

TEST_F(StatusDisplayTest, ImagesFollowTheStartupStates) {
    Activate();
    First().State = startSendParameterIni;
    Pass();
    // While the parameter file is being sent, both images show index 3.
    EXPECT_EQ(Display().AbatecImage, 3);
    EXPECT_EQ(Display().FieldStatusImage, 3);
    // Without remote control the measurement image is not the window's to follow.
    Use({.remoteControl = false});
    First().State = startRunning;
    Pass();
    EXPECT_EQ(Display().AbatecImage, 3);
    EXPECT_EQ(Display().FieldStatusImage, 1);
}

TEST_F(StatusDisplayTest, APassIsAnnouncedOnlyWhenWhatItShowsChanged) {
    Activate();
    Pass();
    // The spy is created after a first pass, so it counts only the passes that follow.
    QSignalSpy announced(form.get(), &TQelvaniServerMainForm::ViewChanged);
    // A pass that changes nothing emits nothing.
    Pass();
    EXPECT_EQ(announced.count(), 0);
    // A missed count changes panel 4, so exactly one pass is announced.
    First().Missed = 3;
    Pass();
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(StatusDisplayTest, APassThatLetsEventsInIsNotEnteredAgain) {
    int hooks = 0;
    // The hook calls the timer slot again from inside a pass; the count of one after a single pass
    // shows that the inner call returned without running the hook.
    form->setStatusPassHook([&] {
        ++hooks;
        // As a pass painting the grid or waiting lets the timer in again.
        form->timGUIUpdateTimer();
    });
    // The hook runs once; if the nested call had entered the pass, the count would be 2 and the
    // nesting would go on.
    Pass();
    EXPECT_EQ(hooks, 1);

    // A failure ends the pass and clears the guard; the same message is logged once.
    QString failure = QStringLiteral("grid gone");
    form->setStatusPassHook([&] {
        ++hooks;
        throw Exception(failure);
    });
    // Each of the two passes reaches the hook and throws, so after the first failure the guard
    // must have been cleared for the second to run.
    Pass();
    Pass();
    EXPECT_EQ(hooks, 3);
    const QString prefix = QStringLiteral("TQelvaniServerMainForm.timGUIUpdateTimer: ");
    const auto logged = [&](const QString& aMessage) {
        return ServerLog().filter(prefix + aMessage).size();
    };
    EXPECT_EQ(logged(QStringLiteral("grid gone")), 1);
    failure = QStringLiteral("rows gone");
    // A different message is logged again, so only a repeat of the last logged failure is dropped.
    Pass();
    EXPECT_EQ(logged(QStringLiteral("rows gone")), 1);
}

TEST_F(StatusDisplayTest, TheDatabaseImageFollowsTheConnection) {
    // The fixture's database is connected from the start, and the image follows each disconnect
    // and reconnect right away.
    EXPECT_EQ(form->DatabaseImage(), idbcsConnected);
    form->Database()->Connection()->Disconnect();
    EXPECT_EQ(form->DatabaseImage(), idbcsDisconnected);
    form->Database()->Connection()->Connect();
    EXPECT_EQ(form->DatabaseImage(), idbcsConnected);
}

}  // namespace
