/*
 * Wraps a flat source model and can show one extra row after its last row, a row that exists only
 * in this proxy until a value is written into it. appendPendingRow adds that row, and a setData on
 * it calls materializePendingRow, which inserts a real source row and swallows the source's insert
 * signals so views see the same row stay put. discardPendingRow or a source reset drop the row.
 * Top-level source signals are relayed one to one, since proxy row n is source row n. The pending
 * row, at sourceRows(), has no source cell, so its data type and flags are borrowed from source
 * row 0.
 */
#include "vorn/widgets/appendrowproxy.h"

#include "gridspill/gridspill.h"

namespace vorn {

AppendRowProxy::AppendRowProxy(QObject* parent) : QAbstractProxyModel(parent) {}

int AppendRowProxy::sourceRows() const {
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

// The pending row always sits right after the source rows: with 5 source rows it is row 5.
int AppendRowProxy::pendingRow() const {
    return pending_ ? sourceRows() : -1;
}

// Drops only the connections made in setSourceModel, so the previous source stops driving this
// proxy.
void AppendRowProxy::disconnectSource() {
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
}

void AppendRowProxy::setSourceModel(QAbstractItemModel* source) {
    // The whole swap sits inside one reset, so views rebuild once; a pending row belonging to the
    // old source is dropped.
    beginResetModel();
    disconnectSource();
    pending_ = false;
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        using M = QAbstractItemModel;
        auto& c = connections_;
        c << connect(source, &M::dataChanged, this,
                     [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                         // Child cells are ignored; top-level cells keep their row and column.
                         if (!tl.parent().isValid())
                             emit dataChanged(mapFromSource(tl), mapFromSource(br), roles);
                     });
        c << connect(source, &M::headerDataChanged, this, &AppendRowProxy::headerDataChanged);
        c << connect(source, &M::rowsAboutToBeInserted, this,
                     [this](const QModelIndex& p, int first, int last) {
                         if (p.isValid())
                             return;
                         // The insert that stores the pending row keeps its place: the view sees no change.
                         if (materializing_ && pending_ && first == last && first == sourceRows()) {
                             // No begin is passed on, so rowsInserted must pass on no end either:
                             // it sees the flag, clears it and marks the pending row as stored,
                             // leaving the row count unchanged.
                             swallowInsert_ = true;
                             return;
                         }
                         // Any other top-level insert, even while a row is pending, pushes the
                         // pending row down by the inserted count, because pendingRow follows
                         // sourceRows.
                         beginInsertRows({}, first, last);
                     });
        c << connect(source, &M::rowsInserted, this, [this](const QModelIndex& p) {
            if (p.isValid())
                return;
            if (swallowInsert_) {
                swallowInsert_ = false;
                pending_ = false;
                return;
            }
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
        c << connect(source, &M::rowsAboutToBeMoved, this,
                     [this](const QModelIndex& sp, int first, int last, const QModelIndex& dp, int dest) {
                         if (!sp.isValid() && !dp.isValid())
                             beginMoveRows({}, first, last, {}, dest);
                     });
        c << connect(source, &M::rowsMoved, this,
                     [this](const QModelIndex& sp, int, int, const QModelIndex& dp) {
                         if (!sp.isValid() && !dp.isValid())
                             endMoveRows();
                     });
        c << connect(source, &M::columnsAboutToBeInserted, this,
                     [this](const QModelIndex& p, int first, int last) {
                         if (!p.isValid())
                             beginInsertColumns({}, first, last);
                     });
        c << connect(source, &M::columnsInserted, this, [this](const QModelIndex& p) {
            if (!p.isValid())
                endInsertColumns();
        });
        c << connect(source, &M::columnsAboutToBeRemoved, this,
                     [this](const QModelIndex& p, int first, int last) {
                         if (!p.isValid())
                             beginRemoveColumns({}, first, last);
                     });
        c << connect(source, &M::columnsRemoved, this, [this](const QModelIndex& p) {
            if (!p.isValid())
                endRemoveColumns();
        });
        c << connect(source, &M::columnsAboutToBeMoved, this,
                     [this](const QModelIndex& sp, int first, int last, const QModelIndex& dp, int dest) {
                         if (!sp.isValid() && !dp.isValid())
                             beginMoveColumns({}, first, last, {}, dest);
                     });
        c << connect(source, &M::columnsMoved, this,
                     [this](const QModelIndex& sp, int, int, const QModelIndex& dp) {
                         if (!sp.isValid() && !dp.isValid())
                             endMoveColumns();
                     });
        c << connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
        c << connect(source, &M::modelReset, this, [this] {
            // A reread source forgets the row nobody typed into.
            pending_ = false;
            endResetModel();
        });
        c << connect(source, &M::layoutAboutToBeChanged, this,
                     [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                         emit layoutAboutToBeChanged({}, hint);
                         // Before the source reorders, each persistent proxy index is saved with
                         // the source cell behind it; cells of the pending row have none and are
                         // saved invalid.
                         const QModelIndexList kept = persistentIndexList();
                         for (const QModelIndex& p : kept) {
                             layoutProxy_ << p;
                             layoutSource_ << QPersistentModelIndex(mapToSource(p));
                         }
                     });
        c << connect(source, &M::layoutChanged, this,
                     [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                         for (qsizetype i = 0; i < layoutProxy_.size(); ++i) {
                             const QPersistentModelIndex& from = layoutProxy_.at(i);
                             // An invalid saved source index marks a cell of the pending row,
                             // which goes back to the pending row at the same column.
                             const QModelIndex to = layoutSource_.at(i).isValid()
                                                        ? mapFromSource(layoutSource_.at(i))
                                                        : index(pendingRow(), from.column());
                             changePersistentIndex(from, to);
                         }
                         layoutProxy_.clear();
                         layoutSource_.clear();
                         emit layoutChanged({}, hint);
                     });
    }
    endResetModel();
}

int AppendRowProxy::appendPendingRow() {
    if (!sourceModel())
        return -1;
    if (pending_)
        return pendingRow();
    // Fetching first makes the pending row land after all rows, not only after those fetched so
    // far.
    gridspill::fetchAll(*sourceModel());
    const int row = sourceRows();
    beginInsertRows({}, row, row);
    pending_ = true;
    endInsertRows();
    emit pendingRowAppended(row);
    return row;
}

void AppendRowProxy::discardPendingRow() {
    // Views move their cursor off the row while it goes and may ask for the same again.
    if (!pending_ || discarding_)
        return;
    // Set while the row is being removed, so a nested call from a view does nothing.
    discarding_ = true;
    const int row = pendingRow();
    beginRemoveRows({}, row, row);
    pending_ = false;
    endRemoveRows();
    discarding_ = false;
}

int AppendRowProxy::materializePendingRow() {
    if (!pending_)
        return -1;
    const int row = sourceRows();
    // Set only around this insertRows, so only this insert can be swallowed.
    materializing_ = true;
    const bool inserted = sourceModel()->insertRows(row, 1);
    materializing_ = false;
    // On a refused insert the row stays pending, and nothing was passed to views.
    if (!inserted)
        return -1;
    if (pending_) {
        // The source put its row somewhere else (or reread itself): the pending row has no meaning now.
        discardPendingRow();
        // The new row is taken to be the last source row.
        return sourceRows() - 1;
    }
    emit pendingRowMaterialized(row);
    return row;
}

QModelIndex AppendRowProxy::index(int row, int column, const QModelIndex& parent) const {
    // The bound is rowCount(), so the pending row's cells are valid indexes even though
    // mapToSource gives them none.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex AppendRowProxy::parent(const QModelIndex&) const {
    return {};
}

int AppendRowProxy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return sourceRows() + (pending_ ? 1 : 0);
}

int AppendRowProxy::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

bool AppendRowProxy::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex AppendRowProxy::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

QModelIndex AppendRowProxy::buddy(const QModelIndex& index) const {
    // The view edits a cell's buddy; the pending row has no source cell to ask.
    if (index.isValid() && index.row() >= sourceRows())
        return index;
    return QAbstractProxyModel::buddy(index);
}

QModelIndex AppendRowProxy::mapToSource(const QModelIndex& proxyIndex) const {
    // An invalid result for a pending-row cell is how callers tell it apart from stored cells.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= sourceRows())
        return {};
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
}

QModelIndex AppendRowProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid())
        return {};
    return index(sourceIndex.row(), sourceIndex.column());
}

