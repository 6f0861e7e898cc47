/*
 * Runs the outbound document window. Goods are picked by key into lines staged in the scratch
 * database under one staging name, the grid edits them, and save posts them as a document with the
 * next number from the outbound range. Saving goes through a fixed chain: rights and stored edits,
 * date, number, posted-line and price checks, refresh, dropping zero-quantity lines, stock and
 * pre-save checks, payment, posting, optional printing, then the next number. DocumentNumber,
 * DocumentDate and rereadNumber_ carry state between saves. vorn.ini in programFolder_ remembers
 * the last customer code and member card.
 */
#include "vorn/stock/outbound_document.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "ledgero/newfunc.h"
#include "ui_outbound_document.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/goods_pick.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/reports/report_routines.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/typed_input.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/outbound_goods.h"
#include "vorn/stock/payment_dialog.h"
#include "vorn/stock/posting_support.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/figurebox.h"
#include "vorn/widgets/nullabledateedit.h"
#include "vorn/widgets/numberformat.h"
#include "vorn/widgets/opening.h"
#include "vorn/widgets/programfolder.h"
#include "vorn/widgets/refusedentry.h"
#include "yuanscribe/yuanscribe.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlTableModel>

namespace vorn::stock {

namespace {

// Every staged read and write in this file passes this name, so the grid, totals, checks and
// posting all see the same lines.
const QString kSaleStaging = QStringLiteral("CHUKU");
// The menu item whose right the document's writes need.
const QString kMenuItem = QStringLiteral("sjlr_chuku");

// The grid's columns in the order the clerk sees them; the first four stay in place when it scrolls.
const std::vector<StagingColumn>& gridColumns() {
    static const std::vector<StagingColumn> columns = {
        {"key", "挑选码"},   {"名称", "名称"},   {"名称号", "规格"}, {"dw", "单位"},   {"数量", "数量"},
        {"shoujia", "单价"}, {"shouje", "金额"}, {"备注", "备注"},   {"zcsb", "条码"}, {"cd", "产地"}};
    return columns;
}
constexpr int kFrozenColumns = 4;

// How a line's number field prints: unit prices with the decimals they hold, amounts in cents.
std::optional<NumberKind> fieldKind(const QString& name) {
    // Price and money names match case-insensitively, but 数量 must match exactly. For example,
    // "SHOUJIA" prints as a price, while a field not listed gives nullopt and deliveryNote passes
    // its value through unformatted.
    for (const char* price : {"单价", "shoujia"})
        if (name.compare(u(price), Qt::CaseInsensitive) == 0)
            return NumberKind::Price;
    for (const char* money : {"金额", "shouje"})
        if (name.compare(u(money), Qt::CaseInsensitive) == 0)
            return NumberKind::Money;
    if (name == u("数量"))
        return NumberKind::Quantity;
    return std::nullopt;
}

} // namespace

TFormchukuS::TFormchukuS(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFormchukuS>()) {
    ui_->setupUi(this);
    Label9 = ui_->Label9;
    NU = ui_->NU;
    rq = ui_->rq;
    cbtuihuo = ui_->cbtuihuo;
    DBGrid2 = ui_->DBGrid2;
    edchukudanwei = ui_->edchukudanwei;
    edchukudanweibm = ui_->edchukudanweibm;
    eddxdj = ui_->eddxdj;
    edchukuren = ui_->edchukuren;
    edje = ui_->edje;
    edhykh = ui_->edhykh;
    XJ = ui_->XJ;
    ZP = ui_->ZP;
    ZZ = ui_->ZZ;
    lbzd = ui_->lbzd;
    rzkey = ui_->rzkey;
    Button1 = ui_->Button1;
    CheckBox1 = ui_->CheckBox1;
    Button3 = ui_->Button3;
    BUCANCEL = ui_->BUCANCEL;
    BURETURN = ui_->BURETURN;
    N1 = ui_->N1;
    N6 = ui_->N6;
    N7 = ui_->N7;
    N2 = ui_->N2;
    N3 = ui_->N3;
    N4 = ui_->N4;
    N5 = ui_->N5;
    NM = ui_->NM;

    // Every vorn.ini read and write below uses this folder, so it is set before the first
    // readOption.
    programFolder_ = fform1 ? fform1->EXEDIR : programFolder();

    // With ChukuRq set to "1" the date box is hidden, and save then stamps the document with the
    // time of saving.
    if (readOption(programFolder_, "ChukuRq").value_or("") == "1")
        rq->hide();
    else
        rq->setDateTime(ledgero::currentDateTime());
    // The document is made by whoever is logged in when it is saved, also after 重新登录.
    showMaker();
    if (fform1)
        connect(fform1, &Tfform1::operatorChanged, this, &TFormchukuS::showMaker);
    // Kept for save, which hands it to CheckSalePriceAboveCost.
    PriceWarnOption = readOption(programFolder_, "xsjfx").value_or("");
    // This is only a starting value; save replaces it with the chosen date before any check reads
    // header().
    DocumentDate = ledgero::currentDateTime();
    setUpGrid();

    // Emptying the name also empties the code, so header() and pricing never carry a customer code
    // without a name.
    connect(edchukudanwei, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (name.trimmed().isEmpty())
            edchukudanweibm->clear();
    });
    loadLastCustomer();
    // With HuiYuanJy set to "1" the last member card is restored; otherwise the box starts empty.
    if (readOption(programFolder_, "HuiYuanJy").value_or("") == "1")
        edhykh->setText(readOption(programFolder_, "HuiYuan").value_or(""));
    // Every change is written back, including the clearing after a save or cancel, which stores an
    // empty card.
    connect(edhykh, &QLineEdit::textChanged, this,
            [this](const QString& card) { writeOption(programFolder_, "HuiYuan", card); });
    // An exhausted range still opens the window; save refuses until a number is available.
    takeNextNumber();
    if (DocumentNumber.isEmpty())
        ShowNotice(u("分配的出库单号已用完,请退出."), this);

