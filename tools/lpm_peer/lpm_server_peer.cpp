/*
 * Plays the LPM server for tests on loopback, driven entirely by the Qt event loop. A hand-shake
 * listener records each connection's bytes when it closes, and a 5-byte hand-shake whose last byte
 * is 1 makes the peer open its control connection. Bytes on that connection go through
 * onControlData, which cuts them into 12-byte requests, or routes them into the running upload,
 * and hands each to handleRequest. That records the request and reaches answer, which picks a
 * one-shot script, then a permanent one, then the real server's default reply, and writes it with
 * send.
 */
#include "lpm_peer/lpm_server_peer.h"

#include <QTcpServer>
#include <QUdpSocket>
#include <QtEndian>
#include <memory>

#include "platform/queued_call.h"

namespace qel {
namespace {

constexpr int kMessageSize = 12;

using namespace lpm_peer;

}  // namespace

LpmServerPeer::LpmServerPeer() = default;

// Handlers are disconnected before the abort so that signals the abort raises reach no lambda
// capturing a peer that is being destroyed.
LpmServerPeer::~LpmServerPeer() {
    if (control_) {
        control_->disconnect(this);
        control_->abort();
        delete control_.data();
    }
}

quint16 LpmServerPeer::listenHandshakes(const QHostAddress& anAddress, quint16 aPort) {
    // The server and its handler are made once; a later call while listening returns the existing
    // port whatever address and port it is given.
    if (!handshakeServer_) {
        handshakeServer_ = new QTcpServer(this);
        connect(handshakeServer_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = handshakeServer_->nextPendingConnection()) {
                socket->setParent(this);
                // Shared by both handlers because a hand-shake may arrive over several readyRead
                // signals and is only complete at disconnect.
                auto bytes = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [socket, bytes] { bytes->append(socket->readAll()); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket, bytes] {
                    bytes->append(socket->readAll());
                    handshakes_ << *bytes;
                    socket->deleteLater();
                    // Queued rather than called here, so the connect runs outside this socket's
                    // signal; the port is read now, so a later setControlPort does not affect it.
                    if (bytes->size() == 5 && bytes->at(4) == 1 && controlPort_ != 0) {
                        const quint16 port = controlPort_;
                        QueueCall(this, [this, port] { connectControl(port, 0); });
                    }
                });
            }
        });
    }
    if (!handshakeServer_->isListening()) {
        if (!handshakeServer_->listen(anAddress, aPort)) {
            return 0;
        }
    }
    return handshakeServer_->serverPort();
}

void LpmServerPeer::stopHandshakes() {
    if (handshakeServer_) {
        handshakeServer_->close();
    }
}

bool LpmServerPeer::connectControl(quint16 aPort, int aTimeoutMs) {
    if (control_) {
        control_->disconnect(this);
        control_->abort();
        control_->deleteLater();
    }
    // Leftover bytes or an unfinished upload of the old connection must not be parsed as the start
    // of the new one's stream.
    buffer_.clear();
    uploadRemaining_ = -1;
    auto* socket = new QTcpSocket(this);
    control_ = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this] { onControlData(); });
    connect(socket, &QTcpSocket::connected, this, [this] { ++controlConnects_; });
    socket->connectToHost(QHostAddress::LocalHost, aPort);
    // A timeout of 0 or less only starts the connect; the caller learns nothing of its outcome.
    if (aTimeoutMs <= 0) {
        return true;
    }
    return ProcessMessagesFor(aTimeoutMs, [this] { return isControlConnected(); });
}

bool LpmServerPeer::isControlConnected() const {
    return control_ && control_->state() == QAbstractSocket::ConnectedState;
}

void LpmServerPeer::dropControl() {
    if (control_) {
        control_->abort();
    }
}

void LpmServerPeer::script(int32_t aRequestCode, std::vector<Message> anAnswers) {
    scripted_[aRequestCode].push_back(std::move(anAnswers));
}

void LpmServerPeer::scriptAlways(int32_t aRequestCode, std::vector<Message> anAnswers) {
    scriptedAlways_[aRequestCode] = std::move(anAnswers);
}

// Code, Param0 and Param1 as little-endian 32-bit values at offsets 0, 4 and 8.
QByteArray LpmServerPeer::Encode(const Message& aMessage) {
    QByteArray bytes(kMessageSize, '\0');
    qToLittleEndian<int32_t>(aMessage.Code, bytes.data());
    qToLittleEndian<int32_t>(aMessage.Param0, bytes.data() + 4);
    qToLittleEndian<int32_t>(aMessage.Param1, bytes.data() + 8);
    return bytes;
}

void LpmServerPeer::send(const std::vector<Message>& aMessages, const std::vector<int>& aPieces) {
    if (!isControlConnected()) {
        return;
    }
    QByteArray bytes;
    for (const Message& message : aMessages) {
        bytes += Encode(message);
    }
    // Example: two messages are 24 bytes; pieces {5, 10} write 5, then 10, then the remaining 9 in
    // one write. Pieces adding up to more than the bytes stop once all are written.
    qsizetype offset = 0;
    for (int piece : aPieces) {
        if (offset >= bytes.size()) {
            break;
        }
        control_->write(bytes.mid(offset, piece));
        control_->flush();
        offset += piece;
        // Lets the other side read each piece separately; the answer it triggers may close the
        // connection, which ends the sending.
        ProcessMessagesFor(20);
        if (!isControlConnected()) {
            return;
        }
    }
    if (offset < bytes.size()) {
        control_->write(bytes.mid(offset));
        control_->flush();
    }
}

