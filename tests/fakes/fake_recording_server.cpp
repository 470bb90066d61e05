/*
 * Plays the recording server. Each time bytes arrive, takeCommands cuts length-prefixed XML
 * commands from what the peer has received and records each one with the Type of its first
 * element. It then sends the scripted answer for that type, either at once or after its delay.
 * readBytes_ is the only parsing state: it marks where the unread bytes of the current connection
 * begin, and each accept resets it. Replies sit in a map keyed by type, seeded with GetVersion.
 */
#include "fakes/fake_recording_server.h"

#include <QTimer>
#include <QXmlStreamReader>

#include "platform/queued_call.h"

namespace qel::test {

FakeRecordingServer::FakeRecordingServer() {
    peer_.listen();
    peer_.onReceived = [this] { takeCommands(); };
    // A new connection starts a new stream; a command cut off by a drop is forgotten.
    peer_.onAccepted = [this] { readBytes_ = peer_.received().size(); };
    setReply(QStringLiteral("GetVersion"),
             "<Command Type=\"GetVersion\" Succeeded=\"true\"><Version>1.0.0</Version></Command>");
}

// The length counts its own 4 bytes, so a 10-byte document gets Length 14.
QByteArray FakeRecordingServer::Frame(const QByteArray& aXml) {
    return FrameWithLength(static_cast<uint32_t>(aXml.size() + 4), aXml);
}

// Little-endian, low byte first: a length of 14 is written as 0E 00 00 00.
QByteArray FakeRecordingServer::FrameWithLength(uint32_t aLength, const QByteArray& aXml) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((aLength >> (8 * i)) & 0xFF);
    }
    return bytes + aXml;
}

// A later call for the same type replaces the earlier answer.
void FakeRecordingServer::setReply(const QString& aType, const QByteArray& aXml, int aDelayMs) {
    replies_[aType] = Reply{aXml, aDelayMs};
}

bool FakeRecordingServer::waitForConnection(int aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(
        aTimeoutMs, [&] { return peer_.acceptedCount() >= aCount && peer_.isConnected(); });
}

void FakeRecordingServer::sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces) {
    peer_.send(aBytes, aPieces);
}

bool FakeRecordingServer::waitForCommands(size_t aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(aTimeoutMs, [&] { return commands_.size() >= aCount; });
}

std::vector<FakeRecordingServer::Command> FakeRecordingServer::commandsOfType(
    const QString& aType) const {
    std::vector<Command> found;
    for (const Command& command : commands_) {
        if (command.Type == aType) {
            found.push_back(command);
        }
    }
    return found;
}

// Rescans peer_.received() from readBytes_, so each call resumes where the last whole command
// ended, and several glued commands are all taken in one call.
void FakeRecordingServer::takeCommands() {
    const QByteArray bytes = peer_.received();
    while (bytes.size() - readBytes_ >= 4) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[readBytes_ + i])) << (8 * i);
        }
        // A Length below 4 stops the loop without advancing, so nothing more is read on this
        // connection until the next accept moves readBytes_. A Length longer than what has arrived
        // waits for more bytes.
        if (length < 4 || bytes.size() - readBytes_ < static_cast<qsizetype>(length)) {
            return;
        }
        Command command;
        command.Xml = bytes.mid(readBytes_ + 4, length - 4);
        readBytes_ += length;
        QXmlStreamReader reader(command.Xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                // Broken XML, or a first element without Type, leaves Type empty.
                command.Type = reader.attributes().value(QStringLiteral("Type")).toString();
                break;
            }
        }
        // The command is recorded before the reply lookup, so unanswered and unknown commands
        // still appear in commands().
        commands_.push_back(command);
        const auto reply = replies_.constFind(command.Type);
        if (reply == replies_.constEnd() || reply->Xml.isEmpty()) {
            continue;
        }
        const QByteArray frame = Frame(reply->Xml);
        if (reply->DelayMs <= 0) {
            peer_.send(frame);
        } else {
            // The frame is captured by value, so a later setReply does not change an answer that
            // is already waiting.
            QTimer::singleShot(reply->DelayMs, &peer_, [this, frame] { peer_.send(frame); });
        }
    }
}

}  // namespace qel::test
