/*
 * A window where goods are moved from a candidates grid into the chosen list yueqm, their stock
 * summed, shown with totals, printed or exported. The constructor sets up a GoodsFilter over the
 * search edits and a DualListSelection that moves rows between dbmc and DBGrid1. DBGrid1 shows
 * chosen_ through chosenColumns_, which picks and titles the fields. Button1Click runs
 * sumChosenStock and requeries chosen_, and while it runs the list's timer is stopped. It then
 * fills the two total fields. closeEvent clears the edits, totals and list state.
 */
#include "vorn/stock/batch_stock_window.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_batch_stock_window.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/goods_filter_controls.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/stock/batch_stock.h"
#include "vorn/stock/query_support.h"
#include "vorn/stock/stock_ledger_window.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTimer>
#include <gridspill/gridspill.h>

namespace vorn::stock {

namespace {

// Named once because the amount field is looked up for hiding, number kind, totals and report
// fields alike.
const QString kAmountField = QString::fromUtf8("金额3");

} // namespace

// Each pair in chosenColumns_ maps a field of chosen_ to a column title; columnOf looks columns up
// by that field name, so the names must match the columns of yueqm.
TFORMplkc::TFORMplkc(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFORMplkc>()), chosen_(new QSqlQueryModel(this)),
      chosenColumns_(new FieldColumnModel({{u("名称"), u("名称")},
                                           {u("名称号"), u("规格")},
                                           {"cd", u("产地")},
                                           {u("单位"), u("单位")},
                                           {u("数量3"), u("库存数量")},
                                           {kAmountField, u("库存金额")},
                                           {"zcsb", u("条码")}},
                                          this)) {
    ui_->setupUi(this);
    setObjectName("FORMplkc");
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Edit3 = ui_->Edit3;
    Edit4 = ui_->Edit4;
    hw = ui_->hw;
    CheckBox3 = ui_->CheckBox3;
    FL = ui_->FL;
    AL = ui_->AL;
    Edit6 = ui_->Edit6;
    dbmc = ui_->dbmc;
    DBGrid1 = ui_->DBGrid1;
    SE = ui_->SE;
    SEQ = ui_->SEQ;
    ded = ui_->ded;
    delq = ui_->delq;
    Button1 = ui_->Button1;
    SL = ui_->SL;
    JE = ui_->JE;
    CheckBox1 = ui_->CheckBox1;
    CheckBox2 = ui_->CheckBox2;
    BitBtn1 = ui_->BitBtn1;
    designTemplate = ui_->designTemplate;
    openLedger = ui_->openLedger;
    exportExcel = ui_->exportExcel;
    Button4 = ui_->Button4;
    statusText = ui_->statusText;
    progress = ui_->progress;
    BitBtn1->addAction(designTemplate);
    DBGrid1->addAction(openLedger);
    DBGrid1->addAction(exportExcel);
    DBGrid1->setPrintTitle(windowTitle());

    auto* candidates = new FieldColumnModel(
        {{"mc", u("名称")}, {"gg", u("规格")}, {"dw", u("单位")}, {"cd", u("产地")}}, this);
    candidates->setSourceModel(VORN_DATA->QMC);
    dbmc->setModel(candidates);
    chosenColumns_->setSourceModel(chosen_);
    DBGrid1->setModel(chosenColumns_);
    // The kinds set here are read back through columnKind in Button1Click, so the totals are
    // formatted the same way as their columns, Quantity for 数量3 and Money for the amount.
    DBGrid1->setColumnKind(chosenColumns_->columnOf(u("数量3")), NumberKind::Quantity);
    DBGrid1->setColumnKind(chosenColumns_->columnOf(kAmountField), NumberKind::Money);
    showAmountColumn();

    filter_ = new GoodsFilter(
        GoodsFilterKind::BatchStockQuery,
        {Edit1, Edit2, Edit3, Edit4, FL, AL, hw, CheckBox3, nullptr, nullptr, nullptr, nullptr, Edit6}, this);
    list_ = new DualListSelection(DualListKind::Goods, VORN_DATA->AC_VORNZ,
                                  {dbmc, DBGrid1, SE, SEQ, ded, delq, progress, statusText}, this);
    // The callbacks let the selection rebuild the candidate filter and requery the chosen list
    // with the current CheckBox1 choice.
    list_->setCandidates(VORN_DATA->QMC, [this] { filter_->rebuild(); });
    list_->setChosen(chosen_, [this] { reopenChosen(); });

    connect(Button1, &QPushButton::clicked, this, &TFORMplkc::Button1Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFORMplkc::reopenChosen);
    connect(CheckBox2, &QCheckBox::toggled, this, &TFORMplkc::showAmountColumn);
    connect(BitBtn1, &QPushButton::clicked, this, &TFORMplkc::BitBtn1Click);
    connect(designTemplate, &QAction::triggered, this,
            [this] { DesignReportTemplate(reportData(), templateName(), this); });
    connect(openLedger, &QAction::triggered, this, &TFORMplkc::N1Click);
    connect(exportExcel, &QAction::triggered, this, &TFORMplkc::exportClick);
    connect(Button4, &QPushButton::clicked, this, [this] {
        list_->timer()->stop();
        close();
    });
    OpenOperatorIme(this);
    onOpening(this, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->move(0, 0);
        list_->open();
    });
}

