#include "vorn/widgets/buttonedit.h"

#include <QAction>
#include <QStyle>

namespace vorn {

ButtonEdit::ButtonEdit(QWidget* parent) : QLineEdit(parent) {
    button_ =
        addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button_->setText(QStringLiteral("…"));
    connect(button_, &QAction::triggered, this, &ButtonEdit::buttonClicked);
}

void ButtonEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit buttonClicked();
}

} // namespace vorn
