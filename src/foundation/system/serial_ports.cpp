/*
 * Lists the serial device files in a folder for a choice box. Names of ttyS, ttyUSB or ttyACM
 * followed by digits are collected with their kind and number, sorted, and returned as full paths
 * after a translated "<None>" entry.
 */
#include "foundation/system/serial_ports.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

#include "foundation/translation.h"

namespace qel {

QStringList SerialPortChoices(const QString& aDeviceFolder) {
    static const QRegularExpression serialName(QStringLiteral("^tty(S|USB|ACM)(\\d+)$"));
    struct Device {
        QString Kind;
        qulonglong Number;
        QString Name;
    };
    std::vector<Device> devices;
    const QDir folder(aDeviceFolder);
    // Device files count as system entries; no name filter, the pattern decides.
    for (const QString& name : folder.entryList(QDir::Files | QDir::System)) {
        const QRegularExpressionMatch match = serialName.match(name);
        if (match.hasMatch()) {
            // The full name is kept for the path. A digit run too large for qulonglong converts to
            // 0 and sorts first within its kind.
            devices.push_back({match.captured(1), match.captured(2).toULongLong(), name});
        }
    }
    // ttyS2 before ttyS10.
    std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        // Kinds compare as text, so ttyACM comes before ttyS, and ttyS before ttyUSB.
        return a.Kind != b.Kind ? a.Kind < b.Kind : a.Number < b.Number;
    });
    QStringList choices{Translate("<None>")};
    for (const Device& device : devices) {
        choices.append(folder.filePath(device.Name));
    }
    return choices;
}

}  // namespace qel
