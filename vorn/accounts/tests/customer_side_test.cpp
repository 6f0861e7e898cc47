/*
 * These tests check the customer-side receipt queries, posting, correction and opening balances
 * against each engine that VORN_ENGINE_SUITE supplies. Each test builds a fresh TestDb from the
 * engine parameter, seeds it through the fixture helpers, runs the library's SQL builders through
 * ledgero::run, and reads the rows back. The checks look at listed amounts, totals, which rows an
 * operator may change and how saved opening balances replace earlier ones. Several tests lean on
 * the receipts that addCustomerBook adds: 280, 20, 200 and 100 for C001, with 280 and 20 tied to a
 * sale.
 */
#include "accounts_fixture.h"
#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/opening_balances.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vorn::accounts;
using namespace accountstest;
using vorntest::TestDb;

namespace {

// The listed values of `column`, in order, as texts.
QStringList listed(QSqlDatabase& db, const ledgero::Sql& sql, const QString& column) {
    // The whole result is read in order, so the list shows the SQL's ordering as well as its
    // filtering.
    QSqlQuery q = ledgero::run(db, sql);
    QStringList out;
    while (q.next())
        out << ledgero::readText(q.value(column));
    return out;
}

double total(QSqlDatabase& db, const ReceiptFilter& f) {
    QSqlQuery q = ledgero::run(db, receiptsTotalSql(f));
    // -1 stands for "no row at all", which is different from a row whose total is NULL.
    return q.next() ? ledgero::readDouble(q.value(0)) : -1;
}

} // namespace

class CustomerSide : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(CustomerSide);

TEST_P(CustomerSide, ReceiptsQueryFiltersAndTotals) {
    TestDb t(GetParam());
    addCustomerBook(t);
    // An extra C002 receipt of 5 whose method text is you_hui, so the discount case must match it
    // next to C001's 20 (20 + 5 = 25).
    addReceipt(t, "C002", 5, "you_hui", "2024-03-10 12:00:00", "", "01");
    struct Case {
        const char* name;
        ReceiptFilter filter;
        QStringList amounts;
        double sum;
    };
    // A sum of -1 means the total query must still return one row but with a NULL value. For
    // example, C002 paid by cash matches nothing.
    const std::vector<Case> cases = {
        {"customer only", {"C001"}, {"280", "20", "200", "100"}, 600},
        {"discounts, both spellings", {"", {}, {}, "", ReceiptMethod::Discount}, {"20", "5"}, 25},
        {"cash", {"C001", {}, {}, "", ReceiptMethod::Cash}, {"280", "200"}, 480},
        {"cheque and bank", {"C001", {}, {}, "", ReceiptMethod::Bank}, {"100"}, 100},
        {"one sale's number", {"", {}, {}, "ch0000000001"}, {"280", "20"}, 300},
        {"the end day whole", {"C001", QDate(2024, 3, 5), QDate(2024, 3, 5)}, {"280", "20"}, 300},
        {"from a day on", {"", QDate(2024, 3, 9)}, {"100", "5"}, 105},
        {"up to a day", {"", {}, QDate(2024, 3, 8)}, {"280", "20", "200"}, 500},
        {"nothing matches", {"C002", {}, {}, "", ReceiptMethod::Cash}, {}, -1},
    };
    for (const Case& c : cases) {
        QStringList amounts;
        for (const QString& a : listed(t.db(), receiptsSql(c.filter), u("金额")))
            amounts << QString::number(a.toDouble());
        EXPECT_EQ(amounts, c.amounts) << c.name;
        QSqlQuery q = ledgero::run(t.db(), receiptsTotalSql(c.filter));
        ASSERT_TRUE(q.next());
        // An aggregate over zero rows gives one NULL row rather than no row, which is why the
        // ASSERT on next() comes first.
        if (c.sum < 0)
            EXPECT_TRUE(q.value(0).isNull()) << c.name << ": no total without receipts";
        else
            EXPECT_DOUBLE_EQ(q.value(0).toDouble(), c.sum) << c.name;
    }
    // The four receipts from the book plus the extra one make 5.
    EXPECT_EQ(listed(t.db(), receiptsSql({}), u("方式")).size(), 5) << "no condition lists every receipt";
    // If the text were pasted into the SQL it would widen the match. An empty list shows it is
    // compared as a value.
    EXPECT_EQ(listed(t.db(), receiptsSql({"x' OR '1'='1"}), u("金额")), QStringList()) << "values are bound";
}

