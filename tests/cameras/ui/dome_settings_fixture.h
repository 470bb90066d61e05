#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>

#include "../control/dome_control_fixture.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "model/field/cam_field_loader.h"
#include "model/field/field.h"
#include "model/field/field_varuzas.h"
#include "support/temp_folder.h"

namespace qel::test {

// The control frame fixture with a field folder of its own: the camera field definition
// "cams.fld" (lines "start" along X, "diagonal", "finish" along Y and the rectangle "area") is
// written there on request, and the program's field object loader reads it. The server settings'
// field definition, field folder, file name and loader are restored afterwards.
class DomeSettingsFixture : public DomeControlFixture {
protected:
    DomeSettingsFixture()
        : FSavedFieldDir(ClientConfig()->FieldDir()),
          FSavedCamFieldDef(ServerConfig()->CamFieldDef()),
          FSavedIniFileName(ServerConfig()->IniFileName()),
          FSavedLoader(qel::SetCamFieldObjectLoader(qel::LoadCamFieldObjects)) {
        ClientConfig()->setFieldDir(FieldFolder.path() + u'/');
        ServerConfig()->setCamFieldDef(QString());
        ServerConfig()->setIniFileName(FieldFolder.file(QStringLiteral("server.ini")));
    }
    ~DomeSettingsFixture() override {
        ServerConfig()->setCamFieldDef(FSavedCamFieldDef);
        ClientConfig()->setFieldDir(FSavedFieldDir);
        ServerConfig()->setIniFileName(FSavedIniFileName);
        qel::SetCamFieldObjectLoader(FSavedLoader);
    }

    void WriteCamField() {
        TqelField field;
        field.AddLine(0, 0, 20000, 0, QStringLiteral("start"));
        field.AddLine(0, 0, 20000, 20000, QStringLiteral("diagonal"));
        field.AddLine(0, 0, 0, 20000, QStringLiteral("finish"));
        field.AddRectangle({0, 0}, {20000, 20000})->setName(QStringLiteral("area"));
        field.SaveToFile(FieldFolder.file(QStringLiteral("cams.fld")));
        ServerConfig()->setCamFieldDef(QStringLiteral("cams.fld"));
    }

    // The values of a direction box, in order.
    static std::vector<int> DirectionValues(const QComboBox* aBox) {
        std::vector<int> values;
        for (int i = 0; i < aBox->count(); ++i) {
            values.push_back(aBox->itemData(i).toInt());
        }
        return values;
    }

    template <class T>
    static T* Control(const QWidget& aParent, const char* aName) {
        T* control = aParent.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }

    TempFolder FieldFolder;

private:
    QString FSavedFieldDir;
    QString FSavedCamFieldDef;
    QString FSavedIniFileName;
    qel::CamFieldObjectLoader FSavedLoader;
};

}  // namespace qel::test
