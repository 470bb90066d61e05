/*
 * Exercises TRegistryHelper, which keeps typed values in QSettings' native format under a
 * user-scope folder. UseFolder redirects that folder. The fixture does so before it builds the
 * helper, because the helper picks its settings file when it is created. StoredText reads that
 * file directly to show what was saved. The tests cover defaults stored by reads, reads of a
 * different type, sections as name=value lines, what Delete returns, exact round trips, a store
 * that cannot be written, and Reopen.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <cmath>
#include <limits>

#include "foundation/system/registry_helper.h"
#include "support/temp_folder.h"

namespace {

void UseFolder(const QString& aPath) {
    // Affects only QSettings objects created afterwards. Helpers that already exist keep their
    // file until they are reopened.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, aPath);
}

// A fresh folder for the values, in use from construction on.
struct SettingsFolder {
    // temp is built before this body runs, so its path already exists here.
    SettingsFolder() { UseFolder(temp.path()); }
    qel::test::TempFolder temp;
};

// Every test keeps its values in a fresh folder, never under the real home.
class RegistryHelperTest : public ::testing::Test {
protected:
    QString StoredText() const {
        // The file the helper writes under the folder. An empty string means nothing has been
        // saved yet.
        QFile file(folder.temp.file("Qelvani Doredu Revuroro/Orvyn.conf"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    SettingsFolder folder;
    TRegistryHelper reg;  // after folder: the settings file is chosen when it is created
};

}  // namespace

TEST_F(RegistryHelperTest, FirstReadStoresTheDefault) {
    EXPECT_EQ(reg.ReadInteger("TQelvaniServerMainForm", "Top", 120), 120);
    EXPECT_TRUE(StoredText().contains("Top=")) << StoredText().toStdString();

    TRegistryHelper later;
    // The 120 stored by the first read wins over the new default. The -5 stored for Left likewise
    // wins over 9.
    EXPECT_EQ(later.ReadInteger("TQelvaniServerMainForm", "Top", 7), 120);
    EXPECT_EQ(later.ReadInteger("TQelvaniServerMainForm", "Left", -5), -5);
    EXPECT_EQ(later.ReadInteger("TQelvaniServerMainForm", "Left", 9), -5);
}

TEST_F(RegistryHelperTest, ReadOfAnotherTypeReturnsAndStoresTheDefault) {
    reg.WriteString("Grid", "Speed", "visible");
    // The string is replaced by the default, stored as a Boolean true.
    EXPECT_TRUE(reg.ReadBool("Grid", "Speed", true));
    // Now a Boolean: a string read no longer finds a string, a Boolean read finds true.
    EXPECT_EQ(reg.ReadString("Grid", "Speed", "none"), QStringLiteral("none"));
    EXPECT_TRUE(reg.ReadBool("Grid", "Speed", false));

    // Booleans are integers underneath; floats and currency are not interchangeable.
    reg.WriteInteger("Grid", "Count", 42);
    // A nonzero integer reads as true.
    EXPECT_TRUE(reg.ReadBool("Grid", "Count", false));
    reg.WriteFloat("Grid", "Ratio", 0.5);
    // A float read as currency gives the default and stores it, so the second read finds 15000.
    // ReadVariant does not take a currency value and gives its own default.
    EXPECT_EQ(reg.ReadCurrency("Grid", "Ratio", qel::Currency{15000}), qel::Currency{15000});
    EXPECT_EQ(reg.ReadCurrency("Grid", "Ratio", qel::Currency{1}), qel::Currency{15000});
    EXPECT_EQ(reg.ReadVariant("Grid", "Ratio", 3), QVariant(3));
}

TEST_F(RegistryHelperTest, StringReadsWriteNothing) {
    reg.WriteString("Tachy", "LastDir", "");
    // An empty value reads as the default, and the read stores nothing in its place.
    EXPECT_EQ(reg.ReadString("Tachy", "LastDir", "/data"), QStringLiteral("/data"));
    EXPECT_EQ(reg.ReadString("Tachy", "TachyFile", "a.csv"), QStringLiteral("a.csv"));
    // Still the empty string, and still nothing under the missing name.
    EXPECT_EQ(reg.ReadVariant("Tachy", "LastDir", "x"), QVariant(QString()));
    QStringList lines;
    reg.ReadSection("Tachy", lines);
    // The read of the missing TachyFile name added nothing to the section.
    EXPECT_EQ(lines, QStringList{"LastDir="});

    EXPECT_EQ(reg.ReadVariant("Tachy", "Missing", 5), QVariant(QString()));
    // A missing name reads as an empty string, whatever default is given.
    EXPECT_EQ(reg.ReadVariant("Tachy", "Missing"), QVariant(QString()));
}

TEST_F(RegistryHelperTest, SectionsReadAndWriteNameValueLines) {
    reg.WriteString("Qelvani", "InstallationGUID", "{0A1B}");
    reg.WriteString("Qelvani", "Path", "C:\\Data\\a, b \"q\"; = é 東京");
    QStringList lines{"stale"};
    // ReadSection replaces the list, so "stale" is gone. Commas, quotes, semicolons, backslashes
    // and non-ASCII text come back unchanged.
    reg.ReadSection("Qelvani", lines);
    EXPECT_EQ(lines,
              QStringList({"InstallationGUID={0A1B}", "Path=C:\\Data\\a, b \"q\"; = é 東京"}));

    // Each line is split at its first '='. Lines with no '=' or with an empty name are skipped.
    // Names come back sorted, so "50%" comes before "a".
    reg.WriteSection("Copy", {"a=1", "km/h=x=y", "no separator", "=nameless", "50%=half"});
    reg.ReadSection("Copy", lines);
    EXPECT_EQ(lines, QStringList({"50%=half", "a=1", "km/h=x=y"}));
    EXPECT_EQ(reg.ReadString("Copy", "km/h", ""), QStringLiteral("x=y"));

    reg.WriteInteger("Copy", "n", 1);
    // A section holding a value that is not a string makes ReadSection throw.
    EXPECT_THROW(reg.ReadSection("Copy", lines), ERegistryException);
}

TEST_F(RegistryHelperTest, DeleteSaysWhetherAValueWent) {
    reg.WriteBool("Grid", "Speed", true);
    // Delete returns true only when a value was actually removed: not for an unknown name, a value
    // already deleted or an empty name.
    EXPECT_FALSE(reg.Delete("Grid", "Other", true));
    EXPECT_TRUE(reg.Delete("Grid", "Speed", false));
    EXPECT_FALSE(reg.Delete("Grid", "Speed", true));
    EXPECT_FALSE(reg.Delete("Grid", "", true));
    EXPECT_EQ(reg.ReadInteger("Grid", "Speed", 3), 3);
}

TEST_F(RegistryHelperTest, ValuesRoundTrip) {
    // Each value, including 0.1 + 0.2 and the next double after 1.0, must come back bit for bit.
    const double floats[] = {0.1 + 0.2, -1e-300, 1e308, 0.0, std::nextafter(1.0, 2.0)};
    for (double value : floats) {
        reg.WriteFloat("Tachy", "Scale", value);
        EXPECT_EQ(reg.ReadFloat("Tachy", "Scale", 99), value);
    }
    reg.WriteFloat("Tachy", "Scale", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(reg.ReadFloat("Tachy", "Scale", 1)));

    const TDateTime when = 45678.123456789012;
    reg.WriteDatetime("DomeControl_Cam1", "LastHomingDate", when);
    EXPECT_EQ(reg.ReadDatetime("DomeControl_Cam1", "LastHomingDate", 0), when);
    // A date-time is stored as a float and can be read back either way.
    EXPECT_EQ(reg.ReadFloat("DomeControl_Cam1", "LastHomingDate", 0), when);

    for (int64_t scaled : {int64_t(12345678), int64_t(-1), std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max()}) {
        reg.WriteCurrency("Money", "Amount", qel::Currency{scaled});
        EXPECT_EQ(reg.ReadCurrency("Money", "Amount", {}).scaled, scaled);
    }
    reg.WriteInteger("Tachy", "HUB", std::numeric_limits<int32_t>::min());
    EXPECT_EQ(reg.ReadInteger("Tachy", "HUB", 1), std::numeric_limits<int32_t>::min());
    reg.WriteBool("Grid", "Off", false);
    EXPECT_FALSE(reg.ReadBool("Grid", "Off", true));

    reg.WriteVariant("V", "Null", QVariant());
    reg.WriteVariant("V", "Number", 3.5);
    // A null variant reads back as an empty string, and a number reads back as its text.
    EXPECT_EQ(reg.ReadVariant("V", "Null", 1), QVariant(QString()));
    EXPECT_EQ(reg.ReadVariant("V", "Number"), QVariant(QStringLiteral("3.5")));
}

TEST_F(RegistryHelperTest, UnwritableStoreGivesDefaultsAndKeepsNothing) {
    // A plain file where the settings folder would have to be: the key cannot be opened.
    QFile blocker(folder.temp.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the folder would have to be, so the settings cannot be opened at
    // all.
    UseFolder(folder.temp.file("blocker/sub"));
    TRegistryHelper blocked;

    // In this store Delete answers true for one argument and false for the other, without any
    // value present.
    EXPECT_TRUE(blocked.Delete("Grid", "Speed", true));
    EXPECT_FALSE(blocked.Delete("Grid", "Speed", false));
    // Writes fail quietly. Reads give their defaults, and ReadSection leaves the caller's list
    // untouched.
    EXPECT_NO_THROW(blocked.WriteInteger("Grid", "Top", 5));
    EXPECT_EQ(blocked.ReadInteger("Grid", "Top", 8), 8);
    EXPECT_EQ(blocked.ReadString("Grid", "Name", "d"), QStringLiteral("d"));
    EXPECT_EQ(blocked.ReadVariant("Grid", "Name", 2), QVariant(2));
    QStringList lines{"kept"};
    blocked.ReadSection("Grid", lines);
    EXPECT_EQ(lines, QStringList{"kept"});
}

// Reopened, the helper reads and writes where the settings now point; the former folder keeps
// what was written there.
TEST_F(RegistryHelperTest, AReopenedHelperUsesTheFolderNowSet) {
    reg.WriteBool("Grid", "tvTPFreq", false);
    qel::test::TempFolder next;
    UseFolder(next.path());
    // Until Reopen the helper still reads the old file, where false was written.
    EXPECT_FALSE(reg.ReadBool("Grid", "tvTPFreq", true));

    reg.Reopen();
    EXPECT_TRUE(reg.ReadBool("Grid", "tvTPFreq", true));
    // StoredText reads the old folder, which still holds the value written before the switch.
    EXPECT_TRUE(StoredText().contains("tvTPFreq=")) << StoredText().toStdString();
}
