#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// One surveyed or known point of the tachymeter import; coordinates in metres.
struct TachymeterPoint {
    QString ID;
    // Surveyed (tachymeter system); empty for a station known only from the old ini file.
    std::optional<double> X, Y, Z;
    // LPM system: from the old ini file or from the transposition; empty until then.
    std::optional<double> XP, YP, ZP;
    int32_t Hub = 0;
    int32_t Cable = 0;
    int32_t SortKey = 0;
    bool Master = false;
};

using TachymeterPoints = std::vector<TachymeterPoint>;

// The values of the "Additional parameters" that the old ini file may set.
struct TachymeterIniParameters {
    int32_t HubID = 1;
    int32_t RefID = 266;
    int32_t SyncID = 100;
};

// What the old ini file holds beyond stations and reference: its point and hub lines, comments
// dropped and each line trimmed, written back unchanged into the new file.
struct TachymeterOldSections {
    QStringList Points;
    QStringList Hubs;
};

namespace qel {

// "<folder>/system.ini" or "<folder>/system_wlan.ini": the folder as typed (either separator),
// with a separator added when it has none, so a bare folder name still names a file inside it.
QString TachymeterIniFileName(const QString& aFolder, bool aWireless);

// The fields of a CSV line: only commas separate; a field opened by a double quote runs to the
// closing one, "" inside standing for one quote.
QStringList SplitTachymeterCsvLine(const QString& aLine);

// Base stations first in number order, then the reference point, the cameras and the rest in
// line order. A camera whose number is no integer raises EConvertError; a "BS" whose number is
// no integer counts as an other point, so that the load goes on.
int32_t TachymeterSortKey(const QString& anID, int32_t aLineIndex);
bool IsTachymeterBaseStation(const QString& anID, int32_t* aNumber = nullptr);
// "CAM" followed by an integer n > 0.
bool IsTachymeterCamera(const QString& anID, int32_t* aNumber = nullptr);

// The points of the CSV text, sorted; each row on hub aHub. Lines of fewer than four fields are
// skipped, a coordinate that is no number reads 0.
TachymeterPoints ParseTachymeterCsv(const QString& aText, int32_t aHub);
// The file's text, read as the system code page; an empty list when it cannot be read. A file
// larger than any survey raises EConvertError.
TachymeterPoints ReadTachymeterCsv(const QString& aFileName, int32_t aHub);

// Takes the stations, the reference point and the other sections of the old ini text into the
// points (kept sorted) and parameters.
void ParseOldSystemIni(const QString& aFileName, bool aWireless, TachymeterPoints& aPoints,
                       TachymeterIniParameters& aParameters, TachymeterOldSections& anOld);

void SortTachymeterPoints(TachymeterPoints& aPoints);

// Metres as whole millimetres, an exact half to the even neighbour; an empty value is 0.
int32_t TachymeterMillimetres(const std::optional<double>& aMetres);

}  // namespace qel
