#include "support/peer_phases.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "fakes/fake_client_program.h"
#include "fakes/fake_tcp_peer.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/protocol/client_protocol_types.h"
#include "platform/queued_call.h"
#include "support/simulated_session.h"

namespace qel::test {

namespace {

constexpr int kPatienceMs = SimulatedSession::kPatienceMs;

// Web clients that ask for megabytes of answers and read none of them.
constexpr int kNotReadingWebClients = 32;
constexpr int kStatesPerRequest = 1500;
// Client-port peers that announce 8 MiB and stop after 7.
constexpr int kHalfWayClients = 8;
// More than the client port's cap of 32 connections.
constexpr int kIdleConnections = 40;
// Web clients that each send 5,000 commands (115 KB) and leave at once: each request takes the
// server several turns, and a client that waits behind them all would wait seconds.
constexpr int kLeavers = 300;
constexpr int kCommandsPerLeaver = 5000;
// An HTTP request whose answers (4 KB each) make 4 MB, read at 512 KB/s: the server writes them
// some ten times as fast, and the reader reads for seconds after the server sent its last answer
// and closed.
constexpr int kReaderCommands = 1000;
constexpr int64_t kReaderBytesPerSecond = 512 * 1024;
// Web clients that each ask for about 50 MB of answers (12,500 of 4 KB) and then read 6 KB/s:
// draining it all would take hours.
constexpr int kTrickleReaders = 4;
constexpr int kTrickleCommands = 12500;
constexpr int64_t kTrickleBytesPerSecond = 6 * 1024;

// A JSON object of aCount members aMember.
QByteArray Commands(const QByteArray& aMember, int aCount) {
    QByteArray json;
    json.reserve((aMember.size() + 1) * aCount + 2);
    json += '{';
    for (int i = 0; i < aCount; ++i) {
        if (i > 0) {
            json += ',';
        }
        json += aMember;
    }
    return json + '}';
}

QByteArray HttpPost(const QByteArray& aBody) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
           QByteArray::number(aBody.size()) + "\r\n\r\n" + aBody;
}

void Count(const std::vector<RqelLPMSample>& aSamples, std::map<uint16_t, int64_t>& aCounts) {
    for (const RqelLPMSample& sample : aSamples) {
        ++aCounts[sample.AntennaID()];
    }
}

// Times every arrival of a client's live data and notes the server's memory while the event loop
// runs, phase by phase. The samples are counted as they arrive: counting a phase's backlog at its
// end (a flood's are millions) would stall this side and show as a gap of the next phase.
class LiveDataWatch {
public:
    LiveDataWatch(FakeClientProgram& aWatcher, const SimulatedSession& aSession)
        : FWatcher(aWatcher), FSession(aSession) {
        FClock.start();
        FWatcher.clearReceived();
        FPending = FWatcher.unfinished();
        FWatcher.peer().onReceivedBytes = [this](const QByteArray& aBytes) {
            FLongestGapMs = std::max(FLongestGapMs, FClock.elapsed() - FLastArrival);
            FLastArrival = FClock.elapsed();
            CountSamples(aBytes);
        };
    }
    ~LiveDataWatch() { FWatcher.peer().onReceivedBytes = nullptr; }
    LiveDataWatch(const LiveDataWatch&) = delete;
    LiveDataWatch& operator=(const LiveDataWatch&) = delete;

    void RunFor(int aMs) { RunUntil(aMs, {}); }
    // Whether aDone came true before aPatienceMs ran out.
    bool RunUntil(int aPatienceMs, const std::function<bool()>& aDone) {
        const QDeadlineTimer deadline(aPatienceMs);
        for (;;) {
            if (aDone && aDone()) {
                return true;
            }
            if (deadline.hasExpired()) {
                return !aDone;
            }
            ProcessMessagesFor(static_cast<int>(std::min<qint64>(50, deadline.remainingTime())),
                               aDone);
            FPeakKiB = std::max(FPeakKiB, FSession.ServerResidentKiB());
        }
    }

    PeerPhase EndPhase(const QString& aName) {
        PeerPhase phase;
        phase.Name = aName;
        phase.LongestGapMs = std::max(FLongestGapMs, FClock.elapsed() - FLastArrival);
        phase.PeakKiB = std::max(FPeakKiB, FSession.ServerResidentKiB());
        phase.Samples = std::exchange(FSamples, {});
        FLongestGapMs = 0;
        FPeakKiB = 0;
        return phase;
    }

private:
    void CountSamples(const QByteArray& aBytes) {
        FPending += aBytes;
        qsizetype at = 0;
        while (FPending.size() - at >= TqelProtocol::kHeaderSize) {
            const int32_t length = qFromLittleEndian<int32_t>(FPending.constData() + at + 4);
            if (length < TqelProtocol::kHeaderSize || FPending.size() - at < length) {
                break;
            }
            if (qFromLittleEndian<int32_t>(FPending.constData() + at) == msg::Update) {
                Count(FakeClientProgram::decodeSamples(FPending.mid(at, length)), FSamples);
            }
            at += length;
        }
        FPending.remove(0, at);
    }