    connect(edchukudanwei, &ButtonEdit::buttonClicked, this, &TFormchukuS::chooseCustomer);
    connect(edchukuren, &ButtonEdit::buttonClicked, this, &TFormchukuS::chooseHandler);
    rzkey->installEventFilter(this);
    connect(cbtuihuo, &QCheckBox::toggled, this, [this](bool isReturn) {
        Label9->setText(isReturn ? u("   出 库 退 回   ") : u("   出    库    单   "));
    });
    connect(Button1, &QPushButton::clicked, this, &TFormchukuS::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TFormchukuS::save);
    connect(BUCANCEL, &QPushButton::clicked, this, &TFormchukuS::cancel);
    connect(BURETURN, &QPushButton::clicked, this, &QWidget::close);
    Button3->addAction(N1);
    Button3->addAction(N6);
    connect(N1, &QAction::triggered, this, &TFormchukuS::designTemplate);
    connect(N6, &QAction::triggered, this, &TFormchukuS::preview);
    connect(N7, &QAction::triggered, this, [this] { refreshRow(lines_->currentRow()); });
    connect(N2, &QAction::triggered, this, &TFormchukuS::refreshAll);
    connect(N3, &QAction::triggered, this, &TFormchukuS::reloadUnitsAndCosts);
    connect(N4, &QAction::triggered, this, &TFormchukuS::saveRowPrice);
    connect(N5, &QAction::triggered, this, &TFormchukuS::saveRowBarcode);
    connect(NM, &QAction::triggered, this, &TFormchukuS::deleteRow);

    // WidgetWithChildrenShortcut makes these keys act only while focus is inside this window.
    const std::pair<int, std::function<void()>> keys[] = {{Qt::Key_F2, [this] { save(); }},
                                                          {Qt::Key_F3, [this] { close(); }},
                                                          {Qt::Key_Escape, [this] { cancel(); }},
                                                          {Qt::Key_F6, [this] { refreshAll(); }}};
    for (const auto& [key, action] : keys) {
        auto* shortcut =
            new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    auto* enter = new EnterAsTab(this, EnterVariant::N);
    enter->addGrid(DBGrid2);
    enter->setPick([this](QTableView*, int) { pickInGrid(); });
    // Enter in the key, customer or handler box runs Button1Click, the same pick-by-key path as
    // the button.
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{rzkey, edchukudanwei, edchukuren})
        enter->setControlAction(edit, [this] { Button1Click(); });
    (new DownKeyNewRow(this))->addGrid(DBGrid2);
    // Runs once the window opens: radios from the jsfs option, staging emptied on opening, then
    // focus on the grid.
    onOpening(this, [this] {
        applySettlementOption();
        lines_->emptyOnOpen(VORN_DATA->AC_VORNZ, this);
        DBGrid2->setFocus();
    });
}

