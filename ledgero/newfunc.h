#pragma once
// Workstation routines the windows share: time stamp, rounding, digit counters, pinyin initials,
// input-method switches and the screen size. None of them touches the database.
#include <QChar>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

namespace ledgero {

// Time -------------------------------------------------------------------------------------------

// The clock behind GETDATETIME; tests fix it. An empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);
QDateTime currentDateTime();

// The local date and time as yyyymmddhhnn (twelve characters for four-digit years).
QString GETDATETIME();

// Numbers ----------------------------------------------------------------------------------------

// Rounds on the one digit after the kept ones, half up; a negative value rounds as its absolute value
// does (Rround(-x, n) = -Rround(x, n)), so a return is rounded like a sale. Works in extended
// precision, so 0.015 (held as 0.01499…) gives 0.01.
double Rround(double value, std::int8_t decimals);

// Decimals of the remaining quantity and value of a stock batch.
inline constexpr int kStockDecimals = 2;

// Half away from zero, for comparisons that decide stock or payment: tiny residues of double
// arithmetic must not make an emptied lot look non-empty.
double roundTo(double value, int decimals);

// Quantities compare as entered, never at cents: two quantities are the same when they differ by no
// more than the residue binary arithmetic leaves on quantities of their size or of `scale` (what the
// batch they come from held): a few thousand units in the last place, far below any typed decimal.
bool sameQuantity(double a, double b, double scale = 0);
// `a` is larger than `b` by more than that residue.
bool quantityExceeds(double a, double b, double scale = 0);

// Digit counters ---------------------------------------------------------------------------------

// Shown when a digit text wraps round to zeros; the main program connects it to its message box.
// Without a handler the message goes to the Qt log.
void setOverflowHandler(std::function<void(const QString& message)> handler);

// The text of an overflowing digit counter.
QString overflowMessage();

// The digit text plus one, same width in code-page-936 bytes (a Chinese character counts as "00").
// Every byte that is not "1".."9" counts as "0". On overflow the handler is told and zeros come back.
// Throws std::invalid_argument on an empty text.
QString addstring(const QString& text);

// The same increment without the message: `overflowed` tells whether the result wrapped round.
QString incrementDigits(const QString& text, bool& overflowed);

// Text -------------------------------------------------------------------------------------------

// The pinyin initial ("A".."Z") of the first character when it is a GB 2312 level-1 character,
// else a blank (also for an empty text).
QChar GetPYIndexChar(const QString& text);

// Input method -----------------------------------------------------------------------------------

// Switches to the installed input method of that name (any letter case); unknown or empty: nothing.
// Returns false while the switch is not confirmed: the framework has not yet taken the keyboard focus
// of this program's window (then nothing is switched, unless `evenUnseen`) or does not show the method
// on afterwards. The caller may try again a moment later.
bool OpenIme(const QString& name, bool evenUnseen = false);
// Switches an active input method off; with plain keyboard input active nothing happens.
void closeIme();

// Display ----------------------------------------------------------------------------------------

// The primary screen's size in pixels; empty without a GUI application.
QSize screenResolution();
// The display mode cannot be changed from here: always false.
bool Resolution(std::uint16_t width, std::uint16_t height);

} // namespace ledgero
