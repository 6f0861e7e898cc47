/*
 * Checks the stock ledger query and its window against each database engine the suite runs on. The
 * query tests fill kucunmx through addLedger and read back what queryLedger returns for a range of
 * dates: an opening row, then the movement rows. They also check the balance and totals helpers
 * beside it. The window tests drive Tformkcmx through its buttons, date editors and goods picker,
 * and catch the print preview, the exported sheet and the shell's messages instead of showing
 * them.
 */
#include "query_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/messages.h"
#include "vorn/stock/stock_ledger.h"
#include "vorn/stock/stock_ledger_window.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;
using namespace querytest;
using vorntest::ShellFixture;
using vorntest::TestDb;

namespace {

// Three movements of G1 (3/1, 3/5 18:00, 3/10), one of another item on 3/5, and an opening row an
// older version left behind in the table.
void addLedger(TestDb& t) {
    // Going by the cases below, each row gives bm, date, danhao, zhaiyao, in quantity and out
    // quantity, then the stock quantity and stock amount after the movement; D1 leaves 10 at 25,
    // and D2's 3 out leaves 7.
    addLedgerRow(t, {"G1", "2024-03-01 09:00:00", "D1", u("入库"), 10, 0, 10, 25});
    addLedgerRow(t, {"G2", "2024-03-05 10:00:00", "X1", u("入库"), 4, 0, 4, 8});
    addLedgerRow(t, {"G1", "2024-03-05 18:00:00", "D2", u("出库"), 0, 3, 7, 17.5});
    // Its 99 and 99 must never turn up as an opening balance: every case below expects figures
    // taken from the movement rows instead.
    addLedgerRow(t, {"G1", "", "", kOpeningSummary, 0, 0, 99, 99});
    addLedgerRow(t, {"G1", "2024-03-10 08:30:00", "D3", u("入库"), 5, 0, 12, 30});
}

// Lists each row's danhao in order, so a case can compare the movement rows by their numbers
// alone.
QStringList numbers(const ReportRows& rows) {
    QStringList out;
    for (const ReportRow& r : rows)
        out << ledgero::readText(r.value("danhao"));
    return out;
}

// Counts stored rows carrying the opening summary; the query tests expect the one addLedger wrote,
// the window test none.
int openingRowsStored(TestDb& t) {
    return t.scalar("SELECT count(*) FROM kucunmx WHERE zhaiyao = :z", {{":z", kOpeningSummary}}).toInt();
}

} // namespace

// Each test gets an engine name as its parameter and hands it to TestDb or ShellFixture.
class StockLedger : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(StockLedger);

