/*
 * Tests the outbound posting path on every engine the suite is instantiated with. Lines are staged
 * in a workstation's scratch store, postOutbound writes them with a header and the amount
 * received, and the tests then read back the server tables and the workstation's number range. The
 * OutboundSave fixture builds a fresh database holding a sample of goods with two batches, a
 * workstation, and a NumberRange over that workstation's folder. Refusal tests check that nothing
 * reached the server, that the staged lines stay, and where the range ends up. The unparameterised
 * tests call the free helpers for receipts, price checks and line amounts directly.
 */
#include "sell_test_support.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/outbound_goods.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace vorn::stock;
using namespace selltest;
using vorntest::TestDb;

namespace {

// The two columns of one kucun row that batch() reads, kept as plain doubles so tests can compare
// them with EXPECT_DOUBLE_EQ or EXPECT_NEAR.
struct BatchState {
    double left, value;
};

} // namespace

class OutboundSave : public ::testing::TestWithParam<std::string> {
protected:
    // Members are initialised in declaration order, not in the order written here. sample needs db
    // to exist, and numbers needs ws.folder, so reordering the fields below would hand these
    // initialisers unbuilt objects.
    OutboundSave() : db(GetParam()), sample(addSample(db)), numbers(ws.folder, DocumentKind::Outbound) {}

