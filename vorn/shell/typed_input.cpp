#include "vorn/shell/typed_input.h"

namespace vorn {

ConversionError::ConversionError(const QString& message) : std::invalid_argument(message.toStdString()) {}

double parseAmount(const QString& text, NumberKind kind) {
    if (const std::optional<double> value = typedNumber(text, kind))
        return *value;
    throw ConversionError(numberRefusal(text, kind));
}

QDateTime parseTypedDate(const QString& text) {
    const QDateTime moment = typedMoment(text);
    if (!moment.isValid())
        throw ConversionError(dateRefusal(text));
    return moment;
}

} // namespace vorn
