/*
 * Tests the sales (outbound) document window TFormchukuS against each database engine the suite
 * parameter names. The window picks goods into staged lines in the CHUKU table of the staging
 * connection, takes typed quantities and prices in its grid, refreshes the line amounts and the
 * total, and saves through the payment dialog Tform_sk into chuku, kucunmx and shoukuan. Modal
 * dialogs are answered by ModalHook functions installed with ScopedModalHook, so pickers and
 * payment run without a user. The fixture records every message for comparison as text. The
 * payment dialog and the inbound range window are also tested on their own.
 */
#include "document_date_typing.h"
#include "goods_key_typing.h"
#include "gridspill/gridspill.h"
#include "pg_cutter.h"
#include "sell_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/reports/report_engine.h"
#include "vorn/reports/tests/preview_catcher.h"
#include "vorn/shell/modal.h"
#include "vorn/stock/number_range_window.h"
#include "vorn/stock/outbound_document.h"
#include "vorn/stock/payment_dialog.h"
#include "vorn/stock/record_query_windows.h"
#include "vorn/stock/windows.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/numberformat.h"
#include "xlsx_peek.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlTableModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;
using namespace selltest;
using reporttest::PreviewCatcher;
using reporttest::shipTemplate;
using vorntest::press;
using vorntest::reactivating;
using vorntest::ShellFixture;
using vorntest::type;

namespace {

// The payment dialog answered with what the customer pays; other dialogs cancelled.
ModalHook paying(const QString& received, QStringList* seen = nullptr) {
    // The hook records each dialog's class name when seen is given. It rejects every dialog except
    // the payment dialog, which it shows, fills with the received amount and accepts. It returns
    // the dialog's own result, so an accept that the dialog refuses is reported as refused.
    return [received, seen](QDialog& dialog) {
        if (seen)
            *seen << dialog.metaObject()->className();
        auto* payment = qobject_cast<Tform_sk*>(&dialog);
        if (!payment)
            return int(QDialog::Rejected);
        // Shown first because showing fills the amount boxes from the amount due, as PaymentDialog
        // tests below expect; typed before, received would be overwritten.
        payment->show();
        payment->edss->setText(received);
        payment->accept();
        return payment->result();
    };
}

// The goods picker chooses `batch` by the keyboard: Enter in its filter box takes the row under
// the cursor. Other dialogs are answered by `others`.
ModalHook choosingBatch(const std::function<int()>& batch, ModalHook others = {}) {
    // batch is a function, read each time a picker opens, so a test can change the chosen batch
    // between picks. Dialogs that are not the goods picker go to others, or are rejected when
    // there is none.
    return reactivating([batch, others](QDialog& dialog) {
        auto* picker = qobject_cast<TFORMSELECT*>(&dialog);
        if (!picker)
            return others ? others(dialog) : int(QDialog::Rejected);
        picker->show();
        QApplication::setActiveWindow(picker);
        // When several rows hold the batch, the last of them stays current, since each match moves
        // the cursor again.
        for (int row = 0; row < VORN_DATA->QMC->rowCount(); ++row)
            if (VORN_DATA->QMC->record(row).value("kucunid").toInt() == batch())
                picker->setCurrentRow(row);
        // The check that focus starts in the barcode box only holds when the select option is 3,
        // as the keyboard tests set it.
        EXPECT_EQ(QApplication::focusWidget(), picker->edtm) << "[option] select 3 starts in the barcode";
        press(Qt::Key_Return);
        return picker->result();
    });
}

// What the sales query shows of every sale: its rows ("|cell|cell|…|"), its total, its print and the
// cells of its sheet, each as the clerk reads them.
struct SalesQueryShown {
    // Each row is joined with "|" on both ends, so a figure can be matched as a whole cell, for
    // example "|1000|".
    QStringList rows;
    // The total is the query window's total box as shown.
    QString total;
    // Holds the HTML of the one print preview that the print button opens.
    QString print;
    // Holds the cell values of the sheet written from the result grid; cell references are
    // dropped.
    QStringList cells;
};

// Opens the sales record query and runs it; rows is the number of result rows the caller expects.
SalesQueryShown salesQueryShown(const QString& folder, int rows) {
    // The "chuku" template is copied into the folder first, so the print button has a template to
    // prepare.
    shipTemplate(folder, "chuku");
    TFORM_SJCX_CHUKU sales;
    sales.show();
    sales.BUTTONCX->click();
    SalesQueryShown shown;
    EXPECT_EQ(sales.result()->rowCount(), rows);
    for (int r = 0; r < sales.result()->rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < sales.dbchuku->model()->columnCount(); ++c)
            texts << vorntest::shownText(*sales.dbchuku, r, c);
        shown.rows << "|" + texts.join("|") + "|";
    }
    shown.total = sales.EDJE->text();
    // The catcher takes the preview in place of a real window; exactly one preview must be shown.
    PreviewCatcher preview;
    sales.bprn->click();
    EXPECT_EQ(preview.shown, 1);
    shown.print = preview.html;
    const QString sheet = folder + "sales.xlsx";
    // The result grid is written to an xlsx file in the folder and read back, so the cells are
    // checked as a spreadsheet program would read them.
    EXPECT_TRUE(gridspill::writeXlsx(*sales.dbchuku, sheet));
    for (const auto& [ref, value] : vorntest::sheetCells(sheet))
        shown.cells << value;
    return shown;
}

} // namespace

class OutboundDocument : public ::testing::TestWithParam<std::string> {
protected:
    // Each test logs in as "00" on fresh sample data. The outbound range is 1..100 with current
    // number 7, so a new window's number is "ch0000000007". The last customer is C001 and select
    // is 1, under which the picker needs no barcode focus.
    OutboundDocument() : f(GetParam()) {
        f.login("00");
        sample = addSample(f.db());
        // Staging goes to the real staging tables on AC_VORNFZ, which the helpers below query
        // directly.
        useRealStagingTables(VORN_DATA->AC_VORNFZ);
        writeOptions(f.folder(), {{"chuqsh", "0000000001"},
                                  {"chujsh", "0000000100"},
                                  {"chudq", "0000000007"},
                                  {"jsfs", "0"},
                                  {"chukudanwei", "C001"},
                                  {"select", "1"}});
    }

