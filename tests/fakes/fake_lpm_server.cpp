#include "fakes/fake_lpm_server.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>

namespace qel::test {

namespace {

// The first port the system hands out for outgoing connections and listens on port 0.
int FirstEphemeralPort() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int first =
            QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt(&ok);
        if (ok) {
            return first;
        }
    }
    return 32768;
}

bool FreeForTcpAndUdp(quint16 aPort) {
    QTcpServer tcp;
    QUdpSocket udp;
    return tcp.listen(QHostAddress::LocalHost, aPort) && udp.bind(QHostAddress::LocalHost, aPort);
}

}  // namespace

quint16 FreeLocalPort() {
    // Picked below the ephemeral range: a port from that range can be taken by any connection
    // another test program opens before our peer listens on it. Test programs run in parallel
    // pick at random, so they rarely meet.
    const int below = FirstEphemeralPort();
    const int first = std::max(1024, below - 12000);
    if (below - first >= 1000) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto port =
                static_cast<quint16>(QRandomGenerator::global()->bounded(first, below));
            if (FreeForTcpAndUdp(port)) {
                return port;
            }
        }
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QByteArray LpmPositionRecord(uint32_t aTime) {
    QByteArray bytes(56, '\x5A');
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<uint32_t>(aTime, p + 0);
    qToLittleEndian<uint16_t>(7, p + 4);
    qToLittleEndian<uint16_t>(0, p + 6);
    p[8] = 0;
    qToLittleEndian<uint16_t>(0, p + 9);
    p[11] = 0;
    qToLittleEndian<int32_t>(1000, p + 12);
    qToLittleEndian<int32_t>(2000, p + 16);
    qToLittleEndian<int32_t>(300, p + 20);
    qToLittleEndian<int16_t>(0, p + 24);
    qToLittleEndian<int16_t>(0, p + 26);
    qToLittleEndian<int16_t>(0, p + 28);
    return bytes;
}

}  // namespace qel::test