TEST_P(StockLedger, OpeningRowAndRowsFollowTheDateRange) {
    TestDb t(GetParam());
    addLedger(t);
    struct Case {
        const char* name;
        QDate start, end;
        double openingQuantity, openingAmount;
        QStringList numbers; // after the opening row
    };
    // Worked through the rows: starting 3/5 or 3/2, the last movement before the start is D1, so
    // the opening is 10 and 25; starting 3/11 it is D3, with 12 and 30. With no start nothing lies
    // before the range, so the opening row carries zeros. An end of 3/5 still takes D2 at 18:00,
    // so the end bound covers the whole day, and G2's row on 3/5 never appears.
    const Case cases[] = {
        {"one day holds its evening row", {2024, 3, 5}, {2024, 3, 5}, 10, 25, {"D2"}},
        {"no dates: everything", {}, {}, 0, 0, {"D1", "D2", "D3"}},
        {"only an end: no opening balance", {}, {2024, 3, 5}, 0, 0, {"D1", "D2"}},
        {"only a start", {2024, 3, 2}, {}, 10, 25, {"D2", "D3"}},
        {"after the last movement", {2024, 3, 11}, {}, 12, 30, {}},
        {"before the first movement", {2024, 1, 1}, {2024, 2, 1}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The code is passed as lowercase g1 and still finds G1's rows; 07 must come back in the
        // opening row's czy field.
        const ReportRows rows = queryLedger(t.db(), "g1", c.start, c.end, "07");
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        const ReportRow& first = rows.first();
        EXPECT_EQ(first.value("zhaiyao").toString(), kOpeningSummary) << c.name;
        EXPECT_DOUBLE_EQ(first.value("kucunshuliang").toDouble(), c.openingQuantity) << c.name;
        EXPECT_DOUBLE_EQ(first.value("kucunjine").toDouble(), c.openingAmount) << c.name;
        // The opening unit price is amount over quantity, 25 / 10 or 30 / 12, both 2.5; with no
        // quantity it is expected to be 0.
        EXPECT_DOUBLE_EQ(first.value("kucundanjia").toDouble(), c.openingQuantity ? 2.5 : 0) << c.name;
        EXPECT_EQ(first.value("czy").toString(), "07") << c.name;
        // The opening row carries no goods code and no date.
        EXPECT_TRUE(first.value("bm").isNull() && first.value("rq").isNull()) << c.name;
        EXPECT_EQ(numbers(rows.mid(1)), c.numbers) << c.name;
    }
    // Six queries ran and the count is still the single row addLedger stored, so the opening row
    // exists in the result only.
    EXPECT_EQ(openingRowsStored(t), 1) << "queries write nothing";
}

TEST_P(StockLedger, OpeningBalanceIsTheLatestRowByIdAndRowsShowByDate) {
    TestDb t(GetParam());
    addLedger(t);
    // Entered late with an early date: the highest id before the start wins, the list puts it first.
    addLedgerRow(t, {"G1", "2024-02-20 12:00:00", "D0", u("入库"), 1, 0, 13, 32});
    // Before 3/5 both D1 (3/1) and D0 (2/20) qualify; D0 has the higher id, so its 13 and 32 win
    // although its date is earlier.
    const LedgerBalance b = openingBalance(t.db(), "G1", {2024, 3, 5});
    EXPECT_DOUBLE_EQ(b.quantity, 13);
    EXPECT_DOUBLE_EQ(b.amount, 32);
    // The list, by contrast, orders by date, so D0 comes before D1.
    EXPECT_EQ(numbers(queryLedger(t.db(), "G1", {}, {}, "07").mid(1)), (QStringList{"D0", "D1", "D2", "D3"}));

    const LedgerTotals totals = ledgerTotals(queryLedger(t.db(), "G1", {}, {}, "07"));
    // In quantity adds D0, D1 and D3: 1 + 10 + 5 = 16; out quantity is D2's 3 alone.
    EXPECT_DOUBLE_EQ(totals.inQuantity, 16);
    EXPECT_DOUBLE_EQ(totals.inAmount, 32);
    EXPECT_DOUBLE_EQ(totals.outQuantity, 3);
    EXPECT_DOUBLE_EQ(totals.outAmount, 6);
}

class StockLedgerWindow : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(StockLedgerWindow);

TEST_P(StockLedgerWindow, QueriesPrintsAndExportsWithoutStoringTheOpeningRow) {
    ShellFixture f(GetParam());
    f.login("00");
    f.db().exec("DELETE FROM kucunmx");
    addLedgerRow(f.db(), {"G1", "2024-03-01 09:00:00", "D1", u("入库"), 10, 0, 10, 25});
    addLedgerRow(f.db(), {"G1", "2024-03-05 18:00:00", "D2", u("出库"), 0, 3, 7, 17.5});
    addLedgerRow(f.db(), {"G1", "2024-03-10 08:30:00", "D3", u("入库"), 5, 0, 12, 30});
    shipTemplate(f.folder(), "kcmx");

    Tformkcmx w;
    EXPECT_EQ(w.objectName(), "formkcmx");
    EXPECT_EQ(w.windowTitle(), u("库存明细帐"));
    // Querying before any goods is chosen only shows a message and leaves the grid empty.
    w.Button2->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有选择名称！")});
    EXPECT_TRUE(w.rows().isEmpty());

    // edth's text reappears in the print beside the name, spec and unit given here.
    w.setGoods("G1", u("阿莫西林"), "0.25g", u("盒"));
    w.edth->setText("6901");
    w.ksrq->setDate({2024, 3, 5});
    w.jsrq->setDate({2024, 3, 5});
    w.Button2->click();
    QAbstractItemModel* m = w.DBGridEh1->model();
    // Two grid rows: the opening row (10, carried from D1) and D2, the only movement on 3/5.
    ASSERT_EQ(m->rowCount(), 2);
    const int summary = int(ledgerFields().indexOf("zhaiyao"));
    const int balance = int(ledgerFields().indexOf("kucunshuliang"));
    const int number = int(ledgerFields().indexOf("danhao"));
    EXPECT_EQ(m->index(0, summary).data().toString(), kOpeningSummary);
    EXPECT_DOUBLE_EQ(m->index(0, balance).data().toDouble(), 10);
    EXPECT_EQ(m->index(1, number).data().toString(), "D2");
    EXPECT_EQ(m->index(1, int(ledgerFields().indexOf("rq"))).data().toString(), "2024-03-05 18:00:00");
    // The bm column stays hidden, and the in-quantity header is split over two lines.
    EXPECT_TRUE(w.DBGridEh1->isColumnHidden(int(ledgerFields().indexOf("bm"))));
    EXPECT_EQ(m->headerData(int(ledgerFields().indexOf("rukushuliang")), Qt::Horizontal).toString(),
              u("入库\n数量"));
    // A second query must not store an opening row either: none is stored and only the three
    // movements remain.
    w.Button2->click();
    EXPECT_EQ(openingRowsStored(f.db()), 0) << "the opening row lives in the window only";
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM kucunmx").toInt(), 3);

    PreviewCatcher preview;
    // Button3 prints; the preview must carry the goods header, the opening summary, D2 and its
    // stock amount of 17.5.
    w.Button3->click();
    EXPECT_EQ(preview.shown, 1);
    EXPECT_EQ(preview.title, u("库存明细帐"));
    for (const char* shown :
         {"品名:阿莫西林", "规格:0.25g", "单位:盒", "条码:6901", "上期结转", "D2", "17.5"})
        EXPECT_TRUE(preview.html.contains(u(shown))) << shown;

    QTemporaryDir dir;
    UrlCatcher desktop;
    // The save dialog is answered with a path in a temporary folder, and the export then asks the
    // desktop to open the file exactly once.
    saveExportAs(dir.filePath("ledger.xlsx"));
    w.Button4->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(sheetRowCount(dir.filePath("ledger.xlsx")), 4) << "titles, two rows, totals";
}

// A unit price shows the decimals it holds, up to four, in the grid, its print and its sheet: the
// price received beside the stock's unit cost on one row reads alike.
TEST_P(StockLedgerWindow, UnitPricesShowTheDecimalsTheyHold) {
    ShellFixture f(GetParam());
    f.login("00");
    f.db().exec("DELETE FROM kucunmx");
    // One row whose prices carry three decimals and whose amount carries two, to see each shown
    // with the decimals it holds.
    f.db().exec("INSERT INTO kucunmx (bm, mc, rq, danhao, zhaiyao, rukushuliang, rukudanjia, rukujine, "
                "chukushuliang, chukudanjia, chukujine, kucunshuliang, kucundanjia, kucunjine, czy) VALUES "
                "('G1', 'G', '2024-03-05 10:00:00', 'D1', 'in', 2, 2.345, 4.69, 0, 0.125, 0, 2, 2.345, 4.69, "
                "'01')");
    shipTemplate(f.folder(), "kcmx");
    Tformkcmx w;
    w.setGoods("G1", u("阿莫西林"), "0.25g", u("盒"));
    w.ksrq->setDate({2024, 3, 5});
    w.jsrq->setDate({2024, 3, 5});
    w.Button2->click();
    ASSERT_EQ(w.DBGridEh1->model()->rowCount(), 2);
    const auto shown = [&w](const char* field) {
        return vorntest::shownText(*w.DBGridEh1, 1, int(ledgerFields().indexOf(field)));
    };
    // Row 1 is the stored row after the opening row; 2.345 is neither rounded to two decimals nor
    // padded to four.
    EXPECT_EQ(shown("rukudanjia"), "2.345");
    EXPECT_EQ(shown("kucundanjia"), "2.345");
    EXPECT_EQ(shown("chukudanjia"), "0.125");
    EXPECT_EQ(shown("rukujine"), "4.69");

    PreviewCatcher preview;
    w.Button3->click();
    ASSERT_EQ(preview.shown, 1);
    // 2.35 followed by < would be a rounded price closing an HTML cell, and 2.3450 a padded one.
    EXPECT_FALSE(preview.html.contains("2.35<")) << preview.html.toStdString();
    EXPECT_FALSE(preview.html.contains("2.3450")) << preview.html.toStdString();
    EXPECT_TRUE(preview.html.contains("0.125"));

    QTemporaryDir dir;
    UrlCatcher desktop;
    saveExportAs(dir.filePath("ledger.xlsx"));
    w.Button4->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    // The sheet format 0.00## shows at least two and at most four decimals.
    EXPECT_TRUE(vorntest::zipEntry(dir.filePath("ledger.xlsx"), "xl/styles.xml").contains("0.00##"))
        << "prices keep up to four decimals in the sheet";
}

TEST_P(StockLedgerWindow, TypedDatesBoundTheQueryToTheDaysTyped) {
    ShellFixture f(GetParam());
    f.login("00");
    f.db().exec("DELETE FROM kucunmx");
    addLedger(f.db());
    Tformkcmx w;
    w.setGoods("G1", u("阿莫西林"), "0.25g", u("盒"));
    // The window has to be shown and active for the simulated key presses to reach its editors.
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        const char* start; // typed over what the editor holds; empty: the text is rubbed out
        const char* end;
        QStringList numbers;
        QString refused;
    };
    // Run in order on one window: a refused start keeps the day the editor held before.
    const Case cases[] = {
        {"2024-03-05", "2024/03/05", {"D2"}, {}},
        {"2024.03.02", "", {"D2", "D3"}, {}},
        {"20240311", "", {}, {}},
        {"2024-02-30", "2024-03-10", {}, u("'2024-02-30' 不是有效的日期")},
        {"", "2024-03-05", {"D1", "D2"}, {}},
    };
    // Trace: after case three the start holds 2024-03-11. Case four's 2024-02-30 is refused, so
    // the start stays 3/11 while the end becomes 3/10, before it, and no rows come back. Dashes,
    // slashes, dots and no separators are all read as dates.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        f.messages().clear();
        w.Button1->setFocus();
        // Tab from Button1 must land in the start editor, where the typed text replaces what it
        // held.
        vorntest::press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w.ksrq);
        const QString held = w.ksrq->text();
        // An empty start means a single Backspace has to leave no start date, as case five's rows
        // D1 and D2 show.
        if (*c.start)
            vorntest::type(c.start);
        else
            vorntest::press(Qt::Key_Backspace);
        vorntest::press(Qt::Key_Tab);
        if (!c.refused.isEmpty()) {
            // Back in the box, the day it held selected for the next keys to replace.
            EXPECT_TRUE(vorntest::backInRefused(w.ksrq, held));
            vorntest::press(Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), w.jsrq);
        if (*c.end)
            vorntest::type(c.end);
        else
            vorntest::press(Qt::Key_Backspace);
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        EXPECT_EQ(numbers(w.rows().mid(1)), c.numbers);
        // Only the refused day produces a message; every other case must leave the shell silent.
        EXPECT_EQ(f.messages().texts(), c.refused.isEmpty() ? QStringList() : QStringList{c.refused});
    }
}

