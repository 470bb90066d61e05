#pragma once

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "measurement/drivers/driver_task_link.h"
#include "measurement/drivers/lpm_base_station_db.h"
#include "measurement/drivers/lpm_handshake_port.h"
#include "measurement/drivers/lpm_position_data.h"
#include "measurement/drivers/measurement_system.h"
#include "shared/socket_errors.h"

class QTimer;
class TqelLPMFileLogger;
class TlpmClientConnection;
class TlpmClientSocket;
class TlpmServerSocket;
class TqelServerConfig;

namespace qel {

class DatagramReceiver;
class DatagramSocket;

// The names of the LPM log files being copied. Shared by the driver and its copy tasks, so a
// copy that ends after the driver was freed still finds it. Any thread; FLock guards FNames.
class LPMStoringFileList {
public:
    // False when the name is already in the list (its copy is under way).
    bool TryAdd(const QString& aName);
    void Remove(const QString& aName);

private:
    std::mutex FLock;
    QStringList FNames;
};
}  // namespace qel

// One control message waiting for the message handler, with the connection it came from (gone
// when that connection was closed in between).
struct TReceivedAbatec {
    uint32_t msgID = 0;
    uint32_t Param0 = 0;
    uint32_t Param1 = 0;
    QPointer<TlpmClientConnection> Client;
};

// The driver of one LPM measurement system. It listens on the field's LPM port for the LPM
// server's control connection, first tells the LPM server over two short hand-shake
// connections where the control PC and the data receiver are, and then walks the start-up
// sequence (connect, three ini uploads, initialise, start) until the server runs.
//
// Position records arrive as UDP datagrams on the field's UDP listen port; each record is
// decoded in place and handed to the callback's positionReceived, and the records of the LPM
// server itself go to the raw ".lpm" file while the server runs.
//
// Base stations come from the LPM ini files, their norm levels from the database (read in a
// pool task); live levels arrive with the 304-byte records, and the levels go back to the
// database at Stop. When every station of the hub has failed, or the hub itself, the hub's
// power outlet is switched off and on in a pool task.
//
// Main thread only: sockets, timers, base stations, flags and the queued control messages
// (window message 0x701) all run there, so the driver takes no lock. The pool tasks take copies
// of what they need and hand their results back through FTaskLink as queued calls.
//
// The definitions are split by concern:
//   lpm_system.cpp                   construction, settings, start and stop, the control
//                                    connection and sending
//   lpm_system_startup.cpp           the hand-shake, the start-up sequence and the ini uploads
//   lpm_system_watchdog.cpp          the watchdog
//   lpm_system_intake.cpp            the data socket and the position records
//   lpm_system_base_stations.cpp     base stations and the hub power cycle
//   lpm_system_transponders.cpp      transponder states, data logging, the on-pitch check and
//                                    the log copies
class TqelLPMSystem : public TqelMeasurementSystem {
    Q_OBJECT

public:
    static constexpr int UMLPMMessage = 0x701;
    static constexpr int32_t kControlMessageSize = 12;
    // Pause requests sent without an acknowledgement before further ones are dropped.
    static constexpr int32_t kMaxUnacknowledgedPauses = 1000;
    // Never commanded by this driver.
    static constexpr uint16_t kUncommandedAntenna = 16;
    static constexpr int32_t kMaxFileRetries = 3;
    // The data socket's receive buffer: a second of the heaviest load (some thousand
    // single-record datagrams, each costing the system about a kilobyte with its bookkeeping)
    // fits with room to spare while the main thread is busy.
    static constexpr int64_t kLPMReceiveBufferBytes = 4 * 1024 * 1024;
    // A pass of the data event reads at most this many datagrams, and fewer once it has run
    // this long: then the event loop serves everything else (the live stream among it) and the
    // socket's buffer keeps the rest for the next pass, so a flood cannot hold the main thread.
    static constexpr int32_t kLPMDatagramsPerPass = 64;
    static constexpr int64_t kLPMPassMs = 5;

    // The server settings must outlive the driver.
    explicit TqelLPMSystem(const TqelServerConfig& aConfig, QObject* aParent = nullptr);
    // Sends STOP and DISCONNECT to every control connection without running the event loop.
    ~TqelLPMSystem() override;

