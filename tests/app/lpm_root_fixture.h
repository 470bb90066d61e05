/*
 * Shared fixture for tests that activate a pitch with the TqelLPMSystem driver against
 * FakeLpmServer. Free helpers decode the messages a FakeClientProgram received.
 * PitchActivationTest builds on MainFormFixture. Its SetUp writes minimal ini files, moves the
 * executable folder to exeFolder and configures pitches North and South for LPM on 127.0.0.1. It
 * then installs a driver factory, runs FormCreate and loads preparation 4. Settings are reached
 * through ServerConfig(), so DatasetPitchTest changes its own before the base SetUp and restores
 * them after TearDown.
 */
#pragma once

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
#include "main_form_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/recorder.h"
#include "measurement/drivers/lpm_system.h"
#include "model/field/field.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace qel::test {

// Returns one status per ActivateMeasurementResponse, in the order the client received them.
inline std::vector<TqelMeasurementStatus> Answers(const FakeClientProgram& aClient) {
    std::vector<TqelMeasurementStatus> answers;
    for (const QByteArray& message :
         aClient.messagesOfType(qel::msg::ActivateMeasurementResponse)) {
        QBuffer datagram;
        datagram.setData(message);
        datagram.open(QIODevice::ReadOnly);
        // imsNone is the starting value, so an undecoded status never holds an indeterminate
        // value.
        TqelMeasurementStatus status = imsNone;
        TqelProtocol::decodeActivateMeasurementResponse(datagram, status);
        answers.push_back(status);
    }
    return answers;
}

inline std::vector<TqelMeasurementStatus> States(const FakeClientProgram& aClient) {
    return aClient.measurementStates();
}

// Only each event's text is kept; its type is decoded and dropped.
inline QStringList Texts(const FakeClientProgram& aClient) {
    QStringList texts;
    for (const QByteArray& message : aClient.messagesOfType(qel::msg::EventMessageText)) {
        QBuffer datagram;
        datagram.setData(message);
        datagram.open(QIODevice::ReadOnly);
        TqelEventMessageType type = emtNone;
        QString text;
        TqelProtocol::decodeEventMessageText(datagram, type, text);
        texts << text;
    }
    return texts;
}

