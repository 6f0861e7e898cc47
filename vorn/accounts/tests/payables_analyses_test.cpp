/*
 * These tests check the supplier statement, the per-supplier payables summary, and the profit and
 * stock analyses across every engine. Fixture books supply known purchases, payments and sales.
 * buildSupplierStatement fills a statement work table for the calling connection, and
 * supplierStatementSql and supplierStatementTotals then read it back. The other checks run a query
 * builder and turn each row into one "|"-joined string, so a whole expected result can be compared
 * as one list.
 */
#include "analyses_fixture.h"
#include "vorn/accounts/analyses.h"
#include "vorn/accounts/balances.h"
#include "vorn/accounts/payables_statement.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vorn::accounts;
using namespace accountstest;
using vorntest::TestDb;

namespace {

struct Row {
    QString date, text;
    QVariant owed, paid;
};

// Each statement row becomes date, text, the owed amount and the paid amount. A date that does not
// read as valid, such as the opening row's, turns into empty text.
std::vector<Row> statement(QSqlDatabase& db) {
    QSqlQuery q = ledgero::run(db, supplierStatementSql());
    std::vector<Row> out;
    while (q.next()) {
        const QDateTime d = ledgero::readDate(q.value("rq"));
        out.push_back({d.isValid() ? d.toString("yyyy-MM-dd") : QString(), ledgero::readText(q.value("bz")),
                       q.value("jebqz"), q.value("jebqj")});
    }
    return out;
}

// An amount as the grid shows it: empty when NULL.
QString amount(const QVariant& v) {
    // NULL prints as "-". Otherwise the number is printed with up to 15 significant digits, so
    // 1050.0 becomes "1050".
    return v.isNull() ? QString("-") : QString::number(v.toDouble(), 'g', 15);
}

QStringList lines(const std::vector<Row>& rows) {
    QStringList out;
    for (const Row& r : rows)
        out << r.date + "|" + r.text + "|" + amount(r.owed) + "|" + amount(r.paid);
    return out;
}

// Every row of a query, its columns from `first` on joined by "|" (NULL as "-").
QStringList rowsOf(QSqlDatabase& db, const ledgero::Sql& sql, int first = 0) {
    QSqlQuery q = ledgero::run(db, sql);
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int c = first; c < q.record().count(); ++c) {
            const QVariant v = q.value(c);
            cells << (v.isNull() ? QString("-")
                      : v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                              v.typeId() == QMetaType::LongLong
                          ? QString::number(v.toDouble(), 'g', 15)
                          : v.toString());
        }
        out << cells.join("|");
    }
    return out;
}

} // namespace

class PayablesStatement : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(PayablesStatement);

