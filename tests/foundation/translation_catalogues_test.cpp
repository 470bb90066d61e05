/*
 * Checks the gettext catalogues against the template the build extracts: every template text needs
 * a finished translation in each .po file, and the kept template must list exactly the freshly
 * extracted ids. Fault judges one entry, using Placeholders and Accelerators for the parts a
 * translation must keep. Two further tests pin Fault and the catalogue reader down on hand-made
 * input.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "support/gettext_catalogue.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::CatalogueEntry;
using qel::test::ReadCatalogue;

// The placeholders of a text in order: the runtime's "%d", "%s", "%.2f", "%8x", "%%" and Qt's
// "%1" .. "%9".
QStringList Placeholders(const QString& aText) {
    // The optional run of digits, dots and minus signs covers widths and precisions. "%%" also
    // matches as a placeholder, so a translation must keep it.
    static const QRegularExpression placeholder(QStringLiteral("%(?:[-0-9.]*[dsuxf%]|[1-9])"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(aText))
        found << match.captured();
    return found;
}

// Keyboard accelerators: a single "&" before a character ("&&" is a plain ampersand).
qsizetype Accelerators(const QString& aText) {
    // Removing "&&" first keeps escaped ampersands from counting: "Salt && pepper" has no
    // accelerator, "&Open" has one.
    return QString(aText).remove(QStringLiteral("&&")).count(u'&');
}

std::set<QString> Ids(const std::vector<CatalogueEntry>& anEntries) {
    std::set<QString> ids;
    for (const CatalogueEntry& entry : anEntries)
        ids.insert(entry.Id);
    return ids;
}

// What is wrong with the translation of anId, or nothing.
QString Fault(const QString& anId, const CatalogueEntry* anEntry) {
    // Checks run in order and the first fault found is returned: missing, then fuzzy, then for
    // each translation form an empty text, placeholders and accelerators.
    if (!anEntry)
        return QStringLiteral("no entry");
    if (anEntry->Fuzzy)
        return QStringLiteral("fuzzy");
    for (const QString& text : anEntry->Translations) {
        if (text.isEmpty())
            return QStringLiteral("empty");
        QStringList wanted = Placeholders(anId);
        QStringList given = Placeholders(text);
        // Qt's numbered placeholders may change places; the runtime's Format takes its
        // arguments in order.
        const auto numbered = [](QStringList aList) {
            aList.sort();
            return aList;
        };
        // With no placeholders in the id, all_of is true and the sorted comparison runs, which for
        // empty lists equals the ordered one. So "%2: %1" may answer "%1 ... %2", but "%s %d"
        // given for "%d %s" is a fault.
        const bool onlyNumbered = std::all_of(wanted.begin(), wanted.end(), [](const QString& p) {
            return p.size() == 2 && p[1].isDigit();
        });
        if (onlyNumbered ? numbered(wanted) != numbered(given) : wanted != given)
            return QStringLiteral("placeholders %1 instead of %2")
                .arg(given.join(u' '), wanted.join(u' '));
        if (Accelerators(anId) != Accelerators(text))
            return QStringLiteral("accelerator lost or added");
    }
    return QString();
}

// Every text of the program's template has a finished translation in every catalogue: none
// missing, empty or fuzzy, the placeholders and the accelerators kept.
TEST(TranslationCatalogues, TranslateEveryTextOfTheTemplate) {
    const std::vector<CatalogueEntry> texts = ReadCatalogue(QStringLiteral(QEL_TEXT_TEMPLATE));
    ASSERT_GT(texts.size(), 300u) << "no template at " << QEL_TEXT_TEMPLATE;
    const QStringList languages =
        QDir(QStringLiteral(QEL_PO_DIR)).entryList({QStringLiteral("*.po")}, QDir::Files);
    // The list of languages is fixed, so adding or removing a .po file means changing this
    // expectation.
    ASSERT_EQ(languages, QStringList({"de.po", "nl.po", "ru.po"}));
    for (const QString& language : languages) {
        std::map<QString, CatalogueEntry> catalogue;
        // emplace keeps the first entry of a repeated id, and the entries of the temporary vector
        // are moved in.
        for (CatalogueEntry& entry : ReadCatalogue(QStringLiteral(QEL_PO_DIR "/") + language))
            catalogue.emplace(entry.Id, std::move(entry));
        for (const CatalogueEntry& text : texts) {
            const auto found = catalogue.find(text.Id);
            const QString fault =
                Fault(text.Id, found == catalogue.end() ? nullptr : &found->second);
            EXPECT_TRUE(fault.isEmpty()) << language.toStdString() << ": " << fault.toStdString()
                                         << ": \"" << text.Id.toStdString() << '"';
        }
    }
}

// The template kept in po/ holds the texts the build extracts from the sources now.
TEST(TranslationCatalogues, TheKeptTemplateIsTheFreshOne) {
    const std::set<QString> fresh = Ids(ReadCatalogue(QStringLiteral(QEL_TEXT_TEMPLATE)));
    const std::set<QString> kept = Ids(ReadCatalogue(QStringLiteral(QEL_PO_DIR "/qelServer.pot")));
    ASSERT_FALSE(fresh.empty());
    // Both directions are checked, so each of these fails: a new source text missing from the kept
    // template, and one left in it after leaving the sources.
    for (const QString& id : fresh)
        EXPECT_TRUE(kept.count(id)) << "po/qelServer.pot lacks \"" << id.toStdString() << '"';
    for (const QString& id : kept)
        EXPECT_TRUE(fresh.count(id)) << "po/qelServer.pot still has \"" << id.toStdString() << '"';
}

// The reader takes what the files hold: continued lines, escapes, flags, obsolete entries.
TEST(TranslationCatalogues, ReadsEntriesAsWritten) {
    qel::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("x.po"));
    qel::test::WriteFileBytes(file,
                              "msgid \"\"\nmsgstr \"Content-Type: text/plain\\n\"\n\n"
                              "#, c-format\nmsgid \"Camera %d\"\nmsgstr \"Kamera %d\"\n\n"
                              "#, fuzzy\nmsgid \"Start\"\nmsgstr \"Anfang\"\n\n"
                              "msgid \"\"\n\"Say \\\"\"\n\"hi\\\"\\n\"\nmsgstr \"\"\n\n"
                              "#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n");
    const std::vector<CatalogueEntry> entries = ReadCatalogue(file);
    // Five blocks give three entries, because the header with its empty id and the obsolete "#~"
    // entry are left out.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Id, "Camera %d");
    EXPECT_EQ(entries[0].Translations, QStringList({"Kamera %d"}));
    EXPECT_FALSE(entries[0].Fuzzy);
    EXPECT_EQ(Fault(entries[1].Id, &entries[1]), "fuzzy");
    EXPECT_EQ(entries[2].Id, "Say \"hi\"\n");
    // An entry with an empty msgstr is read as one empty translation, which Fault reports.
    EXPECT_EQ(Fault(entries[2].Id, &entries[2]), "empty");
}

TEST(TranslationCatalogues, PlaceholdersAndAcceleratorsAreKept) {
    struct Case {
        const char* id;
        const char* translation;
        const char* fault;
    };
    for (const Case& c : {
             // Fault texts list the given placeholders first and the wanted ones second. For
             // "Kamera" the empty given list leaves two spaces.
             Case{"%1 failed: %2", "%2: %1 fehlgeschlagen", ""},
             Case{"reading transponder (%d) %s", "Transponder %s (%d) lesen",
                  "placeholders %s %d instead of %d %s"},
             Case{"Camera %d", "Kamera", "placeholders  instead of %d"},
             Case{"Status: %8x", "Status: %x", "placeholders %x instead of %8x"},
             Case{"100 %%", "100 %%", ""},
             Case{"&Open", "Ö&ffnen", ""},
             Case{"&Open", "Öffnen", "accelerator lost or added"},
             Case{"Salt && pepper", "Salz && Pfeffer", ""},
         }) {
        SCOPED_TRACE(c.id);
        const CatalogueEntry entry{QString::fromUtf8(c.id), {QString::fromUtf8(c.translation)}};
        EXPECT_EQ(Fault(entry.Id, &entry), QString::fromUtf8(c.fault));
    }
    EXPECT_EQ(Fault(QStringLiteral("Start"), nullptr), "no entry");
}

}  // namespace