TFORMplkc::~TFORMplkc() = default;

void TFORMplkc::closeEvent(QCloseEvent* event) {
    // The chosen rows stay in yueqm until the list is next opened; only the marks are cleared.
    filter_->clearEdits();
    SL->clear();
    JE->clear();
    list_->finish();
    chosen_->clear();
    ledgero::closeIme();
    QWidget::closeEvent(event);
}

void TFORMplkc::reopenChosen() {
    // Requeries chosen_ on AC_VORNZ with either the non-zero select or the full one; this also
    // runs each time CheckBox1 is toggled.
    requeryModel(chosen_, VORN_DATA->AC_VORNZ, chosenStockSql(CheckBox1->isChecked()));
}

void TFORMplkc::showAmountColumn() {
    DBGrid1->setColumnHidden(chosenColumns_->columnOf(kAmountField), !CheckBox2->isChecked());
}

void TFORMplkc::Button1Click() {
    // The list's timer is stopped so it does not run while yueqm is being written; release
    // restarts it at 100 ms and resets the progress bar.
    list_->timer()->stop();
    statusText->setText(u("正在对出库记录进行汇总"));
    DBGrid1->setUpdatesEnabled(false);
    const auto release = [this] {
        DBGrid1->setUpdatesEnabled(true);
        progress->setValue(0);
        list_->timer()->start(100);
    };
    // On any exception the status text is cleared and release runs before the rethrow, so grid
    // updates come back on and the timer restarts; on success release runs after the finished text
    // is set.
    try {
        sumChosenStock(VORN_DATA->AC_VORNZ, [this](int done, int count) {
            progress->setRange(0, count);
            progress->setValue(done);
        });
        reopenChosen();
        const StockTotals totals = chosenStockTotals(VORN_DATA->AC_VORNZ);
        showFigure(SL, totalText(totals.quantity, DBGrid1->columnKind(chosenColumns_->columnOf(u("数量3")))));
        showFigure(JE, totalText(totals.amount, DBGrid1->columnKind(chosenColumns_->columnOf(kAmountField))));
    } catch (...) {
        statusText->clear();
        release();
        throw;
    }
    statusText->setText(u("查询完毕！"));
    release();
}

QString TFORMplkc::templateName() const {
    return CheckBox2->isChecked() ? "kcJE" : "KC";
}

ReportData TFORMplkc::reportData() const {
    // The report fields differ from the grid: 名称码 is included, and the amount field is appended
    // only while the amount column is shown.
    QStringList fields{u("名称"), u("名称号"), u("名称码"), u("单位"), "CD", "zcsb", u("数量3")};
    if (CheckBox2->isChecked())
        fields << kAmountField;
    ReportData data;
    data.rows() = modelRows(*chosen_, fields);
    QStringList shown;
    for (const FieldColumn& column : chosenColumns_->fieldColumns())
        shown << column.field;
    data.kinds[kMainDataset] = columnKinds(*DBGrid1, shown);
    // The totals go in as the texts already shown in the two fields, so the printed totals match
    // the screen.
    data.variables.insert("sl", SL->text());
    if (CheckBox2->isChecked())
        data.variables.insert("je", JE->text());
    return data;
}

void TFORMplkc::BitBtn1Click() {
    if (chosen_->rowCount() == 0)
        return;
    PreviewReport(reportData(), templateName(), this, kMainDataset, list_->timer());
}

void TFORMplkc::exportClick() {
    ExportToExcel(DBGrid1);
}

Tformkcmx* TFORMplkc::N1Click() {
    // The grid index is mapped through chosenColumns_ to a row of chosen_; with no current cell,
    // or with no fform1, nothing opens and nullptr comes back.
    const QModelIndex current = chosenColumns_->mapToSource(DBGrid1->currentIndex());
    if (!current.isValid() || !fform1)
        return nullptr;
    const QSqlRecord r = chosen_->record(current.row());
    // Returns the first MDI subwindow holding a Tformkcmx, so an open ledger window is reused
    // instead of opening a second one.
    const auto findLedger = []() -> QMdiSubWindow* {
        for (QMdiSubWindow* sub : fform1->background()->subWindowList())
            if (qobject_cast<Tformkcmx*>(sub->widget()))
                return sub;
        return nullptr;
    };
    QMdiSubWindow* frame = findLedger();
    if (!frame) {
        // When no ledger window is open, menu item "N12" is opened and the search repeated; if it
        // still finds none, nullptr is returned.
        fform1->openMenuWindow("N12");
        frame = findLedger();
    }
    if (!frame)
        return nullptr;
    frame->showNormal();
    fform1->background()->setActiveSubWindow(frame);
    // static_cast is sound because findLedger only returns frames whose widget passed qobject_cast
    // to Tformkcmx.
    auto* ledger = static_cast<Tformkcmx*>(frame->widget());
    ledger->setGoods(ledgero::readText(r.value(u("名称码"))), ledgero::readText(r.value(u("名称"))),
                     ledgero::readText(r.value(u("名称号"))), ledgero::readText(r.value(u("单位"))));
    return ledger;
}

} // namespace vorn::stock
