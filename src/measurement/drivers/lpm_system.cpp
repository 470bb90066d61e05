#include "measurement/drivers/lpm_system.h"

#include <QAbstractSocket>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>

#include "database/database.h"
#include "database/database_manager.h"
#include "foundation/net/udp_datagram.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/lpm_base_station_ini.h"
#include "measurement/drivers/lpm_file_logger.h"
#include "measurement/drivers/lpm_message_codes.h"
#include "measurement/drivers/power_switch.h"
#include "measurement/drivers/prepared_transponder_ini.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/held_clock_reading.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_client_socket.h"
#include "shared/lpm_server_socket.h"

namespace {

// File ids of MSG_TCP_SEND_FILE.
constexpr int32_t kParameterIni = 1;
constexpr int32_t kSystemIni = 2;
constexpr int32_t kTransponderIni = 3;
constexpr int32_t kSystemWlanIni = 4;

// Bounded flush of the last messages in the destructor, which must not run the event loop.
constexpr int kFinalFlushMs = 50;
constexpr int kStopWaitMs = 51;

// A transponder not heard for this long before the newest sample has no position for the
// on-pitch check.
constexpr int64_t kOnPitchHeardMS = 5000;

// The LPM server computer's account for the log copies; it accepts no other.
const QString kLogAccount = QStringLiteral("vozarad");
const QString kLogPassword = QStringLiteral(";:qartwen;:");

QByteArray ControlMessage(int32_t aCode, int32_t aParam0, int32_t aParam1) {
    QByteArray bytes(TqelLPMSystem::kControlMessageSize, '\0');
    qToLittleEndian<int32_t>(aCode, bytes.data());
    qToLittleEndian<int32_t>(aParam0, bytes.data() + 4);
    qToLittleEndian<int32_t>(aParam1, bytes.data() + 8);
    return bytes;
}

bool IsConnected(const TlpmClientConnection* aClient) {
    return aClient && aClient->GetSocket() &&
           aClient->GetSocket()->state() == QAbstractSocket::ConnectedState;
}

// The four octets of a dotted IPv4 address as the hand-shake carries them. The last octet
// counts with at most three characters; an octet that is not a number is 0. False with aWhy
// set when the text is no dotted quad or an octet does not fit in a byte.
bool HandshakeAddress(const QString& anAddress, QByteArray& anOctets, QString& aWhy) {
    const QStringList parts = anAddress.split(u'.');
    if (parts.size() != 4) {
        aWhy = QStringLiteral("\"%1\" is no IPv4 address of four numbers").arg(anAddress);
        return false;
    }
    anOctets.clear();
    for (int i = 0; i < 4; ++i) {
        const QString part = i == 3 ? parts[i].left(3) : parts[i];
        bool ok = false;
        const int value = part.toInt(&ok);
        if (ok && (value < 0 || value > 255)) {
            aWhy = QStringLiteral("\"%1\" has an octet outside 0..255").arg(anAddress);
            return false;
        }
        anOctets.append(static_cast<char>(ok ? value : 0));
    }
    return true;
}

}  // namespace

namespace qel {

bool LPMStoringFileList::TryAdd(const QString& aName) {
    const std::lock_guard lock(FLock);
    if (FNames.contains(aName)) {
        return false;
    }
    FNames << aName;
    return true;
}

void LPMStoringFileList::Remove(const QString& aName) {
    const std::lock_guard lock(FLock);
    FNames.removeAll(aName);
}

}  // namespace qel

TqelLPMSystem::TqelLPMSystem(const TqelServerConfig& aConfig, QObject* aParent)
    : TqelMeasurementSystem(aParent),
      FConfig(aConfig),
      FtmrWatchDog(new QTimer(this)),
      FTimer1(new QTimer(this)),
      FtmrOnPitch(new QTimer(this)),
      FPauseTimer(new QTimer(this)),
      FLPMUdpSocket(new QUdpSocket(this)),
      FLPMReceiver(std::make_unique<qel::DatagramReceiver>(*FLPMUdpSocket)),
      FLPMDataLogger(std::make_unique<TqelLPMFileLogger>(aConfig)),
      FTaskLink(std::make_shared<qel::DriverTaskLink>(this)) {
    connect(FLPMUdpSocket, &QUdpSocket::readyRead, this, [this] { LPMDataAvailable(); });
    FTimer1->setInterval(1000);
    FTimer1->setSingleShot(true);
    FtmrOnPitch->setInterval(200);
    FtmrWatchDog->setInterval(FWatchDogIntervalMs);
    FPauseTimer->setSingleShot(true);
    connect(FTimer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(FtmrOnPitch, &QTimer::timeout, this, [this] { tmrOnPitchTimer(); });
    connect(FtmrWatchDog, &QTimer::timeout, this, [this] { tmrWatchDogTimer(); });
    connect(FPauseTimer, &QTimer::timeout, this, [this] {
        FPauseElapsed = true;
        PumpOutgoing();
    });

    FsrvSocket = std::make_unique<TlpmServerSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) {
            ControlDataAvailable(dynamic_cast<TlpmClientConnection*>(aSender), aDatagram.data());
        },
        // A control message is exactly 12 bytes; fewer wait for the rest.
        [](const char*, int32_t aDatagramSize, int32_t& aLength) {
            if (aDatagramSize >= kControlMessageSize) {
                aLength = kControlMessageSize;
            }
        });
    FsrvSocket->OnClientConnected = [this](TlpmClientConnection* aClient) {
        srvSocketClientConnect(aClient);
    };

    // The hand-shake connection carries nothing back.
    FcliSocket = std::make_unique<TlpmClientSocket>(
        [](TlpmPort*, QBuffer&) {},
        [](const char*, int32_t aDatagramSize, int32_t& aLength) { aLength = aDatagramSize; });
    FcliSocket->OnConnect = [this](TlpmClientSocket*) { cliSocketSessionConnected(); };
    FcliSocket->OnConnectError = [this](TlpmClientSocket*, const QString& aText) {
        cliSocketConnectError(aText);
    };
    FcliSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                       qel::SocketState aNewState) {
        cliSocketChangeState(aNewState);
    };
}

TqelLPMSystem::~TqelLPMSystem() {
    // A pool task still running reports and hands back nothing from here on.
    FTaskLink->Detach();
    FtmrWatchDog->stop();
    FTimer1->stop();
    FPauseTimer->stop();
    FcliSocket->OnConnect = nullptr;
    FcliSocket->OnConnectError = nullptr;
    FcliSocket->OnStateChange = nullptr;
    FsrvSocket->OnClientConnected = nullptr;
    // What is still queued goes out first, so that a file's bytes are not mistaken for the
    // messages after them.
    for (const Outgoing& item : FOutgoing) {
        if (IsConnected(item.Client)) {
            item.Client->GetSocket()->write(item.Data);
        }
    }
    FOutgoing.clear();
    const QByteArray farewell =
        ControlMessage(MSG_TCP_STOP, 0, 0) + ControlMessage(MSG_TCP_DISCONNECT, 0, 0);
    for (int i = 0; i < FsrvSocket->ClientCount(); ++i) {
        TlpmClientConnection* client = FsrvSocket->getClient(i);
        if (IsConnected(client)) {
            QAbstractSocket* socket = client->GetSocket();
            socket->write(farewell);
            socket->waitForBytesWritten(kFinalFlushMs);
        }
    }
    FsrvSocket.reset();
    FcliSocket.reset();
}

