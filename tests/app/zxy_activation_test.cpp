#include <gtest/gtest.h>

#include <QDir>

#include "app/main_form.h"
#include "fakes/fake_zxy_server.h"
#include "foundation/settings/client_config.h"
#include "foundation/system/relative_paths.h"
#include "main_form_fixture.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/zxy_system.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeZxyServer;
using qel::test::kPatienceMs;

// The root with pitch "Hall" measured by the ZXY driver against the fake ZXY server, and
// preparation 4 of that pitch with the transponder of antenna 7 in the SQLite file.
class ZxyActivationTest : public qel::test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        qel::SetExecutableFolderForTests(exeFolder.path());
        ASSERT_TRUE(QDir(exeFolder.path()).mkpath(QStringLiteral("field")));
        ClientConfig()->setFieldDir(exeFolder.file(QStringLiteral("field")));
        AddPitches({"Hall"});
        TqelFieldSettings& pitch = *ServerConfig()->FieldSettings(0);
        pitch.setSystemType(mstZXY);
        pitch.setZXYServerIPAddress(QStringLiteral("127.0.0.1"));
        pitch.setZXYDataPort(fake.dataPort());
        pitch.setZXYControlPort(fake.daemonPort());
        pitch.setZXYUsername(QStringLiteral("user"));
        pitch.setZXYPassword(QStringLiteral("secret"));
        // The program's own drivers; only the raw forwarder's port is the fake's.
        form->setMeasurementSystemFactory([this](const TqelFieldSettings& aField, bool aRoaming) {
            std::unique_ptr<TqelMeasurementSystem> driver =
                qel::CreateMeasurementSystem(aField, aRoaming);
            if (auto* zxy = dynamic_cast<TqelZXYSystem*>(driver.get()))
                zxy->setRAWPort(QString::number(fake.rawPort()));
            return driver;
        });
        form->setActivationInterval(20);
        form->FormCreate();
        AddAnnasPreparation(pitch.FieldID());
        form->LoadPreparations(pitch.FieldID());
    }
    void TearDown() override {
        form.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    qel::test::TempFolder exeFolder;
    FakeZxyServer fake;
};

TEST_F(ZxyActivationTest, AZxyPitchActivatesAndItsTagDataEndAsMacAddresses) {
    QString error;
    form->SetSelectedField(ServerConfig()->FieldSettings(0)->FieldID(), 4, error);
    EXPECT_EQ(error, QString());
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return form->MeasurementStatus() == imsActivated; }));
    auto* zxy = dynamic_cast<TqelZXYSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
    ASSERT_NE(zxy, nullptr);
    // Running from "beacon on" on; "all on" follows.
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return zxy->MeasurementStatus() == zxyRunning; }));

    // "Tags To Database" shows for the ZXY pitch and asks the current tab's driver.
    EXPECT_TRUE(form->ZXYTagsToDatabaseVisible());
    form->btnZXYTagsToDatabaseClick();
    EXPECT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return fake.countOf("tag data") == 1; }));
    const QString query =
        QStringLiteral("select ATP_MAC_ADDRESS from AVAILABLE_TRANSPONDERS where ATP_ID = 1");
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return Rows(query) == QStringList{QStringLiteral("00:11:22:33:44:07")};
    }));
}

}  // namespace
