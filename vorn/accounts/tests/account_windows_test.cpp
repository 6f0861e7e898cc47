/*
 * Drives the account windows through their handlers and through real keyboard and mouse events
 * against a fixture database. It checks the messages shown, the rows stored, and what grids,
 * prints and sheets display. Each test runs once per engine name the suite is instantiated with,
 * with operator 01 logged in and granted the entry rights, and today pinned to a day no fixture
 * row falls on. amountWindows gathers the five windows where money is typed, so one list of inputs
 * is tried on each. figures and modelLines flatten grid rows for comparison.
 */
#include "accounts_fixture.h"
#include "analyses_fixture.h"
#include "fixed_clock.h"
#include "gridspill/gridspill.h"
#include "painted_text.h"
#include "shell_fixture.h"
#include "vorn/accounts/analysis_windows.h"
#include "vorn/accounts/balance_query.h"
#include "vorn/accounts/opening_windows.h"
#include "vorn/accounts/payables_windows.h"
#include "vorn/accounts/payment_entry.h"
#include "vorn/accounts/payments_list.h"
#include "vorn/accounts/receipt_correction.h"
#include "vorn/accounts/receipt_entry.h"
#include "vorn/accounts/receipts_query.h"
#include "vorn/accounts/windows.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/pickers/tests/code_choice.h"
#include "vorn/pickers/tests/supplier_choice.h"
#include "vorn/reports/report_engine.h"
#include "vorn/reports/report_preview.h"
#include "vorn/reports/tests/preview_catcher.h"
#include "vorn/shell/application.h"
#include "vorn/shell/config.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/typed_input.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "xlsx_peek.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace accountstest;
using pickertest::pickerChooses;
using reporttest::PreviewCatcher;
using reporttest::shipTemplate;
using vorntest::child;
using vorntest::press;
using vorntest::ShellFixture;
using vorntest::type;

namespace {

// Looks up a line edit by object name.
QLineEdit* edit(QWidget& w, const char* name) {
    return child<QLineEdit>(w, name);
}

// The refusal shared by receipt entry and payment entry when customer or supplier, date or amount
// is missing.
const QString kRefusal = u("必须选择单位且日期\\金额不可为0");

struct AmountWindow {
    // Used in trace output and to pick a window by name.
    const char* name;
    std::function<std::unique_ptr<QWidget>()> open; // with partner and row chosen
    // Object name of the line edit where the amount is typed.
    const char* amount;
    // Calls the window's own save handler on the widget that open returned.
    std::function<void(QWidget&)> save;
    bool ownMessage;       // the window says "数值非法" itself
    const char* storedSql; // the amount it stores; :id is the row taken, when it takes one
};

// The windows where a clerk types an amount of money, each opened with its partner (and row) chosen.
std::vector<AmountWindow> amountWindows() {
    // A fresh list is built on each call. No window exists until its open function runs, so every
    // test gets new windows.
    return {
        {"收款",
         [] {
             auto w = std::make_unique<TFORM_SHOUKUAN>();
             w->show();
             // The hook is held while the chooser button runs, so the picker takes C001. It goes
             // out of scope when the lambda returns.
             auto hook = pickerChooses("C001");
             w->edchukudanweiButtonClick();
             // Returned as a plain QWidget so all five entries share one type. Each save lambda
             // casts back to the concrete class.
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "eDjine", [](QWidget& w) { static_cast<TFORM_SHOUKUAN&>(w).Button1Click(); }, false,
         "SELECT jin_e FROM shoukuan ORDER BY id DESC LIMIT 1"},
        {"付款",
         [] {
             auto w = std::make_unique<TFORM_FUKUAN>();
             w->show();
             auto hook = pickerChooses("S02");
             w->edrukudanweiButtonClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "eDjine", [](QWidget& w) { static_cast<TFORM_FUKUAN&>(w).Button1Click(); }, true,
         "SELECT JE FROM fukuan ORDER BY ID DESC LIMIT 1"},
        {"期初应收款",
         [] {
             auto w = std::make_unique<TFORM_YSKLR>();
             w->show();
             auto hook = pickerChooses("C002");
             w->edchukudanweiButtonClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "Edit1", [](QWidget& w) { static_cast<TFORM_YSKLR&>(w).Button1Click(); }, false,
         "SELECT je FROM yskyue WHERE dwdm = 'C002'"},
        {"期初应付款",
         [] {
             auto w = std::make_unique<TFORM_QCYFK>();
             w->show();
             auto hook = pickerChooses("S01");
             w->edrukudanweiButtonClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "Edit1", [](QWidget& w) { static_cast<TFORM_QCYFK&>(w).Button1Click(); }, false,
         "SELECT JE FROM yfkyue WHERE DW = 'S01'"},
        {"收款记录修改",
         [] {
             auto w = std::make_unique<TForm_shoukuan_xg>();
             w->show();
             // Both dates are cleared so the list is not limited to today, which no fixture
             // receipt falls on.
             child<NullableDateEdit>(*w, "ksrq")->clear();
             child<NullableDateEdit>(*w, "jsrq")->clear();
             w->Button2Click();
             auto* grid = child<DataGrid>(*w, "DBGridEh1");
             // A cell in column 1 of the first row is made current, then the double-click handler
             // takes that row into the panel and fills edid.
             grid->setCurrentIndex(grid->model()->index(0, 1));
             w->DBGridEh1DblClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "edje", [](QWidget& w) { static_cast<TForm_shoukuan_xg&>(w).Button4Click(); }, false,
         "SELECT jin_e FROM shoukuan WHERE id = :id"},
    };
}

// The figures a result grid shows for one partner: 期初, movements, settlements, 金额.
std::vector<double> figures(QSqlQueryModel* model, const QString& code) {
    // The first row whose 单位编码 matches gives columns 1 to 4 by position. No matching row yields an
    // empty vector, which differs from any expected figures.
    for (int r = 0; r < model->rowCount(); ++r) {
        const QSqlRecord row = model->record(r);
        if (row.value(u("单位编码")).toString() == code) {
            std::vector<double> out;
            for (int c = 1; c <= 4; ++c)
                out.push_back(row.value(c).toDouble());
            return out;
        }
    }
    return {};
}

} // namespace

// The parameter is the engine name passed to ShellFixture, set up by the suite macro below.
class AccountWindows : public ::testing::TestWithParam<std::string> {
protected:
    // The day the windows take as today; none of the fixtures' rows fall on it.
    static inline const QDate kToday{2024, 4, 10};
    // Pins the clock at 09:30 on kToday, so query windows open with 2024-04-10 as their default
    // dates.
    vorntest::FixedClock clock{QDateTime(kToday, QTime(9, 30))};
    std::unique_ptr<ShellFixture> f;
    void SetUp() override {
        f = std::make_unique<ShellFixture>(GetParam());
        // The granted items are the menu entries of receipt entry, receipt correction, opening
        // receivables, payment entry and opening payables, according to the menu test's mapping.
        f->grant("01", {"sjlr_shoukuan", "NSKXG", "NQCYSK", "N4", "N8"});
        f->login("01");
        // Sets the program's start moment, separate from the clock's today. Entry windows take
        // their date from it (20240305), while query windows use 2024-04-10.
        f->main().editdatetime = "202403051015";
    }
    // Counts the rows of one table, to show that a refusal stored nothing.
    int rows(const char* table) { return f->db().scalar(QString("SELECT count(*) FROM ") + table).toInt(); }
};
VORN_ENGINE_SUITE(AccountWindows);

TEST_P(AccountWindows, ReceiptEntryChecksThenSaves) {
    addCustomer(f->db(), "C001", "East", "E");
    TFORM_SHOUKUAN w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("回收货款"));
    EXPECT_EQ(edit(w, "edit_date")->text(), "20240305") << "the day the program started";
    EXPECT_EQ(edit(w, "eDjine")->text(), "0");
    EXPECT_TRUE(child<QRadioButton>(w, "XJ")->isChecked());

    {
        auto hook = pickerChooses("C001");
        w.edchukudanweiButtonClick();
    }
    EXPECT_EQ(edit(w, "edchukudanweibm")->text(), "C001");
    // The chosen code is written as an option at once, before any save.
    EXPECT_EQ(readOption(f->folder(), "chukudanwei").value_or("?"), "C001");
    {
        // An empty choice stands for a cancel. The name stays East, and the option still holds
        // C001 because the handler writes whatever code the edit still shows.
        auto hook = pickerChooses("");
        w.edchukudanweiButtonClick();
    }
    EXPECT_EQ(edit(w, "edchukudanwei")->text(), "East") << "a cancel keeps the customer";
    EXPECT_EQ(readOption(f->folder(), "chukudanwei").value_or("?"), "C001");

    struct Refusal {
        const char* name;
        const char* amount;
        const char* date;
        const char* code;
    };
    // Each case gets exactly one field wrong. A blank amount is turned into 0 by eDjineExit first,
    // so it meets the same combined refusal as a typed 0.
    for (const Refusal& c : std::vector<Refusal>{{"zero", "0", "20240305", "C001"},
                                                 {"blank amount", "  ", "20240305", "C001"},
                                                 {"no customer", "5", "20240305", ""},
                                                 {"no date", "5", "", "C001"}}) {
        f->messages().clear();
        edit(w, "eDjine")->setText(c.amount);
        w.eDjineExit();
        edit(w, "edit_date")->setText(c.date);
        edit(w, "edchukudanweibm")->setText(c.code);
        w.Button1Click();
        EXPECT_EQ(f->messages().texts(), QStringList{kRefusal}) << c.name;
    }
    edit(w, "edchukudanweibm")->setText("C001");
    edit(w, "edit_date")->setText("20240305");
    f->messages().clear();
    // abc is refused by the amount parse, and then 20240230 (no 30 February) by the date parse.
    // Each gives its own message and no row is stored.
    edit(w, "eDjine")->setText("abc");
    w.Button1Click();
    edit(w, "eDjine")->setText("5");
    edit(w, "edit_date")->setText("20240230");
    w.Button1Click();
    EXPECT_EQ(f->messages().texts(),
              QStringList({u("'abc' 不是有效的浮点数值"), u("'20240230' 不是有效的日期")}));
    EXPECT_EQ(rows("shoukuan"), 0);

    f->messages().clear();
    edit(w, "edit_date")->setText("20240306");
    // A negative amount is accepted, since only zero is refused. ZP is stored as 支票.
    edit(w, "eDjine")->setText("-12.5");
    child<QRadioButton>(w, "ZP")->setChecked(true);
    w.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("保存成功")});
    EXPECT_EQ(edit(w, "eDjine")->text(), "0");
    EXPECT_EQ(edit(w, "edchukudanweibm")->text(), "C001") << "customer, date and method stay";
    EXPECT_EQ(f->db().scalar("SELECT fang_shi FROM shoukuan").toString(), u("支票"));
    EXPECT_DOUBLE_EQ(f->db().scalar("SELECT jin_e FROM shoukuan").toDouble(), -12.5);
    EXPECT_EQ(f->db().scalar("SELECT czy FROM shoukuan").toString(), "01");
    EXPECT_EQ(ledgero::readDate(f->db().scalar("SELECT shi_jian FROM shoukuan")).date(), QDate(2024, 3, 6));
}

TEST_P(AccountWindows, PaymentEntryRewritesTheAmountAndNeedsASupplier) {
    addSupplier(f->db(), "S01", "North", "N");
    TFORM_FUKUAN w;
    w.show();
    EXPECT_EQ(edit(w, "edit_date")->text(), "20240305");
    // With no supplier and the amount still 0, the window refuses with the shared message before
    // looking at any typed text.
    w.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{kRefusal}) << "amount 0, no supplier";

    struct Case {
        const char* typed;
        const char* message;
    };
    {
        auto hook = pickerChooses("S01");
        w.edrukudanweiButtonClick();
    }
    // Unlike receipt entry, a blank amount is not turned into 0 here. It gets the window's own
    // 数值非法, like abc.
    for (const Case& c : std::vector<Case>{{"abc", "数值非法"}, {"", "数值非法"}}) {
        f->messages().clear();
        edit(w, "eDjine")->setText(c.typed);
        w.Button1Click();
        EXPECT_EQ(f->messages().texts(), QStringList{u(c.message)}) << c.typed;
    }
    f->messages().clear();
    edit(w, "eDjine")->setText("12.50");
    child<QRadioButton>(w, "YHUI")->setChecked(true);
    w.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("保存成功")});
    EXPECT_DOUBLE_EQ(f->db().scalar("SELECT JE FROM fukuan").toDouble(), 12.5);
    EXPECT_EQ(f->db().scalar("SELECT FS FROM fukuan").toString(), u("优惠"));
    // A hand payment has no inbound number and no closing date, so it stays open.
    EXPECT_EQ(ledgero::readText(f->db().scalar("SELECT DH FROM fukuan")), "");
    EXPECT_TRUE(f->db().scalar("SELECT jzrq FROM fukuan").isNull());

    {
        // A cancel here empties the supplier, where receipt entry keeps its customer.
        auto hook = pickerChooses("");
        w.edrukudanweiButtonClick();
    }
    EXPECT_EQ(edit(w, "edrukudanweibm")->text(), "") << "a cancel empties the supplier";
    f->messages().clear();
    edit(w, "eDjine")->setText("12.50");
    w.Button1Click();
    // The amount text is rewritten to its stored form even though this save is then refused for
    // lack of a supplier.
    EXPECT_EQ(edit(w, "eDjine")->text(), "12.5");
    EXPECT_EQ(f->messages().texts(), QStringList{kRefusal});
    EXPECT_EQ(rows("fukuan"), 1);
}

