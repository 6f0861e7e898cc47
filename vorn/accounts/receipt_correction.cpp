/*
 * A window lists hand-entered receipts, filtered by the logged-in operator's code, an optional
 * customer and a date range, and lets one be corrected or deleted. Button2 builds the filter and
 * keeps the SQL in lastSql_, which requery reruns after every correction or deletion.
 * Double-clicking a row loads its customer, amount and id into the edit fields and keeps the
 * stored customer and amount aside. Button4 sends the id, customer and amount to correctReceipt,
 * and Button5 sends the id to deleteReceipt; a ReceiptRefused from either is shown as a notice.
 * Button6 clears what was loaded.
 */
#include "vorn/accounts/receipt_correction.h"
#include "ledgero/newfunc.h"
#include "ledgero/utf8.h"

#include "ui_receipt_correction.h"
#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/window_support.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {

namespace {
// The menu item whose right a correction or deletion needs.
const QString kMenuItem = QStringLiteral("NSKXG");
} // namespace
using namespace accounts;

TForm_shoukuan_xg::TForm_shoukuan_xg(QWidget* parent)
    : QWidget(parent), aqshoukuan(new QSqlQueryModel(this)), aqdw(new QSqlQueryModel(this)),
      ui_(std::make_unique<Ui::TForm_shoukuan_xg>()) {
    ui_->setupUi(this);
    // The customer combo is filled once from chukudanwei, with the name shown and the code bm as
    // item data.
    requeryModel(aqdw, businessDb(), ledgero::Sql("SELECT * FROM chukudanwei ORDER BY bm", {}));
    for (int r = 0; r < aqdw->rowCount(); ++r)
        ui_->dbdw->addItem(ledgero::readText(aqdw->record(r).value("mc")),
                           ledgero::readText(aqdw->record(r).value("bm")));
    // The window starts with no customer chosen.
    ui_->dbdw->setCurrentIndex(-1);
    ui_->ksrq->setDate(ledgero::currentDateTime().date());
    ui_->jsrq->setDate(ledgero::currentDateTime().date());

    DataGrid* grid = ui_->DBGridEh1;
    grid->setModel(aqshoukuan);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setPrintTitle(u("收款记录"));
    grid->setPrintFontFamily(u("宋体"));

    connect(ui_->Button2, &QPushButton::clicked, this, &TForm_shoukuan_xg::Button2Click);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TForm_shoukuan_xg::DBGridEh1DblClick);
    connect(ui_->Button4, &QPushButton::clicked, this, &TForm_shoukuan_xg::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm_shoukuan_xg::Button5Click);
    connect(ui_->Button6, &QPushButton::clicked, this, &TForm_shoukuan_xg::Button6Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm_shoukuan_xg::Button3Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->edchukudanwei, &ButtonEdit::buttonClicked, this,
            &TForm_shoukuan_xg::edchukudanweiButtonClick);
}

TForm_shoukuan_xg::~TForm_shoukuan_xg() = default;

void TForm_shoukuan_xg::requery() {
    // Nothing runs until Button2 has built a query.
    if (lastSql_.isEmpty())
        return;
    requeryModel(aqshoukuan, businessDb(), lastSql_);
    // The captions go by position: the first and last columns get none, and column 0, dan_wei, is
    // hidden.
    const QStringList captions = {"", u("日期"), u("单位"), u("金额"), u("方式"), ""};
    for (int c = 0; c < captions.size() && c < aqshoukuan->columnCount(); ++c)
        aqshoukuan->setHeaderData(c, Qt::Horizontal, captions[c]);
    ui_->DBGridEh1->setColumnHidden(0, true); // dan_wei: the name stands beside it
    // The amount column is found by its caption's position in the list, 3.
    ui_->DBGridEh1->setColumnKind(int(captions.indexOf(u("金额"))), NumberKind::Money);
}

void TForm_shoukuan_xg::Button2Click() {
    CorrectionFilter filter;
    filter.operatorCode = loggedInOperator();
    // The customer code is set only while the name edit shows something.
    if (!ui_->edchukudanwei->text().isEmpty())
        filter.customer = ui_->edchukudanweibm->text();
    filter.from = ui_->ksrq->date();
    filter.to = ui_->jsrq->date();
    lastSql_ = handReceiptsSql(businessDb(), filter);
    requery();
}