// --- Settings ---

void TqelLPMSystem::SetField(TqelFieldSettings* aField) {
    TqelMeasurementSystem::SetField(aField);
    if (!aField) {
        return;
    }
    const bool wireless = aField->SystemType() == mstLPMWireless;
    if (wireless != FWirelessSystem) {
        // Forgotten, so that the directory below counts as changed.
        FLPMSettingsDirectory = QStringLiteral("\x01");
    }
    FWirelessSystem = wireless;
    QString directory = aField->AbatecSettingsDirectory();
    if (!directory.isEmpty() && !directory.endsWith(u'\\')) {
        directory += u'\\';
    }
    if (directory != FLPMSettingsDirectory) {
        FLPMSettingsDirectory = directory;
        CloseControlServer();
        SetStartUpSequenceInternal(startNone);
    }
    LoadSystemIni();

    FIPAbatecServer = aField->IPAbatecServer();
    FLPMAddr = QHostAddress(FIPAbatecServer).toIPv4Address();
    FIPControlePC = aField->IPControlePC();
    FIPUPDReceiverPC = aField->IPDataReceiver();
    FPauseTimeInMS = static_cast<uint32_t>(FConfig.LPMPauseTimeInMS());
    FTPOffFieldTimeMS = FConfig.LPMTPOffFieldTimeMS();
    FLPMLinuxPath = aField->LPMPathLinux();
    if (!FLPMLinuxPath.isEmpty() && !FLPMLinuxPath.endsWith(u'/')) {
        FLPMLinuxPath += u'/';
    }
    FLPMPort = static_cast<uint32_t>(aField->LPMPort());
    if (FLPMPort != FSrvPort) {
        CloseControlServer();
        FSrvPort = FLPMPort;
        StartControlServer();
    }
    ApplyControlSettings();
}

void TqelLPMSystem::ApplyControlSettings() {
    FtmrWatchDog->stop();
    FtmrWatchDog->setInterval(FWatchDogIntervalMs);
    FWatchDogTag = 0;
    if (FConfig.EnableRemoteControl()) {
        FtmrWatchDog->start();
        if (FSrvAddress != FIPControlePC) {
            // Listens again at the next hand-shake.
            CloseControlServer();
            FSrvAddress = FIPControlePC;
            FSrvPort = FLPMPort;
            SetStartUpSequenceInternal(startNone);
        }
    }
    FHUBResetting = false;
}

void TqelLPMSystem::SetTransponderIni(const QString& aText) {
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    FTransponderIni = text.isEmpty() ? QStringList() : text.split(u'\n');
    if (!FTransponderIni.isEmpty() && FTransponderIni.last().isEmpty() && text.endsWith(u'\n')) {
        FTransponderIni.removeLast();
    }
}

void TqelLPMSystem::setHandshakeDelay(int aMs) {
    FTimer1->setInterval(aMs);
}

QString TqelLPMSystem::ControlPort() const {
    return FsrvSocket->State() == qel::SocketState::Listening ? FsrvSocket->Port() : QString();
}

int32_t TqelLPMSystem::ControlConnectionCount() const {
    int32_t count = 0;
    for (int i = 0; i < FsrvSocket->ClientCount(); ++i) {
        if (IsConnected(FsrvSocket->getClient(i))) {
            ++count;
        }
    }
    return count;
}

// --- Start and stop ---

void TqelLPMSystem::Initialize() {
    // A Qt socket is closed at once: no waiting for it.
    FLPMUdpSocket->close();
    FDataSocketError.clear();
    if (Field()) {
        FLPMDataSize = Field()->LPMDataSize();
    }
    Startup(false);
}

void TqelLPMSystem::OpenDataSocket() {
    if (FLPMUdpSocket->state() != QAbstractSocket::UnconnectedState || !Field()) {
        return;
    }
    const int32_t port = Field()->UDPListenPort();
    // Not shared: a second receiver on the port would silently take datagrams away.
    if (port >= 0 && port <= 0xFFFF &&
        FLPMUdpSocket->bind(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port),
                            QAbstractSocket::DontShareAddress)) {
        FDataSocketError.clear();
        PrepareDataSocket();
        return;
    }
    const QString why = port >= 0 && port <= 0xFFFF ? FLPMUdpSocket->errorString()
                                                    : QStringLiteral("no valid port number");
    const QString text =
        QStringLiteral("LPM data port %1 (UDP) could not be opened: %2").arg(port).arg(why);
    if (text != FDataSocketError) {
        FDataSocketError = text;
        ErrorMessage(0, text);
    }
}

void TqelLPMSystem::PrepareDataSocket() {
    // The system's default buffer holds a fraction of a second of a busy pitch: a busy main
    // thread would lose positions.
    const int64_t granted = qel::RequestReceiveBuffer(*FLPMUdpSocket, kLPMReceiveBufferBytes);
    if (granted != FReceiveBufferLogged) {
        FReceiveBufferLogged = granted;
        QString text = QStringLiteral(
                           "LPM data port %1 (UDP): receive buffer of %2 bytes asked "
                           "for, %3 granted")
                           .arg(FLPMUdpSocket->localPort())
                           .arg(kLPMReceiveBufferBytes)
                           .arg(granted);
        if (granted < kLPMReceiveBufferBytes) {
            text += QStringLiteral(" (less: the system caps it at net.core.rmem_max)");
        }
        LogMessage(text);
    }
    FSystemDropsSeen = 0;
    if (!qel::EnableDropCount(*FLPMUdpSocket)) {
        LogMessage(QStringLiteral("LPM data port: the system does not count dropped datagrams"));
    }
}

void TqelLPMSystem::NoteSystemDrops(uint32_t aDropCount) {
    // A running total that wraps at 2^32; a smaller value is an older datagram's.
    const uint32_t fresh = aDropCount - FSystemDropsSeen;
    if (fresh == 0 || fresh > static_cast<uint32_t>(INT32_MAX)) {
        return;
    }
    FSystemDropsSeen = aDropCount;
    FDroppedDatagrams += static_cast<int32_t>(fresh);
    FDropsToLog += fresh;
}

uint16_t TqelLPMSystem::DataPort() const {
    return FLPMUdpSocket->state() == QAbstractSocket::BoundState ? FLPMUdpSocket->localPort() : 0;
}

