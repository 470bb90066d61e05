/*
 * Tests ParseCommandLine and the translation lookup. Slash switches such as /DE set the selected
 * language in lower case, and a parameter naming an existing .ini file (a bare name looked up in
 * the program folder) sets the ini file name. Each case starts from a new TqelServerConfig whose
 * ini name is preset to "<default>", so a kept marker shows the parameter was ignored. The last
 * test looks up texts in the German catalogue and then switches back to English.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/parse_command_line.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "support/temp_folder.h"

namespace {

void Touch(const QString& aFileName) {
    // Creates the parent folders and an empty file; a failed open ends only this helper, not the
    // calling test.
    QDir().mkpath(QFileInfo(aFileName).absolutePath());
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(ParseCommandLineTest, LanguagesAndSettingsFiles) {
    qel::test::TempFolder folder;
    const QString programFolder = folder.file(QStringLiteral("bin"));
    const QString bare = programFolder + QStringLiteral("/Server.ini");
    // A folder name with a space and an upper-case extension: the name must be kept exactly as
    // given, and ".INI" still counts as an ini file.
    const QString withFolder = folder.file(QStringLiteral("Site A/Match.INI"));
    Touch(bare);
    Touch(withFolder);
    Touch(folder.file(QStringLiteral("notes.txt")));

    const QString untouched = QStringLiteral("<default>");
    struct Case {
        const char* Name;
        QStringList Parameters;
        QString Language;
        QString IniFile;
    } const cases[] = {
        {"switch in capitals", {"/DE"}, "de", untouched},
        {"bare name from the program folder", {"Server.ini"}, "", bare},
        {"path with folder keeps its case", {withFolder}, "", withFolder},
        {"missing file", {folder.file("missing.ini")}, "", untouched},
        {"bare name not in the program folder", {"Match.INI"}, "", untouched},
        {"not an ini file", {folder.file("notes.txt")}, "", untouched},
        {"two languages, last wins", {"/de", "/Nl"}, "nl", untouched},
        {"language then ini", {"/ru", withFolder}, "ru", withFolder},
        {"ini then language", {withFolder, "/ru"}, "ru", withFolder},
        {"later ini wins", {withFolder, "Server.ini"}, "", bare},
        {"unknown switches", {"--headless", "/fr", "-de"}, "", untouched},
    };
    for (const Case& c : cases) {
        // A fresh config for each case, so no case sees the language or ini name of an earlier
        // one.
        TqelServerConfig config;
        config.setIniFileName(untouched);
        qel::ParseCommandLine(config, c.Parameters, programFolder);
        EXPECT_EQ(config.SelectedLanguage(), c.Language) << c.Name;
        EXPECT_EQ(config.IniFileName(), c.IniFile) << c.Name;
    }
}

TEST(ParseCommandLineTest, LanguageComesFromCommandLineThenSettingsThenEnglish) {
    struct Case {
        QStringList Parameters;
        QString DefaultLanguage;
        QString Expected;
    } const cases[] = {
        {{"/nl"}, "de", "nl"},
        {{}, "de", "de"},
        {{}, "", "en"},
    };
    for (const Case& c : cases) {
        TqelServerConfig config;
        config.setDefaultLanguage(c.DefaultLanguage);
        qel::ParseCommandLine(config, c.Parameters, QDir::tempPath());
        // GetSelectedLanguage falls back from the command line to DefaultLanguage and then to
        // "en"; SelectedLanguage in the test above stays empty without a switch.
        EXPECT_EQ(config.GetSelectedLanguage(), c.Expected) << c.Parameters.join(' ').toStdString();
    }
}

TEST(ParseCommandLineTest, GermanCatalogueShowsUnderDe) {
    TqelServerConfig config;
    qel::ParseCommandLine(config, {QStringLiteral("/DE")}, QDir::tempPath());
    // Loads the catalogues from the build's locale folder before switching to the parsed language
    // "de".
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    qel::UseLanguage(config.GetSelectedLanguage());
    const QString german = qel::Translate("positive X-axis");
    const QString untranslated = qel::Translate("no such text");
    // Switching back to English means later tests see untranslated texts; a text missing from the
    // catalogue comes back unchanged.
    qel::UseLanguage(QStringLiteral("en"));

    EXPECT_EQ(german, "positive X-Achse");
    EXPECT_EQ(untranslated, "no such text");
    EXPECT_EQ(qel::Translate("positive X-axis"), "positive X-axis");
}

}  // namespace
