/*
 * Builds one query window for either receivable or payable balances, taking its captions,
 * check-box text, balance-column title, report template and partner list from a per-kind table. A
 * two-list selection moves partners between the candidate model DW and the chosen model tkc. Its
 * callbacks requery DW with the keyword filter and rebuild tkc from the work table. Computing
 * stops the selection's timer, fills the work table through computeBalances, then rereads the
 * result. Printing and template design use report data built from a fresh run of the same result
 * statement.
 */
#include "vorn/accounts/balance_query.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_balance_query.h"
#include "vorn/accounts/window_support.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QSqlQueryModel>
#include <QTimer>

namespace vorn {
using namespace accounts;

namespace {

struct Twin {
    const char* className;
    const char* caption;
    const char* candidatesLabel;
    const char* chosenLabel;
    const char* compute;
    const char* checkBox;
    const char* balanceCaption;
    const char* reportTemplate;
    DualListKind listKind;
};

// Both settings are function-local statics built on first use; any kind other than Receivable gets
// the payable settings.
const Twin& twin(BalanceKind kind) {
    static const Twin receivable{"TFORM_ysk_cx", "应收款查询",  "待选单位",
                                 "已选单位",     "计算应收款 ", "不显示期末应收为0的单位",
                                 "期末应收",     "YSKQM",       DualListKind::Customers};
    static const Twin payable{"TFORM_YFK_CX", "应付款查询",      "待选名称",
                              "已选名称",     "计 算 应 付 款 ", "删除金额为0的",
                              "期末应付",     "YFKQM",           DualListKind::Suppliers};
    return kind == BalanceKind::Receivable ? receivable : payable;
}

// Result columns: 单位, 期初, movements, settlements, 金额, 操作员, 单位编码.
constexpr int kFirstFigure = 1, kBalanceColumn = 4, kFirstHidden = 5;

} // namespace

BalanceQueryWindow::BalanceQueryWindow(BalanceKind kind, QWidget* parent)
    : QWidget(parent), DW(new QSqlQueryModel(this)), tkc(new QSqlQueryModel(this)), kind_(kind),
      ui_(std::make_unique<Ui::BalanceQuery>()) {
    const Twin& t = twin(kind);
    setObjectName(t.className);
    ui_->setupUi(this);
    setWindowTitle(u(t.caption));
    ui_->Label1->setText(u(t.candidatesLabel));
    ui_->Label3->setText(u(t.chosenLabel));
    ui_->Button1->setText(u(t.compute));
    ui_->CheckBox1->setText(u(t.checkBox));
    // Only the receivable window shows the unit filter and the export button, so in the payable
    // window edchukudanweiChange and BitBtn2Click have no visible trigger.
    const bool receivable = kind == BalanceKind::Receivable;
    ui_->Label2->setVisible(receivable);
    ui_->edchukudanwei->setVisible(receivable);
    ui_->BitBtn2->setVisible(receivable);
    ui_->BitBtn1->addAction(ui_->N1);

    DataGrid* chosen = ui_->DBGRID1;
    chosen->setFooterText(0, u("合计"));
    // Columns 1 to 4 (期初, movement, settlement, 金额) are money columns with a footer sum under the
    // 合计 caption in column 0.
    for (int c = kFirstFigure; c <= kBalanceColumn; ++c) {
        chosen->setColumnKind(c, NumberKind::Money);
        chosen->setFooterSum(c);
    }

    selection_ = new DualListSelection(
        t.listKind, businessDb(), {ui_->dbmc, ui_->DBGRID1, ui_->SE, ui_->SEQ, ui_->ded, ui_->delq}, this);
    // For payables the hidden edit stays empty unless set from code, so balanceCandidatesSql adds
    // no keyword clause and every partner not yet chosen is listed.
    selection_->setCandidates(DW, [this] {
        requeryModel(DW, businessDb(), accounts::balanceCandidatesSql(kind_, ui_->edchukudanwei->text()));
    });
    selection_->setChosen(tkc, [this] { reopenResult(); });

    connect(ui_->edchukudanwei, &QLineEdit::textChanged, this, &BalanceQueryWindow::edchukudanweiChange);
    connect(ui_->Button1, &QPushButton::clicked, this, &BalanceQueryWindow::Button1Click);
    connect(ui_->CheckBox1, &QCheckBox::clicked, this, &BalanceQueryWindow::CheckBox1Click);
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &BalanceQueryWindow::dqClick);
    connect(ui_->N1, &QAction::triggered, this, &BalanceQueryWindow::N1Click);
    connect(ui_->BitBtn2, &QPushButton::clicked, this, &BalanceQueryWindow::BitBtn2Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &QWidget::close);
    OpenOperatorIme(this);
    onOpening(this, [this] {
        placeWindow(this, 0, 0);
        FormShow();
    });
}

