/*
 * Builds four query windows over the business database: stock outside its limits, sales profit
 * with totals and a printable report, sales below cost, and the price levels of one goods item.
 * Each window owns a QSqlQueryModel shown in a read-only grid. A click builds SQL through the
 * accounts analyses and re-runs the model with requeryModel. Only then does it set column kinds or
 * visibility, because the model's columns are known only after the query. The goods picker fills
 * the goods fields in the profit and price windows.
 */
#include "vorn/accounts/analysis_windows.h"
#include "ledgero/newfunc.h"
#include "ledgero/utf8.h"

#include "ui_price_query.h"
#include "ui_profit_query.h"
#include "vorn/accounts/analyses.h"
#include "vorn/accounts/window_support.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/numberformat.h"
#include "vorn/widgets/opening.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>

namespace vorn {
using namespace accounts;

namespace {

// Creates a button owned by `owner`, with its caption passed through u() and the given object
// name.
QPushButton* button(QWidget* owner, const char* name, const char* text) {
    auto* b = new QPushButton(u(text), owner);
    b->setObjectName(name);
    return b;
}

QLineEdit* lineEdit(QWidget* owner, const char* name, bool readOnly = false) {
    auto* e = new QLineEdit(owner);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// The grid shows the model but refuses editing, since every window here only reads.
DataGrid* readOnlyGrid(QWidget* owner, const char* name, QSqlQueryModel* model) {
    auto* grid = new DataGrid(owner);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// The goods row the user confirms in the goods picker; nothing when the picker is cancelled.
std::optional<QSqlRecord> pickGoods() {
    TFORMSELECT& picker = goodsPicker();
    if (picker.pick() != QDialog::Accepted)
        return std::nullopt;
    return picker.currentRecord();
}

QString field(const QSqlRecord& r, const char* name) {
    return ledgero::readText(r.value(name));
}

// A column a query window shows: its field, its title and how its numbers show.
struct ShownColumn {
    const char* field;
    const char* caption;
    NumberKind kind = NumberKind::Plain;
};

// Shows the columns named in `shown` with their titles and kinds and hides every other column.
void showColumns(DataGrid* grid, QSqlQueryModel* model, const std::vector<ShownColumn>& shown) {
    // Every column is hidden first, so any column not listed, such as bm in the price query, stays
    // out of sight.
    const QSqlRecord fields = model->record();
    for (int c = 0; c < fields.count(); ++c)
        grid->setColumnHidden(c, true);
    for (const ShownColumn& column : shown) {
        const int c = fields.indexOf(u(column.field));
        // A field that the query did not return is skipped rather than failing.
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        grid->setColumnKind(c, column.kind);
        model->setHeaderData(c, Qt::Horizontal, u(column.caption));
    }
}

// Gives the named columns of a query their kind; the query's other columns stay as they are.
void setKinds(DataGrid* grid, const QSqlQueryModel* model,
              std::initializer_list<std::pair<const char*, NumberKind>> kinds) {
    const QSqlRecord fields = model->record();
    // Kinds must be set again after each requery, because the column indexes come from the model's
    // current record.
    for (const auto& [field, kind] : kinds)
        if (const int c = fields.indexOf(u(field)); c >= 0)
            grid->setColumnKind(c, kind);
}

// A sum as the totals show it, by the kind of the column it sums: empty when no line matched.
QString sumText(const QVariant& v, NumberKind kind) {
    return v.isNull() ? QString() : numberDisplay(ledgero::decimal4(v.toDouble()), kind);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

Tformfxcx1::Tformfxcx1(QWidget* parent) : QWidget(parent), query(new QSqlQueryModel(this)) {
    setObjectName("Tformfxcx1");
    setWindowTitle(u("库存分析"));
    co1 = new QComboBox(this);
    co1->setObjectName("co1");
    co1->addItems({u("库存过多"), u("库存过少")});
    // No plan is chosen at first, so the query refuses to run until the user picks one.
    co1->setCurrentIndex(-1);
    BitBtn1 = button(this, "BitBtn1", "查询");
    BIPRINT = button(this, "BIPRINT", "导出");
    BIRETURN = button(this, "BIRETURN", "返回");
    DBGrid1 = readOnlyGrid(this, "DBGrid1", query);
    DBGrid1->setPrintTitle(windowTitle());

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u("查询方案"), this));
    top->addWidget(co1);
    top->addStretch(1);
    for (QPushButton* b : {BitBtn1, BIPRINT, BIRETURN})
        top->addWidget(b);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(DBGrid1, 1);
    resize(640, 420);

    connect(BitBtn1, &QPushButton::clicked, this, &Tformfxcx1::BitBtn1Click);
    connect(BIPRINT, &QPushButton::clicked, this, &Tformfxcx1::BIPRINTClick);
    connect(BIRETURN, &QPushButton::clicked, this, &QWidget::close);
}

void Tformfxcx1::BitBtn1Click() {
    if (co1->currentIndex() < 0) {
        ShowNotice(u("请选择查询方案"), this);
        return;
    }
    requeryModel(query, businessDb(),
                 stockLimitSql(co1->currentIndex() == 0 ? StockPlan::TooMuch : StockPlan::TooLittle));
    // Only the limit column of the chosen plan exists in the result; setKinds does not find the
    // other name and skips it.
    setKinds(DBGrid1, query,
             {{"库存上限", NumberKind::Quantity},
              {"库存下限", NumberKind::Quantity},
              {"实际库存", NumberKind::Quantity}});
}

void Tformfxcx1::BIPRINTClick() {
    DBGrid1->exportToExcel();
}

// ---------------------------------------------------------------------------------------------------

TFORM_lrCX::TFORM_lrCX(QWidget* parent)
    : QWidget(parent), TABLE2(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::TFORM_lrCX>()) {
    ui_->setupUi(this);
    // N1 is added to the print button's actions; triggering it opens the report designer through
    // N1Click.
    ui_->bprn->addAction(ui_->N1);
    ui_->dbchuku->setModel(TABLE2);
    ui_->dbchuku->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both dates start as today, so a first query covers today's sales.
    const QString today = dateDisplay(ledgero::currentDateTime().date());
    ui_->EDATESTART->setText(today);
    ui_->EDATEEND->setText(today);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFORM_lrCX::Button2Click);
    connect(ui_->SMC, &QLineEdit::textChanged, this, &TFORM_lrCX::SMCChange);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORM_lrCX::Button1Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TFORM_lrCX::Button3Click);
    connect(ui_->bprn, &QPushButton::clicked, this, &TFORM_lrCX::buprintClick);
    connect(ui_->N1, &QAction::triggered, this, &TFORM_lrCX::N1Click);
    connect(ui_->bclose, &QPushButton::clicked, this, &QWidget::close);
    // Window placement and the customer and handler code lookups are deferred to the onOpening
    // callback instead of running in the constructor.
    onOpening(this, [this] {
        placeWindow(this, 0, 30);
        fillCodeLookup(ui_->GHDW, businessDb(), "chukudanwei");
        fillCodeLookup(ui_->GHR, businessDb(), "chukuren");
    });
}

TFORM_lrCX::~TFORM_lrCX() = default;

void TFORM_lrCX::Button2Click() {
    const std::optional<QSqlRecord> r = pickGoods();
    if (!r)
        return;
    // SMC shows the name, spec and origin joined with backslashes for the user, while SBM holds
    // the code that the query actually filters on.
    ui_->SMC->setText(field(*r, "mc") + "\\" + field(*r, "gg") + "\\" + field(*r, "cd"));
    ui_->SBM->setText(field(*r, "bm"));
}

void TFORM_lrCX::SMCChange() {
    // Clearing the shown name also drops the hidden code, so the next query no longer filters by
    // that goods item.
    if (ui_->SMC->text().isEmpty())
        ui_->SBM->clear();
}

void TFORM_lrCX::Button1Click() {
    ui_->SMC->clear();
    ui_->SBM->clear();
    ui_->EDATESTART->clear();
    ui_->EDATEEND->clear();
    // Clears the customer and handler lookups too, so once every field is cleared the next query
    // covers all sales.
    setLookupCode(ui_->GHDW, {});
    setLookupCode(ui_->GHR, {});
}

void TFORM_lrCX::Button3Click() {
    ProfitFilter f;
    f.goodsCode = ui_->SBM->text();
    // Each date is a day or nothing; the end day counts whole. No result stands under a text refused.
    if (!typedDay(ui_->EDATESTART, &f.from) || !typedDay(ui_->EDATEEND, &f.to)) {
        for (QLineEdit* sum : {ui_->EDSL, ui_->EDJE, ui_->EDCBJE, ui_->LR})
            sum->clear();
        TABLE2->clear();
        return;
    }
    // The customer is matched by its code in LLM, and the handler by the name stored in 经办人.
    f.customer = lookupCode(ui_->GHDW);
    f.handlerName = lookupName(ui_->GHR);

    QSqlQuery totals = ledgero::run(businessDb(), profitTotalsSql(f));
    // An aggregate query returns one row even when nothing matches, with its sums NULL. If no row
    // comes back at all, the sums are treated as NULL too.
    const bool any = totals.next();
    const QVariant quantity = any ? totals.value("SL") : QVariant();
    const QVariant sold = any ? totals.value("JE") : QVariant();
    const QVariant cost = any ? totals.value("CBJE") : QVariant();
    showFigure(ui_->EDSL, sumText(quantity, NumberKind::Quantity));
    showFigure(ui_->EDJE, sumText(sold, NumberKind::Money));
    showFigure(ui_->EDCBJE, sumText(cost, NumberKind::Money));
    // The profit comes from the sums themselves, not from their rounded texts.
    showFigure(ui_->LR, sold.isNull() || cost.isNull()
                            ? QString()
                            : sumText(ledgero::decimal4(sold.toDouble()) - ledgero::decimal4(cost.toDouble()),
                                      NumberKind::Money));
    // The detail grid is requeried with the same filter, so its grouped rows add up to the totals
    // shown above.
    requeryModel(TABLE2, businessDb(), profitDetailSql(f));
    setKinds(ui_->dbchuku, TABLE2,
             {{"数量", NumberKind::Quantity},
              {"成本金额", NumberKind::Money},
              {"销售金额", NumberKind::Money},
              {"利润", NumberKind::Money}});
}

ReportData TFORM_lrCX::reportData() const {
    ReportData data;
    // The report takes the grid's rows and column kinds as its main dataset and the four total
    // texts as variables, so it prints what the window shows.
    data.rows() = rowsFromModel(*TABLE2);
    data.kinds[kMainDataset] = columnKinds(*ui_->dbchuku);
    data.variables = {{u("合计数量"), ui_->EDSL->text()},
                      {u("合计成本金额"), ui_->EDCBJE->text()},
                      {u("合计销售金额"), ui_->EDJE->text()},
                      {u("合计利润"), ui_->LR->text()}};
    return data;
}

void TFORM_lrCX::buprintClick() {
    // Nothing to print before a query has found lines.
    if (TABLE2->rowCount() == 0)
        return;
    // Answering yes previews the lr template; answering no prints it directly.
    if (QuestionBox(u("要预览吗？"), this, u("提问")))
        PreviewReport(reportData(), "lr", this);
    else
        PrintReport(reportData(), "lr", this);
}

void TFORM_lrCX::N1Click() {
    // Opens the designer for the lr template with the current data, even when no query has run
    // yet.
    DesignReportTemplate(reportData(), "lr", this);
}

// ---------------------------------------------------------------------------------------------------

TFORM_FXCX_CB::TFORM_FXCX_CB(QWidget* parent) : QWidget(parent), Query1(new QSqlQueryModel(this)) {
    setObjectName("TFORM_FXCX_CB");
    setWindowTitle(u("低于成本价销售清单"));
    Edit1 = lineEdit(this, "Edit1");
    Edit2 = lineEdit(this, "Edit2");
    BitBtn1 = button(this, "BitBtn1", "查询");
    BitBtn2 = button(this, "BitBtn2", "打印");
    DBGrid1 = readOnlyGrid(this, "DBGrid1", Query1);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u("起始日期:"), this));
    top->addWidget(Edit1);
    top->addWidget(new QLabel(u("终止日期:"), this));
    top->addWidget(Edit2);
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(DBGrid1, 1);
    resize(700, 440);

    connect(BitBtn1, &QPushButton::clicked, this, &TFORM_FXCX_CB::BitBtn1Click);
}

