// End to end: the built server, run headless beside the built simulated measurement system,
// serves live data to a client while peers misbehave beside it, phase by phase (the phases of the
// end-to-end test of misbehaving peers): web clients that read none of their answers, client-port
// peers that stop half-way through a large message, a datagram of odd length, a UDP flood, idle
// client-port connections beyond the cap, a slow but steady reader of a large HTTP answer, web
// clients that read a trickle of large answers, and web clients that send a long request and
// leave at once. Reported for each phase: the longest
// pause of the live data and its ratio to the quiet phase of the same run (the baseline), and the
// server's resident memory; then the memory before, with and after the peers, and what the other
// clients got. Run by hand on a Release build: it starts the programs built beside it.

#include <QCoreApplication>
#include <cstdio>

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
    if (!session.Stop() || session.server->exitCode() != 0) {
        std::fprintf(stderr, "the server did not end cleanly\n");
        return 1;
    }
    return 0;
}
