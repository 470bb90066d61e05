#include "foundation/system/file_utils.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>

namespace {

std::atomic<qel::TRenameRefusal> renameRefusal{qel::TRenameRefusal::None};

std::mutex connectorLock;
qel::TNetworkConnector connector;  // empty: qel::ConnectMountedShare

qel::TNetworkConnector CurrentConnector() {
    std::lock_guard<std::mutex> lock(connectorLock);
    return connector ? connector : qel::TNetworkConnector(qel::ConnectMountedShare);
}

// A refused system call, as a test makes it.
int Refused(int anError) {
    errno = anError;
    return -1;
}

QString WithoutTrailingDelimiter(const QString& aPath) {
    if (aPath.size() > 1 && (aPath.endsWith(u'/') || aPath.endsWith(u'\\'))) {
        return aPath.chopped(1);
    }
    return aPath;
}

uint32_t Connect(const qel::TNetworkConnector& aConnector, const QString& aLocalName,
                 const QString& aRemotePath, const QString& aUserName, const QString& aPassword) {
    return aConnector(aLocalName, WithoutTrailingDelimiter(aRemotePath), aUserName, aPassword);
}

}  // namespace

QString RemoveInvalidFileNameChars(const QString& aText) {
    static const QString invalid = QStringLiteral("\"&*/:<>?\\|");
    QString result;
    result.reserve(aText.size());
    for (const QChar c : aText) {
        if (!invalid.contains(c)) {
            result.append(c);
        }
    }
    return result;
}

int64_t GetFileSizeByName(const QString& aFileName) {
    const QFileInfo info(aFileName);
    if (aFileName.isEmpty() || !info.exists()) {
        return -1;
    }
    // A folder's attributes carry no size.
    return info.isDir() ? 0 : info.size();
}

QString GetSpecialFolderPath(int aFolder) {
    QString path;
    switch (aFolder) {
        case CSIDL_APPDATA:
            path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            break;
        case CSIDL_PROGRAM_FILES:
            path = QStringLiteral("/opt");
            break;
        default:
            return QString();
    }
    if (!path.isEmpty() && !path.endsWith(u'/')) {
        path.append(u'/');
    }
    return path;
}

bool DeleteFileToRecycleBin(const QString& aFileName) {
    const QFileInfo info(aFileName);
    if (aFileName.isEmpty() || !info.exists() || info.isDir()) {
        return false;
    }
    return QFile::moveToTrash(aFileName);
}

uint32_t AddNetworkConnection(const QString& aLocalName, const QString& aRemotePath,
                              const QString& aUserName, const QString& aPassword) {
    return Connect(CurrentConnector(), aLocalName, aRemotePath, aUserName, aPassword);
}

uint32_t ConnectShare(const QString& aDrive, const QString& aRemotePath, const QString& aUserName,
                      const QString& aPassword) {
    // The task owns its copies and the promise: it may outlive this call.
    auto promise = std::make_shared<std::promise<uint32_t>>();
    std::future<uint32_t> result = promise->get_future();
    QThreadPool::globalInstance()->start(
        [promise, connector = CurrentConnector(), aDrive, aRemotePath, aUserName, aPassword] {
            uint32_t code = qel::kNetExtendedError;
            try {
                code = Connect(connector, aDrive, aRemotePath, aUserName, aPassword);
            } catch (...) {
                // A failing connector counts as a failed connection.
            }
            promise->set_value(code);
        });
    if (result.wait_for(std::chrono::milliseconds(1000)) != std::future_status::ready) {
        return qel::kNetExtendedError;
    }
    return result.get();
}

namespace qel {

uint32_t ConnectMountedShare(const QString& aLocalName, const QString& aRemotePath,
                             const QString& aUserName, const QString& aPassword) {
    return !aRemotePath.isEmpty() && QFileInfo(aRemotePath).isDir() ? kNetNoError : kNetBadNetName;
}

TNetworkConnector SetNetworkConnector(TNetworkConnector aConnector) {
    std::lock_guard<std::mutex> lock(connectorLock);
    TNetworkConnector previous = std::move(connector);
    connector = std::move(aConnector);
    return previous ? previous : TNetworkConnector(ConnectMountedShare);
}

int CreateNewFile(const QString& aPath) {
    const int file =
        ::open(QFile::encodeName(aPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return errno;
    }
    ::close(file);
    return 0;
}

int RenameNoReplace(const QString& aFrom, const QString& aTo) {
    const QByteArray from = QFile::encodeName(aFrom);
    const QByteArray to = QFile::encodeName(aTo);
    const TRenameRefusal refusal = renameRefusal;
    const int renamed =
        refusal != TRenameRefusal::None
            ? Refused(EINVAL)
            : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag (NFS): a hard link refuses a taken name as well.
    const int linked = refusal == TRenameRefusal::NoReplaceFlagAndLinks ||
                               refusal == TRenameRefusal::NoReplaceFlagLinksAndReplacing
                           ? Refused(EPERM)
                           : ::link(from.constData(), to.constData());
    if (linked == 0) {
        // Should the old name stay, the file has two names; it is whole under the new one.
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    // Links refused too (FAT, many FUSE file systems): a new empty file claims the name, and a
    // plain rename replaces only that claim of our own.
    if (const int claimed = CreateNewFile(aTo); claimed != 0) {
        return claimed;
    }
    const int replaced = refusal == TRenameRefusal::NoReplaceFlagLinksAndReplacing
                             ? Refused(EEXIST)
                             : ::rename(from.constData(), to.constData());
    if (replaced != 0) {
        // The name was ours: a file system that will not replace even our claim has not found
        // it taken, and a caller that tries the next name on EEXIST would never end.
        const int error = errno == EEXIST ? EPERM : errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

void SetRenameRefusalForTests(TRenameRefusal aRefusal) {
    renameRefusal = aRefusal;
}

}  // namespace qel
