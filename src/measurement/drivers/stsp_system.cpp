#include "measurement/drivers/stsp_system.h"

#include <QDateTime>
#include <QDir>
#include <cstring>

#include "foundation/logging/file_logger.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "platform/ansi_codec.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"

namespace {

constexpr int kStspMinFields = 8;
constexpr int kStspSpeedField = 8;

// Blanks and control characters off both ends.
QByteArrayView StspTrimmed(QByteArrayView aText) {
    while (!aText.isEmpty() && static_cast<unsigned char>(aText.front()) <= ' ') {
        aText = aText.sliced(1);
    }
    while (!aText.isEmpty() && static_cast<unsigned char>(aText.back()) <= ' ') {
        aText.chop(1);
    }
    return aText;
}

// Characters aFrom (counted from 1) on, aCount of them, as a number; 0 when they are none.
int StspNumberAt(const QString& aText, int aFrom, int aCount) {
    return qel::TryStrToInt(aText.mid(aFrom - 1, aCount)).value_or(0);
}

// A number with "." as decimal separator; raises when the field is none.
double StspFloat(const QString& aField) {
    const std::optional<double> value = qel::TryStrToFloat(aField);
    if (!value) {
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(aField));
    }
    return *value;
}

QString StspErrorText(const std::exception& anError) {
    if (const auto* own = dynamic_cast<const Exception*>(&anError)) {
        return own->Message();
    }
    return QString::fromUtf8(anError.what());
}

}  // namespace

TqelSTSPSystem::TqelSTSPSystem(const TqelServerConfig& aConfig, QObject* aParent)
    : TqelMeasurementSystem(aParent),
      FConfig(aConfig),
      FFileLogger(std::make_unique<TqelFileLogger>()) {
    FSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) {
            const QByteArray message = aDatagram.data();
            if (!FDatareceived) {
                FDatareceived = true;
                LogMessage(QStringLiteral("DataReceived: ") + QString::number(message.size()));
            }
            FFileLogger->Add(qel::FromWindows1252(StspTrimmed(message).toByteArray()));
            qel::QueueCall(this, [this, message] { ProcessSTSPMessage(message); });
        },
        &ETXBoundaryCheck);
    FSocket->setDisplayName(QStringLiteral("SwissTiming data"));
    FSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                    qel::SocketState aNewState) { ReportSocketState(aNewState); };
    FTodaysUnixTimeOffset = qel::DateTimeToQDateTime(Date()).toSecsSinceEpoch();
}

TqelSTSPSystem::~TqelSTSPSystem() {
    FSocket->OnStateChange = nullptr;
    FSocket.reset();
}

void TqelSTSPSystem::ETXBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength) {
    const void* etx = std::memchr(aData, kETX, static_cast<size_t>(aSize));
    if (etx) {
        aLength = static_cast<int32_t>(static_cast<const char*>(etx) - aData) + 1;
    } else if (aSize > kMaxMessageLength) {
        // A peer that never ends its message must not make the buffer grow without bound.
        aLength = aSize;
    }
}

// --- Settings and life cycle ---

void TqelSTSPSystem::SetField(TqelFieldSettings* aField) {
    TqelMeasurementSystem::SetField(aField);
    if (!aField) {
        return;
    }
    FSocket->setServerAddress(aField->STSPServerIPAddress());
    FSocket->setServerPort(QString::number(aField->STSPDataPort()));
}

void TqelSTSPSystem::Initialize() {
    Startup(false);
}

void TqelSTSPSystem::Startup(bool aSendTransponderState) {
    TqelMeasurementSystem::Startup(aSendTransponderState);
    FDatareceived = false;
    FTodaysUnixTimeOffset = qel::DateTimeToQDateTime(Date()).toSecsSinceEpoch();
    FSocket->connect(FSocket->ServerAddress(), FSocket->ServerPort(), kReconnectIntervalMs);
    QString folder = ResolveRelativePath(FConfig.LPMSavePath());
    if (!QDir().mkpath(folder)) {
        folder = ResolveRelativePath(QString());
    }
    SetLogFile(folder + FormatDateTime(QStringLiteral("yyyymmdd hhnnss"), Now()) +
               QStringLiteral(" STSP.log"));
}

void TqelSTSPSystem::Stop() {
    FSocket->disconnect();
    StopDataLogging();
}

void TqelSTSPSystem::StopMeasurement() {
    FSocket->disconnect();
    StopDataLogging();
}

void TqelSTSPSystem::StopDataLogging() {
    SetLogFile(QString());
}

