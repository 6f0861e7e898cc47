#pragma once
// The goods buffer as the lower grid of the goods maintenance shows and edits it: every change of a
// cell is written to the buffer at once; category, location and member-price code are shown and
// chosen by name; typed numbers are refused unless they are numbers.
#include "vorn/widgets/datagrid.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <vector>

namespace vorn::masterdata {

class GoodsBuffer;

class GoodsBufferModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The code table a lookup column chooses from ("mcfl", "ckmc", "dmyw"); empty elsewhere.
    static constexpr int LookupTableRole = Qt::UserRole + 1;
    // The most characters a text column takes; 0 elsewhere.
    static constexpr int MaxLengthRole = Qt::UserRole + 2;

    GoodsBufferModel(GoodsBuffer& buffer, const QSqlDatabase& server, QObject* parent = nullptr);

    // Reads the buffer rows and the names of the codes again.
    void reload();

    // The field (a column of MC) that a grid column shows; the lookup columns show the code field's name.
    QString fieldOf(int column) const;
    int columnOf(const QString& field) const;
    QSqlRecord record(int row) const { return rows_.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A typed value was not taken; the window tells the clerk.
    void entryRefused(const QString& message);

private:
    GoodsBuffer& buffer_;
    QSqlDatabase server_;
    std::vector<QSqlRecord> rows_;
    QHash<QString, QHash<QString, QString>> names_; // code table -> code -> name
};

// Edits the buffer grid's cells: a drop-down of names for the lookup columns, an edit limited to
// the column's width for texts, a plain edit for numbers.
class GoodsBufferDelegate : public GridDelegate {
    Q_OBJECT
public:
    GoodsBufferDelegate(const QSqlDatabase& server, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    mutable QSqlDatabase server_;
};

} // namespace vorn::masterdata
