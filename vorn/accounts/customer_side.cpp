/*
 * Builds the database side of customer receipts: inserting a hand receipt, listing, correcting or
 * deleting open hand-entered receipts, and the filtered receipts query with its total. Corrections
 * go through changeOneReceipt, which appends the id test, the hand-entered-and-open test and, for
 * non-administrators, the operator test to the writing statement itself, so the permission check
 * and the write cannot drift apart. The row list and the total share receiptConditions, so both
 * cover the same receipts. Day bounds become half-open ranges that run from the start of the first
 * day to the start of the day after the last.
 */
#include "vorn/accounts/customer_side.h"
#include "ledgero/utf8.h"

#include <QSqlQuery>

namespace vorn::accounts {
using ledgero::Binds;
using ledgero::Sql;

namespace {

// The receipts the correction window may touch: entered by hand (no outbound number) and open.
QString handEnteredOpen(const QSqlDatabase& db) {
    // Hand-entered means NUMBER1 is NULL or empty; the open-record test on jzrq comes from ledgero
    // for this connection's engine.
    return "COALESCE(number1,'') = '' AND " + ledgero::openRecordCondition(db, "jzrq");
}

// Runs a correction statement and insists that it changed exactly the one receipt.
void changeOneReceipt(QSqlDatabase& db, QString text, Binds binds, const QString& operatorCode,
                      const QString& refusal) {
    // The caller passes the statement without a WHERE clause and supplies the :id bind; all tests
    // are added here.
    text += " WHERE id = :id AND " + handEnteredOpen(db);
    if (operatorCode != kAdministratorCode) {
        text += " AND czy = :czy";
        binds.emplace_back(":czy", ledgero::textValue(operatorCode));
    }
    ledgero::WriteTransaction tx(db);
    QSqlQuery q = ledgero::run(db, Sql(text, binds));
    // Throwing before commit leaves the transaction uncommitted; zero rows means the id is
    // missing, closed, tied to an outbound number or owned by another operator.
    if (q.numRowsAffected() != 1)
        throw ReceiptRefused(refusal);
    tx.commit();
}

// The conditions of the receipts query, in the window's order.
Sql receiptConditions(const ReceiptFilter& f) {
    QStringList parts;
    Binds binds;
    if (!f.customer.isEmpty()) {
        parts << "(dan_wei = :dw)";
        binds.emplace_back(":dw", f.customer);
    }
    if (f.from.isValid()) {
        parts << "(shi_jian >= :from)";
        binds.emplace_back(":from", ledgero::dateValue(f.from.startOfDay()));
    }
    // The end bound is exclusive at the start of the next day, so a filter ending on the 5th keeps
    // everything before the start of the 6th and includes all of the 5th.
    if (f.to.isValid()) {
        parts << "(shi_jian < :to)";
        binds.emplace_back(":to", ledgero::dateValue(f.to.addDays(1).startOfDay()));
    }
    if (!f.number.trimmed().isEmpty()) {
        parts << "(NUMBER1 = :nu)";
        binds.emplace_back(":nu", f.number.trimmed());
    }
    switch (f.method) {
    case ReceiptMethod::Cash:
        parts << u("(fang_shi = '现金')");
        break;
    case ReceiptMethod::Bank:
        parts << u("(fang_shi IN ('支票','银行'))");
        break;
    // A discount matches both spellings stored in fang_shi.
    case ReceiptMethod::Discount:
        parts << u("(fang_shi IN ('you_hui','优惠'))");
        break;
    case ReceiptMethod::Any:
        break;
    }
    // With no conditions the text is empty, so the caller's statement has no WHERE clause and
    // covers every receipt.
    return Sql(parts.isEmpty() ? QString() : " WHERE " + parts.join(" AND "), binds);
}

} // namespace

ReceiptRefused::ReceiptRefused(const QString& message) : std::runtime_error(message.toStdString()) {}

// The insert sets no NUMBER1, which makes the receipt hand-entered and so correctable through
// handReceiptsSql.
int postReceipt(QSqlDatabase& db, const HandReceipt& r) {
    ledgero::WriteTransaction tx(db);
    QSqlQuery q = ledgero::run(db, Sql("INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, shi_jian, czy) "
                                       "VALUES (:dw, :je, :fs, :sj, :czy) RETURNING id",
                                       {{":dw", ledgero::textValue(r.customer)},
                                        {":je", r.amount},
                                        {":fs", r.cash ? u("现金") : u("支票")},
                                        {":sj", ledgero::dateValue(r.date)},
                                        {":czy", ledgero::textValue(r.operatorCode)}}));
    // Returns 0 when the insert gives no row back; finish releases the result before the commit.
    const int id = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    tx.commit();
    return id;
}

Sql handReceiptsSql(const QSqlDatabase& db, const CorrectionFilter& f) {
    // This WHERE clause is always present, so every optional filter below is appended with AND.
    QString text = "SELECT a.dan_wei, a.shi_jian, b.mc AS dw1, a.jin_e, a.fang_shi, a.id FROM shoukuan a"
                   " LEFT JOIN chukudanwei b ON a.dan_wei = b.bm WHERE " +
                   handEnteredOpen(db);
    Binds binds;
    if (f.operatorCode != kAdministratorCode) {
        text += " AND a.czy = :czy";
        binds.emplace_back(":czy", ledgero::textValue(f.operatorCode));
    }
    if (!f.customer.isEmpty()) {
        text += " AND a.dan_wei = :dw";
        binds.emplace_back(":dw", f.customer);
    }
    if (f.from.isValid()) {
        text += " AND a.shi_jian >= :from";
        binds.emplace_back(":from", ledgero::dateValue(f.from.startOfDay()));
    }
    if (f.to.isValid()) {
        text += " AND a.shi_jian < :to";
        binds.emplace_back(":to", ledgero::dateValue(f.to.addDays(1).startOfDay()));
    }
    return Sql(text + " ORDER BY a.shi_jian, a.id", binds);
}

void correctReceipt(QSqlDatabase& db, int id, const QString& customer, double amount,
                    const QString& operatorCode) {
    changeOneReceipt(db, "UPDATE shoukuan SET dan_wei = :dw, jin_e = :je",
                     {{":dw", ledgero::textValue(customer)}, {":je", amount}, {":id", id}}, operatorCode,
                     u("只能修改本人录入且未结账的收款记录"));
}

void deleteReceipt(QSqlDatabase& db, int id, const QString& operatorCode) {
    changeOneReceipt(db, "DELETE FROM shoukuan", {{":id", id}}, operatorCode,
                     u("只能删除本人录入且未结账的收款记录"));
}

Sql receiptsSql(const ReceiptFilter& f) {
    const Sql where = receiptConditions(f);
    return Sql(u("SELECT shi_jian AS 时间, jin_e AS 金额, fang_shi AS 方式, NUMBER1 AS 单号 FROM shoukuan") +
                   where.text + " ORDER BY shi_jian, id",
               where.binds);
}

Sql receiptsTotalSql(const ReceiptFilter& f) {
    const Sql where = receiptConditions(f);
    return Sql("SELECT SUM(jin_e) AS JE FROM shoukuan" + where.text, where.binds);
}

// Short numbers get leading zeros up to ten characters, for example "123" becomes "0000000123";
// empty text or text of ten or more characters is returned as it is.
QString padOutboundNumber(const QString& text) {
    if (text.isEmpty() || text.size() >= 10)
        return text;
    return QString(10 - text.size(), '0') + text.trimmed();
}

} // namespace vorn::accounts
