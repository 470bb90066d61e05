#include "measurement/drivers/zxy_system.h"

#include <QAbstractSocket>
#include <QDir>
#include <QUrl>
#include <QtEndian>
#include <array>
#include <charconv>
#include <cstring>

#include "foundation/logging/file_logger.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "foundation/text_utils.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_list.h"
#include "platform/ansi_codec.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"

namespace {

// The items of one stream line split at single blanks (two blanks make an empty item), as views
// into the line so that a line is read without allocating. Count counts every item, also those
// beyond the ones kept.
constexpr int kZxyKeptItems = 32;

struct ZxyLineItems {
    std::array<QByteArrayView, kZxyKeptItems> Items;
    int Count = 0;

    // An index beyond the 32 kept items reads as an empty view instead of going out of range.
    QByteArrayView operator[](int anIndex) const {
        return anIndex < kZxyKeptItems ? Items[static_cast<size_t>(anIndex)] : QByteArrayView();
    }
};

// For example, "R 6 1 12.5\r\n" gives Count 4 with "12.5" as item 3, "a  b" gives "a", "" and "b",
// and an empty line gives one empty item.
ZxyLineItems ZxySplitLine(QByteArrayView aLine) {
    // The line end belongs to no item.
    while (!aLine.isEmpty() && (aLine.back() == '\n' || aLine.back() == '\r')) {
        aLine.chop(1);
    }
    ZxyLineItems result;
    qsizetype start = 0;
    // Running i up to the size itself closes the last item, which has no blank after it.
    for (qsizetype i = 0; i <= aLine.size(); ++i) {
        if (i == aLine.size() || aLine[i] == ' ') {
            if (result.Count < kZxyKeptItems) {
                result.Items[static_cast<size_t>(result.Count)] = aLine.sliced(start, i - start);
            }
            ++result.Count;
            start = i + 1;
        }
    }
    return result;
}

QString ZxyText(QByteArrayView anItem) {
    return qel::FromWindows1252(anItem.data(), anItem.size());
}

// A number with "." as decimal separator; raises when the item is none.
double ZxyFloat(QByteArrayView anItem) {
    double value = 0;
    const char* end = anItem.data() + anItem.size();
    // std::from_chars reads "." as the decimal separator whatever the locale, takes no leading '+'
    // or blank, and must use up the whole item: "1.5" reads 1.5, while "1.5m" and "" raise.
    const auto [at, error] = std::from_chars(anItem.data(), end, value);
    if (anItem.isEmpty() || error != std::errc() || at != end) {
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(ZxyText(anItem)));
    }
    return value;
}

int32_t ZxyIntDef(QByteArrayView anItem, int32_t aDefault) {
    // from_chars takes no '+', so one is dropped first: "+12" reads 12, while "12x", "", "++1" and
    // a number beyond int32_t give aDefault.
    if (anItem.startsWith('+')) {
        anItem = anItem.sliced(1);
    }
    int32_t value = 0;
    const char* end = anItem.data() + anItem.size();
    const auto [at, error] = std::from_chars(anItem.data(), end, value);
    return anItem.isEmpty() || error != std::errc() || at != end ? aDefault : value;
}

// Hexadecimal digits as an unsigned number; raises at a character that is no hex digit.
uint32_t ZxyHex(QByteArrayView aDigits) {
    uint32_t value = 0;
    const char* end = aDigits.data() + aDigits.size();
    // Base 16 is read without a prefix and in either letter case: "1F" reads 31, "0x1F" raises at
    // the 'x', and a value beyond 32 bits raises too.
    const auto [at, error] = std::from_chars(aDigits.data(), end, value, 16);
    if (aDigits.isEmpty() || error != std::errc() || at != end) {
        throw EConvertError(
            QStringLiteral("'$%1' is not a valid integer value").arg(ZxyText(aDigits)));
    }
    return value;
}

// The message of an error, for the texts that carry it after "Error - ".
QString ZxyErrorText(const std::exception& anError) {
    if (const auto* own = dynamic_cast<const Exception*>(&anError)) {
        return own->Message();
    }
    return QString::fromUtf8(anError.what());
}

// The status item of a session reply (split at commas) is not "0".
bool ZxyReplyAccepted(const QStringList& anItems) {
    // For example, "system create session,a,1,42" splits into four items with status "1" and is
    // accepted; a status of "0", or fewer than four items, is not.
    return anItems.size() >= 4 && anItems[2] != QStringLiteral("0");
}