TFormchukuS::~TFormchukuS() = default;

void TFormchukuS::setUpGrid() {
    // lines_ must exist before the N7 action, the opening routine or any button uses it;
    // TCHUKUTEMP is its model under the old name.
    lines_ =
        new StagingGrid(DBGrid2, VORN_DATA->AC_VORNFZ, kSaleStaging, gridColumns(), kFrozenColumns, this);
    TCHUKUTEMP = lines_->model();
    // Leaving a row re-prices and re-checks it through refreshRow.
    lines_->setColumnLeftAction([this](int row) { refreshRow(row); });
    DBGrid2->setColumnKind(lines_->fieldIndex("数量"), NumberKind::Quantity);
    for (const char* price : {"单价", "shoujia"})
        DBGrid2->setColumnKind(lines_->fieldIndex(price), NumberKind::Price);
    for (const char* money : {"金额", "shouje"})
        DBGrid2->setColumnKind(lines_->fieldIndex(money), NumberKind::Money);
    DBGrid2->setFooterSum(lines_->fieldIndex("数量"));
    DBGrid2->setFooterSum(lines_->fieldIndex("shouje"));
    // The total follows every change of a line: a refresh, a pick, a deletion, an emptying.
    connect(TCHUKUTEMP, &QAbstractItemModel::modelReset, this, &TFormchukuS::showTotal);
    // These actions also appear in the grid's context menu, next to the Button3 menu's N1 and N6.
    for (QAction* item : {N7, N2, N3, N4, N5, NM})
        DBGrid2->addAction(item);
    // A double click on a key picks; on a cell without one it opens the cell's editor for the key.
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        if (at.column() == lines_->fieldIndex("key") && !at.data(Qt::EditRole).toString().trimmed().isEmpty())
            pickInGrid();
    });
}

// The remembered code is looked up in chukudanwei. If the lookup finds nothing, the name stays
// empty and the code is cleared, so a code whose customer was removed is dropped at opening.
void TFormchukuS::loadLastCustomer() {
    edchukudanweibm->setText(readOption(programFolder_, "chukudanwei").value_or(""));
    QSqlQuery q =
        ledgero::run(VORN_DATA->AC_VORNZ, ledgero::Sql("SELECT mc, dxdj FROM chukudanwei WHERE bm = :bm",
                                                       {{":bm", edchukudanweibm->text()}}));
    if (q.next()) {
        eddxdj->setText(ledgero::readText(q.value(1)));
        edchukudanwei->setText(ledgero::readText(q.value(0)));
    }
    if (edchukudanwei->text().trimmed().isEmpty())
        edchukudanweibm->clear();
}

void TFormchukuS::takeNextNumber() {
    // An empty result means the current number is missing or outside the range; save then refuses
    // on DocumentNumber alone.
    DocumentNumber = OutboundNumberInRange(programFolder_);
    if (!DocumentNumber.isEmpty())
        NU->setText(shownOutboundNumber(DocumentNumber));
}

void TFormchukuS::applySettlementOption() {
    const QString option = readOption(programFolder_, "jsfs").value_or("");
    // Option "0", "1" and "2" tick XJ, ZP and ZZ. Any other value leaves all three unticked, and
    // header() then reports Settlement::None.
    const std::pair<QRadioButton*, const char*> radios[] = {{XJ, "0"}, {ZP, "1"}, {ZZ, "2"}};
    for (const auto& [radio, value] : radios) {
        // Exclusive radios refuse to be unchecked one by one; the option may leave all three unchecked.
        radio->setAutoExclusive(false);
        radio->setChecked(option == value);
        radio->setAutoExclusive(true);
    }
}

bool TFormchukuS::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == rzkey)
        Button1Click();
    // The base result is returned, so the double click still reaches rzkey after the pick.
    return QWidget::eventFilter(watched, event);
}

