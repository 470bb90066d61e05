#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// A ball-tracking server on 127.0.0.1: a FakeTcpPeer that takes the client's connection, decodes
// its requests (uint32 Type, uint32 Length of the whole message, payload) and answers from a
// script: status (5) to 4, preset selected (11) to 10, preset list (13) to 12, recording replies
// (19, 25) to 18 and 24; start and stop get no answer. Faults on request: silent (no answers),
// late (answers held until released, then glued into one write), answers written in pieces,
// wrong bytes sent as they stand, and a dropped connection.
//
// Main thread only, like the client under test.
class FakeBallTrackingServer {
public:
    struct Request {
        uint32_t Type = 0;
        uint32_t Length = 0;
        QByteArray Payload;
    };

    // Listens at once.
    FakeBallTrackingServer();

    quint16 port() const { return peer_.port(); }
    FakeTcpPeer& peer() { return peer_; }

    // Wire pieces: a message of the type with the payload, its header written in front.
    static QByteArray Message(uint32_t aType, const QByteArray& aPayload = {});
    // A message whose header says aLength, whatever the payload's size.
    static QByteArray MessageWithLength(uint32_t aType, uint32_t aLength,
                                        const QByteArray& aPayload = {});
    static QByteArray U32(uint32_t aValue);
    // A uint32 byte count and the text's Windows-1252 bytes.
    static QByteArray String(const QString& aText);
    static QByteArray StatusReply(uint32_t aStatus, uint32_t aNumberCam, uint32_t anActiveCam,
                                  const QString& aPreset = {});

    // The script.
    uint32_t Status = 0;
    uint32_t NumberCam = 0;
    uint32_t ActiveCam = 0;
    QString Preset;
    QStringList Presets;
    uint32_t PresetSelectResult = 0;
    uint32_t RecordingStatus = 0;
    // The faults.
    bool Silent = false;
    bool Late = false;
    std::vector<int> Pieces;

    // Waits for the client's connection (the first, or a new one after a drop).
    bool waitForConnection(int aCount = 1, int aTimeoutMs = 10000);
    // Requests decoded so far, over all connections.
    const std::vector<Request>& requests() const { return requests_; }
    int requestCount(uint32_t aType) const;
    bool waitForRequests(uint32_t aType, int aCount, int aTimeoutMs = 10000);
    // Sends the answers held while Late, in one write (or the pieces).
    void releaseLate();
    void sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces = {});
    // Resets the connection; the port keeps listening.
    void drop() { peer_.abort(); }

private:
    void decode();
    void answer(const Request& aRequest);

    FakeTcpPeer peer_;
    std::vector<Request> requests_;
    qsizetype decoded_ = 0;
    QByteArray held_;
};

}  // namespace qel::test
