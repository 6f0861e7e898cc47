/*
 * Drives the inbound document window, for receipts and returns, through its slots and through
 * simulated keys and clicks, once for each string parameter handed to ShellFixture. The fixture's
 * constructor logs in, adds sample goods and a supplier, points staging at the real staging tables
 * and writes the window's options before any window exists. Its helpers stage lines directly, set
 * grid cells through the grid's model, and read back row counts, goods columns, batch remainders
 * and options. Tests clear the recorded messages just before the step they check, so texts() holds
 * only what that step said.
 */
#include "buy_test_support.h"
#include "document_date_typing.h"
#include "goods_key_typing.h"
#include "shell_fixture.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/reports/report_engine.h"
#include "vorn/shell/modal.h"
#include "vorn/stock/inbound_document.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/number_range_window.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/stock/windows.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/numberformat.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;
using namespace buytest;
using vorntest::press;
using vorntest::ShellFixture;
using vorntest::type;

class InboundDocument : public ::testing::TestWithParam<std::string> {
protected:
    // Order matters: the options must be in the folder before open() builds the window, because
    // the window reads them; rudq "0000000003" is why a fresh window's number is r0000000003.
    InboundDocument() : f(GetParam()) {
        f.login("00");
        sample = selltest::addSample(f.db());
        addSupplier(f.db());
        selltest::useRealStagingTables(VORN_DATA->AC_VORNFZ);
        selltest::writeOptions(f.folder(), {{"ruqsh", "0000000001"},
                                            {"rujsh", "0000000050"},
                                            {"rudq", "0000000003"},
                                            {"jsfs", "0"},
                                            {"jhjfx", "0"},
                                            {"rukudanwei", "S01"},
                                            {"select", "1"}});
    }

    // The window is shown but not activated; tests that type keys also activate it and wait for
    // it.
    std::unique_ptr<TForm3> open() {
        auto w = std::make_unique<TForm3>();
        w->show();
        return w;
    }
    // Lines staged behind the window's back, as an earlier pick would leave them.
    void stageLines(TForm3& w, const std::vector<InLine>& lines) {
        // Rows go straight into the staging table, so the window's model sees them only after the
        // reload below.
        for (const InLine& l : lines)
            stageIn(VORN_DATA->AC_VORNFZ, l);
        w.lines().reload();
    }
    // The value goes through the grid's own model, so it takes the same path as an edit in the
    // grid. An ASSERT in a void helper returns only from the helper; the calling test goes on.
    void setCell(TForm3& w, int row, const char* field, const QVariant& value) {
        QAbstractItemModel* m = w.DBGridEh1->model();
        ASSERT_TRUE(m->setData(m->index(row, w.lines().fieldIndex(field)), value));
    }
    // Counts the rows left in the RUKU staging table; 0 after a save means every line was posted
    // or dropped.
    int staged() { return selltest::stagedCount(VORN_DATA->AC_VORNFZ, "RUKU"); }
    int rows(const char* table) { return f.db().scalar(QString("SELECT COUNT(*) FROM ") + table).toInt(); }
    QString goods(const char* column) {
        // Every goods read targets code 000001, the goods the typed and staged lines resolve to.
        return f.db().scalar(QString("SELECT %1 FROM mc WHERE bm = '000001'").arg(column)).toString();
    }
    std::pair<double, double> remaining(int batch) {
        QSqlQuery q = ledgero::run(
            f.db().db(), ledgero::Sql("SELECT qmkucun, qmjine FROM kucun WHERE ID = :id", {{":id", batch}}));
        q.next();
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    }
    // A missing option reads as "<missing>", so a failed comparison prints something readable
    // instead of an empty string.
    QString option(const char* key) { return readOption(f.folder(), key).value_or("<missing>"); }

    ShellFixture f;
    selltest::Sample sample;
};
VORN_ENGINE_SUITE(InboundDocument);

TEST_P(InboundDocument, OpensFromItsMenuItemWithTheRangeNumberAndLastSupplier) {
    // Registration must come before openMenuWindow, which looks the window up by its menu item.
    vorn::stock::registerWindows();
    f.main().openMenuWindow("sjlr_ruku");
    // Opening the same item twice must leave one subwindow: the second call brings the open one
    // forward.
    f.main().openMenuWindow("sjlr_ruku");
    const QList<QMdiSubWindow*> children = f.main().background()->subWindowList();
    ASSERT_EQ(children.size(), 1) << "an open inbound window is brought forward";
    auto* w = qobject_cast<TForm3*>(children.first()->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NU->text(), "r0000000003");
    EXPECT_EQ(w->edrukudanwei->text(), u("华信医药"));
    EXPECT_EQ(w->edrukudanweibm->text(), "S01");
    EXPECT_TRUE(w->XJ->isChecked());
    const int spec = w->lines().fieldIndex("名称号");
    EXPECT_EQ(w->DBGridEh1->model()->headerData(spec, Qt::Horizontal).toString(), u("规格"));
    // The spec column is checked both for its header text and for its visual position: logical
    // index spec shown third.
    EXPECT_EQ(w->DBGridEh1->horizontalHeader()->logicalIndex(2), spec);
    // Ticking the return box retitles the window at once; no save is needed.
    w->cbtuihuo->setChecked(true);
    EXPECT_EQ(w->Label1->text(), u("   入 库 退 回   "));
}

TEST_P(InboundDocument, WithoutANumberTheWindowSaysSoAndCloses) {
    // 51 lies beyond the 1..50 range, so the window has no number to give.
    writeOption(f.folder(), "rudq", "0000000051");
    vorn::stock::registerWindows();
    f.main().show();
    f.main().openMenuWindow("sjlr_ruku");
    EXPECT_EQ(f.messages().texts(), QStringList({u("分配的入库单号已用完,请退出.")}));
    // The window closes through deferred deletion, which a bare wait does not flush. Five rounds
    // of waiting and flushing deferred deletes give the subwindow time to leave the MDI area
    // before the check.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(f.main().background()->subWindowList().isEmpty());
}

