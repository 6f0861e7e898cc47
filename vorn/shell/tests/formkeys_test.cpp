/*
 * Drives the Enter and Down key handlers against a real DataGrid by clicking keys on whatever
 * widget has the focus. The fixture shows an edit, then a grid over an AppendRowProxy of three
 * source rows and three columns, then another edit, so the focus can enter and leave the grid.
 * Each test checks where the current cell lands, how many rows the proxy shows, and when the pick
 * and action callbacks run.
 */
#include "vorn/shell/formkeys.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with an edit, an entry grid of three rows and three columns, and another edit.
class FormKeys : public ::testing::Test {
protected:
    // Each row has a key in column 0, an empty name in column 1 and the quantity 1 in column 2.
    void SetUp() override {
        source.setHorizontalHeaderLabels({"挑选码", "名称", "数量"});
        for (int r = 0; r < 3; ++r)
            source.appendRow({new QStandardItem(QStringLiteral("k%1").arg(r)), new QStandardItem(),
                              new QStandardItem(QStringLiteral("1"))});
        proxy.setSourceModel(&source);
        first = new QLineEdit(&window);
        grid = new vorn::DataGrid(&window);
        grid->setModel(&proxy);
        last = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(grid);
        layout->addWidget(last);
        window.show();
        // Key clicks go to QApplication::focusWidget, so the window must be active before any test
        // presses a key.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The grid takes the focus first, so the key clicks that follow reach it.
    void at(int row, int column) {
        grid->setFocus();
        grid->setCurrentIndex(proxy.index(row, column));
    }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // Sends one key click per character. toLatin1 limits this to Latin-1 text, which covers the
    // ASCII typed here.
    static void type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    QModelIndex current() const { return grid->currentIndex(); }

    QStandardItemModel source;
    vorn::AppendRowProxy proxy;
    // Checks the proxy's model signals and stops the test on any inconsistency, for example while
    // an appended row appears and vanishes.
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QWidget window;
    QLineEdit* first = nullptr;
    vorn::DataGrid* grid = nullptr;
    QLineEdit* last = nullptr;
};

} // namespace

