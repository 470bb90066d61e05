/*
 * Guards a raw driver pointer with a mutex, so that pool tasks log and queue only while the driver
 * is attached.
 */
#include "measurement/drivers/driver_task_link.h"

#include "measurement/drivers/measurement_system.h"
#include "platform/queued_call.h"

namespace qel {

void DriverTaskLink::Detach() {
    std::lock_guard lock(FLock);
    FDriver = nullptr;
}

void DriverTaskLink::Log(const QString& aText) {
    std::lock_guard lock(FLock);
    if (FDriver) {
        FDriver->LogMessage(aText);
    }
}

bool DriverTaskLink::Queue(std::function<void()> aCall) {
    std::lock_guard lock(FLock);
    // A detached link queues nothing and returns false.
    return FDriver && QueueCall(FDriver, std::move(aCall));
}

}  // namespace qel
