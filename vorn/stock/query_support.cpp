/*
 * Shared helpers for the stock query windows. One binds a day's first moment as a date value, one
 * turns a possibly null sum into display text by its number kind, and one copies a query model
 * into report rows keyed by field name, after fetching the model in full.
 */
#include "vorn/stock/query_support.h"

#include "gridspill/gridspill.h"
#include "ledgero/dbutil.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn::stock {

QVariant dayStart(const QDate& day) {
    return ledgero::dateValue(QDateTime(day, QTime(0, 0)));
}

QString totalText(const QVariant& value, NumberKind kind) {
    // SUM over no rows gives a null value, so a filter that matches nothing shows a blank total
    // rather than 0.
    if (value.isNull() || !value.isValid())
        return QString();
    return numberDisplay(value.toDouble(), kind);
}

ReportRows modelRows(QSqlQueryModel& model, const QStringList& fields) {
    // Fetches every row first, since a query model may hold only the rows fetched so far and
    // rowCount would then cut the report short.
    gridspill::fetchAll(model);
    ReportRows rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QSqlRecord record = model.record(r);
        ReportRow row;
        // With no field list, every column of the record is copied under its own name.
        if (fields.isEmpty())
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.value(i));
        else
            for (const QString& field : fields) {
                const int i = record.indexOf(field); // a field the statement lacks stays empty
                row.insert(field, i < 0 ? QVariant() : record.value(i));
            }
        rows << row;
    }
    return rows;
}

} // namespace vorn::stock
