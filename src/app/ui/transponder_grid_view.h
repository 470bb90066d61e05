#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include "app/transponder_grid_model.h"

class QPushButton;
class QTableView;
class TQelvaniServerMainForm;

namespace qel {

class TransponderGridDelegate;

// The "Transponders" page: the root's transponder grid in a table with check boxes for the
// camera and "D.n.a.s." columns, a progress bar for "Basestations", lists for "Active", "Role"
// and "Visible to", a header menu to hide or show columns, and the buttons "Select all",
// "Select none" and "Deselect off field". It tells the grid's updates which editor is open and
// whether a mouse button is held in it. The root must outlive the page. Main thread only.
class TransponderGridView : public QWidget, public TransponderGridViewState {
    Q_OBJECT

public:
    explicit TransponderGridView(TQelvaniServerMainForm& aRoot, QWidget* aParent = nullptr);
    ~TransponderGridView() override;

    QTableView* Table() const { return FTable; }
    QPushButton* SelectAllButton() const { return FSelectAll; }
    QPushButton* SelectNoneButton() const { return FSelectNone; }
    QPushButton* DeselectOffFieldButton() const { return FDeselectOffField; }

    // TransponderGridViewState
    Editor OpenEditor() const override;
    bool MouseButtonDownInGrid() const override;
    void setEditorValue(const QVariant& aValue) override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    friend class TransponderGridDelegate;

    void ShowColumns();
    void ShowHeaderMenu(const QPoint& aPosition);
    void EditorOpened(QWidget* anEditor, const QModelIndex& anIndex);
    void EditorClosed(QWidget* anEditor);

    TQelvaniServerMainForm& FRoot;
    TransponderGridModel& FGrid;
    QTableView* FTable = nullptr;
    TransponderGridDelegate* FDelegate = nullptr;
    QPushButton* FSelectAll = nullptr;
    QPushButton* FSelectNone = nullptr;
    QPushButton* FDeselectOffField = nullptr;
    QPointer<QWidget> FEditor;
    QPersistentModelIndex FEditorIndex;
    bool FButtonDown = false;
};

}  // namespace qel
