#include "vorn/widgets/numberformat.h"

#include "gridspill/gridspill.h"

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

int storedDecimals(NumberKind kind) {
    // Prices and kept money show the decimals they hold, up to four.
    if (kind == NumberKind::Price || kind == NumberKind::KeptMoney)
        return 4;
    return numberDecimals(kind);
}

namespace {

// The typed decimal as numberText writes numbers: no sign for zero, no "+", no leading zeros before
// the digit in front of the point, no trailing zeros after it. "-007.50" reads "-7.5".
QString canonicalDecimal(const QString& plain) {
    QString t = plain;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    t = withoutTrailingZeros(t);
    while (t.size() > 1 && t.startsWith(QLatin1Char('0')) && t.at(1) != QLatin1Char('.'))
        t.remove(0, 1);
    return negative && t != QLatin1String("0") ? QLatin1Char('-') + t : t;
}

enum class Refusal { None, NoNumber, TooLarge, TooManyDigits, TooManyDecimals };

Refusal checkTyped(const QString& text, NumberKind kind, double* value) {
    // Only plain decimals: no exponents, hex, "inf" or "nan", which toDouble would let through.
    const QString t = text.trimmed();
    if (!plainDecimal(t))
        return Refusal::NoNumber;
    bool ok = false;
    *value = t.toDouble(&ok);
    if (!ok || !fitsStoredNumber(*value))
        return Refusal::TooLarge;
    const QString typed = canonicalDecimal(t);
    // The double holds a decimal near the one typed; only when it reads back as the one typed is
    // every digit kept.
    if (numberText(*value) != typed)
        return Refusal::TooManyDigits;
    const qsizetype point = typed.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(typed.size() - point - 1);
    if (storedDecimals(kind) >= 0 && decimals > storedDecimals(kind))
        return Refusal::TooManyDecimals;
    return Refusal::None;
}

} // namespace

bool isPlainDecimal(const QString& text) {
    return plainDecimal(text.trimmed());
}

std::optional<double> typedNumber(const QString& text, NumberKind kind) {
    double value = 0;
    if (checkTyped(text, kind, &value) != Refusal::None)
        return std::nullopt;
    return value == 0 ? 0.0 : value;
}

QString numberRefusal(const QString& text, NumberKind kind) {
    double value = 0;
    const QString quoted = QStringLiteral("'%1'").arg(text.trimmed());
    switch (checkTyped(text, kind, &value)) {
    case Refusal::NoNumber:
    case Refusal::None:
        break;
    case Refusal::TooLarge:
        return unstorableRefusal(quoted);
    case Refusal::TooManyDigits:
        return quoted +
               QStringLiteral(" 超出可保存的精度：数值最多保存 %1 位有效数字").arg(keptSignificantDigits);
    case Refusal::TooManyDecimals:
        return quoted + QStringLiteral(" 超出可保存的精度：最多 %1 位小数").arg(storedDecimals(kind));
    }
    return QStringLiteral("'%1' 不是有效的浮点数值").arg(text);
}

QString typedRefusal(const QString& text, NumberKind kind, const QString& noNumber) {
    return isPlainDecimal(text) ? numberRefusal(text, kind) : noNumber;
}

std::optional<double> editedNumber(const QString& text, std::optional<double> held, NumberKind kind) {
    if (held && text == numberText(*held))
        return held;
    return typedNumber(text, kind);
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
    case NumberKind::KeptMoney:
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
    if (kind == NumberKind::Price || kind == NumberKind::KeptMoney)
        return unsignedZero(withoutTrailingZeros(gridspill::decimalText(value, 4), 2));
    const int decimals = numberDecimals(kind);
    if (decimals >= 0)
        return unsignedZero(gridspill::decimalText(value, decimals));
    // Fifteen significant digits drop the binary noise of sums; no exponent for large values.
    const double magnitude = value == 0 ? 0 : std::floor(std::log10(std::abs(value)));
    const int decimalsShown = int(std::clamp(14 - magnitude, 0.0, 10.0));
    return unsignedZero(withoutTrailingZeros(gridspill::decimalText(value, decimalsShown)));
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
    case NumberKind::KeptMoney:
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
