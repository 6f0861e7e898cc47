/*
 * Tests summing of stock batches for the goods on the chosen list yueqm, once per engine through
 * VORN_ENGINE_SUITE. The first test calls the functions directly. The second drives the TFORMplkc
 * window: filtering and choosing goods, summing, hiding empty lines, print templates, Excel
 * export, and opening the ledger window. The helpers insert goods into mc, batch rows into kucun
 * and choices into yueqm.
 */
#include "query_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/shell/main_window.h"
#include "vorn/stock/batch_stock.h"
#include "vorn/stock/batch_stock_window.h"
#include "vorn/stock/query_windows.h"
#include "vorn/stock/stock_ledger_window.h"
#include "vorn/widgets/datagrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;
using namespace querytest;
using vorntest::ShellFixture;
using vorntest::TestDb;

namespace {

// gg and tm come from the code; for example, "A" gets gg "gA" and tm "tA".
void addGoods(TestDb& t, const QString& bm, const QString& mc) {
    t.exec("INSERT INTO mc (bm, mc, gg, dw, cd, tm, xz) VALUES (:bm, :mc, :gg, 'kg', 'here', :tm, '0')",
           {{":bm", bm}, {":mc", mc}, {":gg", "g" + bm}, {":tm", "t" + bm}});
}

// SHULIANG and qmkucun both receive the same quantity.
void addBatch(TestDb& t, const QString& bm, double quantity, double amount) {
    t.exec("INSERT INTO kucun (BM, SHULIANG, qmkucun, qmjine) VALUES (:bm, :q, :q2, :je)",
           {{":bm", bm}, {":q", quantity}, {":q2", quantity}, {":je", amount}});
}

void choose(TestDb& t, const QString& bm, const QString& mc) {
    t.exec(QString::fromUtf8("INSERT INTO yueqm (名称, 名称码) VALUES (:mc, :bm)"),
           {{":mc", mc}, {":bm", bm}});
}

// A with two batches, B sold out, C never received, D sold out with residues of the additions, E not
// chosen.
void addStock(TestDb& t) {
    // A sums to 8 in quantity and 16.5 in amount. D's three batches cancel out, and the test reads
    // its sum as exactly 0.
    addBatch(t, "A", 5, 10);
    addBatch(t, "A", 3, 6.5);
    addBatch(t, "B", 0, 0);
    addBatch(t, "D", 0.1, 0.1);
    addBatch(t, "D", 0.2, 0.2);
    addBatch(t, "D", -0.3, -0.3);
    addBatch(t, "E", 7, 7);
}

// Sorted without case, so the comparison does not depend on the row order of the engine or on the
// case of "a".
QStringList chosenCodes(QSqlDatabase& db, bool nonZeroOnly) {
    QSqlQuery q = ledgero::run(db, chosenStockSql(nonZeroOnly));
    QStringList codes;
    while (q.next())
        codes << q.record().value(u("名称码")).toString();
    codes.sort(Qt::CaseInsensitive);
    return codes;
}

} // namespace

class BatchStock : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(BatchStock);

TEST_P(BatchStock, SumsEveryBatchOfTheChosenGoods) {
    TestDb t(GetParam());
    addStock(t);
    for (const char* code : {"a", "B", "C", "D"}) // codes compare without case
        choose(t, code, QString("name ") + code);
    EXPECT_TRUE(chosenStockTotals(t.db()).quantity.isNull()) << "nothing summed yet";

    QList<std::pair<int, int>> steps;
    // Four codes are chosen, but C has no batch. sumChosenStock returns 3 and reports three
    // progress steps, the last of them (3, 3).
    EXPECT_EQ(sumChosenStock(t.db(), [&](int done, int count) { steps << std::pair{done, count}; }), 3);
    EXPECT_EQ(steps.size(), 3);
    EXPECT_EQ(steps.last(), (std::pair{3, 3}));

    struct Expected {
        const char* code;
        QVariant quantity, amount;
    };
    const QVariant none;
    // Never received (C) stays NULL, while sold-out goods (B, D) read 0.
    for (const Expected& e : {Expected{"a", 8.0, 16.5}, Expected{"B", 0.0, 0.0}, Expected{"C", none, none},
                              Expected{"D", 0.0, 0.0}}) {
        QSqlQuery q =
            ledgero::run(t.db(), {QString::fromUtf8("SELECT 数量3, 金额3 FROM yueqm WHERE 名称码 = :bm"),
                                  {{":bm", QString(e.code)}}});
        ASSERT_TRUE(q.next()) << e.code;
        EXPECT_EQ(q.value(0).isNull(), e.quantity.isNull()) << e.code;
        EXPECT_EQ(q.value(0).toDouble(), e.quantity.toDouble()) << e.code;
        EXPECT_EQ(q.value(1).toDouble(), e.amount.toDouble()) << e.code;
    }
    EXPECT_EQ(chosenCodes(t.db(), false), (QStringList{"a", "B", "C", "D"}));
    EXPECT_EQ(chosenCodes(t.db(), true), QStringList{"a"}) << "sold out and never received are hidden";

    const StockTotals totals = chosenStockTotals(t.db());
    EXPECT_DOUBLE_EQ(totals.quantity.toDouble(), 8);
    EXPECT_DOUBLE_EQ(totals.amount.toDouble(), 16.5);
}

