/*
 * A tool window that lists a TqelShowTextDialog's lines through a model reading them from the log
 * on demand. The model keeps its own row count and turns each LinesChanged notice into row
 * removals at the bottom and insertions at the top. Counts that do not add up reset the model
 * instead. The Clear button clears the log, Close hides the window, and the log's ShowRequested
 * shows and raises it.
 */
#include "foundation/ui/log_window.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/logging/log_window_core.h"
#include "foundation/translation.h"

namespace qel {
namespace {

// Rows over the log's own lines, no copy: the log tells what left the end and what came on
// top, so the view keeps its scroll position and only the changed rows are laid out again.
class LogLinesModel : public QAbstractListModel {
public:
    LogLinesModel(TqelShowTextDialog& aLog, QObject* aParent)
        : QAbstractListModel(aParent), FLog(&aLog), FRowCount(aLog.LineCount()) {
        connect(&aLog, &TqelShowTextDialog::LinesChanged, this, &LogLinesModel::Changed);
        // When the log goes away the rows drop to zero, so the view stops asking for lines; FLog
        // turns null at the same time.
        connect(&aLog, &QObject::destroyed, this, [this] {
            beginResetModel();
            FRowCount = 0;
            endResetModel();
        });
    }

    int rowCount(const QModelIndex& aParent) const override {
        return aParent.isValid() ? 0 : FRowCount;
    }

    QVariant data(const QModelIndex& anIndex, int aRole) const override {
        if (!FLog || aRole != Qt::DisplayRole) {
            return {};
        }
        // While rows are being announced the log may already hold the new lines on top.
        const int line = anIndex.row() + FLog->LineCount() - FRowCount;
        // Rows past the count and lines outside the log give an empty value.
        if (anIndex.row() >= FRowCount || line < 0 || line >= FLog->LineCount()) {
            return {};
        }
        return FLog->Line(line);
    }

private:
    void Changed(int aRemovedOldest, int aAddedNewest) {
        // A mismatch is settled by a full reset. For example, 10 rows, 3 removed and 2 added must
        // leave 9 lines; a log holding 12 resets the model to 12 rows.
        if (aRemovedOldest > FRowCount ||
            FRowCount - aRemovedOldest + aAddedNewest != FLog->LineCount()) {
            beginResetModel();
            FRowCount = FLog->LineCount();
            endResetModel();
            return;
        }
        if (aRemovedOldest > 0) {
            // The oldest lines are the bottom rows: with 10 rows and 3 removed, rows 7 to 9 go.
            // Removal comes first, so these indices refer to the rows before any insertion.
            beginRemoveRows({}, FRowCount - aRemovedOldest, FRowCount - 1);
            FRowCount -= aRemovedOldest;
            endRemoveRows();
        }
        if (aAddedNewest > 0) {
            // New lines enter at the top, as rows 0 to aAddedNewest-1.
            beginInsertRows({}, 0, aAddedNewest - 1);
            FRowCount += aAddedNewest;
            endInsertRows();
        }
    }

    QPointer<TqelShowTextDialog> FLog;
    int FRowCount;
};

}  // namespace

LogWindow::LogWindow(TqelShowTextDialog& aLog, QWidget* aParent)
    : QDialog(aParent, Qt::Tool), FLog(&aLog) {
    setWindowTitle(aLog.LogName());
    setSizeGripEnabled(true);
    resize(640, 400);

    FView = new QListView(this);
    FView->setObjectName(QStringLiteral("Lines"));
    // Parented to the view, so the model is destroyed with it.
    FView->setModel(new LogLinesModel(aLog, FView));
    // Lets the view take one row's height for all rows instead of measuring each one.
    FView->setUniformItemSizes(true);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    FClearButton = new QPushButton(qel::Translate("Clear"), this);
    FCloseButton = new QPushButton(qel::Translate("Close"), this);
    FCloseButton->setDefault(true);
    connect(FClearButton, &QPushButton::clicked, this, [this] {
        // The log may already be gone.
        if (FLog) {
            FLog->Clear();
        }
    });
    // A dialog's close only hides it.
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::close);
    connect(&aLog, &TqelShowTextDialog::ShowRequested, this, &LogWindow::ShowAndRaise);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FClearButton);
    buttons->addWidget(FCloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FView);
    layout->addLayout(buttons);
}

void LogWindow::ShowAndRaise() {
    show();
    raise();
    activateWindow();
}

TqelShowTextDialog* LogWindow::Log() const {
    return FLog;
}

}  // namespace qel