void TForm_shoukuan_xg::DBGridEh1DblClick() {
    const QModelIndex current = ui_->DBGridEh1->currentIndex();
    if (!current.isValid())
        return;
    const QSqlRecord row = aqshoukuan->record(current.row());
    // The stored code is kept aside because the combo may not hold it: findData then returns -1
    // and the combo shows no customer.
    storedCustomer_ = ledgero::readText(row.value("dan_wei"));
    // MatchFixedString compares the whole code as a string, ignoring case.
    shownCustomerRow_ = ui_->dbdw->findData(storedCustomer_, Qt::UserRole, Qt::MatchFixedString);
    ui_->dbdw->setCurrentIndex(shownCustomerRow_);
    // The stored double is kept so that an amount left as displayed is saved unchanged.
    storedAmount_ = ledgero::readDouble(row.value("jin_e"));
    ui_->edje->setText(numberText(*storedAmount_));
    ui_->edid->setText(QString::number(ledgero::readInt(row.value("id"))));
}

int TForm_shoukuan_xg::takenId() {
    bool ok = false;
    const int id = ui_->edid->text().trimmed().toInt(&ok);
    // The id must parse and be positive; only a double-click fills the edit, so an empty edit
    // means no row was taken.
    if (!ok || id <= 0) {
        ShowNotice(u("请先双击选择一条收款记录"), this);
        return 0;
    }
    return id;
}

void TForm_shoukuan_xg::Button4Click() {
    if (!operatorMayUse(kMenuItem, this))
        return;
    const int id = takenId();
    if (!id)
        return;
    const int chosen = ui_->dbdw->currentIndex();
    // While the combo still shows the row's own entry, the code is used as read from the row, not
    // as the combo holds it; any other choice uses the combo's code.
    const QString customer =
        chosen >= 0 && chosen == shownCustomerRow_ ? storedCustomer_ : ui_->dbdw->currentData().toString();
    // This is empty when nothing is chosen, for example when the double-clicked code was not in
    // the combo and no customer was picked.
    if (customer.isEmpty()) {
        ShowNotice(u("必须选择单位"), this);
        return;
    }
    // The amount left as shown is saved as stored, whatever it holds; only one typed is checked.
    const std::optional<double> amount =
        takeNumber(ui_->edje, NumberKind::Money, MessageKind::Error, {}, storedAmount_);
    if (!amount)
        return;
    try {
        correctReceipt(businessDb(), id, customer, *amount, loggedInOperator());
    } catch (const ReceiptRefused& e) {
        ShowNotice(e.message(), this);
        requery();
        return;
    }
    // After a successful correction the fields are cleared first, then the list is read again.
    Button6Click();
    requery();
}

void TForm_shoukuan_xg::Button5Click() {
    if (!operatorMayUse(kMenuItem, this))
        return;
    const int id = takenId();
    if (!id)
        return;
    try {
        deleteReceipt(businessDb(), id, loggedInOperator());
    } catch (const ReceiptRefused& e) {
        ShowNotice(e.message(), this);
    }
    // The list is requeried whether the deletion succeeded or was refused.
    requery();
}

void TForm_shoukuan_xg::Button6Click() {
    storedCustomer_.clear();
    storedAmount_.reset();
    // With -1, the next Button4 ignores storedCustomer_ unless a row is double-clicked again.
    shownCustomerRow_ = -1;
    ui_->dbdw->setCurrentIndex(-1);
    ui_->edid->clear();
    ui_->edje->setText("0");
}

void TForm_shoukuan_xg::Button3Click() {
    ui_->DBGridEh1->printPreview();
}

void TForm_shoukuan_xg::edchukudanweiButtonClick() {
    // The result of the choice is not checked, so nothing is cleared on a cancel here.
    choosePartner(this, "chukudanwei", ui_->edchukudanwei, ui_->edchukudanweibm);
}

} // namespace vorn
