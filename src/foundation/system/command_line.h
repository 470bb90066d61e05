#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QProcess;
class TqelCommandLine;

using TqelProcCmdOutput = std::function<void(const QString& aText)>;
using TqelProcCmdNotify = std::function<void(TqelCommandLine* sender)>;

// Runs one console program on a thread of its own with the program's standard input, output
// and error on pipes: reports the output as text, lets its owner type into the program's input
// and tells the owner when the program has ended. Asking the program to stop is the owner's
// business (ffmpeg quits on "q"); a program still running when the runner is terminated or
// destroyed (after a second's wait) is ended: SIGTERM, then SIGKILL after a short grace, and
// the owner is told which it took. A program that cannot be started is reported as output with
// the system's reason, and StartError says so when the finish notification comes; one that
// failed, ExitError; one that a signal of this program ended (the runner's own end, the
// program's close) with status 255 or by that signal, EndOnRequest. Asked to quit, a program
// ends well only with status 0: any other status is its own failure.
//
// Threads: made, fed and destroyed on the owner's thread (the main thread), whose event loop
// receives the output and the finish notification as queued calls; calls still queued when the
// runner is destroyed are dropped. The runner's thread owns the child process and notes how it
// ended. FLock guards FCommand, FThreadName, FPendingInput, FStartError, FExitError,
// FEndOnRequest and FEndReport; the flags and the process id are atomic. The hooks, FReleased and
// the list of released runners (Release, FinishReleased) belong to the owner's thread.
class TqelCommandLine : public QThread {
    Q_OBJECT

public:
    // Not suspended: the thread starts at once, with the command interpreter as the command.
    explicit TqelCommandLine(bool CreateSuspended);
    // Asks the program to quit (OnDoCloseProcess), tells OnDestroy, gives the thread a second to
    // end by itself, then ends the polling, and the program if it still runs, and waits for the
    // thread. What it did to the program reaches OnNewOutput directly.
    ~TqelCommandLine() override;

    // Starts aCommand (a program and its arguments, quoted like a command line; no shell). A
    // read interval of 0 or less keeps 40 ms. The caller owns the runner.
    static std::unique_ptr<TqelCommandLine> RunDosCommand(
        const QString& aCommand, TqelProcCmdOutput aOnNewOutput,
        TqelProcCmdNotify aOnDoCloseProcessCommand, TqelProcCmdNotify aOnExecuteFinished,
        TqelProcCmdNotify aOnDestroy, int aReadinterval);

    // Lets go of a running runner without holding the calling thread: asks the program to quit
    // (OnDoCloseProcess) and tells OnDestroy, as the destructor would, then drops every hook.
    // aOnExecuteFinished, when given, becomes the finish hook: the program's end is still told
    // (a call already queued included), on the owner's thread, to a hook that must not reach
    // the owner that let go. The program gets the destructor's second to quit and is then ended
    // on the runner's own thread; the runner is freed on its owner's event loop once that thread
    // has ended, or by FinishReleased. The program stays a listed child meanwhile, so it never
    // outlives the server.
    static void Release(std::unique_ptr<TqelCommandLine> aRunner,
                        TqelProcCmdNotify aOnExecuteFinished = nullptr);
    // The program's last step of its close, once its programs were ended and their owners let go
    // of their runners: no event loop runs after it. Waits up to aWaitMs in all for the threads
    // of the released runners, tells each finish hook given to Release that was not told yet,
    // on this thread, and frees the runners whose thread has ended. A hook told before its
    // program's end is known sees IsExecuting() true; that runner frees itself as Release says.
    static void FinishReleased(int aWaitMs);

    // Asks the program to quit through the owner's close hook, once: the destructor and Release
    // do not ask again. The program's close gives it a moment to quit (MarkChildQuitting). Nothing
    // without a close hook or once the runner no longer executes. On the owner's thread.
    void AskToQuit();
    // Starts a runner that was created suspended.
    void Start();
    // Marks the thread terminated: the polling ends at its next wait, and a program still
    // running is ended.
    void Terminate();