TEST_P(InboundDocument, ReceivesTypedGoodsAndWritesThePurchasePriceBackAsTheOptionSays) {
    struct Case {
        const char* option;
        std::vector<bool> answers; // to the price questions, in order
        double expectedPrice;
        int questions;
    };
    // Each case: jhjfx "0" writes 2.5 with no question. "1" asks once; No keeps 2.6 and Yes writes
    // 2.5. An empty option also asks, and declined keeps 2.6.
    const Case cases[] = {
        {"0", {}, 2.5, 0}, {"1", {false}, 2.6, 1}, {"1", {true}, 2.5, 1}, {"", {false}, 2.6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("jhjfx=") + c.option);
        // Every case resets the price to 2.6 and the barcode to 6901, so one case's write-back
        // does not leak into the next.
        f.db().exec("UPDATE mc SET dj0 = 2.6, tm = '6901'");
        writeOption(f.folder(), "jhjfx", c.option);
        auto w = open();
        ASSERT_TRUE(w->DBGridEh1->appendRow());
        setCell(*w, 0, "key", u("阿司"));
        // The key "阿司" matches a single goods, so the pick stages it without a chooser. ycbj then
        // holds the old price 2.6, which the question quotes.
        w->pickInGrid();
        ASSERT_EQ(staged(), 1) << "the only goods matching the key is taken at once";
        EXPECT_DOUBLE_EQ(w->lines().model()->record(0).value("ycbj").toDouble(), 2.6);
        setCell(*w, 0, "数量", 10);
        setCell(*w, 0, "单价", 2.5);
        setCell(*w, 0, "PH", "B7");
        setCell(*w, 0, "zcsb", "6909");
        f.messages().clear();
        // Answers are queued before the save; the recorder hands them to the questions in order.
        for (bool yes : c.answers)
            f.messages().answerNext(yes);
        // The number is read before the save. Afterwards the posted row carries "r" + that number,
        // and the window has moved on to the next one.
        const QString number = option("rudq");
        w->BUSAVEClick();

        int asked = 0;
        // Only ErrorQuestion messages count as price questions; other messages the save shows
        // don't count.
        for (const Message& m : f.messages().messages())
            asked += m.kind == MessageKind::ErrorQuestion;
        EXPECT_EQ(asked, c.questions);
        if (c.questions)
            EXPECT_EQ(f.messages().messages().front().text,
                      u("阿司匹林|北京|0.3g\n原单价：2.60|现进货单价：2.50\n要保存当前进货价吗？"));
        EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), c.expectedPrice);
        EXPECT_EQ(goods("tm"), "6909") << "a changed barcode reaches the goods";
        EXPECT_EQ(
            f.db().scalar("SELECT COUNT(*) FROM ruku WHERE NUMBER1 = :n", {{":n", "r" + number}}).toInt(), 1);
        EXPECT_EQ(f.db().scalar("SELECT BZ1 FROM kucun ORDER BY ID DESC LIMIT 1").toString(), "B7");
        // 10 at 2.5 gives a payment of 25, written because the window was not marked unpaid.
        EXPECT_DOUBLE_EQ(f.db().scalar("SELECT JE FROM fukuan ORDER BY ID DESC LIMIT 1").toDouble(), 25);
        EXPECT_EQ(staged(), 0);
        EXPECT_EQ(w->NU->text(), "r" + option("rudq"));
        EXPECT_NE(w->NU->text(), "r" + number);
    }
    // Four cases, each posted paid: one fukuan row apiece.
    EXPECT_EQ(rows("fukuan"), 4);
}

TEST_P(InboundDocument, ReturnsAgainstABatchAndRefusesOneBeyondIt) {
    // A batch of 6 units worth 14.6.
    const int batch = selltest::addBatch(f.db(), "000001", 6, 14.6, "R");
    auto w = open();
    w->cbtuihuo->setChecked(true);

    // Returning 7 from a batch of 6 is refused for stock. The refused line is dropped, so the save
    // then has nothing left, hence the second message.
    stageLines(*w, {{-7, 2.43, "R", batch}});
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(),
              QStringList({u("阿司匹林 0.3g 北京库存不足,退货，当前库存是：6"), u("没有内容")}));
    EXPECT_EQ(rows("ruku") + rows("kucunmx") + rows("fukuan"), 0);
    // The refusal writes nothing and leaves the batch exactly as it was.
    EXPECT_EQ(remaining(batch), (std::pair<double, double>{6, 14.6}));

    // Returning all 6 empties the batch. The refund is the batch's whole value, -14.6, not 6 ×
    // 2.43 = 14.58, so no value stays behind on zero units.
    stageLines(*w, {{-6, 2.43, "R", batch}});
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    EXPECT_EQ(remaining(batch), (std::pair<double, double>{0, 0}));
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT JE FROM fukuan").toDouble(), -14.6)
        << "returning what is left of a batch refunds the value it leaves";
}

// Another workstation took the window's number: the purchase is refused, and once the administrator
// assigns a new range the same window posts the same lines under its first number.
TEST_P(InboundDocument, APurchaseRefusedForATakenNumberPostsUnderTheRangeAssignedNext) {
    auto w = open();
    // A row already posted under r0000000003 stands for another workstation having used the
    // window's number.
    f.db().exec("INSERT INTO ruku (NUMBER1) VALUES ('r0000000003')");
    stageLines(*w, {{2, 2.5, "R"}});
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: 入库单号r0000000003已经用过,请重新分配入库单号.")});

    // The range window assigns 20..29 through its own button, as the administrator would.
    Tformrukudanhao ranges;
    ranges.editchukuqsh->setText("0000000020");
    ranges.editchukujsh->setText("0000000029");
    ranges.Button1Click();
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM ruku WHERE NUMBER1 = 'r0000000020'").toInt(), 1);
    EXPECT_EQ(staged(), 0);
    // After posting r0000000020 the window offers the next number in the new range.
    EXPECT_EQ(w->NU->text(), "r0000000021");
}

