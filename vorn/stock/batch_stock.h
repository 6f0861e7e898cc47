#pragma once
// The batch stock query's sums: the remaining quantity and cost value of every stock batch of each
// goods item in the chosen list yueqm, written into the list, and the grand totals over the list.
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QVariant>
#include <functional>

namespace vorn::stock {

// The chosen list; with `nonZeroOnly` only rows whose quantity is known and not 0.
ledgero::Sql chosenStockSql(bool nonZeroOnly);

// Writes each chosen goods item's summed stock into 数量3 and 金额3 (codes compared without case);
// items without batches keep them empty. `progress` hears (done, count) once per summed item.
// Returns the number of items summed.
int sumChosenStock(QSqlDatabase& db, const std::function<void(int, int)>& progress = {});

// Totals over every row of the chosen list, whatever a grid shows; null when there is nothing to sum.
struct StockTotals {
    QVariant quantity;
    QVariant amount;
};
StockTotals chosenStockTotals(QSqlDatabase& db);

} // namespace vorn::stock
