// The books kept through the posting routines only: stock documents, receipts and payments, then the
// balances computed from them.
#include "ledgero/newfunc.h"
#include "ledgero/utf8.h"
#include "vorn/accounts/balances.h"
#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/opening_balances.h"
#include "vorn/accounts/payables_statement.h"
#include "vorn/accounts/supplier_side.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/tests/buy_test_support.h"

#include <QSqlQuery>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace vorn::stock;
using namespace vorn::accounts;
using vorntest::TestDb;

namespace {

// A goods item as addBook inserts it into mc.
struct Goods {
    QString code, name;
};

const Goods kGoods[] = {{"000001", u("阿司匹林")}, {"000002", u("板蓝根")}, {"000003", u("维生素C")}};
// The codes that computedBalances chooses and that the month test picks partners from.
const char* const kCustomers[] = {"C001", "C002", "C003"};
const char* const kSuppliers[] = {"S01", "S02"};

// A sale line as the goods pick and the row refresh leave it.
void stageSale(QSqlDatabase& scratch, const QString& goods, int batch, double quantity, double cost,
               double price) {
    // lineAmounts derives the cost and sale amounts from quantity, unit cost and price. These go
    // into 金额 and shouje next to the unit values.
    const LineAmounts a = lineAmounts(quantity, cost, price);
    ledgero::run(scratch,
                 ledgero::Sql(u("INSERT INTO CHUKU (名称, 名称码, 名称号, cd, dw, 数量, 单价, 金额, "
                                "shoujia, shouje, czy, kucunid) VALUES (:mc, :bm, '1', 'X', 'B', :q, "
                                ":dj, :je, :sj, :se, '01', :id)"),
                              {{":mc", u("药")},
                               {":bm", goods},
                               {":q", quantity},
                               {":dj", cost},
                               {":je", a.cost},
                               {":sj", price},
                               {":se", a.sale},
                               {":id", batch}}));
}

// A line of goods received (batch 0) or returned to the supplier against `batch`.
void stageInbound(QSqlDatabase& scratch, const QString& goods, double quantity, double price, int batch) {
    // The amount comes from inboundLineAmount. kucunid is NULL for goods received and holds the
    // batch id for a return.
    ledgero::run(
        scratch,
        ledgero::Sql(u("INSERT INTO RUKU (名称, 名称码, 名称号, CD, DW, 数量, 单价, 金额, PH, zcsb, ycbj, "
                       "czy, kucunid) VALUES (:mc, :bm, '1', 'X', 'B', :q, :dj, :je, 'P', '69', :dj2, "
                       "'01', :id)"),
                     {{":mc", u("药")},
                      {":bm", goods},
                      {":q", quantity},
                      {":dj", price},
                      {":je", inboundLineAmount(quantity, price)},
                      {":dj2", price},
                      {":id", batch == 0 ? QVariant() : QVariant(batch)}}));
}

// Every Books test starts from this book: three goods items, three customers and two suppliers,
// with no openings or documents.
void addBook(TestDb& db) {
    for (const Goods& g : kGoods)
        db.exec(
            "INSERT INTO mc (bm, mc, gg, cd, dw, dj0, dj3, ywhuiyuan) VALUES (:bm, :mc, '1', 'X', 'B', 1, "
            "2, '0')",
            {{":bm", g.code}, {":mc", g.name}});
    for (const char* c : kCustomers)
        db.exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES (:mc, :bm, 'K', '0')",
                {{":mc", u("客户") + c}, {":bm", c}});
    for (const char* s : kSuppliers)
        db.exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES (:mc, :bm, 'G')",
                {{":mc", u("供应商") + s}, {":bm", s}});
}

