// Windows stay open across 重新登录: what a window saves carries the operator logged in when 保存 or
// 确定 is pressed, and is refused when he lacks the right to the window's menu item.
#include "ledgero/dbutil.h"
#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/accounts/opening_windows.h"
#include "vorn/accounts/payment_entry.h"
#include "vorn/accounts/receipt_entry.h"
#include "vorn/admin/preference_windows.h"
#include "vorn/masterdata/batch_classification.h"
#include "vorn/masterdata/code_table_window.h"
#include "vorn/masterdata/count_windows.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/masterdata/goods_buffer_model.h"
#include "vorn/masterdata/goods_maintenance.h"
#include "vorn/masterdata/stocktake_buffer.h"
#include "vorn/masterdata/stocktake_entry.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/reports/tests/preview_catcher.h"
#include "vorn/shell/config.h"
#include "vorn/shell/login.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/operators.h"
#include "vorn/shell/rights.h"
#include "vorn/stock/inbound_document.h"
#include "vorn/stock/number_range_window.h"
#include "vorn/stock/outbound_document.h"
#include "vorn/stock/payment_dialog.h"
#include "vorn/stock/record_query_windows.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/stock/tests/buy_test_support.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <functional>
#include <gtest/gtest.h>

using namespace vorn;
using reporttest::PreviewCatcher;
using reporttest::shipTemplate;
using vorntest::child;
using vorntest::ShellFixture;

namespace {

// A window left open by the administrator, what the next operator does in it, and what it writes.
struct Case {
    // The right named by this menu item is withheld in the first pass and granted in the second.
    // Several rows may share an item, so the list is deduplicated before the grant.
    const char* item; // the menu item whose right the work needs
    // This is empty on a row that only checks a further table written by the preceding row's save.
    // Such a row is skipped in the refused pass, and in the granted pass only its query is read.
    std::function<void()> work;
    // This SQL is read through value(), which takes the first column of the first row as trimmed
    // text. It is read before and after the refused work, and against `expected` after the grant.
    const char* written; // one value the work writes: the operator, or what shows whose it is
    // This is compared as UTF-8 text. For the PASS row it is replaced by the digest of the new
    // password, which is only known at run time.
    const char* expected;
};

// The row of `model` whose `field` reads `value`; the test stops when there is none.
int rowWith(const QAbstractItemModel& model, const char* field, const QString& value) {
    // Only query-backed models expose record(). For any other model the cast yields null, the loop
    // never runs, and the throw below is reached.
    const auto* rows = dynamic_cast<const QSqlQueryModel*>(&model);
    // Stored text is trimmed before comparing, so a code padded with blanks still matches `value`.
    for (int r = 0; rows && r < rows->rowCount(); ++r)
        if (rows->record(r).value(field).toString().trimmed() == value)
            return r;
    // Throwing ends the test here instead of handing a row of -1 to index(), which would give an
    // invalid index that later steps would silently use.
    throw std::runtime_error("no row with " + value.toStdString());
}

} // namespace

