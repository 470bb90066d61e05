/*
 * Shows the progress of a long operation in its own always-on-top window: a message, wrapping
 * details, a bar from 0 to 100 and a Cancel button. The Cancel button, Escape (through reject) and
 * the window's close button all end in Cancel, and the window stays open until the operation deals
 * with it. ShowWindow sizes the dialog and centres it on the main window, or on the primary screen
 * when there is none.
 */
#include "app/ui/progress_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/translation.h"
#include "platform/queued_call.h"

// The dialog has no parent, so it is a top-level window of its own; FMainWindow is used only by
// ShowWindow to centre it.
TlpmProgressDialog::TlpmProgressDialog(QWidget* aMainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FMainWindow(aMainWindow) {
    FBar = new QProgressBar(this);
    FBar->setRange(0, 100);
    FBar->setValue(0);
    FMessage = new QLabel(this);
    FDetails = new QLabel(this);
    FDetails->setWordWrap(true);
    FCancel = new QPushButton(qel::Translate("Cancel"), this);
    connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMessage);
    layout->addWidget(FDetails);
    layout->addWidget(FBar);
    layout->addLayout(buttons);
    setMinimumWidth(400);
}

void TlpmProgressDialog::reject() {
    Cancel();
}

void TlpmProgressDialog::closeEvent(QCloseEvent* anEvent) {
    // Only the operation, told by its cancel handler, frees the window.
    anEvent->ignore();
    Cancel();
}

void TlpmProgressDialog::ShowCaption(const QString& aCaption) {
    setWindowTitle(aCaption);
}

void TlpmProgressDialog::ShowMessage(const QString& aMessage) {
    FMessage->setText(aMessage);
}

void TlpmProgressDialog::ShowDetails(const QString& aDetails) {
    FDetails->setText(aDetails);
    // Paints the new text at once instead of waiting for the event loop, which a busy operation
    // may not run.
    FDetails->repaint();
}

void TlpmProgressDialog::ShowBar(double aPercent) {
    // Rounded to the nearest whole percent, so 49.6 shows as 50; QProgressBar ignores a value
    // outside 0..100 and keeps the last one.
    FBar->setValue(static_cast<int>(std::nearbyint(aPercent)));
}

void TlpmProgressDialog::ShowCancel(bool aShown) {
    FCancel->setVisible(aShown);
    // Returns early when the close button already matches, so the window is not hidden and shown
    // again for nothing.
    if (windowFlags().testFlag(Qt::WindowCloseButtonHint) == aShown) {
        return;
    }
    // Changing the flags of a shown window hides it.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, aShown);
    if (wasVisible) {
        show();
    }
}

void TlpmProgressDialog::ShowWindow() {
    // Sized first, so the frame used for centring has its final size.
    adjustSize();
    QRect area;
    if (FMainWindow) {
        area = FMainWindow->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With no main window and no screen the area stays invalid and the window system picks the
    // position.
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
    show();
}

void TlpmProgressDialog::LetMessagesRun() {
    qel::ProcessMessages();
}
