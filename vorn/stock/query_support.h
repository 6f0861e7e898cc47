#pragma once
// Small pieces the stock query windows share: how a sum or total is shown, and the rows of a list
// handed to a report.
#include "vorn/reports/report_engine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQueryModel;

namespace vorn::stock {

// The first moment of `day`, bound as a date; "before the next day's first moment" takes a whole end day.
QVariant dayStart(const QDate& day);

// A total beside a list, shown by the kind of the column it sums; empty for a null value.
QString totalText(const QVariant& value, NumberKind kind);

// Every row of `model` (all fetched), keyed by field name; only `fields` when given.
ReportRows modelRows(QSqlQueryModel& model, const QStringList& fields = {});

} // namespace vorn::stock
