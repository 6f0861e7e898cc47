#include "vorn/pickers/picker_support.h"

#include "vorn/shell/modal.h"
#include "vorn/shell/window_registry.h"

#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace vorn {

namespace {
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
} // namespace

bool runRegisteredWindow(const QString& name, QWidget* owner) {
    QPointer<QWidget> window = createWindow(name);
    if (!window)
        return false;
    window->hide();
    if (auto* dialog = qobject_cast<QDialog*>(window.data())) {
        dialog->setParent(owner, dialog->windowFlags() | Qt::Dialog);
        execModal(*dialog);
        delete window.data(); // unless it freed itself on closing
        return true;
    }
    window->setParent(owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    return true;
}

void forceUpperCase(QLineEdit* edit) {
    edit->setValidator(new UpperCaseValidator(edit));
}

} // namespace vorn
