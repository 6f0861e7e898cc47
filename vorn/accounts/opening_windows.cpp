/*
 * Two windows let a clerk pick a customer or a supplier, see that partner's stored opening balance
 * and save a new one. Picking a partner loads its opening into Edit1 through showOpening, which
 * also keeps the exact value in shownOpening_. Saving goes through saveOpening, which passes that
 * kept value to takeNumber. After a save, the edit goes back to "0" and the kept value is dropped.
 * The two windows differ only in the menu right, the partner table, the refusal text and the save
 * function passed in.
 */
#include "vorn/accounts/opening_windows.h"

#include "ledgero/newfunc.h"
#include "ui_opening_payable.h"
#include "ui_opening_receivable.h"
#include "vorn/accounts/opening_balances.h"
#include "vorn/accounts/window_support.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"

namespace vorn {
using namespace accounts;

namespace {

// "保存" of both windows: the amount taken (the opening shown for the partner, left as shown, as
// stored), refused when zero or without a partner, else written.
void saveOpening(QWidget* window, const QString& menuItem, QLineEdit* amountEdit,
                 std::optional<double>& shown, const QString& code, const QString& refusal,
                 void (*save)(QSqlDatabase&, const QString&, double, const QString&, const QDateTime&)) {
    // The right is checked before anything is read, so an operator without it changes nothing on
    // screen.
    if (!operatorMayUse(menuItem, window))
        return;
    const std::optional<double> amount =
        takeNumber(amountEdit, NumberKind::Money, MessageKind::Error, {}, shown);
    // An amount that takeNumber does not accept ends the save with nothing written.
    if (!amount)
        return;
    // Zero is refused as well as a missing partner code, so an existing opening can never be set
    // to 0 through this path.
    if (*amount == 0 || code.isEmpty()) {
        ShowNotice(refusal, window);
        return;
    }
    // Both callers pass saveOpeningReceivable or saveOpeningPayable, where a second save for the
    // same partner replaces the stored row's amount, date and operator.
    save(businessDb(), code, *amount, loggedInOperator(), ledgero::currentDateTime());
    amountEdit->setText("0");
    // Dropping shown unlinks the edit from the partner's stored opening, so the "0" left in the
    // edit is taken as typed on any later save.
    shown.reset();
    ShowNotice(QString::fromUtf8("保存成功"), window);
}

// Shows a partner's opening in the amount edit, kept as stored while the clerk leaves it as shown.
void showOpening(QLineEdit* amountEdit, std::optional<double>& shown, double opening) {
    // shown keeps the stored double itself, while the edit shows numberText's rendering of it.
    shown = opening;
    amountEdit->setText(numberText(opening));
}

} // namespace

TFORM_YSKLR::TFORM_YSKLR(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFORM_YSKLR>()) {
    ui_->setupUi(this);
    (new EnterAsTab(this, EnterVariant::Plain))->setEnterPressesButtons(true);
    connect(ui_->edchukudanwei, &ButtonEdit::buttonClicked, this, &TFORM_YSKLR::edchukudanweiButtonClick);
    // Only this window watches the name: emptying it also clears the hidden code, so 保存 then
    // refuses for lack of a partner.
    connect(ui_->edchukudanwei, &QLineEdit::textChanged, this, &TFORM_YSKLR::edchukudanweiChange);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_YSKLR::Button1Click);
}

TFORM_YSKLR::~TFORM_YSKLR() = default;

void TFORM_YSKLR::edchukudanweiButtonClick() {
    // Nothing is cleared on a cancelled choice here, unlike in the payable window.
    if (choosePartner(this, "chukudanwei", ui_->edchukudanwei, ui_->edchukudanweibm))
        showOpening(ui_->Edit1, shownOpening_, openingReceivable(businessDb(), ui_->edchukudanweibm->text()));
}

void TFORM_YSKLR::edchukudanweiChange() {
    if (ui_->edchukudanwei->text().trimmed().isEmpty())
        ui_->edchukudanweibm->clear();
}

void TFORM_YSKLR::Button1Click() {
    // NQCYSK is the menu item whose right this save needs.
    saveOpening(this, QStringLiteral("NQCYSK"), ui_->Edit1, shownOpening_, ui_->edchukudanweibm->text(),
                QString::fromUtf8("必须选择单位金额不可为0"), &saveOpeningReceivable);
}

TFORM_QCYFK::TFORM_QCYFK(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFORM_QCYFK>()) {
    ui_->setupUi(this);
    (new EnterAsTab(this, EnterVariant::Plain))->setEnterPressesButtons(true);
    connect(ui_->edrukudanwei, &ButtonEdit::buttonClicked, this, &TFORM_QCYFK::edrukudanweiButtonClick);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_QCYFK::Button1Click);
}

TFORM_QCYFK::~TFORM_QCYFK() = default;

void TFORM_QCYFK::edrukudanweiButtonClick() {
    // On cancel both name and code are cleared, so 保存 refuses until a supplier is chosen again;
    // shownOpening_ is left as it was.
    if (choosePartner(this, "rukudanwei", ui_->edrukudanwei, ui_->edrukudanweibm)) {
        showOpening(ui_->Edit1, shownOpening_, openingPayable(businessDb(), ui_->edrukudanweibm->text()));
    } else {
        ui_->edrukudanwei->clear();
        ui_->edrukudanweibm->clear();
    }
}

void TFORM_QCYFK::Button1Click() {
    // N8 is the menu item whose right the payable save needs.
    saveOpening(this, QStringLiteral("N8"), ui_->Edit1, shownOpening_, ui_->edrukudanweibm->text(),
                QString::fromUtf8("必须选择单位\\货位且金额不可为0"), &saveOpeningPayable);
}

} // namespace vorn