    // Returned as a unique_ptr so a test can destroy the window at a chosen point, as the crash
    // test does to stand for a restart.
    std::unique_ptr<TFormchukuS> open() {
        auto w = std::make_unique<TFormchukuS>();
        w->show();
        return w;
    }
    // Lines staged behind the window's back, as an earlier pick and refresh would leave them.
    void stageLines(TFormchukuS& w, const std::vector<StagedLine>& lines) {
        // The lines are inserted straight into staging. The select() that follows reloads the
        // window's model, without which the grid and its sums would not show them.
        for (const StagedLine& l : lines)
            stage(VORN_DATA->AC_VORNFZ, l);
        w.TCHUKUTEMP->select();
    }
    // Counts the staged CHUKU rows, posted or not.
    int staged() { return stagedCount(VORN_DATA->AC_VORNFZ, "CHUKU"); }
    double stagedQuantity() {
        QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql(u("SELECT 数量 FROM CHUKU"), {}));
        // Gives -1 when nothing is staged, so an empty table is told apart from a line of quantity
        // 0.
        return q.next() ? q.value(0).toDouble() : -1;
    }
    int rows(const char* table) { return f.db().scalar(QString("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Writes through the grid's model, as an edit in the cell would, rather than into the staging
    // table.
    void setQuantity(TFormchukuS& w, int row, double quantity) {
        QAbstractItemModel* m = w.DBGrid2->model();
        m->setData(m->index(row, w.TCHUKUTEMP->fieldIndex(u("数量"))), quantity);
    }

    ShellFixture f;
    Sample sample;
};
// Instantiates every TEST_P below once per engine; the parameter goes to ShellFixture.
VORN_ENGINE_SUITE(OutboundDocument);

TEST_P(OutboundDocument, OpensFromItsMenuItemWithTheRangeNumberAndLastCustomer) {
    // Registers the stock windows so the menu id "sjlr_chuku" resolves.
    vorn::stock::registerWindows();
    f.main().openMenuWindow("sjlr_chuku");
    // Opened a second time, the window already open is brought forward, so only one subwindow
    // exists.
    f.main().openMenuWindow("sjlr_chuku");
    const QList<QMdiSubWindow*> children = f.main().background()->subWindowList();
    ASSERT_EQ(children.size(), 1) << "an open outbound window is brought forward";
    auto* w = qobject_cast<TFormchukuS*>(children.first()->widget());
    ASSERT_NE(w, nullptr);
    // The number shown is "ch" followed by the ten-digit current number, 7.
    EXPECT_EQ(w->NU->text(), "ch0000000007");
    EXPECT_EQ(w->edchukudanwei->text(), u("东方药店"));
    EXPECT_EQ(w->edchukudanweibm->text(), "C001");
    EXPECT_TRUE(w->XJ->isChecked());
    // The 名称号 field is headed 规格 and appears in the third visual column, whatever its logical
    // index.
    const int spec = w->TCHUKUTEMP->fieldIndex(u("名称号"));
    EXPECT_EQ(w->DBGrid2->model()->headerData(spec, Qt::Horizontal).toString(), u("规格"));
    EXPECT_EQ(w->DBGrid2->horizontalHeader()->logicalIndex(2), spec) << "third column the clerk sees";

    // Current 101 lies past the last number, 100; the customer code GONE is not on file; and jsfs
    // is empty. So the next window opens with no number, no customer and no payment method
    // checked.
    writeOption(f.folder(), "chudq", "0000000101");
    writeOption(f.folder(), "chukudanwei", "GONE");
    writeOption(f.folder(), "jsfs", "");
    f.messages().clear();
    auto unnumbered = open();
    EXPECT_EQ(f.messages().texts(), QStringList({u("分配的出库单号已用完,请退出.")})) << "said on opening";
    EXPECT_TRUE(unnumbered->isVisible()) << "the window stays usable";
    EXPECT_TRUE(unnumbered->NU->text().isEmpty());
    EXPECT_TRUE(unnumbered->edchukudanweibm->text().isEmpty()) << "a customer that no longer exists";
    EXPECT_FALSE(unnumbered->XJ->isChecked() || unnumbered->ZP->isChecked() || unnumbered->ZZ->isChecked());
    f.messages().clear();
    // Saving in a window without a number only repeats the used-up message.
    unnumbered->save();
    EXPECT_EQ(f.messages().texts(), QStringList({u("分配的出库单号已用完,请退出.")}));
}

TEST_P(OutboundDocument, PicksPricesRefreshesAndSavesASale) {
    auto w = open();
    // This hook accepts the goods picker with batch A's row current, with no keyboard involved.
    ScopedModalHook pickBatchA([this](QDialog& dialog) {
        if (auto* picker = qobject_cast<TFORMSELECT*>(&dialog)) {
            for (int row = 0; row < VORN_DATA->QMC->rowCount(); ++row)
                if (VORN_DATA->QMC->record(row).value("kucunid").toInt() == sample.batchA)
                    picker->setCurrentRow(row);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    w->rzkey->setText(u("阿司"));
    // Button1Click picks by the text in the key box below the grid, stages one line and clears the
    // box.
    w->Button1Click();
    ASSERT_EQ(staged(), 1);
    const QSqlRecord picked = w->TCHUKUTEMP->record(0);
    // Without a member card the line takes the retail price, 4.
    EXPECT_DOUBLE_EQ(picked.value("shoujia").toDouble(), 4) << "no card: retail price dj3";
    EXPECT_EQ(picked.value("kucunid").toInt(), sample.batchA);
    EXPECT_TRUE(w->rzkey->text().isEmpty());

    w->edchukuren->setText(u("王五"));
    // A quantity of 4 at 4 gives the total 16.00 after refreshAll. 金额 on the line is 4 × 2.6 =
    // 10.4, a different figure from the selling amount.
    setQuantity(*w, 0, 4);
    w->refreshAll();
    EXPECT_EQ(w->edje->text(), "16.00");
    EXPECT_DOUBLE_EQ(w->TCHUKUTEMP->record(0).value(u("金额")).toDouble(), 10.4);

    // Paying 15 against 16 due stores the missing 1 as a 优惠 receipt and leaves DiscountAmount at
    // 1.
    ScopedModalHook pay(paying("15"));
    w->save();
    EXPECT_EQ(rows("chuku"), 1);
    EXPECT_EQ(f.db().scalar(u("SELECT 经办人 FROM chuku")).toString(), u("王五"));
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT jin_e FROM shoukuan WHERE fang_shi = '优惠'")).toDouble(), 1);
    EXPECT_EQ(staged(), 0);
    // A saved sale clears the staging and moves the window on to the next number, 8.
    EXPECT_EQ(w->NU->text(), "ch0000000008");
    EXPECT_DOUBLE_EQ(w->ReceivedAmount, 15);
    EXPECT_DOUBLE_EQ(w->DiscountAmount, 1);
}

TEST_P(OutboundDocument, RowRefreshRefusesWrongSignsAndShortStock) {
    auto w = open();
    struct Case {
        bool isReturn;
        double quantity;
        QString message;
    };
    // The cases are a return with a positive quantity, a sale with a negative one, and a sale of
    // 12 from a batch holding 10.
    const Case cases[] = {
        {true, 2, u("退货时数量请输入负数！")},
        {false, -2, u("非退货时数量请输入正数！")},
        {false, 12, u("阿司匹林 0.3g 北京库存不足,将不能出库，当前库存是：10")},
    };
    for (const Case& c : cases) {
        stageLines(*w, {{sample.batchA, c.quantity}});
        w->cbtuihuo->setChecked(c.isReturn);
        f.messages().clear();
        w->refreshAll();
        EXPECT_EQ(f.messages().texts(), QStringList({c.message}));
        // A refused line has its quantity reset to 0, so the total shows 0.00 and nothing wrong
        // stays staged.
        EXPECT_EQ(stagedQuantity(), 0);
        EXPECT_EQ(w->edje->text(), "0.00");
        // Staging is emptied so that each case starts with its single line.
        ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql("DELETE FROM CHUKU", {}));
    }
    // After the last case, a sale, the title still reads as an outbound form.
    EXPECT_EQ(w->Label9->text(), u("   出    库    单   "));
}

TEST_P(OutboundDocument, TypedQuantityAndPriceKeepEveryDigit) {
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    stageLines(*w, {{sample.batchA, 1}});
    w->DBGrid2->setFocus();
    w->DBGrid2->setCurrentIndex(w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex(u("数量"))));
    // Enter in 数量 commits the cell and moves on to the shoujia column, which the assertion below
    // requires before the price is typed.
    type("1.255");
    press(Qt::Key_Return);
    ASSERT_EQ(w->DBGrid2->currentIndex().column(), w->TCHUKUTEMP->fieldIndex("shoujia"));
    type("0.125");
    press(Qt::Key_Return);
    // Events are processed so the cell commit and any message arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(stagedQuantity(), 1.255);
    EXPECT_DOUBLE_EQ(w->TCHUKUTEMP->record(0).value("shoujia").toDouble(), 0.125);
    EXPECT_EQ(vorntest::shownText(*w->DBGrid2, 0, w->TCHUKUTEMP->fieldIndex("shoujia")), "0.125")
        << "the price shows the decimals it holds";
    // The line amount shown is 1.255 × 0.125 = 0.156875, rounded to two decimals: 0.16.
    EXPECT_EQ(vorntest::shownText(*w->DBGrid2, 0, w->TCHUKUTEMP->fieldIndex("shouje")), "0.16");
}

// A quantity or price typed into the grid that cannot be stored is refused as it is typed: the line
// keeps what it held, 应收 stays its sum, and the sale stores only that.
TEST_P(OutboundDocument, TypedNumbersTooLargeToStoreAreRefusedInTheGrid) {
    struct Case {
        const char* column;
        QString typed;
    };
    // The cases are a 30-digit quantity, 10^308 as quantity and as price, and 10^16 as price; none
    // of them can be stored.
    const Case cases[] = {
        {"数量", "123456789012345678901234567890"},
        {"数量", "1" + QString(308, '0')},
        {"shoujia", "1" + QString(308, '0')},
        {"shoujia", "10000000000000000"},
    };
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    stageLines(*w, {{sample.batchA, 2}});
    // Reads a field of the first staged line from the window's model.
    const auto line = [&](const char* field) {
        return w->TCHUKUTEMP->record(0).value(QString::fromUtf8(field)).toDouble();
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace, since one typed text is 309 characters
        // long.
        SCOPED_TRACE(std::string(c.column) + " " + c.typed.left(40).toStdString());
        f.messages().clear();
        w->DBGrid2->setFocus();
        const QModelIndex cell = w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex(u(c.column)));
        w->DBGrid2->setCurrentIndex(cell);
        type(c.typed.toUtf8().constData());
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        // The message is the one numberRefusal builds for that text; the line keeps 2 at 4, so the
        // total stays 8.00.
        EXPECT_EQ(f.messages().texts(), QStringList{numberRefusal(c.typed)});
        EXPECT_DOUBLE_EQ(line("数量"), 2);
        EXPECT_DOUBLE_EQ(line("shoujia"), 4);
        EXPECT_EQ(w->edje->text(), "8.00");
        // The refused text must be back in its cell for editing; Escape then drops it before the
        // next case.
        EXPECT_TRUE(vorntest::backInRefusedCell(*w->DBGrid2, cell, c.typed));
        press(Qt::Key_Escape); // the clerk drops the text
    }
    // Paying exactly the 8 due leaves no discount row.
    ScopedModalHook pay(paying("8"));
    f.messages().clear();
    w->save();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    QSqlQuery sold =
        ledgero::run(f.db().db(), ledgero::Sql(u("SELECT 数量, shoujia, SHOUJE FROM chuku"), {}));
    ASSERT_TRUE(sold.next());
    QStringList stored;
    for (int i = 0; i < 3; ++i)
        stored << (sold.value(i).isNull() ? "NULL" : numberText(sold.value(i).toDouble()));
    EXPECT_EQ(stored.join(" ").toStdString(), "2 4 8");
    EXPECT_FALSE(sold.next());
}

// A number typed into the grid is stored exactly as typed, every digit, or refused with a message that
// names what cannot be kept: digits a double does not hold, or more decimals than a price shows.
TEST_P(OutboundDocument, TypedNumbersAreStoredAsTypedOrRefusedWithTheirLimit) {
    // The shared tail of the significant-digit refusals. The 4-decimal refusal for prices has a
    // message of its own.
    const QString digits = u(" 超出可保存的精度：数值最多保存 15 位有效数字");
    struct Case {
        const char* column;
        const char* typed;
        QString refusal; // empty: stored as typed
    };
    // Quantities of 15, 16 and 17 significant digits pass when the double keeps them;
    // 9.999999999999999 does not. Prices are refused past what a double keeps and past four
    // decimals, so 1.23456 is refused and 1.2346 is stored.
    const Case cases[] = {
        {"数量", "1.23456789012345", {}},                                 // 15 significant digits
        {"数量", "1.234567890123456", {}},                                // 16 that a double holds
        {"数量", "9.999999999999999", u("'9.999999999999999'") + digits}, // 16 it does not
        {"数量", "1.2345678901234567", {}},                               // 17 that a double holds
        {"shoujia", "1234567890123.45", {}},
        {"shoujia", "12345678901234.56", {}},
        {"shoujia", "99999999999999.99", u("'99999999999999.99'") + digits},
        {"shoujia", "100000000000000.01", u("'100000000000000.01'") + digits},
        {"shoujia", "999999999999999.9999", u("'999999999999999.9999'") + digits},
        {"shoujia", "1.23456", u("'1.23456' 超出可保存的精度：最多 4 位小数")},
        {"shoujia", "1.2346", {}},
    };
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    stageLines(*w, {{sample.batchA, 2}});
    // kept holds the text expected back for each column. It changes only when a typed text is
    // taken, so after a refusal both columns must still hold their earlier value.
    std::map<std::string, QString> kept = {{"数量", "2"}, {"shoujia", "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        f.messages().clear();
        w->DBGrid2->setFocus();
        const QModelIndex cell = w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex(u(c.column)));
        w->DBGrid2->setCurrentIndex(cell);
        type(c.typed);
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.messages().texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        // A taken text is stored as typed; a refused one must sit in its cell again and is dropped
        // with Escape.
        if (c.refusal.isEmpty())
            kept[c.column] = QString::fromUtf8(c.typed);
        else if (vorntest::backInRefusedCell(*w->DBGrid2, cell, c.typed))
            press(Qt::Key_Escape); // the clerk drops the text
        else
            ADD_FAILURE() << "the refused text is not back in its cell";
        // Both columns are checked after every case, so a refusal in one column is proven not to
        // have touched the other.
        for (const auto& [column, text] : kept)
            EXPECT_EQ(numberText(w->TCHUKUTEMP->record(0).value(u(column.c_str())).toDouble()), text)
                << column;
    }
    // The hook pays whatever total the window shows, so the save takes no discount.
    ScopedModalHook pay(paying(w->edje->text()));
    f.messages().clear();
    w->save();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    QSqlQuery sold = ledgero::run(f.db().db(), ledgero::Sql(u("SELECT 数量, shoujia FROM chuku"), {}));
    ASSERT_TRUE(sold.next());
    EXPECT_EQ(numberText(sold.value(0).toDouble()), kept["数量"]);
    EXPECT_EQ(numberText(sold.value(1).toDouble()), kept["shoujia"]);
}

// The sale of the books' example: 1000 at 1.23456 is refused (a price shows four decimals), 1000 at
// 1.2346 is stored as shown; the grid, the delivery note, the record query, its print and its sheet
// show figures that multiply and add up to what is stored.
TEST_P(OutboundDocument, FiguresShownAndPrintedMultiplyAndAddUpToWhatIsStored) {
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const int big = addBatch(f.db(), "000001", 2000, 2600, "Z");
    // Two lines: the first of a new batch, overwritten below by typing, and batch A at 3 for 0.125
    // with the staged figure 2.6.
    stageLines(*w, {{big, 1}, {sample.batchA, 3, 2.6, 0.125}});
    // Always types into row 0, the line of the new batch.
    const auto typeInto = [&](const char* column, const char* text) {
        w->DBGrid2->setFocus();
        w->DBGrid2->setCurrentIndex(w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex(u(column))));
        type(text);
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    typeInto("数量", "1000");
    typeInto("shoujia", "1.23456");
    EXPECT_EQ(f.messages().texts(), QStringList{u("'1.23456' 超出可保存的精度：最多 4 位小数")});
    // The clerk types the price again at once, over the refused one.
    ASSERT_TRUE(vorntest::backInRefusedCell(
        *w->DBGrid2, w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex("shoujia")), "1.23456"));
    type("1.2346");
    press(Qt::Key_Return);
    w->refreshAll();
    const auto shown = [&](int row, const char* column) {
        return vorntest::shownText(*w->DBGrid2, row, w->TCHUKUTEMP->fieldIndex(u(column)));
    };
    EXPECT_EQ(QStringList({shown(0, "数量"), shown(0, "shoujia"), shown(0, "shouje")}).join(" | "),
              "1000 | 1.2346 | 1234.60");
    EXPECT_EQ(QStringList({shown(1, "数量"), shown(1, "shoujia"), shown(1, "shouje")}).join(" | "),
              "3 | 0.125 | 0.38");
    EXPECT_EQ(w->edje->text(), "1234.98");
    // The delivery note is prepared from the staged lines and the total. Each figure is looked for
    // between tags, so it must appear as a whole cell text.
    const PreparedReport note = prepareReport(
        VORN_MODEL_DIR, "chukudan", w->deliveryNote(stagedLinesOf(VORN_DATA->AC_VORNFZ, "CHUKU"), 1234.98));
    for (const char* figure : {">1000<", ">1.2346<", ">1234.60<", ">0.125<", ">0.38<"})
        EXPECT_TRUE(note.html.contains(figure)) << figure;

    ScopedModalHook pay(paying("1234.98"));
    f.messages().clear();
    w->save();
    ASSERT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    QStringList stored;
    QSqlQuery sold =
        ledgero::run(f.db().db(), ledgero::Sql(u("SELECT 数量, shoujia, SHOUJE FROM chuku ORDER BY ID"), {}));
    while (sold.next())
        stored << QStringList({numberText(sold.value(0).toDouble()), numberText(sold.value(1).toDouble()),
                               numberText(sold.value(2).toDouble())})
                      .join(" ");
    // The stored amount of the second line is 0.38, the shown rounding, not 0.375. This is why the
    // figures multiply and add up as shown.
    EXPECT_EQ(stored, QStringList({"1000 1.2346 1234.6", "3 0.125 0.38"}));
    // The receipts add up to the amount paid, 1234.98, so no discount is recorded.
    EXPECT_EQ(numberText(f.db().scalar("SELECT SUM(jin_e) FROM shoukuan").toDouble()), "1234.98");

    const SalesQueryShown sales = salesQueryShown(f.folder(), 2);
    ASSERT_EQ(sales.rows.size(), 2);
    EXPECT_TRUE(sales.rows[0].contains("|1000|") && sales.rows[0].contains("|1.2346|") &&
                sales.rows[0].contains("|1234.60|"))
        << sales.rows[0].toStdString();
    EXPECT_EQ(sales.total, "1234.98");
    for (const char* figure : {">1000<", ">1.2346<", ">1234.60<", ">0.38<"})
        EXPECT_TRUE(sales.print.contains(figure)) << figure;
    // The sheet's figures are matched as sheetCells reports them, with its n: prefix.
    for (const char* figure : {"n:1000", "n:1.2346", "n:1234.6", "n:0.38"})
        EXPECT_TRUE(sales.cells.contains(figure)) << figure << " in " << sales.cells.join(" ").toStdString();
}

// The date box, reached by Tab as the clerk does, takes the day typed in any form the date fields take;
// the sale, its ledger row and its receipt carry it. A text naming no day is refused and the date shown
// stays.
TEST_P(OutboundDocument, TheDayTypedIntoTheDateBoxIsTheDayStored) {
    const QDateTime opened(QDate(2026, 12, 14), QTime(9, 46));
    // The clock is fixed at the opening moment, so the date a sale takes without a typed date is
    // known in advance.
    FixedClock clock(opened);
    // Reads one date column and formats it as the date fields display it, so the stored dates
    // compare as text.
    const auto stored = [this](const char* sql) {
        return dateTimeDisplay(ledgero::readDate(f.db().scalar(u(sql))));
    };
    ScopedModalHook pay(paying("4"));
    for (const TypedDocumentDate& c : typedDocumentDates()) {
        SCOPED_TRACE(c.typed);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        stageLines(*w, {{sample.batchA, 1}});
        // The helper reaches the date box rq by Tab from NU and types the case's text; it records
        // its own failures.
        typeDocumentDate(w->NU, w->rq, f.messages(), c, opened);
        // An ASSERT inside the helper only ends the helper, so the test stops here when one has
        // failed.
        if (HasFatalFailure())
            return;

        f.messages().clear();
        // Button3 saves the sale; the payment hook pays the 4 due.
        w->Button3->click();
        EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
        // A text naming no day leaves the shown date, which is the fixed opening moment.
        const QString expected = dateTimeDisplay(c.moment.isValid() ? c.moment : opened);
        EXPECT_EQ(stored("SELECT 日期 FROM chuku ORDER BY ID DESC LIMIT 1"), expected);
        EXPECT_EQ(stored("SELECT rq FROM kucunmx ORDER BY id DESC LIMIT 1"), expected);
        EXPECT_EQ(stored("SELECT shi_jian FROM shoukuan ORDER BY id DESC LIMIT 1"), expected);
    }
    // Every typed date, refused or not, ends in exactly one sale.
    EXPECT_EQ(rows("chuku"), int(typedDocumentDates().size()));
}

TEST_P(OutboundDocument, SaveAsksTheClerkBeforeWritingAndKeepsRefusedLines) {
    // With xsjfx set to 1, a save asks before selling a line whose price of 2.5 is not above the
    // staged 2.6.
    writeOption(f.folder(), "xsjfx", "1");
    auto w = open();
    stageLines(*w, {{sample.batchA, 6, 2.6, 2.5}, {sample.batchA, 6, 2.6, 2.5}});
    QStringList dialogs;
    ScopedModalHook pay(paying("30", &dialogs));

    // No to that question ends the save before the payment dialog.
    f.messages().answerNext(false);
    w->save();
    EXPECT_EQ(f.messages().texts(), QStringList({u("阿司匹林 0.3g 北京售价不高于成本价,继续吗？")}));
    EXPECT_TRUE(dialogs.isEmpty()) << "No to the price question ends the save";

    // Each line fits its batch, both together do not: refused before the money is taken.
    f.messages().clear();
    // The two lines of 6 each fit the batch of 10 alone but take 12 together, so the save is
    // refused before payment, nothing is written and the number stays at 7.
    w->save();
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(", ").toStdString();
    EXPECT_EQ(f.messages().texts().last(), u("阿司匹林 0.3g 北京库存不足,将不能出库，当前库存是：10"));
    EXPECT_EQ(rows("chuku") + rows("kucunmx") + rows("shoukuan"), 0);
    EXPECT_EQ(staged(), 2);
    EXPECT_EQ(w->NU->text(), "ch0000000007");

    // With every quantity at 0 the save has nothing to post, says so and clears the staging.
    ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql(u("UPDATE CHUKU SET 数量 = 0"), {}));
    f.messages().clear();
    w->save();
    EXPECT_EQ(f.messages().texts().last(), u("没有内容"));
    EXPECT_EQ(staged(), 0);
}

