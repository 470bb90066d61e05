#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace qel {

// How a camera driver's pool tasks hand results to the driver, which may be freed while they
// run: the driver detaches the link before it goes, and from then on results go nowhere. A
// result is queued with the driver as context, so one still queued when the driver goes is
// dropped as well.
//
// Threads: the driver makes and detaches the link on the main thread; tasks queue through it
// from any thread. FLock guards FDriver and is held while a call is handed over, so Detach
// waits for such a hand-over to end.
class CameraTaskLink {
public:
    explicit CameraTaskLink(QObject* aDriver) : FDriver(aDriver) {}

    void Detach();
    // Runs aCall on the driver's thread while the driver lives; false when it is gone.
    bool Queue(std::function<void()> aCall);

private:
    std::mutex FLock;
    QObject* FDriver;
};

using CameraTaskLinkPtr = std::shared_ptr<CameraTaskLink>;

// Whether a host answers on the network; Ping unless a test decides.
using CameraPingFunction = std::function<bool(const QString& aHost)>;

}  // namespace qel
