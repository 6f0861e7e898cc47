#pragma once
// How every number and date is shown: in grids, their footers, their prints and their Excel sheets, and
// in the printed documents. A column's kind decides for numbers; numbers stand right-aligned.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace vorn {

enum class NumberKind {
    Plain,     // any other number: no needless decimals
    Quantity,  // no needless decimals
    Money,     // amounts and prices: two decimals
    FineMoney, // money kept to four decimals: the stock ledger's unit cost, stocktake amounts
    Price,     // unit prices: the decimals they hold up to the four stored, at least two
    KeptMoney, // amounts kept to four decimals (the inbound lines): shown as prices are
};

// Every quantity, price and amount stays below this size: the money columns hold sixteen digits before
// the point. A double keeps every digit of a decimal only up to fifteen significant digits (cents below
// 10^13, for instance); typedNumber refuses a typed number whose digits it would not keep.
inline constexpr double storedNumberLimit = 1e16;
// The significant digits a double always keeps exactly.
inline constexpr int keptSignificantDigits = 15;
// Whether a number can be stored as it is: finite and below storedNumberLimit in size.
bool fitsStoredNumber(double value);

// The decimals a kind stores and shows at most: money 2, prices and the four-decimal amounts 4; -1 for
// any number.
int storedDecimals(NumberKind kind);

// A plain decimal number as a clerk types it, blanks around it allowed ("12.50", "-3", " 7 "), stored
// as a double that reads back as exactly the number typed, with no more decimals than `kind` stores.
// Nothing for anything else: the empty text, exponents, hex, "inf", "nan", numbers too large to store,
// digits the double would not keep (100000000000000.01), decimals beyond the kind's (2.675 of money).
std::optional<double> typedNumber(const QString& text, NumberKind kind = NumberKind::Plain);
// Whether a text is written as a plain decimal, whether or not typedNumber takes it.
bool isPlainDecimal(const QString& text);
// Why typedNumber refused a text, in the clerk's words: "'abc' 不是有效的浮点数值", or that the number
// is too large, too long or has too many decimals to store.
QString numberRefusal(const QString& text, NumberKind kind = NumberKind::Plain);
// The refusal for a text typedNumber refused: numberRefusal's for a plain decimal it cannot keep, the
// window's own `noNumber` text ("数值非法", "非法数值") for any other text.
QString typedRefusal(const QString& text, NumberKind kind, const QString& noNumber);
// What an editor that started from a stored number (its numberText) holds now: the stored number
// itself while the text is as it started, so a field passed through stores what it held, even a
// number with more decimals than may be typed; else typedNumber of the text.
std::optional<double> editedNumber(const QString& text, std::optional<double> held, NumberKind kind);
// Why a number worked out from typed ones (a product, a sum, a stock after a document) cannot be
// stored: `what` names it, e.g. "可乐 金额".
QString unstorableRefusal(const QString& what);
// The shortest plain decimal text that reads back as the same number, never with an exponent: 12.5,
// 600, 0.00005. What an editor starts from, so a value left untouched is stored unchanged.
QString numberText(double value);

// A day typed as year, month and day: "2026-03-05", "2026/3/5", "2026.03.05" or "20260305", optionally
// followed by a time of day ("14:30" or "14:30:15"). Invalid for any other text and for a day the
// calendar does not have.
QDateTime typedMoment(const QString& text);
QDate typedDate(const QString& text);
// "'…' 不是有效的日期", for a text typedMoment refused.
QString dateRefusal(const QString& text);

// The decimals a kind always shows; -1 for as many as the value needs.
int numberDecimals(NumberKind kind);
// A number as its kind shows it, rounded as the books round (gridspill::decimalText: half away from
// zero on the value's 15-significant-digit decimal, as the engines' ROUND): 2.675 of money and 1.5 ×
// 0.15 show 2.68 and 0.23, what a query rounding them in SQL gives, so shown parts add up to shown
// totals. Beyond 15 digits it shows every digit the value was typed with (12345678901234.56).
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