    FakeClientProgram& FWatcher;
    const SimulatedSession& FSession;
    QElapsedTimer FClock;
    qint64 FLastArrival = 0;
    qint64 FLongestGapMs = 0;
    qint64 FPeakKiB = 0;
    // The bytes of a message not yet whole, and the samples of the phase so far.
    QByteArray FPending;
    std::map<uint16_t, int64_t> FSamples;
};

// More idle connections than the cap beside a new client, then one after they left.
void RunIdleConnections(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                        PeerPhasesReport& aReport) {
    {
        SilentTcpPeers idle(aSession.clientPort, kIdleConnections, {});
        aWatch.RunUntil(kPatienceMs, [&] { return idle.Sent(); });
        aReport.IdleConnected = idle.Connected();
        // Idle connections may hold the places until the server closes them: a while.
        QElapsedTimer greeting;
        greeting.start();
        const std::unique_ptr<FakeClientProgram> newcomer = aSession.Connect();
        aReport.GreetingBesideIdleMs = greeting.elapsed();
        aReport.GreetedBesideIdle = SimulatedSession::Greeted(*newcomer);
        if (aReport.GreetedBesideIdle) {
            newcomer->sendLiveData(1);
            aWatch.RunUntil(kPatienceMs, [&] { return newcomer->samples().size() >= 25; });
            Count(newcomer->samples(), aReport.NewcomerSamples);
        }
    }
    aReport.GreetedAfterIdle = SimulatedSession::Greeted(*aSession.Connect());
    aReport.Phases.push_back(aWatch.EndPhase(phase::kIdleClientPort));
}

// A Ping at a time from aBystander while aDone is false, and on until it asked twice once a
// second passed since aDone came true (five at the least).
PingsBeside AskPingsBeside(FakeTcpPeer& aBystander, LiveDataWatch& aWatch,
                           const std::function<bool()>& aDone) {
    PingsBeside pings;
    const QDeadlineTimer deadline(2 * kPatienceMs);
    QElapsedTimer sinceDone;
    while (!deadline.hasExpired() && (pings.Asked < 5 || pings.AskedAfter < 2)) {
        const bool afterDone = sinceDone.isValid() && sinceDone.elapsed() >= 1000;
        aBystander.send(R"({"Ping":0}#)");
        const int asked = ++pings.Asked;
        QElapsedTimer answer;
        answer.start();
        if (!aWatch.RunUntil(kPatienceMs,
                             [&] { return aBystander.received().count('#') >= asked; })) {
            pings.SlowestMs = -1;
            pings.SlowestAfterMs = afterDone ? -1 : pings.SlowestAfterMs;
            break;
        }
        pings.SlowestMs = std::max(pings.SlowestMs, answer.elapsed());
        if (afterDone) {
            ++pings.AskedAfter;
            pings.SlowestAfterMs = std::max(pings.SlowestAfterMs, answer.elapsed());
        }
        aWatch.RunFor(200);
        if (!sinceDone.isValid() && aDone()) {
            sinceDone.start();
        }
    }
    return pings;
}

// Web clients that send a long request and leave at once, while a client that stays asks a Ping
// at a time.
bool RunLeavers(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                PeerPhasesReport& aReport) {
    FakeTcpPeer bystander;
    if (!bystander.connectTo(aSession.webPort)) {
        aReport.SlowestBystanderPingMs = -1;
        return false;
    }
    SilentTcpPeers leavers(aSession.webPort, kLeavers,
                           Commands("\"GetZoneDefinitions\":0", kCommandsPerLeaver) + '#',
                           SilentTcpPeers::Leave::AtOnce);
    const PingsBeside pings = AskPingsBeside(bystander, aWatch, [&] { return leavers.Sent(); });
    aReport.BystanderPings = pings.Asked;
    aReport.SlowestBystanderPingMs = pings.SlowestMs;
    aReport.PingsAfterLeavers = pings.AskedAfter;
    aReport.SlowestPingAfterLeaversMs = pings.SlowestAfterMs;
    aReport.Leavers = leavers.Connected();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kWebLeavers));
    return leavers.Sent();
}

