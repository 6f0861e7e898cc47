// Every window of the menu on a 1366×768 screen: it opens showing what it lays out, its query results
// and its title whole, and maximised it fills the area with its buttons in view.
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/app/windows.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionTitleBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vorn;
using vorntest::child;

namespace {

// Runs the events the click posted, so the slots and the layout it starts have finished before the
// test measures anything.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// The menu items whose window is an MDI child.
std::vector<const MenuEntry*> childWindowItems() {
    std::vector<const MenuEntry*> items;
    // Keeps an entry only when it is opened some way, is of the MDI child kind and has a window
    // registered, so the loops below meet only windows that open inside the area.
    for (const MenuEntry& e : mainMenuEntries())
        if (e.openBy != OpenBy::None && e.kind == WindowKind::MdiChild && hasWindow(e.name))
            items.push_back(&e);
    return items;
}

} // namespace

// Each test runs once for each parameter string the suite macro at the end supplies, and SetUp
// builds a fresh fixture from that string.
class WindowGeometry : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        f = std::make_unique<vorntest::ShellFixture>(GetParam());
        // Registers the windows before any menu item is opened, since open() reaches them through
        // openMenuWindow.
        registerWindows();
        // The documents need the real staging tables, not the fixture's stand-in.
        ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql("DROP TABLE CHUKU", {}));
        // Runs after the drop, so the staging tables it creates take the place of the fixture's
        // CHUKU on the same connection.
        ledgero::scratch::createScratchDatabase(VORN_DATA->AC_VORNFZ);
        // The single goods row, code G1 with prices 1 to 4, is the one the price query's picker
        // takes as row 0 and shows as "Goods" in MC.
        f->db().exec("INSERT INTO mc (bm, mc, gg, cd, dw, dj0, dj1, dj2, dj3) "
                     "VALUES ('G1', 'Goods', 'M6', 'SH', 'PC', 1, 2, 3, 4)");
        // S01 is the supplier that the ruku row below names in LYM.
        f->db().exec("INSERT INTO rukudanwei (mc, bm, zjm, XZ) VALUES ('Supplier', 'S01', 'S', '0')");
        // The long name and spec give the result columns wide text to fit; 12 at 2.5 is the stored
        // 30.
        f->db().exec(u("INSERT INTO ruku (名称, 名称号, cd, 名称码, 数量, 单价, 金额, LYM, rq, NUMBER1) "
                       "VALUES ('Stainless hexagon socket screws', 'M6x40 A2-70 DIN 912', 'Shanghai', "
                       "'G1', 12, 2.5, 30, 'S01', '2024-02-01 08:00:00', 'r0000000001')"));
        // Number ranges, without which the documents close as they open.
        for (const auto& [key, value] : {std::pair{"chuqsh", "0000000001"},
                                         {"chujsh", "0000000050"},
                                         {"chudq", "0000000001"},
                                         {"ruqsh", "0000000001"},
                                         {"rujsh", "0000000050"},
                                         {"rudq", "0000000001"}})
            writeOption(f->folder(), key, value);
        f->login("00");
        // The 1366×768 main window gives the MDI area that every window must fit in.
        f->main().resize(1366, 768);
        f->main().show();
        QCoreApplication::processEvents();
    }

    QMdiArea* area() { return f->main().background(); }
    QRect areaRect() { return QRect(QPoint(0, 0), area()->viewport()->size()); }

    // The active subwindow after the events have run is taken as the one just opened; it throws
    // rather than using ASSERT because gtest's ASSERT macros only work in functions returning
    // void.
    QMdiSubWindow* open(const char* item) {
        f->main().openMenuWindow(item);
        QCoreApplication::processEvents();
        QMdiSubWindow* frame = area()->activeSubWindow();
        if (!frame || !frame->widget())
            throw std::runtime_error(std::string("no window for ") + item);
        return frame;
    }

    void closeAll() {
        area()->closeAllSubWindows();
        // Deletes the closed frames now, so findChildren and activeSubWindow never meet them when
        // the next window opens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<vorntest::ShellFixture> f;
};

