#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "../transponder_grid_fixture.h"
#include "app/ui/transponder_grid_view.h"
#include "measurement/control/antenna_list.h"

namespace {

using qel::TransponderGridField;

class TransponderGridViewTest : public qel::test::TransponderGridTest {};

TEST_F(TransponderGridViewTest, AHeldButtonKeepsTheOperatorsValueUntilReleased) {
    qel::TransponderGridView view(*form);
    view.resize(1200, 400);
    view.show();
    OperatorActivation();
    // Camera 0's follow slot, as its frame registers it.
    form->Server()->AntennaList()->AddCamera(1, 0);
    form->RefreshTransponderGrid();
    const QModelIndex cell = CameraCell(8, 0);
    // A cell that becomes current opens its editor.
    view.Table()->setCurrentIndex(cell);
    auto* box = view.Table()->indexWidget(cell)
                    ? qobject_cast<QCheckBox*>(view.Table()->indexWidget(cell))
                    : view.Table()->viewport()->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(view.OpenEditor().Row, cell.row());
    EXPECT_TRUE(view.OpenEditor().CheckBox);

    // The operator checks the box; the fake frame does not follow, so the flag stays off.
    box->setChecked(true);
    EXPECT_EQ(frames.Lists, QStringList{"0: +8"});
    ASSERT_TRUE(Checked(8, 0));
    // Held beside the box's indicator, so that the release does not click it.
    const QPoint beside(box->width() - 2, box->height() / 2);
    QTest::mousePress(box, Qt::LeftButton, {}, beside);
    form->RefreshTransponderGrid();
    EXPECT_TRUE(Checked(8, 0));
    EXPECT_TRUE(box->isChecked());

    QTest::mouseRelease(box, Qt::LeftButton, {}, beside);
    EXPECT_FALSE(view.MouseButtonDownInGrid());
    form->RefreshTransponderGrid();
    EXPECT_FALSE(Checked(8, 0));
    EXPECT_FALSE(box->isChecked());
}

TEST_F(TransponderGridViewTest, TheTableFollowsTheColumnsAndTheFocus) {
    qel::TransponderGridView view(*form);
    OperatorActivation();
    const int freq = Grid().ColumnOf(TransponderGridField::Freq);
    EXPECT_FALSE(view.Table()->isColumnHidden(freq));
    Grid().setColumnVisible(freq, false);
    EXPECT_TRUE(view.Table()->isColumnHidden(freq));
    EXPECT_TRUE(view.Table()->isColumnHidden(Grid().ColumnOf(TransponderGridField::Role)));

    Grid().setFocusedRow(1);
    EXPECT_EQ(view.Table()->currentIndex().row(), 1);
    view.Table()->setCurrentIndex(Grid().index(0, freq + 1));
    EXPECT_EQ(Grid().FocusedRow(), 0);
}

}  // namespace
