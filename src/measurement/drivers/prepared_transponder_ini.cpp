/*
 * Turns text lines into the bytes of Prepared_Transponder.ini and writes them to that file in the
 * executable's folder through ReplaceFileContent. Each line ends in CR LF. Characters below 0x80
 * pass as they are, and every other character becomes one "?".
 */
#include "measurement/drivers/prepared_transponder_ini.h"

#include "foundation/system/relative_paths.h"
#include "platform/save_file.h"

namespace qel {

QByteArray PreparedTransponderIniBytes(const QStringList& aLines) {
    QByteArray bytes;
    for (const QString& line : aLines) {
        // Each line needs room for at most one byte per UTF-16 unit plus its CR LF; for example,
        // "Ä1" becomes "?1\r\n".
        bytes.reserve(bytes.size() + line.size() + 2);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c.unicode() < 0x80) {
                bytes.append(static_cast<char>(c.unicode()));
                continue;
            }
            // One "?" per character, not per UTF-16 half of one.
            if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
                ++i;
            }
            bytes.append('?');
        }
        bytes.append("\r\n");
    }
    return bytes;
}

QString PreparedTransponderIniPath() {
    // ResolveRelativePath of the empty path is the executable's folder with its separator.
    return ResolveRelativePath(QString()) + QStringLiteral("Prepared_Transponder.ini");
}

bool WritePreparedTransponderIni(const QStringList& aLines, QString* aError) {
    return ReplaceFileContent(PreparedTransponderIniPath(), PreparedTransponderIniBytes(aLines),
                              aError);
}

}  // namespace qel