// The clerk enters a payment and a receipt with the keyboard alone: Enter from 时间 to 单位, F4
// chooses the partner, Enter on to 金额, the amount, Enter over 方式 to 保存, and Enter saves.
TEST_P(AccountWindows, PaymentsAndReceiptsAreSavedByKeyboardAlone) {
    addSupplier(f->db(), "S01", "North", "N");
    addCustomer(f->db(), "C001", "East", "E");
    // The menu items must be registered before openMenuWindow can find their windows.
    accounts::registerWindows();
    f->main().show();
    // The main window must be active for the simulated keys to reach the focused field.
    QApplication::setActiveWindow(&f->main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f->main()));
    struct Case {
        const char* item;
        const char* partnerEdit;
        const char* partner;
        const char* saved; // the amount and partner just saved
    };
    // The same keystrokes are run on payment entry and receipt entry; only the partner edit and
    // the query for the saved row differ.
    for (const Case& c : std::vector<Case>{
             {"N4", "edrukudanwei", "S01", "SELECT JE, DW FROM fukuan"},
             {"sjlr_shoukuan", "edchukudanwei", "C001", "SELECT jin_e, dan_wei FROM shoukuan"}}) {
        SCOPED_TRACE(c.item);
        f->messages().clear();
        f->main().openMenuWindow(c.item);
        QWidget* w = f->main().background()->activeSubWindow()->widget();
        ASSERT_EQ(QApplication::focusWidget(), edit(*w, "edit_date")) << "the window starts in 时间";
        vorntest::press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), edit(*w, c.partnerEdit));
        {
            auto hook = pickerChooses(c.partner);
            // F4 on the partner edit opens the chooser, which the hook answers with the partner's
            // code.
            vorntest::press(Qt::Key_F4);
        }
        vorntest::press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), edit(*w, "eDjine"))
            << "Enter passes over the chooser's button";
        vorntest::type("12.5");
        vorntest::press(Qt::Key_Return);
        // Enter from the amount lands on the cash radio, the first method.
        EXPECT_EQ(QApplication::focusWidget(), child<QRadioButton>(*w, "XJ"));
        vorntest::press(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(*w, "Button1")) << "Enter reaches 保存";
        vorntest::press(Qt::Key_Return);
        EXPECT_EQ(f->messages().texts(), QStringList{u("保存成功")});
        QSqlQuery saved = ledgero::run(f->db().db(), ledgero::Sql(c.saved, {}));
        ASSERT_TRUE(saved.next());
        EXPECT_DOUBLE_EQ(saved.value(0).toDouble(), 12.5);
        EXPECT_EQ(saved.value(1).toString(), c.partner);
        // One Enter on 保存 must store exactly one row.
        EXPECT_FALSE(saved.next()) << "saved once";
    }
}

TEST_P(AccountWindows, OpeningWindowsShowAndReplaceTheAmount) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    TFORM_YSKLR receivable;
    // Nothing chosen: the opening receivables window has its own refusal, without the date part.
    receivable.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("必须选择单位金额不可为0")});
    {
        auto hook = pickerChooses("C001");
        receivable.edchukudanweiButtonClick();
    }
    // Choosing C001 shows its stored opening 500, which the clerk then overwrites.
    EXPECT_EQ(edit(receivable, "Edit1")->text(), "500");
    edit(receivable, "Edit1")->setText("650");
    f->messages().clear();
    receivable.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("保存成功")});
    // After the save the amount resets to 0 and the table still has one row, so the opening was
    // replaced rather than added.
    EXPECT_EQ(edit(receivable, "Edit1")->text(), "0");
    EXPECT_DOUBLE_EQ(f->db().scalar("SELECT je FROM yskyue").toDouble(), 650);
    EXPECT_EQ(rows("yskyue"), 1);
    // Blanking the name drops the code at once, without pressing any button.
    edit(receivable, "edchukudanwei")->setText(" ");
    EXPECT_EQ(edit(receivable, "edchukudanweibm")->text(), "") << "a blank name drops the code";
    edit(receivable, "Edit1")->setText("x");
    f->messages().clear();
    receivable.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("'x' 不是有效的浮点数值")});

    TFORM_QCYFK payable;
    {
        auto hook = pickerChooses("S02");
        payable.edrukudanweiButtonClick();
    }
    // S02 has no opening row, so the box shows 0.
    EXPECT_EQ(edit(payable, "Edit1")->text(), "0") << "no opening row yet";
    {
        auto hook = pickerChooses("");
        payable.edrukudanweiButtonClick();
    }
    edit(payable, "Edit1")->setText("70");
    f->messages().clear();
    payable.Button1Click();
    // After the cancel there is no supplier, so 70 is refused with this window's message and the
    // table keeps its one row.
    EXPECT_EQ(f->messages().texts(), QStringList{u("必须选择单位\\货位且金额不可为0")});
    EXPECT_EQ(rows("yfkyue"), 1);
}

