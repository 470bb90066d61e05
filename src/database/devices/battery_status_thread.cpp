/*
 * Collects the newest battery reading per antenna from callers on other threads and writes these
 * readings to the database from a thread of its own. Add keeps the readings in FTBS under FLock.
 * Execute wakes every FCycleMs milliseconds, moves the pending readings into the writer's rows,
 * saves them and disconnects until the next cycle. Terminate wakes the thread and ends its loop,
 * and the destructor joins it. Log lines are queued with FLogContext and reach the callback only
 * while one is set.
 */
#include "database/devices/battery_status_thread.h"

#include <pthread.h>
#include <chrono>
#include <unordered_map>

#include "database/database.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "platform/thread_name.h"

namespace {

const QString kClassName = QStringLiteral("TqelDBBatteryStatusThread");

QString BatteryErrorText(const std::exception& anException) {
    const auto* own = dynamic_cast<const Exception*>(&anException);
    return own ? own->Message() : QString::fromUtf8(anException.what());
}

}  // namespace

TqelDBBatteryStatusThread::TqelDBBatteryStatusThread(const QString& aConnectionString, int aCycleMs,
                                                     TWriterFactory aWriterFactory)
    : FConnectionString(aConnectionString),
      FCycleMs(aCycleMs),
      FWriterFactory(std::move(aWriterFactory)),
      FLogContext(std::make_unique<QObject>()) {}

// Without Terminate, the loop in Execute would keep running and join would never return. The join
// keeps the thread from using this object after it is destroyed.
TqelDBBatteryStatusThread::~TqelDBBatteryStatusThread() {
    Terminate();
    if (FThread.joinable()) {
        FThread.join();
    }
}

// Starts at most one thread. A second call does nothing, because FThread stays joinable until the
// destructor joins it; so does a call while Terminated() reports true.
void TqelDBBatteryStatusThread::Start() {
    if (!FThread.joinable() && !Terminated()) {
        FThread = std::thread([this] { Execute(); });
    }
}

// FEventSignalled is set under FEventLock before the notify, so a WaitForCycle about to wait still
// sees it and returns at once. Log calls queued earlier that run afterwards find no callback.
void TqelDBBatteryStatusThread::Terminate() {
    FTerminated.store(true);
    FOnLogMessage = nullptr;
    {
        std::lock_guard lock(FEventLock);
        FEventSignalled = true;
    }
    FTerminateEvent.notify_all();
}

void TqelDBBatteryStatusThread::setOnLogMessage(std::function<void(const QString&)> aValue) {
    FOnLogMessage = std::move(aValue);
}

// Keeps one entry per antenna: a second reading for antenna 7 before the next cycle overwrites the
// first, so a cycle writes only the latest one. Readings are dropped while StoreData is off or
// after Terminate, and errors here are logged, not thrown.
void TqelDBBatteryStatusThread::Add(int32_t aAntennaID, int32_t aDateTimeS, int32_t aVoltage_mV,
                                    int32_t aState) {
    if (!StoreData() || Terminated()) {
        return;
    }
    try {
        std::lock_guard lock(FLock);
        for (RqelBatteryReading& pending : FTBS) {
            if (pending.AntennaID == aAntennaID) {
                pending = {aAntennaID, aDateTimeS, aVoltage_mV, aState};
                return;
            }
        }
        FTBS.push_back({aAntennaID, aDateTimeS, aVoltage_mV, aState});
    } catch (const std::exception& e) {
        Log(kClassName + QStringLiteral(".Add: Error: ") + BatteryErrorText(e));
    }
}

int TqelDBBatteryStatusThread::PendingCount() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FTBS.size());
}

// The line is captured by value, so it outlives the caller; the callback is looked up when the
// queued call runs, not now.
void TqelDBBatteryStatusThread::Log(const QString& aLine) {
    qel::QueueCall(FLogContext.get(), [this, aLine] {
        if (FOnLogMessage) {
            FOnLogMessage(aLine);
        }
    });
}

// A failed Initialize is only logged. The loop still runs, and each cycle's write error is logged
// in turn. The connection is dropped after every write, failed or not.
void TqelDBBatteryStatusThread::Execute() {
    pthread_setname_np(pthread_self(), qel::ThreadName(kClassName).constData());
    Log(kClassName + QStringLiteral(".Execute: started"));
    const QString errorPrefix = kClassName + QStringLiteral(".Execute: Error - ");
    try {
        TqelDatabase database;
        if (!database.Initialize(FConnectionString)) {
            Log(errorPrefix + database.ConnectionError());
        }
        // Connected only while a cycle writes: the connection layer would keep it open.
        database.Connection()->Disconnect();
        const std::unique_ptr<TqelDBTPBatteryState> writer =
            FWriterFactory ? FWriterFactory(&database)
                           : std::make_unique<TqelDBTPBatteryState>(&database);
        while (WaitForCycle()) {
            if (StoreData()) {
                try {
                    WriteCycle(*writer);
                } catch (const std::exception& e) {
                    Log(errorPrefix + BatteryErrorText(e));
                }
                database.Connection()->Disconnect();
            } else {
                DropPending(*writer);
            }
        }
    } catch (const std::exception& e) {
        Log(errorPrefix + BatteryErrorText(e));
    } catch (...) {
        Log(errorPrefix + QStringLiteral("unknown exception"));
    }
    Log(kClassName + QStringLiteral(".Execute: Finished"));
}

// Returns after FCycleMs or as soon as Terminate signals. Resetting the flag makes the next wait
// run its full time. Returns false once terminated.
bool TqelDBBatteryStatusThread::WaitForCycle() {
    std::unique_lock lock(FEventLock);
    if (FTerminateEvent.wait_for(lock, std::chrono::milliseconds(FCycleMs),
                                 [this] { return FEventSignalled; })) {
        FEventSignalled = false;
    }
    return !Terminated();
}

void TqelDBBatteryStatusThread::WriteCycle(TqelDBTPBatteryState& aWriter) {
    FTaken.clear();
    {
        std::lock_guard lock(FLock);
        // The swap empties FTBS in one step under FLock, so Add waits only for the swap, not for
        // the database write.
        FTaken.swap(FTBS);
    }
    // Rows kept from a failed write take the newer values of their antenna.
    std::unordered_map<int32_t, TqelTPBatteryState*> kept;
    for (const auto& row : aWriter.VaruzaList()) {
        kept.emplace(row->AntennaID(), row.get());
    }
    // For example, with a kept row for antenna 3 and new readings for antennas 3 and 5, row 3
    // takes the new values, a row for 5 is added, and both are saved together.
    for (const RqelBatteryReading& reading : FTaken) {
        TqelTPBatteryState* row = nullptr;
        if (const auto found = kept.find(reading.AntennaID); found != kept.end()) {
            row = found->second;
        } else {
            std::unique_ptr<TqelTPBatteryState> added = aWriter.NewVaruza();
            row = added.get();
            aWriter.Add(std::move(added));
        }
        row->setAntennaID(reading.AntennaID);
        row->setDateTimeS(reading.DateTimeS);
        row->setVoltage_mV(reading.Voltage_mV);
        row->setState(reading.State);
    }
    FTaken.clear();
    if (aWriter.Count() > 0) {
        aWriter.SaveAll();
    }
}

void TqelDBBatteryStatusThread::DropPending(TqelDBTPBatteryState& aWriter) {
    {
        std::lock_guard lock(FLock);
        FTBS.clear();
    }
    aWriter.ClearList();
}
