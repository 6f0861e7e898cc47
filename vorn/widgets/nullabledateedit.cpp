#include "vorn/widgets/nullabledateedit.h"

#include "vorn/widgets/numberformat.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyle>

namespace vorn {

NullableDateEdit::NullableDateEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(open, &QAction::triggered, this, &NullableDateEdit::showCalendar);
    connect(this, &QLineEdit::textEdited, this, [this] { typed_ = true; });
}

bool NullableDateEdit::isNull() const {
    return !date().isValid();
}

QDate NullableDateEdit::date() const {
    return dateTime().date();
}

QDateTime NullableDateEdit::dateTime() const {
    if (typed_) {
        const QDateTime typed = typedMoment(text());
        if (typed.isValid())
            return typed;
        if (text().trimmed().isEmpty())
            return {};
    }
    return moment_;
}

void NullableDateEdit::setDate(const QDate& date) {
    take(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
}

void NullableDateEdit::setDateTime(const QDateTime& moment) {
    take(moment.isValid() ? moment : QDateTime());
}

void NullableDateEdit::clear() {
    take(QDateTime());
}

void NullableDateEdit::take(const QDateTime& moment) {
    typed_ = false;
    const bool changed = moment.date() != moment_.date();
    moment_ = moment;
    showDate();
    if (changed)
        emit nullableDateChanged(moment_.date());
}

void NullableDateEdit::showDate() {
    setText(moment_.isValid() ? moment_.toString(format_) : QString());
}

void NullableDateEdit::setDisplayFormat(const QString& format) {
    format_ = format;
    if (!typed_)
        showDate();
}

bool NullableDateEdit::interpretText() {
    if (!typed_)
        return true;
    const QString typed = text();
    if (typed.trimmed().isEmpty()) {
        take(QDateTime());
        return true;
    }
    const QDateTime moment = typedMoment(typed);
    if (moment.isValid()) {
        take(moment);
        return true;
    }
    // Back to the date held before, so nothing reads a day that was not typed.
    typed_ = false;
    showDate();
    refuse(typed);
    return false;
}

QDateTime NullableDateEdit::requiredDateTime() {
    if (!interpretText())
        return {};
    if (!moment_.isValid()) {
        refuse(text());
        return {};
    }
    return moment_;
}

void NullableDateEdit::refuse(const QString& typed) {
    reportEntryRefusal(dateRefusal(typed), this);
}

void NullableDateEdit::showCalendar() {
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        const auto pick = [this](QDate day) {
            calendar_->hide();
            // A day picked keeps the time of day held.
            const QDateTime held = dateTime();
            setDateTime(QDateTime(day, held.isValid() ? held.time() : QTime(0, 0)));
            setFocus(Qt::PopupFocusReason);
        };
        connect(calendar_, &QCalendarWidget::clicked, this, pick);
        connect(calendar_, &QCalendarWidget::activated, this, pick);
    }
    const QDate shown = date().isValid() ? date() : QDate::currentDate();
    calendar_->setSelectedDate(shown);
    calendar_->setCurrentPage(shown.year(), shown.month());
    calendar_->adjustSize();
    calendar_->move(mapToGlobal(rect().bottomLeft()));
    calendar_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Delete:
        if (!plain)
            break;
        clear();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!(event->modifiers() & Qt::AltModifier)) {
            // A day on or back at the same time of day; an empty editor starts from today.
            const QDateTime moment = dateTime();
            if (!moment.isValid())
                setDate(QDate::currentDate());
            else
                setDateTime(moment.addDays(event->key() == Qt::Key_Up ? 1 : -1));
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Down) {
            showCalendar();
            event->accept();
            return;
        }
        break;
    }
    case Qt::Key_F4:
        showCalendar();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        interpretText();
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void NullableDateEdit::focusOutEvent(QFocusEvent* event) {
    // Left first, so a refusal that takes the focus back finds the editor no longer being left.
    QLineEdit::focusOutEvent(event);
    // The calendar taking the keys is no leaving of the editor.
    if (event->reason() != Qt::PopupFocusReason)
        interpretText();
}

int NullableDateEdit::widthFor(int hintWidth) const {
    // As wide as a date in its format and the calendar button, not as wide as a text edit of seventeen
    // characters.
    QString widest = format_;
    for (QChar& c : widest)
        if (c.isLetter())
            c = QLatin1Char('8');
    const QFontMetrics fm = fontMetrics();
    return hintWidth - 17 * fm.horizontalAdvance(QLatin1Char('x')) + fm.horizontalAdvance(widest) +
           2 * fm.horizontalAdvance(QLatin1Char('x'));
}

QSize NullableDateEdit::sizeHint() const {
    const QSize hint = QLineEdit::sizeHint();
    return {widthFor(hint.width()), hint.height()};
}

QSize NullableDateEdit::minimumSizeHint() const {
    return {widthFor(QLineEdit::sizeHint().width()), QLineEdit::minimumSizeHint().height()};
}

} // namespace vorn