// Where the log files go: the LPM save path, else the executable's folder.
QString ZxyLogFolder(const TqelServerConfig& aConfig) {
    QString folder = ResolveRelativePath(aConfig.LPMSavePath());
    // mkpath also succeeds for a folder that already exists, so only a folder that cannot be made
    // falls back.
    if (!QDir().mkpath(folder)) {
        folder = ResolveRelativePath(QString());
    }
    return folder;
}

// The payload's characters 25-80 carry the status; the rest is not read.
constexpr qsizetype kZxyPayloadStart = 24;
constexpr qsizetype kZxyPayloadUsed = 56;
constexpr uint8_t kZxyHeartRateTelemetry = 252;
constexpr uint16_t kZxyAntennaMask = 0x3FFF;

}  // namespace

TqelZXYSystem::TqelZXYSystem(const TqelServerConfig& aConfig, QObject* aParent)
    : TqelMeasurementSystem(aParent),
      FConfig(aConfig),
      FFileLogger(std::make_unique<TqelFileLogger>()),
      FRAWDataLogger(std::make_unique<TqelFileLogger>()) {
    // Each line goes to the data log, and the queued call holds its own copy of the line, not the
    // datagram.
    FDataSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) {
            const QByteArray line = aDatagram.data();
            // Startup resets FDatareceived, so only the first line after each start is logged with
            // its size.
            if (!FDatareceived) {
                FDatareceived = true;
                LogMessage(QStringLiteral("DataReceived: ") + QString::number(line.size()));
            }
            FFileLogger->Add(qel::FromWindows1252(line).trimmed());
            qel::QueueCall(this, [this, line] { ProcessDataLine(line); });
        },
        &LineBoundaryCheck);
    FDataSocket->setDisplayName(QStringLiteral("ZXY data stream"));
    FDataSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                        qel::SocketState aNewState) {
        ReportSocketState(aNewState, true);
    };

    FDaemonSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) {
            const QByteArray& bytes = aDatagram.data();
            // A reply's channel sits in bytes 12-15 and its text follows the kDaemonHeaderSize
            // header bytes. Both are taken here, so the queued call carries no socket buffer;
            // DaemonBoundaryCheck has made sure header and text are complete.
            const auto channel = qFromLittleEndian<int32_t>(bytes.constData() + 12);
            const QString text = qel::FromWindows1252(bytes.constData() + kDaemonHeaderSize,
                                                      bytes.size() - kDaemonHeaderSize);
            qel::QueueCall(this, [this, channel, text] { HandleDaemonReply(channel, text); });
        },
        &DaemonBoundaryCheck);
    FDaemonSocket->setDisplayName(QStringLiteral("ZXY daemon link"));
    // OnConnect starts the login, while OnStateChange only reports the link.
    FDaemonSocket->OnConnect = [this](TlpmClientSocket*) { DaemonConnected(); };
    FDaemonSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                          qel::SocketState aNewState) {
        ReportSocketState(aNewState, false);
    };

    // Raw lines go to the RAW log file and then to ProcessRawLine; this socket has no state
    // handler of its own.
    FRAWSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) {
            const QByteArray line = aDatagram.data();
            FRAWDataLogger->Add(qel::FromWindows1252(line).trimmed());
            qel::QueueCall(this, [this, line] { ProcessRawLine(line); });
        },
        &LineBoundaryCheck);
    FRAWSocket->setDisplayName(QStringLiteral("ZXY raw stream"));

    FTodaysUnixTimeOffset = qel::DateTimeToQDateTime(Date()).toSecsSinceEpoch();
}

TqelZXYSystem::~TqelZXYSystem() {
    // A stop's "session stop" may still wait in the socket: the server keeps its session (beacon
    // and every tag on) unless it goes out before the socket does.
    if (QAbstractSocket* daemon = FDaemonSocket->GetSocket();
        daemon && daemon->state() == QAbstractSocket::ConnectedState &&
        daemon->bytesToWrite() > 0) {
        daemon->waitForBytesWritten(kFarewellWaitMs);
    }
    // The callbacks are cleared before the sockets go, so that state changes during their teardown
    // do not reach this half-destroyed driver.
    FDataSocket->OnStateChange = nullptr;
    FDaemonSocket->OnConnect = nullptr;
    FDaemonSocket->OnStateChange = nullptr;
    FDataSocket.reset();
    FDaemonSocket.reset();
    FRAWSocket.reset();
}