// The balances the balance routine computes for every partner of the book.
std::map<QString, double> computedBalances(QSqlDatabase& db, BalanceKind kind) {
    // Every partner of the kind is chosen, so each one gets a row even without any documents. Each
    // row's 金额 is read as that partner's balance.
    prepareBalanceWorkTable(db, kind);
    const auto codes = kind == BalanceKind::Receivable
                           ? std::vector<const char*>(std::begin(kCustomers), std::end(kCustomers))
                           : std::vector<const char*>(std::begin(kSuppliers), std::end(kSuppliers));
    for (const char* code : codes)
        ledgero::run(db, ledgero::Sql("INSERT INTO " + balanceWorkTable(kind) + " (" +
                                          balanceCodeColumn(kind) + ") VALUES (:c)",
                                      {{":c", QString(code)}}));
    computeBalances(db, kind);
    std::map<QString, double> out;
    QSqlQuery q = ledgero::run(db, balanceResultSql(kind, false));
    while (q.next())
        out[ledgero::readText(q.value(u("单位编码")))] = ledgero::readDouble(q.value(u("金额")));
    return out;
}

// One workstation posting documents on one day after another, on the test's connection or its own.
class Clerk {
public:
    explicit Clerk(TestDb& db) : Clerk(db.db()) {}
    explicit Clerk(QSqlDatabase server) : server_(std::move(server)) {
        // The workstation's range runs from 0000000001 to 0000000999, starting at the first
        // number. The same values are written as options of the folder from which each NumberRange
        // below is built.
        ws_.setRange("0000000001", "0000000999", "0000000001");
        vorn::writeOption(ws_.folder, "ruqsh", "0000000001");
        vorn::writeOption(ws_.folder, "rujsh", "0000000999");
        vorn::writeOption(ws_.folder, "rudq", "0000000001");
    }

    // Sells (or takes back, with negative quantities) the staged lines; the cash paid is the amount
    // due less `discount`.
    OutboundPosting sell(const QString& customer, Settlement settlement, const QDateTime& date,
                         double discount = 0) {
        // The amount due is summed from the lines staged in CHUKU. The cash passed to postOutbound
        // is that amount less the discount, rounded to cents; for example, 8.02 − 0.02 = 8.00.
        const double due = amountDue(stagedLinesOf(ws_.scratch, "CHUKU"));
        OutboundHeader h;
        h.date = date;
        h.customerCode = customer;
        h.customerName = customer;
        h.operatorCode = "01";
        h.settlement = settlement;
        // Each document builds a fresh range on the folder. The header takes the range's current
        // number, and the same range goes to the posting.
        NumberRange range(ws_.folder, DocumentKind::Outbound);
        h.number = range.currentInRange();
        return postOutbound(server_, ws_.scratch, h, ledgero::roundTo(due - discount, 2), range);
    }

    InboundPosting buy(const QString& supplier, InboundPayment payment, const QDateTime& date) {
        InboundHeader h;
        h.date = date;
        h.supplierCode = supplier;
        h.supplierName = supplier;
        h.operatorCode = "01";
        h.priceStamp = "202405010800";
        h.payment = payment;
        NumberRange range(ws_.folder, DocumentKind::Inbound);
        h.number = range.currentInRange();
        // The staged RUKU lines are posted as one document. The month test reads total, paid and
        // number from the result.
        return postInbound(server_, ws_.scratch, h, {}, range);
    }

    QSqlDatabase& scratch() { return ws_.scratch; }

private:
    QSqlDatabase server_;
    buytest::InboundStation ws_;
};

// A stock batch from kucun: its ID, goods code, quantity left (qmkucun) and unit cost (DANJIA).
struct Batch {
    int id;
    QString goods;
    double left, cost;
};

// Only batches holding more than 0.0001 are returned, in ID order, so front() is the lowest-ID
// batch with stock.
std::vector<Batch> batchesInStock(TestDb& db) {
    std::vector<Batch> out;
    QSqlQuery q =
        ledgero::run(db.db(), ledgero::Sql("SELECT ID, BM, qmkucun, DANJIA FROM kucun WHERE qmkucun > "
                                           "0.0001 ORDER BY ID",
                                           {}));
    while (q.next())
        out.push_back(
            {q.value(0).toInt(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble()});
    return out;
}

} // namespace

class Books : public ::testing::TestWithParam<std::string> {
protected:
    // Each test gets a fresh database for the engine parameter, with the book already added.
    Books() : db(GetParam()) { addBook(db); }
    TestDb db;
};
VORN_ENGINE_SUITE(Books);