// Web clients that each send one Ping with a payload of 1 MiB and leave at once, beside a client
// that stays.
bool RunPayloadLeavers(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                       PeerPhasesReport& aReport) {
    FakeTcpPeer bystander;
    if (!bystander.connectTo(aSession.webPort)) {
        aReport.BesidePayloadLeavers.SlowestMs = -1;
        return false;
    }
    SilentTcpPeers leavers(aSession.webPort, kPayloadLeavers, LargePingRequest(),
                           SilentTcpPeers::Leave::AtOnce);
    aReport.BesidePayloadLeavers =
        AskPingsBeside(bystander, aWatch, [&] { return leavers.Sent(); });
    aReport.PayloadLeavers = leavers.Connected();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kWebPayloadLeavers));
    return leavers.Sent();
}

// Six Pings with a payload of 1 MiB each over one connection that reads the answers, beside a
// client that asks short Pings.
bool RunLargePings(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                   PeerPhasesReport& aReport) {
    constexpr int kLargePings = 6;
    FakeTcpPeer bystander;
    FakeTcpPeer asking;
    if (!bystander.connectTo(aSession.webPort) || !asking.connectTo(aSession.webPort)) {
        aReport.BesideLargePings.SlowestMs = -1;
        return false;
    }
    QByteArray requests;
    for (int i = 0; i < kLargePings; ++i) {
        requests += LargePingRequest();
    }
    asking.send(requests);
    aReport.BesideLargePings = AskPingsBeside(
        bystander, aWatch, [&] { return asking.received().count('#') >= kLargePings; });
    aReport.LargePingsAnswered = static_cast<int>(asking.received().count('#'));
    aReport.Phases.push_back(aWatch.EndPhase(phase::kLargePings));
    return aReport.LargePingsAnswered == kLargePings;
}

void RunSteadyReader(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                     PeerPhasesReport& aReport) {
    aReport.ReaderCommands = kReaderCommands;
    SteadyReader reader(aSession.webPort,
                        HttpPost(Commands("\"GetZoneDefinitions\":0", kReaderCommands)),
                        kReaderBytesPerSecond);
    aWatch.RunUntil(kPatienceMs, [&] { return reader.Ended() != SteadyReader::End::Reading; });
    aReport.ReaderEnd = reader.Ended();
    aReport.ReaderBytes = reader.ReceivedBytes();
    aReport.ReaderAnswers = CountHttpAnswers(reader.Received(), aReport.ReaderWhole);
    aReport.Phases.push_back(aWatch.EndPhase(phase::kSteadyReader));
}

// Web clients that ask for large answers and read a trickle: the server cuts them before long
// and frees what waited for them.
void RunTrickleReaders(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                       PeerPhasesReport& aReport) {
    aReport.TrickleReaders = kTrickleReaders;
    std::vector<std::unique_ptr<SteadyReader>> readers;
    for (int i = 0; i < kTrickleReaders; ++i) {
        readers.push_back(std::make_unique<SteadyReader>(
            aSession.webPort, HttpPost(Commands("\"GetZoneDefinitions\":0", kTrickleCommands)),
            kTrickleBytesPerSecond));
    }
    QElapsedTimer since;
    since.start();
    const auto ended = [&] {
        return std::all_of(readers.begin(), readers.end(), [](const auto& aReader) {
            return aReader->Ended() != SteadyReader::End::Reading;
        });
    };
    // The answers of 50,000 commands take a while in a build with the sanitizers.
    aWatch.RunUntil(2 * kPatienceMs, ended);
    aReport.TrickleCutAfterMs = since.elapsed();
    for (const std::unique_ptr<SteadyReader>& reader : readers) {
        aReport.TrickleCut += reader->Ended() == SteadyReader::End::Reset ? 1 : 0;
        aReport.TrickleBytes += reader->ReceivedBytes();
    }
    readers.clear();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kTrickleReaders));
}

}  // namespace

const PeerPhase* PeerPhasesReport::Phase(const QString& aName) const {
    const auto found = std::find_if(Phases.begin(), Phases.end(),
                                    [&](const PeerPhase& aPhase) { return aPhase.Name == aName; });
    return found == Phases.end() ? nullptr : &*found;
}

