/*
 * Shows the transponder grid model in a single-row-selection table whose delegate paints each
 * cell's style colour, draws the Basestations column as a progress bar and edits through check
 * boxes or lists that commit on every click. The page registers itself with the model through
 * setViewState, and the model can then query the open editor (OpenEditor), whether a mouse button
 * is held over the grid (MouseButtonDownInGrid) and push a value into that editor
 * (setEditorValue). Column visibility follows the model and a header menu, and the focused row is
 * kept the same in the model and the table in both directions.
 */
#include "app/ui/transponder_grid_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "app/main_form.h"
#include "foundation/translation.h"

namespace qel {

namespace {

using Field = TransponderGridField;

// Low base station and low battery share one colour. styleNone and any value not listed fall
// through to an invalid QColor, which paint takes as "no fill".
QColor TransponderGridStyleColour(TransponderGridStyle aStyle) {
    switch (aStyle) {
        case TransponderGridStyle::styleReadonly:
            return QColor(0xE8, 0xE8, 0xE8);
        case TransponderGridStyle::styleLowBaseStation:
        case TransponderGridStyle::styleLowBattery:
            return QColor(0xFF, 0xB0, 0xB0);
        case TransponderGridStyle::styleMediumBattery:
            return QColor(0xFF, 0xE0, 0x90);
        case TransponderGridStyle::styleFullBattery:
            return QColor(0xB0, 0xF0, 0xB0);
        case TransponderGridStyle::styleAutoFollowing:
            return QColor(0xA0, 0xC8, 0xFF);
        case TransponderGridStyle::stylePauseMode:
            return QColor(0xFF, 0xD0, 0x60);
        case TransponderGridStyle::styleNone:
            break;
    }
    return {};
}

// A cell whose FieldRole data is not an int converts to 0, and that 0 is cast to Field as it
// stands.
Field TransponderGridFieldOf(const QModelIndex& anIndex) {
    return static_cast<Field>(anIndex.data(TransponderGridModel::FieldRole).toInt());
}

// Camera and DNAS cells are the ones edited with a check box; the delegate and OpenEditor both
// decide by this test.
bool TransponderGridIsCheck(Field aField) {
    return aField == Field::Camera || aField == Field::DNAS;
}

}  // namespace

// Draws the styles and the "Basestations" bar; edits with a check box (posted at once) or a
// list.
class TransponderGridDelegate : public QStyledItemDelegate {
public:
    // The view is the Qt parent, so the delegate is deleted with it; both referenced objects must
    // outlive the delegate.
    TransponderGridDelegate(TransponderGridView& aView, TQelvaniServerMainForm& aRoot)
        : QStyledItemDelegate(&aView), FView(aView), FRoot(aRoot) {}

    // The style colour is filled first, so the normal content or the bar is drawn over it.
    void paint(QPainter* aPainter, const QStyleOptionViewItem& anOption,
               const QModelIndex& anIndex) const override {
        const QColor colour = TransponderGridStyleColour(static_cast<TransponderGridStyle>(
            anIndex.data(TransponderGridModel::StyleRole).toInt()));
        if (colour.isValid())
            aPainter->fillRect(anOption.rect, colour);
        if (TransponderGridFieldOf(anIndex) != Field::Basestations) {
            QStyledItemDelegate::paint(aPainter, anOption, anIndex);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = anOption.rect.adjusted(1, 1, -1, -1);
        bar.minimum = 0;
        // The maximum is at least 1 so that a zero maximum never gives an empty range. For
        // example, with a maximum of 4 and a value of 6, the progress is clamped to 4 and the bar
        // shows full with the cell's display text.
        bar.maximum = std::max(FView.FGrid.BasestationsMaximum(), 1);
        bar.progress = std::min(anIndex.data(Qt::EditRole).toInt(), bar.maximum);
        bar.text = anIndex.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, aPainter);
    }