void TqelLPMSystem::Startup(bool aSendTransponderState) {
    TqelMeasurementSystem::Startup(aSendTransponderState);
    FtmrWatchDog->stop();
    OpenDataSocket();
    if (FHUBResetting) {
        return;
    }
    // Samples arrived since the last start (or none was made yet): keep the LPM server's data log.
    if (FLPMTime.LastTimeStampInMS() != 0) {
        StoreDataLog();
    }
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        GetBaseStation(i)->Failed = false;
    }
    FPauseModeDisabledCount = 0;
    StatusMessage(0, QStringLiteral("Initiating..."));
    FSendTransponderStateAfterStart = aSendTransponderState;
    FPacketLengthDifferent = 0;
    FReceivingError = 0;
    FDroppedDatagrams = 0;
    FLPMTime.Reset();
    FBaseStationDBValuesReceived = false;
    ArmWatchDog(FWatchDogIntervalMs);
    if (FStartUpSequenceInternal > startSendUPDReceiverIP) {
        return;
    }
    SetStartUpSequenceInternal(startNone);
    CloseControlServer();
    FTimer1->stop();
    FHandshakeSent = false;
    FcliSocket->disconnect();
    if (!FIPAbatecServer.isEmpty() && FIPAbatecServer != QStringLiteral("0.0.0.0")) {
        FTimer1->start();
    } else {
        // No hand-shake: the LPM server may still connect by itself.
        StartControlServer();
    }
}

void TqelLPMSystem::ArmWatchDog(int anInterval) {
    FtmrWatchDog->stop();
    FtmrWatchDog->setInterval(anInterval);
    FWatchDogTag = 0;
    if (FConfig.EnableRemoteControl()) {
        FtmrWatchDog->start();
    }
}

void TqelLPMSystem::StopMeasurement() {
    if (FStartUpSequenceInternal == startRunning) {
        SendLPMMessageToAll(MSG_TCP_STOP, 0, 0);
        SetStartUpSequenceInternal(startStopping);
    }
    FLPMDataLogger->StopLogging();
}

void TqelLPMSystem::Stop() {
    // The waits below run the event loop, which may bring the driver back here.
    qel::ReentryGuard guard(FInStop);
    if (!guard.Entered()) {
        return;
    }
    FtmrOnPitch->stop();
    FtmrWatchDog->stop();
    FWatchDogTag = -1;
    FTimer1->stop();
    SendLPMMessageToAll(MSG_TCP_STOP, 0, 0);
    WaitForEvents(kStopWaitMs);
    SendLPMMessageToAll(MSG_TCP_DISCONNECT, 0, 0);
    WaitForEvents(kStopWaitMs);
    for (int i = FsrvSocket->ClientCount() - 1; i >= 0; --i) {
        FsrvSocket->getClient(i)->close();
    }
    WaitForEvents(kStopWaitMs);
    CloseControlServer();
    SetStartUpSequenceInternal(startNone);
    if (FHUBResetting) {
        ResetHUB(Field() ? Field()->EPCHUB() : QString());
    } else if (FBaseStationDBValuesReceived) {
        StoreBaseStationValues();
    }
    FLPMUdpSocket->close();
    FLPMDataLogger->StopLogging();
}

void TqelLPMSystem::StartControlServer() {
    if (FsrvSocket->State() == qel::SocketState::Listening) {
        return;
    }
    try {
        FsrvSocket->start(FSrvAddress.isEmpty() ? QStringLiteral("0.0.0.0") : FSrvAddress,
                          QString::number(FSrvPort));
    } catch (const std::exception& e) {
        srvSocketError(QString::fromUtf8(e.what()));
    }
}

void TqelLPMSystem::CloseControlServer() {
    FsrvSocket->stop();
    for (int i = FsrvSocket->ClientCount() - 1; i >= 0; --i) {
        FsrvSocket->getClient(i)->close();
    }
    FOutgoing.clear();
    FPauseTimer->stop();
    FPauseElapsed = false;
}

void TqelLPMSystem::srvSocketError(const QString& aText) {
    LogMessage(aText);
    StatusMessage(0, QStringLiteral("connecting to LPM server failed"));
}

// --- Hand-shake ---

void TqelLPMSystem::Timer1Timer() {
    FTimer1->stop();
    StartControlServer();
    SetStartUpSequenceInternal(startSendControlPCIP);
    StartHandshakeConnect();
}

void TqelLPMSystem::StartHandshakeConnect() {
    FHandshakeSent = false;
    FcliSocket->setConnectTimeout(1000);
    FcliSocket->connect(FIPAbatecServer, FStartupTCPPort, 0);
}

void TqelLPMSystem::cliSocketSessionConnected() {
    if (SendHandshake(FStartUpSequenceInternal)) {
        FHandshakeSent = true;
    }
    FcliSocket->disconnect();
}

void TqelLPMSystem::cliSocketConnectError(const QString& aText) {
    if (FStartUpSequenceInternal <= startSendUPDReceiverIP) {
        SetStartUpSequenceInternal(startNone);
    }
    LogMessage(aText);
}

void TqelLPMSystem::cliSocketChangeState(qel::SocketState aNewState) {
    // A failed connect closes too; only a hand-shake that went out advances the sequence.
    if (aNewState != qel::SocketState::Closed || !FHandshakeSent) {
        return;
    }
    FHandshakeSent = false;
    if (FStartUpSequenceInternal == startSendControlPCIP) {
        SetStartUpSequenceInternal(startSendUPDReceiverIP);
        // Not inside the socket's own signal.
        qel::QueueCall(this, [this] {
            if (FStartUpSequenceInternal == startSendUPDReceiverIP) {
                StartHandshakeConnect();
            }
        });
    }
}

bool TqelLPMSystem::SendHandshake(TqelStartupSequence aStep) {
    QString address;
    uint8_t role = 0;
    QString label;
    if (aStep == startSendControlPCIP) {
        address = FIPControlePC;
        role = 0;
        label = QStringLiteral("IP control PC");
    } else if (aStep == startSendUPDReceiverIP) {
        address = FIPUPDReceiverPC;
        role = 1;
        label = QStringLiteral("IP data receiver");
    } else {
        return false;
    }
    QByteArray message;
    QString why;
    if (!HandshakeAddress(address, message, why)) {
        LogMessage(QStringLiteral("Hand-shake not sent: ") + why);
        return false;
    }
    message.append(static_cast<char>(role));
    LogMessage(address + QStringLiteral(":") + QString::number(role) + QStringLiteral(" | ") +
               label);
    if (aStep == startSendUPDReceiverIP) {
        FtmrWatchDog->stop();
        FtmrWatchDog->setInterval(FHandshakeWatchDogIntervalMs);
        if (FWatchDogTag != -1) {
            FtmrWatchDog->start();
        }
    }
    FcliSocket->sendToServer(message);
    return true;
}

// --- Control connection ---

