#include "foundation/logging/logger.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/date_time.h"

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
constexpr qsizetype kStampSize = 23;

QString CategoryTag(TlpmLogCategory aCategory) {
    switch (aCategory) {
        case lcSys:
            return QStringLiteral("(SYS) ");
        case lcLog:
            return QStringLiteral("(LOG) ");
        case lcErr:
            return QStringLiteral("(ERR) ");
        case lcBug:
            return QStringLiteral("(BUG) ");
        case lcFat:
            break;
    }
    return {};
}

// Appends the line's stamp, "yyyy/mm/dd hh:mm:ss.zzz". Each thread formats the date and time
// once a second and only the milliseconds on every line, which keeps the callers' work short.
void AppendStamp(QString& aLine, TDateTime aNow) {
    thread_local int64_t formattedSecond = std::numeric_limits<int64_t>::min();
    thread_local QString dateAndTime;
    const int64_t ms = qel::DateTimeToMs(aNow);
    const int64_t second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (second != formattedSecond) {
        dateAndTime = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:mm:ss"), aNow);
        formattedSecond = second;
    }
    const int milliSecond = static_cast<int>(ms - second * 1000);
    const QChar fraction[] = {u'.', QChar(u'0' + milliSecond / 100),
                              QChar(u'0' + milliSecond / 10 % 10), QChar(u'0' + milliSecond % 10)};
    aLine.append(dateAndTime);
    aLine.append(fraction, 4);
}

// The extension as the file name's last "." after its last folder separator.
qsizetype ExtensionStart(const QString& aFileName) {
    const qsizetype dot = aFileName.lastIndexOf(u'.');
    const qsizetype separator = std::max(aFileName.lastIndexOf(u'/'), aFileName.lastIndexOf(u'\\'));
    return dot > separator ? dot : aFileName.size();
}

// The base name with the current hour before its extension; empty without a base name.
QString HourlyName(const QString& aFileName) {
    if (aFileName.isEmpty()) {
        return {};
    }
    const qsizetype extension = ExtensionStart(aFileName);
    return aFileName.left(extension) + u'_' +
           FormatDateTime(QStringLiteral("yyyy-mm-dd_hh00-hh59"), Now()) + aFileName.mid(extension);
}

// Appends the text at the end of the file, creating it when missing; false when it cannot be
// opened or written.
bool AppendText(const QString& aFileName, const QString& aText) {
    QFile file(aFileName);
    const bool opened = file.exists() ? file.open(QIODevice::ReadWrite) && file.seek(file.size())
                                      : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened) {
        return false;
    }
    // UTF-8: people read the log, in any language.
    const QByteArray bytes = aText.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

TlpmLogger::TlpmLogger() {
    OnTerminate = [] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        }
    };
}

TlpmLogger::~TlpmLogger() {
    StopWriter();
    WriteKeptLines();
}

void TlpmLogger::log(TlpmLogCategory aCategory, TlpmLogLevel aLevel, const QString& aMessage) {
    if (FLevel < aLevel) {
        return;
    }
    try {
        const QString tag = CategoryTag(aCategory);
        QString line;
        line.reserve(kStampSize + 2 + tag.size() + aMessage.size() + kLineEnd.size());
        AppendStamp(line, Now());
        line += QLatin1String(": ");
        line += tag;
        line += aMessage;
        while (line.endsWith(kLineEnd)) {
            line.chop(kLineEnd.size());
        }
        if (OnLog) {
            OnLog(aLevel, aCategory, line);
        }
        line += kLineEnd;
        uint64_t number = 0;
        {
            auto& shard = FShards.OfThisThread();
            std::lock_guard lock(shard.Lock);
            ShardLines& queued = shard.Lines;
            number = FNextNumber.fetch_add(1, std::memory_order_relaxed);
            queued.Lines.push_back({line.size(), number});
            try {
                // Copied, not shared: the writer frees the text on its own thread.
                queued.Text.Append(line);
            } catch (...) {
                queued.Lines.pop_back();
                throw;
            }
        }
        const size_t kept = KeptUpTo(number);
        if (!FHasFile.load(std::memory_order_acquire)) {
            // Lines that no file takes: only the newest are kept. Dropped in batches, so that
            // the text moves once per kMaxKeptLines lines.
            if (kept >= 2 * static_cast<size_t>(kMaxKeptLines)) {
                TrimKeptLines();
            }
        } else if (kept > static_cast<size_t>(kMaxWaitingLines)) {
            TrimKeptLines();
        } else if (kept > static_cast<size_t>(kMaxKeptLines) &&
                   !FOverflow.load(std::memory_order_relaxed) &&
                   !FOverflow.exchange(true, std::memory_order_acq_rel)) {
            // A burst larger than the memory limit goes to the file before anything is dropped.
            WakeWriter();
        }
    } catch (...) {
        // A log line must never take its caller down.
    }
}

