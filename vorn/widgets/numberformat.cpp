#include "vorn/widgets/numberformat.h"

#include <algorithm>
#include <cmath>

namespace vorn {

int numberDecimals(NumberKind kind) {
    switch (kind) {
    case NumberKind::Money:
        return 2;
    case NumberKind::FineMoney:
        return 4;
    case NumberKind::Plain:
    case NumberKind::Quantity:
        break;
    }
    return -1;
}

QString numberDisplay(double value, NumberKind kind) {
    if (!std::isfinite(value))
        return QString::number(value);
    const int decimals = numberDecimals(kind);
    QString text;
    if (decimals >= 0) {
        text = QString::number(value, 'f', decimals);
    } else {
        // Fifteen significant digits drop the binary noise of sums; no exponent for large values.
        const double rounded = QString::number(value, 'g', 15).toDouble();
        const int magnitude = rounded == 0 ? 0 : int(std::floor(std::log10(std::abs(rounded))));
        text = QString::number(rounded, 'f', std::clamp(14 - magnitude, 0, 10));
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    }
    // A value that rounds to zero shows no sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

bool isNumberType(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool numberIn(const QVariant& value, NumberKind kind, double* number) {
    if (isNumberType(value)) {
        *number = value.toDouble();
        return true;
    }
    if (value.typeId() != QMetaType::QString || kind == NumberKind::Plain)
        return false;
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (ok)
        *number = d;
    return ok;
}

QString excelNumberFormat(NumberKind kind) {
    switch (kind) {
    case NumberKind::Money:
        return QStringLiteral("0.00");
    case NumberKind::FineMoney:
        return QStringLiteral("0.0000");
    case NumberKind::Plain:
    case NumberKind::Quantity:
        break;
    }
    return QStringLiteral("General");
}

QString dateDisplay(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeDisplay(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool dateIn(const QVariant& value, QString* text) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        *text = value.isNull() ? QString() : dateTimeDisplay(value.toDateTime());
        return true;
    case QMetaType::QDate:
        *text = value.isNull() ? QString() : dateDisplay(value.toDate());
        return true;
    default:
        return false;
    }
}

} // namespace vorn