// Every amount typed outside the grids takes only what the grids take: each text below, typed into
// the focused amount box, is refused with the window's message and nothing of it is stored. A
// refusal that the window leaves to the program's error handler is shown the way the program shows it.
TEST_P(AccountWindows, AmountsTypedOutsideTheGridsTakeOnlyNumbersThatCanBeStored) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    // Takes a snapshot of every stored amount in the four amount tables as text lines, with NULL
    // spelt out, so any change by a refused save shows.
    const auto stored = [this] {
        QStringList all;
        for (const char* select :
             {"SELECT id, dan_wei, jin_e FROM shoukuan ORDER BY id",
              "SELECT ID, DW, JE FROM fukuan ORDER BY ID", "SELECT dwdm, je FROM yskyue ORDER BY dwdm",
              "SELECT DW, JE FROM yfkyue ORDER BY DW"}) {
            QSqlQuery q = ledgero::run(f->db().db(), ledgero::Sql(select, {}));
            while (q.next())
                all << QString("%1|%2|%3")
                           .arg(q.value(0).toString(), q.value(1).toString(),
                                q.value(2).isNull() ? "NULL" : q.value(2).toString());
        }
        return all;
    };
    // Save runs through the program's error delivery, so a refusal thrown as an exception appears
    // as a message like any other.
    const auto handled = [](const std::function<void()>& save) {
        deliverReportingExceptions([&] {
            save();
            return true;
        });
    };
    const std::vector<AmountWindow> windows = amountWindows();
    const QStringList before = stored();
    for (const AmountWindow& window : windows) {
        const std::unique_ptr<QWidget> w = window.open();
        QApplication::setActiveWindow(w.get());
        // The window must be active so the typed keys reach the amount box.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get())) << window.name;
        // Infinities, nan, very large magnitudes, an over-long digit string and a non-number are
        // each expected to be refused.
        for (const char* typed : {"inf", "-inf", "nan", "1e308", "123456789012345678901234567890", "abc"}) {
            SCOPED_TRACE(std::string(window.name) + " " + typed);
            QLineEdit* amount = edit(*w, window.amount);
            amount->setFocus();
            // Selecting all first means the typed text replaces what the box held instead of being
            // appended.
            amount->selectAll();
            vorntest::type(typed);
            f->messages().clear();
            handled([&] { window.save(*w); });
            // A window with its own word for a text that is no number still says why a number is refused.
            EXPECT_EQ(f->messages().texts(),
                      QStringList{window.ownMessage && !isPlainDecimal(typed) ? u("数值非法")
                                                                              : numberRefusal(typed)});
            EXPECT_EQ(stored(), before);
        }
        // Left before the window goes, as closing it does.
        edit(*w, window.amount)->clearFocus();
    }
}

// Money typed into a receipt, a payment, an opening balance or a corrected receipt is stored exactly as
// typed, every digit of it, or refused with a message naming what cannot be kept: digits beyond what a
// double holds, or a third decimal, which no window shows.
TEST_P(AccountWindows, MoneyTypedIsStoredAsTypedOrRefusedWithItsLimit) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    // Suffix of a refusal for too many significant digits; the typed text in quotes comes first.
    const QString digits = u(" 超出可保存的精度：数值最多保存 15 位有效数字");
    // Suffix of a refusal for a third decimal.
    const QString cents = u(" 超出可保存的精度：最多 2 位小数");
    struct Case {
        const char* typed;
        const char* stored; // empty: refused with `refusal`
        QString refusal;
    };
    const Case cases[] = {
        {"1234567890123.45", "1234567890123.45", {}},   // 15 significant digits
        {"12345678901234.56", "12345678901234.56", {}}, // 16 that a double holds
        {"1234567890123456", "1234567890123456", {}},
        {"99999999999999.99", "", u("'99999999999999.99'") + digits},   // 16 it does not
        {"100000000000000.01", "", u("'100000000000000.01'") + digits}, // 17
        {"999999999999999.9999", "", u("'999999999999999.9999'") + digits},
        {"2.675", "", u("'2.675'") + cents},
        {"10.005", "", u("'10.005'") + cents},
        {"1.335", "", u("'1.335'") + cents},
        {" -12.50 ", "-12.5", {}},
    };
    for (const AmountWindow& window : amountWindows()) {
        const std::unique_ptr<QWidget> w = window.open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(window.name) + " " + c.typed);
            // Only the correction window needs this: after each save its panel is emptied, so the
            // first row is taken again before every case.
            if (auto* correction = dynamic_cast<TForm_shoukuan_xg*>(w.get())) {
                // A saved correction lets go of its row; the next one takes it again.
                auto* grid = child<DataGrid>(*correction, "DBGridEh1");
                grid->setCurrentIndex(grid->model()->index(0, 1));
                correction->DBGridEh1DblClick();
            }
            // Only the correction window has edid. Its id binds :id in the window's stored-amount
            // query.
            const QLineEdit* taken = w->findChild<QLineEdit*>("edid");
            const QString id = taken ? taken->text() : QString();
            const auto stored = [&] {
                ledgero::Binds binds;
                if (!id.isEmpty())
                    binds.emplace_back(":id", id.toInt());
                QSqlQuery q = ledgero::run(f->db().db(), ledgero::Sql(window.storedSql, binds));
                // The stored amount as numberText prints it, or "none" when no row or a NULL
                // amount is found.
                return q.next() && !q.value(0).isNull() ? numberText(q.value(0).toDouble()) : QString("none");
            };
            const QString before = stored();
            QLineEdit* amount = edit(*w, window.amount);
            amount->setFocus();
            amount->selectAll();
            type(c.typed);
            f->messages().clear();
            // A refusal the window leaves to the program's error handler is shown as the program shows it.
            deliverReportingExceptions([&] {
                window.save(*w);
                return true;
            });
            // An accepted text must bring no 精度 message and store exactly the expected digits. A
            // refused one must give its exact message and leave the stored value as it was.
            if (*c.stored) {
                EXPECT_TRUE(f->messages().texts().filter(u("精度")).isEmpty())
                    << f->messages().texts().join("|").toStdString();
                EXPECT_EQ(stored(), c.stored);
            } else {
                EXPECT_EQ(f->messages().texts(), QStringList{c.refusal});
                EXPECT_EQ(stored(), before);
            }
        }
        // Left before the window goes, as closing it does.
        edit(*w, window.amount)->clearFocus();
    }
}

// A refused amount or day is corrected where it was typed: after the box the clerk is back in the field
// with the text selected, the correction typed at once replaces it, and 保存 stores the correction.
TEST_P(AccountWindows, ARefusedAmountOrDayIsCorrectedWhereItWasTypedAndSaved) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    struct Case {
        const char* window; // of amountWindows()
        const char* field;
        const char* refused;
        QString message;
        const char* corrected;
        const char* storedSql; // none: the window's amount
        const char* stored;
    };
    // The expected refusal for 2.675, built with the same money kind the windows use.
    const QString cents = numberRefusal("2.675", NumberKind::Money);
    const std::vector<Case> cases = {
        {"收款", "eDjine", "2.675", cents, "2.68", nullptr, "2.68"},
        {"付款", "eDjine", "2.675", cents, "2.68", nullptr, "2.68"},
        {"期初应收款", "Edit1", "2.675", cents, "2.68", nullptr, "2.68"},
        {"期初应付款", "Edit1", "2.675", cents, "2.68", nullptr, "2.68"},
        {"收款记录修改", "edje", "2.675", cents, "2.68", nullptr, "2.68"},
        {"收款", "edit_date", "20240230", u("'20240230' 不是有效的日期"), "20240306",
         "SELECT shi_jian FROM shoukuan ORDER BY id DESC LIMIT 1", "2024-03-06"},
        {"付款", "edit_date", "20240230", u("'20240230' 不是有效的日期"), "20240306",
         "SELECT rq FROM fukuan ORDER BY ID DESC LIMIT 1", "2024-03-06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.field);
        // Each case opens a new window, so no earlier refusal or taken row carries over.
        const std::vector<AmountWindow> windows = amountWindows();
        const auto window = std::find_if(windows.begin(), windows.end(), [&](const AmountWindow& a) {
            return std::string(a.name) == c.window;
        });
        ASSERT_NE(window, windows.end());
        const std::unique_ptr<QWidget> w = window->open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        const QLineEdit* taken = w->findChild<QLineEdit*>("edid");
        const QString id = taken ? taken->text() : QString();
        const auto stored = [&] {
            ledgero::Binds binds;
            // :id is bound only for the correction window's amount query; the date queries look at
            // the newest row.
            if (!id.isEmpty() && !c.storedSql)
                binds.emplace_back(":id", id.toInt());
            const QVariant v = f->db().scalar(c.storedSql ? c.storedSql : window->storedSql, binds);
            // Dates are compared as yyyy-MM-dd; amounts as numberText prints them.
            return c.storedSql ? ledgero::readDate(v).date().toString("yyyy-MM-dd")
                               : numberText(v.toDouble());
        };
        // When the refused field is the date, the amount is set to 5 so the amount check passes
        // and the date is what gets refused.
        if (std::string(c.field) != window->amount)
            edit(*w, window->amount)->setText("5");
        QLineEdit* field = edit(*w, c.field);
        // Focus comes as if by mouse, so the test does not depend on focus-by-keyboard behaviour.
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        type(c.refused);
        f->messages().clear();
        // A refusal the window leaves to the program's error handler is shown as the program shows it.
        const auto save = [&] {
            deliverReportingExceptions([&] {
                window->save(*w);
                return true;
            });
        };
        save();
        EXPECT_EQ(f->messages().texts(), QStringList{c.message});
        // Checks the clerk is back in the refused field with its text selected.
        EXPECT_TRUE(vorntest::backInRefused(field, c.refused));
        // Because the refused text is selected, typing the correction replaces it entirely.
        type(c.corrected);
        f->messages().clear();
        save();
        EXPECT_TRUE(f->messages().texts().filter(c.message).isEmpty())
            << f->messages().texts().join("|").toStdString();
        EXPECT_EQ(stored(), c.stored);
        // Left before the window goes, as closing it does.
        field->clearFocus();
    }
}

