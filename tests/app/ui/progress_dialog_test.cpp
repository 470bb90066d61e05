/*
 * Tests check the progress dialog that WidgetDialogs::CreateProgress returns. Cancel handlers
 * build up in order, and both a close request and the cancel button run all of them with the
 * dialog as sender, while the dialog stays open. Clearing the handlers removes the cancel button
 * and the close hint. A second test checks button captions in each language.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/ui/progress_dialog.h"
#include "app/ui/widget_dialogs.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/translation.h"
#include "foundation/ui/log_window.h"

namespace {

TEST(ProgressDialogTest, ACloseRequestCancelsInOrderAndTheDialogStaysOpen) {
    qel::WidgetDialogs dialogs;
    std::unique_ptr<IlpmProgress> progress = dialogs.CreateProgress();
    // The concrete dialog type is needed to reach its label, bar and buttons.
    auto* dialog = dynamic_cast<TlpmProgressDialog*>(progress.get());
    ASSERT_NE(dialog, nullptr);

    QStringList calls;
    QObject* sender = nullptr;
    progress->setOnCancel([&](QObject* aSender) {
        calls << QStringLiteral("first");
        sender = aSender;
    });
    progress->setOnCancel([&](QObject*) { calls << QStringLiteral("second"); });
    progress->updateCaption(QStringLiteral("Saving dataset game.qds"));
    // The section runs from 0 to 10, so progress 3 appears as 30 on the bar below.
    progress->beginSection(0, 10);
    progress->Show();
    progress->updateMessage(QStringLiteral("Writing"));
    progress->updateProgress(3);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Saving dataset game.qds"));
    EXPECT_EQ(dialog->MessageLabel()->text(), QStringLiteral("Writing"));
    EXPECT_EQ(dialog->ProgressBar()->value(), 30);
    EXPECT_TRUE(dialog->CancelButton()->isVisibleTo(dialog));

    QCloseEvent close;
    // The close event is ignored, and the handlers run in registration order with the dialog
    // passed as aSender.
    QCoreApplication::sendEvent(dialog, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->IsCanceled());
    EXPECT_EQ(calls, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(sender, dialog);

    dialog->CancelButton()->click();
    // The click runs both handlers again, giving four calls in all.
    EXPECT_EQ(calls.size(), 4);

    // No handler left that can stop the work: "Cancel" and the close icon go.
    progress->setOnCancel({});
    EXPECT_FALSE(dialog->CancelButton()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog->isVisible());
}

TEST(DialogCaptionsTest, CancelClearAndCloseFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* cancel;
        const char* clear;
        const char* close;
    };
    // Captions are read from the installed locale catalogues. "en" runs last, leaving English
    // active.
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    for (const Case& c :
         {Case{"de", "Abbrechen", "Leeren", "Schließen"},
          Case{"nl", "Annuleren", "Wissen", "Sluiten"}, Case{"ru", "Отмена", "Очистить", "Закрыть"},
          Case{"en", "Cancel", "Clear", "Close"}}) {
        SCOPED_TRACE(c.language);
        qel::UseLanguage(QString::fromLatin1(c.language));
        qel::WidgetDialogs dialogs;
        std::unique_ptr<IlpmProgress> progress = dialogs.CreateProgress();
        auto* dialog = dynamic_cast<TlpmProgressDialog*>(progress.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->CancelButton()->text(), QString::fromUtf8(c.cancel));
        TqelShowTextDialog log(QStringLiteral("Server log"));
        qel::LogWindow window(log);
        EXPECT_EQ(window.ClearButton()->text(), QString::fromUtf8(c.clear));
        EXPECT_EQ(window.CloseButton()->text(), QString::fromUtf8(c.close));
    }
}

}  // namespace
