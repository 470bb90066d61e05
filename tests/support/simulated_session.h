#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

#include "fakes/fake_client_program.h"
#include "support/temp_folder.h"

namespace qel::test {

// Where the built programs and the embedded default configuration are.
struct SessionPrograms {
    QString Server;
    QString Simulator;
    QString ConfigFolder;
};

// The built server and the built simulated measurement system on a copy of the embedded default
// configuration, with free ports and every file in a temporary folder. It uses no test framework
// (a benchmark runs it too): each step answers whether it worked.
class SimulatedSession {
public:
    static constexpr int kPatienceMs = 30000;

    explicit SimulatedSession(SessionPrograms aPrograms);
    // Ends what still runs.
    ~SimulatedSession();
    SimulatedSession(const SimulatedSession&) = delete;
    SimulatedSession& operator=(const SimulatedSession&) = delete;

    // Writes the copy of the configuration; empty when it worked, else what failed.
    QString Prepare();
    // Starts a program in the session's environment; it runs unless its state says otherwise.
    std::unique_ptr<QProcess> Run(const QString& aProgram, const QStringList& anArguments,
                                  const QString& aWorkingFolder = QString()) const;
    // The simulator's preparation written into the database, then the simulator and the headless
    // server (aServer, the built one when empty) started; empty when it worked.
    QString StartSession(const QString& aServer = QString());
    // Ends the server and the simulator with SIGTERM; whether both ended in time.
    bool Stop();

    // A client of the client port that names its user once the server greeted it; a connection
    // closed without the greeting is tried again until aPatienceMs ran out (the last one is
    // returned).
    std::unique_ptr<FakeClientProgram> Connect(int aPatienceMs = kPatienceMs) const;
    static bool Greeted(const FakeClientProgram& aClient);

    // The UDP port the simulated LPM sends its positions to.
    quint16 PositionPort() const;
    // The server's resident memory in KiB; 0 when it cannot be read.
    qint64 ServerResidentKiB() const;

    const SessionPrograms programs;
    TempFolder folder;
    QString serverIni;
    quint16 clientPort = 0;
    quint16 webPort = 0;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> simulator;
    std::unique_ptr<QProcess> server;
};

// The resident memory of a process in KiB; 0 when it cannot be read.
qint64 ResidentKiB(qint64 aProcessId);
// How long the main thread of a process has waited for a CPU while it could run, in all, in ms
// (the scheduler's statistics); 0 when they cannot be read. Any thread may ask.
int64_t RunQueueWaitMs(qint64 aProcessId);

// One raw web request on a connection of its own: the answer, empty when none came in time
// (a server that refuses the connection closes it without one).
QByteArray AskWebRaw(quint16 aPort, const QByteArray& aRequest, int aPatienceMs);

}  // namespace qel::test
