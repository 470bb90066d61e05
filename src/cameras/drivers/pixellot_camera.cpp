/*
 * Gives the stream address of a camera that is not steered, and tests whether the camera answers a
 * ping. Each test takes a new round number under the shared lock and runs the ping in a pool task.
 * Only the task whose round is still current stores its answer. The destructor also bumps the
 * round.
 */
#include "cameras/drivers/pixellot_camera.h"

#include <QThreadPool>

#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/camera_stream_address.h"
#include "foundation/net/ping.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/system/io_pools.h"

// FPing starts as a wrapper of Ping; setPingFunction can replace it before a test.
TqelPixellotCamera::TqelPixellotCamera(QObject* anOwner, int32_t aCamFollowIndex)
    : TqelDomeCamera(anOwner, aCamFollowIndex),
      FPing([](const QString& aHost) { return Ping(aHost); }) {}

TqelPixellotCamera::~TqelPixellotCamera() {
    // A test still running must not store its answer any more.
    std::lock_guard lock(FReachability->Lock);
    // Any test still in flight now holds an old round, so its answer is dropped.
    ++FReachability->Round;
    FReachability->FConnected = false;
}

void TqelPixellotCamera::TestReachability() {
    uint64_t round = 0;
    {
        std::lock_guard lock(FReachability->Lock);
        // Each test takes a newer round, so an older ping that finishes later cannot overwrite a
        // newer answer.
        round = ++FReachability->Round;
    }
    qel::CameraIoPool().start(
        [reachability = FReachability, ping = FPing, host = Settings()->IPAddress(), round] {
            const bool reachable = ping(host);
            std::lock_guard lock(reachability->Lock);
            if (reachability->Round == round) {
                reachability->FConnected = reachable;
            }
        });
}

QString TqelPixellotCamera::_DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) {
    const TqelCameraSettings& settings = *Settings();
    // The line index stands in the port position of the address.
    return qel::RtspAddressStart(settings) + settings.IPAddress() + QLatin1Char(':') +
           QString::number(aLineIndex == -1 ? settings.LineIndex() : aLineIndex);
}

namespace qel {

void RegisterPixellotCamera(DomeCameraFactory& aFactory) {
    aFactory.Register(ctPixellot, [](QObject* anOwner, int32_t aCamFollowIndex) {
        return new TqelPixellotCamera(anOwner, aCamFollowIndex);
    });
}

}  // namespace qel