void TqelSTSPSystem::SetLogFile(const QString& aFileName) {
    try {
        FFileLogger->setFilename(aFileName);
    } catch (const std::exception& e) {
        // The positions go on without their copy on disk.
        LogMessage(qel::DescribeException(e));
    }
}

QString TqelSTSPSystem::LogFileName() const {
    return FFileLogger->Filename();
}

// --- State ---

TqelStartupSequence TqelSTSPSystem::GetStartUpSequenceInternal() {
    switch (FSocket->PortState()) {
        case ipsNew:
            return startNone;
        case ipsConnecting:
        case ipsReconnecting:
            return startSendInitialize;
        case ipsConnected:
            return startRunning;
        case ipsClosing:
            return startStopping;
        case ipsClosed:
            return startDisconnected;
        default:
            return startNone;
    }
}

void TqelSTSPSystem::ReportSocketState(qel::SocketState aState) {
    ReportLinkState(aState, "Connecting to SwissTiming system", "Connected to SwissTiming system",
                    "Connection to SwissTiming system closed");
}

// --- Decoding ---

TDateTime TqelSTSPSystem::ParseSTSPTime(const QString& aText) {
    const int year = StspNumberAt(aText, 1, 4);
    const int month = StspNumberAt(aText, 6, 2);
    const int day = StspNumberAt(aText, 9, 2);
    const TDateTime time =
        year != 0 && month != 0 && day != 0
            ? EncodeDateTime(year, month, day, StspNumberAt(aText, 12, 2),
                             StspNumberAt(aText, 15, 2), StspNumberAt(aText, 18, 2),
                             StspNumberAt(aText, 21, 3))
            : Now();
    // The sign before the offset is not read: the offset is always added.
    return time + StspNumberAt(aText, 25, 2) / 24.0 + StspNumberAt(aText, 28, 2) / 1440.0;
}

void TqelSTSPSystem::ProcessSTSPMessage(const QByteArray& aMessage) {
    RqelPositionRec& position = FPosition;
    QStringList fields;
    try {
        fields = qel::FromWindows1252(StspTrimmed(aMessage).toByteArray()).split(u'|');
        if (fields.size() < kStspMinFields || fields[0] != QStringLiteral("STK") ||
            fields[1] != QStringLiteral("P") || fields[2] != QStringLiteral("L")) {
            return;
        }
        position = RqelPositionRec();
        position.Clear();
        const TDateTime stamp = ParseSTSPTime(fields[3]);
        // The midnight of the first message's own day, kept from then on, so that times keep
        // rising past midnight and over a restart. Taken from the message, not the server's
        // date: a peer clock a day behind, or UTC times just after local midnight, would
        // otherwise lie before it.
        if (!FTimeBaseTaken) {
            FTimeBase = DateOf(stamp);
            FTimeBaseTaken = true;
        }
        // 32-bit milliseconds wrap after 24.8 days, as the other drivers' times do, and a
        // message before the base comes out below 0: neither loses its position.
        position.TimeStampInMS = static_cast<int32_t>(
            static_cast<uint32_t>(qel::DateTimeToMs(stamp) - qel::DateTimeToMs(FTimeBase)));
        // The base's own midnight reads as no time.
        if (position.TimeStampInMS == 0) {
            LogMessage(QStringLiteral("ProcesData: no time in ") + fields[3]);
            return;
        }
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("ProcesData: Error: ") + StspErrorText(e));
        return;
    }
    const int32_t antennaID = qel::TryStrToInt(fields[4]).value_or(0);
    position.AntennaID = static_cast<uint16_t>(antennaID);
    if (antennaID == 0) {
        return;
    }
    try {
        position.XinMM = qel::RoundToInt32(StspFloat(fields[5]) * 1000);
        position.YinMM = qel::RoundToInt32(StspFloat(fields[6]) * 1000);
        position.ZinMM = qel::RoundToInt32(StspFloat(fields[7]) * 1000);
        // An 8-field message has no speed.
        if (fields.size() > kStspSpeedField) {
            position.SpeedInMMS =
                qel::RoundSaturated<uint16_t>(StspFloat(fields[kStspSpeedField]) * 1000);
        }
        if (position.XinMM != 0 || position.YinMM != 0) {
            position.DataState = ldsOK;
            const TqelFieldSettings* field = Field();
            position.NumberBS = static_cast<uint16_t>(field ? field->NumberOfBaseStations() : 0);
            position.Valid = true;
        } else {
            position.DataState = ldsAllZeroCoords;
            position.NumberBS = 0;
            position.Valid = false;
        }
        if (IqelMeasurementSystemCallback* callback = CallBack()) {
            callback->positionReceived(this, position);
        }
    } catch (const std::exception&) {
        // A message with unreadable coordinates gives no position.
    }
}