    // Every fixture save goes through the same NumberRange, so a test can see the range move after
    // a save or stay after a refusal.
    OutboundPosting post(const OutboundHeader& header, double received) {
        return postOutbound(db.db(), ws.scratch, header, received, numbers);
    }
    // The text of the refusal, or "" when the save went through.
    QString refusal(const OutboundHeader& header, double received) {
        // Reset first, so a save that succeeds does not report the flag left over from an earlier
        // refusal.
        numberSpent = false;
        try {
            post(header, received);
        } catch (const SaveError& e) {
            numberSpent = e.numberSpent();
            return e.message();
        }
        return QString();
    }
    int rows(const char* table) { return db.scalar(QString("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Reads the row by primary key and calls next() without checking it. The id must therefore
    // name an existing batch.
    BatchState batch(int id) {
        QSqlQuery q = ledgero::run(
            db.db(), ledgero::Sql("SELECT qmkucun, qmjine FROM kucun WHERE ID = :id", {{":id", id}}));
        q.next();
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    }
    QSqlRecord first(const QString& select) {
        QSqlQuery q = ledgero::run(db.db(), ledgero::Sql(select, {}));
        // An empty record when the query returns no rows, so a missing row shows up as a failed
        // value comparison rather than a crash.
        return q.next() ? q.record() : QSqlRecord();
    }
    // Nothing of a refused save reached the server, and the workstation kept its lines and its number
    // for the next save. The range stays, unless the save had moved it on already (`current`): it never
    // moves back.
    void expectUntouched(int stagedLines, const QString& current = "0000000007") {
        // danjia is checked too: a refused save with fixed prices must not write the customer's
        // price either.
        for (const char* table : {"chuku", "kucunmx", "shoukuan", "danjia"})
            EXPECT_EQ(rows(table), 0) << table;
        // The sample's batchA starts with 10 left at a value of 25. These are the figures every
        // untouched check compares against.
        EXPECT_DOUBLE_EQ(batch(sample.batchA).left, 10);
        EXPECT_DOUBLE_EQ(batch(sample.batchA).value, 25);
        EXPECT_EQ(ws.stagedLines(), stagedLines);
        EXPECT_FALSE(numberSpent);
        EXPECT_EQ(ws.option("chudq"), current);
    }

    TestDb db;
    Sample sample;
    Workstation ws;
    NumberRange numbers;
    bool numberSpent = false; // of the last refusal
};
// Instantiates the fixture once per engine, and GetParam() yields that engine's name. The
// concurrency test below branches on "sqlite".
VORN_ENGINE_SUITE(OutboundSave);

TEST_P(OutboundSave, CashSaleDrawsTheBatchDownPostsTheLineAndTakesThePayment) {
    stage(ws.scratch, {sample.batchA, 4, 2.6, 4, u("试用")});
    // One line of 4 at a cost of 2.6 and a sale price of 4. That gives a cost amount of 10.4 and
    // 16 due, and of the 16 due only 15 is received.
    const OutboundPosting posting = post(cashHeader(), 15);

    EXPECT_EQ(posting.number, "ch0000000007");
    EXPECT_DOUBLE_EQ(posting.due, 16);
    // batchA falls from 10 to 6 and its value from 25 to 25 − 10.4 = 14.6. batchB is not on the
    // document, so it keeps 8 and 24.
    EXPECT_DOUBLE_EQ(batch(sample.batchA).left, 6);
    EXPECT_NEAR(batch(sample.batchA).value, 14.6, 1e-9);
    EXPECT_DOUBLE_EQ(batch(sample.batchB).left, 8);
    EXPECT_DOUBLE_EQ(batch(sample.batchB).value, 24);

    ASSERT_EQ(rows("chuku"), 1);
    const QSqlRecord line = first("SELECT * FROM chuku");
    EXPECT_EQ(line.value(u("数量")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(line.value(u("单价")).toDouble(), 2.6);
    EXPECT_DOUBLE_EQ(line.value(u("金额")).toDouble(), 10.4);
    EXPECT_DOUBLE_EQ(line.value("SHOUJIA").toDouble(), 4);
    EXPECT_DOUBLE_EQ(line.value("SHOUJE").toDouble(), 16);
    EXPECT_EQ(line.value("NUMBER1").toString(), "ch0000000007");
    EXPECT_EQ(line.value(u("名称")).toString(), u("阿司匹林"));
    EXPECT_EQ(line.value(u("领料单位")).toString(), u("东方药店"));
    EXPECT_EQ(line.value("LLM").toString(), "C001");
    EXPECT_EQ(line.value(u("经办人")).toString(), u("王五"));
    EXPECT_EQ(line.value("kucunid").toInt(), sample.batchA);
    EXPECT_EQ(ledgero::readDate(line.value(u("日期"))), cashHeader().date);

    ASSERT_EQ(rows("kucunmx"), 1);
    const QSqlRecord ledger = first("SELECT * FROM kucunmx");
    EXPECT_EQ(ledger.value("zhaiyao").toString(), u("出库,试用"));
    EXPECT_EQ(ledger.value("danhao").toString(), "ch0000000007");
    EXPECT_DOUBLE_EQ(ledger.value("chukushuliang").toDouble(), 4);
    EXPECT_DOUBLE_EQ(ledger.value("chukudanjia").toDouble(), 2.6);
    EXPECT_DOUBLE_EQ(ledger.value("chukujine").toDouble(), 10.4);
    EXPECT_DOUBLE_EQ(ledger.value("rukushuliang").toDouble(), 0);
    // The ledger's stock figures cover the goods as a whole after the line, not just the one
    // batch: 6 + 8 = 14 left, worth 14.6 + 24 = 38.6, and 38.6 / 14 = 2.75714…, stored as 2.7571.
    EXPECT_DOUBLE_EQ(ledger.value("kucunshuliang").toDouble(), 14);
    EXPECT_DOUBLE_EQ(ledger.value("kucundanjia").toDouble(), 2.7571);
    EXPECT_NEAR(ledger.value("kucunjine").toDouble(), 38.6, 1e-9);
    EXPECT_EQ(ledger.value("czy").toString(), "01");

    QSqlQuery receipts = ledgero::run(
        db.db(), ledgero::Sql("SELECT fang_shi, jin_e, dan_wei, number1, czy FROM shoukuan ORDER BY id", {}));
    QStringList seen;
    while (receipts.next())
        seen << QString("%1 %2 %3 %4 %5")
                    .arg(receipts.value(0).toString(), receipts.value(1).toString(),
                         receipts.value(2).toString(), receipts.value(3).toString(),
                         receipts.value(4).toString());
    // The 1 short of the 16 due is booked as a separate discount receipt, so the two receipts add
    // up to what is due.
    EXPECT_EQ(seen, QStringList({u("现金 15 C001 ch0000000007 01"), u("优惠 1 C001 ch0000000007 01")}));

    // The posted number used 0000000007 from the range, and a successful save moves the range on
    // by one.
    EXPECT_EQ(ws.option("chudq"), "0000000008");
    EXPECT_EQ(ws.stagedLines(), 0);
    EXPECT_TRUE(posting.stagingFault.isEmpty());
}

TEST_P(OutboundSave, TwoLinesOverdrawingOneBatchChangeNothing) {
    // Each line of 6 fits the batch of 10 on its own, but together they draw 12.
    stage(ws.scratch, {sample.batchA, 6});
    stage(ws.scratch, {sample.batchA, 6});
    EXPECT_EQ(refusal(cashHeader(), 48), u("阿司匹林 出库后库存<0!"));
    expectUntouched(2);
}

TEST_P(OutboundSave, DocumentStockCheckSumsTheLinesOfEachBatchWithoutWriting) {
    const int small = addBatch(db, "000001", 3.33, 8.66, "S");
    struct Case {
        const char* name;
        std::vector<StagedLine> lines;
        QString shortage;
    };
    // The shortage text ends with the batch's remaining quantity, formatted as it is stored: 10,
    // or 3.33 for the small batch.
    const QString label = u("阿司匹林 0.3g 北京库存不足,将不能出库，当前库存是：");
    // Lines are summed per batch before comparing with what is left. In the first case 6 + 6 = 12
    // > 10, while batchB's 1 is fine. In the third case 6 − 2 + 6 = 10, which fits exactly. In the
    // fourth case 3 + 0.334 = 3.334 > 3.33. An unknown batch id yields no shortage here, leaving
    // the refusal to the save itself.
    const std::vector<Case> cases = {
        {"each fits, together too much",
         {{sample.batchA, 6}, {sample.batchB, 1}, {sample.batchA, 6}},
         label + "10"},
        {"together exactly what is left",
         {{sample.batchA, 6}, {sample.batchA, 4}, {sample.batchB, 8}},
         QString()},
        {"a return line gives back",
         {{sample.batchA, 6}, {sample.batchA, -2}, {sample.batchA, 6}},
         QString()},
        {"a thousandth too much", {{small, 3}, {small, 0.334}}, label + "3.33"},
        {"a batch gone is left to the save", {{9999, 5}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const StagedLine& l : c.lines)
            stage(ws.scratch, l);
        // The check only reads. expectUntouched(0) after the loop proves that no case wrote rows
        // or moved the batch.
        EXPECT_EQ(documentStockShortage(db.db(), stagedLinesOf(ws.scratch, "CHUKU")), c.shortage);
        // Clear the staging store so each case starts with only its own lines.
        emptyStaging(ws.scratch, "CHUKU");
    }
    expectUntouched(0);
}

TEST_P(OutboundSave, RefusesBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::function<void(OutboundHeader&)> arrange;
        QString expected;
        bool numberSpent = false;
        const char* current = "0000000007"; // the range afterwards
    };
    const std::vector<Case> cases = {
        {"window without a number", [](OutboundHeader& h) { h.number.clear(); },
         u("分配的出库单号已用完,请退出.")},
        {"batch gone",
         [this](OutboundHeader&) {
             db.exec("DELETE FROM kucun WHERE ID = :id", {{":id", sample.batchA}});
         },
         u("阿司匹林 库存批次不存在!")},
        // The window takes the range's number next, which has moved past the used one.
        {"number on a posted document",
         [this](OutboundHeader&) { db.exec("INSERT INTO chuku (NUMBER1) VALUES ('ch0000000007')"); },
         u("出库单号ch0000000007已经用过,请重新分配出库单号."), true, "0000000008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage(ws.scratch, {sample.batchA, 1});
        OutboundHeader h = cashHeader();
        c.arrange(h);
        EXPECT_EQ(refusal(h, 4), c.expected);
        EXPECT_EQ(numberSpent, c.numberSpent);
        // Only the ledger and receipt tables are counted. In the third case chuku holds the row
        // the case itself inserted.
        EXPECT_EQ(rows("kucunmx") + rows("shoukuan"), 0);
        EXPECT_EQ(ws.stagedLines(), 1);
        EXPECT_EQ(ws.option("chudq"), c.current);
        // The refused line stays staged, so it is emptied here or the next case would carry two
        // lines.
        emptyStaging(ws.scratch, "CHUKU");
    }
}

// Numbers the columns cannot hold are refused before anything is written, however they reached the
// staged lines: beyond the limit themselves, or each within it but not their product or sum, or the
// rest of the payment.
TEST_P(OutboundSave, RefusesNumbersTheColumnsCannotHold) {
    // A batch large enough that the product and sum cases below are not refused first for a
    // shortage.
    const int large = addBatch(db, "000001", 1e8, 2.6e8, "C");
    const QString beyond = u(" 超出可保存的范围：数值须小于 10 的 16 次方");
    struct Case {
        const char* name;
        std::vector<StagedLine> lines;
        double received;
        QString expected;
    };
    // The limit is 10^16. 99999999 × 999999999 ≈ 1e17 overflows, though each factor fits. 1e7 ×
    // 9e8 = 9e15 per line fits, but two of them sum to 1.8e16. The line due of 1e6 × 1e9 = 1e15
    // with −9.5e15 received leaves a discount of 1.05e16.
    const std::vector<Case> cases = {
        {"quantity 10^308", {{sample.batchA, 1e308}}, 4, u("阿司匹林 数量") + beyond},
        {"sale price 10^308 × 2", {{sample.batchA, 2, 2.6, 1e308}}, 8, u("阿司匹林 单价") + beyond},
        {"an infinite cost",
         {{sample.batchA, 2, std::numeric_limits<double>::infinity()}},
         8,
         u("阿司匹林 成本价") + beyond},
        {"quantity and price that fit, their product does not",
         {{large, 99999999, 2.6, 999999999}},
         8,
         u("阿司匹林 金额") + beyond},
        {"lines that fit, their total does not",
         {{large, 1e7, 2.6, 9e8}, {large, 1e7, 2.6, 9e8}},
         8,
         u("合计金额") + beyond},
        {"a discount beyond", {{large, 1e6, 2.6, 1e9}}, -9.5e15, u("收款 优惠") + beyond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const StagedLine& line : c.lines)
            stage(ws.scratch, line);
        EXPECT_EQ(refusal(cashHeader(), c.received), c.expected);
        expectUntouched(int(c.lines.size()));
        // Besides the sample batches, the large batch must also keep its full quantity after every
        // refused case.
        EXPECT_DOUBLE_EQ(batch(large).left, 1e8);
        emptyStaging(ws.scratch, "CHUKU");
    }
}

TEST_P(OutboundSave, SellingWhatIsLeftOfABatchEmptiesItExactly) {
    struct Case {
        double left, value;
        std::vector<double> quantities; // lines from the batch, the last one takes the rest
        double unitCost;
        double lastAmount; // the cost amount the last line is posted with
    };
    // When the last line takes what is left of a batch, its cost amount is the batch's remaining
    // value rather than quantity × unit cost. In the third case 3.3 × 2.5 = 8.25 twice leaves 25 −
    // 16.5 = 8.5 for the final 3.4.
    const Case cases[] = {
        {5, 12.34, {5}, 2.47, 12.34},     // 5 × 2.47 = 12.35, the batch holds 12.34
        {5, 12.3456, {5}, 2.47, 12.3456}, // a value with more than two decimals goes out whole
        {10, 25, {3.3, 3.3, 3.4}, 2.5, 8.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const int id = addBatch(db, "000001", c.left, c.value, "W");
        for (double q : c.quantities)
            stage(ws.scratch, {id, q, c.unitCost});
        OutboundHeader h = cashHeader();
        // Each case posts under the range's current number, since the previous case has moved the
        // range past the header's default.
        h.number = ws.option("chudq");
        const OutboundPosting posting = post(h, 0);
        // Compared exactly, not near zero: emptying a batch must leave neither quantity nor value
        // as a rounding remainder.
        EXPECT_EQ(batch(id).left, 0);
        EXPECT_EQ(batch(id).value, 0);
        // The newest ledger row belongs to the last staged line of this case's document.
        const QSqlRecord last = first("SELECT * FROM kucunmx ORDER BY id DESC LIMIT 1");
        EXPECT_DOUBLE_EQ(last.value("chukujine").toDouble(), c.lastAmount);
        EXPECT_DOUBLE_EQ(
            db.scalar("SELECT SUM(chukushuliang) FROM kucunmx WHERE danhao = :n", {{":n", posting.number}})
                .toDouble(),
            c.left);
    }
}

TEST_P(OutboundSave, ABatchFallsByExactlyTheQuantityItsLineRecords) {
    struct Case {
        const char* name;
        double quantity;
        QString refusal;
        double left; // what the batch of 3.33 holds afterwards
    };
    // The quantity is not rounded to the batch's two decimals. 3.334 is refused against 3.33, and
    // 3.326 leaves 0.004.
    const Case cases[] = {
        {"a thousandth more than the batch holds", 3.334, u("阿司匹林 出库后库存<0!"), 3.33},
        {"a thousandth less", 3.326, QString(), 3.33 - 3.326},
        {"all of it", 3.33, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = addBatch(db, "000001", 3.33, 8.66, "Q");
        stage(ws.scratch, {id, c.quantity});
        OutboundHeader h = cashHeader();
        h.number = ws.option("chudq");
        EXPECT_EQ(refusal(h, 0), c.refusal);
        EXPECT_NEAR(batch(id).left, c.left, 1e-12);
        if (c.refusal.isEmpty())
            EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(chukushuliang) FROM kucunmx WHERE danhao = :n",
                                       {{":n", shownOutboundNumber(h.number)}})
                                 .toDouble(),
                             c.quantity);
        emptyStaging(ws.scratch, "CHUKU");
    }
}

TEST_P(OutboundSave, AReturnIsRoundedLikeASaleAndMovesItsBatchByWhatTheLineStores) {
    // A return of one unit at a cost of 42.01 and a sale price of 50.01. Both amounts come out
    // negative, and the batch gains value instead of losing it.
    stage(ws.scratch, {sample.batchA, -1, 42.01, 50.01});
    EXPECT_DOUBLE_EQ(post(cashHeader(), -50.01).due, -50.01);
    const QSqlRecord line = first("SELECT * FROM chuku");
    EXPECT_DOUBLE_EQ(line.value(u("金额")).toDouble(), -42.01);
    EXPECT_DOUBLE_EQ(line.value("SHOUJE").toDouble(), -50.01);
    // A negative line adds to the batch: its value rises by the stored 42.01, to 67.01.
    EXPECT_DOUBLE_EQ(batch(sample.batchA).value, 25 + 42.01);
    EXPECT_DOUBLE_EQ(first("SELECT * FROM kucunmx").value("chukujine").toDouble(), -42.01);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(jin_e) FROM shoukuan").toDouble(), -50.01);
}

TEST_P(OutboundSave, ReturnLineGivesStockBackAndRefundsInCash) {
    // Quantity −2 with the default cost of 2.6 and sale price of 4 gives a cost amount of −5.2 and
    // −8 due.
    stage(ws.scratch, {sample.batchA, -2});
    const OutboundPosting posting = post(cashHeader(), -8);
    EXPECT_DOUBLE_EQ(posting.due, -8);
    // The batch grows from 10 to 12, and its value from 25 to 30.2.
    EXPECT_DOUBLE_EQ(batch(sample.batchA).left, 12);
    EXPECT_NEAR(batch(sample.batchA).value, 30.2, 1e-9);
    const QSqlRecord ledger = first("SELECT * FROM kucunmx");
    EXPECT_DOUBLE_EQ(ledger.value("chukushuliang").toDouble(), -2);
    EXPECT_DOUBLE_EQ(ledger.value("chukujine").toDouble(), -5.2);
    // −8 received matches the −8 due, so no discount receipt is written.
    EXPECT_EQ(rows("shoukuan"), 1);
    EXPECT_DOUBLE_EQ(db.scalar(u("SELECT jin_e FROM shoukuan WHERE fang_shi = '现金'")).toDouble(), -8);
}

TEST_P(OutboundSave, CreditSaleWritesNoReceipt) {
    stage(ws.scratch, {sample.batchA, 1});
    OutboundHeader h = cashHeader();
    h.settlement = Settlement::Credit;
    post(h, 4);
    EXPECT_EQ(rows("chuku"), 1);
    EXPECT_EQ(rows("shoukuan"), 0);
}

TEST_P(OutboundSave, FixedPriceCustomerKeepsThePriceOfTheLastLine) {
    // The existing rows for C002 and C001 test that the save updates the posting customer's row in
    // place and leaves other customers alone.
    db.exec("INSERT INTO danjia (dw, bm, dj) VALUES ('C002', '000001', 3.9), ('C001', '000001', 5)");
    stage(ws.scratch, {sample.batchA, 1, 2.6, 4.5});
    stage(ws.scratch, {sample.batchB, 1, 2.6, 4.2});
    OutboundHeader h = cashHeader();
    h.customerCode = "C002";
    h.fixedPrices = true;
    post(h, 8.7);
    EXPECT_EQ(rows("danjia"), 2);
    // Both lines are of goods 000001. The row ends with 4.2, the sale price of the later line,
    // overwriting the first line's 4.5.
    EXPECT_DOUBLE_EQ(db.scalar("SELECT dj FROM danjia WHERE dw = 'C002'").toDouble(), 4.2);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT dj FROM danjia WHERE dw = 'C001'").toDouble(), 5);
}

TEST_P(OutboundSave, LastNumberOfTheRangeIsUsedAndLeavesNoNumber) {
    // The range runs from 1 to 100 with the current number at its last value, 100.
    ws.setRange("0000000001", "0000000100", "0000000100");
    stage(ws.scratch, {sample.batchA, 1});
    OutboundHeader h = cashHeader();
    h.number = OutboundNumberInRange(ws.folder);
    EXPECT_EQ(post(h, 4).number, "ch0000000100");
    EXPECT_EQ(ws.option("chudq"), "0000000101");
    // Once the current number passes the end of the range, no number in range is left to offer.
    EXPECT_EQ(OutboundNumberInRange(ws.folder), QString());
}

TEST_P(OutboundSave, DatabaseErrorMidwayLeavesNoRowOfTheDocument) {
    // Renaming the ledger table makes the save fail partway, after some rows of the document may
    // already have gone out.
    db.exec("ALTER TABLE kucunmx RENAME TO kucunmx_gone");
    stage(ws.scratch, {sample.batchA, 1});
    stage(ws.scratch, {sample.batchB, 1});
    OutboundHeader h = cashHeader();
    h.fixedPrices = true;
    EXPECT_TRUE(refusal(h, 8).startsWith(u("向表kucunmx新增数据时出错: ")));
    for (const char* table : {"chuku", "shoukuan", "danjia"})
        EXPECT_EQ(rows(table), 0) << table;
    EXPECT_DOUBLE_EQ(batch(sample.batchA).left, 10);
    EXPECT_EQ(ws.stagedLines(), 2);
    EXPECT_FALSE(numberSpent);
    // The number was taken from the range before the failure, and the range stays moved on even
    // though the save is undone.
    EXPECT_EQ(ws.option("chudq"), "0000000008") << "the range never moves back";

    // The lines post under the number the window still shows; the range stays on a free number.
    db.exec("ALTER TABLE kucunmx_gone RENAME TO kucunmx");
    // The retry uses the header's number 0000000007 again, which is still free because nothing was
    // stored. The range does not move a second time.
    EXPECT_EQ(post(h, 8).number, "ch0000000007");
    EXPECT_EQ(ws.option("chudq"), "0000000008");
}

// A COMMIT the server answered with an error stored nothing: the number is free for the next save.
TEST_P(OutboundSave, ACommitTheServerRefusedLeavesTheNumberFree) {
    // The server refuses the COMMIT. The range has moved on, yet the number is not reported as
    // spent.
    refuseCommitsInserting(db, "chuku");
    stage(ws.scratch, {sample.batchA, 1});
    EXPECT_FALSE(refusal(cashHeader(), 4).isEmpty());
    expectUntouched(1, "0000000008");
}

TEST_P(OutboundSave, LinesOfAPostedSaleLeftStagedAreNeverPostedAgain) {
    stage(ws.scratch, {sample.batchA, 4});
    // Makes clearing the staging store fail after the document is stored. The save then reports a
    // stagingFault instead of throwing.
    keepStagedLines(ws.scratch, "CHUKU", true);
    // Received 16 matches the 4 × 4 due, so one receipt is written.
    EXPECT_FALSE(post(cashHeader(), 16).stagingFault.isEmpty());
    keepStagedLines(ws.scratch, "CHUKU", false);
    ASSERT_EQ(ws.stagedLines(), 1);
    EXPECT_EQ(ws.option("chudq"), "0000000008");

    OutboundHeader next = cashHeader();
    next.number = "0000000008";
    // The still-staged line carries the posted number ch0000000007. A new save must recognise it
    // and refuse rather than post its quantity a second time.
    const QString text = refusal(next, 16);
    EXPECT_TRUE(text.contains("ch0000000007") && text.contains(u("已经保存过"))) << text.toStdString();
    EXPECT_EQ(rows("chuku"), 1);
    EXPECT_EQ(rows("kucunmx"), 1);
    EXPECT_EQ(rows("shoukuan"), 1);
    // The batch shows only the single draw of 4 from the first save.
    EXPECT_DOUBLE_EQ(batch(sample.batchA).left, 6);
    EXPECT_EQ(ws.stagedLines(), 1);
    EXPECT_EQ(ws.option("chudq"), "0000000008");
    EXPECT_EQ(postedStagedNumbers(db.db(), ws.scratch, "CHUKU"), QStringList{"ch0000000007"});
}

TEST_P(OutboundSave, ANumberAlreadyUsedDoesNotMarkNewLinesAsPosted) {
    stage(ws.scratch, {sample.batchA, 4});
    // This takes ch0000000007. cashHeader() below still names 0000000007, as if the range had been
    // set back.
    post(cashHeader(), 16);
    // The range was set back: the window offers a number that stands on a posted sale.
    stage(ws.scratch, {sample.batchA, 1});
    const QString text = refusal(cashHeader(), 4);
    EXPECT_TRUE(text.contains(u("已经用过"))) << text.toStdString();
    // A collision with a posted number must not be read as these new lines having been posted, or
    // they would be blocked for good.
    EXPECT_TRUE(postedStagedNumbers(db.db(), ws.scratch, "CHUKU").isEmpty());
    OutboundHeader next = cashHeader();
    // The range has already moved to 0000000008 and then to 0000000009, so 0000000009 is the free
    // number to save under.
    next.number = "0000000009";
    EXPECT_EQ(refusal(next, 4), "");
    EXPECT_EQ(rows("chuku"), 2);
    EXPECT_EQ(ws.stagedLines(), 0);
}

TEST_P(OutboundSave, TwoWorkstationsSellingFromOneBatchLoseNoDrawDown) {
    // SQLite lets one writer in at a time, so fewer sales show the same there.
    const std::string engine = GetParam();
    // The stock is 1.5 sales per station. With 40 each, 60 units meet 80 attempts, so exactly 20
    // must be refused and none may be lost to a race.
    const int kSalesEach = engine == "sqlite" ? 40 : 200;
    const int stock = kSalesEach * 3 / 2;
    const int batchId = addBatch(db, "000001", stock, stock * 2.6, "C");
    const QString sqlitePath = db.sqlitePath(), schema = db.pgSchema();
    struct Outcome {
        int posted = 0, refused = 0;
        QString otherFault;
    };
    Outcome outcomes[2];
    auto sell = [&](int station) {
        Outcome& out = outcomes[station];
        // Qt connection names are process-wide, so each thread registers its own unique one.
        const QString name = QString("station_%1_%2").arg(station).arg(QUuid::createUuid().toString());
        {
            QSqlDatabase server;
            if (engine == "sqlite") {
                server = QSqlDatabase::addDatabase("QSQLITE", name);
                server.setDatabaseName(sqlitePath);
                // A busy timeout lets the second SQLite writer wait for the lock rather than fail
                // at once.
                server.setConnectOptions("QSQLITE_BUSY_TIMEOUT=30000");
            } else {
                const vorntest::PgSettings s = vorntest::pgSettings();
                server = QSqlDatabase::addDatabase("QPSQL", name);
                server.setHostName(s.host);
                if (!s.port.isEmpty())
                    server.setPort(s.port.toInt());
                server.setDatabaseName(s.dbname);
                server.setUserName(s.user);
                server.setPassword(s.password);
            }
            if (!server.open()) {
                out.otherFault = server.lastError().text();
                return;
            }
            if (engine != "sqlite")
                QSqlQuery(server).exec("SET search_path TO " + schema + ", public");
            Workstation station_ws;
            // Disjoint number ranges per station, so every posted document has its own number and
            // COUNT(DISTINCT NUMBER1) can equal the stock.
            const QString first = station == 0 ? "0000001000" : "0000002000";
            station_ws.setRange(first, station == 0 ? "0000001999" : "0000002999", first);
            NumberRange range(station_ws.folder, DocumentKind::Outbound);
            for (int i = 0; i < kSalesEach; ++i) {
                stage(station_ws.scratch, {batchId, 1, 2.6, 4});
                OutboundHeader h = cashHeader();
                h.number = range.currentInRange();
                try {
                    postOutbound(server, station_ws.scratch, h, 4, range);
                    ++out.posted;
                } catch (const SaveError& e) {
                    if (e.message() == u("阿司匹林 出库后库存<0!"))
                        ++out.refused;
                    else
                        out.otherFault = e.message();
                    // A refused save leaves its line staged. Without clearing it, the next attempt
                    // would carry two lines.
                    emptyStaging(station_ws.scratch, "CHUKU");
                }
            }
            server.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread one(sell, 0), two(sell, 1);
    one.join();
    two.join();

    for (const Outcome& o : outcomes)
        EXPECT_TRUE(o.otherFault.isEmpty()) << o.otherFault.toStdString();
    EXPECT_EQ(outcomes[0].posted + outcomes[1].posted, stock);
    EXPECT_EQ(outcomes[0].refused + outcomes[1].refused, 2 * kSalesEach - stock);
    // Once every unit is sold, the batch must show exactly zero left. A lost concurrent draw-down
    // would leave stock behind or overdraw.
    EXPECT_EQ(batch(batchId).left, 0);
    EXPECT_NEAR(batch(batchId).value, 0, 1e-9);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM chuku WHERE kucunid = :id", {{":id", batchId}}).toInt(), stock);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT NUMBER1) FROM chuku").toInt(), stock);
}

TEST_P(OutboundSave, SalePriceRulesAndTheirWriteBacks) {
    // 000001 has member prices (dj0 2.6, dj1 3.5, dj2 3.8, dj3 4); 000002 has none.
    db.exec(
        "INSERT INTO mc (bm, mc, dj0, dj1, dj2, dj3, ywhuiyuan) VALUES ('000002', 'B', 3, 5, 5.5, 6, '0')");
    db.exec("INSERT INTO danjia (dw, bm, dj) VALUES ('C002', '000001', 3.9), ('C002', '000002', 0), "
            "('C001', '000001', 3.7)");
    const auto goods = [this](const char* code) {
        return first(QString("SELECT * FROM mc WHERE bm = '%1'").arg(code));
    };
    struct Case {
        const char* goods;
        const char* card;
        const char* customer;
        bool fixedPrices;
        std::optional<double> price;
    };
    // The card picks among the member prices in these cases: empty means dj3, a card starting 0
    // means dj0, 1 means dj1 and 2 means dj2. An unknown card returns no price. The customer's
    // fixed price applies only when fixedPrices is set, no card is given and the price is not
    // zero.
    const Case cases[] = {
        {"000001", "", "C001", false, 4},       // no card: dj3
        {"000001", "0123", "C001", false, 2.6}, // card 0: the cost dj0
        {"000001", "1001", "C001", false, 3.5}, // gold dj1
        {"000001", "2001", "C001", false, 3.8}, // ordinary dj2
        {"000002", "1001", "C001", false, 6},   // goods without member prices: dj3
        {"000002", "2001", "C001", false, 6},   //
        {"000002", "0", "C001", false, 3},      //
        {"000001", "9", "C001", false, {}},     // no such card: the line keeps its price
        {"000001", "", "C002", true, 3.9},      // the customer's fixed price
        {"000001", "  ", "C002", true, 3.9},    // a blank card is no card
        {"000001", "1001", "C002", true, 3.5},  // a card goes over the fixed price
        {"000002", "", "C002", true, 6},        // a fixed price of 0 is none
        {"000001", "", "C001", false, 4},       // prices kept, but the customer does not use them
        {"000001", "", "C003", true, 4},        // no price row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.goods << " card '" << c.card << "' " << c.customer);
        EXPECT_EQ(pickedSalePrice(db.db(), goods(c.goods), c.card, c.customer, c.fixedPrices), c.price);
    }

    struct WriteBack {
        const char* card;
        const char* column; // written with the price, or none
    };
    const WriteBack writes[] = {{"1001", "dj1"}, {"2001", "dj2"},   {"", "dj3"},
                                {"  ", "dj3"},   {"0123", nullptr}, {"9", nullptr}};
    for (const WriteBack& w : writes) {
        SCOPED_TRACE(w.card);
        // Reset the member prices before each case, so a write from an earlier case cannot mask
        // this one.
        db.exec("UPDATE mc SET dj1 = 3.5, dj2 = 3.8, dj3 = 4, dj0 = 2.6 WHERE bm = '000001'");
        // Returns whether a column was written. The price is stored to four decimals, so 4.56789
        // becomes 4.5679.
        EXPECT_EQ(saveMemberPrice(db.db(), "000001", w.card, 4.56789), w.column != nullptr);
        const QSqlRecord after = goods("000001");
        const std::pair<const char*, double> before[] = {
            {"dj0", 2.6}, {"dj1", 3.5}, {"dj2", 3.8}, {"dj3", 4}};
        for (const auto& [column, was] : before) {
            const bool written = w.column && QString(column) == w.column;
            EXPECT_NEAR(after.value(column).toDouble(), written ? 4.5679 : was, 1e-9) << column;
        }
        EXPECT_DOUBLE_EQ(goods("000002").value("dj3").toDouble(), 6) << "other goods untouched";
    }
    // The barcode lands only on the named goods. 000002 keeps an empty tm.
    saveBarcode(db.db(), "000001", "6999");
    EXPECT_EQ(goods("000001").value("tm").toString(), "6999");
    EXPECT_EQ(goods("000002").value("tm").toString(), QString());
}

TEST(OutboundReceipts, AddUpToWhatWasReceivedPlusTheDiscount) {
    struct Case {
        Settlement settlement;
        double due, received;
        QList<std::pair<QString, double>> expected;
    };
    // Cash and bank settlement book what was received plus a discount of due − received, left out
    // when that is zero and negative on overpayment. Credit and None write no receipt at all.
    const Case cases[] = {
        {Settlement::Cash, 100, 95, {{u("现金"), 95}, {u("优惠"), 5}}},
        {Settlement::Cash, 100, 100, {{u("现金"), 100}}},
        {Settlement::Cash, 100, 105, {{u("现金"), 105}, {u("优惠"), -5}}},
        {Settlement::Cash, 100, 99.9, {{u("现金"), 99.9}, {u("优惠"), 0.1}}}, // 0.1, not 0.0999999999999943
        {Settlement::Cash, 0, 0, {{u("现金"), 0}}},
        {Settlement::Cash, -8, -8, {{u("现金"), -8}}},
        {Settlement::Bank, 100, 95, {{u("银行"), 95}, {u("优惠"), 5}}},
        {Settlement::Bank, 100, 100, {{u("银行"), 100}}},
        {Settlement::Credit, 100, 100, {}},
        {Settlement::None, 100, 100, {}},
    };
    for (const Case& c : cases) {
        QList<std::pair<QString, double>> got;
        for (const Receipt& r : receiptsFor(c.settlement, c.due, c.received))
            got.append({r.method, r.amount});
        EXPECT_EQ(got, c.expected) << c.due << " " << c.received;
    }
}

TEST(OutboundPriceCheck, AsksAboutLinesSoldAtOrBelowCost) {
    const auto line = [](double salePrice, double unitCost) {
        QSqlRecord r;
        for (const char* column : {"名称", "名称号", "cd", "shoujia", "单价"})
            r.append(QSqlField(u(column)));
        r.setValue(u("名称"), u("阿司匹林"));
        r.setValue(u("名称号"), "0.3g");
        r.setValue("cd", u("北京"));
        r.setValue("shoujia", salePrice);
        r.setValue(u("单价"), unitCost);
        return r;
    };
    // Sale prices over costs of 12/10, 9/10, 0/0 and 10/10. Only 9/10 and 10/10 are at or below a
    // nonzero cost.
    const QList<QSqlRecord> lines{line(12, 10), line(9, 10), line(0, 0), line(10, 10)};
    QStringList asked;
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](const QString& q) {
            asked << q;
            return yes;
        };
    };
    // Under option "0" no line is asked about, and the check passes.
    EXPECT_TRUE(CheckSalePriceAboveCost(lines, "0", answer(false)));
    EXPECT_TRUE(asked.isEmpty());

    EXPECT_TRUE(CheckSalePriceAboveCost(lines, "1", answer(true)));
    EXPECT_EQ(asked.size(), 2)
        << "a price of 9 and one of 10 over a cost of 10; a cost of 0 is never asked about";
    EXPECT_EQ(asked.first(), u("阿司匹林 0.3g 北京售价不高于成本价,继续吗？"));

    asked.clear();
    // Answering no on the 9/10 line stops the check at once. The 10/10 line is never asked about.
    EXPECT_FALSE(CheckSalePriceAboveCost(lines, "1", answer(false)));
    EXPECT_EQ(asked.size(), 1) << "No stops at the first question";
}

TEST(OutboundRowRefresh, AmountsSignRuleAndStockCheck) {
    // Cost amount is quantity × unit cost, 4 × 2.6 = 10.4, and sale amount is quantity × sale
    // price, 4 × 4 = 16.
    EXPECT_DOUBLE_EQ(lineAmounts(4, 2.6, 4).cost, 10.4);
    EXPECT_DOUBLE_EQ(lineAmounts(4, 2.6, 4).sale, 16);
    EXPECT_DOUBLE_EQ(lineAmounts(-2, 2.6, 4).cost, -5.2);
    EXPECT_DOUBLE_EQ(lineAmounts(0, 2.6, 4).cost, 0);

    // A return needs a negative quantity and any other line a positive one. The fault text names
    // which sign was expected.
    EXPECT_EQ(signRuleFault(2, true), u("退货时数量请输入负数！"));
    EXPECT_EQ(signRuleFault(-2, false), u("非退货时数量请输入正数！"));
    EXPECT_EQ(signRuleFault(-2, true), QString());
    EXPECT_EQ(signRuleFault(2, false), QString());

    QSqlRecord line;
    for (const char* column : {"名称", "名称号", "cd"})
        line.append(QSqlField(u(column), QMetaType(QMetaType::QString)));
    line.setValue(u("名称"), u("阿司匹林"));
    line.setValue(u("名称号"), "0.3g");
    line.setValue("cd", u("北京"));
    EXPECT_EQ(stockShortage(line, 12, 10), u("阿司匹林 0.3g 北京库存不足,将不能出库，当前库存是：10"));
    EXPECT_EQ(stockShortage(line, 10, 10), QString());
    EXPECT_EQ(stockShortage(line, -5, 0), QString()) << "a return never exceeds the batch";
    // A quantity off from what is left only by a floating-point ulp is not a shortage. 3.334
    // against 3.33 is one.
    EXPECT_EQ(stockShortage(line, 3.4, 3.4000000000000004), QString());
    EXPECT_EQ(stockShortage(line, 3.334, 3.33), u("阿司匹林 0.3g 北京库存不足,将不能出库，当前库存是：3.33"))
        << "quantities compare as entered, not at cents";
}
