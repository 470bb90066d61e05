#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <csignal>
#include <map>
#include <set>

#include "app/main_form.h"
#include "fakes/fake_client_program.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_isapi_camera.h"
#include "fakes/fake_power_switch.h"
#include "fakes/fake_tcp_peer.h"
#include "fakes/fake_zxy_server.h"
#include "foundation/json_text.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/settings_write_rules.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "outbound/web/web_server_fakes.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"
#include "support/fake_dialogs.h"
#include "support/peer_phases.h"
#include "support/simulated_session.h"

namespace {

using qel::test::AskWebRaw;
using qel::test::FakeClientProgram;

constexpr int kSessionPatienceMs = qel::test::SimulatedSession::kPatienceMs;

// The built server and the built simulated measurement system on a copy of the embedded
// default configuration, with free ports and every file in a temporary folder.
class SimulatedSessionTest : public ::testing::Test, protected qel::test::SimulatedSession {
protected:
    SimulatedSessionTest()
        : SimulatedSession({QStringLiteral(QEL_SERVER_EXE), QStringLiteral(QEL_SIMULATOR_EXE),
                            QStringLiteral(QEL_CFG_DIR)}) {}

    void SetUp() override { ASSERT_EQ(Prepare(), QString()); }
    void TearDown() override { EXPECT_TRUE(Stop()); }

    std::unique_ptr<QProcess> Run(const QString& aProgram, const QStringList& anArguments,
                                  const QString& aWorkingFolder = QString()) {
        auto process = SimulatedSession::Run(aProgram, anArguments, aWorkingFolder);
        EXPECT_NE(process->state(), QProcess::NotRunning) << aProgram.toStdString();
        return process;
    }

    std::unique_ptr<FakeClientProgram> Connect() {
        auto client = SimulatedSession::Connect();
        EXPECT_TRUE(Greeted(*client));
        return client;
    }

    // One Hikvision camera at anAddress that records with ffmpeg.
    static void WriteRecordingCamera(qel::IniFile& anIni, const QString& anAddress) {
        anIni.WriteBool(QStringLiteral("Files"), QStringLiteral("Video recording"), true);
        anIni.WriteInteger(QStringLiteral("General"), QStringLiteral("Camera Count"), 1);
        const QString dome = QStringLiteral("Dome 1");
        anIni.WriteString(dome, QStringLiteral("Manufacturer"), QStringLiteral("Hikvision"));
        anIni.WriteBool(dome, QStringLiteral("Is IP Camera"), true);
        anIni.WriteString(dome, QStringLiteral("IP Address"), anAddress);
        anIni.WriteString(dome, QStringLiteral("RTSPUsername"), QStringLiteral("admin"));
        anIni.WriteString(dome, QStringLiteral("RecordingType"), QStringLiteral("ffmpeg"));
    }

