#include "foundation/system/command_line.h"

#include <pthread.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringDecoder>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/system/processes.h"
#include "foundation/text_utils.h"
#include "platform/crash_reporter.h"
#include "platform/queued_call.h"
#include "platform/thread_name.h"

namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kOwnEndWaitMs = 1000;
// A program that did not quit gets this long to end on SIGTERM before it is killed.
constexpr int kTerminateGraceMs = 2000;
constexpr int kKilledEndWaitMs = 5000;

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A listed child that can be let go of while it runs: QProcess would wait for it on destruction.
// Only one that not even SIGKILL ended in time is let go of; it stays listed, to be reaped.
class ChildProcess : public qel::TrackedProcess {
public:
    void Abandon() {
        qel::AbandonChildProcess(processId());
        closeWriteChannel();
        setProcessState(QProcess::NotRunning);
    }
};

// The program to run for an empty command line.
QString CommandInterpreter() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral("/bin/sh");
}

// The released runners not yet freed, for the close's last step. The owners' thread only.
std::vector<TqelCommandLine*> gReleased;

}  // namespace

TqelCommandLine::TqelCommandLine(bool CreateSuspended) {
    qel::ReapAbandonedChildProcesses();
    if (!CreateSuspended) {
        Start();
    }
}

TqelCommandLine::~TqelCommandLine() {
    TellOwnerOfTheEnd();
    if (!wait(QDeadlineTimer(kOwnEndWaitMs)) && FOnNewOutput) {
        try {
            FOnNewOutput(QStringLiteral("Ending process timedout"));
        } catch (...) {
            // The owner's handler may fail; destruction goes on.
        }
    }
    Terminate();
    wait();
    // Queued reports are dropped from here on: what was done to the program is told directly.
    const QString endReport = TakeEndReport();
    if (!endReport.isEmpty() && FOnNewOutput) {
        try {
            FOnNewOutput(endReport);
        } catch (...) {
            // The owner's handler may fail; destruction goes on.
        }
    }
    qel::ReapAbandonedChildProcesses();
    if (FReleased) {
        std::erase(gReleased, this);
    }
}

void TqelCommandLine::AskToQuit() {
    if (!FOnDoCloseProcess || !FIsExecuting || FQuitAsked.exchange(true)) {
        return;
    }
    // Seen by the runner's thread once it has the program's id, if not here.
    const int64_t id = FProcessId;
    if (id > 0) {
        qel::MarkChildQuitting(id);
    }
    FOnDoCloseProcess(this);
}

void TqelCommandLine::TellOwnerOfTheEnd() {
    try {
        AskToQuit();
        if (FOnDestroy) {
            FOnDestroy(this);
        }
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("TqelCommandLine.Destroy"));
    } catch (...) {
        qel::CrashReporter::ReportUnknown(QStringLiteral("TqelCommandLine.Destroy"));
    }
}

void TqelCommandLine::Release(std::unique_ptr<TqelCommandLine> aRunner,
                              TqelProcCmdNotify aOnExecuteFinished) {
    if (!aRunner) {
        return;
    }
    aRunner->TellOwnerOfTheEnd();
    aRunner->FOnNewOutput = nullptr;
    aRunner->FOnDoCloseProcess = nullptr;
    aRunner->FOnExecuteFinished = std::move(aOnExecuteFinished);
    aRunner->FOnDestroy = nullptr;
    aRunner->FReleaseEndAtMs = SteadyNowMs() + kOwnEndWaitMs;
    TqelCommandLine* runner = aRunner.release();
    runner->FReleased = true;
    gReleased.push_back(runner);
    // Its work has ended: the thread is about to, and a call still queued goes with the runner.
    // Otherwise the thread's last queued call frees it.
    if (runner->FRunEnded || !runner->isRunning()) {
        runner->deleteLater();
    }
}

void TqelCommandLine::FinishReleased(int aWaitMs) {
    const QDeadlineTimer deadline(aWaitMs);
    // Freeing a runner takes it off the list.
    const std::vector<TqelCommandLine*> released = gReleased;
    for (TqelCommandLine* runner : released) {
        const bool ended = runner->wait(deadline);
        // No event loop catches what the hook raises here.
        try {
            runner->TellFinished();
        } catch (const std::exception& e) {
            qel::CrashReporter::Report(e, QStringLiteral("TqelCommandLine.FinishReleased"));
        } catch (...) {
            qel::CrashReporter::ReportUnknown(QStringLiteral("TqelCommandLine.FinishReleased"));
        }
        if (ended) {
            delete runner;
        }
    }
}

