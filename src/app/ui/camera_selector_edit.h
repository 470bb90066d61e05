#pragma once

#include <QColor>
#include <QLineEdit>
#include <functional>

namespace qel {

// The camera-selector input ("Camera selector input"): the operator types a transponder's
// shortcut and a camera digit. Each released digit key hands the text to the evaluation, which
// says whether the input is emptied. Light green while it has the focus, the parent's colour
// otherwise. Main thread only.
class CameraSelectorEdit : public QLineEdit {
public:
    // The evaluation of the text; true empties the input.
    using Evaluation = std::function<bool(const QString& aText)>;

    // 12639424 as the system writes colours (blue, green, red).
    static constexpr QRgb kFocusColor = 0xC0DCC0;

    CameraSelectorEdit(Evaluation anEvaluation, QWidget* aParent);

protected:
    void focusInEvent(QFocusEvent* anEvent) override;
    void focusOutEvent(QFocusEvent* anEvent) override;
    void keyReleaseEvent(QKeyEvent* anEvent) override;

private:
    void ShowColor(const QColor& aColor);
    QColor ParentColor() const;

    Evaluation FEvaluation;
};

}  // namespace qel
