#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>

#include "dome_test_driver.h"
#include "dome_test_owner.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "support/temp_folder.h"

namespace qel::test {

// The server settings' camera list for a camera test: fresh cameras with the values of a
// missing "Dome n" section (PTZ cameras on a serial port), polled every 40 ms, or 100 ms on IP.
// The server-wide polling values are put back afterwards.
class DomeTestSettings {
public:
    explicit DomeTestSettings(int aCount = 2)
        : FIntervalCOM(Config().PositionIntervalCOM()),
          FIntervalIP(Config().PositionIntervalIP()),
          FOffsetCOM(Config().PositionOffsetCOM()),
          FOffsetIP(Config().PositionOffsetIP()) {
        Config().setPositionIntervalCOM(40);
        Config().setPositionIntervalIP(100);
        Reload(aCount);
        Camera(0).setPTZCamera(true);
    }
    ~DomeTestSettings() {
        Reload(0);
        Config().setPositionIntervalCOM(FIntervalCOM);
        Config().setPositionIntervalIP(FIntervalIP);
        Config().setPositionOffsetCOM(FOffsetCOM);
        Config().setPositionOffsetIP(FOffsetIP);
    }
    DomeTestSettings(const DomeTestSettings&) = delete;
    DomeTestSettings& operator=(const DomeTestSettings&) = delete;

    static TqelServerConfig& Config() { return *ServerConfig(); }
    // The server settings' entry, not a camera's copy.
    static TqelCameraSettings& Camera(int anIndex) { return *Config().GetCamera(anIndex); }

private:
    void Reload(int aCount) {
        qel::IniFile none(FFolder.file(QStringLiteral("none.ini")));
        Config().LoadCameras(0, &none);
        Config().LoadCameras(aCount, &none);
    }

    TempFolder FFolder;
    int32_t FIntervalCOM;
    int32_t FIntervalIP;
    int32_t FOffsetCOM;
    int32_t FOffsetIP;
};

// A test driver made by a test owner, on settings of its own, a registry in a temporary folder
// and a clock at noon.
class DomeCameraFixture : public ::testing::Test {
protected:
    DomeCameraFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FRegistryFolder.path());
    }

    // The clock at hh:nn:ss.zzz of the fixed day.
    void SetClock(int anHour, int aMinute = 0, int aSecond = 0, int aMilliSecond = 0) {
        FClock.Set(EncodeDateTime(2026, 12, 11, anHour, aMinute, aSecond, aMilliSecond));
    }
    // The camera initialised on the server settings' first camera and in use.
    void Start() {
        camera->InitializeCam(0);
        camera->SetInUse(true);
    }

    TempFolder FRegistryFolder;
    FakeClock FClock{EncodeDateTime(2026, 12, 11, 12, 0, 0, 0)};
    ScopedClock FScopedClock{FClock};
    DomeTestSettings settings;
    std::unique_ptr<DomeTestOwner> owner = std::make_unique<DomeTestOwner>();
    DomeTestDriver* camera = owner->MakeCamera<DomeTestDriver>();
};

}  // namespace qel::test