std::vector<int32_t> LpmServerPeer::receivedCodes() const {
    std::vector<int32_t> codes;
    for (const Message& message : received_) {
        codes.push_back(message.Code);
    }
    return codes;
}

bool LpmServerPeer::sendUdp(const QByteArray& aDatagram, quint16 aPort, const QHostAddress& aFrom) {
    // One socket per source IPv4 address, bound to a free port, so the receiver sees datagrams
    // come from aFrom. A failed bind keeps no socket, so the next call tries again.
    std::unique_ptr<QUdpSocket>& socket = udpSenders_[aFrom.toIPv4Address()];
    if (!socket) {
        socket = std::make_unique<QUdpSocket>();
        if (!socket->bind(aFrom, 0)) {
            socket.reset();
            return false;
        }
    }
    return socket->writeDatagram(aDatagram, QHostAddress::LocalHost, aPort) == aDatagram.size();
}

void LpmServerPeer::onControlData() {
    // Handling a request can replace or delete control_ (a script or onRequest_ may reconnect), so
    // the loop stops as soon as this socket is no longer current.
    QPointer<QTcpSocket> socket = control_;
    const QByteArray bytes = socket->readAll();
    raw_ += bytes;
    buffer_ += bytes;
    while (socket && socket == control_) {
        if (uploadRemaining_ >= 0) {
            // Example: with 300 upload bytes and a drop at 100, chunks of 60 and 60 cross the mark
            // on the second (before 60, after 120), so the connection is aborted once and the drop
            // is disarmed.
            const qsizetype take = std::min<qsizetype>(buffer_.size(), uploadRemaining_);
            Upload& upload = uploads_.back();
            const qsizetype before = upload.Bytes.size();
            upload.Bytes += buffer_.left(take);
            buffer_.remove(0, take);
            uploadRemaining_ -= take;
            if (dropAfterUploadBytes_ >= 0 && before < dropAfterUploadBytes_ &&
                upload.Bytes.size() >= dropAfterUploadBytes_) {
                dropAfterUploadBytes_ = -1;
                control_->abort();
                return;
            }
            if (uploadRemaining_ > 0) {
                return;
            }
            // The upload is complete; its answer is sent and any following requests already in the
            // buffer are parsed.
            finishUpload();
            continue;
        }
        if (buffer_.size() < kMessageSize) {
            return;
        }
        Message request;
        request.Code = qFromLittleEndian<int32_t>(buffer_.constData());
        request.Param0 = qFromLittleEndian<int32_t>(buffer_.constData() + 4);
        request.Param1 = qFromLittleEndian<int32_t>(buffer_.constData() + 8);
        buffer_.remove(0, kMessageSize);
        handleRequest(request);
    }
}

void LpmServerPeer::handleRequest(const Message& aRequest) {
    received_.push_back(aRequest);
    if (onRequest_) {
        onRequest_(aRequest);
    }
    if (aRequest.Code == kSendFile) {
        // Param0 is the file ID and Param1 the byte count that follows; a negative count is
        // treated as 0, so the answer is sent at once.
        uploads_.push_back(Upload{aRequest.Param0, aRequest.Param1, {}});
        uploadRequest_ = aRequest;
        uploadRemaining_ = std::max(0, aRequest.Param1);
        if (uploadRemaining_ == 0) {
            finishUpload();
        }
        return;
    }
    answer(aRequest);
}

void LpmServerPeer::finishUpload() {
    uploadRemaining_ = -1;
    answer(uploadRequest_);
}

void LpmServerPeer::answer(const Message& aRequest) {
    std::vector<Message> answers;
    auto once = scripted_.find(aRequest.Code);
    auto always = scriptedAlways_.find(aRequest.Code);
    // A one-shot script is used before a permanent one, in the order given; an empty one is still
    // used up and sends nothing.
    if (once != scripted_.end() && !once->second.empty()) {
        answers = once->second.front();
        once->second.pop_front();
    } else if (always != scriptedAlways_.end()) {
        answers = always->second;
    } else {
        switch (aRequest.Code) {
            case kConnect:
            case kInitialize:
            case kStop:
            case kStart:
            case kDatalogEnable:
            case kDatalogDisable:
                // The answer code is the request code plus 100000, e.g. kStart 100006 answers
                // 200006. Codes not listed get no answer.
                answers.push_back({aRequest.Code + 100000, 0, 0});
                break;
            case kTpActivate:
            case kTpDeactivate:
            case kTpPause:
            case kSendFile:
                answers.push_back({aRequest.Code + 100000, aRequest.Param0, 0});
                break;
            default:
                break;
        }
    }
    if (!answers.empty()) {
        send(answers);
    }
}

}  // namespace qel
