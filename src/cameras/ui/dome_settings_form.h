#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>

class QPushButton;
class TqelDomeControlFrame;
class TqelDomeSettingsFrame;
class TqelField;

// "Dome settings": the settings of one running camera, every change written into the server
// settings and applied to the camera at once; "Save" writes the settings file. Closing only
// hides the window. Main thread only.
class TqelDomeSettingsForm : public QDialog {
    Q_OBJECT

public:
    // aControlFrame is the running camera's frame, told of every change; it may go first.
    explicit TqelDomeSettingsForm(TqelDomeControlFrame* aControlFrame, QWidget* aParent = nullptr);

    // The camera at aCameraIndex, with the line and rectangle names of aFieldDefinition (none
    // without one).
    void Initialize(int32_t aCameraIndex, const TqelField* aFieldDefinition);
    void Reload();
    // Changed since the last save.
    bool SettingsModified() const { return FChanged; }
    void Save();

    TqelDomeSettingsFrame* SettingsFrame() const { return FFrame; }
    QPushButton* SaveButton() const { return btnSave; }

signals:
    // A change was written through and the camera re-initialised.
    void SettingsApplied();

private:
    void ValueChanged();

    QPointer<TqelDomeControlFrame> FControlFrame;
    TqelDomeSettingsFrame* FFrame = nullptr;
    QPushButton* btnSave = nullptr;
    bool FChanged = false;
};
