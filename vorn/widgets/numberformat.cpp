#include "vorn/widgets/numberformat.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Trailing zeros of the decimals and a bare point go; "0.50" reads "0.5", "600." reads "600".
QString withoutTrailingZeros(QString text, int keep = 0) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    while (text.size() > point + 1 + keep && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString unsignedZero(QString text) {
    // A value that rounds to zero shows no sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

bool plainDecimal(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return plain.match(text).hasMatch();
}

} // namespace

bool fitsStoredNumber(double value) {
    return std::isfinite(value) && std::abs(value) < storedNumberLimit;
}

std::optional<double> typedNumber(const QString& text) {
    // Only plain decimals: no exponents, hex, "inf" or "nan", which toDouble would let through.
    const QString t = text.trimmed();
    bool ok = plainDecimal(t);
    const double value = ok ? t.toDouble(&ok) : 0;
    if (!ok || !fitsStoredNumber(value))
        return std::nullopt;
    return value;
}

QString numberRefusal(const QString& text) {
    if (plainDecimal(text.trimmed()))
        return unstorableRefusal(QStringLiteral("'%1'").arg(text.trimmed()));
    return QStringLiteral("'%1' 不是有效的浮点数值").arg(text);
}

QString unstorableRefusal(const QString& what) {
    return what + QStringLiteral(" 超出可保存的范围：数值须小于 10 的 16 次方");
}

QString numberText(double value) {
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::number(value);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QDateTime typedMoment(const QString& input) {
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4})(?:([-/"
        ".])(\\d{1,2})\\2(\\d{1,2})|(\\d{2})(\\d{2}))(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = shape.match(input.trimmed());
    if (!m.hasMatch())
        return {};
    const bool separated = !m.captured(2).isEmpty();
    const QDate day(m.captured(1).toInt(), m.captured(separated ? 3 : 5).toInt(),
                    m.captured(separated ? 4 : 6).toInt());
    QTime time(0, 0);
    if (m.hasCaptured(7))
        time = QTime(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt());
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time);
}

QDate typedDate(const QString& text) {
    return typedMoment(text).date();
}

QString dateRefusal(const QString& text) {
    return QStringLiteral("'%1' 不是有效的日期").arg(text);
}

int numberDecimals(NumberKind kind) {
    switch (kind) {
    case NumberKind::Money:
    case NumberKind::Price:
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
    if (kind == NumberKind::Price)
        return unsignedZero(withoutTrailingZeros(QString::number(value, 'f', 4), 2));
    const int decimals = numberDecimals(kind);
    if (decimals >= 0)
        return unsignedZero(QString::number(value, 'f', decimals));
    // Fifteen significant digits drop the binary noise of sums; no exponent for large values.
    const double magnitude = value == 0 ? 0 : std::floor(std::log10(std::abs(value)));
    const int decimalsShown = int(std::clamp(14 - magnitude, 0.0, 10.0));
    return unsignedZero(withoutTrailingZeros(QString::number(value, 'f', decimalsShown)));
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
    case NumberKind::Price:
        return QStringLiteral("0.00##");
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
