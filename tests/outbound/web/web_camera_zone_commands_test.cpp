/*
 * Tests the web server's camera and zone commands. Each JSON request goes through the fixture's
 * Ask and is checked first. A bad payload or a missing property returns a Failed state with its
 * reason. A valid request is passed to the owner, and an exception the owner throws becomes the
 * reason. GetConfig lists the zones the owner fills in, once AfterConfigChanged has been called.
 * GetZoneDefinitions reports the process-wide client settings loaded from an INI file.
 * ClientZoneSettingsKeeper restores those settings afterwards.
 */
#include <gtest/gtest.h>

#include <array>

#include "foundation/settings/client_config.h"
#include "outbound/web/web_interface_server.h"
#include "platform/exception.h"
#include "support/temp_folder.h"
#include "web_server_fakes.h"

namespace {

using qel::test::FakeWebCallback;

// The owner's cameras and zone configuration on top of the fake.
class CameraCallback : public FakeWebCallback {
public:
    void SetFollowTransponders(const QString& aCamera, const QString& aVestIDs) override {
        // Each camera override records its call as text through Steer, so a test compares exactly
        // what reached the owner.
        Steer(QStringLiteral("follow %1|%2").arg(aCamera, aVestIDs));
    }
    void SetPTZSpeed(const QString& aCamera, int32_t aPan, int32_t aTilt, int32_t aZoom) override {
        Steer(QStringLiteral("speed %1|%2|%3|%4").arg(aCamera).arg(aPan).arg(aTilt).arg(aZoom));
    }
    void GotoPreset(const QString& aCamera, const QString& aPreset) override {
        Steer(QStringLiteral("preset %1|%2").arg(aCamera, aPreset));
    }
    // As the main window fills it: zone 0 without colour, then the categories.
    void GetZoneConfiguration(TqelConfiguration& aConfiguration) override {
        // Counted like the camera calls.
        ++Calls;
        for (TqelZones* zones : {&aConfiguration.FSpeedZones, &aConfiguration.FAccelZones,
                                 &aConfiguration.FDecelZones}) {
            // Each list is cleared and then given zone 0, with no colour and not visible, before
            // the named zones.
            zones->Clear();
            zones->AddZone(0, 0, 0, 0, QString(), clNone, false);
        }
        // Colours come back as hex of the stored value: clRed as "0000FF", 0x123456 as "123456".
        aConfiguration.FSpeedZones.AddZone(7, 0, 0, 0, QStringLiteral("Fast"), clRed, true);
        aConfiguration.FSpeedZones.AddZone(9, 0, 0, 0, QStringLiteral("Faster"), clLime, false);
        aConfiguration.FAccelZones.AddZone(5, 0, 0, 0, QStringLiteral("Push"), clBlue, true);
        aConfiguration.FAccelZones.AddZone(8, 0, 0, 0, QStringLiteral("Burst"), 0x123456, true);
        aConfiguration.FDecelZones.AddZone(3, 0, 0, 0, QStringLiteral("Brake"), clBlack, false);
        aConfiguration.FDecelZones.AddZone(4, 0, 0, 0, QStringLiteral("Stop"), clWhite, true);
    }

