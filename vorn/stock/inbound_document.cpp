/*
 * An inbound receipt, or with cbtuihuo a return, entered in a staging grid on the RUKU table in
 * AC_VORNFZ and posted into AC_VORNZ. The constructor takes a number from the assigned range,
 * restores the last supplier and payment option, and sets up buttons, shortcuts and the grid's
 * pick and refresh actions. refreshLine prices one staged line against header() and writes the
 * values back to its staging row. BUSAVEClick runs several checks in order: right, edits, date,
 * number, posted lines, supplier and content. It then asks the price questions, posts, and takes
 * the next number from the same range.
 */
#include "vorn/stock/inbound_document.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "ledgero/newfunc.h"
#include "ui_inbound_document.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/goods_pick.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/record_queries.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/numberformat.h"
#include "vorn/widgets/opening.h"
#include "vorn/widgets/programfolder.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTimer>

namespace vorn::stock {

namespace {

const QString kReceiptStaging = QStringLiteral("RUKU");
const QString kReceiptTemplate = QStringLiteral("RUKUDAN1");
// The menu item whose right the document's writes need.
const QString kMenuItem = QStringLiteral("sjlr_ruku");

const std::vector<StagingColumn>& gridColumns() {
    static const std::vector<StagingColumn> columns = {
        {"key", "挑选码"},    {"名称", "名称", true}, {"名称号", "规格", true}, {"CD", "产地", true},
        {"DW", "单位", true}, {"数量", "数量"},       {"单价", "单价"},         {"金额", "金额"},
        {"PH", "批号"},       {"备注", "备注"},       {"YXQ", "有效期"},        {"zcsb", "条码"}};
    return columns;
}
constexpr int kFrozenColumns = 4;

} // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    NU = ui_->NU;
    rq = ui_->rq;
    cbtuihuo = ui_->cbtuihuo;
    DBGridEh1 = ui_->DBGridEh1;
    edrukudanwei = ui_->edrukudanwei;
    edrukudanweibm = ui_->edrukudanweibm;
    edrukuren = ui_->edrukuren;
    XJ = ui_->XJ;
    YH = ui_->YH;
    WF = ui_->WF;
    CheckBox1 = ui_->CheckBox1;
    BUPRINT = ui_->BUPRINT;
    BUSAVE = ui_->BUSAVE;
    BUCANCEL = ui_->BUCANCEL;
    BURETURN = ui_->BURETURN;
    N7 = ui_->N7;
    N3 = ui_->N3;
    nsx = ui_->nsx;
    N1 = ui_->N1;
    N2 = ui_->N2;

    // With no main window, the folder and login stamp come from programFolder() and GETDATETIME
    // instead, so the form can still be built.
    programFolder_ = fform1 ? fform1->EXEDIR : programFolder();
    loginStamp_ = fform1 ? fform1->editdatetime : ledgero::GETDATETIME();

    move(0, 30);
    // DocumentDate starts as now; when option RukuRq is "1" the date box is hidden, and
    // takeDocumentDate takes the current moment again at save and print.
    DocumentDate = ledgero::currentDateTime();
    if (readOption(programFolder_, "RukuRq").value_or("") == "1")
        rq->hide();
    else
        rq->setDateTime(DocumentDate);

