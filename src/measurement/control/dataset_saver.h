#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class TqelDataset;

namespace qel {

// Writes a finished recording's dataset on a thread of its own and gives its samples back to
// the system there, so that the live service runs on while a long recording is saved; the
// dataset itself is then freed on the main thread, where its database objects belong. One save
// at a time.
//
// Threads: owned and called on the main thread. While a save runs, its thread alone has the
// dataset and the write; both come back to the main thread by a queued call once the thread has
// ended (or at Wait), and the finished call runs there.
class DatasetSaver {
public:
    using Write = std::function<void(TqelDataset& aDataset)>;

    DatasetSaver();
    // Waits for a save in progress: a recording is never lost at exit.
    ~DatasetSaver();
    DatasetSaver(const DatasetSaver&) = delete;
    DatasetSaver& operator=(const DatasetSaver&) = delete;

    // Lets go of aDataset on the main thread (its deleting notice), runs aWrite with it on the
    // saving thread (without: only frees it), frees both on the main thread and then calls
    // aFinished there. aWrite must catch what it raises. Not while Busy().
    void Start(std::unique_ptr<TqelDataset> aDataset, Write aWrite,
               std::function<void()> aFinished);
    // From Start until the dataset is freed and aFinished has run.
    bool Busy() const { return FBusy; }
    // Waits for the save in progress and finishes it now.
    void Wait();
    // Runs on the saving thread before each write; tests hold a save there.
    void setOnSaving(std::function<void()> aCall) { FOnSaving = std::move(aCall); }

private:
    // On the main thread: waits for the saving thread, frees what it had and calls the finished
    // call.
    void Finish();

    std::unique_ptr<TqelDataset> FDataset;
    Write FWrite;
    std::function<void()> FFinished;
    std::function<void()> FOnSaving;
    std::thread FThread;
    bool FBusy = false;
    // Numbers the saves, so that a queued finish knows its own.
    uint64_t FSaves = 0;
    // The context of the queued finish: it dies with the saver.
    std::unique_ptr<QObject> FContext;
};

}  // namespace qel
