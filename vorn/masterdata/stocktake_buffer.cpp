/*
 * The stocktake entry grid reads and writes the scratch table YUE. rowIds_ and rows_ are parallel
 * vectors, one entry per line in rowid order, so grid rows, cached records and buffer lines stay
 * matched by position. Every edit goes through setField: the column name is checked against the
 * YUE schema, one UPDATE runs by rowid, and readRow re-reads that line and signals the change.
 * insertRows only appends lines filled with zeros, and removeRows deletes from YUE before dropping
 * the cached entries.
 */
#include "vorn/masterdata/stocktake_buffer.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "vorn/masterdata/stocktake.h"
#include "vorn/shell/typed_input.h"

#include <QSqlQuery>
#include <stdexcept>

namespace vorn::masterdata {
namespace {

// One grid column: its buffer field, its header, whether typed text must be a number, and whether
// the grid may edit it.
struct GridColumn {
    const char* field;
    const char* title;
    bool number;
    bool readOnly;
};
// Must stay in the order of the Column enum, which also indexes this array; name, model and unit
// cannot be edited in the grid.
const GridColumn kColumns[StocktakeBufferModel::ColumnCount] = {
    {"key", "挑选码", false, false}, {"名称", "名称", false, true},  {"名称号", "规格", false, true},
    {"dw", "单位", false, true},     {"数量", "数量", true, false},  {"单价", "单价", true, false},
    {"金额", "金额", true, false},   {"备注", "备注", false, false}, {"yxq", "有效期", false, false}};

// rowid comes first, as line_id, so reload can read it as value 0.
const QString kSelect = QStringLiteral("SELECT rowid AS line_id, * FROM YUE");

// The buffer's line handed to the goods pick.
class BufferLine : public StagingLine {
public:
    // Addresses the line by row number, so it points at a different line once rows before it are
    // removed. post() has nothing to do because each setField already writes to YUE.
    BufferLine(StocktakeBufferModel* model, int row) : model_(model), row_(row) {}
    QVariant field(const QString& column) const override { return model_->field(row_, column); }
    void setField(const QString& column, const QVariant& value) override {
        model_->setField(row_, column, value);
    }
    void post() override {}

private:
    StocktakeBufferModel* model_;
    int row_;
};

} // namespace

StocktakeBufferModel::StocktakeBufferModel(const QSqlDatabase& scratch, QObject* parent)
    : QAbstractTableModel(parent), scratch_(scratch) {
    reload();
}

// Returns the schema's own name for the column; since that name goes straight into the UPDATE
// text, an unknown name or a missing YUE table throws instead.
QString StocktakeBufferModel::checkedColumn(const QString& column) {
    const ledgero::schema::Table* yue = ledgero::scratch::findStagingTable("YUE");
    const ledgero::schema::Column* c = yue ? yue->column(column) : nullptr;
    if (!c)
        throw std::invalid_argument("the stocktake buffer has no column " + column.toStdString());
    return c->name;
}

// The whole grid is reset, and both vectors are rebuilt together in rowid order.
void StocktakeBufferModel::reload() {
    beginResetModel();
    rowIds_.clear();
    rows_.clear();
    QSqlQuery q = ledgero::run(scratch_, ledgero::Sql(kSelect + " ORDER BY rowid", {}));
    while (q.next()) {
        rowIds_.push_back(q.value(0).toLongLong());
        rows_.push_back(q.record());
    }
    endResetModel();
}

// If the line is gone from YUE, the cached record stays as it was, but dataChanged is still
// emitted for the whole row.
void StocktakeBufferModel::readRow(int row) {
    QSqlQuery q = ledgero::run(
        scratch_, ledgero::Sql(kSelect + " WHERE rowid = :id", {{":id", rowIds_.at(size_t(row))}}));
    if (q.next())
        rows_.at(size_t(row)) = q.record();
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// An out-of-range column gives an empty string.
QString StocktakeBufferModel::fieldOf(int column) {
    return column >= 0 && column < ColumnCount ? u(kColumns[column].field) : QString();
}

QVariant StocktakeBufferModel::field(int row, const QString& column) const {
    return rows_.at(size_t(row)).value(checkedColumn(column));
}

void StocktakeBufferModel::setField(int row, const QString& column, const QVariant& value) {
    const QString name = checkedColumn(column);
    ledgero::run(scratch_, ledgero::Sql("UPDATE YUE SET " + name + " = :v WHERE rowid = :id",
                                        {{":v", value}, {":id", rowIds_.at(size_t(row))}}));
    readRow(row);
}

// Out-of-range rows are ignored. Quantity 3 and price 1.23456 write 3.7037 into 金额 through
// setField, so the amount is stored too.
void StocktakeBufferModel::refreshAmount(int row) {
    if (row < 0 || row >= rowCount())
        return;
    const double amount = countLineAmount(ledgero::readDouble(field(row, u("数量"))),
                                          ledgero::readDouble(field(row, u("单价"))));
    setField(row, u("金额"), amount);
}

// nullptr for a row outside the grid.
std::unique_ptr<StagingLine> StocktakeBufferModel::line(int row) {
    if (row < 0 || row >= rowCount())
        return nullptr;
    return std::make_unique<BufferLine>(this, row);
}

int StocktakeBufferModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int StocktakeBufferModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Text columns come back as strings and number columns as doubles; a null value in either gives an
// empty QVariant.
QVariant StocktakeBufferModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = rows_.at(size_t(index.row())).value(u(kColumns[index.column()].field));
    if (!kColumns[index.column()].number || v.isNull())
        return v.isNull() ? QVariant() : QVariant(v.toString());
    return v.toDouble();
}

// In number columns a blank entry stores 0 and a parsed number stores its value; text such as
// "12a" emits entryRefused and leaves the line untouched. Values of text columns are stored as
// strings. The amount is not recomputed here.
bool StocktakeBufferModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || kColumns[index.column()].readOnly)
        return false;
    QVariant stored = value;
    if (kColumns[index.column()].number) {
        const QString typed = value.toString();
        if (typed.trimmed().isEmpty()) {
            stored = 0.0; // an emptied number counts as 0
        } else if (const std::optional<double> n = typedNumber(typed)) {
            stored = *n;
        } else {
            emit entryRefused(typedRefusal(typed, NumberKind::Plain, u("非法数值")));
            return false;
        }
    } else if (value.typeId() != QMetaType::QString) {
        stored = value.toString();
    }
    setField(index.row(), u(kColumns[index.column()].field), stored);
    return true;
}

