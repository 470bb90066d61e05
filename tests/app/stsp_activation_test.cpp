/*
 * Selects an STSP pitch and a preparation on the main form, then waits until the form reports the
 * measurement as activated and the STSP driver runs against a fake server. SetUp has to set the
 * executable folder, the field folder and the pitch settings before FormCreate, and load the
 * preparations afterwards; TearDown destroys the form before it clears the executable folder.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "app/main_form.h"
#include "fakes/fake_stsp_server.h"
#include "foundation/settings/client_config.h"
#include "foundation/system/relative_paths.h"
#include "main_form_fixture.h"
#include "measurement/control/measurement_control.h"
#include "measurement/drivers/stsp_system.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeStspServer;
using qel::test::kPatienceMs;

// The root with pitch "Track" measured by the STSP driver against the fake STSP server, and
// preparation 4 of that pitch with the transponder of antenna 7 in the SQLite file.
class StspActivationTest : public qel::test::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        qel::SetExecutableFolderForTests(exeFolder.path());
        ASSERT_TRUE(QDir(exeFolder.path()).mkpath(QStringLiteral("field")));
        ClientConfig()->setFieldDir(exeFolder.file(QStringLiteral("field")));
        AddPitches({"Track"});
        TqelFieldSettings& pitch = *ServerConfig()->FieldSettings(0);
        pitch.setSystemType(mstSTSP);
        pitch.setSTSPServerIPAddress(QStringLiteral("127.0.0.1"));
        // The driver reaches the fake server through the port the fake listens on.
        pitch.setSTSPDataPort(fake.port());
        // A 20 ms activation interval keeps the wait for activation short.
        form->setActivationInterval(20);
        form->FormCreate();
        AddAnnasPreparation(pitch.FieldID());
        form->LoadPreparations(pitch.FieldID());
    }
    void TearDown() override {
        // The form goes first so that it still shuts down with the executable folder in place.
        form.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    qel::test::TempFolder exeFolder;
    FakeStspServer fake;
};

TEST_F(StspActivationTest, AnStspPitchActivatesOnceTheServerTakesTheConnection) {
    QString error;
    form->SetSelectedField(ServerConfig()->FieldSettings(0)->FieldID(), 4, error);
    EXPECT_EQ(error, QString());
    // The fake has to receive the driver's connection before the status is awaited; activation
    // waits for it.
    ASSERT_TRUE(fake.waitForConnection());
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return form->MeasurementStatus() == imsActivated; }));
    auto* stsp = dynamic_cast<TqelSTSPSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
    ASSERT_NE(stsp, nullptr);
    // The driver's own startup state has to reach running as well, not only the form's status.
    EXPECT_EQ(stsp->GetStartUpSequenceInternal(), startRunning);
}

}  // namespace