void TlpmLogger::WakeWriter() {
    FWakeSignal.Wake();
}

size_t TlpmLogger::KeptUpTo(uint64_t aNumber) const {
    // Lines of later numbers may be gone already when this caller counts.
    const uint64_t gone = FLinesGone.load(std::memory_order_relaxed);
    return gone > aNumber ? 0 : static_cast<size_t>(aNumber + 1 - gone);
}

void TlpmLogger::TrimKeptLines() {
    std::lock_guard lock(FLock);
    MergeShards();
    const size_t kept = FLineSizes.size();
    if (FFileName.isEmpty()) {
        if (kept >= 2 * static_cast<size_t>(kMaxKeptLines)) {
            DropOldestLines(kept - kMaxKeptLines);
        }
    } else if (kept > static_cast<size_t>(kMaxWaitingLines)) {
        DropOldestLines(kMaxKeptLines);
    }
}

// Moves the shards' lines behind the kept ones, in the order of their numbers.
void TlpmLogger::MergeShards() const {
    size_t shardsWithLines = 0;
    size_t lastWithLines = 0;
    size_t lines = 0;
    for (size_t i = 0; i < kQueueShards; ++i) {
        auto& shard = FShards[i];
        std::lock_guard lock(shard.Lock);
        if (shard.Lines.Lines.empty()) {
            continue;
        }
        // Swapped member by member: moving a deque allocates, and this holds the adders' lock.
        FMerging[i].Text.swap(shard.Lines.Text);
        FMerging[i].Lines.swap(shard.Lines.Lines);
        ++shardsWithLines;
        lastWithLines = i;
        lines += FMerging[i].Lines.size();
    }
    if (shardsWithLines == 0) {
        return;
    }
    size_t merged = 0;
    try {
        FLineSizes.reserve(FLineSizes.size() + lines);
        if (shardsWithLines == 1) {
            const ShardLines& only = FMerging[lastWithLines];
            for (size_t block = 0; block < only.Text.UsedBlocks(); ++block) {
                const QString& text = only.Text.Block(block);
                FLogText.append(text.constData(), text.size());
            }
            for (const QueuedLine& line : only.Lines) {
                FLineSizes.push_back(line.Size);
            }
            merged = lines;
        } else {
            std::array<size_t, kQueueShards> next{};
            std::array<size_t, kQueueShards> block{};
            std::array<qsizetype, kQueueShards> offset{};
            for (; merged < lines; ++merged) {
                size_t oldest = kQueueShards;
                for (size_t i = 0; i < kQueueShards; ++i) {
                    if (next[i] < FMerging[i].Lines.size() &&
                        (oldest == kQueueShards ||
                         FMerging[i].Lines[next[i]].Number <
                             FMerging[oldest].Lines[next[oldest]].Number)) {
                        oldest = i;
                    }
                }
                const ShardLines& from = FMerging[oldest];
                const QueuedLine& line = from.Lines[next[oldest]++];
                // A line never spans two blocks: one that ends a block is followed by the next.
                if (offset[oldest] == from.Text.Block(block[oldest]).size()) {
                    ++block[oldest];
                    offset[oldest] = 0;
                }
                FLogText.append(from.Text.Block(block[oldest]).constData() + offset[oldest],
                                line.Size);
                FLineSizes.push_back(line.Size);
                offset[oldest] += line.Size;
            }
        }
    } catch (...) {
        // Out of memory: the lines not merged are lost rather than the caller.
        FLinesGone.fetch_add(lines - merged, std::memory_order_relaxed);
    }
    for (ShardLines& emptied : FMerging) {
        emptied.Clear();
    }
}