    // Sends the text (UTF-8) to the program's input; dropped once ProgramTerminated is set.
    // Callable from any thread; the runner's thread writes it within one read interval.
    void WriteOut(const QString& aInString);
    // WriteOut of the text followed by "\r\n".
    void WriteLnOut(const QString& aInString);

    int ReadInterval() const { return FReadInterval; }
    void setReadInterval(int aValue) { FReadInterval = aValue; }
    QString Command() const;
    void setCommand(const QString& aValue);
    // Names the runner's own thread (the system keeps 15 bytes of it): at its start, or within
    // one read interval when it already runs. The caller's thread keeps its name.
    void setThreadName(const QString& aValue);
    QString ThreadName() const;
    bool IsExecuting() const { return FIsExecuting; }
    bool ProgramTerminated() const { return FProgramTerminated; }
    void setProgramTerminated(bool aValue) { FProgramTerminated = aValue; }
    // The program's process id once it started (kept after it ended); 0 before.
    int64_t ProcessId() const { return FProcessId; }
    // Why the program could not be started; empty when it started or has not been tried yet.
    QString StartError() const;
    // How the program failed: "exited with status N" or "ended by signal N (SIGNAME)", also
    // after it was asked to quit. Empty while it runs, after a clean exit and when a signal of
    // this program ended it.
    QString ExitError() const;
    // How a program that a signal of this program ended (the runner's end, EndChildProcesses)
    // ended: status 255 (a program's own exit on the signal) or that signal, in the words of
    // ExitError.
    QString EndOnRequest() const;

protected:
    virtual void TerminatedSet();
    virtual void Execute();

private:
    void run() override;
    // Hands output to FOnNewOutput, trimmed, on the owner's thread.
    void NewOutput(const QString& aText);
    QByteArray TakePendingInput();
    // On the runner's thread.
    void ApplyThreadName();
    // Ends the program that did not quit, on the runner's thread, and reports how. False when
    // not even SIGKILL ended it in time; aSignalled when it was signalled.
    bool EndProgram(QProcess& aProcess, bool& aSignalled);
    // Keeps how the ended program failed: as EndOnRequest or as ExitError.
    void KeepOutcome(const QProcess& aProcess, bool aSignalled);
    // The owner's hooks of the runner's end: OnDoCloseProcess while executing, then OnDestroy.
    void TellOwnerOfTheEnd();
    // The finish hook, once: by the thread's last queued call or by the close's last step,
    // whichever comes first. On the owner's thread.
    void TellFinished();
    // The report of EndProgram, once: on the owner's thread.
    QString TakeEndReport();

    std::atomic<int> FReadInterval{40};
    std::atomic<bool> FIsExecuting{false};
    std::atomic<bool> FProgramTerminated{false};
    std::atomic<bool> FThreadNamePending{false};
    std::atomic<int64_t> FProcessId{0};
    // The owner's close hook was called.
    std::atomic<bool> FQuitAsked{false};
    // When a released runner ends its program (milliseconds of the steady clock); 0 for never.
    std::atomic<int64_t> FReleaseEndAtMs{0};
    // Set by the runner's thread when its work is done, before its last queued call.
    std::atomic<bool> FRunEnded{false};
    // Released: on the list of released runners; the thread's last queued call frees it. The
    // owner's thread only.
    bool FReleased = false;
    mutable std::mutex FLock;
    QString FCommand;
    QString FThreadName;
    QByteArray FPendingInput;
    QString FStartError;
    QString FExitError;
    QString FEndOnRequest;
    QString FEndReport;
    // Set before the thread starts; read, and cleared or replaced by Release, on the owner's
    // thread only.
    TqelProcCmdOutput FOnNewOutput;
    TqelProcCmdNotify FOnDoCloseProcess;
    TqelProcCmdNotify FOnExecuteFinished;
    TqelProcCmdNotify FOnDestroy;
};
