/*
 * Tests the balance routine for receivables and payables against small seeded books. Each test
 * follows the same order: seed the book, prepare the connection's work table, insert the chosen
 * partner codes into it, run computeBalances, then read the rows back through balanceResultSql.
 * The helpers below use the routine's own table, column and field names, so the tests rely on the
 * same names the routine uses. The tests check the figures, rounding to cents, large values,
 * repeated runs, rows that are excluded, and that each connection keeps its own work table.
 */
#include "accounts_fixture.h"
#include "vorn/accounts/balances.h"
#include "vorn/widgets/numberformat.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

using namespace vorn::accounts;
using namespace accountstest;
using vorntest::TestDb;

namespace {

using Figures = std::vector<double>; // 期初, movements, settlements, 金额

// Fields 1 to 4 of balanceResultFields are read in order as 期初, movements, settlements and 金额, and
// each row is keyed by 单位编码. If two rows share a code, the later one overwrites the earlier.
std::map<QString, Figures> result(QSqlDatabase& db, BalanceKind kind, bool nonZeroOnly = false) {
    const QStringList fields = balanceResultFields(kind);
    QSqlQuery q = ledgero::run(db, balanceResultSql(kind, nonZeroOnly));
    std::map<QString, Figures> out;
    while (q.next()) {
        Figures f;
        for (int c = 1; c <= 4; ++c)
            f.push_back(ledgero::readDouble(q.value(fields[c])));
        out[ledgero::readText(q.value(u("单位编码")))] = f;
    }
    return out;
}

// The partners to compute are the rows of the work table on this connection, so
// prepareBalanceWorkTable must run first.
void choose(QSqlDatabase& db, BalanceKind kind, const QStringList& codes) {
    for (const QString& code : codes)
        ledgero::run(db, ledgero::Sql("INSERT INTO " + balanceWorkTable(kind) + " (" +
                                          balanceCodeColumn(kind) + ") VALUES (:c)",
                                      {{":c", code}}));
}

QStringList candidates(QSqlDatabase& db, BalanceKind kind, const QString& keyword = {}) {
    QSqlQuery q = ledgero::run(db, balanceCandidatesSql(kind, keyword));
    QStringList out;
    while (q.next())
        out << ledgero::readText(q.value(u("单位编码")));
    return out;
}

} // namespace

class Balances : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Balances);

TEST_P(Balances, ReceivablesFromOpeningSalesAndReceipts) {
    TestDb t(GetParam());
    addCustomerBook(t);
    prepareBalanceWorkTable(t.db(), BalanceKind::Receivable);
    choose(t.db(), BalanceKind::Receivable, {"c001", "C002"});
    QStringList said;
    computeBalances(t.db(), BalanceKind::Receivable, [&](const QString& s) { said << s; });
    // C001 has 300 + 450 − 50 = 700 in sales and 280 + 20 + 200 + 100 = 600 in receipts, giving
    // 500 + 700 − 600 = 600. C002 has no rows at all but still gets a row of zeros.
    const std::map<QString, Figures> expected = {{"c001", {500, 700, 600, 600}}, {"C002", {0, 0, 0, 0}}};
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable), expected) << "codes match without letter case";
    // The callback gets four progress messages. The first is about summing the sales and the last
    // is about the calculation.
    EXPECT_EQ(said.size(), 4);
    EXPECT_EQ(said.first(), u("正在对销售记录进行汇总。。。。。。"));
    EXPECT_EQ(said.last(), u("正在计算。。。。。。"));

    computeBalances(t.db(), BalanceKind::Receivable);
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable), expected) << "computing twice changes nothing";
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable, true).count("C002"), 0u) << "金额<>0 drops the zero";

    // A receipt moved to another customer and a sale deleted disappear from the next result.
    t.exec("UPDATE shoukuan SET dan_wei = 'C002' WHERE jin_e = 200");
    t.exec("DELETE FROM chuku WHERE SHOUJE = 450");
    computeBalances(t.db(), BalanceKind::Receivable);
    // Now C001 has 300 − 50 = 250 in sales and 280 + 20 + 100 = 400 in receipts, so 500 + 250 −
    // 400 = 350. C002 gets the moved 200 as a settlement, giving a balance of −200.
    const std::map<QString, Figures> after = {{"c001", {500, 250, 400, 350}}, {"C002", {0, 0, 200, -200}}};
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable), after);
}

TEST_P(Balances, PayablesLeaveOutClosedAndExcludedRows) {
    TestDb t(GetParam());
    addSupplierBook(t);
    prepareBalanceWorkTable(t.db(), BalanceKind::Payable);
    choose(t.db(), BalanceKind::Payable, {"S01", "S02"});
    computeBalances(t.db(), BalanceKind::Payable);
    // S01 counts only 200 + 150 = 350 inbound, leaving out the 400 line marked k and the closed
    // 999. It counts 300 + 100 + 20 = 420 paid, leaving out the closed 77. So the balance is 1000
    // + 350 − 420 = 930.
    const std::map<QString, Figures> expected = {{"S01", {1000, 350, 420, 930}}, {"S02", {0, 0, 0, 0}}};
    EXPECT_EQ(result(t.db(), BalanceKind::Payable), expected);
    EXPECT_EQ(result(t.db(), BalanceKind::Payable, true).size(), 1u);

    // A supplier statement open on this workstation keeps its rows, without a supplier, in the same table.
    t.exec("INSERT INTO yfkqmyue (jebqz, bz) VALUES (150, 'statement row')");
    // The expected result is unchanged with the supplier-less statement row in the table.
    computeBalances(t.db(), BalanceKind::Payable);
    EXPECT_EQ(result(t.db(), BalanceKind::Payable), expected);
}