TEST_P(OutboundDocument, PrintsTheDeliveryNoteOnlyOnceTheSaleIsCommitted) {
    auto w = open();
    QDir().mkpath(f.folder() + "model");
    // The delivery-note template is copied into the folder's model directory so printing finds it.
    QFile::copy(VORN_MODEL_DIR "CHUKUDAN.html", f.folder() + "model/CHUKUDAN.html");
    stageLines(*w, {{sample.batchA, 1}});
    // CheckBox1 makes the save print the delivery note.
    w->CheckBox1->setChecked(true);
    int postedWhenPrinting = -1;
    // When the print dialog opens, the hook counts the posted sales; 1 proves the sale was
    // committed before printing. The print dialog itself is then rejected by paying.
    ScopedModalHook hook([&](QDialog& dialog) {
        if (qobject_cast<QPrintDialog*>(&dialog))
            postedWhenPrinting = rows("chuku");
        return paying("4")(dialog);
    });
    w->save();
    EXPECT_EQ(postedWhenPrinting, 1);
}

TEST_P(OutboundDocument, LastNumberOfTheRangeLeavesTheWindowWithoutANumber) {
    // The current number is the last one of the range, 100.
    writeOption(f.folder(), "chudq", "0000000100");
    auto w = open();
    stageLines(*w, {{sample.batchA, 1}});
    ScopedModalHook pay(paying("4"));
    w->save();
    // The sale posts under 100 and then warns that the range is used up. The window keeps showing
    // 100, while the stored option is 101.
    EXPECT_EQ(f.messages().texts().last(), u("当前单号已用完，请重新分配出库单号。"));
    EXPECT_EQ(w->NU->text(), "ch0000000100");
    EXPECT_EQ(readOption(f.folder(), "chudq").value_or(""), "0000000101");

    stageLines(*w, {{sample.batchA, 1}});
    // With the range used up, the next save is refused, so the number 100 is never posted twice.
    w->save();
    EXPECT_EQ(f.messages().texts().last(), u("分配的出库单号已用完,请退出."));
    EXPECT_EQ(rows("chuku"), 1) << "the used number is never used twice";
}

