#pragma once

#include <array>
#include <memory>

#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "fakes/fake_rcp_camera.h"
#include "foundation/settings/camera_settings.h"
#include "lpm_root_fixture.h"
#include "platform/ini_file.h"

namespace qel::test {

// The root of the pitch activation tests with configured cameras: each one a Bosch IP camera
// whose real driver talks to a fake RCP+ camera of its own on 127.0.0.1.
class CameraRootTest : public PitchActivationTest {
protected:
    static constexpr int kCameraCount = 4;

    void SetUp() override {
        makes.Register(ctBoschIP, [this](QObject* anOwner, int32_t aSlot) -> TqelDomeCamera* {
            auto* frame = qobject_cast<TqelDomeControlFrame*>(anOwner);
            auto* driver = new TqelBoschIPCamera(anOwner, aSlot);
            driver->setRCPPort(QString::number(rcp.at(frame->CameraIndex()).port()));
            return driver;
        });
        form->setCameraFactory(&makes);
        Configure(initialCameras);
        PitchActivationTest::SetUp();
    }
    void TearDown() override {
        PitchActivationTest::TearDown();
        Configure(0);
    }

    // aCount cameras in the server settings, all Bosch IP PTZ cameras on 127.0.0.1.
    void Configure(int aCount) {
        qel::IniFile none(settingsFolder.file(QStringLiteral("none.ini")));
        ServerConfig()->LoadCameras(0, &none);
        ServerConfig()->LoadCameras(aCount, &none);
        for (int i = 0; i < aCount; ++i) {
            TqelCameraSettings& camera = *ServerConfig()->GetCamera(i);
            camera.setCameraType(ctBoschIP);
            camera.setIPAddress(QStringLiteral("127.0.0.1"));
            camera.setPTZCamera(true);
            camera.setIsIPCamera(true);
        }
    }

    bool AllConnected() {
        for (int32_t i = 0; i < form->CameraCount(); ++i) {
            if (!form->Camera(i)->Connected())
                return false;
        }
        return true;
    }

    // How many cameras the settings hold when the root starts.
    int initialCameras = 2;
    std::array<FakeRcpCamera, kCameraCount> rcp;
    qel::DomeCameraFactory makes;
    TempFolder settingsFolder;
};

}  // namespace qel::test
