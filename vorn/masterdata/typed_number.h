#pragma once
// Numbers the clerk types into prices and amounts.
#include <QString>
#include <optional>

namespace vorn::masterdata {

// The value of a typed number ("12.5", " -3 ", "1e3"); nothing for any other text, an empty one
// included, so that no such text ever reaches a statement.
std::optional<double> parseTypedNumber(const QString& text);

} // namespace vorn::masterdata