    // Check cells get a check box, Active gets Off/On/Pause with data 0/1/2, and VisibleTo gets
    // the main form's choices with each text as its own data. Every other field gets the default
    // editor. Each editor created is reported to the page.
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& anOption,
                          const QModelIndex& anIndex) const override {
        QWidget* editor = nullptr;
        // commitData is a signal: it is not const.
        auto* self = const_cast<TransponderGridDelegate*>(this);
        const Field field = TransponderGridFieldOf(anIndex);
        if (TransponderGridIsCheck(field)) {
            auto* box = new QCheckBox(aParent);
            box->setAutoFillBackground(true);
            // Posted at once, as the operator clicks.
            connect(box, &QCheckBox::toggled, self, [self, box] { emit self->commitData(box); });
            editor = box;
        } else if (field == Field::Active || field == Field::VisibleTo) {
            auto* list = new QComboBox(aParent);
            if (field == Field::Active) {
                list->addItem(Translate("Off"), 0);
                list->addItem(Translate("On"), 1);
                list->addItem(Translate("Pause"), 2);
            } else {
                for (const QString& choice : FRoot.VisibleToChoices())
                    list->addItem(choice, choice);
            }
            // activated fires only on the operator's choice and not on setCurrentIndex, so
            // SetValue never triggers a commit through this connection.
            connect(list, &QComboBox::activated, self,
                    [self, list] { emit self->commitData(list); });
            editor = list;
        } else {
            editor = QStyledItemDelegate::createEditor(aParent, anOption, anIndex);
        }
        if (editor)
            FView.EditorOpened(editor, anIndex);
        return editor;
    }

    // The page is told first, so it drops its pointer before the base class deletes the editor.
    void destroyEditor(QWidget* anEditor, const QModelIndex& anIndex) const override {
        FView.EditorClosed(anEditor);
        QStyledItemDelegate::destroyEditor(anEditor, anIndex);
    }

    void setEditorData(QWidget* anEditor, const QModelIndex& anIndex) const override {
        SetValue(anEditor, anIndex.data(Qt::EditRole));
    }

    // Signals are blocked so that loading a value from the model does not emit toggled and commit
    // it straight back. A list value that findData cannot find (-1) selects the first entry.
    static void SetValue(QWidget* anEditor, const QVariant& aValue) {
        if (auto* box = qobject_cast<QCheckBox*>(anEditor)) {
            const QSignalBlocker blocker(box);
            box->setChecked(aValue.toBool());
        } else if (auto* list = qobject_cast<QComboBox*>(anEditor)) {
            const QSignalBlocker blocker(list);
            list->setCurrentIndex(std::max(list->findData(aValue), 0));
        }
    }

    // Data is written only when it differs from the model's EditRole value, so the immediate
    // commits on each click cause no redundant setData. A check box writes Qt::Checked or
    // Qt::Unchecked under CheckStateRole, and a list writes its current data under the default
    // role.
    void setModelData(QWidget* anEditor, QAbstractItemModel* aModel,
                      const QModelIndex& anIndex) const override {
        if (auto* box = qobject_cast<QCheckBox*>(anEditor)) {
            if (anIndex.data(Qt::EditRole).toBool() != box->isChecked())
                aModel->setData(anIndex, box->isChecked() ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole);
        } else if (auto* list = qobject_cast<QComboBox*>(anEditor)) {
            if (list->currentIndex() >= 0 && anIndex.data(Qt::EditRole) != list->currentData())
                aModel->setData(anIndex, list->currentData());
        } else {
            QStyledItemDelegate::setModelData(anEditor, aModel, anIndex);
        }
    }

    // A click on a check cell opens its editor instead of toggling the cell behind it.
    bool editorEvent(QEvent* anEvent, QAbstractItemModel* aModel,
                     const QStyleOptionViewItem& anOption, const QModelIndex& anIndex) override {
        // Returning false leaves the click unhandled here, so the view's edit triggers open the
        // check box editor.
        if (TransponderGridIsCheck(TransponderGridFieldOf(anIndex)))
            return false;
        return QStyledItemDelegate::editorEvent(anEvent, aModel, anOption, anIndex);
    }