void TqelLPMSystem::srvSocketClientConnect(TlpmClientConnection* aClient) {
    QPointer<TlpmClientConnection> client(aClient);
    QTimer::singleShot(FMessagePauseMs, this, [this, client] {
        if (!client) {
            return;
        }
        SetStartUpSequenceInternal(startSendConnect);
        SendLPMMessage(client, MSG_TCP_CONNECT, 0, 0);
    });
}

void TqelLPMSystem::ControlDataAvailable(TlpmClientConnection* aClient,
                                         const QByteArray& aMessage) {
    if (aMessage.size() != kControlMessageSize) {
        return;
    }
    TReceivedAbatec received;
    received.msgID = qFromLittleEndian<uint32_t>(aMessage.constData());
    received.Param0 = qFromLittleEndian<uint32_t>(aMessage.constData() + 4);
    received.Param1 = qFromLittleEndian<uint32_t>(aMessage.constData() + 8);
    received.Client = aClient;
    FQueueAbatecCP.push_back(received);
    qel::PostMessage(this, UMLPMMessage, 0, 0);
}

bool TqelLPMSystem::event(QEvent* anEvent) {
    const qel::PostMessageEvent* message = qel::PostMessageEvent::From(anEvent);
    if (message && message->Msg() == UMLPMMessage) {
        UMLPMMessageReceived();
        return true;
    }
    return TqelMeasurementSystem::event(anEvent);
}

void TqelLPMSystem::UMLPMMessageReceived() {
    qel::ReentryGuard guard(FHandlingMessages);
    if (!guard.Entered()) {
        return;
    }
    FtmrWatchDog->stop();
    FtmrWatchDog->setInterval(FWatchDogIntervalMs);
    try {
        while (!FQueueAbatecCP.empty()) {
            const TReceivedAbatec received = FQueueAbatecCP.front();
            FQueueAbatecCP.pop_front();
            LogLPMMessage(static_cast<int32_t>(received.msgID),
                          static_cast<int32_t>(received.Param0),
                          static_cast<int32_t>(received.Param1));
            HandleMessage(received);
        }
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("TqelLPMSystem.UMLPMMessageReceived: ") +
                   QString::fromUtf8(e.what()));
    }
    if (FWatchDogTag != -1) {
        FtmrWatchDog->start();
    }
}

void TqelLPMSystem::HandleMessage(const TReceivedAbatec& aMessage) {
    TlpmClientConnection* client = aMessage.Client;
    const int32_t code = static_cast<int32_t>(aMessage.msgID);
    const auto antenna = static_cast<uint16_t>(aMessage.Param0);
    switch (code) {
        case RSP_TCP_CONNECT:
            FFileRetryCount = 0;
            SetStartUpSequenceInternal(startSendParameterIni);
            UploadForState(client, startSendParameterIni, false);
            break;
        case RSP_TCP_SEND_FILE: {
            FFileRetryCount = 0;
            int32_t fileID = static_cast<int32_t>(aMessage.Param0);
            if (fileID == 0) {
                switch (FStartUpSequenceInternal) {
                    case startSendParameterIni:
                        fileID = kParameterIni;
                        break;
                    case startSendSystemINI:
                        fileID = kSystemIni;
                        break;
                    case startSendTransponderIni:
                        fileID = kTransponderIni;
                        break;
                    default:
                        break;
                }
            }
            if (fileID == kParameterIni) {
                SetStartUpSequenceInternal(startSendSystemINI);
                UploadForState(client, startSendSystemINI, false);
            } else if (fileID == kSystemIni || fileID == kSystemWlanIni) {
                SetStartUpSequenceInternal(startSendTransponderIni);
                UploadForState(client, startSendTransponderIni, false);
            } else {
                SetStartUpSequenceInternal(startSendInitialize);
                SendLPMMessage(client, MSG_TCP_INITIALIZE, 0, 0);
            }
            break;
        }
        case RSP_TCP_INITIALIZE:
            SetStartUpSequenceInternal(startSendStart);
            if (FSendTransponderStateAfterStart) {
                SetTransponderStateAfterStart();
            }
            // Every later initialisation sends the states.
            FSendTransponderStateAfterStart = true;
            SendLPMMessage(client, MSG_TCP_START, 0, 0);
            break;
        case RSP_TCP_START: {
            SetStartUpSequenceInternal(startRunning);
            TqelFieldSettings* field = Field();
            if (field && (field->FieldBoxXLeft() != 0 || field->FieldBoxXRight() != 0 ||
                          field->FieldBoxYBottom() != 0 || field->FieldBoxYTop() != 0)) {
                FtmrOnPitch->start();
            }
            if (FDataLogging) {
                StartDataLogging();
            } else {
                StopDataLogging();
            }
            break;
        }
        case RSP_TCP_STOP:
            StoreLPMLog();
            if (FStartUpSequenceInternal == startRunning) {
                SetStartUpSequenceInternal(startSendParameterIni);
            }
            break;
        case RSP_TCP_DATALOG_DISABLE:
            StoreDataLog();
            break;
        case RSP_TCP_TP_ACTIVATE:
            SetAntennaState(antenna, 1);
            break;
        case RSP_TCP_TP_DEACTIVATE:
            SetAntennaState(antenna, 0);
            break;
        case RSP_TCP_TP_PAUSE:
            FPauseModeDisabledCount = 0;
            SetAntennaState(antenna, 2);
            break;
        case RSP_TCP_ERR_SEND_FILE:
            RetryUpload(client, FStartUpSequenceInternal);
            break;
        case RSP_TCP_ERR_OPEN_CPARAMETER:
            RetryUpload(client, startSendParameterIni);
            break;
        case RSP_TCP_ERR_OPEN_CSYSTEM:
            RetryUpload(client, startSendSystemINI);
            break;
        case RSP_TCP_ERR_OPEN_CTRANSPONDER:
            RetryUpload(client, startSendTransponderIni);
            break;
        case RSP_TCP_ERR_HUB_INIT:
            RequestHUBReset();
            break;
        case RSP_TCP_ERR_BS_INIT:
            BaseStationEnabled(static_cast<int32_t>(aMessage.Param1),
                               static_cast<int32_t>(aMessage.Param0), true);
            break;
        default:
            break;
    }
}

void TqelLPMSystem::RetryUpload(TlpmClientConnection* aClient, TqelStartupSequence aState) {
    if (aState != startSendParameterIni && aState != startSendSystemINI &&
        aState != startSendTransponderIni) {
        return;
    }
    // A server that keeps failing must not keep the main thread uploading.
    if (FFileRetryCount >= kMaxFileRetries) {
        return;
    }
    ++FFileRetryCount;
    UploadForState(aClient, aState, true);
}