TEST_P(OutboundDocument, LinesOfASaleLeftStagedByACrashAreNeverSoldAgain) {
    auto w = open();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << "nothing posted was staged";
    stageLines(*w, {{sample.batchA, 4}});
    // The staged lines are kept after the save, as if the program had stopped between committing
    // and clearing.
    keepStagedLines(VORN_DATA->AC_VORNFZ, "CHUKU", true);
    QStringList dialogs;
    ScopedModalHook pay(paying("16", &dialogs));
    w->save();
    keepStagedLines(VORN_DATA->AC_VORNFZ, "CHUKU", false);
    ASSERT_EQ(rows("chuku"), 1);
    ASSERT_EQ(staged(), 1);
    EXPECT_EQ(w->NU->text(), "ch0000000008");

    // Reads the posted number and the djbh of the one staged line, joined as "a/b".
    const auto stagedNumber = [] {
        QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql("SELECT NUMBER1, djbh FROM CHUKU", {}));
        q.next();
        return q.value(0).toString() + "/" + q.value(1).toString();
    };
    // Refreshing the line keeps the number it was posted under, 7, not the window's new 8.
    w->refreshRow(0);
    w->refreshAll();
    EXPECT_EQ(stagedNumber(), "ch0000000007/ch0000000007") << "the refresh keeps the posted number";

    f.messages().clear();
    dialogs.clear();
    // The staged lines of a posted sale are refused before the payment dialog, so nothing is
    // posted or paid twice.
    w->save();
    EXPECT_EQ(
        f.messages().texts(),
        QStringList{u("保存失败: 出库单ch0000000007已经保存过,暂存的明细不能再保存,请点击<取消>清除.")});
    EXPECT_TRUE(dialogs.isEmpty()) << "no payment is asked for";
    EXPECT_EQ(rows("chuku"), 1);
    EXPECT_EQ(rows("shoukuan"), 1);

    // The program died: the next start opens the window on the lines it left.
    w.reset();
    // Destroying the window stands for a restart. Opening again finds the leftover lines of the
    // posted sale 7, clears them and says so.
    f.messages().clear();
    auto reopened = open();
    EXPECT_EQ(f.messages().texts(), QStringList{u("出库单ch0000000007已经保存过,暂存的明细已清除。")});
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(rows("chuku"), 1);
}

TEST_P(OutboundDocument, ClosingWithStagedLinesIsRefusedUntilTheyAreCancelled) {
    auto w = open();
    stageLines(*w, {{sample.batchA, 1}});
    // closeQuery refuses while lines are staged.
    EXPECT_FALSE(w->closeQuery());
    EXPECT_EQ(f.messages().texts().last(), u("数据没有保存(放弃数据时,请点击<取消>再退出!!"));
    // cancel asks for confirmation, answered yes here; it clears the staging, after which closing
    // is allowed.
    f.messages().answerNext(true);
    w->cancel();
    EXPECT_EQ(staged(), 0);
    EXPECT_TRUE(w->closeQuery());
}

TEST_P(OutboundDocument, DeliveryNoteShowsEveryReportValueOverAsManyPagesAsNeeded) {
    auto w = open();
    w->edchukuren->setText(u("王五"));
    // 60 lines of one new batch at price 4; the first is given a quantity of 38, so it shows 38 ×
    // 4 = 152.00.
    std::vector<StagedLine> lines(60, StagedLine{addBatch(f.db(), "000001", 1000, 2600, "Z"), 1, 2.6, 4});
    lines[0].quantity = 38;
    stageLines(*w, lines);
    w->refreshAll();
    const QList<QSqlRecord> staged = stagedLinesOf(VORN_DATA->AC_VORNFZ, "CHUKU");
    // The amount in words on the note is that of the 211 passed in, not a sum of the lines.
    const PreparedReport report = prepareReport(VORN_MODEL_DIR, "chukudan", w->deliveryNote(staged, 211));
    for (const char* shown :
         {"购领单位：东方药店", "经办人：王五", "制单：", "结算方式：现金", "合计金额（大写）:贰佰壹拾壹元整",
          "<td align=\"right\">38</td>", "<td align=\"right\">4.00</td>", "<td align=\"right\">152.00</td>",
          "ch0000000007"})
        EXPECT_TRUE(report.html.contains(u(shown))) << shown;
    // 60 lines take more than one page.
    EXPECT_GT(ReportPages(report).pageCount(), 1);
}

