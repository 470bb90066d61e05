/*
 * Tests IniFile, which reads a settings file when constructed, answers reads from its text, edits
 * that text and writes it back on UpdateFile. Lookups ignore case and use the first matching
 * section and key; writes keep unknown lines, comments and layout, add new keys at the end of
 * their section and new sections at the end of the file. The encoding found in the file is kept on
 * save until text is written that Windows-1252 cannot hold, which turns the file into UTF-8 with a
 * byte order mark. Saving goes through a temporary file and a rename, and unreadable files and
 * failed saves raise EIniFileException.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cmath>

#include "platform/ini_file.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace {

using qel::IniEncoding;
using qel::IniFile;

// ASSERT is allowed here because the helper returns void; a failed write stops the test.
void WriteBytes(const QString& aFileName, const QByteArray& aBytes) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
QByteArray ReadBytes(const QString& aFileName) {
    QFile file(aFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class IniFileTest : public ::testing::Test {
protected:
    // Every call overwrites the same settings.ini, so a loop can give each row a fresh file to
    // construct an IniFile from.
    QString fixture(const QByteArray& aBytes) {
        const QString name = folder.file(QStringLiteral("settings.ini"));
        WriteBytes(name, aBytes);
        return name;
    }

    qel::test::TempFolder folder;
};

// Each row holds a file, a lookup and the expected value; nullptr means the key must be absent, so
// ReadString gives the default and ValueExists is false.
TEST_F(IniFileTest, ReadsValuesAsWindowsProfilesDo) {
    const struct {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the default
    } cases[] = {
        {"section and key ignore case", "[General]\r\nCamera count=3\r\n", "GENERAL",
         "camera Count", "3"},
        {"blanks around key and value", "[S]\r\n  Key \t=  a  b \t\r\n", "S", "Key", "a  b"},
        {"blanks around the section name", "[ S ]\r\nA=1\r\n", "s", "A", "1"},
        {"one pair of double quotes stripped", "[S]\r\nA=\"\"x\"\"\r\n", "S", "A", "\"x\""},
        {"quotes keep inner blanks", "[S]\r\nA= \"  x \" \r\n", "S", "A", "  x "},
        {"single quotes are the value's own", "[S]\r\nA='B;C=0'\r\n", "S", "A", "'B;C=0'"},
        {"a lone quote stays", "[S]\r\nA=\"\r\n", "S", "A", "\""},
        {"a value may hold =", "[S]\r\nA=b=c\r\n", "S", "A", "b=c"},
        {"empty value", "[S]\r\nA=\r\n", "S", "A", ""},
        {"first duplicate key wins", "[S]\r\nA=1\r\na=2\r\n", "S", "A", "1"},
        {"first duplicate section wins", "[S]\r\nA=1\r\n[s]\r\nA=2\r\nB=3\r\n", "S", "A", "1"},
        {"later duplicate section is hidden", "[S]\r\nA=1\r\n[s]\r\nB=3\r\n", "S", "B", nullptr},
        {"LF line ends", "[S]\nA=1\nB=2", "S", "B", "2"},
        {"mixed line ends", "[S]\r\nA=1\nB=2\r\n", "S", "A", "1"},
        {"comment is no key", "[S]\r\n;A=1\r\n", "S", "A", nullptr},
        {"line without = is no key", "[S]\r\nA\r\n", "S", "A", nullptr},
        {"keys before any section are ignored", "A=1\r\n[S]\r\n", "S", "A", nullptr},
        {"key of another section", "[S]\r\nA=1\r\n[T]\r\n", "T", "A", nullptr},
        {"missing section", "", "S", "A", nullptr},
        {"header without closing bracket", "[S\r\nA=1\r\n", "S", "A", "1"},
    };
    // A new IniFile for each row reads the file just written.
    for (const auto& c : cases) {
        IniFile ini(fixture(c.file));
        const QString value = ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                             QStringLiteral("<def>"));
        EXPECT_EQ(value, c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<def>"))
            << c.name;
        EXPECT_EQ(ini.ValueExists(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
                  c.expected != nullptr)
            << c.name;
    }
}

// ReadInteger takes decimal and '$' or 0x hexadecimal; hex wraps to 32 bits ($FFFFFFFF is -1),
// while decimal overflow, trailing text and fractions give the default. Among these rows ReadBool
// is false only for the text 0.
TEST_F(IniFileTest, ConvertsNumbersAndBooleans) {
    const struct {
        const char* text;
        int32_t integer;  // with default -99
        bool boolean;     // with default true
    } integers[] = {
        {"12", 12, true},          {" -7 ", -7, true},
        {"+5", 5, true},           {"0", 0, false},
        {"$1F", 31, true},         {"0x10", 16, true},
        {"$FFFFFFFF", -1, true},   {"-2147483648", INT32_MIN, true},
        {"2147483648", -99, true}, {"12abc", -99, true},
        {"1.5", -99, true},        {"", -99, true},
        {"$", -99, true},          {"99999999999999999999", -99, true},
    };
    for (const auto& c : integers) {
        IniFile ini(fixture(QByteArray("[S]\r\nA=") + c.text + "\r\n"));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("A"), -99), c.integer)
            << c.text;
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("A"), true), c.boolean)
            << c.text;
    }

    // ReadFloat takes '.' or the given ',' as the decimal point but not both, so a thousands group
    // fails; NaN, infinities, overflow and hex give the default.
    const struct {
        const char* text;
        double expected;  // with default -99
    } floats[] = {
        {"1.25", 1.25},     {"1,25", 1.25}, {"-0.5", -0.5}, {"+2", 2},    {"1E3", 1000},
        {"1,5e-3", 0.0015}, {".5", 0.5},    {"5.", 5},      {"abc", -99}, {"1.2.3", -99},
        {"1,234.5", -99},   {"", -99},      {"inf", -99},   {"nan", -99}, {"1e999", -99},
        {"1e", -99},        {"-", -99},     {"0x10", -99},
    };
    for (const auto& c : floats) {
        IniFile ini(fixture(QByteArray("[S]\r\nA=") + c.text + "\r\n"));
        EXPECT_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("A"), -99, QLatin1Char(',')),
                  c.expected)
            << c.text;
    }
}

TEST(IniFileFloatText, WritesTheShortestTextOfFifteenDigits) {
    const struct {
        double value;
        char separator;
        const char* expected;
    } cases[] = {
        {0, '.', "0"},
        {1, '.', "1"},
        {100, ',', "100"},
        {0.25, ',', "0,25"},
        {-2.5, '.', "-2.5"},
        {1.0 / 3, '.', "0.333333333333333"},
        {123456789012345.0, '.', "123456789012345"},
        {1e15, '.', "1E15"},
        {1.5e17, ',', "1,5E17"},
        {0.00001, '.', "0.00001"},
        {1.5e-7, '.', "1.5E-7"},
        {0.1 + 0.2, '.', "0.3"},
        {std::nan(""), '.', "NAN"},
        {-INFINITY, '.', "-INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniFile::FloatToText(c.value, QLatin1Char(c.separator)),
                  QString::fromLatin1(c.expected))
            << c.expected;
    }
}

// What the program does not know keeps its text and place; new keys go to the end of their
// section, new sections to the end of the file.
TEST_F(IniFileTest, SavingKeepsEverythingElseInPlace) {
    const QString name = fixture(
        "; written by hand\r\n"
        "[General]\r\n"
        "Server IniFile Version = 1\r\n"
        "  Unknown Key=  spaced  \r\n"
        "TCP Server Port=2378\r\n"
        "\r\n"
        "; leads into the next section\r\n"
        "[Mystery]\r\n"
        "x=\"quoted\"\r\n"
        "odd line without equals\r\n"
        "[Control]\r\n");
    IniFile ini(name);
    // Writing the value already there leaves the line with its spacing and spelling.
    ini.WriteInteger(QStringLiteral("general"), QStringLiteral("Server IniFile Version"), 1);
    // A changed value rewrites the line with the key as spelled in the call and no blanks around
    // '='.
    ini.WriteInteger(QStringLiteral("General"), QStringLiteral("tcp server port"), 4000);
    // Leading blanks would be trimmed on reading, so the value is written in double quotes, which
    // the read at the end strips again.
    ini.WriteString(QStringLiteral("General"), QStringLiteral("Client Ini Location"),
                    QStringLiteral("  padded"));
    // True is written as 1, and the key goes after the last line of [Control].
    ini.WriteBool(QStringLiteral("Control"), QStringLiteral("Log communication"), true);
    // A new section is added at the end after a blank line; the value uses the ',' passed in.
    ini.WriteFloat(QStringLiteral("Files"), QStringLiteral("Change"), 1.5, QLatin1Char(','));
    // A line break would split the value, so each CR and each LF becomes a space: "a\r\nb\nc"
    // turns into "a  b c".
    ini.WriteString(QStringLiteral("Files"), QStringLiteral("Multi"), QStringLiteral("a\r\nb\nc"));
    ini.UpdateFile();
    // The key added to [General] goes after its last key, ahead of the blank line and comment that
    // lead into [Mystery].
    EXPECT_EQ(ReadBytes(name), QByteArray("; written by hand\r\n"
                                          "[General]\r\n"
                                          "Server IniFile Version = 1\r\n"
                                          "  Unknown Key=  spaced  \r\n"
                                          "tcp server port=4000\r\n"
                                          "Client Ini Location=\"  padded\"\r\n"
                                          "\r\n"
                                          "; leads into the next section\r\n"
                                          "[Mystery]\r\n"
                                          "x=\"quoted\"\r\n"
                                          "odd line without equals\r\n"
                                          "[Control]\r\n"
                                          "Log communication=1\r\n"
                                          "\r\n"
                                          "[Files]\r\n"
                                          "Change=1,5\r\n"
                                          "Multi=a  b c\r\n"));
    IniFile again(name);
    EXPECT_EQ(again.ReadString(QStringLiteral("General"), QStringLiteral("Client Ini Location"),
                               QString()),
              QStringLiteral("  padded"));
}

// Each value would be changed by a plain key=value line: blanks at the ends, quotes, '=' and ';',
// single quotes, empty text and a bracketed value; each must read back as written.
TEST_F(IniFileTest, ValuesComeBackAsWritten) {
    const QString name = folder.file(QStringLiteral("new.ini"));
    const QStringList values = {QStringLiteral(" lead"),
                                QStringLiteral("trail\t"),
                                QStringLiteral("\"both\""),
                                QStringLiteral("\""),
                                QStringLiteral("a=b;c"),
                                QStringLiteral("'x''y'"),
                                QString(),
                                QStringLiteral("[not a section]")};
    {
        IniFile ini(name);
        for (int i = 0; i < values.size(); ++i) {
            ini.WriteString(QStringLiteral("S"), QStringLiteral("K%1").arg(i), values[i]);
        }
        ini.UpdateFile();
    }
    // A second IniFile rereads the saved file, so the check covers the text on disk, not only the
    // one in memory.
    IniFile ini(name);
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K%1").arg(i),
                                 QStringLiteral("<def>")),
                  values[i]);
    }
}

// ReadSectionLines gives the raw lines of the first section of the name, comments, blank lines and
// trailing blanks included; the later [stations] is not merged in.
TEST_F(IniFileTest, SectionLinesComeAsTheyStandFromTheFirstSectionOfTheName) {
    IniFile ini(
        fixture("[Stations]\r\n   1    4    12346\r\n; note\r\n\t ;indented\r\nk = v \r\n\r\n"
                "[Other]\r\nx\r\n[stations]\r\nlater\r\n"));
    EXPECT_EQ(ini.ReadSectionLines(QStringLiteral("STATIONS")),
              QStringList({QStringLiteral("   1    4    12346"), QStringLiteral("; note"),
                           QStringLiteral("\t ;indented"), QStringLiteral("k = v "), QString()}));
    EXPECT_TRUE(ini.ReadSectionLines(QStringLiteral("missing")).isEmpty());
}

// ReadSections lists each name once in its first spelling; ReadSection and ReadSectionValues use
// the first section of a name and the first of duplicate keys, so X=3 and w=5 are left out, and an
// empty section exists with no keys.
TEST_F(IniFileTest, ListsErasesAndDeletes) {
    IniFile ini(fixture("[A]\r\nx=1\r\ny=2\r\nX=3\r\n[b]\r\nz=4\r\n[a]\r\nw=5\r\n[C]\r\n"));
    EXPECT_EQ(ini.ReadSections(),
              QStringList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("C")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("a")),
              QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("A")),
              QStringList({QStringLiteral("x=1"), QStringLiteral("y=2")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("c")));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("C")).isEmpty());

    // Deleting a key removes its duplicates too, so that none of them comes back.
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("X"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("x")));
    // Erasing a section removes its duplicates for the same reason.
    ini.EraseSection(QStringLiteral("A"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("z"), QString()),
              QStringLiteral("4"));
    // Erasing or deleting in a missing section does nothing; the final text shows [A], [a] and
    // their keys are gone.
    ini.EraseSection(QStringLiteral("nothing"));
    ini.DeleteKey(QStringLiteral("nothing"), QStringLiteral("z"));
    EXPECT_EQ(ini.Text(), QStringLiteral("[b]\r\nz=4\r\n[C]\r\n"));
}

TEST_F(IniFileTest, KeepsTheFileEncoding) {
    // "Zoë €" in each encoding, and the same file after a new key "K=ü" was added.
    const QString value = QStringLiteral("Zo\u00EB \u20AC");
    const struct {
        const char* name;
        QByteArray file;
        IniEncoding encoding;
        QByteArray written;
    } cases[] = {
        {"Windows-1252", QByteArray("[S]\r\nA=Zo\xEB \x80\r\n"), IniEncoding::Ansi,
         QByteArray("[S]\r\nA=Zo\xEB \x80\r\nK=\xFC\r\n")},
        {"UTF-8", QByteArray("\xEF\xBB\xBF[S]\nA=Zo\xC3\xAB \xE2\x82\xAC\n"), IniEncoding::Utf8Bom,
         QByteArray("\xEF\xBB\xBF[S]\r\nA=Zo\xC3\xAB \xE2\x82\xAC\r\nK=\xC3\xBC\r\n")},
        {"UTF-16LE",
         QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0A\0=\0Z\0o\0\xEB\0 \0\xAC\x20\r\0\n\0", 30),
         IniEncoding::Utf16LE,
         QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0A\0=\0Z\0o\0\xEB\0 \0\xAC\x20\r\0\n\0"
                    "K\0=\0\xFC\0\r\0\n\0",
                    40)},
        {"UTF-16BE",
         QByteArray("\xFE\xFF\0[\0S\0]\0\r\0\n\0A\0=\0Z\0o\0\xEB\0 \x20\xAC\0\r\0\n", 30),
         IniEncoding::Utf16BE,
         QByteArray("\xFE\xFF\0[\0S\0]\0\r\0\n\0A\0=\0Z\0o\0\xEB\0 \x20\xAC\0\r\0\n"
                    "\0K\0=\0\xFC\0\r\0\n",
                    40)},
    };
    // Each row checks the encoding found and the value read, then adds a key and compares the
    // saved bytes.
    for (const auto& c : cases) {
        const QString name = fixture(c.file);
        IniFile ini(name);
        EXPECT_EQ(ini.Encoding(), c.encoding) << c.name;
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), value)
            << c.name;
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("\u00FC"));
        ini.UpdateFile();
        EXPECT_EQ(ReadBytes(name), c.written) << c.name;
    }
}

TEST_F(IniFileTest, TextBeyondWindows1252TurnsTheFileIntoUtf8) {
    // Every byte of an ANSI file survives, also those without a character of their own.
    const QString name = fixture("[S]\r\nA=\x81\x8D\xFF\r\n");
    IniFile ini(name);
    // An ASCII value keeps the file in Windows-1252 with its bytes unchanged.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("x"));
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(name), QByteArray("[S]\r\nA=\x81\x8D\xFF\r\nB=x\r\n"));

    // Omega has no Windows-1252 byte, so this save turns the whole file into UTF-8 with a byte
    // order mark.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("\u03A9"));
    ini.UpdateFile();
    EXPECT_EQ(ini.Encoding(), IniEncoding::Utf8Bom);
    EXPECT_EQ(ReadBytes(name), QByteArray("\xEF\xBB\xBF[S]\r\nA=\xC2\x81\xC2\x8D\xC3\xBF\r\n"
                                          "B=\xCE\xA9\r\n"));
    EXPECT_EQ(IniFile(name).ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()),
              QStringLiteral("\u03A9"));
}

// The value read, quotes stripped and blanks trimmed, equals the one written, so the line keeps
// its exact text.
TEST_F(IniFileTest, UnchangedValueKeepsItsLine) {
    const QString name = fixture("[S]\r\nA =  \"1\" \r\n");
    IniFile ini(name);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("1"));
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(name), QByteArray("[S]\r\nA =  \"1\" \r\n"));
}

// A missing file reads as empty without error; the save creates it, with a blank line between
// sections.
TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedOnSave) {
    const QString name = folder.file(QStringLiteral("missing.ini"));
    IniFile ini(name);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("A"), 7), 7);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("A"), 1);
    ini.WriteInteger(QStringLiteral("T"), QStringLiteral("B"), 2);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(name), QByteArray("[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"));
}

// A save replaces the file instead of rewriting it: a second link to the old file keeps the
// old text, and no temporary file is left behind.
TEST_F(IniFileTest, SavesThroughATemporaryFileAndARename) {
    const QString name = fixture("[S]\r\nA=1\r\n");
    const QString link = folder.file(QStringLiteral("link.ini"));
    // A hard link shares the file's data: a save that rewrote the file in place would show the new
    // text through the link too.
    ASSERT_EQ(::link(QFile::encodeName(name).constData(), QFile::encodeName(link).constData()), 0);
    IniFile ini(name);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("A"), 2);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(name), QByteArray("[S]\r\nA=2\r\n"));
    EXPECT_EQ(ReadBytes(link), QByteArray("[S]\r\nA=1\r\n"));
    // Hidden files are listed as well, so a leftover temporary file would show even if hidden.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("link.ini"), QStringLiteral("settings.ini")}));
}

// A device failing part-way, as a full disk does: the save raises and the old file stays whole.
TEST_F(IniFileTest, SaveFailingPartWayRaisesAndKeepsTheOldFile) {
    const QByteArray old("[S]\r\nA=1\r\n");
    const QString name = fixture(old);
    IniFile ini(name);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), QString(200, u'x'));
    {
        // While the limit is in scope, writing past 100 bytes fails part-way; the test stops if no
        // limit could be set.
        qel::test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    }
    // The old bytes and no leftover file show the failed save touched only the temporary.
    EXPECT_EQ(ReadBytes(name), old);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, UnreadableOrUnwritableFilesRaise) {
    // A folder in place of the file cannot be read as one.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.ini")));
    // A folder at the path makes construction raise instead of reading empty.
    EXPECT_THROW(IniFile(folder.file(QStringLiteral("folder.ini"))), EIniFileException);

    QFile huge(folder.file(QStringLiteral("huge.ini")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // A 33 MiB file is refused when loading.
    ASSERT_TRUE(huge.resize(33 * 1024 * 1024));
    huge.close();
    EXPECT_THROW(IniFile(huge.fileName()), EIniFileException);

    // Construction succeeds since a missing file reads as empty; only the save fails, as the
    // folder does not exist.
    IniFile ini(folder.file(QStringLiteral("no/such/folder.ini")));
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("A"), 1);
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
}

// Names that could not be read back are refused with EAssertionFailed: ']' in a section, '=' in a
// key, an empty key, and a key starting with ';' that would read as a comment.
TEST_F(IniFileTest, RefusesNamesThatWouldBreakTheFile) {
    IniFile ini(folder.file(QStringLiteral("x.ini")));
    EXPECT_THROW(ini.WriteString(QStringLiteral("A]B"), QStringLiteral("K"), QString()),
                 EAssertionFailed);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("K=1"), QString()),
                 EAssertionFailed);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QString(), QString()), EAssertionFailed);
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral(";K"), QString()),
                 EAssertionFailed);
}

}  // namespace

namespace {

// The backup name replaces the extension with "_ini_", the date as yyyymmdd and ".bak"; a name
// without an extension gets the same suffix, a dot in a folder name is no extension, and the time
// of day is ignored.
TEST(IniBackup, NameReplacesTheExtensionWithTheDate) {
    const TDateTime day = EncodeDate(2020, 8, 14) + 0.75;
    const struct {
        const char* file;
        const char* backup;
    } cases[] = {
        {"/cfg/qelServer.ini", "/cfg/qelServer_ini_20200814.bak"},
        {"/cfg.d/qelServer", "/cfg.d/qelServer_ini_20200814.bak"},
        {"C:\\a.b\\settings.old.ini", "C:\\a.b\\settings.old_ini_20200814.bak"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qel::IniBackupFileName(QString::fromLatin1(c.file), day),
                  QString::fromLatin1(c.backup));
    }
    qel::test::TempFolder folder;
    // Backing up a missing file returns false and creates nothing.
    EXPECT_FALSE(qel::BackupIniFile(folder.file(QStringLiteral("missing.ini"))));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

}  // namespace
