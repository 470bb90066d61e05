#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

#include "platform/binary_stream.h"

namespace qel::test {

// One entry of a .po or .pot file: the English text and its translations (one, or one per plural
// form).
struct CatalogueEntry {
    QString Id;
    QStringList Translations;
    bool Fuzzy = false;
};

// The entries of a .po or .pot file in file order, the header (empty id) and obsolete entries
// left out; nothing when the file cannot be read.
inline std::vector<CatalogueEntry> ReadCatalogue(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    std::vector<CatalogueEntry> entries;
    QByteArray* open = nullptr;
    QByteArray id;
    std::vector<QByteArray> translations;
    bool fuzzy = false;
    bool inEntry = false;
    const auto unquote = [](QByteArray aText) {
        aText = aText.trimmed();
        aText = aText.mid(1, aText.size() - 2);
        QByteArray result;
        for (qsizetype i = 0; i < aText.size(); ++i) {
            if (aText[i] != '\\' || i + 1 == aText.size()) {
                result += aText[i];
                continue;
            }
            const char escaped = aText[++i];
            result += escaped == 'n'   ? '\n'
                      : escaped == 't' ? '\t'
                      : escaped == 'r' ? '\r'
                                       : escaped;
        }
        return result;
    };
    const auto finish = [&] {
        if (inEntry && !id.isEmpty()) {
            CatalogueEntry done{QString::fromUtf8(id), {}, fuzzy};
            for (const QByteArray& text : translations)
                done.Translations << QString::fromUtf8(text);
            entries.push_back(std::move(done));
        }
        id.clear();
        translations.clear();
        fuzzy = false;
        inEntry = false;
        open = nullptr;
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("#~"))
            continue;
        if (line.isEmpty() || (line.startsWith('#') && !translations.empty())) {
            finish();
        }
        if (line.startsWith("#,")) {
            fuzzy = fuzzy || line.contains("fuzzy");
        } else if (line.startsWith("msgctxt")) {
            inEntry = true;
            open = nullptr;
        } else if (line.startsWith("msgid_plural")) {
            open = nullptr;
        } else if (line.startsWith("msgid ")) {
            if (!translations.empty())
                finish();
            inEntry = true;
            id = unquote(line.mid(6));
            open = &id;
        } else if (line.startsWith("msgstr")) {
            translations.push_back(unquote(line.mid(line.indexOf(' ') + 1)));
            open = &translations.back();
        } else if (line.startsWith('"') && open) {
            *open += unquote(line);
        }
    }
    finish();
    return entries;
}

// Writes a compiled catalogue (.mo) holding aTranslations (English text, translation), so that a
// test can give the program a language of its own.
inline void WriteCompiledCatalogue(const QString& aFileName,
                                   std::map<QByteArray, QByteArray> aTranslations) {
    aTranslations[QByteArray()] = "Content-Type: text/plain; charset=UTF-8\n";
    // Ids sorted as bytes (the map's order): the reader searches them by halves.
    const auto count = static_cast<uint32_t>(aTranslations.size());
    const uint32_t idTable = 28;
    const uint32_t textTable = idTable + count * 8;
    uint32_t next = textTable + count * 8;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryWriter writer(buffer);
    for (uint32_t value : {0x950412deu, 0u, count, idTable, textTable, 0u, next})
        writer.writeU32(value);
    for (bool ids : {true, false}) {
        for (const auto& [id, text] : aTranslations) {
            const QByteArray& written = ids ? id : text;
            writer.writeU32(static_cast<uint32_t>(written.size()));
            writer.writeU32(next);
            next += static_cast<uint32_t>(written.size()) + 1;
        }
    }
    for (bool ids : {true, false}) {
        for (const auto& [id, text] : aTranslations)
            writer.writeBytes((ids ? id : text) + '\0');
    }
    QFile file(aFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(buffer.data());
}

}  // namespace qel::test
