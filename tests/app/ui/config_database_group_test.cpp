/*
 * Tests the database group of the server configuration dialog against a private TqelServerConfig
 * and a ServerConfigDialogMachine. The tests set the machine's SQL Server driver flag, device
 * folder and database initializer. Each test opens a fresh dialog over a stored connection string.
 * It then reads or drives the provider box, the file and server panels, the connection-string box
 * and the create, test and file buttons by object name. Outcomes are checked through the messages
 * the fake dialogs capture and through the dialog's edited copy of the settings, Edit().V.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include "app/ui/server_config_dialog.h"
#include "foundation/settings/server_config.h"
#include "foundation/ui/gui_utils_module.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

class ConfigDatabaseGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty client ini means the connection-string box lists no known strings unless a test
        // names a client file.
        settings.setIniFileName(folder.file(QStringLiteral("server.ini")));
        settings.setClientIni(QString());
        // The port boxes list files of this folder, which the serial-port test fills.
        machine.DeviceFolder = folder.path();
    }

    std::unique_ptr<TqelServerConfigDialog> Open(const QString& aConnectionString) {
        // Set before construction because the dialog fills its controls from the settings when it
        // is built; each call makes a new dialog so a loop can open one per case.
        settings.setDatabaseConnectionString(aConnectionString);
        return std::make_unique<TqelServerConfigDialog>(settings, nullptr, machine);
    }

    template <class T>
    static T* Control(const QWidget& aDialog, const char* aName) {
        T* control = aDialog.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    static void Click(const QWidget& aDialog, const char* aButton) {
        Control<QPushButton>(aDialog, aButton)->click();
    }
    QString LastMessage() const {
        // Text of the latest captured message, or an empty string when none was asked.
        return dialogs.asked.empty() ? QString() : dialogs.asked.back().text;
    }
    // A port on 127.0.0.1 that nothing listens on.
    static quint16 ClosedPort() {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scopedDialogs{dialogs};
    TqelServerConfig settings;
    qel::ServerConfigDialogMachine machine;
};

TEST_F(ConfigDatabaseGroupTest, ProviderListFollowsTheOdbcDrivers) {
    struct Case {
        bool drivers;
        QStringList providers;
    };
    for (const Case& c :
         {Case{true, {"MSOLEDBSQL", "SQLite", "SQLNCLI10", "SQLNCLI11", "SQLOLEDB"}},
          Case{false, {"SQLite"}}}) {
        machine.SqlServerDrivers = c.drivers;
        auto dialog = Open(QString());
        auto* provider = Control<QComboBox>(*dialog, "provider");
        QStringList shown;
        for (int i = 0; i < provider->count(); ++i)
            shown << provider->itemText(i);
        EXPECT_EQ(shown, c.providers) << c.drivers;
    }
}

TEST_F(ConfigDatabaseGroupTest, TheStoredStringChoosesProviderAndPanel) {
    struct Case {
        QString connection;
        QString provider;
        bool filePanel;
        QString file;
        QString server;
    };
    // The provider is the Provider= value, and "SQLNCLI11.1" is shown as "SQLNCLI11". Data Source
    // fills the file edit for a file provider and the server edit for a server provider, while the
    // connection box keeps the whole string.
    const Case cases[] = {
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\data\\qel.accdb",
         "Microsoft.ACE.OLEDB.12.0", true, "C:\\data\\qel.accdb", ""},
        {"Provider=SQLite;Data Source=/srv/qel.db", "SQLite", true, "/srv/qel.db", ""},
        {"Provider=SQLNCLI11.1;Persist Security Info=True;User ID=sa;Password=pw;"
         "Initial Catalog=QEL;Data Source=dbhost",
         "SQLNCLI11", false, "", "dbhost"},
    };
    for (const Case& c : cases) {
        auto dialog = Open(c.connection);
        EXPECT_EQ(Control<QComboBox>(*dialog, "provider")->currentText(), c.provider);
        auto* filePanel = Control<QWidget>(*dialog, "filePanel");
        auto* serverPanel = Control<QWidget>(*dialog, "serverPanel");
        EXPECT_EQ(!filePanel->isHidden(), c.filePanel) << c.connection.toStdString();
        EXPECT_EQ(!serverPanel->isHidden(), !c.filePanel) << c.connection.toStdString();
        const QWidget* shown = c.filePanel ? filePanel : serverPanel;
        const auto* group = Control<QGroupBox>(*dialog, "databaseGroup");
        // Whichever panel is visible sits at (180, 17) scaled to the group's pixel density, so the
        // two panels share one place.
        EXPECT_EQ(shown->pos(),
                  QPoint(qel::ScaleToControlPPI(group, 180), qel::ScaleToControlPPI(group, 17)));
        EXPECT_EQ(Control<QLineEdit>(*dialog, "databaseFile")->text(), c.file);
        EXPECT_EQ(Control<QLineEdit>(*dialog, "server")->text(), c.server);
        EXPECT_EQ(Control<QComboBox>(*dialog, "connectionString")->currentText(), c.connection);
    }
    // The server string's Initial Catalog, User ID and Password fill their own edits.
    auto dialog = Open(cases[2].connection);
    EXPECT_EQ(Control<QLineEdit>(*dialog, "catalog")->text(), "QEL");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "userName")->text(), "sa");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "password")->text(), "pw");
    // Choosing a file provider swaps the panels.
    Control<QComboBox>(*dialog, "provider")->setCurrentText(QStringLiteral("SQLite"));
    EXPECT_FALSE(Control<QWidget>(*dialog, "filePanel")->isHidden());
    EXPECT_TRUE(Control<QWidget>(*dialog, "serverPanel")->isHidden());
}

TEST_F(ConfigDatabaseGroupTest, KnownStringsComeFromTheClientSettingsInKeyOrder) {
    QFile client(folder.file(QStringLiteral("client.ini")));
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    // Keys 10, 1, 11 and 3 are written out of order; the box lists 1, 3 and 10 in numeric key
    // order, and the entry under key 11 is not listed.
    client.write(
        "[DatabaseConnectionStrings]\r\n10=Provider=SQLite;Data Source=ten.db\r\n"
        "1=Provider=SQLite;Data Source=one.db\r\n11=Provider=SQLite;Data Source=x.db\r\n"
        "3=Provider=SQLite;Data Source=three.db\r\n");
    client.close();
    settings.setClientIni(client.fileName());
    const auto listed = [this](const QString& aCurrent) {
        auto dialog = Open(aCurrent);
        auto* box = Control<QComboBox>(*dialog, "connectionString");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    };
    const QStringList stored{"Provider=SQLite;Data Source=one.db",
                             "Provider=SQLite;Data Source=three.db",
                             "Provider=SQLite;Data Source=ten.db"};
    // A current string that is not among the stored ones is put first.
    EXPECT_EQ(listed(QStringLiteral("Provider=SQLite;Data Source=own.db")),
              QStringList{"Provider=SQLite;Data Source=own.db"} + stored);
    // A current string that is already stored is not listed twice.
    EXPECT_EQ(listed(stored[1]), stored);
}

TEST_F(ConfigDatabaseGroupTest, ConnectingToASQLiteFile) {
    const QString file = folder.file(QStringLiteral("qel.db"));
    // The file must exist, since a missing one is reported rather than created.
    QFile(file).open(QIODevice::WriteOnly);
    const QString missing = folder.file(QStringLiteral("mistyped.db"));
    auto dialog = Open(QString());
    Control<QComboBox>(*dialog, "provider")->setCurrentText(QStringLiteral("SQLite"));
    auto* fileEdit = Control<QLineEdit>(*dialog, "databaseFile");
    auto* connection = Control<QComboBox>(*dialog, "connectionString");

    fileEdit->setText(file);
    // Create builds the string with Persist Security Info=False, tests it, reports success and
    // puts it into the edited copy.
    Click(*dialog, "createString");
    EXPECT_EQ(connection->currentText(),
              "Provider=SQLite;Persist Security Info=False;Data Source=" + file);
    EXPECT_EQ(LastMessage(), "Connected successfull");
    EXPECT_EQ(dialog->Edit().V.DatabaseConnectionString, connection->currentText());
    Click(*dialog, "testConnection");
    EXPECT_EQ(LastMessage(), "Connected successfull");

    // A mistyped file is reported, not created.
    fileEdit->setText(missing);
    Click(*dialog, "createString");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains(missing));
    // A failed connect is shown as an error whose text names the missing path.
    EXPECT_EQ(dialogs.asked.back().kind, qel::MessageKind::Error);
    Click(*dialog, "testConnection");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    // Nothing was stored.
    EXPECT_TRUE(settings.DatabaseConnectionString().isEmpty());
}

// A server provider pointed at a closed local port fails, and the message carries a reason after
// the "Not connected: " prefix.
TEST_F(ConfigDatabaseGroupTest, FailedConnectionsSayWhy) {
    const QString server = QStringLiteral("127.0.0.1,%1").arg(ClosedPort());
    auto dialog = Open(QString());
    auto* connection = Control<QComboBox>(*dialog, "connectionString");
    Control<QComboBox>(*dialog, "provider")->setCurrentText(QStringLiteral("SQLNCLI11"));
    Control<QLineEdit>(*dialog, "server")->setText(server);
    Control<QLineEdit>(*dialog, "userName")->setText(QStringLiteral("sa"));
    Control<QLineEdit>(*dialog, "password")->setText(QStringLiteral("pw"));
    Click(*dialog, "createString");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_GT(LastMessage().size(), QStringLiteral("Not connected: ").size());

    // Test connection refills the panels from the string in the box.
    const QString typed = connection->currentText();
    // These edits are undone by the next click, because the panels are refilled from the box text.
    Control<QLineEdit>(*dialog, "server")->clear();
    Control<QComboBox>(*dialog, "provider")->setCurrentText(QStringLiteral("SQLite"));
    Click(*dialog, "testConnection");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_EQ(connection->currentText(), typed);
    EXPECT_EQ(Control<QComboBox>(*dialog, "provider")->currentText(), "SQLNCLI11");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "server")->text(), server);
    EXPECT_FALSE(Control<QWidget>(*dialog, "serverPanel")->isHidden());

    // Access cannot be served here: the refusal names the file database that can.
    connection->setEditText(
        QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=q.accdb"));
    Click(*dialog, "testConnection");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains("SQLite"));
    Click(*dialog, "createString");
    EXPECT_TRUE(LastMessage().startsWith("Not connected: ")) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains("SQLite"));
}

TEST_F(ConfigDatabaseGroupTest, AnOlderDatabaseShowsItsWarning) {
    QString tried;
    // Replaces the real initializer: it records the string it got and answers connected but older,
    // with its own error text.
    machine.InitializeDatabase = [&tried](const QString& aConnection) {
        tried = aConnection;
        qel::DatabaseTestResult result;
        result.ConnectResult.include(dbinitConneted);
        result.ConnectResult.include(dbinitDBOlder);
        result.ErrorText = QStringLiteral("The database is version 40, the program needs 41");
        return result;
    };
    auto dialog = Open(QStringLiteral("Provider=SQLite;Data Source=old.db"));
    Click(*dialog, "testConnection");
    EXPECT_EQ(tried, "Provider=SQLite;Data Source=old.db");
    // One message only: an older database is reported as a warning carrying the initializer's
    // error text, not as success.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Warning);
    EXPECT_EQ(dialogs.asked[0].text, "The database is version 40, the program needs 41");
}

TEST_F(ConfigDatabaseGroupTest, TheFileButtonStartsAtTheCurrentFile) {
    const QString file = folder.file(QStringLiteral("qel.db"));
    QFile(file).open(QIODevice::WriteOnly);
    auto dialog = Open(QStringLiteral("Provider=SQLite;Data Source=") + file);
    QString start;
    QString filter;
    // Replaces the file dialog; it records the start path and filter it is given and answers a
    // fixed path.
    dialog->setFilePicker(
        [&](QWidget*, const QString&, const QString& aStart, const QString& aFilter) {
            start = aStart;
            filter = aFilter;
            return QStringLiteral("/data/other.db");
        });
    Click(*dialog, "pickDatabaseFile");
    // The start is the file named in the stored string, and the filter matches the SQLite
    // provider.
    EXPECT_EQ(start, file);
    EXPECT_TRUE(filter.startsWith("SQLite database")) << filter.toStdString();
    EXPECT_EQ(Control<QLineEdit>(*dialog, "databaseFile")->text(), "/data/other.db");

    Control<QComboBox>(*dialog, "provider")
        ->setCurrentText(QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    Click(*dialog, "pickDatabaseFile");
    EXPECT_EQ(filter, "Access database (*.mdb)");
    // The chosen file is not there: the program's folder.
    EXPECT_NE(start, "/data/other.db");
}

TEST_F(ConfigDatabaseGroupTest, PortListsShowTheMachinesSerialPorts) {
    for (const char* name : {"ttyUSB1", "ttyS0", "console"})
        QFile(folder.file(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    // The single port is stored as a path that does not exist in the device folder.
    settings.setSingleComPort(QStringLiteral("/dev/ttyACM7"));
    auto dialog = Open(QString());
    const QStringList ports{"<None>", folder.file(QStringLiteral("ttyS0")),
                            folder.file(QStringLiteral("ttyUSB1"))};
    const auto items = [](const QComboBox* aBox) {
        QStringList texts;
        for (int i = 0; i < aBox->count(); ++i)
            texts << aBox->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(Control<QComboBox>(*dialog, "startSignalComPort")), ports);
    // A port that is not plugged in now stays chosen.
    auto* single = Control<QComboBox>(*dialog, "singleComPort");
    // Only the box whose stored port is missing gets that port appended, and it stays selected.
    EXPECT_EQ(items(single), ports + QStringList{"/dev/ttyACM7"});
    EXPECT_EQ(single->currentText(), "/dev/ttyACM7");
    single->setCurrentIndex(1);
    // Choosing an entry writes its path straight into the edited settings.
    EXPECT_EQ(dialog->Edit().V.SingleComPort, ports[1]);
}

}  // namespace