    QStringList Steered;
    // When not empty, every steering call throws an Exception with this text instead of recording
    // the request.
    QString Failure;

private:
    void Steer(const QString& aRequest) {
        // Counted before the throw, so calls that fail are counted too.
        ++Calls;
        if (!Failure.isEmpty()) {
            throw Exception(Failure);
        }
        Steered << aRequest;
    }
};

class WebCameraZoneCommandsTest : public qel::test::WebServerFixture<CameraCallback> {};

// A null Reason means State OK, and a null Steered means the owner is never called. In
// SetPTZSpeed, the string "50" is read as 50, while a missing speed or the text "fast" reads as 0.
TEST_F(WebCameraZoneCommandsTest, CameraRequestsCheckedThenPassedOn) {
    struct Case {
        const char* Command;
        const char* Payload;
        const char* Reason;   // null: "OK"
        const char* Steered;  // null: the owner is not called
    };
    const Case cases[] = {
        {"SetFollowTransponders", R"({"Camera":"Cam 2","VestIDs":"V1;V2"})", nullptr,
         "follow Cam 2|V1;V2"},
        {"SetFollowTransponders", R"({"Camera":"Cam 2","VestIDs":""})", nullptr, "follow Cam 2|"},
        {"SetFollowTransponders", R"({"VestIDs":"V1"})", "Property Camera not found", nullptr},
        {"SetFollowTransponders", R"({"Camera":"Cam 2"})", "Property VestIDs not found", nullptr},
        {"SetFollowTransponders", R"(["Cam 2"])", "Invalid payload", nullptr},
        {"SetPTZSpeed", R"({"Camera":"Cam 1","PanSpeed":"50","TiltSpeed":-20})", nullptr,
         "speed Cam 1|50|-20|0"},
        {"SetPTZSpeed", R"({"Camera":"Cam 1","PanSpeed":50,"ZoomSpeed":"fast"})", nullptr,
         "speed Cam 1|50|0|0"},
        {"SetPTZSpeed", R"("Cam 1")", "Invalid payload", nullptr},
        {"SetCameraPreset", R"({"Camera":"Cam 1","Preset":"Goal left"})", nullptr,
         "preset Cam 1|Goal left"},
        {"SetCameraPreset", R"({"Camera":"Cam 1","Preset":""})", "Property 'Preset' not present",
         nullptr},
        {"SetCameraPreset", R"({"Camera":"Cam 1"})", "Property 'Preset' not present", nullptr},
        {"SetCameraPreset", R"({"Camera":"","Preset":"Goal left"})",
         "Property 'Camera' not present", nullptr},
        {"SetCameraPreset", R"({"Preset":"Goal left"})", "Property 'Camera' not present", nullptr},
        {"SetCameraPreset", "3", "Invalid payload", nullptr},
    };
    for (const Case& c : cases) {
        callback.Steered.clear();
        // The expected reply is built from the case: an OK state, or Failed with the case's
        // reason.
        const QByteArray state =
            c.Reason == nullptr ? QByteArray(R"({"State":"OK"})")
                                : QByteArray(R"({"State":"Failed","Reason":")") + c.Reason + "\"}";
        EXPECT_EQ(Ask(QByteArray("{\"") + c.Command + "\":" + c.Payload + "}"),
                  QByteArray("{\"") + c.Command + "\":" + state + "}")
            << c.Command << " " << c.Payload;
        EXPECT_EQ(callback.Steered,
                  c.Steered == nullptr ? QStringList() : QStringList{QString(c.Steered)})
            << c.Command << " " << c.Payload;
    }

    // With Failure set, all three commands return the owner's exception text as the reason; the
    // payload carries every property any of them needs.
    callback.Failure = QStringLiteral("Camera offline");
    for (const char* command : {"SetFollowTransponders", "SetPTZSpeed", "SetCameraPreset"}) {
        EXPECT_EQ(
            Ask(QByteArray("{\"") + command +
                R"(":{"Camera":"Cam 1","VestIDs":"V1","Preset":"P1"}})"),
            QByteArray("{\"") + command + R"(":{"State":"Failed","Reason":"Camera offline"}})");
    }
}

