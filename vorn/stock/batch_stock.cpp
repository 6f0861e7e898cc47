/*
 * Writes per-code stock sums from kucun into the chosen list yueqm, and totals that list.
 * sumChosenStock first reads all sums into memory. It then updates yueqm inside one write
 * transaction with a single prepared statement. chosenStockSql and chosenStockTotals only read
 * yueqm.
 */
#include "vorn/stock/batch_stock.h"

#include "ledgero/newfunc.h"

#include <QSqlQuery>
#include <vector>

namespace vorn::stock {
using ledgero::Sql;

Sql chosenStockSql(bool nonZeroOnly) {
    // In SQL a NULL 数量3 makes `<> 0` unknown, not true, so a row with no quantity is left out as
    // well.
    return nonZeroOnly ? Sql(QString::fromUtf8("SELECT * FROM yueqm WHERE 数量3 <> 0"), {})
                       : Sql("SELECT * FROM yueqm", {});
}

int sumChosenStock(QSqlDatabase& db, const std::function<void(int, int)>& progress) {
    struct Sum {
        QString code;
        double quantity, amount;
    };
    std::vector<Sum> sums;
    {
        QSqlQuery q = ledgero::run(
            db, Sql(QString::fromUtf8("SELECT BM, SUM(qmkucun) AS sl, SUM(qmjine) AS je FROM kucun "
                                      "WHERE EXISTS (SELECT 1 FROM yueqm WHERE yueqm.名称码 = kucun.BM) "
                                      "GROUP BY BM ORDER BY BM"),
                    {}));
        while (q.next())
            // Rounded to the four decimals amounts are kept with, so no residue of the additions
            // shows or decides "删除库存为0的".
            sums.push_back({ledgero::readText(q.value(0)),
                            ledgero::roundTo(ledgero::readDouble(q.value(1)), 4),
                            ledgero::roundTo(ledgero::readDouble(q.value(2)), 4)});
    }
    ledgero::WriteTransaction tx(db);
    QSqlQuery update(db);
    // The statement is prepared once; each loop pass only rebinds the three values and executes
    // it.
    ledgero::prepare(update,
                     Sql(QString::fromUtf8("UPDATE yueqm SET 数量3 = :sl, 金额3 = :je WHERE 名称码 = :bm"),
                         {{":sl", 0.0}, {":je", 0.0}, {":bm", QString()}}));
    const int count = int(sums.size());
    for (int i = 0; i < count; ++i) {
        update.bindValue(":sl", sums[i].quantity);
        update.bindValue(":je", sums[i].amount);
        update.bindValue(":bm", sums[i].code);
        ledgero::exec(update);
        // Progress is reported after each executed update, so done runs from 1 to count; with no
        // sums it is never called and 0 is returned.
        if (progress)
            progress(i + 1, count);
    }
    tx.commit();
    return count;
}

StockTotals chosenStockTotals(QSqlDatabase& db) {
    QSqlQuery q =
        ledgero::run(db, Sql(QString::fromUtf8("SELECT SUM(数量3) AS SL, SUM(金额3) AS JE FROM yueqm"), {}));
    StockTotals t;
    if (q.next()) {
        t.quantity = q.value(0);
        t.amount = q.value(1);
    }
    return t;
}

} // namespace vorn::stock
