/*
 * Builds the stock ledger of one goods item from kucunmx. openingBalance reads the balance of the
 * last row before the start date; queryLedger turns it into a first row that is never stored, then
 * adds the rows in range sorted by date; ledgerTotals sums the in and out movements of any row
 * list. Both queries skip rows whose zhaiyao equals kOpeningSummary, so the only row carrying that
 * summary is the one made here. ledgerFields fixes both the SELECT column order and each row's
 * keys, and the window relies on the same order for its grid columns.
 */
#include "vorn/stock/stock_ledger.h"

#include "ledgero/dbutil.h"
#include "vorn/stock/query_support.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <utility>
#include <vector>

namespace vorn::stock {
using ledgero::Sql;

const QStringList& ledgerFields() {
    // Built on the first call and kept, so the returned reference stays valid. The order must
    // match the SELECT in queryLedger, which reads each value by its position i.
    static const QStringList fields{"id",
                                    "bm",
                                    "mc",
                                    "gg",
                                    "tm",
                                    "rq",
                                    "dw",
                                    "danhao",
                                    "zhaiyao",
                                    "rukushuliang",
                                    "rukudanjia",
                                    "rukujine",
                                    "chukushuliang",
                                    "chukudanjia",
                                    "chukujine",
                                    "kucunshuliang",
                                    "kucundanjia",
                                    "kucunjine",
                                    "czy"};
    return fields;
}

LedgerBalance openingBalance(QSqlDatabase& db, const QString& code, const QDate& start) {
    LedgerBalance b;
    // Without a start date there is nothing before the range, so the balance is zero and no query
    // runs.
    if (!start.isValid())
        return b;
    // COALESCE turns a NULL zhaiyao into '' so that such rows still pass the <> test. The row is
    // chosen by highest id, not by latest date. rq < dayStart(start) leaves out the start day
    // itself.
    QSqlQuery q =
        ledgero::run(db, Sql("SELECT kucunshuliang, kucundanjia, kucunjine FROM kucunmx "
                             "WHERE COALESCE(zhaiyao,'') <> :opening AND rq < :start AND bm = :bm "
                             "ORDER BY id DESC LIMIT 1",
                             {{":opening", kOpeningSummary}, {":start", dayStart(start)}, {":bm", code}}));
    if (q.next()) {
        b.quantity = ledgero::readDouble(q.value(0));
        b.unitCost = ledgero::readDouble(q.value(1));
        b.amount = ledgero::readDouble(q.value(2));
    }
    return b;
}

ReportRows queryLedger(QSqlDatabase& db, const QString& code, const QDate& start, const QDate& end,
                       const QString& operatorCode) {
    const LedgerBalance opening = openingBalance(db, code, start);
    ReportRow first;
    for (const QString& field : ledgerFields())
        first.insert(field, QVariant());
    first["zhaiyao"] = kOpeningSummary;
    first["kucunshuliang"] = opening.quantity;
    first["kucundanjia"] = opening.unitCost;
    first["kucunjine"] = opening.amount;
    first["czy"] = operatorCode;

    // The joined list puts the columns in ledgerFields order, so q.value(i) below belongs to
    // ledgerFields()[i].
    QString text = "SELECT " + ledgerFields().join(", ") +
                   " FROM kucunmx WHERE COALESCE(zhaiyao,'') <> :opening AND bm = :bm";
    ledgero::Binds binds{{":opening", kOpeningSummary}, {":bm", code}};
    // Each bound is added only for a valid date. An open side adds no condition and no bind.
    if (start.isValid()) {
        text += " AND rq >= :start";
        binds.emplace_back(":start", dayStart(start));
    }
    if (end.isValid()) {
        // Before the next day, so every time of the end day counts.
        text += " AND rq < :after";
        binds.emplace_back(":after", dayStart(end.addDays(1)));
    }
    text += " ORDER BY id";
    QSqlQuery q = ledgero::run(db, Sql(text, binds));
    // Each row's date is read once: parsing the stored text inside the comparisons costs more than
    // the query.
    std::vector<std::pair<QDateTime, ReportRow>> dated;
    while (q.next()) {
        ReportRow row;
        for (int i = 0; i < ledgerFields().size(); ++i)
            row.insert(ledgerFields()[i], q.value(i));
        QDateTime when = ledgero::readDate(row.value("rq"));
        dated.emplace_back(std::move(when), std::move(row));
    }
    // Two valid dates compare by time, an invalid date sorts before any valid one, and two invalid
    // dates tie. The sort is stable, so ties keep their id order. Example: ids 1 (time t2), 2 (no
    // date) and 3 (time t1 < t2) come out as 2, 3, 1.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        const QDateTime &da = a.first, &db = b.first;
        return da.isValid() && db.isValid() ? da < db : !da.isValid() && db.isValid();
    });
    ReportRows rows;
    rows.reserve(qsizetype(dated.size()) + 1);
    for (auto& [when, row] : dated)
        rows << std::move(row);
    // Prepended after the sort so the opening row, which has no rq, stays first.
    rows.prepend(first);
    return rows;
}

LedgerTotals ledgerTotals(const ReportRows& rows) {
    LedgerTotals t;
    for (const ReportRow& row : rows) {
        t.inQuantity += ledgero::readDouble(row.value("rukushuliang"));
        t.inAmount += ledgero::readDouble(row.value("rukujine"));
        t.outQuantity += ledgero::readDouble(row.value("chukushuliang"));
        t.outAmount += ledgero::readDouble(row.value("chukujine"));
    }
    return t;
}

} // namespace vorn::stock