    // A copy of the built server in a folder of its own, where the outside programs it runs
    // from its folder (ffmpeg, pscp, plink) are stand-ins.
    QString ServerCopy() {
        const QString copy = folder.file(QStringLiteral("program/qelServer"));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QEL_SERVER_EXE), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return copy;
    }
    // A stand-in beside the server copy: a shell script that writes its process id into
    // "<name>.started" in the temporary folder and then runs aAfter (waits ten minutes), unless
    // aBefore ends it.
    void WriteStandIn(const QString& aName, const QString& aBefore = QString(),
                      const QString& aAfter = QStringLiteral("exec sleep 600")) {
        QFile script(folder.file(QStringLiteral("program/") + aName));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n%1\necho $$ > '%2.tmp'\nmv '%2.tmp' '%2'\n%3\n")
                         .arg(aBefore, StartedFile(aName), aAfter)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString StartedFile(const QString& aName) const {
        return folder.file(aName + QStringLiteral(".started"));
    }
    // The process id of the stand-in once it started; 0 when it did not in time.
    qint64 WaitForStandIn(const QString& aName) {
        QFile started(StartedFile(aName));
        qel::ProcessMessagesFor(kSessionPatienceMs, [&] { return started.exists(); });
        return started.open(QIODevice::ReadOnly) ? started.readAll().trimmed().toLongLong() : 0;
    }

    // The server copy records with aCamera through a stand-in ffmpeg (which runs anEnd once it
    // started), watched by a client: the stand-in's process id once it runs.
    void RecordWithStandInFFmpeg(const qel::test::FakeIsapiCamera& aCamera, const QString& anEnd,
                                 qint64& aFFmpeg);

    static void Send(FakeClientProgram& aClient, const std::function<void(QBuffer&)>& anEncode) {
        QBuffer datagram;
        anEncode(datagram);
        aClient.send(datagram);
    }

    static bool Contains(const std::vector<TqelMeasurementStatus>& aStates,
                         TqelMeasurementStatus aState) {
        return std::find(aStates.begin(), aStates.end(), aState) != aStates.end();
    }

    std::unique_ptr<FakeClientProgram> recordingWatcher;
};

TEST_F(SimulatedSessionTest, ALiveClientGetsTheSimulatorsTranspondersAndRecords) {
    ASSERT_EQ(StartSession(), QString());

    // The server activates the default preparation by itself; the client just takes live data.
    auto watcher = Connect();
    auto client = Connect();
    client->sendLiveData(1);
    std::set<uint16_t> antennas;
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        for (const RqelLPMSample& sample : client->samples()) {
            // On the 105 m by 68 m pitch around its centre.
            EXPECT_LE(std::abs(sample.XinMM()), 52500);
            EXPECT_LE(std::abs(sample.YinMM()), 34000);
            antennas.insert(sample.AntennaID());
        }
        client->clearReceived();
        return antennas.size() >= 21;
    }));
    std::set<uint16_t> expected = {200};
    for (uint16_t id = 101; id <= 120; ++id)
        expected.insert(id);
    EXPECT_EQ(antennas, expected);

    // A 1-minute recording, stopped early.
    client->clearReceived();
    watcher->clearReceived();
    Send(*client,
         [](QBuffer& aDatagram) { TqelProtocol::encodeStartRecording(aDatagram, 1, false); });
    for (FakeClientProgram* each : {client.get(), watcher.get()}) {
        ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
            return !each->videoRecordingStates().empty() &&
                   Contains(each->measurementStates(), imsRecording);
        }));
        EXPECT_EQ(each->videoRecordingStates(), std::vector<bool>({true}));
    }
    // A second of samples at 25 Hz while recording.
    const size_t samplesBefore = client->samples().size();
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kSessionPatienceMs, [&] { return client->samples().size() >= samplesBefore + 21 * 25; }));
    // The web interface publishes the recording and the simulated transponders (its state
    // refreshes twice a second).
    QString state;
    const QDeadlineTimer webDeadline(kSessionPatienceMs);
    while (!state.contains(R"("Reason":"Data: Server is recording")") &&
           !webDeadline.hasExpired()) {
        qel::ProcessMessagesFor(100);
        state = QString::fromUtf8(
            qel::test::AskOverHttp(webPort, R"({"GetState":{"Transponders":1}})"));
    }
    EXPECT_TRUE(state.contains(R"("Reason":"Data: Server is recording")")) << state.toStdString();
    EXPECT_EQ(state.count(QStringLiteral("\"TPID\"")), 21) << state.toStdString();
    Send(*client, [](QBuffer& aDatagram) { TqelProtocol::encodeStopRecording(aDatagram); });
    for (FakeClientProgram* each : {client.get(), watcher.get()}) {
        ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
            return each->videoRecordingStates().size() >= 2 &&
                   each->measurementStates().back() == imsActivated;
        }));
        EXPECT_EQ(each->videoRecordingStates(), std::vector<bool>({true, false}));
    }

    // The dataset file: the simulator's transponders with their prepared athletes, and only
    // the samples of the recording.
    const QDir datasets(folder.file(QStringLiteral("datasets")));
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return datasets.entryList({QStringLiteral("*.qel")}, QDir::Files).size() == 1;
    }));
    const QString firstFile =
        datasets.filePath(datasets.entryList({QStringLiteral("*.qel")}, QDir::Files).front());
    {
        TqelDataset recorded;
        qel::test::FakeProgress progress;
        ASSERT_EQ(recorded.retrieve(firstFile, &progress), 0);
        ASSERT_EQ(recorded.TransponderCount(), 21);
        EXPECT_GT(recorded.DurationInMS(), 0);
        QStringList athletes;
        for (int32_t i = 0; i < recorded.TransponderCount(); ++i) {
            const TqelTransponderData* tp = recorded.getTransponder(i);
            athletes << tp->AthleteName();
            ASSERT_GT(tp->SampleCount(), 0) << i;
            EXPECT_GE(tp->GetSampleTimeInMS(0), 0);
            EXPECT_LE(tp->GetSampleTimeInMS(tp->SampleCount() - 1), recorded.DurationInMS());
            // 25 Hz over the recording, not the seconds of live data before it.
            EXPECT_LE(tp->SampleCount(), recorded.DurationInMS() / 40 + 2);
        }
        EXPECT_TRUE(athletes.contains(QStringLiteral("Ada Alder")))
            << athletes.join(u',').toStdString();
    }

    // A second recording writes a file of its own.
    Send(*client,
         [](QBuffer& aDatagram) { TqelProtocol::encodeStartRecording(aDatagram, 1, false); });
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kSessionPatienceMs, [&] { return client->videoRecordingStates().size() >= 3; }));
    Send(*client, [](QBuffer& aDatagram) { TqelProtocol::encodeStopRecording(aDatagram); });
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return datasets.entryList({QStringLiteral("*.qel")}, QDir::Files).size() == 2;
    }));
}

// The README's run line from a folder of its own: every relative path of the settings lies
// beside the program, whatever the working folder.
TEST_F(SimulatedSessionTest, RelativePathsOfTheSettingsLieBesideTheProgram) {
    const QDir programFolder = QFileInfo(QStringLiteral(QEL_SERVER_EXE)).absoluteDir();
    const QString here = programFolder.relativeFilePath(folder.path()) + u'/';
    const QString database =
        QStringLiteral("Provider=SQLite;Data Source=") + here + QStringLiteral("cfg/qelServer.db");
    {
        qel::IniFile ini(serverIni);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("Client Ini Location"),
                        here + QStringLiteral("cfg/qelClient.ini"));
        for (const auto& [section, key, name] :
             {std::tuple{"General", "Qel File Location", "datasets/"},
              std::tuple{"Files", "VideoDir", "video/"},
              std::tuple{"Control", "LPM Save path", "lpm/"}}) {
            ini.WriteString(QString::fromLatin1(section), QString::fromLatin1(key),
                            here + QLatin1String(name));
        }
        ini.WriteString(QStringLiteral("Qelvani Database Connection"),
                        QStringLiteral("ConnectionString"), database);
        ini.UpdateFile();
    }
    qel::IniFile client(folder.file(QStringLiteral("cfg/qelClient.ini")));
    client.WriteString(QStringLiteral("Database"), QStringLiteral("Connectionstring"), database);
    client.UpdateFile();
    // Deeper than the program's folder, so that no relative path finds the files from here.
    const QString working =
        folder.file(QStringLiteral("run/from/a/folder/deeper/than/the/program"));
    ASSERT_TRUE(QDir().mkpath(working));
    const QString settings = QDir(working).relativeFilePath(serverIni);

    auto prepare = Run(QStringLiteral(QEL_SIMULATOR_EXE),
                       {QStringLiteral("--prepare-database"), settings}, working);
    ASSERT_TRUE(prepare->waitForFinished(kSessionPatienceMs));
    ASSERT_EQ(prepare->exitCode(), 0);
    simulator = Run(QStringLiteral(QEL_SIMULATOR_EXE), {settings}, working);
    server = Run(QStringLiteral(QEL_SERVER_EXE), {QStringLiteral("--headless"), settings}, working);

    auto recorder = Connect();
    recorder->sendLiveData(1);
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return !recorder->samples().empty();
    })) << "the default preparation was not activated";
    Send(*recorder,
         [](QBuffer& aDatagram) { TqelProtocol::encodeStartRecording(aDatagram, 1, false); });
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kSessionPatienceMs, [&] { return Contains(recorder->measurementStates(), imsRecording); }));
    Send(*recorder, [](QBuffer& aDatagram) { TqelProtocol::encodeStopRecording(aDatagram); });
    const QDir datasets(folder.file(QStringLiteral("datasets")));
    EXPECT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return datasets.entryList({QStringLiteral("*.qel")}, QDir::Files).size() == 1;
    }));
}

