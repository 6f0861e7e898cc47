#pragma once
// Receipts from customers and their opening receivables: what the receipt entry, the receipt
// correction, the opening receivables window and the receipts query do to the database.
#include "ledgero/dbutil.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

namespace vorn::accounts {

// The administrator sees and corrects every operator's receipts.
inline const QString kAdministratorCode = QStringLiteral("00");

// A receipt typed into the receipt entry: cash ("现金") or cheque ("支票").
struct HandReceipt {
    QString customer; // code
    double amount = 0;
    QDateTime date;
    bool cash = true;
    QString operatorCode;
};

// Inserts the receipt as an open one without an outbound number; returns its id.
int postReceipt(QSqlDatabase& db, const HandReceipt& receipt);

// A correction or deletion the database did not take: the receipt is gone, belongs to a sale, is
// closed or was entered by another operator.
class ReceiptRefused : public std::runtime_error {
public:
    explicit ReceiptRefused(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The open receipts entered by hand that `operatorCode` may correct (all of them for the
// administrator), by customer and by day (both days whole), oldest first. Columns dan_wei,
// shi_jian, dw1 (customer name), jin_e, fang_shi, id.
struct CorrectionFilter {
    QString operatorCode;
    QString customer; // code; empty: every customer
    QDate from, to;   // invalid: no bound
};
ledgero::Sql handReceiptsSql(const QSqlDatabase& db, const CorrectionFilter& filter);

// Rewrite customer and amount, or delete, one receipt of that list. The row is tested again in the
// statement itself; anything but exactly one changed row throws ReceiptRefused and changes nothing.
void correctReceipt(QSqlDatabase& db, int id, const QString& customer, double amount,
                    const QString& operatorCode);
void deleteReceipt(QSqlDatabase& db, int id, const QString& operatorCode);

// The receipts query: every condition is optional.
enum class ReceiptMethod { Any, Cash, Bank, Discount };
struct ReceiptFilter {
    QString customer; // code
    QDate from, to;   // the end day is included whole
    QString number;   // outbound number as stored ("ch" + ten characters)
    ReceiptMethod method = ReceiptMethod::Any;
};
// Columns 时间, 金额, 方式, 单号, oldest first.
ledgero::Sql receiptsSql(const ReceiptFilter& filter);
// One row, column JE: the sum, NULL when nothing matches.
ledgero::Sql receiptsTotalSql(const ReceiptFilter& filter);

// The outbound-number field: a short number gets zeros in front up to ten characters.
QString padOutboundNumber(const QString& text);

} // namespace vorn::accounts