// A batch of 10 worth 26.00: returning 9 of it at 5.00 would leave 1 unit worth -19.00, which would
// then sell at that cost. Refused on its value, before the purchase-price question.
TEST_P(InboundDocument, AReturnWorthMoreThanItsBatchIsRefusedBeforeAnyQuestion) {
    // jhjfx "1" would ask a price question; the single refusal message proves the value check runs
    // first.
    writeOption(f.folder(), "jhjfx", "1");
    const int batch = selltest::addBatch(f.db(), "000001", 10, 26, "R");
    auto w = open();
    w->cbtuihuo->setChecked(true);

    stageLines(*w, {{-9, 5, "R", batch}});
    f.messages().clear();
    w->BUSAVEClick();
    // Worked: 9 × 5.00 = 45.00, more than the batch's 26.00, so the return is refused on value.
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: 阿司匹林 退货金额 45.00 超过该批次的库存金额 26.00")});
    EXPECT_EQ(rows("ruku") + rows("kucunmx") + rows("fukuan"), 0);
    EXPECT_EQ(remaining(batch), (std::pair<double, double>{10, 26}));
    EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), 2.6);
    EXPECT_EQ(staged(), 1);
    // Nothing moved: no rows, batch intact, price 2.6 kept, line still staged, number not used up.
    EXPECT_EQ(option("rudq"), "0000000003");

    // At the batch's own cost the same return goes through.
    setCell(*w, 0, "单价", 2.6);
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(remaining(batch).first, 1);
    EXPECT_NEAR(remaining(batch).second, 2.6, 1e-9);
}

TEST_P(InboundDocument, SignRuleRefusesAndTheSaveDropsWhatWasRefused) {
    struct Case {
        bool returnMode;
        double quantity;
        QString message;
    };
    // Outside return mode a negative quantity is refused; in return mode a positive one is.
    const Case cases[] = {{false, -2, u("非退货时数量请输入正数！")}, {true, 2, u("退货时数量请输入负数！")}};
    for (const Case& c : cases) {
        auto w = open();
        w->cbtuihuo->setChecked(c.returnMode);
        // The two {0} lines have zero quantity; the save drops them along with the refused line,
        // and nothing is left.
        stageLines(*w, {{c.quantity, 2.5, "R", c.returnMode ? 0 : sample.batchA}, {0}, {0}});
        f.messages().clear();
        w->BUSAVEClick();
        EXPECT_EQ(f.messages().texts(), QStringList({c.message, u("没有内容")}));
        // Refusal clears the staging table here, unlike the failures that keep the lines for a
        // retry.
        EXPECT_EQ(staged(), 0) << "refused and zero lines are all gone";
        EXPECT_EQ(rows("ruku"), 0);
    }
}

TEST_P(InboundDocument, UnpaidWritesNoPaymentAndASupplierIsRequired) {
    auto w = open();
    stageLines(*w, {{4, 2.5}});
    // Both the supplier's name and its code are emptied, so the save has no supplier.
    w->edrukudanwei->clear();
    w->edrukudanweibm->clear();
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(), QStringList({u("供货单位不能为空,必须选择，不能直接输入!")}));
    // The supplier check refuses before any write: the line stays and the goods' barcode is
    // untouched.
    EXPECT_EQ(staged(), 1);
    EXPECT_EQ(goods("tm"), "6901");

    // inherits() gives 1, QDialog::Accepted, for the supplier chooser and 0, Rejected, for any
    // other dialog, so only the chooser is accepted.
    ScopedModalHook chooseSupplier([](QDialog& dialog) { return int(dialog.inherits("vorn::Tformxz")); });
    w->edrukudanweiButtonClick();
    EXPECT_EQ(w->edrukudanweibm->text(), "S01");
    // With WF checked the save writes the document but no fukuan row.
    w->WF->setChecked(true);
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    EXPECT_EQ(rows("ruku"), 1);
    EXPECT_EQ(rows("fukuan"), 0);
}

TEST_P(InboundDocument, CancelledSupplierPickEmptiesTheSupplierButKeepsTheStoredOne) {
    auto w = open();
    // Every dialog is rejected, as if the clerk cancelled the chooser.
    ScopedModalHook cancel([](QDialog&) { return int(QDialog::Rejected); });
    w->edrukudanweiButtonClick();
    EXPECT_TRUE(w->edrukudanwei->text().isEmpty());
    EXPECT_TRUE(w->edrukudanweibm->text().isEmpty());
    // Cancelling clears the fields but not the stored rukudanwei option, so a new window still
    // starts with S01.
    EXPECT_EQ(option("rukudanwei"), "S01");
}

TEST_P(InboundDocument, DatabaseErrorKeepsTheLinesForASecondSave) {
    auto w = open();
    stageLines(*w, {{10, 2.5, "B7", 0, "6909"}, {2, 2.5, "B8", 0, "6909"}});
    // Renaming kucunmx makes the save fail part way through its writes.
    f.db().exec("ALTER TABLE kucunmx RENAME TO kucunmx_gone");
    f.messages().clear();
    w->BUSAVEClick();
    ASSERT_EQ(f.messages().texts().size(), 1);
    EXPECT_TRUE(f.messages().texts().first().startsWith(u("保存失败: 向表kucunmx新增数据时出错: ")));
    // The table is put back before the counts, which query kucunmx by name.
    f.db().exec("ALTER TABLE kucunmx_gone RENAME TO kucunmx");
    for (const char* table : {"ruku", "kucunmx", "fukuan"})
        EXPECT_EQ(rows(table), 0) << table;
    // kucun is back to the sample's 2 batches: the failed save's batches were rolled back with
    // everything else.
    EXPECT_EQ(rows("kucun"), 2);
    EXPECT_EQ(goods("tm"), "6901");
    EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), 2.6);
    EXPECT_EQ(staged(), 2);
    // rudq has already moved to 4, but the window keeps r0000000003, so the retry posts under the
    // number the clerk saw.
    EXPECT_EQ(option("rudq"), "0000000004") << "the range never moves back";
    EXPECT_EQ(w->NU->text(), "r0000000003");

    w->BUSAVEClick();
    EXPECT_EQ(rows("ruku"), 2);
    EXPECT_EQ(f.db().scalar("SELECT COUNT(*) FROM ruku WHERE NUMBER1 = 'r0000000003'").toInt(), 2);
    // The retry adds two batches (2 + 2 = 4) and one payment for the whole document.
    EXPECT_EQ(rows("kucun"), 4);
    EXPECT_EQ(rows("fukuan"), 1);
    EXPECT_EQ(w->NU->text(), "r0000000004");
}