    lines_ = new StagingGrid(DBGridEh1, VORN_DATA->AC_VORNFZ, kReceiptStaging, gridColumns(), kFrozenColumns,
                             this);
    // Leaving a column of a grid row refreshes that row through refreshRow, so its price is worked
    // out as soon as the clerk moves on.
    lines_->setColumnLeftAction([this](int row) { refreshRow(row); });
    DBGridEh1->setFooterText(lines_->fieldIndex("名称号"), u("合计"));
    DBGridEh1->setColumnKind(lines_->fieldIndex("数量"), NumberKind::Quantity);
    DBGridEh1->setColumnKind(lines_->fieldIndex("单价"), NumberKind::Price);
    DBGridEh1->setColumnKind(lines_->fieldIndex("金额"), lineAmountKind(RecordKind::Inbound));
    DBGridEh1->setFooterSum(lines_->fieldIndex("数量"));
    DBGridEh1->setFooterSum(lines_->fieldIndex("金额"));
    for (QAction* item : {N7, N3, nsx, N1})
        DBGridEh1->addAction(item);
    // A double click on a key picks; on a cell without one it opens the cell's editor for the key.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        if (at.column() == lines_->fieldIndex("key") && !at.data(Qt::EditRole).toString().trimmed().isEmpty())
            pickInGrid();
    });

    // A range that is used up at start sets noNumberAtStart_; the opening callback then closes the
    // window with a zero-delay timer, after this notice.
    DocumentNumber = InboundNumberInRange(programFolder_);
    if (DocumentNumber.isEmpty()) {
        ShowNotice(u("分配的入库单号已用完,请退出."), this);
        noNumberAtStart_ = true;
    } else {
        NU->setText(shownInboundNumber(DocumentNumber));
    }
    loadLastSupplier();

    connect(edrukudanwei, &ButtonEdit::buttonClicked, this, &TForm3::edrukudanweiButtonClick);
    connect(edrukuren, &ButtonEdit::buttonClicked, this, &TForm3::edrukurenButtonClick);
    connect(cbtuihuo, &QCheckBox::toggled, this, [this](bool isReturn) {
        Label1->setText(isReturn ? u("   入 库 退 回   ") : u("   入    库    单   "));
    });
    connect(BUPRINT, &QPushButton::clicked, this, &TForm3::BUPRINTClick);
    connect(BUSAVE, &QPushButton::clicked, this, &TForm3::BUSAVEClick);
    connect(BUCANCEL, &QPushButton::clicked, this, &TForm3::BUCANCELClick);
    connect(BURETURN, &QPushButton::clicked, this, &QWidget::close);
    BUPRINT->addAction(N2);
    connect(N2, &QAction::triggered, this, &TForm3::N2Click);
    connect(N7, &QAction::triggered, this, &TForm3::N7Click);
    connect(N3, &QAction::triggered, this, &TForm3::N3Click);
    connect(nsx, &QAction::triggered, this, &TForm3::nsxClick);
    connect(N1, &QAction::triggered, this, &TForm3::N1Click);

    // F3 is bound to nullptr, which the lambda below treats as close; WidgetWithChildrenShortcut
    // makes every key act only while focus is inside this window.
    const std::pair<int, void (TForm3::*)()> keys[] = {{Qt::Key_F1, &TForm3::BUPRINTClick},
                                                       {Qt::Key_F2, &TForm3::BUSAVEClick},
                                                       {Qt::Key_F3, nullptr},
                                                       {Qt::Key_Escape, &TForm3::BUCANCELClick}};
    for (const auto& [key, action] : keys) {
        auto* shortcut =
            new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        // action is captured by value for each binding, so each shortcut keeps its own member
        // pointer after the loop moves on.
        connect(shortcut, &QShortcut::activated, this, [this, action = action] {
            if (action)
                (this->*action)();
            else
                close();
        });
    }
    auto* enter = new EnterAsTab(this, EnterVariant::A);
    enter->addGrid(DBGridEh1);
    enter->setPick([this](QTableView*, int) { pickInGrid(); });
    (new DownKeyNewRow(this))->addGrid(DBGridEh1);
    onOpening(this, [this] {
        if (noNumberAtStart_) {
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        // Done at opening and after the range check, so a window that closes at once neither sets
        // the payment option nor empties the staging lines.
        applyPaymentOption();
        lines_->emptyOnOpen(VORN_DATA->AC_VORNZ, this);
        DBGridEh1->setFocus();
    });
}

TForm3::~TForm3() = default;

// The supplier code comes from the saved option rukudanwei and its name from the rukudanwei table;
// a code with no row there leaves the name empty but keeps the code.
void TForm3::loadLastSupplier() {
    edrukudanweibm->setText(readOption(programFolder_, "rukudanwei").value_or(""));
    QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNZ, ledgero::Sql("SELECT mc FROM rukudanwei WHERE bm = :bm",
                                                                 {{":bm", edrukudanweibm->text()}}));
    edrukudanwei->setText(q.next() ? ledgero::readText(q.value(0)) : QString());
}