TEST_P(PayablesStatement, FromAStartDateWithOpeningAndClosingRows) {
    TestDb t(GetParam());
    addStatementBook(t);
    // From 3-1, the opening 900 folds in the earlier movements: 1000 + 200 - 300. The totals are
    // 900 + 150 = 1050 owed and 100 + 20 = 120 paid, which leaves 1050 - 120 = 930 payable. The
    // two summary rows carry the date 9999-01-01 and come last.
    buildSupplierStatement(t.db(), "S01", QDate(2024, 3, 1));
    const QStringList expected = {
        u("|期初|900|-"),          u("2024-03-05|螺母/M6/苏州:50*3|150|-"), u("2024-03-06|银行|-|100"),
        u("2024-03-10|优惠|-|20"), u("9999-01-01|本期合计|1050|120"),       u("9999-01-01|期末应付款|930|0"),
    };
    EXPECT_EQ(lines(statement(t.db())), expected) << "the line marked k is left out";
    const StatementTotals totals = supplierStatementTotals(t.db());
    EXPECT_DOUBLE_EQ(totals.owed, 1050) << "each movement once, the opening included";
    EXPECT_DOUBLE_EQ(totals.paid, 120);

    // With an invalid start date, the opening is the saved 1000 alone. The totals then become 1350
    // = 1000 + 200 + 150 and 420 = 300 + 100 + 20, and the closing 930 is unchanged. The lowercase
    // code still finds S01.
    buildSupplierStatement(t.db(), "s01", QDate());
    const QStringList whole = {
        u("|期初|1000|-"),
        u("2024-02-10|螺丝/M6/上海:100*2|200|-"),
        u("2024-02-20|现金|-|300"),
        u("2024-03-05|螺母/M6/苏州:50*3|150|-"),
        u("2024-03-06|银行|-|100"),
        u("2024-03-10|优惠|-|20"),
        u("9999-01-01|本期合计|1350|420"),
        u("9999-01-01|期末应付款|930|0"),
    };
    EXPECT_EQ(lines(statement(t.db())), whole) << "no start: the opening payable alone, then everything";

    // S03 has no opening and one payment of 5, so its closing balance comes out at 0 - 5 = -5.
    buildSupplierStatement(t.db(), "S03", QDate(2024, 3, 1));
    const QStringList quoted = {u("|期初|0|-"), u("2024-03-12|支票|-|5"), u("2024-03-12|O'Ring//:0*1.5|0|-"),
                                u("9999-01-01|本期合计|0|5"), u("9999-01-01|期末应付款|-5|0")};
    EXPECT_EQ(lines(statement(t.db())), quoted) << "any method is listed; a quote in a name is plain text";
}

TEST_P(PayablesStatement, RowsBelongToTheirConnectionAndLeaveTheBalanceChoiceAlone) {
    TestDb t(GetParam());
    addStatementBook(t);
    QSqlDatabase other = t.openAnother();
    prepareBalanceWorkTable(t.db(), BalanceKind::Payable);
    // This row stands for a supplier picked in the payables balance work table. The test checks
    // that building statements neither counts it nor removes it.
    ledgero::run(t.db(), ledgero::Sql("INSERT INTO yfkqmyue (dw) VALUES ('S02')", {}));

    buildSupplierStatement(t.db(), "S01", QDate(2024, 3, 1));
    // A second connection builds S03's statement at the same time. Each connection must still read
    // only its own 6 and 5 rows.
    buildSupplierStatement(other, "S03", QDate(2024, 3, 1));
    EXPECT_EQ(statement(t.db()).size(), 6u) << "the other workstation's statement changes nothing here";
    EXPECT_EQ(statement(other).size(), 5u);
    EXPECT_DOUBLE_EQ(supplierStatementTotals(t.db()).owed, 1050)
        << "the chosen supplier's row is no movement";
    QSqlQuery chosen = ledgero::run(t.db(), ledgero::Sql("SELECT dw FROM yfkqmyue WHERE dw IS NOT NULL", {}));
    ASSERT_TRUE(chosen.next());
    EXPECT_EQ(chosen.value(0).toString(), "S02") << "the payables query's choice stays";
}

