#include "foundation/system/pass_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qel {
namespace {

using namespace std::chrono_literals;

// The long pause a test would wait out if a wake were lost.
constexpr auto kLong = 60s;

TEST(PassLoop, AWakeIsTakenByOnePauseOrLastsAsAsked) {
    PassLoop once(PassLoop::Order::PassFirst, PassLoop::WakeKept::UntilPaused);
    once.Wake();
    EXPECT_TRUE(once.Pause(kLong));
    EXPECT_FALSE(once.Pause(1ms));

    PassLoop lasting(PassLoop::Order::PauseFirst, PassLoop::WakeKept::Always);
    lasting.Wake();
    EXPECT_TRUE(lasting.Pause(kLong));
    EXPECT_TRUE(lasting.Pause(kLong));
}

// A stop from another thread ends either loop at once, not after the pause; with the pause
// first, the woken pause skips its pass.
TEST(PassLoop, AStopFromAnotherThreadEndsTheLoopWithoutAnotherPass) {
    for (const PassLoop::Order order : {PassLoop::Order::PassFirst, PassLoop::Order::PauseFirst}) {
        PassLoop loop(order, PassLoop::WakeKept::UntilPaused);
        std::atomic<bool> stopping{false};
        std::atomic<int> passes{0};
        std::thread worker([&] {
            loop.Run([] { return std::chrono::duration_cast<std::chrono::milliseconds>(kLong); },
                     [&] { return stopping.load(); }, [&] { ++passes; });
        });
        if (order == PassLoop::Order::PassFirst) {
            while (passes == 0) {
                std::this_thread::yield();
            }
        }
        stopping = true;
        loop.Wake();
        worker.join();
        EXPECT_EQ(passes, order == PassLoop::Order::PassFirst ? 1 : 0);
    }
}

}  // namespace
}  // namespace qel
