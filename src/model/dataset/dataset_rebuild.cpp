// The dataset's index rebuild: which transponders are rebuilt, on which threads, with which
// database permission, and how progress and cancellation travel.

#include "analysis/intensity/reference_snapshot.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/analysis/analyze_definitions.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/dataset/rebuild_loop.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "platform/queued_call.h"

namespace {

// How long the waiting caller sleeps between its signs of life.
constexpr int kRebuildWaitStepMS = 100;

}  // namespace

void TqelDataset::RefuseRebuildWhileRecording() const {
    // The check comes before any clearing, so a refused rebuild leaves laps, sectors and
    // definitions untouched.
    if (Recording()) {
        throw qel::EIndexRebuildRefused(
            QStringLiteral("The indexes cannot be rebuilt while the dataset records"));
    }
}

void TqelDataset::InitRebuildIndexes() {
    if (FAgilityDefs) {
        for (int i = 0; i < FAgilityDefs->Count(); ++i) {
            TqeldbAgilityDef* definition = FAgilityDefs->Definition(i);
            // Each agility definition reloads itself by its own id.
            definition->Retreive(definition->AgilityID());
        }
    }
    if (!FDBAnalyzeDefinitions) {
        return;
    }
    // A new set read from the same database replaces the current analyze definitions.
    auto reopened = std::make_unique<TqeldbAnalyzeDefinitions>(FDatabase);
    reopened->Open(false);
    if (reopened->Count() > 0) {
        // When the reopened set is empty, FAnalyzeDef keeps its previous value.
        FAnalyzeDef = reopened->GetVaruzas(0);
    }
    // The old set goes into FRetiredAnalyzeDefinitions instead of being destroyed, so it stays
    // alive.
    FRetiredAnalyzeDefinitions.push_back(std::move(FDBAnalyzeDefinitions));
    FDBAnalyzeDefinitions = std::move(reopened);
}

bool TqelDataset::rebuildIndexes(bool aThreaded, const TqelRebuildTaskFinished& aDoTaskFinished) {
    RefuseRebuildWhileRecording();
    clearLapsAndSectors();
    InitRebuildIndexes();
    bool result = true;
    {
        // The speed reference snapshot is held for the whole rebuild and released at the end of
        // this block, before the dataset is marked modified.
        qel::ScopedGameSpeedReferences references(this, qel::LoadGameSpeedReferenceSnapshot(*this));
        if (aThreaded) {
            result = RunParallelRebuild(aDoTaskFinished);
        } else {
            for (int32_t i = 0; i < TransponderCount(); ++i) {
                TqelTransponderData* transponder = getTransponder(i);
                // The sequential path runs on the calling thread, calls the callback directly
                // after each transponder and cannot be cancelled.
                transponder->rebuildIndexes(true);
                if (aDoTaskFinished) {
                    aDoTaskFinished(transponder);
                }
                qel::CrashReporter::ResetFreezeWatchdog();
            }
        }
    }
    FModified_ = true;
    NotifyItemChanged(this, itemDataSet, 0);
    // Without a database the analyses did not run; after a cancel some indexes are stale.
    FIndexesNeedsToRebuild = !result || !FDatabase;
    return result;
}

bool TqelDataset::rebuildIndexes(const TqelRebuildTaskFinished& aDoTaskFinished) {
    RefuseRebuildWhileRecording();
    qel::ScopedGameSpeedReferences references(this, qel::LoadGameSpeedReferenceSnapshot(*this));
    // Unlike the first overload, this one clears no laps, reloads no definitions and leaves
    // FModified_ alone.
    return RunParallelRebuild(aDoTaskFinished);
}

