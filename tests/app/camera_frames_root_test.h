#pragma once

#include <array>
#include <memory>

#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "fakes/fake_rcp_camera.h"
#include "foundation/settings/camera_settings.h"
#include "lpm_root_fixture.h"
#include "model/field/field_varuzas.h"
#include "platform/ini_file.h"

namespace qel::test {

// A field definition in the client settings' field folder with the lines "start" and "finish"
// and the camera of anIndex watching the area around them.
inline void SaveAutoFollowFieldDefinition(const QString& aName, int32_t aCameraIndex) {
    TqelField field;
    field.AddLine(0, -10000, 0, 10000, QStringLiteral("start"));
    field.AddLine(20000, -10000, 20000, 10000, QStringLiteral("finish"));
    TqelFieldRectangleVaruza* area = field.AddRectangle({-30000, 15000}, {30000, -15000});
    TqelFieldCameraVaruza* camera =
        field.AddCamera(0, 0, 0, 0, 0, QStringLiteral("cam%1").arg(aCameraIndex + 1));
    camera->setCameraIndex(aCameraIndex);
    camera->setArea(area->Name());
    field.SaveToFile(ClientConfig()->FieldDir() + aName);
}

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
        CamerasConfigured();
        PitchActivationTest::SetUp();
    }
    void TearDown() override {
        PitchActivationTest::TearDown();
        Configure(0);
    }

    // The cameras' settings of a test, before the root starts.
    virtual void CamerasConfigured() {}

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

    // A camera connects while its frame is in use.
    bool InUseConnected() {
        for (int32_t i = 0; i < form->CameraCount(); ++i) {
            if (form->Camera(i)->InUse() && !form->Camera(i)->Connected())
                return false;
        }
        return true;
    }

    // Each message of aType that aClient received, decoded by aDecode into a T.
    template <typename T>
    static std::vector<T> Decoded(const FakeClientProgram& aClient, int32_t aType,
                                  const std::function<void(QBuffer&, T&)>& aDecode) {
        std::vector<T> all;
        for (const QByteArray& message : aClient.messagesOfType(aType)) {
            QBuffer datagram;
            datagram.setData(message);
            datagram.open(QIODevice::ReadOnly);
            aDecode(datagram, all.emplace_back());
        }
        return all;
    }

    // How many cameras the settings hold when the root starts.
    int initialCameras = 2;
    std::array<FakeRcpCamera, kCameraCount> rcp;
    qel::DomeCameraFactory makes;
    TempFolder settingsFolder;
};

}  // namespace qel::test
