/*
 * Gathers the shared workstation helpers: a replaceable clock behind the time stamp, two roundings
 * and tolerant quantity comparisons, a digit counter that reports overflow through a replaceable
 * handler, a pinyin initial lookup over GB 2312 code ranges, input-method switching through the
 * ImeController, and the screen size. The clock and the overflow handler each live in a
 * function-local static reached through its slot accessor, so setting one affects every later call
 * in the process. The counter and the pinyin lookup both work on code-page-936 bytes from
 * gbk::fromUtf8.
 */
#include "ledgero/newfunc.h"

#include "gbk/gbk.h"
#include "ledgero/ime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ledgero {
namespace {

std::function<QDateTime()>& clockSlot() {
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<void(const QString&)>& overflowSlot() {
    static std::function<void(const QString&)> handler;
    return handler;
}

struct PinyinRange {
    char initial;
    unsigned from, to;
};

// GB 2312 orders its level-1 characters by pinyin, so each initial is one range of codes.
constexpr PinyinRange kPinyinRanges[] = {
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
};

} // namespace

void setClock(std::function<QDateTime()> clock) {
    clockSlot() = std::move(clock);
}

QDateTime currentDateTime() {
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

QString GETDATETIME() {
    const QDateTime now = currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Pads to two digits with zeros, so month 3 gives "03"; the year goes through QString::number
    // unpadded.
    const auto two = [](int n) { return QString("%1").arg(n, 2, 10, QChar('0')); };
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + two(t.hour()) + two(t.minute());
}

double Rround(double value, std::int8_t decimals) {
    // Rounds the magnitude and puts the sign back, so -2.75 at one decimal gives -2.8, matching
    // 2.8.
    if (value < 0) {
        const double magnitude = Rround(-value, decimals);
        return magnitude == 0 ? 0.0 : -magnitude; // no negative zero
    }
    // Extended precision keeps the digit after the kept ones as the double holds it: 100 × 0.015 is
    // 1.4999… here, where double arithmetic would round it to 1.5.
    const long double whole = std::trunc(static_cast<long double>(value));
    // Only the fractional part is scaled; trace 2.75 at one decimal: whole 2, fraction 0.75,
    // scaled 7.5, kept 7, next digit 5, kept 8, result 2.8.
    const double fraction = static_cast<double>(value - whole);
    long double scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    const long double scaled = scale * fraction;
    long double kept = std::trunc(scaled);
    // Only the single digit after the kept ones decides: 0.0149 at two decimals gives scaled 1.49,
    // next digit 4, result 0.01.
    const long double nextDigit = std::trunc((scaled - kept) * 10);
    if (nextDigit >= 5)
        kept += 1;
    return static_cast<double>(kept / scale + whole);
}

double roundTo(double value, int decimals) {
    const long double scale = std::pow(10.0L, decimals);
    // std::round goes half away from zero, so 2.5 at zero decimals gives 3 and -2.5 gives -3.
    return static_cast<double>(std::round(value * scale) / scale);
}

namespace {

// 2^-40 of the largest magnitude involved: about 4096 units in the last place, which covers the
// residue of thousands of additions, while a batch of a million still tells 0.000001 apart.
double quantityTolerance(double a, double b, double scale) {
    // The floor of 1.0 keeps the tolerance at least 2^-40 near zero; with 1000 as the largest it
    // is about 9.1e-10.
    const double largest = std::max({std::fabs(a), std::fabs(b), std::fabs(scale), 1.0});
    return std::ldexp(largest, -40);
}

} // namespace

bool sameQuantity(double a, double b, double scale) {
    return std::fabs(a - b) <= quantityTolerance(a, b, scale);
}

bool quantityExceeds(double a, double b, double scale) {
    // Strictly more than the tolerance, so values that sameQuantity calls equal never exceed one
    // another.
    return a - b > quantityTolerance(a, b, scale);
}

void setOverflowHandler(std::function<void(const QString&)> handler) {
    overflowSlot() = std::move(handler);
}

QString overflowMessage() {
    return QString::fromUtf8("发生溢出");
}

QString incrementDigits(const QString& text, bool& overflowed) {
    const std::string bytes = gbk::fromUtf8(text.toStdString());
    if (bytes.empty())
        throw std::invalid_argument("'' 不是有效的整数值");
    const std::string next = gbk::incrementDigits(bytes, overflowed);
    // Each byte of the counter becomes one Latin-1 character, so the result has as many characters
    // as `next` has bytes.
    return QString::fromLatin1(next.data(), static_cast<qsizetype>(next.size()));
}

QString addstring(const QString& text) {
    bool overflowed = false;
    QString result = incrementDigits(text, overflowed);
    // The incremented text comes back even after an overflow; the message goes to the handler when
    // one is set, else to the Qt log.
    if (overflowed) {
        if (overflowSlot())
            overflowSlot()(overflowMessage());
        else
            qWarning().noquote() << overflowMessage();
    }
    return result;
}

QChar GetPYIndexChar(const QString& text) {
    // Only the first two characters are converted; the first two bytes form the code, the second
    // taken as 0 when there is one byte, and the first range holding it gives the initial.
    const std::string bytes = gbk::fromUtf8(text.left(2).toStdString());
    if (bytes.empty())
        return QChar(' ');
    const unsigned first = static_cast<unsigned char>(bytes[0]);
    const unsigned second = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    const unsigned code = first * 256 + second;
    for (const PinyinRange& r : kPinyinRanges)
        if (code >= r.from && code <= r.to)
            return QChar(r.initial);
    return QChar(' ');
}

bool OpenIme(const QString& name, bool evenUnseen) {
    if (name.isEmpty())
        return true;
    ImeController& ime = imeController();
    // onRequest hears every non-empty name before the lookup, even one that is not installed.
    ime.onRequest(name);
    const QString installed = ime.find(name);
    if (installed.isEmpty())
        return true;
    // Switched before the framework knows the window, the switch lands on another input context.
    if (!ime.hasProgramFocus() && !evenUnseen)
        return false;
    ime.activate(installed);
    // Reports what the controller shows after the switch, not merely that activate ran.
    return ime.isOn(installed);
}

void closeIme() {
    ImeController& ime = imeController();
    if (ime.inputMethodActive())
        ime.switchOff();
}

QSize screenResolution() {
    // Without a QGuiApplication there is no screen to ask, so an empty size comes back.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

bool Resolution(std::uint16_t, std::uint16_t) {
    return false;
}

} // namespace ledgero
