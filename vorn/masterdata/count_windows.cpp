/*
 * Three stocktake windows: a correction window that lists count rows for a goods filter and lets
 * the clerk change or delete one, a query window that lists counts with their totals and prints or
 * exports them, and an analysis window for a day and a storage location. Each constructor copies
 * its form's controls into the public member pointers and wires the buttons to the handlers. The
 * correction window keeps the numbers of the row it took, so fields left as they were store the
 * held value, and it remembers the quantity and price texts the amount was last worked out from. A
 * non-empty EDID marks a row as taken; it blocks taking another row and blocks closing. Every
 * query runs on VORN_DATA->AC_VORNZ.
 */
#include "vorn/masterdata/count_windows.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_count_analysis.h"
#include "ui_count_correction.h"
#include "ui_count_query.h"
#include "vorn/masterdata/stocktake.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/child_frame.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/typed_input.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/opening.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUrl>

namespace vorn::masterdata {
namespace {

// The menu item whose right a correction or deletion of a count row needs.
const QString kCorrectionItem = QStringLiteral("N2");

// The goods filter's buttons: … chooses through the picker, 清除 empties name and code.
void bindGoodsFilter(QWidget* window, QLineEdit* name, QLineEdit* code, QPushButton* choose,
                     QPushButton* clear) {
    QObject::connect(choose, &QPushButton::clicked, window, [name, code] { pickGoodsFilter(name, code); });
    QObject::connect(clear, &QPushButton::clicked, window, [name, code] {
        name->clear();
        code->clear();
    });
}

// A count window opens at the top of the frame with the focus in its grid.
void shownAtTop(QWidget* window, QWidget* grid) {
    // The window is placed at (0, 30) in the frame, and only then does the grid take the focus.
    placeChildFrame(window, QPoint(0, 30));
    grid->setFocus();
}

QString numberCell(const QVariant& v) {
    // A NULL cell shows as empty text rather than as a number.
    return v.isNull() ? QString() : numberText(v.toDouble());
}

// A count's quantity, its unit price and its amount. The price shows the decimals it holds, up to the
// four the amount is worked out to, so a line reads as the product it stores.
void setCountKinds(DataGrid* grid, int quantity, int price, int amount) {
    const std::pair<int, NumberKind> kinds[] = {
        {quantity, NumberKind::Quantity}, {price, NumberKind::Price}, {amount, NumberKind::FineMoney}};
    // A negative column means the grid has no such column, and it is skipped. The analysis window
    // passes -1 for the price.
    for (const auto& [column, kind] : kinds)
        if (column >= 0)
            grid->setColumnKind(column, kind);
}

} // namespace

// Correction ---------------------------------------------------------------------------------------

TFORM_SJxg_YUE::TFORM_SJxg_YUE(QWidget* parent)
    : QWidget(parent), AQ_YUE(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::TFORM_SJxg_YUE>()) {
    // The controls exist only after setupUi, so the pointers are copied after it.
    ui_->setupUi(this);
    SMC = ui_->SMC;
    SBM = ui_->SBM;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    dbchuku = ui_->dbchuku;
    EDSL = ui_->EDSL;
    EDDJ = ui_->EDDJ;
    EDJE = ui_->EDJE;
    EDID = ui_->EDID;
    EDMC = ui_->EDMC;
    EDGG = ui_->EDGG;
    EDDW = ui_->EDDW;
    EDBM = ui_->EDBM;
    Button4 = ui_->Button4;
    Button5 = ui_->Button5;
    Button6 = ui_->Button6;
    Button7 = ui_->Button7;
    // The code edits stay hidden. The picker fills SBM, and EDBM carries the taken row's code.
    SBM->hide();
    EDBM->hide();

    // The query returns quantity, price and amount under Chinese field names, so those names serve
    // as both field and title.
    auto* columns = new FieldColumnModel({{"rq", u("日期")},
                                          {"mc", u("名称")},
                                          {"gg", u("规格")},
                                          {"dw", u("单位")},
                                          {u("数量"), u("数量")},
                                          {u("单价"), u("单价")},
                                          {u("金额"), u("金额")}},
                                         this);
    columns->setSourceModel(AQ_YUE);
    dbchuku->setModel(columns);
    setCountKinds(dbchuku, columns->columnOf(u("数量")), columns->columnOf(u("单价")),
                  columns->columnOf(u("金额")));

    // Button2 opens the picker and Button1 clears the filter.
    bindGoodsFilter(this, SMC, SBM, Button2, Button1);
    connect(Button3, &QPushButton::clicked, this, &TFORM_SJxg_YUE::Button3Click);
    connect(dbchuku, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& at) { dbchukuDblClick(at.row()); });
    connect(EDSL, &QLineEdit::editingFinished, this, &TFORM_SJxg_YUE::EDSLExit);
    // Finishing either the quantity or the price reworks the amount through EDSLExit.
    connect(EDDJ, &QLineEdit::editingFinished, this, &TFORM_SJxg_YUE::EDSLExit);
    connect(Button4, &QPushButton::clicked, this, &TFORM_SJxg_YUE::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFORM_SJxg_YUE::Button5Click);
    connect(Button7, &QPushButton::clicked, this, &TFORM_SJxg_YUE::Button7Click);
    connect(Button6, &QPushButton::clicked, this, &QWidget::close);
    onOpening(this, [this] { shownAtTop(this, dbchuku); });
}

