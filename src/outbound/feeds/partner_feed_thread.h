#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "database/datasets/live_position.h"
#include "foundation/shared_enums.h"
#include "foundation/system/pass_loop.h"
#include "outbound/feeds/partner_feed_document.h"

class TqelDataset;
class TqelDatasetSignals;
class TqelTransponderData;

namespace qel {

// A partner feed of a recording: walks the dataset's time line in fixed steps, 2000 ms behind
// its duration, asks every transponder for its live summary up to each step and hands the
// objects to the partner in batches. The partners give their step, when a batch is due, the
// form of the "id" and how a batch leaves.
//
// Threads: made, started and freed on the main thread, which also receives the dataset's
// notices. The walk runs on the feed's own thread and owns the run state. FStepLock guards
// FDataset: a step reads the dataset only while it holds the lock (sending a batch happens
// outside it), and the deleting notice takes it before it clears FDataset, so after the
// notice the feed never reads the dataset. Of the dataset it reads the recording flag, the
// duration and the transponder list's count (atomics), the transponders' summaries (copied out
// under their own lock) and the synchronisation pair, which the dataset guards because it can
// arrive late (after a slow Game On start) while a step reads it. FContinueWriting is atomic;
// the pause is FLoop's (any thread wakes it). The log event is set at construction and may be
// called on any thread.
//
// A post in flight never holds the thread that stops the feed: it is cut short once
// interruption is requested (on the feed thread) or the walk is stopped (FCancelPosts, atomic,
// for posts of other threads such as Game On's exercise task), and its batch counts as dropped.
// FDroppedBatches is atomic: the feed and pool threads count, any thread reads.
//
// Failures of a pass are logged as the class name, ".Execute: " and the message, once per
// distinct text, and end the pass; the step that failed is tried again in the next pass.
class PartnerFeedThread : public QThread {
public:
    // The live summary of a transponder up to aTimeMS, over the span since the previous step.
    using SummarySource = std::function<TqeldbPosition(TqelTransponderData& aTransponder,
                                                       int32_t aTimeMS, int32_t aSpanMS)>;

    static constexpr int32_t kPassIntervalMS = 40;
    // The walk stays this far behind the dataset's duration.
    static constexpr int32_t kDistanceToDurationMS = 2000;

    PartnerFeedThread(TqelDataset* aDataset, TqelLogMessageEvent aLog);
    // Stops the walk and waits for it.
    ~PartnerFeedThread() override;

    TqelDataset* DataSet() const;
    bool ContinueWriting() const { return FContinueWriting.load(); }
    // Batches the partner did not take: failed posts, answers with an error status and posts
    // cut short by the stop.
    int32_t DroppedBatches() const { return FDroppedBatches.load(); }
    // Replaces the transponders' own summaries (for tests); set before the start.
    void setSummarySource(SummarySource aSource) { FSummarySource = std::move(aSource); }

    // The dataset's notices, main thread.
    void DatasetDeleting();
    void DatasetStopRecording();

protected:
    void run() override;
    // The walk; nothing happens without a dataset.
    virtual void Execute();

    // Runs on the feed thread at the start of the walk, before the "started" line.
    virtual void ExecuteStarting() {}
    // Runs on the feed thread at every pass before the walk, inside the pass's failure guard;
    // false ends the pass.
    virtual bool PassReady() { return true; }

    // The partner's name in log lines, such as "TqelNokiaLiveConnection".
    virtual QString ClassName() const = 0;
    // How far the walk moves after its aStepCount-th step (counted from 1).
    virtual int32_t StepMS(int32_t aStepCount) const = 0;
    // A batch is due when fewer batches went out than the walk's time divided by this.
    virtual int32_t DataPerBatchMS() const = 0;
    virtual FeedIdForm IdForm() const = 0;
    // Hands over one batch: its lines, the first "[" and the last "]"; aBatch counts from 0.
    // A failure it raises is logged once per text; the batch is dropped then.
    virtual void SendBatch(const QStringList& aLines, int32_t aBatch) = 0;

    // Posts through the partner's post operation and logs the first post and every failed one.
    void PostBatch(const QStringList& aLines, int32_t aBatch);
    // The post operation of PostBatch: the error text, or the status line of an answer with an
    // error status; empty when the partner took the post. Posts are cut short by PostCancelled.
    virtual QString Post(const QString& aURL, const QString& aJson) const;
    // True once the feed is being stopped; any thread.
    bool PostCancelled() const;
    // Posts the JSON; what Post returns.
    static QString PostJson(const QString& aURL, const QString& aJson,
                            const std::function<bool()>& aCancelled);
    virtual QString URL() const { return {}; }
    // The address of the batch aBatch; URL() unless the partner numbers its posts.
    virtual QString BatchURL(int32_t) const { return URL(); }
    virtual QString FirstPostLine() const { return {}; }
    virtual QString PostErrorPrefix() const { return {}; }

    // Calls aRead with the dataset while no deleting notice can take it away; false without a
    // dataset.
    bool ReadDataset(const std::function<void(const TqelDataset&)>& aRead) const;
    // For partners that follow more of the dataset's notices; main thread.
    TqelDatasetSignals& DatasetSignals() { return *FDatasetSignals; }

    // A failure's message as the log lines show it.
    static QString FailureText(const std::exception& anException);
    void LogMessage(const QString& aText) const;
    // The log event, for tasks that may outlive the feed.
    const TqelLogMessageEvent& LogEvent() const { return FOnLogMessage; }
    // Logs the class name, ".Execute: " and the text, unless it is the text logged last.
    void LogFailure(const QString& aText);
    // Ends the walk and waits for the thread; the partners call it first in their destructors,
    // so that the walk never calls into a partner that is going.
    void StopWalk();

private:
    void Wake() { FLoop.Wake(); }
    bool Stopping() const { return !FContinueWriting.load() || isInterruptionRequested(); }
    // Keeps walking only while the dataset is there and recording.
    void FollowRecordingState();
    // Steps up to 2000 ms behind the duration, sending the batches that fall due.
    void WalkPass();
    // Adds the object of the current step; false when the walk has to wait or end.
    bool AddStep();

    const TqelLogMessageEvent FOnLogMessage;
    std::unique_ptr<TqelDatasetSignals> FDatasetSignals;
    SummarySource FSummarySource;
    std::atomic<bool> FContinueWriting{false};
    std::atomic<bool> FCancelPosts{false};
    std::atomic<int32_t> FDroppedBatches{0};

    mutable std::mutex FStepLock;
    TqelDataset* FDataset = nullptr;

    // A stop's wake lasts, so that the walk ends without another pause.
    PassLoop FLoop{PassLoop::Order::PauseFirst, PassLoop::WakeKept::Always};

    // Run state of the feed thread.
    int32_t FTimeMS = 0;
    int32_t FPreviousTimeMS = 0;
    int32_t FBatches = 0;
    int32_t FStepCount = 0;
    QStringList FPending;
    QString FLastException;
    std::vector<TqeldbPosition> FSummaries;
};

}  // namespace qel
