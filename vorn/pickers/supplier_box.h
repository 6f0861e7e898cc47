#pragma once
// A supplier box that narrows while typing: its drop-down lists the suppliers whose name or mnemonic
// holds the typed text. A supplier chosen from either list stays chosen by its code, since names are
// not unique; a text typed since the last choice is looked up when the box is left: the supplier typed
// in full, else the one the narrowed list stands on (its first). The box holds the suppliers' names,
// their codes in Qt::UserRole.
#include "ledgero/dbutil.h"

#include <QModelIndex>
#include <QObject>
#include <QString>

class QComboBox;
class QCompleter;
class QSqlQueryModel;

namespace vorn {

// Suppliers (mc, bm) whose name or mnemonic holds `typed`; all of them for an empty text.
ledgero::Sql supplierMatchesSql(const QString& typed);

class SupplierNarrowing : public QObject {
    Q_OBJECT
public:
    // Narrows `box` (owned by it) over the business database; leaving the box settles it.
    explicit SupplierNarrowing(QComboBox* box);

    // Lists the suppliers matching `typed` and drops the list down when there is text.
    void narrow(const QString& typed);
    // What leaving the box does: an empty text chooses nothing.
    void settle();

private:
    // A row of the narrowed list taken by Enter or a click: that very supplier.
    void takeMatch(const QModelIndex& index);

    QComboBox* box_;
    QSqlQueryModel* matches_;
    QCompleter* completer_;
};

} // namespace vorn