// The string parameter goes straight to the ShellFixture constructor. Each instantiation therefore
// runs both tests against its own fixture.
class OperatorAtSave : public ::testing::TestWithParam<std::string> {
protected:
    // The order matters. Sample data and the scratch tables come first, then the options, then the
    // second operator, and the login as 00 comes last, so every window a test opens starts as the
    // administrator's.
    OperatorAtSave() : f(GetParam()) {
        selltest::addSample(f.db());
        buytest::addSupplier(f.db());
        // Sale and purchase lines are staged on the scratch connection. The tests later count what
        // is left staged there to tell a refused save from a completed one.
        selltest::useRealStagingTables(VORN_DATA->AC_VORNFZ);
        // The C001 and S01 defaults are the same codes that the receipt and payment cases type.
        // The two ranges each run from 0000000001 to 0000000100.
        selltest::writeOptions(f.folder(), {{"chuqsh", "0000000001"},
                                            {"chujsh", "0000000100"},
                                            {"chudq", "0000000001"},
                                            {"ruqsh", "0000000001"},
                                            {"rujsh", "0000000100"},
                                            {"rudq", "0000000001"},
                                            {"jsfs", "0"},
                                            {"jhjfx", "0"},
                                            {"chukudanwei", "C001"},
                                            {"rukudanwei", "S01"}});
        // Wang's row has the code 02 and the digest of "2", which relogin("02", "2") must match.
        // His IME and PicStat are filled so that the later expectations of an empty IME and
        // isStretch show real changes.
        f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1, IME, PIC, PicStat) "
                    "VALUES ('02', 'Wang', 'Shop', :d, 'Sogou', '/w.png', 'isCenter')",
                    {{":d", passwordDigest("2")}});
        // The administrator's row gets values differing from Wang's. The end of the first test
        // checks that they survive his saves.
        f.db().exec("UPDATE PASS SET IME = 'Wubi', PIC = '/a.png', PicStat = 'isTiled' WHERE BM = '00'");
        f.login("00");
    }
    // The value is trimmed, so a code stored in a padded column still compares equal to "02".
    QString value(const char* sql) { return f.db().scalar(sql).toString().trimmed(); }

    ShellFixture f;
};
VORN_ENGINE_SUITE(OperatorAtSave);

