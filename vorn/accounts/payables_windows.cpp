/*
 * Two report windows over the payables: one builds and shows a single supplier's statement, the
 * other lists inbound amounts and payments per supplier over a date range. The statement window
 * fills its supplier combo once at construction. On 确定 it rebuilds the statement table through
 * buildSupplierStatement, reads it back with supplierStatementSql and puts separately computed
 * totals in the footer. The summary window requeries payablesSummarySql from its two nullable
 * dates. Both hand their model's rows, the grid's column kinds and some variables to the report
 * preview or designer through reportData, so printing shows whatever the last 确定 produced.
 */
#include "vorn/accounts/payables_windows.h"
#include "ledgero/utf8.h"

#include "ui_payables_summary.h"
#include "ui_supplier_statement.h"
#include "vorn/accounts/payables_statement.h"
#include "vorn/accounts/window_support.h"
#include "vorn/pickers/supplier_box.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/numberformat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {
using namespace accounts;

namespace {

// What the grid holds, keyed by field name as the templates read it.
ReportRows recordRows(const QSqlQueryModel& model) {
    // Each row becomes a map from field name to value, so a template reads fields by name whatever
    // their column order; an empty model gives no rows.
    ReportRows rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QSqlRecord row = model.record(r);
        ReportRow out;
        for (int c = 0; c < row.count(); ++c)
            out.insert(row.fieldName(c), row.value(c));
        rows << out;
    }
    return rows;
}

// Statement columns rq, bz, jebqz, jebqj.
constexpr int kOwedColumn = 2, kPaidColumn = 3;

} // namespace

// ---------------------------------------------------------------------------------------------------

Tvorn_yfkmx::Tvorn_yfkmx(QWidget* parent)
    : QWidget(parent), yfkqm(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::Tvorn_yfkmx>()),
      suppliers_(nullptr) {
    // The public member pointers below point at widgets created by setupUi and owned by this
    // window.
    ui_->setupUi(this);
    dbrukudanwei = ui_->dbrukudanwei;
    Edit1 = ui_->Edit1;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    DBGridEh1 = ui_->DBGridEh1;
    // N1, the template designer, is added as an action of the 打印 button.
    Button2->addAction(ui_->N1);
    DBGridEh1->setModel(yfkqm);
    // The grid is read-only and selects whole rows.
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c : {kOwedColumn, kPaidColumn})
        DBGridEh1->setColumnKind(c, NumberKind::Money);

    // The narrowing helper is attached before the combo is filled; dbrukudanweiExit later asks it
    // to settle the typed text.
    suppliers_ = new SupplierNarrowing(dbrukudanwei);
    fillSuppliers();
    connect(Button1, &QPushButton::clicked, this, &Tvorn_yfkmx::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tvorn_yfkmx::Button2Click);
    connect(ui_->N1, &QAction::triggered, this, &Tvorn_yfkmx::N1Click);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    // Enter moves on like Tab, with the grid registered into that order.
    auto* enter = new EnterAsTab(this, EnterVariant::WN);
    enter->addGrid(DBGridEh1);
}

Tvorn_yfkmx::~Tvorn_yfkmx() = default;

void Tvorn_yfkmx::fillSuppliers() {
    QSqlQuery q = ledgero::run(businessDb(), supplierMatchesSql({}));
    // Signals are blocked while the combo is cleared and refilled, so no selection change fires
    // per item; the earlier blocking state is restored rather than forced off.
    const bool blocked = dbrukudanwei->blockSignals(true);
    dbrukudanwei->clear();
    // The name from column 0 is shown, and the code from column 1 goes into Qt::UserRole as the
    // item's data.
    while (q.next())
        dbrukudanwei->addItem(ledgero::readText(q.value(0)), ledgero::readText(q.value(1)));
    // Index -1 and an empty edit text start with no supplier, so supplierKey returns empty until
    // one is picked.
    dbrukudanwei->setCurrentIndex(-1);
    dbrukudanwei->setEditText(QString());
    dbrukudanwei->blockSignals(blocked);
}

void Tvorn_yfkmx::dbrukudanweiExit() {
    suppliers_->settle();
}

QString Tvorn_yfkmx::supplierKey() const {
    // Index -1 means no item is chosen; typed text alone never yields a key.
    return dbrukudanwei->currentIndex() < 0 ? QString() : dbrukudanwei->currentData().toString();
}

void Tvorn_yfkmx::Button1Click() {
    const QString key = supplierKey();
    if (key.isEmpty()) {
        ShowNotice(u("请选择单位"), this);
        return;
    }
    // An empty start date is the earliest date; anything else must be a day, or no statement stands
    // under the text refused.
    QDate start;
    if (!typedDay(Edit1, &start)) {
        yfkqm->clear();
        DBGridEh1->clearFooter();
        return;
    }
    // The statement is first written into yfkqmyue and the model only reads it, so these two calls
    // must stay in this order.
    buildSupplierStatement(businessDb(), key, start);
    requeryModel(yfkqm, businessDb(), supplierStatementSql());
    // The captions follow the four selected columns rq, bz, jebqz, jebqj in order.
    const char* captions[] = {"日期", "备注", "进货金额", "付款"};
    for (int c = 0; c < 4; ++c)
        yfkqm->setHeaderData(c, Qt::Horizontal, u(captions[c]));
    // An inbound line's remark names the goods, quantity and price: shown whole.
    DBGridEh1->resizeColumnToContents(1);
    // The footer counts each movement once: the closing rows are totals already.
    const StatementTotals totals = supplierStatementTotals(businessDb());
    // clearFooter drops the previous run's footer before the three cells are set.
    DBGridEh1->clearFooter();
    DBGridEh1->setFooterText(0, u("合计"));
    // For example, an opening of 100, one inbound line of 50 and one payment of 30 give the rows
    // 本期合计 150/30 and 期末应付款 120/0; the owed column sums to 420, but the footer shows 150 and 30.
    DBGridEh1->setFooterNumber(kOwedColumn, totals.owed);
    DBGridEh1->setFooterNumber(kPaidColumn, totals.paid);
}

