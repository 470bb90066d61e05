/*
 * Sends scripted tracking messages through the TCP peer, which starts listening as soon as the
 * server is constructed. Framed adds ETX to each message, Position builds only the text, and
 * sendRaw passes bytes on unchanged.
 */
#include "fakes/fake_stsp_server.h"

#include "platform/queued_call.h"

namespace qel::test {

FakeStspServer::FakeStspServer() {
    peer_.listen();
}

QByteArray FakeStspServer::Position(const QByteArray& aTime, const QByteArray& aRest) {
    return "STK|P|L|" + aTime + '|' + aRest;
}

bool FakeStspServer::waitForConnection(int aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(
        aTimeoutMs, [&] { return peer_.acceptedCount() >= aCount && peer_.isConnected(); });
}

// All messages are joined before sending, so the piece sizes cut across message boundaries rather
// than applying to each message.
void FakeStspServer::sendMessages(const QList<QByteArray>& aTexts,
                                  const std::vector<int>& aPieces) {
    QByteArray bytes;
    for (const QByteArray& text : aTexts) {
        bytes += Framed(text);
    }
    peer_.send(bytes, aPieces);
}

void FakeStspServer::sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces) {
    peer_.send(aBytes, aPieces);
}

}  // namespace qel::test
