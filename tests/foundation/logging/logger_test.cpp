/*
 * Tests the logger under a fake clock set to 2020-08-14 14:37:05.123. It covers level filtering,
 * the stamp and category tag of each line, the OnLog callback, and lines kept in memory with a cap
 * while there is no file. Lines logged from several threads keep their order. start turns a base
 * name into an hourly file and appends to it. Kept lines reach the file on stop, on Flush, on a
 * timer, on a burst past the cap, and on destruction. Failed writes keep the lines for later.
 * fatal writes at once and calls OnTerminate. Logger() is a single shared object. A stress test
 * changes files under four threads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <thread>
#include <vector>

#include "foundation/logging/logger.h"
#include "platform/date_time.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "threaded_log_lines.h"

namespace {

class LoggerTest : public ::testing::Test {
protected:
    // The stamp and the hourly file name used below, 1400-1459, both come from this time.
    qel::FakeClock clock{EncodeDateTime(2020, 8, 14, 14, 37, 5, 123)};
    qel::ScopedClock scopedClock{clock};
    qel::test::TempFolder folder;
};

// Errors and bugs pass at the default level, and so does an llNormal line, but not an llDetails
// one.
TEST_F(LoggerTest, DefaultLevelKeepsErrorsAndDropsDetails) {
    TlpmLogger logger;
    logger.error(QStringLiteral("broken"));
    logger.bug(QStringLiteral("odd"));
    logger.log(lcSys, llDetails, QStringLiteral("chatty"));
    logger.log(lcLog, llNormal, QStringLiteral("normal"));
    EXPECT_EQ(logger.KeptLines(), QStringLiteral("2020/08/14 14:37:05.123: (ERR) broken\r\n"
                                                 "2020/08/14 14:37:05.123: (BUG) odd\r\n"
                                                 "2020/08/14 14:37:05.123: (LOG) normal\r\n"));

    // llOff drops even errors; llVerbose lets a verbose line through.
    logger.setLevel(llOff);
    logger.error(QStringLiteral("dropped"));
    logger.setLevel(llVerbose);
    logger.log(lcSys, llVerbose, QStringLiteral("kept"));
    EXPECT_TRUE(logger.KeptLines().endsWith(QStringLiteral(": (SYS) kept\r\n")));
    EXPECT_FALSE(logger.KeptLines().contains(QStringLiteral("dropped")));
}

TEST_F(LoggerTest, LineFormatTagsPercentAndLineEnds) {
    TlpmLogger logger;
    std::vector<std::tuple<TlpmLogLevel, TlpmLogCategory, QString>> seen;
    // OnLog gets the level, the category and the finished line, stamp included.
    logger.OnLog = [&](TlpmLogLevel aLevel, TlpmLogCategory aCategory, const QString& aLine) {
        seen.emplace_back(aLevel, aCategory, aLine);
    };
    // Percent signs are kept as written: the text is not used as a format. Errors are reported at
    // llMinimal.
    logger.error(QStringLiteral("50% of %s done %d"));
    logger.LogMessage(QStringLiteral("100%"));
    // The lcFat category gets no tag after the stamp.
    logger.log(lcFat, llMinimal, QStringLiteral("no tag"));
    // Trailing CR LF pairs are stripped, but a lone CR stays. The kept line then ends in "\r\r\n".
    logger.log(lcSys, llNormal, QStringLiteral("two ends\r\n\r\n"));
    logger.log(lcSys, llNormal, QStringLiteral("lone cr\r"));

    const QString stamp = QStringLiteral("2020/08/14 14:37:05.123: ");
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], std::make_tuple(llMinimal, lcErr, stamp + "(ERR) 50% of %s done %d"));
    EXPECT_EQ(seen[1], std::make_tuple(llNormal, lcSys, stamp + "(SYS) 100%"));
    EXPECT_EQ(seen[2], std::make_tuple(llMinimal, lcFat, stamp + "no tag"));
    EXPECT_EQ(std::get<2>(seen[3]), stamp + "(SYS) two ends");
    EXPECT_EQ(std::get<2>(seen[4]), stamp + "(SYS) lone cr\r");
    EXPECT_TRUE(
        logger.KeptLines().endsWith(stamp + "(SYS) two ends\r\n" + stamp + "(SYS) lone cr\r\r\n"));
}

TEST_F(LoggerTest, KeepsOnlyTheNewestLinesWithoutAFile) {
    TlpmLogger logger;
    // Five more than the cap: the oldest five (0 to 4) are dropped, so the first kept line is "5"
    // and the last is the cap plus 4.
    for (int i = 0; i < TlpmLogger::kMaxKeptLines + 5; ++i) {
        logger.error(QString::number(i));
    }
    const QStringList lines = logger.KeptLines().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), TlpmLogger::kMaxKeptLines);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("(ERR) 5")));
    EXPECT_TRUE(lines.last().endsWith(QString::number(TlpmLogger::kMaxKeptLines + 4)));
}

// Lines wait in a queue of their thread: read or written, they come out in the order they were
// logged, across threads too.
TEST_F(LoggerTest, LinesOfSeveralThreadsKeepTheOrderTheyWereLoggedIn) {
    TlpmLogger logger;
    QString expected;
    for (int i = 0; i < 30; ++i) {
        const QString message = QString::number(i);
        // Every third line is logged on the main thread and the others on a thread joined at once.
        // The true order is therefore the loop order, and KeptLines must follow it across threads.
        if (i % 3 == 0) {
            logger.error(message);
        } else {
            std::thread([&] { logger.error(message); }).join();
        }
        expected += QStringLiteral("2020/08/14 14:37:05.123: (ERR) ") + message + "\r\n";
    }
    EXPECT_EQ(logger.KeptLines(), expected);

    // Logged from another thread before start; it must still reach the file.
    std::thread([&] { logger.error(QStringLiteral("30")); }).join();
    expected += QStringLiteral("2020/08/14 14:37:05.123: (ERR) 30\r\n");
    // The base "lpm.log" loses its extension and gains the date and hour range of the clock. stop
    // writes the kept lines.
    logger.start(folder.file(QStringLiteral("lpm.log")));
    logger.stop();
    EXPECT_EQ(QString::fromUtf8(qel::test::ReadFileBytes(
                  folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log")))),
              expected);
}

// The queue holds its text in blocks: lines longer than a block, and enough lines to fill several,
// still come out whole and in order.
TEST_F(LoggerTest, LinesLongerThanAQueueBlockKeepTheirPlace) {
    TlpmLogger logger;
    QString expected;
    for (int i = 0; i < 600; ++i) {
        const QString message =
            i % 100 == 7 ? QString(40000 + i, QChar(u'a' + i % 26)) : QString::number(i);
        if (i % 2 == 0) {
            logger.error(message);
        } else {
            std::thread([&] { logger.error(message); }).join();
        }
        expected += QStringLiteral("2020/08/14 14:37:05.123: (ERR) ") + message + "\r\n";
        // Checks the order halfway, while some long lines are still to come.
        if (i == 300) {
            EXPECT_EQ(logger.KeptLines(), expected);
        }
    }
    EXPECT_EQ(logger.KeptLines(), expected);
}

// Each thread reuses the date and time of its last line within the same second.
TEST_F(LoggerTest, TheStampFollowsTheClockAcrossSecondsAndDays) {
    // The steps are +0, +1 (into the next second, 59.000), +998, +1, and +1 (past midnight into
    // 2021). A thread then moves the clock back one day. The main thread's last stamp was
    // 00:00:00.000 on 2021/01/01, and the clock now reads 00:00:00.000 on 2020/12/31. The stamp
    // must show the new date, so the reuse within a second cannot compare the time of day alone.
    clock.Set(EncodeDateTime(2020, 12, 31, 23, 59, 58, 999));
    TlpmLogger logger;
    const auto logAfter = [&](int64_t aMilliSeconds) {
        clock.Advance(aMilliSeconds);
        logger.LogMessage(QStringLiteral("x"));
    };
    logAfter(0);
    logAfter(1);
    logAfter(998);
    logAfter(1);
    logAfter(1);
    std::thread([&] { logAfter(-86400000); }).join();
    logAfter(0);
    EXPECT_EQ(logger.KeptLines(), QStringLiteral("2020/12/31 23:59:58.999: (SYS) x\r\n"
                                                 "2020/12/31 23:59:59.000: (SYS) x\r\n"
                                                 "2020/12/31 23:59:59.998: (SYS) x\r\n"
                                                 "2020/12/31 23:59:59.999: (SYS) x\r\n"
                                                 "2021/01/01 00:00:00.000: (SYS) x\r\n"
                                                 "2020/12/31 00:00:00.000: (SYS) x\r\n"
                                                 "2020/12/31 00:00:00.000: (SYS) x\r\n"));
}

TEST_F(LoggerTest, WritesAnHourlyFileStrippingOnlyTheTrailingExtension) {
    clock.Set(EncodeDateTime(2020, 8, 14, 9, 5, 0, 0));
    // A folder whose name holds the extension's text must keep it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("app.log")));
    const QString base = folder.file(QStringLiteral("app.log/app.log"));
    const QString expected = folder.file(QStringLiteral("app.log/app_2020-08-14_0900-0959.log"));

    TlpmLogger logger;
    // Before start there is no file name.
    EXPECT_EQ(logger.HourlyFileName(), QString());
    logger.start(base);
    EXPECT_EQ(logger.HourlyFileName(), expected);
    const QString text =
        QString::fromUtf8("Gr\u00FC\u00DFe \u20AC \u041F\u0440\u0438\u0432\u0435\u0442");
    logger.error(text);
    logger.stop();
    EXPECT_EQ(qel::test::ReadFileBytes(expected),
              "2020/08/14 09:05:00.000: (ERR) " + text.toUtf8() + "\r\n");
    // Lines written by stop are no longer kept in memory.
    EXPECT_EQ(logger.KeptLines(), QString());
}

TEST_F(LoggerTest, AppendsToAnExistingFile) {
    // The file already holds a line; the logger must append after it, not replace it.
    const QString expected = folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log"));
    {
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old line\r\n");
    }
    TlpmLogger logger;
    logger.start(folder.file(QStringLiteral("lpm.log")));
    logger.error(QStringLiteral("new line"));
    logger.stop();
    EXPECT_EQ(qel::test::ReadFileBytes(expected),
              QByteArray("old line\r\n2020/08/14 14:37:05.123: (ERR) new line\r\n"));
}

TEST_F(LoggerTest, ABurstBeyondTheMemoryLimitReachesTheFileWhole) {
    TlpmLogger logger;
    logger.start(folder.file(QStringLiteral("lpm.log")));
    // With a file started, a burst past the cap is not trimmed: all lines, from 0 on, reach the
    // file.
    const int count = TlpmLogger::kMaxKeptLines + 5;
    for (int i = 0; i < count; ++i) {
        logger.error(QString::number(i));
    }
    logger.stop();
    const QByteArray written =
        qel::test::ReadFileBytes(folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log")));
    EXPECT_EQ(written.count("\r\n"), count);
    EXPECT_TRUE(written.startsWith("2020/08/14 14:37:05.123: (ERR) 0\r\n"));
}

// The caller only keeps lines: a burst past the memory limit is written by the writer thread at
// once, without waiting for the flush interval or a stop.
TEST_F(LoggerTest, TheWriterTakesABurstAtOnce) {
    TlpmLogger logger;
    // A one-hour interval rules out the timer, so only the burst can make the writer run before
    // stop.
    logger.setFlushInterval(3600000);
    logger.start(folder.file(QStringLiteral("lpm.log")));
    const int count = TlpmLogger::kMaxKeptLines + 1;
    for (int i = 0; i < count; ++i) {
        logger.error(QString::number(i));
    }
    const QString file = folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return qel::test::ReadFileBytes(file).count("\r\n") == count; }, 10000));
    logger.error(QStringLiteral("flushed"));
    // After Flush the file is read with no wait, so Flush writes before it returns.
    logger.Flush();
    EXPECT_TRUE(qel::test::ReadFileBytes(file).endsWith("(ERR) flushed\r\n"));
    logger.stop();
}

TEST_F(LoggerTest, FileErrorsKeepTheLinesForTheNextFlush) {
    TlpmLogger logger;
    // The folder is missing: the write fails without throwing, and the line stays in memory.
    logger.start(folder.file(QStringLiteral("missing/lpm.log")));
    logger.error(QStringLiteral("waiting"));
    EXPECT_NO_THROW(logger.stop());
    EXPECT_TRUE(logger.KeptLines().contains(QStringLiteral("waiting")));

    // The next start on a good base writes the line that was kept.
    logger.start(folder.file(QStringLiteral("lpm.log")));
    logger.stop();
    EXPECT_TRUE(
        qel::test::ReadFileBytes(folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log")))
            .endsWith("(ERR) waiting\r\n"));
}

TEST_F(LoggerTest, TimerFlushesWhileStarted) {
    TlpmLogger logger;
    // 10 ms: the timer alone must write the line while the logger is started.
    logger.setFlushInterval(10);
    logger.start(folder.file(QStringLiteral("lpm.log")));
    logger.error(QStringLiteral("by timer"));
    const QString file = folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return qel::test::ReadFileBytes(file).contains("by timer"); },
                                10000));
    logger.stop();
}

TEST_F(LoggerTest, FatalWritesAndAsksToQuit) {
    int terminations = 0;
    {
        TlpmLogger logger;
        logger.OnTerminate = [&] { ++terminations; };
        logger.start(folder.file(QStringLiteral("lpm.log")));
        // fatal calls OnTerminate once and writes at once, with no tag after the stamp.
        logger.fatal(QStringLiteral("the end"));
        EXPECT_EQ(terminations, 1);
        EXPECT_EQ(
            qel::test::ReadFileBytes(folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log"))),
            QByteArray("2020/08/14 14:37:05.123: the end\r\n"));
        // Logged after fatal; the destructor still writes it.
        logger.error(QStringLiteral("written on destruction"));
    }
    EXPECT_TRUE(
        qel::test::ReadFileBytes(folder.file(QStringLiteral("lpm_2020-08-14_1400-1459.log")))
            .endsWith("(ERR) written on destruction\r\n"));
}

TEST_F(LoggerTest, LoggerIsOneObject) {
    // Every call returns the same object, whose default level is llNormal.
    EXPECT_EQ(&Logger(), &Logger());
    EXPECT_EQ(Logger().Level(), llNormal);
}

// Four threads log while the file name changes many times and the writer passes run often: every
// line is in the files once, and the files read in the order they were set hold each thread's
// lines in order. Run under ThreadSanitizer too.
TEST_F(LoggerTest, FourThreadsWhileTheFileNameChangesKeepEveryLineOnceInOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 100000;
    QStringList bases;
    TlpmLogger logger;
    // A 1 ms interval keeps writer passes running while the threads log.
    logger.setFlushInterval(1);
    // Each call adds a base "N.log" and starts on it; the bases are kept in the order they were
    // set.
    const auto nextFile = [&] {
        bases << folder.file(QStringLiteral("%1.log").arg(bases.size()));
        logger.start(bases.last());
    };
    nextFile();
    qel::test::LogFromThreads(
        kThreads, kLines,
        [&](int aThread, int aLine) {
            logger.log(lcLog, llNormal, QStringLiteral("%1 %2").arg(aThread).arg(aLine));
        },
        nextFile);
    logger.stop();
    QByteArray written;
    for (const QString& base : bases) {
        written +=
            qel::test::ReadFileBytes(base.chopped(4) + QStringLiteral("_2020-08-14_1400-1459.log"));
    }
    EXPECT_EQ(qel::test::CheckLinesOncePerThreadInOrder(written, kThreads, kLines), QString());
}

}  // namespace