TEST_P(Books, BalancesFollowDocumentsPostedThroughTheRoutines) {
    Clerk clerk(db);
    const QDateTime day(QDate(2024, 5, 2), QTime(10, 0));
    saveOpeningReceivable(db.db(), "C001", 100.5, "01", day);
    saveOpeningPayable(db.db(), "S01", 200.25, "01", day);

    stageInbound(clerk.scratch(), "000001", 10, 2.43, 0);
    clerk.buy("S01", InboundPayment::Unpaid, day); // 24.30 owed
    stageInbound(clerk.scratch(), "000002", 4, 1.5, 0);
    clerk.buy("S01", InboundPayment::Cash, day); // 6.00 paid at once
    // The lowest-ID batch with stock is the 10 of 000001 received first. The return and the three
    // sales below all draw on it.
    const int batch = batchesInStock(db).front().id;
    stageInbound(clerk.scratch(), "000001", -1, 2.43, batch);
    clerk.buy("S01", InboundPayment::Unpaid, day); // 2.43 less owed
    postPayment(db.db(), {"S01", 20, u("现金"), day.date(), "01"});

    stageSale(clerk.scratch(), "000001", batch, 3, 2.43, 4.01);
    clerk.sell("C001", Settlement::Credit, day); // 12.03 owed
    stageSale(clerk.scratch(), "000001", batch, 2, 2.43, 4.01);
    clerk.sell("C001", Settlement::Cash, day, 0.02); // 8.02 due: 8.00 cash and 0.02 discount
    stageSale(clerk.scratch(), "000001", batch, -1, 2.43, 4.01);
    clerk.sell("C001", Settlement::Credit, day); // 4.01 back
    postReceipt(db.db(), {"C001", 10, day, true, "01"});

    const std::map<QString, double> receivable = computedBalances(db.db(), BalanceKind::Receivable);
    // The expected 98.52 is: opening 100.5, plus the credit sale of 12.03, plus the cash sale of
    // 8.02 and minus it again (settled as 8.00 cash and 0.02 discount), minus the 4.01 return and
    // the 10 hand receipt.
    EXPECT_NEAR(receivable.at("C001"), 100.5 + 12.03 + 8.02 - 4.01 - 8.02 - 10, 1e-9);
    EXPECT_NEAR(receivable.at("C002"), 0, 1e-9);
    const std::map<QString, double> payable = computedBalances(db.db(), BalanceKind::Payable);
    // The expected 202.12 is: 200.25, plus 24.30 unpaid, plus 6.00 paid at once and minus it
    // again, minus 2.43 returned, minus the 20 hand payment.
    EXPECT_NEAR(payable.at("S01"), 200.25 + 24.3 + 6 - 2.43 - 6 - 20, 1e-9);
    EXPECT_NEAR(payable.at("S02"), 0, 1e-9);
}

TEST_P(Books, ASupplierStatementReadsOneMomentWhileAnotherWorkstationPostsPaidPurchases) {
    const QDateTime day(QDate(2024, 5, 2), QTime(10, 0));
    saveOpeningPayable(db.db(), "S01", 200.25, "01", day);
    QSqlDatabase other = db.openAnother();
    // On SQLite the other connection waits up to 200 ms for a lock instead of failing at once. A
    // write that meets the statement's read can then wait for it.
    if (db.engine() == ledgero::Engine::SQLite)
        ledgero::run(other, ledgero::Sql("PRAGMA busy_timeout = 200", {}));
    Clerk elsewhere(other);
    QStringList faults;
    // Each call stages one line of 4 × 3.25 = 13 and posts it paid in cash. On a SaveError the
    // message is recorded and the staged line emptied, so the next call starts with nothing
    // staged.
    const auto postPaidPurchase = [&] {
        stageInbound(elsewhere.scratch(), "000001", 4, 3.25, 0);
        try {
            elsewhere.buy("S01", InboundPayment::Cash, day);
        } catch (const SaveError& e) {
            faults << e.message();
            emptyStaging(elsewhere.scratch(), "RUKU");
        }
    };

    // The closing rows: 本期合计 owed and paid, then 期末应付款.
    const auto closing = [&] {
        QStringList rows;
        QSqlQuery q = ledgero::run(db.db(), supplierStatementSql());
        while (q.next())
            rows << ledgero::readText(q.value("bz")) + ":" + QString::number(q.value("jebqz").toDouble()) +
                        "/" + QString::number(q.value("jebqj").toDouble());
        // Only the last two statement rows are kept, each written as bz:jebqz/jebqj.
        return rows.mid(rows.size() - 2);
    };
    // The statement is built with postPaidPurchase as a callback, so the other workstation posts
    // while the statement is being read. The test expects no fault and a statement without any of
    // those purchases.
    buildSupplierStatement(db.db(), "S01", QDate(), postPaidPurchase);
    EXPECT_TRUE(faults.isEmpty()) << "the statement keeps no one from posting: "
                                  << faults.join(" | ").toStdString();
    EXPECT_EQ(closing(), (QStringList{u("本期合计:200.25/0"), u("期末应付款:200.25/0")}))
        << "purchases posted while the statement was read are left out whole";

    buildSupplierStatement(db.db(), "S01", QDate());
    // On the second read, 本期合计 is 200.25 plus 26 owed and 26 paid. That is twice the 13 purchase,
    // so the callback posted two purchases. Paid at once, they leave 期末应付款 at 200.25.
    EXPECT_EQ(closing(), (QStringList{u("本期合计:226.25/26"), u("期末应付款:200.25/0")}));
}

