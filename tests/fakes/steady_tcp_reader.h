#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace qel::test {

// A client that reads the way a program across a real network does: its socket announces a
// real network's segment size (TCP_MAXSEG) and keeps the kernel's own receive buffer, and it
// reads at a steady average rate with a plain recv every tick, catching up after a late tick.
// TCP then paces the sender in bursts, with waits for window updates and probes.
//
// Main thread only (its timer); the socket is a plain descriptor of its own.
class SteadyTcpReader : public QObject {
public:
    SteadyTcpReader() = default;
    ~SteadyTcpReader() override;

    // Connects to 127.0.0.1:aPort with the segment size set before the connection; false
    // when that fails.
    bool connectTo(quint16 aPort, int aSegmentSize = 1448);
    // Reads at most aBytesPerSecond on average from now on, a recv each aTickMs.
    void readSteadily(qint64 aBytesPerSecond, int aTickMs = 100);

    const QByteArray& received() const { return FReceived; }
    // The peer ended the connection: with a FIN after its last byte, or with a reset.
    bool ended() const { return FEnded; }
    bool endedWithReset() const { return FReset; }

private:
    void readDue();

    int FDescriptor = -1;
    QTimer FTicks;
    QElapsedTimer FReadingFor;
    qint64 FBytesPerSecond = 0;
    QByteArray FReceived;
    bool FEnded = false;
    bool FReset = false;
};

}  // namespace qel::test
