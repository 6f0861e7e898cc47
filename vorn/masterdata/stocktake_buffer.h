#pragma once
// The stocktake buffer YUE as the entry grid shows and edits it. Every change of a cell is written to
// the buffer at once; lines are kept and addressed in the order they were entered (SQLite's rowid),
// so two lines that read the same are still two lines.
#include "vorn/pickers/goods_pick.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <vector>

namespace vorn::masterdata {

class StocktakeBufferModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns, in order.
    enum Column { Key, Name, Gg, Unit, Quantity, Price, Amount, Remark, Validity, ColumnCount };

    StocktakeBufferModel(const QSqlDatabase& scratch, QObject* parent = nullptr);

    // Reads the buffer again.
    void reload();
    // The buffer column behind a grid column.
    static QString fieldOf(int column);
    // A line's value of any buffer column ("名称码", "ycbj", ...); a name outside the buffer throws
    // std::invalid_argument.
    QVariant field(int row, const QString& column) const;
    // Every buffer column of line `row`.
    QSqlRecord record(int row) const { return rows_.at(size_t(row)); }
    void setField(int row, const QString& column, const QVariant& value);
    // 金额 := quantity × price at four decimals, as the line shows it.
    void refreshAmount(int row);
    // The line `row` for the goods pick.
    std::unique_ptr<StagingLine> line(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    // A typed value was not taken; the window tells the clerk.
    void entryRefused(const QString& message);

private:
    static QString checkedColumn(const QString& column);
    void readRow(int row);

    mutable QSqlDatabase scratch_;
    std::vector<qint64> rowIds_;
    std::vector<QSqlRecord> rows_;
};

} // namespace vorn::masterdata
