#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

#include "outbound/feeds/partner_feed_thread.h"

// Game On: the Nokia walk (steps of 33, 33 and 34 ms, one batch per 1000 ms of data, the
// transponder id as "id"). When the Game On folder exists at the start, the recording's batches
// go into its sensor directory as numbered segment files, once the directory has appeared;
// otherwise each batch is posted to the Game On host. Besides, the recording's exercise list is
// written (share mode) and posted once, and again after every change of the dataset's games.
//
// Threads: made, started and freed on the main thread. The walk runs on the feed thread and
// owns FRecordingGUID; FDirectory is set before the start. The exercise list is built on the
// main thread (a queued call to FMainContext), so that no other thread reads the games, and
// written and posted by a task in the partners' pool. The task holds nothing of the feed but
// FExercise, whose flags the feed thread, the task and the game-change notice share (atomics):
// the end of the walk or of the feed cuts its post short, and a task that a hanging share holds
// ends on its own after the feed, so that the feed ends when its walk does.
class TqelGameOnLiveConnection final : public qel::PartnerFeedThread {
public:
    // aGameonHost: the server settings' Game On host with its scheme.
    TqelGameOnLiveConnection(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                             const QString& aGameonHost);
    ~TqelGameOnLiveConnection() override;

    // The Game On folder, ending with a path delimiter. Set before the start.
    QString Directory() const { return FDirectory; }
    void setDirectory(const QString& aValue) { FDirectory = aValue; }

protected:
    QString ClassName() const override { return QStringLiteral("TqelGameOnLiveConnection"); }
    int32_t StepMS(int32_t aStepCount) const override { return aStepCount % 3 == 0 ? 34 : 33; }
    int32_t DataPerBatchMS() const override { return 1000; }
    qel::FeedIdForm IdForm() const override { return qel::FeedIdForm::TransponderNumber; }
    void Execute() override;
    void ExecuteStarting() override;
    bool PassReady() override;
    void SendBatch(const QStringList& aLines, int32_t aBatch) override;
    QString BatchURL(int32_t aBatch) const override;
    QString FirstPostLine() const override {
        return QStringLiteral("GameOn: First Post sensor data: ");
    }
    QString PostErrorPrefix() const override {
        return QStringLiteral("Post sensor data - Error: ");
    }

private:
    struct ExerciseState {
        // A task is on its way (from the request to its end).
        std::atomic<bool> Writing{false};
        // The list has been handled for the current games.
        std::atomic<bool> Written{false};
        // Counts the game changes: a task marks the list handled only when none came in since
        // the list was built.
        std::atomic<uint32_t> GameChanges{0};
        // The walk or the feed has ended: no task starts, and a post in flight is cut short.
        std::atomic<bool> Cancelled{false};
    };

    // The recording's folder in the Game On folder, without a trailing delimiter.
    QString RecordingFolder() const;
    QString SensorDirectory() const;
    QString ExerciseFileName() const;
    // Starts the exercise task unless one runs or the list is handled.
    void CreateExerciseFile(const QString& aFileName);
    // Main thread: builds the list and hands it to the pool task.
    void StartExerciseTask(const QString& aFileName, const QString& aURL);
    static void RunExerciseTask(ExerciseState& aState, const TqelLogMessageEvent& aLog,
                                bool aShareExists, const QString& aFileName, const QString& aURL,
                                const QStringList& aLines, uint32_t aGameChanges);
    void GameChanged();

    const QString FGameonHost;
    QString FDirectory;
    QString FRecordingGUID;

    const std::shared_ptr<ExerciseState> FExercise;
    std::atomic<bool> FShareExists{false};
    std::atomic<bool> FDirExists{false};

    std::unique_ptr<QObject> FMainContext;
};
