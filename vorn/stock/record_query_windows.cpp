/*
 * Implements the two record query windows on a shared base. The base owns a query model, result_,
 * which a FieldColumnModel wraps to pick and title the columns the grid shows. Each subclass runs
 * its setupUi, hands the shared controls to setUpControls and then wires its own controls. query()
 * reads the subclass's filter through listSql(), refills the model and shows the separately summed
 * totals. Printing and template design read the model back as report rows, and the lookup boxes
 * are filled once the window opens.
 */
#include "vorn/stock/record_query_windows.h"
#include "ledgero/newfunc.h"
#include "ledgero/utf8.h"

#include "ui_inbound_records.h"
#include "ui_outbound_records.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/pickers/supplier_box.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/messages.h"
#include "vorn/stock/query_support.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/opening.h"

#include <QAbstractItemView>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <yuanscribe/yuanscribe.h>

namespace vorn::stock {

namespace {

// Field names in column order, so report rows carry only the columns the grid shows.
QStringList fieldsOf(const std::vector<FieldColumn>& columns) {
    QStringList fields;
    for (const FieldColumn& c : columns)
        fields << c.field;
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

RecordQueryWindow::RecordQueryWindow(RecordKind kind, QString listTemplate, std::vector<FieldColumn> columns,
                                     QWidget* parent)
    : QWidget(parent), kind_(kind), listTemplate_(std::move(listTemplate)), result_(new QSqlQueryModel(this)),
      columns_(new FieldColumnModel(std::move(columns), this)) {
    // The column model reads from the query result, so refilling result_ is all a refresh of the
    // grid needs.
    columns_->setSourceModel(result_);
    // Deferred until the window opens because openLookups is virtual: called from the base
    // constructor it would not reach the subclass. dbchuku is also still null here, since it is
    // only set by setUpControls. The frame is moved only when the window sits in an MDI subwindow.
    onOpening(this, [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->move(0, 30);
        dbchuku->setFocus();
        openLookups();
    });
}

RecordQueryWindow::~RecordQueryWindow() = default;

// Must run after the subclass's setupUi, since every shared pointer starts null and the grid
// model, column kinds and connections are set here.
void RecordQueryWindow::setUpControls(const Controls& c) {
    SMC = c.SMC;
    SBM = c.SBM;
    Button2 = c.Button2;
    Button1 = c.Button1;
    rzksrq = c.rzksrq;
    rzjsrq = c.rzjsrq;
    CD = c.CD;
    dbchuku = c.dbchuku;
    EDSL = c.EDSL;
    EDJE = c.EDJE;
    bprn = c.bprn;
    designList = c.designList;
    bclose = c.bclose;

    dbchuku->setModel(columns_);
    // Number kinds by field. A field missing from this window's columns is skipped because
    // columnOf returns a negative index; for example, the outbound list has no 单价 or 金额 column.
    const std::pair<const char*, NumberKind> kinds[] = {{"数量", NumberKind::Quantity},
                                                        {"SHOUJIA", NumberKind::Price},
                                                        {"SHOUJE", NumberKind::Money},
                                                        {"单价", NumberKind::Price},
                                                        {"金额", lineAmountKind(kind_)}};
    for (const auto& [field, kind] : kinds)
        if (const int c = columns_->columnOf(QString::fromUtf8(field)); c >= 0)
            dbchuku->setColumnKind(c, kind);
    dbchuku->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbchuku->setPrintTitle(windowTitle());
    bprn->addAction(designList);
    // Both dates start on today, so a first query covers only today's lines.
    const QDate today = ledgero::currentDateTime().date();
    rzksrq->setDate(today);
    rzjsrq->setDate(today);

    // Emptying the goods text also drops the hidden goods code, which would otherwise keep
    // filtering.
    connect(SMC, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            SBM->clear();
    });
    connect(Button2, &QPushButton::clicked, this, &RecordQueryWindow::pickGoods);
    connect(Button1, &QPushButton::clicked, this, &RecordQueryWindow::clearFilters);
    connect(bprn, &QPushButton::clicked, this, &RecordQueryWindow::printList);
    // The designer is given the current list data, so the template sees the fields and kinds the
    // print will use.
    connect(designList, &QAction::triggered, this,
            [this] { DesignReportTemplate(listReportData(), listTemplate_, this); });
    connect(bclose, &QPushButton::clicked, this, &QWidget::close);
}

void RecordQueryWindow::fillLookup(QComboBox* box, LookupTable table) {
    // The chosen key is kept across the refill and restored by item data. If that key is no longer
    // listed, findData gives -1 and the box is left with no choice.
    const QString chosen = lookupKey(box);
    QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNZ, lookupSql(table));
    // Signals are held while clearing and refilling, so slots do not react to the passing index
    // changes. The earlier blocking state is restored rather than forced off.
    const bool blocked = box->blockSignals(true);
    box->clear();
    while (q.next())
        box->addItem(ledgero::readText(q.value(0)), ledgero::readText(q.value(1)));
    box->setCurrentIndex(chosen.isEmpty() ? -1 : box->findData(chosen));
    box->blockSignals(blocked);
}

QString RecordQueryWindow::lookupKey(const QComboBox* box) {
    // No choice reads as an empty key, which recordCondition takes as no partner or handler
    // condition.
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

ledgero::Sql RecordQueryWindow::listSql() const {
    return recordListSql(kind_, filter());
}

// The totals come from a separate SUM statement over the same filter, not from the grid rows. For
// the inbound grouping they therefore still cover the lines, not the groups.
void RecordQueryWindow::query() {
    const RecordFilter f = filter();
    requeryModel(result_, VORN_DATA->AC_VORNZ, listSql());
    const RecordTotals totals = recordTotals(VORN_DATA->AC_VORNZ, kind_, f);
    showFigure(EDSL, totalText(totals.quantity, NumberKind::Quantity));
    showFigure(EDJE, totalText(totals.amount, lineAmountKind(kind_)));
}

void RecordQueryWindow::pickGoods() {
    pickGoodsFilter(SMC, SBM);
}

// Clears the shared controls first and then the subclass's own through the virtual hook.
void RecordQueryWindow::clearFilters() {
    SMC->clear();
    SBM->clear();
    rzksrq->clear();
    rzjsrq->clear();
    CD->clear();
    clearOwnFilters();
}

ReportData RecordQueryWindow::listReportData() const {
    ReportData data;
    // Rows are limited to the grid's field columns and printed by the grid's kinds. The totals
    // travel as the variables sl and je, in the text shown.
    data.rows() = modelRows(*result_, fieldsOf(columns_->fieldColumns()));
    data.kinds[kMainDataset] = listKinds();
    data.variables = {{"sl", EDSL->text()}, {"je", EDJE->text()}};
    return data;
}

FieldKinds RecordQueryWindow::listKinds() const {
    return columnKinds(*dbchuku, fieldsOf(columns_->fieldColumns()));
}

void RecordQueryWindow::printList() {
    // Nothing is previewed for an empty result.
    if (result_->rowCount() == 0)
        return;
    PreviewReport(listReportData(), listTemplate_, this);
}

// ---------------------------------------------------------------------------------------------------

TFORM_SJCX_CHUKU::TFORM_SJCX_CHUKU(QWidget* parent)
    : RecordQueryWindow(RecordKind::Outbound, "chuku",
                        {{"NUMBER1", u("单号")},
                         {u("日期"), u("日期")},
                         {u("名称"), u("名称")},
                         {u("名称号"), u("规格")},
                         {"DW", u("单位")},
                         {"CD", u("产地")},
                         {u("数量"), u("数量")},
                         {"SHOUJIA", u("单价")},
                         {"SHOUJE", u("金额")},
                         {u("经办人"), u("经办人")},
                         {u("领料单位"), u("购货单位")},
                         {u("备注"), u("备注")},
                         {"czymc", u("操作员")}},
                        parent),
      ui_(std::make_unique<Ui::TFORM_SJCX_CHUKU>()) {
    // setupUi creates the controls that setUpControls dereferences, so it must come first.
    ui_->setupUi(this);
    setUpControls({ui_->SMC, ui_->SBM, ui_->Button2, ui_->Button1, ui_->rzksrq, ui_->rzjsrq, ui_->CD,
                   ui_->dbchuku, ui_->EDSL, ui_->EDJE, ui_->bprn, ui_->designList, ui_->bclose});
    GHDW = ui_->GHDW;
    BUTTONCX = ui_->BUTTONCX;
    BitBtn1 = ui_->BitBtn1;
    designNote = ui_->designNote;
    BitBtn1->addAction(designNote);
    connect(BUTTONCX, &QPushButton::clicked, this, &RecordQueryWindow::query);
    connect(BitBtn1, &QPushButton::clicked, this, &TFORM_SJCX_CHUKU::BitBtn1Click);
    connect(designNote, &QAction::triggered, this,
            [this] { DesignReportTemplate(deliveryNoteData(), "chukudan", this); });
}

TFORM_SJCX_CHUKU::~TFORM_SJCX_CHUKU() = default;

void TFORM_SJCX_CHUKU::openLookups() {
    fillLookup(GHDW, LookupTable::Customers);
}

RecordFilter TFORM_SJCX_CHUKU::filter() const {
    RecordFilter f;
    f.goodsCode = SBM->text();
    f.start = rzksrq->date();
    f.end = rzjsrq->date();
    f.partnerCode = lookupKey(GHDW);
    f.number = CD->text();
    return f;
}

void TFORM_SJCX_CHUKU::clearOwnFilters() {
    GHDW->setCurrentIndex(-1);
}

ReportData TFORM_SJCX_CHUKU::deliveryNoteData() const {
    ReportData data;
    // All columns are copied, not only the grid's, so the note template can use any field of the
    // lines.
    data.rows() = modelRows(*result());
    data.kinds[kMainDataset] = listKinds();
    if (data.rows().isEmpty())
        return data;
    // Field names are read through the records, which find them in any letter case.
    const QSqlRecord first = result()->record(0);
    // Receipts are looked up by the first line's number, and the note's heading values also come
    // from that first line.
    QSqlQuery receipts =
        ledgero::run(VORN_DATA->AC_VORNZ, saleReceiptsSql(ledgero::readText(first.value("NUMBER1"))));
    data.datasets.insert("aqkc", rowsFromQuery(receipts));
    data.kinds.insert("aqkc", {{"ssje", NumberKind::Money}});
    // The values the outbound document gives the same template, as far as the posted lines hold them.
    double total = 0;
    // The total in words sums SHOUJE over every listed line. For example, lines of 12.50 and 7.50
    // give 20, which moneyText spells out.
    for (int r = 0; r < result()->rowCount(); ++r)
        total += ledgero::readDouble(result()->record(r).value("SHOUJE"));
    data.variables = {{"chukudanwei", u("购领单位：") + ledgero::readText(first.value(u("领料单位")))},
                      {"chukuren", u("经办人：") + ledgero::readText(first.value(u("经办人")))},
                      {"czy", u("制单：") + ledgero::readText(first.value("czymc"))},
                      {"hjjedx", u("合计金额（大写）:") + yuanscribe::moneyText(total)}};
    return data;
}

void TFORM_SJCX_CHUKU::BitBtn1Click() {
    // Without a typed number the list could span several sales, so the note is refused with a
    // notice.
    if (CD->text().trimmed().isEmpty()) {
        ShowNotice(u("没有输入出库单号码，不能以发货单格式打印"), this);
        return;
    }
    if (result()->rowCount() == 0)
        return;
    PreviewReport(deliveryNoteData(), "chukudan", this);
}

// ---------------------------------------------------------------------------------------------------

TFORM_SJCX_RUKU::TFORM_SJCX_RUKU(QWidget* parent)
    : RecordQueryWindow(RecordKind::Inbound, "ruku",
                        {{"rq", u("日期")},
                         {u("名称"), u("名称")},
                         {u("名称号"), u("规格")},
                         {"DW", u("单位")},
                         {"CD", u("产地")},
                         {u("数量"), u("数量")},
                         {u("单价"), u("单价")},
                         {u("金额"), u("金额")},
                         {u("经办人"), u("经办人")},
                         {u("来源"), u("供货单位")},
                         {u("备注"), u("备注")},
                         {"ph", u("批号")},
                         {"czymc", u("操作员")}},
                        parent),
      ui_(std::make_unique<Ui::TFORM_SJCX_RUKU>()) {
    ui_->setupUi(this);
    setUpControls({ui_->SMC, ui_->SBM, ui_->Button2, ui_->Button1, ui_->rzksrq, ui_->rzjsrq, ui_->CD,
                   ui_->dbchuku, ui_->EDSL, ui_->EDJE, ui_->bprn, ui_->designList, ui_->bclose});
    dbshdw = ui_->dbshdw;
    DBSHR = ui_->DBSHR;
    PH = ui_->PH;
    Button3 = ui_->Button3;
    CheckBox1 = ui_->CheckBox1;
    GroupBox1 = ui_->GroupBox1;
    rb_ghdw = ui_->rb_ghdw;
    rb_jbr = ui_->rb_jbr;
    rb_mc = ui_->rb_mc;

    // suppliers_ is kept so that supplierLeft can settle the box on the supplier its list stands
    // on.
    suppliers_ = new SupplierNarrowing(dbshdw);
    // Pads the number on leaving the box, so a short typed number takes the ten-character form
    // whose end the inbound LIKE matches.
    connect(CD, &QLineEdit::editingFinished, this, &TFORM_SJCX_RUKU::CDExit);
    connect(Button3, &QPushButton::clicked, this, &RecordQueryWindow::query);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFORM_SJCX_RUKU::groupingToggled);

    auto* enter = new EnterAsTab(this, EnterVariant::W);
    enter->addGrid(dbchuku);
}

TFORM_SJCX_RUKU::~TFORM_SJCX_RUKU() = default;

void TFORM_SJCX_RUKU::openLookups() {
    // A database error while filling the lookups shows a notice and closes the window. The close
    // is queued, so it runs after the opening handler returns.
    try {
        fillLookup(dbshdw, LookupTable::Suppliers);
        fillLookup(DBSHR, LookupTable::Handlers);
        // After the refill, the editable box's text is set to the chosen supplier's name, or
        // emptied when nothing is chosen, so no stale typed text remains.
        dbshdw->setEditText(dbshdw->currentIndex() < 0 ? QString() : dbshdw->currentText());
    } catch (const ledgero::DbError&) {
        HintBox(u("本模块与已打开的模块有冲突,不能同时打开!"));
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TFORM_SJCX_RUKU::supplierLeft() {
    suppliers_->settle();
}

void TFORM_SJCX_RUKU::CDExit() {
    if (!CD->text().trimmed().isEmpty())
        CD->setText(padInboundNumber(CD->text()));
}

RecordFilter TFORM_SJCX_RUKU::filter() const {
    RecordFilter f;
    f.goodsCode = SBM->text();
    f.start = rzksrq->date();
    f.end = rzjsrq->date();
    f.partnerCode = lookupKey(dbshdw);
    f.handlerName = lookupKey(DBSHR);
    f.batch = PH->text();
    f.number = CD->text();
    return f;
}

ledgero::Sql TFORM_SJCX_RUKU::listSql() const {
    // Without grouping, the plain list is used. With grouping, the radios choose the group, and
    // Goods is used when neither supplier nor handler is checked.
    if (!CheckBox1->isChecked())
        return RecordQueryWindow::listSql();
    const InboundGrouping g = rb_ghdw->isChecked()  ? InboundGrouping::Supplier
                              : rb_jbr->isChecked() ? InboundGrouping::Handler
                                                    : InboundGrouping::Goods;
    return inboundGroupSql(g, filter());
}

void TFORM_SJCX_RUKU::groupingToggled(bool on) {
    if (on) {
        // Turning grouping on always starts from the goods grouping.
        rb_mc->setChecked(true);
    } else {
        // Auto-exclusive radios cannot be unchecked directly, so exclusivity is lifted around
        // setChecked(false) to leave none checked.
        for (QRadioButton* rb : {rb_ghdw, rb_jbr, rb_mc}) {
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
    }
    GroupBox1->setVisible(on);
}

void TFORM_SJCX_RUKU::clearOwnFilters() {
    dbshdw->setCurrentIndex(-1);
    // The supplier box is editable, so its typed text is cleared along with its index.
    dbshdw->setEditText(QString());
    DBSHR->setCurrentIndex(-1);
    PH->clear();
}

} // namespace vorn::stock