// A row taken for correction keeps what the clerk leaves as shown, whatever a clerk may type: an amount
// stored with a third decimal (by an earlier version or an import) is saved unchanged when only the
// receipt's customer is changed, or when an opening is saved again as shown.
TEST_P(AccountWindows, AnAmountLeftAsShownIsSavedAsStoredWhateverItsDecimals) {
    addCustomer(f->db(), "C001", "East", "E");
    addCustomer(f->db(), "C002", "North", "N");
    addSupplier(f->db(), "S01", "South", "S");
    // Each table gets an amount with a third decimal, which no window would let a clerk type.
    addReceipt(f->db(), "C001", 100.125, u("现金"), "2024-03-08 00:00:00", "", "01");
    f->db().exec(
        "INSERT INTO yskyue (rq, dwdm, je, CZY) VALUES ('2024-01-01 00:00:00', 'C002', 100.125, '00')");
    f->db().exec("INSERT INTO yfkyue (rq, DW, JE, CZY) VALUES ('2024-01-01 00:00:00', 'S01', 100.125, '00')");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open; // with the row taken
        const char* amount;
        std::function<void(QWidget&)> change; // what the clerk changes besides
        std::function<void(QWidget&)> save;
        const char* storedSql;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"收款记录修改",
         [] {
             auto w = std::make_unique<TForm_shoukuan_xg>();
             w->show();
             child<NullableDateEdit>(*w, "ksrq")->clear();
             child<NullableDateEdit>(*w, "jsrq")->clear();
             w->Button2Click();
             auto* grid = child<DataGrid>(*w, "DBGridEh1");
             grid->setCurrentIndex(grid->model()->index(0, 1));
             w->DBGridEh1DblClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "edje",
         [](QWidget& w) {
             // One Down key on the focused combo moves the customer from C001 to C002; the
             // assertion makes sure the change took.
             auto* dbdw = child<QComboBox>(w, "dbdw");
             dbdw->setFocus(Qt::TabFocusReason);
             press(Qt::Key_Down);
             ASSERT_EQ(dbdw->currentData().toString(), "C002");
         },
         [](QWidget& w) { static_cast<TForm_shoukuan_xg&>(w).Button4Click(); },
         "SELECT dan_wei, jin_e FROM shoukuan", "C002 100.125"},
        {"期初应收款",
         [] {
             auto w = std::make_unique<TFORM_YSKLR>();
             w->show();
             auto hook = pickerChooses("C002");
             w->edchukudanweiButtonClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "Edit1",
         {},
         [](QWidget& w) { static_cast<TFORM_YSKLR&>(w).Button1Click(); },
         "SELECT dwdm, je FROM yskyue",
         "C002 100.125"},
        {"期初应付款",
         [] {
             auto w = std::make_unique<TFORM_QCYFK>();
             w->show();
             auto hook = pickerChooses("S01");
             w->edrukudanweiButtonClick();
             return std::unique_ptr<QWidget>(std::move(w));
         },
         "Edit1",
         {},
         [](QWidget& w) { static_cast<TFORM_QCYFK&>(w).Button1Click(); },
         "SELECT DW, JE FROM yfkyue",
         "S01 100.125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> w = c.open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The box shows all three decimals as stored, not rounded to two.
        EXPECT_EQ(edit(*w, c.amount)->text(), "100.125") << "the amount shows as stored";
        if (c.change)
            c.change(*w);
        f->messages().clear();
        deliverReportingExceptions([&] {
            c.save(*w);
            return true;
        });
        EXPECT_TRUE(f->messages().texts().filter(u("精度")).isEmpty())
            << f->messages().texts().join("|").toStdString();
        QSqlQuery q = ledgero::run(f->db().db(), ledgero::Sql(c.storedSql, {}));
        ASSERT_TRUE(q.next());
        // Code and amount are joined with a space, so the customer change and the kept amount are
        // checked together.
        EXPECT_EQ(q.value(0).toString() + " " + numberText(q.value(1).toDouble()), c.stored);
        EXPECT_FALSE(q.next());
    }
}

// Amounts stored with a third decimal (by an earlier version or an import) show in the balance query as
// the books round them, half up on the decimal stored: the opening, receipt and balance shown in the
// grid, the print and the sheet add up, as the balance is rounded in SQL.
TEST_P(AccountWindows, BalanceFiguresShowRoundedAsTheBooksRoundThemAndAddUp) {
    addCustomer(f->db(), "C003", u("西城药店"), "XCYD");
    addCustomer(f->db(), "C004", u("北岸诊所"), "BAZS");
    f->db().exec(
        "INSERT INTO yskyue (rq, dwdm, je, CZY) VALUES ('2024-01-01 00:00:00', 'C003', 2.675, '00'), "
        "('2024-01-01 00:00:00', 'C004', 10.005, '00')");
    // C004 owes 10.005 and has received 1.335; both round up at the third decimal.
    addReceipt(f->db(), "C004", 1.335, u("现金"), "2024-03-08 00:00:00", "", "01");
    TFORM_ysk_cx w;
    w.show();
    // All customers are moved into the selection before the query.
    w.selection()->selectAll();
    w.Button1Click();
    auto* grid = child<DataGrid>(w, "DBGRID1");
    const auto shownRow = [&](const QString& code) {
        for (int r = 0; r < w.tkc->rowCount(); ++r)
            if (w.tkc->record(r).value(u("单位编码")).toString() == code) {
                QStringList texts;
                for (int c = 1; c <= 4; ++c)
                    texts << vorntest::shownText(*grid, r, c);
                return texts.join(" ");
            }
        return QString();
    };
    // 期初, 销售, 收款, 期末应收
    EXPECT_EQ(shownRow("C003"), "2.68 0.00 0.00 2.68");
    // 10.005 shows as 10.01 and 1.335 as 1.34, and the balance 8.67 equals 10.01 minus 1.34. For
    // C003, 2.675 must show as 2.68, not the 2.67 that rounding its nearest double would give.
    EXPECT_EQ(shownRow("C004"), "10.01 0.00 1.34 8.67");

    const ReportData data = w.reportData();
    // The YSKQM template is filled from the source tree with the window's report data.
    const PreparedReport report = prepareReport(VORN_MODEL_SOURCE_DIR, "YSKQM", data);
    for (const char* figure : {">2.68<", ">10.01<", ">1.34<", ">8.67<"})
        EXPECT_TRUE(report.html.contains(figure)) << figure;
    EXPECT_FALSE(report.html.contains(">2.67<")) << report.html.toStdString();

    const QString sheet = f->folder() + "balances.xlsx";
    // Number cells of the written sheet are read back as n: followed by their value.
    ASSERT_TRUE(gridspill::writeXlsx(*grid, sheet));
    QStringList cells;
    for (const auto& [ref, value] : vorntest::sheetCells(sheet))
        cells << value;
    for (const char* figure : {"n:2.68", "n:10.01", "n:1.34", "n:8.67"})
        EXPECT_TRUE(cells.contains(figure)) << figure << " in " << cells.join(" ").toStdString();
    EXPECT_FALSE(cells.contains("n:2.67")) << cells.join(" ").toStdString();
}

TEST_P(AccountWindows, ReceiptsQueryListsTotalsAndPrints) {
    addCustomerBook(f->db());
    TFORM_SJCX_sk w;
    for (const char* day : {"edit1", "edit2"})
        EXPECT_EQ(child<NullableDateEdit>(w, day)->text(), kToday.toString("yyyy-MM-dd"))
            << "dates show as everywhere else";
    QPushButton* query = child<QPushButton>(w, "Button3");
    query->click();
    // No fixture receipt falls on today, so the first query lists nothing and leaves the total box
    // empty.
    EXPECT_EQ(w.AQ_sk->rowCount(), 0) << "the first query shows today's receipts";
    EXPECT_EQ(edit(w, "EDJE")->text(), "");

    child<QPushButton>(w, "Button1")->click();
    query->click();
    // After 清除 the query lists all four receipts, 600.00 in all. The discount method alone totals
    // 20.00.
    EXPECT_EQ(w.AQ_sk->rowCount(), 4);
    EXPECT_EQ(edit(w, "EDJE")->text(), "600.00");
    child<QRadioButton>(w, "CE")->setChecked(true);
    query->click();
    EXPECT_EQ(edit(w, "EDJE")->text(), "20.00");
    child<QPushButton>(w, "Button1")->click();
    EXPECT_FALSE(child<QRadioButton>(w, "CE")->isChecked()) << "清除 unchecks the methods";

    edit(w, "CHKDH")->setText("ch0000000001");
    w.CHKDHExit();
    query->click();
    // The number filter alone keeps two receipts totalling 300.00; the print data carries the same
    // rows and total.
    EXPECT_EQ(edit(w, "EDJE")->text(), "300.00");
    const ReportData data = w.reportData();
    ASSERT_EQ(data.dataset("rows").size(), 2);
    EXPECT_EQ(data.dataset("rows").first().value(u("单号")).toString(), "ch0000000001");
    EXPECT_EQ(data.variables.value(u("合计金额")).toString(), "300.00");
}

TEST_P(AccountWindows, ReceiptCorrectionTakesChangesAndDeletesOwnReceipts) {
    addCustomerBook(f->db());
    addCustomer(f->db(), "C003", "West", "W");
    TForm_shoukuan_xg w;
    child<NullableDateEdit>(w, "ksrq")->clear();
    child<NullableDateEdit>(w, "jsrq")->clear();
    // Deleting before any row is taken only tells the clerk to double-click one first.
    w.Button5Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("请先双击选择一条收款记录")});
    w.Button2Click();
    // Operator 01 sees only the receipt entered under 01, although the table holds others.
    ASSERT_EQ(w.aqshoukuan->rowCount(), 1) << "operator 01 sees the one receipt entered under 01";

    auto* grid = child<DataGrid>(w, "DBGridEh1");
    grid->setCurrentIndex(grid->model()->index(0, 1));
    w.DBGridEh1DblClick();
    auto* dbdw = child<QComboBox>(w, "dbdw");
    EXPECT_EQ(dbdw->currentData().toString(), "C001");
    EXPECT_EQ(edit(w, "edje")->text(), "200");
    const QString id = edit(w, "edid")->text();
    // The customer is changed to C003 through the combo's data and the amount to 210 before
    // saving.
    dbdw->setCurrentIndex(dbdw->findData("C003"));
    edit(w, "edje")->setText("210");
    w.Button4Click();
    EXPECT_EQ(f->db().scalar("SELECT dan_wei FROM shoukuan WHERE id = " + id).toString(), "C003");
    EXPECT_EQ(edit(w, "edje")->text(), "0") << "the panel is emptied after a save";
    EXPECT_EQ(edit(w, "edid")->text(), "");
    // The list is read again after the save, so its first row now names West.
    EXPECT_EQ(w.aqshoukuan->record(0).value("dw1").toString(), "West") << "and the list read again";

    grid->setCurrentIndex(grid->model()->index(0, 1));
    w.DBGridEh1DblClick();
    f->messages().clear();
    // The taken receipt is deleted and disappears from the list.
    w.Button5Click();
    EXPECT_EQ(w.aqshoukuan->rowCount(), 0);
    w.Button5Click();
    // With nothing taken the second delete refuses, and the other operators' receipts remain.
    EXPECT_EQ(f->messages().texts(), QStringList{u("只能删除本人录入且未结账的收款记录")})
        << "the receipt is gone: nothing else is deleted";
    EXPECT_EQ(f->db().scalar("SELECT count(*) FROM shoukuan").toInt(), 3);
}

