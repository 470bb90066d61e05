#pragma once

#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdint>

#include "support/temp_folder.h"

namespace qel::test {

// The test helper program copied under a name unique to this test run, so that finding and
// killing by name touches neither real programs nor another test run's children.
class TestChild {
public:
    TestChild()
        : name_(QStringLiteral("qtc%1").arg(QCoreApplication::applicationPid())),
          path_(folder_.file(name_)) {
        QFile::copy(QStringLiteral(QEL_TEST_CHILD), path_);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const QString& name() const { return name_; }
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return folder_.file(name); }
    // A command line running the helper with these arguments (quoted as given).
    QString command(const QString& arguments) const {
        return QStringLiteral("\"%1\" %2").arg(path_, arguments);
    }

private:
    TempFolder folder_;
    QString name_;
    QString path_;
};

// Whether the process is gone: ended and reaped (a zombie is not gone).
inline bool ProcessGone(int64_t anId) {
    return ::kill(static_cast<pid_t>(anId), 0) != 0 && errno == ESRCH;
}

}  // namespace qel::test
