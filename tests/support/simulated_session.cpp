/*
 * Builds a private test installation and runs the simulator and the server against it. Prepare
 * must come first: it copies the two configuration files into the session's folder, gives them
 * free local ports, folders and a SQLite database there, and builds the environment every process
 * started by Run inherits. StartSession then prepares the database and starts both programs,
 * Connect attaches a fake client program to the server's client port, and Stop ends them. The free
 * functions sample a process's memory and CPU wait from /proc or ask the web port raw.
 */
#include "support/simulated_session.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <fstream>
#include <string>
#include <tuple>

#include "fakes/fake_lpm_server.h"
#include "fakes/fake_tcp_peer.h"
#include "foundation/protocol/client_protocol.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"

namespace qel::test {

SimulatedSession::SimulatedSession(SessionPrograms aPrograms) : programs(std::move(aPrograms)) {}

SimulatedSession::~SimulatedSession() {
    // Ending the programs here means a failed test cannot leave a simulator or server running.
    Stop();
}

// Returns an empty string on success, else the first step that failed; the files written before
// the failure stay.
QString SimulatedSession::Prepare() {
    if (!QDir().mkpath(folder.file(QStringLiteral("cfg")))) {
        return QStringLiteral("no folder for the configuration");
    }
    for (const char* name : {"qelServer.ini", "qelClient.ini"}) {
        if (!QFile::copy(programs.ConfigFolder + u'/' + QLatin1String(name),
                         folder.file(QStringLiteral("cfg/") + QLatin1String(name)))) {
            return QStringLiteral("cannot copy ") + QLatin1String(name);
        }
    }
    serverIni = folder.file(QStringLiteral("cfg/qelServer.ini"));
    const QString database = QStringLiteral("Provider=SQLite;Data Source=%1")
                                 .arg(folder.file(QStringLiteral("cfg/qelServer.db")));
    // Ports are drawn when writing, so two sessions on one machine get their own.
    clientPort = FreeLocalPort();
    webPort = FreeLocalPort();
    {
        IniFile ini(serverIni);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("TCP Server Port"), clientPort);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("WebServer Port"), webPort);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("Client Ini Location"),
                        folder.file(QStringLiteral("cfg/qelClient.ini")));
        for (const auto& [section, key, name] :
             {std::tuple{"General", "Qel File Location", "datasets/"},
              std::tuple{"Files", "VideoDir", "video/"},
              std::tuple{"Control", "LPM Save path", "lpm/"}}) {
            const QString path = folder.file(QString::fromLatin1(name));
            if (!QDir().mkpath(path)) {
                return QStringLiteral("no folder ") + path;
            }
            ini.WriteString(QString::fromLatin1(section), QString::fromLatin1(key), path);
        }
        ini.WriteString(QStringLiteral("Qelvani Database Connection"),
                        QStringLiteral("ConnectionString"), database);
        ini.WriteInteger(QStringLiteral("Field 1"), QStringLiteral("LPM Port"), FreeLocalPort());
        ini.WriteInteger(QStringLiteral("Field 1"), QStringLiteral("UDP Listen Port"),
                         FreeLocalPort());
        ini.UpdateFile();
    }
    IniFile client(folder.file(QStringLiteral("cfg/qelClient.ini")));
    client.WriteString(QStringLiteral("Database"), QStringLiteral("Connectionstring"), database);
    client.UpdateFile();

    // HOME, TMPDIR and XDG_CONFIG_HOME point into the folder so that whatever the programs store
    // per user stays in it; without DISPLAY they cannot reach a display.
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("QEL_LPM_HANDSHAKE_PORT"), QString::number(FreeLocalPort()));
    environment.remove(QStringLiteral("DISPLAY"));
    return {};
}

std::unique_ptr<QProcess> SimulatedSession::Run(const QString& aProgram,
                                                const QStringList& anArguments,
                                                const QString& aWorkingFolder) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(aWorkingFolder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(aProgram, anArguments);
    // The process is returned even if it did not start within five seconds; callers check its
    // state.
    process->waitForStarted(5000);
    return process;
}