TEST_P(AccountWindows, ACorrectedReceiptKeepsTheCustomerCodeAsStoredUnlessAnotherIsChosen) {
    addCustomer(f->db(), "C001", "East", "E");
    addCustomer(f->db(), "C003", "West", "W");
    // Codes written by older data or an import, in another letter case than the customer's row.
    addReceipt(f->db(), "c001", 200, u("现金"), "2024-03-08 00:00:00", "", "01");
    addReceipt(f->db(), "c003", 300, u("现金"), "2024-03-09 00:00:00", "", "01");
    TForm_shoukuan_xg w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    child<NullableDateEdit>(w, "ksrq")->clear();
    child<NullableDateEdit>(w, "jsrq")->clear();
    QTest::mouseClick(child<QPushButton>(w, "Button2"), Qt::LeftButton);
    ASSERT_EQ(w.aqshoukuan->rowCount(), 2);
    auto* grid = child<DataGrid>(w, "DBGridEh1");
    auto* dbdw = child<QComboBox>(w, "dbdw");
    struct Case {
        int row;
        const char* chosen; // the customer chosen in the panel; nullptr: left as shown
        const char* stored;
    };
    // Row 0 is left as shown and keeps the stored c001. Row 1 stored c003, but East is chosen, so
    // C001 is saved.
    const std::vector<Case> cases = {{0, nullptr, "c001"}, {1, "East", "C001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString id = w.aqshoukuan->record(c.row).value("id").toString();
        const QPoint at = grid->visualRect(grid->model()->index(c.row, 1)).center();
        // A real click then a double-click on the cell, as the clerk would take the row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(edit(w, "edid")->text(), id);
        if (c.chosen) {
            const int target = dbdw->findText(QString::fromUtf8(c.chosen));
            dbdw->setFocus(Qt::TabFocusReason);
            // Steps the combo one key at a time toward the target. The loop is bounded by the
            // number of entries, so a missing target cannot spin forever.
            for (int i = 0; i < dbdw->count() && dbdw->currentIndex() != target; ++i)
                press(dbdw->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_EQ(dbdw->currentIndex(), target);
        }
        edit(w, "edje")->setFocus(Qt::TabFocusReason);
        edit(w, "edje")->selectAll();
        type("250");
        QTest::mouseClick(child<QPushButton>(w, "Button4"), Qt::LeftButton);
        // No message may appear, so the save went through without a refusal.
        EXPECT_TRUE(f->messages().texts().isEmpty()) << f->messages().texts().join("\n").toStdString();
        EXPECT_EQ(f->db()
                      .scalar("SELECT dan_wei FROM shoukuan WHERE id = :id", {{":id", id}})
                      .toString()
                      .toStdString(),
                  c.stored);
        EXPECT_EQ(f->db().scalar("SELECT jin_e FROM shoukuan WHERE id = :id", {{":id", id}}).toDouble(), 250);
    }
}

TEST_P(AccountWindows, PaymentsListCoversWholeDays) {
    addSupplierBook(f->db());
    TForm_fukuan_xg w;
    // Both bounds on the same day: both of that day's payments count, including one shortly before
    // midnight, totalling 120.
    child<NullableDateEdit>(w, "rzksrq")->setDate(QDate(2024, 2, 10));
    child<NullableDateEdit>(w, "rzjsrq")->setDate(QDate(2024, 2, 10));
    w.RzButton1Click();
    EXPECT_EQ(w.aqfukuan->rowCount(), 2) << "a payment at 23:59:30 of the end day counts";
    auto* grid = child<DataGrid>(w, "DBGridEh1");
    grid->refreshFooter();
    EXPECT_EQ(grid->footerValues().value(w.aqfukuan->record().indexOf("je")).toDouble(), 120);
    // Both bounds cleared: every payment is listed, closed ones too, oldest first.
    child<NullableDateEdit>(w, "rzksrq")->clear();
    child<NullableDateEdit>(w, "rzjsrq")->clear();
    w.RzButton1Click();
    EXPECT_EQ(w.aqfukuan->rowCount(), 4) << "every payment, closed ones too";
    EXPECT_EQ(w.aqfukuan->record(0).value("je").toDouble(), 77) << "oldest first";
}

TEST_P(AccountWindows, BalanceQueriesComputeTheChosenPartners) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    TFORM_ysk_cx receivable;
    receivable.show();
    EXPECT_EQ(receivable.windowTitle(), u("应收款查询"));
    // Two customers are offered before selection; select all moves both out of the offered list.
    EXPECT_EQ(receivable.DW->rowCount(), 2);
    receivable.selection()->selectAll();
    EXPECT_EQ(receivable.DW->rowCount(), 0);
    // Querying twice must give the same figures, so a second run does not double the movements.
    receivable.Button1Click();
    receivable.Button1Click();
    // Opening 500, sales 700, receipts 600, balance 500 + 700 - 600 = 600. C002 has no movements
    // and shows zeros.
    EXPECT_EQ(figures(receivable.tkc, "C001"), (std::vector<double>{500, 700, 600, 600}));
    EXPECT_EQ(figures(receivable.tkc, "C002"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_FALSE(child<QLabel>(receivable, "Label9")->isVisible());
    EXPECT_EQ(receivable.tkc->headerData(4, Qt::Horizontal).toString(), u("期末应收"));

    child<QCheckBox>(receivable, "CheckBox1")->click();
    // CheckBox1 keeps only partners whose balance is not 0, leaving C001.
    EXPECT_EQ(receivable.tkc->rowCount(), 1) << "金额<>0";
    auto* grid = child<DataGrid>(receivable, "DBGRID1");
    grid->refreshFooter();
    EXPECT_EQ(grid->footerValues().value(4).toDouble(), 600);
    const ReportData data = receivable.reportData();
    EXPECT_EQ(data.dataset("rows").size(), 1);
    EXPECT_EQ(data.variables.value(u("合计销售")).toString(), "700.00");

    TFORM_YFK_CX payable;
    payable.show();
    EXPECT_EQ(payable.windowTitle(), u("应付款查询"));
    EXPECT_FALSE(child<QPushButton>(payable, "BitBtn2")->isVisible()) << "no export on the payables side";
    EXPECT_FALSE(edit(payable, "edchukudanwei")->isVisible());
    // Only the first offered supplier is made current and selected.
    child<DataGrid>(payable, "dbmc")->setCurrentIndex(payable.DW->index(0, 0));
    payable.selection()->selectCurrent();
    payable.Button1Click();
    // Opening 1000, purchases 350, payments 420, balance 1000 + 350 - 420 = 930.
    EXPECT_EQ(figures(payable.tkc, "S01"), (std::vector<double>{1000, 350, 420, 930}));
    // Toggling the receivables window's box back brings back both rows there, after the payables
    // query has run.
    child<QCheckBox>(receivable, "CheckBox1")->click();
    EXPECT_EQ(receivable.tkc->rowCount(), 2) << "each twin keeps its own work table";
}

TEST_P(AccountWindows, MenuItemsOpenTheirWindows) {
    accounts::registerWindows();
    const std::vector<std::pair<const char*, const char*>> items = {
        {"sjlr_shoukuan", "TFORM_SHOUKUAN"},
        {"NSKXG", "TForm_shoukuan_xg"},
        {"NQCYSK", "TFORM_YSKLR"},
        {"N51", "TFORM_SJCX_sk"},
        {"NYSKCX", "TFORM_ysk_cx"},
        {"N4", "TFORM_FUKUAN"},
        {"N11", "TForm_fukuan_xg"},
        {"N8", "TFORM_QCYFK"},
        {"N20", "TFORM_YFK_CX"},
        {"nyfkcx", "Tvorn_yfkmx"},
        {"N47", "Tform_rukufukuan"},
        {"N16", "Tformfxcx1"},
        {"NLRFX", "TFORM_lrCX"},
        {"N37", "TFORM_FXCX_CB"},
        {"jbsjcx_danjia", "Tformjgcx"},
    };
    for (const auto& [item, className] : items) {
        f->main().openMenuWindow(item);
        QMdiSubWindow* active = f->main().background()->activeSubWindow();
        ASSERT_TRUE(active && active->widget()) << item;
        EXPECT_EQ(QString(active->widget()->metaObject()->className()), QString("vorn::") + className)
            << item;
        // Opening the same item again brings its window forward instead of adding a second one.
        f->main().openMenuWindow(item);
        EXPECT_EQ(f->main().background()->activeSubWindow(), active) << item << " is brought forward";
    }
    // One subwindow per menu item, so no item opened a duplicate.
    EXPECT_EQ(f->main().background()->subWindowList().size(), int(items.size()));
    EXPECT_TRUE(hasWindow("nyfkcx")) << "the hidden statement item has its window too";

    f->main().background()->closeAllSubWindows();
    // Posted deletes run now, so the closed windows are really gone before the next login.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Logging in as 00 after the windows exist is meant to make the rights be read again.
    f->login("00"); // the rights are read again now that the windows are built
    QAction* tool = f->main().findChild<QAction*>("ToolButton3");
    ASSERT_TRUE(tool);
    // The toolbar action opens the same price window as its menu item.
    tool->trigger();
    QMdiSubWindow* prices = f->main().background()->activeSubWindow();
    ASSERT_TRUE(prices && prices->widget());
    EXPECT_EQ(QString(prices->widget()->metaObject()->className()), "vorn::Tformjgcx") << "the tool button";
}

// The shipped templates print every value the windows hand them.
TEST_P(AccountWindows, TemplatesShowEveryValueTheyAreGiven) {
    addCustomerBook(f->db());
    addSupplierBook(f->db());
    TFORM_SJCX_sk receipts;
    child<QPushButton>(receipts, "Button1")->click();
    receipts.Button3Click();
    TFORM_ysk_cx receivable;
    receivable.show();
    receivable.selection()->selectAll();
    receivable.Button1Click();
    TFORM_YFK_CX payable;
    payable.show();
    payable.selection()->selectAll();
    payable.Button1Click();
    Tvorn_yfkmx statement;
    statement.dbrukudanwei->setCurrentIndex(statement.dbrukudanwei->findData("S01"));
    statement.Button1Click();
    Tform_rukufukuan summary;
    summary.Button1Click();
    addSalesBook(f->db());
    TFORM_lrCX profit;
    child<QLineEdit>(profit, "EDATESTART")->clear();
    child<QLineEdit>(profit, "EDATEEND")->clear();
    profit.Button3Click();

    const std::vector<std::pair<QString, ReportData>> reports = {
        {"SHOUKUAN", receipts.reportData()}, {"YSKQM", receivable.reportData()},
        {"YFKQM", payable.reportData()},     {"YFKMX", statement.reportData()},
        {"rukuhz", summary.reportData()},    {"lr", profit.reportData()}};
    for (const auto& [name, given] : reports) {
        // Each value becomes a marker of its own, so a value the template leaves out is missed.
        ReportData marked;
        int n = 0;
        // Markers run #001#, #002# and so on, three digits with zero padding, one per value handed
        // to the template.
        const auto marker = [&n] { return QString("#%1#").arg(++n, 3, 10, QChar('0')); };
        for (const ReportRow& row : given.dataset("rows")) {
            ReportRow m;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                m.insert(it.key(), marker());
            marked.rows() << m;
        }
        for (auto it = given.variables.cbegin(); it != given.variables.cend(); ++it)
            marked.variables.insert(it.key(), marker());
        // At least one value was given, so an empty report cannot pass.
        ASSERT_GT(n, 0) << name.toStdString();
        const QString html = fillTemplate(loadTemplate(VORN_MODEL_SOURCE_DIR, name), marked, name);
        // Every marker must appear in the filled template's HTML.
        for (int i = 1; i <= n; ++i)
            EXPECT_TRUE(html.contains(QString("#%1#").arg(i, 3, 10, QChar('0'))))
                << name.toStdString() << " " << i;
    }
}

namespace {

// The cells of a model, row by row, joined by "|" (empty for NULL).
QStringList modelLines(QSqlQueryModel* m) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            // NULL becomes an empty cell and doubles go through numberText, so rows compare as
            // plain text.
            const QVariant v = m->record(r).value(c);
            cells << (v.isNull()                        ? QString()
                      : v.typeId() == QMetaType::Double ? numberText(v.toDouble())
                                                        : v.toString());
        }
        out << cells.join("|");
    }
    return out;
}

} // namespace

