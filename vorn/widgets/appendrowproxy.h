#pragma once
// Entry grids show one extra, not yet stored row after the rows of a flat source model. The row
// reaches the source only when something is typed into it; left untouched it is simply dropped.
#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QVector>

namespace vorn {

class AppendRowProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit AppendRowProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // Adds the pending row after the last source row (all rows are fetched first) and returns its
    // row; when there is one already, returns that.
    int appendPendingRow();
    bool hasPendingRow() const { return pending_; }
    // The row of the pending row, or -1.
    int pendingRow() const;
    // Drops the pending row; it never reached the source.
    void discardPendingRow();
    // Stores the pending row in the source now (an empty source row) and returns its source row,
    // or -1 when there is no pending row or the source refused the insert.
    int materializePendingRow();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    QModelIndex buddy(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

signals:
    void pendingRowAppended(int row);
    // The pending row became source row `sourceRow` (before the typed value is written into it).
    void pendingRowMaterialized(int sourceRow);

private:
    int sourceRows() const;
    void disconnectSource();

    bool pending_ = false;
    bool materializing_ = false;
    bool swallowInsert_ = false;
    bool discarding_ = false;
    QVector<QMetaObject::Connection> connections_;
    // Persistent indexes kept across a layout change of the source.
    QList<QPersistentModelIndex> layoutProxy_;
    QList<QPersistentModelIndex> layoutSource_;
};

} // namespace vorn