QString SimulatedSession::StartSession(const QString& aServer) {
    // The database must exist before either program opens it, so this run has to end with exit
    // code 0 before the others start.
    auto prepare = Run(programs.Simulator, {QStringLiteral("--prepare-database"), serverIni});
    if (!prepare->waitForFinished(kPatienceMs) || prepare->exitCode() != 0) {
        return QStringLiteral("the simulator did not prepare the database");
    }
    simulator = Run(programs.Simulator, {serverIni});
    // An empty aServer means the session's own server program.
    server = Run(aServer.isEmpty() ? programs.Server : aServer,
                 {QStringLiteral("--headless"), serverIni});
    if (simulator->state() == QProcess::NotRunning || server->state() == QProcess::NotRunning) {
        return QStringLiteral("the simulator or the server did not start");
    }
    return {};
}

bool SimulatedSession::Stop() {
    bool ended = true;
    for (QProcess* process : {server.get(), simulator.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            // The server is ended before the simulator that feeds it.
            process->terminate();
            // waitForFinished comes first so that every process is waited for, even after one
            // already failed to end.
            ended = process->waitForFinished(15000) && ended;
        }
    }
    return ended;
}

// Retries until the server greets a connection or the patience runs out; on expiry the last client
// is returned anyway, unconnected or ungreeted, so the caller must check.
std::unique_ptr<FakeClientProgram> SimulatedSession::Connect(int aPatienceMs) const {
    const QDeadlineTimer deadline(aPatienceMs);
    for (;;) {
        auto client = std::make_unique<FakeClientProgram>();
        if (!client->connectTo(clientPort)) {
            if (deadline.hasExpired()) {
                return client;
            }
            QThread::msleep(100);
            continue;
        }
        // Waits for the greeting or for the server closing the connection, whichever comes first,
        // within what is left of the patience.
        ProcessMessagesFor(static_cast<int>(deadline.remainingTime()),
                           [&] { return Greeted(*client) || !client->peer().isConnected(); });
        if (Greeted(*client)) {
            // As the client programs do: a connection that sends nothing may be closed.
            QBuffer datagram;
            TqelProtocol::encodeAuthenticatedUser(datagram, QStringLiteral("Coach"));
            client->send(datagram);
            return client;
        }
        if (deadline.hasExpired()) {
            return client;
        }
        // Closed without the greeting: the server refused it for now.
        ProcessMessagesFor(100);
    }
}

bool SimulatedSession::Greeted(const FakeClientProgram& aClient) {
    return !aClient.messagesOfType(msg::ProtocolVersion).empty();
}

quint16 SimulatedSession::PositionPort() const {
    IniFile ini(serverIni);
    // A missing key gives port 0.
    return static_cast<quint16>(
        ini.ReadInteger(QStringLiteral("Field 1"), QStringLiteral("UDP Listen Port"), 0));
}

qint64 SimulatedSession::ServerResidentKiB() const {
    return server ? ResidentKiB(server->processId()) : 0;
}

qint64 ResidentKiB(qint64 aProcessId) {
    QFile status(QStringLiteral("/proc/%1/status").arg(aProcessId));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // A line reads like "VmRSS:\t  123456 kB": after the six bytes of the label and trimming, the
    // first word is 123456, already in KiB. A process that is gone, or a file without the line,
    // gives 0.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLongLong();
        }
    }
    return 0;
}

int64_t RunQueueWaitMs(qint64 aProcessId) {
    // The main thread's id is the process's. Read without Qt: threads of our own ask too.
    std::ifstream stat("/proc/" + std::to_string(aProcessId) + "/task/" +
                       std::to_string(aProcessId) + "/schedstat");
    int64_t runningNs = 0;
    int64_t waitingNs = 0;
    // schedstat holds the time spent on a CPU and then the time spent waiting in the run queue,
    // both in nanoseconds; 2,500,000,000 ns of waiting gives 2500 ms. An unreadable file gives 0.
    return stat >> runningNs >> waitingNs ? waitingNs / 1000000 : 0;
}

QByteArray AskWebRaw(quint16 aPort, const QByteArray& aRequest, int aPatienceMs) {
    FakeTcpPeer peer;
    if (!peer.connectTo(aPort)) {
        return {};
    }
    peer.send(aRequest);
    // An answer is taken as complete when its bytes end with '#'; otherwise whatever arrived
    // within the patience is returned, and an empty array if the connection failed.
    ProcessMessagesFor(aPatienceMs, [&] { return peer.received().endsWith('#'); });
    return peer.received();
}

}  // namespace qel::test
