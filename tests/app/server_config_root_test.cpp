/*
 * Tests that storing the configuration while the root measures on "North" keeps the activated
 * pitch's settings object and values, and that the activated pitch can't be removed. The fixture
 * points the settings at a file in the test's folder and adds a third pitch, "West".
 * RemoveAndStore loads a ServerConfigEdit told which pitch is activated, removes one pitch's copy
 * and stores. Its log goes to the server log, where the refusal message is looked for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/server_config_edit.h"
#include "fakes/fake_client_program.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "lpm_root_fixture.h"
#include "measurement/clients/lpm_server.h"
#include "platform/queued_call.h"

namespace {

// The configuration stored while the root measures on "North", with a client getting its data.
class ConfigStoreRootTest : public qel::test::PitchActivationTest {
protected:
    void SetUp() override {
        PitchActivationTest::SetUp();
        // The previous file name is restored in TearDown.
        FIniBefore = ServerConfig()->IniFileName();
        ServerConfig()->setIniFileName(folder.file(QStringLiteral("server.ini")));
        const auto west = ServerConfig()->AddFieldSetting();
        west->setFieldName(QStringLiteral("West"));
        // The sum of both IDs plus 100 differs from North's and South's IDs.
        west->setFieldID(North().FieldID() + South().FieldID() + 100);
    }
    void TearDown() override {
        ServerConfig()->setIniFileName(FIniBefore);
        PitchActivationTest::TearDown();
    }

    // The dialog closed with OK after the copy of pitch aFieldID was removed.
    void RemoveAndStore(int32_t aFieldID) {
        qel::ServerConfigEdit edit(*ServerConfig());
        // Without the activated pitch the edit has nothing to refuse; with it, the log shows the
        // refusal.
        edit.setActivatedPitch(form->ActivatedField());
        edit.setLog([this](const QString& aText) { form->LogServerMessage(aText); });
        edit.Load();
        ASSERT_TRUE(edit.RemoveFieldCopy(aFieldID));
        edit.Store();
    }

    QString FIniBefore;
};

TEST_F(ConfigStoreRootTest, TheActivatedPitchStaysTheSameObjectWithItsValues) {
    auto client = Connect();
    LiveData(*client);
    const int32_t northID = North().FieldID();
    const int32_t southID = South().FieldID();
    ASSERT_EQ(Activate(northID, 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->MeasurementStatus() == imsActivated; }));
    TqelFieldSettings* north = &North();
    const int32_t lpmPort = north->LPMPort();
    const int32_t southPort = South().LPMPort();

    RemoveAndStore(southID);
    EXPECT_EQ(ServerConfig()->GetFieldSettings(southID), nullptr);
    // The same object, not a new one with equal values.
    EXPECT_EQ(ServerConfig()->GetFieldSettings(northID).get(), north);
    ASSERT_EQ(form->Server()->Field(), north);
    // Read through the client server's pointer: freed, this fails under AddressSanitizer.
    EXPECT_EQ(form->Server()->Field()->FieldName(), "North");
    EXPECT_EQ(form->Server()->Field()->LPMPort(), lpmPort);
    // The ports differ, so the equal port shows North's values rather than South's.
    EXPECT_NE(lpmPort, southPort);
    // Lets queued work run; the client must still be getting live data.
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(form->Server()->NumberClientsLiveData(), 1);

    // Removing North's copy keeps North in the settings and logs why.
    RemoveAndStore(northID);
    EXPECT_EQ(ServerConfig()->GetFieldSettings(northID).get(), north);
    EXPECT_EQ(north->FieldName(), "North");
    EXPECT_TRUE(Contains(ServerLog(), QStringLiteral("Configuration: pitch %1 \"North\" is "
                                                     "activated and is not removed")
                                          .arg(northID)));
}

TEST_F(ConfigStoreRootTest, TheActivatedPitchsTabIsNotClosed) {
    const int32_t northID = North().FieldID();
    ASSERT_EQ(Activate(northID, 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->ActivatedField() == &North(); }));

    qel::ServerConfigEdit edit(*ServerConfig());
    edit.setActivatedPitch(form->ActivatedField());
    edit.Load();
    // -1 until North's tab is found.
    int tab = -1;
    for (size_t i = 0; i < edit.PitchTabs().size(); ++i) {
        if (edit.PitchTabs()[i].FieldID == northID)
            tab = static_cast<int>(i);
    }
    ASSERT_GE(tab, 0);
    // North must not be the default, so the refusal is for its being activated.
    ASSERT_NE(edit.DefaultPitchID(), northID);
    // Yes would confirm a removal if asked; the refusal must come first.
    dialogs.answers = {qel::mbYes};
    EXPECT_FALSE(edit.ClosePitchTab(tab));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().text, "Can't remove the activated measurement pitch");
    EXPECT_TRUE(std::any_of(edit.FieldConfig().begin(), edit.FieldConfig().end(),
                            [northID](const auto& aCopy) { return aCopy->FieldID() == northID; }));
}

}  // namespace
