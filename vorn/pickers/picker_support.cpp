/*
 * Runs a registered window modally under an owner, subject to the operator's menu rights; forces
 * edits to upper case; and fills a window's goods filter from the shared goods picker.
 */
#include "vorn/pickers/picker_support.h"

#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/rights.h"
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
    // Rewrites the input in place and never rejects any text.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
// The logged-in operator may use the main-menu item `name`; items outside the menu need no right.
bool operatorMayOpen(const QString& name) {
    if (!findMenuEntry(name))
        return true;
    return VORN_DATA && operatorMayUseItem(VORN_DATA->AC_VORNZ, loggedInOperator(), name);
}

} // namespace

bool runRegisteredWindow(const QString& name, QWidget* owner) {
    if (!hasWindow(name))
        return false;
    if (!operatorMayOpen(name)) {
        ShowNotice(noRightText(), owner);
        return false;
    }
    // The QPointer lets the later delete see a dialog that freed itself while closing, and
    // deleting null does nothing.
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
    // A non-dialog window deletes itself on close, and a local event loop waits for its destroyed
    // signal, so the call returns only after it is freed.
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

bool pickGoodsFilter(QLineEdit* name, QLineEdit* code) {
    TFORMSELECT& picker = goodsPicker();
    if (picker.pick() != QDialog::Accepted)
        return false;
    const QSqlRecord goods = picker.currentRecord();
    if (goods.isEmpty())
        return false;
    const auto field = [&goods](const char* f) { return ledgero::readText(goods.value(f)); };
    // A row with mc "ABC", gg "10G" and cd "X" fills name with "ABC\10G\X".
    name->setText(field("mc") + "\\" + field("gg") + "\\" + field("cd"));
    code->setText(field("bm"));
    return true;
}

} // namespace vorn
