#include "vorn/widgets/buttonedit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace vorn {

bool isDropDownKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && mods == Qt::AltModifier);
}

ButtonEdit::ButtonEdit(QWidget* parent) : QLineEdit(parent) {
    button_ =
        new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("…"), this);
    button_->setToolTip(QStringLiteral("选择(F4)"));
    connect(button_, &QAction::triggered, this, &ButtonEdit::buttonClicked);
    // A real child button rather than a line-edit action, so that Tab reaches it.
    tool_ = new QToolButton(this);
    tool_->setDefaultAction(button_);
    // Kept out of the window's tab chain, where a form's tab order would part it from its edit: Tab
    // from the edit gives it the focus (focusNextPrevChild), and the window's own moves pass over it.
    tool_->setFocusPolicy(Qt::NoFocus);
    tool_->setCursor(Qt::ArrowCursor);
    tool_->setAutoRaise(true);
    tool_->installEventFilter(this);
    placeButton();
}

void ButtonEdit::placeButton() {
    const int side = std::max(0, height() - 4);
    tool_->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

void ButtonEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void ButtonEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit buttonClicked();
}

void ButtonEdit::keyPressEvent(QKeyEvent* event) {
    if (isDropDownKey(event)) {
        event->accept();
        emit buttonClicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool ButtonEdit::focusNextPrevChild(bool next) {
    // Tab goes from the edit to its button and on from there; the window's own moves (Enter as
    // Tab) pass from control to control.
    const bool buttonReachable = tool_->isVisible() && tool_->isEnabled();
    if (next && hasFocus() && buttonReachable) {
        tool_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (tool_->hasFocus()) {
        if (!next) {
            setFocus(Qt::BacktabFocusReason);
            return true;
        }
        // On to the next control of the same window; an MDI child is a window of its own here.
        const auto frameOf = [](QWidget* w) {
            while (w && !w->isWindow() && w->windowType() != Qt::SubWindow)
                w = w->parentWidget();
            return w;
        };
        QWidget* const frame = frameOf(this);
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (w == tool_ || isAncestorOf(w) || frameOf(w) != frame || !w->isVisible() || !w->isEnabled() ||
                !(w->focusPolicy() & Qt::TabFocus))
                continue;
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QLineEdit::focusNextPrevChild(next);
}

bool ButtonEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tool_ && event->type() == QEvent::KeyPress &&
        isDropDownKey(static_cast<QKeyEvent*>(event))) {
        emit buttonClicked();
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace vorn
