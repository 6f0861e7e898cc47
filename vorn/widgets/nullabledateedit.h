#pragma once
// A date editor that may be empty: it shows no text then, and Delete empties it again.
#include <QDateEdit>

namespace vorn {

class NullableDateEdit : public QDateEdit {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY nullableDateChanged USER true)
public:
    explicit NullableDateEdit(QWidget* parent = nullptr);

    // An invalid date when empty.
    QDate date() const;
    // An invalid date empties the editor.
    void setDate(const QDate& date);
    void clear() override;
    bool isNull() const;

signals:
    void nullableDateChanged(const QDate& date);

protected:
    QString textFromDateTime(const QDateTime& dateTime) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

} // namespace vorn
