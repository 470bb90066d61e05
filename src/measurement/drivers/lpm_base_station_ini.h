#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TBaseStation;

namespace qel {

// The base stations of an LPM ini file's station section: "system.ini", section
// "Section:BaseStations" (hub id, port id, X, Y, Z) for stations on hubs, "system_wlan.ini",
// section "Section:LANBaseStations" (port id, address, an unused item, X, Y, Z) for wireless
// ones.
QString LPMBaseStationIniName(bool aWireless);
QString LPMBaseStationSection(bool aWireless);

// The items of a line of the LPM ini files, separated by runs of blanks or tabs (the files'
// columns are aligned).
QStringList LPMIniLineItems(const QString& aLine);

// The stations of the section's lines, each new (not failed, no norm). Items are separated by
// runs of blanks or tabs, as the column-aligned files of the tachymeter import have them; a
// line whose first item starts with ";" is a comment; an item that is no integer reads as 0.
// Hub stations need five items and non-zero hub and port ids; wireless stations need six items,
// all sit on hub 1, and one with port 0 is kept without address and position.
std::vector<std::unique_ptr<TBaseStation>> ParseLPMBaseStations(const QStringList& aLines,
                                                                bool aWireless);

}  // namespace qel
