#pragma once
// How every number is shown: in grids, their footers, their prints and their Excel sheets, and in the
// printed documents. A column's kind decides; numbers stand right-aligned.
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
// The number in a cell's value, when it holds one: numeric types, and for a kind other than Plain
// also a text that reads as a number (drivers hand some decimal columns over as text).
bool numberIn(const QVariant& value, NumberKind kind, double* number);
// Excel's number format for the kind.
QString excelNumberFormat(NumberKind kind);

} // namespace vorn
