#include "vorn/stock/staging_grid.h"

#include "ledgero/dbutil.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/reports/clear_table.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/typed_input.h"
#include "vorn/stock/posting_support.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"

#include <QHeaderView>
#include <QSqlError>
#include <QSqlField>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <stdexcept>

namespace vorn::stock {

namespace {

// Columns the goods pick fills: shown, never typed into.
class ReadOnlyDelegate : public GridDelegate {
public:
    using GridDelegate::GridDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }
};

// The staging table's number columns take what the clerk types as the number it reads, every digit
// kept, with no more decimals than the column's kind shows; an emptied cell holds no number, and a
// text that is no such number is refused.
class StagingModel : public QSqlTableModel {
public:
    StagingModel(QObject* parent, QSqlDatabase db, const DataGrid* grid)
        : QSqlTableModel(parent, db), grid_(grid) {}
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
        if (role != Qt::EditRole || value.typeId() != QMetaType::QString ||
            record().field(index.column()).metaType().id() != QMetaType::Double)
            return QSqlTableModel::setData(index, value, role);
        const QString typed = value.toString();
        if (typed.trimmed().isEmpty())
            return QSqlTableModel::setData(index, QVariant(QMetaType::fromType<double>()), role);
        try {
            return QSqlTableModel::setData(index, parseAmount(typed, grid_->columnKind(index.column())),
                                           role);
        } catch (const ConversionError& e) {
            ErrorDialog(QString::fromUtf8(e.what()));
            return false;
        }
    }

protected:
    bool insertRowIntoTable(const QSqlRecord& values) override {
        // A new line whose only typed value was refused holds nothing to store; the re-read after
        // storing drops it.
        for (int i = 0; i < values.count(); ++i)
            if (values.isGenerated(i))
                return QSqlTableModel::insertRowIntoTable(values);
        return true;
    }

private:
    const DataGrid* grid_;
};

} // namespace

StagingGrid::StagingGrid(DataGrid* grid, QSqlDatabase scratch, const QString& table,
                         const std::vector<StagingColumn>& columns, int frozen, QObject* parent)
    : QObject(parent), grid_(grid), scratch_(scratch) {
    model_ = new StagingModel(this, scratch, grid);
    model_->setTable(table);
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model_->setSort(model_->fieldIndex("ID"), Qt::AscendingOrder);
    model_->select();
    entryRows_ = new AppendRowProxy(this);
    entryRows_->setSourceModel(model_);
    grid_->setModel(entryRows_);

    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->hideColumn(c);
    QHeaderView* header = grid_->horizontalHeader();
    int place = 0;
    for (const StagingColumn& column : columns) {
        const int c = fieldIndex(column.field);
        model_->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(column.title));
        grid_->showColumn(c);
        header->moveSection(header->visualIndex(c), place++);
        if (column.readOnly)
            grid_->setColumnDelegate(c, [](QObject* owner) { return new ReadOnlyDelegate(owner); });
    }
    grid_->setFrozenColumnCount(frozen);
    // A line without goods is counted in no sum: it is never saved as it stands.
    grid_->setFooterRowFilter([this](int row) {
        const QModelIndex at = entryRows_->mapToSource(entryRows_->index(row, 0));
        return at.isValid() && hasGoods(model_->record(at.row()));
    });

    // Leaving a column refreshes the row, once the grid has settled on its new cell.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (busy_ || !columnLeft_ || !before.isValid() || !now.isValid() ||
                    before.row() != now.row() || before.column() == now.column())
                    return;
                QTimer::singleShot(0, this, [this, row = before.row()] {
                    if (!busy_)
                        columnLeft_(row);
                });
            });
}

int StagingGrid::fieldIndex(const char* field) const {
    const int c = model_->fieldIndex(QString::fromUtf8(field));
    if (c < 0)
        throw std::invalid_argument(std::string("staging table has no column ") + field);
    return c;
}

bool StagingGrid::storeEdits() {
    bool stored = true;
    quietly([this, &stored] {
        const QModelIndex at = grid_->currentIndex();
        if (!grid_->commitEditing()) {
            stored = false;
            return;
        }
        const bool onNewRow =
            at.isValid() && entryRows_->hasPendingRow() && at.row() == entryRows_->pendingRow();
        if (!model_->submitAll())
            throw ledgero::DbError(model_->lastError().text());
        // The new row nothing was typed into yet keeps the cursor, so the next key typed starts it
        // rather than landing in the first line.
        if (onNewRow && !entryRows_->hasPendingRow()) {
            const int row = entryRows_->appendPendingRow();
            if (row >= 0) {
                grid_->setCurrentIndex(entryRows_->index(row, at.column()));
                return;
            }
        }
        if (at.isValid() && at.row() < entryRows_->rowCount())
            grid_->setCurrentIndex(entryRows_->index(at.row(), at.column()));
    });
    return stored;
}

