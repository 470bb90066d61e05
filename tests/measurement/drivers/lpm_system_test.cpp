#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QThreadPool>
#include <QUdpSocket>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "fakes/fake_lpm_server.h"
#include "fakes/fake_power_switch.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/measurement_control_interface.h"
#include "measurement/drivers/lpm_system.h"
#include "measurement/drivers/prepared_transponder_ini.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeLpmServer;
using Msg = FakeLpmServer::Message;

using qel::test::kPatienceMs;

using namespace qel::test::lpm;
// Codes as the LPM server's table has them.
constexpr int32_t kRspConnect = 200002;
// The kRsp names are replies the fake pushes to the driver through send or script, and the kErr
// names are failure replies. kDisconnect is the code the driver sends last when it closes the
// link, as the stop and destructor tests check.
constexpr int32_t kRspInitialize = 200004;
constexpr int32_t kRspStop = 200005;
constexpr int32_t kRspTpDeactivate = 200102;
constexpr int32_t kRspTpPause = 200107;
constexpr int32_t kRspSendFile = 200202;
constexpr int32_t kRspMasterSet = 200305;
constexpr int32_t kErrSendFile = 300015;
constexpr int32_t kErrOpenCSystem = 300103;
constexpr int32_t kDisconnect = 100003;

// Contents of the files the fixture writes. Their byte lengths become the size field of each
// upload header: "[Parameter]" is 11 bytes, CRLF 2, "A=1" 3 and CRLF 2, which gives 18.
const QByteArray kParameterIni = "[Parameter]\r\nA=1\r\n";
const QByteArray kSystemIni = "[Section:BaseStations]\r\n1 1 0 0 0\r\n";
const QByteArray kSystemWlanIni = "[Section:LANBaseStations]\r\n1 10.0.0.1 x 0 0 0\r\n";
const QByteArray kTransponderIni = "[Transponder]\r\n5=1\r\n";

// A 12-byte control message written out by hand: code, then the two parameters, little-endian.
QByteArray Wire(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

// The owner the driver reports to. It keeps every log line, status text and error id in arrival
// order for the tests to search, and hands out the antenna list the driver asks for, which is null
// unless a test sets Antennas.
class Owner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override { Logs << aText; }
    void status(TqelMeasurementSystem*, int32_t, const QString& aText) override {
        Statuses << aText;
    }
    // Only the message id is kept and the text is dropped, so the error checks count ids, for
    // example four reports for an upload that fails four times.
    void error(TqelMeasurementSystem*, int32_t aMessageID, const QString&) override {
        Errors.push_back(aMessageID);
    }
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence aState) override {
        // A repeated report of the same state adds nothing, so States lists only transitions. The
        // first test compares it with the exact path from startNone to startRunning.
        if (States.empty() || States.back() != aState) {
            States.push_back(aState);
        }
    }
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec&) override {}
    void event(TqelMeasurementSystem*, uint8_t, int32_t) override {}
    TqelAntennaList* getAntennaList() override { return Antennas; }

    QStringList Logs;
    QStringList Statuses;
    std::vector<int32_t> Errors;
    std::vector<TqelStartupSequence> States;
    TqelAntennaList* Antennas = nullptr;
};