void TFormchukuS::chooseCustomer() {
    if (const std::optional<QSqlRecord> chosen = Tformxz::choose(this, "chukudanwei")) {
        edchukudanweibm->setText(ledgero::readText(chosen->value("bm")));
        eddxdj->setText(ledgero::readText(chosen->value("dxdj")));
        edchukudanwei->setText(ledgero::readText(chosen->value("mc")));
    }
    // This runs even when the choice is cancelled, so vorn.ini keeps whatever code the box now
    // holds, including an empty one.
    writeOption(programFolder_, "chukudanwei", edchukudanweibm->text());
}

void TFormchukuS::chooseHandler() {
    if (const std::optional<QSqlRecord> chosen = Tformxz::choose(this, "chukuren", true))
        edchukuren->setText(ledgero::readText(chosen->value("mc")));
}

OutboundHeader TFormchukuS::header() const {
    OutboundHeader h;
    h.date = DocumentDate;
    h.number = DocumentNumber;
    h.customerCode = edchukudanweibm->text();
    h.customerName = edchukudanwei->text();
    h.fixedPrices = eddxdj->text() == "1";
    h.handler = edchukuren->text();
    h.memberCard = edhykh->text();
    // The operator is read at each call, so a re-login between saves makes the new operator the
    // maker.
    h.operatorCode = loggedInOperator();
    // The first ticked radio wins, in the order XJ, ZP, ZZ.
    h.settlement = XJ->isChecked()   ? Settlement::Cash
                   : ZP->isChecked() ? Settlement::Bank
                   : ZZ->isChecked() ? Settlement::Credit
                                     : Settlement::None;
    return h;
}

GoodsPickRequest TFormchukuS::pickRequest() const {
    GoodsPickRequest request;
    request.kind = GoodsPickKind::Outbound;
    request.returnTicked = cbtuihuo->isChecked();
    request.customerCode = edchukudanweibm->text();
    request.operatorCode = loggedInOperator();
    // The lambda reads the member card, customer code and fixed-price flag when a price is asked
    // for, not when the request is built.
    request.salePrice = [this](const QSqlRecord& goods) {
        return pickedSalePrice(VORN_DATA->AC_VORNZ, goods, edhykh->text(), edchukudanweibm->text(),
                               eddxdj->text() == "1");
    };
    return request;
}

void TFormchukuS::pickInGrid() {
    lines_->quietly([this] { PickGoodsInGrid(DBGrid2, pickRequest()); });
}

void TFormchukuS::Button1Click() {
    GoodsPickResult result;
    bool refused = false;
    lines_->quietly([this, &result, &refused] {
        // Unstored grid edits block the pick; refused is needed because the return only leaves the
        // lambda.
        if (!lines_->storeEdits()) {
            refused = true;
            return;
        }
        // The pending empty row is discarded so new lines land after the last real line.
        lines_->entryRows()->discardPendingRow();
        const StagingLineMaker newLine = [this]() -> std::unique_ptr<StagingLine> {
            const int row = TCHUKUTEMP->rowCount();
            // A row that cannot be inserted yields nullptr, which PickGoodsByKey receives as the
            // line maker's answer.
            if (!TCHUKUTEMP->insertRow(row))
                return nullptr;
            return std::make_unique<TableModelLine>(TCHUKUTEMP, row);
        };
        GoodsPickRequest request = pickRequest();
        request.key = rzkey->text();
        result = PickGoodsByKey(request, newLine, this);
        // The model is reselected so the grid shows what the pick wrote.
        TCHUKUTEMP->select();
    });
    if (refused)
        return;
    showTotal();
    // A key that finds no goods stays in the box, selected, for the clerk to correct.
    if (result.notFound) {
        returnToRefused(rzkey);
        return;
    }
    rzkey->clear();
    if (!result.taken) {
        rzkey->setFocus();
        return;
    }
    // The new line waits for its quantity, the next thing the clerk types.
    DBGrid2->setFocus(Qt::OtherFocusReason);
    // Lines are inserted at rowCount, so the picked line is the last row.
    const int row = TCHUKUTEMP->rowCount() - 1;
    DBGrid2->setCurrentIndex(DBGrid2->model()->index(row, lines_->fieldIndex("数量")));
}

