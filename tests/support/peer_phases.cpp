#include "support/peer_phases.h"

#include <QBuffer>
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

// Runs the event loop while a reader on a thread of its own takes the live data, and notes the
// server's memory meanwhile, phase by phase.
class LiveDataWatch {
public:
    LiveDataWatch(LiveDataReader& aReader, const SimulatedSession& aSession)
        : FReader(aReader), FSession(aSession) {}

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

    // The milliseconds the server's main thread has waited for a CPU, in all.
    int64_t ServerWaitMs() const { return RunQueueWaitMs(FSession.server->processId()); }

    PeerPhase EndPhase(const QString& aName) {
        LiveDataReader::Span span = FReader.TakeSpan();
        PeerPhase phase;
        phase.Name = aName;
        phase.LongestGapMs = span.LongestGapMs;
        phase.LongestHeldMs = span.LongestHeldMs;
        phase.PeakKiB = std::max(FPeakKiB, FSession.ServerResidentKiB());
        phase.Samples = std::move(span.Samples);
        FPeakKiB = 0;
        return phase;
    }

private:
    LiveDataReader& FReader;
    const SimulatedSession& FSession;
    qint64 FPeakKiB = 0;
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

// aCount web clients, each of which the server answered a Ping, all connected at once. A busy
// server may still hold the places of the clients of the phase before (it closes new connections
// beyond its cap), and closes one that waits silent too long meanwhile: those are tried again
// until the patience ran out. Fewer when they never all were.
std::vector<std::unique_ptr<FakeTcpPeer>> ServedWebClients(const SimulatedSession& aSession,
                                                           LiveDataWatch& aWatch, int aCount) {
    std::vector<std::unique_ptr<FakeTcpPeer>> clients(static_cast<size_t>(aCount));
    const auto served = [](const std::unique_ptr<FakeTcpPeer>& aClient) {
        return aClient && aClient->isConnected() && aClient->received().endsWith('#');
    };
    const QDeadlineTimer deadline(kPatienceMs);
    while (!std::all_of(clients.begin(), clients.end(), served) && !deadline.hasExpired()) {
        for (std::unique_ptr<FakeTcpPeer>& client : clients) {
            if (!served(client)) {
                client = std::make_unique<FakeTcpPeer>();
                if (client->connectTo(aSession.webPort)) {
                    client->send(R"({"Ping":0}#)");
                }
            }
        }
        aWatch.RunUntil(static_cast<int>(deadline.remainingTime()), [&] {
            return std::all_of(clients.begin(), clients.end(), [&](const auto& aClient) {
                return served(aClient) || !aClient->isConnected();
            });
        });
        if (!std::all_of(clients.begin(), clients.end(), served)) {
            aWatch.RunFor(100);
        }
    }
    std::erase_if(clients, [&](const auto& aClient) { return !served(aClient); });
    return clients;
}

FakeTcpPeer* First(const std::vector<std::unique_ptr<FakeTcpPeer>>& aClients) {
    return aClients.empty() ? nullptr : aClients.front().get();
}

// A Ping at a time from aBystander (served already) while aDone is false, and on until it asked
// twice once a second passed since aDone came true (five at the least). It gives up when the
// others' work (aProgress, a count that grows with it) did not move for a long while: how long
// all of it takes is the machine's matter (the six 1 MiB Pings, behind what the server still does
// for the clients that left before, take over a minute in a build with the sanitizers), but the
// server must get on with it.
PingsBeside AskPingsBeside(FakeTcpPeer* aBystander, LiveDataWatch& aWatch,
                           const std::function<bool()>& aDone,
                           const std::function<int64_t()>& aProgress) {
    PingsBeside pings;
    if (aBystander == nullptr) {
        pings.SlowestMs = -1;
        return pings;
    }
    const qsizetype answeredBefore = aBystander->received().count('#');
    int64_t progress = aProgress();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    QElapsedTimer sinceDone;
    while (pings.Asked < 5 || pings.AskedAfter < 2) {
        if (const int64_t now = aProgress(); now != progress) {
            progress = now;
            sinceProgress.restart();
        } else if (!sinceDone.isValid() && sinceProgress.hasExpired(4 * kPatienceMs)) {
            break;
        }
        const bool afterDone = sinceDone.isValid() && sinceDone.elapsed() >= 1000;
        aBystander->send(R"({"Ping":0}#)");
        const int asked = ++pings.Asked;
        QElapsedTimer answer;
        answer.start();
        const int64_t serverWaitBefore = aWatch.ServerWaitMs();
        if (!aWatch.RunUntil(kPatienceMs, [&] {
                return aBystander->received().count('#') >= answeredBefore + asked;
            })) {
            pings.SlowestMs = -1;
            pings.SlowestAfterMs = afterDone ? -1 : pings.SlowestAfterMs;
            pings.SlowestAfterHeldMs = pings.SlowestAfterMs;
            break;
        }
        pings.SlowestMs = std::max(pings.SlowestMs, answer.elapsed());
        if (afterDone) {
            ++pings.AskedAfter;
            pings.SlowestAfterMs = std::max(pings.SlowestAfterMs, answer.elapsed());
            pings.SlowestAfterHeldMs =
                std::max(pings.SlowestAfterHeldMs,
                         answer.elapsed() - (aWatch.ServerWaitMs() - serverWaitBefore));
        }
        aWatch.RunFor(200);
        if (!sinceDone.isValid() && aDone()) {
            sinceDone.start();
        }
    }
    return pings;
}

// How far peers that leave at once have got: one for each that connected, one more at the end.
int64_t PeersGone(const SilentTcpPeers& aLeavers) {
    return aLeavers.Connected() + (aLeavers.Sent() ? 1 : 0);
}

// Web clients that send a long request and leave at once, while a client that stays asks a Ping
// at a time.
bool RunLeavers(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                PeerPhasesReport& aReport) {
    const std::vector<std::unique_ptr<FakeTcpPeer>> bystander =
        ServedWebClients(aSession, aWatch, 1);
    SilentTcpPeers leavers(aSession.webPort, kLeavers,
                           Commands("\"GetZoneDefinitions\":0", kCommandsPerLeaver) + '#',
                           SilentTcpPeers::Leave::AtOnce);
    aReport.BesideLeavers = AskPingsBeside(
        First(bystander), aWatch, [&] { return leavers.Sent(); },
        [&] { return PeersGone(leavers); });
    aReport.Leavers = leavers.Connected();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kWebLeavers));
    return leavers.Sent();
}

