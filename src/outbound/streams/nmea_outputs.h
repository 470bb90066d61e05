#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class IqelNMEACallback;
class TqelField;
class TqelFileLogger;
class TqelNMEAThread;

namespace qel {

// The NMEA threads of the activated preparation and the one "NMEA.log" they all write to: the
// file logger locks its file, so the threads cannot each have a logger of their own.
//
// Threads: main thread only. The threads end (and are waited for) before the logger goes.
class NmeaOutputs {
public:
    explicit NmeaOutputs(IqelNMEACallback* aCallback);
    ~NmeaOutputs();
    NmeaOutputs(const NmeaOutputs&) = delete;
    NmeaOutputs& operator=(const NmeaOutputs&) = delete;

    // Makes and starts a thread for the transponder. The first one opens "NMEA.log" in the
    // executable's folder; a file that cannot be opened is logged once and the threads send
    // without it.
    TqelNMEAThread* Add(const TqelField* aFieldDef, uint16_t anAntennaID, const QString& aIPAddress,
                        int32_t aPortNr);
    // Ends every thread and waits for it.
    void Clear();

    int Count() const { return static_cast<int>(FThreads.size()); }
    TqelNMEAThread* Item(int anIndex) const { return FThreads.at(anIndex).get(); }

private:
    TqelFileLogger* DataLogger();

    IqelNMEACallback* FCallback;
    std::unique_ptr<TqelFileLogger> FDataLogger;
    bool FDataLoggerTried = false;
    std::vector<std::unique_ptr<TqelNMEAThread>> FThreads;
};

}  // namespace qel