// Texts the grids refuse are refused in 实收 too, for the grids' reasons: Enter says so once and keeps
// the clerk there with the text selected, 确定 does not close the dialog, and the sale stores only the
// amount the clerk then types.
TEST_P(OutboundDocument, PaymentDialogTakesOnlyWhatTheGridsTake) {
    auto w = open();
    // Each text is typed into 实收 in turn. The number of the sale does not matter here, since every
    // sale is paid 3 against 4 due.
    for (const char* typed : {"inf", "-inf", "nan", "1e308", "123456789012345678901234567890", "abc", "2.675",
                              "1.23456", "100000000000000.01"}) {
        SCOPED_TRACE(typed);
        // A text that is no number is "数据不合法!"; a number that cannot be stored is told why, as the
        // other money fields tell it.
        const QString refusal =
            isPlainDecimal(typed) ? numberRefusal(typed, NumberKind::Money) : u("数据不合法!");
        // Receipts are cleared each round so the check below sees only this sale's rows.
        ledgero::run(f.db().db(), ledgero::Sql("DELETE FROM shoukuan", {}));
        stageLines(*w, {{sample.batchA, 1}});
        f.messages().clear();
        ScopedModalHook pay(reactivating([&](QDialog& dialog) {
            auto* payment = qobject_cast<Tform_sk*>(&dialog);
            if (!payment)
                return int(QDialog::Rejected);
            payment->show();
            QApplication::setActiveWindow(payment);
            EXPECT_TRUE(QTest::qWaitForWindowActive(payment));
            // The payment dialog opens with focus in 实收.
            EXPECT_EQ(QApplication::focusWidget(), payment->edss);
            payment->edss->selectAll();
            type(typed);
            press(Qt::Key_Return);
            QCoreApplication::processEvents();
            EXPECT_EQ(f.messages().texts(), QStringList{refusal}) << "once for one Enter";
            // The refused text is back in the box and selected, so the next text typed replaces
            // it.
            EXPECT_TRUE(vorntest::backInRefused(payment->edss, typed));
            // Clicking 确定 with the refused text still in the box must not close the dialog, and
            // must add no second message.
            payment->Button1->click();
            EXPECT_TRUE(payment->isVisible()) << "closing is refused";
            payment->edss->selectAll();
            type("3");
            // Enter moves the focus on, box by box, until 确定 has it, at most five times; Space
            // then presses it.
            for (int i = 0; i < 5 && QApplication::focusWidget() != static_cast<QWidget*>(payment->Button1);
                 ++i)
                press(Qt::Key_Return);
            press(Qt::Key_Space);
            return payment->result();
        }));
        w->save();
        EXPECT_EQ(f.messages().texts(), QStringList{refusal});
        QSqlQuery receipts = ledgero::run(
            f.db().db(), ledgero::Sql("SELECT fang_shi, jin_e FROM shoukuan ORDER BY fang_shi DESC", {}));
        QStringList stored;
        while (receipts.next())
            stored << receipts.value(0).toString() + " " +
                          (receipts.value(1).isNull() ? "NULL" : numberText(receipts.value(1).toDouble()));
        // Paying 3 against 4 due stores a 现金 row of 3 and a 优惠 row of 1.
        EXPECT_EQ(stored, QStringList({u("现金 3"), u("优惠 1")}));
    }
}

// An amount due beyond fifteen significant digits, typed as one price or summed from two lines, shows
// with its cents in the grid, the total and the payment dialog; left as shown, the sale takes it in
// cash to the cent, with no discount.
TEST_P(OutboundDocument, AnAmountDueLeftAsShownIsReceivedToTheCent) {
    struct Case {
        const char* name;
        std::vector<const char*> prices; // typed for one line each, a quantity of 1
    };
    // Both cases end in the same amount due: 2 × 6172839450617.28 = 12345678901234.56, which has
    // 16 significant digits.
    const Case cases[] = {
        {"typed as one price", {"12345678901234.56"}},
        {"summed from two lines", {"6172839450617.28", "6172839450617.28"}},
    };
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const int price = w->TCHUKUTEMP->fieldIndex("shoujia");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ledgero::run(f.db().db(), ledgero::Sql("DELETE FROM shoukuan", {}));
        std::vector<StagedLine> lines;
        // The first line is batch A and the second batch B, each with a quantity of 1.
        for (size_t k = 0; k < c.prices.size(); ++k)
            lines.push_back({k == 0 ? sample.batchA : sample.batchB, 1});
        stageLines(*w, lines);
        // Each price is typed into its own line's price cell.
        for (size_t k = 0; k < c.prices.size(); ++k) {
            w->DBGrid2->setFocus();
            w->DBGrid2->setCurrentIndex(w->DBGrid2->model()->index(int(k), price));
            type(c.prices[k]);
            press(Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        f.messages().clear();
        w->refreshAll();
        // With a quantity of 1, the first line's amount shows its price unchanged.
        EXPECT_EQ(vorntest::shownText(*w->DBGrid2, 0, w->TCHUKUTEMP->fieldIndex("shouje")), c.prices[0]);
        EXPECT_EQ(w->edje->text(), "12345678901234.56");
        const PreparedReport note =
            prepareReport(VORN_MODEL_DIR, "chukudan",
                          w->deliveryNote(stagedLinesOf(VORN_DATA->AC_VORNFZ, "CHUKU"), 12345678901234.56));
        EXPECT_TRUE(note.html.contains(QString(">%1<").arg(c.prices[0]))) << "the delivery note";
        QStringList shown;
        ScopedModalHook pay(reactivating([&shown](QDialog& dialog) {
            auto* payment = qobject_cast<Tform_sk*>(&dialog);
            if (!payment)
                return int(QDialog::Rejected);
            payment->show();
            QApplication::setActiveWindow(payment);
            // Records 应收 and 实收 as the dialog shows them, then walks Enter to 确定 and presses it.
            shown << payment->edys->text() << payment->edss->text();
            for (int i = 0; i < 5 && QApplication::focusWidget() != static_cast<QWidget*>(payment->Button1);
                 ++i)
                press(Qt::Key_Return);
            press(Qt::Key_Space);
            return payment->result();
        }));
        w->DBGrid2->setFocus();
        // F2 in the grid saves the sale.
        press(Qt::Key_F2);
        EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
        EXPECT_EQ(shown, QStringList({"12345678901234.56", "12345678901234.56"})) << "应收 and 实收";
        QSqlQuery receipts = ledgero::run(
            f.db().db(), ledgero::Sql("SELECT fang_shi, jin_e FROM shoukuan ORDER BY fang_shi DESC", {}));
        QStringList stored;
        while (receipts.next())
            stored << receipts.value(0).toString() + " " + numberText(receipts.value(1).toDouble());
        // The cash row holds the whole amount to the cent, so no 优惠 row is needed.
        EXPECT_EQ(stored, QStringList({u("现金 12345678901234.56")})) << "no 优惠";
        EXPECT_DOUBLE_EQ(w->DiscountAmount, 0);
        EXPECT_EQ(staged(), 0);
    }

    // The sales query, its total, its print and its sheet show the same cents.
    const SalesQueryShown sales = salesQueryShown(f.folder(), 3);
    for (const QString& figure : {"|12345678901234.56|", "|6172839450617.28|"})
        EXPECT_TRUE(sales.rows.join("").contains(figure)) << figure.toStdString();
    // The three sales add up to 12345678901234.56 + 2 × 6172839450617.28 = 24691357802469.12.
    EXPECT_EQ(sales.total, "24691357802469.12");
    for (const char* figure : {">12345678901234.56<", ">6172839450617.28<"})
        EXPECT_TRUE(sales.print.contains(figure)) << figure;
    for (const char* figure : {"n:12345678901234.56", "n:6172839450617.28"})
        EXPECT_TRUE(sales.cells.contains(figure)) << figure << " in " << sales.cells.join(" ").toStdString();
}

// 找零 is 收款 − 实收 as either is typed, without leaving the box: a figure for other amounts never
// stays, and a 实收 that is no amount shows no change at all.
TEST_P(OutboundDocument, ThePaymentDialogsChangeFollowsWhatIsTyped) {
    Tform_sk payment;
    // The amount due is set before show, which fills 应收 and 实收 from it.
    payment.AmountDue = 100;
    payment.show();
    QApplication::setActiveWindow(&payment);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&payment));
    ASSERT_EQ(QApplication::focusWidget(), payment.edss);
    EXPECT_EQ(payment.edzl->text(), "") << "nothing tendered yet";
    struct Step {
        QLineEdit* box;
        const char* typed; // over the box's whole text
        const char* change;
    };
    // 找零 = 收款 − 实收. With 实收 at 100, 收款 200 gives 100.00, then 95 gives 105.00. abc and 2.675 in 实收
    // clear the change, and so does an empty 收款.
    const Step steps[] = {
        {payment.edsk, "200", "100.00"}, {payment.edss, "95", "105.00"}, {payment.edss, "95.5", "104.50"},
        {payment.edss, "abc", ""},       {payment.edss, "2.675", ""},    {payment.edss, "100", "100.00"},
        {payment.edsk, "150", "50.00"},  {payment.edsk, "", ""},         {payment.edsk, "120", "20.00"},
    };
    f.messages().clear();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.box->objectName().toStdString() + " " + step.typed);
        step.box->setFocus(Qt::MouseFocusReason);
        // Events are processed so the check of the box just left runs before the next typing.
        QApplication::processEvents(); // the box left is checked as it is left
        step.box->selectAll();
        // An empty step deletes the selected text instead of typing.
        if (*step.typed)
            type(step.typed);
        else
            press(Qt::Key_Delete);
        EXPECT_EQ(payment.edzl->text().toStdString(), step.change);
    }
    // Since typing alone must refuse nothing, leaving 实收 holding abc or 2.675 must not show a
    // message either.
    EXPECT_TRUE(f.messages().texts().isEmpty()) << "typing alone refuses nothing";
    payment.hide();
}