std::unique_ptr<TqelCommandLine> TqelCommandLine::RunDosCommand(
    const QString& aCommand, TqelProcCmdOutput aOnNewOutput,
    TqelProcCmdNotify aOnDoCloseProcessCommand, TqelProcCmdNotify aOnExecuteFinished,
    TqelProcCmdNotify aOnDestroy, int aReadinterval) {
    auto runner = std::make_unique<TqelCommandLine>(true);
    runner->setCommand(aCommand);
    runner->FOnNewOutput = std::move(aOnNewOutput);
    runner->FOnDoCloseProcess = std::move(aOnDoCloseProcessCommand);
    runner->FOnExecuteFinished = std::move(aOnExecuteFinished);
    runner->FOnDestroy = std::move(aOnDestroy);
    if (aReadinterval > 0) {
        runner->setReadInterval(aReadinterval);
    }
    runner->Start();
    return runner;
}

void TqelCommandLine::Start() {
    // Executing from here on, so that a runner destroyed before its thread got going still
    // asks its program to quit.
    FIsExecuting = true;
    // One step above normal; where the system refuses it the thread runs at normal priority.
    start(QThread::HighPriority);
}

void TqelCommandLine::Terminate() {
    requestInterruption();
    TerminatedSet();
}

void TqelCommandLine::TerminatedSet() {
    FProgramTerminated = true;
}

void TqelCommandLine::WriteOut(const QString& aInString) {
    if (FProgramTerminated) {
        return;
    }
    std::lock_guard lock(FLock);
    FPendingInput += aInString.toUtf8();
}

void TqelCommandLine::WriteLnOut(const QString& aInString) {
    WriteOut(aInString + QStringLiteral("\r\n"));
}

QString TqelCommandLine::Command() const {
    std::lock_guard lock(FLock);
    return FCommand;
}

void TqelCommandLine::setCommand(const QString& aValue) {
    std::lock_guard lock(FLock);
    FCommand = aValue;
}

void TqelCommandLine::setThreadName(const QString& aValue) {
    {
        std::lock_guard lock(FLock);
        FThreadName = aValue;
    }
    FThreadNamePending = true;
}

QString TqelCommandLine::ThreadName() const {
    std::lock_guard lock(FLock);
    return FThreadName;
}

void TqelCommandLine::ApplyThreadName() {
    if (!FThreadNamePending.exchange(false)) {
        return;
    }
    const QByteArray name = qel::ThreadName(ThreadName());
    if (!name.isEmpty()) {
        pthread_setname_np(pthread_self(), name.constData());
    }
}

QString TqelCommandLine::StartError() const {
    std::lock_guard lock(FLock);
    return FStartError;
}

QString TqelCommandLine::ExitError() const {
    std::lock_guard lock(FLock);
    return FExitError;
}

QString TqelCommandLine::EndOnRequest() const {
    std::lock_guard lock(FLock);
    return FEndOnRequest;
}

QString TqelCommandLine::TakeEndReport() {
    std::lock_guard lock(FLock);
    return std::exchange(FEndReport, QString());
}

QByteArray TqelCommandLine::TakePendingInput() {
    std::lock_guard lock(FLock);
    return std::exchange(FPendingInput, QByteArray());
}

void TqelCommandLine::run() {
    ApplyThreadName();
    try {
        Execute();
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("TqelCommandLine.Execute"));
    } catch (...) {
        qel::CrashReporter::ReportUnknown(QStringLiteral("TqelCommandLine.Execute"));
    }
    FRunEnded = true;
    qel::QueueCall(this, [this] {
        if (FReleased) {
            deleteLater();
        }
    });
}