// --- Framing ---

void TqelZXYSystem::DaemonBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength) {
    // Fewer than 4 bytes hold no complete length, so aLength is left unchanged.
    if (aSize < 4) {
        return;
    }
    const auto length = qFromLittleEndian<int32_t>(aData);
    // A length that cannot be would otherwise wait for bytes that never come.
    if (length < 0 || length > kMaxDaemonTextLength) {
        throw EConvertError(
            QStringLiteral("ZXY daemon reply with a text length of %1 bytes").arg(length));
    }
    // A frame is the header plus the text: with a length of 11, it ends once 11 +
    // kDaemonHeaderSize bytes are in, and until then aLength stays unchanged.
    if (aSize >= length + kDaemonHeaderSize) {
        aLength = length + kDaemonHeaderSize;
    }
}

void TqelZXYSystem::LineBoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength) {
    // A frame runs up to and including the first LF, so a CR before it stays for ZxySplitLine to
    // drop. With no LF after more than kMaxLineLength bytes, the whole buffer becomes one line so
    // that it cannot grow without bound.
    const void* lineFeed = std::memchr(aData, '\n', static_cast<size_t>(aSize));
    if (lineFeed) {
        aLength = static_cast<int32_t>(static_cast<const char*>(lineFeed) - aData) + 1;
    } else if (aSize > kMaxLineLength) {
        aLength = aSize;
    }
}

QByteArray TqelZXYSystem::EncodeDaemonCommand(int32_t aChannel, const QString& aText) {
    const QByteArray text = qel::ToWindows1252(aText);
    // The header starts zeroed; the text length goes into bytes 0-3 and the channel into bytes
    // 8-11, both little-endian, and the rest stays 0. For example, channel 1 with "list fields"
    // gives a length of 11, followed by the 11 text bytes.
    QByteArray bytes(kDaemonHeaderSize, '\0');
    qToLittleEndian<int32_t>(static_cast<int32_t>(text.size()), bytes.data());
    qToLittleEndian<int32_t>(aChannel, bytes.data() + 8);
    return bytes + text;
}

// --- Settings and life cycle ---

void TqelZXYSystem::SetField(TqelFieldSettings* aField) {
    TqelMeasurementSystem::SetField(aField);
    if (!aField) {
        return;
    }
    FDataSocket->setServerAddress(aField->ZXYServerIPAddress());
    FDataSocket->setServerPort(QString::number(aField->ZXYDataPort()));
    FDaemonSocket->setServerAddress(aField->ZXYServerIPAddress());
    FDaemonSocket->setServerPort(QString::number(aField->ZXYControlPort()));
    // The raw stream is always read from this computer on FRAWPort, whatever server the field
    // names.
    FRAWSocket->setServerAddress(QStringLiteral("127.0.0.1"));
    FRAWSocket->setServerPort(FRAWPort);
}

void TqelZXYSystem::Initialize() {
    // Both changes are reported through StateChanged: first zxyNone, then Startup's zxyConnecting.
    SetMeasurementStatus(zxyNone);
    Startup(false);
}

void TqelZXYSystem::Startup(bool aSendTransponderState) {
    TqelMeasurementSystem::Startup(aSendTransponderState);
    // Kept from the first start on, so that times keep rising past midnight and over a restart.
    if (!FTimeOffsetTaken) {
        FTodaysUnixTimeOffset = qel::DateTimeToQDateTime(Date()).toSecsSinceEpoch();
        FTimeOffsetTaken = true;
    }
    SetMeasurementStatus(zxyConnecting);
    FDatareceived = false;
    // With FOnlyConnect, only the daemon link opens, and the login ends in zxyLoggedIn with no
    // session and no streams.
    if (!FOnlyConnect) {
        FDataSocket->connect(FDataSocket->ServerAddress(), FDataSocket->ServerPort(),
                             kReconnectIntervalMs);
        FRAWSocket->connect(QStringLiteral("127.0.0.1"), FRAWPort, kReconnectIntervalMs);
    }
    StartLogFiles();
    // A control port of 0, or one that is no number, leaves the daemon link closed and the status
    // at zxyConnecting.
    if (FDaemonSocket->ServerPort().toInt() != 0) {
        FDaemonSocket->connect(FDaemonSocket->ServerAddress(), FDaemonSocket->ServerPort(),
                               kReconnectIntervalMs);
    }
}