void StagingGrid::reload() {
    quietly([this] {
        const QModelIndex at = grid_->currentIndex();
        // A new row the clerk has just started (Down on the last line) outlives the re-read.
        const bool onNewRow =
            at.isValid() && entryRows_->hasPendingRow() && at.row() == entryRows_->pendingRow();
        entryRows_->discardPendingRow();
        model_->select();
        const int rows = model_->rowCount();
        if (onNewRow) {
            const int row = entryRows_->appendPendingRow();
            if (row >= 0) {
                grid_->setCurrentIndex(entryRows_->index(row, at.column()));
                grid_->refreshFooter();
                return;
            }
        }
        if (at.isValid() && rows > 0)
            grid_->setCurrentIndex(entryRows_->index(std::min(at.row(), rows - 1), at.column()));
        // An emptied grid that keeps the focus (opened from the menu, after a save) offers its row
        // at once, as a grid taking the focus does, so the first keys typed are not lost.
        if (rows == 0 && grid_->hasFocus())
            grid_->appendRow();
        grid_->refreshFooter();
    });
}

int StagingGrid::currentRow() const {
    const QModelIndex at = grid_->currentIndex();
    return at.isValid() && at.row() < model_->rowCount() && at.row() != entryRows_->pendingRow() ? at.row()
                                                                                                 : -1;
}

QSqlRecord StagingGrid::currentLine() const {
    const int row = currentRow();
    return row < 0 ? QSqlRecord() : model_->record(row);
}

void StagingGrid::refreshRow(int row, const std::function<void(const QSqlRecord&)>& refresh) {
    if (busy_ || row < 0)
        return;
    // The refresh of the line just left may come after the clerk has started a new row with Down:
    // storing re-reads the table, and the new row comes back where the cursor was.
    const QModelIndex at = grid_->currentIndex();
    const bool onNewRow = at.isValid() && entryRows_->hasPendingRow() && at.row() == entryRows_->pendingRow();
    quietly([&] {
        if (!storeEdits())
            return;
        if (row < model_->rowCount()) {
            refresh(model_->record(row));
            reload();
        }
        if (onNewRow && !entryRows_->hasPendingRow()) {
            const int added = entryRows_->appendPendingRow();
            if (added >= 0)
                grid_->setCurrentIndex(entryRows_->index(added, at.column()));
        }
    });
}

void StagingGrid::deleteCurrentLine() {
    quietly([this] {
        const QModelIndex at = grid_->currentIndex();
        if (!at.isValid())
            return;
        if (at.row() == entryRows_->pendingRow()) {
            entryRows_->discardPendingRow();
            return;
        }
        if (!storeEdits())
            return;
        model_->removeRow(at.row());
        if (!model_->submitAll())
            throw ledgero::DbError(model_->lastError().text());
        reload();
    });
}

void StagingGrid::discardEdits() {
    quietly([this] {
        entryRows_->discardPendingRow();
        model_->revertAll();
    });
}

void StagingGrid::empty() {
    discardEdits();
    ClearTable(model_->tableName(), scratch_);
    reload();
}

void StagingGrid::emptyOnOpen(QSqlDatabase server, QWidget* window) {
    QStringList posted;
    try {
        posted = postedStagedNumbers(server, scratch_, model_->tableName());
    } catch (const std::exception&) {
        // The lines go either way; only the notice needs the server.
    }
    empty();
    if (!posted.isEmpty())
        ShowNotice(postedDocumentText(model_->tableName(), posted) + QString::fromUtf8(",暂存的明细已清除。"),
                   window);
}

bool StagingGrid::refusesPostedLines(QSqlDatabase server, QWidget* window) {
    const QStringList posted = postedStagedNumbers(server, scratch_, model_->tableName());
    if (posted.isEmpty())
        return false;
    ErrorDialog(QString::fromUtf8("保存失败: ") + postedStagingRefusal(model_->tableName(), posted), window);
    return true;
}

bool StagingGrid::isEmpty() {
    if (!storeEdits())
        return false;
    quietly([this] { entryRows_->discardPendingRow(); });
    return model_->rowCount() == 0;
}

bool StagingGrid::allowsClose(QWidget* window) {
    if (!storeEdits())
        return false;
    if (isEmpty())
        return true;
    ErrorDialog(QString::fromUtf8("数据没有保存(放弃数据时,请点击<取消>再退出!!"), window);
    return false;
}

} // namespace vorn::stock