void TqelCommandLine::Execute() {
    FIsExecuting = true;
    try {
        QString command = Command();
        if (command.trimmed().isEmpty()) {
            command = CommandInterpreter();
        }
        QStringList arguments = QProcess::splitCommand(command);
        ChildProcess process;
        bool started = false;
        const bool refused = qel::ChildProcessesRefused();
        if (!arguments.isEmpty()) {
            process.setProgram(arguments.takeFirst());
            process.setArguments(arguments);
            if (!refused) {
                process.start(QIODevice::ReadWrite);
                started = process.waitForStarted(kStartTimeoutMs);
            }
        }
        if (!started) {
            QString reason = process.errorString();
            if (process.program().isEmpty()) {
                reason = QStringLiteral("no program");
            } else if (refused) {
                reason = QStringLiteral("the program is closing");
            }
            const QString error =
                QStringLiteral("Could not start \"%1\": %2").arg(process.program(), reason);
            {
                std::lock_guard lock(FLock);
                FStartError = error;
            }
            NewOutput(error);
        } else {
            FProcessId = process.processId();
            if (FQuitAsked) {
                qel::MarkChildQuitting(FProcessId);
            }
            // Stateful, so that a character split between two reads survives.
            QStringDecoder outputDecoder(QStringDecoder::Utf8);
            QStringDecoder errorDecoder(QStringDecoder::Utf8);
            const auto readPipes = [&] {
                const QString output = outputDecoder.decode(process.readAllStandardOutput());
                const QString errors = errorDecoder.decode(process.readAllStandardError());
                if (isInterruptionRequested()) {
                    return;
                }
                if (!output.isEmpty()) {
                    NewOutput(output);
                }
                if (!errors.isEmpty()) {
                    NewOutput(errors);
                }
            };
            bool ended = false;
            while (!FProgramTerminated) {
                ApplyThreadName();
                const QByteArray input = TakePendingInput();
                if (!input.isEmpty() && process.state() == QProcess::Running) {
                    process.write(input);
                }
                // Reads the pipes into the process's buffers while it waits, so a talkative
                // child never blocks on a full pipe.
                ended = process.waitForFinished(FReadInterval) ||
                        process.state() == QProcess::NotRunning;
                const int64_t releaseEnd = FReleaseEndAtMs;
                if (ended || FProgramTerminated ||
                    (releaseEnd > 0 && SteadyNowMs() >= releaseEnd)) {
                    FProgramTerminated = true;
                    break;
                }
                readPipes();
            }
            bool signalled = false;
            if (ended) {
                // The program's close may have signalled it.
                KeepOutcome(process, qel::ChildEndedOnRequest(FProcessId));
            } else if (EndProgram(process, signalled)) {
                KeepOutcome(process, signalled);
            } else {
                process.Abandon();
            }
            // What the child wrote just before it ended.
            readPipes();
        }
    } catch (...) {
        NewOutput(QStringLiteral("Thread: Execute ended"));
        FIsExecuting = false;
        throw;
    }
    NewOutput(QStringLiteral("Thread: Execute ended"));
    FIsExecuting = false;
    // Queued, not waited for: the owner may be destroying this runner right now.
    qel::QueueCall(this, [this] { TellFinished(); });
}

void TqelCommandLine::TellFinished() {
    // Taken: the owner may destroy the runner, and with it the handler, in the handler.
    const TqelProcCmdNotify handler = std::exchange(FOnExecuteFinished, nullptr);
    if (handler) {
        handler(this);
    }
}

void TqelCommandLine::NewOutput(const QString& aText) {
    if (aText.isEmpty()) {
        return;
    }
    qel::QueueCall(this, [this, text = qel::Trim(aText)] {
        const TqelProcCmdOutput handler = FOnNewOutput;
        if (!handler) {
            return;
        }
        try {
            handler(text);
        } catch (...) {
            // A failing output handler must not stop the runner's reports.
        }
    });
}

void TqelCommandLine::KeepOutcome(const QProcess& aProcess, bool aSignalled) {
    const QString failure = qel::ExitFailure(aProcess);
    // "q" asks for a clean exit: only a signal of ours explains another end. Any other end is
    // the program's own failure.
    const bool onRequest = aSignalled && qel::EndedAsSignalled(aProcess);
    std::lock_guard lock(FLock);
    (onRequest ? FEndOnRequest : FExitError) = failure;
}

bool TqelCommandLine::EndProgram(QProcess& aProcess, bool& aSignalled) {
    aSignalled = false;
    if (aProcess.state() == QProcess::NotRunning) {
        return true;
    }
    const QString id = QString::number(aProcess.processId());
    QString report;
    aSignalled = true;
    aProcess.terminate();
    if (aProcess.waitForFinished(kTerminateGraceMs) || aProcess.state() == QProcess::NotRunning) {
        report = QStringLiteral("Process %1 did not quit: terminated").arg(id);
    } else {
        aProcess.kill();
        if (aProcess.waitForFinished(kKilledEndWaitMs) ||
            aProcess.state() == QProcess::NotRunning) {
            report = QStringLiteral("Process %1 did not quit nor end on SIGTERM: killed").arg(id);
        } else {
            report = QStringLiteral("Process %1 could not be ended").arg(id);
        }
    }
    {
        std::lock_guard lock(FLock);
        FEndReport = report;
    }
    // Told once: by this call, or by the destructor when it drops this call.
    qel::QueueCall(this, [this] {
        const QString text = TakeEndReport();
        const TqelProcCmdOutput handler = FOnNewOutput;
        if (text.isEmpty() || !handler) {
            return;
        }
        try {
            handler(text);
        } catch (...) {
            // A failing output handler must not stop the runner's reports.
        }
    });
    return aProcess.state() == QProcess::NotRunning;
}
