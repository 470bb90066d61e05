/*
 * Answers each SNTP request that reaches a local UDP socket, from the readyRead handler. Every
 * request is recorded first, then the reply the current Answer setting asks for goes to its
 * sender. packet builds the 48-byte reply: version 4 and the mode in the first byte, stratum 1 in
 * the second, and, when asked for, the transmit time in the last 8 bytes as seconds since 1900 and
 * a 32-bit fraction.
 */
#include "fakes/fake_sntp_server.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace qel::test {

namespace {

// 1900-01-01 to 1970-01-01 in seconds.
constexpr quint64 kFakeSntpEpochShift = 2208988800ULL;

}  // namespace

FakeSntpServer::FakeSntpServer() {
    socket_.bind(QHostAddress::LocalHost, 0);
    connect(&socket_, &QUdpSocket::readyRead, this, [this] { readPending(); });
}

QByteArray FakeSntpServer::packet(uint8_t aMode, bool aWithTime) const {
    QByteArray bytes(48, '\0');
    bytes[0] = static_cast<char>((4 << 3) | aMode);  // no leap warning, version 4
    bytes[1] = 1;                                    // stratum: a primary server
    if (aWithTime) {
        const qint64 ms = time_.toMSecsSinceEpoch();
        // Seconds since 1970 plus the epoch shift give seconds since 1900, which the cast below
        // cuts to 32 bits.
        const quint64 seconds = static_cast<quint64>(ms / 1000) + kFakeSntpEpochShift;
        // The fraction that stands for whole milliseconds, rounded up so that it reads back
        // as the same millisecond.
        const quint64 fraction = ((static_cast<quint64>(ms % 1000) << 32) + 999) / 1000;
        // Example fractions: 500 ms gives ((500 << 32) + 999) / 1000 = 2147483648, half of 2^32. 1
        // ms gives 4294968, which reads back as 1.0000002 ms rather than just under 1.
        qToBigEndian<quint32>(static_cast<quint32>(seconds), bytes.data() + 40);
        qToBigEndian<quint32>(static_cast<quint32>(fraction), bytes.data() + 44);
    }
    return bytes;
}

void FakeSntpServer::readPending() {
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram request = socket_.receiveDatagram();
        requests_.push_back(request.data());
        QByteArray answer;
        switch (answer_) {
            case Answer::Time:
                answer = packet(4, true);
                break;
            case Answer::Silent:
                // Silent skips only the write, since the request has already been recorded.
                continue;
            case Answer::Short:
                // The first 20 bytes stop well before the transmit timestamp at offset 40.
                answer = packet(4, true).left(20);
                break;
            case Answer::ZeroTime:
                answer = packet(4, false);
                break;
            case Answer::ClientMode:
                answer = packet(3, true);
                break;
        }
        // The reply goes back to the request's own address and port, so any client port works.
        socket_.writeDatagram(answer, request.senderAddress(),
                              static_cast<quint16>(request.senderPort()));
    }
}

}  // namespace qel::test
