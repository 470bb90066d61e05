#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "measurement/drivers/measurement_system.h"
#include "platform/date_time.h"
#include "shared/socket_errors.h"

class TlpmClientSocket;
class TqelFileLogger;
class TqelServerConfig;

// The driver of a SwissTiming tracking system: a TCP client of the server's data port that
// receives ETX-ended text messages, one position each, and sends nothing. The socket layer
// reconnects every second after a loss until Stop or StopMeasurement.
//
// Main thread only: the socket frames on the main thread and every message is queued to the
// main thread before it is decoded, so the driver takes no lock. The file logger writes on its
// own thread.
class TqelSTSPSystem : public TqelMeasurementSystem {
    Q_OBJECT

public:
    static constexpr int32_t kReconnectIntervalMs = 1000;
    static constexpr char kETX = '\x03';
    // A message without its ETX is taken whole only beyond this.
    static constexpr int32_t kMaxMessageLength = 64 * 1024;

    // The server settings must outlive the driver.
    explicit TqelSTSPSystem(const TqelServerConfig& aConfig, QObject* aParent = nullptr);
    ~TqelSTSPSystem() override;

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

    // Whole seconds from 1970-01-01 to the start of the current local date, as of the last
    // Startup.
    int64_t TodaysUnixTimeOffset() const { return FTodaysUnixTimeOffset; }
    // The local midnight the position times count from: that of the first message's own day
    // since the driver was made.
    TDateTime TimeBase() const { return FTimeBase; }
    // The current log file; empty while not writing.
    QString LogFileName() const;

    // The local date-time of a message's time field (characters counted from 1: year 1-4,
    // month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19, ms 21-23, offset hours
    // 25-26, offset minutes 28-29; anything not a number reads 0). The offset is added; a year,
    // month or day of 0 takes the current time. Raises for an impossible date or time.
    static TDateTime ParseSTSPTime(const QString& aText);
    // Decodes one message and hands its position to the owner; called from the main thread's
    // queue.
    void ProcessSTSPMessage(const QByteArray& aMessage);

    // The framing: up to and including the first ETX.
    static void ETXBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength);

private:
    void ReportSocketState(qel::SocketState aState);
    void SetLogFile(const QString& aFileName);

    const TqelServerConfig& FConfig;
    std::unique_ptr<TlpmClientSocket> FSocket;
    int64_t FTodaysUnixTimeOffset = 0;
    TDateTime FTimeBase = 0;
    bool FTimeBaseTaken = false;
    bool FDatareceived = false;
    std::unique_ptr<TqelFileLogger> FFileLogger;
    // The position being decoded, reused for every message.
    RqelPositionRec FPosition;
};