TEST_P(AccountWindows, SupplierStatementChoosesTheSupplierAndCountsEachMovementOnce) {
    addStatementBook(f->db());
    Tvorn_yfkmx w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("应付款明细"));
    w.Button1Click();
    EXPECT_EQ(f->messages().texts(), QStringList{u("请选择单位")});

    // Part of a name or mnemonic takes the supplier the narrowed list stands on.
    w.dbrukudanwei->setEditText("hbz");
    // Leaving the combo takes the supplier that the narrowed list stands on; hbz matches by
    // mnemonic.
    w.dbrukudanweiExit();
    EXPECT_EQ(w.supplierKey(), "S01");
    EXPECT_EQ(w.dbrukudanwei->currentText(), u("华北制药"));
    w.dbrukudanwei->setEditText("nothing like it");
    w.dbrukudanweiExit();
    // A text matching nothing clears the supplier, instead of keeping the last one.
    EXPECT_EQ(w.supplierKey(), "") << "nothing matches: no supplier";
    w.dbrukudanwei->setEditText(u("华北"));
    w.dbrukudanweiExit();
    ASSERT_EQ(w.supplierKey(), "S01");

    // 20240230 names no day and is refused before any query.
    w.Edit1->setText("20240230");
    w.Button1Click();
    EXPECT_EQ(f->messages().texts().last(), u("'20240230' 不是有效的日期"));
    w.Edit1->setText("2024-03-01");
    w.Button1Click();
    // The six rows run from 期初 through the movements to 本期合计 and 期末应付款. The closing figure is 930.
    ASSERT_EQ(w.yfkqm->rowCount(), 6);
    EXPECT_EQ(w.yfkqm->record(1).value("bz").toString(), u("螺母/M6/苏州:50*3"));
    EXPECT_EQ(w.yfkqm->record(4).value("bz").toString(), u("本期合计"));
    EXPECT_EQ(w.yfkqm->record(5).value("bz").toString(), u("期末应付款"));
    EXPECT_DOUBLE_EQ(w.yfkqm->record(5).value("jebqz").toDouble(), 930);
    EXPECT_EQ(w.yfkqm->headerData(2, Qt::Horizontal).toString(), u("进货金额"));
    w.DBGridEh1->refreshFooter();
    EXPECT_EQ(w.DBGridEh1->footerDisplay(0), u("合计"));
    // The footer totals purchases at 1050.00 and payments at 120.00, with 合计 in the first column.
    EXPECT_EQ(w.DBGridEh1->footerDisplay(2), "1050.00");
    EXPECT_EQ(w.DBGridEh1->footerDisplay(3), "120.00");

    // The YFKMX template is placed in the program folder so the print finds it.
    shipTemplate(f->folder(), "YFKMX");
    // Counts previews and keeps the last HTML shown, so printing is checked without a dialog.
    PreviewCatcher preview;
    w.Button2Click();
    EXPECT_EQ(preview.shown, 1);
    EXPECT_TRUE(preview.html.contains(u("华北制药")));
    EXPECT_TRUE(preview.html.contains(u("期末应付款")));
    EXPECT_EQ(w.reportData().variables.value("dw").toString(), u("华北制药"));
}

