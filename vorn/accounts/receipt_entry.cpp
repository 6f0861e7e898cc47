/*
 * Backs the 回收货款 window. The constructor connects each edit and button to its handler and defers
 * placing the window and FormShow until it opens. The customer chooser fills the name and code
 * edits and records the code as an option. 确定 runs its checks in a fixed order: the operator's
 * right, then the typed amount, then customer, zero and blank date together, then the parsed day.
 * Only after all of them pass does it post one receipt and reset the amount.
 */
#include "vorn/accounts/receipt_entry.h"

#include "ui_receipt_entry.h"
#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/window_support.h"
#include "vorn/shell/config.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"
#include "vorn/widgets/opening.h"

namespace vorn {
using namespace accounts;

TFORM_SHOUKUAN::TFORM_SHOUKUAN(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFORM_SHOUKUAN>()) {
    ui_->setupUi(this);
    (new EnterAsTab(this, EnterVariant::Plain))->setEnterPressesButtons(true);
    connect(ui_->eDjine, &QLineEdit::editingFinished, this, &TFORM_SHOUKUAN::eDjineExit);
    connect(ui_->edchukudanwei, &ButtonEdit::buttonClicked, this, &TFORM_SHOUKUAN::edchukudanweiButtonClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_SHOUKUAN::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &QWidget::close);
    // Placing the window and starting entry wait until the window opens, so they act on the shown
    // window rather than during construction.
    onOpening(this, [this] {
        placeWindow(this, 0, 30);
        FormShow();
    });
}

TFORM_SHOUKUAN::~TFORM_SHOUKUAN() = default;

void TFORM_SHOUKUAN::FormShow() {
    // FormShow hands the date and amount edits to startEntry. The tests expect the window to start
    // in the date field, showing the program's start day and an amount of 0.
    startEntry(ui_->edit_date, ui_->eDjine);
}

void TFORM_SHOUKUAN::eDjineExit() {
    // A blank amount becomes 0 on leaving the field, so a later 确定 meets the zero rule instead of
    // a parse refusal. The test's "  " case shows this.
    zeroWhenBlank(ui_->eDjine);
}

void TFORM_SHOUKUAN::edchukudanweiButtonClick() {
    choosePartner(this, "chukudanwei", ui_->edchukudanwei, ui_->edchukudanweibm);
    // The outbound document starts with the customer last chosen here, also after a cancel.
    writeOption(loginProgramFolder(), "chukudanwei", ui_->edchukudanweibm->text());
}

void TFORM_SHOUKUAN::Button1Click() {
    if (!operatorMayUse(QStringLiteral("sjlr_shoukuan"), this))
        return;
    // An empty optional means the field already refused the text and told the clerk, so the
    // handler stops without a second message.
    const std::optional<double> amount = takeNumber(ui_->eDjine, NumberKind::Money);
    if (!amount)
        return;
    const QString customer = ui_->edchukudanweibm->text();
    // One message covers all three lacks. The date text is only tested for blank here, so "" gets
    // this message while a text like 20240230 reaches takeMoment and is refused there.
    if (*amount == 0 || customer.isEmpty() || ui_->edit_date->text().trimmed().isEmpty()) {
        ShowNotice(QString::fromUtf8("必须选择单位且日期\\金额不可为0"), this);
        return;
    }
    const std::optional<QDateTime> day = takeMoment(ui_->edit_date);
    if (!day)
        return;
    // The XJ radio is passed as a single flag, with the logged-in operator recorded on the
    // receipt.
    postReceipt(businessDb(), {customer, *amount, *day, ui_->XJ->isChecked(), loggedInOperator()});
    // Only the amount is reset. Customer, date and method stay for the next receipt of the same
    // clerk.
    ui_->eDjine->setText("0");
    ShowNotice(QString::fromUtf8("保存成功"), this);
}

} // namespace vorn
