#pragma once
// Numbers and dates the clerk types, parsed before anything uses them, so no such text reaches a
// statement.
#include "vorn/widgets/numberformat.h"

#include <QDateTime>
#include <QString>
#include <stdexcept>

namespace vorn {

// A typed text that is no number or no date; the text says which, for the clerk.
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(const QString& message);
};

// typedNumber, or ConversionError with numberRefusal's text when the text is no number that can be
// stored as typed, with no more decimals than `kind` stores.
double parseAmount(const QString& text, NumberKind kind = NumberKind::Plain);

// typedMoment, or ConversionError ("'…' 不是有效的日期") when the text is no valid day.
QDateTime parseTypedDate(const QString& text);

} // namespace vorn
