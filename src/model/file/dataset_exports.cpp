/*
 * Writes the dataset's exports: a JSON-shaped list of games and their parts, tab-separated raw
 * position and telemetry per transponder, a fixed-width antenna listing, and semicolon-separated
 * equestrian run and gallop tables. Text is gathered as QStringLists and encoded to Windows-1252
 * with CR LF endings by AppendExportLines, then written whole through SaveExportBytes, which
 * throws EWriteError on failure. CreateExerciseFile and CreateEquestrianExport hold FModelLock
 * while walking games or transponders, and CreateEquestrianExport takes each calculation's
 * ResultLock inside it. CreateGallopsFile takes a ResultLock alone and fills a caller's list
 * instead of a file.
 */
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <QFileInfo>
#include <algorithm>
#include <mutex>

#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "database/agility/agility_definition.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "platform/ansi_codec.h"
#include "platform/binary_stream.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"
#include "platform/save_file.h"

namespace {

// The lines in Windows-1252, each followed by CR LF, appended to aBytes. Plain ASCII lines,
// the millions of the raw exports among them, are copied straight.
void AppendExportLines(QByteArray& aBytes, const QStringList& aLines) {
    // The reservation counts one byte per UTF-16 unit plus CR LF, which is exact for ASCII lines,
    // so copying them does not reallocate the buffer.
    qsizetype length = aBytes.size();
    for (const QString& line : aLines) {
        length += line.size() + 2;
    }
    aBytes.reserve(length);
    for (const QString& line : aLines) {
        const char16_t* begin = reinterpret_cast<const char16_t*>(line.utf16());
        const char16_t* end = begin + line.size();
        if (std::all_of(begin, end, [](char16_t aChar) { return aChar < 0x80; })) {
            const qsizetype at = aBytes.size();
            // Grows first and writes in place; every code unit below 0x80 narrows to the same byte
            // Windows-1252 gives it.
            aBytes.resize(at + line.size());
            std::transform(begin, end, aBytes.data() + at,
                           [](char16_t aChar) { return static_cast<char>(aChar); });
        } else {
            aBytes += qel::ToWindows1252(line);
        }
        aBytes += "\r\n";
    }
}

// Replaces the file whole: a failed write raises and leaves the old file.
void SaveExportBytes(const QString& aFilename, const QByteArray& aBytes) {
    QString error;
    if (!qel::ReplaceFileContent(aFilename, aBytes, &error)) {
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, error));
    }
}

void SaveExportLines(const QString& aFilename, const QStringList& aLines) {
    QByteArray bytes;
    AppendExportLines(bytes, aLines);
    SaveExportBytes(aFilename, bytes);
}

// A name as the contents of a JSON string: quotes, backslashes and control characters escaped.
QString ExportJsonStringContents(const QString& aText) {
    // The writer emits the string in quotes, so a name a"b becomes "a\"b" in the buffer and a\"b
    // is returned; an empty name leaves just two quotes and yields an empty string.
    const QByteArray utf8 = aText.toUtf8();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
    // Without the enclosing quotes.
    return QString::fromUtf8(buffer.GetString() + 1, static_cast<qsizetype>(buffer.GetSize()) - 2);
}

// The type's JSON value with the comma the next field needs; a type other than exercise or match
// gives an empty string value.
QString ExportGameTypeText(TqelGameType aType) {
    switch (aType) {
        case gameExercise:
            return QStringLiteral("\"exercise\",");
        case gameMatch:
            return QStringLiteral("\"game\",");
        default:
            return QStringLiteral("\"\",");
    }
}

