/*
 * Tests file helpers: stripping characters that file names refuse, 64-bit file sizes, special
 * folder paths, moving files to the trash, network connections through a replaceable connector,
 * and a rename that never replaces an existing target. Two guards change process-wide state for
 * one test, XDG_DATA_HOME and the global network connector, and restore the earlier value in their
 * destructors, so each guard must live as long as its change should hold.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <cerrno>
#include <memory>

#include "foundation/system/file_utils.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// An ASSERT failure here only returns from this helper; the test is marked failed but goes on
// running.
void WriteFile(const QString& aName, const QByteArray& aData) {
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(aData), aData.size());
}

// Points the user's data folder (home of the trash) somewhere else for one test.
class DataHomeOverride {
public:
    explicit DataHomeOverride(const QString& aPath)
        : FHad(qEnvironmentVariableIsSet("XDG_DATA_HOME")), FOld(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", aPath.toLocal8Bit());
    }
    ~DataHomeOverride() {
        if (FHad) {
            qputenv("XDG_DATA_HOME", FOld);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }

private:
    bool FHad;
    QByteArray FOld;
};

// Restores the default network connector when a test ends.
class ConnectorOverride {
public:
    explicit ConnectorOverride(qel::TNetworkConnector aConnector)
        : FPrevious(qel::SetNetworkConnector(std::move(aConnector))) {}
    ~ConnectorOverride() { qel::SetNetworkConnector(FPrevious); }

private:
    qel::TNetworkConnector FPrevious;
};

}  // namespace

TEST(FileUtils, RemoveInvalidFileNameChars) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("Match 1 & 2: A/B?"), QStringLiteral("Match 1  2 AB")},
        {QStringLiteral("\"&*/:<>?\\|"), QString()},
        {QStringLiteral("x\"y*z<w>v\\u|t"), QStringLiteral("xyzwvut")},
        {QStringLiteral("Ærø – Łódź 東京 ✓.txt"), QStringLiteral("Ærø – Łódź 東京 ✓.txt")},
        {QStringLiteral("plain name (1).csv"), QStringLiteral("plain name (1).csv")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveInvalidFileNameChars(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(FileUtils, FileSizeIsSixtyFourBitAndMinusOneWhenMissing) {
    qel::test::TempFolder temp;
    const QString big = temp.file("big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5 × 1024³ = 5368709120 bytes is beyond the 32-bit range, so a truncating size would show
        // here.
        ASSERT_TRUE(file.resize(5LL * 1024 * 1024 * 1024));  // sparse: no disk used
    }
    WriteFile(temp.file("small.txt"), "abc");

    EXPECT_EQ(GetFileSizeByName(big), 5368709120LL);
    EXPECT_EQ(GetFileSizeByName(temp.file("small.txt")), 3);
    // A missing file and an empty name both give -1; a folder gives 0.
    EXPECT_EQ(GetFileSizeByName(temp.file("missing.txt")), -1);
    EXPECT_EQ(GetFileSizeByName(QString()), -1);
    EXPECT_EQ(GetFileSizeByName(temp.path()), 0);
}

TEST(FileUtils, SpecialFoldersEndWithADelimiter) {
    qel::test::TempFolder temp;
    DataHomeOverride dataHome(temp.path());
    // The application data folder follows XDG_DATA_HOME with "/" appended; an id without a mapping
    // gives an empty string.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), temp.path() + "/");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROGRAM_FILES), QStringLiteral("/opt/"));
    EXPECT_EQ(GetSpecialFolderPath(0x7FFF), QString());
}

TEST(FileUtils, DeleteFileToRecycleBinMovesOnlyExistingFiles) {
    qel::test::TempFolder temp;
    ASSERT_TRUE(QDir(temp.path()).mkdir("data"));
    DataHomeOverride dataHome(temp.file("data"));
    // A missing file, a folder and an empty name are each refused.
    EXPECT_FALSE(DeleteFileToRecycleBin(temp.file("missing.txt")));
    EXPECT_FALSE(DeleteFileToRecycleBin(temp.path()));
    EXPECT_FALSE(DeleteFileToRecycleBin(QString()));

    const QString doomed = temp.file("doomed.txt");
    WriteFile(doomed, "x");
    EXPECT_TRUE(DeleteFileToRecycleBin(doomed));
    EXPECT_FALSE(QFile::exists(doomed));
    // The trash lives under the data folder, in Trash/files.
    EXPECT_TRUE(QFile::exists(temp.file("data/Trash/files/doomed.txt")));
}

TEST(FileUtils, DefaultConnectorAcceptsExistingFolders) {
    qel::test::TempFolder temp;
    ConnectorOverride defaults(nullptr);
    // The default connector only checks that the remote folder exists, with or without a trailing
    // slash; an absent folder gives kNetBadNetName.
    EXPECT_EQ(AddNetworkConnection("", temp.path() + "/", "", ""), qel::kNetNoError);
    EXPECT_EQ(AddNetworkConnection("", temp.file("absent"), "", ""), qel::kNetBadNetName);
    EXPECT_EQ(ConnectShare("", temp.path(), "user", "secret"), qel::kNetNoError);
    EXPECT_EQ(ConnectShare("", temp.file("absent/"), "user", "secret"), qel::kNetBadNetName);
}

TEST(FileUtils, ConnectShareReturnsTheConnectorsCode) {
    auto seen = std::make_shared<QStringList>();
    ConnectorOverride fast([seen](const QString& aLocal, const QString& aRemote,
                                  const QString& aUser, const QString& aPassword) -> uint32_t {
        *seen = {aLocal, aRemote, aUser, aPassword};
        return 53;
    });
    EXPECT_EQ(ConnectShare("Z:", "/mnt/share/", "user", "secret"), 53u);
    // The remote path reaches the connector without its trailing slash, and the connector's code
    // is returned unchanged.
    EXPECT_EQ(*seen, QStringList({"Z:", "/mnt/share", "user", "secret"}));
}

TEST(FileUtils, ConnectShareGivesUpAfterASecond) {
    // The connector outlives the call: everything it touches is shared, nothing on this stack.
    auto release = std::make_shared<QSemaphore>();
    auto finished = std::make_shared<QSemaphore>();
    ConnectorOverride slow([release, finished](const QString&, const QString&, const QString&,
                                               const QString&) -> uint32_t {
        release->tryAcquire(1, 30000);
        finished->release();
        return 0;
    });
    QElapsedTimer timer;
    timer.start();
    // The connector blocks, so ConnectShare stops waiting after about a second and reports
    // kNetExtendedError.
    EXPECT_EQ(ConnectShare("", "//unreachable/share", "", ""), qel::kNetExtendedError);
    EXPECT_GE(timer.elapsed(), 900);

    // The late task finishes on its own; its result is dropped.
    release->release();
    EXPECT_TRUE(finished->tryAcquire(1, 30000));
    // Waiting for the pool keeps the abandoned task from running on into later tests.
    QThreadPool::globalInstance()->waitForDone(30000);
}

// Whatever the file system refuses of the one-step rename, the file moves whole to a free name,
// never over a taken one, and a failed move leaves nothing under the new name.
TEST(FileUtils, RenameNoReplaceKeepsItsPromiseWhereTheFlagOrLinksAreRefused) {
    const struct {
        const char* Name;
        qel::TRenameRefusal Refusal;
    } systems[] = {
        {"native", qel::TRenameRefusal::None},
        {"no flag (NFS)", qel::TRenameRefusal::NoReplaceFlag},
        {"no flag, no links (FAT)", qel::TRenameRefusal::NoReplaceFlagAndLinks},
    };
    // The guard resets the refusal mode even if an assert leaves the loop early.
    const auto restore =
        qScopeGuard([] { qel::SetRenameRefusalForTests(qel::TRenameRefusal::None); });
    for (const auto& system : systems) {
        SCOPED_TRACE(system.Name);
        qel::SetRenameRefusalForTests(system.Refusal);
        qel::test::TempFolder temp;
        const QString copy = temp.file("copy.part");
        WriteFile(copy, "whole copy");
        WriteFile(temp.file("taken.log"), "other");

        // A taken target gives EEXIST and leaves both files as they were.
        EXPECT_EQ(qel::RenameNoReplace(copy, temp.file("taken.log")), EEXIST);
        EXPECT_EQ(qel::test::ReadFileBytes(temp.file("taken.log")), "other");
        EXPECT_EQ(qel::test::ReadFileBytes(copy), "whole copy");

        EXPECT_EQ(qel::RenameNoReplace(copy, temp.file("free.log")), 0);
        EXPECT_EQ(qel::test::ReadFileBytes(temp.file("free.log")), "whole copy");
        EXPECT_FALSE(QFile::exists(copy));

        // The source is gone after the move, so a second rename gives ENOENT.
        EXPECT_EQ(qel::RenameNoReplace(copy, temp.file("again.log")), ENOENT);
        // Only the two expected names are left, so no temporary file survives any mode.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files, QDir::Name),
                  QStringList({"free.log", "taken.log"}));
    }
    // Where not even our own claim can be renamed over, the copy stays whole where it was and
    // the claim goes; the failure is no taken name, which would send a caller on to the next.
    qel::SetRenameRefusalForTests(qel::TRenameRefusal::NoReplaceFlagLinksAndReplacing);
    qel::test::TempFolder temp;
    const QString copy = temp.file("copy.part");
    WriteFile(copy, "whole copy");
    // With every rename route refused, the error is neither 0 nor EEXIST, the copy stays whole and
    // nothing else is left in the folder.
    const int error = qel::RenameNoReplace(copy, temp.file("free.log"));
    EXPECT_NE(error, 0);
    EXPECT_NE(error, EEXIST);
    EXPECT_EQ(qel::test::ReadFileBytes(copy), "whole copy");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList({"copy.part"}));
}
