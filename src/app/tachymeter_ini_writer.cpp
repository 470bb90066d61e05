/*
 * Builds the text of an LPM system ini file from surveyed points, for a hub-wired system or a LAN
 * one, and saves it after moving the old file aside. Each builder appends a comment header and the
 * field descriptions of every section, then one line per base-station point. After those comes one
 * cell line from the first reference point listing every station written, then the old file's
 * points lines. Lines are joined with CRLF and converted with ToWindows1252 on saving.
 * SaveSystemIni renames the existing file before writing, so the old content survives under the
 * backup name even if the write fails.
 */
#include "app/tachymeter_ini_writer.h"

#include <QFile>
#include <QFileInfo>

#include "platform/ansi_codec.h"
#include "platform/format_text.h"
#include "platform/save_file.h"

namespace qel {

namespace {

// Begins with ';', so it is a comment line, and SectionDataLines drops it when the file is read
// back.
QString Separator() {
    return u';' + QString(100, u'-');
}

// Every header line starts with ';', so none of it is read back as data.
void AddHeader(QStringList& aLines) {
    const QString stars = u';' + QString(100, u'*');
    aLines << stars << QStringLiteral("; System ini file") << QStringLiteral(";")
           << QStringLiteral("; LPM system setup containing hubs, base stations and cells.")
           << QStringLiteral(";")
           << QStringLiteral(
                  "; Note: Cells can contain base stations that are already used by other cells!")
           << QStringLiteral(
                  "; Note: Use the semicolon ';' to add comments to this file if necessary.")
           << stars;
}

// Shared by both formats and purely descriptive. Every base-station line this writer produces has
// antDir 50 and antType 2.
void AddAntennaTypes(QStringList& aLines) {
    aLines << QStringLiteral("; antDir        [\u00B0] Orientation of the antenna")
           << QStringLiteral("; antType       Type of the antenna")
           << QStringLiteral(";                1 .. H+S 11dB +-90\u00B0")
           << QStringLiteral(";                2 .. H+S 11dB +-60\u00B0")
           << QStringLiteral(";                3 .. Omnidirectional");
}

// Documents the master column, which the writers fill with 0 or 1 from each point's Master flag.
void AddMasterValues(QStringList& aLines) {
    aLines << QStringLiteral(";                0 .. Do not use the base station as master")
           << QStringLiteral(";                1 .. Base station can be master");
}

// Shared by both cell sections. The cell lines written here always give the sync transponder
// position as 0 0 0.
void AddCellDescriptions(QStringList& aLines) {
    aLines << QStringLiteral("; refID         ID of the reference transponder for the cell")
           << QStringLiteral("; refX          [mm] x position of the reference transponder")
           << QStringLiteral("; refY          [mm] y position of the reference transponder")
           << QStringLiteral("; refZ          [mm] z position of the reference transponder")
           << QStringLiteral("; syncID        ID of the sync transponder for the cell")
           << QStringLiteral("; syncX         [mm] x position of the sync transponder")
           << QStringLiteral("; syncY         [mm] y position of the sync transponder")
           << QStringLiteral("; syncZ         [mm] z position of the sync transponder");
}

// The old point lines are placed under a freshly written header as they were read: already
// comment-free and trimmed, but not checked or reformatted.
void AddPoints(QStringList& aLines, const QStringList& aPointLines) {
    aLines << QString() << QStringLiteral("[Section:Points]") << Separator()
           << QStringLiteral("; Points for coordinate transofrmation:") << Separator()
           << QStringLiteral("; point         ID of the point")
           << QStringLiteral("; X             [mm] x position of the point")
           << QStringLiteral("; Y             [mm] y position of the point")
           << QStringLiteral(
                  "; Z             [mm] z position of the point (not used for calculations!)")
           << QStringLiteral(
                  "; lat           [\u00B0] Latitude value in decimal degrees notation (zero value "
                  "will be ignored)")
           << QStringLiteral(
                  "; lon           [\u00B0] Longitude value in decimal degrees notation (zero "
                  "value will be ignored)")
           << QStringLiteral(";") << Separator()
           << QStringLiteral(";point        X        Y        Z           lat           lon")
           << Separator() << aPointLines;
}

// The first point in list order whose ID starts with "REF". Null when there is none, and the cell
// section is then left without a data line.
const TachymeterPoint* FirstReference(const TachymeterPoints& aPoints) {
    for (const TachymeterPoint& point : aPoints) {
        if (point.ID.startsWith(QStringLiteral("REF"))) {
            return &point;
        }
    }
    return nullptr;
}

// Each number gets a leading blank. For example, {3, 7, 12} gives " 3 7 12", and an empty list
// gives an empty string.
QString NumberList(const QList<int32_t>& aNumbers) {
    QString list;
    for (const int32_t n : aNumbers) {
        list += u' ' + QString::number(n);
    }
    return list;
}

// CRLF goes between the lines and after the last one, so the file ends with a line break.
QString JoinLines(const QStringList& aLines) {
    return aLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace

// Only IDs of the form BS followed by a positive number become base-station lines. That number is
// the hub port, the point's own Hub fills the hub column, cable comes from the point, and offset
// is always 0. The cell line lists the ports in point order under aParameters.HubID.
TachymeterIniText WiredSystemIniText(const TachymeterPoints& aPoints,
                                     const TachymeterIniParameters& aParameters,
                                     const TachymeterOldSections& anOld) {
    QStringList lines;
    AddHeader(lines);
    lines << QStringLiteral("[Section:Hubs]") << Separator()
          << QStringLiteral("; Field descriptions:") << QStringLiteral(";")
          << QStringLiteral("; ID            ID of the hub (coded at hub-main card)")
          << QStringLiteral(";               Valid ID range is 1 to 30")
          << QStringLiteral(
                 ";               The order of the hubs in this file represents how the hubs are "
                 "connected physically.")
          << QStringLiteral(
                 ";               This means the hub that is connected to the LPM server needs to "
                 "be on top of")
          << QStringLiteral(
                 ";               the list, then comes the hub that is connected to the first one "
                 "and so on!")
          << QStringLiteral("; lowPower      [dB] Threshold for low power level")
          << QStringLiteral(";") << Separator() << QStringLiteral(";ID lowPower") << Separator();
    // Old hub lines are kept verbatim. Only a file without them gets one line: aParameters.HubID
    // with lowPower 85, e.g. HubID 1 gives "  1       85".
    if (!anOld.Hubs.isEmpty()) {
        lines << anOld.Hubs;
    } else {
        lines << Format(QStringLiteral("%3d       85"), {aParameters.HubID});
    }
    lines << QString();

    lines
        << QStringLiteral("[Section:BaseStations]") << Separator()
        << QStringLiteral("; Field descriptions:") << QStringLiteral(";")
        << QStringLiteral("; hubID         ID of the hub where the base station is connected")
        << QStringLiteral(
               "; hubPort       Number of the port on the hub where the base station is connected")
        << QStringLiteral("; x             [mm] x position")
        << QStringLiteral("; y             [mm] y position")
        << QStringLiteral("; z             [mm] z position");
    AddAntennaTypes(lines);
    lines << QStringLiteral("; cable         [m] Length of the fiber cable (max. 4000m)")
          << QStringLiteral(
                 "; offset        [mm] Correction value to compensate a fixed base station offset")
          << QStringLiteral("; master        Use as master base station flag")
          << QStringLiteral(
                 ";               At least one master base station must be defined. The nearest "
                 "master base station")
          << QStringLiteral(
                 ";               will be used to activate the measurement transponder.");
    AddMasterValues(lines);
    lines << QStringLiteral(";") << Separator()
          << QStringLiteral(
                 ";hub port        x        y        z antDir antType cable offset master")
          << Separator();

    TachymeterIniText result;
    QList<int32_t> ports;
    for (const TachymeterPoint& point : aPoints) {
        int32_t n = 0;
        // n <= 0 rejects BS0 and any other number below 1 that IsTachymeterBaseStation accepts.
        if (!IsTachymeterBaseStation(point.ID, &n) || n <= 0) {
            continue;
        }
        // For example, hub 1, port 5 and x 12.5 m start the line as "   1    5    12500".
        lines << Format(
            QStringLiteral("%4d %4d %8d %8d %8d   50       2   %5d    0 %6d"),
            {point.Hub, n, TachymeterMillimetres(point.XP), TachymeterMillimetres(point.YP),
             TachymeterMillimetres(point.ZP), point.Cable, int32_t(point.Master ? 1 : 0)});
        ++result.BaseStations;
        ports << n;
    }

    lines << QString() << QStringLiteral("[Section:Cells]") << Separator()
          << QStringLiteral("; Field descriptions:") << Separator();
    AddCellDescriptions(lines);
    lines
        << QStringLiteral(
               "; hub           ID of the hub where the base stations for this cell are connected")
        << QStringLiteral(
               "; ports         Ports where the base stations are connected that are used for this "
               "cell (max. 20)")
        << QStringLiteral(";") << Separator()
        << QStringLiteral(
               ";refId     refX     refY     refZ  syncID    syncX    syncY    syncZ hub  ports")
        << Separator();
    // The position comes from the first REF point. RefID, SyncID and HubID come from aParameters.
    if (const TachymeterPoint* ref = FirstReference(aPoints)) {
        lines << Format(
            QStringLiteral("   %d %8d %8d %8d     %d        0        0        0 %3d %s"),
            {aParameters.RefID, TachymeterMillimetres(ref->XP), TachymeterMillimetres(ref->YP),
             TachymeterMillimetres(ref->ZP), aParameters.SyncID, aParameters.HubID,
             NumberList(ports)});
    }
    // Unlike the wireless file, a wired file whose old points section was empty gets no points
    // section at all.
    if (!anOld.Points.isEmpty()) {
        AddPoints(lines, anOld.Points);
    }
    result.Text = JoinLines(lines);
    return result;
}

TachymeterIniText WirelessSystemIniText(const TachymeterPoints& aPoints,
                                        const TachymeterOldSections& anOld) {
    QStringList lines;
    AddHeader(lines);
    lines << QString() << QStringLiteral("[Section:LANBaseStations]") << Separator()
          << QStringLiteral("; Field descriptions:") << QStringLiteral(";")
          << QStringLiteral("; id            Id of the base station [1...20]")
          << QStringLiteral("; IP address    IP address of the base station")
          << QStringLiteral("; port          Communication port")
          << QStringLiteral("; x             [mm] x position")
          << QStringLiteral("; y             [mm] y position")
          << QStringLiteral("; z             [mm] z position");
    AddAntennaTypes(lines);
    lines << QStringLiteral("; master        'Use as master' base station flag")
          << QStringLiteral(";               One master base station has to be defined.")
          << QStringLiteral(
                 ";               When more master base stations are defined, the first one "
                 "accessible is used.")
          << QStringLiteral(
                 ";               The master base station is used to activate the measurement "
                 "transponder.");
    AddMasterValues(lines);
    lines << QStringLiteral(";") << Separator()
          << QStringLiteral(
                 "; id     IP address    port        x        y        z antDir antType master")
          << Separator();

    TachymeterIniText result;
    QList<int32_t> stations;
    for (const TachymeterPoint& point : aPoints) {
        int32_t n = 0;
        if (!IsTachymeterBaseStation(point.ID, &n) || n <= 0) {
            continue;
        }
        // Keeps the address field one width, so the port column stays aligned.
        const QString padding = n < 10    ? QStringLiteral("  ")
                                : n < 100 ? QStringLiteral(" ")
                                          : QString();
        lines << Format(
            QStringLiteral("%5d   192.168.4.%d%s 10001 %8d %8d %8d    50     2     %d"),
            {n, n, padding, TachymeterMillimetres(point.XP), TachymeterMillimetres(point.YP),
             TachymeterMillimetres(point.ZP), int32_t(point.Master ? 1 : 0)});
        ++result.BaseStations;
        stations << n;
    }

    lines << QString() << QStringLiteral("[Section:LANCells]") << Separator()
          << QStringLiteral("; Field descriptions:") << Separator();
    AddCellDescriptions(lines);
    lines << QStringLiteral(
                 "; bsIds         IDs of the base stations that are used for this cell (max. 20)")
          << QStringLiteral(";") << Separator()
          << QStringLiteral(
                 ";refId     refX     refY     refZ  syncID    syncX    syncY    syncZ   bsIds")
          << Separator();
    if (const TachymeterPoint* ref = FirstReference(aPoints)) {
        lines << Format(QStringLiteral("   266 %8d %8d %8d     100        0        0        0  %s"),
                        {TachymeterMillimetres(ref->XP), TachymeterMillimetres(ref->YP),
                         TachymeterMillimetres(ref->ZP), NumberList(stations)});
    }
    // Written even when the old file had no points, leaving the points header with no data lines.
    AddPoints(lines, anOld.Points);
    result.Text = JoinLines(lines);
    return result;
}

QString SystemIniBackupName(const QString& aFileName, TDateTime aModified) {
    QString stem = aFileName;
    if (stem.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) {
        stem.chop(4);
    }
    stem += u' ' + FormatDateTime(QStringLiteral("yyyymmdd hhnn"), aModified);
    QString name = stem + QStringLiteral(".ini");
    // Counting starts at 2, so the first clash becomes "<stem> 2.ini", the next "<stem> 3.ini",
    // and so on.
    for (int i = 2; QFileInfo::exists(name); ++i) {
        name = stem + u' ' + QString::number(i) + QStringLiteral(".ini");
    }
    return name;
}

// The old file is renamed before anything is written. If the rename fails, nothing is written and
// the old file stays in place. The backup carries the old file's modification time, not the time
// of saving.
void SaveSystemIni(const QString& aFileName, const QString& aText) {
    const QFileInfo info(aFileName);
    if (info.exists()) {
        const QString backup =
            SystemIniBackupName(aFileName, QDateTimeToDateTime(info.lastModified()));
        if (!QFile::rename(aFileName, backup)) {
            throw ETachymeterIniException(
                QStringLiteral("Cannot rename \"%1\" to \"%2\"").arg(aFileName, backup));
        }
    }
    QString error;
    // ReplaceFileContent reports its failure reason through error, which becomes part of the
    // exception message.
    if (!ReplaceFileContent(aFileName, ToWindows1252(aText), &error)) {
        throw ETachymeterIniException(
            QStringLiteral("Cannot write \"%1\": %2").arg(aFileName, error));
    }
}

}  // namespace qel
