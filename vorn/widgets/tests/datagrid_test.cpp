/*
 * Tests for vorn::DataGrid and its vorn::GridDelegate. They cover footer sums, and number and date
 * text by column kind, which must agree on screen, in the footer, in HTML print and in the export
 * properties. They also cover eliding figures too wide for a column, the starting text of cell
 * editors, frozen columns, layout files under VORN_HOME, printing to pages, the context menu, and
 * keyboard entry through an AppendRowProxy. Helpers build item models, make windows active so key
 * clicks reach the focus widget, and record painted text through vorntest::TextRecordingPage.
 */
#include "painted_text.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/htmlpages.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace {

// Builds a model owned by `parent`, with one column per title. Each value is stored as EditRole so
// its type (double, int, string or null) reaches the grid unchanged.
QStandardItemModel* makeModel(QObject* parent, const QStringList& titles, const QList<QVariantList>& rows) {
    auto* m = new QStandardItemModel(0, int(titles.size()), parent);
    m->setHorizontalHeaderLabels(titles);
    for (const QVariantList& row : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            items << item;
        }
        m->appendRow(items);
    }
    return m;
}

// Key-driven tests need an active window, because QTest key clicks go to
// QApplication::focusWidget(). The ASSERT here leaves only this helper, not its caller.
void showActive(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Programs keep layouts under VORN_HOME in tests, never beside the test binary.
class ProgramFolder {
public:
    // Points VORN_HOME at a temporary directory for the object's lifetime. dir_ is built before
    // this body runs, so its path is ready.
    ProgramFolder() { qputenv("VORN_HOME", dir_.path().toUtf8()); }
    ~ProgramFolder() { qunsetenv("VORN_HOME"); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace

// The footer sums only numeric cells: quantities 1.5 + 2 = 3.5 (row c is null), and amounts 0.1 +
// 0.2 = 0.3 ("x" is skipped). Label cells pass through as text.
TEST(DataGridFooter, SumsFollowTheRowsShownAndFeedTheExport) {
    QObject owner;
    QStandardItemModel* m = makeModel(&owner, {"名称", "数量", "金额"},
                                      {{"a", 1.5, "0.1"}, {"b", 2, "0.2"}, {"c", QVariant(), "x"}});
    vorn::DataGrid grid;
    grid.setModel(m);
    grid.setFooterText(0, QStringLiteral("合计"));
    grid.setFooterSum(1);
    grid.setFooterSum(2);
    EXPECT_EQ(grid.footerValues(), QVariantList({QStringLiteral("合计"), 3.5, 0.3}));
    EXPECT_EQ(grid.footerDisplay(2), QStringLiteral("0.3")) << "no binary noise of 0.1 + 0.2";

    // With row 0 hidden, only rows b and c count: 2 and 0.2. processEvents lets the grid's
    // deferred recount run.
    grid.setRowHidden(0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.footerValues(), QVariantList({QStringLiteral("合计"), 2.0, 0.2}));

    QSignalSpy changed(&grid, &vorn::DataGrid::footerChanged);
    // Row c's quantity becomes 10.25, so the visible sum is 2 + 10.25 = 12.25, and footerChanged
    // fires once.
    m->setData(m->index(2, 1), 10.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(grid.footerDisplay(1), QStringLiteral("12.25"));
    // The footer values are also published as the gridspillFooter property, which the exporter
    // reads.
    EXPECT_EQ(grid.property("gridspillFooter").toList(), QVariantList({QStringLiteral("合计"), 12.25, 0.2}));

    grid.clearFooter();
    EXPECT_TRUE(grid.property("gridspillFooter").toList().isEmpty());
}

// How a sum is written per kind. Plain drops trailing zeros (1234567.891 + 0.009 gives
// "1234567.9"). Money keeps two decimals. Non-numeric and null values are skipped, and an empty
// column sums to "0".
TEST(DataGridFooter, SumTextForms) {
    using vorn::NumberKind;
    struct Case {
        QVariantList values;
        NumberKind kind;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{0.1, 0.2}, NumberKind::Plain, "0.3"},
        {{3.7037, 1.1111}, NumberKind::Plain, "4.8148"},
        {{0.1, 0.2}, NumberKind::Money, "0.30"},
        {{5, -5}, NumberKind::Plain, "0"},
        {{0.1, 0.2, -0.3}, NumberKind::Plain, "0"},
        {{0.1, 0.2, -0.3}, NumberKind::Money, "0.00"},
        {{1234567.891, 0.009}, NumberKind::Plain, "1234567.9"},
        {{"12", "abc", QVariant()}, NumberKind::Plain, "12"},
        {{}, NumberKind::Plain, "0"},
    };
    // Each case gets its own one-column model and grid, so footers never mix between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QStandardItemModel m(0, 1);
        for (const QVariant& v : c.values) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            m.appendRow(item);
        }
        vorn::DataGrid grid;
        grid.setModel(&m);
        grid.setColumnKind(0, c.kind);
        grid.setFooterSum(0);
        EXPECT_EQ(grid.footerDisplay(0), c.expected);
    }
}

// One place decides how a number shows: the cell, the footer, the print and the Excel sheet agree.
TEST(DataGridNumbers, ShowByTheirColumnKindOnScreenInTheFooterInPrintAndInExcel) {
    using vorn::NumberKind;
    struct Case {
        NumberKind kind;
        QVariant value;
        QString shown;
        bool right;
        QString excel;
    };
    // Each row gives the kind, the stored value, the text shown, whether it aligns right, and the
    // number format passed on through gridspillNumberFormats.
    const Case cases[] = {
        {NumberKind::Quantity, 2.6, "2.6", true, "General"},
        {NumberKind::Quantity, 16.0, "16", true, "General"},
        {NumberKind::Quantity, 0.1 + 0.2, "0.3", true, "General"},
        {NumberKind::Quantity, 0, "0", true, "General"},
        {NumberKind::Money, 16, "16.00", true, "0.00"},
        {NumberKind::Money, 2.6, "2.60", true, "0.00"},
        {NumberKind::Money, 2.4351, "2.44", true, "0.00"},
        {NumberKind::Money, -0.001, "0.00", true, "0.00"},
        {NumberKind::Money, -14.58, "-14.58", true, "0.00"},
        {NumberKind::Money, QStringLiteral("3.5"), "3.50", true, "0.00"}, // a driver's decimal text
        // Rounded as the books round, half up on the decimal stored, not on the binary value below it.
        {NumberKind::Money, 2.675, "2.68", true, "0.00"},
        {NumberKind::Money, 1.005, "1.01", true, "0.00"},
        {NumberKind::Money, 1.335, "1.34", true, "0.00"},
        {NumberKind::Money, -2.675, "-2.68", true, "0.00"},
        {NumberKind::Money, 999.995, "1000.00", true, "0.00"},
        {NumberKind::FineMoney, 1.00005, "1.0001", true, "0.0000"},
        {NumberKind::Price, 0.00125, "0.0013", true, "0.00##"},
        {NumberKind::FineMoney, 2.43251, "2.4325", true, "0.0000"},
        {NumberKind::FineMoney, 4, "4.0000", true, "0.0000"},
        {NumberKind::Price, 0.125, "0.125", true, "0.00##"},
        {NumberKind::Price, 2.345, "2.345", true, "0.00##"},
        {NumberKind::Price, 2, "2.00", true, "0.00##"},
        {NumberKind::Price, 1.23456, "1.2346", true, "0.00##"},
        {NumberKind::Price, -0.00001, "0.00", true, "0.00##"},
        {NumberKind::Quantity, 1e20, "100000000000000000000", true, "General"},
        // Beyond fifteen digits before the point, the shortest digits that read back as the value, and no
        // exponent.
        {NumberKind::Quantity, std::numeric_limits<double>::max(), "17976931348623157" + QString(292, '0'),
         true, "General"},
        {NumberKind::Quantity, 1234567890123456.0, "1234567890123456", true, "General"},
        {NumberKind::Money, 12345678901234.56, "12345678901234.56", true, "0.00"},
        {NumberKind::Plain, qlonglong(7), "7", true, "General"},
        {NumberKind::Plain, 1234567.891, "1234567.891", true, "General"},
        {NumberKind::Plain, QStringLiteral("00012"), "00012", false, "General"}, // a code stays text
    };
    // One cell per case, checked through cellText, cellAlignment, the HTML cell and the format
    // property. For numbers, the single-value footer sum is checked to show the same text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QStandardItemModel m(0, 1);
        auto* item = new QStandardItem;
        item->setData(c.value, Qt::EditRole);
        m.appendRow(item);
        vorn::DataGrid grid;
        grid.setModel(&m);
        grid.setColumnKind(0, c.kind);
        const auto* delegate = qobject_cast<vorn::GridDelegate*>(grid.itemDelegateForIndex(m.index(0, 0)));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->cellText(m.index(0, 0)), c.shown);
        EXPECT_EQ(bool(delegate->cellAlignment(m.index(0, 0)) & Qt::AlignRight), c.right);
        const QString cell =
            (c.right ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) + c.shown;
        EXPECT_TRUE(grid.toHtml().contains(cell)) << grid.toHtml().toStdString();
        EXPECT_EQ(grid.property("gridspillNumberFormats").toList().value(0).toString(), c.excel);
        // Text such as "00012" stays left-aligned and is not given a footer sum.
        if (c.right) {
            grid.setFooterSum(0);
            EXPECT_EQ(grid.footerDisplay(0), c.shown);
            EXPECT_TRUE(grid.toHtml().contains("<b>" + c.shown + "</b>"));
        }
    }
}

