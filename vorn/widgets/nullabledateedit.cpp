#include "vorn/widgets/nullabledateedit.h"

#include "vorn/widgets/numberformat.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyle>

namespace vorn {

namespace {

EntryRefusal& refusalReporter() {
    static EntryRefusal reporter;
    return reporter;
}

} // namespace

void setEntryRefusalReporter(EntryRefusal reporter) {
    refusalReporter() = std::move(reporter);
}

NullableDateEdit::NullableDateEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(open, &QAction::triggered, this, &NullableDateEdit::showCalendar);
    connect(this, &QLineEdit::textEdited, this, [this] { typed_ = true; });
}

bool NullableDateEdit::isNull() const {
    return !date().isValid();
}

QDate NullableDateEdit::date() const {
    if (typed_) {
        const QDate typed = typedDate(text());
        if (typed.isValid())
            return typed;
        if (text().trimmed().isEmpty())
            return {};
    }
    return date_;
}

void NullableDateEdit::setDate(const QDate& date) {
    take(date.isValid() ? date : QDate());
}

void NullableDateEdit::clear() {
    take(QDate());
}

void NullableDateEdit::take(const QDate& date) {
    typed_ = false;
    const bool changed = date != date_;
    date_ = date;
    showDate();
    if (changed)
        emit nullableDateChanged(date_);
}

void NullableDateEdit::showDate() {
    setText(date_.isValid() ? date_.toString(format_) : QString());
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
        take(QDate());
        return true;
    }
    const QDate day = typedDate(typed);
    if (day.isValid()) {
        take(day);
        return true;
    }
    // Back to the date held before, so nothing reads a day that was not typed.
    typed_ = false;
    showDate();
    selectAll();
    if (refusalReporter())
        refusalReporter()(dateRefusal(typed), this);
    return false;
}

void NullableDateEdit::showCalendar() {
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        const auto pick = [this](QDate day) {
            calendar_->hide();
            setDate(day);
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
            // A day on or back; an empty editor starts from today.
            const QDate day = date();
            setDate(!day.isValid() ? QDate::currentDate() : day.addDays(event->key() == Qt::Key_Up ? 1 : -1));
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
    // The calendar taking the keys is no leaving of the editor.
    if (event->reason() != Qt::PopupFocusReason)
        interpretText();
    QLineEdit::focusOutEvent(event);
}

int NullableDateEdit::widthFor(int hintWidth) const {
    // As wide as a date and the calendar button, not as wide as a text edit of seventeen characters.
    const QFontMetrics fm = fontMetrics();
    return hintWidth - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
           fm.horizontalAdvance(QStringLiteral("8888-88-88")) + 2 * fm.horizontalAdvance(QLatin1Char('x'));
}

QSize NullableDateEdit::sizeHint() const {
    const QSize hint = QLineEdit::sizeHint();
    return {widthFor(hint.width()), hint.height()};
}

QSize NullableDateEdit::minimumSizeHint() const {
    return {widthFor(QLineEdit::sizeHint().width()), QLineEdit::minimumSizeHint().height()};
}

} // namespace vorn
