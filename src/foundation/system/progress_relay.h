#pragma once

#include <QString>
#include <memory>
#include <mutex>

#include "foundation/model_interfaces.h"

namespace qel {

// Shows on the main thread the progress of an operation that runs on a worker thread. The
// worker reports through Reporter() as through any progress; the changes reach the display by
// one queued call at a time, the newest texts and percentage winning, so a fast worker neither
// waits for the display nor floods the main thread's queue. Cancelling is not passed on.
//
// Threads: made (std::make_shared), used through Display() and let go of on the main thread;
// Reporter() belongs to one worker thread, which must have ended when the relay is let go of.
// FLock guards FPending and FCallQueued. A queued call holds the relay while it runs and is
// dropped once the relay is gone.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    // aDisplay shows the relayed texts and percentage; its caption and Show are its owner's.
    explicit ProgressRelay(std::unique_ptr<IlpmProgress> aDisplay);
    ~ProgressRelay();
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    IlpmProgress& Reporter();
    IlpmProgress& Display() { return *FDisplay; }

private:
    class WorkerSide;
    struct Pending {
        bool HasCaption = false;
        bool HasMessage = false;
        bool HasDetails = false;
        bool HasPercent = false;
        QString Caption;
        QString Message;
        QString Details;
        int Percent = 0;
        bool Any() const { return HasCaption || HasMessage || HasDetails || HasPercent; }
    };

    // On the worker thread: notes a change and queues the display's call unless one is queued.
    template <class Change>
    void Note(Change&& aChange);
    void QueueShow();
    // On the main thread: hands the noted changes to the display.
    void Show();

    std::unique_ptr<IlpmProgress> FDisplay;
    std::unique_ptr<WorkerSide> FReporter;
    std::mutex FLock;
    Pending FPending;
    bool FCallQueued = false;
};

}  // namespace qel
