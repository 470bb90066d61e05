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

// Starts the command line (program and arguments, quoted like a command line; no shell) and
// waits for it while pending repaints still run. Its input is empty and its output discarded.
// Returns the exit code, 128 + the signal for a program that was killed, or -1 when it could
// not be started.
int ExecuteAndWait(const QString& aCommandLine, int aShowCommand);
// The same for a program and its arguments as they stand, each one argument whatever it holds.
int ExecuteAndWait(const QString& aProgram, const QStringList& anArguments, int aShowCommand);

// Writes the embedded resource (a path in the program's resources, with or without the leading
// ":/") to the file, replacing an existing one. False when the resource is missing or the file
// cannot be written.
bool ExtractResourceToFile(const QString& aResourceName, const QString& aFileName);

namespace qel {

// The children this program started and has not yet seen end, so that none outlives the
// program: at exit each one still listed gets SIGTERM, and SIGKILL after a short grace. The list
// is guarded by a lock of its own: any thread may use these calls.

// Lists a started child; the first call also arranges the ending at exit.
void RegisterChildProcess(int64_t aProcessId);
// Takes a child off the list once its starter has reaped it.
void ForgetChildProcess(int64_t aProcessId);
// A child that its starter let go of while it ran: it stays listed, and is reaped here once it
// has ended, so that it does not linger as a zombie.
void AbandonChildProcess(int64_t aProcessId);
void ReapAbandonedChildProcesses();
// Ends every listed child (SIGTERM, SIGKILL after aGraceMs) and empties the list; waits a
// bounded time for them to end. Returns how many were listed.
int EndChildProcesses(int aGraceMs);
// How many children are listed.
int ChildProcessCount();

// The program raises its own priority (and its threads inherit it); a child it starts runs at
// normal priority instead, as children of a raised program do elsewhere, so that an encoder or a
// copy does not compete with the live work on equal terms. A child of a thread below normal
// keeps that lower priority. Set before the start; it runs in the child before the program.
void StartAtNormalPriority(QProcess& aProcess);

// A QProcess whose child is listed from its start until it has ended, and starts at normal
// priority. Freed while its child runs, it kills the child and reaps it (as QProcess would)
// before taking it off the list. Used on one thread, as a QProcess is.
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
