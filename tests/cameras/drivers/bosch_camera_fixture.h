#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>

#include "cameras/dome/dome_camera_fixture.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "fakes/fake_rcp_camera.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"
#include "support/test_files.h"

namespace qel::test {

// The Bosch driver with its protected operations open, so that a test can act as the base
// camera and the polling timer.
class BoschTestCamera : public TqelBoschIPCamera {
public:
    using TqelBoschIPCamera::_DoRTSPString;
    using TqelBoschIPCamera::_DoSetSpeed;
    using TqelBoschIPCamera::_DoZoomForAngle;
    using TqelBoschIPCamera::tmrCamaraControlTimer;
    using TqelBoschIPCamera::TqelBoschIPCamera;

    // Bytes as if the link had received them.
    void Receive(const QByteArray& aBytes) {
        RCPClientSocket()->injectRawData(0, aBytes.constData(), int32_t(aBytes.size()));
    }
};

// The test owner, counting the camera's position replies (each asks for the LPM time once).
class BoschTestOwner : public DomeTestOwner {
public:
    int32_t GetCurrentLPMTime() override {
        ++Replies;
        return LPMTime;
    }
    int Replies = 0;
};

// A Bosch camera of a test owner on the server settings' first camera (127.0.0.1, not polling by
// itself: tests run the polls), a fake RCP+ camera on an ephemeral port, a 50 ms retry, a
// registry in a temporary folder and a clock at 12:00:00.005.
class BoschCameraFixture : public ::testing::Test {
protected:
    BoschCameraFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FRegistryFolder.path());
        DomeTestSettings::Camera(0).setPTZCamera(false);
        DomeTestSettings::Camera(0).setIPAddress(QStringLiteral("127.0.0.1"));
        camera->setRCPPort(QString::number(fake.port()));
        camera->setRetryTimeout(kRetryMs);
    }

    static constexpr int32_t kRetryMs = 50;

    void Start() {
        camera->InitializeCam(0);
        camera->SetInUse(true);
    }
    // Connected and registered with the fake's client id.
    void StartRegistered(uint16_t aClientID = 0x0102) {
        fake.setClientID(aClientID);
        Start();
        ASSERT_TRUE(
            WaitForLine(QStringLiteral("RCPClientRegistration.ClientID: %1").arg(aClientID)));
        // The follow-up's speed-mode query and its answer.
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
            return fake.countBicom(QByteArray::fromHex("870006 0190 01")) >= 1;
        }));
        qel::ProcessMessages();
    }
    bool WaitForLine(const QString& aLine, int aCount = 1) {
        return qel::ProcessMessagesFor(kPatienceMs,
                                       [&] { return owner->Lines.count(aLine) >= aCount; });
    }
    // The frames the fake received after the first aFrom.
    std::vector<FakeRcpCamera::Frame> FramesFrom(size_t aFrom) const {
        const auto& all = fake.received();
        return {all.begin() + std::min(aFrom, all.size()), all.end()};
    }

    TempFolder FRegistryFolder;
    FakeClock FClock{EncodeDateTime(2026, 12, 11, 12, 0, 0, 5)};
    ScopedClock FScopedClock{FClock};
    DomeTestSettings settings;
    FakeRcpCamera fake;
    std::unique_ptr<BoschTestOwner> owner = std::make_unique<BoschTestOwner>();
    BoschTestCamera* camera = owner->MakeCamera<BoschTestCamera>();
};

}  // namespace qel::test
