/*
 * Window showing the ledger of one goods item. Button1Click fills the line edits from the goods
 * picker. Button2Click passes the code and both dates to queryLedger and keeps the result in
 * rows_, and showRows copies rows_ into a read-only QStandardItemModel in DBGridEh1 with a footer
 * of totals. Printing, template design and reportData are all built from rows_, so they reflect
 * the last query; Excel export takes the grid as shown. Each grid column index is the index of its
 * field in ledgerFields().
 */
#include "vorn/stock/stock_ledger_window.h"
#include "ledgero/utf8.h"

#include "ui_stock_ledger_window.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/stock/query_support.h"
#include "vorn/stock/stock_ledger.h"
#include "vorn/widgets/opening.h"

#include <QCheckBox>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <gridspill/gridspill.h>

namespace vorn::stock {

namespace {

// One template name serves both the designer and the preview.
const QString kTemplate = QStringLiteral("kcmx");

// Column titles; the part before "|" is the upper title row.
QString title(const QString& field) {
    // Built once. A field without an entry, such as id, bm or tm, gets its own name as title;
    // those columns are hidden anyway. For the grid header the "|" becomes a line break.
    static const QHash<QString, QString> titles{{"mc", u(" 名称")},
                                                {"gg", u("规格")},
                                                {"rq", u("日期")},
                                                {"dw", u("单位")},
                                                {"danhao", u("单号")},
                                                {"zhaiyao", u("摘要")},
                                                {"rukushuliang", u("入库|数量")},
                                                {"rukudanjia", u("入库|单价")},
                                                {"rukujine", u("入库|金额")},
                                                {"chukushuliang", u("出库|数量")},
                                                {"chukudanjia", u("出库|单价")},
                                                {"chukujine", u("出库|金额")},
                                                {"kucunshuliang", u("库存|数量")},
                                                {"kucundanjia", u("库存|单价")},
                                                {"kucunjine", u("库存|金额")},
                                                {"czy", u("操作员")}};
    return titles.value(field, field);
}

// These columns are hidden in the grid and left out of the printed rows.
bool hiddenField(const QString& field) {
    static const QStringList hidden{"id", "bm", "mc", "gg", "tm"};
    return hidden.contains(field);
}

// The stored rq is parsed and shown in display form. A value that does not parse shows as an empty
// cell rather than raw text. Every other field passes through unchanged.
QVariant shownValue(const QString& field, const QVariant& v) {
    if (field == "rq") {
        const QDateTime dt = ledgero::readDate(v);
        return dt.isValid() ? QVariant(dateTimeDisplay(dt)) : QVariant();
    }
    return v;
}

} // namespace

Tformkcmx::Tformkcmx(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tformkcmx>()), model_(new QStandardItemModel(this)) {
    ui_->setupUi(this);
    setObjectName("formkcmx");
    // The widgets are exposed under these public names so that other windows and tests can fill or
    // read them.
    edmc = ui_->edmc;
    edgg = ui_->edgg;
    edbm = ui_->edbm;
    eddw = ui_->eddw;
    edth = ui_->edth;
    lbmc = ui_->lbmc;
    Button1 = ui_->Button1;
    ksrq = ui_->ksrq;
    jsrq = ui_->jsrq;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    designTemplate = ui_->designTemplate;
    Button3->addAction(designTemplate);
    Button4 = ui_->Button4;
    DBGridEh1 = ui_->DBGridEh1;
    // Both dates start cleared. A date that comes back invalid leaves that side of the range open
    // in queryLedger.
    ksrq->clear();
    jsrq->clear();
    // Read once, when the window is built, and used as czy of the opening row. Without fform1 it
    // stays empty.
    operatorCode_ = fform1 ? fform1->CZYBM : QString();

    QStringList headers;
    for (const QString& field : ledgerFields()) {
        QString t = title(field);
        headers << t.replace('|', '\n');
    }
    model_->setHorizontalHeaderLabels(headers);
    DBGridEh1->setModel(model_);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setPrintTitle(windowTitle());
    // The number kind follows the field's suffix. For example, rukudanjia ends in "danjia" and
    // becomes Price, and kucunshuliang becomes Quantity. Fields with none of the three suffixes
    // get no kind.
    for (int c = 0; c < ledgerFields().size(); ++c) {
        const QString& field = ledgerFields()[c];
        DBGridEh1->setColumnHidden(c, hiddenField(field));
        if (field.endsWith("shuliang"))
            DBGridEh1->setColumnKind(c, NumberKind::Quantity);
        else if (field.endsWith("danjia"))
            DBGridEh1->setColumnKind(c, NumberKind::Price);
        else if (field.endsWith("jine"))
            DBGridEh1->setColumnKind(c, NumberKind::Money);
    }

    connect(Button1, &QPushButton::clicked, this, &Tformkcmx::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tformkcmx::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tformkcmx::Button3Click);
    // The designer receives the data of the last query, so an empty rows_ gives it no rows.
    connect(designTemplate, &QAction::triggered, this,
            [this] { DesignReportTemplate(reportData(), kTemplate, this); });
    connect(Button4, &QPushButton::clicked, this, &Tformkcmx::Button4Click);
    // When the window opens, its parent widget is moved to the top-left corner.
    onOpening(this, [this] {
        if (parentWidget())
            parentWidget()->move(0, 0);
    });
}

Tformkcmx::~Tformkcmx() = default;

void Tformkcmx::Button1Click() {
    // The picker is shared, so this window sets it up before each pick: StockMode 0, and cbnot0
    // unchecked and locked against change.
    TFORMSELECT& picker = goodsPicker();
    picker.StockMode = 0;
    picker.cbnot0->setChecked(false);
    picker.cbnot0->setEnabled(false);
    if (picker.pick() != QDialog::Accepted)
        return;
    const QSqlRecord r = picker.currentRecord();
    edmc->setText(ledgero::readText(r.value("mc")).trimmed());
    edgg->setText(ledgero::readText(r.value("gg")).trimmed());
    eddw->setText(ledgero::readText(r.value("dw")).trimmed());
    edth->setText(ledgero::readText(r.value("tm")).trimmed());
    // The code is kept as read, not trimmed, because Button2Click passes it to queryLedger as bm.
    edbm->setText(ledgero::readText(r.value("bm")));
    if (!edbm->text().isEmpty())
        lbmc->setText(u("当前名称:") + edmc->text().trimmed() + "/" + edgg->text().trimmed());
}

// Only the four edits change. The rows shown stay those of the earlier query until Button2Click
// runs.
void Tformkcmx::setGoods(const QString& code, const QString& name, const QString& spec, const QString& unit) {
    edbm->setText(code);
    edmc->setText(name);
    edgg->setText(spec);
    eddw->setText(unit);
}

void Tformkcmx::Button2Click() {
    if (edbm->text().isEmpty()) {
        ShowNotice(u("没有选择名称！"), this);
        return;
    }
    rows_ = queryLedger(VORN_DATA->AC_VORNZ, edbm->text(), ksrq->date(), jsrq->date(), operatorCode_);
    showRows();
}

void Tformkcmx::showRows() {
    // The model is rebuilt from rows_ on each query. Items carry only display text, and the grid
    // allows no editing.
    model_->removeRows(0, model_->rowCount());
    for (const ReportRow& row : rows_) {
        QList<QStandardItem*> items;
        for (const QString& field : ledgerFields()) {
            auto* item = new QStandardItem;
            item->setData(shownValue(field, row.value(field)), Qt::DisplayRole);
            items << item;
        }
        model_->appendRow(items);
    }
    const LedgerTotals t = ledgerTotals(rows_);
    // Only movement columns are summed; the kucun balance columns get no footer total.
    DBGridEh1->clearFooter();
    DBGridEh1->setFooterText(int(ledgerFields().indexOf("rq")), u("合计"));
    DBGridEh1->setFooterNumber(int(ledgerFields().indexOf("rukushuliang")), t.inQuantity);
    DBGridEh1->setFooterNumber(int(ledgerFields().indexOf("rukujine")), t.inAmount);
    DBGridEh1->setFooterNumber(int(ledgerFields().indexOf("chukushuliang")), t.outQuantity);
    DBGridEh1->setFooterNumber(int(ledgerFields().indexOf("chukujine")), t.outAmount);
}

// Hidden fields are dropped and rq is formatted as in the grid. The four totals are formatted with
// their grid column's kind, so the print matches the footer.
ReportData Tformkcmx::reportData() const {
    ReportData data;
    for (const ReportRow& row : rows_) {
        ReportRow shown;
        for (const QString& field : ledgerFields())
            if (!hiddenField(field))
                shown.insert(field, shownValue(field, row.value(field)));
        data.rows() << shown;
    }
    data.variables = {{"mc", u("品名:") + edmc->text()},
                      {"gg", u("规格:") + edgg->text()},
                      {"dw", u("单位:") + eddw->text()},
                      {"th", u("条码:") + edth->text()}};
    data.kinds[kMainDataset] = columnKinds(*DBGridEh1, ledgerFields());
    const LedgerTotals t = ledgerTotals(rows_);
    const auto total = [this](double value, const char* field) {
        return numberDisplay(value, DBGridEh1->columnKind(int(ledgerFields().indexOf(field))));
    };
    data.variables.insert("rksl", total(t.inQuantity, "rukushuliang"));
    data.variables.insert("rkje", total(t.inAmount, "rukujine"));
    data.variables.insert("cksl", total(t.outQuantity, "chukushuliang"));
    data.variables.insert("ckje", total(t.outAmount, "chukujine"));
    return data;
}

void Tformkcmx::Button3Click() {
    // Nothing is previewed before a query has filled rows_.
    if (rows_.isEmpty())
        return;
    PreviewReport(reportData(), kTemplate, this);
}

void Tformkcmx::Button4Click() {
    ExportToExcelDBGrideh(DBGridEh1);
}

} // namespace vorn::stock