// Without a display the power switch's error goes to the server log, and the activation of the
// default preparation goes on.
TEST_F(SimulatedSessionTest, AFailingPowerOutletIsLoggedAndTheHeadlessActivationGoesOn) {
    qel::test::FakePowerSwitch powerSwitch(1);
    powerSwitch.setCredentials(QStringLiteral("User"), QString());
    powerSwitch.setFault(qel::test::FakePowerSwitch::Fault::IgnoresCommand);
    {
        qel::IniFile ini(serverIni);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Power Control count"), 1);
        ini.WriteString(QStringLiteral("Power control 1"), QStringLiteral("DeviceName"),
                        QStringLiteral("Hub"));
        ini.WriteString(QStringLiteral("Power control 1"), QStringLiteral("IPAddress"),
                        powerSwitch.host());
        ini.WriteInteger(QStringLiteral("Power control 1"), QStringLiteral("Port number"), 1);
        ini.WriteString(QStringLiteral("Field 1"), QStringLiteral("Enabled powercontrols"),
                        QStringLiteral("Hub=1"));
        ini.UpdateFile();
    }
    QFile log(TQelvaniServerMainForm::ServerLogFileName(QStringLiteral(QEL_SERVER_EXE)));
    const qint64 logStart = log.exists() ? log.size() : 0;
    const auto lines = [&] {
        QStringList text;
        if (log.open(QIODevice::ReadOnly)) {
            log.seek(logStart);
            text = QString::fromUtf8(log.readAll()).split(u'\n');
            log.close();
        }
        return text;
    };
    const auto find = [](const QStringList& aLines, const QString& aText) {
        for (qsizetype i = 0; i < aLines.size(); ++i) {
            if (aLines[i].contains(aText))
                return i;
        }
        return qsizetype(-1);
    };

    auto prepare =
        Run(QStringLiteral(QEL_SIMULATOR_EXE), {QStringLiteral("--prepare-database"), serverIni});
    ASSERT_TRUE(prepare->waitForFinished(kSessionPatienceMs));
    ASSERT_EQ(prepare->exitCode(), 0);
    server = Run(QStringLiteral(QEL_SERVER_EXE), {QStringLiteral("--headless"), serverIni});
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return find(lines(), QStringLiteral("SetSelectedField: Finished")) >= 0;
    })) << lines().join(u'\n').toStdString();
    const QStringList written = lines();
    const qsizetype check = find(written, QStringLiteral("SetSelectedField: Check PowerControls"));
    const qsizetype failure =
        find(written, QStringLiteral("Power switch \"Hub\" is not switched ON"));
    const qsizetype finished = find(written, QStringLiteral("SetSelectedField: Finished"));
    EXPECT_GE(check, 0);
    EXPECT_GT(failure, check) << written.join(u'\n').toStdString();
    EXPECT_GT(finished, failure);
    EXPECT_EQ(powerSwitch.commands(), QList<QByteArray>({"switch.html?cmd=1&p=1&s=1"}));
}

// Asks the web interface for its state until it says the server is activated.
testing::AssertionResult WaitUntilActivated(quint16 aWebPort) {
    QByteArray state;
    const QDeadlineTimer activation(kSessionPatienceMs);
    while (!state.contains(R"("Reason": "Activated")") && !activation.hasExpired()) {
        qel::ProcessMessagesFor(100);
        state = AskWebRaw(aWebPort, R"({"GetState":0}#)", kSessionPatienceMs);
    }
    if (state.contains(R"("Reason": "Activated")"))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << state.toStdString();
}

// The web request that starts a 1-minute recording of the one preparation there is; empty
// (and a failure) when there is not exactly one.
QByteArray StartRecordingRequest(quint16 aWebPort) {
    const QByteArray preparations =
        AskWebRaw(aWebPort, R"({"GetPreparations":0}#)", kSessionPatienceMs);
    const qel::JsonDocument listed = qel::ParseJson(preparations.chopped(1));
    if (!listed || !listed->member(u"GetPreparations") ||
        listed->member(u"GetPreparations")->items().size() != 1) {
        ADD_FAILURE() << preparations.toStdString();
        return {};
    }
    return QStringLiteral(R"({"SetStartRecording":{"PreparationID":"%1","Duration":"1"}}#)")
        .arg(listed->member(u"GetPreparations")->items().front().member(u"ID")->text())
        .toUtf8();
}

void SimulatedSessionTest::RecordWithStandInFFmpeg(const qel::test::FakeIsapiCamera& aCamera,
                                                   const QString& anEnd, qint64& aFFmpeg) {
    {
        qel::IniFile ini(serverIni);
        WriteRecordingCamera(ini, aCamera.address());
        ini.WriteString(QStringLiteral("Field 1"), QStringLiteral("Enabled cameras"),
                        QStringLiteral("0"));
        ini.UpdateFile();
    }
    const QString copy = ServerCopy();
    ASSERT_NO_FATAL_FAILURE(WriteStandIn(
        QStringLiteral("ffmpeg"),
        QStringLiteral("if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1 Copyright (c) "
                       "the stand-in'; exit 0; fi"),
        anEnd));
    ASSERT_EQ(StartSession(copy), QString());
    recordingWatcher = Connect();
    ASSERT_TRUE(WaitUntilActivated(webPort));
    EXPECT_TRUE(AskWebRaw(webPort, StartRecordingRequest(webPort), kSessionPatienceMs)
                    .contains("\"Started\""));
    aFFmpeg = WaitForStandIn(QStringLiteral("ffmpeg"));
    ASSERT_GT(aFFmpeg, 0);
}

