/*
 * A window lists payments for a date range and the chosen supplier's code. Both dates start at
 * today. 确定 requeries paymentsSql, hides every column but four, captions those four and sums the
 * amount in the footer. 打印 previews the grid itself.
 */
#include "vorn/accounts/payments_list.h"

#include "ledgero/newfunc.h"
#include "ui_payments_list.h"
#include "vorn/accounts/supplier_side.h"
#include "vorn/accounts/window_support.h"
#include "vorn/shell/data_module.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {
using namespace accounts;

TForm_fukuan_xg::TForm_fukuan_xg(QWidget* parent)
    : QWidget(parent), aqfukuan(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::TForm_fukuan_xg>()) {
    ui_->setupUi(this);
    ui_->rzksrq->setDate(ledgero::currentDateTime().date());
    ui_->rzjsrq->setDate(ledgero::currentDateTime().date());
    DataGrid* grid = ui_->DBGridEh1;
    grid->setModel(aqfukuan);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setPrintTitle(QString::fromUtf8("付款记录"));
    grid->setPrintFontFamily(QString::fromUtf8("宋体"));
    connect(ui_->RzButton1, &QPushButton::clicked, this, &TForm_fukuan_xg::RzButton1Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm_fukuan_xg::Button5Click);
    connect(ui_->edrukudanwei, &ButtonEdit::buttonClicked, this, &TForm_fukuan_xg::edrukudanweiButtonClick);
}

TForm_fukuan_xg::~TForm_fukuan_xg() = default;

void TForm_fukuan_xg::RzButton1Click() {
    requeryModel(aqfukuan, businessDb(),
                 paymentsSql(ui_->rzksrq->date(), ui_->rzjsrq->date(), ui_->edrukudanweibm->text()));
    const QSqlRecord fields = aqfukuan->record();
    const std::vector<std::pair<const char*, const char*>> shown = {
        {"rq", "日期"}, {"fs", "付款方式"}, {"dw1", "收款单位"}, {"je", "金额"}};
    DataGrid* grid = ui_->DBGridEh1;
    // Every column is hidden first, and the four wanted ones are shown again by field name, so the
    // view does not rest on the column order or count that paymentsSql returns.
    for (int c = 0; c < fields.count(); ++c)
        grid->setColumnHidden(c, true);
    for (const auto& [field, caption] : shown) {
        const int c = fields.indexOf(field);
        grid->setColumnHidden(c, false);
        aqfukuan->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(caption));
    }
    grid->clearFooter();
    // 合计 goes under the date column and the sum under je, which is also set to show as money.
    grid->setFooterText(fields.indexOf("rq"), QString::fromUtf8("合计"));
    grid->setColumnKind(fields.indexOf("je"), NumberKind::Money);
    grid->setFooterSum(fields.indexOf("je"));
}

void TForm_fukuan_xg::Button5Click() {
    ui_->DBGridEh1->printPreview();
}

void TForm_fukuan_xg::edrukudanweiButtonClick() {
    // Cancelling clears both name and code, so the next 确定 runs with an empty supplier code.
    if (!choosePartner(this, "rukudanwei", ui_->edrukudanwei, ui_->edrukudanweibm)) {
        ui_->edrukudanwei->clear();
        ui_->edrukudanweibm->clear();
    }
}

} // namespace vorn
