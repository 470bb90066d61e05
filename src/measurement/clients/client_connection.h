#pragma once

#include <QBuffer>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "shared/lpm_client_connection.h"

// One client program connected to the client server, with its live-data state.
//
// Main thread only, like the server; no lock.
class TqelClientConnection : public TlpmClientConnection {
public:
    static constexpr int32_t AntennaCount = 16384;
    // A live client that stops reading is closed before it holds more than about 2.5 s of a
    // full live stream; stale positions are worth nothing to it.
    static constexpr int32_t kMaxUnsentBytes = 8 * 1024 * 1024;

    TqelClientConnection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
                         TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId = 0);

    const QString& UserName() const { return FUserName; }
    void setUserName(const QString& aValue);
    bool UsernameReceived() const { return FUsernameReceived; }
    bool LiveData() const { return FLiveData; }
    void setLiveData(bool aValue) { FLiveData = aValue; }
    int32_t LastSampleSent() const { return FLastSampleSent; }
    void setLastSampleSent(int32_t aValue) { FLastSampleSent = aValue; }
    // Wraps from aRingLast to 0.
    void IncLastSampleSent(int32_t aRingLast) {
        FLastSampleSent = FLastSampleSent >= aRingLast ? 0 : FLastSampleSent + 1;
    }
    uint32_t LastLPMTimestamp() const { return FLastLPMTimestamp; }
    void setLastLPMTimestamp(uint32_t aValue) { FLastLPMTimestamp = aValue; }
    bool ActivatingMeasurement() const { return FActivatingMeasurement; }
    void setActivatingMeasurement(bool aValue) { FActivatingMeasurement = aValue; }
    int32_t ProtocolVersion() const { return FProtocolVersion; }
    void setProtocolVersion(int32_t aValue) { FProtocolVersion = aValue; }
    bool MainClient() const { return FMainClient; }
    void setMainClient(bool aValue) { FMainClient = aValue; }

    // Ids outside 0..AntennaCount-1 are never visible; setting them does nothing.
    bool GetCanAccessAntenna(uint32_t anAntennaID) const {
        return anAntennaID < static_cast<uint32_t>(AntennaCount) && FCanAccessAntenna[anAntennaID];
    }
    void SetCanAccessAntenna(uint32_t anAntennaID, bool aValue);
    void SetCanAccessAllAntennas(bool aValue);
    // Every id in the table is visible.
    bool CanAccessAllAntennas() const { return FAccessibleCount == AntennaCount; }

    // Messages of this client that did not decode, and its address as the first one came (a
    // closed socket no longer knows it).
    int64_t MalformedMessages() const { return FMalformedMessages; }
    const QString& MalformedPeer() const { return FMalformedPeer; }
    // Counts one; true for the first.
    bool CountMalformedMessage();

    // The tick count when the first bytes of the message still incomplete arrived; none while
    // no message is under way, and none once the connection was closed for it.
    std::optional<uint32_t> PartialMessageSince() const {
        return FClosedForStall || FRefused ? std::nullopt : FPartialSince;
    }
    // Closes the connection whose message stopped arriving half-way.
    void CloseStalled();
    // A client identifies itself with any request of the protocol that decoded whole, a login or
    // another; nothing, a type the server does not know or a message cut short leaves it
    // unidentified: until then its place under the server's cap may go to a newcomer.
    bool Identified() const { return FIdentified; }
    void setIdentified() { FIdentified = true; }
    // Reads and frames what the kernel holds for this connection now, as its next data event
    // would: a request among it identifies the client.
    void ReadWaitingInput();
    // Greeted with the protocol version: from then on it gets what goes to every client. A
    // newcomer waits for room before its greeting, and what others ask meanwhile may tell all.
    bool Greeted() const { return FGreeted; }
    void setGreeted() { FGreeted = true; }
    // Closes a connection whose place a newcomer takes; the server counts it.
    void CloseSilent();
    bool ClosedSilent() const { return FClosedSilent; }
    // Closes a connection the server does not serve (beyond its cap); it was never announced.
    void Refuse();
    bool Refused() const { return FRefused; }

    // The live-data message, kept between ticks so that building it allocates nothing.
    QBuffer& UpdateDatagram() { return FUpdateDatagram; }

private:
    QString FUserName;
    bool FLiveData = false;
    int32_t FLastSampleSent = 0;
    std::array<bool, AntennaCount> FCanAccessAntenna{};
    int32_t FAccessibleCount = 0;
    uint32_t FLastLPMTimestamp = 0;
    bool FActivatingMeasurement = false;
    bool FUsernameReceived = false;
    int32_t FProtocolVersion = 0;
    bool FMainClient = false;
    QBuffer FUpdateDatagram;
    int64_t FMalformedMessages = 0;
    QString FMalformedPeer;
    std::optional<uint32_t> FPartialSince;
    bool FIdentified = false;
    bool FGreeted = false;
    bool FClosedSilent = false;
    bool FClosedForStall = false;
    bool FRefused = false;
};
