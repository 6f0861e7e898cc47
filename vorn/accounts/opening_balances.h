#pragma once
// Opening receivables (yskyue) and payables (yfkyue): one row per partner.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace vorn::accounts {

// The partner's opening amount; 0 without a row.
double openingReceivable(QSqlDatabase& db, const QString& customer);
double openingPayable(QSqlDatabase& db, const QString& supplier);

// Writes the partner's one opening row; a second save replaces amount, date and operator.
void saveOpeningReceivable(QSqlDatabase& db, const QString& customer, double amount,
                           const QString& operatorCode, const QDateTime& now);
void saveOpeningPayable(QSqlDatabase& db, const QString& supplier, double amount, const QString& operatorCode,
                        const QDateTime& now);

} // namespace vorn::accounts
