#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// The outside recording server on 127.0.0.1: a FakeTcpPeer that takes the client's connection,
// cuts what the client sends into framed XML commands, records them and answers each type from a
// script (GetVersion answers "1.0.0" until told otherwise). Faults on request: no answer to a type
// (silence), answers after a delay, and anything a test writes itself: broken XML, documents
// without Type or with an unknown one, any Length, frames split at any byte or glued, and a
// dropped or refused connection.
//
// Main thread only, like the client under test.
class FakeRecordingServer {
public:
    struct Command {
        QString Type;
        QByteArray Xml;
    };

    // Listens at once.
    FakeRecordingServer();

    quint16 port() const { return peer_.port(); }
    FakeTcpPeer& peer() { return peer_; }

    // A document with its Length in front (Length = size + 4 unless given).
    static QByteArray Frame(const QByteArray& aXml);
    static QByteArray FrameWithLength(uint32_t aLength, const QByteArray& aXml);

    // The answer to a command type, sent after aDelayMs; an empty answer means silence.
    void setReply(const QString& aType, const QByteArray& aXml, int aDelayMs = 0);

    bool waitForConnection(int aCount = 1, int aTimeoutMs = 10000);
    void sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces = {});
    // Resets the connection; the port keeps listening.
    void drop() { peer_.abort(); }
    void refuse() { peer_.stopListening(); }

    // Every whole command received so far, over all connections.
    const std::vector<Command>& commands() const { return commands_; }
    bool waitForCommands(size_t aCount, int aTimeoutMs = 10000);
    // The commands of one type.
    std::vector<Command> commandsOfType(const QString& aType) const;

private:
    struct Reply {
        QByteArray Xml;
        int DelayMs = 0;
    };
    void takeCommands();

    FakeTcpPeer peer_;
    qsizetype readBytes_ = 0;
    std::vector<Command> commands_;
    QMap<QString, Reply> replies_;
};

}  // namespace qel::test