BalanceQueryWindow::~BalanceQueryWindow() = default;

// The selection's timer is stopped before the window closes, so it no longer fires for this
// window.
void BalanceQueryWindow::closeEvent(QCloseEvent* event) {
    selection_->timer()->stop();
    ledgero::closeIme();
    QWidget::closeEvent(event);
}

// Must run before the lists are used, because it creates the connection's work table that both
// statements read.
void BalanceQueryWindow::FormShow() {
    // Makes the connection's own work table, reads both lists first and gives the grids their models.
    selection_->open();
}

// The statement names the balance column 金额; the header is renamed to 期末应收 or 期末应付, and columns
// from 操作员 on are hidden again on every rebuild.
void BalanceQueryWindow::reopenResult() {
    requeryModel(tkc, businessDb(), accounts::balanceResultSql(kind_, ui_->CheckBox1->isChecked()));
    tkc->setHeaderData(kBalanceColumn, Qt::Horizontal, u(twin(kind_).balanceCaption));
    for (int c = kFirstHidden; c < tkc->columnCount(); ++c)
        ui_->DBGRID1->setColumnHidden(c, true);
}

void BalanceQueryWindow::edchukudanweiChange() {
    requeryModel(DW, businessDb(), accounts::balanceCandidatesSql(kind_, ui_->edchukudanwei->text()));
}

// The timer is stopped so that the selection's periodic work does not run while the work table is
// being rewritten.
void BalanceQueryWindow::Button1Click() {
    QTimer* timer = selection_->timer();
    timer->stop();
    ui_->Label9->show();
    // The label and the timer come back whatever happens while summing.
    const std::shared_ptr<void> restore(nullptr, [this, timer](void*) {
        ui_->Label9->hide();
        timer->start();
    });
    // The label is repainted at once because the summing runs on the GUI thread and the event loop
    // gets no turn until it returns.
    accounts::computeBalances(businessDb(), kind_, [this](const QString& status) {
        ui_->Label9->setText(status);
        ui_->Label9->repaint();
    });
    reopenResult();
}

void BalanceQueryWindow::CheckBox1Click() {
    reopenResult();
}

// Reruns the result statement rather than reading tkc, so the rows and totals match the check box
// at the moment of printing.
ReportData BalanceQueryWindow::reportData() const {
    ReportData data;
    QSqlQuery q = ledgero::run(businessDb(), accounts::balanceResultSql(kind_, ui_->CheckBox1->isChecked()));
    data.rows() = rowsFromQuery(q);
    const QStringList fields = accounts::balanceResultFields(kind_);
    data.kinds[kMainDataset] = columnKinds(*ui_->DBGRID1, fields);
    for (int c = kFirstFigure; c <= kBalanceColumn; ++c) {
        double sum = 0;
        for (const ReportRow& row : data.rows())
            sum += row.value(fields[c]).toDouble();
        // For example, for receivables fields[2] is 销售, so that total is sent as 合计销售 and
        // formatted with the grid's column kind.
        data.variables.insert(u("合计") + fields[c], numberDisplay(sum, ui_->DBGRID1->columnKind(c)));
    }
    return data;
}

void BalanceQueryWindow::dqClick() {
    PreviewReport(reportData(), twin(kind_).reportTemplate, this, kMainDataset, selection_->timer());
}

void BalanceQueryWindow::N1Click() {
    DesignReportTemplate(reportData(), twin(kind_).reportTemplate, this);
}

void BalanceQueryWindow::BitBtn2Click() {
    ui_->DBGRID1->exportToExcel();
}

TFORM_ysk_cx::TFORM_ysk_cx(QWidget* parent) : BalanceQueryWindow(BalanceKind::Receivable, parent) {}

TFORM_YFK_CX::TFORM_YFK_CX(QWidget* parent) : BalanceQueryWindow(BalanceKind::Payable, parent) {}

} // namespace vorn