TEST_P(AccountWindows, SupplierStatementIsForTheSupplierChosenAmongNamesakes) {
    // Names are not unique: only the second of the two owes an opening 777.
    addSupplier(f->db(), "S01", u("同名商行"), "TMSH");
    addSupplier(f->db(), "S02", u("同名商行"), "TMSH");
    f->db().exec("INSERT INTO yfkyue (rq, DW, JE, CZY) VALUES ('2024-01-01 00:00:00', 'S02', 777, '00')");
    // Each way of choosing a supplier in the combo is tried with two suppliers of the same name.
    for (const pickertest::SupplierChoice& c : pickertest::supplierChoices()) {
        SCOPED_TRACE(c.what);
        Tvorn_yfkmx w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.dbrukudanwei->setFocus();
        // Choosing by the shared mnemonic must end on S02, the one with the opening 777.
        pickertest::chooseSupplier(w.dbrukudanwei, "S02", "tmsh", c);
        EXPECT_EQ(w.supplierKey(), "S02");
        w.Button1->click();
        ASSERT_GT(w.yfkqm->rowCount(), 0);
        EXPECT_EQ(w.yfkqm->record(0).value("bz").toString(), u("期初"));
        EXPECT_DOUBLE_EQ(w.yfkqm->record(0).value("jebqz").toDouble(), 777);
        EXPECT_EQ(w.reportData().variables.value("dw").toString(), u("同名商行"));
    }
}

TEST_P(AccountWindows, PayablesSummaryListsTotalsAndPrints) {
    addStatementBook(f->db());
    Tform_rukufukuan w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("应付款情况汇总"));
    // Both dates start empty, and printing before a query shows nothing.
    EXPECT_TRUE(w.edit1->isNull() && w.edit2->isNull()) << "empty at start";
    shipTemplate(f->folder(), "rukuhz");
    PreviewCatcher preview;
    w.Button2Click();
    EXPECT_EQ(preview.shown, 0) << "nothing to print yet";

    w.edit1->setDate(QDate(2024, 3, 1));
    w.edit2->setDate(QDate(2024, 3, 31));
    w.Button1Click();
    // One line for S01. The fourth cell is empty (NULL) and the closing figure is 430.
    EXPECT_EQ(modelLines(w.ADOQuery1), QStringList{u("S01|华北制药|550||100|100|20|430")});
    // The code column is hidden, so the footer's 合计 sits in the name column.
    EXPECT_TRUE(w.DBGridEh1->isColumnHidden(0));
    w.DBGridEh1->refreshFooter();
    EXPECT_EQ(w.DBGridEh1->footerDisplay(1), u("合计"));
    EXPECT_DOUBLE_EQ(w.DBGridEh1->footerValues().value(7).toDouble(), 430);
    EXPECT_EQ(w.reportData().variables.value(u("合计付款合计")).toString(), "100.00");
    w.Button2Click();
    EXPECT_EQ(preview.shown, 1);
    EXPECT_TRUE(preview.html.contains("430"));
}

TEST_P(AccountWindows, ProfitQueryTotalsAndDetail) {
    addSalesBook(f->db());
    TFORM_lrCX w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("利润查询"));
    EXPECT_EQ(edit(w, "EDATESTART")->text(), kToday.toString("yyyy-MM-dd"));
    const auto totals = [&w] {
        return QStringList{edit(w, "EDSL")->text(), edit(w, "EDJE")->text(), edit(w, "EDCBJE")->text(),
                           edit(w, "LR")->text()};
    };
    w.Button3Click();
    // Nothing was sold today, so every total box is empty.
    EXPECT_EQ(totals(), (QStringList{"", "", "", ""})) << "nothing sold today";
    EXPECT_EQ(w.TABLE2->rowCount(), 0);

    // 清除 opens the date range, so the query totals all sales.
    w.Button1Click();
    w.Button3Click();
    EXPECT_EQ(totals(), (QStringList{"17", "183.00", "157.00", "26.00"}));
    EXPECT_EQ(w.TABLE2->rowCount(), 2);
    // Start and end are typed in different forms. The end day 2024-03-02 counts whole.
    edit(w, "EDATESTART")->setText("20240301");
    edit(w, "EDATEEND")->setText("2024-03-02");
    w.Button3Click();
    EXPECT_EQ(totals(), (QStringList{"13", "151.00", "117.00", "34.00"})) << "the end day counts whole";

    auto* customer = child<QComboBox>(w, "GHDW");
    customer->setCurrentIndex(customer->findData("C2", Qt::UserRole));
    w.Button3Click();
    EXPECT_EQ(totals(), (QStringList{"5", "55.00", "45.00", "10.00"}));
    // Index -1 clears the customer, so only the handler narrows the next queries.
    customer->setCurrentIndex(-1);
    // The handler chosen by name from the list, as the sales store him.
    auto* handler = child<QComboBox>(w, "GHR");
    for (const auto& [name, expected] : {std::pair{u("张三"), QStringList{"10", "120.00", "90.00", "30.00"}},
                                         std::pair{u("李四"), QStringList{"5", "55.00", "45.00", "10.00"}}}) {
        handler->setCurrentIndex(handler->findText(name));
        w.Button3Click();
        EXPECT_EQ(totals(), expected) << name.toStdString();
        EXPECT_EQ(w.TABLE2->rowCount(), 1);
    }
    // 清除 empties the goods fields and the customer lookup as well as the dates.
    edit(w, "SMC")->setText("x");
    edit(w, "SBM")->setText("G1");
    w.Button1Click();
    EXPECT_EQ(edit(w, "SBM")->text(), "") << "清除 empties the goods, dates and lookups";
    EXPECT_EQ(customer->currentIndex(), -1);
    EXPECT_EQ(edit(w, "EDATEEND")->text(), "");

    edit(w, "EDATEEND")->setText("2024-13-01");
    // A thirteenth month is refused with the date message.
    w.Button3Click();
    EXPECT_EQ(f->messages().texts().last(), u("'2024-13-01' 不是有效的日期"));
    f->messages().clear();
    edit(w, "EDATEEND")->clear();
    w.Button3Click();
    shipTemplate(f->folder(), "lr");
    PreviewCatcher preview;
    // The next question is answered yes, so printing goes to preview.
    f->messages().answerNext(true);
    w.buprintClick();
    EXPECT_EQ(f->messages().texts().value(0), u("要预览吗？"));
    EXPECT_EQ(f->messages().messages().at(0).caption, u("提问"));
    EXPECT_EQ(preview.shown, 1);
    EXPECT_TRUE(preview.html.contains("183"));
}