    // A Role cell shows the text of the RoleChoices item whose value equals the cell's int. If
    // several items match, the last one wins; if none matches, the default text stays.
    void initStyleOption(QStyleOptionViewItem* anOption,
                         const QModelIndex& anIndex) const override {
        QStyledItemDelegate::initStyleOption(anOption, anIndex);
        const Field field = TransponderGridFieldOf(anIndex);
        if (field == Field::Role) {
            for (const ChoiceList::Item& item : FRoot.RoleChoices()) {
                if (item.Value == anIndex.data(Qt::EditRole).toInt())
                    anOption->text = item.Text;
            }
        }
    }

private:
    TransponderGridView& FView;
    TQelvaniServerMainForm& FRoot;
};

TransponderGridView::TransponderGridView(TQelvaniServerMainForm& aRoot, QWidget* aParent)
    : QWidget(aParent), FRoot(aRoot), FGrid(aRoot.TransponderGrid()) {
    FTable = new QTableView(this);
    FTable->setObjectName(QStringLiteral("tvTP"));
    FTable->setModel(&FGrid);
    FDelegate = new TransponderGridDelegate(*this, aRoot);
    FTable->setItemDelegate(FDelegate);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens an editor as soon as a cell becomes current, so a single click or
    // keyboard move starts editing.
    FTable->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked);
    FTable->verticalHeader()->setVisible(false);
    FTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport filter sees presses in the grid, which feed MouseButtonDownInGrid.
    FTable->viewport()->installEventFilter(this);

    FSelectAll = new QPushButton(Translate("Select all"), this);
    FSelectNone = new QPushButton(Translate("Select none"), this);
    FDeselectOffField = new QPushButton(Translate("Deselect off field"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FSelectAll);
    buttons->addWidget(FSelectNone);
    buttons->addWidget(FDeselectOffField);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTable, 1);
    layout->addLayout(buttons);

    connect(FSelectAll, &QPushButton::clicked, this, [this] { FRoot.btnSelectAllClick(); });
    connect(FSelectNone, &QPushButton::clicked, this, [this] { FRoot.btnSelectNoneClick(); });
    connect(FDeselectOffField, &QPushButton::clicked, this,
            [this] { FRoot.btnDeselectOffFieldClick(); });

    // Visibility changes for single columns apply directly, while inserts, removals and resets
    // reapply every column through ShowColumns.
    connect(&FGrid, &TransponderGridModel::ColumnVisibilityChanged, this,
            [this](int aColumn, bool aVisible) { FTable->setColumnHidden(aColumn, !aVisible); });
    connect(&FGrid, &QAbstractItemModel::columnsInserted, this, &TransponderGridView::ShowColumns);
    connect(&FGrid, &QAbstractItemModel::columnsRemoved, this, &TransponderGridView::ShowColumns);
    connect(&FGrid, &QAbstractItemModel::modelReset, this, &TransponderGridView::ShowColumns);
    connect(&FGrid, &TransponderGridModel::ColumnSettingsChanged, FTable->viewport(),
            qOverload<>(&QWidget::update));
    connect(FTable->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &TransponderGridView::ShowHeaderMenu);
    connect(FTable, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& anIndex) { FGrid.CellDoubleClicked(anIndex); });
    // The focused row is the grid's and the table's alike.
    connect(FTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& aCurrent) { FGrid.setFocusedRow(aCurrent.row()); });
    // The row test stops the loop: setting the current index emits currentRowChanged, which calls
    // setFocusedRow again. The current column is kept, or column 0 is used when there is none.
    connect(&FGrid, &TransponderGridModel::FocusedRowChanged, this, [this](int aRow) {
        if (FTable->currentIndex().row() == aRow)
            return;
        const int column = std::max(FTable->currentIndex().column(), 0);
        FTable->selectionModel()->setCurrentIndex(
            FGrid.index(aRow, column),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    // The registration is undone in the destructor.
    FGrid.setViewState(this);
    ShowColumns();
}

TransponderGridView::~TransponderGridView() {
    // Unregistered first, so the model stops querying this page before its parts go.
    FGrid.setViewState(nullptr);
    // The table closes its editor through the delegate, which reports to this page: it goes
    // while the page is whole.
    delete FTable;
}

// Camera columns are reset to 40 pixels wide on every call, for example after a model reset.
void TransponderGridView::ShowColumns() {
    for (int i = 0; i < FGrid.columnCount(); ++i) {
        FTable->setColumnHidden(i, !FGrid.Columns(i).Visible);
        if (FGrid.Columns(i).Field == Field::Camera)
            FTable->setColumnWidth(i, 40);
    }
}

// Only hideable columns are listed. Each action reflects the column's current visibility, and
// toggling it asks the model to change that visibility.
void TransponderGridView::ShowHeaderMenu(const QPoint& aPosition) {
    QMenu menu(this);
    for (int i = 0; i < FGrid.columnCount(); ++i) {
        const TransponderGridModel::Column& column = FGrid.Columns(i);
        if (!column.Hideable)
            continue;
        QAction* action = menu.addAction(column.Caption);
        action->setCheckable(true);
        action->setChecked(column.Visible);
        connect(action, &QAction::toggled, this,
                [this, i](bool aChecked) { FGrid.setColumnVisible(i, aChecked); });
    }
    // exec blocks until the menu closes; the menu and its actions live on the stack and go when
    // this function returns.
    menu.exec(FTable->horizontalHeader()->mapToGlobal(aPosition));
}

// Only one editor is tracked, and a newly opened one replaces the previous one. The persistent
// index follows row moves in the model, and the event filter lets presses inside the editor count
// as presses in the grid.
void TransponderGridView::EditorOpened(QWidget* anEditor, const QModelIndex& anIndex) {
    FEditor = anEditor;
    FEditorIndex = anIndex;
    anEditor->installEventFilter(this);
}

// Closing an editor other than the tracked one is ignored, so an older editor closing late does
// not clear a newer one.
void TransponderGridView::EditorClosed(QWidget* anEditor) {
    if (FEditor == anEditor) {
        FEditor = nullptr;
        FEditorIndex = QPersistentModelIndex();
    }
}

// An empty Editor is returned when no editor is open or when its row has been removed, which
// invalidates the persistent index.
TransponderGridViewState::Editor TransponderGridView::OpenEditor() const {
    if (!FEditor || !FEditorIndex.isValid())
        return {};
    return {FEditorIndex.row(), FEditorIndex.column(),
            TransponderGridIsCheck(TransponderGridFieldOf(FEditorIndex))};
}

bool TransponderGridView::MouseButtonDownInGrid() const {
    return FButtonDown;
}

// Does nothing when no editor is open. SetValue blocks the editor's signals, so the pushed value
// is not committed back.
void TransponderGridView::setEditorValue(const QVariant& aValue) {
    if (FEditor)
        TransponderGridDelegate::SetValue(FEditor, aValue);
}

bool TransponderGridView::eventFilter(QObject* aWatched, QEvent* anEvent) {
    // Presses in the grid or in its editor; a release anywhere ends the hold.
    switch (anEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(anEvent);
            // Only left and right presses start a hold; a middle press leaves the state unchanged.
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                FButtonDown = true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(anEvent);
            // The hold is kept while the other button is still down. For example, releasing the
            // left button while the right one is held keeps it true.
            FButtonDown = mouse->buttons().testAnyFlags(Qt::LeftButton | Qt::RightButton);
            break;
        }
        default:
            break;
    }
    // Events are never consumed here; the grid and its editors still receive every press and
    // release.
    return QWidget::eventFilter(aWatched, anEvent);
}

}  // namespace qel