TEST_F(WebCameraZoneCommandsTest, ConfigListsZoneZeroWithoutColourFirst) {
    // Before AfterConfigChanged the lists are empty; the zones appear only once the server has
    // been told that the configuration changed.
    EXPECT_EQ(Ask(R"({"GetConfig":0})"),
              R"({"GetConfig":{"SpeedZones":[],"AccelerationZones":[],"DecelerationZones":[]}})");
    server.AfterConfigChanged();
    // Zone 0's clNone colour is reported as this colour text in every list.
    const QByteArray zoneZero = R"({"ID":"0","Description":"","Visible":"0","Color":"1FFFFFFF"})";
    EXPECT_EQ(Ask(R"({"GetConfig":{}})"),
              R"({"GetConfig":{"SpeedZones":[)" + zoneZero +
                  R"(,{"ID":"7","Description":"Fast","Visible":"1","Color":"0000FF"},)"
                  R"({"ID":"9","Description":"Faster","Visible":"0","Color":"00FF00"}],)"
                  R"("AccelerationZones":[)" +
                  zoneZero +
                  R"(,{"ID":"5","Description":"Push","Visible":"1","Color":"FF0000"},)"
                  R"({"ID":"8","Description":"Burst","Visible":"1","Color":"123456"}],)"
                  R"("DecelerationZones":[)" +
                  zoneZero +
                  R"(,{"ID":"3","Description":"Brake","Visible":"0","Color":"000000"},)"
                  R"({"ID":"4","Description":"Stop","Visible":"1","Color":"FFFFFF"}]}})");
}

// The process-wide client settings' zone lists and categories, put back when a test is done.
class ClientZoneSettingsKeeper {
public:
    // Copies the INI file name, the three category lists and all ten zone lists, so the test can
    // replace them freely.
    ClientZoneSettingsKeeper()
        : FIniFileName(ClientConfig()->IniFileName()),
          FSprints(ClientConfig()->SprintCategories()),
          FAccels(ClientConfig()->AccelCategories()),
          FDecels(ClientConfig()->DecelCategories()) {
        for (size_t i = 0; i < kLists.size(); ++i) {
            // The member-function pointers let one loop save and restore all ten lists.
            FZones[i].Assign((ClientConfig()->*kLists[i])());
        }
    }
    ~ClientZoneSettingsKeeper() {
        TqelClientConfig* config = ClientConfig();
        for (size_t i = 0; i < kLists.size(); ++i) {
            (config->*kLists[i])().Assign(FZones[i]);
        }
        config->setSprintCategories(FSprints);
        config->setAccelCategories(FAccels);
        config->setDecelCategories(FDecels);
        // The file name is restored last, after the lists and categories.
        config->setIniFileName(FIniFileName);
    }

private:
    using ZoneList = TqelZones& (TqelClientConfig::*)();
    // The same order is used for saving and restoring, so FZones[i] always goes back to the list
    // it came from.
    static constexpr std::array<ZoneList, 10> kLists = {
        &TqelClientConfig::AbsoluteSpeedZones,        &TqelClientConfig::RelativeSpeedZones,
        &TqelClientConfig::AbsoluteHeartbeatZones,    &TqelClientConfig::RelativeHeartbeatZones,
        &TqelClientConfig::AbsoluteAccelerationZones, &TqelClientConfig::RelativeAccelerationZones,
        &TqelClientConfig::AbsoluteDecelerationZones, &TqelClientConfig::RelativeDecelerationZones,
        &TqelClientConfig::AbsolutePowerZones,        &TqelClientConfig::RelativePowerZones};
    QString FIniFileName;
    qel::SprintCategoryList FSprints;
    qel::AccelCategoryList FAccels;
    qel::AccelCategoryList FDecels;
    std::array<TqelZones, 10> FZones;
};