// Clients that leave while their command runs, connections that never send and a flood of
// empty requests: the server serves a client that behaves throughout and ends cleanly.
TEST_F(SimulatedSessionTest, PeersThatMisbehaveNeitherCrashNorLockOutTheServer) {
    // Activated from the web interface, the measurement ends with each recording: a stop and a
    // start then wait for the measurement system.
    {
        qel::IniFile ini(serverIni);
        ini.WriteBool(QStringLiteral("General"),
                      QStringLiteral("Auto activate default preparation"), false);
        ini.UpdateFile();
    }
    ASSERT_EQ(StartSession(), QString());
    QFile log(TQelvaniServerMainForm::ServerLogFileName(QStringLiteral(QEL_SERVER_EXE)));
    const qint64 logStart = log.exists() ? log.size() : 0;

    auto watcher = Connect();
    const auto recordingStatesReach = [&](size_t aCount) {
        return qel::ProcessMessagesFor(
            kSessionPatienceMs, [&] { return watcher->videoRecordingStates().size() >= aCount; });
    };
    const auto deactivated = [&] {
        return qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
            return !watcher->measurementStates().empty() &&
                   watcher->measurementStates().back() == imsIdle;
        });
    };
    const QByteArray start = StartRecordingRequest(webPort);
    ASSERT_FALSE(start.isEmpty());
    const QByteArray stop = R"({"SetStopRecording":{}})";
    const auto sendAndLeave = [&](const QByteArray& aRequest) {
        qel::test::FakeTcpPeer raw;
        EXPECT_TRUE(raw.connectTo(webPort));
        raw.send(aRequest);
        raw.close();
    };

    // Started by a web client that waits for its answer, the recording is stopped and started
    // again by protocol clients that leave at once.
    EXPECT_TRUE(AskWebRaw(webPort, start, kSessionPatienceMs).contains("\"Started\""));
    ASSERT_TRUE(recordingStatesReach(1));
    for (const auto& encode : std::vector<std::function<void(QBuffer&)>>{
             [](QBuffer& aDatagram) { TqelProtocol::encodeStopRecording(aDatagram); },
             [](QBuffer& aDatagram) { TqelProtocol::encodeStartRecording(aDatagram, 1, false); }}) {
        auto leaving = Connect();
        Send(*leaving, encode);
        leaving->peer().close();
        ASSERT_TRUE(recordingStatesReach(watcher->videoRecordingStates().size() + 1));
    }
    // Web clients that leave at once: a raw stop, a raw start, and a stop over HTTP given up
    // right after it was sent.
    sendAndLeave(stop + '#');
    ASSERT_TRUE(recordingStatesReach(4));
    ASSERT_TRUE(deactivated());
    sendAndLeave(start);
    ASSERT_TRUE(recordingStatesReach(5));
    {
        qel::test::FakeTcpPeer http;
        ASSERT_TRUE(http.connectTo(webPort));
        http.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                  QByteArray::number(stop.size()) + "\r\n\r\n" + stop);
        qel::ProcessMessagesFor(5);
        http.abort();
    }
    ASSERT_TRUE(recordingStatesReach(6));
    ASSERT_TRUE(deactivated());
    EXPECT_EQ(watcher->videoRecordingStates(),
              std::vector<bool>({true, false, true, false, true, false}));

    // More silent connections than the web interface takes: they are closed after its time-out,
    // and then a client that asks is answered.
    std::vector<std::unique_ptr<qel::test::FakeTcpPeer>> silent;
    for (int i = 0; i < 70; ++i) {
        silent.push_back(std::make_unique<qel::test::FakeTcpPeer>());
        ASSERT_TRUE(silent.back()->connectTo(webPort));
    }
    QByteArray answer;
    const QDeadlineTimer deadline(kSessionPatienceMs);
    while (!answer.contains("\"Ping\"") && !deadline.hasExpired())
        answer = AskWebRaw(webPort, R"({"Ping":0}#)", 1000);
    EXPECT_TRUE(answer.contains("\"Ping\"")) << answer.toStdString();
    for (const auto& peer : silent)
        EXPECT_TRUE(peer->waitForDisconnect(kSessionPatienceMs));

    // A flood of "#": every one is answered, the log takes a line and a count.
    {
        qel::test::FakeTcpPeer flood;
        ASSERT_TRUE(flood.connectTo(webPort));
        flood.send(QByteArray(100000, '#'));
        const QByteArray invalid = R"({ "Error":"Invalid JSON" }#)";
        EXPECT_TRUE(flood.waitForReceived(100000 * invalid.size(), kSessionPatienceMs));
    }
    // Still serving: a recording started over the web, live data to the client that stayed.
    EXPECT_TRUE(AskWebRaw(webPort, start, kSessionPatienceMs).contains("\"Started\""));
    watcher->clearReceived();
    watcher->sendLiveData(1);
    EXPECT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs,
                                        [&] { return watcher->samples().size() >= 25; }));

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QString written = QString::fromUtf8(log.readAll());
    EXPECT_LE(written.count(QStringLiteral("Invalid JSON")), 3);
    EXPECT_TRUE(written.contains(QStringLiteral("Invalid JSON - repeated 99999 more times")));
}

// A wait (a pause of the live data, an answer) that only a real stall makes, in every build on a
// busy machine: how long they are on a quiet one is measured by bench_misbehaving_peers. A wait
// counts without the time the server's main thread waited for a CPU meanwhile: on a busy machine
// that alone makes waits of seconds out of the server's longest turns.
constexpr qint64 kStallMs = 3000;