void TForm3::applyPaymentOption() {
    const QString option = readOption(programFolder_, "jsfs").value_or("");
    (option == "1" ? YH : option == "2" ? WF : XJ)->setChecked(true);
}

// A chosen supplier fills name and code and is saved as the option, so the next window starts with
// it; a cancelled choice clears both fields but leaves the saved option as it was.
void TForm3::edrukudanweiButtonClick() {
    if (const std::optional<QSqlRecord> chosen = Tformxz::choose(this, "rukudanwei")) {
        edrukudanwei->setText(ledgero::readText(chosen->value("mc")));
        edrukudanweibm->setText(ledgero::readText(chosen->value("bm")));
        writeOption(programFolder_, "rukudanwei", edrukudanweibm->text());
    } else {
        edrukudanwei->clear();
        edrukudanweibm->clear();
    }
}

void TForm3::edrukurenButtonClick() {
    // Only a chosen handler changes the field; cancelling leaves what was there.
    if (const std::optional<QSqlRecord> chosen = Tformxz::choose(this, "rukuren", true))
        edrukuren->setText(ledgero::readText(chosen->value("mc")));
}

// The fields are read again on every call, so each refresh and the save use what is shown at that
// moment; DocumentDate is set by takeDocumentDate.
InboundHeader TForm3::header() const {
    InboundHeader h;
    h.date = DocumentDate;
    h.number = DocumentNumber;
    h.supplierCode = edrukudanweibm->text();
    h.supplierName = edrukudanwei->text();
    h.handler = edrukuren->text();
    h.operatorCode = loggedInOperator();
    h.priceStamp = loginStamp_;
    // YH takes precedence over WF; with neither ticked the payment is Cash.
    h.payment = YH->isChecked()   ? InboundPayment::Bank
                : WF->isChecked() ? InboundPayment::Unpaid
                                  : InboundPayment::Cash;
    return h;
}

void TForm3::pickInGrid() {
    lines_->quietly([this] {
        GoodsPickRequest request;
        request.kind = GoodsPickKind::Inbound;
        request.returnTicked = cbtuihuo->isChecked();
        request.operatorCode = loggedInOperator();
        PickGoodsInGrid(DBGridEh1, request);
    });
}

bool TForm3::refreshLine(const QSqlRecord& line, const QStringList& posted) {
    // A line of a posted receipt keeps its number, so the save recognises it and refuses it. A line
    // without goods is not priced; the save names it.
    if (stagedForPosted(line, posted) || !hasGoods(line))
        return true;
    // The line is refreshed against the current header and return tick; an error goes to
    // ErrorDialog, otherwise a notice, and the values are written to the staging row by its ID in
    // either case.
    const InboundLineRefresh r =
        refreshInboundLine(VORN_DATA->AC_VORNZ, line, header(), cbtuihuo->isChecked());
    if (!r.error.isEmpty())
        ErrorDialog(r.error, this);
    else if (!r.notice.isEmpty())
        ShowNotice(r.notice, this);
    writeStagedLine(VORN_DATA->AC_VORNFZ, kReceiptStaging, ledgero::readInt(line.value("ID")), r.values);
    // Returns false only when an error was reported; skipped lines count as refreshed.
    return r.error.isEmpty();
}

void TForm3::refreshRow(int row) {
    lines_->refreshRow(row, [this](const QSqlRecord& line) {
        // The posted numbers are read again for this one row, while nsxClick reads them once for
        // all of its lines.
        refreshLine(line, postedStagedNumbers(VORN_DATA->AC_VORNZ, VORN_DATA->AC_VORNFZ, kReceiptStaging));
    });
}

void TForm3::N3Click() {
    refreshRow(lines_->currentRow());
}

