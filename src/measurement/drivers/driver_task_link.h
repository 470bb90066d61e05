#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class TqelMeasurementSystem;

namespace qel {

// How a driver's pool task reaches its driver, which may be freed while the task runs: the
// driver detaches the link first thing in its destructor, and from then on the task's log
// lines and results go nowhere. A result is queued with the driver as context, so one that is
// still queued when the driver goes is dropped as well.
//
// Threads: the driver creates and detaches the link on the main thread; tasks on any thread log
// and queue through it. FLock guards FDriver and is held while a line or a call is handed to
// the driver, so Detach waits for such a hand-over to end.
class DriverTaskLink {
public:
    explicit DriverTaskLink(TqelMeasurementSystem* aDriver) : FDriver(aDriver) {}

    void Detach();
    // The driver's LogMessage.
    void Log(const QString& aText);
    // Runs aCall on the driver's thread while the driver lives; false when it is gone.
    bool Queue(std::function<void()> aCall);

private:
    std::mutex FLock;
    TqelMeasurementSystem* FDriver;
};

using DriverTaskLinkPtr = std::shared_ptr<DriverTaskLink>;

}  // namespace qel