void TFormchukuS::refreshLine(const QSqlRecord& line, const QStringList& posted) {
    // A line of a posted sale keeps its number, so the save recognises it and refuses it.
    if (ledgero::readText(line.value(u("名称码"))).isEmpty() || stagedForPosted(line, posted))
        return;
    QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
    const int id = ledgero::readInt(line.value("ID"));
    const double quantity = ledgero::readDouble(line.value(u("数量")));
    // A refused quantity becomes 0, and so do its amounts, so the total never counts it.
    QSqlRecord refreshed = line;
    LineValues values;
    const auto refuse = [&] {
        refreshed.setValue(u("数量"), 0.0);
        values.append({u("数量"), 0.0});
    };
    // The stock shortage is checked only when the sign rule passes; one refusal per line is shown.
    const QString signFault = signRuleFault(quantity, cbtuihuo->isChecked());
    if (!signFault.isEmpty()) {
        ErrorDialog(signFault, this);
        refuse();
    } else {
        const QString shortage = stockShortage(
            line, quantity, batchRemaining(VORN_DATA->AC_VORNZ, ledgero::readInt(line.value("kucunid"))));
        if (!shortage.isEmpty()) {
            ShowNotice(shortage, this);
            refuse();
        }
    }
    // 数量 is appended before the refreshed values, so the write of a refused line carries the zero.
    values.append(refreshedValues(refreshed, header()));
    writeStagedLine(scratch, kSaleStaging, id, values);
}

void TFormchukuS::refreshRow(int row) {
    lines_->refreshRow(row, [this](const QSqlRecord& line) {
        // The posted numbers are read again for each row refreshed this way.
        refreshLine(line, postedStagedNumbers(VORN_DATA->AC_VORNZ, VORN_DATA->AC_VORNFZ, kSaleStaging));
    });
}

void TFormchukuS::refreshAll() {
    lines_->quietly([this] {
        if (!lines_->storeEdits())
            return;
        const QStringList posted =
            postedStagedNumbers(VORN_DATA->AC_VORNZ, VORN_DATA->AC_VORNFZ, kSaleStaging);
        for (const QSqlRecord& line : stagedLinesOf(VORN_DATA->AC_VORNFZ, kSaleStaging))
            refreshLine(line, posted);
        // Lines are written straight to the scratch database, so the grid reloads to show them.
        lines_->reload();
    });
    showTotal();
}

void TFormchukuS::showTotal() {
    // Only lines with goods count toward the total.
    const QList<QSqlRecord> lines = linesWithGoods(stagedLinesOf(VORN_DATA->AC_VORNFZ, kSaleStaging));
    showFigure(edje, numberDisplay(amountDue(lines), NumberKind::Money));
}

// Replaces each line's unit with the goods' unit and its 单价 with their cost. Lines whose goods
// code finds nothing keep their values.
void TFormchukuS::reloadUnitsAndCosts() {
    if (!lines_->storeEdits())
        return;
    for (const QSqlRecord& line : stagedLinesOf(VORN_DATA->AC_VORNFZ, kSaleStaging)) {
        const std::optional<UnitAndCost> goods =
            unitAndCost(VORN_DATA->AC_VORNZ, ledgero::readText(line.value(u("名称码"))));
        if (goods)
            writeStagedLine(VORN_DATA->AC_VORNFZ, kSaleStaging, ledgero::readInt(line.value("ID")),
                            {{"dw", goods->unit}, {u("单价"), goods->cost}});
    }
    lines_->reload();
}

// A price or bar code kept for the current line belongs to its goods: a line without goods has none to
// keep it for.
bool TFormchukuS::refusedWithoutGoods(const QSqlRecord& line) {
    // The current row plus one gives the 1-based line number the refusal names.
    const QString refusal = withoutGoodsRefusal(lines_->currentRow() + 1, line);
    if (!refusal.isEmpty())
        ErrorDialog(u("保存失败: ") + refusal, this);
    return !refusal.isEmpty();
}

void TFormchukuS::saveRowPrice() {
    if (!operatorMayUse(kMenuItem, this) || !lines_->storeEdits())
        return;
    const QSqlRecord line = lines_->currentLine();
    if (line.isEmpty() || refusedWithoutGoods(line))
        return;
    // A false result is reported as a bad first digit of the member card; nothing is saved in that
    // case.
    if (!saveMemberPrice(VORN_DATA->AC_VORNZ, ledgero::readText(line.value(u("名称码"))), edhykh->text(),
                         ledgero::readDouble(line.value("shoujia")))) {
        ShowNotice(u("会员卡号的第1位只能是1、2或空,单价没有保存。"), this);
        return;
    }
    ShowNotice(u("保存完毕！"), this);
}