// A save the poster would refuse is refused before the payment dialog opens: no money is taken
// for a sale that is not posted, and the lines stay for the clerk to correct.
TEST_P(OutboundDocument, ASaveThatWillBeRefusedNeverAsksForThePayment) {
    // A large batch, so quantities far beyond the sample batches' stock can be staged.
    const int large = addBatch(f.db(), "000001", 1e8, 2.6e8, "C");
    const QString beyond = u(" 超出可保存的范围：数值须小于 10 的 16 次方");
    struct Case {
        // Each case arranges a window that the poster would refuse, and gives the message that
        // refusal produces.
        const char* name;
        std::function<void(TFormchukuS&)> arrange;
        QString message;
    };
    const Case cases[] = {
        {"a batch worth less than the line's cost",
         [&](TFormchukuS& w) {
             // The batch's value is set to 5, which the line of 4 takes below zero.
             f.db().exec("UPDATE kucun SET qmjine = 5 WHERE ID = :id", {{":id", sample.batchA}});
             stageLines(w, {{sample.batchA, 4}});
         },
         u("保存失败: 阿司匹林 出库后库存<0!")},
        {"quantity and price that fit, their product does not",
         [&](TFormchukuS& w) {
             // 99999999 × 999999999 is about 10^17, past the limit of 10^16, although each number
             // fits alone.
             stageLines(w, {{large, 1}});
             QApplication::setActiveWindow(&w);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
             w.DBGrid2->setFocus();
             w.DBGrid2->setCurrentIndex(w.DBGrid2->model()->index(0, w.TCHUKUTEMP->fieldIndex(u("数量"))));
             type("99999999");
             press(Qt::Key_Return);
             ASSERT_EQ(w.DBGrid2->currentIndex().column(), w.TCHUKUTEMP->fieldIndex("shoujia"));
             type("999999999");
             press(Qt::Key_Return);
         },
         u("保存失败: 阿司匹林 金额") + beyond},
        {"lines that fit, their total does not",
         [&](TFormchukuS& w) {
             // Each line's amount is 10^7 × 9 × 10^8 = 9 × 10^15 and fits; their total, 1.8 ×
             // 10^16, does not.
             stageLines(w, {{large, 1e7, 2.6, 9e8}, {large, 1e7, 2.6, 9e8}});
         },
         u("保存失败: 合计金额") + beyond},
        {"a number already used",
         [&](TFormchukuS& w) {
             // A sale already holds the window's number 7.
             f.db().exec("INSERT INTO chuku (NUMBER1) VALUES ('ch0000000007')");
             stageLines(w, {{sample.batchA, 1}});
         },
         u("保存失败: 出库单号ch0000000007已经用过,请重新分配出库单号.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = open();
        c.arrange(*w);
        // Counts taken before the save, which must leave both of them unchanged.
        const int lines = staged(), posted = rows("chuku");
        QStringList dialogs;
        ScopedModalHook pay(paying("0", &dialogs));
        f.messages().clear();
        w->save();
        EXPECT_EQ(f.messages().texts(), QStringList{c.message});
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(", ").toStdString();
        EXPECT_EQ(staged(), lines);
        EXPECT_EQ(rows("chuku"), posted);
        EXPECT_EQ(rows("kucunmx") + rows("shoukuan"), 0);
        EXPECT_EQ(w->NU->text(), "ch0000000007");
        // Pending model edits are reverted and staging is emptied and reloaded, so the next case
        // starts clean.
        w->TCHUKUTEMP->revertAll();
        ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql("DELETE FROM CHUKU", {}));
        w->TCHUKUTEMP->select();
    }
}

// Another workstation took the window's number: the sale is refused, and once the administrator
// assigns a new range the same window posts the same lines under its first number.
TEST_P(OutboundDocument, ASaleRefusedForATakenNumberPostsUnderTheRangeAssignedNext) {
    auto w = open();
    // Another sale already holds the window's number.
    f.db().exec("INSERT INTO chuku (NUMBER1) VALUES ('ch0000000007')");
    stageLines(*w, {{sample.batchA, 1}});
    ScopedModalHook pay(paying("4"));
    f.messages().clear();
    w->save();
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: 出库单号ch0000000007已经用过,请重新分配出库单号.")});

    // The range window assigns 200..299.
    Tformchukudanhao ranges;
    ranges.editchukuqsh->setText("0000000200");
    ranges.editchukujsh->setText("0000000299");
    // The window still open takes the new range at its next save: it posts under 200 and then
    // shows 201.
    ranges.Button1Click();
    f.messages().clear();
    w->save();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM chuku WHERE NUMBER1 = 'ch0000000200'").toInt(), 1);
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(w->NU->text(), "ch0000000201");
}

// The server stores a sale, but the answer to its COMMIT is lost with the connection: the window says
// the save failed. Its lines, saved again, are refused as those of a stored sale; once the clerk has
// cleared them, the window's next two sales post under numbers no document holds.
TEST_P(OutboundDocument, AfterASaleWhoseCommitAnswerWasLostTheWindowsNextSalesPost) {
    // Needs a PostgreSQL server, since only a network connection can lose the answer to a COMMIT.
    if (f.db().engine() != ledgero::Engine::PostgreSQL)
        GTEST_SKIP() << "a SQLite commit is local: its answer cannot be lost";
    vorntest::PgCutter cutter;
    ASSERT_TRUE(cutter.listening());
    const QSqlDatabase direct = VORN_DATA->AC_VORNZ;
    // The main connection runs through the cutter so that one commit answer can be dropped; the
    // scope guard restores it.
    VORN_DATA->AC_VORNZ = f.db().openThrough(cutter.host(), cutter.port());
    const auto restore = qScopeGuard([&] { VORN_DATA->AC_VORNZ = direct; });
    const auto postedAs = [this](const char* number) {
        return f.db().scalar("SELECT COUNT(*) FROM chuku WHERE NUMBER1 = :n", {{":n", number}}).toInt();
    };
    auto w = open();
    ScopedModalHook pay(paying("4"));
    stageLines(*w, {{sample.batchA, 1}});
    // The next COMMIT reaches the server, but its answer never reaches the window.
    cutter.loseNextCommitAnswer();
    f.messages().clear();
    w->save();
    ASSERT_EQ(cutter.answersLost(), 1);
    ASSERT_EQ(f.messages().texts().size(), 1);
    EXPECT_TRUE(f.messages().texts().front().startsWith(u("保存失败: ")))
        << f.messages().texts().front().toStdString();
    // The save is reported as failed, yet the sale is stored under 7.
    EXPECT_EQ(postedAs("ch0000000007"), 1) << "stored all the same";

    f.messages().clear();
    w->save();
    // Saving the same lines again is refused as those of a stored sale, named by its number.
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: ") + postedStagingRefusal("CHUKU", {"ch0000000007"})});
    w->cancel();
    EXPECT_EQ(staged(), 0);

    // The following sales take 8 and 9, so the window has moved past the number the lost commit
    // used.
    for (const char* number : {"ch0000000008", "ch0000000009"}) {
        SCOPED_TRACE(number);
        stageLines(*w, {{sample.batchA, 1}});
        f.messages().clear();
        w->save();
        EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
        EXPECT_EQ(postedAs(number), 1);
    }
    EXPECT_EQ(postedAs("ch0000000007"), 1);
    EXPECT_EQ(w->NU->text(), "ch0000000010");
}

TEST(PaymentDialog, RefusesBadAmountsAndClosingWithNothingReceived) {
    MessageRecorder messages(true);
    Tform_sk dialog;
    // The amount due is set before show, so both 应收 and 实收 start as 100.00.
    dialog.AmountDue = 100;
    dialog.show();
    EXPECT_EQ(dialog.edys->text(), "100.00");
    EXPECT_EQ(dialog.edss->text(), "100.00");

    dialog.edss->setText("abc");
    // edssExit runs the check that leaving 实收 would run. abc is refused as invalid, and an empty
    // box becomes 0.00 with no message.
    dialog.edssExit();
    dialog.edss->setText("");
    dialog.edssExit();
    EXPECT_EQ(dialog.edss->text(), "0.00");
    // Accepting with 100 due and 0.00 received leaves the dialog open.
    dialog.done(QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible()) << "something is due and nothing received";

    dialog.edss->setText("99.9");
    dialog.edsk->setText("50");
    // Paying 50 against 99.9 received gives change of −49.90 and the 收款不足 message; 100 gives 0.10.
    dialog.edskExit();
    EXPECT_EQ(dialog.edzl->text(), "-49.90");
    dialog.edsk->setText("100");
    dialog.edskExit();
    EXPECT_EQ(dialog.edzl->text(), "0.10");
    // Only two messages arise: the invalid text and the short payment.
    EXPECT_EQ(messages.texts(), QStringList({u("数据不合法!"), u("收款不足!")}));
    // With 99.9 received, accepting closes the dialog, and received() returns the typed amount.
    dialog.done(QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.received(), 99.9);
}

// What the clerk types stays the amount taken, shown as money once the box is left.
TEST(PaymentDialog, TypedAmountsShowAsMoney) {
    MessageRecorder messages(true);
    Tform_sk dialog;
    // 74.4 due shows as 74.40.
    dialog.AmountDue = 74.4;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.edys->text(), "74.40");
    ASSERT_EQ(QApplication::focusWidget(), dialog.edss);
    dialog.edss->selectAll();
    type("70.5");
    // Moving the focus out of 实收 reformats the typed 70.5 as money, 70.50.
    dialog.edsk->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog.edss->text(), "70.50");
    type("100");
    dialog.Button1->setFocus();
    QApplication::processEvents();
    // Change = 100 − 70.5 = 29.50; the amount received stays the 70.5 typed.
    EXPECT_EQ(dialog.edzl->text(), "29.50");
    EXPECT_EQ(dialog.received(), 70.5);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST(NumberRangeWindow, StoresOnlyTenDigitRanges) {
    ShellFixture f("sqlite");
    f.login("00");
    MessageRecorder& messages = f.messages();
    // The inbound range window, whose range boxes bear the same names as the outbound window's.
    Tformrukudanhao window;
    EXPECT_EQ(window.windowTitle(), u("入库单号分配"));
    struct Case {
        const char *first, *last, *message;
    };
    // The cases are nine digits plus a space, a letter among digits, and a valid range. Each asks
    // for confirmation first and then reports.
    const Case cases[] = {
        {"000000001 ", "0000000100", "单号必须为10位数字"},
        {"00000000A1", "0000000100", "单号必须为10位数字"},
        {"0000000001", "0000000100", "保存成功"},
    };
    for (const Case& c : cases) {
        messages.clear();
        window.editchukuqsh->setText(c.first);
        window.editchukujsh->setText(c.last);
        window.Button1Click();
        EXPECT_EQ(messages.texts(), QStringList({u("确实要重新分配入库单号吗？"), u(c.message)}));
    }
    // The stored range's current number becomes its first.
    EXPECT_EQ(InboundNumberInRange(f.folder()), "0000000001");

    // A number refused keeps the clerk in its box, the text selected; the number typed over it is stored.
    window.show();
    // Shown and active so the typed text goes to the focused box.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.editchukujsh->setText("0000000100");
    window.editchukuqsh->setFocus(Qt::MouseFocusReason);
    window.editchukuqsh->selectAll();
    type("12345");
    window.Button1Click();
    // After the refusal the focus is back in the first box with "12345" selected, so the next
    // typing replaces it.
    EXPECT_TRUE(vorntest::backInRefused(window.editchukuqsh, "12345"));
    type("0000000007");
    messages.clear();
    window.Button1Click();
    EXPECT_EQ(messages.texts(), QStringList({u("确实要重新分配入库单号吗？"), u("保存成功")}));
    // The text typed over the refused one is stored as the new first number.
    EXPECT_EQ(InboundNumberInRange(f.folder()), "0000000007");
}

