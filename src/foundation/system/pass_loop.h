#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qel {

// The loop of a worker thread that works in passes with a pause between them. The pause is cut
// short by a wake from any thread, so that a stop ends the loop at once instead of after the
// interval. The workers differ in two ways, given at construction:
// - whether a pass or the pause comes first in each round; with the pause first, a pause that
//   was woken skips its pass and the loop checks for the stop again;
// - whether a wake is taken by the pause that sees it (an event that resets itself: the next
//   pause waits again) or lasts (every later pause returns at once: the worker is stopping).
//
// Threads: Run and Pause on the worker thread; Wake on any thread. FLock guards FWoken.
class PassLoop {
public:
    enum class Order { PassFirst, PauseFirst };
    enum class WakeKept { UntilPaused, Always };

    PassLoop(Order anOrder, WakeKept aWakeKept) : FOrder(anOrder), FWakeKept(aWakeKept) {}
    PassLoop(const PassLoop&) = delete;
    PassLoop& operator=(const PassLoop&) = delete;

    // Runs aPass with the pauses of anInterval between until aStopping says so. A pass handles
    // its own failures: the pause follows a failed pass too, so that a failing pass does not
    // spin.
    void Run(const std::function<std::chrono::milliseconds()>& anInterval,
             const std::function<bool()>& aStopping, const std::function<void()>& aPass);
    // Waits up to anInterval; true when it was woken.
    bool Pause(std::chrono::milliseconds anInterval);
    void Wake();

private:
    const Order FOrder;
    const WakeKept FWakeKept;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FWoken = false;
};

}  // namespace qel
