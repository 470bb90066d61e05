#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QTabWidget;
class TqelCameraSettings;
class TqelField;

// The editor of one camera's settings (an entry of the server settings' camera list). The
// configuration dialog shows one per camera and calls SaveSettings when accepted; the dome
// settings form writes every change through at once.
//
// Every control change goes to one handler that calls OnValueChanged, except while the frame
// initialises or reloads. Main thread only.
class TqelDomeSettingsFrame : public QWidget {
    Q_OBJECT

public:
    explicit TqelDomeSettingsFrame(QWidget* aParent = nullptr);
    ~TqelDomeSettingsFrame() override;

    // Null lists take the server settings' CamFieldLines and CamFieldAreas; null settings the
    // server settings' camera at aCameraIndex. Loads the camera field definition for the line
    // directions. Raises no notification.
    void Initialize(int32_t aCameraIndex, const TqelCameraSettings* aSettings = nullptr,
                    const QStringList* aFieldLines = nullptr,
                    const QStringList* aFieldAreas = nullptr);
    // Fills every control; ignored while the frame notifies a change. Without settings: the
    // server settings' camera at CameraIndex.
    void Reload();
    void Reload(const TqelCameraSettings& aSettings);
    // Writes every control into the server settings' camera at CameraIndex.
    void SaveSettings();
    // Writes every control into aSettings.
    void SaveSettings(TqelCameraSettings& aSettings);
    // The position edits show the stored camera position again.
    void UpdatePosition();
    // Replace the names offered and select the names last chosen again; null: no names.
    void AssignFieldLines(const QStringList* aFieldLines);
    void AssignFieldRectangles(const QStringList* aFieldRectangles);

    // The host's change handler; the argument is the control that changed.
    std::function<void(QObject* aSender)> OnValueChanged;
    bool AutoFollowing() const { return FAutoFollowing; }
    void setAutoFollowing(bool aValue);
    int32_t CameraIndex() const { return FCameraIndex; }
    // The serial port, number and address of the camera; the settings form disables it.
    QGroupBox* ConnectionGroup() const { return grpConnection; }
    // The camera field definition loaded at Initialize; nullptr without one.
    const TqelField* CamField() const { return FCamField.get(); }

private:
    struct Binding {
        std::function<void(const TqelCameraSettings&)> Load;
        std::function<void(TqelCameraSettings&)> Save;
    };

    void BuildGeneralPage(QWidget* aPage);
    void BuildControlPage(QWidget* aPage);
    void Watch(QObject* aControl);
    void ValueChanged(QObject* aSender);
    void LineChosen(QComboBox* aLineBox, QComboBox* aDirectionBox, QString& aChosen);
    void RecordingTypeChosen();
    void ApplyRecordingType(const QString& aValue);
    void ApplyPTZCamera(bool aPTZ);
    void SelectRecordingType(const QString& aValue);
    void LoadCamField();
    void FillDirections(QComboBox* aDirectionBox, const QString& aLineName);
    static void ReplaceNames(QComboBox* aBox, const QStringList* aNames, const QString& aChosen);

    int32_t FCameraIndex = 0;
    QString FCaption;
    bool FInitializing = true;
    bool FChanging = false;
    bool FAutoFollowing = false;
    QString FStartLine;
    QString FFinishLine;
    QString FCamArea;
    std::unique_ptr<TqelField> FCamField;
    std::vector<Binding> FBindings;

    QGroupBox* grpCamera = nullptr;
    QTabWidget* pctrlSettings = nullptr;
    QGroupBox* grpConnection = nullptr;
    QCheckBox* cbxSerialPTZ = nullptr;
    QWidget* pnlSerial = nullptr;
    QCheckBox* cbxPTZCamera = nullptr;
    QComboBox* cbxManufacturer = nullptr;
    QComboBox* cbxRecordingType = nullptr;
    QComboBox* cbxMuxer = nullptr;
    QCheckBox* cbxEnableAudio = nullptr;
    QWidget* pnlIDS = nullptr;
    QCheckBox* cbxEnableTranscoding = nullptr;
    QWidget* pnlTranscoding = nullptr;
    QWidget* pnlFFMpeg = nullptr;
    QWidget* pnlGameOn = nullptr;
    QWidget* pnlAutoFollow = nullptr;
    QComboBox* cbxStartLine = nullptr;
    QComboBox* cbxStartDirection = nullptr;
    QComboBox* cbxFinishLine = nullptr;
    QComboBox* cbxFinishDirection = nullptr;
    QComboBox* cbxArea = nullptr;
};