void TqelZXYSystem::Stop() {
    StopSession();
    StopDataLogging();
}

void TqelZXYSystem::StopMeasurement() {
    StopSession();
}

void TqelZXYSystem::StopSession() {
    // Only a running session is asked to stop. The daemon link stays open until the "close
    // session" reply, which HandleSessionReply answers with zxyNone and a disconnect.
    if (FMeasurementStatus == zxyRunning) {
        SetMeasurementStatus(zxyStopping);
        SendDaemonCommand(2, QStringLiteral("session stop"));
    }
    // The streams close at once, whatever the session status.
    FDataSocket->disconnect();
    FRAWSocket->disconnect();
}

void TqelZXYSystem::StopDataLogging() {
    SetLogFile(*FFileLogger, QString());
    SetLogFile(*FRAWDataLogger, QString());
}

void TqelZXYSystem::StartLogFiles() {
    const QString name = ZxyLogFolder(FConfig) +
                         FormatDateTime(QStringLiteral("yyyymmdd hhnnss"), Now()) +
                         QStringLiteral(" ZXY");
    SetLogFile(*FFileLogger, name + QStringLiteral(".log"));
    SetLogFile(*FRAWDataLogger, name + QStringLiteral(".RAW"));
}

void TqelZXYSystem::SetLogFile(TqelFileLogger& aLogger, const QString& aFileName) {
    try {
        aLogger.setFilename(aFileName);
    } catch (const std::exception& e) {
        // The streams go on without their copy on disk.
        LogMessage(qel::DescribeException(e));
    }
}

QString TqelZXYSystem::DataLogFileName() const {
    return FFileLogger->Filename();
}

QString TqelZXYSystem::RAWLogFileName() const {
    return FRAWDataLogger->Filename();
}

// --- State ---

TqelStartupSequence TqelZXYSystem::GetStartUpSequenceInternal() {
    // zxyNone, zxyLoggedIn and zxyStopping fall to the default, so a connect-only login does not
    // count as running.
    switch (FMeasurementStatus) {
        case zxyError:
        case zxyDisconnected:
            return startDisconnected;
        case zxyConnecting:
        case zxyLogin:
        case zxyCreateSession:
        case zxyOpenSession:
        case zxyStartSession:
        case zxyBeaconOn:
            return startSendConnect;
        // A running system is running: its owner waits for startRunning before it takes the
        // activation as done and protects the recordings.
        case zxyRunning:
        case zxyActiveAllTags:
            return startRunning;
        default:
            return startNone;
    }
}

void TqelZXYSystem::SetMeasurementStatus(TqelZXYMeasurementStatus aState) {
    FMeasurementStatus = aState;
    // The owner reads the start-up state from the driver at the report.
    StateChanged(LastState());
}

void TqelZXYSystem::ReportSocketState(qel::SocketState aState, bool aDataStream) {
    if (aDataStream) {
        ReportLinkState(aState, "Connecting to ZXY Data stream", "Connected to ZXY Data stream",
                        "Connection to ZXY Data stream closed");
    } else {
        ReportLinkState(aState, "Connecting to ZXY Server", "Connected to ZXY Server",
                        "Connection to ZXY Server closed");
    }
    // Only the data stream's connect raises SystemEvent 1; the daemon link's connect raises event
    // 2 in DaemonConnected.
    if (aState == qel::SocketState::Connected && aDataStream) {
        SystemEvent(1, 0);
    }
}

// --- Daemon link ---

void TqelZXYSystem::SendDaemonCommand(int32_t aChannel, const QString& aText) {
    // Dropped while the link is down: the next login starts the session again.
    if (FDaemonSocket->Connected()) {
        FDaemonSocket->sendToServer(EncodeDaemonCommand(aChannel, aText));
    }
}

