/*
 * Backs the 收款情况查询 window. 查询 builds a ReceiptFilter from the fields, refills AQ_sk and shows the
 * matching total in EDJE. 清除 resets the dates, number and method radios. Print, template design
 * and export all read what the last query left in AQ_sk, the grid and EDJE. reportData is shared
 * by preview and design, so both get the same rows, column kinds and 合计金额.
 */
#include "vorn/accounts/receipts_query.h"

#include "ledgero/newfunc.h"
#include "ui_receipts_query.h"
#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/window_support.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/numberformat.h"
#include "vorn/widgets/opening.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {
using namespace accounts;

TFORM_SJCX_sk::TFORM_SJCX_sk(QWidget* parent)
    : QWidget(parent), AQ_sk(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::TFORM_SJCX_sk>()) {
    ui_->setupUi(this);
    ui_->bprn->addAction(ui_->N2);
    ui_->dbchuku->setModel(AQ_sk);
    // The grid only lists receipts: cells cannot be edited and a click selects the whole row.
    ui_->dbchuku->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->dbchuku->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The first query shows today's receipts.
    ui_->edit1->setDate(ledgero::currentDateTime().date());
    ui_->edit2->setDate(ledgero::currentDateTime().date());
    connect(ui_->Button3, &QPushButton::clicked, this, &TFORM_SJCX_sk::Button3Click);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_SJCX_sk::Button1Click);
    connect(ui_->CHKDH, &QLineEdit::editingFinished, this, &TFORM_SJCX_sk::CHKDHExit);
    connect(ui_->edchukudanwei, &ButtonEdit::buttonClicked, this, &TFORM_SJCX_sk::edchukudanweiButtonClick);
    // The print button previews; N2 is an added action on it that opens the template designer with
    // the same data.
    connect(ui_->bprn, &QPushButton::clicked, this, &TFORM_SJCX_sk::NfastClick);
    connect(ui_->N2, &QAction::triggered, this, &TFORM_SJCX_sk::N2Click);
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TFORM_SJCX_sk::BitBtn1Click);
    connect(ui_->bclose, &QPushButton::clicked, this, &QWidget::close);
    onOpening(this, [this] { placeWindow(this, 0, 30); });
}

TFORM_SJCX_sk::~TFORM_SJCX_sk() = default;

void TFORM_SJCX_sk::Button3Click() {
    ReceiptFilter filter;
    // The customer code counts only while the name edit shows a name, so a code left behind an
    // emptied name does not narrow the list.
    if (!ui_->edchukudanwei->text().isEmpty())
        filter.customer = ui_->edchukudanweibm->text();
    filter.from = ui_->edit1->date();
    filter.to = ui_->edit2->date();
    filter.number = ui_->CHKDH->text();
    // The first checked radio wins, in the order cash, bank, discount. With none checked, as after
    // 清除, every method is listed.
    filter.method = ui_->XJ->isChecked()   ? ReceiptMethod::Cash
                    : ui_->ZP->isChecked() ? ReceiptMethod::Bank
                    : ui_->CE->isChecked() ? ReceiptMethod::Discount
                                           : ReceiptMethod::Any;
    requeryModel(AQ_sk, businessDb(), receiptsSql(filter));
    // The money format is set on the 金额 column found by name in the new result, after each
    // requery.
    ui_->dbchuku->setColumnKind(AQ_sk->record().indexOf(QString::fromUtf8("金额")), NumberKind::Money);
    // The total comes from its own query with the same filter. With no matching receipts the sum
    // is NULL and the box is left empty rather than showing 0.00, as the first query of a new
    // window shows.
    QSqlQuery total = ledgero::run(businessDb(), receiptsTotalSql(filter));
    const QVariant sum = total.next() ? total.value(0) : QVariant();
    showFigure(ui_->EDJE, sum.isNull() ? QString() : numberDisplay(sum.toDouble(), NumberKind::Money));
}

void TFORM_SJCX_sk::Button1Click() {
    // Cleared dates leave the range open. The tests expect a query after 清除 to list every receipt.
    ui_->edit1->clear();
    ui_->edit2->clear();
    ui_->CHKDH->clear();
    // Radio buttons of one group never uncheck themselves; without the group for a moment they do.
    for (QRadioButton* method : {ui_->XJ, ui_->ZP, ui_->CE}) {
        method->setAutoExclusive(false);
        // Each radio is taken out of its group, unchecked and put back, so all three end up
        // unchecked.
        method->setChecked(false);
        method->setAutoExclusive(true);
    }
}

void TFORM_SJCX_sk::CHKDHExit() {
    // The outbound number is padded on leaving the field. The test types the full form
    // ch0000000001 and matches two rows.
    ui_->CHKDH->setText(padOutboundNumber(ui_->CHKDH->text()));
}

void TFORM_SJCX_sk::edchukudanweiButtonClick() {
    choosePartner(this, "chukudanwei", ui_->edchukudanwei, ui_->edchukudanweibm);
}

ReportData TFORM_SJCX_sk::reportData() const {
    ReportData data;
    // The rows come from the model, but 合计金额 is the text of EDJE, so the print shows the total
    // exactly as the window formatted it.
    data.rows() = rowsFromModel(*AQ_sk);
    data.kinds[kMainDataset] = columnKinds(*ui_->dbchuku);
    data.variables.insert(QString::fromUtf8("合计金额"), ui_->EDJE->text());
    return data;
}

void TFORM_SJCX_sk::NfastClick() {
    PreviewReport(reportData(), "SHOUKUAN", this);
}

void TFORM_SJCX_sk::N2Click() {
    DesignReportTemplate(reportData(), "SHOUKUAN", this);
}

void TFORM_SJCX_sk::BitBtn1Click() {
    // The export is written from the grid as it currently lists the last query.
    ui_->dbchuku->exportToExcel();
}

} // namespace vorn