void TFORM_FXCX_CB::BitBtn1Click() {
    // An empty date reads as the earliest day, so without an end date nothing is listed. No list stands
    // under a text refused.
    QDate from, to;
    if (!typedDay(Edit1, &from) || !typedDay(Edit2, &to)) {
        Query1->clear();
        return;
    }
    // An empty start date becomes the earliest day, so the list then begins with the oldest sale.
    if (!from.isValid())
        from = QDate(1900, 1, 1);
    // With both fields empty, from and to are the same earliest day, and only lines stamped on
    // that one day could match.
    if (!to.isValid())
        to = QDate(1900, 1, 1);
    requeryModel(Query1, businessDb(), belowCostSql(from, to));
    // The columns are set after the query because their indexes come from its result. 单价 is the
    // cost price that SHOUJIA is compared against, and they are shown as 单价0 and 单价S.
    showColumns(DBGrid1, Query1,
                {{"日期", "日期"},
                 {"名称", "名称"},
                 {"名称号", "规格"},
                 {"CD", "产地"},
                 {"DW", "单位"},
                 {"数量", "数量", NumberKind::Quantity},
                 {"单价", "单价0", NumberKind::Price},
                 {"SHOUJIA", "单价S", NumberKind::Price}});
}

// ---------------------------------------------------------------------------------------------------

