/*
 * Starts a ServerProgram on settings written into a temporary folder and checks what it reads from
 * the camera field file. The server settings name that file, and the client settings point to its
 * folder. The constructor saves the process-wide server settings file name, and the destructor
 * loads it back. The destructor also resets the field object loader, the client settings and the
 * language, so later tests see none of one start's state.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "app/server_program.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "model/field/field.h"
#include "model/field/field_varuzas.h"
#include "support/temp_folder.h"

namespace {

using qel::test::TempFolder;

// A fatal assertion here returns only from this helper, so the calling test goes on after a failed
// open.
void ProgramStartWrite(const QString& aFileName, const QString& aText) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aText.toUtf8());
}

// The settings files of one start in a temporary folder; the process-wide settings, the field
// object loader and the language are put back afterwards.
class ServerProgramStartTest : public ::testing::Test {
protected:
    // The name is taken before any test calls setIniFileName, so the destructor can reload the
    // real settings.
    ServerProgramStartTest() : FSavedIniFileName(ServerConfig()->IniFileName()) {}
    ~ServerProgramStartTest() override {
        qel::SetCamFieldObjectLoader({});
        ServerConfig()->load(FSavedIniFileName);
        ClientConfig()->loadFromIni(QString());
        qel::UseLanguage(QStringLiteral("en"));
    }

    // Settings whose camera field definition "cams.fld" lies in the client settings' field
    // folder, written there by aWriteField; then the program starts with them.
    void StartWith(const std::function<void(const QString&)>& aWriteField) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("fields")));
        aWriteField(folder.file(QStringLiteral("fields/cams.fld")));
        const QString clientIni = folder.file(QStringLiteral("client.ini"));
        // For a folder /tmp/x this writes "FieldDir=/tmp/x/fields/", the folder that aWriteField
        // filled.
        ProgramStartWrite(clientIni, QStringLiteral("[Files]\r\nFieldDir=%1/\r\n")
                                         .arg(folder.file(QStringLiteral("fields"))));
        const QString serverIni = folder.file(QStringLiteral("server.ini"));
        ProgramStartWrite(serverIni, QStringLiteral("[General]\r\nClient Ini Location=%1\r\n"
                                                    "Camera Field Definition Field=cams.fld\r\n")
                                         .arg(clientIni));
        // This must come before Start, which reads the server settings from this file.
        ServerConfig()->setIniFileName(serverIni);
        qel::ServerProgram program(folder.file(QStringLiteral("qel_program_start_n4k")));
        program.Start(QStringLiteral(QEL_LOCALE_DIR));
        // The start is ended right away; the assertions read the process-wide ServerConfig, which
        // outlives the program.
        program.Finish();
    }

    TempFolder folder;

private:
    QString FSavedIniFileName;
};

TEST_F(ServerProgramStartTest, TheCameraFieldNamesComeFromTheClientFieldFolder) {
    StartWith([](const QString& aFileName) {
        TqelField field;
        // Two lines with a rectangle between them: the lines are expected in the order they were
        // added, and the named rectangle is expected as the only area.
        field.AddLine(0, 0, 20000, 0, QStringLiteral("start"));
        field.AddRectangle({0, 0}, {20000, 20000})->setName(QStringLiteral("area"));
        field.AddLine(0, 0, 0, 20000, QStringLiteral("finish"));
        field.SaveToFile(aFileName);
    });
    EXPECT_EQ(ServerConfig()->CamFieldDef(), QStringLiteral("cams.fld"));
    EXPECT_EQ(ServerConfig()->CamFieldLines(),
              (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
    EXPECT_EQ(ServerConfig()->CamFieldAreas(), QStringList{QStringLiteral("area")});
}

TEST_F(ServerProgramStartTest, ADamagedFieldFileLeavesTheNamesEmptyAndTheStartGoesOn) {
    StartWith(
        [](const QString& aFileName) { ProgramStartWrite(aFileName, QStringLiteral("damaged")); });
    // The definition name is still taken from the settings, showing that the start went on past
    // the unreadable file.
    EXPECT_EQ(ServerConfig()->CamFieldDef(), QStringLiteral("cams.fld"));
    EXPECT_TRUE(ServerConfig()->CamFieldLines().isEmpty());
}

}  // namespace
