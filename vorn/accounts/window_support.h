#pragma once
// What the account windows share: the business connection, the login context they read, the partner
// choice through the code-table picker and the place a window takes when it first shows.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

class QLineEdit;
class QWidget;

namespace vorn::accounts {

QSqlDatabase& businessDb();
// The program folder and the start date-time text of the main window.
QString loginProgramFolder();
QString startDateTimeText();

// Opens the code-table picker on `table` ("chukudanwei" or "rukudanwei"); on OK the chosen row's name
// and code go into the two edits and true comes back; a cancel changes nothing.
bool choosePartner(QWidget* owner, const QString& table, QLineEdit* name, QLineEdit* code);

// The entry windows each time they show: the date edit gets the day the program started (yyyymmdd),
// the amount "0".
void startEntry(QLineEdit* date, QLineEdit* amount);
// The day typed into a plain date edit, in any form the date fields take; an invalid date when the
// edit holds nothing but blanks. A text that names no day is refused with its message, the clerk back
// in the edit: false.
bool typedDay(QLineEdit* edit, QDate* day);
// Leaving an amount with nothing but blanks puts "0" back.
void zeroWhenBlank(QLineEdit* amount);

// Moves the window's MDI frame (or the window itself) to `left`, `top` of the client area.
void placeWindow(QWidget* window, int left, int top);

} // namespace vorn::accounts
