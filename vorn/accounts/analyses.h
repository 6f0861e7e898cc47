#pragma once
// What the analysis windows read: goods outside their stock limits, sales with their cost and profit,
// lines sold below cost, and the price levels of one goods item. Nothing here writes.
#include "ledgero/dbutil.h"

#include <QDate>
#include <QString>

namespace vorn::accounts {

// Goods whose stock is above their upper limit (名称, 规格, 产地, 单位, 库存上限, 实际库存) or below their
// lower limit (… 库存下限, 实际库存). A limit of 0 means none.
enum class StockPlan { TooMuch, TooLittle };
ledgero::Sql stockLimitSql(StockPlan plan);

// The profit query's conditions, each optional; the end day is included whole.
struct ProfitFilter {
    QString goodsCode;
    QDate from, to; // invalid: no bound
    QString customer;
    QString handlerName; // as the sale stores its handler, in 经办人
};
// One row SL, JE, CBJE: the sums of quantity, sales and cost (NULL when no line matches).
ledgero::Sql profitTotalsSql(const ProfitFilter& filter);
// Per goods item, unit and origin: 名称码, 名称, 规格, 单位, 产地, 数量, 成本金额, 销售金额, 利润.
ledgero::Sql profitDetailSql(const ProfitFilter& filter);

// Outbound lines sold below their cost price between the two days (both whole): 日期, 名称, 名称号, CD,
// DW, 数量, 单价, SHOUJIA.
ledgero::Sql belowCostSql(const QDate& from, const QDate& to);

// The four price levels of one goods item: bm, dj0, dj1, dj2, dj3.
ledgero::Sql goodsPricesSql(const QString& goodsCode);

} // namespace vorn::accounts