Qt::ItemFlags StocktakeBufferModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!kColumns[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant StocktakeBufferModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return u(kColumns[section].title);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Only appending at the end is allowed; any other row, or a count below 1, is refused. When
// RETURNING yields no row the id is 0, and the line is cached with an empty record.
bool StocktakeBufferModel::insertRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row != rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Numbers start at 0, so a line left without a quantity is a line of 0.
        QSqlQuery q = ledgero::run(
            scratch_,
            ledgero::Sql(u("INSERT INTO YUE (数量, 单价, 金额) VALUES (0, 0, 0) RETURNING rowid"), {}));
        const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
        QSqlQuery back = ledgero::run(scratch_, ledgero::Sql(kSelect + " WHERE rowid = :id", {{":id", id}}));
        rowIds_.push_back(id);
        rows_.push_back(back.next() ? back.record() : QSqlRecord());
    }
    endInsertRows();
    return true;
}

// Each line is deleted from YUE by its rowid, then the same range is erased from both vectors so
// they stay parallel.
bool StocktakeBufferModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    for (int i = row; i < row + count; ++i)
        ledgero::run(scratch_,
                     ledgero::Sql("DELETE FROM YUE WHERE rowid = :id", {{":id", rowIds_.at(size_t(i))}}));
    rowIds_.erase(rowIds_.begin() + row, rowIds_.begin() + row + count);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return true;
}

} // namespace vorn::masterdata