TFORM_SJxg_YUE::~TFORM_SJxg_YUE() = default;

void TFORM_SJxg_YUE::Button3Click() {
    // reopen after a save or a delete reuses this code and not the current SBM text, so changing
    // the filter has no effect until Button3 is pressed again.
    listedCode_ = SBM->text();
    reopen();
}

void TFORM_SJxg_YUE::reopen() {
    requeryModel(AQ_YUE, VORN_DATA->AC_VORNZ, countCorrectionSql(VORN_DATA->AC_VORNZ, listedCode_));
}

void TFORM_SJxg_YUE::dbchukuDblClick(int row) {
    // While a taken row is unsaved, a double click on another row is refused with a notice.
    if (!EDID->text().isEmpty()) {
        ShowNotice(u("数据没有保存"), this);
        return;
    }
    if (row < 0 || row >= AQ_YUE->rowCount())
        return;
    const QSqlRecord r = AQ_YUE->record(row);
    // A NULL cell is held as nullopt, so editedNumber and takeNumber receive no held value for it.
    const auto held = [](const QVariant& v) {
        return v.isNull() ? std::nullopt : std::optional<double>(ledgero::readDouble(v));
    };
    heldQuantity_ = held(r.value(u("数量")));
    heldPrice_ = held(r.value(u("单价")));
    heldAmount_ = held(r.value(u("金额")));
    EDSL->setText(numberCell(r.value(u("数量"))));
    EDDJ->setText(numberCell(r.value(u("单价"))));
    EDJE->setText(numberCell(r.value(u("金额"))));
    // These texts are what EDSLExit compares against to decide whether the amount must be
    // reworked.
    amountQuantity_ = EDSL->text();
    amountPrice_ = EDDJ->text();
    EDMC->setText(ledgero::readText(r.value("mc")));
    EDGG->setText(ledgero::readText(r.value("gg")));
    EDBM->setText(ledgero::readText(r.value(u("名称码"))));
    EDDW->setText(ledgero::readText(r.value("dw")));
    // EDID is set last. Its text is what marks the row as taken for saving, deleting and closing.
    EDID->setText(ledgero::readText(r.value("id")));
}

void TFORM_SJxg_YUE::EDSLExit() {
    // Passing through the fields changes nothing: the amount stored stays unless what it is worked
    // out from has changed.
    if (EDSL->text() == amountQuantity_ && EDDJ->text() == amountPrice_)
        return;
    const std::optional<double> price = editedNumber(EDDJ->text(), heldPrice_, NumberKind::Plain);
    const std::optional<double> quantity = editedNumber(EDSL->text(), heldQuantity_, NumberKind::Plain);
    if (!price || !quantity) {
        // The clerk is back in the field refused, the text typed kept for correcting.
        QLineEdit* refused = price ? EDSL : EDDJ;
        refuseEntry(typedRefusal(refused->text(), NumberKind::Plain, u("非法数值")), refused,
                    MessageKind::Notice);
        return;
    }
    // The texts are recorded only after both numbers pass, so a refused entry is worked out again
    // on the next exit.
    amountQuantity_ = EDSL->text();
    amountPrice_ = EDDJ->text();
    EDJE->setText(numberText(countLineAmount(*quantity, *price)));
}

void TFORM_SJxg_YUE::Button4Click() {
    // The right is checked before anything else, even before testing whether a row was taken.
    if (!operatorMayUse(kCorrectionItem, this))
        return;
    if (EDID->text().trimmed().isEmpty()) {
        ShowNotice(u("没有要保存的内容"), this);
        return;
    }
    // All three numbers are checked before anything is written.
    // A field left as the row was taken stores what it held; a count keeps the decimals typed.
    QLineEdit* const fields[] = {EDSL, EDDJ, EDJE};
    const std::optional<double> held[] = {heldQuantity_, heldPrice_, heldAmount_};
    std::optional<double> numbers[3];
    for (int i = 0; i < 3; ++i) {
        // The first refused field stops the loop and nothing is written. takeNumber gets the
        // field's held value.
        numbers[i] = takeNumber(fields[i], NumberKind::Plain, MessageKind::Notice, u("非法数值"), held[i]);
        if (!numbers[i])
            return;
    }
    const double quantity = *numbers[0], price = *numbers[1], amount = *numbers[2];
    correctCount(VORN_DATA->AC_VORNZ, EDID->text().trimmed().toInt(), quantity, price, amount);
    // Emptying the edits clears EDID, which lets the window close again; reopen then lists with
    // listedCode_.
    emptyEdits();
    reopen();
    ShowNotice(u("保存完毕"), this);
}

