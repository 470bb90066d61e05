// End to end: the built server, run headless beside the built simulated measurement system,
// serves live data to a client while peers misbehave beside it, phase by phase (the phases of the
// end-to-end test of misbehaving peers): web clients that read none of their answers, client-port
// peers that stop half-way through a large message, a datagram of odd length, a UDP flood, idle
// client-port connections beyond the cap, a slow but steady reader of a large HTTP answer, web
// clients that read a trickle of large answers, web clients that send a long request and leave at
// once, web clients that send a 1 MiB payload and leave at once, and six requests of a 1 MiB
// payload each. Reported for each phase: the longest pause of the live data, its ratio to the
// quiet phase of the same run (the baseline) and the longest pause less the time the server's
// main thread waited for a CPU, and the server's resident memory; then the memory before, with
// and after the peers, and what the other clients got. Last, how long the server takes to end
// when it is told to right after the clients with 1 MiB payloads sent them and left.
// Run by hand on a Release build: it starts the programs built beside it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "fakes/misbehaving_peers.h"
#include "platform/queued_call.h"
#include "support/peer_phases.h"
#include "support/simulated_session.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qel::test::SimulatedSession session({QStringLiteral(QEL_SERVER_EXE),
                                         QStringLiteral(QEL_SIMULATOR_EXE),
                                         QStringLiteral(QEL_CFG_DIR)});
    QString failure = session.Prepare();
    if (failure.isEmpty()) {
        failure = session.StartSession();
    }
    const qel::test::PeerPhasesReport report =
        failure.isEmpty() ? qel::test::RunPeerPhases(session) : qel::test::PeerPhasesReport{};
    if (failure.isEmpty()) {
        failure = report.Failure;
    }
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    std::printf("%s\n", qPrintable(report.Describe()));
    {
        qel::test::SilentTcpPeers leavers(session.webPort, qel::test::kPayloadLeavers,
                                          qel::test::LargePingRequest(),
                                          qel::test::SilentTcpPeers::Leave::AtOnce);
        qel::ProcessMessagesFor(qel::test::SimulatedSession::kPatienceMs,
                                [&] { return leavers.Sent(); });
        QElapsedTimer ending;
        ending.start();
        session.server->terminate();
        const bool ended = session.server->waitForFinished(60000);
        std::printf(
            "told to end right after %d clients sent a 1 MiB payload and left, the "
            "server %s after %lld ms\n",
            leavers.Connected(), ended ? "ended" : "had not ended",
            static_cast<long long>(ending.elapsed()));
    }
    if (!session.Stop() || session.server->exitCode() != 0) {
        std::fprintf(stderr, "the server did not end cleanly\n");
        return 1;
    }
    return 0;
}