TEST_P(PayablesStatement, SummaryPerSupplierOverARange) {
    TestDb t(GetParam());
    addStatementBook(t);
    struct Case {
        const char* name;
        QDate from, to;
        QStringList expected; // 单位编码|单位|入库金额|现金付款|银行付款|付款合计|优惠|本月应付
    };
    // The end-day balance is purchases minus payments minus discount: March 550 - 100 - 20 = 430,
    // everything 750 - 400 - 20 = 330, and up to 2-20 200 - 300 = -100. Empty buckets are NULL and
    // print as "-".
    const std::vector<Case> cases = {
        {"March", QDate(2024, 3, 1), QDate(2024, 3, 31), {u("S01|华北制药|550|-|100|100|20|430")}},
        {"everything", {}, {}, {u("S01|华北制药|750|300|100|400|20|330")}},
        {"up to the whole end day", {}, QDate(2024, 2, 20), {u("S01|华北制药|200|300|-|300|-|-100")}},
        {"nothing in range", QDate(2025, 1, 1), {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(t.db(), payablesSummarySql(c.from, c.to)), c.expected) << c.name;
}

class Analyses : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Analyses);

TEST_P(Analyses, ProfitOverTheChosenLines) {
    TestDb t(GetParam());
    addSalesBook(t);
    struct Case {
        const char* name;
        ProfitFilter filter;
        QString totals; // SL|JE|CBJE
    };
    // The all-dates totals are the two goods added together: 13 + 4 = 17, 151 + 32 = 183 and 117 +
    // 40 = 157. A filter that matches nothing gives one row of NULLs.
    const std::vector<Case> cases = {
        {"all dates", {}, "17|183|157"},
        {"the first two days, the second whole", {{}, QDate(2024, 3, 1), QDate(2024, 3, 2)}, "13|151|117"},
        {"one customer of all dates", {{}, {}, {}, "C1"}, "12|128|112"},
        {"one handler, by the name the sale stores", {{}, {}, {}, {}, u("张三")}, "10|120|90"},
        {"the other handler", {{}, {}, {}, {}, u("李四")}, "5|55|45"},
        {"a handler's code is no name", {{}, {}, {}, {}, "H1"}, "-|-|-"},
        {"one goods item", {"G2"}, "4|32|40"},
        {"nothing matches", {{}, QDate(2025, 1, 1)}, "-|-|-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(t.db(), profitTotalsSql(c.filter)), QStringList{c.totals}) << c.name;

    // In each detail row, the last column is sales minus cost: 151 - 117 = 34, and 32 - 40 = -8
    // for a loss.
    EXPECT_EQ(rowsOf(t.db(), profitDetailSql({})),
              (QStringList{u("G1|螺丝|M6|PC|上海|13|117|151|34"), u("G2|螺母|M6|PC|上海|4|40|32|-8")}));
}

TEST_P(Analyses, StockLimitsBelowCostAndPrices) {
    TestDb t(GetParam());
    addStockedGoods(t, "A", 100, 0, 120);
    addStockedGoods(t, "B", 0, 0, 500);
    addStockedGoods(t, "C", 100, 0, 100);
    addStockedGoods(t, "D", 0, 10, 5);
    addStockedGoods(t, "E", 50, 0, 0);
    // The expected rows show A's 120 over its limit of 100. C sits exactly at its limit of 100 and
    // is not listed. B has a limit of 0, so its 500 is not listed either.
    EXPECT_EQ(rowsOf(t.db(), stockLimitSql(StockPlan::TooMuch)), QStringList{"Goods A|M6|SH|PC|100|120"})
        << "a limit of 0 is none; stock at the limit is fine";
    EXPECT_EQ(rowsOf(t.db(), stockLimitSql(StockPlan::TooLittle)), QStringList{"Goods D|M6|SH|PC|10|5"});

    addSalesBook(t);
    struct Case {
        const char* name;
        QDate from, to;
        int listed;
    };
    // The fixture's sale falls on 3-3, so a range ending on 3-3 must include the whole of that
    // day.
    for (const Case& c : std::vector<Case>{{"the sale day is the end day", {2024, 3, 1}, {2024, 3, 3}, 1},
                                           {"before it", {2024, 3, 1}, {2024, 3, 2}, 0},
                                           {"the earliest day", {1900, 1, 1}, {1900, 1, 1}, 0}})
        EXPECT_EQ(rowsOf(t.db(), belowCostSql(c.from, c.to), 1).size(), c.listed) << c.name;
    EXPECT_EQ(rowsOf(t.db(), belowCostSql({2024, 3, 1}, {2024, 3, 3}), 1),
              QStringList{u("螺母|M6|上海|PC|4|10|8")});

    // The padded code " A " still finds goods A, so the lookup trims the text.
    EXPECT_EQ(rowsOf(t.db(), goodsPricesSql(" A ")), QStringList{"A|1|2|3|4"});
}