void TqelLPMSystem::UploadForState(TlpmClientConnection* aClient, TqelStartupSequence aState,
                                   bool aPauseFirst) {
    switch (aState) {
        case startSendParameterIni:
            SendLPMFile(aClient, kParameterIni, QStringLiteral("parameter.ini"), aPauseFirst);
            break;
        case startSendSystemINI:
            if (FWirelessSystem) {
                SendLPMFile(aClient, kSystemWlanIni, QStringLiteral("system_wlan.ini"),
                            aPauseFirst);
            } else {
                SendLPMFile(aClient, kSystemIni, QStringLiteral("system.ini"), aPauseFirst);
            }
            break;
        case startSendTransponderIni:
            if (!FTransponderIni.isEmpty()) {
                SendTransponderIniFile(aClient, kTransponderIni, FTransponderIni, aPauseFirst);
            } else {
                SendLPMFile(aClient, kTransponderIni, QStringLiteral("transponder.ini"),
                            aPauseFirst);
            }
            break;
        default:
            break;
    }
}

QString TqelLPMSystem::SettingsFile(const QString& aName) const {
    return ExpandRelativeFileName(FLPMSettingsDirectory + aName);
}

void TqelLPMSystem::SendLPMFile(TlpmClientConnection* aClient, int32_t aFileID,
                                const QString& aFileName, bool aPauseFirst) {
    QFile file(SettingsFile(aFileName));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    SendFileBytes(aClient, aFileID, bytes, aPauseFirst);
}

void TqelLPMSystem::SendTransponderIniFile(TlpmClientConnection* aClient, int32_t aFileID,
                                           const QStringList& aLines, bool aPauseFirst) {
    if (!FRoaming) {
        QString error;
        if (!qel::WritePreparedTransponderIni(aLines, &error)) {
            LogMessage(QStringLiteral("Prepared_Transponder.ini not saved: ") + error);
        }
    }
    SendFileBytes(aClient, aFileID, qel::PreparedTransponderIniBytes(aLines), aPauseFirst);
}

void TqelLPMSystem::SendFileBytes(TlpmClientConnection* aClient, int32_t aFileID,
                                  const QByteArray& aBytes, bool aPauseFirst) {
    SendLPMMessage(aClient, MSG_TCP_SEND_FILE, aFileID, static_cast<int32_t>(aBytes.size()),
                   aPauseFirst);
    if (!aBytes.isEmpty() && IsConnected(aClient)) {
        Write(aClient, aBytes, true);
    }
}

// --- Sending ---

void TqelLPMSystem::SendLPMMessage(TlpmClientConnection* aClient, int32_t aCode, int32_t aParam0,
                                   int32_t aParam1, bool aAfterPause) {
    LogLPMMessage(aCode, aParam0, aParam1);
    if (IsConnected(aClient)) {
        Write(aClient, ControlMessage(aCode, aParam0, aParam1), aAfterPause);
    }
}

void TqelLPMSystem::SendLPMMessageToAll(int32_t aCode, int32_t aParam0, int32_t aParam1) {
    for (int i = 0; i < FsrvSocket->ClientCount(); ++i) {
        SendLPMMessage(FsrvSocket->getClient(i), aCode, aParam0, aParam1);
    }
}

void TqelLPMSystem::Write(TlpmClientConnection* aClient, const QByteArray& aData,
                          bool aAfterPause) {
    FOutgoing.push_back(Outgoing{aClient, aData, aAfterPause});
    PumpOutgoing();
}

void TqelLPMSystem::PumpOutgoing() {
    // Everything goes out in order, so nothing can slip between a file's header and its bytes.
    while (!FOutgoing.empty()) {
        Outgoing& next = FOutgoing.front();
        if (next.AfterPause && !FPauseElapsed) {
            if (!FPauseTimer->isActive()) {
                FPauseTimer->start(FMessagePauseMs);
            }
            return;
        }
        FPauseElapsed = false;
        const Outgoing item = std::move(next);
        FOutgoing.pop_front();
        if (item.Client) {
            item.Client->sendToClient(item.Data);
        }
    }
}

void TqelLPMSystem::LogLPMMessage(int32_t aCode, int32_t aParam0, int32_t aParam1) {
    if (!CallBack() || aCode == 0 || aCode == RSP_TCP_BS_MASTER_SET) {
        return;
    }
    const qel::LPMMessageText* row = qel::FindLPMMessage(aCode);
    if (!row) {
        return;
    }
    const QString description = qel::LPMMessageDescription(*row);
    LogMessage(QStringLiteral("%1:%2:%3 | %4 | %5")
                   .arg(aCode, 6)
                   .arg(aParam0)
                   .arg(aParam1)
                   .arg(QString::fromLatin1(row->Name), description));
    if (aCode >= 300000 && aCode <= 399999) {
        StatusMessage(aCode, description);
        ErrorMessage(aCode, description);
    } else if (aCode == RSP_TCP_ALARM || aCode == RSP_TCP_STOP || aCode == RSP_TCP_START) {
        StatusMessage(aCode, description);
    }
}

void TqelLPMSystem::SetStartUpSequenceInternal(TqelStartupSequence aState) {
    FStartUpSequenceInternal = aState;
    if (aState == startRunning && Field()) {
        QString why;
        // The size the records are written with, so that the header matches them.
        if (!FLPMDataLogger->StartLogging(FLPMDataSize, Field()->FieldName(), &why)) {
            LogMessage(QStringLiteral("LPM data file %1 not created: %2")
                           .arg(FLPMDataLogger->LPMFilename(), why));
        }
    } else if (aState == startNone) {
        FLPMDataLogger->StopLogging();
    }
    StateChanged(aState);
}

TlpmClientConnection* TqelLPMSystem::FirstControlConnection() const {
    return FsrvSocket->ClientCount() > 0 ? FsrvSocket->getClient(0) : nullptr;
}

// --- Watchdog ---

void TqelLPMSystem::tmrWatchDogTimer() {
    if (FWatchDogTag == 1) {
        return;
    }
    FWatchDogTag = 1;
    if (FConfig.EnableRemoteControl() &&
        (!FConfig.FieldSelectionRequired() || !FLPMSettingsDirectory.isEmpty())) {
        const TqelStartupSequence state = FStartUpSequenceInternal;
        if (ControlConnectionCount() == 0) {
            SetStartUpSequenceInternal(startNone);
            Startup(FSendTransponderStateAfterStart);
        } else if (state == startSendConnect) {
            Stop();
            Startup(FSendTransponderStateAfterStart);
        } else if (state == startSendParameterIni || state == startSendTransponderIni ||
                   state == startSendSystemINI || state == startSendInitialize ||
                   state == startSendStart) {
            // Reported through the message handling as if the server had sent it; a hang
            // while initialising or starting only re-arms the watchdog (code 0 is silent).
            TReceivedAbatec received;
            received.msgID = state <= startSendSystemINI ? RSP_TCP_ERR_RECEIVE_FILE : 0;
            received.Client = FirstControlConnection();
            FQueueAbatecCP.push_back(received);
            qel::PostMessage(this, UMLPMMessage, 0, 0);
        }
    }
    if (FWatchDogTag == 1) {
        FWatchDogTag = 0;
    }
}

