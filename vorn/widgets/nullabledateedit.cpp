#include "vorn/widgets/nullabledateedit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace vorn {

namespace {
// The editor's lowest date stands for "no date"; real dates start the day after.
const QDate kEmpty(1000, 1, 1);
} // namespace

NullableDateEdit::NullableDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(kEmpty);
    setCalendarPopup(true);
    QDateEdit::setDate(kEmpty);
    connect(this, &QDateEdit::dateChanged, this, [this] { emit nullableDateChanged(date()); });
}

bool NullableDateEdit::isNull() const {
    return QDateEdit::date() == kEmpty;
}

QDate NullableDateEdit::date() const {
    return isNull() ? QDate() : QDateEdit::date();
}

void NullableDateEdit::setDate(const QDate& date) {
    QDateEdit::setDate(date.isValid() && date > kEmpty ? date : kEmpty);
}

void NullableDateEdit::clear() {
    QDateEdit::setDate(kEmpty);
}

QString NullableDateEdit::textFromDateTime(const QDateTime& dateTime) const {
    if (dateTime.date() == kEmpty)
        return {};
    return QDateEdit::textFromDateTime(dateTime);
}

QDateTime NullableDateEdit::dateTimeFromText(const QString& text) const {
    if (text.trimmed().isEmpty())
        return QDateTime(kEmpty, QTime(0, 0));
    return QDateEdit::dateTimeFromText(text);
}

QValidator::State NullableDateEdit::validate(QString& input, int& pos) const {
    if (input.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QDateEdit::validate(input, pos);
}

void NullableDateEdit::fixup(QString& input) const {
    if (!input.trimmed().isEmpty())
        QDateEdit::fixup(input);
}

void NullableDateEdit::stepBy(int steps) {
    // Stepping an empty editor starts from today.
    if (isNull()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        clear();
        event->accept();
        return;
    }
    if (isNull()) {
        const QString typed = event->text();
        if (event->key() == Qt::Key_Backspace) {
            event->accept();
            return;
        }
        if (!typed.isEmpty() && typed.at(0).isDigit()) {
            // The first digit typed into an empty editor starts the year of today's date.
            setDate(QDate::currentDate());
            setCurrentSectionIndex(0);
            lineEdit()->setSelection(0, 4);
        }
    }
    QDateEdit::keyPressEvent(event);
}

bool NullableDateEdit::focusNextPrevChild(bool next) {
    // An empty editor has no date parts for Tab to step through: Tab leaves it.
    if (isNull())
        return QAbstractSpinBox::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

void NullableDateEdit::focusInEvent(QFocusEvent* event) {
    // The date editor selects a date part on entry; an empty editor has none to select.
    if (isNull())
        QAbstractSpinBox::focusInEvent(event);
    else
        QDateEdit::focusInEvent(event);
}

void NullableDateEdit::mousePressEvent(QMouseEvent* event) {
    const bool wasNull = isNull();
    QDateEdit::mousePressEvent(event);
    // The calendar of an empty editor opens on this month, not on the placeholder date.
    if (wasNull && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}

} // namespace vorn
