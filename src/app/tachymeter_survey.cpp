/*
 * Reads tachymeter surveys into a point list sorted by a key derived from each ID. The points come
 * either from a comma-separated survey file or from the base-station and cell sections of an
 * existing LPM ini file. CSV points get X, Y, Z as read, while the ini reader fills XP, YP, ZP in
 * metres from the file's millimetres and merges them into the list by ID. The old ini file's hub
 * and points sections are kept as comment-free lines so the writer can put them back.
 */
#include "app/tachymeter_survey.h"

#include <QFile>
#include <algorithm>

#include "foundation/system/relative_paths.h"
#include "measurement/drivers/lpm_base_station_ini.h"
#include "platform/ansi_codec.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/numbers.h"

namespace qel {

namespace {

constexpr int32_t kReferenceKey = 1000;
constexpr int32_t kCameraKey = 2000;
constexpr int32_t kOtherKey = 3000;
// A survey holds some hundred points: a file far larger is no survey and is not read.
constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;

// Every comma is removed before parsing, so "1,234.5" reads 1234.5. A field that still fails to
// parse reads 0.
double CsvNumber(QString aField) {
    // "," is a thousands separator inside a quoted field.
    aField.remove(u',');
    return TryStrToFloat(aField).value_or(0);
}

// An item that is not an integer reads 0. anIndex is not bounds-checked, so callers check the item
// count first.
int32_t IniNumber(const QStringList& anItems, int anIndex) {
    return TryStrToInt(anItems[anIndex]).value_or(0);
}

// The lines of the section without comments, trimmed.
QStringList SectionDataLines(const IniFile& anIni, const QString& aSection) {
    QStringList lines;
    for (const QString& raw : anIni.ReadSectionLines(aSection)) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith(u';')) {
            lines << line;
        }
    }
    return lines;
}

// An existing point of that ID is returned as is, so ini values overwrite it instead of adding a
// second point. The returned reference points into the list, and the next lookup may append, so
// each caller finishes with it first.
TachymeterPoint& PointOfID(TachymeterPoints& aPoints, const QString& anID, int32_t aSortKey) {
    const auto found = std::find_if(aPoints.begin(), aPoints.end(),
                                    [&](const TachymeterPoint& p) { return p.ID == anID; });
    if (found != aPoints.end()) {
        return *found;
    }
    TachymeterPoint point;
    point.ID = anID;
    point.SortKey = aSortKey;
    aPoints.push_back(point);
    return aPoints.back();
}

// Wireless lines need 9 items and have no hub or cable column, so hub stays 1 and cable 0. Wired
// lines need 10 items. Lines with hub or number 0 are skipped. HubID ends as the hub of the last
// accepted line, and 12500 mm becomes 12.5 m.
void ReadOldStations(const IniFile& anIni, bool aWireless, TachymeterPoints& aPoints,
                     TachymeterIniParameters& aParameters) {
    const QString section = aWireless ? QStringLiteral("Section:LANBaseStations")
                                      : QStringLiteral("Section:BaseStations");
    for (const QString& line : SectionDataLines(anIni, section)) {
        const QStringList items = LPMIniLineItems(line);
        int32_t hub = 1, number = 0, x = 0, y = 0, z = 0, cable = 0, master = 0;
        if (aWireless) {
            if (items.size() < 9) {
                continue;
            }
            number = IniNumber(items, 0);
            x = IniNumber(items, 3);
            y = IniNumber(items, 4);
            z = IniNumber(items, 5);
            master = IniNumber(items, 8);
        } else {
            if (items.size() < 10) {
                continue;
            }
            hub = IniNumber(items, 0);
            number = IniNumber(items, 1);
            x = IniNumber(items, 2);
            y = IniNumber(items, 3);
            z = IniNumber(items, 4);
            cable = IniNumber(items, 7);
            master = IniNumber(items, 9);
        }
        if (hub == 0 || number == 0) {
            continue;
        }
        aParameters.HubID = hub;
        TachymeterPoint& point = PointOfID(aPoints, QStringLiteral("BS%1").arg(number), number);
        point.XP = x / 1000.0;
        point.YP = y / 1000.0;
        point.ZP = z / 1000.0;
        point.Cable = cable;
        point.Master = master != 0;
        point.Hub = hub;
    }
}

// Lines of 8 items or fewer are skipped. Each accepted line overwrites RefID, SyncID and the
// single REF point, so the last cell line wins. An unparsable ID falls back to 266 or 100.
void ReadOldReference(const IniFile& anIni, bool aWireless, TachymeterPoints& aPoints,
                      TachymeterIniParameters& aParameters) {
    const QString section =
        aWireless ? QStringLiteral("Section:LANCells") : QStringLiteral("Section:Cells");
    for (const QString& line : SectionDataLines(anIni, section)) {
        const QStringList items = LPMIniLineItems(line);
        if (items.size() <= 8) {
            continue;
        }
        aParameters.RefID = TryStrToInt(items[0]).value_or(266);
        aParameters.SyncID = TryStrToInt(items[4]).value_or(100);
        TachymeterPoint& point = PointOfID(aPoints, QStringLiteral("REF"), kReferenceKey);
        point.XP = IniNumber(items, 1) / 1000.0;
        point.YP = IniNumber(items, 2) / 1000.0;
        point.ZP = IniNumber(items, 3) / 1000.0;
        point.Master = false;
    }
}

}  // namespace

