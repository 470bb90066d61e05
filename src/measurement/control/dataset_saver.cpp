/*
 * Runs a dataset save on its own thread and brings the result back to the main thread. Start hands
 * the dataset and write to the thread, which writes, releases the recorded memory and queues
 * Finish through FContext. Finish joins the thread, frees the dataset and runs the finished call;
 * Wait and the destructor call it directly.
 */
#include "measurement/control/dataset_saver.h"

#include <pthread.h>

#include <utility>

#include "model/dataset/dataset.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/queued_call.h"

namespace qel {

DatasetSaver::DatasetSaver() : FContext(std::make_unique<QObject>()) {}

DatasetSaver::~DatasetSaver() {
    Wait();
}

void DatasetSaver::Start(std::unique_ptr<TqelDataset> aDataset, Write aWrite,
                         std::function<void()> aFinished) {
    Assert(!FBusy, QStringLiteral("A dataset is still being saved"));
    FBusy = true;
    FDataset = std::move(aDataset);
    FWrite = std::move(aWrite);
    FFinished = std::move(aFinished);
    const uint64_t save = ++FSaves;
    FDataset->LetGoBeforeFreeing();
    // The testing hook is copied at start, so a later setOnSaving leaves a running save alone.
    FThread = std::thread([this, save, onSaving = FOnSaving] {
        pthread_setname_np(pthread_self(), "qelDatasetSave");
        if (onSaving) {
            onSaving();
        }
        try {
            if (FWrite) {
                FWrite(*FDataset);
            }
        } catch (const std::exception& e) {
            CrashReporter::Report(e, QStringLiteral("Saving a dataset"));
        } catch (...) {
            CrashReporter::ReportUnknown(QStringLiteral("Saving a dataset"));
        }
        // Runs even when the write raised, so the samples are given back in every case.
        FDataset->ReleaseRecordedMemory();
        QueueCall(FContext.get(), [this, save] {
            // A save that Wait finished already.
            if (save == FSaves) {
                Finish();
            }
        });
    });
}

void DatasetSaver::Wait() {
    Finish();
}

void DatasetSaver::Finish() {
    if (FThread.joinable()) {
        FThread.join();
    }
    if (!FBusy) {
        return;
    }
    FDataset.reset();
    FWrite = nullptr;
    // Cleared before the finished call, so that a Start made from inside it passes the busy
    // assertion.
    FBusy = false;
    // The finished call may start the next save.
    if (const std::function<void()> finished = std::exchange(FFinished, nullptr)) {
        finished();
    }
}

}  // namespace qel