namespace {

// The figures too wide for a default column: the one a receivable balance showed as 3456789012.34,
// positive, and the inbound amount shown as 3578024680.00.
const std::pair<double, const char*> kWideFigures[] = {{-123456789012.34, "-123456789012.34"},
                                                       {246913578024680.00, "246913578024680.00"}};

// What is painted in a cell `strip` wide shows the figure whole, or its front with "…" after it as a
// cell too narrow shows its text; never a figure cut at its front.
::testing::AssertionResult showsWholeOrElided(const vorntest::PaintedText& painted, const QString& figure,
                                              const QRectF& strip) {
    // Passes when the painted text is the whole figure, or a front part of it followed by "…". For
    // example, "-1234567…" passes for "-123456789012.34", while "…9012.34" fails. The painted rect
    // must also lie inside the cell strip, within half a pixel for rounding.
    const QString& t = painted.text;
    const bool front = t == figure || (t.endsWith(QChar(0x2026)) && figure.startsWith(t.chopped(1)));
    if (!front)
        return ::testing::AssertionFailure()
               << "painted \"" << t.toStdString() << "\" for " << figure.toStdString();
    if (painted.rect.left() < strip.left() - 0.5 || painted.rect.right() > strip.right() + 0.5)
        return ::testing::AssertionFailure()
               << "\"" << t.toStdString() << "\" stands from " << painted.rect.left() << " to "
               << painted.rect.right() << ", its cell from " << strip.left() << " to " << strip.right();
    return ::testing::AssertionSuccess();
}

} // namespace