PeerPhasesReport RunPeerPhases(SimulatedSession& aSession) {
    PeerPhasesReport report;
    const std::unique_ptr<FakeClientProgram> watcher = aSession.Connect();
    if (!SimulatedSession::Greeted(*watcher)) {
        report.Failure = QStringLiteral("the server greeted no client");
        return report;
    }
    watcher->sendLiveData(1);
    if (!ProcessMessagesFor(kPatienceMs, [&] { return watcher->samples().size() >= 100; })) {
        report.Failure = QStringLiteral("no live data came");
        return report;
    }
    for (const RqelLPMSample& sample : watcher->samples()) {
        report.SimulatorAntennas.insert(sample.AntennaID());
    }
    watcher->clearReceived();

    LiveDataWatch watch(*watcher, aSession);
    watch.RunFor(2000);
    report.BeforeKiB = aSession.ServerResidentKiB();
    report.Phases.push_back(watch.EndPhase(phase::kQuiet));

    auto notReading =
        std::make_unique<SilentTcpPeers>(aSession.webPort, kNotReadingWebClients,
                                         Commands("\"GetState\":0", kStatesPerRequest) + '#');
    watch.RunFor(1000);
    report.Phases.push_back(watch.EndPhase(phase::kWebNotReading));

    QByteArray large(7 * 1024 * 1024, 'x');
    qToLittleEndian<int32_t>(msg::LiveData, large.data());
    qToLittleEndian<int32_t>(8 * 1024 * 1024, large.data() + 4);
    auto halfWay = std::make_unique<SilentTcpPeers>(aSession.clientPort, kHalfWayClients, large);
    watch.RunFor(1000);
    report.Phases.push_back(watch.EndPhase(phase::kClientHalfWay));

    // From the LPM's address: later records must stay aligned.
    UdpSender lpm(aSession.PositionPort());
    lpm.Send(QByteArray(57, '\x11'));
    watch.RunFor(1000);
    report.Phases.push_back(watch.EndPhase(phase::kOddDatagram));

    lpm.Flood(kFloodAntenna);
    watch.RunFor(1500);
    lpm.Stop();
    watch.RunFor(1000);
    report.FloodDatagrams = lpm.Sent();
    // The client-port peers leave before the idle connections come, so that only those hold the
    // client port's places; what they send may take a while on a busy machine.
    watch.RunUntil(kPatienceMs, [&] { return notReading->Sent() && halfWay->Sent(); });
    report.PeersSent = notReading->Sent() && halfWay->Sent() &&
                       notReading->Connected() == kNotReadingWebClients &&
                       halfWay->Connected() == kHalfWayClients;
    notReading.reset();
    halfWay.reset();
    report.Phases.push_back(watch.EndPhase(phase::kFlood));

    RunIdleConnections(aSession, watch, report);
    RunSteadyReader(aSession, watch, report);
    RunTrickleReaders(aSession, watch, report);
    const bool leaversSent = RunLeavers(aSession, watch, report);
    const bool payloadLeaversSent = RunPayloadLeavers(aSession, watch, report);
    const bool largePingsAnswered = RunLargePings(aSession, watch, report);

    report.PeersSent = report.PeersSent && leaversSent && payloadLeaversSent && largePingsAnswered;
    for (const PeerPhase& each : report.Phases) {
        report.WithPeersKiB = std::max(report.WithPeersKiB, each.PeakKiB);
    }
    QElapsedTimer gone;
    gone.start();
    watch.RunFor(3000);
    watch.RunUntil(kPatienceMs, [&] {
        return aSession.ServerResidentKiB() <= report.BeforeKiB + kMemoryMarginKiB;
    });
    report.MemoryBackAfterMs = gone.elapsed();
    report.AfterKiB = aSession.ServerResidentKiB();
    report.Phases.push_back(watch.EndPhase(phase::kPeersGone));

    report.WatcherStayed = watcher->peer().isConnected() && watcher->peer().disconnectCount() == 0;
    report.StillAnswers =
        AskWebRaw(aSession.webPort, R"({"Ping":0}#)", kPatienceMs).contains("\"Ping\"");
    return report;
}