TEST_P(CustomerSide, PostedReceiptIsAnOpenHandReceipt) {
    TestDb t(GetParam());
    addCustomer(t, "C001", "East", "E");
    // The false flag is expected to store the method as 支票, and the negative amount is passed
    // through as it is.
    const int id =
        postReceipt(t.db(), {"C001", -12.5, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), false, "01"});
    EXPECT_GT(id, 0);
    QSqlQuery q = ledgero::run(t.db(), ledgero::Sql("SELECT * FROM shoukuan WHERE id = :id", {{":id", id}}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("dan_wei").toString(), "C001");
    EXPECT_DOUBLE_EQ(q.value("jin_e").toDouble(), -12.5) << "negative amounts are kept as typed";
    EXPECT_EQ(q.value("fang_shi").toString(), u("支票"));
    EXPECT_EQ(ledgero::readDate(q.value("shi_jian")), QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    EXPECT_EQ(ledgero::readText(q.value("number1")), "");
    // A NULL jzrq is what keeps the receipt open for correction in the later tests.
    EXPECT_TRUE(q.value("jzrq").isNull());
    EXPECT_EQ(q.value("czy").toString(), "01");
    // A one-day range from 4-1 to 4-1 still finds the receipt posted at midnight on that day.
    EXPECT_EQ(total(t.db(), {"C001", QDate(2024, 4, 1), QDate(2024, 4, 1)}), -12.5);
}

TEST_P(CustomerSide, CorrectionListsOnlyOpenHandReceiptsOfTheOperator) {
    TestDb t(GetParam());
    addCustomerBook(t);
    addReceipt(t, "C001", 33, u("现金"), "2024-03-08 00:00:00", "", "01");
    // Setting jzrq closes the 33 receipt, so none of the listings below should show it.
    t.exec("UPDATE shoukuan SET jzrq = '2024-03-31 00:00:00' WHERE jin_e = 33");
    // The 44 receipt is dated late on 3-8, so it is only found if the range's end day counts up to
    // its end.
    addReceipt(t, "C001", 44, u("现金"), "2024-03-08 18:30:00", "", "01");
    const auto amounts = [&](const CorrectionFilter& f) {
        QStringList out;
        for (const QString& a : listed(t.db(), handReceiptsSql(t.db(), f), "jin_e"))
            out << QString::number(a.toDouble());
        return out;
    };
    // Operator "00" sees every operator's open receipts. The sale-linked 280 and 20 and the closed
    // 33 stay out.
    EXPECT_EQ(amounts({"00"}), (QStringList{"200", "44", "100"}))
        << "sales' receipts and closed ones never show";
    EXPECT_EQ(amounts({"01"}), (QStringList{"200", "44"}));
    EXPECT_EQ(amounts({"02"}), QStringList{"100"});
    EXPECT_EQ(amounts({"00", "", QDate(2024, 3, 8), QDate(2024, 3, 8)}), (QStringList{"200", "44"}))
        << "the end day counts whole";
    EXPECT_EQ(amounts({"00", "C002"}), QStringList());
    // dw1 carries the customer's name, not its code.
    EXPECT_EQ(listed(t.db(), handReceiptsSql(t.db(), {"00"}), "dw1").first(), u("东方商行"));
}

TEST_P(CustomerSide, CorrectionChangesOnlyWhatTheOperatorMay) {
    TestDb t(GetParam());
    addCustomerBook(t);
    addCustomer(t, "C003", "West", "W");
    const auto idOf = [&](double amount) {
        return t.scalar("SELECT id FROM shoukuan WHERE jin_e = :je", {{":je", amount}}).toInt();
    };
    // Closing the 100 receipt gives the refusal list a closed row to try.
    t.exec("UPDATE shoukuan SET jzrq = '2024-03-31 00:00:00' WHERE jin_e = 100");
    struct Case {
        const char* name;
        int id;
        const char* operatorCode;
        bool taken;
    };
    // Each case is tried with both correctReceipt and deleteReceipt, and each must throw
    // ReceiptRefused.
    const std::vector<Case> refusals = {
        {"a sale's receipt", idOf(280), "00", false},
        {"a closed receipt", idOf(100), "00", false},
        {"another operator's", idOf(200), "02", false},
        {"no such receipt", 99999, "00", false},
    };
    for (const Case& c : refusals) {
        EXPECT_THROW(correctReceipt(t.db(), c.id, "C003", 1, c.operatorCode), ReceiptRefused) << c.name;
        EXPECT_THROW(deleteReceipt(t.db(), c.id, c.operatorCode), ReceiptRefused) << c.name;
    }
    // Refused calls must leave the data as it was: no row was moved to C003 and all 4 receipts
    // remain.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM shoukuan WHERE dan_wei = 'C003'").toInt(), 0);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM shoukuan").toInt(), 4);

    const int own = idOf(200);
    correctReceipt(t.db(), own, "C003", 210.5, "01");
    EXPECT_EQ(t.scalar("SELECT dan_wei FROM shoukuan WHERE id = :id", {{":id", own}}).toString(), "C003");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT jin_e FROM shoukuan WHERE id = :id", {{":id", own}}).toDouble(), 210.5);
    correctReceipt(t.db(), own, "C001", 200, "00"); // the administrator corrects anyone's
    // Operator "01" still owns the row after "00" corrected it, so the delete is allowed.
    deleteReceipt(t.db(), own, "01");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM shoukuan WHERE id = :id", {{":id", own}}).toInt(), 0);
    EXPECT_THROW(deleteReceipt(t.db(), own, "01"), ReceiptRefused) << "a second delete finds nothing";
}

TEST_P(CustomerSide, OpeningBalancesKeepOneRowPerPartner) {
    TestDb t(GetParam());
    EXPECT_EQ(openingReceivable(t.db(), "C001"), 0);
    saveOpeningReceivable(t.db(), "C001", 500, "01", QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    // Saving under "c001" replaces the C001 row's amount, operator and date instead of adding a
    // second row.
    saveOpeningReceivable(t.db(), "c001", 650.25, "02", QDateTime(QDate(2024, 2, 1), QTime(10, 0)));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM yskyue").toInt(), 1) << "codes compare without letter case";
    EXPECT_DOUBLE_EQ(openingReceivable(t.db(), "C001"), 650.25);
    EXPECT_EQ(t.scalar("SELECT CZY FROM yskyue").toString(), "02");
    EXPECT_EQ(ledgero::readDate(t.scalar("SELECT rq FROM yskyue")),
              QDateTime(QDate(2024, 2, 1), QTime(10, 0)));

    saveOpeningPayable(t.db(), "S01", 1000, "01", QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    // The second save for S01 replaces 1000 with 900, and S02 adds its own row, giving 2 rows.
    saveOpeningPayable(t.db(), "S01", 900, "01", QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
    saveOpeningPayable(t.db(), "S02", 5, "01", QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM yfkyue").toInt(), 2);
    EXPECT_DOUBLE_EQ(openingPayable(t.db(), "S01"), 900);
    EXPECT_DOUBLE_EQ(openingReceivable(t.db(), "S01"), 0) << "the two sides are apart";
}
