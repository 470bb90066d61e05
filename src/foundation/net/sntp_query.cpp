/*
 * Asks an SNTP server for the time with a single UDP request and turns the transmit time stamp of
 * its answer into a date-time. QuerySntpTime resolves the server and sends a zeroed client packet.
 * It then reads datagrams until the deadline and accepts only one from the server's address.
 * SntpTransmitTime checks that answer and NtpTimestampToDateTime converts its stamp. Any failure
 * gives 0.
 */
#include "foundation/net/sntp_query.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

// Seconds from 1900-01-01 to 1970-01-01.
constexpr int64_t kSntpUnixEpochOffset = 2208988800LL;
constexpr int64_t kSntpEraSeconds = 1LL << 32;
constexpr uint8_t kSntpModeClient = 3;
constexpr uint8_t kSntpModeServer = 4;
constexpr uint8_t kSntpVersion = 4;
constexpr int kSntpTransmitOffset = 40;

QHostAddress SntpServerAddress(const QString& aServer) {
    QHostAddress address(aServer);
    if (!address.isNull())
        return address;
    const QHostInfo info = QHostInfo::fromName(aServer);
    // Prefers an IPv4 address of the name. Otherwise it takes the first address of any family, or
    // a null address when the name resolves to none.
    for (const QHostAddress& candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return candidate;
    }
    return info.addresses().isEmpty() ? QHostAddress() : info.addresses().first();
}

bool SntpSameHost(const QHostAddress& aSender, const QHostAddress& aServer) {
    // An IPv4-mapped IPv6 sender compares as its IPv4 address, so replies still match the server.
    return aSender.isEqual(aServer, QHostAddress::ConvertV4MappedToIPv4);
}

// The transmit time of a server's answer; 0 for anything else.
uint64_t SntpTransmitTime(const QByteArray& anAnswer) {
    if (anAnswer.size() < qel::kSntpPacketSize)
        return 0;
    if ((static_cast<uint8_t>(anAnswer[0]) & 0x07) != kSntpModeServer)
        return 0;
    return qFromBigEndian<uint64_t>(anAnswer.constData() + kSntpTransmitOffset);
}

}  // namespace

namespace qel {

TDateTime NtpTimestampToDateTime(uint64_t aTimestamp) {
    int64_t seconds = static_cast<int64_t>(aTimestamp >> 32);
    // Seconds below 2^31 are taken as the next era by adding 2^32.
    if (seconds < (1LL << 31))
        seconds += kSntpEraSeconds;
    // Example: seconds 2208988801 and fraction 2^31 (half a second) give 1000 + ((2^31 * 1000 +
    // 2^31) >> 32) = 1000 + 500 = 1500 ms after the Unix epoch.
    const int64_t fraction = static_cast<int64_t>(aTimestamp & 0xFFFFFFFFu);
    // To the nearest millisecond.
    const int64_t ms =
        (seconds - kSntpUnixEpochOffset) * 1000 + ((fraction * 1000 + (1LL << 31)) >> 32);
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

TDateTime QuerySntpTime(const QString& aServer, uint16_t aPort, int aTimeoutMs) {
    if (aServer.trimmed().isEmpty())
        return 0;
    // Started before the name is resolved, so a slow lookup uses up part of aTimeoutMs.
    const QDeadlineTimer deadline(aTimeoutMs);
    const QHostAddress server = SntpServerAddress(aServer.trimmed());
    if (server.isNull())
        return 0;
    QUdpSocket socket;
    const bool ipv6 = server.protocol() == QAbstractSocket::IPv6Protocol;
    if (!socket.bind(ipv6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
        return 0;
    std::array<char, kSntpPacketSize> request{};
    // 0x23: version 4 in bits 3 to 5 and client mode 3 in the low bits; every other field stays
    // zero.
    request[0] = static_cast<char>((kSntpVersion << 3) | kSntpModeClient);
    if (socket.writeDatagram(request.data(), request.size(), server, aPort) != kSntpPacketSize)
        return 0;
    while (!deadline.hasExpired()) {
        // Waits only when nothing is queued. A wait that ends without data leaves the loop, and
        // the result is 0.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(static_cast<int>(
                                                 std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        while (socket.hasPendingDatagrams()) {
            QByteArray answer(
                static_cast<qsizetype>(std::max<qint64>(socket.pendingDatagramSize(), 0)), '\0');
            QHostAddress sender;
            const qint64 read = socket.readDatagram(answer.data(), answer.size(), &sender);
            // Datagrams from other hosts are skipped and the wait goes on.
            if (read < 0 || !SntpSameHost(sender, server))
                continue;
            answer.truncate(read);
            // The server answered: a time or nothing, it will not answer again.
            const uint64_t transmit = SntpTransmitTime(answer);
            return transmit == 0 ? 0 : NtpTimestampToDateTime(transmit);
        }
    }
    return 0;
}

}  // namespace qel