TEST_P(InboundDocument, ASaveRefusedWhileAnotherWorkstationWritesSaysSoAndKeepsTheLines) {
    if (f.db().engine() != ledgero::Engine::SQLite)
        GTEST_SKIP() << "PostgreSQL has no lock on the whole database to wait for";
    auto w = open();
    stageLines(*w, {{10, 2.5, "B7", 0, "6909"}, {2, 2.5, "B8", 0, "6909"}});
    QSqlDatabase other = f.db().openAnother();
    ledgero::run(other, ledgero::Sql("BEGIN IMMEDIATE", {}));
    // The clerk's connection gives up after a moment rather than the whole busy timeout.
    f.db().exec("PRAGMA busy_timeout = 100");
    f.messages().clear();
    // Clicking the button runs the save through its signal, the way the clerk triggers it.
    w->BUSAVE->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("保存失败: 数据库正忙，请稍后重试")});
    EXPECT_EQ(staged(), 2);
    EXPECT_EQ(rows("ruku"), 0);
    EXPECT_EQ(option("rudq"), "0000000004") << "the range never moves back";
    EXPECT_EQ(w->NU->text(), "r0000000003");

    // Once the other connection rolls back, the same lines post once under the number kept.
    ASSERT_TRUE(other.rollback());
    f.messages().clear();
    w->BUSAVE->click();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join(" | ").toStdString();
    EXPECT_EQ(rows("ruku"), 2) << "the document is posted once";
    EXPECT_EQ(rows("fukuan"), 1);
    EXPECT_EQ(staged(), 0);
    EXPECT_EQ(w->NU->text(), "r0000000004");
}

TEST_P(InboundDocument, LinesOfAReceiptLeftStagedByACrashAreNeverReceivedAgain) {
    auto w = open();
    // Opening with nothing staged gives no notice about staged lines.
    EXPECT_TRUE(f.messages().texts().isEmpty()) << "nothing posted was staged";
    stageLines(*w, {{10}});
    // With staged lines kept, the save posts but leaves its lines in staging, as a crash between
    // the two steps would.
    selltest::keepStagedLines(VORN_DATA->AC_VORNFZ, "RUKU", true);
    w->BUSAVEClick();
    selltest::keepStagedLines(VORN_DATA->AC_VORNFZ, "RUKU", false);
    ASSERT_EQ(rows("ruku"), 1);
    ASSERT_EQ(staged(), 1);
    EXPECT_EQ(w->NU->text(), "r0000000004");

    w->N3Click();
    w->nsxClick();
    // After N3Click and nsxClick the staged rows still carry the posted number in both NUMBER1 and
    // djbh, which the next save checks.
    QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql("SELECT NUMBER1, djbh FROM RUKU", {}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "r0000000003") << "the refresh keeps the posted number";
    EXPECT_EQ(q.value(1).toString(), "r0000000003");

    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: 入库单r0000000003已经保存过,暂存的明细不能再保存,请点击<取消>清除.")});
    // The second save is refused: ruku 1, kucun 3 (the sample's 2 plus one batch) and fukuan 1,
    // all unchanged.
    EXPECT_EQ(rows("ruku"), 1);
    EXPECT_EQ(rows("kucun"), 3);
    EXPECT_EQ(rows("fukuan"), 1);

    w.reset();
    f.messages().clear();
    // A new window finds the posted number on the staged lines, clears them and says so.
    auto reopened = open();
    EXPECT_EQ(f.messages().texts(), QStringList{u("入库单r0000000003已经保存过,暂存的明细已清除。")});
    EXPECT_EQ(staged(), 0);
}

TEST_P(InboundDocument, LastNumberIsUsedThenFurtherSavesWaitForANewRange) {
    // 50 is the last number of the 1..50 range.
    writeOption(f.folder(), "rudq", "0000000050");
    auto w = open();
    stageLines(*w, {{1, 2.5}});
    f.messages().clear();
    // The last number is still used; the save posts, then reports the range used up.
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(), QStringList({u("当前单号已用完，请重新分配入库单号。")}));
    EXPECT_EQ(w->NU->text(), "r0000000050");

    stageLines(*w, {{1, 2.5}});
    f.messages().clear();
    w->BUSAVEClick();
    EXPECT_EQ(f.messages().texts(), QStringList({u("当前单号已用完，请重新分配入库单号。")}));
    // A second save is refused with no row written, because the number it would take was already
    // posted.
    EXPECT_EQ(rows("ruku"), 1) << "the number just used is not used again";

    // The range assigned from outside the window is picked up by the same window's next save,
    // r0000000100.
    NumberRange(f.folder(), DocumentKind::Inbound).assign("0000000100", "0000000199");
    w->BUSAVEClick();
    EXPECT_EQ(f.db().scalar("SELECT NUMBER1 FROM ruku ORDER BY ID DESC LIMIT 1").toString(), "r0000000100");
}

TEST_P(InboundDocument, ClosingWaitsForTheLinesToBeSavedOrCancelled) {
    auto w = open();
    stageLines(*w, {{1, 2.5}});
    f.messages().clear();
    // closeQuery refuses while lines are staged, telling the clerk to cancel first.
    EXPECT_FALSE(w->closeQuery());
    EXPECT_EQ(f.messages().texts(), QStringList({u("数据没有保存(放弃数据时,请点击<取消>再退出!!")}));
    w->BUCANCELClick();
    EXPECT_EQ(staged(), 0);
    EXPECT_TRUE(w->closeQuery());
}

