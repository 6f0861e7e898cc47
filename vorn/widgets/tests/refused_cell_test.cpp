// A text the grid's model refuses stays in its cell: however the clerk leaves the cell, it stays
// current with its editor open on the text, selected, and the model is asked once; what is typed next
// replaces the text and is stored.
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using vorn::DataGrid;

namespace {

// Takes numbers only; every text refused is counted, as a window would tell the clerk of it.
class NumbersOnly : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Counts each refused text. The tests expect exactly 1 per leave attempt, so asking the model
    // a second time about the same text would show as 2.
    int refusals = 0;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        // Only an edit-role string that fails to parse is refused. Other roles and non-string
        // values pass through unchanged.
        if (role == Qt::EditRole && value.typeId() == QMetaType::QString && !ok) {
            ++refusals;
            return false;
        }
        return QStandardItemModel::setData(index, role == Qt::EditRole && ok ? QVariant(number) : value,
                                           role);
    }
};

// A grid of two rows beside another control; an entry grid offers a new row after them.
struct Screen {
    QWidget window;
    DataGrid* grid;
    QLineEdit* beside;
    // Two rows of three columns, filled in the constructor with 10*row+column, so cell (1,1) holds
    // "11".
    NumbersOnly model{2, 3};
    // Becomes the grid's model only for an entry grid; otherwise the grid uses the source model
    // directly.
    vorn::AppendRowProxy entryRows;

    explicit Screen(bool entryGrid) {
        auto* layout = new QHBoxLayout(&window);
        grid = new DataGrid(&window);
        beside = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(beside);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                model.setItem(r, c, new QStandardItem(QString::number(10 * r + c)));
        entryRows.setSourceModel(&model);
        grid->setModel(entryGrid ? static_cast<QAbstractItemModel*>(&entryRows) : &model);
        // Freezing column 0 gives the frozen-column Tab case a frozen cell to leave from.
        grid->setFrozenColumnCount(1);
        window.resize(640, 240);
    }
    QModelIndex at(int row, int column) const { return grid->model()->index(row, column); }
    QWidget* focused() const { return QApplication::focusWidget(); }
};

// Each key goes to whatever has focus at that press, so once the first key opens a cell editor,
// the following keys reach that editor.
void typeKeys(const char* text) {
    for (const char* c = text; *c; ++c)
        QTest::keyClick(QApplication::focusWidget(), *c);
}

void pressKey(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    // Processing events after the key lets whatever the key queued run before the test checks the
    // result.
    QCoreApplication::processEvents();
}

::testing::AssertionResult backInCell(Screen& s, const QModelIndex& cell, const QString& typed) {
    QCoreApplication::processEvents();
    if (s.grid->currentIndex() != cell)
        return ::testing::AssertionFailure() << "the current cell moved to " << s.grid->currentIndex().row()
                                             << "," << s.grid->currentIndex().column();
    // A cell editor is a QLineEdit inside the grid. The beside control is also a QLineEdit, so the
    // ancestry check is what tells them apart.
    auto* editor = qobject_cast<QLineEdit*>(s.focused());
    if (!editor || !s.grid->isAncestorOf(editor))
        return ::testing::AssertionFailure() << "no cell editor has the focus";
    // Both the text and the selection must equal the typed text, so the next key replaces it
    // entirely, as the "7" step relies on.
    if (editor->text() != typed || editor->selectedText() != typed)
        return ::testing::AssertionFailure() << "the editor holds '" << editor->text().toStdString() << "', '"
                                             << editor->selectedText().toStdString() << "' selected";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RefusedCell, StaysOpenOnItsTextHoweverTheCellIsLeft) {
    struct Case {
        const char* how;
        int row;
        int column; // 0 is frozen
        std::function<void(Screen&)> leave;
        bool entryGrid = false;
    };
    const Case cases[] = {
        {"Tab", 0, 1, [](Screen&) { pressKey(Qt::Key_Tab); }},
        {"Tab in a frozen column", 0, 0, [](Screen&) { pressKey(Qt::Key_Tab); }},
        {"Return", 0, 2, [](Screen&) { pressKey(Qt::Key_Return); }},
        {"Down", 0, 1, [](Screen&) { pressKey(Qt::Key_Down); }},
        {"Down on the last row of an entry grid", 1, 1, [](Screen&) { pressKey(Qt::Key_Down); }, true},
        {"a click on another cell", 0, 1,
         [](Screen& s) {
             // visualRect is in viewport coordinates, so the click goes to the viewport at the
             // centre of cell (1,2).
             const QPoint at = s.grid->visualRect(s.at(1, 2)).center();
             QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, at);
         }},
        {"a click on another control", 0, 2, [](Screen& s) { QTest::mouseClick(s.beside, Qt::LeftButton); }},
        {"the window moving the cursor", 0, 1, [](Screen& s) { s.grid->setCurrentIndex(s.at(1, 1)); }},
        {"the window storing what is typed", 0, 2, [](Screen& s) { EXPECT_FALSE(s.grid->commitEditing()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Screen s(c.entryGrid);
        s.window.show();
        QApplication::setActiveWindow(&s.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
        const QModelIndex cell = s.at(c.row, c.column);
        s.grid->setFocus();
        s.grid->setCurrentIndex(cell);
        // "1x" does not parse as a number, so the model refuses it when the leave action tries to
        // store it.
        typeKeys("1x");
        c.leave(s);
        EXPECT_EQ(s.model.refusals, 1) << "told once";
        EXPECT_TRUE(backInCell(s, cell, "1x"));
        EXPECT_EQ(cell.data().toString(), QString::number(10 * c.row + c.column))
            << "the cell keeps its value";
        // In the entry-grid case, pressing Down on the last row must not start a new row while the
        // text is refused.
        EXPECT_EQ(s.grid->model()->rowCount(), 2) << "no new row is started";

        typeKeys("7");
        // "7" replaces the selected "1x", and the commit now succeeds because "7" parses.
        EXPECT_TRUE(s.grid->commitEditing());
        EXPECT_EQ(cell.data().toDouble(), 7) << "the text typed over the refused one is stored";
        EXPECT_EQ(s.model.refusals, 1);
        EXPECT_EQ(s.focused(), s.grid)
            << "the editor closed: " << (s.focused() ? s.focused()->metaObject()->className() : "none");
    }
}

TEST(RefusedCell, EscapeDropsTheRefusedTextAndTheCellKeepsItsValue) {
    Screen s(false);
    s.window.show();
    QApplication::setActiveWindow(&s.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    const QModelIndex cell = s.at(1, 1);
    s.grid->setFocus();
    s.grid->setCurrentIndex(cell);
    typeKeys("x");
    pressKey(Qt::Key_Tab);
    ASSERT_TRUE(backInCell(s, cell, "x"));
    // Escape closes the editor without storing, which leaves focus on the grid and the cell at 11.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(s.focused(), s.grid);
    // With no editor open there is nothing refused left to store, so the commit returns true.
    EXPECT_TRUE(s.grid->commitEditing());
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(s.grid->currentIndex(), s.at(1, 2)) << "the cell is left freely";
    EXPECT_EQ(cell.data().toDouble(), 11);
    EXPECT_EQ(s.model.refusals, 1);
}
