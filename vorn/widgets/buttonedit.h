#pragma once
// An edit with a small button at its end (the code-table choosers): the button and a double click
// both ask the window to choose.
#include <QLineEdit>

class QAction;

namespace vorn {

class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget* parent = nullptr);

    QAction* button() const { return button_; }

signals:
    // The button was pressed or the edit double-clicked.
    void buttonClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QAction* button_;
};

} // namespace vorn
