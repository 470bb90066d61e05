#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <thread>
#include <vector>

#include "foundation/settings/partner_settings.h"
#include "foundation/settings/server_config.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

class PartnerSettingsTest : public ::testing::Test {
protected:
    void loadFixture(const QByteArray& aText) {
        qel::test::WriteFileBytes(iniName, aText);
        config.load(iniName);
    }
    QString makeFolder(const QString& aName, bool aWithSettings) {
        const QString path = folder.file(aName);
        EXPECT_TRUE(QDir().mkpath(path));
        if (aWithSettings) {
            qel::test::WriteFileBytes(path + QStringLiteral("/settings.ini"), "");
        }
        return path + u'/';
    }

    qel::test::TempFolder folder;
    QString iniName = folder.file(QStringLiteral("qelServer.ini"));
    TqelServerConfig config;
};

TEST_F(PartnerSettingsTest, RecordingByReadsAndSetsTheFlags) {
    // DomeControlEnabled, VideoRecording, UseVideoRecordingServer, UseGameOnVideoRecording
    const struct {
        bool dome, video, server, gameOn;
        TqelRecordingBy read;
    } reads[] = {
        {false, false, false, false, recNone},    {true, false, false, false, recDomeControl},
        {true, true, false, false, recQelServer}, {false, true, true, true, recRecordingServer},
        {true, false, true, true, recGameOn},     {false, false, true, false, recNone},
    };
    for (const auto& r : reads) {
        config.setDomeControlEnabled(r.dome);
        config.setVideoRecording(r.video);
        config.setUseVideoRecordingServer(r.server);
        config.setUseGameOnVideoRecording(r.gameOn);
        EXPECT_EQ(config.RecordingBy(), r.read) << r.dome << r.video << r.server << r.gameOn;
    }

    const struct {
        TqelRecordingBy value;
        bool dome, video, server, gameOn;
    } writes[] = {
        {recNone, false, false, false, false},         {recDomeControl, true, false, false, false},
        {recQelServer, true, true, false, false},  // dome control left as it was
        {recRecordingServer, true, true, true, false}, {recGameOn, true, false, false, true},
    };
    for (const auto& w : writes) {
        config.setDomeControlEnabled(true);
        config.setVideoRecording(true);
        config.setUseVideoRecordingServer(true);
        config.setUseGameOnVideoRecording(true);
        config.setModified(false);
        config.setRecordingBy(w.value);
        EXPECT_EQ(config.RecordingBy(), w.value);
        EXPECT_EQ(config.DomeControlEnabled(), w.dome) << w.value;
        EXPECT_EQ(config.VideoRecording(), w.video) << w.value;
        EXPECT_EQ(config.UseVideoRecordingServer(), w.server) << w.value;
        EXPECT_EQ(config.UseGameOnVideoRecording(), w.gameOn) << w.value;
        // A changed way of recording must reach the file like any other change.
        EXPECT_TRUE(config.Modified()) << w.value;
    }
    config.setModified(false);
    config.setRecordingBy(recGameOn);
    EXPECT_FALSE(config.Modified());
}

TEST_F(PartnerSettingsTest, NokiaURLForms) {
    const struct {
        const char* user;
        const char* password;
        int32_t port;
        const char* url;
    } cases[] = {
        {"qel", "", 80, "http://qel@partner.example"},
        {"qel", "QTX7358", 9998, "http://qel:QTX7358@partner.example:9998"},
        {"", "QTX7358", 9998, "http://partner.example:9998"},
        {"", "", 80, "http://partner.example"},
        // Reserved characters cannot move the credentials to another host.
        {"qel", "p@ss:w/rd", 9998, "http://qel:p%40ss%3Aw%2Frd@partner.example:9998"},
        {"a@evil.example", "x", 80, "http://a%40evil.example:x@partner.example"},
        {"qel", "50%?#", 80, "http://qel:50%25%3F%23@partner.example"},
        // What a URL allows in user information stays as it is.
        {"q.e_l~-", "a+b!$&'()*,;=", 80, "http://q.e_l~-:a+b!$&'()*,;=@partner.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qel::BuildNokiaURL(c.user, c.password, QStringLiteral("partner.example"), c.port),
                  QString::fromUtf8(c.url))
            << c.url;
    }
}