void TForm3::nsxClick() {
    lines_->quietly([this] {
        // Unstored edits stop the refresh; otherwise zero-quantity lines are dropped, every
        // remaining line is refreshed and the grid reloaded.
        if (!lines_->storeEdits())
            return;
        QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
        dropZeroQuantityLines(scratch, kReceiptStaging);
        const QStringList posted = postedStagedNumbers(VORN_DATA->AC_VORNZ, scratch, kReceiptStaging);
        for (const QSqlRecord& line : stagedLinesOf(scratch, kReceiptStaging))
            refreshLine(line, posted);
        lines_->reload();
    });
}

void TForm3::N1Click() {
    // Needs the menu right and stored edits; the current line's barcode is written back against
    // its goods code, and an empty current line does nothing.
    if (!operatorMayUse(kMenuItem, this) || !lines_->storeEdits())
        return;
    const QSqlRecord line = lines_->currentLine();
    if (line.isEmpty())
        return;
    writeBackBarcode(VORN_DATA->AC_VORNZ, ledgero::readText(line.value(u("名称码"))),
                     ledgero::readText(line.value("zcsb")));
}

void TForm3::N7Click() {
    lines_->deleteCurrentLine();
}

bool TForm3::takeDocumentDate() {
    // A shown box gives the day typed; a refused or empty one stops before anything is written.
    const QDateTime date = rq->isHidden() ? ledgero::currentDateTime() : rq->requiredDateTime();
    if (!date.isValid())
        return false;
    DocumentDate = date;
    return true;
}

void TForm3::BUSAVEClick() {
    // A typed text refused where it stands stops the save before anything else is asked or read.
    if (!operatorMayUse(kMenuItem, this) || !lines_->storeEdits())
        return;
    QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
    if (!takeDocumentDate())
        return;
    const QString priceOption = readOption(programFolder_, "jhjfx").value_or("");
    // A window whose range ran out saves again only once a new range is assigned; after a refusal the
    // range is read again, as the number may have been taken by another workstation.
    if (DocumentNumber.isEmpty() || rereadNumber_) {
        rereadNumber_ = false;
        DocumentNumber = InboundNumberInRange(programFolder_);
        if (DocumentNumber.isEmpty()) {
            ShowNotice(u("当前单号已用完，请重新分配入库单号。"), this);
            return;
        }
        NU->setText(shownInboundNumber(DocumentNumber));
    }
    if (lines_->refusesPostedLines(VORN_DATA->AC_VORNZ, this))
        return;
    // Without a supplier no line can be refreshed; one message instead of one per line.
    if (header().supplierCode.trimmed().isEmpty()) {
        ErrorDialog(supplierRequiredText(), this);
        return;
    }
    // Refresh errors are only shown here; the save still goes on to the emptiness check and
    // checkBeforeSave.
    nsxClick();
    if (dropZeroQuantityLines(scratch, kReceiptStaging) == 0) {
        lines_->reload();
        ShowNotice(u("没有内容"), this);
        return;
    }
    lines_->reload();

    // What the save would refuse is refused before the clerk is asked anything.
    NumberRange numbers(programFolder_, DocumentKind::Inbound);
    try {
        checkBeforeSave(VORN_DATA->AC_VORNZ, numbers, [&] {
            checkInbound(VORN_DATA->AC_VORNZ, stagedLinesOf(scratch, kReceiptStaging), header());
        });
    } catch (const SaveError& e) {
        rereadNumber_ = true;
        ErrorDialog(u("保存失败: ") + e.message(), this);
        return;
    }
    // Every question is answered before the transaction begins, so no one waits on the clerk.
    const QList<PurchasePriceChange> prices =
        acceptedPriceChanges(stagedLinesOf(scratch, kReceiptStaging), priceOption,
                             [this](const QString& question) { return ErrorDialogYesNo(question, this); });

    InboundPosting posting;
    try {
        posting = postInbound(VORN_DATA->AC_VORNZ, scratch, header(), prices, numbers);
    } catch (const SaveError& e) {
        // A number that stands on a document, or may, gives way to the range's current one; after any
        // other failure the corrected document is saved under the number shown.
        rereadNumber_ = e.numberSpent();
        lines_->reload();
        ErrorDialog(u("保存失败: ") + e.message(), this);
        return;
    }
    lines_->reload();
    // The posting stands even when the staging rows could not be cleared; stagingFault only adds a
    // message.
    if (!posting.stagingFault.isEmpty())
        ErrorDialog(u("入库单已保存,但暂存的明细没有清除,请点击<取消>清除: ") + posting.stagingFault, this);

    // The next number comes from the range the posting used; if it is empty, DocumentNumber stays
    // empty and the next save reads the range again before anything else.
    DocumentNumber = numbers.currentInRange();
    if (DocumentNumber.isEmpty())
        ShowNotice(u("当前单号已用完，请重新分配入库单号。"), this);
    else
        NU->setText(shownInboundNumber(DocumentNumber));
}

