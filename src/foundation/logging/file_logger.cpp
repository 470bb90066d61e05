#include "foundation/logging/file_logger.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/crash_reporter.h"
#include "platform/thread_name.h"

namespace {

// Lines waiting beyond this mean the disk does not keep up; said once per backlog.
constexpr size_t kQueueWarningSize = 100000;
constexpr size_t kFileBufferSize = 32768;

// Only blanks and control characters, as the trimming of the texts takes them.
bool IsBlank(const QString& aText) {
    return std::all_of(aText.cbegin(), aText.cend(),
                       [](QChar aChar) { return aChar.unicode() <= u' '; });
}

QString ErrnoText(int aError) {
    return QString::fromStdString(std::error_code(aError, std::generic_category()).message());
}

// The text Windows gives for a file that another writer holds, so the refusal reads as usual.
const QString kFileInUse = QStringLiteral(
    "The process cannot access the file because it is being used by another "
    "process");

// An existing file is opened for appending after its content, a missing one created anew
// (failing if someone creates it in between). A regular file is locked for this stream alone:
// a second logger on it is refused. Raises with the runtime's texts.
std::FILE* OpenLogFile(const QString& aFileName) {
    const QByteArray path = QFile::encodeName(aFileName);
    const bool exists = QFileInfo::exists(aFileName);
    const auto fail = [&](const QString& aReason) {
        if (exists) {
            throw EFOpenError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, aReason));
        }
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, aReason));
    };
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL);
    const int handle = ::open(path.constData(), flags, 0666);
    if (handle < 0) {
        fail(ErrnoText(errno));
    }
    struct stat status {};
    if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle);
        fail(error == EWOULDBLOCK ? kFileInUse : ErrnoText(error));
    }
    std::FILE* file = ::fdopen(handle, "ab");
    if (file == nullptr) {
        const int error = errno;
        ::close(handle);
        fail(ErrnoText(error));
    }
    std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
    return file;
}

}  // namespace

TqelFileLogger::TqelFileLogger()
    : FName(QStringLiteral("TqelFileLogger")), FThread([this] { Execute(); }) {}

TqelFileLogger::~TqelFileLogger() {
    FTerminated.store(true, std::memory_order_release);
    FWake.Wake();
    FThread.join();
}

QString TqelFileLogger::Filename() const {
    std::lock_guard lock(FLock);
    return FFilename;
}

void TqelFileLogger::setFilename(const QString& aValue) {
    std::lock_guard streamLock(FStreamLock);
    {
        std::lock_guard lock(FLock);
        if (aValue == FFilename) {
            return;
        }
    }
    // The lines added while the old file was set belong to it, also when the writer has not
    // taken them yet.
    try {
        WritePending();
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("TqelFileLogger"));
    }
    if (FFileStream != nullptr) {
        std::fclose(FFileStream);
        FFileStream = nullptr;
    }
    // Opened outside FLock, so adders never wait for the disk.
    try {
        if (!aValue.isEmpty()) {
            FFileStream = OpenLogFile(aValue);
        }
    } catch (...) {
        FStreamName.clear();
        std::lock_guard lock(FLock);
        FFilename.clear();
        FHasFile = false;
        NameThread();
        throw;
    }
    FStreamName = aValue;
    std::lock_guard lock(FLock);
    FFilename = aValue;
    FHasFile = !aValue.isEmpty();
    NameThread();
}

QString TqelFileLogger::Name() const {
    std::lock_guard lock(FLock);
    return FName;
}

void TqelFileLogger::setName(const QString& aValue) {
    std::lock_guard lock(FLock);
    FName = aValue;
    NameThread();
}

