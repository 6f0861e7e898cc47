/*
 * The goods maintenance window ties a filtered goods list (dbmc, over VORN_DATA->QMC through a
 * column model) to an edit grid (DBGrid1, over GoodsBufferModel on buffer_). The buttons change
 * buffer_ by taking the current goods item (修改), starting a new one (增加), checking and saving (保存)
 * or dropping (取消). After each change the buffer model is reloaded, and the list is requeried
 * where its rows may have changed. The buffer model keeps its own copy of the rows, so every
 * change to buffer_ must be followed by reloadBuffer. Closing is refused while the buffer still
 * holds a code; a close that goes through clears the filter, requeries the list and clears the
 * goods marks.
 */
#include "vorn/masterdata/goods_maintenance.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_goods_maintenance.h"
#include "vorn/masterdata/goods_buffer_model.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/goods_filter_controls.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QSqlQueryModel>
#include <array>

namespace vorn::masterdata {
namespace {

// The menu item whose right the window's writes need.
const QString kGoodsItem = QStringLiteral("sjcsh_mc");

// Field and caption pairs for the goods list, in column order; the price columns are later found
// by field name through columnOf, so their position here does not matter.
std::vector<FieldColumn> goodsListColumns() {
    return {{"ywhuiyuan1", u("会员价")}, {"hw1", u("货位")},         {"mcfl1", u("类别")},
            {"mc", u("名称")},           {"zjm", u("助记码")},       {"gg", u("规格")},
            {"dw", u("单位")},           {"cd", u("产地")},          {"dj0", u("进价")},
            {"dj1", u("金卡会员价")},    {"dj2", u("普通卡会员价")}, {"dj3", u("非会员价")},
            {"pzwh", u("批准文号")},     {"tm", u("条码")},          {"xgsj", u("修改时间")}};
}

} // namespace

// Every control is copied from the generated form into a public member of the same name, so the
// code can reach each control by its form name.
Tformmczj::Tformmczj(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Tformmczj>()),
      buffer_(VORN_DATA->AC_VORNFZ, VORN_DATA->AC_VORNZ) {
    ui_->setupUi(this);
    setObjectName("formmczj");
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Edit3 = ui_->Edit3;
    Edit4 = ui_->Edit4;
    hw = ui_->hw;
    CheckBox1 = ui_->CheckBox1;
    FL = ui_->FL;
    AL = ui_->AL;
    dbmc = ui_->dbmc;
    bdel = ui_->bdel;
    BitBtn1 = ui_->BitBtn1;
    bsele = ui_->bsele;
    BitBtn2 = ui_->BitBtn2;
    bprn = ui_->bprn;
    BitBtn4 = ui_->BitBtn4;
    bclose = ui_->bclose;
    DBGrid1 = ui_->DBGrid1;
    N1 = ui_->N1;
    excel1 = ui_->excel1;

    // The filter reads name, mnemonic, barcode, model, category and location from these widgets
    // each time it rebuilds the goods query.
    GoodsFilterControls controls;
    controls.name = Edit1;
    controls.mnemonic = Edit2;
    controls.barcode = Edit3;
    controls.gg = Edit4;
    controls.category = FL;
    controls.categoryAll = AL;
    controls.location = hw;
    controls.locationAll = CheckBox1;
    // The list keeps the order the goods items were made in, also after rows of it are updated.
    controls.sort = new QLineEdit("mc.id", this);
    controls.sort->hide();
    filter_ = new GoodsFilter(GoodsFilterKind::GoodsForm, controls, this);

    // The column model shows QMC's fields as the listed columns; dbmc's row numbers are later used
    // directly as QMC rows.
    goodsColumns_ = new FieldColumnModel(goodsListColumns(), this);
    goodsColumns_->setSourceModel(VORN_DATA->QMC);
    dbmc->setModel(goodsColumns_);
    for (const char* price : {"dj0", "dj1", "dj2", "dj3"})
        dbmc->setColumnKind(goodsColumns_->columnOf(price), NumberKind::Price);
    // As in every list of the program, a list with rows always has a current one.
    connect(goodsColumns_, &QAbstractItemModel::modelReset, this, [this] {
        if (goodsColumns_->rowCount() > 0)
            dbmc->setCurrentIndex(goodsColumns_->index(0, 0));
    });
    dbmc->addAction(N1);
    dbmc->addAction(excel1);

    // Each buffer column gets its own delegate, made when the grid asks for it from the connection
    // captured by value; the first four columns stay frozen while the grid scrolls sideways.
    bufferModel_ = new GoodsBufferModel(buffer_, VORN_DATA->AC_VORNZ, this);
    DBGrid1->setModel(bufferModel_);
    DBGrid1->setFrozenColumnCount(4);
    const QSqlDatabase server = VORN_DATA->AC_VORNZ;
    for (int c = 0; c < bufferModel_->columnCount(); ++c)
        DBGrid1->setColumnDelegate(c, [server](QObject* p) { return new GoodsBufferDelegate(server, p); });
    connect(bufferModel_, &GoodsBufferModel::entryRefused, this,
            [this](const QString& message) { ShowNotice(message, this); });

    // A double click on the list does the same as 修改.
    connect(dbmc, &QAbstractItemView::doubleClicked, this, &Tformmczj::bdelClick);
    connect(bdel, &QPushButton::clicked, this, &Tformmczj::bdelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &Tformmczj::BitBtn1Click);
    connect(bsele, &QPushButton::clicked, this, &Tformmczj::bseleClick);
    connect(BitBtn2, &QPushButton::clicked, this, &Tformmczj::BitBtn2Click);
    connect(bclose, &QPushButton::clicked, this, &QWidget::close);
    connect(N1, &QAction::triggered, this, &Tformmczj::N1Click);
    connect(bprn, &QPushButton::clicked, dbmc, &DataGrid::exportToExcel);
    connect(excel1, &QAction::triggered, dbmc, &DataGrid::exportToExcel);
    connect(BitBtn4, &QPushButton::clicked, DBGrid1, &DataGrid::exportToExcel);

    // Only the buffer grid counts as a grid for Enter; the grid also receives the key.
    auto* enter = new EnterAsTab(this, EnterVariant::W);
    enter->addGrid(DBGrid1);
    enter->setPassEnterToGrid(true);
    // Both grids are watched so that losing focus from either one reopens the operator input
    // method (see eventFilter).
    for (QWidget* grid : {static_cast<QWidget*>(dbmc), static_cast<QWidget*>(DBGrid1)})
        grid->installEventFilter(this);

    filter_->rebuild();
    // Runs at every opening: the buffer is emptied first, so the list is rebuilt only after the
    // marks are gone. The "select" option picks the filter edit that gets focus: "3" focuses
    // Edit3, while "0", "5" or "12" leave the focus where it is.
    onOpening(this, [this] {
        OpenOperatorIme(this);
        buffer_.cancel(); // the buffer starts empty and no goods item stays marked
        reloadBuffer();
        filter_->rebuild();
        if (!fform1)
            return;
        const QString select = readOption(fform1->EXEDIR, "select").value_or(QString()).trimmed();
        const std::array<QLineEdit*, 4> edits{Edit1, Edit2, Edit3, Edit4};
        const int i = select.toInt();
        if (select.size() == 1 && i >= 1 && i <= 4)
            edits[size_t(i - 1)]->setFocus(Qt::OtherFocusReason);
    });
}

Tformmczj::~Tformmczj() = default;

// -1 when nothing is current or the row lies beyond QMC's rows. The list row is used as the QMC
// row, so the two must line up one to one.
int Tformmczj::currentGoodsRow() const {
    const QModelIndex current = dbmc->currentIndex();
    return current.isValid() && current.row() < VORN_DATA->QMC->rowCount() ? current.row() : -1;
}

// Keeps the row number, not the goods item, clamped to the new count: row 7 in a list of 5 rows
// becomes row 4. An empty list leaves the cursor unset.
void Tformmczj::requeryGoodsKeepingRow() {
    const int row = currentGoodsRow();
    filter_->rebuild();
    const int count = goodsColumns_->rowCount();
    if (row >= 0 && count > 0)
        dbmc->setCurrentIndex(goodsColumns_->index(std::min(row, count - 1), 0));
}

void Tformmczj::reloadBuffer() {
    bufferModel_->reload();
}

// Focus goes to the buffer grid with the last buffer row current.
void Tformmczj::focusBuffer() {
    DBGrid1->setFocus(Qt::OtherFocusReason);
    if (bufferModel_->rowCount() > 0)
        DBGrid1->setCurrentIndex(bufferModel_->index(bufferModel_->rowCount() - 1, 0));
}

// Refused while a new item is being added. The right is checked only once there is a current row.
// The list is requeried after take, so the taken item leaves it.
void Tformmczj::bdelClick() {
    if (buffer_.mode() == BufferMode::Add) {
        ErrorDialog(u("当在处于增加状态,还没有保存数据!"), this);
        return;
    }
    const int row = currentGoodsRow();
    if (row < 0 || !operatorMayUse(kGoodsItem, this))
        return;
    buffer_.take(VORN_DATA->QMC->record(row));
    reloadBuffer();
    requeryGoodsKeepingRow();
    focusBuffer();
}

// A new item may start only on an empty buffer; addNew fails when no goods code counter exists.
void Tformmczj::BitBtn1Click() {
    if (!buffer_.empty()) {
        ErrorDialog(u("原来的修改没有保存!"), this);
        return;
    }
    if (!operatorMayUse(kGoodsItem, this))
        return;
    if (!buffer_.addNew()) {
        ErrorDialog(u("没有货物编码计数器，无法增加货物！"), this);
        return;
    }
    reloadBuffer();
    focusBuffer();
}

void Tformmczj::bseleClick() {
    if (!operatorMayUse(kGoodsItem, this))
        return;
    // What is being typed in a cell counts; a refused text stops the save where it stands.
    if (!DBGrid1->commitEditing())
        return;
    // The stamp is taken once, so every row of this save gets the same time. A refusal with a row
    // below 0 shows only the message; otherwise the cursor returns to the refused field's cell.
    const QString stamp = ledgero::GETDATETIME();
    if (const std::optional<BufferRefusal> refusal = buffer_.refusal()) {
        ErrorDialog(refusal->message, this);
        if (refusal->row >= 0)
            DBGrid1->returnToCell(bufferModel_->index(refusal->row, bufferModel_->columnOf(refusal->field)));
        return;
    }
    buffer_.save(stamp);
    reloadBuffer();
    requeryGoodsKeepingRow();
}

// Nothing is written back; the list is rebuilt so items that were taken into the buffer show
// again.
void Tformmczj::BitBtn2Click() {
    buffer_.cancel();
    reloadBuffer();
    filter_->rebuild();
}

// The list is requeried only when the delete succeeded; an item with stock stays and the clerk is
// told why.
void Tformmczj::N1Click() {
    const int row = currentGoodsRow();
    if (row < 0 || !operatorMayUse(kGoodsItem, this))
        return;
    const QString code = ledgero::readText(VORN_DATA->QMC->record(row).value("bm"));
    if (deleteGoodsWithoutStock(VORN_DATA->AC_VORNZ, code))
        filter_->rebuild();
    else
        ShowNotice(u("库存不为0，无法删除！"), this);
}

// The window may close only while the buffer has no first code, that is, while it holds no item.
bool Tformmczj::closeQuery() {
    if (buffer_.firstCode().isEmpty())
        return true;
    ErrorDialog(u("您刚才修改后未保存，请击<保存>或<取消>"), this);
    return false;
}

// Esc goes through close(), so it meets the same guard and clean-up as the close button.
void Tformmczj::reject() {
    close();
}

// Returns at once when the guard refuses. Otherwise the filter is cleared and rebuilt and the
// goods marks are removed before the dialog ends.
void Tformmczj::closeEvent(QCloseEvent* event) {
    if (!closeQueryAccepts(*this, event))
        return;
    filter_->clearEdits();
    filter_->rebuild();
    clearGoodsMarks(VORN_DATA->AC_VORNZ);
    ledgero::closeIme();
    QDialog::reject(); // ends a modal run; close() itself only hides a dialog
    event->accept();
}

// The event is only watched, never swallowed; it always goes on to the base filter.
bool Tformmczj::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == dbmc || watched == DBGrid1))
        OpenOperatorIme(this);
    return QDialog::eventFilter(watched, event);
}

} // namespace vorn::masterdata
