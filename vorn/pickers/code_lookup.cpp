/*
 * Fills combo boxes from the small code tables and reads them back. Each row shows the name in
 * column 0, keeps the code in Qt::UserRole, and shows the code again in a second column of the
 * table-view popup. fillCodeLookup rebuilds the model with the box's signals blocked, so listeners
 * see no intermediate changes. lookupCode, lookupName and setLookupCode all work on the current
 * index, where -1 means nothing is chosen. bindAllBox ties a "全部" check box to one such box.
 */
#include "vorn/pickers/code_lookup.h"

#include "ledgero/dbutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <stdexcept>

namespace vorn {

void fillCodeLookup(QComboBox* box, QSqlDatabase& db, const QString& table) {
    // The table name is spliced straight into the SQL text, so only these names pass. The check
    // uses the trimmed, lower-cased name.
    static const QStringList tables{"mcfl", "ckmc", "dmyw", "dmsf", "chukudanwei", "chukuren"};
    const QString name = table.trimmed().toLower();
    if (!tables.contains(name))
        throw std::invalid_argument("no code lookup over table " + table.toStdString());
    // Read before the model is cleared, so the earlier choice can be found again among the new
    // rows.
    const QString kept = lookupCode(box);

    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    // The first fill replaces the box's own model with a two-column model and a headerless table
    // popup; later fills reuse both.
    if (!model) {
        model = new QStandardItemModel(box);
        box->setModel(model);
        auto* view = new QTableView(box);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setShowGrid(false);
        box->setView(view);
        box->setModelColumn(0);
    }
    const bool blocked = box->blockSignals(true);
    model->clear();
    QSqlQuery q = ledgero::run(db, ledgero::Sql("SELECT mc, bm FROM " + name + " ORDER BY bm", {}));
    int keptRow = -1;
    while (q.next()) {
        const QString code = ledgero::readText(q.value(1));
        auto* shown = new QStandardItem(ledgero::readText(q.value(0)));
        shown->setData(code, Qt::UserRole);
        model->appendRow({shown, new QStandardItem(code)});
        if (!kept.isEmpty() && code == kept)
            keptRow = model->rowCount() - 1;
    }
    if (auto* view = qobject_cast<QTableView*>(box->view()))
        view->resizeColumnsToContents();
    // keptRow stays -1 when the code is gone or nothing was chosen before, which leaves the box
    // empty.
    box->setCurrentIndex(keptRow);
    box->blockSignals(blocked);
}

QString lookupCode(const QComboBox* box) {
    return box->currentIndex() < 0 ? QString() : box->currentData(Qt::UserRole).toString();
}

QString lookupName(const QComboBox* box) {
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

void setLookupCode(QComboBox* box, const QString& code) {
    box->setCurrentIndex(code.isEmpty() ? -1 : box->findData(code, Qt::UserRole));
}

void bindAllBox(QCheckBox* all, QComboBox* lookup, std::function<void()> changed) {
    all->setChecked(true);
    lookup->setCurrentIndex(-1);
    lookup->setEnabled(false);
    QObject::connect(all, &QCheckBox::clicked, lookup, [all, lookup, changed = std::move(changed)] {
        if (all->isChecked()) {
            // Blocked so that clearing the box fires none of its own handlers; changed then runs
            // exactly once.
            const bool blocked = lookup->blockSignals(true);
            lookup->setCurrentIndex(-1);
            lookup->blockSignals(blocked);
            lookup->setEnabled(false);
        } else {
            lookup->setEnabled(true);
        }
        if (changed)
            changed();
    });
}

} // namespace vorn
