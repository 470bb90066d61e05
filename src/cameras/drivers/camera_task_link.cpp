/*
 * Hands pool-task results to the driver under a lock until Detach clears it.
 */
#include "cameras/drivers/camera_task_link.h"

#include "platform/queued_call.h"

namespace qel {

void CameraTaskLink::Detach() {
    std::lock_guard lock(FLock);
    FDriver = nullptr;
}

bool CameraTaskLink::Queue(std::function<void()> aCall) {
    std::lock_guard lock(FLock);
    return FDriver && QueueCall(FDriver, std::move(aCall));
}

}  // namespace qel