class BatchStockWindow : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(BatchStockWindow);

TEST_P(BatchStockWindow, ChoosesSumsPrintsExportsAndOpensTheLedger) {
    ShellFixture f(GetParam());
    f.login("00");
    registerQueryWindows();
    addGoods(f.db(), "A", "Apple");
    addGoods(f.db(), "C", "Cherry");
    addGoods(f.db(), "E", "Elder");
    addStock(f.db());
    // The leftover choice X must be gone once the window is shown, as the check after show()
    // confirms.
    choose(f.db(), "X", "left by an earlier query");
    shipTemplate(f.folder(), "KC");
    shipTemplate(f.folder(), "kcJE");

    TFORMplkc w;
    EXPECT_EQ(w.windowTitle(), u("批量库存查询"));
    w.show();
    EXPECT_EQ(w.chosenModel()->rowCount(), 0) << "showing empties the list";
    ASSERT_EQ(w.dbmc->model()->rowCount(), 3);
    EXPECT_TRUE(w.DBGrid1->isColumnHidden(5)) << "amounts hidden until asked for";

    w.Edit1->setText("e"); // Apple, Cherry, Elder all hold an "E"
    w.Edit1->setText("el");
    ASSERT_EQ(w.dbmc->model()->rowCount(), 1);
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(0, 0));
    // Called directly so the SE button is enabled without waiting for the timer.
    w.selection().updateButtons(); // what the timer does
    w.SE->click();
    w.Edit1->clear();
    ASSERT_EQ(w.dbmc->model()->rowCount(), 2);
    // Choosing row 0 twice takes both remaining goods, as the chosen count of 3 confirms.
    for (int i = 0; i < 2; ++i) {
        w.dbmc->setCurrentIndex(w.dbmc->model()->index(0, 0));
        w.selection().selectCurrent();
    }
    ASSERT_EQ(w.chosenModel()->rowCount(), 3);

    w.Button1->click();
    // SL is 8 for Apple plus 7 for Elder, 15 in all. JE is 16.5 plus 7, 23.50 in all. Cherry adds
    // nothing.
    EXPECT_EQ(w.SL->text(), "15");
    EXPECT_EQ(w.JE->text(), "23.50");
    EXPECT_EQ(w.statusText->text(), u("查询完毕！"));
    w.CheckBox1->setChecked(true);
    EXPECT_EQ(w.chosenModel()->rowCount(), 2) << "Cherry has no stock";
    EXPECT_EQ(w.SL->text(), "15") << "totals stay those of the whole list";

    PreviewCatcher preview;
    w.BitBtn1->click();
    EXPECT_EQ(preview.shown, 1);
    EXPECT_TRUE(preview.html.contains(u("Elder")));
    EXPECT_TRUE(preview.html.contains("15"));
    // With CheckBox2 off, the template without amounts is used; turning it on switches to kcJE and
    // shows column 5.
    EXPECT_FALSE(preview.html.contains("23.5")) << "no amounts without the amount column";
    w.CheckBox2->setChecked(true);
    EXPECT_FALSE(w.DBGrid1->isColumnHidden(5));
    EXPECT_EQ(w.templateName(), "kcJE");
    w.BitBtn1->click();
    EXPECT_TRUE(preview.html.contains("23.50"));

    QTemporaryDir dir;
    UrlCatcher desktop;
    saveExportAs(dir.filePath("stock.xlsx"));
    w.exportExcel->trigger();
    // Three sheet rows: the titles and the two lines left after CheckBox1 hides Cherry.
    EXPECT_EQ(sheetRowCount(dir.filePath("stock.xlsx")), 3) << "titles and the two rows shown";

    w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(1, 0));
    const QSqlRecord chosen = w.chosenModel()->record(1);
    // The ledger opens for the line under the cursor. A second call returns the same window, so
    // one subwindow stays open.
    Tformkcmx* ledger = w.N1Click();
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->edbm->text(), chosen.value(u("名称码")).toString());
    EXPECT_EQ(ledger->edmc->text(), chosen.value(u("名称")).toString());
    EXPECT_EQ(w.N1Click(), ledger) << "an open ledger is used again";
    EXPECT_EQ(f.main().background()->subWindowList().size(), 1);

    w.close();
    // After closing, no mc row keeps xz '1', and the three chosen lines stay in yueqm.
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(), 0);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM yueqm").toInt(), 3) << "the list stays until next shown";
    EXPECT_TRUE(w.SL->text().isEmpty());
}