// A figure wider than its column is drawn in the cell and in the footer as the cells draw it: whole,
// or with "…" where it is cut; a wider column shows it whole.
TEST(DataGridNumbers, AFigureWiderThanItsColumnIsNeverCutAtItsFront) {
    // Each wide figure is drawn once in a default (too narrow) column and once in a column widened
    // to fit it.
    for (const auto& [value, figure] : kWideFigures) {
        for (const bool widened : {false, true}) {
            SCOPED_TRACE(std::string(figure) +
                         (widened ? " in a column wide enough" : " in a default column"));
            QStandardItemModel m(1, 2);
            m.setHorizontalHeaderLabels({"A", "B"});
            m.setData(m.index(0, 0), value, Qt::EditRole);
            m.setData(m.index(0, 1), 1, Qt::EditRole);
            vorn::DataGrid grid;
            grid.setModel(&m);
            grid.setColumnKind(0, vorn::NumberKind::Money);
            grid.setFooterSum(0);
            grid.resize(600, 200);
            // The width the figure needs in the grid's font. The widened case adds 20 pixels of
            // room for cell padding.
            const int needs = grid.fontMetrics().horizontalAdvance(figure);
            if (widened)
                grid.setColumnWidth(0, needs + 20);
            grid.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
            if (!widened)
                ASSERT_GT(needs, grid.columnWidth(0)) << "the default column is too narrow for it";

            vorntest::TextRecordingPage page(grid.width(), grid.height());
            grid.render(&page);
            const QRect cell = grid.visualRect(m.index(0, 0));
            // visualRect is in viewport coordinates, while the recorded page holds the whole grid,
            // so the cell is mapped to grid coordinates.
            const QRectF strip(QPointF(grid.viewport()->mapTo(&grid, cell.topLeft())), QSizeF(cell.size()));
            std::vector<vorntest::PaintedText> inColumn;
            // Keeps painted texts that overlap the column horizontally and sit below the cell's
            // top, skipping header "A". That leaves the cell text and the footer text.
            for (const vorntest::PaintedText& p : page.painted())
                if (p.text != "A" && p.rect.center().y() > strip.top() && p.rect.right() > strip.left() &&
                    p.rect.left() < strip.right())
                    inColumn.push_back(p);
            ASSERT_EQ(inColumn.size(), 2u) << "the cell and the footer";
            for (const vorntest::PaintedText& p : inColumn) {
                EXPECT_TRUE(showsWholeOrElided(p, figure, strip));
                if (widened)
                    EXPECT_EQ(p.text, figure);
            }
        }
    }
}

