#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

// Window show commands of the process calls. Console programs here have no window of their own,
// so they are accepted and ignored.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
};

// Errors of ShellOpen, which returns a value above 32 on success.
enum : int {
    SE_ERR_FNF = 2,       // the file was not found
    SE_ERR_NOASSOC = 31,  // nothing could open it
};

namespace qel {
// What ShellOpen returns when it started the program or the opener.
constexpr int kShellOpenDone = 42;
}  // namespace qel

// Processes match an executable name when the file name or the whole path of their executable
// (or of their first command-line argument) equals it, ignoring case. A name ending in ".exe"
// also matches the program without that extension, as programs are named on this platform.

// The id of the first running process matching the name; 0 when none does.
int64_t FindProcessIdByExeName(const QString& anExeName);

// Ends every running process matching the name at once (it cannot clean up). Returns how many
// were ended.
int KillProcessesByExeName(const QString& anExeName);

// Opens the file or folder as the desktop would, in the file's folder: a program is started
// with the parameters (split like a command line) and an empty input, anything else goes to the
// desktop's opener.
int ShellOpen(const QString& aFileName, const QString& aParameters, int aShowCommand);
// Starts the program (an executable file, or a name found on the path) with its arguments as
// they stand, each one argument whatever it holds (no shell, no splitting), in its folder and
// with an empty input; SW_HIDE discards its output. Returns as ShellOpen does.
int ShellOpen(const QString& aProgram, const QStringList& anArguments, int aShowCommand);

namespace qel {
// How long ExecuteAndWait lets a program run unless told otherwise.
constexpr int kExecuteAndWaitLimitMs = 10 * 60 * 1000;

// How a program that ExecuteAndWait ran ended.
struct ProgramOutcome {
    // What ExecuteAndWait returns.
    int ExitCode = -1;
    // Why it did not end well; empty only after it exited by itself with status 0. "not
    // started: <reason>", "exited with status N", "ended by signal N (SIGNAME)", "ended at its
    // time limit of N s" or "ended as the program closes" (whatever status it then gave).
    QString Failure;

    bool Succeeded() const { return Failure.isEmpty(); }
};

// How a program that ended by itself failed: "exited with status N" or "ended by signal N
// (SIGNAME)"; empty for a clean exit.
QString ExitFailure(const QProcess& aProcess);
// Whether the ended program's end is what the signals this program sends give: status 255 (a
// program that ends itself on the signal, as ffmpeg does), or SIGTERM or SIGKILL.
bool EndedAsSignalled(const QProcess& aProcess);
}  // namespace qel

// Starts the command line (program and arguments, quoted like a command line; no shell) and
// waits for it while pending repaints still run. Its input is empty and its output discarded.
// A program still running after aTimeLimitMs is ended (SIGTERM, SIGKILL after a short grace),
// and so is one that the program's close ends (EndChildProcesses). Returns the exit code,
// 128 + the signal for a program that was killed, or -1 when it could not be started or child
// starts are refused (RefuseChildProcesses).
int ExecuteAndWait(const QString& aCommandLine, int aShowCommand,
                   int aTimeLimitMs = qel::kExecuteAndWaitLimitMs);
// The same for a program and its arguments as they stand, each one argument whatever it holds.
int ExecuteAndWait(const QString& aProgram, const QStringList& anArguments, int aShowCommand,
                   int aTimeLimitMs = qel::kExecuteAndWaitLimitMs);

namespace qel {
// ExecuteAndWait of a program and its arguments, telling how the program ended: for a caller
// that must not go on after a program that failed, was cut short or never ran.
ProgramOutcome ExecuteAndWaitOutcome(const QString& aProgram, const QStringList& anArguments,
                                     int aTimeLimitMs = kExecuteAndWaitLimitMs);
}  // namespace qel

// Writes the embedded resource (a path in the program's resources, with or without the leading
// ":/") to the file, replacing an existing one. False when the resource is missing or the file
// cannot be written.
bool ExtractResourceToFile(const QString& aResourceName, const QString& aFileName);

namespace qel {

// The children this program started and has not yet seen end, so that none outlives the
// program: at exit each one still listed gets SIGTERM, and SIGKILL after a short grace. The list
// and the refusal below are guarded by a lock of their own: any thread may use these calls.
// A program killed outright cannot end them: each child is also tied to the thread that started
// it (see PrepareChildStart), and their starters wait for them.

// Lists a started child; the first call also arranges the ending at exit. False, and not
// listed, when child starts are refused: the caller ends the child.
bool RegisterChildProcess(int64_t aProcessId);
// Takes a child off the list once its starter has reaped it.
void ForgetChildProcess(int64_t aProcessId);
// A child that its starter let go of while it ran: it stays listed, and is reaped here once it
// has ended, so that it does not linger as a zombie.
void AbandonChildProcess(int64_t aProcessId);
void ReapAbandonedChildProcesses();
// Ends every listed child (SIGTERM, SIGKILL after aGraceMs) and empties the list; waits a
// bounded time for them to end. Children asked to quit (MarkChildQuitting) first get up to
// aQuitWaitMs to end by themselves (ffmpeg finishing its file after "q"). Returns how many were
// listed.
int EndChildProcesses(int aGraceMs, int aQuitWaitMs = 0);
// A listed child that its starter asked to quit: the close gives it a moment to do so.
void MarkChildQuitting(int64_t aProcessId);
// Whether EndChildProcesses signalled this child: its end was asked for, not a failure of its
// own, whatever status it gave. Forgotten once a new child gets the same id.
bool ChildEndedOnRequest(int64_t aProcessId);
// How many children are listed.
int ChildProcessCount();

// The program closes: no listed child starts from now on (ExecuteAndWait and the command-line
// runner fail to start one, and a child listed all the same is killed at once), so that the
// close can end the listed ones and nothing then waits on a child. AllowChildProcesses undoes
// it, for tests that close a program inside the test process.
void RefuseChildProcesses();
bool ChildProcessesRefused();
void AllowChildProcesses();

// Prepares a child's start; runs in the child before the program. The program raises its own
// priority (and its threads inherit it); a child it starts runs at normal priority instead, as
// children of a raised program do elsewhere, so that an encoder or a copy does not compete with
// the live work on equal terms (a child of a thread below normal keeps that lower priority).
// And the child is killed when the thread that starts it ends, which a program that is killed
// outright does at once: so the starting thread must live as long as the child, as a thread that
// waits for its child does (the command-line runner's, ExecuteAndWait's caller).
void PrepareChildStart(QProcess& aProcess);

// A QProcess whose child is listed from its start until it has ended, and is prepared by
// PrepareChildStart. Freed while its child runs, it kills the child and reaps it (as QProcess
// would) before taking it off the list. Used on one thread, as a QProcess is.
class TrackedProcess : public QProcess {
public:
    TrackedProcess();
    ~TrackedProcess() override;
    TrackedProcess(const TrackedProcess&) = delete;
    TrackedProcess& operator=(const TrackedProcess&) = delete;

private:
    // Set on start, read on the same thread.
    qint64 FListedId = 0;
};

}  // namespace qel
