#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "cameras/control/camera_orientation.h"
#include "cameras/control/dome_control_callbacks.h"
#include "cameras/control/orientation_points_file.h"
#include "foundation/position_records.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TqelCameraSettings;
class TqelDomeControlFrame;

// "Camera orientation": finds a PTZ camera's pan offset and vertical axis from sightings of two
// transponders or base stations, and stores them in the camera's settings. The sightings are
// kept in the camera's points file (in the program's folder) between sessions.
//
// Shown without waiting; it frees itself when closed. Main thread only. The camera settings are
// shared with the server settings' camera list, so a rebuilt list leaves them valid. The callback
// is held weakly through its QObject: when that object goes (the camera frames are rebuilt), the
// form forgets the callback and closes itself.
class TqelDomeOrientationSettingsFrm : public QDialog {
    Q_OBJECT

public:
    // The points file lives in aPointsFolder; empty: the program's folder.
    explicit TqelDomeOrientationSettingsFrm(QWidget* aParent = nullptr,
                                            const QString& aPointsFolder = QString());
    ~TqelDomeOrientationSettingsFrm() override;

    // A new form for the frame's camera with the frame as its callback, shown.
    static TqelDomeOrientationSettingsFrm* Open(TqelDomeControlFrame& aFrame,
                                                QWidget* aParent = nullptr);

    // Loads the camera's points file.
    void setSettings(std::shared_ptr<TqelCameraSettings> aValue);
    const std::shared_ptr<TqelCameraSettings>& Settings() const { return FSettings; }
    // Fetches the base-station positions and fills the list. aLifetime, when given, is the
    // object whose destruction ends the callback (usually the callback itself).
    void setCallBack(IqelDomeOrientaionCallBacks* aCallBack, QObject* aLifetime);
    IqelDomeOrientaionCallBacks* CallBack() const;
    QString PointsFileName() const { return FFileNamePoints; }

    // The steps of the buttons; aRow from 0.
    void Goto(int aRow);
    void Focus(int aRow);
    void Calculate();
    void Store();
    void ClearGrid();

    // The grid's rows as the steps read and write them.
    const std::vector<qel::OrientationRow>& Rows() const { return FPoints.Rows; }
    // The operator's choice in a row's list: the entry with that value (antenna id or station
    // number); a value the list does not offer shows an empty choice.
    void SelectTransponder(int aRow, int32_t aValue);
    // The list's entries: text and value.
    struct ListEntry {
        QString Text;
        int32_t Value = 0;
    };
    const std::vector<ListEntry>& ListEntries() const { return FListEntries; }

    QTableWidget* Grid() const { return FGrid; }
    QComboBox* TransponderBox(int aRow) const;
    QPushButton* GotoButton(int aRow) const;
    QPushButton* FocusButton(int aRow) const;
    QDoubleSpinBox* HeightEdit() const { return FHeight; }
    QLabel* HeightLabel() const { return FHeightLabel; }
    QCheckBox* UseBSBox() const { return FUseBS; }
    QPushButton* ClearButton() const { return FClearButton; }
    QPushButton* CalculateButton() const { return FCalculateButton; }
    QPushButton* StoreButton() const { return FStoreButton; }
    QPushButton* CloseButton() const { return FCloseButton; }
    QLineEdit* PanOffsetEdit() const { return FPanOffsetEdit; }
    QLineEdit* VertXEdit() const { return FVertXEdit; }
    QLineEdit* VertYEdit() const { return FVertYEdit; }
    QLabel* Note() const { return FNote; }
    bool NoteIsRed() const { return FNoteRed; }

private:
    void BuildControls();
    void FillList();
    void LoadPoints();
    void SavePoints();
    // Rebuilds the rows' widgets and texts after the row count changed.
    void RefreshGrid();
    void ShowRow(int aRow);
    void GridItemChanged(QTableWidgetItem* anItem);
    void SetNoteRed(bool aRed);
    void ShowError(const QString& aText);
    // The station a row names, when the known stations include it.
    const RqelPositionRec* RowStation(int aRow) const;
    // Goto step 1 and the height: the row's point, or nothing after telling the operator why.
    std::optional<qel::OrientationPoint> RowPoint(int aRow);
    int32_t HeightOffsetMM() const;
    qel::OrientationPoint CameraPlace() const;
    void CallBackGone();

    std::shared_ptr<TqelCameraSettings> FSettings;
    IqelDomeOrientaionCallBacks* FCallBack = nullptr;
    // Set when the callback's lifetime is known: a null pointer then means it is gone.
    QPointer<QObject> FCallBackObject;
    bool FCallBackGuarded = false;
    TqelArrayOfPositionRec FBSPos;
    QString FPointsFolder;
    QString FFileNamePoints;
    qel::OrientationPoints FPoints;
    std::vector<ListEntry> FListEntries;
    // What "Store" writes; set by a calculation with a result.
    std::optional<qel::OrientationResult> FResult;
    bool FShowingRows = false;
    bool FNoteRed = false;

    QTableWidget* FGrid = nullptr;
    QDoubleSpinBox* FHeight = nullptr;
    QLabel* FHeightLabel = nullptr;
    QCheckBox* FUseBS = nullptr;
    QPushButton* FClearButton = nullptr;
    QPushButton* FCalculateButton = nullptr;
    QPushButton* FStoreButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QLineEdit* FPanOffsetEdit = nullptr;
    QLineEdit* FVertXEdit = nullptr;
    QLineEdit* FVertYEdit = nullptr;
    QLabel* FNote = nullptr;
};