void TqelFileLogger::Add(const QString& aText) {
    if (IsBlank(aText) || !FHasFile.load(std::memory_order_acquire)) {
        return;
    }
    const size_t queued = FQueued.fetch_add(1, std::memory_order_relaxed);
    if (queued >= kMaxQueuedLines) {
        FQueued.fetch_sub(1, std::memory_order_relaxed);
        FDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    try {
        auto& shard = FShards.OfThisThread();
        std::lock_guard lock(shard.Lock);
        shard.Lines.Text.Append(aText, u"\r\n");
        ++shard.Lines.Count;
    } catch (const std::bad_alloc&) {
        // Out of memory: the line is dropped and counted rather than the caller taken down.
        FQueued.fetch_sub(1, std::memory_order_relaxed);
        FDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // One wake-up per pass: the writer takes every line queued until it runs. Read first, so
    // that adders do not write the flag's cache line on every line.
    if (!FWakeRequested.load(std::memory_order_relaxed) &&
        !FWakeRequested.exchange(true, std::memory_order_acq_rel)) {
        FWake.Wake();
    }
    if (queued >= kQueueWarningSize && !FQueueWarned.exchange(true, std::memory_order_relaxed)) {
        QString name;
        QString file;
        {
            std::lock_guard lock(FLock);
            name = FName;
            file = FFilename;
        }
        qWarning("%s: more than %lld lines are waiting to be written to %s", qPrintable(name),
                 static_cast<long long>(kQueueWarningSize), qPrintable(file));
    }
}

void TqelFileLogger::Flush() {
    FWake.Wake();
}

// Called with FLock held.
void TqelFileLogger::NameThread() {
    const QByteArray name = qel::ThreadName(FName + QStringLiteral(": ") + FFilename);
    pthread_setname_np(FThread.native_handle(), name.constData());
}

void TqelFileLogger::Execute() {
    qel::LowerQueueWriterPriority();
    for (;;) {
        FWake.WaitUntil(std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(FUpdateInterval));
        const bool terminated = FTerminated.load(std::memory_order_acquire);
        // Stop only after a pass that began after the request, so no added line is left behind.
        try {
            WritePass();
        } catch (const std::exception& e) {
            qel::CrashReporter::Report(e, QStringLiteral("TqelFileLogger"));
        } catch (...) {
            qel::CrashReporter::ReportUnknown(QStringLiteral("TqelFileLogger"));
        }
        if (terminated) {
            break;
        }
    }
    std::lock_guard lock(FStreamLock);
    if (FFileStream != nullptr) {
        std::fclose(FFileStream);
        FFileStream = nullptr;
    }
}

void TqelFileLogger::WritePass() {
    std::lock_guard streamLock(FStreamLock);
    WritePending();
}

void TqelFileLogger::WritePending() {
    if (FFileStream == nullptr) {
        return;
    }
    // Lines added from here on wake the writer for another pass.
    FWakeRequested.store(false, std::memory_order_release);
    size_t taken = 0;
    for (size_t i = 0; i < kQueueShards; ++i) {
        std::lock_guard lock(FShards[i].Lock);
        // The shard gets the room of the blocks written in the last pass.
        FWriting[i].swap(FShards[i].Lines.Text);
        taken += std::exchange(FShards[i].Lines.Count, 0);
    }
    FQueued.fetch_sub(taken, std::memory_order_relaxed);
    FQueueWarned.store(false, std::memory_order_relaxed);
    const uint64_t dropped = FDropped.exchange(0, std::memory_order_relaxed);
    if (taken == 0 && dropped == 0) {
        return;
    }
    try {
        WriteLines(dropped);
    } catch (...) {
        ClearWriting();
        throw;
    }
    ClearWriting();
}

// Called with FStreamLock held.
void TqelFileLogger::ClearWriting() {
    for (qel::QueueTextBlocks& text : FWriting) {
        text.Clear();
    }
}

// Called with FStreamLock held. Whole lines in UTF-8, through the stream's buffer.
bool TqelFileLogger::WriteText(QStringView aText) {
    // The text holds whole lines, each ending in CRLF, so a half of a surrogate pair comes out
    // as the "?" it gives in a line of its own.
    const QByteArray bytes = aText.toUtf8();
    return std::fwrite(bytes.constData(), 1, bytes.size(), FFileStream) ==
           static_cast<size_t>(bytes.size());
}

// Called with FStreamLock held.
void TqelFileLogger::WriteLines(uint64_t aDropped) {
    // The lines reach the file with one flush per pass.
    bool written = true;
    for (const qel::QueueTextBlocks& text : FWriting) {
        for (size_t block = 0; written && block < text.UsedBlocks(); ++block) {
            written = WriteText(text.Block(block));
        }
    }
    if (written && aDropped > 0) {
        written = WriteText(QStringLiteral("%1 lines were dropped: more than %2 lines waited to be "
                                           "written\r\n")
                                .arg(aDropped)
                                .arg(kMaxQueuedLines));
    }
    if (!written || std::fflush(FFileStream) != 0) {
        const int error = errno;
        std::clearerr(FFileStream);
        throw EWriteError(
            QStringLiteral("Cannot write to \"%1\". %2").arg(FStreamName, ErrnoText(error)));
    }
}
