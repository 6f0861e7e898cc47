/*
 * Turns an editable supplier combo box into one that narrows as the clerk types. Each user edit
 * reruns a rukudanwei query into matches_, which feeds a completer whose popup shows those rows as
 * they are. A row taken from the popup, or the text left when editing finishes, is mapped back to
 * a box item through its bm value with findData. settle reuses narrow and the popup's current row
 * when the typed text matches no item in full.
 */
#include "vorn/pickers/supplier_box.h"

#include "vorn/shell/data_module.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace vorn {

// Empty text gives every row; otherwise mc and zjm are each matched with LIKE against the
// likeContains pattern, with kLikeEscape appended after each placeholder. Rows are ordered by bm,
// then mc.
ledgero::Sql supplierMatchesSql(const QString& typed) {
    if (typed.isEmpty())
        return ledgero::Sql("SELECT mc, bm FROM rukudanwei ORDER BY bm, mc", {});
    // Filled once with "n" and once with "m", giving two placeholders that are bound to the same
    // pattern.
    const QString like = QString(" LIKE :%1") + ledgero::kLikeEscape;
    return ledgero::Sql("SELECT mc, bm FROM rukudanwei WHERE (mc" + like.arg("n") + ") OR (zjm" +
                            like.arg("m") + ") ORDER BY bm, mc",
                        {{":n", ledgero::likeContains(typed)}, {":m", ledgero::likeContains(typed)}});
}

SupplierNarrowing::SupplierNarrowing(QComboBox* box)
    : QObject(box), box_(box), matches_(new QSqlQueryModel(this)), completer_(new QCompleter(this)) {
    completer_->setModel(matches_);
    // Unfiltered popup completion shows every row of matches_, so the query alone decides what is
    // listed.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCompletionColumn(0);
    // NoInsert stops typed text from becoming a new item, so every item stays a supplier the box
    // was filled with.
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->setCompleter(completer_);
    // textEdited fires only on user edits, so the setEditText calls in takeMatch and settle never
    // requery.
    connect(box_->lineEdit(), &QLineEdit::textEdited, this, &SupplierNarrowing::narrow);
    connect(box_->lineEdit(), &QLineEdit::editingFinished, this, &SupplierNarrowing::settle);
    // After the box's own handling, which finds the first supplier of the row's name.
    connect(completer_, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &SupplierNarrowing::takeMatch);
}

void SupplierNarrowing::narrow(const QString& typed) {
    // The popup opens only for non-blank text, but blank text still reloads the full list.
    requeryModel(matches_, VORN_DATA->AC_VORNZ, supplierMatchesSql(typed.trimmed()));
    if (!typed.trimmed().isEmpty())
        completer_->complete();
}

void SupplierNarrowing::takeMatch(const QModelIndex& index) {
    const auto* proxy = qobject_cast<QAbstractProxyModel*>(completer_->completionModel());
    // The completer reports indexes of its completion model; mapping through the proxy gives the
    // row in matches_.
    const QModelIndex row = proxy ? proxy->mapToSource(index) : index;
    if (!row.isValid())
        return;
    const int at = box_->findData(ledgero::readText(matches_->record(row.row()).value("bm")));
    if (at < 0)
        return;
    box_->setCurrentIndex(at);
    // Setting the item's exact text lets settle recognise the current item and keep that row.
    box_->setEditText(box_->itemText(at));
}

void SupplierNarrowing::settle() {
    const QString typed = box_->currentText().trimmed();
    int index = -1;
    if (!typed.isEmpty() && box_->currentIndex() >= 0 && box_->itemText(box_->currentIndex()) == typed) {
        index = box_->currentIndex(); // the row chosen, not the first of its name
    } else if (!typed.isEmpty()) {
        // MatchFixedString compares whole strings without regard to letter case.
        index = box_->findText(typed, Qt::MatchFixedString);
        if (index < 0) {
            narrow(typed);
            const QModelIndex current = completer_->popup()->currentIndex();
            // With no popup row current, the first row is used, which is the lowest bm. An empty
            // result leaves index at -1.
            const int row = current.isValid() ? current.row() : 0;
            if (row < matches_->rowCount())
                index = box_->findData(ledgero::readText(matches_->record(row).value("bm")));
        }
    }
    // narrow may have just opened the popup.
    completer_->popup()->hide();
    box_->setCurrentIndex(index);
    // An index of -1 clears both the selection and the edit text.
    box_->setEditText(index < 0 ? QString() : box_->itemText(index));
}

} // namespace vorn
