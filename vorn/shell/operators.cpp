/*
 * Reads and writes the PASS operator table through ledgero::run, with every value bound as a named
 * parameter. Listing, context loading and preference updates are single statements; adding and
 * deleting first require the acting operator to be the administrator. Passwords are kept only as
 * the MD5 digests that passwordDigest makes.
 */
#include "operators.h"

#include "gbk/gbk.h"
#include "ledgero/dbutil.h"
#include "ledgero/newfunc.h"
#include "rights.h"
#include "sigpak/md5.h"

#include <QSqlError>

namespace vorn {
using ledgero::Sql;

namespace {
// Reads columns by name, so the SELECT's column order does not matter; a query with no rows gives
// an empty vector.
std::vector<OperatorRow> readOperators(QSqlDatabase& db, const Sql& sql) {
    QSqlQuery q = ledgero::run(db, sql);
    std::vector<OperatorRow> rows;
    while (q.next())
        rows.push_back({ledgero::readText(q.value("BM")), ledgero::readText(q.value("CZY")),
                        ledgero::readText(q.value("DW")), ledgero::readText(q.value("PASSWORD1"))});
    return rows;
}
} // namespace

std::vector<OperatorRow> loginOperators(QSqlDatabase& db) {
    // Highest code first: codes "01", "03", "02" list as 03, 02, 01.
    return readOperators(db, Sql("SELECT DW, CZY, BM, PASSWORD1 FROM PASS ORDER BY BM DESC", {}));
}

std::vector<OperatorRow> allOperators(QSqlDatabase& db) {
    return readOperators(db, Sql("SELECT DW, CZY, BM, PASSWORD1 FROM PASS ORDER BY BM", {}));
}

QString loginEntryText(const QString& entry) {
    // An empty entry becomes six spaces, so a blank login is digested as six blanks, not as the
    // empty string.
    return entry.isEmpty() ? QString(6, ' ') : entry;
}

QString passwordDigest(const QString& password) {
    return sigpak::MD5Print(sigpak::MD5String(password));
}

bool passwordFits(const QString& password) {
    // Counts the length of the converted code-page-936 text, not characters: four Chinese
    // characters of two bytes each fit exactly, and nine ASCII letters do not.
    return gbk::fromUtf8(password.toStdString()).size() <= 8;
}

OperatorContext loadOperatorContext(QSqlDatabase& db, const QString& code) {
    QSqlQuery q = ledgero::run(db, Sql("select * from pass where BM = :c", {{":c", code}}));
    OperatorContext c;
    // With no row for the code, every field of the returned context stays empty.
    if (q.next()) {
        c.name = ledgero::readText(q.value("CZY"));
        c.company = ledgero::readText(q.value("DW"));
        c.ime = ledgero::readText(q.value("IME"));
        c.picture = ledgero::readText(q.value("PIC"));
        c.pictureStyle = ledgero::readText(q.value("PicStat"));
    }
    return c;
}

void setPasswordDigest(QSqlDatabase& db, const QString& code, const QString& digest) {
    ledgero::run(db, Sql("update pass set password1 = :d where bm = :c", {{":d", digest}, {":c", code}}));
}

void setOperatorIme(QSqlDatabase& db, const QString& code, const QString& ime) {
    ledgero::run(
        db, Sql("UPDATE pass SET IME = :i WHERE BM = :c", {{":i", ledgero::textValue(ime)}, {":c", code}}));
}

void setOperatorBackground(QSqlDatabase& db, const QString& code, const QString& picture,
                           const QString& placement) {
    ledgero::run(db, Sql("UPDATE PASS SET PIC = :p, PicStat = :s WHERE BM = :c",
                         {{":p", ledgero::textValue(picture)}, {":s", placement}, {":c", code}}));
}

QString addOperator(QSqlDatabase& db, const QString& actingOperator, const QString& name,
                    const QString& initialPassword) {
    // Checked before any query, so a refusal reads and stores nothing.
    requireAdministrator(actingOperator);
    // NULL codes sort first on SQLite and last on PostgreSQL: leave them out on both.
    QSqlQuery q =
        ledgero::run(db, Sql("SELECT BM, DW FROM PASS WHERE BM IS NOT NULL ORDER BY BM DESC LIMIT 1", {}));
    QString lastCode, company;
    if (q.next()) {
        lastCode = ledgero::readText(q.value("BM"));
        company = ledgero::readText(q.value("DW"));
    }
    // An empty table, or one with only NULL codes, starts the count from "00"; the new row copies
    // the company of the row with the highest code.
    bool overflowed = false;
    const QString code = ledgero::incrementDigits(lastCode.isEmpty() ? QString("00") : lastCode, overflowed);
    // Past the last code the count wraps round to "00", the administrator's code.
    if (overflowed)
        throw OperatorCodesUsedUp();
    ledgero::run(db, Sql("INSERT INTO PASS (PASSWORD1, DW, CZY, BM) VALUES (:d, :w, :n, :c)",
                         {{":d", passwordDigest(initialPassword)},
                          {":w", ledgero::textValue(company)},
                          {":n", name},
                          {":c", code}}));
    return code;
}

void deleteOperator(QSqlDatabase& db, const QString& actingOperator, const QString& code) {
    requireAdministrator(actingOperator);
    // Both deletes share one transaction: any exception rolls it back, so the operator and its
    // rights rows are never removed one without the other, and the exception is rethrown.
    ledgero::beginWrite(db);
    try {
        ledgero::run(db, Sql("DELETE FROM PASS WHERE bm = :c", {{":c", code}}));
        ledgero::run(db, Sql("DELETE FROM czyqx WHERE czybm = :c", {{":c", code}}));
    } catch (...) {
        db.rollback();
        throw;
    }
    // A failed commit is reported as DbError carrying the driver's error text.
    if (!db.commit())
        throw ledgero::DbError(db.lastError().text());
}

} // namespace vorn