TEST_P(WindowGeometry, EveryQueryWindowShowsAllItsResultColumns) {
    struct QueryWindow {
        const char* item;
        const char* queryButton; // nullptr: the columns are there when the window opens
        std::function<void(QWidget&)> prepare = {};
        int rows = 8; // rows a result page should have room for
    };
    // Builds a prepare step that selects the first entry of the named combo box before the query
    // runs.
    const auto chooseFirst = [](const char* box) {
        return [box](QWidget& w) { child<QComboBox>(w, box)->setCurrentIndex(0); };
    };
    const std::vector<QueryWindow> windows = {
        {"N16", "BitBtn1", chooseFirst("co1")},
        {"NLRFX", "Button3"},
        {"N37", "BitBtn1"},
        {"jbsjcx_danjia", "BitBtn1",
         [](QWidget& w) {
             // All four boxes are clicked before the query; this window asks for room for one row
             // only, since the data holds one goods row.
             for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
                 click(child<QCheckBox>(w, box));
         },
         1},
        {"NSJCX_YUE", "Button3"},
        {"N2", "Button3"},
        {"N53", "Button1"},
        {"nyfkcx", "Button1", chooseFirst("dbrukudanwei")},
        {"N47", "Button1"},
        {"N51", "Button3"},
        {"N11", "RzButton1"},
        {"NSKXG", "Button2"},
        {"NYSKCX", nullptr},
        {"N20", nullptr},
        {"NCKPR", nullptr},
        {"N_SJCX_RUKU", nullptr},
        {"MPLKC", nullptr},
        {"N12", nullptr},
    };
    for (const QueryWindow& q : windows) {
        SCOPED_TRACE(q.item);
        QMdiSubWindow* frame = open(q.item);
        QWidget& w = *frame->widget();
        if (q.prepare)
            q.prepare(w);
        if (q.queryButton)
            click(child<QPushButton>(w, q.queryButton));
        QCoreApplication::processEvents();
        EXPECT_TRUE(areaRect().contains(frame->geometry())) << "the window stays inside the area";
        // A frame already as wide or as high as the area cannot grow, so overflow in that
        // direction is let pass. With rows 8 and a default row height of 30, the viewport needs
        // 240 pixels unless the frame is already the area's full height.
        const bool fullWidth = frame->width() == areaRect().width();
        const bool fullHeight = frame->height() == areaRect().height();
        int grids = 0;
        for (DataGrid* grid : w.findChildren<DataGrid*>()) {
            // Hidden grids, and grids with no columns because no query has filled them, are
            // skipped and not counted.
            if (!grid->isVisible() || grid->horizontalHeader()->count() == 0)
                continue;
            ++grids;
            // The header's length is the sum of its visible section widths, so it is compared with
            // the width of the viewport that shows them.
            EXPECT_TRUE(grid->horizontalHeader()->length() <= grid->viewport()->width() || fullWidth)
                << grid->objectName().toStdString() << ": every column in view, "
                << grid->horizontalHeader()->length() << " wide in " << grid->viewport()->width();
            EXPECT_TRUE(grid->viewport()->height() >= q.rows * grid->verticalHeader()->defaultSectionSize() ||
                        fullHeight)
                << grid->objectName().toStdString() << ": room for a page of rows, "
                << grid->viewport()->height() << " high";
        }
        EXPECT_GT(grids, 0) << "the query gave its grid columns";
        closeAll();
    }
}

TEST_P(WindowGeometry, TheSupplierStatementShowsEachRemarkWhole) {
    QMdiSubWindow* frame = open("nyfkcx");
    QWidget& w = *frame->widget();
    child<QComboBox>(w, "dbrukudanwei")->setCurrentIndex(0);
    click(child<QPushButton>(w, "Button1"));
    auto* grid = child<DataGrid>(w, "DBGridEh1");
    ASSERT_GE(grid->model()->rowCount(), 3);
    ASSERT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), u("备注"));
    // Taken from the viewport, so the delegate's size hint uses the grid's own font and style.
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QModelIndex remark = grid->model()->index(r, 1);
        // Each remark's delegate hint must fit the column's width, or its text would be elided.
        EXPECT_GE(grid->columnWidth(1), grid->itemDelegateForIndex(remark)->sizeHint(option, remark).width())
            << remark.data().toString().toStdString() << " is not cut";
    }
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
}