// Web clients that each send one Ping with a payload of 1 MiB and leave at once, beside a client
// that stays.
bool RunPayloadLeavers(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                       PeerPhasesReport& aReport) {
    const std::vector<std::unique_ptr<FakeTcpPeer>> bystander =
        ServedWebClients(aSession, aWatch, 1);
    SilentTcpPeers leavers(aSession.webPort, kPayloadLeavers, LargePingRequest(),
                           SilentTcpPeers::Leave::AtOnce);
    aReport.BesidePayloadLeavers = AskPingsBeside(
        First(bystander), aWatch, [&] { return leavers.Sent(); },
        [&] { return PeersGone(leavers); });
    aReport.PayloadLeavers = leavers.Connected();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kWebPayloadLeavers));
    return leavers.Sent();
}

// Six Pings with a payload of 1 MiB each over one connection that reads the answers, beside a
// client that asks short Pings.
bool RunLargePings(const SimulatedSession& aSession, LiveDataWatch& aWatch,
                   PeerPhasesReport& aReport) {
    constexpr int kLargePings = 6;
    // The one that asks, and a bystander.
    const std::vector<std::unique_ptr<FakeTcpPeer>> served = ServedWebClients(aSession, aWatch, 2);
    if (served.size() < 2) {
        aReport.BesideLargePings.SlowestMs = -1;
        aReport.Phases.push_back(aWatch.EndPhase(phase::kLargePings));
        return false;
    }
    FakeTcpPeer& asking = *served[0];
    // Beside the answer that it was served.
    const auto answered = [&] { return static_cast<int>(asking.received().count('#')) - 1; };
    QByteArray requests;
    for (int i = 0; i < kLargePings; ++i) {
        requests += LargePingRequest();
    }
    QElapsedTimer sent;
    sent.start();
    qint64 lastAnswerMs = 0;
    const auto progress = [&] {
        const int count = answered();
        if (count > aReport.LargePingsAnswered) {
            aReport.LargePingsAnswered = count;
            lastAnswerMs = sent.elapsed();
        }
        return count;
    };
    asking.send(requests);
    aReport.BesideLargePings = AskPingsBeside(
        served[1].get(), aWatch, [&] { return progress() >= kLargePings; }, progress);
    progress();
    aReport.LargePingsMs =
        aReport.LargePingsAnswered == kLargePings ? lastAnswerMs : sent.elapsed();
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
    // The answers of 50,000 commands take a while in a build with the sanitizers, and longer on
    // a busy machine.
    aWatch.RunUntil(6 * kPatienceMs, ended);
    aReport.TrickleCutAfterMs = since.elapsed();
    for (const std::unique_ptr<SteadyReader>& reader : readers) {
        aReport.TrickleCut += reader->Ended() == SteadyReader::End::Reset ? 1 : 0;
        aReport.TrickleBytes += reader->ReceivedBytes();
    }
    readers.clear();
    aReport.Phases.push_back(aWatch.EndPhase(phase::kTrickleReaders));
}

