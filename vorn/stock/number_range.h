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

    // Stores the number after `used` as the current one (it may lie past the last number, which then
    // leaves no number until a new range is assigned). Throws std::runtime_error when vorn.ini cannot
    // be written, so a save that cannot advance its number fails.
    void advancePast(const QString& used);
    // Stores `number` as the current one again (a save whose commit failed); failures are ignored,
    // as they leave at worst a gap in the numbers.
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