void TqelZXYSystem::DaemonConnected() {
    // The login goes on channel 0 as user name, blank, password, and a single blank goes when
    // there are no field settings. HandleLoginReply reads its reply.
    SetMeasurementStatus(zxyLogin);
    SystemEvent(2, 0);
    const TqelFieldSettings* field = Field();
    SendDaemonCommand(
        0, field ? field->ZXYUsername() + u' ' + field->ZXYPassword() : QStringLiteral(" "));
}

void TqelZXYSystem::GetFieldList() {
    SendDaemonCommand(1, QStringLiteral("list fields"));
}

void TqelZXYSystem::GetTagData() {
    SendDaemonCommand(2, QStringLiteral("tag data"));
}

QString TqelZXYSystem::GetSystemVersion() {
    // The version is asked for only while it is unknown. This call then returns an empty text,
    // SystemEvent 5 follows once the reply is parsed, and later calls return the kept text.
    if (!FSystemVersion.isEmpty()) {
        return FSystemVersion;
    }
    SendDaemonCommand(1, QStringLiteral("system get version"));
    return QString();
}

void TqelZXYSystem::HandleDaemonReply(int32_t aChannel, const QString& aText) {
    // The server's periodic status lines say nothing the driver needs.
    if (aText.startsWith(QStringLiteral("STATUS"))) {
        return;
    }
    try {
        // The channel picks the handler; a reply on a channel above 3 is only logged.
        switch (aChannel) {
            case 0:
                HandleLoginReply(aText);
                break;
            case 1:
                HandleSessionReply(aText);
                break;
            case 2:
                HandleChannel2Reply(aText);
                break;
            case 3:
                HandleBeaconReply(aText);
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        // A raised error is shown and ends the handling, so that reply is not logged.
        ErrorMessage(1, QStringLiteral("ZXY: Error - ") + ZxyErrorText(e));
        return;
    }
    LogMessage(QString::number(aChannel) + QStringLiteral(" - ") + aText);
}

void TqelZXYSystem::HandleLoginReply(const QString& aText) {
    // Only a reply that comes while the login is pending counts, so a repeated "Logged in" does
    // not start a second session.
    if (FMeasurementStatus != zxyLogin || !aText.contains(QStringLiteral("Logged in"))) {
        return;
    }
    StatusMessage(0, qel::Translate("ZXY Logged in"));
    if (FOnlyConnect) {
        SetMeasurementStatus(zxyLoggedIn);
        SystemEvent(3, 0);
        LogMessage(QStringLiteral("Logged in"));
    } else {
        SetMeasurementStatus(zxyCreateSession);
        // The reply to this command, on channel 1, carries the new session ID.
        SendDaemonCommand(1, QStringLiteral("system create session 1 qelvani 0 0 0"));
    }
}

void TqelZXYSystem::HandleSessionReply(const QString& aText) {
    if (FMeasurementStatus == zxyCreateSession &&
        aText.startsWith(QStringLiteral("system create session"))) {
        const QStringList items = aText.split(u',');
        // A rejected reply, or an ID of 0 or none, sets zxyError; the link stays open and no
        // further command is sent.
        const int32_t id = ZxyReplyAccepted(items) ? qel::TryStrToInt(items[3]).value_or(0) : 0;
        if (id != 0) {
            FSessionID = id;
            SetMeasurementStatus(zxyOpenSession);
            SendDaemonCommand(1, QStringLiteral("system open session ") + QString::number(id));
        } else {
            SetMeasurementStatus(zxyError);
        }
    } else if (FMeasurementStatus == zxyStopping &&
               aText.contains(QStringLiteral("close session"))) {
        // The stop's reply ends the session: the status goes back to zxyNone and the daemon link
        // is closed.
        SetMeasurementStatus(zxyNone);
        FDaemonSocket->disconnect();
    }
    // Field list and version replies are handled whatever the session status, after the session
    // steps above.
    if (aText.contains(QStringLiteral("list fields"))) {
        ParseFieldList(aText);
        SystemEvent(4, 0);
    } else if (aText.contains(QStringLiteral("system get version"))) {
        ParseSystemVersion(aText);
        SystemEvent(5, 0);
    }
}

void TqelZXYSystem::HandleChannel2Reply(const QString& aText) {
    // In zxyOpenSession, the session starts only when the "session set" reply has an accepted
    // status and "finished" as its fourth item; any other such reply sets zxyError.
    if (FMeasurementStatus == zxyOpenSession && aText.startsWith(QStringLiteral("session set"))) {
        const QStringList items = aText.split(u',');
        if (ZxyReplyAccepted(items) && items[3] == QStringLiteral("finished")) {
            SetMeasurementStatus(zxyStartSession);
            SendDaemonCommand(2, QStringLiteral("session start"));
        } else {
            SetMeasurementStatus(zxyError);
        }
    } else if (FMeasurementStatus == zxyStartSession &&
               aText.contains(QStringLiteral("session start"))) {
        // An accepted start turns on the beacon for the session ID kept from the create reply.
        if (ZxyReplyAccepted(aText.split(u','))) {
            SetMeasurementStatus(zxyBeaconOn);
            SendDaemonCommand(3, QStringLiteral("beacon on ") + QString::number(FSessionID));
        } else {
            SetMeasurementStatus(zxyError);
        }
    } else if (aText.contains(QStringLiteral("tag data"))) {
        ParseTagData(aText);
        SystemEvent(6, 0);
    }
}

void TqelZXYSystem::HandleBeaconReply(const QString& aText) {
    // "beacon on" leads to "all on", and the reply to that makes the status zxyRunning, the last
    // step of the start.
    if (FMeasurementStatus == zxyBeaconOn && aText.contains(QStringLiteral("beacon on"))) {
        SetMeasurementStatus(zxyActiveAllTags);
        SendDaemonCommand(3, QStringLiteral("all on"));
    }
    if (FMeasurementStatus == zxyActiveAllTags && aText.contains(QStringLiteral("all on"))) {
        SetMeasurementStatus(zxyRunning);
    }
}

// The list is cleared first, so a failed reply leaves it empty. For example, "list fields;1;7 105
// 68 8.1 50.2 0 Main%20Field 1" makes field 7, named "Main Field" and selected.
void TqelZXYSystem::ParseFieldList(const QString& aText) {
    FZXYFields.clear();
    const QStringList items = aText.split(u';');
    if (items.size() < 2 || items[0] != QStringLiteral("list fields") ||
        items[1] != QStringLiteral("1")) {
        return;
    }
    // A part that cannot be read becomes 0 instead of raising.
    const auto number = [](const QString& aPart) { return qel::TryStrToFloat(aPart).value_or(0); };
    for (qsizetype i = 2; i < items.size(); ++i) {
        const QStringList parts = items[i].split(u' ');
        // Entries with fewer than seven parts are skipped, and so are those with an ID of 0 or no
        // ID.
        if (parts.size() <= 6) {
            continue;
        }
        const int32_t id = qel::TryStrToInt(parts[0]).value_or(0);
        if (id == 0) {
            continue;
        }
        auto field = std::make_unique<TqelZXYField>();
        field->setID(id);
        field->setWidth(number(parts[1]));
        field->setLength(number(parts[2]));
        field->setLongitude(number(parts[3]));
        field->setLatitude(number(parts[4]));
        field->setRotation(number(parts[5]));
        field->setFieldName(QUrl::fromPercentEncoding(parts[6].toUtf8()));
        // Only an eighth part of "1" selects the field.
        field->setSelected(parts.size() >= 8 && parts[7] == QStringLiteral("1"));
        FZXYFields.push_back(std::move(field));
    }
}

void TqelZXYSystem::ParseSystemVersion(const QString& aText) {
    const QStringList items = aText.split(u';');
    // A status item other than "1" gives "Unknown", and a reply with fewer than three items keeps
    // the version already known.
    if (items.size() > 2) {
        FSystemVersion = items[1] != QStringLiteral("1") ? QStringLiteral("Unknown") : items[2];
    }
}

void TqelZXYSystem::ParseTagData(const QString& aText) {
    // Without a callback there is no antenna list, so the reply is not read at all.
    if (!CallBack()) {
        return;
    }
    const QStringList items = aText.split(u';');
    // For example, "tag data;1;12 M1;13 M2" gives antenna 12 the MAC M1 and antenna 13 the MAC M2;
    // DecodeRawLine later finds tags by these MACs.
    if (items.size() < 3 || items[0] != QStringLiteral("tag data") ||
        items[1] != QStringLiteral("1")) {
        return;
    }
    TqelAntennaList* antennas = CallBack()->getAntennaList();
    for (qsizetype i = 2; i < items.size(); ++i) {
        const QStringList parts = items[i].split(u' ');
        // Entries before this one stay applied.
        if (parts.size() < 2) {
            throw EArgumentOutOfRangeException(
                QStringLiteral("Tag data entry \"%1\" has no MAC address").arg(items[i]));
        }
        const std::optional<int32_t> id = qel::TryStrToInt(parts[0]);
        if (!id) {
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(parts[0]));
        }
        // IDs outside 0-65535 are skipped, and so is every ID when there is no antenna list; an ID
        // with no transponder changes nothing.
        if (*id < 0 || *id > 0xFFFF || !antennas) {
            continue;
        }
        if (TqelAntennaData* transponder = antennas->ItemByAntennaID(static_cast<uint16_t>(*id))) {
            transponder->setMacAddress(parts[1]);
        }
    }
}