// --- Transponders and data logging ---

void TqelLPMSystem::ActivateTransponder(uint16_t anAntennaID) {
    if (anAntennaID != kUncommandedAntenna) {
        SendLPMMessageToAll(MSG_TCP_TP_ACTIVATE, anAntennaID, 0);
    }
}

void TqelLPMSystem::DeactivateTransponder(uint16_t anAntennaID) {
    if (anAntennaID != kUncommandedAntenna) {
        SendLPMMessageToAll(MSG_TCP_TP_DEACTIVATE, anAntennaID, 0);
    }
}

void TqelLPMSystem::PauseTransponder(uint16_t anAntennaID) {
    if (anAntennaID == kUncommandedAntenna) {
        return;
    }
    ++FPauseModeDisabledCount;
    if (FPauseModeDisabledCount > kMaxUnacknowledgedPauses) {
        return;
    }
    SendLPMMessageToAll(MSG_TCP_TP_PAUSE, anAntennaID, static_cast<int32_t>(FPauseTimeInMS));
}

void TqelLPMSystem::SetTransponderStateAfterStart() {
    TqelAntennaList* list = CallBack() ? CallBack()->getAntennaList() : nullptr;
    if (!list) {
        return;
    }
    for (int32_t i = 0; i < list->Count(); ++i) {
        TqelAntennaData* antenna = list->GetItems(i);
        switch (antenna->Enabled()) {
            case 0:
                DeactivateTransponder(antenna->AntennaID());
                break;
            case 1:
                ActivateTransponder(antenna->AntennaID());
                break;
            case 2:
                PauseTransponder(antenna->AntennaID());
                break;
            default:
                break;
        }
    }
}

void TqelLPMSystem::tmrOnPitchTimer() {
    TqelAntennaList* antennas = CallBack() ? CallBack()->getAntennaList() : nullptr;
    if (!Field() || !antennas) {
        return;
    }
    FtmrOnPitch->stop();
    try {
        CheckOnPitch(*antennas);
    } catch (...) {
        // A failed pass is tried again with the next one.
    }
    FtmrOnPitch->start();
}

// Pauses transponders that have been off the pitch for longer than the off-field time or that
// have no valid position, and activates paused ones whose last position is well inside the
// pitch again. Ages are taken on the day's circle, so a pass holds across midnight.
void TqelLPMSystem::CheckOnPitch(TqelAntennaList& anAntennas) {
    const TqelFieldSettings& field = *Field();
    const int64_t left = field.FieldBoxXLeft();
    const int64_t right = field.FieldBoxXRight();
    const int64_t bottom = field.FieldBoxYBottom();
    const int64_t top = field.FieldBoxYTop();
    const int64_t in = FConfig.LPMTPInFieldMM();
    const int64_t off = FConfig.LPMTPOffFieldMM();
    const auto now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
    // The newest sample's time on the base of the transponders' times (the LPM server's own
    // clock is unrelated to the time of day); none before the first sample since the start.
    const bool sampled = FLPMTime.LastTimeStampInMS() > 0;
    const int32_t lastSample =
        sampled ? FLPMTime.ToDateTimestamp(static_cast<uint32_t>(FLPMTime.LastTimeStampInMS()),
                                           FFirstMeasurementTimestampMS)
                : 0;
    for (int32_t i = 0; i < anAntennas.Count(); ++i) {
        TqelAntennaData* antenna = anAntennas.GetItems(i);
        if (!antenna || antenna->Enabled() == 0) {
            continue;
        }
        const uint16_t id = antenna->AntennaID();
        if (antenna->InPauseMode()) {
            const RqelPositionRec p = antenna->LastKnown();
            if ((p.XinMM != 0 || p.YinMM != 0) && left + in < p.XinMM && p.XinMM < right - in &&
                bottom + in < p.YinMM && p.YinMM < top - in) {
                antenna->setLastOnFieldTime(now);
                ActivateTransponder(id);
            }
            continue;
        }
        RqelPositionRec p = RqelPositionRec::Create();
        if (sampled && qel::MsOfDayDiff(lastSample, antenna->LastTimestamp()) < kOnPitchHeardMS) {
            p = antenna->Weighted(0);
        }
        if (!p.Valid) {
            PauseTransponder(id);
            continue;
        }
        if ((p.XinMM != 0 || p.YinMM != 0) && left - off <= p.XinMM && p.XinMM <= right + off &&
            bottom - off <= p.YinMM && p.YinMM <= top + off) {
            antenna->setLastOnFieldTime(now);
            continue;
        }
        // Off the pitch: counted from the last time on it, or from the first check for one
        // never seen on it (or whose time lies ahead, after a clock change).
        const int64_t offFor = qel::MsOfDayDiff(now, antenna->LastOnFieldTime());
        if (antenna->LastOnFieldTime() == 0 || offFor < 0) {
            antenna->setLastOnFieldTime(now);
        } else if (offFor > FTPOffFieldTimeMS) {
            PauseTransponder(id);
        }
    }
}

void TqelLPMSystem::DoStorePSCPFile(const QString& aFileName, bool aDeleteAfterwards) {
    if (!FConfig.LPMStoreDataLog() || !FStoringFileList->TryAdd(aFileName)) {
        return;
    }
    QString savePath = FConfig.LPMSavePath();
    QDir().mkpath(savePath);
    if (!savePath.endsWith(u'/')) {
        savePath += u'/';
    }
    const QString fieldName = Field() ? Field()->FieldName() : QString();
    const QString remote = QStringLiteral("//lpm/") + FLPMLinuxPath + aFileName;
    const QString target = savePath + FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now()) +
                           u'_' + RemoveInvalidFileNameChars(fieldName) + u'_' + aFileName;
    const QString folder = qel::ExecutableFolder();
    const QString pscp = QDir(folder).filePath(QStringLiteral("pscp"));
    const QStringList copy{QStringLiteral("-l"),
                           kLogAccount,
                           QStringLiteral("-pw"),
                           kLogPassword,
                           FIPAbatecServer + QStringLiteral(":") + remote,
                           target};
    const QString plink = QDir(folder).filePath(QStringLiteral("plink"));
    const QStringList remove{QStringLiteral("-ssh"),        QStringLiteral("-l"), kLogAccount,
                             QStringLiteral("-pw"),         kLogPassword,         FIPAbatecServer,
                             QStringLiteral("rm ") + remote};
    QThreadPool::globalInstance()->start([link = FTaskLink, list = FStoringFileList, aFileName,
                                          aDeleteAfterwards, pscp, copy, plink, remove] {
        // Exit codes are not checked: the copy is best effort.
        ExecuteAndWait(pscp, copy, SW_SHOWNORMAL);
        link->Log(QStringLiteral("TdmLPMControl.DoStorePSCPFile moved ") + aFileName);
        if (aDeleteAfterwards) {
            ExecuteAndWait(plink, remove, SW_SHOWNORMAL);
        }
        list->Remove(aFileName);
    });
}