Tformjgcx::Tformjgcx(QWidget* parent)
    : QWidget(parent), query1(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::Tformjgcx>()) {
    ui_->setupUi(this);
    // The designer widgets are copied into the named members so the handlers can reach them
    // without going through ui_.
    MC = ui_->MC;
    BH = ui_->BH;
    CD = ui_->CD;
    BM = ui_->BM;
    MCXZ = ui_->MCXZ;
    CheckBox1 = ui_->CheckBox1;
    CheckBox2 = ui_->CheckBox2;
    CheckBox3 = ui_->CheckBox3;
    CheckBox4 = ui_->CheckBox4;
    BitBtn1 = ui_->BitBtn1;
    BitBtn2 = ui_->BitBtn2;
    DBGrid1 = ui_->DBGrid1;
    DBGrid1->setModel(query1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(MCXZ, &QPushButton::clicked, this, &Tformjgcx::MCXZClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tformjgcx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

Tformjgcx::~Tformjgcx() = default;

// Fills the name, spec, code and origin from the picked row; a cancelled pick leaves them
// unchanged.
void Tformjgcx::MCXZClick() {
    const std::optional<QSqlRecord> r = pickGoods();
    if (!r)
        return;
    MC->setText(field(*r, "mc"));
    BH->setText(field(*r, "gg"));
    BM->setText(field(*r, "bm"));
    CD->setText(field(*r, "cd"));
}

void Tformjgcx::BitBtn1Click() {
    // The prices are read for the code in BM, which MCXZClick fills from the goods picker.
    requeryModel(query1, businessDb(), goodsPricesSql(BM->text()));
    std::vector<ShownColumn> shown;
    const std::pair<QCheckBox*, ShownColumn> levels[] = {{CheckBox1, {"dj0", "单价0", NumberKind::Price}},
                                                         {CheckBox2, {"dj1", "单价1", NumberKind::Price}},
                                                         {CheckBox3, {"dj2", "单价2", NumberKind::Price}},
                                                         {CheckBox4, {"dj3", "单价3", NumberKind::Price}}};
    // Each checked box adds its price level as a shown column; with no box checked, every column
    // stays hidden.
    for (const auto& [box, column] : levels)
        if (box->isChecked())
            shown.push_back(column);
    showColumns(DBGrid1, query1, shown);
    DBGrid1->setVisible(true);
}

} // namespace vorn
