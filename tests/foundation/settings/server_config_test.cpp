/*
 * Google Test cases that run TqelServerConfig through load, its setters and Save against a
 * settings file in a temporary folder, then check the values it reports and the exact bytes it
 * writes. Each fixture builds a new folder, makes it the executable folder so relative paths
 * resolve there, and keeps qelServer.ini inside it. Snapshot turns every compared setting into
 * "name=value" lines, so two configs can be compared as string lists. The cases cover defaults,
 * carried-over keys, relative paths, pitch order, password forms per file version, backups, kept
 * unknown text, bounded counts and reads from other threads.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include "foundation/logging/logger.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// Every setting to compare two objects by, one "name=value" line each.
QStringList Snapshot(const TqelServerConfig& c) {
    // Each scalar getter becomes its own line with the key name in front, so a failing list
    // comparison shows which setting differs, not only that the lists differ.
    QStringList lines = {
        "ServerPort=" + c.ServerPort(),
        "ClientIni=" + c.ClientIni(),
        QStringLiteral("CreateQelfile=%1").arg(c.CreateQelfile()),
        "QelFileLocation=" + c.QelFileLocation(),
        QStringLiteral("AllClientsCanBeMain=%1").arg(c.AllClientsCanBeMain()),
        QStringLiteral("PositionSensitivity=%1").arg(c.PositionSensitivity()),
        QStringLiteral("PositionOffsetCOM=%1").arg(c.PositionOffsetCOM()),
        QStringLiteral("PositionOffsetIP=%1").arg(c.PositionOffsetIP()),
        QStringLiteral("PositionIntervalCOM=%1").arg(c.PositionIntervalCOM()),
        QStringLiteral("PositionIntervalIP=%1").arg(c.PositionIntervalIP()),
        QStringLiteral("PositionChange=%1").arg(c.PositionChange()),
        QStringLiteral("MinMovementInMM=%1").arg(c.MinMovementInMM()),
        QStringLiteral("SendPositionData=%1").arg(c.SendPositionData()),
        QStringLiteral("UseSingleComPort=%1").arg(c.UseSingleComPort()),
        "SingleComPort=" + c.SingleComPort(),
        QStringLiteral("Accelerometer=%1").arg(c.Accelerometer()),
        QStringLiteral("ShowTelemetryAsHosand=%1").arg(c.ShowTelemetryAsHosand()),
        QStringLiteral("HosandModulesInSystem=%1").arg(c.HosandModulesInSystem()),
        QStringLiteral("TransponderHeightinMM=%1").arg(c.TransponderHeightinMM()),
        QStringLiteral("RestrictAccess=%1").arg(c.RestrictAccess()),
        "FieldDirectory=" + c.FieldDirectory(),
        QStringLiteral("FieldSelectionRequired=%1").arg(c.FieldSelectionRequired()),
        QStringLiteral("AutoActivateDefaultPreparation=%1").arg(c.AutoActivateDefaultPreparation()),
        "DefaultLanguage=" + c.DefaultLanguage(),
        QStringLiteral("WebServerInterfacePort=%1").arg(c.WebServerInterfacePort()),
        "NTPTimeServer=" + c.NTPTimeServer(),
        QStringLiteral("AutoSelectFollowing=%1").arg(c.AutoSelectFollowing()),
        "DefaultMeasurementPitch=" + c.DefaultMeasurementPitch(),
        QStringLiteral("MeasurementPitchCanChange=%1").arg(c.MeasurementPitchCanChange()),
        "CamFieldDef=" + c.CamFieldDef(),
        "IPAbatecServer=" + c.IPAbatecServer(),
        "IPControlePC=" + c.IPControlePC(),
        "IPUPDReceiverPC=" + c.IPUPDReceiverPC(),
        QStringLiteral("EnableRemoteControl=%1").arg(c.EnableRemoteControl()),
        QStringLiteral("LogCommunication=%1").arg(c.LogCommunication()),
        QStringLiteral("LPMPauseTimeInMS=%1").arg(c.LPMPauseTimeInMS()),
        QStringLiteral("LPMTPInFieldMM=%1").arg(c.LPMTPInFieldMM()),
        QStringLiteral("LPMTPOffFieldMM=%1").arg(c.LPMTPOffFieldMM()),
        QStringLiteral("LPMTPOffFieldTimeMS=%1").arg(c.LPMTPOffFieldTimeMS()),
        QStringLiteral("LPMTransponder3D=%1").arg(c.LPMTransponder3D()),
        QStringLiteral("LPMStoreDataLog=%1").arg(c.LPMStoreDataLog()),
        "LPMSavePath=" + c.LPMSavePath(),
        "UserFile=" + c.UserFile(),
        "TransponderFile=" + c.TransponderFile(),
        "VideoDir=" + c.VideoDir(),
        QStringLiteral("CleanupVideo=%1").arg(c.CleanupVideo()),
        QStringLiteral("CleanupLPMFiles=%1").arg(c.CleanupLPMFiles()),
        QStringLiteral("StoreLiveDataInterval=%1").arg(c.StoreLiveDataInterval()),
        QStringLiteral("StartSignalEnabled=%1").arg(c.StartSignalEnabled()),
        "StartSignalComPort=" + c.StartSignalComPort(),
        QStringLiteral("StartSignalDataBits=%1").arg(c.StartSignalDataBits()),
        QStringLiteral("StartSignalBaudRate=%1").arg(c.StartSignalBaudRate()),
        QStringLiteral("StartSignalParity=%1").arg(c.StartSignalParity()),
        QStringLiteral("StartSignalStopBits=%1").arg(c.StartSignalStopBits()),
        "DatabaseConnectionString=" + c.DatabaseConnectionString(),
    };
    // Pitches are listed in index order, each with its enabled ball tracking server IDs joined by
    // commas. Both the order of the pitches and the order of the IDs therefore take part in the
    // comparison.
    for (int i = 0; i < c.FieldSettingsCount(); ++i) {
        const auto f = c.FieldSettings(i);
        QStringList ids;
        for (int k = 0; k < f->EnabledBTSIDCount(); ++k) {
            ids.append(QString::number(f->EnabledBTSID(k)));
        }
        lines.append(QStringLiteral("Field %1=%2|%3|%4|%5|%6|%7")
                         .arg(i)
                         .arg(f->FieldName())
                         .arg(f->FieldID())
                         .arg(f->AbatecSettingsDirectory())
                         .arg(f->UDPListenPort())
                         .arg(f->LPMDataProtocol())
                         .arg(ids.join(u',')));
    }
    // An arg call with two strings fills two placeholders in a row, so %2 and %3 take the device
    // name and the IP address. Passwords appear as the getters return them, so a save and reload
    // that changed a password would show up here.
    for (int i = 0; i < c.ExpertPowerControlCount(); ++i) {
        const auto p = c.GetExpertPowerControl(i);
        lines.append(QStringLiteral("Power %1=%2|%3|%4|%5|%6|%7")
                         .arg(i)
                         .arg(p->DeviceName(), p->IPAddress())
                         .arg(p->PortNumber())
                         .arg(p->AdminPassword(), p->UserPassword())
                         .arg(p->UseOVhtml()));
    }
    // The three-string arg fills %7 to %9 with location, username and password. As for power
    // controls, the password is compared in the form the getter returns.
    for (int i = 0; i < c.BallTrackingserverCount(); ++i) {
        const auto s = c.GetBallTrackingServer(i);
        lines.append(QStringLiteral("Ball %1=%2|%3|%4|%5|%6|%7|%8|%9")
                         .arg(i)
                         .arg(s->ID())
                         .arg(s->Description(), s->IPAddress())
                         .arg(s->PortNr())
                         .arg(s->RecordBallData())
                         .arg(s->LPPLocation(), s->LPPUsername(), s->LPPPassword()));
    }
    // Only the number of cameras is compared; the settings of each camera are not part of the
    // snapshot.
    lines.append(QStringLiteral("Cameras=%1").arg(c.CamCount()));
    return lines;
}

// The temporary folder stands in for the executable's from before the settings are created.
struct ExecutableFolderOverride {
    // Points the qel executable-folder lookup at the given folder for as long as this object
    // lives. The destructor clears it again with an empty QString, so later tests do not resolve
    // paths against a deleted folder.
    explicit ExecutableFolderOverride(const QString& aFolder) {
        qel::SetExecutableFolderForTests(aFolder);
    }
    ~ExecutableFolderOverride() { qel::SetExecutableFolderForTests(QString()); }
};

// Each test gets a new temporary folder, an executable-folder override pointing at it, and a
// TqelServerConfig that uses a comma as decimal separator. Members are built in declaration order:
// folder exists before its path is used, and the override is active before config is constructed
// and still active when config is destroyed.
class ServerConfigTest : public ::testing::Test {
protected:
    // A comma here differs from the '.' that LoadSaveLoadGivesEqualSettings gives its reloaded
    // object. That lets that test check that a written decimal such as 2.75 reads back the same
    // whatever separator the writer had.
    ServerConfigTest() { config.setDecimalSeparator(u','); }
    // Clears any camera field object loader a test installed. The loader in
    // CamFieldDefLoadsTheFieldObjectNames captures a local list, and it must not be called once
    // that test has ended.
    ~ServerConfigTest() override { qel::SetCamFieldObjectLoader({}); }

    // Writes the text as the settings file and loads it.
    void loadFixture(const QByteArray& aText) {
        // The whole file is replaced on each call, so repeated loadFixture calls within one test
        // never mix text from an earlier case into the next.
        qel::test::WriteFileBytes(iniName, aText);
        config.load(iniName);
    }
    QStringList backups() const {
        // Only plain files whose names end in .bak are listed, which is how Save names its backups
        // in this folder.
        return QDir(folder.path()).entryList({QStringLiteral("*.bak")}, QDir::Files);
    }

    qel::test::TempFolder folder;
    // Initialized from folder.path(), so it has to be declared after folder. It is declared before
    // config so that the override already holds when config's constructor runs.
    ExecutableFolderOverride executableFolder{folder.path()};
    // The settings file sits in the same folder that serves as the executable folder, so paths
    // given relative to the executable land beside it.
    QString iniName = folder.file(QStringLiteral("qelServer.ini"));
    TqelServerConfig config;
};

// A path that does not exist gives the defaults, FileVersion 0 and an unmodified object. The first
// Save writes every section and key the writer knows, in a fixed order with CRLF line ends, and
// makes no backup because there was no old file.
TEST_F(ServerConfigTest, MissingFileGivesDefaultsAndSaveCreatesItWithoutBackup) {
    config.load(iniName);
    EXPECT_EQ(config.ServerPort(), QStringLiteral("2378"));
    EXPECT_EQ(config.FileVersion(), 0);
    EXPECT_EQ(config.ClientIni(), QString());
    EXPECT_EQ(config.StartSignalDataBits(), dbEight);
    EXPECT_EQ(config.StartSignalBaudRate(), br57600);
    EXPECT_EQ(config.UserFile(), QDir::cleanPath(folder.path() + "/../cfg") + "/users.ini");
    // Even without a file there is exactly one pitch, and it has no name.
    ASSERT_EQ(config.FieldSettingsCount(), 1);
    EXPECT_EQ(config.FieldSettings(0)->FieldName(), QString());
    EXPECT_FALSE(config.Modified());

    config.Save();
    EXPECT_TRUE(backups().isEmpty());
    // Locations that default to the executable folder are written as that absolute folder with a
    // trailing slash.
    const QString f = folder.path() + "/";
    // The file is compared byte for byte, so adding, renaming, moving or dropping any key the
    // writer emits means changing this text as well. The one default password in it appears in its
    // stored form.
    const QString expected =
        "[General]\r\n"
        "Server IniFile Version=1\r\n"
        "TCP Server Port=2378\r\n"
        "Client Ini Location=\r\n"
        "Create QEL-file=0\r\n"
        "Qel File Location=" +
        f +
        "\r\n"
        "All Client Can Be Main=0\r\n"
        "Position Sensitivity=85\r\n"
        "Position Offset=40\r\n"
        "Position Offset IP=500\r\n"
        "Position Interval=40\r\n"
        "Position Interval IP=100\r\n"
        "Position Change=1\r\n"
        "Minimal movement=30\r\n"
        "Send Position Data=0\r\n"
        "Use Single Comport=0\r\n"
        "Single Comport=\r\n"
        "Accelerometer=0\r\n"
        "Show hosand=1\r\n"
        "Hosand in system=1\r\n"
        "Transponder height=1500\r\n"
        "Restricted Access=0\r\n"
        "Field Directory=" +
        f +
        "\r\n"
        "Field selection required=0\r\n"
        "Auto activate default preparation=0\r\n"
        "Default Language=EN\r\n"
        "WebServer Port=12345\r\n"
        "NTP Timeserver=pool.ntp.org\r\n"
        "AutoSelectFollowing=0\r\n"
        "Recording Server IP=127.0.0.1\r\n"
        "Recording Server PortNumber=4001\r\n"
        "Recording Server UNC Mount=0\r\n"
        "Recording Server UNC Path=\r\n"
        "Recording Server UNC Username=\r\n"
        "Recording Server UNC Password=\r\n"
        "Recording Server Recording Dir=\r\n"
        "Recording Server Temp Dir=\r\n"
        "Recording Server Delete Temp=0\r\n"
        "Recording Server Export Dir=\r\n"
        "Recording Server Create Sub Dirs=1\r\n"
        "Autostart qelVideo=0\r\n"
        "Qualogy Server=\r\n"
        "PosiStageNet UDP Destination=236.10.10.10\r\n"
        "PosiStageNetPredictionTimeMS=0\r\n"
        "BallTrackingServers=0\r\n"
        "Camera Field Definition Field=\r\n"
        "Camera count=0\r\n"
        "Default MeasurementPitch=\r\n"
        "Measurement Pitch Can Change=0\r\n"
        "Fieldcount=1\r\n"
        "Power Control count=0\r\n"
        "\r\n"
        "[Control]\r\n"
        "IP Abatec server=\r\n"
        "IP Control PC=\r\n"
        "IP Data Receiver=\r\n"
        "Enable remote control=0\r\n"
        "Log communication=0\r\n"
        "Transponder Pause Time in MS=500\r\n"
        "Transponder In Field mm=500\r\n"
        "Transponder Off Field mm=500\r\n"
        "Transponder off-field time ms=1000\r\n"
        "LPM Transponder 3D=0\r\n"
        "LPM Store Data.log=0\r\n"
        "LPM Save path=" +
        f +
        "\r\n"
        "DomeControl Enabled=0\r\n"
        "DomeControl server Port=4000\r\n"
        "DomeControl server IP=127.0.0.1\r\n"
        "DomeControl Directory=/opt/Abatec/DomeControl/\r\n"
        "BallTracking PostProcessing Location=\r\n"
        "BallTracking PostProcessing Tool=\r\n"
        "BallTracking PP Location Password=\r\n"
        "BallTracking PP Location Username=\r\n"
        "\r\n"
        "[Files]\r\n"
        "Users=..\\cfg\\users.ini\r\n"
        "Transponders=..\\cfg\\transponder.ini\r\n"
        "VideoDir=\r\n"
        "Cleanup after recording=0\r\n"
        "Cleanup LPM files=1\r\n"
        "Store Livedata Interval=100\r\n"
        "Video recording=0\r\n"
        "Use Video Recording Server=0\r\n"
        "Use GameOn Video Recording=0\r\n"
        "\r\n"
        "[Start Signal]\r\n"
        "Enabled=0\r\n"
        "Comport=\r\n"
        "Databits=8\r\n"
        "BaudRate=57600\r\n"
        "PartityBits=0\r\n"
        "StopBits=0\r\n"
        "\r\n"
        "[Qelvani Database Connection]\r\n"
        "ConnectionString=\r\n"
        "\r\n"
        "[GameOn]\r\n"
        "Directory=\r\n"
        "Username=\r\n"
        "Password=\r\n"
        "Host=\r\n"
        "\r\n"
        "[Nokia]\r\n"
        "Host=127.0.0.1\r\n"
        "Password=TktHKCwqJw==\r\n"
        "Username=\r\n"
        "Port=9998\r\n"
        "\r\n"
        "[SCG]\r\n"
        "UDP Destination=127.0.0.1\r\n"
        "UDP Local=0.0.0.0\r\n"
        "UDP Port=2005\r\n"
        "\r\n"
        "[Piero]\r\n"
        "Machine Address=\r\n"
        "Server port=3000\r\n"
        "Client Port=2003\r\n"
        "\r\n"
        "[Field 1]\r\n"
        "FieldName=\r\n"
        "FieldID=0\r\n"
        "Abatec settings Directory=\r\n"
        "SystemType=0\r\n"
        "IP Abatec server=\r\n"
        "IP Control PC=\r\n"
        "IP Data Receiver=\r\n"
        "LPM Port=1135\r\n"
        "LPM Linux Path=\r\n"
        "Number Of Basestations=0\r\n"
        "PosiStageEnabled=0\r\n"
        "GameOnEnabled=0\r\n"
        "StoreLiveData=0\r\n"
        "SCGEnabled=0\r\n"
        "NokiaEnabled=0\r\n"
        "QualogyEnabled=0\r\n"
        "AMQPEnabled=0\r\n"
        "EPC HUB=\r\n"
        "Enabled powercontrols=''\r\n"
        "FieldBox X Left=0\r\n"
        "FieldBox Y Bottom=0\r\n"
        "FieldBox X Right=0\r\n"
        "FieldBox Y Top=0\r\n"
        "MeasurementBox X Left=0\r\n"
        "MeasurementBox Y Bottom=0\r\n"
        "MeasurementBox X Right=0\r\n"
        "MeasurementBox Y Top=0\r\n"
        "GPS Zero Point Lat=0\r\n"
        "GPS Zero Point Lon=0\r\n"
        "GPS Point Neg X Lat=0\r\n"
        "GPS Point Neg X Lon=0\r\n"
        "GPS Point Pos X Lat=0\r\n"
        "GPS Point Pos X Lon=0\r\n"
        "UDP Listen Port=70\r\n"
        "LPM Data Protocol=3\r\n"
        "ZXY Server IP Address=10.19.0.2\r\n"
        "ZXY DataPort=7049\r\n"
        "ZXY ControlPort=1818\r\n"
        "ZXY Username=\r\n"
        "ZXY Password=\r\n"
        "STSP Server IP Address=\r\n"
        "STSP DataPort=40013\r\n"
        "Enabled cameras=\r\n"
        "Enabled balltracking servers=\r\n";
    // Both sides are converted to std::string so that gtest prints the two texts in full when they
    // differ.
    EXPECT_EQ(qel::test::ReadFileBytes(iniName).toStdString(), expected.toStdString());
    // Saving clears Modified and raises FileVersion from 0 to 1. That version then decides how
    // passwords are read, as PasswordsFollowTheFileVersion shows.
    EXPECT_FALSE(config.Modified());
    EXPECT_EQ(config.FileVersion(), 1);
}

// Ports in [General] give the server port and the pitch's UDP port and protocol. A value of 0
// falls back to 2378 and 70. A [Server] or [LPM] Port, when present, wins over the [General] key.
// In the third case the [General] protocol value 1 is not applied once an [LPM] section exists,
// and the pitch keeps dtpMiddleDataFormat.
TEST_F(ServerConfigTest, OldPortsAreCarriedOverUntilTheNextSave) {
    const struct {
        const char* name;
        QByteArray general;
        QByteArray oldSections;
        const char* serverPort;
        int32_t udpPort;
        TlpmDataProtocol protocol;
    } cases[] = {
        {"general keys", "TCP Server Port=4100\r\nUDP Listen Port=71\r\nLPM Data protocol=1\r\n",
         "", "4100", 71, dtpShortDataformat},
        {"zero ports", "TCP Server Port=0\r\nUDP Listen Port=0\r\n", "", "2378", 70,
         dtpMiddleDataFormat},
        {"old keys win", "TCP Server Port=4100\r\nUDP Listen Port=71\r\nLPM Data protocol=1\r\n",
         "[Server]\r\nPort=4200\r\n[LPM]\r\nPort=72\r\n", "4200", 72, dtpMiddleDataFormat},
        {"old zero ports", "", "[Server]\r\nPort=0\r\n[LPM]\r\nPort=0\r\n", "2378", 70,
         dtpMiddleDataFormat},
    };
    // "Field selection required=1" keeps the count at one. Without it a named pitch gets an
    // unnamed default pitch added, as DefaultPitchIsAddedWhenEveryPitchHasAName shows.
    for (const auto& c : cases) {
        // One named pitch without its own ports shows the pitch defaults.
        loadFixture("[General]\r\nFieldcount=1\r\nField selection required=1\r\n" + c.general +
                    "[Field 1]\r\nFieldName=A\r\n" + c.oldSections);
        // Streaming c.name tags each failure with its case, because the loop reuses the same
        // assertions.
        EXPECT_EQ(config.ServerPort(), QString::fromLatin1(c.serverPort)) << c.name;
        ASSERT_EQ(config.FieldSettingsCount(), 1) << c.name;
        EXPECT_EQ(config.FieldSettings(0)->UDPListenPort(), c.udpPort) << c.name;
        EXPECT_EQ(config.FieldSettings(0)->LPMDataProtocol(), c.protocol) << c.name;
    }

    // The old sections used to override the operator's port at every start; saving moves
    // their values to [General] and removes them.
    loadFixture(
        "[General]\r\nTCP Server Port=4100\r\nLPM Data protocol=4\r\n[Server]\r\nPort=4200\r\n"
        "[LPM]\r\nPort=72\r\n");
    // Changing the port marks the object modified, so the Save below also rewrites the old
    // sections.
    config.setServerPort(QStringLiteral("5000"));
    EXPECT_TRUE(config.Modified());
    config.Save();
    qel::IniFile saved(iniName);
    // After the save neither old section exists. The [LPM] port 72 has moved to [General] "UDP
    // Listen Port", and the protocol key holds 2, not the 4 the file had.
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("Server")));
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("LPM")));
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("General"), QStringLiteral("UDP Listen Port"), 0),
              72);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("General"), QStringLiteral("LPM Data protocol"), 0),
              2);
    // A new object reads the saved file and sees 5000. With [Server] gone, nothing overrides the
    // port the operator set.
    TqelServerConfig reloaded;
    reloaded.load(iniName);
    EXPECT_EQ(reloaded.ServerPort(), QStringLiteral("5000"));

    // Text that is not a port number is not kept: the getter then reports the default 2378, as it
    // does for a port of 0 read from the file.
    config.setServerPort(QStringLiteral("no port"));
    EXPECT_EQ(config.ServerPort(), QStringLiteral("2378"));
}

TEST_F(ServerConfigTest, ClientIniLocationMustNameAnExistingFile) {
    const QString nextToExe = folder.file(QStringLiteral("qelClient.ini"));
    const QString elsewhere = folder.file(QStringLiteral("other.ini"));
    qel::test::WriteFileBytes(elsewhere, "");
    const QByteArray missingKey =
        "[General]\r\nClient Ini Location=" + folder.file(QStringLiteral("gone.ini")).toUtf8() +
        "\r\n";
    // At this point neither gone.ini nor qelClient.ini exists, so the result is empty.
    loadFixture(missingKey);
    EXPECT_EQ(config.ClientIni(), QString());
    qel::test::WriteFileBytes(nextToExe, "");
    // The same file text now yields the qelClient.ini just created next to the executable.
    loadFixture(missingKey);
    EXPECT_EQ(config.ClientIni(), nextToExe);
    loadFixture("[General]\r\nClient Ini Location=" + elsewhere.toUtf8() + "\r\n");
    EXPECT_EQ(config.ClientIni(), elsewhere);
}

// The program may run from any working folder: relative paths read beside the executable,
// and a save writes them back as they were given.
TEST_F(ServerConfigTest, RelativePathsReadAgainstTheProgramsFolderAndSaveAsGiven) {
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("cfg")));
    qel::test::WriteFileBytes(folder.file(QStringLiteral("cfg/client.ini")), "");
    // The cases are a forward-slash path under the folder, a path going up one level, a backslash
    // path with a trailing separator, and an absolute path that needs no resolving.
    const QByteArray text =
        "[General]\r\nClient Ini Location=cfg/client.ini\r\n"
        "Qel File Location=../data/datasets/\r\n"
        "[Control]\r\nLPM Save path=data\\lpm\\\r\n"
        "[Files]\r\nVideoDir=/srv/video/\r\n";
    loadFixture(text);
    // With folder /tmp/abc, parent is /tmp, so "../data/datasets/" reads as /tmp/data/datasets/.
    const QString parent = QDir::cleanPath(folder.path() + QStringLiteral("/.."));
    EXPECT_EQ(config.ClientIni(), folder.file(QStringLiteral("cfg/client.ini")));
    EXPECT_EQ(config.QelFileLocation(), parent + QStringLiteral("/data/datasets/"));
    // Backslashes are read as separators: "data\lpm\" becomes <folder>/data/lpm/.
    EXPECT_EQ(config.LPMSavePath(), folder.file(QStringLiteral("data/lpm/")));
    EXPECT_EQ(config.VideoDir(), QStringLiteral("/srv/video/"));

    config.Save();
    const QByteArray saved = qel::test::ReadFileBytes(iniName);
    // Each line must appear exactly as loaded, backslashes included. The writer keeps the text it
    // was given, not the resolved absolute path.
    for (const char* line :
         {"Client Ini Location=cfg/client.ini\r\n", "Qel File Location=../data/datasets/\r\n",
          "LPM Save path=data\\lpm\\\r\n", "VideoDir=/srv/video/\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
}

// Fieldcount=5 means sections Field 1 to Field 5 are read. Field 2 is missing and adds nothing,
// while Field 6 and Field 101 lie beyond the count and are not read as pitches.
TEST_F(ServerConfigTest, PitchesAreReadSortedAndWrittenWithoutGaps) {
    loadFixture(
        "[General]\r\nFieldcount=5\r\nField selection required=1\r\n"
        "[Field 1]\r\nFieldName=Delta\r\nFieldID=4\r\nUnknown pitch key=kept\r\n"
        "[Field 3]\r\nFieldName=alpha\r\nFieldID=1\r\n"
        "[Field 4]\r\nFieldName=Charlie\r\nFieldID=3\r\n"
        "[Field 5]\r\nFieldName=bravo\r\nFieldID=2\r\n"
        "[Field 6]\r\nFieldName=stale\r\n"
        "[Field 101]\r\nFieldName=far away\r\n");
    // With "Field selection required=1" no default pitch is added, so the four named pitches are
    // all there is. The same file setting makes MeasurementPitchCanChange read true here; the next
    // test, without it, gives false.
    ASSERT_EQ(config.FieldSettingsCount(), 4);
    EXPECT_TRUE(config.MeasurementPitchCanChange());
    // The order alpha, bravo, Charlie, Delta ignores letter case: a case-sensitive order would put
    // Charlie and Delta first. It also matches FieldIDs 1 to 4.
    const char* sorted[] = {"alpha", "bravo", "Charlie", "Delta"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(config.FieldSettings(i)->FieldName(), QString::fromLatin1(sorted[i]));
    }
    // GetFieldSettings looks a pitch up by FieldID: ID 3 is Charlie, and ID 9 gives nullptr.
    // FieldSettings takes an index and throws past the last one.
    EXPECT_EQ(config.GetFieldSettings(3)->FieldName(), QStringLiteral("Charlie"));
    EXPECT_EQ(config.GetFieldSettings(9), nullptr);
    EXPECT_THROW(config.FieldSettings(4), EArgumentOutOfRangeException);

    // Saving renumbers the pitches as Field 1 to Field 4 in sorted order, so the gap left by the
    // missing Field 2 closes.
    config.Save();
    qel::IniFile saved(iniName);
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("General"), QStringLiteral("Fieldcount"), 0), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(saved.ReadString(QStringLiteral("Field %1").arg(i + 1),
                                   QStringLiteral("FieldName"), QString()),
                  QString::fromLatin1(sorted[i]));
    }
    // Field 5 and the stale Field 6 are removed because they lie above the new count. Field 101 is
    // left as it was.
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("Field 5")));
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("Field 6")));
    EXPECT_TRUE(saved.SectionExists(QStringLiteral("Field 101")));
}

// Every pitch has a name and selection is not required, so an unnamed default pitch is appended.
// It takes its settings directory from the [Control] location key, with a trailing backslash
// added: "C:\LPM" becomes "C:\LPM\".
TEST_F(ServerConfigTest, DefaultPitchIsAddedWhenEveryPitchHasAName) {
    loadFixture(
        "[General]\r\nFieldcount=1\r\n[Field 1]\r\nFieldName=Main\r\n"
        "[Control]\r\nAbatec Inifiles location=C:\\LPM\r\n");
    ASSERT_EQ(config.FieldSettingsCount(), 2);
    EXPECT_FALSE(config.MeasurementPitchCanChange());
    const auto added = config.FieldSettings(1);
    EXPECT_EQ(added->FieldName(), QString());
    EXPECT_EQ(added->AbatecSettingsDirectory(), QStringLiteral("C:\\LPM\\"));
    // DefaultField returns the unnamed pitch. Once that pitch is given a name, the next call
    // appends a new unnamed one, which raises the count from 2 to 3.
    EXPECT_EQ(config.DefaultField(), added);
    added->setFieldName(QStringLiteral("Second"));
    const auto appended = config.DefaultField();
    EXPECT_EQ(appended, config.FieldSettings(2));
    EXPECT_EQ(config.FieldSettingsCount(), 3);
}

// The plain text "abc" is stored as "fn18" in a version-1 file and as "~}|" in a file without a
// version, so ReadPassword chooses its decoding from the FileVersion that was loaded. In both
// forms "******" and a missing key give the fallback, while an empty value stays empty.
TEST_F(ServerConfigTest, PasswordsFollowTheFileVersion) {
    const struct {
        const char* version;  // "Server IniFile Version" line, or empty
        const char* stored;   // nullptr: key missing
        const char* expected;
    } cases[] = {
        {"Server IniFile Version=1\r\n", "fn18", "abc"},
        {"Server IniFile Version=1\r\n", "bCx8bXprPg==", "s3cret!"},
        {"Server IniFile Version=1\r\n", "******", "fallback"},
        {"Server IniFile Version=1\r\n", "", ""},
        {"Server IniFile Version=1\r\n", nullptr, "fallback"},
        {"", "~}|", "abc"},
        {"", "******", "fallback"},
        {"", nullptr, "fallback"},
        {"", "", ""},
    };
    // Each case loads the file, so FileVersion is set from it, and then reads the key through a
    // separate IniFile opened on the same file.
    for (const auto& c : cases) {
        QByteArray file = QByteArray("[General]\r\n") + c.version + "[P]\r\n";
        if (c.stored) {
            file += QByteArray("Key=") + c.stored + "\r\n";
        }
        loadFixture(file);
        qel::IniFile ini(iniName);
        EXPECT_EQ(config.ReadPassword(ini, QStringLiteral("P"), QStringLiteral("Key"),
                                      QStringLiteral("fallback")),
                  QString::fromLatin1(c.expected))
            << c.version << (c.stored ? c.stored : "<missing>");
    }

    // Loading a version-1 file puts the writer into the version-1 form before anything is written.
    loadFixture("[General]\r\nServer IniFile Version=1\r\n");
    qel::IniFile ini(folder.file(QStringLiteral("passwords.ini")));
    const QString longPassword = QString(300, u'x') + QStringLiteral("!end");
    config.WritePassword(ini, QStringLiteral("P"), QStringLiteral("Short"),
                         QStringLiteral("Pass word"));
    config.WritePassword(ini, QStringLiteral("P"), QStringLiteral("Long"), longPassword);
    // The test reads the file only after UpdateFile, because that is when the IniFile writes its
    // changes to disk.
    ini.UpdateFile();
    const QByteArray text = qel::test::ReadFileBytes(ini.FileName());
    EXPECT_TRUE(text.contains("\r\nShort=T35sbD9ocG17\r\n"));
    // Three line feeds: the [P] header and two keys. The 304-character password is therefore
    // written on a single line, and it reads back unchanged.
    EXPECT_EQ(text.count('\n'), 3);
    EXPECT_EQ(config.ReadPassword(qel::IniFile(ini.FileName()), QStringLiteral("P"),
                                  QStringLiteral("Long"), QString()),
              longPassword);
}

// Passwords of an old file are written in the new form; reading them again from the saved file
// must use the new form too.
TEST_F(ServerConfigTest, SaveUpdatesTheFileVersionUsedForPasswords) {
    loadFixture(
        "[General]\r\nPower Control count=1\r\n"
        "[Power control 1]\r\nDeviceName=Hub\r\nAdmin Password=~}|\r\n");
    ASSERT_EQ(config.ExpertPowerControlCount(), 1);
    EXPECT_EQ(config.GetExpertPowerControl(0)->AdminPassword(), QStringLiteral("abc"));
    config.Save();
    EXPECT_EQ(config.FileVersion(), 1);
    qel::IniFile saved(iniName);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Power control 1"), QStringLiteral("Admin Password"),
                               QString()),
              QStringLiteral("fn18"));
    EXPECT_EQ(config.ReadPassword(saved, QStringLiteral("Power control 1"),
                                  QStringLiteral("Admin Password"), QString()),
              QStringLiteral("abc"));
}

// Scrambling keeps seven bits of a character: every writer of a scrambled password warns, once,
// naming the key, and still writes the value.
TEST_F(ServerConfigTest, PasswordsThatScramblingChangesAreSavedWithAWarning) {
    // "ä" and "ö" fall outside seven bits, so scrambling changes this password. Each entry below
    // pairs the text that the warning must contain with the setter that reaches that key.
    const QString lossy = QStringLiteral("pässwörd");
    const struct {
        const char* key;
        std::function<void(TqelServerConfig&, const QString&)> set;
    } writers[] = {
        {"[General] \"Recording Server UNC Password\"",
         [](TqelServerConfig& c, const QString& v) { c.setRecordingServerUNCPassword(v); }},
        {"[GameOn] \"Password\"",
         [](TqelServerConfig& c, const QString& v) { c.setGameOnDirPassword(v); }},
        {"[Nokia] \"Password\"",
         [](TqelServerConfig& c, const QString& v) { c.setNokiaPassword(v); }},
        {"[Field 1] \"ZXY Password\"",
         [](TqelServerConfig& c, const QString& v) { c.DefaultField()->setZXYPassword(v); }},
        {"[Dome 1] \"RTSPPassword\"",
         [](TqelServerConfig& c, const QString& v) { c.GetCamera(0)->setRTSPPassword(v); }},
        {"[Power control 1] \"Admin Password\"",
         [](TqelServerConfig& c, const QString& v) {
             c.GetExpertPowerControl(0)->setAdminPassword(v);
         }},
        {"[Power control 1] \"User password\"",
         [](TqelServerConfig& c, const QString& v) {
             c.GetExpertPowerControl(0)->setUserPassword(v);
         }},
        {"[BallTracking server 1] \"LPP Password\"",
         [](TqelServerConfig& c, const QString& v) {
             c.GetBallTrackingServer(0)->setLPPPassword(v);
         }},
    };
    QStringList lines;
    // The hook collects every log line into the local list. It is reset at the end so that later
    // tests never write into a list that no longer exists.
    Logger().OnLog = [&lines](TlpmLogLevel, TlpmLogCategory, const QString& aLine) {
        lines << aLine;
    };
    for (const auto& w : writers) {
        TqelServerConfig c;
        // A camera, a power control and a ball tracking server are created first, so the lambdas
        // that index entry 0 find something there.
        c.LoadCameras(1, nullptr);
        c.AddPowerControl();
        c.BallTrackingServerAdd();
        // The new object has not loaded anything, so the file name is set explicitly for Save to
        // write to.
        c.setIniFileName(iniName);
        lines.clear();
        w.set(c, lossy);
        c.Save();
        ASSERT_EQ(lines.size(), 1) << w.key << " " << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(w.key))) << lines[0].toStdString();
        // The warning names the key but must not contain the password itself.
        EXPECT_FALSE(lines[0].contains(lossy));
        // Written all the same, in the form the file can hold.
        w.set(c, QStringLiteral("abc"));
        lines.clear();
        c.Save();
        EXPECT_TRUE(lines.isEmpty()) << w.key << " " << lines.join(u'\n').toStdString();
    }
    Logger().OnLog = nullptr;
}

// A reader's handle keeps its entry alive while the main thread reloads and deletes. Run under
// AddressSanitizer and ThreadSanitizer.
TEST_F(ServerConfigTest, HandedOutEntriesOutliveReloadsAndDeletes) {
    qel::test::WriteFileBytes(
        iniName,
        "[General]\r\nCamera Count=1\r\nFieldcount=1\r\nField selection required=1\r\n"
        "BallTrackingServers=1\r\n[Dome 1]\r\nX=100\r\nPreset count=1\r\n"
        "[Dome 1 Preset 1]\r\nDescription=Goal\r\n[Field 1]\r\nFieldName=Main\r\nFieldID=4\r\n"
        "[BallTracking server 1]\r\nID=1\r\nDescription=Ball\r\n");
    config.load(iniName);
    // taken lets the main thread start changing things only after the reader holds all four
    // handles. freed makes the reader check those handles only after the changes are done.
    std::latch taken(1);
    std::latch freed(1);
    std::atomic<bool> stop{false};
    std::thread reader([this, &taken, &freed, &stop] {
        // Camera, preset, pitch and ball tracking server handles are taken before any change, one
        // from each list the main thread will replace or shrink.
        const auto camera = config.GetCamera(0);
        const auto preset = camera->GetPreset(0);
        const auto pitch = config.GetFieldSettings(4);
        const auto server = config.GetBallTrackingServer(0);
        taken.count_down();
        freed.wait();
        // The camera was given other values and no presets; the preset taken before lives on.
        EXPECT_EQ(camera->PosXinMM(), 300);
        EXPECT_EQ(camera->PresetCount(), 0);
        EXPECT_EQ(preset->Description(), QStringLiteral("Goal"));
        EXPECT_EQ(pitch->FieldName(), QStringLiteral("Main"));
        EXPECT_EQ(server->Description(), QStringLiteral("Ball"));
        while (!stop) {
            // Lists are swapped whole: there is always a camera 0, and it has its preset.
            EXPECT_EQ(config.GetCamera(0)->GetPreset(0)->Description(), QStringLiteral("Goal"));
            // The main thread keeps deleting pitch 0 between loads, so pitch ID 4 may be missing
            // at any moment; it is checked only when it is found.
            if (const auto current = config.GetFieldSettings(4)) {
                EXPECT_EQ(current->FieldName(), QStringLiteral("Main"));
            }
        }
    });
    taken.wait();
    // Assign copies the replacement into the existing camera object, which carries X 300 and no
    // presets. The reader's camera handle therefore sees these values even after the list is
    // rebuilt.
    TqelCameraSettings replacement(nullptr);
    replacement.setPosXinMM(300);
    config.GetCamera(0)->Assign(replacement);
    // Asking for two cameras when the file gave one rebuilds the camera list. The deletes that
    // follow remove the only pitch and the only server while the reader still holds them.
    config.LoadCameras(2, nullptr);
    config.DeleteFieldSetting(0);
    ASSERT_TRUE(config.BallTrackingServerDelete(0));
    config.load(iniName);
    freed.count_down();
    // Each round reloads the file, which gives one camera. Even rounds ask for two cameras and
    // rebuild the list, while odd rounds ask for the count already there and leave the list alone.
    for (int i = 0; i < 20; ++i) {
        config.load(iniName);
        config.LoadCameras(2 - i % 2, nullptr);
        config.DeleteFieldSetting(0);
    }
    stop = true;
    reader.join();
}

// Setting a value equal to the current one leaves Modified false. Here that is the current NTP
// server, and 1.0 and true, which are the defaults written in the first test.
TEST_F(ServerConfigTest, SettersMarkModifiedOnlyOnChange) {
    config.load(iniName);
    config.setNTPTimeServer(config.NTPTimeServer());
    config.setPositionChange(1.0);
    config.setCleanupLPMFiles(true);
    EXPECT_FALSE(config.Modified());
    config.setPositionChange(1.5);
    EXPECT_TRUE(config.Modified());

    const struct {
        int32_t set;
        int32_t stored;
    } intervals[] = {{50, 100}, {149, 100}, {150, 200}, {250, 300}, {INT32_MAX, 2147483600}};
    for (const auto& c : intervals) {
        config.setModified(false);
        config.setStoreLiveDataInterval(c.set);
        EXPECT_EQ(config.StoreLiveDataInterval(), c.stored) << c.set;
        EXPECT_TRUE(config.Modified()) << c.set;
    }
    // Rounding is done only by the setter: 150 read from the file stays 150.
    loadFixture("[Files]\r\nStore Livedata Interval=150\r\n");
    EXPECT_EQ(config.StoreLiveDataInterval(), 150);

    // A trailing "/" is added when the path ends in neither separator, a path ending in a
    // backslash is kept as it is, and an empty path becomes "/".
    config.setVideoDir(QStringLiteral("/videos"));
    EXPECT_EQ(config.VideoDir(), QStringLiteral("/videos/"));
    config.setVideoDir(QStringLiteral("D:\\Videos\\"));
    EXPECT_EQ(config.VideoDir(), QStringLiteral("D:\\Videos\\"));
    config.setVideoDir(QString());
    EXPECT_EQ(config.VideoDir(), QStringLiteral("/"));
}

TEST_F(ServerConfigTest, SaveBacksUpTheOldFileUnderItsOwnDate) {
    // The backup name is taken from the old file's modification date, not from today, so the
    // file's time is set before loading.
    qel::test::WriteFileBytes(iniName, "[General]\r\nTCP Server Port=4100\r\n");
    QFile file(iniName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2020, 8, 14), QTime(23, 30)),
                                 QFileDevice::FileModificationTime));
    file.close();
    config.load(iniName);
    config.Save();
    // The backup holds the old bytes unchanged and is named qelServer_ini_ plus that date in
    // yyyyMMdd form.
    EXPECT_EQ(backups(), QStringList({QStringLiteral("qelServer_ini_20200814.bak")}));
    EXPECT_EQ(qel::test::ReadFileBytes(folder.file(QStringLiteral("qelServer_ini_20200814.bak"))),
              QByteArray("[General]\r\nTCP Server Port=4100\r\n"));

    // The file now bears today's date, and so does the next backup.
    config.Save();
    // The name is built from the date of the file now on disk, which the two saves have just
    // written.
    const QString today = QStringLiteral("qelServer_ini_%1.bak")
                              .arg(QFileInfo(iniName).lastModified().date().toString("yyyyMMdd"));
    EXPECT_EQ(backups(), QStringList({QStringLiteral("qelServer_ini_20200814.bak"), today}));
}

TEST_F(ServerConfigTest, UnknownKeysAndSectionsStayInPlace) {
    // The unknown key has spaces around "=" and a trailing space. The unknown section has a
    // comment line, a quoted value and a line without "=".
    const QByteArray unknownGeneral = "Unknown  =  spaced value \r\n";
    const QByteArray unknownSection =
        "; the partner's notes\r\n[Mystery]\r\nx=\"1\"\r\nfree text\r\n";
    loadFixture("[General]\r\nServer IniFile Version=1\r\n" + unknownGeneral +
                "TCP Server Port=4100\r\n\r\n" + unknownSection +
                "[Control]\r\nLog communication=1\r\n");
    // Changing one known key forces a rewrite, while the unknown text around it must come out in
    // the same place and byte for byte.
    config.setLogCommunication(false);
    config.Save();
    const QByteArray text = qel::test::ReadFileBytes(iniName);
    EXPECT_TRUE(text.startsWith("[General]\r\nServer IniFile Version=1\r\n" + unknownGeneral +
                                "TCP Server Port=4100\r\n"));
    EXPECT_TRUE(
        text.contains("\r\n\r\n" + unknownSection + "[Control]\r\nLog communication=0\r\n"));
}

// GetSelectedLanguage returns the selected language when there is one, otherwise the default
// language, and "en" when both are empty.
TEST_F(ServerConfigTest, SelectedLanguageFallsBackToTheDefault) {
    const struct {
        const char* selected;
        const char* defaultLanguage;
        const char* expected;
    } cases[] = {{"ru", "DE", "ru"}, {"", "DE", "DE"}, {"", "", "en"}};
    for (const auto& c : cases) {
        TqelServerConfig languages;
        languages.setSelectedLanguage(QString::fromLatin1(c.selected));
        languages.setDefaultLanguage(QString::fromLatin1(c.defaultLanguage));
        EXPECT_EQ(languages.GetSelectedLanguage(), QString::fromLatin1(c.expected));
    }
    // The file's default language becomes the selected one unless the command line chose.
    loadFixture("[General]\r\nDefault Language=nl\r\n");
    // Loading copies the file's default language into SelectedLanguage when none was selected
    // before.
    EXPECT_EQ(config.SelectedLanguage(), QStringLiteral("nl"));
    TqelServerConfig chosen;
    chosen.setSelectedLanguage(QStringLiteral("ru"));
    // A language selected before load is kept, even though the file names another default.
    chosen.load(iniName);
    EXPECT_EQ(chosen.GetSelectedLanguage(), QStringLiteral("ru"));
}

// A data-bits number outside the type (9) leaves the value from before the load, while text that
// is not a number, or a missing key, gives dbEight. Baud rates that are not in the type give
// br57600. Parity values outside the type, or a missing key, give prNone.
TEST_F(ServerConfigTest, StartSignalNumbersOutsideTheirTypes) {
    const struct {
        const char* file;
        TDataBits dataBits;  // dbSix before the load
        TBaudRate baudRate;
        TParityBits parity;
    } cases[] = {
        {"Databits=9\r\nBaudRate=12345\r\n", dbSix, br57600, prNone},
        {"Databits=5\r\nBaudRate=9600\r\nPartityBits=2\r\n", dbFive, br9600, prEven},
        {"Databits=x\r\nBaudRate=256000\r\nPartityBits=9\r\n", dbEight, br256000, prNone},
        {"BaudRate=110\r\nPartityBits=-1\r\n", dbEight, br110, prNone},
    };
    for (const auto& c : cases) {
        // dbSix is set before every load, so a case that keeps the old value can be told apart
        // from one that falls to the default.
        config.setStartSignalDataBits(dbSix);
        loadFixture(QByteArray("[Start Signal]\r\n") + c.file);
        EXPECT_EQ(config.StartSignalDataBits(), c.dataBits) << c.file;
        EXPECT_EQ(config.StartSignalBaudRate(), c.baudRate) << c.file;
        EXPECT_EQ(config.StartSignalParity(), c.parity) << c.file;
    }
    // brCustom has no number of its own, so the file receives 57600.
    config.setStartSignalBaudRate(brCustom);
    config.Save();
    EXPECT_EQ(qel::IniFile(iniName).ReadInteger(QStringLiteral("Start Signal"),
                                                QStringLiteral("BaudRate"), 0),
              57600);
}

TEST_F(ServerConfigTest, LoadSaveLoadGivesEqualSettings) {
    // The defaults are captured before load so that the loop at the end can check that every
    // setter really changed its value.
    const QStringList defaults = Snapshot(config);
    config.load(iniName);
    config.setServerPort(QStringLiteral("4001"));
    // ClientIni must name an existing file, so the file is created before the save and the reload
    // that follow.
    config.setClientIni(folder.file(QStringLiteral("client.ini")));
    qel::test::WriteFileBytes(config.ClientIni(), "");
    config.setCreateQelfile(true);
    config.setQelFileLocation(QStringLiteral("/data/qel/"));
    config.setAllClientsCanBeMain(true);
    config.setPositionSensitivity(86);
    config.setPositionOffsetCOM(41);
    config.setPositionOffsetIP(501);
    config.setPositionIntervalCOM(42);
    config.setPositionIntervalIP(101);
    config.setPositionChange(2.75);
    config.setMinMovementInMM(31);
    config.setSendPositionData(true);
    config.setUseSingleComPort(true);
    config.setSingleComPort(QStringLiteral("/dev/ttyS1"));
    config.setAccelerometer(true);
    config.setShowTelemetryAsHosand(false);
    config.setHosandModulesInSystem(false);
    config.setTransponderHeightinMM(1600);
    config.setRestrictAccess(true);
    config.setFieldDirectory(QStringLiteral("/data/fields"));
    config.setAutoActivateDefaultPreparation(true);
    config.setDefaultLanguage(QStringLiteral("  de "));
    config.setWebServerInterfacePort(8080);
    config.setNTPTimeServer(QStringLiteral("ntp.example.org"));
    config.setAutoSelectFollowing(true);
    config.setDefaultMeasurementPitch(QStringLiteral("Main"));
    config.setMeasurementPitchCanChange(true);
    config.setCamFieldDef(QStringLiteral("pitch.fld"));
    config.setIPAbatecServer(QStringLiteral("10.0.0.1"));
    config.setIPControlePC(QStringLiteral("10.0.0.2"));
    config.setIPUPDReceiverPC(QStringLiteral("10.0.0.3"));
    config.setEnableRemoteControl(true);
    config.setLogCommunication(true);
    config.setLPMPauseTimeInMS(501);
    config.setLPMTPInFieldMM(502);
    config.setLPMTPOffFieldMM(503);
    config.setLPMTPOffFieldTimeMS(1001);
    config.setLPMTransponder3D(true);
    config.setLPMStoreDataLog(true);
    config.setLPMSavePath(QStringLiteral("/data/lpm/"));
    config.setUserFile(QStringLiteral("/etc/qel/users.ini"));
    config.setTransponderFile(QStringLiteral(".\\transponders.ini"));
    config.setVideoDir(QStringLiteral("/data/video"));
    config.setCleanupVideo(true);
    config.setCleanupLPMFiles(false);
    config.setStoreLiveDataInterval(300);
    config.setStartSignalEnabled(true);
    config.setStartSignalComPort(QStringLiteral("/dev/ttyUSB0"));
    config.setStartSignalDataBits(dbSeven);
    config.setStartSignalBaudRate(br115200);
    config.setStartSignalParity(prOdd);
    config.setStartSignalStopBits(sbTwoStopBits);
    config.setDatabaseConnectionString(QStringLiteral("Provider=SQLite;Data Source=qel.db"));
    // Unnamed, so that the reloaded list gets no default pitch added.
    const auto field = config.DefaultField();
    field->setFieldID(7);
    field->setAbatecSettingsDirectory(QStringLiteral("C:\\LPM"));
    field->setUDPListenPort(75);
    field->setLPMDataProtocol(dtpDebugDataFormat);
    // IDs are enabled out of numeric order. Snapshot compares them in list order, so the reloaded
    // pitch must list them the same way as this one.
    field->EnableBTS(2);
    field->EnableBTS(1);
    const auto power = config.AddPowerControl();
    power->setDeviceName(QStringLiteral("Hub"));
    power->setIPAddress(QStringLiteral("10.0.0.9"));
    power->setPortNumber(80);
    power->setAdminPassword(QStringLiteral("admin pw"));
    power->setUserPassword(QStringLiteral("user pw"));
    power->setUseOVhtml(true);
    for (int i = 0; i < 2; ++i) {
        const auto server = config.BallTrackingServerAdd();
        server->setDescription(QStringLiteral("Ball %1").arg(i));
        server->setIPAddress(QStringLiteral("10.0.1.%1").arg(i));
        server->setPortNr(4101 + i);
        server->setRecordBallData(i == 1);
        server->setLPPLocation(QStringLiteral("/lpp"));
        server->setLPPUsername(QStringLiteral("lpp"));
        server->setLPPPassword(QStringLiteral("lpp pw %1").arg(i));
    }
    // One camera differs from the default count of 0, so the camera count also takes part.
    config.LoadCameras(1, nullptr);
    config.Save();

    TqelServerConfig reloaded;
    // Reading with a different decimal separator than the writer had checks that saved decimals
    // such as 2.75 do not depend on it.
    reloaded.setDecimalSeparator(u'.');
    reloaded.load(iniName);
    const QStringList changed = Snapshot(config);
    EXPECT_EQ(Snapshot(reloaded), changed);
    // Every setting took part: none kept its default, except the one that "Auto activate
    // default preparation" needs off.
    for (const QString& line : changed) {
        if (line != QStringLiteral("FieldSelectionRequired=0")) {
            EXPECT_FALSE(defaults.contains(line)) << line.toStdString();
        }
    }
}

// Ball tracking keys in [Control] are turned into a server with ID 1, a fixed description and port
// 0, and the pitch enables that ID. Three load and save cycles keep exactly one server. After the
// first save the [Control] key is gone, so later loads read the saved server section instead of
// adding another server.
TEST_F(ServerConfigTest, CarriedOverBallTrackingServerIsNotAddedAgain) {
    qel::test::WriteFileBytes(
        iniName,
        "[Control]\r\nBalltracking Enabled=1\r\nBalltracking server IP=10.1.1.1\r\n"
        "Balltracking Record Ball Data=1\r\n"
        "[General]\r\nFieldcount=1\r\nField selection required=1\r\n"
        "[Field 1]\r\nFieldName=Main\r\n");
    for (int cycle = 0; cycle < 3; ++cycle) {
        config.load(iniName);
        ASSERT_EQ(config.BallTrackingserverCount(), 1) << cycle;
        const auto server = config.GetBallTrackingServer(0);
        EXPECT_EQ(server->ID(), 1);
        EXPECT_EQ(server->Description(), QStringLiteral("Balltracking server"));
        EXPECT_EQ(server->IPAddress(), QStringLiteral("10.1.1.1"));
        EXPECT_EQ(server->PortNr(), 0);
        EXPECT_TRUE(server->RecordBallData());
        const auto field = config.FieldSettings(0);
        ASSERT_EQ(field->EnabledBTSIDCount(), 1) << cycle;
        EXPECT_EQ(field->EnabledBTSID(0), 1);
        config.Save();
    }
    EXPECT_FALSE(qel::IniFile(iniName).ValueExists(QStringLiteral("Control"),
                                                   QStringLiteral("Balltracking Enabled")));
}

// A huge Fieldcount is read only up to Field 1000: that section is read, Field 1001 is not. The
// named pitch then gets an unnamed default pitch appended, giving 2. The camera count is capped at
// kMaxCameraCount. An impossible server count gives no servers, and a negative power control count
// gives none.
TEST_F(ServerConfigTest, DamagedCountsAreBounded) {
    loadFixture(
        "[General]\r\nFieldcount=2147483647\r\nCamera Count=100000\r\n"
        "BallTrackingServers=999999999\r\nPower Control count=-5\r\n"
        "[Field 1000]\r\nFieldName=last read\r\n[Field 1001]\r\nFieldName=beyond\r\n");
    EXPECT_EQ(config.CamCount(), qel::kMaxCameraCount);
    // The last camera below the cap exists and knows its own index.
    EXPECT_EQ(config.GetCamera(255)->CameraIndex(), 255);
    EXPECT_EQ(config.BallTrackingserverCount(), 0);
    EXPECT_EQ(config.ExpertPowerControlCount(), 0);
    ASSERT_EQ(config.FieldSettingsCount(), 2);
    EXPECT_EQ(config.FieldSettings(0)->FieldName(), QStringLiteral("last read"));
}

// Cameras point back to the config that owns them. LoadCameras with the current count keeps the
// same objects and leaves Modified false, while a different count rebuilds the list and marks it.
TEST_F(ServerConfigTest, CamerasAreRebuiltOnlyForAnotherCount) {
    loadFixture("[General]\r\nCamera Count=2\r\n");
    ASSERT_EQ(config.CamCount(), 2);
    const auto first = config.GetCamera(0);
    EXPECT_EQ(first->Config(), &config);
    EXPECT_EQ(config.GetCamera(1)->CameraIndex(), 1);
    config.LoadCameras(2, nullptr);
    EXPECT_EQ(config.GetCamera(0), first);
    EXPECT_FALSE(config.Modified());
    config.LoadCameras(3, nullptr);
    EXPECT_EQ(config.CamCount(), 3);
    EXPECT_TRUE(config.Modified());
    EXPECT_THROW(config.GetCamera(3), EArgumentOutOfRangeException);
}

TEST_F(ServerConfigTest, CamFieldDefLoadsTheFieldObjectNames) {
    QStringList asked;
    // The loader gets the full path of the file and fills the line and area lists. It returns
    // false for any file other than pitch.fld.
    qel::SetCamFieldObjectLoader(
        [&asked](const QString& aName, QStringList& aLines, QStringList& aAreas) {
            // The loader is given the path in the client settings' field folder.
            const QString fieldDir = ClientConfig()->FieldDir();
            // The field folder prefix is removed before the name is recorded, so the expected list
            // does not depend on where FieldDir points.
            asked.append(aName.startsWith(fieldDir) ? aName.mid(fieldDir.size()) : aName);
            if (aName != fieldDir + QStringLiteral("pitch.fld")) {
                return false;
            }
            aLines = QStringList({QStringLiteral("Start"), QStringLiteral("Finish")});
            aAreas = QStringList({QStringLiteral("Box")});
            return true;
        });
    loadFixture("[General]\r\nCamera Field Definition Field=pitch.fld\r\n");
    EXPECT_EQ(config.CamFieldLines(), QStringList({"Start", "Finish"}));
    EXPECT_EQ(config.CamFieldAreas(), QStringList({"Box"}));
    // Loading the name from the file fills the lists without marking the object modified.
    EXPECT_FALSE(config.Modified());

    // Setting the same name neither marks the object modified nor calls the loader again, which is
    // why pitch.fld appears only once in asked.
    config.setCamFieldDef(QStringLiteral("pitch.fld"));
    EXPECT_FALSE(config.Modified());
    // A name the loader rejects marks the object modified and empties both lists.
    config.setCamFieldDef(QStringLiteral("missing.fld"));
    EXPECT_TRUE(config.Modified());
    EXPECT_TRUE(config.CamFieldLines().isEmpty());
    EXPECT_TRUE(config.CamFieldAreas().isEmpty());
    EXPECT_EQ(asked, QStringList({"pitch.fld", "missing.fld"}));
}

TEST_F(ServerConfigTest, ListLookUps) {
    // FindUser and DeleteUser ignore letter case. Deleting a name that does not exist does
    // nothing, while "coach" removes "Coach".
    TqelUser* user = config.AddUser();
    user->setUsername(QStringLiteral("Coach"));
    EXPECT_EQ(config.FindUser(QStringLiteral("COACH")), user);
    EXPECT_EQ(config.FindUser(QStringLiteral("other")), nullptr);
    config.DeleteUser(QStringLiteral("nobody"));
    config.DeleteUser(QStringLiteral("coach"));
    EXPECT_EQ(config.UserCount(), 0);
    EXPECT_THROW(config.GetUser(0), EArgumentOutOfRangeException);

    const auto power = config.AddPowerControl();
    power->setDeviceName(QStringLiteral("Hub"));
    // ExpertPowerControlByName matches case exactly, while GetPowerControl ignores case.
    EXPECT_EQ(config.ExpertPowerControlByName(QStringLiteral("hub")), nullptr);
    EXPECT_EQ(config.ExpertPowerControlByName(QStringLiteral("Hub")), power);
    EXPECT_EQ(config.GetPowerControl(QStringLiteral("HUB")), power);

    // A new server's ID is one more than the largest ID so far: the first gets 1, and after IDs 5
    // and -3 the next gets 6.
    const auto first = config.BallTrackingServerAdd();
    EXPECT_EQ(first->ID(), 1);
    first->setID(5);
    config.BallTrackingServerAdd()->setID(-3);
    EXPECT_EQ(config.BallTrackingServerAdd()->ID(), 6);
    EXPECT_EQ(config.BallTrackingServerByID(5), first);
    // BallTrackingServerDelete takes an index and returns false when it is out of range: with
    // three servers, index 3 is refused and index 0 removes the one with ID 5.
    EXPECT_FALSE(config.BallTrackingServerDelete(3));
    EXPECT_TRUE(config.BallTrackingServerDelete(0));
    EXPECT_EQ(config.BallTrackingServerByID(5), nullptr);
    EXPECT_EQ(config.BallTrackingserverCount(), 2);
}

// A server section without an ID key gets the server count plus one, here 2. A missing port reads
// as 0.
TEST_F(ServerConfigTest, ServerSectionWithoutIDTakesTheCountPlusOne) {
    loadFixture(
        "[General]\r\nBallTrackingServers=1\r\n[BallTracking server 1]\r\nIP Address=10.2.2.2\r\n");
    ASSERT_EQ(config.BallTrackingserverCount(), 1);
    EXPECT_EQ(config.GetBallTrackingServer(0)->ID(), 2);
    EXPECT_EQ(config.GetBallTrackingServer(0)->PortNr(), 0);
}

// Other threads read while the main thread loads, edits and saves. Meaningful under
// ThreadSanitizer; elsewhere it shows that readers never see torn text.
TEST_F(ServerConfigTest, ValuesCanBeReadWhileTheMainThreadEdits) {
    config.load(iniName);
    std::atomic<bool> stop{false};
    // The reader only calls getters and, for the NTP server, accepts either of the two values the
    // main thread sets, never a mix of them.
    std::thread reader([this, &stop] {
        while (!stop) {
            const QString server = config.NTPTimeServer();
            EXPECT_TRUE(server == QStringLiteral("pool.ntp.org") ||
                        server == QStringLiteral("ntp.example.org"));
            (void)config.PositionChange();
            (void)config.ServerPort();
            for (int i = 0; i < config.FieldSettingsCount(); ++i) {
                (void)config.GetFieldSettings(i);
            }
        }
    });
    // Each round changes a string, a double and the port, and appends a pitch, so the reader meets
    // both changed values and a growing pitch list.
    for (int i = 0; i < 20; ++i) {
        config.setNTPTimeServer(i % 2 ? QStringLiteral("pool.ntp.org")
                                      : QStringLiteral("ntp.example.org"));
        config.setPositionChange(i);
        config.setServerPort(QString::number(4000 + i));
        config.AddFieldSetting()->setFieldID(i);
    }
    config.Save();
    stop = true;
    reader.join();
}

// ServerConfig() returns a non-null object, and every call returns the same pointer.
TEST(ServerConfigSingleton, IsCreatedOnce) {
    TqelServerConfig* first = ServerConfig();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ServerConfig(), first);
}

}  // namespace