namespace {

// The text a grid's delegate paints in a cell.
struct ScreenText : vorn::GridDelegate {
    using GridDelegate::GridDelegate;
    // Returns the text that initStyleOption puts into the style option, which is what the delegate
    // paints on screen, as opposed to cellText.
    QString of(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }
};

} // namespace

// PostgreSQL hands dates over as date-times, SQLite as their stored text: the grid shows both alike.
TEST(DataGridDates, ShowInOneFormWhateverTheEngineHandsOver) {
    // Date-times show with seconds even at midnight, stored text shows as given, and a plain date
    // shows without a time.
    const struct {
        QVariant value;
        QString shown;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 14), QTime(14, 51, 54)), "2026-12-14 14:51:54"},
        {QDateTime(QDate(2026, 12, 14), QTime(0, 0)), "2026-12-14 00:00:00"},
        {QString("2026-12-14 14:15:38"), "2026-12-14 14:15:38"},
        {QDate(2026, 12, 14), "2026-12-14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QStandardItemModel m(0, 1);
        auto* item = new QStandardItem;
        item->setData(c.value, Qt::EditRole);
        m.appendRow(item);
        vorn::DataGrid grid;
        grid.setModel(&m);
        const auto* delegate = qobject_cast<vorn::GridDelegate*>(grid.itemDelegateForIndex(m.index(0, 0)));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->cellText(m.index(0, 0)), c.shown);
        EXPECT_EQ(ScreenText(&grid).of(m.index(0, 0)), c.shown);
        // Dates appear in HTML as plain left-aligned cells.
        EXPECT_TRUE(grid.toHtml().contains("<td>" + c.shown + "</td>")) << grid.toHtml().toStdString();
    }
}

// F2 opens the editor on the full stored value, not the rounded display; a Money 1.23456 opens as
// "1.23456". A null double opens empty. Whether opened by F2 or by the first digit typed, every
// typed digit is stored unrounded.
TEST(DataGridNumbers, ACellEditorStartsFromTheWholeValueAndKeepsEveryDigitTyped) {
    using vorn::NumberKind;
    struct Case {
        QVariant stored;
        NumberKind kind;
        bool f2; // F2 first, else the first digit typed opens the editor
        QString opensWith;
        const char* typed;
        double taken;
    };
    const Case cases[] = {
        {1.23456, NumberKind::Money, true, "1.23456", "1.255", 1.255},
        {2.925, NumberKind::FineMoney, true, "2.925", "0.125", 0.125},
        {0.1 + 0.2, NumberKind::Quantity, true, "0.30000000000000004", "3.70368", 3.70368},
        {123456789012.3456, NumberKind::Money, true, "123456789012.3456", "1", 1},
        {0.00005, NumberKind::Price, true, "0.00005", "1", 1},
        {qlonglong(10), NumberKind::Quantity, true, "10", "1.255", 1.255},
        {QVariant(QMetaType::fromType<double>()), NumberKind::Money, true, "", "2.345", 2.345},
        {10.0, NumberKind::Quantity, false, "", "1.255", 1.255},
        {2.6, NumberKind::Plain, false, "", "-0.0005", -0.0005},
    };
    // Sends each character to whatever has focus at that moment, because the first key may open an
    // editor that then takes focus.
    const auto typeIntoFocus = [](const char* text) {
        for (const char* p = text; *p; ++p)
            QTest::keyClick(QApplication::focusWidget(), *p);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + c.stored.toString().toStdString());
        QStandardItemModel m(0, 2);
        auto* name = new QStandardItem(QStringLiteral("n"));
        auto* number = new QStandardItem;
        number->setData(c.stored, Qt::EditRole);
        m.appendRow({name, number});
        QWidget window;
        auto* grid = new vorn::DataGrid(&window);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(grid);
        grid->setModel(&m);
        grid->setColumnKind(1, c.kind);
        showActive(&window);
        grid->setFocus();
        // Column 1 holds the number under test; column 0 only gives the row a name.
        grid->setCurrentIndex(m.index(0, 1));

        if (c.f2) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            ASSERT_NE(QApplication::focusWidget(), grid) << "F2 opens the cell's editor";
            EXPECT_EQ(QApplication::focusWidget()->property("text").toString().toStdString(),
                      c.opensWith.toStdString());
            // Ctrl+A selects the editor's text, so the typed digits replace it rather than being
            // added to it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
        typeIntoFocus(c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        // After Enter, focus is back on the grid and the model holds the typed value as a double.
        EXPECT_EQ(QApplication::focusWidget(), grid) << "Enter commits the cell";
        EXPECT_DOUBLE_EQ(m.index(0, 1).data(Qt::EditRole).toDouble(), c.taken);
    }
}