TEST_P(OperatorAtSave, WindowsLeftOpenWorkForTheOperatorLoggedInAtTheSave) {
    // Staging and count rows are written to this scratch connection, not to f.db().
    QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
    // The administrator opens every window; a sale and a purchase are staged, a count taken.
    stock::TFormchukuS sale;
    sale.show();
    // Before the relogin, the maker caption names the administrator who opened the window.
    EXPECT_EQ(sale.lbzd->text(), u("制单：") + f.main().CZY);
    selltest::stage(scratch, {1, 2});
    // select() refreshes the grid so the save sees the two lines just staged.
    sale.TCHUKUTEMP->select();
    stock::TForm3 purchase;
    purchase.show();
    buytest::stageIn(scratch, {3});
    // reload() makes the purchase grid pick up the staged line.
    purchase.lines().reload();
    masterdata::Tformyue count;
    count.show();
    // This count line has quantity 2. The granted count save is expected to write a pdyue row with
    // 数量 2 under operator 02.
    ledgero::run(scratch, ledgero::Sql(u("INSERT INTO YUE (名称码, 名称, 数量, 单价, 金额) "
                                         "VALUES ('000001', 'A', 2, 1, 2)"),
                                       {}));
    count.buffer()->reload();
    // This pdyue row belongs to 00. The correction case expects its quantity to become 6 while czy
    // stays '00'.
    f.db().exec(u("INSERT INTO pdyue (rq, 名称码, 数量, 单价, 金额, czy) VALUES "
                  "('2024-03-05 00:00:00', '000001', 1, 1, 1, '00')"));
    masterdata::TFORM_SJxg_YUE correction;
    correction.show();
    // Button3Click loads the rows and the double-click takes row 0. The 6 is left typed and
    // unsaved until Button4Click.
    correction.Button3Click();
    correction.dbchukuDblClick(0);
    correction.EDSL->setText("6");
    TFORM_SHOUKUAN receipt;
    TFORM_FUKUAN payment;
    TFORM_YSKLR receivable;
    TFORM_QCYFK payable;
    // These four windows are only shown here. Their fields are filled inside each case's work,
    // after the relogin.
    for (QWidget* w : std::initializer_list<QWidget*>{&receipt, &payment, &receivable, &payable})
        w->show();
    TFORMIME inputMethod;
    Tform_xtzm background;
    TPASSWORDED password;

    // Wang logs in at the same desk.
    f.relogin("02", "2");
    // The label follows the new operator without the window being reopened.
    EXPECT_EQ(sale.lbzd->text(), u("制单：Wang")) << "the maker on screen follows the login";
    EXPECT_EQ(password.Edit5->text(), "Wang");
    // So does the maker on the delivery note and the receipt note he prints from those windows.
    for (const char* name : {"CHUKUDAN", "RUKUDAN1"})
        shipTemplate(f.folder(), name);
    // Each print is paired with a label so a failed assertion names the note.
    const std::pair<const char*, std::function<void()>> notes[] = {
        {"the delivery note", [&] { sale.N6->trigger(); }},
        {"the receipt note", [&] { purchase.BUPRINT->click(); }},
    };
    for (const auto& [note, print] : notes) {
        // A catcher scoped to one print counts only that print's preview.
        PreviewCatcher preview;
        print();
        ASSERT_EQ(preview.shown, 1) << note;
        EXPECT_TRUE(preview.html.contains(u("制单：Wang"))) << note;
    }

    // The sale's save is the only work that opens the payment dialog. So this counter must stay 0
    // while rights are missing and reach 1 after the grant.
    int payments = 0;
    // Any dialog other than the payment one is rejected. The payment dialog gets 8 in edss and is
    // accepted, and its own result is returned.
    ScopedModalHook pay([&](QDialog& dialog) {
        auto* p = qobject_cast<stock::Tform_sk*>(&dialog);
        if (!p)
            return int(QDialog::Rejected);
        ++payments;
        p->show();
        p->edss->setText("8");
        p->accept();
        return p->result();
    });
    // Edits are found by object name. Their text is decoded as UTF-8.
    const auto fill = [](QWidget& w, std::initializer_list<std::pair<const char*, const char*>> edits) {
        for (const auto& [name, text] : edits)
            child<QLineEdit>(w, name)->setText(QString::fromUtf8(text));
    };
    // A row with no work checks another table written by the save in the row just before it, under
    // the same item.
    const Case cases[] = {
        {"sjlr_chuku", [&] { sale.save(); }, "SELECT CZY FROM chuku", "02"},
        {"sjlr_chuku", {}, "SELECT czy FROM kucunmx WHERE chukushuliang <> 0", "02"},
        {"sjlr_chuku", {}, "SELECT czy FROM shoukuan WHERE number1 <> ''", "02"},
        {"sjlr_ruku", [&] { purchase.BUSAVEClick(); }, "SELECT czy FROM ruku", "02"},
        {"sjlr_ruku", {}, "SELECT czy FROM kucunmx WHERE rukushuliang <> 0", "02"},
        {"sjlr_ruku", {}, "SELECT CZY FROM fukuan WHERE DH <> ''", "02"},
        {"N52", [&] { count.BUSAVEClick(); }, "SELECT czy FROM pdyue WHERE 数量 = 2", "02"},
        {"N2", [&] { correction.Button4Click(); },
         "SELECT CASE WHEN 数量 = 6 THEN 'corrected' ELSE 'not' END FROM pdyue WHERE czy = '00'",
         "corrected"},
        {"sjlr_shoukuan",
         [&] {
             // The date is typed as the digits 20240305, the same form the payment case uses.
             fill(receipt, {{"edchukudanweibm", "C001"}, {"edit_date", "20240305"}, {"eDjine", "5"}});
             receipt.Button1Click();
         },
         "SELECT czy FROM shoukuan WHERE jin_e = 5", "02"},
        {"N4",
         [&] {
             fill(payment, {{"edrukudanwei", "S"},
                            {"edrukudanweibm", "S01"},
                            {"edit_date", "20240305"},
                            {"eDjine", "7"}});
             payment.Button1Click();
         },
         "SELECT CZY FROM fukuan WHERE JE = 7", "02"},
        {"NQCYSK",
         [&] {
             fill(receivable, {{"edchukudanweibm", "C001"}, {"Edit1", "650"}});
             receivable.Button1Click();
         },
         "SELECT CZY FROM yskyue", "02"},
        {"N8",
         [&] {
             fill(payable, {{"edrukudanweibm", "S01"}, {"Edit1", "70"}});
             payable.Button1Click();
         },
         "SELECT CZY FROM yfkyue", "02"},
        {"NIMGSELECT", [&] { inputMethod.Button1Click(); },
         "SELECT COALESCE(IME, '') FROM PASS WHERE BM = '02'", ""},
        {"AAAAAA1",
         [&] {
             child<QRadioButton>(background, "RBls")->setChecked(true);
             background.Button2Click();
         },
         "SELECT PicStat FROM PASS WHERE BM = '02'", "isStretch"},
        {"PASS",
         [&] {
             fill(password, {{"Edit2", "2"}, {"Edit3", "22"}, {"Edit4", "22"}});
             password.Button1Click();
         },
         "SELECT password1 FROM PASS WHERE BM = '02'", ""},
    };
    // The digest is taken once, outside the loops, to compare against the stored password after
    // the granted change.
    const QString newDigest = passwordDigest("22");
    for (const Case& c : cases) {
        // Rows without work have nothing to refuse. The table they check is covered by the row
        // that saves.
        if (!c.work)
            continue;
        SCOPED_TRACE(c.item);
        // Without the right the work is refused and nothing is lost.
        const QString before = value(c.written);
        f.messages().clear();
        c.work();
        // Exactly one message must appear, the no-right text, so a save cannot report success and
        // also refuse.
        EXPECT_EQ(f.messages().texts(), QStringList{noRightText()});
        EXPECT_EQ(value(c.written), before);
    }
    EXPECT_EQ(payments, 0) << "the sale is refused before the payment is asked for";
    // The refused sale leaves its staged lines in place. That is why the same windows can still
    // save them after the grant.
    EXPECT_EQ(selltest::stagedCount(scratch, "CHUKU"), 1) << "the staged lines are kept";
    EXPECT_EQ(selltest::stagedCount(scratch, "RUKU"), 1);
    EXPECT_EQ(selltest::stagedCount(scratch, "YUE"), 1);

    // Granted the items, the same windows work for him.
    QStringList items;
    for (const Case& c : cases)
        items << c.item;
    // sjlr_chuku and sjlr_ruku each appear three times in the table.
    items.removeDuplicates();
    f.grant("02", items);
    // The second pass keeps the table's order, so each data-only row is read right after the save
    // it depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        if (c.work) {
            f.messages().clear();
            c.work();
            EXPECT_FALSE(f.messages().texts().contains(noRightText()));
        }
        // The PASS row's expected text is replaced by the runtime digest of "22".
        const QString expected = QString(c.item) == "PASS" ? newDigest : QString::fromUtf8(c.expected);
        EXPECT_EQ(value(c.written), expected) << c.written;
    }
    EXPECT_EQ(payments, 1);
    // A completed sale clears its staged lines.
    EXPECT_EQ(selltest::stagedCount(scratch, "CHUKU"), 0);
    // The delivery note printed again from the record query names the maker of the sale.
    stock::TFORM_SJCX_CHUKU records;
    records.show();
    records.Button1->click();
    // The query is narrowed to the sale just saved, whose number is read back from chuku.
    records.CD->setText(value("SELECT NUMBER1 FROM chuku"));
    records.BUTTONCX->click();
    {
        PreviewCatcher preview;
        records.BitBtn1->click();
        ASSERT_EQ(preview.shown, 1);
        EXPECT_TRUE(preview.html.contains(u("制单：Wang")));
    }
    // The administrator's own settings are untouched.
    EXPECT_EQ(value("SELECT IME FROM PASS WHERE BM = '00'"), "Wubi");
    EXPECT_EQ(value("SELECT PicStat FROM PASS WHERE BM = '00'"), "isTiled");
    EXPECT_EQ(value("SELECT password1 FROM PASS WHERE BM = '00'"), passwordDigest("123456"));
}