TEST_P(InboundDocument, TheTemplateShowsEveryValueTheWindowHandsIt) {
    auto w = open();
    stageLines(*w, {{10, 2.5, "B7", 0, "6909", u("样品")}});
    w->edrukuren->setText(u("李四"));
    w->nsxClick();
    const ReportData data = w->printData();
    // Every variable printData hands over must show in the filled template, so none is silently
    // left out.
    const QString html = fillTemplate(loadTemplate(VORN_MODEL_DIR, "RUKUDAN1"), data, "RUKUDAN1");
    for (auto it = data.variables.begin(); it != data.variables.end(); ++it)
        EXPECT_TRUE(html.contains(it.value().toString())) << it.key().toStdString();
    for (const char* shown :
         {"000001", "阿司匹林", "0.3g", "北京", "盒", "B7", "2026-12", "6909", "样品", "10", "2.50", "25.00"})
        EXPECT_TRUE(html.contains(u(shown))) << shown;
}

TEST_P(InboundDocument, EveryWayIntoThePickLandsOnTheQuantity) {
    // Pick option "3" searches by barcode, so 6901 finds the sample's goods.
    writeOption(f.folder(), "select", "3");
    auto w = open();
    // Activated through the window system too, so the test runs on a real display as well.
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The grid must hold the focus on open, or the typed keys below would land elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1) << "the grid has the focus when the window opens";
    const int quantityColumn = w->lines().fieldIndex("数量");

    // Enter in the key column: the only goods with the barcode is taken at once.
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    EXPECT_EQ(w->DBGridEh1->currentIndex().column(), quantityColumn);
    type("10");
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->lines().model()->record(0).value(u("数量")).toDouble(), 10);
    // Entering the quantity must not disturb the picked price of 2.6.
    EXPECT_DOUBLE_EQ(w->lines().model()->record(0).value(u("单价")).toDouble(), 2.6) << "the price stays";

    // A double click on the empty key cell of a new line opens its editor; the key typed there is
    // picked.
    press(Qt::Key_Down);
    // Down on the last line appends a new line rather than stopping.
    ASSERT_EQ(w->DBGridEh1->model()->rowCount(), 2) << "Down on the last line starts a new one";
    // The key cell is in a child table view over the grid, so the clicks go to that view's
    // viewport.
    auto* frozen = w->DBGridEh1->findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    const QModelIndex key = w->DBGridEh1->model()->index(1, w->lines().fieldIndex("key"));
    w->DBGridEh1->setCurrentIndex(key);
    // A single click first, then the double click, as a mouse gives them; together they open the
    // editor.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(key).center());
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(key).center());
    QCoreApplication::processEvents();
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 2);
    EXPECT_EQ(w->DBGridEh1->currentIndex().row(), 1);
    EXPECT_EQ(w->DBGridEh1->currentIndex().column(), quantityColumn);
    type("5");
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->lines().model()->record(1).value(u("数量")).toDouble(), 5);

    // The supplier box opens its picker by F4, and Tab passes through its button.
    int opened = 0;
    // Every chooser is rejected; opened counts only the supplier choosers.
    ScopedModalHook chooser([&](QDialog& dialog) {
        opened += dialog.inherits("vorn::Tformxz");
        return int(QDialog::Rejected);
    });
    w->edrukuren->setFocus();
    press(Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    press(Qt::Key_Tab);
    // Tab stops on the box's button before leaving the box, and Space on the button opens the
    // chooser again.
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w->edrukuren->buttonWidget()));
    press(Qt::Key_Space);
    EXPECT_EQ(opened, 2);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->XJ) << "on from the button to the next control";
}

TEST_P(InboundDocument, TypedQuantityAndPriceKeepEveryDigitAndLettersAreRefused) {
    writeOption(f.folder(), "select", "3");
    auto w = open();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1);
    const auto line = [&](const char* field) {
        return w->lines().model()->record(0).value(QString::fromUtf8(field)).toDouble();
    };

    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    ASSERT_EQ(w->DBGridEh1->currentIndex().column(), w->lines().fieldIndex("数量"));
    type("1.255");
    press(Qt::Key_Return);
    EXPECT_EQ(w->DBGridEh1->currentIndex().column(), w->lines().fieldIndex("单价"));
    type("2.345");
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(line("数量"), 1.255);
    EXPECT_DOUBLE_EQ(line("单价"), 2.345);
    // Worked: 1.255 × 2.345 = 2.942975, which rounds to 2.9430 at four decimals and shows as
    // 2.943.
    EXPECT_DOUBLE_EQ(line("金额"), 2.943) << "1.255 × 2.345 at four decimals";
    EXPECT_EQ(vorntest::shownText(*w->DBGridEh1, 0, w->lines().fieldIndex("单价")), "2.345")
        << "the price shows the decimals it holds";
    EXPECT_EQ(vorntest::shownText(*w->DBGridEh1, 0, w->lines().fieldIndex("金额")), "2.943")
        << "the amount shows the four decimals it is kept to, as stored";

    // A double click on the price opens its editor on the whole price, not on the two decimals shown.
    const QModelIndex price = w->DBGridEh1->model()->index(0, w->lines().fieldIndex("单价"));
    const QPoint at = w->DBGridEh1->visualRect(price).center();
    QTest::mouseClick(w->DBGridEh1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->DBGridEh1->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(QApplication::focusWidget(), w->DBGridEh1) << "the cell's editor is open";
    // The editor holds the stored 2.345, not a rounded display value.
    EXPECT_EQ(QApplication::focusWidget()->property("text").toString().toStdString(), "2.345");
    press(Qt::Key_Escape);

    // A refused text leaves the line as it was: no letters, nothing too large to store.
    const QString huge = "1" + QString(308, '0');
    for (const auto& [field, typed] : {std::pair{"数量", QString("1x")},
                                       {"数量", huge},
                                       {"数量", QString("123456789012345678901234567890")},
                                       {"单价", huge},
                                       {"单价", QString("1.23456")}, // a price shows four decimals
                                       {"单价", QString("100000000000000.01")}}) {
        SCOPED_TRACE(std::string(field) + " " + typed.left(40).toStdString());
        f.messages().clear();
        const QModelIndex cell = w->DBGridEh1->model()->index(0, w->lines().fieldIndex(field));
        w->DBGridEh1->setCurrentIndex(cell);
        type(typed.toUtf8().constData());
        press(Qt::Key_Return);
        // 1.23456 gets the precision message; every other text gets numberRefusal's message for
        // it.
        EXPECT_EQ(f.messages().texts(),
                  QStringList{typed == "1.23456" ? u("'1.23456' 超出可保存的精度：最多 4 位小数")
                                                 : numberRefusal(typed)});
        // After each refusal the line keeps 1.255, 2.345 and 2.943, and the clerk is back in the
        // refused cell.
        EXPECT_DOUBLE_EQ(line("数量"), 1.255);
        EXPECT_DOUBLE_EQ(line("单价"), 2.345);
        EXPECT_DOUBLE_EQ(line("金额"), 2.943);
        EXPECT_TRUE(vorntest::backInRefusedCell(*w->DBGridEh1, cell, typed));
        press(Qt::Key_Escape); // the clerk drops the text
    }
    EXPECT_EQ(numberRefusal("1x"), u("'1x' 不是有效的浮点数值"));

    // Refused on a new line, the text leaves nothing behind that the save would trip over.
    f.messages().clear();
    press(Qt::Key_Down);
    ASSERT_EQ(w->DBGridEh1->currentIndex().row(), 1);
    w->DBGridEh1->setCurrentIndex(w->DBGridEh1->model()->index(1, w->lines().fieldIndex("数量")));
    type("abc");
    press(Qt::Key_Return);
    EXPECT_EQ(f.messages().texts(), QStringList{u("'abc' 不是有效的浮点数值")});
    // Saved while the refused text stands, it is refused again and nothing is saved; dropped, the save
    // goes on without it.
    f.messages().clear();
    // F2 saves from the grid; while the refused text stands, the save repeats the refusal and
    // writes nothing.
    press(Qt::Key_F2);
    EXPECT_EQ(f.messages().texts(), QStringList{u("'abc' 不是有效的浮点数值")});
    EXPECT_EQ(rows("ruku"), 0);
    press(Qt::Key_Escape);

    f.messages().clear();
    w->BUSAVEClick();
    // With the text dropped the save posts once, ignoring the empty new line.
    EXPECT_EQ(rows("ruku"), 1);
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 数量 FROM ruku")).toDouble(), 1.255);
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 单价 FROM ruku")).toDouble(), 2.345);
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 金额 FROM ruku")).toDouble(), 2.943);
}