// Peers that read nothing of their answers, a client that stops half-way through a large
// message, a datagram of odd length, a UDP flood, idle connections beyond the client port's cap,
// web clients that send a long request and leave at once, a slow but steady reader of a large
// answer, clients that read a trickle of large answers and web clients with large payloads cost
// only their own work: a client that behaves gets its live data throughout, whole and as the
// simulator sends it, a new client is served beside them, what they asked for is answered, the
// memory they pinned is given back once they are gone, and the server ends cleanly.
TEST_F(SimulatedSessionTest, PeersThatReadNothingStallOrFloodCostOnlyThemselves) {
    using qel::test::PeerPhase;
    namespace phase = qel::test::phase;
    // Under AddressSanitizer freed memory waits in a quarantine and stays resident: without it
    // the server's resident size shows what the server holds.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + QStringLiteral(":quarantine_size_mb=0:"
                                                  "allocator_release_to_os_interval_ms=100"));
    ASSERT_EQ(StartSession(), QString());
    const qel::test::PeerPhasesReport report = qel::test::RunPeerPhases(*this);
    ASSERT_EQ(report.Failure, QString());
    const auto each = [&](const PeerPhase& aPhase) {
        return QStringLiteral("%1: gap %2 ms, %3 ms of it the server's, %4 KiB")
            .arg(aPhase.Name)
            .arg(aPhase.LongestGapMs)
            .arg(aPhase.LongestHeldMs)
            .arg(aPhase.PeakKiB)
            .toStdString();
    };

    // The live data never stopped and stayed what was sent: the simulator's, the flood's records
    // and the one whole record of the odd datagram; no record was read off by its odd byte.
    int64_t oddRecords = 0;
    const auto expectSent = [&](const std::map<uint16_t, int64_t>& aSamples,
                                const std::string& aWhere) {
        for (const auto& [antenna, count] : aSamples) {
            if (antenna == qel::test::kOddDatagramAntenna)
                oddRecords += count;
            else if (antenna != qel::test::kFloodAntenna)
                EXPECT_TRUE(report.SimulatorAntennas.count(antenna)) << aWhere << ": " << antenna;
        }
    };
    EXPECT_TRUE(report.WatcherStayed);
    for (const PeerPhase& phase : report.Phases) {
        EXPECT_LE(phase.LongestHeldMs, kStallMs) << each(phase);
        expectSent(phase.Samples, each(phase));
    }
    const PeerPhase* gone = report.Phase(phase::kPeersGone);
    ASSERT_NE(gone, nullptr);
    for (const uint16_t antenna : report.SimulatorAntennas)
        EXPECT_GT(gone->Samples.count(antenna), 0u) << antenna;
    EXPECT_TRUE(report.PeersSent);

    // Idle connections beyond the cap keep a new client out for a short while at the most.
    EXPECT_EQ(report.IdleConnected, 40);
    EXPECT_TRUE(report.GreetedBesideIdle)
        << "no client greeted within " << kSessionPatienceMs << " ms beside idle connections";
    expectSent(report.NewcomerSamples, "the client beside idle connections");
    int64_t newcomerSamples = 0;
    for (const auto& [antenna, count] : report.NewcomerSamples)
        newcomerSamples += count;
    EXPECT_GE(newcomerSamples, 25);
    EXPECT_TRUE(report.GreetedAfterIdle);

    // Long requests or large payloads of clients that left, or large payloads of one that reads
    // its answers, do not keep a client that stays waiting: every Ping is answered, and once
    // they are all in, without a stall.
    EXPECT_EQ(report.Leavers, 300);
    EXPECT_EQ(report.PayloadLeavers, qel::test::kPayloadLeavers);
    EXPECT_EQ(report.LargePingsAnswered, 6);
    for (const qel::test::PingsBeside& pings :
         {report.BesideLeavers, report.BesidePayloadLeavers, report.BesideLargePings}) {
        EXPECT_GE(pings.AskedAfter, 2);
        EXPECT_GE(pings.SlowestMs, 0) << "a Ping got no answer";
        EXPECT_LE(pings.SlowestAfterHeldMs, kStallMs)
            << pings.AskedAfter << " Pings asked, the slowest in " << pings.SlowestAfterMs << " ms";
    }

    // The slow reader gets every answer and a normal close.
    EXPECT_EQ(report.ReaderEnd, qel::test::SteadyReader::End::Closed)
        << report.ReaderBytes << " bytes received";
    EXPECT_EQ(report.ReaderAnswers, report.ReaderCommands);
    EXPECT_TRUE(report.ReaderWhole);
    // Clients that read a trickle of large answers are cut, and what waited for them freed.
    EXPECT_EQ(report.TrickleCut, report.TrickleReaders)
        << report.TrickleBytes << " bytes received in " << report.TrickleCutAfterMs << " ms";

    EXPECT_LE(report.AfterKiB, report.BeforeKiB + qel::test::kMemoryMarginKiB)
        << report.BeforeKiB << " KiB before, " << report.WithPeersKiB << " KiB with the peers";
    EXPECT_TRUE(report.StillAnswers);
    // The odd datagram's record reached each of the two clients once at the most.
    EXPECT_LE(oddRecords, 2);
    if (HasFailure())
        std::printf("%s\n", qPrintable(report.Describe()));

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
}

