/*
 * Helpers shared by the account windows: they reach the business connection and the main window's
 * login values, fill a partner's name and code from the picker, read and reset date and amount
 * edits, and place a window. The main-window readers give empty text while fform1 is null.
 */
#include "vorn/accounts/window_support.h"

#include "vorn/pickers/code_picker.h"
#include "vorn/shell/child_frame.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/numberformat.h"

#include <QLineEdit>

namespace vorn::accounts {

QSqlDatabase& businessDb() {
    return VORN_DATA->AC_VORNZ;
}

QString loginProgramFolder() {
    return fform1 ? fform1->EXEDIR : QString();
}

QString startDateTimeText() {
    return fform1 ? fform1->editdatetime : QString();
}

bool choosePartner(QWidget* owner, const QString& table, QLineEdit* name, QLineEdit* code) {
    const std::optional<QSqlRecord> row = Tformxz::choose(owner, table);
    // A cancelled picker leaves both edits untouched.
    if (!row)
        return false;
    // The row's "mc" value goes to the name edit and its "bm" value to the code edit.
    name->setText(ledgero::readText(row->value("mc")));
    code->setText(ledgero::readText(row->value("bm")));
    return true;
}

bool typedDay(QLineEdit* edit, QDate* day) {
    const QString text = edit->text();
    *day = text.trimmed().isEmpty() ? QDate() : typedDate(text);
    // Blank text succeeds with an invalid day; non-blank text succeeds only when typedDate
    // produced a valid day.
    if (text.trimmed().isEmpty() || day->isValid())
        return true;
    // The refusal receives the edit, so the message is tied to the field that was rejected.
    refuseEntry(dateRefusal(text), edit);
    return false;
}

void startEntry(QLineEdit* date, QLineEdit* amount) {
    // Only the first eight characters of the start text are kept, and that text is empty when
    // there is no main window.
    date->setText(startDateTimeText().left(8));
    amount->setText("0");
}

void zeroWhenBlank(QLineEdit* amount) {
    if (amount->text().trimmed().isEmpty())
        amount->setText("0");
}

void placeWindow(QWidget* window, int left, int top) {
    placeChildFrame(window, QPoint(left, top));
}

} // namespace vorn::accounts
