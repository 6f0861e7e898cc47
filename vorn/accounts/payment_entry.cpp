/*
 * A window records one payment to a supplier. When it opens, it is placed and FormShow starts
 * entry in the date and amount fields. Choosing a supplier fills its name and hidden code. 保存
 * checks the right, the amount, the supplier and the date, takes the method from the radio buttons
 * and posts through postPayment. After a successful save only the amount is reset, so the
 * supplier, date and method stay for the next payment.
 */
#include "vorn/accounts/payment_entry.h"

#include "ui_payment_entry.h"
#include "vorn/accounts/supplier_side.h"
#include "vorn/accounts/window_support.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"
#include "vorn/widgets/opening.h"

namespace vorn {
using namespace accounts;

TFORM_FUKUAN::TFORM_FUKUAN(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFORM_FUKUAN>()) {
    ui_->setupUi(this);
    (new EnterAsTab(this, EnterVariant::Plain))->setEnterPressesButtons(true);
    connect(ui_->eDjine, &QLineEdit::editingFinished, this, &TFORM_FUKUAN::eDjineExit);
    connect(ui_->edrukudanwei, &ButtonEdit::buttonClicked, this, &TFORM_FUKUAN::edrukudanweiButtonClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_FUKUAN::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QWidget::close);
    // Placement and FormShow are left to onOpening rather than run in the constructor.
    onOpening(this, [this] {
        placeWindow(this, 0, 30);
        FormShow();
    });
}

TFORM_FUKUAN::~TFORM_FUKUAN() = default;

void TFORM_FUKUAN::FormShow() {
    startEntry(ui_->edit_date, ui_->eDjine);
}

void TFORM_FUKUAN::eDjineExit() {
    // An amount left blank becomes zero on leaving the field, which 保存 then refuses.
    zeroWhenBlank(ui_->eDjine);
}

void TFORM_FUKUAN::edrukudanweiButtonClick() {
    // A cancelled choice leaves no supplier, so the next payment cannot go to the previous one by mistake.
    if (!choosePartner(this, "rukudanwei", ui_->edrukudanwei, ui_->edrukudanweibm)) {
        ui_->edrukudanwei->clear();
        ui_->edrukudanweibm->clear();
    }
}

void TFORM_FUKUAN::Button1Click() {
    if (!operatorMayUse(QStringLiteral("N4"), this))
        return;
    const std::optional<double> typed =
        takeNumber(ui_->eDjine, NumberKind::Money, MessageKind::Notice, QString::fromUtf8("数值非法"));
    if (!typed)
        return;
    const double amount = *typed;
    // The accepted amount is written back as numberText renders it before the checks, so the edit
    // shows it even when the save is refused.
    ui_->eDjine->setText(numberText(amount));
    const QString supplier = ui_->edrukudanweibm->text();
    // Both the shown name and its code must be non-empty, and so must the date text.
    if (amount == 0 || ui_->edrukudanwei->text().isEmpty() || supplier.isEmpty() ||
        ui_->edit_date->text().trimmed().isEmpty()) {
        ShowNotice(QString::fromUtf8("必须选择单位且日期\\金额不可为0"), this);
        return;
    }
    // YH wins over YHUI; with neither checked the payment is 现金.
    const QString method = ui_->YH->isChecked()     ? QString::fromUtf8("银行")
                           : ui_->YHUI->isChecked() ? QString::fromUtf8("优惠")
                                                    : QString::fromUtf8("现金");
    // The date is taken only after the other checks pass; a refused date stops the save with the
    // amount already rewritten.
    const std::optional<QDateTime> day = takeMoment(ui_->edit_date);
    if (!day)
        return;
    // Only the day of the taken moment is posted.
    postPayment(businessDb(), {supplier, amount, method, day->date(), loggedInOperator()});
    ui_->eDjine->setText("0");
    ShowNotice(QString::fromUtf8("保存成功"), this);
}

} // namespace vorn
