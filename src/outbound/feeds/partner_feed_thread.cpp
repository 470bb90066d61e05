/*
 * Drives a partner feed on its own QThread: run names the thread and calls Execute, which resets
 * the walk and hands FLoop the pass interval, the stop test and the pass body. Each pass rechecks
 * recording and asks the subclass through PassReady. WalkPass then adds one JSON object per step
 * through AddStep and hands each full batch to SendBatch, which may post it through PostBatch.
 * FStepLock guards FDataset, which the deleting notice clears; FContinueWriting, FCancelPosts and
 * the interruption request end the walk and cut posts short.
 */
#include "outbound/feeds/partner_feed_thread.h"

#include <pthread.h>
#include <chrono>

#include "foundation/net/http_helpers.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals_adapter.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/thread_name.h"

namespace qel {

PartnerFeedThread::PartnerFeedThread(TqelDataset* aDataset, TqelLogMessageEvent aLog)
    : FOnLogMessage(std::move(aLog)), FDataset(aDataset) {
    FDatasetSignals = std::make_unique<TqelDatasetSignals>(aDataset);
    // Deleting and stop-recording both end the writing; only deleting also clears FDataset.
    FDatasetSignals->setOnDeleting([this](TNotifyVaruza*) { DatasetDeleting(); });
    FDatasetSignals->setOnStopRecording([this](TNotifyVaruza*) { DatasetStopRecording(); });
}

PartnerFeedThread::~PartnerFeedThread() {
    // The walk has ended before the notice handlers are unhooked.
    StopWalk();
    FDatasetSignals.reset();
}

TqelDataset* PartnerFeedThread::DataSet() const {
    // The lock makes the read wait for a step in progress.
    std::lock_guard lock(FStepLock);
    return FDataset;
}

void PartnerFeedThread::DatasetDeleting() {
    FContinueWriting = false;
    Wake();
    // Waits for a step in progress; no step reads the dataset after this.
    std::lock_guard lock(FStepLock);
    FDataset = nullptr;
}

void PartnerFeedThread::DatasetStopRecording() {
    FContinueWriting = false;
    Wake();
}

// Both flags are set before the interruption, so the loop and any post in flight stop; wait() then
// blocks until run has returned.
void PartnerFeedThread::StopWalk() {
    FContinueWriting = false;
    FCancelPosts = true;
    Wake();
    requestInterruption();
    wait();
}

void PartnerFeedThread::run() {
    // The debugger's name; a name the system refuses is of no consequence.
    pthread_setname_np(pthread_self(), ThreadName(ClassName()).constData());
    Execute();
}

void PartnerFeedThread::Execute() {
    {
        std::lock_guard lock(FStepLock);
        // Without a dataset the thread ends at once, without logging.
        if (!FDataset) {
            return;
        }
        // A dataset that is not recording starts the walk with FContinueWriting false.
        FContinueWriting = FDataset->Recording();
    }
    FTimeMS = 0;
    FPreviousTimeMS = 0;
    FBatches = 0;
    FStepCount = 0;
    // Every batch begins with the "[" line; AppendFeedObject counts on it for its separators.
    FPending = {QStringLiteral("[")};
    ExecuteStarting();
    LogMessage(ClassName() + QStringLiteral(".Execute: started"));
    FLoop.Run([] { return std::chrono::milliseconds(kPassIntervalMS); },
              [this] { return Stopping(); },
              [this] {
                  FollowRecordingState();
                  if (Stopping()) {
                      return;
                  }
                  // An exception from PassReady or the walk stays inside the pass: it is logged
                  // through LogFailure, and the next pass tries again.
                  try {
                      if (PassReady()) {
                          WalkPass();
                      }
                  } catch (const std::exception& e) {
                      LogFailure(FailureText(e));
                  } catch (...) {
                      LogFailure(QStringLiteral("Unknown exception"));
                  }
              });
    LogMessage(ClassName() + QStringLiteral(".Execute: Finished"));
    // A batch not yet full is not sent: its pending lines are dropped.
    FPending.clear();
    FSummaries.clear();
}

void PartnerFeedThread::FollowRecordingState() {
    std::lock_guard lock(FStepLock);
    // Only clears FContinueWriting; it becomes true again only in the next Execute.
    if (!FDataset || !FDataset->Recording()) {
        FContinueWriting = false;
    }
}

bool PartnerFeedThread::ReadDataset(const std::function<void(const TqelDataset&)>& aRead) const {
    std::lock_guard lock(FStepLock);
    if (!FDataset) {
        return false;
    }
    aRead(*FDataset);
    return true;
}

void PartnerFeedThread::WalkPass() {
    while (!Stopping() && AddStep()) {
        FPreviousTimeMS = FTimeMS;
        ++FStepCount;
        FTimeMS += StepMS(FStepCount);
        // With Game On steps of 33, 33 and 34 ms, the objects at 0, 33, 66, 100 … 966 ms fill
        // batch 0. The thirtieth step brings FTimeMS to 1000, 1000 / 1000 = 1 exceeds FBatches 0,
        // and that batch is sent.
        if (FBatches < FTimeMS / DataPerBatchMS()) {
            FPending.append(QStringLiteral("]"));
            // Taken out first: a batch whose sending fails is dropped, so the pending text
            // never holds more than one batch and the first batch is handled once.
            const QStringList lines = std::exchange(FPending, {QStringLiteral("[")});
            SendBatch(lines, FBatches++);
        }
    }
}

bool PartnerFeedThread::AddStep() {
    TDateTime ntp = 0;
    {
        std::lock_guard lock(FStepLock);
        if (!FDataset || !FDataset->Recording()) {
            FContinueWriting = false;
            return false;
        }
        // The values are widened to 64 bits, so the subtraction cannot overflow. The walk stays
        // kDistanceToDurationMS behind the duration and goes on in a later pass as the duration
        // grows.
        if (int64_t{FTimeMS} >= int64_t{FDataset->DurationInMS()} - kDistanceToDurationMS) {
            return false;
        }
        // The first step has span 0, since both times start at 0.
        const int32_t span = FTimeMS - FPreviousTimeMS;
        FSummaries.clear();
        const TransponderList& transponders = FDataset->Transponders();
        const int32_t count = transponders.Count();
        for (int32_t i = 0; i < count; ++i) {
            TqelTransponderData* transponder = transponders.At(i);
            // Null slots are skipped, so an object may hold fewer entries than Count.
            if (!transponder) {
                continue;
            }
            FSummaries.push_back(
                FSummarySource ? FSummarySource(*transponder, FTimeMS, span)
                               : transponder->CalcLiveData(0, FTimeMS, span, false, false, true));
        }
        ntp = FDataset->NTPTimestamp(FTimeMS);
    }
    // Built outside the lock from FSummaries and ntp, which no longer need the dataset.
    AppendFeedObject(FPending, FTimeMS, ntp, FSummaries, IdForm());
    return true;
}

void PartnerFeedThread::PostBatch(const QStringList& aLines, int32_t aBatch) {
    const QString url = BatchURL(aBatch);
    const QString error = Post(url, FeedBatchText(aLines));
    // The first batch logs its URL whether or not the post failed.
    if (aBatch == 0) {
        LogMessage(FirstPostLine() + url);
    }
    if (!error.isEmpty()) {
        ++FDroppedBatches;
        LogMessage(PostErrorPrefix() + error);
    }
}

bool PartnerFeedThread::PostCancelled() const {
    // The interruption flag counts only while the walk runs; FCancelPosts stays.
    return FCancelPosts.load() || isInterruptionRequested();
}

QString PartnerFeedThread::Post(const QString& aURL, const QString& aJson) const {
    return PostJson(aURL, aJson, [this] { return PostCancelled(); });
}

QString PartnerFeedThread::PostJson(const QString& aURL, const QString& aJson,
                                    const std::function<bool()>& aCancelled) {
    QString error;
    QString answer;
    QString errorStatus;
    HttpPostJson(aURL, aJson, error, QString(), QString(), answer, &errorStatus, aCancelled);
    // The transport error wins over the status text; callers treat an empty result as success.
    return error.isEmpty() ? errorStatus : error;
}

QString PartnerFeedThread::FailureText(const std::exception& anException) {
    // The platform's own Exception gives its message; any other gives what() read as UTF-8.
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromUtf8(anException.what());
}

void PartnerFeedThread::LogMessage(const QString& aText) const {
    if (FOnLogMessage) {
        FOnLogMessage(aText);
    }
}

void PartnerFeedThread::LogFailure(const QString& aText) {
    // Only a text that differs from the last one is logged: A, A, B, A logs A, B, A.
    if (aText != FLastException) {
        FLastException = aText;
        LogMessage(ClassName() + QStringLiteral(".Execute: ") + aText);
    }
}

}  // namespace qel