TEST_P(Books, AMonthOfTradingReconcilesToTheCent) {
    // The seed is fixed, so every run and every engine replays the same month.
    std::mt19937 rng(20240501);
    const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    const double quantities[] = {1, 2, 3, 5, 12, 0.5, 1.25, 2.75, 0.333};
    // pick(9900) gives 0 to 9899, so for example 0 becomes 1.00 and 9899 becomes 99.99.
    const auto price = [&] { return (100 + pick(9900)) / 100.0; }; // 1.00 to 99.99

    Clerk clerk(db);
    // The balances each partner must end with, updated from what every posting returns.
    std::map<QString, double> receivable, payable; // what each partner's balance must be
    receivable["C001"] = 100.5;
    payable["S01"] = 200.25;
    saveOpeningReceivable(db.db(), "C001", 100.5, "01", QDateTime(QDate(2024, 4, 30), QTime(18, 0)));
    saveOpeningPayable(db.db(), "S01", 200.25, "01", QDateTime(QDate(2024, 4, 30), QTime(18, 0)));
    // The number of lines staged under each posted document number, compared with the tables at
    // the end.
    std::map<QString, int> linesOfNumber;
    int documents = 0;

    for (int d = 1; d <= 30; ++d) {
        for (int event = 0; event < 8; ++event) {
            const QDateTime at(QDate(2024, 5, d), QTime(8 + event, pick(60)));
            // Event 0 of each day always receives goods. Otherwise pick(7) chooses: 0 receive, 1
            // return to a supplier, 2 to 4 sell, 5 a customer return, 6 money by hand. An empty
            // stock also forces a receipt.
            const int kind = event == 0 ? 0 : pick(7);
            std::vector<Batch> stock = batchesInStock(db);
            if (kind == 0 || stock.empty()) { // goods received
                const int lines = 1 + pick(3);
                for (int l = 0; l < lines; ++l)
                    stageInbound(clerk.scratch(), kGoods[pick(3)].code, quantities[pick(9)] * 4, price(), 0);
                const QString supplier = kSuppliers[pick(2)];
                const InboundPayment payment = InboundPayment(pick(3));
                const InboundPosting p = clerk.buy(supplier, payment, at);
                // The total counts toward what the supplier is owed only when the posting reports
                // it unpaid. A paid total of 13 adds nothing.
                payable[supplier] += p.total - (p.paid ? p.total : 0);
                linesOfNumber[p.number] = lines;
            } else if (kind == 1) { // returned to a supplier, sometimes all that is left of the batch
                const Batch& b = stock[pick(int(stock.size()))];
                // One time in three the whole rest of the batch goes back, which empties the batch
                // to exactly zero.
                const double q = pick(3) == 0 ? b.left : std::min(b.left, quantities[pick(9)]);
                stageInbound(clerk.scratch(), b.goods, -q, b.cost, b.id);
                const QString supplier = kSuppliers[pick(2)];
                const InboundPosting p = clerk.buy(supplier, InboundPayment(pick(3)), at);
                payable[supplier] += p.total - (p.paid ? p.total : 0);
                linesOfNumber[p.number] = 1;
            } else if (kind <= 4) { // a sale from up to three batches
                // The lines are capped at the number of batches in stock. The same batch can be
                // picked again, so b.left is lowered on the local copy and an emptied batch is
                // skipped.
                const int lines = std::min<int>(1 + pick(3), int(stock.size()));
                for (int l = 0; l < lines; ++l) {
                    Batch& b = stock[size_t(pick(int(stock.size())))];
                    if (b.left <= 0)
                        continue;
                    const double q = pick(4) == 0 ? b.left : std::min(b.left, quantities[pick(9)]);
                    stageSale(clerk.scratch(), b.goods, b.id, q, b.cost,
                              std::round(b.cost * (110 + pick(40))) / 100);
                    b.left -= q;
                }
                // If every pick hit an emptied batch, nothing is staged. Posting is skipped, and
                // so is the document count.
                if (selltest::stagedCount(clerk.scratch(), "CHUKU") == 0)
                    continue;
                const QString customer = kCustomers[pick(3)];
                const Settlement settlement = Settlement(1 + pick(3));
                // One of three settlements. Half of the cash sales take a 0.07 discount off the
                // cash received.
                const double discount = settlement == Settlement::Cash && pick(2) ? 0.07 : 0;
                const int staged = selltest::stagedCount(clerk.scratch(), "CHUKU");
                const OutboundPosting p = clerk.sell(customer, settlement, at, discount);
                // The customer owes the amount due, less the receipts that receiptsFor gives for
                // this settlement, due and amount received.
                receivable[customer] += p.due;
                for (const Receipt& r : receiptsFor(settlement, p.due, p.received))
                    receivable[customer] -= r.amount;
                linesOfNumber[p.number] = staged;
            } else if (kind == 5) { // a customer brings goods back to the batch they came from
                // A random sold line with a positive quantity is brought back to its own batch, at
                // its cost and price. The amount is at most what that line sold.
                QSqlQuery q =
                    ledgero::run(db.db(), ledgero::Sql(u("SELECT kucunid, 名称码, 单价, SHOUJIA, 数量 FROM "
                                                         "chuku WHERE 数量 > 0 ORDER BY ID"),
                                                       {}));
                std::vector<QSqlRecord> sold;
                while (q.next())
                    sold.push_back(q.record());
                if (sold.empty())
                    continue;
                const QSqlRecord& s = sold[size_t(pick(int(sold.size())))];
                const double back = std::min(s.value(4).toDouble(), quantities[pick(9)]);
                stageSale(clerk.scratch(), s.value(1).toString(), s.value(0).toInt(), -back,
                          s.value(2).toDouble(), s.value(3).toDouble());
                const QString customer = kCustomers[pick(3)];
                const Settlement settlement = pick(2) ? Settlement::Cash : Settlement::Credit;
                const OutboundPosting p = clerk.sell(customer, settlement, at);
                receivable[customer] += p.due;
                for (const Receipt& r : receiptsFor(settlement, p.due, p.received))
                    receivable[customer] -= r.amount;
                linesOfNumber[p.number] = 1;
            } else { // money received by hand and paid by hand
                const QString customer = kCustomers[pick(3)];
                const double in = price();
                postReceipt(db.db(), {customer, in, at, pick(2) == 0, "01"});
                receivable[customer] -= in;
                const QString supplier = kSuppliers[pick(2)];
                const double out = price();
                postPayment(db.db(), {supplier, out, pick(2) ? u("现金") : u("银行"), at.date(), "01"});
                payable[supplier] -= out;
                // Money by hand posts no numbered document, so the document count is skipped.
                continue;
            }
            ++documents;
        }
    }

    // Every goods item: its batches hold what came in less what went out, and its ledger says so too.
    for (const Goods& g : kGoods) {
        SCOPED_TRACE(g.code.toStdString());
        const ledgero::Binds bm{{":bm", g.code}};
        // For each goods item, the batch values must equal the inbound amounts less the outbound
        // cost amounts to within half a cent. The held quantity must match the quantities to
        // within 1e-6.
        const double batches = db.scalar("SELECT SUM(qmjine) FROM kucun WHERE BM = :bm", bm).toDouble();
        const double held = db.scalar("SELECT SUM(qmkucun) FROM kucun WHERE BM = :bm", bm).toDouble();
        const double in = db.scalar(u("SELECT SUM(金额) FROM ruku WHERE 名称码 = :bm"), bm).toDouble();
        const double out = db.scalar(u("SELECT SUM(金额) FROM chuku WHERE 名称码 = :bm"), bm).toDouble();
        EXPECT_NEAR(batches, in - out, 0.005) << "batch values against the documents";
        EXPECT_NEAR(held,
                    db.scalar(u("SELECT SUM(数量) FROM ruku WHERE 名称码 = :bm"), bm).toDouble() -
                        db.scalar(u("SELECT SUM(数量) FROM chuku WHERE 名称码 = :bm"), bm).toDouble(),
                    1e-6);

        // Walks the kucunmx ledger in id order from a zero start. Each row's balance must be the
        // previous balance plus its in − out movement, both for quantity and for value.
        QSqlQuery q =
            ledgero::run(db.db(), ledgero::Sql("SELECT rukushuliang - chukushuliang, rukujine - chukujine, "
                                               "kucunshuliang, kucunjine FROM kucunmx WHERE bm = :bm "
                                               "ORDER BY id",
                                               bm));
        double quantity = 0, value = 0;
        int row = 0, broken = 0;
        while (q.next()) {
            if (std::abs(quantity + q.value(0).toDouble() - q.value(2).toDouble()) > 1e-6 ||
                std::abs(value + q.value(1).toDouble() - q.value(3).toDouble()) > 0.005)
                ++broken;
            quantity = q.value(2).toDouble();
            value = q.value(3).toDouble();
            ++row;
        }
        // More than ten rows shows the walk covered a real history, not an empty ledger.
        EXPECT_GT(row, 10);
        EXPECT_EQ(broken, 0) << "ledger rows whose balance is not the one before plus their movement, of "
                             << row;
        EXPECT_NEAR(quantity, held, 1e-6) << "the last ledger balance";
        EXPECT_NEAR(value, batches, 0.005) << "the last ledger value";
    }
    // The quantity and value of every batch must stay at or above zero, within rounding.
    EXPECT_GE(db.scalar("SELECT MIN(qmkucun) FROM kucun").toDouble(), -1e-9) << "no batch below zero";
    EXPECT_GE(db.scalar("SELECT MIN(qmjine) FROM kucun").toDouble(), -0.005);

    // Every partner's balance: opening + documents − receipts or payments.
    for (const auto& [kind, expected] :
         {std::pair{BalanceKind::Receivable, receivable}, std::pair{BalanceKind::Payable, payable}}) {
        const std::map<QString, double> computed = computedBalances(db.db(), kind);
        for (const auto& [code, balance] : expected) {
            SCOPED_TRACE(code.toStdString());
            // ASSERT stops this partner's check if its row is missing, instead of calling at() on
            // a missing key.
            ASSERT_EQ(computed.count(code), 1u);
            EXPECT_NEAR(computed.at(code), balance, 0.005);
        }
    }

    // Every number stands on exactly one document, with all its lines.
    std::map<QString, int> posted;
    // The lines of chuku and ruku are counted per NUMBER1 into one map.
    for (const char* table : {"chuku", "ruku"}) {
        QSqlQuery q = ledgero::run(
            db.db(),
            ledgero::Sql(QString("SELECT NUMBER1, COUNT(*) FROM %1 GROUP BY NUMBER1").arg(table), {}));
        while (q.next())
            posted[q.value(0).toString()] = q.value(1).toInt();
    }
    // One key per document means no number was given twice, since a repeat would overwrite a key.
    // Matching posted means every document stands with all its staged lines.
    EXPECT_EQ(int(linesOfNumber.size()), documents);
    EXPECT_EQ(posted, linesOfNumber);
}
