#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "fakes/misbehaving_peers.h"

namespace qel::test {

class SimulatedSession;

// What one phase of misbehaving peers cost a client that takes live data beside them.
struct PeerPhase {
    QString Name;
    // The longest pause of the live data; a stream that stopped at the phase's end counts too.
    qint64 LongestGapMs = 0;
    // The longest pause less the time the server's main thread waited for a CPU meanwhile: how
    // long the server itself held the live data, whatever else runs on the machine.
    qint64 LongestHeldMs = 0;
    // The server's resident memory at most.
    qint64 PeakKiB = 0;
    // The live data's samples, counted by antenna.
    std::map<uint16_t, int64_t> Samples;
};

// The antenna of the one whole record in the datagram of odd length (its bytes are all 0x11):
// a record read off by the odd byte would show another.
constexpr uint16_t kOddDatagramAntenna = 0x1111;
// The antenna of the flood's records: a transponder that no one has.
constexpr uint16_t kFloodAntenna = 9999;
// The resident memory the server may keep beyond what it had before the peers came, once they
// are gone and it gave back what it freed. A sanitizer's allocator keeps caches of its own and
// the shadow of the memory the peers took, which the server cannot give back.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
constexpr bool kSanitizedBuild =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizedBuild = false;
#endif
constexpr qint64 kMemoryMarginKiB = (kSanitizedBuild ? 64 : 16) * 1024;

// A web client that stays and asks a Ping at a time while other web clients send their
// requests, on until it asked twice once a second passed since they were done.
struct PingsBeside {
    // How many it asked, and the slowest answer (-1: one got no answer in the patience).
    int Asked = 0;
    qint64 SlowestMs = 0;
    // The same of those asked once a second passed since the others were done, when only what
    // the server keeps of their requests can hold a Ping up.
    int AskedAfter = 0;
    qint64 SlowestAfterMs = 0;
    // That less the time the server's main thread waited for a CPU meanwhile.
    qint64 SlowestAfterHeldMs = 0;
};

// Peers that misbehave beside a client that takes live data, phase by phase; the quiet phase
// first, the phase after the peers left last.
struct PeerPhasesReport {
    // Empty when the session served the live data to begin with; else why not (nothing ran).
    QString Failure;
    std::vector<PeerPhase> Phases;
    // The antennas of the simulator's live data before the peers came.
    std::set<uint16_t> SimulatorAntennas;
    // The server's resident memory before the peers, at most while they were there, and after
    // they left: once it came back within kMemoryMarginKiB, or else when the patience ran out.
    qint64 BeforeKiB = 0;
    qint64 WithPeersKiB = 0;
    qint64 AfterKiB = 0;
    qint64 MemoryBackAfterMs = 0;
    // The client that takes live data was never disconnected.
    bool WatcherStayed = false;
    // Every peer connected and sent what it had to.
    bool PeersSent = false;
    int64_t FloodDatagrams = 0;

    // Idle client-port connections beyond the server's cap: a new client beside them, greeted
    // (after how long) and taking live data (its antennas), and one after they left.
    int IdleConnected = 0;
    bool GreetedBesideIdle = false;
    qint64 GreetingBesideIdleMs = 0;
    std::map<uint16_t, int64_t> NewcomerSamples;
    bool GreetedAfterIdle = false;

    // Web clients that send a long request and leave at once, and a web client that stays
    // beside them.
    int Leavers = 0;
    PingsBeside BesideLeavers;

    // Web clients that each send one command with a payload of 1 MiB and leave at once, and a
    // web client that stays beside them.
    int PayloadLeavers = 0;
    PingsBeside BesidePayloadLeavers;
    // Six requests of one Ping with a payload of 1 MiB each over one connection: how many were
    // answered, and a web client beside them.
    int LargePingsAnswered = 0;
    // From the sending of the six to the last answer, as the Pings beside them saw it (a fifth of
    // a second apart), or to when those ended.
    qint64 LargePingsMs = 0;
    PingsBeside BesideLargePings;

    // The slow but steady reader of a large HTTP answer.
    int ReaderCommands = 0;
    int ReaderAnswers = 0;
    // The bytes received are whole answers, nothing cut.
    bool ReaderWhole = false;
    int64_t ReaderBytes = 0;
    SteadyReader::End ReaderEnd = SteadyReader::End::Reading;

    // Web clients that ask for large answers and then read a trickle of them: how many, how
    // many the server cut (reset) within the patience, and after how long at the most.
    int TrickleReaders = 0;
    int TrickleCut = 0;
    int64_t TrickleBytes = 0;
    qint64 TrickleCutAfterMs = 0;

    // A Ping asked over a new connection after everything is answered.
    bool StillAnswers = false;

    const PeerPhase* Phase(const QString& aName) const;
    // The figures, a line each: the gaps of the phases also as a ratio to the quiet phase's.
    QString Describe() const;
};

// Names of the phases.
namespace phase {
inline const QString kQuiet = QStringLiteral("quiet");
inline const QString kWebNotReading = QStringLiteral("web clients that read nothing");
inline const QString kClientHalfWay = QStringLiteral("client peers that stop half-way");
inline const QString kOddDatagram = QStringLiteral("odd datagram");
inline const QString kFlood = QStringLiteral("UDP flood");
inline const QString kIdleClientPort = QStringLiteral("idle client-port connections");
inline const QString kWebLeavers = QStringLiteral("web clients that send a long request and leave");
inline const QString kWebPayloadLeavers =
    QStringLiteral("web clients that send a 1 MiB payload and leave");
inline const QString kLargePings = QStringLiteral("six 1 MiB Ping requests");
inline const QString kSteadyReader = QStringLiteral("slow steady reader");
inline const QString kTrickleReaders = QStringLiteral("web clients that read a trickle");
inline const QString kPeersGone = QStringLiteral("peers gone");
}  // namespace phase

// Runs the phases against a started session, with a client that takes live data beside the
// peers throughout; every wait lets the event loop run and has a generous patience.
PeerPhasesReport RunPeerPhases(SimulatedSession& aSession);

// A raw request of one Ping whose payload is an array of zeros, 1,024,013 bytes in all.
QByteArray LargePingRequest();
// As many web clients as the phase of large payloads sends: each sends LargePingRequest().
constexpr int kPayloadLeavers = 300;

// The number of whole HTTP answers (each with a Content-Length) at the front of aBytes, and in
// aWhole whether nothing follows them.
int CountHttpAnswers(const QByteArray& aBytes, bool& aWhole);

}  // namespace qel::test
