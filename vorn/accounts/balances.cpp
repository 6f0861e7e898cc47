#include "vorn/accounts/balances.h"

#include "ledgero/newfunc.h"
#include "ledgero/schema.h"

#include <QSqlQuery>
#include <map>

namespace vorn::accounts {
using ledgero::Sql;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// One of the three sums: a grouped statement over the chosen partners, and the column it fills.
struct SumStep {
    QString status;
    QString select; // columns code, je; ":open" stands for the open-record test where needed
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
          "yskqmyue) "
          "GROUP BY dan_wei",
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

// Partner codes compare without letter case, as the database compares them.
struct NoCase {
    bool operator()(const QString& a, const QString& b) const {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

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
    if (nonZeroOnly)
        text += " WHERE COALESCE(" + t + ".je, 0) <> 0";
    return Sql(text, {});
}

QStringList balanceResultFields(BalanceKind kind) {
    const Settings& s = settings(kind);
    return {u("单位"), u("期初"), s.movement, s.settlement, u("金额"), u("操作员"), u("单位编码")};
}

void computeBalances(QSqlDatabase& db, BalanceKind kind, const std::function<void(const QString&)>& status) {
    const Settings& s = settings(kind);
    const auto say = [&](const QString& text) {
        if (status)
            status(text);
    };
    // Every figure starts again from nothing, so a receipt deleted or moved since the last run is gone.
    std::map<QString, std::map<QString, double>, NoCase> sums;
    for (const SumStep& step : s.steps) {
        say(step.status);
        QString select = step.select;
        select.replace(":open", ledgero::openRecordCondition(db, "jzrq"));
        QSqlQuery q = ledgero::run(db, Sql(select, {}));
        while (q.next())
            sums[ledgero::readText(q.value(0))][step.column] += ledgero::readDouble(q.value(1));
    }

    say(s.finalStatus);
    ledgero::WriteTransaction tx(db);
    QStringList codes;
    {
        QSqlQuery q = ledgero::run(db, Sql("SELECT DISTINCT " + s.code + " FROM " + s.workTable, {}));
        while (q.next())
            codes << ledgero::readText(q.value(0));
    }
    QSqlQuery update(db);
    ledgero::prepare(update, Sql("UPDATE " + s.workTable +
                                     " SET jeqc = :qc, jebqz = :bqz, jebqj = :bqj, je = :je "
                                     "WHERE " +
                                     s.code + " = :code",
                                 {}));
    for (const QString& code : codes) {
        const auto found = sums.find(code);
        const auto part = [&](const char* column) {
            return found == sums.end() ? 0.0 : ledgero::roundTo(found->second[column], 4);
        };
        const double opening = part("jeqc"), movements = part("jebqz"), settled = part("jebqj");
        update.bindValue(":qc", opening);
        update.bindValue(":bqz", movements);
        update.bindValue(":bqj", settled);
        update.bindValue(":je", ledgero::roundTo(opening + movements - settled, 2));
        update.bindValue(":code", code);
        ledgero::exec(update);
    }
    tx.commit();
}

} // namespace vorn::accounts