void TFORM_SJxg_YUE::Button5Click() {
    // Without a row taken there is nothing to delete.
    if (EDID->text().trimmed().isEmpty())
        return;
    // The clerk confirms first, and only then is the right checked.
    if (!QuestionBox(u("确实要删除吗？"), this) || !operatorMayUse(kCorrectionItem, this))
        return;
    deleteCount(VORN_DATA->AC_VORNZ, EDID->text().trimmed().toInt());
    reopen();
    emptyEdits();
}

void TFORM_SJxg_YUE::Button7Click() {
    // Cancelling clears the taken row without writing anything.
    if (QuestionBox(u("确实取消吗？"), this))
        emptyEdits();
}

void TFORM_SJxg_YUE::emptyEdits() {
    heldQuantity_ = heldPrice_ = heldAmount_ = std::nullopt;
    amountQuantity_.clear();
    amountPrice_.clear();
    for (QLineEdit* e : {EDSL, EDDJ, EDJE, EDID, EDMC, EDGG, EDDW, EDBM}) {
        // Signals are blocked while clearing, so editingFinished does not run EDSLExit on the
        // emptied fields. Each edit's earlier blocking state is restored afterwards.
        const bool blocked = e->blockSignals(true);
        e->clear();
        e->blockSignals(blocked);
    }
}

bool TFORM_SJxg_YUE::closeQuery() {
    if (EDID->text().isEmpty())
        return true;
    ShowNotice(u("数据没有保存"), this);
    return false;
}

void TFORM_SJxg_YUE::closeEvent(QCloseEvent* event) {
    // The base close runs only when closeQueryAccepts agrees, and that depends on closeQuery's
    // answer.
    if (closeQueryAccepts(*this, event))
        QWidget::closeEvent(event);
}

// Query --------------------------------------------------------------------------------------------

TFORM_SJCX_YUE::TFORM_SJCX_YUE(QWidget* parent)
    : QWidget(parent), AQ_YUE(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::TFORM_SJCX_YUE>()) {
    ui_->setupUi(this);
    SMC = ui_->SMC;
    SBM = ui_->SBM;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    dbchuku = ui_->dbchuku;
    EDSL = ui_->EDSL;
    EDJE = ui_->EDJE;
    bprn = ui_->bprn;
    bclose = ui_->bclose;
    // The code edit is hidden here too; the picker fills it and Button3 queries by its text.
    SBM->hide();
    dbchuku->setModel(AQ_YUE);
    // The print title is taken from the window title that setupUi set.
    dbchuku->setPrintTitle(windowTitle());

    Nfast = new QAction(u("直接打印"), this);
    Nfast->setObjectName("Nfast");
    EXCEL1 = new QAction(u("打印到EXCEL"), this);
    EXCEL1->setObjectName("EXCEL1");
    N2 = new QAction(u("设计模板"), this);
    N2->setObjectName("N2");
    // The three actions hang on bprn, while a plain click on bprn previews directly.
    bprn->addActions({Nfast, EXCEL1, N2});

    // Emptying the name also clears the hidden code, so no stale code is left behind for Button3.
    connect(SMC, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            SBM->clear();
    });
    bindGoodsFilter(this, SMC, SBM, Button2, Button1);
    connect(Button3, &QPushButton::clicked, this, &TFORM_SJCX_YUE::Button3Click);
    connect(bprn, &QPushButton::clicked, this, &TFORM_SJCX_YUE::NfastClick);
    connect(Nfast, &QAction::triggered, this, &TFORM_SJCX_YUE::NfastClick);
    connect(EXCEL1, &QAction::triggered, this, &TFORM_SJCX_YUE::EXCEL1Click);
    connect(N2, &QAction::triggered, this, &TFORM_SJCX_YUE::N2Click);
    connect(bclose, &QPushButton::clicked, this, &QWidget::close);
    onOpening(this, [this] { shownAtTop(this, dbchuku); });
}

TFORM_SJCX_YUE::~TFORM_SJCX_YUE() = default;