// Each test gets fresh temp folders, a fresh fake on its own free control port and a new driver,
// so nothing carries over from one test to the next.
class LpmSystemTest : public ::testing::Test {
protected:
    LpmSystemTest() {
        WriteFile("parameter.ini", kParameterIni);
        WriteFile("system.ini", kSystemIni);
        WriteFile("system_wlan.ini", kSystemWlanIni);
        WriteFile("transponder.ini", kTransponderIni);
        // The driver saves Prepared_Transponder.ini in the executable folder, so the folder is
        // pointed at a temp folder here. The destructor clears it again.
        qel::SetExecutableFolderForTests(exeFolder.path());
        // The settings took the program's folder for the recordings when they were made.
        config.setLPMSavePath(exeFolder.path());
        config.setEnableRemoteControl(true);
        field.setFieldName(QStringLiteral("Pitch"));
        field.setSystemType(mstLPM);
        // The driver reads the files it uploads from this folder, which is why WriteFile puts them
        // in settings and removing one there changes what is uploaded.
        field.setAbatecSettingsDirectory(settings.path());
        // All addresses are loopback, so the handshakes, the control link and the data receiver
        // stay on this machine. The server address is where handshakes go: when it is empty, none
        // are sent.
        field.setIPAbatecServer(QStringLiteral("127.0.0.1"));
        field.setIPControlePC(QStringLiteral("127.0.0.1"));
        field.setIPDataReceiver(QStringLiteral("127.0.0.1"));
        // The same free port goes to the driver, which listens on it, and to the fake, which
        // connects to it. The control link therefore runs from the fake server to the driver.
        controlPort = qel::test::FreeLocalPort();
        field.setLPMPort(controlPort);
        // Any free data port: the default one may be taken by another run.
        field.setUDPListenPort(0);
        fake.setControlPort(controlPort);
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        // listenHandshakes opens the fake's handshake listener, and its port number is passed to
        // the driver as text.
        driver->setStartupTCPPort(QString::number(fake.listenHandshakes()));
        // Delays of 10 keep the sequence short, so each wait below ends well inside kPatienceMs.
        driver->setHandshakeDelay(10);
        driver->setMessagePause(10);
    }
    ~LpmSystemTest() override {
        // The driver is freed before the executable folder is cleared, so nothing it writes while
        // shutting down can land in an unset folder. The fake and the folders are declared earlier
        // and outlive it.
        driver.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // ASSERT_TRUE inside a void helper records a failure and returns only from this helper. A
    // failed open therefore does not end the fixture's constructor; it shows up later as a wrong
    // upload.
    void WriteFile(const char* aName, const QByteArray& aBytes) {
        QFile file(settings.file(QString::fromLatin1(aName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aBytes);
    }

    // SetField must come before Initialize, because the field carries the addresses, ports and
    // settings folder the sequence uses. Tests change field or config before calling Start.
    void Start() {
        driver->SetField(&field);
        driver->Initialize();
    }

    // Pumps the event loop until the driver's internal state equals aState, or until aMs has
    // passed. It returns false on timeout, so ASSERT_TRUE stops the test instead of checking a
    // driver that never got there.
    bool WaitForState(TqelStartupSequence aState, int aMs = kPatienceMs) {
        return qel::ProcessMessagesFor(
            aMs, [&] { return driver->GetStartUpSequenceInternal() == aState; });
    }

    bool WaitFor(const std::function<bool()>& aDone, int aMs = kPatienceMs) {
        return qel::ProcessMessagesFor(aMs, aDone);
    }

    // File ids of the uploads in the order the fake received them, for example {1, 2, 3} for the
    // parameter, system and transponder ini on a wired pitch.
    std::vector<int32_t> UploadIDs() const {
        std::vector<int32_t> ids;
        for (const auto& upload : fake.uploads()) {
            ids.push_back(upload.FileID);
        }
        return ids;
    }

    // Counts how many messages with this code the driver has sent so far, scanning the fake's
    // whole list of received codes on each call.
    int Count(int32_t aCode) const {
        int n = 0;
        for (int32_t code : fake.receivedCodes()) {
            n += code == aCode ? 1 : 0;
        }
        return n;
    }

    // Declaration order matters. The folders and settings exist before the driver is built and are
    // destroyed after it, because members are destroyed in reverse order.
    qel::test::TempFolder settings;
    qel::test::TempFolder exeFolder;
    TqelServerConfig config;
    TqelFieldSettings field;
    quint16 controlPort = 0;
    FakeLpmServer fake;
    Owner owner;
    std::unique_ptr<TqelLPMSystem> driver;
};

// The 12-byte upload header, built with the fake's own encoder so the test does not repeat the
// wire layout.
QByteArray SendFileHeader(int32_t aFileID, int32_t aSize) {
    return FakeLpmServer::Encode({kSendFile, aFileID, aSize});
}

// The fake is left unscripted here, and the sequence still runs from the handshakes to
// startRunning.
TEST_F(LpmSystemTest, SequenceReachesRunningWithHandshakesUploadsAndStatesInOrder) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // DATALOG_DISABLE is the last message and comes after startRunning is reached, so the test
    // waits for it before comparing the byte stream.
    ASSERT_TRUE(WaitFor([&] { return Count(kDatalogDisable) == 1; }));

    EXPECT_EQ(fake.handshakes(), (QList<QByteArray>{Wire("7f00000100"), Wire("7f00000101")}));
    const QByteArray expected = Wire(
                                    "a2860100"
                                    "00000000"
                                    "00000000") +  // CONNECT
                                Wire(
                                    "6a870100"
                                    "01000000"
                                    "12000000") +
                                kParameterIni +  // SEND_FILE 1, 18 bytes
                                Wire(
                                    "6a870100"
                                    "02000000"
                                    "23000000") +
                                kSystemIni +  // SEND_FILE 2, 35 bytes
                                Wire(
                                    "6a870100"
                                    "03000000"
                                    "14000000") +
                                kTransponderIni +  // SEND_FILE 3, 20 bytes
                                Wire(
                                    "a4860100"
                                    "00000000"
                                    "00000000") +  // INITIALIZE
                                Wire(
                                    "a6860100"
                                    "00000000"
                                    "00000000") +  // START
                                Wire(
                                    "6c870100"
                                    "00000000"
                                    "00000000");  // DATALOG_DISABLE
    // Comparing hex strings prints a mismatch readably. It also checks that each file's bytes
    // follow its header directly, with nothing in between.
    EXPECT_EQ(fake.rawReceived().toHex(), expected.toHex());

    // Callbacks may still be queued when the state is reached, so the loop runs a little longer
    // before the recorded states and logs are checked.
    qel::ProcessMessagesFor(20);
    const std::vector<TqelStartupSequence> states{startNone,
                                                  startSendControlPCIP,
                                                  startSendUPDReceiverIP,
                                                  startSendConnect,
                                                  startSendParameterIni,
                                                  startSendSystemINI,
                                                  startSendTransponderIni,
                                                  startSendInitialize,
                                                  startSendStart,
                                                  startRunning};
    EXPECT_EQ(owner.States, states);
    // A log line carries the field name, the code and both parameters, the table's name for the
    // code and its text.
    EXPECT_TRUE(owner.Logs.contains(
        QStringLiteral("Pitch- 100002:0:0 | MSG_TCP_CONNECT | Establish connection")))
        << owner.Logs.join(u'\n').toStdString();
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Pitch- 127.0.0.1:1 | IP data receiver")));
}

TEST_F(LpmSystemTest, WirelessPitchUploadsSystemWlanIniAsFileFour) {
    field.setSystemType(mstLPMWireless);
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // On a wireless pitch, system_wlan.ini takes the system file's place under id 4, between the
    // parameter ini (1) and the transponder ini (3).
    EXPECT_EQ(UploadIDs(), (std::vector<int32_t>{1, 4, 3}));
    EXPECT_EQ(fake.uploads()[1].Bytes, kSystemWlanIni);
}

TEST_F(LpmSystemTest, MessagesSplitAndJoinedAreFramedWhole) {
    // A script with an empty reply list makes the fake stay silent for that request, so the test
    // sends the replies itself.
    fake.script(kConnect, {});
    fake.script(kSendFile, {});
    fake.script(kSendFile, {});
    fake.script(kSendFile, {});
    Start();
    ASSERT_TRUE(WaitForState(startSendConnect));
    ASSERT_TRUE(WaitFor([&] { return Count(kConnect) == 1; }));
    // {5, 7} splits the 12-byte CONNECT reply into pieces of 5 and 7 bytes. The driver must hold
    // the partial first piece until the rest arrives.
    fake.send({{kRspConnect, 0, 0}}, {5, 7});
    ASSERT_TRUE(WaitFor([&] { return fake.uploads().size() == 1; }));
    // The three acknowledgements in one segment drive the next two uploads and INITIALIZE.
    fake.send({{kRspSendFile, 1, 0}, {kRspSendFile, 2, 0}, {kRspSendFile, 3, 0}});
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_EQ(UploadIDs(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(LpmSystemTest, FileIdZeroActsAsParameterIniAndMissingFileIsSentEmpty) {
    // With transponder.ini removed, the third upload still goes out, with size 0 and no body.
    QFile::remove(settings.file(QStringLiteral("transponder.ini")));
    // The first upload is acknowledged with file id 0, and the driver still goes on to file 2, so
    // id 0 is treated like the parameter ini.
    fake.script(kSendFile, {{kRspSendFile, 0, 0}});
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    ASSERT_TRUE(WaitFor([&] { return Count(kDatalogDisable) == 1; }));
    ASSERT_EQ(UploadIDs(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(fake.uploads()[2].Size, 0);
    EXPECT_TRUE(fake.uploads()[2].Bytes.isEmpty());
    // Nothing between the empty upload's header and INITIALIZE.
    EXPECT_TRUE(fake.rawReceived().endsWith(
        SendFileHeader(3, 0) + FakeLpmServer::Encode({kInitialize, 0, 0}) +
        FakeLpmServer::Encode({kStart, 0, 0}) + FakeLpmServer::Encode({kDatalogDisable, 0, 0})));
}

// Inputs for one case: the pitch type, whether the first upload is acknowledged, the error code
// every failing upload gets, and the exact upload ids expected.
struct RetryCase {
    const char* name;
    bool wireless;
    // parameter.ini is acknowledged, so the failing upload is the system ini.
    bool parameterAcknowledged;
    int32_t error;
    // For example {1, 4, 4, 4, 4}: the parameter ini is acknowledged, then system_wlan.ini is sent
    // once and re-sent three times.
    std::vector<int32_t> uploads;
};

class LpmRetryTest : public LpmSystemTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(LpmRetryTest, ReuploadsWhatTheFirstUploadSentThreeTimesThenOnlyReports) {
    const RetryCase& c = GetParam();
    field.setSystemType(c.wireless ? mstLPMWireless : mstLPM);
    if (c.parameterAcknowledged) {
        fake.script(kSendFile, {{kRspSendFile, 1, 0}});
    }
    // scriptAlways answers every later SEND_FILE with the error. When parameterAcknowledged is
    // set, the one-shot script above takes the first upload before this rule applies.
    fake.scriptAlways(kSendFile, {{c.error, 0, 0}});
    Start();
    // After the expected count is reached, the loop runs 300 ms more to catch any fifth attempt,
    // which would make the id list too long.
    ASSERT_TRUE(WaitFor([&] { return fake.uploads().size() >= c.uploads.size(); }));
    qel::ProcessMessagesFor(300);
    EXPECT_EQ(UploadIDs(), c.uploads);
    qel::ProcessMessagesFor(20);
    // Four reports for four failed attempts: the last failure is reported but starts no further
    // upload.
    EXPECT_EQ(std::count(owner.Errors.begin(), owner.Errors.end(), c.error), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LpmRetryTest,
    ::testing::Values(RetryCase{"parameter", false, false, kErrSendFile, {1, 1, 1, 1}},
                      RetryCase{"wlan", true, true, kErrSendFile, {1, 4, 4, 4, 4}},
                      RetryCase{"opensystem", false, true, kErrOpenCSystem, {1, 2, 2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LpmSystemTest, PreparedTransponderLinesAreSavedAndUploadedAsAscii) {
    // The u00fc character has no ASCII form, so the upload and the saved file both carry '?' in
    // its place, and the CRLF line ends stay.
    driver->SetTransponderIni(QStringLiteral("[TP]\r\nName=J\u00fcrgen\r\n"));
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    const QByteArray expected = "[TP]\r\nName=J?rgen\r\n";
    EXPECT_EQ(fake.uploads()[2].Bytes, expected);
    QFile saved(exeFolder.file(QStringLiteral("Prepared_Transponder.ini")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected);
}

TEST_F(LpmSystemTest, UnwritablePreparedFileIsLoggedAndTheUploadGoesOn) {
    // Points the executable folder at a folder that does not exist, so saving fails. The driver
    // logs this once and still uploads the text, with CRLF added to the single line.
    qel::SetExecutableFolderForTests(exeFolder.file(QStringLiteral("missing/folder")));
    driver->SetTransponderIni(QStringLiteral("[TP]"));
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_EQ(fake.uploads()[2].Bytes, QByteArray("[TP]\r\n"));
    qel::ProcessMessagesFor(20);
    EXPECT_TRUE(owner.Logs.filter(QStringLiteral("Prepared_Transponder.ini not saved")).size() ==
                1);
}

TEST_F(LpmSystemTest, RoamingDriverLeavesThePreparedFileAlone) {
    // A roaming driver still reaches running but writes no Prepared_Transponder.ini.
    driver->setRoaming(true);
    driver->SetTransponderIni(QStringLiteral("[TP]"));
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_FALSE(QFile::exists(exeFolder.file(QStringLiteral("Prepared_Transponder.ini"))));
}

class LpmNoServerAddressTest : public LpmSystemTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(LpmNoServerAddressTest, SendsNoHandshakeButAcceptsTheControlConnection) {
    field.setIPAbatecServer(QString::fromLatin1(GetParam()));
    Start();
    ASSERT_TRUE(fake.connectControl(controlPort));
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_TRUE(fake.handshakes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LpmNoServerAddressTest, ::testing::Values("", "0.0.0.0"));

class LpmBadControlAddressTest : public LpmSystemTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(LpmBadControlAddressTest, SendsNothingAndTheWatchdogRestarts) {
    // Each address is malformed: it has too few parts, too many parts, or a part above 255. The
    // handshake connections the fake records carry no bytes, and the watchdog starts over, so at
    // least two arrive.
    field.setIPControlePC(QString::fromLatin1(GetParam()));
    driver->setWatchDogInterval(200);
    Start();
    ASSERT_TRUE(WaitFor([&] { return fake.handshakes().size() >= 2; }));
    for (const QByteArray& handshake : fake.handshakes()) {
        EXPECT_TRUE(handshake.isEmpty());
    }
    EXPECT_FALSE(owner.Logs.filter(QStringLiteral("Hand-shake not sent")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LpmBadControlAddressTest,
                         ::testing::Values("127.0.1", "127.0.0.1.1", "127.0.0.300"));

TEST_F(LpmSystemTest, SilenceAfterConnectRestartsTheSequence) {
    // The first CONNECT goes unanswered. The watchdog restarts the sequence, which handshakes and
    // connects again, giving two control connections and four handshakes before running.
    fake.script(kConnect, {});
    driver->setWatchDogInterval(300);
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_EQ(fake.controlConnects(), 2);
    EXPECT_EQ(fake.handshakes().size(), 4);
}

TEST_F(LpmSystemTest, LinkDroppedMidUploadRestartsTheSequence) {
    // The fake cuts the control link during an upload. Only a second control connection followed
    // by running shows that the watchdog started over.
    fake.dropDuringUpload(4);
    driver->setWatchDogInterval(300);
    Start();
    ASSERT_TRUE(WaitFor([&] { return fake.controlConnects() == 2; }));
    ASSERT_TRUE(WaitForState(startRunning));
}

// One case: the request the fake ignores, the state the driver should stay in, and the error id
// the watchdog should report.
struct HangCase {
    const char* name;
    int32_t silentRequest;
    TqelStartupSequence hangsIn;
    // Reported by the watchdog; 0: nothing is reported.
    int32_t reported;
};

class LpmHangTest : public LpmSystemTest, public ::testing::WithParamInterface<HangCase> {};

TEST_P(LpmHangTest, WatchdogReportsAHungUploadAndStaysQuietOtherwise) {
    const HangCase& c = GetParam();
    // A hung upload is reported again and again, while a hung INITIALIZE or START is left alone.
    // In every case the sequence is not restarted.
    fake.script(c.silentRequest, {});
    driver->setWatchDogInterval(150);
    Start();
    ASSERT_TRUE(WaitForState(c.hangsIn));
    if (c.reported != 0) {
        // Twice: the watchdog goes on reporting while the upload hangs.
        EXPECT_TRUE(WaitFor(
            [&] { return std::count(owner.Errors.begin(), owner.Errors.end(), c.reported) >= 2; }));
    } else {
        // Several of the watchdog's turns on a quiet machine.
        qel::ProcessMessagesFor(500);
    }
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), c.hangsIn);
    if (c.reported == 0) {
        EXPECT_TRUE(owner.Errors.empty());
        EXPECT_TRUE(owner.Logs.filter(QStringLiteral("     0:0:0")).isEmpty());
    }
    // Still one control connection: the watchdog did not restart the sequence.
    EXPECT_EQ(fake.controlConnects(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LpmHangTest,
    ::testing::Values(HangCase{"upload", kSendFile, startSendParameterIni, 300014},
                      HangCase{"initialize", kInitialize, startSendInitialize, 0},
                      HangCase{"start", kStart, startSendStart, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two error replies arrive in one segment. The driver stops and closes the link after the handler
// returns, and while the hub power cycle is pending, the 150 ms watchdog makes no new connection
// within 400 ms.
TEST_F(LpmSystemTest, HubInitFailureStopsTheSystemOutsideTheHandler) {
    driver->setWatchDogInterval(150);
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // An error without a text of its own is reported by its name.
    fake.send({{300401, 0, 0}, {300305, 0, 0}});
    ASSERT_TRUE(WaitForState(startNone));
    ASSERT_TRUE(WaitFor([&] { return !fake.isControlConnected(); }));
    qel::ProcessMessagesFor(400);
    // A hub power cycle is pending: the watchdog does not start the sequence again.
    EXPECT_EQ(fake.controlConnects(), 1);
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Pitch- RSP_TCP_ERR_BS_NUMBER")))
        << owner.Statuses.join(u'\n').toStdString();
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Pitch- Hub init failed")));
}

TEST_F(LpmSystemTest, StopWhileRunningReturnsToParameterIniAndMasterSetIsSilent) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    ASSERT_TRUE(WaitFor([&] { return Count(kDatalogDisable) == 1; }));
    const size_t sent = fake.received().size();
    // The MASTER_SET reply is neither answered nor logged. STOP while running sends the driver
    // back to startSendParameterIni without sending anything, as the unchanged received count
    // shows, and it is logged.
    fake.send({{kRspMasterSet, 0, 0}, {kRspStop, 0, 0}});
    ASSERT_TRUE(WaitForState(startSendParameterIni));
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(fake.received().size(), sent);
    EXPECT_TRUE(owner.Logs.filter(QStringLiteral("200305")).isEmpty());
    EXPECT_FALSE(owner.Logs.filter(QStringLiteral("200005")).isEmpty());
}

// The statuses the window shows are in the operator's language; the log keeps the table's text.
TEST_F(LpmSystemTest, StatusesFollowTheLanguage) {
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    qel::UseLanguage(QStringLiteral("de"));
    // The scope guard restores English even when an ASSERT returns early, so later tests see
    // English texts.
    const auto english = qScopeGuard([] { qel::UseLanguage(QStringLiteral("en")); });
    {
        // The control port is taken: the driver cannot listen for the LPM server.
        QTcpServer taken;
        // Holding the port makes the driver's listen fail. When taken goes out of scope at the
        // closing brace, the port is free again and a later watchdog retry can reach running.
        ASSERT_TRUE(taken.listen(QHostAddress::Any, controlPort));
        Start();
        ASSERT_TRUE(WaitFor([&] {
            return owner.Statuses.contains(
                QStringLiteral("Pitch- Verbindung zum LPM-Server fehlgeschlagen"));
        })) << owner.Statuses.join(u'\n').toStdString();
        EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Pitch- Initialisierung...")));
    }
    // A short watchdog interval makes that retry come quickly.
    driver->setWatchDogInterval(150);
    ASSERT_TRUE(WaitForState(startRunning));
    fake.send({{kRspStop, 0, 0}});
    ASSERT_TRUE(WaitFor([&] {
        return owner.Statuses.contains(QStringLiteral("Pitch- Der LPM-Server wurde gestoppt"));
    })) << owner.Statuses.join(u'\n').toStdString();
    EXPECT_FALSE(
        owner.Logs.filter(QStringLiteral("200005:0:0 | RSP_TCP_STOP | LPM server has been stopped"))
            .isEmpty());
}

TEST_F(LpmSystemTest, UnchangedPortKeepsTheControlServerAndItsConnection) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // Setting the same field again with the same port keeps the listening server and the fake's
    // connection, and the driver stays running.
    driver->SetField(&field);
    qel::ProcessMessagesFor(100);
    EXPECT_TRUE(fake.isControlConnected());
    EXPECT_EQ(driver->ControlPort(), QString::number(controlPort));
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startRunning);
}

TEST_F(LpmSystemTest, ConnectionClosedBeforeItsMessageIsHandled) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // STOP and an upload acknowledgement arrive together, and the link drops right after. The
    // driver has to handle the acknowledgement with no connection left.
    fake.send({{kRspStop, 0, 0}, {kRspSendFile, 1, 0}});
    fake.dropControl();
    qel::ProcessMessagesFor(100);
    // The acknowledgement found no connection: the upload is logged, not sent.
    EXPECT_EQ(driver->ControlConnectionCount(), 0);
}

// No transponder commands follow the first initialisation. A second INITIALIZE reply brings a new
// START and commands for antennas 5, 7 and 9 in list order, with the pause carrying 750; antenna
// 16 gets no command.
TEST_F(LpmSystemTest, TransponderStatesGoOutFromTheSecondInitialisation) {
    TqelAntennaList antennas(nullptr);
    antennas.AddAntenna(nullptr, 5, 1, 1);
    antennas.AddAntenna(nullptr, 16, 1, 2);
    antennas.AddAntenna(nullptr, 7, 0, 3);
    antennas.AddAntenna(nullptr, 9, 2, 4);
    owner.Antennas = &antennas;
    // The pause time is changed after the driver is built and still shows up in the pause command.
    config.setLPMPauseTimeInMS(750);
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    EXPECT_EQ(Count(kTpActivate) + Count(kTpDeactivate) + Count(kTpPause), 0);

    fake.send({{kRspInitialize, 0, 0}});
    // Count(kStart) == 2 marks the second pass through the sequence.
    ASSERT_TRUE(WaitFor([&] { return Count(kStart) == 2; }));
    std::vector<Msg> commands;
    for (const Msg& m : fake.received()) {
        if (m.Code == kTpActivate || m.Code == kTpDeactivate || m.Code == kTpPause) {
            commands.push_back(m);
        }
    }
    EXPECT_EQ(commands,
              (std::vector<Msg>{{kTpActivate, 5, 0}, {kTpDeactivate, 7, 0}, {kTpPause, 9, 750}}));
    ASSERT_TRUE(WaitForState(startRunning));

    // An acknowledgement while running sets the transponder's state.
    driver->ActivateTransponder(7);
    // Enabled() becomes 1 only after the acknowledgement for antenna 7 has come back while
    // running.
    ASSERT_TRUE(WaitFor([&] { return antennas.ItemByAntennaID(7)->Enabled() == 1; }));
}

// Hears the transponder states that the driver's messages change.
class StateListener : public IqelMeasurementControl {
public:
    void ActivateTransponder(uint16_t) override { Changed(); }
    void DeactivateTransponder(uint16_t) override { Changed(); }
    std::function<void()> OnChange;

private:
    // std::exchange clears OnChange before calling it. A state change nested inside the callback's
    // own message pumping therefore cannot run it twice, and an empty OnChange tells the test it
    // has run.
    void Changed() {
        if (OnChange) {
            std::exchange(OnChange, nullptr)();
        }
    }
};

// A state message reaches the owner through the antenna list; an owner that lets messages run
// there may let go of the driver (as the control's ReleaseDrivers does). The driver lives until
// its message pass is over, handles no more messages and is freed after it.
TEST_F(LpmSystemTest, DriverReleasedInsideItsMessagePassIsFreedAfterThePass) {
    StateListener listener;
    TqelAntennaList antennas(nullptr);
    antennas.AddAntenna(&listener, 5, 1, 1);
    owner.Antennas = &antennas;
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // QPointer becomes null when the driver object is destroyed, which lets the test see when the
    // release really frees it.
    const QPointer<TqelLPMSystem> alive(driver.get());
    // The event loop is pumped before and after Release inside the callback, so a driver freed too
    // early would show up as a null pointer here.
    listener.OnChange = [&] {
        qel::ProcessMessages();
        TqelMeasurementSystem::Release(std::move(driver));
        qel::ProcessMessages();
        EXPECT_FALSE(alive.isNull()) << "freed inside its own pass";
    };
    // The SEND_FILE count before the replies. Any change afterwards would mean the CONNECT reply
    // was handled after the release.
    const int uploads = Count(kSendFile);
    // The acknowledgement behind it would start the uploads again.
    fake.send({{kRspTpDeactivate, 5, 0}, {kRspConnect, 0, 0}});
    ASSERT_TRUE(WaitFor([&] { return !listener.OnChange; }));
    EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));
    // The farewell of the freed driver comes last: nothing was handled after the release.
    ASSERT_TRUE(WaitFor([&] { return Count(kDisconnect) == 1; }));
    EXPECT_EQ(Count(kSendFile), uploads);
}

TEST_F(LpmSystemTest, AtMostAThousandPausesGoOutUnacknowledged) {
    // Pause replies are withheld. The driver sends at most 1000 pauses; the 1001st call for id 9
    // and the call for id 16 add nothing within 50 ms, and one reply for id 9 lets exactly one
    // more go out.
    fake.scriptAlways(kTpPause, {});
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    for (int i = 0; i < 1001; ++i) {
        driver->PauseTransponder(9);
    }
    driver->PauseTransponder(16);
    ASSERT_TRUE(WaitFor([&] { return Count(kTpPause) == 1000; }));
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(Count(kTpPause), 1000);
    fake.send({{kRspTpPause, 9, 0}});
    qel::ProcessMessagesFor(50);
    driver->PauseTransponder(9);
    ASSERT_TRUE(WaitFor([&] { return Count(kTpPause) == 1001; }));
}

TEST_F(LpmSystemTest, LoggingRequestedEarlyIsEnabledRightAfterStart) {
    // Logging asked for before Start is remembered. DATALOG_ENABLE is sent right after START,
    // instead of the DATALOG_DISABLE a plain start sends.
    driver->StartDataLogging();
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    ASSERT_TRUE(WaitFor([&] { return Count(kDatalogEnable) == 1; }));
    const auto codes = fake.receivedCodes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], kStart);
    EXPECT_EQ(Count(kDatalogDisable), 0);
}

TEST_F(LpmSystemTest, StopSendsStopAndDisconnectAndClosesTheLink) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // Stop drops the state to startNone before the event loop runs. STOP and then the disconnect
    // code go out, the disconnect last, and the link closes.
    driver->Stop();
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    ASSERT_TRUE(WaitFor([&] { return !fake.isControlConnected(); }));
    const auto codes = fake.receivedCodes();
    EXPECT_EQ(Count(kStop), 1);
    EXPECT_EQ(codes.back(), 100003);
}

TEST_F(LpmSystemTest, DestructorSaysGoodbyeWithoutAnEventLoop) {
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    // Freeing the running driver sends STOP and the disconnect code even though no event loop runs
    // inside the destructor. The fake reads them afterwards.
    driver.reset();
    ASSERT_TRUE(WaitFor([&] { return Count(100003) == 1; }));
    EXPECT_EQ(Count(kStop), 1);
}

// A pitch whose hub hangs on outlet 2 of the power switch "Hub"; the hub's stations are 2/5 and
// 2/6.
class LpmHubCycleTest : public LpmSystemTest {
protected:
    // Replaces system.ini with two base stations on hub 2 and registers a power control entry
    // named Hub on outlet 2 of the fake switch, which starts on. The field's EPCHUB names that
    // entry.
    LpmHubCycleTest() {
        WriteFile("system.ini", "[Section:BaseStations]\r\n2 5 0 0 0\r\n2 6 0 0 0\r\n");
        const std::shared_ptr<TqelEPCConfig> entry = config.AddPowerControl();
        entry->setDeviceName(QStringLiteral("Hub"));
        entry->setIPAddress(powerSwitch.host());
        entry->setPortNumber(2);
        entry->setUserPassword(QStringLiteral("secret"));
        powerSwitch.setCredentials(QStringLiteral("User"), QStringLiteral("secret"));
        powerSwitch.setOutletState(2, 1);
        field.setEPCHUB(QStringLiteral("Hub"));
        driver->setWatchDogInterval(150);
        // A short wait between switching the outlet off and on keeps the cycle quick.
        driver->setPowerCycleWait(10);
    }
    ~LpmHubCycleTest() override {
        // The power cycle runs as a task in the global thread pool. Waiting for it after freeing
        // the driver keeps a running task from outliving the fake switch.
        driver.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // The running driver stopped by a failure report and its power cycle ended.
    void FailAndCycle(const std::vector<Msg>& aFailure) {
        Start();
        ASSERT_TRUE(WaitForState(startRunning));
        fake.send(aFailure);
        ASSERT_TRUE(WaitFor([&] { return !fake.isControlConnected(); }));
        // HUBResetting stays true until the power cycle has ended.
        ASSERT_TRUE(WaitFor([&] { return !driver->HUBResetting(); }));
    }
    // Keeps from each switch command only the part from "p=" on, for example "p=2&s=0" for outlet
    // 2 off, so the credentials and the path stay out of the comparison.
    QList<QByteArray> Switched() const {
        QList<QByteArray> states;
        for (const QByteArray& command : powerSwitch.commands()) {
            states << command.mid(command.indexOf("p="));
        }
        return states;
    }

    qel::test::FakePowerSwitch powerSwitch;
};

class LpmHubFailureTest : public LpmHubCycleTest,
                          public ::testing::WithParamInterface<std::vector<Msg>> {};

TEST_P(LpmHubFailureTest, StopsSwitchesTheHubOffAndOnAndStaysStopped) {
    // Either report stops the driver and switches outlet 2 off, then on. The driver then stays
    // stopped, with no reconnect within 400 ms despite the 150 ms watchdog.
    FailAndCycle(GetParam());
    EXPECT_EQ(Switched(), (QList<QByteArray>{"p=2&s=0", "p=2&s=1"}));
    EXPECT_EQ(powerSwitch.outletState(2), 1);
    qel::ProcessMessagesFor(400);
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    EXPECT_EQ(fake.controlConnects(), 1);
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Pitch- Do power cycle switch \"Hub\"")))
        << owner.Logs.join(u'\n').toStdString();
    EXPECT_TRUE(owner.Logs.filter(QStringLiteral("is not switched")).isEmpty());
}

// Base-station reports carry the port first and the hub second.
INSTANTIATE_TEST_SUITE_P(Reports, LpmHubFailureTest,
                         ::testing::Values(std::vector<Msg>{{300404, 5, 2}, {300404, 6, 2}},
                                           std::vector<Msg>{{300305, 0, 0}}));

TEST_F(LpmHubCycleTest, UnknownSwitchSwitchesNothingAndTheCycleStaysPending) {
    // EPCHUB names no configured switch, so no command is sent and HUBResetting stays true, which
    // keeps the driver in startNone.
    field.setEPCHUB(QStringLiteral("Other hub"));
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    fake.send({{300305, 0, 0}});
    ASSERT_TRUE(WaitFor([&] { return !fake.isControlConnected(); }));
    qel::ProcessMessagesFor(300);
    // Waiting for the pool makes sure no task is still about to switch before the commands are
    // checked.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(powerSwitch.commands().isEmpty());
    EXPECT_TRUE(driver->HUBResetting());
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
}

TEST_F(LpmHubCycleTest, SwitchThatShowsNoStateIsLoggedAndTheCycleEnds) {
    // The switch answers with a state that is not a number. Both steps are logged as not switched,
    // yet the cycle still ends, as FailAndCycle sees HUBResetting go false.
    powerSwitch.setFault(qel::test::FakePowerSwitch::Fault::StateNotANumber);
    FailAndCycle({{300305, 0, 0}});
    qel::ProcessMessagesFor(20);
    EXPECT_TRUE(
        owner.Logs.contains(QStringLiteral("Pitch- Power switch \"Hub\" is not switched OFF")))
        << owner.Logs.join(u'\n').toStdString();
    EXPECT_TRUE(
        owner.Logs.contains(QStringLiteral("Pitch- Power switch \"Hub\" is not switched ON")));
}

TEST_F(LpmHubCycleTest, DriverFreedDuringTheCycle) {
    // The longer wait lets the test free the driver after the off command but before the on
    // command. The task still sends the on command.
    driver->setPowerCycleWait(300);
    Start();
    ASSERT_TRUE(WaitForState(startRunning));
    fake.send({{300305, 0, 0}});
    ASSERT_TRUE(WaitFor([&] { return powerSwitch.commands().size() == 1; }));
    driver.reset();
    QThreadPool::globalInstance()->waitForDone();
    qel::ProcessMessagesFor(20);
    // The task finished its cycle; nothing reached the freed driver.
    EXPECT_EQ(Switched(), (QList<QByteArray>{"p=2&s=0", "p=2&s=1"}));
}

// Each line ends with CRLF, and an empty list gives no bytes. A character outside ASCII becomes
// one '?', even U+1F600, which takes two UTF-16 units.
TEST(PreparedTransponderIni, AsciiWithCrLfAndNoByteOrderMark) {
    EXPECT_EQ(qel::PreparedTransponderIniBytes({}), QByteArray());
    EXPECT_EQ(qel::PreparedTransponderIniBytes(
                  {QStringLiteral("a\u00e9"), QString(), QStringLiteral("\U0001F600b")}),
              QByteArray("a?\r\n\r\n?b\r\n"));
}

TEST(FakeLpmServerUdp, SendsFromEitherLoopbackAddress) {
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which localPort then reports for the fake to send
    // to.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    FakeLpmServer fake;
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        ASSERT_TRUE(
            fake.sendUdp("record", receiver.localPort(), QHostAddress(QString::fromLatin1(from))));
        ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return receiver.hasPendingDatagrams(); }));
        const QNetworkDatagram datagram = receiver.receiveDatagram();
        EXPECT_EQ(datagram.data(), QByteArray("record"));
        EXPECT_EQ(datagram.senderAddress(), QHostAddress(QString::fromLatin1(from)));
    }
}

}  // namespace