QString TachymeterIniFileName(const QString& aFolder, bool aWireless) {
    return ResolveRelativePath(aFolder) + LPMBaseStationIniName(aWireless);
}

// A quote opens a quoted field only at the field's start. Inside, a doubled quote is one quote and
// a single quote closes the field. For example, a,"1,5",b""c splits into a | 1,5 | b""c. An empty
// line gives no fields at all.
QStringList SplitTachymeterCsvLine(const QString& aLine) {
    QStringList fields;
    if (aLine.isEmpty()) {
        return fields;
    }
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < aLine.size(); ++i) {
        const QChar c = aLine[i];
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < aLine.size() && aLine[i + 1] == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

// Any integer after "BS" counts, 0 included. aNumber may be null and is written only when the
// number parses.
bool IsTachymeterBaseStation(const QString& anID, int32_t* aNumber) {
    if (!anID.startsWith(QStringLiteral("BS"))) {
        return false;
    }
    const auto number = TryStrToInt(anID.mid(2));
    if (aNumber && number) {
        *aNumber = *number;
    }
    return number.has_value();
}

// Needs the number above 0. aNumber is still written when the number parses but is not above 0.
bool IsTachymeterCamera(const QString& anID, int32_t* aNumber) {
    if (!anID.startsWith(QStringLiteral("CAM"))) {
        return false;
    }
    const auto number = TryStrToInt(anID.mid(3));
    if (aNumber && number) {
        *aNumber = *number;
    }
    return number.has_value() && *number > 0;
}

// A CAM ID whose rest is not an integer throws EConvertError, which aborts the whole CSV parse.
// Any other unrecognised ID simply sorts last.
int32_t TachymeterSortKey(const QString& anID, int32_t aLineIndex) {
    int32_t number = 0;
    if (IsTachymeterBaseStation(anID, &number)) {
        return number;
    }
    if (anID.startsWith(QStringLiteral("REF"))) {
        return kReferenceKey;
    }
    if (anID.startsWith(QStringLiteral("CAM"))) {
        const QString rest = anID.mid(3);
        const auto camera = TryStrToInt(rest);
        if (!camera) {
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(rest));
        }
        return kCameraKey + *camera;
    }
    return kOtherKey + aLineIndex;
}

// All line endings are normalised to \n first. Lines with fewer than four fields are skipped, but
// the index used in sort keys still counts them. Every BS point is marked master.
TachymeterPoints ParseTachymeterCsv(const QString& aText, int32_t aHub) {
    TachymeterPoints points;
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = SplitTachymeterCsvLine(lines[i]);
        if (fields.size() < 4) {
            continue;
        }
        TachymeterPoint point;
        point.ID = fields[0];
        point.SortKey = TachymeterSortKey(point.ID, static_cast<int32_t>(i));
        point.Master = IsTachymeterBaseStation(point.ID);
        point.X = CsvNumber(fields[1]);
        point.Y = CsvNumber(fields[2]);
        point.Z = CsvNumber(fields[3]);
        point.Hub = aHub;
        points.push_back(point);
    }
    SortTachymeterPoints(points);
    return points;
}

// A file that cannot be opened gives an empty list, not an error. A file over 16 MiB throws before
// anything is read.
TachymeterPoints ReadTachymeterCsv(const QString& aFileName, int32_t aHub) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    if (file.size() > kMaxCsvBytes) {
        throw EConvertError(
            QStringLiteral("\"%1\" is too large for a tachymeter survey").arg(aFileName));
    }
    return ParseTachymeterCsv(FromWindows1252(file.readAll()), aHub);
}

// Stations and the reference overwrite coordinates, cable, master and hub of any same-ID points
// and add the missing ones. The whole list is then re-sorted.
void ParseOldSystemIni(const QString& aFileName, bool aWireless, TachymeterPoints& aPoints,
                       TachymeterIniParameters& aParameters, TachymeterOldSections& anOld) {
    const IniFile ini(aFileName);
    ReadOldStations(ini, aWireless, aPoints, aParameters);
    ReadOldReference(ini, aWireless, aPoints, aParameters);
    anOld.Points = SectionDataLines(ini, QStringLiteral("Section:Points"));
    anOld.Hubs = SectionDataLines(ini, QStringLiteral("Section:Hubs"));
    SortTachymeterPoints(aPoints);
}

// Rounds to whole millimetres, saturated at the int32 limits; no value gives 0. For example,
// 1.23456 m gives 1235.
int32_t TachymeterMillimetres(const std::optional<double>& aMetres) {
    return RoundToInt32Saturated(aMetres.value_or(0) * 1000);
}

// stable_sort keeps equal keys in their previous order, so among several REF points the writer's
// FirstReference picks the earliest.
void SortTachymeterPoints(TachymeterPoints& aPoints) {
    std::stable_sort(
        aPoints.begin(), aPoints.end(),
        [](const TachymeterPoint& a, const TachymeterPoint& b) { return a.SortKey < b.SortKey; });
}

}  // namespace qel