void TlpmLogger::ShardLines::Clear() {
    Text.Clear();
    Lines.clear();
}

void TlpmLogger::bug(const QString& aMessage) {
    log(lcBug, llMinimal, aMessage);
}

void TlpmLogger::error(const QString& aMessage) {
    log(lcErr, llMinimal, aMessage);
}

void TlpmLogger::fatal(const QString& aMessage) {
    log(lcFat, llMinimal, aMessage);
    WriteKeptLines();
    if (OnTerminate) {
        OnTerminate();
    }
}

void TlpmLogger::LogMessage(const QString& aMessage) {
    log(lcSys, llNormal, aMessage);
}

void TlpmLogger::start(const QString& aFileName) {
    {
        std::lock_guard lock(FLock);
        MergeShards();
        // Only the newest lines were kept without a file. Lines waiting for a file that is
        // only renamed all go to the new one.
        if (FFileName.isEmpty() && FLineSizes.size() > static_cast<size_t>(kMaxKeptLines)) {
            DropOldestLines(FLineSizes.size() - kMaxKeptLines);
        }
        FFileName = aFileName;
        FHasFile = !FFileName.isEmpty();
    }
    {
        std::lock_guard lock(FWakeLock);
        FStopping = false;
    }
    if (!FWriter.joinable()) {
        FWriter = std::thread([this] { Execute(); });
        pthread_setname_np(FWriter.native_handle(), "TlpmLogger");
    }
}

void TlpmLogger::stop() {
    WriteKeptLines();
    StopWriter();
    std::lock_guard lock(FLock);
    FFileName.clear();
    FHasFile = false;
}

void TlpmLogger::Flush() {
    WriteKeptLines();
}

int TlpmLogger::FlushInterval() const {
    std::lock_guard lock(FWakeLock);
    return FFlushInterval;
}

void TlpmLogger::setFlushInterval(int aValue) {
    {
        std::lock_guard lock(FWakeLock);
        FFlushInterval = aValue;
        FIntervalChanged = true;
    }
    FWakeSignal.Wake();
}

QString TlpmLogger::KeptLines() const {
    std::lock_guard lock(FLock);
    MergeShards();
    qsizetype start = 0;
    for (size_t i = 0; i < LinesNotKept(); ++i) {
        start += FLineSizes[i];
    }
    // A copy of its own, as the writer may free the kept text meanwhile.
    return QString(FLogText.constData() + start, FLogText.size() - start);
}

// Without a file, lines beyond the newest kMaxKeptLines that are not dropped yet.
size_t TlpmLogger::LinesNotKept() const {
    const size_t kept = FLineSizes.size();
    return FFileName.isEmpty() && kept > static_cast<size_t>(kMaxKeptLines) ? kept - kMaxKeptLines
                                                                            : 0;
}

void TlpmLogger::DropOldestLines(size_t aCount) {
    aCount = std::min(aCount, FLineSizes.size());
    qsizetype size = 0;
    for (size_t i = 0; i < aCount; ++i) {
        size += FLineSizes[i];
    }
    FLogText.remove(0, size);
    FLineSizes.erase(FLineSizes.begin(), FLineSizes.begin() + static_cast<std::ptrdiff_t>(aCount));
    FLinesGone.fetch_add(aCount, std::memory_order_relaxed);
}