// Each row carries every staging field, and then 数量, 单价 and 金额 are replaced by display texts;
// lines without goods are printed but left out of both totals.
ReportData TForm3::printData() const {
    ReportData data;
    double quantity = 0, amount = 0;
    for (const QSqlRecord& line : stagedLinesOf(VORN_DATA->AC_VORNFZ, kReceiptStaging)) {
        ReportRow row;
        for (int i = 0; i < line.count(); ++i)
            row.insert(line.fieldName(i), line.value(i));
        const double q = ledgero::readDouble(line.value(u("数量"))),
                     a = ledgero::readDouble(line.value(u("金额")));
        row.insert(u("数量"), numberDisplay(q, NumberKind::Quantity));
        row.insert(u("单价"), numberDisplay(ledgero::readDouble(line.value(u("单价"))), NumberKind::Price));
        row.insert(u("金额"), numberDisplay(a, lineAmountKind(RecordKind::Inbound)));
        row.insert("rq", dateDisplay(DocumentDate.date()));
        if (hasGoods(line)) {
            quantity += q;
            amount += a;
        }
        data.rows().append(row);
    }
    data.variables.insert("title", cbtuihuo->isChecked() ? u("入 库 退 回") : u("入 库 单"));
    data.variables.insert("danhao", NU->text());
    data.variables.insert("riqi", dateDisplay(DocumentDate.date()));
    data.variables.insert("gonghuodanwei", edrukudanwei->text());
    data.variables.insert("jingbanren", edrukuren->text());
    data.variables.insert("fukuanfangshi", YH->isChecked()   ? u("银行")
                                           : WF->isChecked() ? u("未付款")
                                                             : u("现金"));
    // The quantity sum is rounded to four decimals first, so addition residue such as 0.1 + 0.2
    // giving 0.30000000000000004 does not reach the display; the amount sum is not rounded here.
    data.variables.insert("hjsl", numberDisplay(ledgero::roundTo(quantity, 4), NumberKind::Quantity));
    data.variables.insert("hjje", numberDisplay(amount, lineAmountKind(RecordKind::Inbound)));
    data.variables.insert("czy", loggedInOperatorName());
    return data;
}

void TForm3::BUPRINTClick() {
    // Printing needs stored edits, at least one line and an accepted date; every line is refreshed
    // first, then CheckBox1 chooses a direct print over a preview.
    if (!lines_->storeEdits())
        return;
    if (lines_->isEmpty()) {
        ShowNotice(u("没有内容"), this);
        return;
    }
    if (!takeDocumentDate())
        return;
    nsxClick();
    if (CheckBox1->isChecked())
        PrintReport(printData(), kReceiptTemplate, this);
    else
        PreviewReport(printData(), kReceiptTemplate, this);
}

void TForm3::N2Click() {
    // Template design uses the staged lines as they stand, with no refresh and no date check.
    if (!lines_->storeEdits())
        return;
    DesignReportTemplate(printData(), kReceiptTemplate, this);
}

void TForm3::BUCANCELClick() {
    // Only the staging lines are emptied; header fields and the document number stay.
    lines_->empty();
}

// The staging grid decides whether the window may close.
bool TForm3::closeQuery() {
    return lines_->allowsClose(this);
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (!closeQueryAccepts(*this, event))
        return;
    event->accept();
}

} // namespace vorn::stock