TEST_P(WindowGeometry, ThePriceQueryShowsItsPricesAfterTheQuery) {
    QMdiSubWindow* frame = open("jbsjcx_danjia");
    QWidget& w = *frame->widget();
    // While the hook lives, it stands in for the picker's modal run: it rebuilds the list, takes
    // row 0 and accepts, so MCXZ fills MC with the one goods row.
    ScopedModalHook picks([](QDialog& d) {
        auto& picker = dynamic_cast<TFORMSELECT&>(d);
        picker.RebuildList();
        picker.setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    click(child<QPushButton>(w, "MCXZ"));
    ASSERT_EQ(child<QLineEdit>(w, "MC")->text(), "Goods");
    for (const char* box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
        click(child<QCheckBox>(w, box));
    click(child<QPushButton>(w, "BitBtn1"));

    auto* grid = child<DataGrid>(w, "DBGrid1");
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_GT(grid->rowHeight(0), 0);
    const QRect viewport = grid->viewport()->rect();
    // Each column visibleColumns yields must have row 0's cell wholly inside the viewport.
    for (int c : visibleColumns(grid))
        EXPECT_TRUE(viewport.contains(grid->visualRect(grid->model()->index(0, c))))
            << "price column " << c << " of the row is in view";
    for (const char* name : {"MC", "BH", "CD"}) {
        auto* e = child<QLineEdit>(w, name);
        EXPECT_GE(e->height(), e->sizeHint().height()) << name;
        EXPECT_GE(e->width(), e->sizeHint().width()) << name;
    }
}

TEST_P(WindowGeometry, MaximisedWindowsFillTheAreaWithTheirButtonsInView) {
    for (const MenuEntry* e : childWindowItems()) {
        SCOPED_TRACE(e->name);
        // QPointer turns null if maximizing deletes the frame, so the check below fails instead of
        // touching a deleted window.
        QPointer<QMdiSubWindow> frame = open(e->name);
        frame->showMaximized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame && frame->widget()) << "the window stays open";
        EXPECT_EQ(frame->geometry(), areaRect());
        EXPECT_FALSE(area()->verticalScrollBar()->isVisible());
        EXPECT_FALSE(area()->horizontalScrollBar()->isVisible());
        for (QPushButton* b : frame->widget()->findChildren<QPushButton*>()) {
            if (!b->isVisible())
                continue;
            // Maps the button's top-left corner into viewport coordinates, the same ones areaRect
            // uses.
            const QRect shown(b->mapTo(area()->viewport(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(areaRect().contains(shown)) << b->text().toStdString();
        }
        closeAll();
    }
}

TEST_P(WindowGeometry, EveryWindowOpensWithItsTitleWhole) {
    for (const MenuEntry* e : childWindowItems()) {
        SCOPED_TRACE(e->name);
        QMdiSubWindow* frame = open(e->name);
        EXPECT_TRUE(areaRect().contains(frame->geometry()));
        QStyleOptionTitleBar option;
        // Builds the title bar option as the frame would paint it, with a rect as wide as the
        // frame and as high as the style's title bar height.
        option.initFrom(frame);
        option.text = frame->windowTitle();
        option.titleBarFlags = frame->windowFlags();
        option.subControls = QStyle::SC_All;
        option.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight));
        // The label rect is what the style leaves for the title once the title bar buttons are
        // placed.
        const QRect label =
            frame->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, frame);
        // Measures with the font the application gives MDI title bars.
        const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        EXPECT_GE(label.width(), metrics.horizontalAdvance(option.text)) << frame->width() << " wide";
        closeAll();
    }
}

TEST_P(WindowGeometry, SmallWindowsOpenLargeEnoughToWorkIn) {
    {
        QMdiSubWindow* frame = open("N56");
        auto* tree = child<QTreeWidget>(*frame->widget(), "fctv");
        int nodes = 0, inView = 0;
        // Counts each item the iterator reaches, and counts it as in view only when its row rect
        // lies wholly inside the viewport.
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++nodes)
            if (tree->viewport()->rect().contains(tree->visualItemRect(*it)))
                ++inView;
        // Requires more than 40 nodes, so a tiny tree cannot pass by fitting any window.
        ASSERT_GT(nodes, 40);
        // The tree must show whole, unless the window already fills the area's height.
        EXPECT_TRUE(inView == nodes || frame->height() == areaRect().height())
            << "the rights tree shows " << inView << " of " << nodes << " nodes, " << frame->height()
            << " high";
        closeAll();
    }
    {
        QMdiSubWindow* frame = open("N18");
        QWidget& w = *frame->widget();
        auto* label = child<QLabel>(w, "label6");
        auto* box = child<QComboBox>(w, "FL");
        EXPECT_GE(box->width(), box->sizeHint().width()) << "the category box is not squeezed";
        // Where the label's text ends: a label at x 10 with text 60 wide ends at 70, so the box
        // must start by 110.
        const int textEnd = label->x() + label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_LE(box->x() - textEnd, 40) << "the category box stands by its label";
        closeAll();
    }
    {
        QMdiSubWindow* frame = open("N53");
        // Lets the two centres differ by two pixels in all, such as one on each axis from
        // rounding, e.g. (683, 350) against (682, 351).
        EXPECT_LE((frame->geometry().center() - areaRect().center()).manhattanLength(), 2)
            << "the count analysis opens centred";
        closeAll();
    }
}

VORN_ENGINE_SUITE(WindowGeometry);
