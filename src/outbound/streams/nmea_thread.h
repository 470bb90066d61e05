#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>

#include "foundation/system/pass_loop.h"
#include "outbound/streams/nmea_sentences.h"

class QHostAddress;
class QUdpSocket;
class TqelAntennaList;
class TqelField;
class TqelFileLogger;

// What an NMEA output needs of its owner. The owner outlives its threads.
class IqelNMEACallback {
public:
    // Asked once, on the main thread, while the thread is made.
    virtual TqelAntennaList* GetAntennaList() = 0;
    // Always on the main thread.
    virtual void LogMessage(const QString& aText) = 0;

protected:
    ~IqelNMEACallback() = default;
};

// Presents one transponder as a GPS receiver: every 100 ms its newest position, turned from
// the pitch onto the compass, goes out as a GPGGA and a GPVTG sentence, each one UDP datagram to
// the configured address and port, and into the shared NMEA log.
//
// Threads: made, started and destroyed on the main thread, where the object lives; log lines of
// the worker are queued to it with the object as context (dropped once it is gone), and
// FCallBack is used only there. The worker reads the transponder by antenna id through the
// antenna list's copying readers, which take the list's lock; FLastDirection and the first-data
// flag are the worker's own. The terminate request is atomic; the pause is FLoop's.
class TqelNMEAThread : public QThread {
public:
    static constexpr int32_t UpdateInterval = 100;

    // aFieldDef may be nil (origin 0, 0, angle 0); only its GPS points are read, here.
    // aDataLogger is shared with the other NMEA threads and must outlive this one.
    TqelNMEAThread(IqelNMEACallback* aCallback, const TqelField* aFieldDef, uint16_t anAntennaID,
                   const QString& aIPAddress, int32_t aPortNr, TqelFileLogger* aDataLogger);
    // Terminates and waits for the worker.
    ~TqelNMEAThread() override;
    TqelNMEAThread(const TqelNMEAThread&) = delete;
    TqelNMEAThread& operator=(const TqelNMEAThread&) = delete;

    // Ends the loop after the current pass; a pause in progress ends at once. Does not wait.
    void Terminate();

    uint16_t AntennaID() const { return FAntennaID; }
    const QString& IPAddress() const { return FIPAddress; }
    int32_t PortNr() const { return FPortNr; }
    const qel::NmeaGeoReference& Reference() const { return FReference; }

protected:
    void run() override;

private:
    void InitCalculations(const TqelField* aFieldDef);
    void Execute();
    // One pass: the newest position, when there is a valid one, is sent.
    void SendPosition(QUdpSocket& aSocket, const QHostAddress& aAddress);
    void Send(QUdpSocket& aSocket, const QHostAddress& aAddress, const QByteArray& aBody);
    bool Terminated() const { return FTerminated.load(); }
    void LogMessage(const QString& aText);

    IqelNMEACallback* FCallBack;
    TqelAntennaList* FAntennaList = nullptr;
    TqelFileLogger* FDataLogger;
    const uint16_t FAntennaID;
    const QString FIPAddress;
    const int32_t FPortNr;
    qel::NmeaGeoReference FReference;
    double FLastDirection = 0;
    bool FFirstDataLogged = false;

    qel::PassLoop FLoop{qel::PassLoop::Order::PassFirst, qel::PassLoop::WakeKept::UntilPaused};
    std::atomic<bool> FTerminated{false};
};
