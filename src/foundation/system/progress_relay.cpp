#include "foundation/system/progress_relay.h"

#include <QCoreApplication>
#include <cmath>
#include <utility>

#include "foundation/system/progress_state.h"
#include "platform/queued_call.h"

namespace qel {

// The worker's progress: the section arithmetic of every progress, with the results noted for
// the display instead of shown.
class ProgressRelay::WorkerSide : public ProgressState {
public:
    explicit WorkerSide(ProgressRelay& aRelay) : FRelay(aRelay) {}

protected:
    void ShowCaption(const QString& aCaption) override {
        FRelay.Note([&](Pending& aPending) {
            aPending.Caption = aCaption;
            aPending.HasCaption = true;
        });
    }
    void ShowMessage(const QString& aMessage) override {
        FRelay.Note([&](Pending& aPending) {
            aPending.Message = aMessage;
            aPending.HasMessage = true;
        });
    }
    void ShowDetails(const QString& aDetails) override {
        FRelay.Note([&](Pending& aPending) {
            aPending.Details = aDetails;
            aPending.HasDetails = true;
        });
    }
    void ShowBar(double aPercent) override {
        FRelay.Note([&](Pending& aPending) {
            aPending.Percent = static_cast<int>(std::lround(aPercent));
            aPending.HasPercent = true;
        });
    }

private:
    ProgressRelay& FRelay;
};

ProgressRelay::ProgressRelay(std::unique_ptr<IlpmProgress> aDisplay)
    : FDisplay(std::move(aDisplay)), FReporter(std::make_unique<WorkerSide>(*this)) {
    // The display's bar runs through one section of whole percents.
    FDisplay->beginSection(0, 100);
}

ProgressRelay::~ProgressRelay() {
    FDisplay->endSection();
}

IlpmProgress& ProgressRelay::Reporter() {
    return *FReporter;
}

template <class Change>
void ProgressRelay::Note(Change&& aChange) {
    {
        std::lock_guard lock(FLock);
        aChange(FPending);
        if (std::exchange(FCallQueued, true)) {
            return;
        }
    }
    QueueShow();
}

void ProgressRelay::QueueShow() {
    QueueCall(QCoreApplication::instance(), [relay = weak_from_this()] {
        // Held for the call: the display may let the event loop run, and its owner free the
        // relay meanwhile.
        if (const std::shared_ptr<ProgressRelay> held = relay.lock()) {
            held->Show();
        }
    });
}

void ProgressRelay::Show() {
    Pending pending;
    {
        std::lock_guard lock(FLock);
        pending = std::exchange(FPending, Pending{});
    }
    // The display may let the event loop run while it draws: FCallQueued stays set meanwhile,
    // so that no second call runs inside this one.
    if (pending.HasCaption) {
        FDisplay->updateCaption(pending.Caption);
    }
    if (pending.HasMessage) {
        FDisplay->updateMessage(pending.Message);
    }
    if (pending.HasDetails) {
        FDisplay->updateDetails(pending.Details);
    }
    if (pending.HasPercent) {
        FDisplay->updateProgress(pending.Percent);
    }
    {
        std::lock_guard lock(FLock);
        // Changes noted meanwhile go in a call of their own, after what else is queued.
        if (!FPending.Any()) {
            FCallQueued = false;
            return;
        }
    }
    QueueShow();
}

}  // namespace qel
