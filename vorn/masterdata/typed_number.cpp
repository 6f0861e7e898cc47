/*
 * Parses the trimmed text in the C locale, so only a dot marks decimals; unparsable, infinite and
 * NaN values give nothing.
 */
#include "vorn/masterdata/typed_number.h"

#include <QLocale>
#include <cmath>

namespace vorn::masterdata {

std::optional<double> parseTypedNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace vorn::masterdata