// --- Streams ---

void TqelZXYSystem::ProcessDataLine(const QByteArray& aLine) {
    // An unreadable number raises and skips the report, and FPosition then holds a partly filled
    // record until the next line resets it.
    try {
        RqelPositionRec& position = FPosition;
        // Clear keeps the telemetry: a line without heart rate must not carry the last one's.
        position = RqelPositionRec();
        position.Clear();
        // The items are views into aLine, which outlives them within this call.
        const ZxyLineItems items = ZxySplitLine(aLine);
        if (items.Count >= 8 && items[0] == "R" && items[1] == "6" && items[2] == "1") {
            // Seconds since 1970 become milliseconds since the local midnight taken at the first
            // start: with an offset of 1700000000, "1700000100.25" gives 100250.
            position.TimeStampInMS = qel::RoundToInt32(
                (ZxyFloat(items[3]) - static_cast<double>(FTodaysUnixTimeOffset)) * 1000);
            // Only the low 14 bits name the antenna: 16385 gives 1, and an unreadable item gives
            // 0.
            position.AntennaID = static_cast<uint16_t>(ZxyIntDef(items[4], 0) & kZxyAntennaMask);
            position.DataState = ldsOK;
        }
        // Antenna 0 gives no position.
        if (position.AntennaID == 0) {
            return;
        }
        position.Valid = true;
        // Coordinates in metres become millimetres: "12.3456" gives 12346.
        position.XinMM = qel::RoundToInt32(ZxyFloat(items[5]) * 1000);
        position.YinMM = qel::RoundToInt32(ZxyFloat(items[6]) * 1000);
        position.ZinMM = qel::RoundToInt32(ZxyFloat(items[7]) * 1000);
        // Speed, distance, heart rate and acceleration come only from lines of at least 16 items;
        // after shorter lines they keep their cleared values.
        if (items.Count >= 16) {
            position.SpeedInMMS = qel::RoundSaturated<uint16_t>(ZxyFloat(items[11]) * 1000);
            position.AccelInMMss = qel::RoundSaturated<int16_t>(ZxyFloat(items[15]) * 1000);
            position.DistanceInMM = qel::RoundToInt32(ZxyFloat(items[12]) * 1000);
            const int32_t heartRate = ZxyIntDef(items[13], 0);
            position.Heartbeat = static_cast<uint16_t>(heartRate);
            position.Telemetry.setCRC(0);
            position.Telemetry.setData(static_cast<uint16_t>(heartRate));
            position.Telemetry.setType_(kZxyHeartRateTelemetry);
        }
        // A position whose three coordinates are all 0 is marked invalid but is still reported.
        if (position.XinMM == 0 && position.YinMM == 0 && position.ZinMM == 0) {
            position.DataState = ldsAllZeroCoords;
            position.Valid = false;
        }
        IqelMeasurementSystemCallback* callback = CallBack();
        if (!callback) {
            return;
        }
        // NumberBS is the tag's SatellitesUsed as the raw stream last set it; for a tag not in the
        // antenna list it keeps its cleared value.
        if (TqelAntennaList* antennas = callback->getAntennaList()) {
            if (const TqelAntennaData* transponder =
                    antennas->ItemByAntennaID(position.AntennaID)) {
                position.NumberBS = static_cast<uint16_t>(transponder->SatellitesUsed());
            }
        }
        callback->positionReceived(this, position);
    } catch (const std::exception& e) {
        ErrorMessage(1, QStringLiteral("ZXY: Error - ") + ZxyErrorText(e));
    }
}

