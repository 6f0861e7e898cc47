// A customer and a supplier whose stored codes end in a blank, as an import or older data leaves
// them: every row the windows write for them joins them again in the balances, statements and the
// profit query.
#include "ledgero/dbutil.h"
#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/accounts/analysis_windows.h"
#include "vorn/accounts/balance_query.h"
#include "vorn/accounts/opening_windows.h"
#include "vorn/accounts/payables_windows.h"
#include "vorn/accounts/payment_entry.h"
#include "vorn/accounts/receipt_entry.h"
#include "vorn/accounts/receipts_query.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/pickers/tests/supplier_choice.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/modal.h"
#include "vorn/stock/inbound_document.h"
#include "vorn/stock/outbound_document.h"
#include "vorn/stock/payment_dialog.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/stock/tests/buy_test_support.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using vorntest::child;
using vorntest::press;
using vorntest::reactivating;
using vorntest::ShellFixture;
using vorntest::type;

namespace {

const QString kCustomer = "C9 ";
const QString kSupplier = "S9 ";

// The code-table picker takes the partner by its mnemonic: typed into the mnemonic box, Enter to the
// list, Enter to take the row. The goods picker takes the row it opens on; the payment dialog takes
// what is due.
ModalHook clerk(const char* mnemonic) {
    return reactivating([mnemonic](QDialog& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        if (auto* picker = qobject_cast<Tformxz*>(&dialog)) {
            EXPECT_EQ(QApplication::focusWidget(), picker->edzjm);
            type(mnemonic);
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            return picker->result();
        }
        if (qobject_cast<TFORMSELECT*>(&dialog)) {
            press(Qt::Key_Return);
            return dialog.result();
        }
        if (auto* payment = qobject_cast<stock::Tform_sk*>(&dialog)) {
            for (int i = 0; i < 5 && QApplication::focusWidget() != payment->Button1; ++i)
                press(Qt::Key_Return);
            press(Qt::Key_Space);
            return payment->result();
        }
        return int(QDialog::Rejected);
    });
}

void activate(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Focus to `field` (a click there), then the keys.
void typeInto(QWidget* field, const char* keys) {
    field->setFocus(Qt::MouseFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    type(keys);
}

// The F4 chooser of a partner field, answered by the mnemonic.
void choosePartner(QLineEdit* field, const char* mnemonic) {
    field->setFocus(Qt::MouseFocusReason);
    ScopedModalHook hook(clerk(mnemonic));
    press(Qt::Key_F4);
}

// The figures a balance grid shows for `code`: 期初, movements, settlements, 金额.
std::vector<double> figures(QSqlQueryModel* model, const QString& code) {
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->record(r).value(u("单位编码")).toString() == code)
            return {model->record(r).value(1).toDouble(), model->record(r).value(2).toDouble(),
                    model->record(r).value(3).toDouble(), model->record(r).value(4).toDouble()};
    return {};
}

// A balance query computed for the partner of `code` alone.
std::vector<double> balanceOf(BalanceQueryWindow& w, const QString& code) {
    w.show();
    for (int r = 0; r < w.DW->rowCount(); ++r)
        if (w.DW->record(r).value(u("单位编码")).toString() == code)
            child<DataGrid>(w, "dbmc")->setCurrentIndex(w.DW->index(r, 0));
    w.selection()->selectCurrent();
    w.Button1Click();
    return figures(w.tkc, code);
}

} // namespace

class PartnerCodes : public ::testing::TestWithParam<std::string> {
protected:
    PartnerCodes() : f(GetParam()), clock(QDateTime(QDate(2024, 3, 5), QTime(10, 15))) {
        f.login("00");
        f.main().editdatetime = "202403051015";
        selltest::addSample(f.db());
        f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES (:mc, :bm, 'JH', '1')",
                    {{":mc", u("九号药房")}, {":bm", kCustomer}});
        f.db().exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES (:mc, :bm, 'JS')",
                    {{":mc", u("九号商行")}, {":bm", kSupplier}});
        selltest::useRealStagingTables(VORN_DATA->AC_VORNFZ);
        selltest::writeOptions(f.folder(), {{"chuqsh", "0000000001"},
                                            {"chujsh", "0000000100"},
                                            {"chudq", "0000000001"},
                                            {"ruqsh", "0000000001"},
                                            {"rujsh", "0000000100"},
                                            {"rudq", "0000000001"},
                                            {"jsfs", "0"},
                                            {"jhjfx", "0"},
                                            {"select", "3"}});
    }
    // How many rows of `table` carry `code` in `column` (fixed names).
    int rowsOf(const char* table, const char* column, const QString& code) {
        return f.db()
            .scalar(QString("SELECT COUNT(*) FROM %1 WHERE %2 = :c").arg(table, column), {{":c", code}})
            .toInt();
    }

    ShellFixture f;
    selltest::FixedClock clock;
};
VORN_ENGINE_SUITE(PartnerCodes);

