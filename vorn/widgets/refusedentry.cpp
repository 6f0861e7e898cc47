#include "vorn/widgets/refusedentry.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace vorn {

namespace {

EntryRefusal& refusalReporter() {
    static EntryRefusal reporter;
    return reporter;
}

void takeBack(QWidget* control) {
    if (!control->isVisible() || !control->isEnabled())
        return;
    if (!control->hasFocus())
        control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
    else if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit())
        box->lineEdit()->selectAll();
}

} // namespace

void setEntryRefusalReporter(EntryRefusal reporter) {
    refusalReporter() = std::move(reporter);
}

void reportEntryRefusal(const QString& message, QWidget* control) {
    if (refusalReporter())
        refusalReporter()(message, control);
    returnToRefused(control);
}

void returnToRefused(QWidget* control) {
    if (!control)
        return;
    takeBack(control);
    // A control left as it refused (its focus-out deselects afterwards) is taken back once that is over;
    // not by the control's own events, which a grid delivers as it closes its editor.
    QTimer::singleShot(0, qApp, [control = QPointer<QWidget>(control)] {
        if (control)
            takeBack(control);
    });
}

} // namespace vorn