void TFORM_SJCX_YUE::Button3Click() {
    QSqlDatabase& db = VORN_DATA->AC_VORNZ;
    requeryModel(AQ_YUE, db, countQuerySql(db, SBM->text()));
    const QSqlRecord fields = AQ_YUE->record();
    // The kinds are set after each requery because the columns come from the query's record.
    // indexOf gives -1 for a missing field, which setCountKinds skips.
    setCountKinds(dbchuku, fields.indexOf(u("数量")), fields.indexOf(u("单价")), fields.indexOf(u("金额")));
    QSqlQuery totals = ledgero::run(db, countTotalsSql(db, SBM->text()));
    // When there is no totals row, or a total is NULL, the figure shows empty. Column 0 is the
    // quantity and column 1 is the amount.
    const bool any = totals.next();
    const auto total = [any, &totals](int at, NumberKind kind) {
        return any && !totals.value(at).isNull() ? numberDisplay(totals.value(at).toDouble(), kind)
                                                 : QString();
    };
    showFigure(EDSL, total(0, NumberKind::Quantity));
    showFigure(EDJE, total(1, NumberKind::FineMoney));
}

ReportData TFORM_SJCX_YUE::reportData() const {
    ReportData data;
    data.rows() = rowsFromModel(*AQ_YUE);
    // The report takes its column kinds from the grid, so printed numbers are formatted like the
    // listed ones.
    data.kinds[kMainDataset] = columnKinds(*dbchuku);
    return data;
}

void TFORM_SJCX_YUE::NfastClick() {
    // A preview needs listed rows, while designing a template works on an empty list.
    if (AQ_YUE->rowCount() > 0)
        PreviewReport(reportData(), "YUE", this);
}

void TFORM_SJCX_YUE::N2Click() {
    DesignReportTemplate(reportData(), "YUE", this);
}

bool TFORM_SJCX_YUE::writeSheet(const QString& path) {
    QString error;
    if (writeCountSheet(*dbchuku, path, &error))
        return true;
    ErrorDialog(u("打印到EXCEL失败: ") + error, this);
    return false;
}

void TFORM_SJCX_YUE::EXCEL1Click() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The Documents folder is the default, and the home folder is used when it is unknown or
    // missing.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(this, u("打印到EXCEL"), folder, u("Excel 工作簿 (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("xlsx");
    dialog.selectFile(u("盘点库存.xlsx"));
    // A cancelled dialog, or one with no file chosen, writes nothing.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The file is opened with the system's handler only after it was written without error.
    if (writeSheet(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Analysis -----------------------------------------------------------------------------------------

Tform_pdfx::Tform_pdfx(QWidget* parent)
    : QWidget(parent), aqpk(new QSqlQueryModel(this)), ui_(std::make_unique<Ui::Tform_pdfx>()) {
    ui_->setupUi(this);
    setProperty(kCentredProperty, true);
    rq = ui_->rq;
    hw = ui_->hw;
    cbhwqb = ui_->cbhwqb;
    Button1 = ui_->Button1;
    dbgridpk = ui_->dbgridpk;
    // The day defaults to today.
    rq->setDate(ledgero::currentDateTime().date());
    fillCodeLookup(hw, VORN_DATA->AC_VORNZ, "ckmc");
    bindAllBox(cbhwqb, hw, [] {});

    columns_ = new FieldColumnModel({{"rq", u("日期")},
                                     {"mc", u("名称")},
                                     {"gg", u("规格")},
                                     {"tm", u("条码")},
                                     {"dw", u("单位")},
                                     {"cd", u("产地")},
                                     {"sl", u("数量")},
                                     {"je", u("金额")},
                                     {"czy1", u("操作员")}},
                                    this);
    columns_->setSourceModel(aqpk);
    connect(Button1, &QPushButton::clicked, this, &Tform_pdfx::Button1Click);
}

Tform_pdfx::~Tform_pdfx() = default;

void Tform_pdfx::Button1Click() {
    // No analysis stands under a day refused.
    const QDate day = rq->requiredDateTime().date();
    // A refused day clears the list and returns without a notice.
    if (!day.isValid()) {
        aqpk->clear();
        return;
    }
    // With the box checked, an empty location goes to countAnalysisSql.
    const QString location = cbhwqb->isChecked() ? QString() : lookupCode(hw);
    requeryModel(aqpk, VORN_DATA->AC_VORNZ, countAnalysisSql(day, location));
    // The grid takes the column model on the first analysis only, so kinds and footer sums are set
    // once.
    if (dbgridpk->model() != columns_) {
        dbgridpk->setModel(columns_);
        setCountKinds(dbgridpk, columns_->columnOf("sl"), -1, columns_->columnOf("je"));
        dbgridpk->setFooterSum(columns_->columnOf("sl"));
        dbgridpk->setFooterSum(columns_->columnOf("je"));
    }
    // The notice follows every analysis that ran, including one that found no rows.
    ShowNotice(u("分析成功！"), this);
}

} // namespace vorn::masterdata