TEST_P(PartnerCodes, ACustomersRowsAllJoinItsStoredCode) {
    // Two sales by keys: the customer chosen in 收货单位, the goods by their barcode, 2 and 1 sold,
    // paid in full. Between them the customer's price written back by the first is changed to 4.5.
    const auto sell = [&](const char* quantity, double expectedPrice) {
        stock::TFormchukuS sale;
        activate(sale);
        choosePartner(sale.edchukudanwei, "JH");
        ASSERT_EQ(sale.edchukudanweibm->text(), kCustomer);
        ScopedModalHook hook(clerk(""));
        typeInto(sale.rzkey, "6901");
        press(Qt::Key_Return);
        ASSERT_EQ(sale.TCHUKUTEMP->rowCount(), 1);
        EXPECT_DOUBLE_EQ(sale.TCHUKUTEMP->record(0).value("shoujia").toDouble(), expectedPrice)
            << "the pick takes the customer's own price";
        type(quantity);
        press(Qt::Key_Return);
        press(Qt::Key_F2);
        EXPECT_EQ(sale.TCHUKUTEMP->rowCount(), 0) << "saved";
    };
    sell("2", 4);
    {
        masterdata::Tform_dwdj prices;
        activate(prices);
        choosePartner(prices.edchukudanwei, "JH");
        prices.Button2->click();
        ASSERT_EQ(prices.DBGridEh1->model()->rowCount(), 1) << "the price the sale wrote back";
        const QModelIndex row = prices.DBGridEh1->model()->index(0, 0);
        const QPoint at = prices.DBGridEh1->visualRect(row).center();
        QTest::mouseClick(prices.DBGridEh1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(prices.DBGridEh1->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(prices.eddwmc->text(), u("九号药房")) << "the price stands under the customer";
        typeInto(prices.eddj, "4.5");
        prices.Button4->click();
    }
    sell("1", 4.5);

    // 收款 3 and an opening balance of 100, both by keys.
    {
        TFORM_SHOUKUAN receipt;
        activate(receipt);
        choosePartner(child<ButtonEdit>(receipt, "edchukudanwei"), "JH");
        typeInto(child<QLineEdit>(receipt, "eDjine"), "3");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(receipt, "Button1"));
        press(Qt::Key_Return);
    }
    {
        TFORM_YSKLR opening;
        activate(opening);
        choosePartner(child<ButtonEdit>(opening, "edchukudanwei"), "JH");
        typeInto(child<QLineEdit>(opening, "Edit1"), "100");
        child<QPushButton>(opening, "Button1")->click();
    }
    EXPECT_EQ(f.messages().texts(), (QStringList{u("保存成功"), u("保存成功")}));

    // Every row stands under the code as stored.
    EXPECT_EQ(rowsOf("chuku", "LLM", kCustomer), 2);
    EXPECT_EQ(rowsOf("shoukuan", "dan_wei", kCustomer), 3) << "two sales' receipts and the 收款";
    EXPECT_EQ(rowsOf("danjia", "dw", kCustomer), 1);
    EXPECT_EQ(rowsOf("yskyue", "dwdm", kCustomer), 1);

    // The receivables balance: opening 100, sales 8 + 4.5, receipts 8 + 4.5 + 3.
    TFORM_ysk_cx balance;
    EXPECT_EQ(balanceOf(balance, kCustomer), (std::vector<double>{100, 12.5, 15.5, 97}));

    // The receipts query for the customer lists all three.
    TFORM_SJCX_sk receipts;
    activate(receipts);
    child<QPushButton>(receipts, "Button1")->click();
    choosePartner(child<ButtonEdit>(receipts, "edchukudanwei"), "JH");
    child<QPushButton>(receipts, "Button3")->click();
    EXPECT_EQ(receipts.AQ_sk->rowCount(), 3);
    EXPECT_EQ(child<QLineEdit>(receipts, "EDJE")->text(), "15.50");

    // The profit query filtered on the customer, taken in its box by the arrows.
    TFORM_lrCX profit;
    activate(profit);
    child<QPushButton>(profit, "Button1")->click();
    auto* box = child<QComboBox>(profit, "GHDW");
    box->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < box->count() && box->currentData().toString() != kCustomer; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(box->currentData().toString(), kCustomer);
    child<QPushButton>(profit, "Button3")->click();
    EXPECT_EQ(child<QLineEdit>(profit, "EDSL")->text(), "3");
    EXPECT_EQ(child<QLineEdit>(profit, "EDJE")->text(), "12.50");
}

TEST_P(PartnerCodes, ASuppliersRowsAllJoinItsStoredCode) {
    // A purchase of 10 at 2.60 paid in cash, 付款 7 and an opening balance of 50, all by keys.
    {
        stock::TForm3 purchase;
        activate(purchase);
        choosePartner(purchase.edrukudanwei, "JS");
        ASSERT_EQ(purchase.edrukudanweibm->text(), kSupplier);
        purchase.DBGridEh1->setFocus(Qt::MouseFocusReason);
        type("6901");
        press(Qt::Key_Return);
        ASSERT_EQ(purchase.lines().model()->rowCount(), 1);
        type("10");
        press(Qt::Key_Return);
        press(Qt::Key_F2);
        EXPECT_EQ(purchase.lines().model()->rowCount(), 0) << "saved";
    }
    {
        TFORM_FUKUAN payment;
        activate(payment);
        choosePartner(child<ButtonEdit>(payment, "edrukudanwei"), "JS");
        typeInto(child<QLineEdit>(payment, "eDjine"), "7");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(payment, "Button1"));
        press(Qt::Key_Return);
    }
    {
        TFORM_QCYFK opening;
        activate(opening);
        choosePartner(child<ButtonEdit>(opening, "edrukudanwei"), "JS");
        typeInto(child<QLineEdit>(opening, "Edit1"), "50");
        child<QPushButton>(opening, "Button1")->click();
    }
    EXPECT_EQ(f.messages().texts(), (QStringList{u("保存成功"), u("保存成功")}));

    EXPECT_EQ(rowsOf("ruku", "LYM", kSupplier), 1);
    EXPECT_EQ(rowsOf("fukuan", "DW", kSupplier), 2) << "the purchase's payment and the 付款";
    EXPECT_EQ(rowsOf("yfkyue", "DW", kSupplier), 1);

    // The payables balance: opening 50, purchases 26, payments 26 + 7.
    TFORM_YFK_CX balance;
    EXPECT_EQ(balanceOf(balance, kSupplier), (std::vector<double>{50, 26, 33, 43}));

    // The supplier statement ends on the same amount owed.
    Tvorn_yfkmx statement;
    activate(statement);
    statement.dbrukudanwei->setFocus(Qt::MouseFocusReason);
    pickertest::chooseSupplier(statement.dbrukudanwei, kSupplier, "js",
                               pickertest::supplierChoices().front());
    ASSERT_EQ(statement.supplierKey(), kSupplier);
    typeInto(statement.Edit1, "2024-01-01");
    statement.Button1->click();
    ASSERT_GT(statement.yfkqm->rowCount(), 0);
    const QSqlRecord last = statement.yfkqm->record(statement.yfkqm->rowCount() - 1);
    EXPECT_EQ(last.value("bz").toString(), u("期末应付款"));
    EXPECT_DOUBLE_EQ(last.value("jebqz").toDouble(), 43);
}
