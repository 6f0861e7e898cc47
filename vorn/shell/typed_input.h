#pragma once
// Numbers and dates the clerk types, parsed before anything uses them, so no such text reaches a
// statement.
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

namespace vorn {

// A typed text that is no number or no date; the text says which, for the clerk.
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(const QString& message);
};

// A plain decimal number, blanks around it allowed ("12.50", "-3", " 7 "); nothing for anything else,
// the empty text, exponents, hex, "inf" and "nan" included.
std::optional<double> typedNumber(const QString& text);

// typedNumber, or ConversionError ("'abc' 不是有效的浮点数值") when the text is no such number.
double parseAmount(const QString& text);

// The shortest decimal text of a number (up to 15 significant digits): 12.5, 600, -0.3.
QString numberText(double value);

// A date typed as eight digits yyyymmdd (or yyyy-mm-dd); a text that is no valid day throws
// ConversionError.
QDateTime parseTypedDate(const QString& text);

} // namespace vorn
