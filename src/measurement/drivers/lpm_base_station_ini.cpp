/*
 * Reads base stations from the lines of an LPM ini section. Each line is split on runs of blanks,
 * and comment lines, short lines and lines with zero ids are skipped; the items of every other
 * line fill a new TBaseStation. The wireless flag picks the file name, the section and the column
 * layout.
 */
#include "measurement/drivers/lpm_base_station_ini.h"

#include "measurement/drivers/measurement_system.h"
#include "platform/numbers.h"

namespace qel {

QStringList LPMIniLineItems(const QString& aLine) {
    QStringList items;
    qsizetype start = -1;
    // The loop runs one past the end, where the end counts as a blank, so the last item is closed
    // too: " 1\t 2" gives "1" and "2".
    for (qsizetype i = 0; i <= aLine.size(); ++i) {
        const bool blank = i == aLine.size() || aLine[i] == u' ' || aLine[i] == u'\t';
        if (blank && start >= 0) {
            items.append(aLine.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return items;
}

namespace {

// An item that is no integer reads as 0, which the parser treats as a missing id.
int32_t LPMStationNumber(const QString& anItem) {
    return TryStrToInt(anItem).value_or(0);
}

}  // namespace

QString LPMBaseStationIniName(bool aWireless) {
    return aWireless ? QStringLiteral("system_wlan.ini") : QStringLiteral("system.ini");
}

QString LPMBaseStationSection(bool aWireless) {
    return aWireless ? QStringLiteral("Section:LANBaseStations")
                     : QStringLiteral("Section:BaseStations");
}

std::vector<std::unique_ptr<TBaseStation>> ParseLPMBaseStations(const QStringList& aLines,
                                                                bool aWireless) {
    std::vector<std::unique_ptr<TBaseStation>> stations;
    for (const QString& line : aLines) {
        const QStringList items = LPMIniLineItems(line);
        if (items.isEmpty() || items.front().startsWith(u';')) {
            continue;
        }
        auto station = std::make_unique<TBaseStation>();
        // On wireless lines, item 0 is the port, item 1 the address, item 2 is skipped, and items
        // 3 to 5 are X, Y and Z.
        if (aWireless) {
            if (items.size() < 6) {
                continue;
            }
            station->HUBid = 1;
            station->PortID = LPMStationNumber(items[0]);
            if (station->PortID != 0) {
                station->IPAddress = items[1];
                station->XinMM = LPMStationNumber(items[3]);
                station->YinMM = LPMStationNumber(items[4]);
                station->ZinMM = LPMStationNumber(items[5]);
            }
        } else {
            if (items.size() < 5) {
                continue;
            }
            station->HUBid = LPMStationNumber(items[0]);
            station->PortID = LPMStationNumber(items[1]);
            // A hub line whose hub or port reads as 0, a non-numeric one included, is left out.
            if (station->HUBid == 0 || station->PortID == 0) {
                continue;
            }
            station->XinMM = LPMStationNumber(items[2]);
            station->YinMM = LPMStationNumber(items[3]);
            station->ZinMM = LPMStationNumber(items[4]);
        }
        stations.push_back(std::move(station));
    }
    return stations;
}

}  // namespace qel