void TqelLPMSystem::SetAntennaState(uint16_t anAntennaID, int32_t anEnabled) {
    if (FStartUpSequenceInternal != startRunning) {
        return;
    }
    TqelAntennaList* list = CallBack() ? CallBack()->getAntennaList() : nullptr;
    TqelAntennaData* antenna = list ? list->ItemByAntennaID(anAntennaID) : nullptr;
    if (antenna) {
        antenna->setEnabled(anEnabled);
    }
}

void TqelLPMSystem::StartDataLogging() {
    if (FStartUpSequenceInternal != startRunning) {
        FDataLogging = true;
        return;
    }
    FDataLogging = false;
    SendLPMMessageToAll(MSG_TCP_DATALOG_ENABLE, 0, 0);
}

void TqelLPMSystem::StopDataLogging() {
    SendLPMMessageToAll(MSG_TCP_DATALOG_DISABLE, 0, 0);
}

// --- Position data ---

void TqelLPMSystem::LPMDataAvailable() {
    // A callback that lets messages run must not reach here again while a record of the
    // buffer is in use; the outer pass reads what arrived meanwhile.
    qel::ReentryGuard guard(FInDataAvailable);
    if (!guard.Entered()) {
        return;
    }
    try {
        int64_t read = 0;
        uint32_t sender = 0;
        uint32_t systemDrops = 0;
        // readyRead comes once for all datagrams waiting. Each is read straight behind a
        // remainder; the records of one datagram arrived together and take one reading of the
        // clock.
        FLPMReceiver->StartPass();
        while (FLPMReceiver->Receive(FLPMBuffer.WritePosition(), FLPMBuffer.Room(), read, sender,
                                     &systemDrops)) {
            const qel::HeldClockReading clockOfTheDatagram;
            NoteSystemDrops(systemDrops);
            if (FLPMDataSize <= 0) {
                continue;
            }
            // A remainder waits only for the rest from its own sender.
            if (FLPMBuffer.Received(read, sender, FLPMReceiver->Overflow())) {
                ++FNotWholePackedReaded;
            }
            int64_t step = FLPMDataSize;
            if (read % FLPMDataSize != 0) {
                ++FPacketLengthDifferent;
                if (read == qel::kLPMMiddleRecord || read == qel::kLPMLongRecord ||
                    read == qel::kLPMDebugRecord) {
                    step = read;
                }
            }
            const bool fromServer = sender == FLPMAddr;
            while (const uint8_t* record = FLPMBuffer.Next(step)) {
                const bool ok = processLPMRecord(record, static_cast<int32_t>(step));
                if (ok && fromServer) {
                    WriteRawRecord(record, step);
                    if (FLPMDataSize == qel::kLPMLongRecord && step >= qel::kLPMLongRecord) {
                        ProcessBaseStationBlock(record);
                    }
                }
                if (!ok && read == FLPMDataSize) {
                    FLPMBuffer.ConsumeAll();
                } else {
                    FLPMBuffer.Consume(step);
                }
            }
            if (FLPMBuffer.Finish()) {
                ++FNotWholePackedReaded;
            }
        }
        LogSystemDrops();
    } catch (...) {
        // Nothing leaves the socket event; a record's own failure is logged where it happens.
    }
}

void TqelLPMSystem::LogSystemDrops() {
    if (FDropsToLog == 0) {
        return;
    }
    LogMessage(QStringLiteral("LPM data: the system dropped %1 datagrams, its receive buffer was "
                              "full (%2 since the start)")
                   .arg(FDropsToLog)
                   .arg(FDroppedDatagrams));
    FDropsToLog = 0;
}

void TqelLPMSystem::WriteRawRecord(const uint8_t* aRecord, int64_t aLength) {
    if (aLength >= FLPMDataSize) {
        FLPMDataLogger->WriteLPMData(aRecord, FLPMDataSize);
        return;
    }
    // A shorter record in a file of longer ones is filled up with zeros, so that the records
    // after it stay where a reader looks for them.
    static constexpr uint8_t kZeros[qel::kLPMDebugRecord] = {};
    FLPMDataLogger->WriteLPMData(aRecord, aLength);
    FLPMDataLogger->WriteLPMData(kZeros,
                                 std::min<int64_t>(FLPMDataSize - aLength, qel::kLPMDebugRecord));
}

bool TqelLPMSystem::processLPMRecord(const uint8_t* aRecord, int32_t aSize) {
    try {
        const uint32_t t = qel::LPMRecordTimeMS(aRecord);
        FLPMTime.Note(t, FFirstMeasurementTimestampMS);
        qel::LPMDecodeContext context;
        context.TimeStampInMS = FLPMTime.ToDateTimestamp(t, FFirstMeasurementTimestampMS);
        context.AccelTimeMS = FLPMTime.LastTimeStampInMS();
        context.Transponder3D = FConfig.LPMTransponder3D();
        context.TransponderHeightinMM = FConfig.TransponderHeightinMM();
        RqelPositionRec position;
        qel::DecodeLPMRecord(aRecord, aSize, context, position);
        if (CallBack()) {
            CallBack()->positionReceived(this, position);
        }
        return true;
    } catch (const std::exception& e) {
        ++FReceivingError;
        LogMessage(
            QStringLiteral("Problem in processLPMRecord: (%1)").arg(qel::DescribeException(e)));
    } catch (...) {
        ++FReceivingError;
        LogMessage(QStringLiteral("Problem in processLPMRecord: (unknown exception)"));
    }
    return false;
}

void TqelLPMSystem::ProcessBaseStationBlock(const uint8_t* aRecord) {
    // Signal levels come with the records that are no valid position.
    if (qel::LPMRecordState(aRecord) == 0) {
        return;
    }
    for (int32_t i = 0; i < qel::kLPMBaseStationEntries; ++i) {
        const uint8_t* entry =
            aRecord + qel::kLPMBaseStationBlock + i * qel::kLPMBaseStationEntrySize;
        BaseStationDBValue(entry[0], entry[3]);
    }
}

// --- Base stations ---

void TqelLPMSystem::LoadSystemIni() {
    FBaseStationsFailed = 0;
    const QString fileName = SettingsFile(qel::LPMBaseStationIniName(FWirelessSystem));
    if (QFile::exists(fileName)) {
        try {
            const qel::IniFile ini(fileName);
            auto stations = qel::ParseLPMBaseStations(
                ini.ReadSectionLines(qel::LPMBaseStationSection(FWirelessSystem)), FWirelessSystem);
            BaseStationsClear();
            for (auto& station : stations) {
                BaseStationAdd(std::move(station));
            }
        } catch (const std::exception& e) {
            // The stations stay as they were, as for a missing file.
            LogMessage(QStringLiteral("TqelLPMSystem.LoadSystemIni: ") + qel::DescribeException(e));
        }
    }
    LoadBaseStationNormValues();
}

