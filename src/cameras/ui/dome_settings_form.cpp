/*
 * Gives one running camera a tool window that wraps a TqelDomeSettingsFrame. Every edit in the
 * frame reaches ValueChanged, which writes the frame into the server settings, tells the control
 * frame and marks the form modified. Save then writes the server configuration and clears the
 * mark. Initialize must run before edits, because it sets the frame's change callback.
 */
#include "cameras/ui/dome_settings_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "cameras/control/dome_control_frame.h"
#include "cameras/ui/dome_settings_frame.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/translation.h"
#include "model/field/field.h"
#include "platform/exception.h"

// Qt::Tool makes a tool window owned by aParent. FControlFrame is a QPointer, so it becomes null
// if the control frame is destroyed first.
TqelDomeSettingsForm::TqelDomeSettingsForm(TqelDomeControlFrame* aControlFrame, QWidget* aParent)
    : QDialog(aParent, Qt::Tool), FControlFrame(aControlFrame) {
    setWindowTitle(qel::Translate("Dome settings"));
    FFrame = new TqelDomeSettingsFrame(this);
    btnSave = new QPushButton(qel::Translate("Save"), this);
    // If Save throws, FChanged is not cleared, and the error is shown instead of reaching Qt's
    // signal dispatch.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        try {
            Save();
        } catch (const std::exception& e) {
            // Still modified: the operator can try again.
            qel::Dialogs().Message(qel::MessageKind::Error, windowTitle(),
                                   qel::DescribeException(e), qel::mbOK, qel::mbOK);
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFrame);
    layout->addLayout(buttons);
}

// Only line and rectangle items become names; items of other types are ignored. With a null field
// definition both lists are empty.
void TqelDomeSettingsForm::Initialize(int32_t aCameraIndex, const TqelField* aFieldDefinition) {
    FFrame->setAutoFollowing(true);
    QStringList lines;
    QStringList rectangles;
    if (aFieldDefinition) {
        for (const auto& varuza : aFieldDefinition->FieldVaruzas()) {
            if (varuza->VaruzaType() == fotLine) {
                lines.append(varuza->Name());
            } else if (varuza->VaruzaType() == fotRectangle) {
                rectangles.append(varuza->Name());
            }
        }
    }
    // The null settings pointer makes the frame load the camera's stored settings from the server
    // configuration.
    FFrame->Initialize(aCameraIndex, nullptr, &lines, &rectangles);
    FFrame->OnValueChanged = [this](QObject*) { ValueChanged(); };
    // Connection fields are shown but cannot be edited here.
    FFrame->ConnectionGroup()->setEnabled(false);
    FChanged = false;
}

// The order matters: the settings are written before the control frame is told, so the camera
// picks up the new values.
void TqelDomeSettingsForm::ValueChanged() {
    FFrame->SaveSettings();
    if (FControlFrame) {
        FControlFrame->DoSettingsChanged();
    }
    FChanged = true;
    emit SettingsApplied();
}

void TqelDomeSettingsForm::Save() {
    ServerConfig()->Save();
    FChanged = false;
}

void TqelDomeSettingsForm::Reload() {
    FFrame->Reload();
}
