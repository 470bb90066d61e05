#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUdpSocket>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qel::test {

// One chunk of a PosiStageNet packet: its id, whether its data are sub-chunks, and its data or
// its sub-chunks.
struct PsnChunk {
    uint16_t id = 0;
    bool hasSubChunks = false;
    QByteArray data;
    std::vector<PsnChunk> children;
};

// Decodes a list of chunks filling aBytes whole. A chunk whose header or length passes the end
// of its parent (or of the datagram) is refused: nullopt, and the reason in anError.
std::optional<std::vector<PsnChunk>> DecodePsnChunks(const QByteArray& aBytes, QString* anError);

struct PsnHeader {
    uint64_t timestamp = 0;
    uint8_t versionHigh = 0;
    uint8_t versionLow = 0;
    uint8_t frameId = 0;
    uint8_t packetCount = 0;
};

struct PsnTracker {
    uint16_t id = 0;
    QString name;
    std::array<float, 3> pos{};
    std::array<float, 3> speed{};
    std::array<float, 3> orientation{};
    float status = 0;
    std::array<float, 3> acceleration{};
    std::array<float, 3> target{};
};

// An info packet (names) or a data packet (values), as the receiver understood it.
struct PsnPacket {
    bool info = false;
    PsnHeader header;
    QString systemName;
    std::vector<PsnTracker> trackers;
};

// Decodes one datagram; nullopt and the reason for anything that is not a well-formed info or
// data packet.
std::optional<PsnPacket> DecodePsnPacket(const QByteArray& aDatagram, QString* anError);

// A PosiStageNet receiver (a lighting desk, say) on 127.0.0.1: it reads the datagrams that arrive
// while the main thread's messages run and keeps the packets it understood and the reasons for
// those it refused.
class FakePsnReceiver {
public:
    FakePsnReceiver();

    quint16 port() const { return socket_.localPort(); }
    // Reads what has arrived.
    void poll();
    // Lets messages run until aDone holds (polling in between) or the patience runs out.
    bool waitFor(const std::function<bool()>& aDone, int aMilliseconds = 10000);

    const std::vector<PsnPacket>& infos() const { return infos_; }
    const std::vector<PsnPacket>& data() const { return data_; }
    const QStringList& errors() const { return errors_; }
    void clear();

private:
    QUdpSocket socket_;
    std::vector<PsnPacket> infos_;
    std::vector<PsnPacket> data_;
    QStringList errors_;
};

}  // namespace qel::test
