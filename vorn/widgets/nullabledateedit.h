#pragma once
// A date editor that may be empty. The date is typed as text (2026-12-14, 2026/12/14, 2026.12.14 or
// 20261214, optionally followed by a time of day) or picked from its calendar; the text is taken as a
// whole when the editor is left or Enter is pressed, so the editor holds the day typed, or refuses the
// text and keeps the date it had. A display format with a time of day shows the time held as well.
#include "vorn/widgets/refusedentry.h"

#include <QDateTime>
#include <QLineEdit>

class QCalendarWidget;

namespace vorn {

class NullableDateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY nullableDateChanged USER true)
public:
    explicit NullableDateEdit(QWidget* parent = nullptr);

    // An invalid date when empty. A text still being typed counts once it names a date.
    QDate date() const;
    // An invalid date empties the editor.
    void setDate(const QDate& date);
    // The day held at its time of day: the time typed or set, midnight for a day typed alone.
    QDateTime dateTime() const;
    void setDateTime(const QDateTime& moment);
    void clear();
    bool isNull() const;
    // Takes the text typed: a date or nothing. Any other text is refused with "'…' 不是有效的日期",
    // the editor shows its date again, selected and with the focus, and the result is false.
    bool interpretText();
    // Takes the text typed as interpretText does and gives the moment held; an empty editor is refused
    // like a text that names no date. Invalid when refused.
    QDateTime requiredDateTime();
    // How a date taken shows ("yyyy-MM-dd" unless set); what is typed may take any of the forms.
    void setDisplayFormat(const QString& format);
    QString displayFormat() const { return format_; }
    // Opens the calendar on the editor's date (this month when empty).
    void showCalendar();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void nullableDateChanged(const QDate& date);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void take(const QDateTime& moment);
    void showDate();
    void refuse(const QString& typed);
    int widthFor(int hintWidth) const;

    QDateTime moment_;
    QString format_ = QStringLiteral("yyyy-MM-dd");
    bool typed_ = false;
    QCalendarWidget* calendar_ = nullptr;
};

} // namespace vorn
