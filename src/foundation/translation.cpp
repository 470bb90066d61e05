#include "foundation/translation.h"

#include <libintl.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <array>
#include <clocale>
#include <cstdlib>
#include <string_view>

// glibc drops cached translations when this counter changes.
extern "C" int _nl_msg_cat_cntr;

namespace qel {

namespace {

QString& LanguageState() {
    static QString language = QStringLiteral("en");
    return language;
}

}  // namespace

void SetUpTranslation(const QString& aLocaleFolder) {
    // LANGUAGE is ignored under the plain "C" locale; C.UTF-8 keeps the C formats and lets it
    // choose the catalogue.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::string_view(current) == "C" ||
        std::string_view(current) == "POSIX") {
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    bindtextdomain(kTextDomain, QFile::encodeName(aLocaleFolder).constData());
    bind_textdomain_codeset(kTextDomain, "UTF-8");
}

QString DefaultLocaleFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("locale"));
}

void UseLanguage(const QString& aLanguage) {
    const QString language = aLanguage.trimmed().toLower();
    LanguageState() = language.isEmpty() ? QStringLiteral("en") : language;
    setenv("LANGUAGE", LanguageState().toUtf8().constData(), 1);
    ++_nl_msg_cat_cntr;
}

QString CurrentLanguage() {
    return LanguageState();
}

QString Translate(const char* aText) {
    return QString::fromUtf8(dgettext(kTextDomain, aText));
}

QString TranslateRepeated(const char* aText) {
    // A few texts by their address; every change of language or catalogue bumps the counter.
    struct Entry {
        const char* Text = nullptr;
        int Generation = 0;
        QString Translated;
    };
    thread_local std::array<Entry, 4> entries;
    thread_local size_t next = 0;
    const int generation = _nl_msg_cat_cntr;
    for (Entry& entry : entries) {
        if (entry.Text == aText && entry.Generation == generation) {
            return entry.Translated;
        }
    }
    Entry& entry = entries[next];
    next = (next + 1) % entries.size();
    entry.Translated = Translate(aText);
    entry.Text = aText;
    entry.Generation = generation;
    return entry.Translated;
}

}  // namespace qel