// The header and the lines of every transponder in the set, encoded one transponder at a time
// so that only one transponder's lines are held as text.
QByteArray ExportTransponderBytes(const TqelDataset& aDataset, const QString& aHeader,
                                  const TqelTransponderSet& aTransponders,
                                  void (TqelTransponderData::*anExport)(QStringList&, int32_t,
                                                                        int32_t) const,
                                  int32_t aBeginTimeInMS, int32_t aEndTimeInMS) {
    QByteArray bytes;
    // The header starts in the list, so it is encoded together with the first transponder's lines.
    QStringList lines{aHeader};
    // Transponders are written in ascending id order.
    for (int32_t tpID = 0; tpID < qel::TransponderSetCapacity; ++tpID) {
        if (!aTransponders.contains(tpID)) {
            continue;
        }
        // An id without a transponder is skipped.
        if (const TqelTransponderData* transponder = aDataset.GetTransponderByTP(tpID)) {
            (transponder->*anExport)(lines, aBeginTimeInMS, aEndTimeInMS);
            AppendExportLines(bytes, lines);
            lines.clear();
        }
    }
    // Writes the header alone when no id in the set had a transponder; otherwise lines is empty
    // here and nothing is added.
    AppendExportLines(bytes, lines);
    return bytes;
}

// An item belongs to the run unless it was over by the entry or starts at or after the exit.
bool EquestrianItemInRun(const TqelEquestrianData& anItem, const TqeldbAgilityTest& aRun) {
    // With entry 10000 and duration 5000: an item 9000..11000 belongs, one 8000..10000 ended at
    // the entry and does not, and one starting at 15000 starts at the exit and does not.
    const int64_t entry = aRun.EntryInMS();
    if (entry >= anItem.StartTimeInMS() && entry >= anItem.EndTimeInMS()) {
        return false;
    }
    return anItem.StartTimeInMS() < entry + aRun.DurationInMS();
}

// The run's six columns, then per jump the gallops since the last one and its take-off
// distance; aJumps gets the number of jumps.
QString EquestrianRunLine(TDateTime aDatasetStart, const TqelTransponderData& aTransponder,
                          const TqeldbAgilityTest& aRun, const TqelEquestrianInfo& anEquestrian,
                          int32_t& aJumps) {
    const QChar separator = QLatin1Char(';');
    const TqeldbAgilityDef* definition = aRun.AgilityDef();
    // A missing definition leaves the first column empty, semicolons are stripped from the athlete
    // name so it cannot add a column, and the distance is rounded and saturated into int32.
    QString line =
        (definition ? definition->Description() : QString()) + separator +
        FormatDateTime(QStringLiteral("hhnnss"), IncMilliSecond(aDatasetStart, aRun.EntryInMS())) +
        separator + aTransponder.VestID() + separator +
        aTransponder.AthleteName().remove(separator) + separator +
        QString::number(aRun.DurationInMS()) + separator +
        QString::number(qel::RoundToInt32Saturated(aRun.DistanceM()));
    int32_t gallops = 0;
    aJumps = 0;
    for (const auto& item : anEquestrian.List()) {
        if (!EquestrianItemInRun(*item, aRun)) {
            continue;
        }
        // Each pair counts the gallops since the previous flight or the run's start; gallops after
        // the run's last flight are counted but never written.
        if (item->DataType() == imtGallop) {
            ++gallops;
        } else if (item->DataType() == imtFlight) {
            line += separator + QString::number(gallops) + separator +
                    QString::number(item->DistanceToJumpMM());
            gallops = 0;
            ++aJumps;
        }
    }
    return line;
}

}  // namespace

