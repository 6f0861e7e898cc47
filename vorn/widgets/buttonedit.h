#pragma once
// An edit with a small button at its end (the code-table choosers): the button, a double click, F4 and
// Alt+Down all ask the window to choose. The button takes the keyboard focus by Tab, right after its
// edit, and Space or Enter presses it; the window's own Enter moves pass from the edit to the next
// control.
#include <QLineEdit>

class QAction;
class QToolButton;

namespace vorn {

class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget* parent = nullptr);

    // Triggering it is pressing the button.
    QAction* button() const { return button_; }
    QToolButton* buttonWidget() const { return tool_; }

signals:
    // The button was pressed, the edit double-clicked, or F4 or Alt+Down typed.
    void buttonClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeButton();

    QAction* button_;
    QToolButton* tool_;
};

// True for the keys that open an edit's drop-down: F4 and Alt+Down.
bool isDropDownKey(const QKeyEvent* key);

} // namespace vorn
