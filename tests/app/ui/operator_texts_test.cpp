#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <set>

#include "app/main_form.h"
#include "app/ui/main_window.h"
#include "app/ui/server_config_dialog.h"
#include "app/ui/tachymeter_import_form.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "platform/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/gettext_catalogue.h"
#include "support/registry_folder.h"
#include "support/temp_folder.h"

namespace {

// Lists of names, not texts: devices, camera makes and recording programs, transport protocols,
// codecs, containers and database providers.
const std::set<QString> kDataLists = {
    "singleComPort", "startSignalComPort",     "Port",
    "Manufacturer",  "RecordingType",          "FFMpegTransport",
    "Muxer",         "VLCTranscodeVideoCodec", "VLCTranscodeAudioCodec",
    "provider"};

const QString kPitch = QStringLiteral("North");

// Under a language whose catalogue gives every text of the template as "‹text›", a window that
// shows an English word outside the marks shows a text that never went through the catalogues:
// it was not translated, or the template never got it.
class OperatorTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::map<QByteArray, QByteArray> marked;
        for (const qel::test::CatalogueEntry& entry :
             qel::test::ReadCatalogue(QStringLiteral(QEL_TEXT_TEMPLATE)))
            marked[entry.Id.toUtf8()] = (u'‹' + entry.Id + u'›').toUtf8();
        ASSERT_GT(marked.size(), 300u) << "no template at " << QEL_TEXT_TEMPLATE;
        ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("xx/LC_MESSAGES"))));
        qel::test::WriteCompiledCatalogue(
            folder.file(QStringLiteral("xx/LC_MESSAGES/qelServer.mo")), marked);
        qel::SetUpTranslation(folder.path());
        qel::UseLanguage(QStringLiteral("xx"));
        qel::test::UseRegistryFolder(folder.path());
        // The files the windows keep beside the program (putty links, logs) go to the folder.
        qel::SetExecutableFolderForTests(folder.path());
    }
    void TearDown() override {
        qel::SetExecutableFolderForTests(QString());
        qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
        qel::UseLanguage(QStringLiteral("en"));
    }

    // The English words of aText outside the marks.
    static QStringList English(const QString& aText) {
        static const QRegularExpression marks(QStringLiteral("‹[^›]*›"));
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        QStringList found;
        for (const QRegularExpressionMatch& match : word.globalMatch(QString(aText).remove(marks)))
            found << match.captured();
        return found;
    }

    // Fails on every text of aWindow and its children that shows English.
    void ExpectTranslated(QWidget& aWindow) {
        std::vector<std::pair<QString, QString>> shown;  // where, text
        const auto add = [&](const QObject* anObject, const QString& aText) {
            shown.emplace_back(QString::fromLatin1(anObject->metaObject()->className()) + u' ' +
                                   anObject->objectName(),
                               aText);
        };
        QList<QWidget*> widgets = aWindow.findChildren<QWidget*>();
        widgets.prepend(&aWindow);
        for (QWidget* widget : widgets) {
            // Qt's own tab close buttons speak Qt's catalogues.
            if (qstrcmp(widget->metaObject()->className(), "CloseButton") == 0)
                continue;
            add(widget, widget->toolTip());
            if (widget->isWindow())
                add(widget, widget->windowTitle());
            if (auto* label = qobject_cast<QLabel*>(widget))
                add(label, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                add(button, button->text());
            if (auto* group = qobject_cast<QGroupBox*>(widget))
                add(group, group->title());
            if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    add(tabs, tabs->tabText(i));
            }
            if (auto* list = qobject_cast<QComboBox*>(widget);
                list && !kDataLists.count(list->objectName())) {
                for (int i = 0; i < list->count(); ++i)
                    add(list, list->itemText(i));
            }
            if (auto* table = qobject_cast<QTableView*>(widget); table && table->model()) {
                for (int i = 0; i < table->model()->columnCount(); ++i)
                    add(table, table->model()->headerData(i, Qt::Horizontal).toString());
            }
            if (auto* menu = qobject_cast<QMenu*>(widget))
                add(menu, menu->title());
            for (const QAction* action : widget->actions())
                add(action, action->text());
        }
        for (auto& [where, text] : shown) {
            // The test's own data, the files in its folder and its pitch, and the cameras'
            // names, which the web interface uses as well.
            static const QRegularExpression cameraName(QStringLiteral("^Cam \\d+$"));
            const QRegularExpression ownFile(QRegularExpression::escape(folder.path()) +
                                             QStringLiteral("\\S*"));
            text.remove(ownFile).remove(kPitch).remove(cameraName);
            EXPECT_TRUE(English(text).isEmpty())
                << where.toStdString() << ": \"" << text.toStdString() << '"';
        }
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scopedDialogs{dialogs};
};

TEST_F(OperatorTextsTest, TheConfigurationDialogShowsNoEnglish) {
    TqelServerConfig settings;
    settings.setIniFileName(folder.file(QStringLiteral("server.ini")));
    settings.setEnableRemoteControl(true);
    settings.setUseVideoRecordingServer(true);
    settings.setRecordingBy(recRecordingServer);
    settings.AddFieldSetting()->setFieldName(kPitch);
    settings.BallTrackingServerAdd();
    settings.Save();
    TqelServerConfigDialog dialog(settings);
    auto* cameras = dialog.findChild<QSpinBox*>(QStringLiteral("cameraCount"));
    ASSERT_NE(cameras, nullptr);
    cameras->setValue(1);
    ExpectTranslated(dialog);
}

TEST_F(OperatorTextsTest, TheMainWindowShowsNoEnglish) {
    TqelServerConfig& settings = *ServerConfig();
    while (settings.FieldSettingsCount() > 0)
        settings.DeleteFieldSetting(0);
    settings.AddFieldSetting()->setFieldName(kPitch);
    settings.setServerPort(QStringLiteral("0"));
    settings.setNTPTimeServer(QString());
    settings.setDatabaseConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1")
                                             .arg(folder.file(QStringLiteral("qel.db"))));
    // One PTZ camera, for its panel; not in use, so nothing connects to it.
    qel::IniFile none(folder.file(QStringLiteral("none.ini")));
    settings.LoadCameras(1, &none);
    settings.GetCamera(0)->setPTZCamera(true);
    const auto noCameras = qScopeGuard([&] { settings.LoadCameras(0, &none); });
    TQelvaniServerMainForm root;
    qel::MainWindow window(root);
    root.FormCreate();
    window.show();
    ASSERT_NE(window.CameraPanel(0), nullptr);
    ExpectTranslated(window);
    root.FormClose();
}

TEST_F(OperatorTextsTest, TheTachymeterImportShowsNoEnglish) {
    TqelTachymeterImportForm form(nullptr, false, folder.path());
    ExpectTranslated(form);
}

}  // namespace