bool TqelDataset::RunParallelRebuild(const TqelRebuildTaskFinished& aDoTaskFinished) {
    // One task for each transponder position, spread over FRebuildThreadCount threads.
    auto loop = std::make_shared<qel::RebuildLoop>(
        TransponderCount(), FRebuildThreadCount,
        [this, aDoTaskFinished](int32_t aPosition) { RebuildInTask(aPosition, aDoTaskFinished); });
    {
        // The loop is published under FRebuildLock so that DoCancelRebuild sees either this loop
        // or none.
        std::lock_guard lock(FRebuildLock);
        ForLoopTask = loop;
    }
    loop->Start();
    // No messages run meanwhile: the completions wait in the queue until the caller returns.
    bool done = false;
    while (!done) {
        try {
            // A std::exception from Wait is ignored, and waiting continues in 100 ms steps; each
            // step also resets the freeze watchdog.
            done = loop->Wait(kRebuildWaitStepMS);
        } catch (const std::exception&) {
        }
        qel::CrashReporter::ResetFreezeWatchdog();
    }
    const bool cancelled = loop->Cancelled();
    {
        std::lock_guard lock(FRebuildLock);
        // The loop is unpublished before returning, so a later cancel finds nothing to cancel.
        ForLoopTask.reset();
    }
    FIndexesNeedsToRebuild = cancelled;
    NotifyItemChanged(this, itemDataSet, 0);
    return !cancelled;
}

void TqelDataset::RebuildInTask(int32_t aPosition, const TqelRebuildTaskFinished& aDoTaskFinished) {
    try {
        // A failure in one transponder is reported and swallowed, so the other tasks keep running.
        getTransponder(aPosition)->rebuildIndexes(false);
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("TqelDataset.rebuildIndexes"));
    }
    if (!aDoTaskFinished) {
        return;
    }
    // Dropped with the queue context when the dataset is freed first.
    qel::QueueCall(FQueueContext.get(), [this, aPosition, aDoTaskFinished] {
        // The position is checked again because the list may have shrunk before the queued call
        // runs; the callback then gets nullptr.
        aDoTaskFinished(aPosition < TransponderCount() ? getTransponder(aPosition) : nullptr);
    });
}

bool TqelDataset::rebuildIndexesProgress(IlpmProgress* aProgressCallback, bool aDoUpdateCaption) {
    FRebuildIndexesProgress = aProgressCallback;
    // These flags record what the failure path has to undo.
    bool cancelHandlerAdded = false;
    bool sectionBegun = false;
    try {
        const QString text = qel::Translate("Rebuilding indexes");
        if (aDoUpdateCaption) {
            aProgressCallback->updateCaption(text);
            aProgressCallback->updateMessage(QString());
        } else {
            aProgressCallback->updateMessage(text);
        }
        aProgressCallback->setOnCancel([this](QObject* aSender) { DoCancelRebuild(aSender); });
        cancelHandlerAdded = true;
        // The progress range has one step for each transponder.
        aProgressCallback->beginSection(0, TransponderCount());
        sectionBegun = true;
        aProgressCallback->Show();
        const bool result = rebuildIndexes(
            true, [this](TqelTransponderData* aTransponder) { RebuildProgressStep(aTransponder); });
        aProgressCallback->endSection();
        FRebuildIndexesProgress = nullptr;
        aProgressCallback->setOnCancel({});
        return result;
    } catch (...) {
        if (sectionBegun) {
            aProgressCallback->endSection();
        }
        FRebuildIndexesProgress = nullptr;
        // Only our own handler goes: clearing removes the last one added.
        if (cancelHandlerAdded) {
            aProgressCallback->setOnCancel({});
        }
        throw;
    }
}

void TqelDataset::RebuildProgressStep(TqelTransponderData* aTransponder) {
    // Without a progress object nothing is updated.
    if (!FRebuildIndexesProgress) {
        return;
    }
    FRebuildIndexesProgress->IncrementPosition();
    FRebuildIndexesProgress->updateDetails(aTransponder ? aTransponder->AthleteName() : QString());
}

void TqelDataset::DoCancelRebuild(QObject* /*aSender*/) {
    // The lock keeps this from racing with RunParallelRebuild setting or resetting the loop; when
    // no rebuild runs it does nothing.
    std::lock_guard lock(FRebuildLock);
    if (ForLoopTask) {
        ForLoopTask->Cancel();
    }
}

void TqelDataset::rebuildFatigueIndexes() {
    // Runs one transponder after another on the calling thread, with no progress and no cancel.
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->rebuildFatigueIndex();
    }
}
