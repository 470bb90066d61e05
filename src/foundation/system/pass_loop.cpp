/*
 * Runs a worker's passes with pauses between them, which a Wake from any thread cuts short; Pause
 * either takes the wake flag or leaves it set, under FLock, as chosen at construction.
 */
#include "foundation/system/pass_loop.h"

namespace qel {

void PassLoop::Run(const std::function<std::chrono::milliseconds()>& anInterval,
                   const std::function<bool()>& aStopping, const std::function<void()>& aPass) {
    while (!aStopping()) {
        if (FOrder == Order::PassFirst) {
            aPass();
            Pause(anInterval());
            continue;
        }
        if (Pause(anInterval()) || aStopping()) {
            continue;
        }
        aPass();
    }
}

bool PassLoop::Pause(std::chrono::milliseconds anInterval) {
    std::unique_lock lock(FLock);
    // The predicate returns at once for a wake that came before the wait began.
    const bool woken = FWake.wait_for(lock, anInterval, [this] { return FWoken; });
    if (woken && FWakeKept == WakeKept::UntilPaused) {
        FWoken = false;
    }
    return woken;
}

void PassLoop::Wake() {
    {
        std::lock_guard lock(FLock);
        FWoken = true;
    }
    FWake.notify_all();
}

}  // namespace qel