void TqelZXYSystem::ProcessRawLine(const QByteArray& aLine) {
    try {
        DecodeRawLine(aLine);
    } catch (const std::exception& e) {
        ErrorMessage(1, QStringLiteral("ZXY: R 1 1 Error - ") + ZxyErrorText(e));
    }
}

void TqelZXYSystem::DecodeRawLine(const QByteArray& aLine) {
    IqelMeasurementSystemCallback* callback = CallBack();
    TqelAntennaList* antennas = callback ? callback->getAntennaList() : nullptr;
    if (!antennas) {
        return;
    }
    const ZxyLineItems items = ZxySplitLine(aLine);
    // A raw line needs 20 items beginning with "R 1 1", and item 3 is the tag's MAC, matched
    // against what ParseTagData stored.
    if (items.Count < 20 || items[0] != "R" || items[1] != "1" || items[2] != "1") {
        return;
    }
    TqelAntennaData* transponder = antennas->ItemByMacAddress(ZxyText(items[3]));
    if (!transponder) {
        return;
    }
    // Times use the same scheme as ProcessDataLine: item 7, in seconds since 1970, becomes
    // milliseconds since the first start's local midnight. When unreadable, validity defaults to
    // 1, and satellites and solution type default to 0.
    transponder->setRAWTimestamp(qel::RoundToInt32(
        (ZxyFloat(items[7]) - static_cast<double>(FTodaysUnixTimeOffset)) * 1000));
    transponder->setPositionValidity(static_cast<TqelPositionValidity>(ZxyIntDef(items[17], 1)));
    transponder->setSatellitesUsed(ZxyIntDef(items[9], 0));
    transponder->setSolutionType(static_cast<uint8_t>(ZxyIntDef(items[13], 0)));

    const QByteArrayView payload = items[19];
    // The fields above are set before the payload is checked, so a short payload still leaves them
    // updated and then raises.
    if (payload.size() < kZxyPayloadStart + kZxyPayloadUsed) {
        throw EConvertError(QStringLiteral("payload of %1 characters, %2 expected")
                                .arg(payload.size())
                                .arg(kZxyPayloadStart + kZxyPayloadUsed));
    }
    // Counted from 1 within the used characters: 1-2 kind, 3-4 tag state, 7-8 value kind,
    // 9-16 value, 53-54 heart-belt state.
    const QByteArrayView used = payload.sliced(kZxyPayloadStart, kZxyPayloadUsed);
    // Only a used part that begins with "40" carries tag state, value and heart-belt state.
    if (used.first(2) != "40") {
        return;
    }
    transponder->setTagState(static_cast<TqelTagState>(ZxyHex(used.sliced(2, 2))));
    const uint32_t valueKind = ZxyHex(used.sliced(6, 2));
    const QByteArrayView value = used.sliced(8, 8);
    switch (valueKind) {
        case 1: {
            // Bits 11-23 of the value are the millivolts: the value "006D6000" gives 3500 mV.
            const auto milliVolts = static_cast<int32_t>((ZxyHex(value) >> 11) & 0x1FFF);
            transponder->setBatteryPercentage(
                static_cast<int32_t>(Round(BatteryPercentFromMilliVolts(milliVolts))));
            // 3601 mV and up gives state 3, 3301-3600 gives 2, 0-1 gives 0, and anything else
            // gives 1; for example, 3500 mV gives 2.
            uint16_t state = 1;
            if (milliVolts >= 3601) {
                state = 3;
            } else if (milliVolts >= 3301) {
                state = 2;
            } else if (milliVolts < 2) {
                state = 0;
            }
            transponder->setBatteryState(state);
            break;
        }
        case 8:
            // Kind 8 keeps the eight value characters as text without reading them as hex; kinds
            // other than 1, 8 and 10 set no value here.
            transponder->setTagVersion(ZxyText(value));
            break;
        case 10:
            transponder->setTimeSinceBeaconPacket(static_cast<int32_t>(ZxyHex(value)));
            break;
        default:
            break;
    }
    // The heart-belt state comes from used characters 53-54 whatever the value kind.
    transponder->setHeartbeltState(static_cast<TqelTagHeartBeltStatus>(ZxyHex(used.sliced(52, 2))));
}