// The books' example typed as the clerk types it: 1000 at 1.23456 is refused (a price keeps four
// decimals); the clerk is back in 单价 with the text selected, types 1.2346 over it at once, and the save
// stores that price and its amount.
TEST_P(InboundDocument, ARefusedPriceIsCorrectedInItsCellAndTheCorrectionIsSaved) {
    writeOption(f.folder(), "select", "3");
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1);
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    type("1000");
    press(Qt::Key_Return);
    const QModelIndex price = w->DBGridEh1->model()->index(0, w->lines().fieldIndex("单价"));
    ASSERT_EQ(w->DBGridEh1->currentIndex(), price);
    f.messages().clear();
    // Quantity 1000 is in, so the cursor sits on 单价 for the bad price.
    type("1.23456");
    press(Qt::Key_Return);
    EXPECT_EQ(f.messages().texts(), QStringList{u("'1.23456' 超出可保存的精度：最多 4 位小数")});
    EXPECT_TRUE(vorntest::backInRefusedCell(*w->DBGridEh1, price, "1.23456"));
    f.messages().clear();
    type("1.2346");
    press(Qt::Key_Return);
    EXPECT_EQ(w->DBGridEh1->currentIndex().column(), w->lines().fieldIndex("金额"))
        << "on to the next column";
    press(Qt::Key_F2);
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
    QSqlQuery q = ledgero::run(f.db().db(), ledgero::Sql(u("SELECT 数量, 单价, 金额 FROM ruku"), {}));
    ASSERT_TRUE(q.next());
    // 1000 × 1.2346 = 1234.6; numberText drops trailing zeros, hence "1000 1.2346 1234.6".
    EXPECT_EQ(QStringList({numberText(q.value(0).toDouble()), numberText(q.value(1).toDouble()),
                           numberText(q.value(2).toDouble())})
                  .join(" "),
              "1000 1.2346 1234.6");
    EXPECT_FALSE(q.next());
}

// The date box, reached by Tab as the clerk does, takes the day typed in any form the date fields take;
// every row the save writes carries it. A text naming no day is refused and the date shown stays.
TEST_P(InboundDocument, TheDayTypedIntoTheDateBoxIsTheDayStored) {
    const QDateTime opened(QDate(2026, 12, 14), QTime(9, 46));
    // A fixed clock makes the opening moment known, so a case with no moment of its own can expect
    // exactly that moment.
    selltest::FixedClock clock(opened);
    const auto stored = [this](const char* sql) {
        return dateTimeDisplay(ledgero::readDate(f.db().scalar(sql)));
    };
    for (const selltest::TypedDocumentDate& c : selltest::typedDocumentDates()) {
        SCOPED_TRACE(c.typed);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        stageLines(*w, {{10, 2.5}});
        selltest::typeDocumentDate(w->NU, w->rq, f.messages(), c, opened);
        // typeDocumentDate's ASSERTs only return from the helper; stopping the test here keeps a
        // failed case from going on to save.
        if (HasFatalFailure())
            return;

        f.messages().clear();
        w->BUSAVE->click();
        EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("|").toStdString();
        // An invalid moment in the case means the date stays as opened.
        const QString expected = dateTimeDisplay(c.moment.isValid() ? c.moment : opened);
        EXPECT_EQ(stored("SELECT rq FROM ruku ORDER BY ID DESC LIMIT 1"), expected);
        EXPECT_EQ(stored("SELECT rq FROM kucunmx ORDER BY id DESC LIMIT 1"), expected);
        EXPECT_EQ(stored("SELECT rq FROM fukuan ORDER BY ID DESC LIMIT 1"), expected);
        // All four tables the save writes must carry the same typed moment.
        EXPECT_EQ(stored("SELECT RQ FROM kucun ORDER BY ID DESC LIMIT 1"), expected);
    }
    EXPECT_EQ(rows("ruku"), int(selltest::typedDocumentDates().size()));

    // An emptied box dates nothing: the save stops before its first write and keeps the line.
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    stageLines(*w, {{10, 2.5}});
    w->rq->setFocus();
    // Delete empties the date box; the save then refuses before its first write.
    press(Qt::Key_Delete);
    f.messages().clear();
    w->BUSAVE->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("'' 不是有效的日期")});
    EXPECT_EQ(rows("ruku"), int(selltest::typedDocumentDates().size()));
    EXPECT_EQ(staged(), 1);
}

