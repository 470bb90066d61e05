/*
 * Drives an LPM server over a hand-shake client link, a control server and a UDP data socket. A
 * start either waits on FTimer1 for the hand-shake or listens at once. Each 12-byte message a
 * control client sends is queued and handled on a posted event. The handling moves
 * FStartUpSequenceInternal from connect through the parameter, system and transponder ini uploads
 * to initialise, start and running. Replies go through FOutgoing strictly in order, held back
 * where a pause is asked for. The watchdog is quiet during each message pass, and the destructor
 * detaches the task link and flushes before the sockets go.
 */
#include "measurement/drivers/lpm_system.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QTimer>
#include <QtEndian>

#include "foundation/net/datagram_socket.h"
#include "foundation/net/udp_datagram.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "measurement/drivers/lpm_file_logger.h"
#include "measurement/drivers/lpm_message_codes.h"
#include "measurement/drivers/lpm_system_internal.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_client_socket.h"
#include "shared/lpm_server_socket.h"

using namespace qel::lpm;

namespace {

// Bounded flush of the last messages in the destructor, which must not run the event loop.
constexpr int kFinalFlushMs = 50;
// Stop gives the event loop this long after the stop message, after the disconnect message and
// after closing the clients.
constexpr int kStopWaitMs = 51;

// Code, Param0 and Param1 are written little-endian at offsets 0, 4 and 8 of a zero-filled message
// of kControlMessageSize bytes; ControlDataAvailable reads them back the same way.
QByteArray ControlMessage(int32_t aCode, int32_t aParam0, int32_t aParam1) {
    QByteArray bytes(TqelLPMSystem::kControlMessageSize, '\0');
    qToLittleEndian<int32_t>(aCode, bytes.data());
    qToLittleEndian<int32_t>(aParam0, bytes.data() + 4);
    qToLittleEndian<int32_t>(aParam1, bytes.data() + 8);
    return bytes;
}

}  // namespace

// The timers are children of the driver and are freed with it. FTimer1 fires once, 1000 ms after a
// start unless setHandshakeDelay changes that, and FtmrOnPitch repeats every 200 ms. The pause
// timer fires once and lets PumpOutgoing send what waited for it.
TqelLPMSystem::TqelLPMSystem(const TqelServerConfig& aConfig, QObject* aParent)
    : TqelMeasurementSystem(aParent),
      FConfig(aConfig),
      FtmrWatchDog(new QTimer(this)),
      FTimer1(new QTimer(this)),
      FtmrOnPitch(new QTimer(this)),
      FPauseTimer(new QTimer(this)),
      FLPMDataSocket(std::make_unique<qel::DatagramSocket>()),
      FLPMReceiver(std::make_unique<qel::DatagramReceiver>(*FLPMDataSocket)),
      FLPMDataLogger(std::make_unique<TqelLPMFileLogger>(aConfig)),
      FTaskLink(std::make_shared<qel::DriverTaskLink>(this)) {
    // Readable datagrams on the data socket go to LPMDataAvailable.
    FLPMDataSocket->OnReadable = [this] { LPMDataAvailable(); };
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

// The order matters. The task link goes first, so pool tasks stop reaching the driver. Then the
// watchdog, hand-shake and pause timers stop, and the socket callbacks are cleared before the
// sockets are reset, so their teardown calls nothing in the driver.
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
        // Queued items are written straight to the socket here, whether they asked for a pause or
        // not, and only to connected clients.
        if (IsConnected(item.Client)) {
            item.Client->GetSocket()->write(item.Data);
        }
    }
    FOutgoing.clear();
    const QByteArray farewell =
        ControlMessage(MSG_TCP_STOP, 0, 0) + ControlMessage(MSG_TCP_DISCONNECT, 0, 0);
    // Each connected client gets the stop and disconnect messages in one write, flushed for at
    // most kFinalFlushMs, since the event loop cannot run here.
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
    // A null field reaches the base class only; nothing else changes.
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
    // Example: "D:\lpm" becomes "D:\lpm\"; an empty directory stays empty.
    if (!directory.isEmpty() && !directory.endsWith(u'\\')) {
        directory += u'\\';
    }
    // A new directory closes the control server and resets the sequence, so the next start runs
    // the whole hand-shake with the new files.
    if (directory != FLPMSettingsDirectory) {
        FLPMSettingsDirectory = directory;
        CloseControlServer();
        SetStartUpSequenceInternal(startNone);
    }
    LoadSystemIni();

    FIPAbatecServer = aField->IPAbatecServer();
    // A text that is no IPv4 address gives 0.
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
    // A changed LPM port restarts listening on that port at once.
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
    // The watchdog runs only with remote control on; a new control PC address then closes the
    // server and resets the sequence.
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
    // A HUB reset in progress is forgotten whenever the settings are applied.
    FHUBResetting = false;
}

