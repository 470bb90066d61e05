#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <vector>

namespace qel::test {

// One datagram as the SCG receiver reads it, written apart from the server's line builders.
struct ScgReading {
    // Empty when the datagram is one line ending in CR LF; else what is wrong.
    QString error;
    QByteArray raw;
    // The line without CR LF.
    QByteArray line;
    // "P" or "O".
    QByteArray type;
    // The fields after the type.
    QList<QByteArray> fields;
};

ScgReading ReadScgDatagram(const QByteArray& aDatagram);

// The SCG receiver on 127.0.0.1 (port 0): every datagram is read on arrival.
class FakeScgReceiver : public QObject {
public:
    FakeScgReceiver();

    quint16 port() const { return socket_.localPort(); }
    // Reads what has arrived so far.
    const std::vector<ScgReading>& readings();
    void clear() { readings_.clear(); }
    // Lets the event loop run until aDone holds for what was read, within the time limit.
    bool waitFor(const std::function<bool(const std::vector<ScgReading>&)>& aDone,
                 int aTimeoutMs = 10000);
    bool waitForCount(size_t aCount, int aTimeoutMs = 10000);
    // The lines read, without CR LF.
    QList<QByteArray> lines();

private:
    void readPending();

    QUdpSocket socket_;
    std::vector<ScgReading> readings_;
};

}  // namespace qel::test