// Each number typed fits its column, their product does not: the save says so before it asks about
// the purchase price or writes anything, and the line stays for the clerk to correct.
TEST_P(InboundDocument, AnAmountBeyondWhatCanBeStoredIsRefusedBeforeAnyQuestion) {
    // jhjfx "1" would ask a price question, so a single refusal shows the range check comes first.
    writeOption(f.folder(), "select", "3");
    writeOption(f.folder(), "jhjfx", "1");
    auto w = open();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1);
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    type("99999999");
    press(Qt::Key_Return);
    ASSERT_EQ(w->DBGridEh1->currentIndex().column(), w->lines().fieldIndex("单价"));
    type("999999999");
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    f.messages().clear();
    w->BUSAVEClick();
    // Worked: 99999999 × 999999999 ≈ 9.9999999e16, above the 10^16 limit, though each factor alone
    // fits.
    EXPECT_EQ(f.messages().texts(),
              QStringList{u("保存失败: 阿司匹林 金额 超出可保存的范围：数值须小于 10 的 16 次方")});
    EXPECT_EQ(rows("ruku") + rows("kucunmx") + rows("fukuan"), 0);
    // kucun keeps the sample's 2 batches and rudq is not spent.
    EXPECT_EQ(rows("kucun"), 2);
    EXPECT_EQ(staged(), 1);
    EXPECT_EQ(option("rudq"), "0000000003");
}

// However the clerk opens the key cell of a new line (typing straight into it, Enter, F2 or a
// double click first), the key typed is picked and the cursor waits on 数量.
TEST_P(InboundDocument, WhicheverWayTheKeyCellIsOpenedThePickLandsOnTheQuantity) {
    writeOption(f.folder(), "select", "3");
    enum class Way { Typed, Enter, F2, DoubleClick };
    struct Case {
        const char* name;
        Way way;
        // F2 saves the first line, so staging holds only the new line, at row 0.
        int lines; // staged afterwards: F2 receives the first line before the second is typed
    };
    for (const Case& c : std::vector<Case>{{"typed straight", Way::Typed, 2},
                                           {"Enter first", Way::Enter, 2},
                                           {"F2 first", Way::F2, 1},
                                           {"double click first", Way::DoubleClick, 2}}) {
        SCOPED_TRACE(c.name);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        const int keyColumn = w->lines().fieldIndex("key");
        const int quantityColumn = w->lines().fieldIndex("数量");
        // A first line, then Down to the key cell of a new one.
        type("6901");
        press(Qt::Key_Return);
        type("2");
        press(Qt::Key_Return);
        press(Qt::Key_Down);
        ASSERT_EQ(w->DBGridEh1->currentIndex(), w->DBGridEh1->model()->index(1, keyColumn));

        // Each way opens the new line's key cell before the same key is typed.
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
            auto* frozen = w->DBGridEh1->findChild<QTableView*>();
            const QPoint at = frozen->visualRect(w->DBGridEh1->currentIndex()).center();
            QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        }
        type("6901");
        press(Qt::Key_Return);
        ASSERT_EQ(staged(), c.lines);
        const int row = c.lines - 1;
        EXPECT_EQ(w->DBGridEh1->currentIndex(), w->DBGridEh1->model()->index(row, quantityColumn));
        type("10");
        press(Qt::Key_Return);
        const QSqlRecord line = w->lines().model()->record(row);
        EXPECT_DOUBLE_EQ(line.value(u("数量")).toDouble(), 10);
        EXPECT_DOUBLE_EQ(line.value(u("单价")).toDouble(), 2.6) << "the price as picked";
        // When the first line is still staged, its quantity of 2 must survive the second pick.
        if (c.lines == 2)
            EXPECT_DOUBLE_EQ(w->lines().model()->record(0).value(u("数量")).toDouble(), 2);
        // Cancel empties staging so the next case starts clean.
        w->BUCANCELClick();
    }
}

TEST_P(InboundDocument, OpenedFromTheMenuTheFirstKeysTypedStartTheFirstLine) {
    writeOption(f.folder(), "select", "3");
    vorn::stock::registerWindows();
    f.main().show();
    f.main().activateWindow();
    QApplication::setActiveWindow(&f.main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    f.main().openMenuWindow("sjlr_ruku");
    // The window the menu opened is the active subwindow.
    auto* w = qobject_cast<TForm3*>(f.main().background()->activeSubWindow()->widget());
    ASSERT_NE(w, nullptr);
    // The grid has the focus before the window empties its lines, and typed keys must still start
    // a line.
    ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1);

    // The grid had the focus before the window emptied its lines; the key still lands in a line.
    type("6901");
    press(Qt::Key_Return);
    ASSERT_EQ(staged(), 1);
    EXPECT_EQ(w->DBGridEh1->currentIndex().column(), w->lines().fieldIndex("数量"));
    type("10");
    press(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->lines().model()->record(0).value(u("数量")).toDouble(), 10);
}

