#pragma once

#include <QString>
#include <QStringList>

namespace qel {

// The folder that holds the machine's device files.
inline constexpr char kDeviceFolder[] = "/dev";

// The choices of a serial-port box: "<None>" (translated) first, then the path of every serial
// device in aDeviceFolder (ttyS, ttyUSB and ttyACM followed by a number), sorted by kind and
// number. A folder that cannot be read gives "<None>" alone.
QStringList SerialPortChoices(const QString& aDeviceFolder = QString::fromLatin1(kDeviceFolder));

}  // namespace qel