    void SetField(TqelFieldSettings* aField) override;
    void ActivateTransponder(uint16_t anAntennaID) override;
    void DeactivateTransponder(uint16_t anAntennaID) override;
    void Stop() override;
    TqelStartupSequence GetStartUpSequenceInternal() override { return FStartUpSequenceInternal; }
    void SetTransponderIni(const QString& aText) override;
    void StartDataLogging() override;
    void StopDataLogging() override;
    void Initialize() override;
    void Startup(bool aSendTransponderState) override;
    void StopMeasurement() override;
    int32_t MeasurementFrequency() override { return 0; }
    int32_t ReceivingError() override { return FReceivingError; }
    int32_t PacketLengthDifferent() override { return FPacketLengthDifferent; }
    int32_t MissedPackets() override { return FLPMTime.MissedPackets(); }
    int32_t NotWholePackedReaded() override { return FNotWholePackedReaded; }
    int32_t DroppedDatagrams() override { return FDroppedDatagrams; }

    void BaseStationsSetNormValues() override;

    // Reads the base stations of the field's ini file, then their norm levels in the
    // background.
    void LoadSystemIni();
    // Marks the stations of that hub (any hub on a wireless system) and port; true when there
    // was one. When every station has failed and the field names the hub's power switch, the
    // driver stops and power-cycles the hub.
    bool BaseStationEnabled(int32_t aHUBid, int32_t aPortID, bool aFailed);
    // Switches the named power switch's outlet off and on in the background; an unknown name
    // does nothing. At the end the driver starts again unless it was stopped.
    void ResetHUB(const QString& aDeviceName);
    bool HUBResetting() const { return FHUBResetting; }
    bool BaseStationDBValuesReceived() const { return FBaseStationDBValuesReceived; }

    void PauseTransponder(uint16_t anAntennaID);
    void SetTransponderStateAfterStart();
    // Copies a log file from the LPM server computer into the LPM save path in a pool task and
    // deletes it there afterwards when asked; nothing while a copy of that file runs.
    void DoStorePSCPFile(const QString& aFileName, bool aDeleteAfterwards);
    void StoreDataLog() { DoStorePSCPFile(QStringLiteral("data.log"), true); }
    void StoreLPMLog() { DoStorePSCPFile(QStringLiteral("lpm.log"), false); }

    // A roaming system's driver leaves "Prepared_Transponder.ini" to the base field's.
    void setRoaming(bool aValue) { FRoaming = aValue; }

    // Timing and the hand-shake port, settable for tests.
    void setStartupTCPPort(const QString& aValue) { FStartupTCPPort = aValue; }
    void setWatchDogInterval(int aMs) { FWatchDogIntervalMs = aMs; }
    void setHandshakeWatchDogInterval(int aMs) { FHandshakeWatchDogIntervalMs = aMs; }
    void setHandshakeDelay(int aMs);
    void setMessagePause(int aMs) { FMessagePauseMs = aMs; }
    void setPowerCycleWait(int aMs) { FPowerCycleWaitMs = aMs; }
    // How long each log copy's pscp and plink may run.
    void setLogCopyTimeLimit(int aMs) { FLogCopyTimeLimitMs = aMs; }
    // How many datagrams a pass of the data event reads at most (0: a pass that reads nothing,
    // as one whose time runs out before its first read).
    void setDatagramsPerPass(int32_t aCount) { FDatagramsPerPass = aCount; }

    // The control server's port while it listens, else empty.
    QString ControlPort() const;
    int32_t ControlConnectionCount() const;
    // The data socket's port while it is bound, else 0.
    uint16_t DataPort() const;
    // The reassembly buffer's size in bytes.
    int64_t LPMBufferSize() const { return FLPMBuffer.Size(); }
    // The raw data file's writer.
    const TqelLPMFileLogger& LPMDataLogger() const { return *FLPMDataLogger; }

    // One pass of the on-pitch check over the transponders (the on-pitch timer's work; a field
    // must be set).
    void CheckOnPitch(TqelAntennaList& anAntennas);