// Eight 100-pixel columns with two frozen. The frozen part is a child QTableView 200 pixels wide
// that keeps its place while the grid scrolls.
TEST(DataGridFrozen, FrozenColumnsStayAndScrolledCellsShowBesideThem) {
    QObject owner;
    QStandardItemModel* m = makeModel(&owner, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"},
                                      {{"a", "b", "c", "d", "e", "f", "g", "h"}, {1, 2, 3, 4, 5, 6, 7, 8}});
    vorn::DataGrid grid;
    grid.setModel(m);
    grid.horizontalHeader()->setDefaultSectionSize(100);
    grid.setFrozenColumnCount(2);
    grid.resize(450, 200);
    showActive(&grid);
    auto* frozen = grid.findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), 200);
    const int frozenLeft = frozen->x();

    // Jumping to column 7 scrolls the grid horizontally, but the frozen part neither moves nor
    // changes width.
    grid.setCurrentIndex(m->index(0, 7));
    EXPECT_GT(grid.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(frozen->x(), frozenLeft);
    EXPECT_EQ(frozen->width(), 200);
    grid.setCurrentIndex(m->index(0, 3));
    // A scrolled column is brought into view right of the frozen 200 pixels, not under them.
    EXPECT_GE(grid.visualRect(m->index(0, 3)).left(), 200)
        << "a scrolled cell never hides under the frozen part";
    const int scrolled = grid.horizontalScrollBar()->value();
    // Moving to a frozen column does not change the horizontal scroll.
    grid.setCurrentIndex(m->index(1, 1));
    EXPECT_EQ(grid.horizontalScrollBar()->value(), scrolled) << "frozen cells are always in view";

    // Typing into a frozen cell edits it where it can be seen, then returns to the grid.
    grid.setFocus();
    grid.setCurrentIndex(m->index(0, 0));
    // A letter typed on a frozen cell opens the editor inside the frozen view, where the cell is
    // visible.
    QTest::keyClick(&grid, Qt::Key_Z);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(frozen->isAncestorOf(editor));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on Enter after the key
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("z"));
    EXPECT_TRUE(grid.hasFocus());

    // Column layout changes reach the frozen part: hiding a frozen column freezes the next one.
    grid.setColumnHidden(0, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frozen->isColumnHidden(2));
    EXPECT_TRUE(frozen->isColumnHidden(3));
}