TEST_F(PartnerSettingsTest, NokiaURLIsBuiltOnceByTheFirstRead) {
    loadFixture(
        "[General]\r\nServer IniFile Version=1\r\n"
        "[Nokia]\r\nHost=10.2.2.2\r\nUsername=feed\r\nPassword=******\r\nPort=80\r\n");
    EXPECT_EQ(config.NokiaPassword(), QStringLiteral("QTX7358"));  // the held value
    // Changes after start-up but before the feed first reads it are in the address.
    config.setNokiaPort(9000);
    config.setNokiaHost(QStringLiteral("other.example"));
    config.setNokiaUsername(QStringLiteral("live"));
    EXPECT_EQ(config.NokiaURL(), QStringLiteral("http://live:QTX7358@other.example:9000"));
    config.setNokiaPort(80);
    config.load(iniName);
    EXPECT_EQ(config.NokiaURL(), QStringLiteral("http://live:QTX7358@other.example:9000"));

    // An object never loaded builds it on the first read, from any thread, once.
    TqelServerConfig fresh;
    fresh.setNokiaUsername(QString());
    fresh.setNokiaHost(QStringLiteral("h"));
    std::vector<QString> seen(4);
    std::vector<std::thread> readers;
    for (QString& each : seen) {
        readers.emplace_back([&fresh, &each] { each = fresh.NokiaURL(); });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const QString& each : seen) {
        EXPECT_EQ(each, QStringLiteral("http://h:9998"));
    }
    fresh.setNokiaPort(80);
    EXPECT_EQ(fresh.NokiaURL(), QStringLiteral("http://h:9998"));
}

TEST_F(PartnerSettingsTest, GameOnHostGetsASchemeWhenItHasNone) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"gameon.example", "http://gameon.example"},
        {"http://gameon.example", "http://gameon.example"},
        {"https://gameon.example", "https://gameon.example"},
        {"httpserver", "httpserver"},
        {"HTTP://gameon.example", "http://HTTP://gameon.example"},
        {"", ""},
    };
    for (const auto& c : cases) {
        config.setGameonHost(QStringLiteral("x"));
        config.setModified(false);
        config.setGameonHost(QString::fromUtf8(c.in));
        EXPECT_EQ(config.GameonHost(), QString::fromUtf8(c.out)) << c.in;
        EXPECT_TRUE(config.Modified()) << c.in;
    }
    config.setModified(false);
    config.setGameonHost(QStringLiteral("gameon.example"));
    config.setGameonHost(QStringLiteral("gameon.example"));
    EXPECT_TRUE(config.Modified());
    config.setModified(false);
    config.setGameonHost(QStringLiteral("http://gameon.example"));
    EXPECT_FALSE(config.Modified());
}

TEST_F(PartnerSettingsTest, GameOnKeysOfOldFilesAreReadUntilTheFirstSave) {
    // Passwords of a file without version are scrambled only ("pw" -> "oh").
    loadFixture(
        "[Files]\r\nGameOnDir=/share/gameon\r\nGameOnDirUsername=user\r\n"
        "GameOnDirPassword=oh\r\nGameOnHost=upload.example\r\n");
    EXPECT_EQ(config.GameOnDir(), QStringLiteral("/share/gameon/"));
    EXPECT_EQ(config.GameOnDirUser(), QStringLiteral("user"));
    EXPECT_EQ(config.GameOnDirPassword(), QStringLiteral("pw"));
    EXPECT_EQ(config.GameonHost(), QStringLiteral("http://upload.example"));

    config.Save();
    qel::IniFile saved(iniName);
    EXPECT_EQ(saved.ReadString(QStringLiteral("GameOn"), QStringLiteral("Password"), {}),
              QStringLiteral("b2g="));
    saved.WriteString(QStringLiteral("Files"), QStringLiteral("GameOnHost"),
                      QStringLiteral("ignored.example"));
    saved.WriteString(QStringLiteral("GameOn"), QStringLiteral("Username"), QStringLiteral("new"));
    saved.UpdateFile();
    TqelServerConfig reloaded;
    reloaded.load(iniName);
    EXPECT_EQ(reloaded.GameonHost(), QStringLiteral("http://upload.example"));
    EXPECT_EQ(reloaded.GameOnDirUser(), QStringLiteral("new"));
    EXPECT_EQ(reloaded.GameOnDirPassword(), QStringLiteral("pw"));
}