QString PeerPhasesReport::Describe() const {
    QStringList lines;
    // The quiet phase is the baseline of the others.
    const qint64 quietMs = Phases.empty() ? 0 : Phases.front().LongestGapMs;
    for (const PeerPhase& phase : Phases) {
        int64_t samples = 0;
        for (const auto& [antenna, count] : phase.Samples) {
            samples += count;
        }
        lines << QStringLiteral(
                     "%1: longest live-data gap %2 ms, %3 x quiet (%4 ms); %5 samples; "
                     "server RSS at most %6 KiB")
                     .arg(phase.Name, -46)
                     .arg(phase.LongestGapMs, 5)
                     .arg(quietMs > 0 ? static_cast<double>(phase.LongestGapMs) / quietMs : 0.0, 5,
                          'f', 1)
                     .arg(quietMs)
                     .arg(samples, 5)
                     .arg(phase.PeakKiB);
    }
    lines << QStringLiteral(
                 "server RSS: %1 KiB before, %2 KiB at most with the peers, %3 KiB "
                 "%4 ms after they left")
                 .arg(BeforeKiB)
                 .arg(WithPeersKiB)
                 .arg(AfterKiB)
                 .arg(MemoryBackAfterMs);
    lines << QStringLiteral("beside %1 idle connections a new client was %2 after %3 ms")
                 .arg(IdleConnected)
                 .arg(GreetedBesideIdle ? QStringLiteral("greeted") : QStringLiteral("not greeted"))
                 .arg(GreetingBesideIdleMs);
    lines << QStringLiteral(
                 "beside %1 clients that left, the slowest of %2 Pings took %3 ms; of "
                 "the %4 asked after they sent, %5 ms")
                 .arg(Leavers)
                 .arg(BystanderPings)
                 .arg(SlowestBystanderPingMs)
                 .arg(PingsAfterLeavers)
                 .arg(SlowestPingAfterLeaversMs);
    lines << QStringLiteral(
                 "beside %1 clients that sent a 1 MiB payload and left, the slowest of %2 Pings "
                 "took %3 ms; of the %4 asked after they sent, %5 ms")
                 .arg(PayloadLeavers)
                 .arg(BesidePayloadLeavers.Asked)
                 .arg(BesidePayloadLeavers.SlowestMs)
                 .arg(BesidePayloadLeavers.AskedAfter)
                 .arg(BesidePayloadLeavers.SlowestAfterMs);
    lines << QStringLiteral(
                 "%1 of six 1 MiB Pings answered; beside them the slowest of %2 Pings took %3 ms; "
                 "of the %4 asked after they were answered, %5 ms")
                 .arg(LargePingsAnswered)
                 .arg(BesideLargePings.Asked)
                 .arg(BesideLargePings.SlowestMs)
                 .arg(BesideLargePings.AskedAfter)
                 .arg(BesideLargePings.SlowestAfterMs);
    lines << QStringLiteral("the slow reader got %1 bytes, %2 of %3 answers, and %4")
                 .arg(ReaderBytes)
                 .arg(ReaderAnswers)
                 .arg(ReaderCommands)
                 .arg(ReaderEnd == SteadyReader::End::Closed   ? QStringLiteral("a close")
                      : ReaderEnd == SteadyReader::End::Reset  ? QStringLiteral("a reset")
                      : ReaderEnd == SteadyReader::End::Failed ? QStringLiteral("a failure")
                                                               : QStringLiteral("no end in time"));
    lines << QStringLiteral(
                 "of %1 clients that read a trickle of their answers %2 were cut, "
                 "all within %3 ms, after %4 bytes together")
                 .arg(TrickleReaders)
                 .arg(TrickleCut)
                 .arg(TrickleCutAfterMs)
                 .arg(TrickleBytes);
    lines << QStringLiteral("%1 flood datagrams").arg(FloodDatagrams);
    return lines.join(u'\n');
}

QByteArray LargePingRequest() {
    constexpr qsizetype kBytes = 1024013;
    QByteArray request;
    request.reserve(kBytes);
    request += R"({"Ping":[0)";
    // The closing bytes "]}#" come last.
    while (request.size() < kBytes - 3) {
        request += ",0";
    }
    return request + "]}#";
}

int CountHttpAnswers(const QByteArray& aBytes, bool& aWhole) {
    const QByteArrayView bytes(aBytes);
    int answers = 0;
    qsizetype at = 0;
    for (;;) {
        const qsizetype headerEnd = bytes.indexOf("\r\n\r\n", at);
        if (headerEnd < 0 || !bytes.sliced(at).startsWith("HTTP/1.1 200 OK\r\n")) {
            break;
        }
        const QByteArrayView header = bytes.sliced(at, headerEnd + 2 - at);
        const QByteArrayView field = "\r\nContent-Length: ";
        const qsizetype fieldAt = header.indexOf(field);
        if (fieldAt < 0) {
            break;
        }
        // The header ends with a line end.
        const qsizetype valueStart = fieldAt + field.size();
        bool number = false;
        const qsizetype length =
            header.sliced(valueStart, header.indexOf("\r\n", valueStart) - valueStart)
                .toLongLong(&number);
        if (!number || headerEnd + 4 + length > bytes.size()) {
            break;
        }
        at = headerEnd + 4 + length;
        ++answers;
    }
    aWhole = at == bytes.size();
    return answers;
}

}  // namespace qel::test
