#include "buy_test_support.h"
#include "vorn/stock/number_range.h"

#include <QSqlError>
#include <QSqlField>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace vorn::stock;
using namespace buytest;
using vorntest::TestDb;

namespace {

struct Amounts {
    double quantity, value;
};

} // namespace

class InboundSave : public ::testing::TestWithParam<std::string> {
protected:
    InboundSave()
        : db(GetParam()), sample(selltest::addSample(db)), numbers(ws.folder, DocumentKind::Inbound) {
        addSupplier(db);
    }

    InboundPosting post(const InboundHeader& header, const QList<PurchasePriceChange>& prices = {}) {
        return postInbound(db.db(), ws.scratch, header, prices, numbers);
    }
    // The text of the refusal, or "" when the save went through.
    QString refusal(const InboundHeader& header) {
        numberSpent = false;
        try {
            post(header);
        } catch (const SaveError& e) {
            numberSpent = e.numberSpent();
            return e.message();
        }
        return QString();
    }
    int rows(const char* table) { return db.scalar(QString("SELECT COUNT(*) FROM ") + table).toInt(); }
    Amounts remaining(int batch) { return amounts("qmkucun, qmjine", batch); }
    Amounts received(int batch) { return amounts("SHULIANG, JINE", batch); }
    QSqlRecord first(const QString& select) {
        QSqlQuery q = ledgero::run(db.db(), ledgero::Sql(select, {}));
        return q.next() ? q.record() : QSqlRecord();
    }
    QString goods(const char* column) {
        return db.scalar(QString("SELECT %1 FROM mc WHERE bm = '000001'").arg(column)).toString();
    }
    // Nothing of a refused save reached the server, and the workstation kept its lines and its number
    // for the next save. The range stays, unless the save had moved it on already (`current`): it never
    // moves back.
    void expectNothingPosted(int stagedLines, const QString& current = "0000000003") {
        for (const char* table : {"ruku", "kucunmx", "fukuan"})
            EXPECT_EQ(rows(table), 0) << table;
        EXPECT_EQ(rows("kucun"), 2);
        EXPECT_EQ(goods("tm"), "6901");
        EXPECT_EQ(ws.stagedInbound(), stagedLines);
        EXPECT_FALSE(numberSpent);
        EXPECT_EQ(ws.option("rudq"), current);
    }

    TestDb db;
    selltest::Sample sample;
    InboundStation ws;
    NumberRange numbers;
    bool numberSpent = false; // of the last refusal

private:
    Amounts amounts(const char* columns, int batch) {
        QSqlQuery q =
            ledgero::run(db.db(), ledgero::Sql(QString("SELECT %1 FROM kucun WHERE ID = :id").arg(columns),
                                               {{":id", batch}}));
        q.next();
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    }
};
VORN_ENGINE_SUITE(InboundSave);