// The totals show whole however narrow the window is made, a loss with its minus sign.
TEST_P(AccountWindows, ProfitTotalsShowWholeInANarrowedWindow) {
    // The first day has no sale and a large cost, giving a loss. The second has a large sale and
    // no cost.
    addSaleLine(f->db(), "G1", "2024-03-01 10:00:00", 1, 0, 123456789012.34, "C1", "");
    addSaleLine(f->db(), "G2", "2024-03-02 10:00:00", 1, 246913578024680.0, 0, "C1", "");
    TFORM_lrCX w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* day;
        QStringList totals; // 数量, 销售金额, 成本金额, 利润
    } cases[] = {
        {"2024-03-01", {"1", "0.00", "123456789012.34", "-123456789012.34"}},
        {"2024-03-02", {"1", "246913578024680.00", "0.00", "246913578024680.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        edit(w, "EDATESTART")->setText(c.day);
        edit(w, "EDATEEND")->setText(c.day);
        QTest::mouseClick(child<QPushButton>(w, "Button3"), Qt::LeftButton);
        // A window narrowed as far as it goes.
        w.resize(1, w.height());
        // Lets pending resize and layout events run before the boxes are checked.
        QTest::qWait(0);
        const char* const boxes[] = {"EDSL", "EDJE", "EDCBJE", "LR"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(edit(w, boxes[i])->text(), c.totals[i]);
            fprintf(stderr, "DBG %s width %d needs %d\n", boxes[i], edit(w, boxes[i])->width(),
                    edit(w, boxes[i])->fontMetrics().horizontalAdvance(c.totals[i]));
            // Checks the whole text is painted in the box, not clipped.
            EXPECT_TRUE(vorntest::paintedWhole(w, *edit(w, boxes[i]), c.totals[i])) << boxes[i];
        }
    }
}

// The statement, the payables summary and the profit detail print their figures as their grids show
// them, money at two decimals, and the statement's dates read alike on both engines.
TEST_P(AccountWindows, PrintsShowFiguresAsTheirGridsDo) {
    addStatementBook(f->db());
    addSalesBook(f->db());
    // Wraps a figure as a right-aligned table cell, the form both grid HTML and print use for
    // numbers.
    const auto right = [](const char* text) { return QString("<td align=\"right\">%1</td>").arg(text); };
    PreviewCatcher preview;

    Tvorn_yfkmx statement;
    statement.dbrukudanwei->setCurrentIndex(statement.dbrukudanwei->findData("S01"));
    statement.Edit1->setText("2024-03-01");
    statement.Button1Click();
    const QString listed = statement.DBGridEh1->toHtml();
    // The statement's date cells read the same on both engines.
    EXPECT_TRUE(listed.contains("<td>2024-03-05 10:00:00</td>")) << listed.toStdString();
    EXPECT_TRUE(listed.contains(right("150.00"))) << listed.toStdString();
    shipTemplate(f->folder(), "YFKMX");
    statement.Button2Click();
    ASSERT_EQ(preview.shown, 1);
    for (const char* figure : {"150.00", "100.00", "930.00"})
        EXPECT_TRUE(preview.html.contains(right(figure))) << figure;
    EXPECT_TRUE(preview.html.contains("<td>2024-03-05 10:00:00</td>"));

    Tform_rukufukuan summary;
    summary.edit1->setDate(QDate(2024, 3, 1));
    summary.edit2->setDate(QDate(2024, 3, 31));
    summary.Button1Click();
    shipTemplate(f->folder(), "rukuhz");
    summary.Button2Click();
    ASSERT_EQ(preview.shown, 2);
    for (const char* figure : {"550.00", "100.00", "20.00", "430.00"})
        EXPECT_TRUE(preview.html.contains(right(figure))) << figure;
    // 550 appears only with its two decimals, never unformatted.
    EXPECT_FALSE(preview.html.contains(right("550"))) << preview.html.toStdString();

    TFORM_lrCX profit;
    edit(profit, "EDATESTART")->clear();
    edit(profit, "EDATEEND")->clear();
    profit.Button3Click();
    EXPECT_EQ(edit(profit, "EDJE")->text(), "183.00");
    EXPECT_EQ(edit(profit, "LR")->text(), "26.00");
    shipTemplate(f->folder(), "lr");
    f->messages().answerNext(true);
    profit.buprintClick();
    ASSERT_EQ(preview.shown, 3);
    for (const char* figure : {"13", "151.00", "117.00", "34.00", "17", "183.00", "157.00", "26.00"})
        EXPECT_TRUE(preview.html.contains(right(figure))) << figure;
}

// The supplier statement, the profit query and the below-cost list take a day in every form the date
// fields take. A text naming no day is refused, and no earlier result stays under it.
TEST_P(AccountWindows, QueryDatesTakeEveryFormAndARefusedDayLeavesNoResult) {
    addStatementBook(f->db());
    addSalesBook(f->db());
    // Select-all then type, so each new day replaces the whole box.
    const auto typeInto = [](QLineEdit* box, const char* text) {
        box->setFocus();
        press(Qt::Key_A, Qt::ControlModifier);
        type(text);
    };
    // Space presses the focused button, as the clerk would from the keyboard.
    const auto pressButton = [](QPushButton* button) {
        button->setFocus();
        press(Qt::Key_Space);
    };
    const auto shownUp = [](QWidget& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    };
    const auto refused = [](const char* text) { return QStringList{u("'%1' 不是有效的日期").arg(text)}; };

    Tvorn_yfkmx statement;
    ASSERT_TRUE(shownUp(statement));
    statement.dbrukudanwei->setCurrentIndex(statement.dbrukudanwei->findData("S01"));
    // Slashes, dots with single digits, and plain digits each give the same six rows.
    for (const char* start : {"2024/03/01", "2024.3.1", "20240301"}) {
        SCOPED_TRACE(start);
        typeInto(statement.Edit1, start);
        pressButton(statement.Button1);
        ASSERT_EQ(statement.yfkqm->rowCount(), 6);
        EXPECT_EQ(statement.DBGridEh1->footerDisplay(2), "1050.00");
    }
    f->messages().clear();
    typeInto(statement.Edit1, "2024-02-30");
    pressButton(statement.Button1);
    EXPECT_EQ(f->messages().texts(), refused("2024-02-30"));
    // A refused day empties the list and its footer, so no earlier result stays on screen.
    EXPECT_EQ(statement.yfkqm->rowCount(), 0);
    EXPECT_EQ(statement.DBGridEh1->footerDisplay(2), "");

    TFORM_lrCX profit;
    ASSERT_TRUE(shownUp(profit));
    const auto totals = [&profit] {
        return QStringList{edit(profit, "EDSL")->text(), edit(profit, "EDJE")->text(),
                           edit(profit, "EDCBJE")->text(), edit(profit, "LR")->text()};
    };
    typeInto(edit(profit, "EDATESTART"), "2024/03/01");
    typeInto(edit(profit, "EDATEEND"), "2024.03.02");
    pressButton(child<QPushButton>(profit, "Button3"));
    EXPECT_EQ(totals(), (QStringList{"13", "151.00", "117.00", "34.00"}));
    EXPECT_EQ(profit.TABLE2->rowCount(), 1);
    f->messages().clear();
    typeInto(edit(profit, "EDATEEND"), "2024-13-01");
    pressButton(child<QPushButton>(profit, "Button3"));
    EXPECT_EQ(f->messages().texts(), refused("2024-13-01"));
    // On refusal the profit totals and detail are emptied too.
    EXPECT_EQ(totals(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(profit.TABLE2->rowCount(), 0);

    TFORM_FXCX_CB below;
    ASSERT_TRUE(shownUp(below));
    typeInto(below.Edit1, "2024/03/01");
    typeInto(below.Edit2, "2024.03.04");
    pressButton(below.BitBtn1);
    EXPECT_EQ(below.Query1->rowCount(), 1);
    f->messages().clear();
    typeInto(below.Edit2, "0303");
    pressButton(below.BitBtn1);
    // 0303 names no full day and is refused; the below-cost list is emptied.
    EXPECT_EQ(f->messages().texts(), refused("0303"));
    EXPECT_EQ(below.Query1->rowCount(), 0);
}

TEST_P(AccountWindows, StockBelowCostAndPriceWindows) {
    addStockedGoods(f->db(), "A", 100, 0, 120);
    addStockedGoods(f->db(), "B", 0, 0, 500);
    addStockedGoods(f->db(), "D", 0, 10, 5);
    Tformfxcx1 stock;
    stock.BitBtn1Click();
    // No scheme chosen: the stock window asks for one before querying.
    EXPECT_EQ(f->messages().texts(), QStringList{u("请选择查询方案")});
    stock.co1->setCurrentIndex(0);
    stock.BitBtn1Click();
    EXPECT_EQ(modelLines(stock.query), QStringList{"Goods A|M6|SH|PC|100|120"});
    stock.co1->setCurrentIndex(1);
    stock.BitBtn1Click();
    EXPECT_EQ(modelLines(stock.query), QStringList{"Goods D|M6|SH|PC|10|5"});
    // The second scheme's fifth column is headed 库存下限.
    EXPECT_EQ(stock.query->record().fieldName(4), u("库存下限"));

    addSalesBook(f->db());
    TFORM_FXCX_CB below;
    below.BitBtn1Click();
    // Without both dates the below-cost list stays empty.
    EXPECT_EQ(below.Query1->rowCount(), 0) << "without dates nothing is listed";
    below.Edit1->setText("20240301");
    below.Edit2->setText("20240303");
    below.BitBtn1Click();
    ASSERT_EQ(below.Query1->rowCount(), 1);
    EXPECT_EQ(below.Query1->record(0).value(u("名称")).toString(), u("螺母"));
    EXPECT_EQ(below.Query1->headerData(7, Qt::Horizontal).toString(), u("单价S"));
    // A unit price shows the decimals it holds.
    addSaleLine(f->db(), "G2", "2024-03-03 10:00:00", 8, 0.125, 18.76, "C1", "");
    below.BitBtn1Click();
    ASSERT_EQ(below.Query1->rowCount(), 2);
    // Unit price and sale price show the three decimals they hold instead of two.
    EXPECT_EQ(vorntest::shownText(*below.DBGrid1, 1, below.Query1->record().indexOf(u("单价"))), "2.345");
    EXPECT_EQ(vorntest::shownText(*below.DBGrid1, 1, below.Query1->record().indexOf("SHOUJIA")), "0.125");
    below.Edit2->setText("0303");
    below.BitBtn1Click();
    EXPECT_EQ(f->messages().texts().last(), u("'0303' 不是有效的日期"));

    Tformjgcx prices;
    prices.show();
    // The price grid stays hidden until the first query.
    EXPECT_FALSE(prices.DBGrid1->isVisible()) << "hidden until the first query";
    prices.BM->setText("A");
    const auto shownColumns = [&prices] {
        QStringList out;
        for (int c = 0; c < prices.query1->columnCount(); ++c)
            if (!prices.DBGrid1->isColumnHidden(c))
                out << prices.query1->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    prices.BitBtn1Click();
    EXPECT_TRUE(prices.DBGrid1->isVisible());
    EXPECT_EQ(shownColumns(), QStringList{}) << "no box checked: no price column";
    prices.CheckBox1->setChecked(true);
    prices.CheckBox3->setChecked(true);
    // Checking price boxes changes nothing shown until the next query is run.
    EXPECT_EQ(shownColumns(), QStringList{}) << "a box takes effect at the next query";
    prices.BitBtn1Click();
    EXPECT_EQ(shownColumns(), (QStringList{u("单价0"), u("单价2")}));
    EXPECT_EQ(prices.query1->record(0).value("dj2").toDouble(), 3);
    prices.CheckBox1->setChecked(false);
    prices.CheckBox4->setChecked(true);
    prices.BitBtn1Click();
    // Unchecking 单价0 and checking 单价3 shows 单价2 and 单价3 after the next query.
    EXPECT_EQ(shownColumns(), (QStringList{u("单价2"), u("单价3")}));
    f->db().exec("UPDATE mc SET dj2 = 0.125 WHERE bm = 'A'");
    prices.BitBtn1Click();
    EXPECT_EQ(vorntest::shownText(*prices.DBGrid1, 0, prices.query1->record().indexOf("dj2")), "0.125")
        << "a price shows the decimals it holds";
}