// Headless, what the window would show of the measurement system goes to a file beside the
// server log: here the messages of an LPM driver that finds no LPM server.
TEST_F(SimulatedSessionTest, AHeadlessServerWritesItsMeasurementSystemLogBesideTheServerLog) {
    QFile log(TQelvaniServerMainForm::LogFileBeside(QStringLiteral(QEL_SERVER_EXE),
                                                    QStringLiteral("MeasurementSystem")));
    const qint64 logStart = log.exists() ? log.size() : 0;
    const auto written = [&] {
        QString text;
        if (log.open(QIODevice::ReadOnly)) {
            log.seek(logStart);
            text = QString::fromUtf8(log.readAll());
            log.close();
        }
        return text;
    };
    auto prepare =
        Run(QStringLiteral(QEL_SIMULATOR_EXE), {QStringLiteral("--prepare-database"), serverIni});
    ASSERT_TRUE(prepare->waitForFinished(kSessionPatienceMs));
    ASSERT_EQ(prepare->exitCode(), 0);
    // File times have whole seconds on some file systems.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    server = Run(QStringLiteral(QEL_SERVER_EXE), {QStringLiteral("--headless"), serverIni});
    EXPECT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs, [&] {
        return written().contains(QStringLiteral("State: "));
    })) << written().toStdString();

    // The socket layer's log, in hourly files: the server's end is its last line.
    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    const QDir programFolder = QFileInfo(QStringLiteral(QEL_SERVER_EXE)).absoluteDir();
    QStringList socketLogs;
    for (const QFileInfo& file :
         programFolder.entryInfoList({QStringLiteral("qelServer_Socket_*.log")}, QDir::Files)) {
        if (file.lastModified() >= started)
            socketLogs << file.filePath();
    }
    ASSERT_FALSE(socketLogs.isEmpty());
    QFile socketLog(socketLogs.back());
    ASSERT_TRUE(socketLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(socketLog.readAll().trimmed().endsWith("Signal 15 received: closing"));
}

// A process as /proc shows it; its start time tells it from a later one with the same id.
struct ProcessSeen {
    QByteArray Name;
    QByteArray Start;
};

// "pid (name) S ppid ...": the fields after the name, from the state on, and the name (which may
// itself hold ") ").
bool ReadProcStat(qint64 anId, QByteArray& aName, QList<QByteArray>& aFields) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(anId));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf(" (");
    const qsizetype close = stat.lastIndexOf(") ");
    if (open < 0 || close < open)
        return false;
    aName = stat.mid(open + 2, close - open - 2);
    aFields = stat.mid(close + 2).split(' ');
    return aFields.size() > 19;
}

// Every process below aRoot (children, their children...), added to aSeen by id.
void AddDescendants(qint64 aRoot, std::map<qint64, ProcessSeen>& aSeen) {
    std::multimap<qint64, std::pair<qint64, ProcessSeen>> byParent;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = entry.toLongLong(&number);
        QByteArray name;
        QList<QByteArray> fields;
        if (number && ReadProcStat(id, name, fields))
            byParent.emplace(fields[1].toLongLong(), std::pair{id, ProcessSeen{name, fields[19]}});
    }
    std::vector<qint64> parents{aRoot};
    while (!parents.empty()) {
        const qint64 parent = parents.back();
        parents.pop_back();
        const auto [from, to] = byParent.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            aSeen.insert_or_assign(it->second.first, it->second.second);
            parents.push_back(it->second.first);
        }
    }
}

// Still running: the same process (not a later one with its id) and not a zombie.
bool StillRunning(qint64 anId, const ProcessSeen& aProcess) {
    QByteArray name;
    QList<QByteArray> fields;
    return ReadProcStat(anId, name, fields) && fields[19] == aProcess.Start && fields[0] != "Z";
}