void TqelDataset::CreateExerciseFile(QStringList* aStringList) const {
    // A null list is ignored; otherwise lines are appended after whatever it already holds.
    if (aStringList == nullptr) {
        return;
    }
    QStringList& lines = *aStringList;
    lines << QStringLiteral("{") << QStringLiteral("  \"exercises\":[");
    {
        std::lock_guard lock(FModelLock);
        for (int32_t g = 0; g < GameCount(); ++g) {
            const TqelGame* game = getGame(g);
            // Every object after the first starts with the comma, so none follows the last one;
            // parts do the same.
            lines << (g == 0 ? QStringLiteral("  {") : QStringLiteral("  ,{"));
            lines << QStringLiteral("    \"name\":\"") + ExportJsonStringContents(game->Name()) +
                         QStringLiteral("\", ");
            lines << QStringLiteral("    \"type\":") + ExportGameTypeText(game->GameType());
            lines << QStringLiteral("    \"begin_time\":%1,").arg(game->BeginTimeInMS());
            lines << QStringLiteral("    \"end_time\":%1,").arg(game->EndTimeInMS());
            lines << QStringLiteral("    \"parts\":[");
            for (int32_t p = 0; p < game->PartCount(); ++p) {
                const TqelGamePart* part = game->GetPart(p);
                lines << (p == 0 ? QStringLiteral("     {") : QStringLiteral("    ,{"));
                lines << QStringLiteral("      \"name\":\"") +
                             ExportJsonStringContents(part->PartName()) + QStringLiteral("\",");
                lines << QStringLiteral("      \"begin_time\":%1,").arg(part->BeginTimeInMS());
                // end_time is a part's last field, hence no comma.
                lines << QStringLiteral("      \"end_time\":%1").arg(part->EndTimeInMS());
                lines << QStringLiteral("      }");
            }
            lines << QStringLiteral("    ]") << QStringLiteral("  }");
        }
    }
    lines << QStringLiteral("  ]") << QStringLiteral("}");
}

void TqelDataset::exportRawPosition(const QString& aFilename,
                                    const TqelTransponderSet& aTransponders, int32_t aBeginTimeInMS,
                                    int32_t aEndTimeInMS) const {
    // Each selected transponder's rows come from its exportRawPosition for the given time range.
    SaveExportBytes(
        aFilename,
        ExportTransponderBytes(*this, QStringLiteral("Transponder\tAntenna\tTimestamp\tX\tY\tZ"),
                               aTransponders, &TqelTransponderData::exportRawPosition,
                               aBeginTimeInMS, aEndTimeInMS));
}

void TqelDataset::exportRawTelemtry(const QString& aFilename,
                                    const TqelTransponderSet& aTransponders, int32_t aBeginTimeInMS,
                                    int32_t aEndTimeInMS) const {
    // Each selected transponder's rows come from its exportRawTelemetry for the given time range.
    SaveExportBytes(aFilename,
                    ExportTransponderBytes(*this, QStringLiteral("Transponder\tTimestamp\tValue"),
                                           aTransponders, &TqelTransponderData::exportRawTelemetry,
                                           aBeginTimeInMS, aEndTimeInMS));
}

void TqelDataset::GenerateTransponderIni(const QString& aTransponderIni) const {
    QStringList lines;
    // One line per transponder in index order and no header: its four antenna ids right-aligned in
    // five columns, then the same fixed columns on every line.
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        const TqelTransponderData* transponder = getTransponder(i);
        lines << qel::Format(
            QStringLiteral(" %5d %5d %5d %5d       1         0       0        0"),
            {int32_t{transponder->Antenna1ID()}, int32_t{transponder->Antenna2ID()},
             int32_t{transponder->Antenna3ID()}, int32_t{transponder->Antenna4ID()}});
    }
    SaveExportLines(aTransponderIni, lines);
}

void TqelDataset::CreateEquestrianExport(const QString& aFilename) const {
    QStringList lines;
    int32_t mostJumps = 0;
    {
        // The model's lock before any calculation's.
        std::lock_guard modelLock(FModelLock);
        for (int32_t i = 0; i < TransponderCount(); ++i) {
            const TqelTransponderData& transponder = *getTransponder(i);
            const TqelCalculation* calculation = transponder.Calculation();
            if (calculation == nullptr) {
                continue;
            }
            // Held while the agility and equestrian results are read; a transponder lacking either
            // is left out.
            std::lock_guard resultLock(calculation->ResultLock());
            const TqelAgilityInfo* agility = calculation->AgilityInfo();
            const TqelEquestrianInfo* equestrian = calculation->EquestrianInfo();
            if (agility == nullptr || equestrian == nullptr) {
                continue;
            }
            for (int32_t c = 0; c < agility->Count(); ++c) {
                // One line for each run of every agility item, in that order.
                for (const auto& run : agility->GetItem(c)->AgilityTests()) {
                    int32_t jumps = 0;
                    lines << EquestrianRunLine(Timestamp(), transponder, *run, *equestrian, jumps);
                    // The run with the most jumps decides how many column pairs the header gets.
                    mostJumps = std::max(mostJumps, jumps);
                }
            }
        }
    }
    QString header = QStringLiteral("Run;time;TPid;Name;Duration (msec);Distance (m)");
    for (int32_t k = 1; k <= mostJumps; ++k) {
        // With mostJumps 2 the header ends ;Gallops 1;Take-Off Distance (mm) 1;Gallops 2;Take-Off
        // Distance (mm) 2, and runs with fewer jumps simply have fewer columns.
        header += QStringLiteral(";Gallops %1;Take-Off Distance (mm) %1").arg(k);
    }
    // Prepended only now because the jump count is known only after every run line is built; the
    // file is written after both locks are released.
    lines.prepend(header);
    SaveExportLines(aFilename, lines);
}

