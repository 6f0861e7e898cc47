#pragma once
// The stock ledger of one goods item over a date range: the ledger rows of kucunmx headed by an
// opening row with the balance before the start. The opening row is made here, for the window that
// shows it, and never stored, so workstations cannot see or delete each other's.
#include "vorn/reports/report_engine.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace vorn::stock {

// The summary text of the opening row. Rows stored with it (left by older versions) are never read.
inline const QString kOpeningSummary = QStringLiteral("上期结转");

// The columns of a ledger row, in table order.
const QStringList& ledgerFields();

struct LedgerBalance {
    double quantity = 0;
    double unitCost = 0;
    double amount = 0;
};

// The balance of the ledger row with the highest id dated before `start`; zeros without a start date
// or without such a row.
LedgerBalance openingBalance(QSqlDatabase& db, const QString& code, const QDate& start);

// The ledger of goods item `code` from `start` to the whole of `end` (an invalid date leaves that side
// open): the opening row first (its operator is `operatorCode`), then the rows by date, rows of one
// date in ledger order. Keys are the fields of ledgerFields(); the opening row has only zhaiyao, the
// three kucun balance fields and czy.
ReportRows queryLedger(QSqlDatabase& db, const QString& code, const QDate& start, const QDate& end,
                       const QString& operatorCode);

// Sums of the movements in the rows: quantity and amount in and out.
struct LedgerTotals {
    double inQuantity = 0;
    double inAmount = 0;
    double outQuantity = 0;
    double outAmount = 0;
};
LedgerTotals ledgerTotals(const ReportRows& rows);

} // namespace vorn::stock
