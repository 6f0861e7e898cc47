#pragma once
// The supplier statement (opening row, payments and inbound lines from a start date, 本期合计 and
// 期末应付款) built in this connection's own payables work table, and the payables summary per
// supplier over an optional date range.
#include "ledgero/dbutil.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace vorn::accounts {

// Rebuilds the statement of `supplier` from the day `start` in this connection's yfkqmyue (the rows
// without a partner code; the payables query's chosen rows stay). An invalid `start` is the earliest
// date: the opening row then holds the opening payable alone. Inbound lines marked k are left out.
// Every part is read from one moment of the books; `betweenReads` runs after each part but the last
// (tests post a document there).
void buildSupplierStatement(QSqlDatabase& db, const QString& supplier, const QDate& start,
                            const std::function<void()>& betweenReads = {});

// The statement rows rq, bz, jebqz, jebqj: opening first, then by date, 本期合计 before 期末应付款.
ledgero::Sql supplierStatementSql();

// What the statement's rows sum to when each movement counts once: the opening and every payment
// and inbound line, without the two closing rows (so they equal the 本期合计 row).
struct StatementTotals {
    double owed = 0; // jebqz
    double paid = 0; // jebqj
};
StatementTotals supplierStatementTotals(QSqlDatabase& db);

// Per supplier with some non-zero amount in the range: 单位编码, 单位, 入库金额, 现金付款, 银行付款,
// 付款合计, 优惠, 本月应付, by name. Invalid days are no bound; the end day is included whole. Every
// inbound line counts (closed or marked k too); payments by their method only; no opening payables.
ledgero::Sql payablesSummarySql(const QDate& from, const QDate& to);

} // namespace vorn::accounts
