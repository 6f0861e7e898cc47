#pragma once
// How every number and date is shown: in grids, their footers, their prints and their Excel sheets, and
// in the printed documents. A column's kind decides for numbers; numbers stand right-aligned.
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vorn {

enum class NumberKind {
    Plain,     // any other number: no needless decimals
    Quantity,  // no needless decimals
    Money,     // amounts and prices: two decimals
    FineMoney, // money kept to four decimals: the stock ledger's unit cost, stocktake amounts
};

// The decimals a kind always shows; -1 for as many as the value needs.
int numberDecimals(NumberKind kind);
QString numberDisplay(double value, NumberKind kind);
// Whether a value is of a numeric type.
bool isNumberType(const QVariant& value);
// The number in a cell's value, when it holds one: numeric types, and for a kind other than Plain
// also a text that reads as a number (drivers hand some decimal columns over as text).
bool numberIn(const QVariant& value, NumberKind kind, double* number);
// Excel's number format for the kind.
QString excelNumberFormat(NumberKind kind);

// Dates read back as "yyyy-MM-dd HH:mm:ss" text on SQLite and as date-times on PostgreSQL; both show
// in that form, and a date without a time of day as "yyyy-MM-dd".
QString dateDisplay(const QDate& date);
QString dateTimeDisplay(const QDateTime& moment);
// The text of a cell's date or date-time value in the forms above; false for a value of another type.
bool dateIn(const QVariant& value, QString* text);

} // namespace vorn
