#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "measurement/drivers/measurement_system.h"
#include "shared/socket_errors.h"

class TlpmClientSocket;
class TqelFileLogger;
class TqelServerConfig;

// Session state of a ZXY system, in the order of a normal start (zxyDisconnected is never set).
enum TqelZXYMeasurementStatus : uint8_t {
    zxyNone,
    zxyError,
    zxyRunning,
    zxyDisconnected,
    zxyConnecting,
    zxyLogin,
    zxyLoggedIn,
    zxyCreateSession,
    zxyOpenSession,
    zxyStartSession,
    zxyBeaconOn,
    zxyActiveAllTags,
    zxyStopping
};

// One field as the ZXY server lists it: sizes in metres, position and rotation in degrees.
class TqelZXYField {
public:
    double Length() const { return FLength; }
    void setLength(double aValue) { FLength = aValue; }
    double Width() const { return FWidth; }
    void setWidth(double aValue) { FWidth = aValue; }
    double Latitude() const { return FLatitude; }
    void setLatitude(double aValue) { FLatitude = aValue; }
    double Rotation() const { return FRotation; }
    void setRotation(double aValue) { FRotation = aValue; }
    QString FieldName() const { return FFieldName; }
    void setFieldName(const QString& aValue) { FFieldName = aValue; }
    int32_t ID() const { return FID; }
    void setID(int32_t aValue) { FID = aValue; }
    double Longitude() const { return FLongitude; }
    void setLongitude(double aValue) { FLongitude = aValue; }
    bool Selected() const { return FSelected; }
    void setSelected(bool aValue) { FSelected = aValue; }

private:
    double FLength = 0;
    double FWidth = 0;
    double FLatitude = 0;
    double FRotation = 0;
    QString FFieldName;
    int32_t FID = 0;
    double FLongitude = 0;
    bool FSelected = false;
};

using TqelZXYFields = std::vector<std::unique_ptr<TqelZXYField>>;

// The driver of one ZXY tracking system. Three TCP links, each reconnecting every second:
// - the daemon link to the ZXY server's control port: login, session set-up and queries, as
//   framed texts (a 16-byte header of four little-endian int32, then Windows-1252 text);
// - the data stream from the ZXY server's data port: one text line per position;
// - the raw stream from the local forwarder: one text line of tag status per tag.
// In only-connect mode the driver logs in and stops there (the advanced settings use that to
// read the server's fields and version).
//
// Main thread only: the sockets frame on the main thread and every received text is queued to
// the main thread before it is handled, so the driver takes no lock. The two file loggers
// write on their own threads.
class TqelZXYSystem : public TqelMeasurementSystem {
    Q_OBJECT

public:
    static constexpr int32_t kReconnectIntervalMs = 1000;
    // How long freeing the driver waits for its last command to go out.
    static constexpr int32_t kFarewellWaitMs = 250;
    static constexpr int32_t kDaemonHeaderSize = 16;
    // A daemon reply text beyond this is taken for a corrupt stream.
    static constexpr int32_t kMaxDaemonTextLength = 1024 * 1024;
    // A stream line without its line feed is taken whole only beyond this.
    static constexpr int32_t kMaxLineLength = 64 * 1024;

    // The server settings must outlive the driver.
    explicit TqelZXYSystem(const TqelServerConfig& aConfig, QObject* aParent = nullptr);
    ~TqelZXYSystem() override;

    void SetField(TqelFieldSettings* aField) override;
    void ActivateTransponder(uint16_t anAntennaID) override {}
    void DeactivateTransponder(uint16_t anAntennaID) override {}
    void Stop() override;
    TqelStartupSequence GetStartUpSequenceInternal() override;
    void SetTransponderIni(const QString& aText) override {}
    void StartDataLogging() override {}
    void Initialize() override;
    void Startup(bool aSendTransponderState) override;
    void StopDataLogging() override;
    void StopMeasurement() override;
    int32_t MeasurementFrequency() override { return 0; }
    int32_t ReceivingError() override { return 0; }
    int32_t PacketLengthDifferent() override { return 0; }
    int32_t MissedPackets() override { return 0; }
    int32_t NotWholePackedReaded() override { return 0; }

