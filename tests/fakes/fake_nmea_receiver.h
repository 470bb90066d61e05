#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <optional>
#include <vector>

namespace qel::test {

// One received NMEA sentence as a GPS device reads it. The reading is written apart from the
// server's sentence builders, so that both do not share a fault.
struct NmeaReading {
    // Empty when frame, checksum and field count are right; else what is wrong.
    QString error;
    QByteArray raw;
    // "GPGGA" or "GPVTG".
    QByteArray type;
    // The fields after the type.
    QList<QByteArray> fields;

    // GPGGA: "hhmmss.zzz", and the position in signed degrees (south and west negative).
    QByteArray time;
    double latitude = 0;
    double longitude = 0;
    char northSouth = 0;
    char eastWest = 0;

    // GPVTG: empty fields read as nothing.
    std::optional<double> course;
    std::optional<double> knots;
    std::optional<double> kmh;
};

NmeaReading ReadNmeaSentence(const QByteArray& aDatagram);

// A GPS device on 127.0.0.1 (port 0): every datagram is one sentence, read on arrival.
class FakeNmeaReceiver : public QObject {
public:
    FakeNmeaReceiver();

    quint16 port() const { return socket_.localPort(); }
    const std::vector<NmeaReading>& readings() const { return readings_; }
    void clear() { readings_.clear(); }
    // Lets the event loop run until aDone holds for what was read, within the time limit.
    bool waitFor(const std::function<bool(const std::vector<NmeaReading>&)>& aDone,
                 int aTimeoutMs = 10000);
    bool waitForCount(size_t aCount, int aTimeoutMs = 10000);

private:
    void readPending();

    QUdpSocket socket_;
    std::vector<NmeaReading> readings_;
};

}  // namespace qel::test
