/*
 * Checks the dialog layer in two ways. The headless implementation logs each message or question
 * through the callback given to it and answers without a user. A fake installed by a scope records
 * what was asked and returns answers queued in advance. The progress receivers each one creates
 * are checked as well: the headless one keeps position state, and the fake records sections.
 */
#include <gtest/gtest.h>

#include "foundation/system/dialogs.h"
#include "foundation/system/progress_state.h"
#include "support/fake_dialogs.h"

namespace {

TEST(DialogsTest, HeadlessLogsTheTextAndAnswersTheDefault) {
    QStringList logged;
    qel::HeadlessDialogs headless([&](const QString& aLine) { logged << aLine; });
    // With Yes|No offered and No as the default, the headless dialogs return the default, so No
    // comes back and exactly one line is logged, starting with the kind's name.
    EXPECT_EQ(
        headless.Message(qel::MessageKind::Warning, QStringLiteral("Recorder"),
                         QStringLiteral("Disk almost full"), qel::mbYes | qel::mbNo, qel::mbNo),
        qel::mbNo);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Disk almost full"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Warning"))) << logged[0].toStdString();

    // Its progress receiver keeps the state and says what is being done.
    std::unique_ptr<IlpmProgress> progress = headless.CreateProgress();
    progress->updateCaption(QStringLiteral("Saving dataset game.qds"));
    // A section of size 4 followed by progress 2 is expected to give a bar of 50, half the
    // section.
    progress->beginSection(0, 4);
    progress->updateProgress(2);
    // The caption, not the section or progress steps, is the last line logged.
    EXPECT_EQ(logged.last(), QStringLiteral("Saving dataset game.qds"));
    // The receiver must be a ProgressState; a null cast fails the assert before Bar() is read.
    const auto* state = dynamic_cast<qel::ProgressState*>(progress.get());
    ASSERT_NE(state, nullptr);
    EXPECT_DOUBLE_EQ(state->Bar(), 50);
}

TEST(DialogsTest, HeadlessAnswersATextQuestionWithCancelAndLogsIt) {
    QStringList logged;
    qel::HeadlessDialogs headless([&](const QString& aLine) { logged << aLine; });
    // A text question is answered as cancelled: nullopt, not the offered "Preset 1".
    EXPECT_EQ(headless.AskText(QStringLiteral("Preset"), QStringLiteral("Name of preset 1"),
                               QStringLiteral("Preset 1")),
              std::nullopt);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Name of preset 1"))) << logged[0].toStdString();
}

TEST(DialogsTest, AnInstalledFakeRecordsWhatWasAsked) {
    qel::test::FakeDialogs fake;
    {
        // The fake is installed only for this block; after it, Dialogs() no longer returns the
        // fake.
        qel::ScopedDialogs scope(fake);
        // The answer is queued before asking, so Yes comes back although No is the default.
        fake.answers.push_back(qel::mbYes);
        EXPECT_EQ(qel::Dialogs().Message(qel::MessageKind::Confirmation, {},
                                         QStringLiteral("Stop recording?"), qel::mbYes | qel::mbNo,
                                         qel::mbNo),
                  qel::mbYes);
        auto progress = qel::Dialogs().CreateProgress();
        progress->beginSection(8, 4);
    }
    EXPECT_NE(&qel::Dialogs(), &fake);
    // Creating a progress receiver adds no entry to asked; it is recorded separately, with
    // beginSection(8, 4) stored as end position 8 and size 4.
    ASSERT_EQ(fake.asked.size(), 1u);
    EXPECT_EQ(fake.asked[0].kind, qel::MessageKind::Confirmation);
    EXPECT_EQ(fake.asked[0].text, QStringLiteral("Stop recording?"));
    EXPECT_EQ(fake.asked[0].defaultButton, qel::mbNo);
    ASSERT_EQ(fake.progresses.size(), 1u);
    ASSERT_EQ(fake.progresses[0]->sections.size(), 1u);
    EXPECT_EQ(fake.progresses[0]->sections[0].endPosition, 8);
    EXPECT_EQ(fake.progresses[0]->sections[0].size, 4);
}

}  // namespace
