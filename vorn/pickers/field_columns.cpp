/*
 * Shows a fixed list of named columns over a flat source model, finding each column's source index
 * by field name. For a QSqlQueryModel the name is looked up in its current record; for any other
 * source, in the horizontal header texts, ignoring case. setSourceModel connects the source's
 * signals. Row inserts, removals and data changes pass straight through, since rows map one to
 * one. Resets, layout changes and column changes rerun remap inside a reset of this model.
 * sourceColumn_ holds the column map that mapToSource, mapFromSource and data read; after
 * construction only remap writes it. Titles and colours always come from the FieldColumn list,
 * never from the source.
 */
#include "vorn/pickers/field_columns.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {

FieldColumnModel::FieldColumnModel(std::vector<FieldColumn> columns, QObject* parent)
    : QAbstractProxyModel(parent), columns_(std::move(columns)), sourceColumn_(int(columns_.size()), -1) {}

FieldColumnModel::~FieldColumnModel() {
    disconnectSource();
}

void FieldColumnModel::disconnectSource() {
    // Only connections made by setSourceModel are kept here, and the list is cleared, so a second
    // call finds nothing left to drop.
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
}

void FieldColumnModel::setSourceModel(QAbstractItemModel* source) {
    // The whole switch sits in one reset that is ended after remap below, so views never read the
    // new source through the old column map. A null source takes the same path.
    beginResetModel();
    disconnectSource();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        using M = QAbstractItemModel;
        auto& c = connections_;
        // The source's reset is mirrored in two halves. The map is rebuilt between the source's
        // end and this model's end, so the new statement's fields are known before views re-read.
        c << connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
        c << connect(source, &M::modelReset, this, [this] {
            remap();
            endResetModel();
        });
        // A new statement may bring other fields: the columns are looked up again.
        const auto reshaped = [this] {
            beginResetModel();
            remap();
            endResetModel();
        };
        c << connect(source, &M::layoutChanged, this, reshaped);
        c << connect(source, &M::columnsInserted, this, reshaped);
        c << connect(source, &M::columnsRemoved, this, reshaped);
        // Only top-level rows are passed on, with the same row numbers. This lets the proxy grow
        // as its query model brings in more rows, without a reset.
        c << connect(source, &M::rowsAboutToBeInserted, this,
                     [this](const QModelIndex& p, int first, int last) {
                         if (!p.isValid())
                             beginInsertRows({}, first, last);
                     });
        c << connect(source, &M::rowsInserted, this, [this](const QModelIndex& p) {
            if (!p.isValid())
                endInsertRows();
        });
        c << connect(source, &M::rowsAboutToBeRemoved, this,
                     [this](const QModelIndex& p, int first, int last) {
                         if (!p.isValid())
                             beginRemoveRows({}, first, last);
                     });
        c << connect(source, &M::rowsRemoved, this, [this](const QModelIndex& p) {
            if (!p.isValid())
                endRemoveRows();
        });
        // Any change in the source repaints the full width of its rows here, because no attempt is
        // made to work out which own columns cover the changed source columns. With no columns,
        // index() would give invalid corners, so nothing is sent.
        c << connect(source, &M::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
            if (!tl.parent().isValid() && !columns_.empty())
                emit dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
        });
        // Dropping the source when it is destroyed resets this model to no rows and empties the
        // connections list.
        c << connect(source, &QObject::destroyed, this, [this] { setSourceModel(nullptr); });
    }
    remap();
    endResetModel();
}

// Example: columns for fields mc, gg and hw1 over "SELECT * FROM mc" map mc and gg to their record
// positions and hw1 to -1. The hw1 column then shows empty until a statement that joins hw1 is
// run.
void FieldColumnModel::remap() {
    QAbstractItemModel* source = sourceModel();
    const auto* query = qobject_cast<const QSqlQueryModel*>(source);
    const QSqlRecord record = query ? query->record() : QSqlRecord();
    for (size_t i = 0; i < columns_.size(); ++i) {
        int found = -1;
        if (query) {
            found = record.indexOf(columns_[i].field);
        } else if (source) {
            // The first matching header wins, and the loop stops there.
            for (int c = 0; c < source->columnCount() && found < 0; ++c)
                if (source->headerData(c, Qt::Horizontal)
                        .toString()
                        .compare(columns_[i].field, Qt::CaseInsensitive) == 0)
                    found = c;
        }
        sourceColumn_[int(i)] = found;
    }
}

// Searches the own column list, so a field the current source lacks still has a column.
int FieldColumnModel::columnOf(const QString& field) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QModelIndex FieldColumnModel::index(int row, int column, const QModelIndex& parent) const {
    // The model is a flat table: indexes with a parent, or outside the current row and column
    // counts, are invalid.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex FieldColumnModel::parent(const QModelIndex&) const {
    return {};
}

int FieldColumnModel::rowCount(const QModelIndex& parent) const {
    // The row count is always the source's; without a source there are no rows.
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int FieldColumnModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

bool FieldColumnModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex FieldColumnModel::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

QModelIndex FieldColumnModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    // value() with -1 also covers a column beyond the map. A -1 column gives an invalid source
    // index, which data turns into an empty value.
    const int column = sourceColumn_.value(proxyIndex.column(), -1);
    return column < 0 ? QModelIndex() : sourceModel()->index(proxyIndex.row(), column);
}

QModelIndex FieldColumnModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    // indexOf returns the first own column using this source column. If two own columns name the
    // same field, only the first is reached from the source.
    const int column = int(sourceColumn_.indexOf(sourceIndex.column()));
    return column < 0 ? QModelIndex() : index(sourceIndex.row(), column);
}

QVariant FieldColumnModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid())
        return {};
    // A set colour is returned for every row of the column, even where the source lacks the field,
    // before the source is asked.
    if (role == Qt::ForegroundRole && columns_[size_t(idx.column())].color.isValid())
        return columns_[size_t(idx.column())].color;
    const QModelIndex source = mapToSource(idx);
    return source.isValid() ? source.data(role) : QVariant();
}

Qt::ItemFlags FieldColumnModel::flags(const QModelIndex& idx) const {
    // Cells can be selected but never edited.
    return idx.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant FieldColumnModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        // Only the display role gets the column title; other roles give an empty value.
        return role == Qt::DisplayRole ? QVariant(columns_[size_t(section)].title) : QVariant();
    }
    // Vertical headers, such as row numbers, come from the source.
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

} // namespace vorn
