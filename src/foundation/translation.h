#pragma once

#include <QString>

namespace qel {

// The program's gettext domain; catalogues are <folder>/<language>/LC_MESSAGES/qelServer.mo.
inline constexpr const char* kTextDomain = "qelServer";

// Binds the program's domain to aLocaleFolder. English texts are the message ids, so a missing
// catalogue leaves the interface in English.
void SetUpTranslation(const QString& aLocaleFolder);

// The catalogues next to the program ("locale" in its folder).
QString DefaultLocaleFolder();

// Switches the texts given to Translate to aLanguage ("de", "nl", "ru"; "en" is the ids).
void UseLanguage(const QString& aLanguage);
QString CurrentLanguage();

// The text in the current language; the text itself when the catalogue has none.
QString Translate(const char* aText);
// Translate for a text asked for over and over, such as the default name every new object gets:
// the answer is kept per thread until the language or the catalogues change.
QString TranslateRepeated(const char* aText);

// Marks a text that is kept for later (a table of captions, a variable, a helper's argument) so
// that the catalogues get it; Translate turns it into the operator's language where it is shown.
constexpr const char* TranslateLater(const char* aText) {
    return aText;
}

}  // namespace qel
