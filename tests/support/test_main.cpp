#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <utility>
#ifdef QEL_WIDGET_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include "platform/crash_reporter.h"

namespace {

// Reports of the errors that tests provoke go into a folder of the run, not beside the program:
// each test starts with the report file there, whatever the test before it left set.
class CrashLogInRunFolder : public ::testing::EmptyTestEventListener {
public:
    explicit CrashLogInRunFolder(QString aFileName) : FFileName(std::move(aFileName)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        qel::CrashReporter::SetLogFileName(FFileName);
    }

private:
    QString FFileName;
};

}  // namespace

// Every test executable runs inside a Qt application so that sockets, timers and queued calls
// behave as they do in the server; the widget test folders get a QApplication (offscreen).
int main(int argc, char** argv) {
#ifdef QEL_WIDGET_TESTS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir runFolder;
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new CrashLogInRunFolder(QDir(runFolder.path()).filePath(QStringLiteral("crash.log"))));
    return RUN_ALL_TESTS();
}