TEST_P(StockLedgerWindow, GoodsPickFillsTheGoodsAndEmptyResultPrintsNothing) {
    ShellFixture f(GetParam());
    // Name and spec are stored with surrounding spaces to show that the window trims them.
    f.db().exec("INSERT INTO mc (bm, mc, gg, dw, tm, xz) VALUES ('G7', ' Tea ', '5g ', 'kg', '777', '0')");
    // The shared goods list is reread so the picker can offer G7.
    VORN_DATA->requeryGoods(TVORN_DATA::goodsListSql());
    Tformkcmx w;
    int picks = 0;
    {
        // Answers each modal picker: the first time it cancels and the second time it accepts row
        // 0, after checking that the ledger opens it with StockMode 0 and cbnot0 neither enabled
        // nor checked.
        ScopedModalHook hook([&](QDialog& d) {
            auto& picker = dynamic_cast<TFORMSELECT&>(d);
            ++picks;
            EXPECT_EQ(picker.StockMode, 0);
            EXPECT_FALSE(picker.cbnot0->isEnabled());
            EXPECT_FALSE(picker.cbnot0->isChecked());
            picker.setCurrentRow(0);
            return picks == 1 ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
        w.Button1->click();
        EXPECT_TRUE(w.edbm->text().isEmpty()) << "cancel changes nothing";
        w.Button1->click();
    }
    EXPECT_EQ(w.edbm->text(), "G7");
    EXPECT_EQ(w.edmc->text(), "Tea");
    EXPECT_EQ(w.edgg->text(), "5g");
    EXPECT_EQ(w.eddw->text(), "kg");
    EXPECT_EQ(w.edth->text(), "777");
    EXPECT_EQ(w.lbmc->text(), u("当前名称:Tea/5g"));

    PreviewCatcher preview;
    w.Button3->click();
    EXPECT_EQ(preview.shown, 0) << "nothing queried yet";
}