void TqelDataset::CreateGallopsFile(QStringList& aStringList, const TqelTransponderData* aTP,
                                    int32_t aBeginTimeInMS, int32_t aEndTimeInMS) const {
    // Each of these failures throws before anything is added to aStringList.
    if (aTP == nullptr) {
        throw Exception(QStringLiteral("No transponder selected"));
    }
    const TqelCalculation* calculation = aTP->Calculation();
    if (calculation == nullptr) {
        throw Exception(QStringLiteral("You need te rebuild the indexes"));
    }
    // Held for the whole walk of the equestrian items.
    std::lock_guard lock(calculation->ResultLock());
    const TqelEquestrianInfo* equestrian = calculation->EquestrianInfo();
    if (equestrian == nullptr) {
        throw Exception(QStringLiteral("No gallop data found at this transponder"));
    }
    QStringList lines{
        QStringLiteral("TP;Number;BeginTimeInMS;EndTimeInMS;PeekTimeInMS;DurationInMS;"
                       "MaxImpact;Type;Count;FlightNr;Gallops;DistanceToJump")};
    const QString vestID = aTP->VestID();
    const QChar separator = QLatin1Char(';');
    int32_t number = 0;
    int32_t gallops = 0;
    int32_t flights = 0;
    // The gallops before the flight, its number and its take-off distance; empty on other lines.
    QString gallopsText;
    QString flightText;
    QString distanceText;
    for (const auto& item : equestrian->List()) {
        // Only items starting within aBeginTimeInMS..aEndTimeInMS, both ends included, are listed
        // or counted, and Number counts listed items only, from 1.
        if (item->StartTimeInMS() < aBeginTimeInMS || item->StartTimeInMS() > aEndTimeInMS) {
            continue;
        }
        // A flight line carries the gallops since the previous listed flight, its 1-based number
        // and its take-off distance; the running count is reset before the line is written, so its
        // Count column shows 0.
        if (item->DataType() == imtFlight) {
            gallopsText = QString::number(gallops);
            flightText = QString::number(++flights);
            distanceText = QString::number(item->DistanceToJumpMM());
            gallops = 0;
        } else {
            // Other lines leave the three flight columns empty. A gallop raises the running count,
            // and Count includes it: gallop, gallop, flight, gallop give Count 1, 2, 0, 1, with
            // Gallops 2 on the flight line.
            gallopsText.clear();
            flightText.clear();
            distanceText.clear();
            if (item->DataType() == imtGallop) {
                ++gallops;
            }
        }
        lines << vestID + separator + QString::number(++number) + separator +
                     QString::number(item->StartTimeInMS()) + separator +
                     QString::number(item->EndTimeInMS()) + separator +
                     QString::number(item->PeekTimeInMS()) + separator +
                     QString::number(item->DurationInMS()) + separator +
                     QString::number(qel::RoundSaturated<int64_t>(item->MaxImpact() * 1000)) +
                     separator + qel::ImpactTypeName(item->DataType()) + separator +
                     QString::number(gallops) + separator + flightText + separator + gallopsText +
                     separator + distanceText;
    }
    // Header and rows are added in one step, after whatever the list already held.
    aStringList << lines;
}
