/*
 * Lets the clerk choose a customer and a goods item, list the matching customer prices, take one
 * row into the edit fields by double-click, then save a changed price or delete the row. "确定"
 * builds `statement_` from the two codes and `reopen` runs it; save and delete run the same
 * statement again, so the list stays filtered as last asked. `shownPrice_` holds the exact price
 * text put into `eddj`, which lets save tell an untouched price from a typed one. Every write
 * first passes the operator's right on the menu item N29.
 */
#include "vorn/masterdata/customer_prices_window.h"
#include "ledgero/utf8.h"

#include "ui_customer_prices.h"
#include "vorn/masterdata/customer_prices.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"

#include <QSqlQueryModel>

namespace vorn::masterdata {

namespace {
// The menu item whose right the window's writes need.
const QString kPricesItem = QStringLiteral("N29");
} // namespace

Tform_dwdj::Tform_dwdj(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Tform_dwdj>()) {
    ui_->setupUi(this);
    setObjectName("form_dwdj");
    edchukudanwei = ui_->edchukudanwei;
    edchukudanweibm = ui_->edchukudanweibm;
    edmc = ui_->edmc;
    edbm = ui_->edbm;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    DBGridEh1 = ui_->DBGridEh1;
    eddwmc = ui_->eddwmc;
    edmc1 = ui_->edmc1;
    edgg = ui_->edgg;
    eddj = ui_->eddj;
    edid = ui_->edid;
    Button4 = ui_->Button4;
    Button3 = ui_->Button3;
    Button5 = ui_->Button5;

    QPalette info = edchukudanwei->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    edchukudanwei->setPalette(info);
    connect(edchukudanwei, &ButtonEdit::buttonClicked, this, &Tform_dwdj::chooseCustomer);
    // Blanking the customer name also blanks its code, so the next "确定" lists the prices of every
    // customer.
    connect(edchukudanwei, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty())
            edchukudanweibm->clear();
    });

    aqdj_ = new QSqlQueryModel(this);
    columns_ = new FieldColumnModel(
        {{"dwmc", u("单位名称")}, {"mc", u("物品名称")}, {"gg", u("规格")}, {"dj", u("单价")}}, this);
    columns_->setSourceModel(aqdj_);
    DBGridEh1->setModel(columns_);
    // The price column is shown and edited as a price number, not a plain one.
    DBGridEh1->setColumnKind(columns_->columnOf("dj"), NumberKind::Price);

    connect(Button1, &QPushButton::clicked, this, &Tform_dwdj::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tform_dwdj::Button2Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { DBGridEh1DblClick(index.row()); });
    connect(Button4, &QPushButton::clicked, this, &Tform_dwdj::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &Tform_dwdj::Button3Click);
    connect(Button5, &QPushButton::clicked, this, &Tform_dwdj::Button5Click);
    // The window opens with empty edit fields and an empty `shownPrice_`.
    Button5Click();
}

Tform_dwdj::~Tform_dwdj() = default;

void Tform_dwdj::chooseCustomer() {
    const std::optional<QSqlRecord> row = Tformxz::choose(this, "chukudanwei");
    // A cancelled picker leaves both customer fields as they were.
    if (!row)
        return;
    edchukudanweibm->setText(ledgero::readText(row->value("bm")));
    edchukudanwei->setText(ledgero::readText(row->value("mc")));
}

void Tform_dwdj::Button1Click() {
    pickGoodsFilter(edmc, edbm);
}

void Tform_dwdj::Button2Click() {
    // The customer filter comes from the code field the picker fills, not from the name shown.
    statement_ = customerPricesSql(edchukudanweibm->text(), edbm->text());
    reopen();
}

void Tform_dwdj::reopen() {
    requeryModel(aqdj_, VORN_DATA->AC_VORNZ, statement_);
}

void Tform_dwdj::DBGridEh1DblClick(int row) {
    // Guards against a double-click outside the listed rows, for example on an empty list.
    if (row < 0 || row >= aqdj_->rowCount())
        return;
    const QSqlRecord r = aqdj_->record(row);
    eddwmc->setText(ledgero::readText(r.value("dwmc")));
    edmc1->setText(ledgero::readText(r.value("mc")));
    edgg->setText(ledgero::readText(r.value("gg")));
    const QVariant price = r.value("dj");
    // A NULL price is shown as empty text, and `shownPrice_` then stays empty too, so leaving the
    // field empty still counts as untouched.
    shownPrice_ = price.isNull() ? QString() : numberText(price.toDouble());
    eddj->setText(shownPrice_);
    edid->setText(ledgero::readText(r.value("id")));
}

void Tform_dwdj::Button4Click() {
    // An empty id means no row has been taken since the last clear.
    if (edid->text().isEmpty()) {
        ShowNotice(u("没有选中要修改的行。"), this);
        return;
    }
    // A price left as shown stays as stored, NULL included.
    std::optional<double> price;
    // Only a text that differs from the one shown is parsed. A price shown as "T" and left as "T"
    // leaves `price` empty, so no UPDATE runs and the stored value, NULL included, survives.
    if (eddj->text() != shownPrice_) {
        price = typedNumber(eddj->text(), NumberKind::Price);
        if (!price) {
            refuseEntry(u("单价：") + numberRefusal(eddj->text(), NumberKind::Price), eddj,
                        MessageKind::Notice);
            return;
        }
    }
    // The right is asked only after the typed price has been accepted, so a bad entry is refused
    // before any rights question.
    if (!operatorMayUse(kPricesItem, this))
        return;
    // With the price unchanged, nothing is written, yet the list is still reloaded and the fields
    // cleared.
    if (price)
        updateCustomerPrice(VORN_DATA->AC_VORNZ, edid->text().toInt(), *price);
    reopen();
    Button5Click();
}

void Tform_dwdj::Button3Click() {
    // The row is deleted at once, as soon as a row is taken and the right is granted.
    if (edid->text().isEmpty() || !operatorMayUse(kPricesItem, this))
        return;
    deleteCustomerPrice(VORN_DATA->AC_VORNZ, edid->text().toInt());
    reopen();
    Button5Click();
}

void Tform_dwdj::Button5Click() {
    // Only the edit fields are cleared. The filters and the listed rows stay.
    for (QLineEdit* e : {eddwmc, edmc1, edgg, eddj, edid})
        e->clear();
    shownPrice_.clear();
}

} // namespace vorn::masterdata
