/*
 * Exercises SerialPortChoices on a temporary folder that stands in for the device folder. The
 * result starts with "<None>" and then lists the full paths of matching devices in sorted order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/system/serial_ports.h"
#include "support/temp_folder.h"

namespace {

using qel::test::TempFolder;

void SerialPortsTouch(const QString& aFileName) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << aFileName.toStdString();
}

TEST(SerialPortsTest, ListsTheSerialDevicesOfTheFolderAfterNone) {
    TempFolder devices;
    for (const char* name : {"ttyUSB1", "ttyS10", "ttyS0", "tty0", "ttyS1.lock", "console"}) {
        SerialPortsTouch(devices.file(QString::fromLatin1(name)));
    }
    QDir(devices.path()).mkdir(QStringLiteral("ttyS5"));

    // The test expects tty0, console, the lock file and the ttyS5 directory to be left out, and
    // the rest to be sorted as text, which puts ttyS10 before ttyUSB1.
    EXPECT_EQ(qel::SerialPortChoices(devices.path()),
              (QStringList{QStringLiteral("<None>"), devices.file(QStringLiteral("ttyS0")),
                           devices.file(QStringLiteral("ttyS10")),
                           devices.file(QStringLiteral("ttyUSB1"))}));
}

TEST(SerialPortsTest, AFolderThatCannotBeReadOffersNone) {
    TempFolder folder;
    // A folder that cannot be read gives only the "<None>" entry.
    EXPECT_EQ(qel::SerialPortChoices(folder.file(QStringLiteral("missing"))),
              QStringList{QStringLiteral("<None>")});
}

}  // namespace
