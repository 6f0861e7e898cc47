#pragma once
// Document-number ranges: the first, last and current number of outbound and inbound documents, kept
// per workstation in section "option" of vorn.ini in the program folder.
#include <QString>

namespace vorn::stock {

enum class DocumentKind { Outbound, Inbound };

// The prefix a document shows and stores before its number: "ch" outbound, "r" inbound.
QString documentPrefix(DocumentKind kind);

class NumberRange {
public:
    NumberRange(QString programFolder, DocumentKind kind);

    DocumentKind kind() const { return kind_; }

    // The current number when it lies between the first and the last (compared as text); else empty.
    QString currentInRange() const;

    // Stores a new range; the current number starts at its first number. False when vorn.ini could
    // not be written.
    bool assign(const QString& first, const QString& last);

    // Moves the current number from `used` on to the next (which may lie past the last number, leaving
    // no number until a new range is assigned), only while it still is `used`: a range assigned
    // meanwhile stays at its first number. True when it moved. Throws std::runtime_error when vorn.ini
    // cannot be written, so a save that cannot take its number fails.
    bool advancePast(const QString& used);
    // Undoes advancePast(`number`) for a save that failed, only while nothing else moved the current
    // number since; failures are ignored, as they leave at worst a gap in the numbers.
    void putBack(const QString& number);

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
