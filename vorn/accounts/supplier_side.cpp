/*
 * Writes and lists supplier payments. postPayment copies a HandPayment into a Tfukuan row and adds
 * it inside a write transaction. paymentsSql appends each given bound as a bound parameter to one
 * SELECT over fukuan joined to the supplier names.
 */
#include "vorn/accounts/supplier_side.h"

#include "ledgero/fukuan.h"

namespace vorn::accounts {
using ledgero::Binds;
using ledgero::Sql;

int postPayment(QSqlDatabase& db, const HandPayment& p) {
    ledgero::Tfukuan row;
    row.Connection = db;
    row.DW = p.supplier;
    row.JE = p.amount;
    row.FS = p.method;
    // Only the day is kept, stored at 00:00 of that day.
    row.rq = p.date.startOfDay();
    row.CZY = p.operatorCode;
    ledgero::WriteTransaction tx(db);
    row.Add();
    tx.commit();
    return row.ID;
}

Sql paymentsSql(const QDate& from, const QDate& to, const QString& supplier) {
    // WHERE 1=1 lets every optional filter below be appended with AND.
    QString text = "SELECT a.id, a.rq, a.fs, b.mc AS dw1, a.je, a.dw, a.czy FROM fukuan a"
                   " LEFT JOIN rukudanwei b ON b.bm = a.dw WHERE 1=1";
    Binds binds;
    if (from.isValid()) {
        text += " AND a.rq >= :from";
        binds.emplace_back(":from", ledgero::dateValue(from.startOfDay()));
    }
    if (to.isValid()) {
        text += " AND a.rq < :to";
        // The end bound is exclusive at the start of the following day, so the whole end day
        // counts. For example, to = 2024-02-10 gives a.rq < 2024-02-11 00:00, which takes a
        // payment at 23:59:30 on the 10th.
        binds.emplace_back(":to", ledgero::dateValue(to.addDays(1).startOfDay()));
    }
    if (!supplier.isEmpty()) {
        text += " AND a.dw = :dw";
        binds.emplace_back(":dw", supplier);
    }
    // Ordering by id after the date keeps payments of the same moment in insertion order.
    return Sql(text + " ORDER BY a.rq, a.id", binds);
}

} // namespace vorn::accounts
