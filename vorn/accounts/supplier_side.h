#pragma once
// Payments to suppliers and their opening payables: what the payment entry, the payments list and
// the opening payables window do to the database.
#include "ledgero/dbutil.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace vorn::accounts {

// A payment typed into the payment entry.
struct HandPayment {
    QString supplier; // code
    double amount = 0;
    QString method; // "现金", "银行" or "优惠"
    QDate date;
    QString operatorCode;
};

// Inserts the payment as an open one without an inbound number; returns its id.
int postPayment(QSqlDatabase& db, const HandPayment& payment);

// Every payment, open or closed, by hand or by an inbound document, between the two days (both
// whole; an invalid day is no bound) and of one supplier (empty: all), oldest first. Columns id, rq,
// fs, dw1 (supplier name), je, dw, czy.
ledgero::Sql paymentsSql(const QDate& from, const QDate& to, const QString& supplier);

} // namespace vorn::accounts
