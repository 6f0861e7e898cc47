#pragma once
// Numbers and dates the clerk types, parsed before anything uses them, so no such text reaches a
// statement.
#include "vorn/shell/messages.h"
#include "vorn/widgets/numberformat.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

class QLineEdit;

namespace vorn {

// A typed text that is no number or no date; the text says which, for the clerk.
class ConversionError : public std::invalid_argument {
public:
    explicit ConversionError(const QString& message);
};

// typedNumber, or ConversionError with numberRefusal's text when the text is no number that can be
// stored as typed, with no more decimals than `kind` stores.
double parseAmount(const QString& text, NumberKind kind = NumberKind::Plain);

// The number in `field` as editedNumber reads it (`held`: the stored number the field was filled with,
// kept while its text is left as shown). Without one the clerk is refused through refuseEntry, with a
// box of `box`, typedRefusal's text (`noNumber` for a text that is no number; numberRefusal's own when
// empty) after `prefix`, and is back in the field; nothing comes back.
std::optional<double> takeNumber(QLineEdit* field, NumberKind kind, MessageKind box = MessageKind::Error,
                                 const QString& noNumber = {}, std::optional<double> held = std::nullopt,
                                 const QString& prefix = {});
// The moment typed into `field` (typedMoment); refused like takeNumber's numbers ("'…' 不是有效的日期",
// an error dialog) when the text names none.
std::optional<QDateTime> takeMoment(QLineEdit* field);

// typedMoment, or ConversionError ("'…' 不是有效的日期") when the text is no valid day.
QDateTime parseTypedDate(const QString& text);

} // namespace vorn
