#include "yuanscribe/yuanscribe.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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
    // Zeros at the end of the higher group or at the start of the lower one are one 零.
    if (low > 0)
        s += (high % 10 == 0 || low < unit / 10 ? digit(0) : QString()) + yuanText(low);
    return s;
}

// The amount (0 to below 10^16) in fen, rounded half away from zero on its shortest decimal text;
// nothing when the text cannot be had.
std::optional<std::uint64_t> roundedFen(double magnitude) {
    // Below a thousandth even the shortest text is long (5e-324 has over 300 digits) and rounds to 0.
    if (magnitude < 0.001)
        return 0;
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
    if (written.ec != std::errc())
        return std::nullopt;
    const std::string_view text(buf, written.ptr - buf);
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    std::uint64_t yuan = 0;
    const auto read = std::from_chars(whole.data(), whole.data() + whole.size(), yuan);
    if (read.ec != std::errc() || read.ptr != whole.data() + whole.size())
        return std::nullopt;
    std::string frac = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));
    frac += "000";
    for (size_t i = 0; i < 3; ++i)
        if (frac[i] < '0' || frac[i] > '9')
            return std::nullopt;
    return yuan * 100 + unsigned(frac[0] - '0') * 10 + unsigned(frac[1] - '0') + (frac[2] >= '5' ? 1 : 0);
}

} // namespace

QString moneyText(double amount) {
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16)
        return {};
    const std::optional<std::uint64_t> rounded = roundedFen(std::fabs(amount));
    if (!rounded)
        return {};
    const std::uint64_t fen = *rounded;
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
    // Nothing may escape through the C entry point: a failure is an empty text.
    try {
        text = yuanscribe::moneyText(amount).toStdString();
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}