void TqelLPMSystem::SetTransponderIni(const QString& aText) {
    QString text = aText;
    // Line ends become "\n" first, so "a\r\nb\r\n" splits into "a", "b" and a trailing empty item,
    // which is removed; an empty text gives no lines.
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
    // Empty unless the server is listening.
    return FsrvSocket->State() == qel::SocketState::Listening ? FsrvSocket->Port() : QString();
}

int32_t TqelLPMSystem::ControlConnectionCount() const {
    // Only connected clients are counted.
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
    // A socket is closed at once: no waiting for it.
    FLPMDataSocket->Close();
    FDataSocketError.clear();
    if (Field()) {
        // The record size is taken from the field at each initialisation. Startup(false) clears
        // the flag that sends transponder states after the initialise reply, unless a HUB reset is
        // running.
        FLPMDataSize = Field()->LPMDataSize();
    }
    Startup(false);
}

void TqelLPMSystem::Startup(bool aSendTransponderState) {
    TqelMeasurementSystem::Startup(aSendTransponderState);
    FtmrWatchDog->stop();
    OpenDataSocket();
    // During a HUB reset only the data socket is reopened; the counters and the hand-shake are
    // left alone.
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
    StatusMessage(0, qel::Translate("Initiating..."));
    FSendTransponderStateAfterStart = aSendTransponderState;
    FPacketLengthDifferent = 0;
    FReceivingError = 0;
    FDroppedDatagrams = 0;
    FLPMTime.Reset();
    FBaseStationDBValuesReceived = false;
    ArmWatchDog(FWatchDogIntervalMs);
    // A sequence past startSendUPDReceiverIP keeps the control link it has; only the counters
    // above are reset.
    if (FStartUpSequenceInternal > startSendUPDReceiverIP) {
        return;
    }
    SetStartUpSequenceInternal(startNone);
    CloseControlServer();
    FTimer1->stop();
    FHandshakeSent = false;
    FcliSocket->disconnect();
    // With a server address set, the hand-shake waits for FTimer1.
    if (!FIPAbatecServer.isEmpty() && FIPAbatecServer != QStringLiteral("0.0.0.0")) {
        FTimer1->start();
    } else {
        // No hand-shake: the LPM server may still connect by itself.
        StartControlServer();
    }
}

void TqelLPMSystem::StopMeasurement() {
    // Only a running sequence gets the stop message and moves to startStopping; the file logger
    // stops in every case.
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
    // Tag -1 keeps UMLPMMessageReceived from starting the watchdog again while stopping.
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
    // A pending HUB reset is carried out instead of storing the base-station values, which are
    // stored only when some were received since the start.
    if (FHUBResetting) {
        ResetHUB(Field() ? Field()->EPCHUB() : QString());
    } else if (FBaseStationDBValuesReceived) {
        StoreBaseStationValues();
    }
    FLPMDataSocket->Close();
    FLPMDataLogger->StopLogging();
}

void TqelLPMSystem::StartControlServer() {
    if (FsrvSocket->State() == qel::SocketState::Listening) {
        return;
    }
    // An empty address listens on all IPv4 interfaces; a failure to listen is logged and shown,
    // not thrown on.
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
    // Messages queued for the closed clients are dropped along with the pause state, so none go
    // out on a later connection.
    FOutgoing.clear();
    FPauseTimer->stop();
    FPauseElapsed = false;
}

