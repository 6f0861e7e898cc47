#pragma once
// A read-only grid model with a fixed list of columns taken by field name from a query model whose
// statement changes: a field the current statement does not deliver shows as an empty column.
#include <QAbstractProxyModel>
#include <QColor>
#include <QString>
#include <QVector>
#include <vector>

namespace vorn {

struct FieldColumn {
    QString field; // compared without case
    QString title;
    QColor color = {}; // text colour; invalid = the grid's own
};

class FieldColumnModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit FieldColumnModel(std::vector<FieldColumn> columns, QObject* parent = nullptr);
    ~FieldColumnModel() override;

    void setSourceModel(QAbstractItemModel* source) override;
    // The column showing `field`, or -1.
    int columnOf(const QString& field) const;
    const std::vector<FieldColumn>& fieldColumns() const { return columns_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void remap();
    void disconnectSource();

    std::vector<FieldColumn> columns_;
    QVector<int> sourceColumn_; // per own column; -1 when the source lacks the field
    QVector<QMetaObject::Connection> connections_;
};

} // namespace vorn
