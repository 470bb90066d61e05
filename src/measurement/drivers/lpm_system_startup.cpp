/*
 * Runs the start-up hand-shake with the LPM server and uploads its settings files. The timer
 * starts the control server and connects to the server's start-up TCP port. On connection the
 * driver sends a dotted address plus a role byte, then disconnects at once. The close after a sent
 * hand-shake moves the sequence from the control PC's address (role 0) to the data receiver's
 * (role 1) with a fresh connect. Each upload state sends a file header followed by the file's
 * bytes, and retries are capped by FFileRetryCount. Setting the sequence state also starts or
 * stops the raw data logger.
 */
#include "measurement/drivers/lpm_system.h"

#include <QFile>
#include <QTimer>

#include "foundation/settings/field_settings.h"
#include "foundation/system/relative_paths.h"
#include "measurement/drivers/lpm_file_logger.h"
#include "measurement/drivers/lpm_message_codes.h"
#include "measurement/drivers/lpm_system_internal.h"
#include "measurement/drivers/prepared_transponder_ini.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_client_socket.h"

using namespace qel::lpm;

namespace {

// The four octets of a dotted IPv4 address as the hand-shake carries them. The last octet
// counts with at most three characters; an octet that is not a number is 0. False with aWhy
// set when the text is no dotted quad or an octet does not fit in a byte.
bool HandshakeAddress(const QString& anAddress, QByteArray& anOctets, QString& aWhy) {
    // The address is split on dots, with no trimming.
    const QStringList parts = anAddress.split(u'.');
    if (parts.size() != 4) {
        aWhy = QStringLiteral("\"%1\" is no IPv4 address of four numbers").arg(anAddress);
        return false;
    }
    anOctets.clear();
    for (int i = 0; i < 4; ++i) {
        // Only the first three characters of the last part count, so "10.0.0.1234" yields 10, 0,
        // 0, 123.
        const QString part = i == 3 ? parts[i].left(3) : parts[i];
        bool ok = false;
        const int value = part.toInt(&ok);
        // Only a value that parsed is range-checked; text that does not parse becomes 0 instead of
        // an error.
        if (ok && (value < 0 || value > 255)) {
            aWhy = QStringLiteral("\"%1\" has an octet outside 0..255").arg(anAddress);
            return false;
        }
        anOctets.append(static_cast<char>(ok ? value : 0));
    }
    return true;
}

}  // namespace

// --- Hand-shake ---

void TqelLPMSystem::Timer1Timer() {
    // The timer fires once per start.
    FTimer1->stop();
    StartControlServer();
    SetStartUpSequenceInternal(startSendControlPCIP);
    StartHandshakeConnect();
}

void TqelLPMSystem::StartHandshakeConnect() {
    // Cleared first, so a close without a sent hand-shake does not advance the sequence.
    FHandshakeSent = false;
    FcliSocket->setConnectTimeout(1000);
    FcliSocket->connect(FIPAbatecServer, FStartupTCPPort, 0);
}

void TqelLPMSystem::cliSocketSessionConnected() {
    if (SendHandshake(FStartUpSequenceInternal)) {
        FHandshakeSent = true;
    }
    // The hand-shake is a single write followed by a disconnect, and the resulting close drives
    // cliSocketChangeState.
    FcliSocket->disconnect();
}

void TqelLPMSystem::cliSocketConnectError(const QString& aText) {
    // In the enum's order, only states up to startSendUPDReceiverIP are reset by a connect error;
    // later states keep their value.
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
            // Checked again, as the state may have changed before the queued call runs.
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
    // The message is five bytes: four octets, then the role.
    message.append(static_cast<char>(role));
    LogMessage(address + QStringLiteral(":") + QString::number(role) + QStringLiteral(" | ") +
               label);
    // Only the second step arms the watchdog, with the hand-shake interval, and it starts only
    // when FWatchDogTag is not -1.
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

// --- Start-up sequence and uploads ---

void TqelLPMSystem::RetryUpload(TlpmClientConnection* aClient, TqelStartupSequence aState) {
    if (aState != startSendParameterIni && aState != startSendSystemINI &&
        aState != startSendTransponderIni) {
        return;
    }
    // A server that keeps failing must not keep the main thread uploading.
    if (FFileRetryCount >= kMaxFileRetries) {
        // Once the cap is reached, further failures are ignored for the rest of the sequence.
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
            // Prepared transponder lines take precedence over the transponder.ini file.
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
    // A missing or unreadable file is announced with size 0 and sends no bytes.
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    SendFileBytes(aClient, aFileID, bytes, aPauseFirst);
}

void TqelLPMSystem::SendTransponderIniFile(TlpmClientConnection* aClient, int32_t aFileID,
                                           const QStringList& aLines, bool aPauseFirst) {
    // When roaming, the prepared file is not saved locally, but its bytes are still sent.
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
    // The header always goes out; the body is written only when it has bytes and the client is
    // connected.
    if (!aBytes.isEmpty() && IsConnected(aClient)) {
        Write(aClient, aBytes, true);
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
    // Listeners are notified for every state, including ones that change nothing in the logger.
    StateChanged(aState);
}
