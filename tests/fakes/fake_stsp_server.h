#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// A SwissTiming tracking system's data port on 127.0.0.1: a FakeTcpPeer that takes the driver's
// connection and sends the messages a test scripts, each ended by ETX. Faults on request:
// messages split at any byte (pieces), several joined in one write, bytes without ETX,
// malformed fields or dates (any text), a dropped connection and refused connections.
//
// Main thread only, like the driver under test.
class FakeStspServer {
public:
    static constexpr char kETX = '\x03';

    // Listens at once.
    FakeStspServer();

    quint16 port() const { return peer_.port(); }
    FakeTcpPeer& peer() { return peer_; }

    // A position message: "STK|P|L|" + time + "|" + the remaining fields, as given.
    static QByteArray Position(const QByteArray& aTime, const QByteArray& aRest);
    // A message as it goes on the wire: the text and ETX.
    static QByteArray Framed(const QByteArray& aText) { return aText + kETX; }

    // Waits for the driver's connection (the first, or a new one after a drop).
    bool waitForConnection(int aCount = 1, int aTimeoutMs = 10000);
    // The messages, each ended by ETX, in one write or in pieces of the given sizes.
    void sendMessages(const QList<QByteArray>& aTexts, const std::vector<int>& aPieces = {});
    // Bytes as they stand (no ETX added).
    void sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces = {});
    // Resets the connection; the port keeps listening.
    void drop() { peer_.abort(); }
    // Refuses connections from now on.
    void refuse() { peer_.stopListening(); }

private:
    FakeTcpPeer peer_;
};

}  // namespace qel::test