TEST_F(WebCameraZoneCommandsTest, ZoneDefinitionsNumberedByPosition) {
    // Declared first so that it is destroyed last, restoring the settings after the rest of the
    // test is torn down.
    ClientZoneSettingsKeeper keeper;
    qel::test::TempFolder folder;
    const QString settings = folder.file(QStringLiteral("client.ini"));
    // One or two zones per list, so every list is read section by section; the categories carry
    // ids of their own, and a missing colour reads as none.
    qel::test::WriteFileBytes(
        settings,
        "[General]\r\n"
        "IniFileVersion=2\r\n"
        "Number Sprint Categories=2\r\n"
        "Number Acceleration Categories=1\r\n"
        "Number Deceleration Categories=2\r\n"
        "[Zones]\r\n"
        "Absolute speed zones=2\r\n"
        "Relative speed zones=1\r\n"
        "Absolute heartbeat zones=1\r\n"
        "Relative heartbeat zones=1\r\n"
        "Absolute acceleration zones=1\r\n"
        "Relative acceleration zones=1\r\n"
        "Absolute deceleration zones=1\r\n"
        "Relative deceleration zones=1\r\n"
        "Absolute power zones=1\r\n"
        "Relative power zones=1\r\n"
        "[Absolute speed zone 0]\r\nDescription=walk\r\nColor=clRed\r\n"
        "[Absolute speed zone 1]\r\nDescription=run\r\nColor=$00123456\r\n"
        "[Relative speed zone 0]\r\nDescription=rel walk\r\nColor=clBlue\r\n"
        "[Absolute heartbeat zone 0]\r\nDescription=low\r\nColor=clLime\r\n"
        "[Relative heartbeat zone 0]\r\nDescription=rel low\r\nColor=clBlack\r\n"
        "[Absolute acceleration zone 0]\r\nDescription=push\r\nColor=clWhite\r\n"
        "[Relative acceleration zone 0]\r\nDescription=rel push\r\nColor=clGreen\r\n"
        "[Absolute deceleration zone 0]\r\nDescription=brake\r\nColor=clNavy\r\n"
        "[Relative deceleration zone 0]\r\nDescription=rel brake\r\nColor=clTeal\r\n"
        "[Absolute power zone 0]\r\nDescription=watt\r\nColor=clMaroon\r\n"
        "[Relative power zone 0]\r\nDescription=rel watt\r\n"
        "[Sprint category 1]\r\nID=7\r\nDescription=Fast\r\nColor=255\r\n"
        "[Sprint category 2]\r\nID=9\r\nDescription=Faster\r\nColor=65280\r\n"
        "[Acceleration category 1]\r\nID=5\r\nDescription=Push\r\n"
        "[Deceleration category 1]\r\nID=3\r\nDescription=Brake\r\nColor=0\r\n"
        "[Deceleration category 2]\r\nID=4\r\nDescription=Stop\r\n"
        "Color=16711680\r\n");
    ClientConfig()->loadFromIni(settings, true);

    // IDs in the reply are 1-based positions: sprint categories with ID=7 and 9 come back as 1 and
    // 2. Color=255 reads as "0000FF" and 16711680 as "FF0000", and a missing colour gets the same
    // text as no colour.
    EXPECT_EQ(Ask(R"({"GetZoneDefinitions":0})"),
              R"({"GetZoneDefinitions":{)"
              R"("speed":{"absolute":[{"ID":"1","Description":"walk","Color":"0000FF"},)"
              R"({"ID":"2","Description":"run","Color":"123456"}],)"
              R"("relative":[{"ID":"1","Description":"rel walk","Color":"FF0000"}]},)"
              R"("heartbeat":{"absolute":[{"ID":"1","Description":"low","Color":"00FF00"}],)"
              R"("relative":[{"ID":"1","Description":"rel low","Color":"000000"}]},)"
              R"("acceleration":{"absolute":[{"ID":"1","Description":"push","Color":"FFFFFF"}],)"
              R"("relative":[{"ID":"1","Description":"rel push","Color":"008000"}]},)"
              R"("deceleration":{"absolute":[{"ID":"1","Description":"brake","Color":"800000"}],)"
              R"("relative":[{"ID":"1","Description":"rel brake","Color":"808000"}]},)"
              R"("power":{"absolute":[{"ID":"1","Description":"watt","Color":"000080"}],)"
              R"("relative":[{"ID":"1","Description":"rel watt","Color":"1FFFFFFF"}]},)"
              R"("sprintcategories":[{"ID":"1","Description":"Fast","Color":"0000FF"},)"
              R"({"ID":"2","Description":"Faster","Color":"00FF00"}],)"
              R"("acceleratiecategories":[{"ID":"1","Description":"Push","Color":"1FFFFFFF"}],)"
              R"("Deceleratiecategories":[{"ID":"1","Description":"Brake","Color":"000000"},)"
              R"({"ID":"2","Description":"Stop","Color":"FF0000"}]}})");
}

}  // namespace