// saveLayout writes VORN_HOME/layout/<name>.ini. A grid with the same layout name and the same
// column titles gets the order, widths and hidden columns back, including when its columns arrive
// after setModel. Changed titles leave the layout unapplied, and restoreLayout returns false.
TEST(DataGridLayout, SavedLayoutIsRestoredForTheSameColumnsOnly) {
    ProgramFolder folder;
    QObject owner;
    const QStringList titles{"名称", "数量", "金额", "备注"};
    QStandardItemModel* m = makeModel(&owner, titles, {{"a", 1, 2, "x"}});
    const QString name = QStringLiteral("TFormyue_DBGridEh1");
    {
        vorn::DataGrid grid;
        grid.setLayoutName(name);
        grid.setModel(m);
        // Moving section 3 to the front, setting column 1 to 77 pixels and hiding column 2 are the
        // three things checked after restoring.
        grid.horizontalHeader()->moveSection(3, 0);
        grid.setColumnWidth(1, 77);
        grid.setColumnHidden(2, true);
        ASSERT_TRUE(grid.saveLayout());
    }
    EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/layout/TFormyue_DBGridEh1.ini")));
    {
        vorn::DataGrid grid;
        grid.setLayoutName(name);
        grid.setModel(m);
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(3), 0);
        EXPECT_EQ(grid.columnWidth(1), 77);
        EXPECT_TRUE(grid.isColumnHidden(2));
    }
    {
        // A query grid gets its columns only when its first query runs.
        QStandardItemModel later;
        vorn::DataGrid grid;
        grid.setLayoutName(name);
        grid.setModel(&later);
        // Headers appear only after setModel. processEvents lets the grid react to the new columns
        // and apply the saved layout then.
        later.setHorizontalHeaderLabels(titles);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(3), 0);
        EXPECT_TRUE(grid.isColumnHidden(2));
    }
    {
        QStandardItemModel other;
        // The second title differs from the saved ones, so nothing is restored: section 3 stays at
        // 3 and column 2 stays visible.
        other.setHorizontalHeaderLabels({"名称", "单价", "金额", "备注"});
        vorn::DataGrid grid;
        grid.setLayoutName(name);
        grid.setModel(&other);
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(3), 3);
        EXPECT_FALSE(grid.isColumnHidden(2));
        EXPECT_FALSE(grid.restoreLayout());
    }
}

// When a grid is destroyed it saves the layout only if the user changed it. A width set from code
// leaves no file, while a header section moved through the header is written and restored next
// time.
TEST(DataGridLayout, LayoutChangedByTheUserIsSavedWhenTheGridCloses) {
    ProgramFolder folder;
    QObject owner;
    QStandardItemModel* m = makeModel(&owner, {"a", "b", "c"}, {});
    const QString file = folder.path() + QStringLiteral("/layout/w_g.ini");
    {
        vorn::DataGrid grid;
        grid.setLayoutName(QStringLiteral("w_g"));
        grid.setModel(m);
        grid.setColumnWidth(0, 50); // code's own widths are not the user's layout
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    {
        vorn::DataGrid grid;
        grid.setLayoutName(QStringLiteral("w_g"));
        grid.setModel(m);
        grid.horizontalHeader()->moveSection(2, 0);
    }
    vorn::DataGrid grid;
    grid.setLayoutName(QStringLiteral("w_g"));
    grid.setModel(m);
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(2), 0);
}

// Print HTML holds only visible rows and columns, escapes cell text, and sums the visible amounts:
// 1.5 + 3 = 4.5. Parsing it back gives one table with a repeating header row.
TEST(DataGridPrint, HtmlHoldsTheRowsAndColumnsShown) {
    QObject owner;
    QStandardItemModel* m = makeModel(&owner, {"名称", "金额", "备注"},
                                      {{"<a&b>", 1.5, "shown"}, {"b", 2, "hidden row"}, {"c", 3, "z"}});
    vorn::DataGrid grid;
    grid.setModel(m);
    grid.setColumnHidden(2, true);
    grid.setRowHidden(1, true);
    grid.setFooterText(0, QStringLiteral("合计"));
    grid.setFooterSum(1);
    grid.setPrintTitle(QStringLiteral("付款记录"));
    const QString html = grid.toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("付款记录")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;a&amp;b&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("备注")));
    EXPECT_FALSE(html.contains(QStringLiteral("shown")));
    // ">b<" would be the name cell of hidden row 1.
    EXPECT_FALSE(html.contains(QStringLiteral(">b<")));
    EXPECT_TRUE(html.contains(QStringLiteral("4.5")));

    QTextDocument doc;
    doc.setHtml(html);
    QTextTable* table = nullptr;
    // Walks the document's blocks until one lies inside a table.
    for (QTextBlock b = doc.begin(); b.isValid() && !table; b = b.next())
        table = QTextCursor(b).currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 2);
    // Header, rows a and c, and the footer, across the two visible columns.
    EXPECT_EQ(table->rows(), 4) << "header, two rows, footer";
    EXPECT_EQ(table->format().headerRowCount(), 1) << "the header repeats on every page";
    EXPECT_EQ(table->cellAt(3, 0).firstCursorPosition().block().text(), QStringLiteral("合计"));
}

