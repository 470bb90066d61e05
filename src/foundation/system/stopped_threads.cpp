/*
 * Keeps threads that did not end by their deadline and frees them later on the owner's event loop.
 * Free waits and, on timeout, parks the thread and starts a 50 ms timer. Each tick of the timer
 * drops the threads that have finished, until none remain. The destructor gives the rest one last
 * shared wait.
 */
#include "foundation/system/stopped_threads.h"

#include <QThread>
#include <algorithm>

namespace qel {

namespace {

constexpr int kSweepIntervalMS = 50;

}  // namespace

StoppedThreads::StoppedThreads() {
    FSweep.setInterval(kSweepIntervalMS);
    // The timer only fires while an event loop runs on the owning thread.
    QObject::connect(&FSweep, &QTimer::timeout, [this] { FreeEnded(); });
}

StoppedThreads::~StoppedThreads() {
    // One deadline shared by all threads, so the whole wait is bounded by kFinalWaitMS, not one
    // such wait per thread.
    const QDeadlineTimer deadline(kFinalWaitMS);
    for (std::unique_ptr<QThread>& thread : FThreads) {
        if (!thread->wait(deadline)) {
            // Freeing a running thread would end the program at once; it is ending anyway.
            (void)thread.release();
        }
    }
}

bool StoppedThreads::Free(std::unique_ptr<QThread> aThread, QDeadlineTimer aDeadline) {
    if (!aThread) {
        return true;
    }
    aThread->requestInterruption();
    if (aThread->wait(aDeadline)) {
        return true;
    }
    FThreads.push_back(std::move(aThread));
    FSweep.start();
    return false;
}

void StoppedThreads::FreeEnded() {
    std::erase_if(FThreads,
                  [](const std::unique_ptr<QThread>& aThread) { return aThread->isFinished(); });
    if (FThreads.empty()) {
        FSweep.stop();
    }
}

}  // namespace qel
