/*
 * Counted goods are entered line by line into a StocktakeBufferModel over the workstation's buffer
 * table. An AppendRowProxy shows that buffer in the grid and adds an untouched pending row after
 * the last line. Grid rows therefore pass through bufferRow before they reach the buffer, and the
 * pending row maps to -1. Before a pick, a save or a close, the cell being typed is committed
 * through storeEdits. Save posts the whole buffer under SessionTime and reloads it, Cancel empties
 * the buffer, and closing is refused while any line remains.
 */
#include "vorn/masterdata/stocktake_entry.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_stocktake_entry.h"
#include "vorn/masterdata/stocktake.h"
#include "vorn/masterdata/stocktake_buffer.h"
#include "vorn/pickers/goods_pick.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/reports/clear_table.h"
#include "vorn/shell/child_frame.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/opening.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QTimer>

namespace vorn::masterdata {
namespace {

// The leading grid columns stay in place during horizontal scrolling.
constexpr int kFrozenColumns = 4;

} // namespace

Tformyue::Tformyue(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tformyue>()), SessionTime(ledgero::currentDateTime()) {
    ui_->setupUi(this);
    BUSAVE = ui_->BUSAVE;
    BUCANCEL = ui_->BUCANCEL;
    BURETURN = ui_->BURETURN;
    DBGridEh1 = ui_->DBGridEh1;

    // The buffer starts empty with every window.
    ClearTable("YUE", VORN_DATA->AC_VORNFZ);
    buffer_ = new StocktakeBufferModel(VORN_DATA->AC_VORNFZ, this);
    // The proxy's rows are the buffer's rows plus the pending row, so grid row numbers and buffer
    // row numbers differ at the pending row.
    entryRows_ = new AppendRowProxy(this);
    entryRows_->setSourceModel(buffer_);
    DBGridEh1->setModel(entryRows_);
    DBGridEh1->setFrozenColumnCount(kFrozenColumns);
    // The footer label sits in the Gg column, and only Quantity and Amount get footer sums.
    DBGridEh1->setFooterText(StocktakeBufferModel::Gg, u("合计"));
    DBGridEh1->setColumnKind(StocktakeBufferModel::Quantity, NumberKind::Quantity);
    DBGridEh1->setColumnKind(StocktakeBufferModel::Price, NumberKind::Price);
    DBGridEh1->setColumnKind(StocktakeBufferModel::Amount, NumberKind::FineMoney);
    DBGridEh1->setFooterSum(StocktakeBufferModel::Quantity);
    DBGridEh1->setFooterSum(StocktakeBufferModel::Amount);
    // A line without goods is counted in no sum: it is never saved as it stands.
    DBGridEh1->setFooterRowFilter([this](int row) {
        // The filter receives grid rows; the pending row and out-of-range rows map to -1 and drop
        // out before the line is examined.
        const int line = bufferRow(row);
        return line >= 0 && hasGoods(buffer_->record(line));
    });
    // When the model refuses a typed value, it sends the reason here, and the window shows it as a
    // notice.
    connect(buffer_, &StocktakeBufferModel::entryRefused, this,
            [this](const QString& message) { ShowNotice(message, this); });

    N2 = new QAction(u("删除当前行"), this);
    N2->setObjectName("N2");
    DBGridEh1->addAction(N2);
    connect(N2, &QAction::triggered, this, &Tformyue::N2Click);

    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        // A double click starts the goods pick only in the Key column; other columns keep their
        // ordinary double-click behaviour.
        if (at.column() == StocktakeBufferModel::Key)
            pickGoods();
    });
    // Entering another column of a line shows its amount at four decimals.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // This acts only on a move between two columns of the same row; a row change, a
                // first selection or a reselection of the same column is ignored.
                if (busy_ || !before.isValid() || !now.isValid() || before.row() != now.row() ||
                    before.column() == now.column())
                    return;
                // Queued with a zero timeout, the refresh runs after the current change has been
                // handled, and busy_ is checked again at that time. The row is captured by value,
                // and bufferRow's bounds check turns a row that has since vanished into -1, which
                // is then skipped.
                QTimer::singleShot(0, this, [this, row = now.row()] {
                    if (!busy_)
                        refreshAmount(row);
                });
            });

    connect(BUSAVE, &QPushButton::clicked, this, &Tformyue::BUSAVEClick);
    connect(BUCANCEL, &QPushButton::clicked, this, &Tformyue::BUCANCELClick);
    connect(BURETURN, &QPushButton::clicked, this, &QWidget::close);

    auto* enter = new EnterAsTab(this, EnterVariant::N);
    enter->addGrid(DBGridEh1);
    enter->setPick([this](QTableView*, int) { pickGoods(); });
    // Enter opens the pick on the pending row or on a line whose name field is empty. On a line
    // that already holds goods, Enter just moves on.
    enter->setPickCondition([this](QTableView*, int row) {
        const int line = bufferRow(row);
        return line < 0 || ledgero::readText(buffer_->field(line, u("名称"))).isEmpty();
    });
    (new DownKeyNewRow(this))->addGrid(DBGridEh1);
    onOpening(this, [this] {
        // Only a window hosted in an MDI sub-window is placed at the offset; a free-standing
        // window keeps its own position.
        if (qobject_cast<QMdiSubWindow*>(parentWidget()))
            placeChildFrame(this, QPoint(0, 30));
    });
}