// A partner, a camera and a ZXY system that trickle, stall or close mid-answer while the server
// records: its main thread answers a client within a second throughout the recording and its
// stop, and no program it started outlives it (ffmpeg among them, hanging on the camera).
TEST_F(SimulatedSessionTest, SlowAndSilentPeersNeitherHoldTheMainThreadNorOutliveTheServer) {
    constexpr int kAnswerLimitMs = 1000;
    // The partner: the Qualogy feed's posts trickle, are cut mid-answer and go unanswered in
    // turn; the Nokia feed's are never answered.
    std::atomic<int> qualogyPosts{0};
    qel::test::FakeHttpServer partner;
    partner.setHandler([&](const qel::test::RecordedHttpRequest& aRequest) {
        qel::test::FakeHttpResponse response;
        if (aRequest.path().startsWith("/data/ingress")) {
            response.neverAnswer = true;
            return response;
        }
        switch (qualogyPosts++ % 3) {
            case 0:
                response.body = "{\"ok\":true}";
                response.trickleMs = 60;
                break;
            case 1:
                response.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"o";
                break;
            default:
                response.neverAnswer = true;
                break;
        }
        return response;
    });
    // The camera says nothing at first: ffmpeg's stream request (to the same address) hangs.
    qel::test::FakeIsapiCamera camera("admin", "");
    camera.setFault(qel::test::FakeIsapiCamera::Fault::Silent);
    qel::test::FakeZxyServer zxy;
    {
        qel::IniFile ini(serverIni);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Fieldcount"), 2);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("Qualogy Server"),
                        partner.url(QStringLiteral("/qualogy")));
        ini.WriteString(QStringLiteral("Nokia"), QStringLiteral("Host"),
                        QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("Nokia"), QStringLiteral("Port"), partner.port());
        WriteRecordingCamera(ini, camera.address());
        // Field 1 records with its camera and feeds; the ZXY pitch roams beside it, which wants
        // both placed on the globe.
        const QString base = QStringLiteral("Field 1");
        ini.WriteBool(base, QStringLiteral("QualogyEnabled"), true);
        ini.WriteBool(base, QStringLiteral("NokiaEnabled"), true);
        ini.WriteString(base, QStringLiteral("Enabled cameras"), QStringLiteral("0"));
        const QString roaming = QStringLiteral("Field 2");
        ini.WriteString(roaming, QStringLiteral("FieldName"), QStringLiteral("Side"));
        ini.WriteInteger(roaming, QStringLiteral("FieldID"), 2);
        ini.WriteInteger(roaming, QStringLiteral("SystemType"), mstZXY);
        ini.WriteString(roaming, QStringLiteral("ZXY Server IP Address"),
                        QStringLiteral("127.0.0.1"));
        ini.WriteInteger(roaming, QStringLiteral("ZXY ControlPort"), zxy.daemonPort());
        ini.WriteInteger(roaming, QStringLiteral("ZXY DataPort"), zxy.dataPort());
        ini.WriteString(roaming, QStringLiteral("ZXY Username"), QStringLiteral("user"));
        ini.WriteString(roaming, QStringLiteral("ZXY Password"),
                        qel::ScramblePasswordForFile(roaming, QStringLiteral("ZXY Password"),
                                                     QStringLiteral("secret")));
        for (const auto& [field, latitude] :
             {std::pair{base, "53.456"}, std::pair{roaming, "53.458"}}) {
            for (const char* point : {"GPS Zero Point", "GPS Point Neg X", "GPS Point Pos X"})
                ini.WriteString(field, QLatin1String(point) + QStringLiteral(" Lat"),
                                QLatin1String(latitude));
            ini.WriteString(field, QStringLiteral("GPS Zero Point Lon"), QStringLiteral("10.123"));
            ini.WriteString(field, QStringLiteral("GPS Point Neg X Lon"), QStringLiteral("10.122"));
            ini.WriteString(field, QStringLiteral("GPS Point Pos X Lon"), QStringLiteral("10.124"));
        }
        ini.UpdateFile();
    }
    auto prepare =
        Run(QStringLiteral(QEL_SIMULATOR_EXE), {QStringLiteral("--prepare-database"), serverIni});
    ASSERT_TRUE(prepare->waitForFinished(kSessionPatienceMs));
    ASSERT_EQ(prepare->exitCode(), 0);
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("roaming"));
        database.setDatabaseName(folder.file(QStringLiteral("cfg/qelServer.db")));
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        EXPECT_TRUE(
            query.exec(QStringLiteral("update PREPARE_RECORDING set PRC_ROAMING_PITCH_IDS = '2'")));
        EXPECT_EQ(query.numRowsAffected(), 1);
        query = QSqlQuery();
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("roaming"));
    simulator = Run(QStringLiteral(QEL_SIMULATOR_EXE), {serverIni});
    server = Run(QStringLiteral(QEL_SERVER_EXE), {QStringLiteral("--headless"), serverIni});
    const qint64 serverId = server->processId();

    // Activated once both pitches run.
    auto watcher = Connect();
    ASSERT_TRUE(zxy.waitForCommand("all on", 1, kSessionPatienceMs));
    ASSERT_TRUE(WaitUntilActivated(webPort));
    const QByteArray start = StartRecordingRequest(webPort);
    ASSERT_FALSE(start.isEmpty());

    // Every ask is timed; the processes below the server are listed as it goes.
    std::map<qint64, ProcessSeen> children;
    qint64 slowestMs = 0;
    const auto ask = [&](const QByteArray& aRequest, const char* aWhen) {
        AddDescendants(serverId, children);
        QElapsedTimer answered;
        answered.start();
        const QByteArray answer = AskWebRaw(webPort, aRequest, kSessionPatienceMs);
        const qint64 ms = answered.elapsed();
        slowestMs = std::max(slowestMs, ms);
        EXPECT_LT(ms, kAnswerLimitMs) << aWhen << ": " << aRequest.toStdString();
        EXPECT_TRUE(answer.endsWith('#')) << aWhen << ": " << answer.toStdString();
        return answer;
    };
    // A ping about every 200 ms for that long, or until aDone says so; aDone's last word.
    const auto pingUntil = [&](const char* aWhen, int aMs, const std::function<bool()>& aDone) {
        QElapsedTimer running;
        running.start();
        bool done = false;
        while (!done && running.elapsed() < aMs) {
            QElapsedTimer round;
            round.start();
            ask(R"({"Ping":0}#)", aWhen);
            done = aDone();
            qel::ProcessMessagesFor(static_cast<int>(std::max<qint64>(0, 200 - round.elapsed())));
        }
        return done;
    };
    const auto runningFFmpeg = [&] {
        AddDescendants(serverId, children);
        std::vector<qint64> running;
        for (const auto& [id, process] : children) {
            if (process.Name == "ffmpeg" && StillRunning(id, process))
                running.push_back(id);
        }
        return running;
    };
    const auto cameraRequests = [&](const QByteArray& aLineHolds) {
        const QList<qel::test::RecordedHttpRequest> requests = camera.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& aRequest) {
            return aRequest.requestLine.contains(aLineHolds);
        });
    };
    const auto streamRequests = [&] { return cameraRequests("RTSP/"); };

    EXPECT_TRUE(ask(start, "start").contains("\"Started\""));
    ASSERT_TRUE(qel::ProcessMessagesFor(kSessionPatienceMs,
                                        [&] { return !watcher->videoRecordingStates().empty(); }));
    // Once ffmpeg waits on the camera, the camera's position answers come late; the ZXY daemon
    // link is cut in the middle of a reply and the system falls silent. The recording stops
    // once every peer showed its fault and both feeds have a post in flight.
    bool cameraLate = false;
    bool zxyCut = false;
    QElapsedTimer recording;
    recording.start();
    const auto nokiaPosts = [&] {
        const QList<qel::test::RecordedHttpRequest> requests = partner.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& aRequest) {
            return aRequest.path().startsWith("/data/ingress");
        });
    };
    const auto faultsShown = [&] {
        if (!cameraLate && streamRequests() > 0) {
            camera.setFault(qel::test::FakeIsapiCamera::Fault::Late, 400);
            cameraLate = true;
        }
        if (!zxyCut && recording.elapsed() > 1000) {
            zxy.setSilent(true);
            zxy.daemon().send(qel::test::FakeZxyServer::Reply(2, "tag data;1;7 00:11:22").left(20));
            zxy.dropDaemon();
            zxyCut = true;
        }
        return cameraLate && zxyCut && zxy.countOf("user secret") >= 2 &&
               qualogyPosts.load() >= 3 && nokiaPosts() >= 1;
    };
    EXPECT_TRUE(pingUntil("recording", kSessionPatienceMs, faultsShown))
        << "camera asked for its stream: " << cameraLate
        << ", ZXY logins: " << zxy.countOf("user secret")
        << ", Qualogy posts: " << qualogyPosts.load() << ", Nokia posts: " << nokiaPosts();
    EXPECT_GT(cameraRequests("/PTZCtrl/channels/1/status"), 0) << "the camera was never polled";
    const std::vector<qint64> hanging = runningFFmpeg();
    ASSERT_EQ(hanging.size(), 1u) << "no ffmpeg waits on the camera";

    // The stop cuts the posts in flight; the ffmpeg deaf to "q" is ended a while later.
    ask(R"({"SetStopRecording":{}}#)", "stop");
    EXPECT_TRUE(pingUntil("after the stop", 20000, [&] {
        return !StillRunning(hanging.front(), children[hanging.front()]);
    })) << "the stopped recording's ffmpeg still runs";
    EXPECT_EQ(watcher->videoRecordingStates(), std::vector<bool>({true, false}));

    // The server ends while a second recording's ffmpeg waits on the camera.
    camera.setFault(qel::test::FakeIsapiCamera::Fault::Silent);
    EXPECT_TRUE(ask(start, "second start").contains("\"Started\""));
    EXPECT_TRUE(pingUntil("second recording", kSessionPatienceMs, [&] {
        return streamRequests() >= 2 && !runningFFmpeg().empty();
    })) << "no second ffmpeg waits on the camera";
    RecordProperty("SlowestAnswerMs", static_cast<int>(slowestMs));
    AddDescendants(serverId, children);
    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    EXPECT_EQ(server->exitCode(), 0);
    for (const auto& [id, process] : children)
        EXPECT_FALSE(StillRunning(id, process)) << process.Name.toStdString() << " " << id;
}