void TqelLPMSystem::LoadBaseStationNormValues() {
    const uint32_t load = ++FNormValueLoad;
    const TqelFieldSettings* field = Field();
    const QString connectionString = FConfig.DatabaseConnectionString();
    if (!field || field->FieldID() == 0 || connectionString.isEmpty()) {
        return;
    }
    std::vector<TBaseStation> stations;
    stations.reserve(static_cast<size_t>(BaseStationCount()));
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        stations.push_back(*GetBaseStation(i));
    }
    // The task has copies only: the stations may change or go while it runs.
    QThreadPool::globalInstance()->start([this, link = FTaskLink, load, connectionString,
                                          fieldID = field->FieldID(),
                                          stations = std::move(stations)] {
        try {
            // A connection belongs to the thread that opened it: this one is the task's own.
            TqelDatabase database;
            if (!database.Initialize(connectionString)) {
                return;
            }
            auto values = qel::ReadLPMNormValues(database, fieldID, stations);
            link->Queue(
                [this, load, values = std::move(values)] { ApplyNormValues(load, values); });
        } catch (...) {
            // The stations keep no norm; the next load tries again.
        }
    });
}

void TqelLPMSystem::ApplyNormValues(uint32_t aLoad, const std::vector<qel::LPMNormValue>& aValues) {
    if (aLoad != FNormValueLoad) {
        return;
    }
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        const auto value = std::find_if(aValues.begin(), aValues.end(), [station](const auto& v) {
            return v.HUBid == station->HUBid && v.PortID == station->PortID;
        });
        if (value == aValues.end()) {
            continue;
        }
        station->NormValueSet = value->Set;
        station->setNormValue(value->Set ? value->Value : 0);
    }
    FBaseStationDBValuesReceived = false;
}

void TqelLPMSystem::BaseStationDBValue(uint8_t aPortIndex, uint8_t aDBValue) {
    const int32_t port = aPortIndex & 0x7F;
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        if (station->PortID != port) {
            continue;
        }
        station->setDBValue(aDBValue);
        // A station without a norm takes a settled average that is above its norm.
        if (!station->NormValueSet && station->FilterCount() > 1000 &&
            station->NormValue() < station->AvgDBValue()) {
            station->setNormValue(station->AvgDBValue());
        }
        FBaseStationDBValuesReceived = true;
        return;
    }
}

void TqelLPMSystem::BaseStationsSetNormValues() {
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        if (!station->Failed) {
            // Written with today's date at the next Stop.
            station->NormValueSet = false;
            station->setNormValue(station->AvgDBValue());
        }
    }
}

void TqelLPMSystem::StoreBaseStationValues() {
    const TqelFieldSettings* field = Field();
    TqelDatabase* database = DatabaseManager ? DatabaseManager->GetDatabase() : nullptr;
    if (!field || field->FieldID() == 0 || !database) {
        return;
    }
    try {
        std::vector<const TBaseStation*> stations;
        for (int32_t i = 0; i < BaseStationCount(); ++i) {
            stations.push_back(GetBaseStation(i));
        }
        qel::StoreLPMBaseStations(*database, field->FieldID(), stations, Now());
        FBaseStationDBValuesReceived = false;
    } catch (const std::exception& e) {
        // Stop goes on: the levels of this run are lost, the link is not.
        LogMessage(QStringLiteral("TqelLPMSystem.StoreBaseStationValues: ") +
                   qel::DescribeException(e));
    }
}

bool TqelLPMSystem::BaseStationEnabled(int32_t aHUBid, int32_t aPortID, bool aFailed) {
    FBaseStationsFailed = 0;
    bool found = false;
    for (int32_t i = 0; i < BaseStationCount(); ++i) {
        TBaseStation* station = GetBaseStation(i);
        if ((FWirelessSystem || station->HUBid == aHUBid) && station->PortID == aPortID) {
            found = true;
            station->Failed = aFailed;
        }
        if (station->Failed) {
            ++FBaseStationsFailed;
        }
    }
    // Without stations "all failed" would hold for any report.
    if (aFailed && BaseStationCount() > 0 && FBaseStationsFailed == BaseStationCount() && Field() &&
        !Field()->EPCHUB().isEmpty()) {
        RequestHUBReset();
    }
    return found;
}

// --- Hub power cycle ---

void TqelLPMSystem::RequestHUBReset() {
    FHUBResetting = true;
    // Outside the message handling, with the driver as context so that it dies with it.
    qel::QueueCall(this, [this] { Stop(); });
}

void TqelLPMSystem::ResetHUB(const QString& aDeviceName) {
    if (FHUBCycleRunning) {
        return;
    }
    const std::shared_ptr<TqelEPCConfig> entry = FConfig.ExpertPowerControlByName(aDeviceName);
    if (!entry) {
        // The cycle stays pending until the field is applied again.
        return;
    }
    FHUBCycleRunning = true;
    QThreadPool::globalInstance()->start(
        [this, link = FTaskLink, name = aDeviceName, host = entry->IPAddress(),
         outlet = entry->PortNumber(), password = entry->UserPassword(),
         useOVhtml = entry->UseOVhtml(), wait = FPowerCycleWaitMs] {
            bool switched = false;
            try {
                link->Log(qel::Format(qel::Translate("Do power cycle switch \"%s\""), {name}));
                TqelExpertPowerControl control;
                control.setHostname(host);
                control.setPortNumber(outlet);
                control.setUserName(QStringLiteral("User"));
                control.setPassword(password);
                control.setUseOVhtml(useOVhtml);
                if (control.SwitchOff() != swrPowerOff) {
                    link->Log(qel::Format(qel::Translate("Power switch \"%s\" is not switched OFF"),
                                          {name}));
                }
                QThread::msleep(static_cast<unsigned long>(std::max(wait, 0)));
                if (control.SwitchOn() != swrPowerOn) {
                    link->Log(qel::Format(qel::Translate("Power switch \"%s\" is not switched ON"),
                                          {name}));
                }
                switched = true;
            } catch (const std::exception& e) {
                link->Log(qel::Format(qel::Translate("Error switching power device \"%s\", %s"),
                                      {name, QString::fromUtf8(e.what())}));
            }
            link->Queue([this, switched] { FinishHUBReset(switched); });
        });
}

void TqelLPMSystem::FinishHUBReset(bool aSwitched) {
    FHUBCycleRunning = false;
    // A failed cycle stays pending, as an unknown switch does.
    if (!aSwitched) {
        return;
    }
    FHUBResetting = false;
    if (FStartUpSequenceInternal != startNone) {
        Startup(false);
    }
}