Tformyue::~Tformyue() = default;

int Tformyue::bufferRow(int row) const {
    // Negative rows, rows past the end and the pending row give -1; any other row is mapped
    // through the proxy to the buffer.
    if (row < 0 || row >= entryRows_->rowCount() || row == entryRows_->pendingRow())
        return -1;
    return entryRows_->mapToSource(entryRows_->index(row, 0)).row();
}

bool Tformyue::storeEdits() {
    return DBGridEh1->commitEditing();
}

void Tformyue::refreshAmount(int row) {
    const int line = bufferRow(row);
    if (line >= 0)
        buffer_->refreshAmount(line);
}

void Tformyue::pickGoods() {
    // If the typed value is refused, or no cell is current, no pick opens and the clerk stays in
    // the cell.
    if (!storeEdits() || !DBGridEh1->currentIndex().isValid())
        return;
    GoodsPickRequest request;
    request.kind = GoodsPickKind::Stocktake;
    PickGoodsInGrid(DBGridEh1, request, [this](int row) -> std::unique_ptr<StagingLine> {
        int line = bufferRow(row);
        // A pick landing on the pending row first turns it into a real buffer row, so the picked
        // goods have a line to fill.
        if (line < 0 && row == entryRows_->pendingRow())
            line = entryRows_->materializePendingRow();
        return buffer_->line(line);
    });
}

bool Tformyue::bufferEmpty() {
    // Only the buffer's row count decides; the pending row is dropped first so the grid no longer
    // offers it.
    entryRows_->discardPendingRow();
    return buffer_->rowCount() == 0;
}

void Tformyue::BUSAVEClick() {
    // A typed text refused where it stands stops the save.
    if (!operatorMayUse(QStringLiteral("N52"), this) || !storeEdits())
        return;
    if (bufferEmpty()) {
        ShowNotice(u("没有要保存的内容"), this);
        return;
    }
    StocktakePosting posting;
    try {
        // A refusal leaves the buffer unreloaded, so the clerk still sees the lines and can
        // correct them.
        posting = postStocktake(VORN_DATA->AC_VORNZ, VORN_DATA->AC_VORNFZ, SessionTime, loggedInOperator());
    } catch (const StocktakeRefusal& e) {
        ErrorDialog(u("保存失败: ") + e.message(), this);
        return;
    }
    // After a successful post the buffer is reloaded. A non-empty bufferFault means the count was
    // stored but the buffer was not cleared; Cancel clears the table itself.
    buffer_->reload();
    if (!posting.bufferFault.isEmpty())
        ErrorDialog(u("盘点数据已保存，但录入区未能清空，请点击<取消>: ") + posting.bufferFault, this);
}

void Tformyue::BUCANCELClick() {
    entryRows_->discardPendingRow();
    // Cancel drops the pending row, empties the buffer table and reloads the model, so the grid is
    // left empty.
    ClearTable("YUE", VORN_DATA->AC_VORNFZ);
    buffer_->reload();
}

void Tformyue::N2Click() {
    const QModelIndex at = DBGridEh1->currentIndex();
    // The row removed is a proxy row, which may be the pending row or a line that maps to the
    // buffer.
    if (at.isValid())
        entryRows_->removeRows(at.row(), 1);
}

bool Tformyue::closeQuery() {
    // Closing is allowed only once the typed value has been accepted and the buffer is empty;
    // otherwise an unsaved-data message is shown and the close is refused.
    if (!storeEdits())
        return false;
    if (bufferEmpty())
        return true;
    ErrorDialog(u("数据没有保存!"), this);
    return false;
}

void Tformyue::closeEvent(QCloseEvent* event) {
    // When closeQueryAccepts refuses, the base handler is skipped.
    if (!closeQueryAccepts(*this, event))
        return;
    QWidget::closeEvent(event);
}

} // namespace vorn::masterdata
