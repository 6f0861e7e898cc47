/*
 * Reads and writes the three settings of a document-number range (first, last and current) in
 * vorn.ini, with the keys chosen by document kind. currentInRange checks the stored current number
 * against the first and last. assign resets all three. advancePast and movePast change the current
 * number only through swapOption, so a window expecting a value that is no longer stored changes
 * nothing.
 */
#include "vorn/stock/number_range.h"

#include "ledgero/newfunc.h"
#include "vorn/shell/config.h"

#include <stdexcept>

namespace vorn::stock {

namespace {

struct RangeKeys {
    const char* first;
    const char* last;
    const char* current;
};

// Outbound and inbound ranges use separate key triples, so assigning one range never touches the
// other.
RangeKeys keysOf(DocumentKind kind) {
    return kind == DocumentKind::Outbound ? RangeKeys{"chuqsh", "chujsh", "chudq"}
                                          : RangeKeys{"ruqsh", "rujsh", "rudq"};
}

// Numbers compare byte by byte, a text that starts another one being the smaller.
bool notAfter(const QString& a, const QString& b) {
    // Byte order follows numeric order only for numbers of equal length: "0000000009" comes before
    // "0000000010", but "9" comes after "10".
    return a.toUtf8() <= b.toUtf8();
}

} // namespace

QString documentPrefix(DocumentKind kind) {
    return kind == DocumentKind::Outbound ? QStringLiteral("ch") : QStringLiteral("r");
}

NumberRange::NumberRange(QString programFolder, DocumentKind kind)
    : folder_(std::move(programFolder)), kind_(kind) {}

QString NumberRange::read(const char* key) const {
    return readOption(folder_, key).value_or(QString());
}

QString NumberRange::currentInRange() const {
    const RangeKeys keys = keysOf(kind_);
    const QString first = read(keys.first), last = read(keys.last), current = read(keys.current);
    // Missing keys read as empty strings. An empty text is never after any other, so an empty
    // current number with empty bounds passes and is returned empty.
    if (notAfter(first, last) && notAfter(first, current) && notAfter(current, last))
        return current;
    return QString();
}

bool NumberRange::assign(const QString& first, const QString& last) {
    const RangeKeys keys = keysOf(kind_);
    return writeOption(folder_, keys.first, first) && writeOption(folder_, keys.last, last) &&
           writeOption(folder_, keys.current, first);
}

QString NumberRange::first() const {
    return read(keysOf(kind_).first);
}

QString NumberRange::last() const {
    return read(keysOf(kind_).last);
}

bool NumberRange::advancePast(const QString& used) {
    // The swap happens only while the stored current value still equals `used`. HeldOther means a
    // different value is stored; Busy and Failed both end in an exception.
    switch (swapOption(folder_, keysOf(kind_).current, used, ledgero::addstring(used))) {
    case OptionSwap::Swapped:
        return true;
    case OptionSwap::HeldOther:
        return false;
    case OptionSwap::Busy:
        throw std::runtime_error(settingsBusyText(folder_).toStdString());
    case OptionSwap::Failed:
        break;
    }
    throw std::runtime_error("无法写入vorn.ini");
}

bool NumberRange::movePast(const QString& highestUsed) {
    const QString current = currentInRange();
    // Example: current "0000000005" with highestUsed "0000000007" is swapped to
    // ledgero::addstring("0000000007"). A current "0000000009" is left alone and the call gives
    // false.
    if (current.isEmpty() || !notAfter(current, highestUsed))
        return false;
    // Only from the number just read: a window that moved it on meanwhile keeps its move.
    return swapOption(folder_, keysOf(kind_).current, current, ledgero::addstring(highestUsed)) ==
           OptionSwap::Swapped;
}

QString OutboundNumberInRange(const QString& programFolder) {
    return NumberRange(programFolder, DocumentKind::Outbound).currentInRange();
}

QString InboundNumberInRange(const QString& programFolder) {
    return NumberRange(programFolder, DocumentKind::Inbound).currentInRange();
}

bool isRangeNumber(const QString& trimmedText) {
    // Only ASCII 0–9 passes, so "12345 67890" is ten characters long but fails on the space.
    if (trimmedText.size() != kRangeNumberLength)
        return false;
    for (const QChar c : trimmedText)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace vorn::stock