// A printed grid shows every figure whole on one line within the page, its footer's too: a table too
// wide for the page is printed smaller rather than with its figures broken or cut at the page's edge.
TEST(DataGridPrint, FiguresPrintWholeOnOneLineWithinThePage) {
    // One column fits the A4 page at full size, while twelve wide money columns need a scale below
    // 1. Both must still fit on one page.
    for (const int columns : {1, 12}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        QStandardItemModel m(2, columns);
        vorn::DataGrid grid;
        grid.setModel(&m);
        for (int c = 0; c < columns; ++c) {
            // Every column gets the same two figures and a footer sum, so each figure should be
            // painted exactly once per column.
            m.setHeaderData(c, Qt::Horizontal, QStringLiteral("金额"));
            m.setData(m.index(0, c), kWideFigures[0].first, Qt::EditRole);
            m.setData(m.index(1, c), kWideFigures[1].first, Qt::EditRole);
            grid.setColumnKind(c, vorn::NumberKind::Money);
            grid.setFooterSum(c);
        }
        // The footer text of column 0, which is the same in every column.
        const QString sum = grid.footerDisplay(0);
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                             QPageLayout::Millimeter);
        const std::unique_ptr<vorn::HtmlPages> pages = grid.printPages(a4);
        ASSERT_EQ(pages->pageCount(), 1);
        EXPECT_EQ(pages->scale() < 1, columns > 1) << "only a table too wide is printed smaller";
        // The printable area in pixels at 96 dots per inch; the recording page is sized to match.
        const QRect printable = a4.paintRectPixels(96);
        vorntest::TextRecordingPage page(printable.width(), printable.height());
        {
            QPainter painter(&page);
            pages->paintPage(painter, 0);
        }
        std::map<QString, int> figures;
        // Only texts that start with a digit or a minus sign count as figures. Texts starting with
        // one specific character are skipped. Each counted text must lie within the page width, to
        // half a pixel.
        for (const vorntest::PaintedText& p : page.painted()) {
            if (p.text.isEmpty() || !(p.text.front().isDigit() || p.text.front() == '-') ||
                p.text.startsWith(QChar(0x7B2C)))
                continue;
            ++figures[p.text];
            EXPECT_GE(p.rect.left(), -0.5) << p.text.toStdString();
            EXPECT_LE(p.rect.right(), printable.width() + 0.5) << p.text.toStdString();
        }
        // Every figure appears whole exactly `columns` times. A figure broken across lines or cut
        // would show up as extra or missing keys.
        EXPECT_EQ(figures,
                  (std::map<QString, int>{
                      {kWideFigures[0].second, columns}, {kWideFigures[1].second, columns}, {sum, columns}}))
            << "each figure whole, none broken into pieces";
    }
}

// The context menu lists the window's own actions first, then the export item, which hands the
// grid and its footer property to the registered exporter. The column submenu has one checkable
// item per column.
TEST(DataGridMenu, ExportHandsTheGridToTheExporterWithItsFooter) {
    QObject owner;
    QStandardItemModel* m = makeModel(&owner, {"单位", "金额"}, {{"x", 1}, {"y", 2}});
    vorn::DataGrid grid;
    grid.setModel(m);
    grid.setFooterText(0, QStringLiteral("合计"));
    grid.setFooterSum(1);
    auto* own = new QAction(QStringLiteral("删除当前行"), &grid);
    grid.addAction(own);

    QTableView* exported = nullptr;
    QVariantList footer;
    // The lambda captures locals, so the hook is cleared right after triggering, before those
    // locals go out of scope.
    vorn::setGridExcelExporter([&](QTableView* view) {
        exported = view;
        footer = view->property("gridspillFooter").toList();
    });
    std::unique_ptr<QMenu> menu = grid.createContextMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first(), own) << "the window's own items come first";
    QAction* exportItem = nullptr;
    QMenu* columns = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("导出到Excel"))
            exportItem = a;
        if (a->menu() && a->text() == QStringLiteral("显示列"))
            columns = a->menu();
    }
    ASSERT_NE(exportItem, nullptr);
    exportItem->trigger();
    vorn::setGridExcelExporter({});
    EXPECT_EQ(exported, &grid);
    EXPECT_EQ(footer, QVariantList({QStringLiteral("合计"), 3.0}));

    ASSERT_NE(columns, nullptr);
    // One item per model column (2). Triggering the first hides column 0.
    ASSERT_EQ(columns->actions().size(), 2);
    columns->actions().at(0)->trigger();
    EXPECT_TRUE(grid.isColumnHidden(0));
    EXPECT_FALSE(grid.createContextMenu()->findChildren<QMenu*>().isEmpty());
}

