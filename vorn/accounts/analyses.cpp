/*
 * Builds the SQL and named binds that the analysis windows run; nothing here executes a query. The
 * profit totals and detail queries share one WHERE clause built from a ProfitFilter, so both cover
 * the same lines. The stock, below-cost and price queries take their few inputs directly.
 */
#include "vorn/accounts/analyses.h"
#include "ledgero/utf8.h"

#include <QStringList>

namespace vorn::accounts {
using ledgero::Binds;
using ledgero::Sql;

namespace {

// Adds one AND-joined condition and its bind for each filled field. With no field filled the
// clause is empty and the query covers all of chuku. The goods code and handler are trimmed; the
// customer code is not.
Sql profitWhere(const ProfitFilter& f) {
    QStringList parts;
    Binds binds;
    if (!f.goodsCode.trimmed().isEmpty()) {
        parts << u("(名称码 = :bm)");
        binds.emplace_back(":bm", f.goodsCode.trimmed());
    }
    if (f.from.isValid()) {
        parts << u("(日期 >= :from)");
        binds.emplace_back(":from", ledgero::dateValue(f.from.startOfDay()));
    }
    if (f.to.isValid()) {
        parts << u("(日期 < :to)");
        // The upper bound is exclusive at the start of the following day, so a to-day of D keeps
        // every line stamped on D up to its last moment.
        binds.emplace_back(":to", ledgero::dateValue(f.to.addDays(1).startOfDay()));
    }
    if (!f.customer.isEmpty()) {
        parts << "(LLM = :llm)";
        binds.emplace_back(":llm", f.customer);
    }
    if (!f.handlerName.trimmed().isEmpty()) {
        parts << u("(经办人 = :handler)");
        binds.emplace_back(":handler", f.handlerName.trimmed());
    }
    return Sql(parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND "), binds);
}

} // namespace

Sql stockLimitSql(StockPlan plan) {
    const bool tooMuch = plan == StockPlan::TooMuch;
    // TooMuch compares stock with kcsx using >, and TooLittle compares it with kcxx using <. The
    // %1 <> 0 test drops goods that have no limit set.
    const QString limit = tooMuch ? "kcsx" : "kcxx";
    return Sql(u("SELECT mc AS 名称, gg AS 规格, cd AS 产地, dw AS 单位, %1 AS %2, kucun AS 实际库存 "
                 "FROM kucun_v WHERE (kucun %3 %1) AND (%1 <> 0) ORDER BY bm")
                   .arg(limit, tooMuch ? u("库存上限") : u("库存下限"), tooMuch ? ">" : "<"),
               {});
}

Sql profitTotalsSql(const ProfitFilter& filter) {
    const Sql where = profitWhere(filter);
    return Sql(u("SELECT SUM(数量) AS SL, SUM(SHOUJE) AS JE, SUM(金额) AS CBJE FROM chuku") + where.text,
               where.binds);
}

Sql profitDetailSql(const ProfitFilter& filter) {
    const Sql where = profitWhere(filter);
    return Sql(
        u("SELECT 名称码, 名称, 名称号 AS 规格, DW AS 单位, CD AS 产地, SUM(数量) AS 数量, "
          "SUM(金额) AS 成本金额, SUM(SHOUJE) AS 销售金额, SUM(SHOUJE) - SUM(金额) AS 利润 FROM chuku") +
            where.text + u(" GROUP BY 名称码, 名称, 名称号, DW, CD ORDER BY 名称码, 名称号, DW, CD"),
        where.binds);
}

Sql belowCostSql(const QDate& from, const QDate& to) {
    return Sql(u("SELECT 日期, 名称, 名称号, CD, DW, 数量, 单价, SHOUJIA FROM chuku "
                 "WHERE (SHOUJIA < 单价) AND (日期 >= :from) AND (日期 < :to) ORDER BY 日期, ID"),
               {{":from", ledgero::dateValue(from.startOfDay())},
                {":to", ledgero::dateValue(to.addDays(1).startOfDay())}});
}

Sql goodsPricesSql(const QString& goodsCode) {
    return Sql("SELECT bm, dj0, dj1, dj2, dj3 FROM mc WHERE bm = :bm", {{":bm", goodsCode.trimmed()}});
}

} // namespace vorn::accounts