TEST_P(OperatorAtSave, MasterDataWindowsLeftOpenWriteOnlyForAnOperatorWithTheRight) {
    using namespace vorn::masterdata;
    // All three goods start with xz '0'. The granted work removes 000009 entirely but only sets xz
    // to '1' on 000008.
    f.db().exec("INSERT INTO mc (bm, mc, zjm, dw, mcfl, hw, xz) VALUES "
                "('000007', 'G7', 'G7', 'B', '01', 'A1', '0'), ('000008', 'G8', 'G8', 'B', '01', 'A1', '0'), "
                "('000009', 'G9', 'G9', 'B', '01', 'A1', '0')");
    f.db().exec("UPDATE mc SET zjm = 'ASPL', mcfl = '01' WHERE bm = '000001'");
    // The classification window types this location's name and code, B2, and the granted save is
    // expected to store B2 as the goods' hw.
    f.db().exec("INSERT INTO ckmc (mc, bm, zjm) VALUES ('Shelf 2', 'B2', 'EHJ')");
    f.db().exec("INSERT INTO mcfl (MC, BM) VALUES ('Old', '05')");
    // The C001 price is changed to 9.5 and the C002 price is deleted.
    f.db().exec("INSERT INTO danjia (dw, bm, dj) VALUES ('C001', '000001', 1.5), ('C002', '000001', 2.5)");

    // The administrator opens every window and leaves his work in it, unsaved.
    TFORMplmcgl classification;
    classification.show();
    // The row found in VORN_DATA->QMC is used as the row of the grid's own model.
    classification.dbmc->setCurrentIndex(
        classification.dbmc->model()->index(rowWith(*VORN_DATA->QMC, "bm", "000007"), 0));
    // Taking 000007 into the pick list gives it one row. That row is checked again after the
    // refused pass.
    classification.selection().selectCurrent();
    classification.edhw->setText("Shelf 2");
    classification.edhwbm->setText("B2");
    Tformmczj goods;
    goods.show();
    // The row is set at call time, so each work moves the grid just before its click.
    const auto goodsRow = [&](const char* code) {
        goods.dbmc->setCurrentIndex(goods.dbmc->model()->index(rowWith(*VORN_DATA->QMC, "bm", code), 0));
    };
    goodsRow("000001");
    // After this the buffer holds 000001 as its row 0. The new name typed there is what bsele
    // stores once granted.
    goods.bdel->click();
    GoodsBufferModel& buffer = *goods.bufferModel();
    ASSERT_TRUE(buffer.setData(buffer.index(0, buffer.columnOf("mc")), u("阿司匹林肠溶"), Qt::EditRole));
    Tformchukudanwei customers;
    customers.show();
    customers.DBPLFADblClick(rowWith(*customers.list(), "bm", "C001"));
    customers.edmc->setText(u("东方大药店"));
    Tformrukudanwei suppliers;
    suppliers.show();
    suppliers.DBPLFADblClick(rowWith(*suppliers.list(), "bm", "S01"));
    Tformhwmc locations;
    locations.show();
    locations.edmc->setText("Shelf 3");
    locations.edzjm->setText("SHJ");
    locations.edbm->setText("C3");
    Tform_mcfl categories;
    categories.show();
    categories.DBPLFADblClick(rowWith(*categories.list(), "bm", "05"));
    Tform_dwdj changedPrice, deletedPrice;
    const std::pair<Tform_dwdj*, const char*> prices[] = {{&changedPrice, "C001"}, {&deletedPrice, "C002"}};
    // Each window queries its own customer's prices and loads the first row into its fields.
    for (const auto& [w, customer] : prices) {
        w->show();
        w->edchukudanweibm->setText(customer);
        w->Button2->click();
        w->DBGridEh1DblClick(0);
    }
    changedPrice.eddj->setText("9.5");
    stock::Tformchukudanhao outboundRange;
    stock::Tformrukudanhao inboundRange;
    // The inbound window is passed as a Tformchukudanhao*, so the same two edits are filled in
    // both. Each one's save is checked against its own option key.
    for (stock::Tformchukudanhao* w : {static_cast<stock::Tformchukudanhao*>(&outboundRange),
                                       static_cast<stock::Tformchukudanhao*>(&inboundRange)}) {
        w->show();
        w->editchukuqsh->setText("0000000200");
        w->editchukujsh->setText("0000000300");
    }

    f.relogin("02", "2");

    // The query runs only when the returned callable is called, so the before and after reads each
    // see the table at that moment.
    const auto sql = [this](const char* statement) { return [this, statement] { return value(statement); }; };
    const auto option = [this](const char* key) {
        // A missing key reads as an empty string rather than failing.
        return [this, key] { return readOption(f.folder(), key).value_or(QString()); };
    };
    struct Write {
        const char* item;
        std::function<void()> work;
        std::function<QString()> written;
        const char* expected;
    };
    const Write writes[] = {
        {"sjcsh_mc", [&] { goods.bsele->click(); }, sql("SELECT mc FROM mc WHERE bm = '000001'"),
         "阿司匹林肠溶"},
        {"sjcsh_mc",
         [&] {
             // The row moves inside the work, so the refused and the granted click both act on
             // 000009.
             goodsRow("000009");
             goods.N1->trigger();
         },
         sql("SELECT count(*) FROM mc WHERE bm = '000009'"), "0"},
        {"sjcsh_mc",
         [&] {
             goodsRow("000008");
             goods.bdel->click();
         },
         sql("SELECT xz FROM mc WHERE bm = '000008'"), "1"},
        {"N18", [&] { classification.Button1->click(); }, sql("SELECT hw FROM mc WHERE bm = '000007'"), "B2"},
        {"N28", [&] { customers.bsave->click(); }, sql("SELECT mc FROM chukudanwei WHERE bm = 'C001'"),
         "东方大药店"},
        {"N27", [&] { suppliers.bdelete->click(); }, sql("SELECT count(*) FROM rukudanwei WHERE bm = 'S01'"),
         "0"},
        {"N5", [&] { locations.bsave->click(); }, sql("SELECT mc FROM ckmc WHERE bm = 'C3'"), "Shelf 3"},
        {"nmcfl", [&] { categories.bdelete->click(); }, sql("SELECT count(*) FROM mcfl WHERE bm = '05'"),
         "0"},
        {"N29", [&] { changedPrice.Button4->click(); },
         sql("SELECT CASE WHEN dj = 9.5 THEN 'changed' ELSE 'kept' END FROM danjia WHERE dw = 'C001'"),
         "changed"},
        {"N29", [&] { deletedPrice.Button3->click(); }, sql("SELECT count(*) FROM danjia WHERE dw = 'C002'"),
         "0"},
        {"N46", [&] { outboundRange.Button1->click(); }, option("chuqsh"), "0000000200"},
        {"N49", [&] { inboundRange.Button1->click(); }, option("ruqsh"), "0000000200"},
    };
    // Without the right each write is refused and nothing is stored.
    for (const Write& w : writes) {
        SCOPED_TRACE(w.item);
        const QString before = w.written();
        f.messages().clear();
        w.work();
        const QStringList said = f.messages().texts();
        // Other messages may come first. Only the last must be the refusal, and on an empty list
        // value() yields an empty string that fails the check instead of crashing.
        EXPECT_EQ(said.value(said.size() - 1), noRightText()) << said.join(" / ").toStdString();
        EXPECT_EQ(w.written(), before);
    }
    // What the administrator left in the windows is still there.
    EXPECT_EQ(buffer.rowCount(), 1);
    EXPECT_EQ(customers.edmc->text(), u("东方大药店"));
    EXPECT_EQ(changedPrice.eddj->text(), "9.5");
    EXPECT_EQ(classification.pickList()->rowCount(), 1);

    // Granted the items, the same clicks write what was left typed.
    QStringList items;
    for (const Write& w : writes)
        items << w.item;
    items.removeDuplicates();
    f.grant("02", items);
    // Every work runs again, so each write stores what the administrator left typed before the
    // relogin.
    for (const Write& w : writes) {
        SCOPED_TRACE(w.item);
        f.messages().clear();
        w.work();
        EXPECT_FALSE(f.messages().texts().contains(noRightText()));
        EXPECT_EQ(w.written(), QString::fromUtf8(w.expected));
    }
}