    // The data socket's event: reads the waiting datagrams, as many as one pass may, and
    // decodes their records.
    void LPMDataAvailable();
    // Decodes one record of aSize bytes and hands it on; false when that raised.
    bool processLPMRecord(const uint8_t* aRecord, int32_t aSize);
    // One base station's signal level from a 304-byte record (aPortIndex: low 7 bits the port).
    virtual void BaseStationDBValue(uint8_t aPortIndex, uint8_t aDBValue);

protected:
    bool event(QEvent* anEvent) override;

private:
    // One piece of output in send order; a piece after a pause waits for the pause timer.
    struct Outgoing {
        QPointer<TlpmClientConnection> Client;
        QByteArray Data;
        bool AfterPause = false;
    };

    // Event handlers.
    void srvSocketClientConnect(TlpmClientConnection* aClient);
    void srvSocketError(const QString& aText);
    void cliSocketSessionConnected();
    void cliSocketChangeState(qel::SocketState aNewState);
    void cliSocketConnectError(const QString& aText);
    void Timer1Timer();
    void tmrWatchDogTimer();
    void tmrOnPitchTimer();
    void UMLPMMessageReceived();
    void HandleMessage(const TReceivedAbatec& aMessage);

    void ControlDataAvailable(TlpmClientConnection* aClient, const QByteArray& aMessage);
    // Logs, then writes when the connection is up; with aAfterPause the bytes wait for the
    // message pause first.
    void SendLPMMessage(TlpmClientConnection* aClient, int32_t aCode, int32_t aParam0,
                        int32_t aParam1, bool aAfterPause = false);
    void SendLPMMessageToAll(int32_t aCode, int32_t aParam0, int32_t aParam1);
    void SendLPMFile(TlpmClientConnection* aClient, int32_t aFileID, const QString& aFileName,
                     bool aPauseFirst = false);
    void SendTransponderIniFile(TlpmClientConnection* aClient, int32_t aFileID,
                                const QStringList& aLines, bool aPauseFirst = false);
    void SendFileBytes(TlpmClientConnection* aClient, int32_t aFileID, const QByteArray& aBytes,
                       bool aPauseFirst);
    // The upload of a start-up state (parameter, system or transponder ini) as the first one.
    void UploadForState(TlpmClientConnection* aClient, TqelStartupSequence aState,
                        bool aPauseFirst);
    // A failed upload again, at most kMaxFileRetries times in a row.
    void RetryUpload(TlpmClientConnection* aClient, TqelStartupSequence aState);
    bool SendHandshake(TqelStartupSequence aStep);
    void SetStartUpSequenceInternal(TqelStartupSequence aState);
    void LogLPMMessage(int32_t aCode, int32_t aParam0, int32_t aParam1);
    void ApplyControlSettings();
    void SetAntennaState(uint16_t anAntennaID, int32_t anEnabled);

    void Write(TlpmClientConnection* aClient, const QByteArray& aData, bool aAfterPause);
    void PumpOutgoing();
    void StartControlServer();
    // Stops listening and closes every control connection.
    void CloseControlServer();
    void ArmWatchDog(int anInterval);
    void StartHandshakeConnect();
    TlpmClientConnection* FirstControlConnection() const;
    // Binds the data socket when it is closed; a failure is reported once until it changes.
    void OpenDataSocket();
    // A large receive buffer and the system's drop count for the bound data socket.
    void PrepareDataSocket();
    // Counts the datagrams the system dropped since the last datagram, from its running total.
    void NoteSystemDrops(uint32_t aDropCount);
    // Once per pass of the data event in which the system dropped datagrams.
    void LogSystemDrops();
    void ProcessBaseStationBlock(const uint8_t* aRecord);
    // One record to the raw file, at the configured record size.
    void WriteRawRecord(const uint8_t* aRecord, int64_t aLength);
    QString SettingsFile(const QString& aName) const;

    void LoadBaseStationNormValues();
    // The result of the load of that number; an older load's is dropped.
    void ApplyNormValues(uint32_t aLoad, const std::vector<qel::LPMNormValue>& aValues);
    void StoreBaseStationValues();
    // Marks the power cycle pending and stops the driver outside the message handling.
    void RequestHUBReset();
    // The end of a power cycle on the main thread; aSwitched: both switch commands went out.
    void FinishHUBReset(bool aSwitched);