void TFormchukuS::saveRowBarcode() {
    if (!operatorMayUse(kMenuItem, this) || !lines_->storeEdits())
        return;
    const QSqlRecord line = lines_->currentLine();
    if (line.isEmpty() || refusedWithoutGoods(line))
        return;
    // The code is written as the line holds it, including an empty one.
    saveBarcode(VORN_DATA->AC_VORNZ, ledgero::readText(line.value(u("名称码"))),
                ledgero::readText(line.value("zcsb")));
    ShowNotice(u("保存完毕！"), this);
}

void TFormchukuS::deleteRow() {
    lines_->deleteCurrentLine();
}

void TFormchukuS::showMaker() {
    lbzd->setText(u("制单：") + loggedInOperatorName());
}

void TFormchukuS::save() {
    // A typed text refused where it stands stops the save before anything else is asked or read.
    if (!operatorMayUse(kMenuItem, this) || !lines_->storeEdits())
        return;
    QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
    // A shown box gives the day typed; a refused or empty one stops before anything is written.
    const QDateTime date = rq->isHidden() ? ledgero::currentDateTime() : rq->requiredDateTime();
    if (!date.isValid())
        return;
    // Set before any check, because header() carries it into checkOutbound and the posting.
    DocumentDate = date;
    // After a refusal the range is read again: the number may have been taken by another workstation,
    // which the clerk mends by assigning a new range while the window stays open.
    if (rereadNumber_) {
        rereadNumber_ = false;
        takeNextNumber();
    }
    // Without a number nothing could be posted; refuse before asking anything.
    if (DocumentNumber.isEmpty()) {
        ShowNotice(u("分配的出库单号已用完,请退出."), this);
        return;
    }
    if (lines_->refusesPostedLines(VORN_DATA->AC_VORNZ, this))
        return;
    // PriceWarnOption decides when to ask; a No to the question stops the save.
    if (!CheckSalePriceAboveCost(
            stagedLinesOf(scratch, kSaleStaging), PriceWarnOption,
            [this](const QString& question) { return ErrorDialogYesNo(question, this); }))
        return;
    // The refresh can zero refused quantities, and those lines are then dropped; a result of 0 is
    // taken as nothing left to save.
    refreshAll();
    if (dropZeroQuantityLines(scratch, kSaleStaging) == 0) {
        lines_->reload();
        ShowNotice(u("没有内容"), this);
        return;
    }
    lines_->reload();
    // Lines that together exceed their batch are refused before the money is taken; the save checks
    // again inside its transaction for what other workstations change meanwhile.
    const QString shortage = documentStockShortage(VORN_DATA->AC_VORNZ, stagedLinesOf(scratch, kSaleStaging));
    if (!shortage.isEmpty()) {
        ShowNotice(shortage, this);
        return;
    }
    // Whatever else the save would refuse is refused now, so no money is taken for a sale that fails.
    NumberRange numbers(programFolder_, DocumentKind::Outbound);
    try {
        checkBeforeSave(VORN_DATA->AC_VORNZ, numbers, [&] {
            checkOutbound(VORN_DATA->AC_VORNZ, stagedLinesOf(scratch, kSaleStaging), header());
        });
    } catch (const SaveError& e) {
        // After any pre-save refusal the next save reads the range again.
        rereadNumber_ = true;
        ErrorDialog(u("保存失败: ") + e.message(), this);
        return;
    }

    // The payment is taken before the transaction begins, so no one waits on the clerk.
    const double due = amountDue(stagedLinesOf(scratch, kSaleStaging));
    Tform_sk payment(this);
    payment.AmountDue = due;
    execModal(payment);
    // Empty when the amount typed is not a number; nothing is posted then.
    const std::optional<double> received = payment.received();
    if (!received) {
        ErrorDialog(u("保存失败: 实收金额不是数字"), this);
        return;
    }
    ReceivedAmount = *received;
    // Example: due 103.50 and received 100 give a discount of 3.50; overpayment gives a negative
    // figure.
    DiscountAmount = ledgero::roundTo(due - *received, 2);

    OutboundPosting posting;
    try {
        posting = postOutbound(VORN_DATA->AC_VORNZ, scratch, header(), *received, numbers);
    } catch (const SaveError& e) {
        // A number that stands on a document, or may, gives way to the range's current one; after any
        // other failure the corrected document is saved under the number shown.
        rereadNumber_ = e.numberSpent();
        lines_->reload();
        ErrorDialog(u("保存失败: ") + e.message(), this);
        return;
    }
    lines_->reload();
    showTotal();
    // The document is posted even when the staged lines stay; the clerk is told to clear them with
    // cancel.
    if (!posting.stagingFault.isEmpty())
        ErrorDialog(u("出库单已保存,但暂存的明细没有清除,请点击<取消>清除: ") + posting.stagingFault, this);
    if (CheckBox1->isChecked())
        PrintReport(deliveryNote(postedLines(VORN_DATA->AC_VORNZ, posting.number), posting.due), "CHUKUDAN",
                    this);

    // The current number has moved on after posting, so the next document takes the new one; an
    // exhausted range leaves DocumentNumber empty.
    takeNextNumber();
    if (DocumentNumber.isEmpty())
        ShowNotice(u("当前单号已用完，请重新分配出库单号。"), this);
    edhykh->clear();
}