TEST_P(Balances, BalancesAreRoundedToCents) {
    TestDb t(GetParam());
    addCustomer(t, "R1", "Round", "R");
    for (double amount : {0.1, 0.2, 0.7})
        addSale(t, "R1", amount, "ch1", "2024-05-01 00:00:00");
    addReceipt(t, "R1", 1.0, u("现金"), "2024-05-01 00:00:00", "", "01");
    // R2 is chosen without ever being added as a customer. Its one sale of 10.006 must come out as
    // 10.01.
    addSale(t, "R2", 10.006, "ch2", "2024-05-01 00:00:00");
    prepareBalanceWorkTable(t.db(), BalanceKind::Receivable);
    choose(t.db(), BalanceKind::Receivable, {"R1", "R2"});
    computeBalances(t.db(), BalanceKind::Receivable);
    const auto r = result(t.db(), BalanceKind::Receivable);
    // In binary, 0.1 + 0.2 + 0.7 need not equal 1.0 exactly, so an exact zero is demanded after
    // the receipt of 1.0.
    EXPECT_EQ(r.at("R1")[3], 0.0) << "no binary residue keeps a settled customer above zero";
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable, true).count("R1"), 0u);
    EXPECT_DOUBLE_EQ(r.at("R2")[3], 10.01);
}

// Balances of 10^13 and more keep the cents their sales and receipts were typed with.
TEST_P(Balances, LargeBalancesKeepTheirCents) {
    TestDb t(GetParam());
    // L1's two sales add up to 12345678901234.56. L2 has only a receipt, so its balance is
    // negative. L3 is a single sale above 10^14.
    const struct {
        const char* code;
        std::vector<double> sales, receipts;
        double movement, balance;
    } cases[] = {
        {"L1", {6172839450617.28, 6172839450617.28}, {}, 12345678901234.56, 12345678901234.56},
        {"L2", {}, {12345678901234.56}, 0, -12345678901234.56},
        {"L3", {123456789012345.67}, {}, 123456789012345.67, 123456789012345.67},
    };
    prepareBalanceWorkTable(t.db(), BalanceKind::Receivable);
    int number = 0;
    for (const auto& c : cases) {
        addCustomer(t, c.code, c.code, c.code);
        for (double amount : c.sales)
            addSale(t, c.code, amount, QString("ch%1").arg(++number), "2024-05-01 00:00:00");
        for (double amount : c.receipts)
            addReceipt(t, c.code, amount, u("现金"), "2024-05-01 00:00:00", "", "01");
        choose(t.db(), BalanceKind::Receivable, {c.code});
    }
    computeBalances(t.db(), BalanceKind::Receivable);
    const auto r = result(t.db(), BalanceKind::Receivable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(r.count(c.code), 1u);
        // The values are compared as numberText renders them, not as raw doubles.
        EXPECT_EQ(vorn::numberText(r.at(c.code)[1]), vorn::numberText(c.movement));
        EXPECT_EQ(vorn::numberText(r.at(c.code)[3]), vorn::numberText(c.balance));
    }
}

TEST_P(Balances, WorkTableBelongsToItsConnection) {
    TestDb t(GetParam());
    addCustomerBook(t);
    QSqlDatabase other = t.openAnother();
    for (QSqlDatabase* db : {&t.db(), &other}) {
        // Preparing twice on one connection must not fail or lose the table.
        prepareBalanceWorkTable(*db, BalanceKind::Receivable);
        prepareBalanceWorkTable(*db, BalanceKind::Receivable); // a second window on one workstation
    }
    choose(t.db(), BalanceKind::Receivable, {"C001"});
    choose(other, BalanceKind::Receivable, {"C002"});
    // Deleting on the other connection removes only its own chosen row.
    ledgero::run(other, ledgero::Sql("DELETE FROM yskqmyue", {})); // the other workstation empties its own
    computeBalances(t.db(), BalanceKind::Receivable);
    EXPECT_EQ(result(t.db(), BalanceKind::Receivable).size(), 1u);
    EXPECT_EQ(result(other, BalanceKind::Receivable).size(), 0u);
    // Seen from t, the work table holds just t's one row, not the row the other connection chose.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM yskqmyue").toInt(), 1);

    // t has chosen C001, so only C002 is offered. The other connection emptied its table, so it is
    // offered both.
    EXPECT_EQ(candidates(t.db(), BalanceKind::Receivable), QStringList{"C002"})
        << "chosen ones leave the list";
    EXPECT_EQ(candidates(other, BalanceKind::Receivable), (QStringList{"C001", "C002"}));
    // A keyword matches the mnemonic regardless of letter case, or the name. A '%' keyword is
    // taken literally, so nothing matches.
    EXPECT_EQ(candidates(other, BalanceKind::Receivable, "nsy"), QStringList{"C002"}) << "by mnemonic";
    EXPECT_EQ(candidates(other, BalanceKind::Receivable, u("东方")), QStringList{"C001"}) << "by name";
    EXPECT_EQ(candidates(other, BalanceKind::Receivable, "%"), QStringList{}) << "'%' is a character";
}