QVariant AppendRowProxy::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.row() < sourceRows())
        return sourceModel()->data(mapToSource(index), role);
    // For every other role the pending row shows blank.
    if (role != Qt::EditRole)
        return {};
    // An empty value of the column's type, so that an editor of the right kind opens.
    QMetaType type = QMetaType::fromType<QString>();
    if (sourceRows() > 0) {
        const QVariant above = sourceModel()->index(0, index.column()).data(Qt::EditRole);
        if (above.isValid())
            type = above.metaType();
    }
    return QVariant(type);
}

bool AppendRowProxy::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.model() != this)
        return false;
    if (index.row() < sourceRows())
        return sourceModel()->setData(mapToSource(index), value, role);
    // An editor closed without typing writes back the empty value it was given: still untouched.
    if (!value.isValid() || value.isNull() || value == QVariant(value.metaType()))
        return true;
    // Only a real value stores the row; materializing emits pendingRowMaterialized before the
    // value is written into the new source row.
    const int sourceRow = materializePendingRow();
    if (sourceRow < 0)
        return false;
    return sourceModel()->setData(sourceModel()->index(sourceRow, index.column()), value, role);
}

Qt::ItemFlags AppendRowProxy::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.row() < sourceRows())
        return sourceModel()->flags(mapToSource(index));
    // The pending row has no source row yet; its columns behave like those of the rows above.
    if (sourceRows() > 0)
        return sourceModel()->flags(sourceModel()->index(0, index.column()));
    // With no row above to copy from, the pending row is simply editable.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant AppendRowProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!sourceModel())
        return {};
    // The pending row's vertical header shows an asterisk; every other section comes from the
    // source.
    if (orientation == Qt::Vertical && pending_ && section == pendingRow())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("*")) : QVariant();
    return sourceModel()->headerData(section, orientation, role);
}

bool AppendRowProxy::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || !sourceModel() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    // The pending row is always last, so a range reaching past the source rows ends with it: with
    // 3 source rows and a pending row, removeRows(2, 2) drops the pending row and removes only
    // source row 2.
    if (pending_ && row + count > sourceRows()) {
        discardPendingRow();
        --count;
    }
    // Removing only the pending row succeeds without asking the source.
    return count == 0 || sourceModel()->removeRows(row, count);
}

} // namespace vorn