ReportData Tvorn_yfkmx::reportData() const {
    ReportData data;
    // The rows are copied from the model as last queried, so printing before any 确定 gives an empty
    // dataset.
    data.rows() = recordRows(*yfkqm);
    data.kinds[kMainDataset] = columnKinds(*DBGridEh1);
    // dw carries the supplier name as the combo shows it.
    data.variables.insert("dw", dbrukudanwei->currentText());
    return data;
}

void Tvorn_yfkmx::Button2Click() {
    // YFKMX names the template used for both preview and design.
    PreviewReport(reportData(), "YFKMX", this);
}

void Tvorn_yfkmx::N1Click() {
    DesignReportTemplate(reportData(), "YFKMX", this);
}

// ---------------------------------------------------------------------------------------------------

namespace {
// Summary columns: 单位编码 (hidden), 单位, then the six amounts.
constexpr int kNameColumn = 1, kFirstAmount = 2, kLastAmount = 7;
} // namespace

Tform_rukufukuan::Tform_rukufukuan(QWidget* parent)
    : QWidget(parent), ADOQuery1(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::Tform_rukufukuan>()) {
    ui_->setupUi(this);
    edit1 = ui_->edit1;
    edit2 = ui_->edit2;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button4 = ui_->Button4;
    Button3 = ui_->Button3;
    DBGridEh1 = ui_->DBGridEh1;
    // Both dates start cleared, and an empty date sets no bound in payablesSummarySql.
    edit1->clear();
    edit2->clear();
    Button2->addAction(ui_->N1);
    DBGridEh1->setModel(ADOQuery1);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The print title is the window title that setupUi set.
    DBGridEh1->setPrintTitle(windowTitle());
    for (int c = kFirstAmount; c <= kLastAmount; ++c)
        DBGridEh1->setColumnKind(c, NumberKind::Money);

    connect(Button1, &QPushButton::clicked, this, &Tform_rukufukuan::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tform_rukufukuan::Button2Click);
    connect(ui_->N1, &QAction::triggered, this, &Tform_rukufukuan::N1Click);
    connect(Button4, &QPushButton::clicked, this, &Tform_rukufukuan::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &QWidget::close);
    auto* enter = new EnterAsTab(this, EnterVariant::W);
    enter->addGrid(DBGridEh1);
}

Tform_rukufukuan::~Tform_rukufukuan() = default;

void Tform_rukufukuan::Button1Click() {
    requeryModel(ADOQuery1, businessDb(), payablesSummarySql(edit1->date(), edit2->date()));
    // Column 0, 单位编码, stays in the model and so reaches the report rows, but is hidden in the
    // grid.
    DBGridEh1->setColumnHidden(0, true);
    DBGridEh1->clearFooter();
    // 合计 goes under 单位 because the code column before it is hidden.
    DBGridEh1->setFooterText(kNameColumn, u("合计"));
    for (int c = kFirstAmount; c <= kLastAmount; ++c)
        DBGridEh1->setFooterSum(c);
}

ReportData Tform_rukufukuan::reportData() const {
    ReportData data;
    data.rows() = recordRows(*ADOQuery1);
    data.kinds[kMainDataset] = columnKinds(*DBGridEh1);
    const QSqlRecord fields = ADOQuery1->record();
    // The totals are summed from the model rather than read from the footer; the bound on
    // fields.count() keeps the loop from running before any query, when the record has no fields.
    for (int c = kFirstAmount; c <= kLastAmount && c < fields.count(); ++c) {
        double sum = 0;
        for (int r = 0; r < ADOQuery1->rowCount(); ++r)
            sum += ledgero::readDouble(ADOQuery1->record(r).value(c));
        // Each variable name joins 合计 and the field name, for example 合计入库金额; decimal4 is applied
        // to the summed double before it is formatted in the column's kind.
        data.variables.insert(u("合计") + fields.fieldName(c),
                              numberDisplay(ledgero::decimal4(sum), DBGridEh1->columnKind(c)));
    }
    return data;
}

void Tform_rukufukuan::Button2Click() {
    // rukuhz names the template used for both preview and design.
    PreviewReport(reportData(), "rukuhz", this);
}

void Tform_rukufukuan::N1Click() {
    DesignReportTemplate(reportData(), "rukuhz", this);
}

void Tform_rukufukuan::Button4Click() {
    // The export is done by the grid itself.
    DBGridEh1->exportToExcel();
}

} // namespace vorn