    // Queries of the daemon link; the answers raise events 4 and 6.
    void GetFieldList();
    void GetTagData();
    // The version once the server told it, else empty: then the query goes out (event 5 when
    // the answer is there).
    QString GetSystemVersion();
    QString SystemVersion() { return GetSystemVersion(); }

    bool OnlyConnect() const { return FOnlyConnect; }
    void setOnlyConnect(bool aValue) { FOnlyConnect = aValue; }
    const TqelZXYFields& ZXYFields() const { return FZXYFields; }
    TqelZXYMeasurementStatus MeasurementStatus() const { return FMeasurementStatus; }
    int32_t SessionID() const { return FSessionID; }

    // The raw forwarder's port ("7040"), settable for tests; used at the next SetField.
    QString RAWPort() const { return FRAWPort; }
    void setRAWPort(const QString& aValue) { FRAWPort = aValue; }
    // Whole seconds from 1970-01-01 to the local midnight of the driver's first Startup.
    int64_t TodaysUnixTimeOffset() const { return FTodaysUnixTimeOffset; }
    // The current log files; empty while not writing.
    QString DataLogFileName() const;
    QString RAWLogFileName() const;

    // The handlers of the received texts, called from the main thread's queue.
    void HandleDaemonReply(int32_t aChannel, const QString& aText);
    void ProcessDataLine(const QByteArray& aLine);
    void ProcessRawLine(const QByteArray& aLine);

    // The daemon link's framing: a 16-byte header whose first int32 is the text's length.
    // Raises for a negative length or one beyond kMaxDaemonTextLength.
    static void DaemonBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength);
    // The streams' framing: up to and including the first line feed.
    static void LineBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength);
    // A command as it goes out: length, 0, channel, 0 (little-endian), then the text.
    static QByteArray EncodeDaemonCommand(int32_t aChannel, const QString& aText);

protected:
    // Stores the session state and reports the last start-up state again, so that the owner
    // reads the new one.
    virtual void SetMeasurementStatus(TqelZXYMeasurementStatus aState);

private:
    void SendDaemonCommand(int32_t aChannel, const QString& aText);
    void ParseFieldList(const QString& aText);
    void ParseSystemVersion(const QString& aText);
    void ParseTagData(const QString& aText);
    // Stop and StopMeasurement.
    void StopSession();
    void ReportSocketState(qel::SocketState aState, bool aDataStream);
    void StartLogFiles();
    void SetLogFile(TqelFileLogger& aLogger, const QString& aFileName);
    void DaemonConnected();
    void HandleLoginReply(const QString& aText);
    void HandleSessionReply(const QString& aText);
    void HandleChannel2Reply(const QString& aText);
    void HandleBeaconReply(const QString& aText);
    void DecodeRawLine(const QByteArray& aLine);

    const TqelServerConfig& FConfig;
    std::unique_ptr<TlpmClientSocket> FDataSocket;
    std::unique_ptr<TlpmClientSocket> FDaemonSocket;
    std::unique_ptr<TlpmClientSocket> FRAWSocket;
    int64_t FTodaysUnixTimeOffset = 0;
    bool FTimeOffsetTaken = false;
    bool FDatareceived = false;
    std::unique_ptr<TqelFileLogger> FFileLogger;
    std::unique_ptr<TqelFileLogger> FRAWDataLogger;
    TqelZXYMeasurementStatus FMeasurementStatus = zxyNone;
    int32_t FSessionID = 0;
    TqelZXYFields FZXYFields;
    bool FOnlyConnect = false;
    QString FSystemVersion;
    QString FRAWPort = QStringLiteral("7040");
    // The position being decoded, reused for every line.
    RqelPositionRec FPosition;
};