// Each case presses Enter once at (row, column). For example, "WN wraps and goes down" starts at
// (1,2), the last column, and ends at (2,0).
TEST_F(FormKeys, EnterInTheGridFollowsTheVariant) {
    using V = vorn::EnterVariant;
    struct Case {
        const char* name;
        V variant;
        int row, column;     // where Enter is pressed
        bool pickAllowed;    // what the window's pick condition says
        int toRow, toColumn; // where the cursor ends
        int rows;            // rows of the grid afterwards
        int picks;           // pick runs
    };
    const std::vector<Case> cases = {
        {"W next column", V::W, 0, 0, true, 0, 1, 3, 0},
        {"W wraps to column 0 of the row", V::W, 1, 2, true, 1, 0, 3, 0},
        {"WN next column and next row", V::WN, 0, 0, true, 1, 1, 3, 0},
        {"WN wraps and goes down", V::WN, 1, 2, true, 2, 0, 3, 0},
        {"WN on the last row stays there", V::WN, 2, 2, true, 2, 0, 3, 0},
        {"N next column", V::N, 0, 1, true, 0, 2, 3, 0},
        {"N last column goes down, same column", V::N, 0, 2, true, 1, 2, 3, 0},
        {"N last column of the last row stays", V::N, 2, 2, true, 2, 2, 3, 0},
        {"N goods column picks", V::N, 1, 0, true, 1, 0, 3, 1},
        {"N goods column with a name does not pick", V::N, 1, 0, false, 1, 0, 3, 0},
        {"A last column goes down on other rows", V::A, 0, 2, true, 1, 2, 3, 0},
        {"A last column of the last row appends", V::A, 2, 2, true, 3, 0, 4, 0},
        {"A goods column always picks", V::A, 1, 0, false, 1, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handler for each case, destroyed at the end of the iteration, so no handler from
        // an earlier case also reacts to the key.
        auto keys = std::make_unique<vorn::EnterAsTab>(&window, c.variant);
        keys->addGrid(grid);
        std::vector<int> picked;
        keys->setPick([&](QTableView* g, int row) {
            EXPECT_EQ(g, grid);
            picked.push_back(row);
        });
        // The condition matters only to some variants: N picks only when it allows, while A picks
        // even when it refuses.
        keys->setPickCondition([&](QTableView*, int) { return c.pickAllowed; });
        at(c.row, c.column);
        press(Qt::Key_Return);
        EXPECT_EQ(current(), proxy.index(c.toRow, c.toColumn));
        EXPECT_EQ(proxy.rowCount(), c.rows);
        EXPECT_EQ(int(picked.size()), c.picks);
        if (!picked.empty())
            EXPECT_EQ(picked.front(), c.row);
        EXPECT_TRUE(grid->hasFocus());
        // Leave the grid as it was for the next case: an appended row is dropped untouched.
        at(0, 0);
    }
    // The appended row of the "A appends" case was never typed into, so it never reached the
    // source.
    EXPECT_EQ(source.rowCount(), 3);
}

// Enter must store the open editor's text before it acts. In the first half, "xy" is in the source
// before the cursor moves. In the second half, Enter on the last cell adds the empty row (3,0).
// Typing "ab" there and pressing Enter commits it, so the pick reads "ab" and the source grows to
// four rows.
TEST_F(FormKeys, EnterCommitsTheTypedCellBeforeMovingOrPicking) {
    vorn::EnterAsTab keys(&window, vorn::EnterVariant::A);
    keys.addGrid(grid);
    QString keyAtPick;
    keys.setPick([&](QTableView*, int row) { keyAtPick = proxy.index(row, 0).data().toString(); });

    at(0, 1);
    type(QStringLiteral("xy"));
    press(Qt::Key_Return);
    EXPECT_EQ(source.index(0, 1).data().toString(), QStringLiteral("xy"));
    EXPECT_EQ(current(), proxy.index(0, 2));

    at(2, 2);
    press(Qt::Key_Return);
    ASSERT_EQ(current(), proxy.index(3, 0));
    type(QStringLiteral("ab"));
    press(Qt::Key_Return);
    EXPECT_EQ(keyAtPick, QStringLiteral("ab")) << "the pick reads the key just typed";
    EXPECT_EQ(source.rowCount(), 4) << "the typed key made the new row real";
}

// Plain Enter moves like Tab: first, then the grid, then last. Key_Enter behaves like Return, and
// the grid's current cell stays (0,0).
TEST_F(FormKeys, EnterOutsideTheGridsMovesToTheNextControl) {
    vorn::EnterAsTab keys(&window, vorn::EnterVariant::Plain);
    first->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(grid->hasFocus()) << "a grid that was not added is a plain control";
    press(Qt::Key_Enter);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_EQ(current(), proxy.index(0, 0));
}

// setControlAction replaces the move on first, so the focus stays there. In the grid, variant W
// moves (0,0)→(0,1) with the key swallowed. After setPassEnterToGrid it moves to (0,2) and the
// grid also emits activated. After setGridAction, the action runs and the cell no longer moves.
TEST_F(FormKeys, WindowsChooseOtherEnterActions) {
    vorn::EnterAsTab keys(&window, vorn::EnterVariant::W);
    keys.addGrid(grid);
    int confirmed = 0;
    int picked = 0;
    keys.setControlAction(first, [&] { ++picked; });
    first->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(picked, 1);
    EXPECT_TRUE(first->hasFocus());

    QSignalSpy activated(grid, &QAbstractItemView::activated);
    at(0, 0);
    press(Qt::Key_Return);
    EXPECT_EQ(activated.count(), 0) << "the key is discarded";
    keys.setPassEnterToGrid(true);
    press(Qt::Key_Return);
    EXPECT_EQ(current(), proxy.index(0, 2));
    EXPECT_EQ(activated.count(), 1) << "the goods form's grid receives the key too";

    keys.setGridAction([&](QTableView*) { ++confirmed; });
    press(Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(current(), proxy.index(0, 2));
}

// Down on the last row appends a row and puts the cursor in column 0. Up, or the focus leaving the
// grid, drops that row again while nothing has been typed into it.
TEST_F(FormKeys, DownOnTheLastRowStartsTheNewRowInTheGoodsColumn) {
    vorn::DownKeyNewRow down(&window);
    down.addGrid(grid);
    at(1, 2);
    press(Qt::Key_Down);
    EXPECT_EQ(current(), proxy.index(2, 2)) << "other rows keep the column";
    press(Qt::Key_Down);
    EXPECT_EQ(current(), proxy.index(3, 0));
    EXPECT_EQ(proxy.rowCount(), 4);
    press(Qt::Key_Up);
    EXPECT_EQ(proxy.rowCount(), 3) << "the untouched new row vanishes";
    EXPECT_EQ(source.rowCount(), 3);

    // Down while a cell of the last row is being edited stores it, then starts the new row.
    at(2, 2);
    type(QStringLiteral("7"));
    press(Qt::Key_Down);
    EXPECT_EQ(source.index(2, 2).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(current(), proxy.index(3, 0));
    last->setFocus();
    EXPECT_EQ(proxy.rowCount(), 3);
}
