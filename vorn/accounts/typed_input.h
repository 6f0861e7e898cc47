#pragma once
// What the clerk types into the account windows, parsed before anything uses it.
#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace vorn::accounts {

// A typed text that is no number or no date; the text says which, for the clerk.
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(const QString& message);
};

// A plain decimal number, blanks around it allowed ("12.50", "-3", " 7 "); anything else, the empty
// text included, throws ConversionError.
double parseAmount(const QString& text);

// The shortest decimal text of a number (up to 15 significant digits): 12.5, 600, -0.3.
QString numberText(double value);

// A date typed as eight digits yyyymmdd (or yyyy-mm-dd); a text that is no valid day throws
// ConversionError.
QDateTime parseTypedDate(const QString& text);

} // namespace vorn::accounts
