#include "vorn/accounts/balances.h"
#include "ledgero/utf8.h"

#include "ledgero/dialect.h"
#include "ledgero/newfunc.h"
#include "ledgero/schema.h"

#include <QSqlQuery>

namespace vorn::accounts {
using ledgero::Sql;

namespace {

// One of the three sums: a grouped statement over the chosen partners (columns code, je; ":open" stands
// for the open-record test where needed), and the column it fills.
struct SumStep {
    QString status;
    QString select;
    QString column;
};

struct Settings {
    QString workTable, code, partners, movement, settlement;
    std::vector<SumStep> steps;
    QString finalStatus;
};

const Settings& settings(BalanceKind kind) {
    static const Settings receivable{
        "yskqmyue",
        "dwdm",
        "chukudanwei",
        u("销售"),
        u("收款"),
        {{u("正在对销售记录进行汇总。。。。。。"),
          "SELECT llm AS code, SUM(shouje) AS je FROM chuku WHERE llm IN (SELECT dwdm FROM yskqmyue) "
          "GROUP BY llm",
          "jebqz"},
         {u("正在对期初应收款进行汇总。。。。。。"),
          "SELECT dwdm AS code, SUM(je) AS je FROM yskyue WHERE dwdm IN (SELECT dwdm FROM yskqmyue) "
          "GROUP BY dwdm",
          "jeqc"},
         {u("正在对收款记录进行汇总。。。。。。"),
          "SELECT dan_wei AS code, SUM(jin_e) AS je FROM shoukuan WHERE dan_wei IN (SELECT dwdm FROM "
          "yskqmyue) GROUP BY dan_wei",
          "jebqj"}},
        u("正在计算。。。。。。")};
    static const Settings payable{
        "yfkqmyue",
        "dw",
        "rukudanwei",
        u("进货"),
        u("付款"),
        {{u("正在对进货记录进行汇总"),
          u("SELECT lym AS code, SUM(金额) AS je FROM ruku WHERE lym IN (SELECT dw FROM yfkqmyue) "
            "AND :open AND COALESCE(k,'') = '' GROUP BY lym"),
          "jebqz"},
         {u("正在对期初应付款进行汇总"),
          "SELECT dw AS code, SUM(je) AS je FROM yfkyue WHERE dw IN (SELECT dw FROM yfkqmyue) GROUP BY dw",
          "jeqc"},
         {u("正在对付款记录进行汇总"),
          "SELECT dw AS code, SUM(je) AS je FROM fukuan WHERE dw IN (SELECT dw FROM yfkqmyue) AND :open "
          "GROUP BY dw",
          "jebqj"}},
        u("正在计算")};
    return kind == BalanceKind::Receivable ? receivable : payable;
}

} // namespace

QString balanceWorkTable(BalanceKind kind) {
    return settings(kind).workTable;
}

QString balanceCodeColumn(BalanceKind kind) {
    return settings(kind).code;
}

void prepareBalanceWorkTable(QSqlDatabase& db, BalanceKind kind) {
    ledgero::schema::createSessionTable(db, settings(kind).workTable);
}

Sql balanceCandidatesSql(BalanceKind kind, const QString& keyword) {
    const Settings& s = settings(kind);
    QString text = u("SELECT mc AS 单位, bm AS 单位编码 FROM ") + s.partners + " WHERE bm NOT IN (SELECT " +
                   s.code + " FROM " + s.workTable + " WHERE " + s.code + " IS NOT NULL)";
    ledgero::Binds binds;
    if (!keyword.isEmpty()) {
        text += QString(" AND (zjm LIKE :k1%1 OR mc LIKE :k2%1)").arg(ledgero::kLikeEscape);
        binds = {{":k1", ledgero::likeContains(keyword)}, {":k2", ledgero::likeContains(keyword)}};
    }
    return Sql(text + " ORDER BY bm", binds);
}

Sql balanceResultSql(BalanceKind kind, bool nonZeroOnly) {
    const Settings& s = settings(kind);
    const QString t = s.workTable;
    QString text = u("SELECT a.mc AS 单位, %1.jeqc AS 期初, %1.jebqz AS %2, %1.jebqj AS %3, %1.je AS 金额, "
                     "%1.czy AS 操作员, %1.%4 AS 单位编码 FROM %1 LEFT JOIN %5 a ON a.bm = %1.%4")
                       .arg(t, s.movement, s.settlement, s.code, s.partners);
    // Rows without a partner code are another window's work rows on this connection (the statement's).
    text += " WHERE " + t + "." + s.code + " IS NOT NULL";
    if (nonZeroOnly)
        text += " AND COALESCE(" + t + ".je, 0) <> 0";
    return Sql(text, {});
}

QStringList balanceResultFields(BalanceKind kind) {
    const Settings& s = settings(kind);
    return {u("单位"), u("期初"), s.movement, s.settlement, u("金额"), u("操作员"), u("单位编码")};
}

void computeBalances(QSqlDatabase& db, BalanceKind kind, const std::function<void(const QString&)>& status) {
    const Settings& s = settings(kind);
    const ledgero::Engine engine = ledgero::engineOf(db);
    const auto say = [&](const QString& text) {
        if (status)
            status(text);
    };
    // One statement for all chosen partners: the three grouped sums joined to the chosen codes. Every
    // figure starts again from nothing, so a receipt deleted or moved since the last run is gone.
    QStringList figures, joins;
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const SumStep& step = s.steps[i];
        say(step.status);
        QString select = step.select;
        select.replace(":open", ledgero::openRecordCondition(db, "jzrq"));
        const QString alias = QString("s%1").arg(i);
        figures << ledgero::roundedSql(engine, "COALESCE(" + alias + ".je, 0)", 4) + " AS " + step.column;
        joins << " LEFT JOIN (" + select + ") " + alias + " ON " + alias + ".code = c.code";
    }
    say(s.finalStatus);
    const QString text =
        QString(
            "UPDATE %1 SET jeqc = f.jeqc, jebqz = f.jebqz, jebqj = f.jebqj, je = %2 "
            "FROM (SELECT c.code, %3 FROM (SELECT DISTINCT %4 AS code FROM %1 WHERE %4 IS NOT NULL) c%5) f "
            "WHERE %1.%4 = f.code")
            .arg(s.workTable, ledgero::roundedSql(engine, "f.jeqc + f.jebqz - f.jebqj", 2),
                 figures.join(", "), s.code, joins.join(""));
    // Only this connection's work table is written; the books are read as they stand at one moment.
    ledgero::ReadSnapshot snapshot(db);
    // PostgreSQL would compile this statement to machine code first, which costs more than running it.
    if (engine == ledgero::Engine::PostgreSQL)
        ledgero::run(db, Sql("SET LOCAL jit = off", {}));
    ledgero::run(db, Sql(text, {}));
    snapshot.commit();
}

} // namespace vorn::accounts
