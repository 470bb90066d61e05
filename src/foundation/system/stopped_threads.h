#pragma once

#include <QDeadlineTimer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class QThread;

namespace qel {

// Threads that were asked to stop and are waited for only up to a deadline, so that a peer that
// holds one (a share that hangs, a partner that trickles) cannot hold their owner. A thread that
// outlasts its deadline stays here and is freed once it has ended: a running QThread must not be
// freed. What such a thread still does must need nothing of its owner but what it holds itself.
//
// Threads: owned by one thread (the main thread), which calls every method; the threads are
// freed on its event loop.
class StoppedThreads {
public:
    StoppedThreads();
    // Waits up to kFinalWaitMS for the threads still running; those that outlast it are let
    // go of (the program is ending).
    ~StoppedThreads();
    StoppedThreads(const StoppedThreads&) = delete;
    StoppedThreads& operator=(const StoppedThreads&) = delete;

    static constexpr int kFinalWaitMS = 2000;

    // Requests the thread's interruption (the owner has told it to stop in its own way before)
    // and waits for it until aDeadline. The thread is freed at once when it ended, and kept
    // until it ends otherwise; true when it ended in time.
    bool Free(std::unique_ptr<QThread> aThread, QDeadlineTimer aDeadline);
    // Threads that outlasted their deadline and are still kept.
    int32_t Count() const { return static_cast<int32_t>(FThreads.size()); }

private:
    void FreeEnded();

    std::vector<std::unique_ptr<QThread>> FThreads;
    QTimer FSweep;
};

}  // namespace qel