QString TlpmLogger::HourlyFileName() const {
    std::unique_lock lock(FLock);
    const QString fileName = FFileName;
    lock.unlock();
    return HourlyName(fileName);
}

void TlpmLogger::StopWriter() {
    if (!FWriter.joinable()) {
        return;
    }
    {
        std::lock_guard lock(FWakeLock);
        FStopping = true;
    }
    FWakeSignal.Wake();
    FWriter.join();
}

// The writer's loop: a pass every flush interval, and at once when the kept lines overflow.
// At the usual priority, unlike the file logger's writer: callers' lines wait in memory that a
// writer starved by a busy machine would leave growing.
void TlpmLogger::Execute() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(FWakeLock);
    // An interval below 1 ms would keep the writer busy without a pause.
    const auto interval = [this] { return std::chrono::milliseconds(std::max(FFlushInterval, 1)); };
    Clock::time_point due = Clock::now() + interval();
    while (!FStopping) {
        lock.unlock();
        FWakeSignal.WaitUntil(due);
        lock.lock();
        if (FStopping) {
            break;
        }
        const bool overflow = FOverflow.load(std::memory_order_acquire);
        if (FIntervalChanged) {
            // As a running timer does, the new interval counts from now.
            FIntervalChanged = false;
            due = Clock::now() + interval();
            if (!overflow) {
                continue;
            }
        } else if (!overflow) {
            if (Clock::now() < due) {
                // A wake-up left from a pass that already took its lines.
                continue;
            }
            due = Clock::now() + interval();
        }
        lock.unlock();
        WriteKeptLines();
        lock.lock();
    }
}

// One pass: takes the kept lines under the short lock and writes them outside it. Lines that
// cannot be written are kept back, ahead of those added meanwhile.
void TlpmLogger::WriteKeptLines() {
    std::lock_guard pass(FWriteLock);
    QString text;
    std::vector<qsizetype> sizes;
    QString fileName;
    // Lines added from here on wake the writer for another pass.
    FOverflow.store(false, std::memory_order_release);
    {
        std::lock_guard lock(FLock);
        MergeShards();
        if (FFileName.isEmpty() || FLineSizes.empty()) {
            return;
        }
        text.swap(FLogText);
        sizes.swap(FLineSizes);
        // The next merges go on in the room of the last pass, so that a burst does not grow
        // the text again from nothing under the lock.
        FLogText.swap(FSpareText);
        FLineSizes.swap(FSpareSizes);
        fileName = FFileName;
        FLinesGone.fetch_add(sizes.size(), std::memory_order_relaxed);
    }
    bool written = false;
    try {
        written = AppendText(HourlyName(fileName), text);
    } catch (...) {
        // Kept for the next flush.
    }
    if (written) {
        text.truncate(0);
        sizes.clear();
        if (sizes.capacity() <= kKeptRoomLines) {
            FSpareText.swap(text);
            FSpareSizes.swap(sizes);
        }
        return;
    }
    try {
        std::lock_guard lock(FLock);
        // The lines added meanwhile first, so that the trim below keeps the newest of all.
        MergeShards();
        const size_t keptBack = sizes.size();
        text += FLogText;
        sizes.insert(sizes.end(), FLineSizes.begin(), FLineSizes.end());
        FLogText.swap(text);
        FLineSizes.swap(sizes);
        FLinesGone.fetch_sub(keptBack, std::memory_order_relaxed);
        if (FLineSizes.size() > static_cast<size_t>(kMaxKeptLines)) {
            DropOldestLines(FLineSizes.size() - kMaxKeptLines);
        }
    } catch (...) {
        // Out of memory: the lines are lost rather than the caller.
    }
}

TlpmLogger& Logger() {
    static TlpmLogger instance;
    return instance;
}
