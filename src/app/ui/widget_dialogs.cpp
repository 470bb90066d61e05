/*
 * Shows modal message boxes and text prompts on top of the main window, and makes progress dialogs
 * for it. Message uses one table of own button flags and Qt standard buttons in both directions:
 * to add the requested buttons to the box, and to turn the clicked one back into a flag.
 */
#include "app/ui/widget_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <array>
#include <utility>

#include "app/ui/progress_dialog.h"

namespace qel {
namespace {

// A button missing from this table can neither be shown nor returned by Message.
constexpr std::array<std::pair<MessageButton, QMessageBox::StandardButton>, 7> kButtons{{
    {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel},
    {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},
    {mbAbort, QMessageBox::Abort},
    {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
}};

QMessageBox::Icon IconOf(MessageKind aKind) {
    switch (aKind) {
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::Confirmation:
            return QMessageBox::Question;
    }
    // Reached only for a kind outside the four cases.
    return QMessageBox::NoIcon;
}

}  // namespace

MessageButton WidgetDialogs::Message(MessageKind aKind, const QString& aCaption,
                                     const QString& aText, MessageButtons aButtons,
                                     MessageButton aDefault) {
    // The box starts with no buttons, so only the flagged ones appear.
    QMessageBox box(IconOf(aKind), aCaption, aText, QMessageBox::NoButton, FMainWindow);
    for (const auto& [own, standard] : kButtons) {
        if (aButtons & own) {
            box.addButton(standard);
        }
        // The default is matched against the whole table, not only the flags in aButtons.
        if (own == aDefault) {
            box.setDefaultButton(standard);
        }
    }
    // An empty set still gets OK, so the box has a button to close it, and a click maps back to
    // mbOK.
    if (aButtons == mbNone) {
        box.addButton(QMessageBox::Ok);
    }
    box.exec();
    // Closing without a table button gives a value that matches no entry, so the loop below falls
    // through.
    const auto chosen = box.standardButton(box.clickedButton());
    for (const auto& [own, standard] : kButtons) {
        if (standard == chosen) {
            return own;
        }
    }
    // Closed without a button.
    return aDefault;
}

std::unique_ptr<IlpmProgress> WidgetDialogs::CreateProgress() {
    return std::make_unique<TlpmProgressDialog>(FMainWindow);
}

}  // namespace qel

namespace qel {

std::optional<QString> WidgetDialogs::AskText(const QString& aCaption, const QString& aPrompt,
                                              const QString& aDefault) {
    bool ok = false;
    QString text =
        QInputDialog::getText(FMainWindow, aCaption, aPrompt, QLineEdit::Normal, aDefault, &ok);
    // A cancelled prompt gives no value, which keeps it apart from an accepted empty text.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

}  // namespace qel