// The grid is shown over an AppendRowProxy with a line edit beside it, so leaving the grid has a
// place to go. The window is declared after the proxy and source, so it is destroyed first and
// deletes the grid while its model still exists.
class DataGridEntry : public ::testing::Test {
protected:
    void SetUp() override {
        source.setHorizontalHeaderLabels({"挑选码", "名称", "数量"});
        source.appendRow({new QStandardItem("k"), new QStandardItem("n"), new QStandardItem("1")});
        proxy.setSourceModel(&source);
        grid = new vorn::DataGrid(&window);
        grid->setModel(&proxy);
        other = new QLineEdit(&window);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(other);
        showActive(&window);
        grid->setFocus();
    }
    QModelIndex current() const { return grid->currentIndex(); }

    QStandardItemModel source;
    vorn::AppendRowProxy proxy;
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QWidget window;
    vorn::DataGrid* grid = nullptr;
    QLineEdit* other = nullptr;
};

// Down on the last row appends a pending row in the same column. A second Down adds nothing under
// an untouched row, and Up leaves it and drops it.
TEST_F(DataGridEntry, DownOnTheLastRowStartsARowThatVanishesUntouched) {
    grid->setCurrentIndex(proxy.index(0, 2));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(current(), proxy.index(1, 2)) << "the grid keeps the column";
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(proxy.rowCount(), 2) << "no second new row under an untouched one";
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(source.rowCount(), 1);
    EXPECT_EQ(current(), proxy.index(0, 2));
}

// Typing "a" on the new row opens an editor, and Return commits it into the source. From row 0,
// two Downs reach row 1 and then a new pending row (3 rows). Moving focus to the line edit drops
// that untouched row.
TEST_F(DataGridEntry, TypedRowStaysAndLeavingTheGridDropsAnUntouchedOne) {
    grid->setCurrentIndex(proxy.index(0, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_A);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.rowCount(), 2);
    EXPECT_EQ(source.index(1, 0).data().toString(), QStringLiteral("a"));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(proxy.rowCount(), 2);

    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(proxy.rowCount(), 3);
    other->setFocus();
    EXPECT_EQ(proxy.rowCount(), 2);
    EXPECT_EQ(source.rowCount(), 2);
}

// An empty grid gets a pending row at (0,0) when it gains focus. appendRow(2) then reuses that row
// and moves to its column 2.
TEST_F(DataGridEntry, EmptyGridOffersARowWhenItGetsTheFocus) {
    other->setFocus();
    source.removeRows(0, 1);
    grid->setFocus();
    EXPECT_EQ(proxy.rowCount(), 1);
    EXPECT_TRUE(proxy.hasPendingRow());
    EXPECT_EQ(current(), proxy.index(0, 0));
    EXPECT_TRUE(grid->appendRow(2));
    EXPECT_EQ(current(), proxy.index(0, 2));
}

// Tab moves cell by cell and leaves the grid from the last column to the next control. Shift+Tab
// returns to the grid, and leaves it backwards from the first column.
TEST_F(DataGridEntry, TabRunsThroughTheCellsAndLeavesFromTheLastOne) {
    grid->setCurrentIndex(proxy.index(0, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(current(), proxy.index(0, 2));
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other) << "from the last cell on to the next control";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(grid->hasFocus());
    grid->setCurrentIndex(proxy.index(0, 0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(grid->hasFocus()) << "Shift+Tab from the first cell leaves backwards";
}