// Whether the process runs (exists and is no zombie).
bool ProcessRuns(qint64 anId) {
    QByteArray name;
    QList<QByteArray> fields;
    return ReadProcStat(anId, name, fields) && fields[0] != "Z";
}

// The LPM log copy runs on a thread that the program's end waits for; a pscp that never ends
// must not hold that end, and no copy starts once the close has begun.
TEST_F(SimulatedSessionTest, ASignalEndsTheServerWhileItsLogCopyNeverEnds) {
    {
        qel::IniFile ini(serverIni);
        ini.WriteBool(QStringLiteral("Control"), QStringLiteral("LPM Store Data.log"), true);
        ini.UpdateFile();
    }
    const QString copy = ServerCopy();
    ASSERT_NO_FATAL_FAILURE(WriteStandIn(QStringLiteral("pscp")));
    ASSERT_NO_FATAL_FAILURE(WriteStandIn(QStringLiteral("plink")));
    // The LPM server's answer to the data-log stop, at the start, copies data.log.
    ASSERT_EQ(StartSession(copy), QString());
    const qint64 pscp = WaitForStandIn(QStringLiteral("pscp"));
    ASSERT_GT(pscp, 0);
    const auto cleanUp = qScopeGuard([pscp] { ::kill(static_cast<pid_t>(pscp), SIGKILL); });
    EXPECT_TRUE(ProcessRuns(pscp));

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs)) << "the server hangs at its end";
    EXPECT_EQ(server->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server->exitCode(), 0);
    EXPECT_TRUE(qel::ProcessMessagesFor(5000, [pscp] { return !ProcessRuns(pscp); }));
    EXPECT_FALSE(QFile::exists(StartedFile(QStringLiteral("plink"))));
}

// The close asks the recording's ffmpeg to quit and gives it a moment to finish its file before
// anything gets SIGTERM; ffmpeg's status after that SIGTERM (255) is no failure.
TEST_F(SimulatedSessionTest, AClosedServersRecordingEndsWithoutAnFFmpegError) {
    qel::test::FakeIsapiCamera camera("admin", "");
    qint64 ffmpeg = 0;
    // Stalled after "q", it gives 255 on the close's SIGTERM.
    ASSERT_NO_FATAL_FAILURE(RecordWithStandInFFmpeg(
        camera, QStringLiteral("trap 'exit 255' TERM\nread line\nwhile :; do sleep 0.05; done"),
        ffmpeg));
    const auto cleanUp = qScopeGuard([ffmpeg] { ::kill(static_cast<pid_t>(ffmpeg), SIGKILL); });

    server->terminate();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    EXPECT_EQ(server->exitCode(), 0);
    EXPECT_TRUE(qel::ProcessMessagesFor(5000, [ffmpeg] { return !ProcessRuns(ffmpeg); }));
    QString cameraLog;
    const QDir program(folder.file(QStringLiteral("program")));
    for (const QString& name : program.entryList({QStringLiteral("* CAM1.log")}, QDir::Files)) {
        QFile log(program.filePath(name));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        cameraLog += QString::fromUtf8(log.readAll());
    }
    EXPECT_TRUE(cameraLog.contains(QStringLiteral("Recording: Stop FFMpeg by sending \"q\"")))
        << cameraLog.toStdString();
    EXPECT_FALSE(cameraLog.contains(QStringLiteral("Recording: Error"))) << cameraLog.toStdString();
    EXPECT_TRUE(cameraLog.contains(
        QStringLiteral("Recording: ffmpeg ended on request (exited with status 255)")))
        << cameraLog.toStdString();
}

// Killed outright, the server cannot end its children: they are tied to it and end with it.
TEST_F(SimulatedSessionTest, AKilledServerLeavesNoRecordingFFmpeg) {
    qel::test::FakeIsapiCamera camera("admin", "");
    qint64 ffmpeg = 0;
    ASSERT_NO_FATAL_FAILURE(
        RecordWithStandInFFmpeg(camera, QStringLiteral("exec sleep 600"), ffmpeg));
    const auto cleanUp = qScopeGuard([ffmpeg] { ::kill(static_cast<pid_t>(ffmpeg), SIGKILL); });

    server->kill();
    ASSERT_TRUE(server->waitForFinished(kSessionPatienceMs));
    EXPECT_TRUE(qel::ProcessMessagesFor(3000, [ffmpeg] { return !ProcessRuns(ffmpeg); }))
        << "ffmpeg outlives the killed server";
}

}  // namespace
