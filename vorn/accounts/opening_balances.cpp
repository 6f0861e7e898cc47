/*
 * Reads and saves the one opening receivable or payable row per partner through the ledgero row
 * classes, each bound to the given connection. A read returns 0 when the partner has no row. A
 * save fills the row's fields, then either replaces the existing row or adds a new one.
 */
#include "vorn/accounts/opening_balances.h"

#include "ledgero/yfkyue.h"
#include "ledgero/yskyue.h"

namespace vorn::accounts {
using ledgero::Sql;

namespace {

// The column name comes from the callers' literals; only the partner code is bound as a value.
Sql byPartner(const char* column, const QString& code) {
    return Sql(QString(" WHERE %1 = :code").arg(column), {{":code", ledgero::textValue(code)}});
}

template <class Row> Row rowOn(QSqlDatabase& db) {
    Row row;
    row.Connection = db;
    return row;
}

// Test and write in one transaction, so a partner never gets two opening rows.
template <class Row> void saveOpening(QSqlDatabase& db, Row& row, const Sql& key, void (Row::*replace)()) {
    // The existence test and the write share one transaction, and the commit runs only if neither
    // step throws.
    ledgero::WriteTransaction tx(db);
    if (row.isexist(key))
        (row.*replace)();
    else
        row.Add();
    tx.commit();
}

} // namespace

double openingReceivable(QSqlDatabase& db, const QString& customer) {
    auto row = rowOn<ledgero::Tyskyue>(db);
    // Get reports whether a row matched; a partner with no opening row reads as 0.
    return row.Get(byPartner("dwdm", customer)) ? row.je : 0;
}

double openingPayable(QSqlDatabase& db, const QString& supplier) {
    auto row = rowOn<ledgero::Tyfkyue>(db);
    return row.Get(byPartner("dw", supplier)) ? row.JE : 0;
}

void saveOpeningReceivable(QSqlDatabase& db, const QString& customer, double amount,
                           const QString& operatorCode, const QDateTime& now) {
    auto row = rowOn<ledgero::Tyskyue>(db);
    row.dwdm = customer;
    row.je = amount;
    row.CZY = operatorCode;
    row.rq = now;
    saveOpening(db, row, byPartner("dwdm", customer), &ledgero::Tyskyue::Updateorderdwdm);
}

void saveOpeningPayable(QSqlDatabase& db, const QString& supplier, double amount, const QString& operatorCode,
                        const QDateTime& now) {
    auto row = rowOn<ledgero::Tyfkyue>(db);
    row.DW = supplier;
    row.JE = amount;
    row.CZY = operatorCode;
    row.rq = now;
    saveOpening(db, row, byPartner("dw", supplier), &ledgero::Tyfkyue::Updateorderdw);
}

} // namespace vorn::accounts