TEST_F(PartnerSettingsTest, EveryKeySurvivesSaveAndLoad) {
    EXPECT_EQ(config.SCGUDPDestination(), QString());
    EXPECT_EQ(config.SCGUDPPort(), 0);
    config.load(iniName);
    EXPECT_EQ(config.SCGUDPDestination(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.SCGUDPLocal(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(config.SCGUDPPort(), 2005);

    config.setRecordingServerIPAddess(QStringLiteral("10.0.0.5"));
    config.setRecordingServerPortNumber(4002);
    config.setRecordingServerUNCMount(true);
    config.setRecordingServerUNCPath(QStringLiteral("\\\\nas\\video"));
    config.setRecordingServerUNCUsername(QStringLiteral("rec"));
    config.setRecordingServerUNCPassword(QStringLiteral("rec pw"));
    config.setRecordingServerRecordingDir(QStringLiteral("/rec"));
    config.setRecordingServerTempDir(QStringLiteral("/tmp/rec"));
    config.setRecordingServerDeleteTemp(true);
    config.setRecordingServerExportDir(QStringLiteral("/export"));
    config.setRecordingServerCreateSubDirs(false);
    config.setRecordingBy(recRecordingServer);
    config.setAutoStartVideo(true);
    config.setDomeControlEnabled(true);
    config.setDomeControlServerPort(4100);
    config.setDomeControlServerIP(QStringLiteral("10.0.0.6"));
    config.setDomeControlDirectory(QStringLiteral("/opt/dome"));
    config.setGameOnDir(QStringLiteral("/gameon"));
    config.setGameOnDirUser(QStringLiteral("go"));
    config.setGameOnDirPassword(QStringLiteral("go pw"));
    config.setGameonHost(QStringLiteral("https://go.example"));
    config.setNokiaHost(QStringLiteral("n.example"));
    config.setNokiaPassword(QStringLiteral("n pw"));
    config.setNokiaUsername(QStringLiteral("n"));
    config.setNokiaPort(81);
    config.setQualogyServer(QStringLiteral("q.example"));
    config.setPosiStageNetUDPDestination(QStringLiteral("236.1.1.1"));
    config.setPosiStageNetPredictTimeMS(40);
    config.setSCGUDPDestination(QStringLiteral("10.0.0.7"));
    config.setSCGUDPLocal(QStringLiteral("10.0.0.8"));
    config.setSCGUDPPort(2006);
    config.setBallTrackingPostProcessingLocation(QStringLiteral("\\\\pp\\share"));
    config.setBallTrackingPostProcessingTool(QStringLiteral("pp.exe"));
    config.setBallTrackingPPLUsername(QStringLiteral("pp"));
    config.setBallTrackingPPLPassword(QStringLiteral("pp pw"));
    config.Save();

    qel::IniFile saved(iniName);
    // Base64 of the plain text, where the other passwords hold the scrambled text.
    EXPECT_EQ(saved.ReadString(QStringLiteral("Control"),
                               QStringLiteral("BallTracking PP Location Password"), {}),
              QStringLiteral("cHAgcHc="));
    EXPECT_EQ(saved.ReadString(QStringLiteral("General"),
                               QStringLiteral("Recording Server UNC Password"), {}),
              QStringLiteral("bXp8P29o"));
    EXPECT_FALSE(
        saved.ValueExists(QStringLiteral("Control"), QStringLiteral("DomeControl Ini Directory")));
    saved.WriteString(QStringLiteral("Piero"), QStringLiteral("Machine Address"),
                      QStringLiteral("10.0.0.9"));
    saved.WriteInteger(QStringLiteral("Piero"), QStringLiteral("Client Port"), 2004);
    saved.UpdateFile();

    TqelServerConfig reloaded;
    reloaded.load(iniName);
    EXPECT_EQ(reloaded.RecordingServerIPAddess(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(reloaded.RecordingServerPortNumber(), 4002);
    EXPECT_TRUE(reloaded.RecordingServerUNCMount());
    EXPECT_EQ(reloaded.RecordingServerUNCPath(), QStringLiteral("\\\\nas\\video"));
    EXPECT_EQ(reloaded.RecordingServerUNCUsername(), QStringLiteral("rec"));
    EXPECT_EQ(reloaded.RecordingServerUNCPassword(), QStringLiteral("rec pw"));
    EXPECT_EQ(reloaded.RecordingServerRecordingDir(), QStringLiteral("/rec/"));
    EXPECT_EQ(reloaded.RecordingServerTempDir(), QStringLiteral("/tmp/rec/"));
    EXPECT_TRUE(reloaded.RecordingServerDeleteTemp());
    EXPECT_EQ(reloaded.RecordingServerExportDir(), QStringLiteral("/export/"));
    EXPECT_FALSE(reloaded.RecordingServerCreateSubDirs());
    EXPECT_EQ(reloaded.RecordingBy(), recRecordingServer);
    EXPECT_TRUE(reloaded.AutoStartVideo());
    EXPECT_TRUE(reloaded.DomeControlEnabled());
    EXPECT_EQ(reloaded.DomeControlServerPort(), 4100);
    EXPECT_EQ(reloaded.DomeControlServerIP(), QStringLiteral("10.0.0.6"));
    EXPECT_EQ(reloaded.DomeControlDirectory(), QStringLiteral("/opt/dome/"));
    EXPECT_EQ(reloaded.GameOnDir(), QStringLiteral("/gameon/"));
    EXPECT_EQ(reloaded.GameOnDirUser(), QStringLiteral("go"));
    EXPECT_EQ(reloaded.GameOnDirPassword(), QStringLiteral("go pw"));
    EXPECT_EQ(reloaded.GameonHost(), QStringLiteral("https://go.example"));
    EXPECT_EQ(reloaded.NokiaURL(), QStringLiteral("http://n:n%20pw@n.example:81"));
    EXPECT_EQ(reloaded.QualogyServer(), QStringLiteral("q.example"));
    EXPECT_EQ(reloaded.PosiStageNetUDPDestination(), QStringLiteral("236.1.1.1"));
    EXPECT_EQ(reloaded.PosiStageNetPredictTimeMS(), 40);
    EXPECT_EQ(reloaded.SCGUDPDestination(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(reloaded.SCGUDPLocal(), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(reloaded.SCGUDPPort(), 2006);
    EXPECT_EQ(reloaded.BallTrackingPostProcessingLocation(), QStringLiteral("\\\\pp\\share"));
    EXPECT_EQ(reloaded.BallTrackingPostProcessingTool(), QStringLiteral("pp.exe"));
    EXPECT_EQ(reloaded.BallTrackingPPLUsername(), QStringLiteral("pp"));
    EXPECT_EQ(reloaded.BallTrackingPPLPassword(), QStringLiteral("pp pw"));

    // The values nothing else uses are written back as read.
    reloaded.Save();
    qel::IniFile again(iniName);
    EXPECT_EQ(again.ReadString(QStringLiteral("Piero"), QStringLiteral("Machine Address"), {}),
              QStringLiteral("10.0.0.9"));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Piero"), QStringLiteral("Server port"), 0), 3000);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Piero"), QStringLiteral("Client Port"), 0), 2004);
}

TEST_F(PartnerSettingsTest, RecordingServerFoldersDefaultToTheVideoFolder) {
    loadFixture(
        "[Files]\r\nVideoDir=/data/video\r\n"
        "[General]\r\nRecording Server Temp Dir=/data/temp\r\n");
    EXPECT_EQ(config.RecordingServerRecordingDir(), QStringLiteral("/data/video/"));
    EXPECT_EQ(config.RecordingServerTempDir(), QStringLiteral("/data/temp/"));
    EXPECT_EQ(config.RecordingServerExportDir(), QStringLiteral("/data/video/"));
}

TEST_F(PartnerSettingsTest, DomeControlIniFolderIsWhereTheSettingsAre) {
    const QString program = makeFolder(QStringLiteral("program"), true);
    const QString emptyIni = makeFolder(QStringLiteral("ini"), false);
    loadFixture("[Control]\r\nDomeControl Directory=" + program.toUtf8() +
                "\r\nDomeControl Ini Directory=" + emptyIni.toUtf8() + "\r\n");
    EXPECT_EQ(config.DomeControlDirectory(), program);
    EXPECT_EQ(config.DomeControlIniDir(), program);

    // An ini folder that holds the settings stays.
    const QString ownIni = makeFolder(QStringLiteral("own"), true);
    loadFixture("[Control]\r\nDomeControl Directory=" + program.toUtf8() +
                "\r\nDomeControl Ini Directory=" + ownIni.toUtf8() + "\r\n");
    EXPECT_EQ(config.DomeControlIniDir(), ownIni);

    // The setter follows a program folder that holds the settings.
    const QString moved = makeFolder(QStringLiteral("moved"), true);
    config.setModified(false);
    config.setDomeControlDirectory(moved.chopped(1));
    EXPECT_EQ(config.DomeControlDirectory(), moved);
    EXPECT_EQ(config.DomeControlIniDir(), moved);
    EXPECT_TRUE(config.Modified());
    config.setDomeControlDirectory(emptyIni);
    EXPECT_EQ(config.DomeControlIniDir(), moved);
}

TEST_F(PartnerSettingsTest, DomeControlIniFolderFallsBackToTheUserFolder) {
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    const QString dataHome = makeFolder(QStringLiteral("data"), false);
    qputenv("XDG_DATA_HOME", dataHome.chopped(1).toUtf8());
    const QString same = makeFolder(QStringLiteral("same"), false);
    const QByteArray text = "[Control]\r\nDomeControl Directory=" + same.toUtf8() +
                            "\r\nDomeControl Ini Directory=" + same.toUtf8() + "\r\n";
    loadFixture(text);
    EXPECT_EQ(config.DomeControlIniDir(), same);

    const QString user = makeFolder(QStringLiteral("data/DomeControl"), true);
    TqelServerConfig other;
    EXPECT_EQ(other.DomeControlIniDir(), user);
    EXPECT_EQ(other.DomeControlDirectory(), QStringLiteral("/opt/Abatec/DomeControl/"));
    other.load(iniName);
    EXPECT_EQ(other.DomeControlIniDir(), user);
    if (oldDataHome.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldDataHome);
    }
}

}  // namespace