TEST_P(OutboundDocument, AClerkSellsByKeyboardAloneAndThePickLandsOnTheQuantity) {
    // select 3 makes the goods picker open in its barcode box.
    writeOption(f.folder(), "select", "3");
    auto w = open();
    // Activated through the window system too, so the test runs on a real display as well.
    w->activateWindow();
    // Activated by Qt as well, so the focus checks hold without a window manager.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(QApplication::focusWidget(), w->DBGrid2) << "the grid has the focus when the window opens";
    const int quantityColumn = w->TCHUKUTEMP->fieldIndex(u("数量"));
    // Presses Tab up to 20 times until target has the focus, and reports whether it got there.
    const auto tabTo = [](QWidget* target) {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            press(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };

    // The customer: Tab leaves the new line for 收货单位, where F4 opens the code-table picker; its
    // mnemonic box takes the letters, Enter goes to the list and Enter there takes the row.
    ASSERT_TRUE(tabTo(w->edchukudanwei)) << "Tab runs through the line and out of the grid";
    ScopedModalHook customer(reactivating([](QDialog& dialog) {
        // The customer picker opens in its mnemonic box. TJ filters the list, the first Enter goes
        // to the list and the second takes its row, C002.
        auto* picker = qobject_cast<Tformxz*>(&dialog);
        if (!picker)
            return int(QDialog::Rejected);
        picker->show();
        QApplication::setActiveWindow(picker);
        EXPECT_EQ(QApplication::focusWidget(), picker->edzjm);
        type("TJ");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        return picker->result();
    }));
    press(Qt::Key_F4);
    EXPECT_EQ(w->edchukudanweibm->text(), "C002");
    // One Tab moves from the text of 收货单位 to its button.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w->edchukudanwei->buttonWidget()))
        << "Tab reaches the button";
    // This hook takes row 0 of the picker, C001, without any keys.
    ScopedModalHook backToFirst(reactivating([](QDialog& dialog) {
        auto* picker = qobject_cast<Tformxz*>(&dialog);
        if (!picker)
            return int(QDialog::Rejected);
        picker->show();
        picker->DBGridEh1->setCurrentIndex(picker->DBGridEh1->model()->index(0, 0));
        return int(QDialog::Accepted);
    }));
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(w->edchukudanweibm->text(), "C001") << "Alt+Down on the button opens the picker too";
    bool pickerOpened = false;
    ScopedModalHook looked(reactivating([&](QDialog& dialog) {
        pickerOpened = qobject_cast<Tformxz*>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    }));
    // Space on the button opens the customer picker, which this hook rejects, and stages no goods.
    press(Qt::Key_Space);
    EXPECT_TRUE(pickerOpened) << "Space on the button opens the picker";
    EXPECT_EQ(staged(), 0) << "and runs no goods pick";
    EXPECT_EQ(w->edchukudanweibm->text(), "C001");
    pickerOpened = false;
    // Enter on the button moves the focus on to edchukuren, without opening a picker.
    press(Qt::Key_Return);
    EXPECT_FALSE(pickerOpened) << "Enter on the button moves on, as from any control";
    EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(w->edchukudanwei->buttonWidget()));
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(QApplication::focusWidget(), w->edchukuren) << "on to the next field";

    // Way in 1: back in the grid, the key column, Enter; the picker opens on the two batches and
    // Enter in its filter box takes batch A.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    // Two Shift+Tab presses lead back from edchukuren into the grid.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), w->DBGrid2) << "Shift+Tab goes back into the grid";
    int batch = sample.batchA;
    // batch is captured by reference, so setting it later changes which batch the next pick takes.
    ScopedModalHook goods(choosingBatch([&] { return batch; }));
    type("6901");
    // Enter in the key cell picks batch A and moves the cursor to 数量 on the same line.
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    EXPECT_EQ(w->DBGrid2->currentIndex().column(), quantityColumn) << "the pick lands on 数量";
    type("2");
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(stagedQuantity(), 2);
    EXPECT_DOUBLE_EQ(w->TCHUKUTEMP->record(0).value("shoujia").toDouble(), 4) << "the price stays";
    // 2 at 4 gives 8.00.
    EXPECT_EQ(w->edje->text(), "8.00") << "the total follows the line";

    // Way in 2: Tab on to the key box below the grid; the new line's 数量 takes what comes next.
    batch = sample.batchB;
    ASSERT_TRUE(tabTo(w->rzkey));
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 2);
    EXPECT_EQ(QApplication::focusWidget(), w->DBGrid2);
    EXPECT_EQ(w->DBGrid2->currentIndex().row(), 1);
    EXPECT_EQ(w->DBGrid2->currentIndex().column(), quantityColumn);
    type("3");
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->TCHUKUTEMP->record(1).value(u("数量")).toDouble(), 3);
    // With 3 more at 4, the total becomes 8.00 + 12.00 = 20.00.
    EXPECT_EQ(w->edje->text(), "20.00");

    // F2 saves; the payment dialog starts in 实收 with the amount due, Enter walks on to 确定 and
    // Space presses it.
    ScopedModalHook pay(reactivating([](QDialog& dialog) {
        // The payment dialog opens in 实收 filled with the 20.00 due. Enter walks to 确定 and Space
        // presses it.
        auto* payment = qobject_cast<Tform_sk*>(&dialog);
        if (!payment)
            return int(QDialog::Rejected);
        payment->show();
        QApplication::setActiveWindow(payment);
        EXPECT_EQ(QApplication::focusWidget(), payment->edss);
        EXPECT_EQ(payment->edss->text(), "20.00");
        for (int i = 0; i < 5 && QApplication::focusWidget() != static_cast<QWidget*>(payment->Button1); ++i)
            press(Qt::Key_Return);
        press(Qt::Key_Space);
        return payment->result();
    }));
    press(Qt::Key_F2);
    // The save posts one chuku row per line, both for customer C001.
    EXPECT_EQ(rows("chuku"), 2);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM chuku WHERE LLM = 'C001'").toInt(), 2);
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT SUM(jin_e) FROM shoukuan").toDouble(), 20);
    EXPECT_EQ(staged(), 0);
    // After the save the grid is empty and the number moves on to 8.
    EXPECT_EQ(w->edje->text(), "0.00");
    EXPECT_EQ(w->NU->text(), "ch0000000008");
}

