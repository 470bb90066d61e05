#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <QFileInfo>
#include <mutex>

#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "platform/ansi_codec.h"
#include "platform/binary_stream.h"
#include "platform/format_text.h"
#include "platform/save_file.h"

namespace {

// Every line followed by CR LF, in Windows-1252, replacing the file whole.
void SaveExportLines(const QString& aFilename, const QStringList& aLines) {
    QString text;
    for (const QString& line : aLines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    QString error;
    if (!qel::ReplaceFileContent(aFilename, qel::ToWindows1252(text), &error)) {
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFilename, error));
    }
}

// A name as the contents of a JSON string: quotes, backslashes and control characters escaped.
QString ExportJsonStringContents(const QString& aText) {
    const QByteArray utf8 = aText.toUtf8();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
    // Without the enclosing quotes.
    return QString::fromUtf8(buffer.GetString() + 1, static_cast<qsizetype>(buffer.GetSize()) - 2);
}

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

QStringList ExportTransponderLines(const TqelDataset& aDataset, const QString& aHeader,
                                   const TqelTransponderSet& aTransponders,
                                   void (TqelTransponderData::*anExport)(QStringList&, int32_t,
                                                                         int32_t) const,
                                   int32_t aBeginTimeInMS, int32_t aEndTimeInMS) {
    QStringList lines{aHeader};
    for (int32_t tpID = 0; tpID < qel::TransponderSetCapacity; ++tpID) {
        if (!aTransponders.contains(tpID)) {
            continue;
        }
        // An id without a transponder is skipped.
        if (const TqelTransponderData* transponder = aDataset.GetTransponderByTP(tpID)) {
            (transponder->*anExport)(lines, aBeginTimeInMS, aEndTimeInMS);
        }
    }
    return lines;
}

}  // namespace

void TqelDataset::CreateExerciseFile(QStringList* aStringList) const {
    if (aStringList == nullptr) {
        return;
    }
    QStringList& lines = *aStringList;
    lines << QStringLiteral("{") << QStringLiteral("  \"exercises\":[");
    {
        std::lock_guard lock(FModelLock);
        for (int32_t g = 0; g < GameCount(); ++g) {
            const TqelGame* game = getGame(g);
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
    SaveExportLines(
        aFilename,
        ExportTransponderLines(*this, QStringLiteral("Transponder\tAntenna\tTimestamp\tX\tY\tZ"),
                               aTransponders, &TqelTransponderData::exportRawPosition,
                               aBeginTimeInMS, aEndTimeInMS));
}

void TqelDataset::exportRawTelemtry(const QString& aFilename,
                                    const TqelTransponderSet& aTransponders, int32_t aBeginTimeInMS,
                                    int32_t aEndTimeInMS) const {
    SaveExportLines(aFilename,
                    ExportTransponderLines(*this, QStringLiteral("Transponder\tTimestamp\tValue"),
                                           aTransponders, &TqelTransponderData::exportRawTelemetry,
                                           aBeginTimeInMS, aEndTimeInMS));
}

void TqelDataset::GenerateTransponderIni(const QString& aTransponderIni) const {
    QStringList lines;
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        const TqelTransponderData* transponder = getTransponder(i);
        lines << qel::Format(
            QStringLiteral(" %5d %5d %5d %5d       1         0       0        0"),
            {int32_t{transponder->Antenna1ID()}, int32_t{transponder->Antenna2ID()},
             int32_t{transponder->Antenna3ID()}, int32_t{transponder->Antenna4ID()}});
    }
    SaveExportLines(aTransponderIni, lines);
}