TEST_P(InboundSave, ReceivingOpensABatchPostsTheLineAndPaysInCash) {
    stageIn(ws.scratch, {10, 2.5, "B7", 0, "6902", u("样品")});
    const InboundPosting posting = post(cashReceipt());

    EXPECT_EQ(posting.number, "r0000000003");
    EXPECT_DOUBLE_EQ(posting.total, 25);
    ASSERT_EQ(rows("ruku"), 1);
    const QSqlRecord line = first("SELECT * FROM ruku");
    EXPECT_EQ(line.value("NUMBER1").toString(), "r0000000003");
    EXPECT_DOUBLE_EQ(line.value(u("数量")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(line.value(u("单价")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(line.value(u("金额")).toDouble(), 25);
    EXPECT_EQ(line.value(u("名称")).toString(), u("阿司匹林"));
    EXPECT_EQ(line.value(u("来源")).toString(), u("华信医药"));
    EXPECT_EQ(line.value("LYM").toString(), "S01");
    EXPECT_EQ(line.value(u("经办人")).toString(), u("李四"));
    EXPECT_EQ(line.value("PH").toString(), "B7");
    EXPECT_EQ(line.value("zcsb").toString(), "6902");
    EXPECT_EQ(ledgero::readDate(line.value("rq")), cashReceipt().date);
    EXPECT_TRUE(line.value("kucunid").isNull()) << "a received line names no batch";

    ASSERT_EQ(rows("kucun"), 3);
    const QSqlRecord batch = first("SELECT * FROM kucun ORDER BY ID DESC LIMIT 1");
    EXPECT_DOUBLE_EQ(batch.value("SHULIANG").toDouble(), 10);
    EXPECT_DOUBLE_EQ(batch.value("DANJIA").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(batch.value("JINE").toDouble(), 25);
    EXPECT_DOUBLE_EQ(batch.value("qmkucun").toDouble(), 10);
    EXPECT_DOUBLE_EQ(batch.value("qmjine").toDouble(), 25);
    EXPECT_EQ(batch.value("BZ1").toString(), "B7");
    EXPECT_EQ(batch.value("BZ2").toString(), u("样品"));
    EXPECT_EQ(batch.value("YXQ").toString(), "2026-12");
    EXPECT_EQ(batch.value("BM").toString(), "000001");
    EXPECT_EQ(ledgero::readDate(batch.value("RQ")), cashReceipt().date);

    ASSERT_EQ(rows("kucunmx"), 1);
    const QSqlRecord ledger = first("SELECT * FROM kucunmx");
    EXPECT_EQ(ledger.value("zhaiyao").toString(), u("入库,样品"));
    EXPECT_EQ(ledger.value("danhao").toString(), "r0000000003");
    EXPECT_DOUBLE_EQ(ledger.value("rukushuliang").toDouble(), 10);
    EXPECT_DOUBLE_EQ(ledger.value("rukujine").toDouble(), 25);
    EXPECT_DOUBLE_EQ(ledger.value("chukushuliang").toDouble(), 0);
    EXPECT_DOUBLE_EQ(ledger.value("kucunshuliang").toDouble(), 28) << "batches A and B hold 18";
    EXPECT_DOUBLE_EQ(ledger.value("kucunjine").toDouble(), 74);
    EXPECT_DOUBLE_EQ(ledger.value("kucundanjia").toDouble(), 2.6429);

    const QSqlRecord payment = first("SELECT * FROM fukuan");
    EXPECT_EQ(rows("fukuan"), 1);
    EXPECT_EQ(payment.value("FS").toString(), u("现金"));
    EXPECT_DOUBLE_EQ(payment.value("JE").toDouble(), 25);
    EXPECT_EQ(payment.value("DW").toString(), "S01");
    EXPECT_EQ(payment.value("DH").toString(), "r0000000003");
    EXPECT_EQ(payment.value("CZY").toString(), "01");
    EXPECT_TRUE(payment.value("jzrq").isNull());

    EXPECT_EQ(goods("tm"), "6902") << "the line's barcode goes back to the goods";
    EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), 2.6) << "no price change was accepted";
    EXPECT_EQ(ws.option("rudq"), "0000000004");
    EXPECT_EQ(ws.stagedInbound(), 0);
}

TEST_P(InboundSave, EachLedgerRowCarriesTheBalanceAfterItsOwnLine) {
    stageIn(ws.scratch, {10, 2.5});
    stageIn(ws.scratch, {2, 3.125});
    EXPECT_DOUBLE_EQ(post(cashReceipt()).total, 31.25);
    QSqlQuery q =
        ledgero::run(db.db(), ledgero::Sql("SELECT kucunshuliang, kucunjine FROM kucunmx ORDER BY id", {}));
    QList<std::pair<double, double>> balances;
    while (q.next())
        balances.append({q.value(0).toDouble(), q.value(1).toDouble()});
    EXPECT_EQ(balances, (QList<std::pair<double, double>>{{28, 74}, {30, 80.25}}));
}

TEST_P(InboundSave, ReturnAgainstABatchMovesItBackExactly) {
    struct Case {
        const char* name;
        Amounts before;
        double quantity, unitPrice;
        Amounts after;
        double refund;
    };
    const Case cases[] = {
        {"the whole batch", {6, 14.6}, -6, 2.5, {0, 0}, -14.6},
        {"part of it", {6, 14.6}, -2, 2.43, {4, 9.74}, -4.86},
        // The line takes the cents along, so the batch, the ledger and the refund agree.
        {"cents that would stay behind", {3, 7.31}, -3, 2.43, {0, 0}, -7.31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int batch = selltest::addBatch(db, "000001", c.before.quantity, c.before.value, "R");
        stageIn(ws.scratch, {c.quantity, c.unitPrice, "R", batch});
        InboundHeader h = cashReceipt();
        h.number = numbers.currentInRange();
        const InboundPosting posting = post(h);
        for (const Amounts& now : {remaining(batch), received(batch)}) {
            EXPECT_EQ(now.quantity, c.after.quantity);
            if (c.after.quantity == 0)
                EXPECT_EQ(now.value, 0.0) << "exactly";
            else
                EXPECT_NEAR(now.value, c.after.value, 1e-9);
        }
        EXPECT_DOUBLE_EQ(posting.total, c.refund) << "the refund";
        const QSqlRecord ledger = first("SELECT * FROM kucunmx ORDER BY id DESC LIMIT 1");
        EXPECT_DOUBLE_EQ(ledger.value("rukushuliang").toDouble(), c.quantity);
        EXPECT_DOUBLE_EQ(ledger.value("rukujine").toDouble(), c.refund);
        EXPECT_DOUBLE_EQ(
            db.scalar(u("SELECT 金额 FROM ruku WHERE NUMBER1 = :n"), {{":n", posting.number}}).toDouble(),
            c.refund);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM kucun WHERE BZ1 = 'R'").toInt(), &c - cases + 1)
            << "a return opens no batch";
        EXPECT_EQ(db.scalar("SELECT kucunid FROM ruku WHERE NUMBER1 = :n", {{":n", posting.number}}).toInt(),
                  batch)
            << "a return line names the batch it went back to";
    }
    EXPECT_LT(db.scalar("SELECT JE FROM fukuan ORDER BY ID LIMIT 1").toDouble(), 0);
}

TEST_P(InboundSave, AReturnIsRoundedLikeASaleAndEverythingMovesByWhatTheLineStores) {
    struct Case {
        double quantity, unitPrice, amount;
    };
    const Case cases[] = {{-1, 42.01, -42.01}, {-3, 45.2, -135.6}, {-2, 0.005, -0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitPrice);
        EXPECT_DOUBLE_EQ(inboundLineAmount(c.quantity, c.unitPrice), c.amount);
        const int batch = selltest::addBatch(db, "000001", 10, 500, "R");
        stageIn(ws.scratch, {c.quantity, c.unitPrice, "R", batch});
        InboundHeader h = cashReceipt();
        h.number = numbers.currentInRange();
        const InboundPosting posting = post(h);
        EXPECT_DOUBLE_EQ(
            db.scalar(u("SELECT 金额 FROM ruku WHERE NUMBER1 = :n"), {{":n", posting.number}}).toDouble(),
            c.amount);
        EXPECT_DOUBLE_EQ(remaining(batch).value, 500 + c.amount);
        EXPECT_DOUBLE_EQ(received(batch).value, 500 + c.amount);
        EXPECT_DOUBLE_EQ(
            db.scalar("SELECT rukujine FROM kucunmx WHERE danhao = :n", {{":n", posting.number}}).toDouble(),
            c.amount);
        EXPECT_DOUBLE_EQ(
            db.scalar("SELECT JE FROM fukuan WHERE DH = :n", {{":n", posting.number}}).toDouble(), c.amount);
    }
}

TEST_P(InboundSave, AReturnComparesQuantitiesAsEntered) {
    struct Case {
        const char* name;
        double quantity;
        bool refused;
        double left; // what the batch of 3.33 holds afterwards
    };
    const Case cases[] = {
        {"a thousandth more than the batch holds", -3.334, true, 3.33},
        {"a thousandth less", -3.326, false, 3.33 - 3.326},
        {"all of it", -3.33, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int batch = selltest::addBatch(db, "000001", 3.33, 8.66, "R");
        stageIn(ws.scratch, {c.quantity, 2.6, "R", batch});
        InboundHeader h = cashReceipt();
        h.number = numbers.currentInRange();
        const QSqlRecord line = stagedLinesOf(ws.scratch, "RUKU").front();
        EXPECT_EQ(refreshInboundLine(db.db(), line, h, true).notice.isEmpty(), !c.refused) << "the refresh";
        EXPECT_EQ(refusal(h).isEmpty(), !c.refused) << "the save";
        EXPECT_NEAR(remaining(batch).quantity, c.left, 1e-12);
        emptyStaging(ws.scratch, "RUKU");
    }
}

// A return its batch holds the quantity for but not the value is refused on its value, naming the
// return's amount and what the batch is worth before it; the stock is no matter then.
TEST_P(InboundSave, AReturnRefusedOnItsValueNamesTheAmountAndTheBatchValue) {
    struct Case {
        const char* name;
        double held, worth;                           // the batch
        std::vector<std::pair<double, double>> lines; // quantity returned and unit price
        QString expected;
    };
    const std::vector<Case> cases = {
        {"ten at 200 from 990 worth 1173.25",
         990,
         1173.25,
         {{10, 200}},
         u("阿司匹林 退货金额 2000.00 超过该批次的库存金额 1173.25")},
        {"the second line from what the first left",
         10,
         25,
         {{2, 2.5}, {3, 8}},
         u("阿司匹林 退货金额 24.00 超过该批次的库存金额 20.00")},
        {"an amount kept to four decimals",
         5,
         0.5,
         {{3, 0.3333}},
         u("阿司匹林 退货金额 0.9999 超过该批次的库存金额 0.50")},
        {"worth just what the batch holds", 990, 1173.25, {{5, 234.65}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int batch = selltest::addBatch(db, "000001", c.held, c.worth, "R");
        for (const auto& [quantity, price] : c.lines)
            stageIn(ws.scratch, {-quantity, price, "R", batch});
        InboundHeader h = cashReceipt();
        h.number = numbers.currentInRange();
        EXPECT_EQ(refusal(h), c.expected);
        emptyStaging(ws.scratch, "RUKU");
    }
}

TEST_P(InboundSave, RefusesBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::function<void(InboundHeader&)> arrange;
        InLine line;
        QString expected;
        bool numberSpent = false;
        const char* current = "0000000003"; // the range afterwards
    };
    const std::vector<Case> cases = {
        {"window without a number",
         [](InboundHeader& h) { h.number.clear(); },
         {1},
         u("分配的入库单号已用完,请退出.")},
        {"no supplier chosen",
         [](InboundHeader& h) { h.supplierCode = " "; },
         {1},
         u("供货单位不能为空,必须选择，不能直接输入!")},
        // Refused inside the transaction: the range has moved on, the window keeps its number.
        {"a supplier name typed, a code no supplier has",
         [](InboundHeader& h) { h.supplierCode = "S99"; },
         {1},
         u("供货单位不能为空,必须选择，不能直接输入!"),
         false,
         "0000000004"},
        {"return beyond its batch",
         [](InboundHeader&) {},
         {-11, 2.5, "A", sample.batchA},
         u("阿司匹林 0.3g 北京库存不足,退货，当前库存是：10")},
        {"return without a batch",
         [](InboundHeader&) {},
         {-1},
         u("阿司匹林 0.3g 北京库存不足,退货，当前库存是：0")},
        {"return worth more than its batch",
         [](InboundHeader&) {},
         {-9, 5, "A", sample.batchA},
         u("阿司匹林 退货金额 45.00 超过该批次的库存金额 25.00")},
        // Last: the posted row stays.
        {"number on a posted document",
         [this](InboundHeader&) { db.exec("INSERT INTO ruku (NUMBER1) VALUES ('r0000000003')"); },
         {1},
         u("入库单号r0000000003已经用过,请重新分配入库单号."),
         true,
         "0000000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::writeOption(ws.folder, "rudq", "0000000003");
        stageIn(ws.scratch, c.line);
        InboundHeader h = cashReceipt();
        c.arrange(h);
        EXPECT_EQ(refusal(h), c.expected);
        EXPECT_EQ(rows("kucunmx") + rows("fukuan"), 0);
        EXPECT_EQ(rows("kucun"), 2);
        EXPECT_EQ(remaining(sample.batchA).quantity, 10);
        EXPECT_EQ(remaining(sample.batchA).value, 25);
        EXPECT_EQ(ws.stagedInbound(), 1);
        EXPECT_EQ(numberSpent, c.numberSpent);
        EXPECT_EQ(ws.option("rudq"), c.current);
        emptyStaging(ws.scratch, "RUKU");
    }
    stageIn(ws.scratch, {0});
    EXPECT_EQ(refusal(cashReceipt()), u("没有内容"));
}

// Numbers the columns cannot hold are refused before anything is written, however they reached the
// staged lines: beyond the limit themselves, or each within it but not their product, their sum or
// the goods' stock after them.
TEST_P(InboundSave, RefusesNumbersTheColumnsCannotHold) {
    const QString beyond = u(" 超出可保存的范围：数值须小于 10 的 16 次方");
    struct Case {
        const char* name;
        std::vector<InLine> lines;
        QString expected;
        double stockValue = 25; // batch A's remaining value before the save
    };
    const std::vector<Case> cases = {
        {"10^308 × 2.5", {{1e308}}, u("阿司匹林 数量") + beyond},
        {"10^160 × 10^160", {{1e160, 1e160}}, u("阿司匹林 数量") + beyond},
        {"an infinite price", {{2, std::numeric_limits<double>::infinity()}}, u("阿司匹林 单价") + beyond},
        {"quantity and price that fit, their product does not",
         {{99999999, 999999999}},
         u("阿司匹林 金额") + beyond},
        {"lines that fit, their total does not", {{1, 9e15}, {1, 9e15}}, u("合计金额") + beyond},
        {"the goods' stock value after the receipt", {{1, 2e15}}, u("阿司匹林 库存金额") + beyond, 9e15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("UPDATE kucun SET qmjine = :v WHERE ID = :id",
                {{":v", c.stockValue}, {":id", sample.batchA}});
        for (const InLine& line : c.lines)
            stageIn(ws.scratch, line);
        EXPECT_EQ(refusal(cashReceipt()), c.expected);
        expectNothingPosted(int(c.lines.size()));
        EXPECT_DOUBLE_EQ(remaining(sample.batchA).value, c.stockValue);
        emptyStaging(ws.scratch, "RUKU");
    }
}

TEST_P(InboundSave, PaymentRowFollowsTheChosenWay) {
    struct Case {
        InboundPayment payment;
        QString method; // empty: no row
    };
    const Case cases[] = {
        {InboundPayment::Cash, u("现金")}, {InboundPayment::Bank, u("银行")}, {InboundPayment::Unpaid, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        db.exec("DELETE FROM fukuan");
        stageIn(ws.scratch, {4, 2.5});
        InboundHeader h = cashReceipt();
        h.number = numbers.currentInRange();
        h.payment = c.payment;
        EXPECT_EQ(post(h).paid, !c.method.isEmpty());
        EXPECT_EQ(rows("fukuan"), c.method.isEmpty() ? 0 : 1);
        if (!c.method.isEmpty())
            EXPECT_EQ(first("SELECT FS, JE FROM fukuan").value("FS").toString(), c.method);
    }
    EXPECT_EQ(rows("ruku"), 3);
}

TEST_P(InboundSave, AcceptedPurchasePricesAreWrittenBackWithTheLoginStamp) {
    stageIn(ws.scratch, {10, 2.5});
    const QList<PurchasePriceChange> accepted =
        acceptedPriceChanges(stagedLinesOf(ws.scratch, "RUKU"), "0",
                             [](const QString&) -> bool { throw std::logic_error("asked"); });
    post(cashReceipt(), accepted);
    EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), 2.5);
    EXPECT_EQ(goods("xgsj"), "202404020800");
}

TEST_P(InboundSave, DatabaseErrorMidwayLeavesNoRowOfTheDocument) {
    db.exec("ALTER TABLE kucunmx RENAME TO kucunmx_gone");
    stageIn(ws.scratch, {10, 2.5, "B7", 0, "6902"});
    stageIn(ws.scratch, {-1, 2.5, "A", sample.batchA});
    const QList<PurchasePriceChange> accepted{{"000001", 2.5, {}}};
    try {
        post(cashReceipt(), accepted);
        ADD_FAILURE() << "the save went through";
    } catch (const SaveError& e) {
        EXPECT_TRUE(e.message().startsWith(u("向表kucunmx新增数据时出错: "))) << e.message().toStdString();
        numberSpent = e.numberSpent();
    }
    db.exec("ALTER TABLE kucunmx_gone RENAME TO kucunmx");
    expectNothingPosted(2, "0000000004");
    EXPECT_DOUBLE_EQ(goods("dj0").toDouble(), 2.6);
    EXPECT_DOUBLE_EQ(remaining(sample.batchA).value, 25);

    // Nothing was half-posted, so saving again posts the document once, under the number the window
    // still shows.
    EXPECT_EQ(post(cashReceipt(), accepted).number, "r0000000003");
    EXPECT_EQ(ws.option("rudq"), "0000000004");
    EXPECT_EQ(rows("ruku"), 2);
    EXPECT_EQ(rows("fukuan"), 1);
    EXPECT_EQ(remaining(sample.batchA).quantity, 9);
}

// A COMMIT the server answered with an error stored nothing: the number is free for the next save.
TEST_P(InboundSave, ACommitTheServerRefusedLeavesTheNumberFree) {
    refuseCommitsInserting(db, "ruku");
    stageIn(ws.scratch, {10, 2.5, "B7", 0, "6902"});
    EXPECT_FALSE(refusal(cashReceipt()).isEmpty());
    expectNothingPosted(1, "0000000004");
}

TEST_P(InboundSave, LinesOfAPostedReceiptLeftStagedAreNeverPostedAgain) {
    stageIn(ws.scratch, {10});
    selltest::keepStagedLines(ws.scratch, "RUKU", true);
    EXPECT_FALSE(post(cashReceipt()).stagingFault.isEmpty());
    selltest::keepStagedLines(ws.scratch, "RUKU", false);
    ASSERT_EQ(ws.stagedInbound(), 1);
    EXPECT_EQ(ws.option("rudq"), "0000000004");

    InboundHeader next = cashReceipt();
    next.number = "0000000004";
    const QString text = refusal(next);
    EXPECT_TRUE(text.contains("r0000000003") && text.contains(u("已经保存过"))) << text.toStdString();
    EXPECT_EQ(rows("ruku"), 1);
    EXPECT_EQ(rows("kucun"), 3);
    EXPECT_EQ(rows("kucunmx"), 1);
    EXPECT_EQ(rows("fukuan"), 1);
    EXPECT_EQ(ws.stagedInbound(), 1);
    EXPECT_EQ(ws.option("rudq"), "0000000004");
}

TEST_P(InboundSave, TwoWorkstationsReturningToOneBatchLoseNoReturn) {
    // SQLite lets one writer in at a time, so fewer returns show the same there.
    const int kReturnsEach = GetParam() == "sqlite" ? 40 : 200;
    const int stock = kReturnsEach * 3 / 2;
    const double unitPrice = 2.43; // a price whose running amount leaves binary residue behind
    const int batchId = selltest::addBatch(db, "000001", stock, stock * unitPrice, "R");
    const double otherBatches = remaining(sample.batchA).quantity + remaining(sample.batchB).quantity;
    const QString shortage = u("阿司匹林 0.3g 北京库存不足,退货，当前库存是：0");
    struct Outcome {
        int posted = 0, refused = 0;
        QString otherFault;
    };
    Outcome outcomes[2];
    // Opened here and closed with the test database; each thread alone uses its own until joined.
    QSqlDatabase servers[2] = {db.openAnother(), db.openAnother()};
    auto returnOneAtATime = [&](int station) {
        Outcome& out = outcomes[station];
        InboundStation own;
        const QString first = station == 0 ? "0000001000" : "0000002000";
        vorn::writeOption(own.folder, "ruqsh", first);
        vorn::writeOption(own.folder, "rujsh", station == 0 ? "0000001999" : "0000002999");
        vorn::writeOption(own.folder, "rudq", first);
        NumberRange range(own.folder, DocumentKind::Inbound);
        for (int i = 0; i < kReturnsEach; ++i) {
            stageIn(own.scratch, {-1, unitPrice, "R", batchId});
            InboundHeader h = cashReceipt();
            h.number = range.currentInRange();
            try {
                postInbound(servers[station], own.scratch, h, {}, range);
                ++out.posted;
            } catch (const SaveError& e) {
                if (e.message() == shortage)
                    ++out.refused;
                else
                    out.otherFault = e.message();
                emptyStaging(own.scratch, "RUKU");
            }
        }
    };
    std::thread one(returnOneAtATime, 0), two(returnOneAtATime, 1);
    one.join();
    two.join();

    for (const Outcome& o : outcomes)
        EXPECT_TRUE(o.otherFault.isEmpty()) << o.otherFault.toStdString();
    EXPECT_EQ(outcomes[0].posted + outcomes[1].posted, stock);
    EXPECT_EQ(outcomes[0].refused + outcomes[1].refused, 2 * kReturnsEach - stock);
    for (const Amounts& now : {remaining(batchId), received(batchId)}) {
        EXPECT_EQ(now.quantity, 0);
        EXPECT_EQ(now.value, 0.0) << "exactly";
    }
    EXPECT_EQ(
        db.scalar("SELECT COUNT(DISTINCT NUMBER1) FROM ruku WHERE kucunid = :id", {{":id", batchId}}).toInt(),
        stock);

    // What the ledger took out is what the batch lost, and every return saw all the returns before
    // it: the goods' balances after them step down one by one and never below the other batches.
    EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(rukushuliang) FROM kucunmx").toDouble(), -stock);
    EXPECT_NEAR(db.scalar("SELECT SUM(rukujine) FROM kucunmx").toDouble(), -stock * unitPrice, 1e-6);
    EXPECT_NEAR(db.scalar("SELECT SUM(JE) FROM fukuan").toDouble(), -stock * unitPrice, 1e-6);
    QSqlQuery q =
        ledgero::run(db.db(), ledgero::Sql("SELECT kucunshuliang FROM kucunmx ORDER BY kucunshuliang", {}));
    QList<double> balances, expected;
    while (q.next())
        balances.append(q.value(0).toDouble());
    for (int i = 0; i < stock; ++i)
        expected.append(otherBatches + i);
    EXPECT_EQ(balances, expected);
}