// The root with pitch "North" measured by the real LPM driver against the fake LPM server, and
// preparation 4 of that pitch with the transponder of antenna 7 in the SQLite file.
class PitchActivationTest : public MainFormFixture {
protected:
    // The base SetUp runs first: it empties the field settings and points the database and
    // registry at `folder`.
    void SetUp() override {
        MainFormFixture::SetUp();
        for (const char* name :
             {"parameter.ini", "system.ini", "system_wlan.ini", "transponder.ini"}) {
            QFile file(lpmSettings.file(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each file holds one section header, a minimal ini for the driver to read.
            file.write("[Section]\r\n");
        }
        // This overrides the base's executable folder, so tool links and stubs land in exeFolder.
        qel::SetExecutableFolderForTests(exeFolder.path());
        // The client settings keep the folder they were given; each test has a field folder of
        // its own.
        ASSERT_TRUE(QDir(exeFolder.path()).mkpath(QStringLiteral("field")));
        ClientConfig()->setFieldDir(exeFolder.file(QStringLiteral("field")));
        // Because the base deleted all field settings, North and South become indexes 0 and 1.
        AddPitches({"North", "South"});
        for (int i = 0; i < 2; ++i) {
            TqelFieldSettings& pitch = *ServerConfig()->FieldSettings(i);
            pitch.setSystemType(mstLPM);
            pitch.setAbatecSettingsDirectory(lpmSettings.path());
            pitch.setIPAbatecServer(QStringLiteral("127.0.0.1"));
            pitch.setIPControlePC(QStringLiteral("127.0.0.1"));
            pitch.setIPDataReceiver(QStringLiteral("127.0.0.1"));
            pitch.setUDPListenPort(0);
        }
        // North's LPM port is the fake's control port. South gets another free port with no server
        // behind it.
        const quint16 controlPort = FreeLocalPort();
        North().setLPMPort(controlPort);
        South().setLPMPort(FreeLocalPort());
        fake.setControlPort(controlPort);
        // The returned port goes to every driver through the factory in CreateForm.
        handshakePort = fake.listenHandshakes();
        // The settings are complete before the form is created.
        CreateForm();
        // The preparation rows go into the form's database after FormCreate, and LoadPreparations
        // then lists them in the box.
        AddAnnasPreparation(North().FieldID());
        form->LoadPreparations(North().FieldID());
    }
    // The form is destroyed before the executable folder is cleared, so nothing it does while
    // closing uses a cleared folder.
    void TearDown() override {
        form.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // The root on the drivers of the fake LPM server, the supervision ticking fast.
    void CreateForm() {
        // Every driver the form makes uses the fake's handshake port and short pauses; driversMade
        // counts them.
        form->setMeasurementSystemFactory([this](const TqelFieldSettings& aField, bool aRoaming) {
            auto driver = std::make_unique<TqelLPMSystem>(*ServerConfig());
            driver->setRoaming(aRoaming);
            driver->setStartupTCPPort(QString::number(handshakePort));
            driver->setHandshakeDelay(10);
            driver->setMessagePause(10);
            ++driversMade;
            // Once: the hook may make drivers itself.
            if (std::function<void()> hook = std::exchange(onDriverMade, nullptr))
                hook();
            return driver;
        });
        // A short activation interval makes the supervision tick fast, so waits end quickly.
        form->setActivationInterval(20);
        form->FormCreate();
    }

    // Bea wears transponder 2 ('Blue', antenna 8) in preparation 4 too.
    void AddBeasTransponder() {
        Exec(QStringLiteral(
            "insert into AVAILABLE_TRANSPONDERS (ATP_ID, ATP_DESCRIPTION, ATP_ANTENNA1_ID, "
            "ATP_ANTENNA2_ID, ATP_ANTENNA3_ID, ATP_ANTENNA4_ID, ATP_COMBINED) values "
            "(2, 'Blue', 8, 0, 0, 0, 0)"));
        Exec(
            QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, TP_ID, PLR_ID, "
                           "PRC_ATHLETE_NAME, PRC_ENABLED) values (4, 2, 2, 0, 'Bea', 1)"));
    }
    // North and South next to each other, so that either can roam into the other.
    static void PlacePitchesSideBySide() {
        const auto gps = [](TqelFieldSettings& aPitch, std::array<double, 6> aPoints) {
            aPitch.setGPSZeroPointLat(aPoints[0]);
            aPitch.setGPSZeroPointLon(aPoints[1]);
            aPitch.setGPSPointNegXLat(aPoints[2]);
            aPitch.setGPSPointNegXLon(aPoints[3]);
            aPitch.setGPSPointPosXLat(aPoints[4]);
            aPitch.setGPSPointPosXLon(aPoints[5]);
        };
        gps(North(), {0, 1, 0, 0.999, 0, 1.001});
        gps(South(), {0.001, 1, 0, 1, 0.002, 1});
    }

    // These are valid only after SetUp's AddPitches, which made index 0 North and index 1 South.
    static TqelFieldSettings& North() { return *ServerConfig()->FieldSettings(0); }
    static TqelFieldSettings& South() { return *ServerConfig()->FieldSettings(1); }

    // An empty result means the form accepted the field and preparation.
    QString Activate(int32_t aFieldID, int32_t aPreparationID) {
        QString error;
        form->SetSelectedField(aFieldID, aPreparationID, error);
        return error;
    }

    bool WaitFor(const std::function<bool()>& aDone) {
        return qel::ProcessMessagesFor(kPatienceMs, aDone);
    }

    // Greeted and logged in, as the client programs do first: a connection that does not log
    // in is closed after a while.
    std::unique_ptr<FakeClientProgram> Connect() {
        auto client = std::make_unique<FakeClientProgram>();
        EXPECT_TRUE(client->connectTo(form->Server()->ListeningPort().toUShort()));
        EXPECT_TRUE(client->waitForMessages(qel::msg::ProtocolVersion));
        QBuffer datagram;
        TqelProtocol::encodeAuthenticatedUser(datagram, QStringLiteral("Coach"));
        client->send(datagram);
        EXPECT_TRUE(client->waitForMessages(qel::msg::CurrentStatus));
        return client;
    }
    // Returns once the server counts at least one live-data client.
    void LiveData(FakeClientProgram& aClient) {
        aClient.sendLiveData(1);
        ASSERT_TRUE(WaitFor([&] { return form->Server()->NumberClientsLiveData() > 0; }));
    }
    // Through the client server, as a client program starts one.
    void StartRecording(FakeClientProgram& aClient) {
        QBuffer datagram;
        TqelProtocol::encodeStartRecording(datagram, 0, false);
        aClient.send(datagram);
        ASSERT_TRUE(WaitFor([&] { return form->Server()->Recording(); }));
    }
    void RequestActivation(FakeClientProgram& aClient, int32_t aFieldID, int32_t aPreparationID) {
        QBuffer datagram;
        TqelProtocol::encodeActivateMeasurement(datagram, aFieldID, aPreparationID);
        aClient.send(datagram);
    }

    // The server log's lines that start with aPrefix after the time, in order.
    QStringList LogLines(const QString& aPrefix) {
        QStringList lines;
        const QStringList all = ServerLog();
        for (auto line = all.rbegin(); line != all.rend(); ++line) {
            const qsizetype at = line->indexOf(QStringLiteral(": ") + aPrefix);
            if (at >= 0)
                lines << line->mid(at + 2);
        }
        return lines;
    }

    // The settings directory of both pitches, holding the ini files SetUp writes.
    qel::test::TempFolder lpmSettings;
    qel::test::TempFolder exeFolder;
    FakeLpmServer fake;
    // Stays 0 until SetUp gets the port from the fake.
    quint16 handshakePort = 0;
    int driversMade = 0;
    // A one-shot callback run when the factory makes its next driver.
    std::function<void()> onDriverMade;
};

// The same root whose recordings write their dataset files into a folder of the test's own.
class DatasetPitchTest : public PitchActivationTest {
protected:
    // The dataset settings must be set before the base SetUp, which creates the form. The old
    // location is saved so TearDown can restore it.
    void SetUp() override {
        ServerConfig()->setCreateQelfile(true);
        qelFileLocation = ServerConfig()->QelFileLocation();
        ServerConfig()->setQelFileLocation(datasetFolder.path());
        PitchActivationTest::SetUp();
    }
    // The base TearDown runs first, so the form is gone before the settings change back.
    void TearDown() override {
        PitchActivationTest::TearDown();
        ServerConfig()->setCreateQelfile(false);
        ServerConfig()->setQelFileLocation(qelFileLocation);
    }

    qel::test::TempFolder datasetFolder;
    QString qelFileLocation;
};

}  // namespace qel::test
