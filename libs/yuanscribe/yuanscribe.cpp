#include "yuanscribe/yuanscribe.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace yuanscribe {
namespace {

const char16_t kDigits[] = u"零壹贰叁肆伍陆柒捌玖";

QString digit(unsigned d) {
    return QString(QChar(kDigits[d]));
}

// 1 to 9999.
QString groupText(unsigned n) {
    static const char16_t* const units[] = {u"仟", u"佰", u"拾", u""};
    QString s;
    bool started = false, zeroPending = false;
    for (unsigned i = 0, div = 1000; i < 4; ++i, div /= 10) {
        const unsigned d = n / div % 10;
        if (d == 0) {
            zeroPending = started;
            continue;
        }
        if (zeroPending)
            s += digit(0);
        s += digit(d) + QString::fromUtf16(units[i]);
        started = true;
        zeroPending = false;
    }
    return s;
}

// Above 0 and below 10^16.
QString yuanText(std::uint64_t n) {
    constexpr std::uint64_t wan = 10000, yi = wan * wan;
    if (n < wan)
        return groupText(static_cast<unsigned>(n));
    const std::uint64_t unit = n >= yi ? yi : wan;
    const std::uint64_t high = n / unit, low = n % unit;
    QString s = yuanText(high) + QChar(unit == yi ? u'亿' : u'万');
    if (low > 0)
        s += (low < unit / 10 ? digit(0) : QString()) + yuanText(low);
    return s;
}

// The amount in fen, rounded half away from zero on its shortest decimal text.
std::uint64_t roundedFen(double magnitude) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
    const std::string text(buf, res.ptr);
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1) + "000";
    std::uint64_t fen = std::stoull(whole) * 100;
    if (!frac.empty())
        fen += (frac[0] - '0') * 10 + (frac[1] - '0') + (frac[2] >= '5' ? 1 : 0);
    return fen;
}

} // namespace

QString moneyText(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16)
        return {};
    const std::uint64_t fen = roundedFen(std::fabs(amount));
    if (fen == 0)
        return QString::fromUtf16(u"零元整");
    const std::uint64_t yuan = fen / 100;
    const unsigned jiao = fen / 10 % 10, fenDigit = fen % 10;
    QString s = amount < 0 ? QString(QChar(u'负')) : QString();
    if (yuan > 0)
        s += yuanText(yuan) + QChar(u'元');
    if (jiao > 0)
        s += digit(jiao) + QChar(u'角');
    else if (fenDigit > 0 && yuan > 0)
        s += digit(0);
    s += fenDigit > 0 ? digit(fenDigit) + QChar(u'分') : QString(QChar(u'整'));
    return s;
}

} // namespace yuanscribe

extern "C" const char* MoneyConvert(double amount) {
    thread_local std::string text;
    text = yuanscribe::moneyText(amount).toStdString();
    return text.c_str();
}
