/*
 * Checks and converts what the clerk types: amounts must be plain decimal numbers and dates must
 * be eight digits or year-month-day with dashes. Amounts go back to text through numberText. Any
 * failure throws ConversionError, with the raw text quoted in the message.
 */
#include "vorn/accounts/typed_input.h"

#include "ledgero/dbutil.h"

#include <QRegularExpression>
#include <cmath>

namespace vorn::accounts {

ConversionError::ConversionError(const QString& message) : std::invalid_argument(message.toStdString()) {}

double parseAmount(const QString& text) {
    // Only plain decimals: no exponents, hex, "inf" or "nan", which toDouble would let through.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = text.trimmed();
    bool ok = plain.match(t).hasMatch();
    const double value = ok ? t.toDouble(&ok) : 0;
    // Any infinite result is refused as well as an unreadable one.
    if (!ok || !std::isfinite(value))
        throw ConversionError(QString::fromUtf8("'%1' 不是有效的浮点数值").arg(text));
    return value;
}

QString numberText(double value) {
    // Zero, negative zero included, prints as "0"; otherwise 15 significant digits with trailing
    // zeros dropped, so 0.1+0.2 prints "0.3".
    return value == 0 ? QStringLiteral("0") : QString::number(value, 'g', 15);
}

QDateTime parseTypedDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^\\d{8}$|^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    const QString t = text.trimmed();
    // A text of any other shape never reaches parseDateText, so "2024/3/5" yields an invalid date
    // and throws below.
    const QDateTime date = shape.match(t).hasMatch() ? ledgero::parseDateText(t) : QDateTime();
    if (!date.isValid())
        throw ConversionError(QString::fromUtf8("'%1' 不是有效的日期").arg(text));
    return date;
}

} // namespace vorn::accounts