void TFormchukuS::cancel() {
    if (!QuestionBox(u("确实要取消数据吗？"), this))
        return;
    // Only the lines and the member card are cleared; customer, handler, date and number stay.
    lines_->empty();
    edhykh->clear();
}

ReportData TFormchukuS::deliveryNote(const QList<QSqlRecord>& lines, double due) const {
    ReportData data;
    for (const QSqlRecord& line : lines) {
        ReportRow row;
        for (int i = 0; i < line.count(); ++i) {
            const QString name = line.fieldName(i);
            const QVariant value = line.value(i);
            if (const std::optional<NumberKind> kind = fieldKind(name))
                row.insert(name, numberDisplay(ledgero::readDouble(value), *kind));
            else
                row.insert(name, value);
        }
        data.rows().append(row);
    }
    const QString settlement = XJ->isChecked()   ? u("现金")
                               : ZP->isChecked() ? u("银行")
                               : ZZ->isChecked() ? u("欠款")
                                                 : QString();
    // The settlement line is left out when no radio is ticked.
    if (!settlement.isEmpty())
        data.variables.insert("jsfs", u("结算方式：") + settlement);
    // The due amount is passed in by the caller, so previews and printed notes can each supply
    // their own.
    data.variables.insert("hjjedx", u("合计金额（大写）:") + yuanscribe::moneyText(due));
    data.variables.insert("czy", u("制单：") + loggedInOperatorName());
    data.variables.insert("chukudanwei", u("购领单位：") + edchukudanwei->text());
    data.variables.insert("chukuren", u("经办人：") + edchukuren->text());
    return data;
}

void TFormchukuS::preview() {
    if (!lines_->storeEdits())
        return;
    // Refreshes and drops zero-quantity lines as save does, so previewing changes the staged lines
    // too; no rights or number are needed.
    refreshAll();
    if (dropZeroQuantityLines(VORN_DATA->AC_VORNFZ, kSaleStaging) == 0) {
        lines_->reload();
        ShowNotice(u("没有内容"), this);
        return;
    }
    lines_->reload();
    const QList<QSqlRecord> lines = stagedLinesOf(VORN_DATA->AC_VORNFZ, kSaleStaging);
    PreviewReport(deliveryNote(lines, amountDue(linesWithGoods(lines))), "CHUKUDAN", this);
}

void TFormchukuS::designTemplate() {
    if (!lines_->storeEdits())
        return;
    const QList<QSqlRecord> lines = stagedLinesOf(VORN_DATA->AC_VORNFZ, kSaleStaging);
    // No refresh or dropping happens here; the template is designed on the lines as they are,
    // including empty ones.
    DesignReportTemplate(deliveryNote(lines, amountDue(linesWithGoods(lines))), "CHUKUDAN", this);
}

bool TFormchukuS::closeQuery() {
    return lines_->allowsClose(this);
}

void TFormchukuS::closeEvent(QCloseEvent* event) {
    // A refused close returns without accepting the event.
    if (!closeQueryAccepts(*this, event))
        return;
    event->accept();
}

} // namespace vorn::stock
