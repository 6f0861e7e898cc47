#pragma once
// Document-number ranges: the first, last and current number of outbound and inbound documents, kept
// per workstation in section "option" of vorn.ini in the program folder.
#include <QString>

namespace vorn::stock {

enum class DocumentKind { Outbound, Inbound };

// The prefix a document shows and stores before its number: "ch" outbound, "r" inbound.
QString documentPrefix(DocumentKind kind);

// The current number only ever moves forward (or starts afresh when a range is assigned): every window
// shows a number the range once held, so a number behind the current one may stand on a document of
// another window, and the range never goes back onto it. A failed save leaves a gap instead.
class NumberRange {
public:
    NumberRange(QString programFolder, DocumentKind kind);

    DocumentKind kind() const { return kind_; }

    // The current number when it lies between the first and the last (compared as text); else empty.
    QString currentInRange() const;
    // The range's first and last number as stored; empty when missing.
    QString first() const;
    QString last() const;

    // Stores a new range; the current number starts at its first number. False when vorn.ini could
    // not be written.
    bool assign(const QString& first, const QString& last);

    // Moves the current number from `used` on to the next (which may lie past the last number, leaving
    // no number until a new range is assigned), only while it still is `used`: a range assigned
    // meanwhile stays at its first number, and a range another window moved further stays there. True
    // when it moved. Throws std::runtime_error when vorn.ini cannot be written (saying so, and naming
    // the file when another program holds it), so a save that cannot take its number fails.
    bool advancePast(const QString& used);
    // Moves a current number that lies in the range, not after `highestUsed`, on to the number after
    // it, so a range left on numbers that documents hold gives way to the next free one. True when it
    // moved; failures are ignored, as the save that asks is refused anyway.
    bool movePast(const QString& highestUsed);

private:
    QString read(const char* key) const;

    QString folder_;
    DocumentKind kind_;
};

// The range test of the document windows, on vorn.ini in `programFolder`.
QString OutboundNumberInRange(const QString& programFolder);
QString InboundNumberInRange(const QString& programFolder);

// What the range windows accept as a first or last number: exactly ten digits once trimmed.
bool isRangeNumber(const QString& trimmedText);
inline constexpr int kRangeNumberLength = 10;

} // namespace vorn::stock