void TqelLPMSystem::srvSocketError(const QString& aText) {
    LogMessage(aText);
    StatusMessage(0, qel::Translate("connecting to LPM server failed"));
}

// --- Control connection ---

void TqelLPMSystem::srvSocketClientConnect(TlpmClientConnection* aClient) {
    QPointer<TlpmClientConnection> client(aClient);
    // The connect message waits FMessagePauseMs; the QPointer skips a client that was freed in
    // that time.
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
    // A message of any other size is ignored. A valid one is queued and a post is made, so the
    // handling runs later from the event loop rather than inside the socket callback.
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

// Only the posted UMLPMMessage is handled here; every other event goes to the base class.
bool TqelLPMSystem::event(QEvent* anEvent) {
    const qel::PostMessageEvent* message = qel::PostMessageEvent::From(anEvent);
    if (message && message->Msg() == UMLPMMessage) {
        UMLPMMessageReceived();
        return true;
    }
    return TqelMeasurementSystem::event(anEvent);
}

void TqelLPMSystem::UMLPMMessageReceived() {
    // A nested call returns at once; the messages it was posted for stay queued, and the outer
    // loop's while handles them.
    qel::ReentryGuard guard(FHandlingMessages);
    if (!guard.Entered()) {
        return;
    }
    // A message reaches the owner (a transponder's state), which may let go of the driver: it is
    // freed after the pass, which then handles nothing more.
    const WaitScope pass(*this);
    // The watchdog is quiet during the pass and restarted after it, unless the driver was released
    // or Stop set the tag to -1.
    FtmrWatchDog->stop();
    FtmrWatchDog->setInterval(FWatchDogIntervalMs);
    // An exception ends the pass after it is logged; the messages still queued wait for the next
    // post.
    try {
        while (!Released() && !FQueueAbatecCP.empty()) {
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
    if (!Released() && FWatchDogTag != -1) {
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
            // File id 0 names the file of the current state: in startSendSystemINI it counts as
            // kSystemIni, so the transponder ini is uploaded next.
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
            // The on-pitch timer runs only when the field box has a non-zero edge.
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
            // Only a running sequence goes back to the parameter ini; one stopped by
            // StopMeasurement stays in startStopping.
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
            // The reply's Param1 is passed first and Param0 second.
            BaseStationEnabled(static_cast<int32_t>(aMessage.Param1),
                               static_cast<int32_t>(aMessage.Param0), true);
            break;
        default:
            break;
    }
}

// --- Sending ---

void TqelLPMSystem::SendLPMMessage(TlpmClientConnection* aClient, int32_t aCode, int32_t aParam0,
                                   int32_t aParam1, bool aAfterPause) {
    // Every message is logged, even one for a client that is no longer connected, which is then
    // not sent.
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
        // Example: with a queue of A (after a pause) and B, the first pump starts the pause timer
        // and returns. Its timeout sends A, clears the elapsed flag and sends B right behind it.
        // An elapsed pause is used up by the next item sent, whether that item asked for a pause
        // or not.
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
        // An item without a client is dropped.
        if (item.Client) {
            item.Client->sendToClient(item.Data);
        }
    }
}

void TqelLPMSystem::LogLPMMessage(int32_t aCode, int32_t aParam0, int32_t aParam1) {
    // Nothing is logged without a callback, for code 0, for RSP_TCP_BS_MASTER_SET, or for a code
    // the table lacks.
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
    // The log keeps the table's text; the window shows it in the operator's language.
    const QString shown = row->Description ? qel::Translate(row->Description) : description;
    // Codes 300000 to 399999 go to both the status and the errors; alarm, start and stop go to the
    // status only.
    if (aCode >= 300000 && aCode <= 399999) {
        StatusMessage(aCode, shown);
        ErrorMessage(aCode, shown);
    } else if (aCode == RSP_TCP_ALARM || aCode == RSP_TCP_STOP || aCode == RSP_TCP_START) {
        StatusMessage(aCode, shown);
    }
}

TlpmClientConnection* TqelLPMSystem::FirstControlConnection() const {
    // The first client, whether connected or not; null when there are none.
    return FsrvSocket->ClientCount() > 0 ? FsrvSocket->getClient(0) : nullptr;
}