// However the clerk opens the key cell of a new line (typing straight into it, Enter, F2 or a
// double click first), the key typed is picked and the cursor waits on 数量.
TEST_P(OutboundDocument, WhicheverWayTheKeyCellIsOpenedThePickLandsOnTheQuantity) {
    writeOption(f.folder(), "select", "3");
    // The four ways of opening the key cell of the new line before typing into it.
    enum class Way { Typed, Enter, F2, DoubleClick };
    struct Case {
        const char* name;
        Way way;
    };
    for (const Case& c : std::vector<Case>{{"typed straight", Way::Typed},
                                           {"Enter first", Way::Enter},
                                           {"F2 first", Way::F2},
                                           {"double click first", Way::DoubleClick}}) {
        SCOPED_TRACE(c.name);
        // The picker takes batch B for the first line and batch A for the second; the payment
        // dialog of F2 is cancelled.
        int batch = sample.batchB;
        // Counts only goods pickers. choosingBatch rejects every other dialog, including the
        // payment dialog that F2 might open.
        int pickers = 0;
        ScopedModalHook goods([&, choose = choosingBatch([&] { return batch; })](QDialog& dialog) {
            pickers += qobject_cast<TFORMSELECT*>(&dialog) != nullptr;
            return choose(dialog);
        });
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The key and quantity columns are looked up by field name, so the checks do not rest on
        // column order.
        const int keyColumn = w->TCHUKUTEMP->fieldIndex("key");
        const int quantityColumn = w->TCHUKUTEMP->fieldIndex(u("数量"));
        // A first line, then Down to the key cell of a new one.
        type("6901");
        // The first line is batch B with a quantity of 2. Down then leaves it for the key cell of
        // a new, empty line.
        press(Qt::Key_Return);
        type("2");
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        ASSERT_EQ(w->DBGrid2->currentIndex(), w->DBGrid2->model()->index(1, keyColumn));

        // The second pick takes batch A.
        batch = sample.batchA;
        switch (c.way) {
        case Way::Typed:
            break;
        case Way::Enter:
            press(Qt::Key_Return);
            break;
        case Way::F2:
            press(Qt::Key_F2);
            break;
        case Way::DoubleClick: {
            // The grid's inner QTableView receives the clicks; the double click lands on the
            // centre of the current cell.
            auto* frozen = w->DBGrid2->findChild<QTableView*>();
            const QPoint at = frozen->visualRect(w->DBGrid2->currentIndex()).center();
            QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        }
        type("6901");
        press(Qt::Key_Return);
        ASSERT_EQ(staged(), 2);
        // Two picks, one per typed key: opening the empty cell starts none, and F2 there saves
        // nothing.
        EXPECT_EQ(pickers, 2) << "one pick for each key typed, none for the empty cell";
        EXPECT_EQ(w->DBGrid2->currentIndex(), w->DBGrid2->model()->index(1, quantityColumn));
        type("10");
        press(Qt::Key_Return);
        const QSqlRecord second = w->TCHUKUTEMP->record(1);
        EXPECT_EQ(second.value("kucunid").toInt(), sample.batchA);
        EXPECT_DOUBLE_EQ(second.value(u("数量")).toDouble(), 10);
        EXPECT_DOUBLE_EQ(second.value("shoujia").toDouble(), 4) << "the price as picked";
        const QSqlRecord first = w->TCHUKUTEMP->record(0);
        EXPECT_EQ(first.value("kucunid").toInt(), sample.batchB) << "the first line keeps its goods";
        EXPECT_DOUBLE_EQ(first.value(u("数量")).toDouble(), 2);
        EXPECT_EQ(rows("chuku"), 0);
        // cancel clears the staging between cases, and the window is destroyed at the end of each
        // round.
        w->cancel();
    }
}

// A key that finds no goods, in the grid or in the key box below it, whatever field the pick option
// searches: the clerk is told, naming the key, and is back where the key was typed with it selected.
// A quantity typed on that line anyway counts in no sum, and the save names the line.
TEST_P(OutboundDocument, AKeyThatFindsNoGoodsIsToldAndItsLineIsNeverCountedOrSaved) {
    // Every goods record gets the same mnemonic, KQS.
    f.db().exec("UPDATE mc SET zjm = 'KQS'");
    // Any dialog that opens is rejected, so a pick cannot succeed by a dialog.
    ScopedModalHook noDialog([](QDialog&) { return int(QDialog::Rejected); });
    // One round for each select option the unknownKeys cases list.
    for (const UnknownKey& c : unknownKeys(true)) {
        SCOPED_TRACE(std::string("select=") + c.select);
        writeOption(f.folder(), "select", c.select);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        ASSERT_EQ(QApplication::focusWidget(), w->DBGrid2);
        const int quantityColumn = w->TCHUKUTEMP->fieldIndex(u("数量"));
        const int amountColumn = w->TCHUKUTEMP->fieldIndex("shouje");
        const QStringList sumsBefore = {w->DBGrid2->footerDisplay(quantityColumn),
                                        w->DBGrid2->footerDisplay(amountColumn), w->edje->text()};
        // Events are processed first so the footers and the total have caught up before they are
        // read.
        const auto sums = [&] {
            QCoreApplication::processEvents();
            return QStringList{w->DBGrid2->footerDisplay(quantityColumn),
                               w->DBGrid2->footerDisplay(amountColumn), w->edje->text()};
        };

        // The key box below the grid keeps the key.
        w->rzkey->setFocus();
        // The helper types the key, presses Enter and checks the message naming it.
        EXPECT_TRUE(enterUnknownKey(f.messages(), c));
        EXPECT_TRUE(vorntest::backInRefused(w->rzkey, c.key));
        EXPECT_EQ(staged(), 0);

        // The grid's key cell.
        w->DBGrid2->setFocus();
        // The same unknown key typed into the grid's key cell must stay there, selected.
        EXPECT_TRUE(enterUnknownKey(f.messages(), c));
        const QModelIndex key = w->DBGrid2->model()->index(0, w->TCHUKUTEMP->fieldIndex("key"));
        EXPECT_TRUE(vorntest::backInRefusedCell(*w->DBGrid2, key, c.key));

        // The clerk goes on regardless: the key dropped, a quantity typed on the line.
        press(Qt::Key_Escape);
        // Escape has dropped the key text; 5 is typed into the quantity of the line without goods.
        w->DBGrid2->setCurrentIndex(w->DBGrid2->model()->index(0, quantityColumn));
        type("5");
        press(Qt::Key_Return);
        EXPECT_EQ(sums(), sumsBefore) << "a line without goods is counted in no sum";

        f.messages().clear();
        // F2 refuses the save, naming row 1 and the key, before anything is posted or paid.
        press(Qt::Key_F2);
        EXPECT_EQ(
            f.messages().texts(),
            QStringList{u("保存失败: 第1行(挑选码 %1)没有选中物品,请重新挑选物品或删除该行").arg(c.key)});
        EXPECT_EQ(rows("chuku") + rows("kucunmx") + rows("shoukuan"), 0);

        // The line's price and bar code have no goods to be kept for.
        for (QAction* keep : {w->N4, w->N5}) {
            // N4 and N5, which keep the line's price and its bar code, are refused with the same
            // message.
            f.messages().clear();
            w->DBGrid2->setCurrentIndex(w->DBGrid2->model()->index(0, quantityColumn));
            keep->trigger();
            EXPECT_EQ(
                f.messages().texts(),
                QStringList{u("保存失败: 第1行(挑选码 %1)没有选中物品,请重新挑选物品或删除该行").arg(c.key)})
                << keep->text().toStdString();
        }
        // The confirmation of cancel is answered yes, so the staging is cleared before the next
        // option.
        f.messages().answerNext(true);
        w->cancel();
    }
}

// A line whose goods are no longer on file: the save names it by its row and its goods before the
// payment is asked for.
TEST_P(OutboundDocument, ASaveRefusedForALineNamesItsRowAndItsGoods) {
    QStringList dialogs;
    // The hook records any dialog, so the test can show that no payment dialog opened.
    ScopedModalHook payment(paying("100", &dialogs));
    auto w = open();
    stageLines(*w, {{sample.batchA, 2}, {sample.batchB, 1}});
    // The second line's goods code is set to one that is not on file.
    ledgero::run(
        VORN_DATA->AC_VORNFZ,
        ledgero::Sql(u("UPDATE CHUKU SET 名称码 = '000002' WHERE ID = (SELECT MAX(ID) FROM CHUKU)"), {}));
    // The model is reloaded so the window sees the changed code.
    w->TCHUKUTEMP->select();
    f.messages().clear();
    w->save();
    EXPECT_EQ(f.messages().texts(),
              QStringList{
                  u("保存失败: 第2行的物品 阿司匹林(编码 000002)已不在物品资料中,请重新挑选物品或删除该行")});
    EXPECT_TRUE(dialogs.isEmpty()) << "no payment is taken";
    EXPECT_EQ(rows("chuku") + rows("kucunmx") + rows("shoukuan"), 0);
    // Both lines stay staged for the clerk to correct.
    EXPECT_EQ(staged(), 2);
}