QString DescribePings(const PingsBeside& aPings, const char* anAfter) {
    return QStringLiteral(
               "the slowest of %1 Pings took %2 ms; of the %3 asked after %4, %5 ms, %6 ms "
               "without the server's waits for a CPU")
        .arg(aPings.Asked)
        .arg(aPings.SlowestMs)
        .arg(aPings.AskedAfter)
        .arg(QLatin1String(anAfter))
        .arg(aPings.SlowestAfterMs)
        .arg(aPings.SlowestAfterHeldMs);
}

}  // namespace

const PeerPhase* PeerPhasesReport::Phase(const QString& aName) const {
    const auto found = std::find_if(Phases.begin(), Phases.end(),
                                    [&](const PeerPhase& aPhase) { return aPhase.Name == aName; });
    return found == Phases.end() ? nullptr : &*found;
}

PeerPhasesReport RunPeerPhases(SimulatedSession& aSession) {
    PeerPhasesReport report;
    {
        const std::unique_ptr<FakeClientProgram> first = aSession.Connect();
        if (!SimulatedSession::Greeted(*first)) {
            report.Failure = QStringLiteral("the server greeted no client");
            return report;
        }
        first->sendLiveData(1);
        if (!ProcessMessagesFor(kPatienceMs, [&] { return first->samples().size() >= 100; })) {
            report.Failure = QStringLiteral("no live data came");
            return report;
        }
        for (const RqelLPMSample& sample : first->samples()) {
            report.SimulatorAntennas.insert(sample.AntennaID());
        }
    }
    QBuffer login;
    TqelProtocol::encodeAuthenticatedUser(login, QStringLiteral("Coach"));
    QBuffer liveData;
    TqelProtocol::encodeLiveData(liveData, 1);
    LiveDataReader watcher(
        aSession.clientPort, login.data() + liveData.data(),
        [server = aSession.server->processId()] { return RunQueueWaitMs(server); });
    LiveDataWatch watch(watcher, aSession);
    if (!watch.RunUntil(kPatienceMs, [&] { return watcher.Served(); })) {
        report.Failure = QStringLiteral("no live data came to the client on a thread of its own");
        return report;
    }
    // The quiet phase begins once the live data flows.
    watch.EndPhase(QString());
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

    report.WatcherStayed = watcher.Ended() == LiveDataReader::End::Reading;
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
                     "%1: longest live-data gap %2 ms, %3 x quiet (%4 ms), %5 ms without the "
                     "server's waits for a CPU; %6 samples; server RSS at most %7 KiB")
                     .arg(phase.Name, -46)
                     .arg(phase.LongestGapMs, 5)
                     .arg(quietMs > 0 ? static_cast<double>(phase.LongestGapMs) / quietMs : 0.0, 5,
                          'f', 1)
                     .arg(quietMs)
                     .arg(phase.LongestHeldMs, 5)
                     .arg(samples, 7)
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
    lines << QStringLiteral("beside %1 clients that left, %2")
                 .arg(Leavers)
                 .arg(DescribePings(BesideLeavers, "they sent"));
    lines << QStringLiteral("beside %1 clients that sent a 1 MiB payload and left, %2")
                 .arg(PayloadLeavers)
                 .arg(DescribePings(BesidePayloadLeavers, "they sent"));
    lines << QStringLiteral("%1 of six 1 MiB Pings answered within %2 ms; beside them %3")
                 .arg(LargePingsAnswered)
                 .arg(LargePingsMs)
                 .arg(DescribePings(BesideLargePings, "they were answered"));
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
