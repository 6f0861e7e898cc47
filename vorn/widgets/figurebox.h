#pragma once
// The read-only boxes that show a figure the window worked out: totals, balances, the profit.
#include <QString>

class QLineEdit;

namespace vorn {

// Shows `text` in `box` from its first character and makes the box wide enough to hold it whole,
// so the layout widens it (and its window where need be). A line edit would otherwise show a long
// text scrolled to its end, cutting off the sign and the leading digits without a mark.
void showFigure(QLineEdit* box, const QString& text);

} // namespace vorn