TEST_P(InboundDocument, WindowsFitA1366By768ScreenShowingAllColumnsAndRangeWindowsOpenCentred) {
    vorn::stock::registerWindows();
    // The main window is sized to a 1366×768 screen before the windows open.
    f.main().resize(1366, 768);
    f.main().show();
    QMdiArea* area = f.main().background();
    const QRect inside(QPoint(0, 0), area->viewport()->size());

    f.main().openMenuWindow("sjlr_ruku");
    QMdiSubWindow* inbound = area->activeSubWindow();
    ASSERT_NE(inbound, nullptr);
    EXPECT_TRUE(inside.contains(inbound->geometry())) << "the window stays on the screen";
    auto* w = qobject_cast<TForm3*>(inbound->widget());
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    // The header's full length fits the viewport, so no column needs scrolling.
    EXPECT_LE(w->DBGridEh1->horizontalHeader()->length(), w->DBGridEh1->viewport()->width())
        << "every column in view";
    for (QWidget* button : {static_cast<QWidget*>(w->BUSAVE), static_cast<QWidget*>(w->BURETURN)})
        EXPECT_TRUE(inbound->rect().contains(button->mapTo(inbound, button->rect().bottomRight())));

    f.main().openMenuWindow("N49");
    QMdiSubWindow* range = area->activeSubWindow();
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range, inbound);
    // Centred means within 2 pixels (Manhattan distance) of the MDI viewport's centre.
    EXPECT_LE((range->geometry().center() - inside.center()).manhattanLength(), 2) << "centred";
    EXPECT_EQ(QApplication::focusWidget(), range->widget()->findChild<QLineEdit*>("editchukuqsh"))
        << "the first field has the focus";
}

// A key that finds no goods, whatever field the pick option searches: the clerk is told, naming the
// key, and is back in the key cell with it selected. Going on to type a quantity and a price on that
// line anyway counts nothing in the sums, asks no price question, and the save names the line.
TEST_P(InboundDocument, AKeyThatFindsNoGoodsIsToldAndItsLineIsNeverCountedOrSaved) {
    // Every goods gets mnemonic KQS, so mnemonic search finds them by KQS, and the unknown keys
    // miss in each field.
    f.db().exec("UPDATE mc SET zjm = 'KQS'");
    // jhjfx "1" would ask a price question; the save must name the line without asking one.
    writeOption(f.folder(), "jhjfx", "1");
    for (const selltest::UnknownKey& c : selltest::unknownKeys(false)) {
        SCOPED_TRACE(std::string("select=") + c.select);
        writeOption(f.folder(), "select", c.select);
        auto w = open();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        ASSERT_EQ(QApplication::focusWidget(), w->DBGridEh1);
        const int quantityColumn = w->lines().fieldIndex("数量"),
                  amountColumn = w->lines().fieldIndex("金额");
        const QStringList sumsBefore = {w->DBGridEh1->footerDisplay(quantityColumn),
                                        w->DBGridEh1->footerDisplay(amountColumn)};

        // Exactly one error dialog with the expected text, per enterUnknownKey.
        EXPECT_TRUE(enterUnknownKey(f.messages(), c));
        const QModelIndex key = w->DBGridEh1->model()->index(0, w->lines().fieldIndex("key"));
        // The clerk is back in the key cell, holding the key that was refused.
        EXPECT_TRUE(vorntest::backInRefusedCell(*w->DBGridEh1, key, c.key));

        // The clerk goes on regardless: the key dropped, quantity and price typed on the line.
        press(Qt::Key_Escape);
        w->DBGridEh1->setCurrentIndex(w->DBGridEh1->model()->index(0, quantityColumn));
        type("5");
        press(Qt::Key_Return);
        type("2");
        press(Qt::Key_Return);
        QCoreApplication::processEvents();
        // Quantity 5 and price 2 on a line with no goods leave both footer sums as they were.
        EXPECT_EQ(QStringList({w->DBGridEh1->footerDisplay(quantityColumn),
                               w->DBGridEh1->footerDisplay(amountColumn)}),
                  sumsBefore)
            << "a line without goods is counted in no sum";

        f.messages().clear();
        press(Qt::Key_F2);
        EXPECT_EQ(
            f.messages().texts(),
            QStringList{u("保存失败: 第1行(挑选码 %1)没有选中物品,请重新挑选物品或删除该行").arg(c.key)})
            << "no price question about a line without goods";
        EXPECT_EQ(rows("ruku") + rows("kucunmx") + rows("fukuan"), 0);
        // The refused save neither writes rows nor spends a number.
        EXPECT_EQ(option("rudq"), "0000000003");
        w->BUCANCELClick();
    }
}

// Lines whose goods went missing after they were staged: the save names the first by its row as the
// grid shows it, with its key or its goods, before it asks or writes anything.
TEST_P(InboundDocument, ASaveRefusedForALineNamesItsRowAndItsKeyOrGoods) {
    writeOption(f.folder(), "jhjfx", "1");
    struct Case {
        const char* name;
        // Goods 000002 is not on file, so the staged second line points at nothing.
        const char* change; // made to the second line, staged for goods 000002, which are not on file
        const char* told;
    };
    const Case cases[] = {
        {"goods no longer on file", "", "第2行的物品 阿司匹林(编码 000002)已不在物品资料中"},
        {"goods cleared", "名称码 = NULL", "第2行(挑选码 ASPL)没有选中物品"},
        {"key and goods cleared", "key = '', 名称码 = '', 名称 = ''", "第2行没有选中物品"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = open();
        stageLines(*w, {{4, 2.5}, {3, 2.5}});
        // The second line staged is the staging row with the highest ID.
        const QString second = " WHERE ID = (SELECT MAX(ID) FROM RUKU)";
        ledgero::run(VORN_DATA->AC_VORNFZ, ledgero::Sql(u("UPDATE RUKU SET 名称码 = '000002'") + second, {}));
        // An empty change leaves only the goods code swapped; the other cases also clear the key
        // or goods fields.
        if (*c.change)
            ledgero::run(VORN_DATA->AC_VORNFZ,
                         ledgero::Sql(u("UPDATE RUKU SET ") + u(c.change) + second, {}));
        // The reload lets the window see the rows changed behind it.
        w->lines().reload();
        f.messages().clear();
        w->BUSAVEClick();
        EXPECT_EQ(f.messages().texts(),
                  QStringList{u("保存失败: ") + u(c.told) + u(",请重新挑选物品或删除该行")});
        EXPECT_EQ(rows("ruku") + rows("kucunmx") + rows("fukuan"), 0);
        // Both lines stay staged, including the first, good one, since the save stops before any
        // write.
        EXPECT_EQ(staged(), 2) << "the lines stay for the clerk to mend";
        w->BUCANCELClick();
    }
}