    const TqelServerConfig& FConfig;
    std::unique_ptr<TlpmServerSocket> FsrvSocket;
    std::unique_ptr<TlpmClientSocket> FcliSocket;
    QTimer* FtmrWatchDog;
    QTimer* FTimer1;
    QTimer* FtmrOnPitch;
    QTimer* FPauseTimer;
    TqelStartupSequence FStartUpSequenceInternal = startNone;
    QString FStartupTCPPort = qel::LPMHandshakePort();
    QString FLPMSettingsDirectory;
    std::deque<TReceivedAbatec> FQueueAbatecCP;
    std::deque<Outgoing> FOutgoing;
    bool FPauseElapsed = false;
    int32_t FFileRetryCount = 0;
    uint32_t FPauseTimeInMS = 0;
    int32_t FTPOffFieldTimeMS = 0;
    QString FIPAbatecServer;
    QString FIPControlePC;
    uint32_t FLPMPort = 1134;
    QString FSrvAddress = QStringLiteral("0.0.0.0");
    uint32_t FSrvPort = 1134;
    uint32_t FLPMAddr = 0;
    QString FIPUPDReceiverPC;
    bool FWirelessSystem = false;
    bool FWirelessKnown = false;
    QStringList FTransponderIni;
    bool FSendTransponderStateAfterStart = false;
    bool FDataLogging = false;
    bool FBaseStationDBValuesReceived = false;
    int32_t FPauseModeDisabledCount = 0;
    bool FHUBResetting = false;
    // A power-cycle task runs: a second Stop does not start another.
    bool FHUBCycleRunning = false;
    // Numbers the norm-level loads, so that only the latest one is applied.
    uint32_t FNormValueLoad = 0;
    QString FLPMLinuxPath;
    std::shared_ptr<qel::LPMStoringFileList> FStoringFileList =
        std::make_shared<qel::LPMStoringFileList>();
    bool FRoaming = false;
    // A hand-shake message went out on the current hand-shake connection.
    bool FHandshakeSent = false;

    int32_t FReceivingError = 0;
    int32_t FNotWholePackedReaded = 0;
    int32_t FPacketLengthDifferent = 0;
    qel::LPMTimeBookkeeping FLPMTime;
    std::unique_ptr<qel::DatagramSocket> FLPMDataSocket;
    std::unique_ptr<qel::DatagramReceiver> FLPMReceiver;
    qel::LPMReassemblyBuffer FLPMBuffer;
    int32_t FLPMDataSize = qel::kLPMMiddleRecord;
    std::unique_ptr<TqelLPMFileLogger> FLPMDataLogger;
    // The last failure to bind the data socket, so that a retry does not repeat it.
    QString FDataSocketError;
    // Datagrams the system dropped (since Startup), its running total for the bound socket as
    // last seen, and the dropped ones not logged yet.
    int32_t FDroppedDatagrams = 0;
    uint32_t FSystemDropsSeen = 0;
    uint32_t FDropsToLog = 0;
    // The receive buffer size last logged, so that it is logged once.
    int64_t FReceiveBufferLogged = 0;

    int FWatchDogIntervalMs = 10000;
    int FHandshakeWatchDogIntervalMs = 1000;
    int FMessagePauseMs = 50;
    // 0: ExecuteAndWait's own limit.
    int FLogCopyTimeLimitMs = 0;
    int FPowerCycleWaitMs = 1000;
    int32_t FDatagramsPerPass = kLPMDatagramsPerPass;

    // Re-entrancy guards. A wait that lets the event loop run (WaitForEvents in Stop, a callback
    // of the message or data handler) can bring the driver back into the call that waits; the
    // guard (qel::ReentryGuard) turns the re-entered call into nothing. The watchdog's tag does
    // the same for its handler, which calls Stop.
    bool FInStop = false;
    bool FInDataAvailable = false;
    bool FHandlingMessages = false;
    // -1 stopped, 1 handler running, 0 idle.
    int FWatchDogTag = 0;

    // Detached first thing in the destructor.
    qel::DriverTaskLinkPtr FTaskLink;
};
