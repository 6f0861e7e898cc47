/*
 * Turns typed text into numbers and moments in two ways: parseAmount and parseTypedDate throw
 * ConversionError carrying the refusal text, while takeNumber and takeMoment read a QLineEdit,
 * pass the refusal to refuseEntry and return an empty optional.
 */
#include "vorn/shell/typed_input.h"

#include <QLineEdit>

namespace vorn {

// The QString message is turned into the what() text through toStdString, so a handler that
// catches std::invalid_argument still gets it.
ConversionError::ConversionError(const QString& message) : std::invalid_argument(message.toStdString()) {}

double parseAmount(const QString& text, NumberKind kind) {
    if (const std::optional<double> value = typedNumber(text, kind))
        return *value;
    throw ConversionError(numberRefusal(text, kind));
}

std::optional<double> takeNumber(QLineEdit* field, NumberKind kind, MessageKind box, const QString& noNumber,
                                 std::optional<double> held, const QString& prefix) {
    const QString text = field->text();
    if (const std::optional<double> number = editedNumber(text, held, kind))
        return number;
    refuseEntry(prefix +
                    (noNumber.isEmpty() ? numberRefusal(text, kind) : typedRefusal(text, kind, noNumber)),
                field, box);
    return std::nullopt;
}

std::optional<QDateTime> takeMoment(QLineEdit* field) {
    const QDateTime moment = typedMoment(field->text());
    if (moment.isValid())
        return moment;
    // No box kind is passed, so refuseEntry's own default kind is used here.
    refuseEntry(dateRefusal(field->text()), field);
    return std::nullopt;
}

QDateTime parseTypedDate(const QString& text) {
    const QDateTime moment = typedMoment(text);
    if (!moment.isValid())
        throw ConversionError(dateRefusal(text));
    return moment;
}

} // namespace vorn
