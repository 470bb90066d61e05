/*
 * Colours the selector's input box by whether it has the focus, and hands its text to the
 * evaluation after each released digit key, emptying the box when the evaluation returns true.
 */
#include "app/ui/camera_selector_edit.h"

#include <QKeyEvent>

#include "foundation/translation.h"

namespace qel {

CameraSelectorEdit::CameraSelectorEdit(Evaluation anEvaluation, QWidget* aParent)
    : QLineEdit(aParent), FEvaluation(std::move(anEvaluation)) {
    setObjectName(QStringLiteral("edtShortCut"));
    setToolTip(Translate("Camera selector input"));
    // The box starts without focus, so it takes the parent's colour.
    ShowColor(ParentColor());
}

void CameraSelectorEdit::focusInEvent(QFocusEvent* anEvent) {
    ShowColor(QColor::fromRgb(kFocusColor));
    QLineEdit::focusInEvent(anEvent);
}

void CameraSelectorEdit::focusOutEvent(QFocusEvent* anEvent) {
    ShowColor(ParentColor());
    QLineEdit::focusOutEvent(anEvent);
}

void CameraSelectorEdit::keyReleaseEvent(QKeyEvent* anEvent) {
    // The base handling runs first; the check then reads the text as it stands after the key.
    QLineEdit::keyReleaseEvent(anEvent);
    // Keys outside 0 to 9, such as the letters of a shortcut, only edit the text; without an
    // evaluation no key triggers one.
    if (anEvent->key() < Qt::Key_0 || anEvent->key() > Qt::Key_9 || !FEvaluation)
        return;
    if (FEvaluation(text()))
        clear();
}

void CameraSelectorEdit::ShowColor(const QColor& aColor) {
    QPalette colors = palette();
    colors.setColor(QPalette::Base, aColor);
    setPalette(colors);
}

QColor CameraSelectorEdit::ParentColor() const {
    const QWidget* parent = parentWidget();
    // Without a parent widget the box uses its own palette's window colour.
    return (parent ? parent->palette() : palette()).color(QPalette::Window);
}

}  // namespace qel
