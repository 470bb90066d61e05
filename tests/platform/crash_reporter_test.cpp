/*
 * Checks the process-wide crash reporter: each report appends one line, stamped with the current
 * time and ended by CR LF, to the log file and raises a shared counter. The fixture installs a
 * fake clock for exact stamps, writes into a temporary folder and clears the log name afterwards.
 * Counts are compared against a value read first because the counter is never reset.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/crash_reporter.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

class CrashReporterTest : public ::testing::Test {
protected:
    // An empty name restores the default location, so a name set by one test does not reach the
    // next.
    void TearDown() override { qel::CrashReporter::SetLogFileName({}); }

    qel::test::TempFolder FFolder;
    qel::FakeClock FClock{EncodeDateTime(2024, 3, 5, 14, 7, 9, 45)};
    // Declared after FClock so the clock exists when the scope installs it and outlives the
    // scope's destruction.
    qel::ScopedClock FClockScope{FClock};
};

}  // namespace

TEST_F(CrashReporterTest, AppendsDatedLinesWithCrLfAndCounts) {
    const QString log = FFolder.file(QStringLiteral("server_crash.log"));
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Existing content shows that reports are appended, not written over.
        old.write("earlier\r\n");
    }
    qel::CrashReporter::SetLogFileName(log);
    EXPECT_EQ(qel::CrashReporter::LogFileName(), log);
    const int64_t before = qel::CrashReporter::ReportCount();

    qel::CrashReporter::Report(EAssertionFailed(QStringLiteral("text")));
    // One millisecond on, so the later lines read .046 while the first keeps .045.
    FClock.Advance(1);
    // The newline inside the message comes out as CR LF, splitting this report over two lines.
    qel::CrashReporter::Report(EConvertError(QStringLiteral("first\nsecond")),
                               QStringLiteral("Interval thread"));
    qel::CrashReporter::ReportUnknown(QStringLiteral("Pool task"));

    EXPECT_EQ(qel::CrashReporter::ReportCount(), before + 3);
    EXPECT_EQ(qel::test::ReadFileBytes(log),
              QByteArray("earlier\r\n"
                         "2024-03-05 14:07:09.045 EAssertionFailed - text\r\n"
                         "2024-03-05 14:07:09.046 Interval thread: EConvertError - first\r\n"
                         "second\r\n"
                         "2024-03-05 14:07:09.046 Pool task: Unknown exception\r\n"));
}

TEST_F(CrashReporterTest, ThreadsReportingAtOnceKeepWholeLines) {
    const QString log = FFolder.file(QStringLiteral("crash.log"));
    qel::CrashReporter::SetLogFileName(log);
    const int64_t before = qel::CrashReporter::ReportCount();
    std::vector<std::thread> threads;
    // Four threads of 25 reports give the 100 lines compared below; any interleaving within a line
    // would break the byte comparison.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) {
                qel::CrashReporter::Report(EInvalidOp(QStringLiteral("worker")));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(qel::CrashReporter::ReportCount(), before + 100);
    const QByteArray line("2024-03-05 14:07:09.045 EInvalidOp - worker\r\n");
    EXPECT_EQ(qel::test::ReadFileBytes(log), line.repeated(100));
}

TEST_F(CrashReporterTest, AnUnwritableLogIsSwallowedButCounted) {
    qel::CrashReporter::SetLogFileName(FFolder.file(QStringLiteral("missing/folder/crash.log")));
    const int64_t before = qel::CrashReporter::ReportCount();
    // The folder does not exist, so the write fails; Report still returns normally and counts the
    // report.
    qel::CrashReporter::Report(std::runtime_error("disk full"));
    EXPECT_EQ(qel::CrashReporter::ReportCount(), before + 1);
    EXPECT_FALSE(QFile::exists(FFolder.file(QStringLiteral("missing/folder/crash.log"))));
}

TEST_F(CrashReporterTest, DefaultsToTheExecutableFolder) {
    // The test programs point it at a folder of the run: an empty name restores the default.
    qel::CrashReporter::SetLogFileName({});
    EXPECT_EQ(qel::CrashReporter::LogFileName(),
              QDir(QCoreApplication::applicationDirPath())
                  .filePath(QStringLiteral("test_platform_crash.log")));
}
