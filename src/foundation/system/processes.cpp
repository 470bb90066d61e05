#include "foundation/system/processes.h"

#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/save_file.h"

namespace {

constexpr int kProcessStartTimeoutMs = 30000;
constexpr int kRepaintIntervalMs = 50;
constexpr qint64 kProcFileLimit = 4096;
// What the children get at exit between SIGTERM and SIGKILL, and how long a killed one may take.
constexpr int kExitGraceMs = 1000;
constexpr int kListedKilledWaitMs = 2000;
constexpr auto kChildPollInterval = std::chrono::milliseconds(10);
// What a program that ExecuteAndWait ends gets between SIGTERM and SIGKILL.
constexpr int kExecuteEndGraceMs = 2000;
// The status of a program that ends itself on SIGTERM or SIGINT (ffmpeg's).
constexpr int kStatusOnSignal = 255;

// The listed children; the list belongs to whichever thread holds gChildrenLock.
struct ListedChild {
    pid_t Id = 0;
    bool Abandoned = false;
    // Its starter asked it to quit.
    bool Quitting = false;
};
std::mutex gChildrenLock;
std::vector<ListedChild> gChildren;
// The children that EndListedChildren signalled while they ran; under gChildrenLock.
std::vector<pid_t> gEndedOnRequest;
bool gChildrenRefused = false;
std::once_flag gEndChildrenAtExit;

// Whether the child has ended. Reaped only when asked: its starter may still wait for it.
bool ChildEnded(pid_t anId, bool aReap) {
    siginfo_t info{};
    const int options = WEXITED | WNOHANG | (aReap ? 0 : WNOWAIT);
    if (::waitid(P_PID, static_cast<id_t>(anId), &info, options) != 0) {
        // Reaped already, or not a child of this program.
        return errno == ECHILD;
    }
    return info.si_pid == anId;
}

// Drops the ended ones; true when none is left. Waits at most aWaitMs.
bool WaitForChildrenEnded(std::vector<pid_t>& anIds, bool aReap, int aWaitMs) {
    const QDeadlineTimer deadline(aWaitMs);
    while (true) {
        std::erase_if(anIds, [aReap](pid_t anId) { return ChildEnded(anId, aReap); });
        if (anIds.empty() || deadline.hasExpired()) {
            return anIds.empty();
        }
        std::this_thread::sleep_for(kChildPollInterval);
    }
}

// Waits at most aWaitMs for the children asked to quit to end by themselves; their starters
// reap them.
void WaitForQuittingChildren(int aWaitMs) {
    std::vector<pid_t> quitting;
    {
        std::lock_guard lock(gChildrenLock);
        for (const ListedChild& child : gChildren) {
            if (child.Quitting && !child.Abandoned) {
                quitting.push_back(child.Id);
            }
        }
    }
    if (!quitting.empty()) {
        WaitForChildrenEnded(quitting, false, aWaitMs);
    }
}

int EndListedChildren(int aGraceMs, bool aReap) {
    std::vector<pid_t> ids;
    {
        std::lock_guard lock(gChildrenLock);
        for (const ListedChild& child : gChildren) {
            ids.push_back(child.Id);
            // One that already ended by itself keeps its own outcome.
            if (!ChildEnded(child.Id, false)) {
                gEndedOnRequest.push_back(child.Id);
            }
        }
        gChildren.clear();
    }
    const int listed = static_cast<int>(ids.size());
    for (const pid_t id : ids) {
        ::kill(id, SIGTERM);
    }
    if (!WaitForChildrenEnded(ids, aReap, aGraceMs)) {
        for (const pid_t id : ids) {
            ::kill(id, SIGKILL);
        }
        WaitForChildrenEnded(ids, aReap, kListedKilledWaitMs);
    }
    return listed;
}

// Nobody else reaps them now.
void EndChildProcessesAtExit() {
    EndListedChildren(kExitGraceMs, true);
}

QByteArray ReadProcFile(const QString& aPath) {
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(kProcFileLimit);
}

// A process that has ended but was not yet reaped by its parent is no longer running.
bool IsZombie(const QString& aProcFolder) {
    const QByteArray stat = ReadProcFile(aProcFolder + QStringLiteral("/stat"));
    // "pid (name) S ...": the name may itself hold ") ", so look after the last one.
    const qsizetype nameEnd = stat.lastIndexOf(") ");
    return nameEnd >= 0 && stat.size() > nameEnd + 2 && stat[nameEnd + 2] == 'Z';
}

bool ProcessMatches(const QString& aProcFolder, const QStringList& aNames) {
    QStringList candidates;
    QString executable = QFile::symLinkTarget(aProcFolder + QStringLiteral("/exe"));
    const QString deleted = QStringLiteral(" (deleted)");
    if (executable.endsWith(deleted)) {
        executable.chop(deleted.size());
    }
    if (!executable.isEmpty()) {
        candidates << executable << QFileInfo(executable).fileName();
    }
    // Other users' executables may not be readable; their command line is.
    const QByteArray commandLine = ReadProcFile(aProcFolder + QStringLiteral("/cmdline"));
    const QString firstArgument =
        QString::fromLocal8Bit(commandLine.left(commandLine.indexOf('\0')));
    if (!firstArgument.isEmpty()) {
        candidates << firstArgument << QFileInfo(firstArgument).fileName();
    }
    for (const QString& candidate : candidates) {
        for (const QString& name : aNames) {
            if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::vector<pid_t> RunningProcessesNamed(const QString& anExeName) {
    std::vector<pid_t> found;
    if (anExeName.trimmed().isEmpty()) {
        return found;
    }
    QStringList names{anExeName};
    const QString exeSuffix = QStringLiteral(".exe");
    if (anExeName.size() > exeSuffix.size() && anExeName.endsWith(exeSuffix, Qt::CaseInsensitive)) {
        names << anExeName.chopped(exeSuffix.size());
    }
    std::vector<pid_t> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const pid_t id = static_cast<pid_t>(entry.toLong(&isNumber));
        if (isNumber && id > 0) {
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    for (const pid_t id : ids) {
        const QString folder = QStringLiteral("/proc/%1").arg(id);
        if (ProcessMatches(folder, names) && !IsZombie(folder)) {
            found.push_back(id);
        }
    }
    return found;
}

// The program a name stands for: an executable file, or a bare name found on the path; empty when
// there is none.
QString ExecutableProgram(const QString& aName) {
    const QFileInfo info(aName);
    if (info.isFile() && info.isExecutable()) {
        return info.absoluteFilePath();
    }
    if (!info.exists() && !aName.contains(QLatin1Char('/'))) {
        return QStandardPaths::findExecutable(aName);
    }
    return {};
}

// Whether the calling thread runs above normal priority. System calls only: it also runs in a
// child between fork and exec.
bool ThreadRaised() {
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 && niceness < 0;
}

// Brings a raised calling thread back to normal priority; a lower one keeps its own.
void LeaveRaisedPriority() {
    if (ThreadRaised()) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0);
    }
}

// Starts a program that is not waited for, set up by aSetUp, at normal priority (see
// PrepareChildStart). Qt runs no child modifier for a detached start, and the child takes
// its starter's nice value: a raised caller starts it from a short thread of its own that has
// dropped to normal.
bool StartDetached(const std::function<void(QProcess&)>& aSetUp) {
    const auto start = [&aSetUp] {
        QProcess process;
        aSetUp(process);
        return process.startDetached();
    };
    if (!ThreadRaised()) {
        return start();
    }
    bool started = false;
    std::thread([&] {
        LeaveRaisedPriority();
        started = start();
    }).join();
    return started;
}

// Started on its own, in its folder. Nobody could answer a prompt of a program that is not
// waited for: its input is empty. A hidden program's output is discarded.
bool StartDetachedProgram(const QString& aProgram, const QStringList& anArguments,
                          int aShowCommand) {
    return StartDetached([&](QProcess& process) {
        process.setProgram(aProgram);
        process.setArguments(anArguments);
        process.setWorkingDirectory(QFileInfo(aProgram).absolutePath());
        process.setStandardInputFile(QProcess::nullDevice());
        if (aShowCommand == SW_HIDE) {
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
        }
    });
}

bool LooksLikeUrl(const QString& aText) {
    // Longer than one letter, so that "C:" stays a path.
    return QUrl(aText).scheme().size() > 1;
}

}  // namespace

int64_t FindProcessIdByExeName(const QString& anExeName) {
    const std::vector<pid_t> ids = RunningProcessesNamed(anExeName);
    return ids.empty() ? 0 : ids.front();
}

int KillProcessesByExeName(const QString& anExeName) {
    int ended = 0;
    for (const pid_t id : RunningProcessesNamed(anExeName)) {
        if (::kill(id, SIGKILL) == 0) {
            ++ended;
        }
    }
    return ended;
}

int ShellOpen(const QString& aFileName, const QString& aParameters, int aShowCommand) {
    if (aFileName.trimmed().isEmpty()) {
        return SE_ERR_FNF;
    }
    const QFileInfo info(aFileName);
    const QString program = ExecutableProgram(aFileName);
    if (!program.isEmpty()) {
        return StartDetachedProgram(program, QProcess::splitCommand(aParameters), aShowCommand)
                   ? qel::kShellOpenDone
                   : SE_ERR_FNF;
    }
    if (!info.exists() && !LooksLikeUrl(aFileName)) {
        return SE_ERR_FNF;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return SE_ERR_NOASSOC;
    }
    const bool started = StartDetached([&](QProcess& process) {
        process.setProgram(opener);
        process.setArguments({aFileName});
        if (info.exists()) {
            process.setWorkingDirectory(info.absolutePath());
        }
    });
    return started ? qel::kShellOpenDone : SE_ERR_NOASSOC;
}

int ShellOpen(const QString& aProgram, const QStringList& anArguments, int aShowCommand) {
    const QString program = ExecutableProgram(aProgram);
    if (program.isEmpty()) {
        return SE_ERR_FNF;
    }
    return StartDetachedProgram(program, anArguments, aShowCommand) ? qel::kShellOpenDone
                                                                    : SE_ERR_FNF;
}

int ExecuteAndWait(const QString& aCommandLine, int aShowCommand, int aTimeLimitMs) {
    QStringList arguments = QProcess::splitCommand(aCommandLine);
    if (arguments.isEmpty()) {
        return -1;
    }
    const QString program = arguments.takeFirst();
    return ExecuteAndWait(program, arguments, aShowCommand, aTimeLimitMs);
}

int ExecuteAndWait(const QString& aProgram, const QStringList& anArguments, int /*aShowCommand*/,
                   int aTimeLimitMs) {
    return qel::ExecuteAndWaitOutcome(aProgram, anArguments, aTimeLimitMs).ExitCode;
}

namespace qel {

QString ExitFailure(const QProcess& aProcess) {
    if (aProcess.exitStatus() == QProcess::CrashExit) {
        const int signal = aProcess.exitCode();
        const char* name = sigabbrev_np(signal);
        return name ? QStringLiteral("ended by signal %1 (SIG%2)").arg(signal).arg(name)
                    : QStringLiteral("ended by signal %1").arg(signal);
    }
    if (aProcess.exitCode() != 0) {
        return QStringLiteral("exited with status %1").arg(aProcess.exitCode());
    }
    return {};
}

bool EndedAsSignalled(const QProcess& aProcess) {
    if (aProcess.exitStatus() == QProcess::CrashExit) {
        return aProcess.exitCode() == SIGTERM || aProcess.exitCode() == SIGKILL;
    }
    return aProcess.exitCode() == kStatusOnSignal;
}

ProgramOutcome ExecuteAndWaitOutcome(const QString& aProgram, const QStringList& anArguments,
                                     int aTimeLimitMs) {
    ProgramOutcome outcome;
    if (aProgram.isEmpty()) {
        outcome.Failure = QStringLiteral("not started: no program");
        return outcome;
    }
    if (ChildProcessesRefused()) {
        outcome.Failure = QStringLiteral("not started: the program is closing");
        return outcome;
    }
    const int limitMs = std::max(aTimeLimitMs, 0);
    const QDeadlineTimer limit(limitMs);
    TrackedProcess process;
    process.setProgram(aProgram);
    process.setArguments(anArguments);
    // Nobody could answer a prompt, and unread output would fill the pipe and stall the child.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kProcessStartTimeoutMs)) {
        outcome.Failure = QStringLiteral("not started: ") + process.errorString();
        process.kill();
        process.waitForFinished(kProcessStartTimeoutMs);
        return outcome;
    }
    // Kept: QProcess forgets it once the program has ended.
    const int64_t id = process.processId();
    bool limitReached = false;
    while (!process.waitForFinished(kRepaintIntervalMs)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        if (limit.hasExpired()) {
            limitReached = true;
            process.terminate();
            if (!process.waitForFinished(kExecuteEndGraceMs)) {
                process.kill();
                process.waitForFinished(kProcessStartTimeoutMs);
            }
            break;
        }
        // Repaints only: any other event could re-enter the caller while it waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
    outcome.ExitCode =
        process.exitStatus() == QProcess::CrashExit ? 128 + process.exitCode() : process.exitCode();
    if (limitReached) {
        outcome.Failure = QStringLiteral("ended at its time limit of %1 s")
                              .arg(QString::number(limitMs / 1000.0));
    } else if (ChildEndedOnRequest(id)) {
        outcome.Failure = QStringLiteral("ended as the program closes");
    } else {
        outcome.Failure = ExitFailure(process);
    }
    return outcome;
}

}  // namespace qel

bool ExtractResourceToFile(const QString& aResourceName, const QString& aFileName) {
    QString path = aResourceName;
    while (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    QFile resource(QStringLiteral(":/") + path);
    if (path.isEmpty() || !resource.open(QIODevice::ReadOnly)) {
        return false;
    }
    return qel::ReplaceFileContent(aFileName, resource.readAll());
}

namespace qel {

bool RegisterChildProcess(int64_t aProcessId) {
    if (aProcessId <= 0) {
        return false;
    }
    std::call_once(gEndChildrenAtExit, [] { std::atexit(EndChildProcessesAtExit); });
    std::lock_guard lock(gChildrenLock);
    if (gChildrenRefused) {
        return false;
    }
    const auto id = static_cast<pid_t>(aProcessId);
    // The id is a new child's now.
    std::erase(gEndedOnRequest, id);
    gChildren.push_back({id, false, false});
    return true;
}

void ForgetChildProcess(int64_t aProcessId) {
    std::lock_guard lock(gChildrenLock);
    std::erase_if(gChildren, [aProcessId](const ListedChild& aChild) {
        return aChild.Id == static_cast<pid_t>(aProcessId);
    });
}

void AbandonChildProcess(int64_t aProcessId) {
    std::lock_guard lock(gChildrenLock);
    for (ListedChild& child : gChildren) {
        if (child.Id == static_cast<pid_t>(aProcessId)) {
            child.Abandoned = true;
        }
    }
}

void ReapAbandonedChildProcesses() {
    std::lock_guard lock(gChildrenLock);
    std::erase_if(gChildren, [](const ListedChild& aChild) {
        return aChild.Abandoned && ::waitpid(aChild.Id, nullptr, WNOHANG) != 0;
    });
}

int EndChildProcesses(int aGraceMs, int aQuitWaitMs) {
    if (aQuitWaitMs > 0) {
        WaitForQuittingChildren(aQuitWaitMs);
    }
    return EndListedChildren(aGraceMs, false);
}

void MarkChildQuitting(int64_t aProcessId) {
    std::lock_guard lock(gChildrenLock);
    for (ListedChild& child : gChildren) {
        if (child.Id == static_cast<pid_t>(aProcessId)) {
            child.Quitting = true;
        }
    }
}

bool ChildEndedOnRequest(int64_t aProcessId) {
    if (aProcessId <= 0) {
        return false;
    }
    std::lock_guard lock(gChildrenLock);
    return std::find(gEndedOnRequest.begin(), gEndedOnRequest.end(),
                     static_cast<pid_t>(aProcessId)) != gEndedOnRequest.end();
}

int ChildProcessCount() {
    std::lock_guard lock(gChildrenLock);
    return static_cast<int>(gChildren.size());
}

void RefuseChildProcesses() {
    std::lock_guard lock(gChildrenLock);
    gChildrenRefused = true;
}

bool ChildProcessesRefused() {
    std::lock_guard lock(gChildrenLock);
    return gChildrenRefused;
}

void AllowChildProcesses() {
    std::lock_guard lock(gChildrenLock);
    gChildrenRefused = false;
}

void PrepareChildStart(QProcess& aProcess) {
    const pid_t program = getpid();
    aProcess.setChildProcessModifier([program] {
        LeaveRaisedPriority();
        // SIGKILL: the program may have died in any way, and the child must end whatever it
        // does with other signals.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program died before the tie was made: the child is already an orphan.
        if (getppid() != program) {
            _exit(127);
        }
    });
}

TrackedProcess::TrackedProcess() {
    PrepareChildStart(*this);
    // Emitted on this object's thread, from its start or wait calls.
    connect(this, &QProcess::started, this, [this] {
        FListedId = processId();
        if (!RegisterChildProcess(FListedId)) {
            // Started while the close began: it must not hold anyone up.
            FListedId = 0;
            kill();
        }
    });
    connect(this, &QProcess::finished, this, [this] { ForgetChildProcess(FListedId); });
}

TrackedProcess::~TrackedProcess() {
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished();
    }
    // An abandoned child stays listed until it is reaped.
    if (FListedId > 0 && state() == QProcess::NotRunning) {
        std::lock_guard lock(gChildrenLock);
        std::erase_if(gChildren, [this](const ListedChild& aChild) {
            return aChild.Id == static_cast<pid_t>(FListedId) && !aChild.Abandoned;
        });
    }
}

}  // namespace qel
