/*
 * Edits one code table, chosen by the CodeTable passed in: customers, suppliers, locations,
 * categories or the two handler lists. Its CodeTableMember supplies the list columns, labels and
 * code width, and whether the table has a code, a mnemonic and a fixed price. A double click on
 * the list grid loads one row into the edits and remembers what each edit showed; Clear empties
 * them. Save hands the edits and a bitmask of fields left as loaded to codeRowRefusal, then to
 * saveCodeRow once the operator's right is checked. Delete asks first and removes the row by the
 * hidden id. Categories keep their buttons disabled until something is typed or loaded.
 */
#include "vorn/masterdata/code_table_window.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_code_table.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QValidator>
#include <algorithm>

namespace vorn::masterdata {
namespace {

// Turns the member's field and title strings into grid columns, keeping their order.
std::vector<FieldColumn> listColumns(const CodeTableMember& m) {
    std::vector<FieldColumn> columns;
    for (const ListColumn& c : m.columns)
        columns.push_back({u(c.field), u(c.title)});
    return columns;
}

// Every read and write of this window goes to the business connection.
QSqlDatabase& business() {
    return VORN_DATA->AC_VORNZ;
}

// The menu item whose right the member's writes need; the handler windows have none, as the pickers
// open them for anyone.
QString menuItem(CodeTable which) {
    // The handler tables fall through to an empty item, which mayWrite takes as no right needed.
    switch (which) {
    case CodeTable::Customers:
        return QStringLiteral("N28");
    case CodeTable::Suppliers:
        return QStringLiteral("N27");
    case CodeTable::Locations:
        return QStringLiteral("N5");
    case CodeTable::Categories:
        return QStringLiteral("nmcfl");
    case CodeTable::OutboundHandlers:
    case CodeTable::InboundHandlers:
        break;
    }
    return {};
}

} // namespace

CodeTableWindow::CodeTableWindow(CodeTable which, QWidget* parent)
    : QDialog(parent), member_(codeTableMember(which)), ui_(std::make_unique<Ui::CodeTableWindow>()) {
    ui_->setupUi(this);
    setObjectName(QString(member_.className).mid(1)); // the form's own name, as the menu finds it
    setWindowTitle(u(member_.caption));
    DBPLFA = ui_->DBPLFA;
    edmc = ui_->edmc;
    edzjm = ui_->edzjm;
    edbm = ui_->edbm;
    DBLookupCombobox1 = ui_->DBLookupCombobox1;
    edid = ui_->edid;
    bsave = ui_->bsave;
    bdelete = ui_->bdelete;
    bclear = ui_->bclear;
    bclose = ui_->bclose;

    ui_->labelName->setText(u(member_.nameLabel));
    forceUpperCase(edzjm);
    forceUpperCase(edbm);
    // A codeWidth of zero or less keeps the edit's own limit. boxes_ takes its limits after this
    // line, so Clear restores the code width after showStored has stretched it.
    edbm->setMaxLength(member_.codeWidth > 0 ? member_.codeWidth : edbm->maxLength());
    boxes_ = {{edmc, NameField, edmc->maxLength()},
              {edzjm, MnemonicField, edzjm->maxLength()},
              {edbm, CodeField, edbm->maxLength()}};
    for (QWidget* w : {static_cast<QWidget*>(ui_->labelCode), static_cast<QWidget*>(edbm)})
        w->setVisible(member_.hasCode);
    for (QWidget* w : {static_cast<QWidget*>(ui_->labelMnemonic), static_cast<QWidget*>(edzjm)})
        w->setVisible(member_.hasMnemonic);
    for (QWidget* w : {static_cast<QWidget*>(ui_->labelFixedPrice), static_cast<QWidget*>(DBLookupCombobox1)})
        w->setVisible(member_.hasFixedPrice);
    // Categories get their own object names, button texts and tab order. Their buttons start
    // disabled by Clear and are enabled once a name or code is typed.
    ui_->note->setVisible(isCategories());
    if (isCategories()) {
        edmc->setObjectName("Edit1");
        edbm->setObjectName("Edit2");
        edid->setObjectName("Edit3");
        bsave->setText(u("保  存"));
        bdelete->setText(u("删 除"));
        bclear->setText(u("取 消"));
        bclose->setText(u("返 回"));
        setTabOrder(edmc, edbm);
        for (QLineEdit* e : {edmc, edbm})
            connect(e, &QLineEdit::textEdited, this, [this] {
                bsave->setEnabled(true);
                bclear->setEnabled(true);
            });
    }

    // The grid shows the list model through a column model that picks and titles the member's
    // fields.
    list_ = new QSqlQueryModel(this);
    columns_ = new FieldColumnModel(listColumns(member_), this);
    columns_->setSourceModel(list_);
    DBPLFA->setModel(columns_);

    connect(DBPLFA, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { DBPLFADblClick(index.row()); });
    connect(bsave, &QPushButton::clicked, this, &CodeTableWindow::SaveClick);
    connect(bdelete, &QPushButton::clicked, this, &CodeTableWindow::DeleteClick);
    connect(bclear, &QPushButton::clicked, this, &CodeTableWindow::Clear);
    connect(bclose, &QPushButton::clicked, this, &QWidget::close);

    // Only members with a fixed price fill its combo, from the dmsf code table.
    if (member_.hasFixedPrice)
        fillCodeLookup(DBLookupCombobox1, business(), "dmsf");
    reopenList();
    OpenOperatorIme(this);
    // Categories re-read the list on each opening; every member starts from empty edits.
    onOpening(this, [this] {
        if (isCategories())
            reopenList();
        Clear();
    });
}

CodeTableWindow::~CodeTableWindow() = default;

void CodeTableWindow::reopenList() {
    requeryModel(list_, business(), codeTableListSql(member_));
}

void CodeTableWindow::enableEditButtons(bool enabled) {
    for (QPushButton* b : {bsave, bdelete, bclear})
        b->setEnabled(enabled);
}

// Restores each box's limit and drops its loaded mark, so untouchedFields reports nothing. A
// storedFixedPriceRow_ of -1 marks that no row is loaded.
void CodeTableWindow::Clear() {
    for (EntryBox& box : boxes_) {
        box.edit->clear();
        box.edit->setMaxLength(box.limit);
        box.opened = false;
    }
    edid->clear();
    setLookupCode(DBLookupCombobox1, QString());
    storedFixedPrice_.clear();
    storedFixedPriceRow_ = -1;
    if (isCategories())
        enableEditButtons(false);
    edmc->setFocus(Qt::OtherFocusReason);
}

// Out-of-range rows and rows without a name are ignored. Other members clear first, while
// categories overwrite the boxes and id in place. The mnemonic and code load only where the member
// has them.
void CodeTableWindow::DBPLFADblClick(int row) {
    if (row < 0 || row >= list_->rowCount())
        return;
    const QSqlRecord r = list_->record(row);
    const auto field = [&r](const char* name) {
        return ledgero::readText(r.value(QString::fromLatin1(name)));
    };
    if (field("mc").isEmpty())
        return;
    if (!isCategories())
        Clear();
    for (EntryBox& box : boxes_) {
        if (box.field == NameField)
            showStored(box, field("mc"));
        else if (box.field == MnemonicField && member_.hasMnemonic)
            showStored(box, field("zjm"));
        else if (box.field == CodeField && member_.hasCode)
            showStored(box, field("bm"));
    }
    // The combo row reached after setting the stored code is kept, so SaveClick can tell a changed
    // choice from the one loaded.
    if (member_.hasFixedPrice) {
        storedFixedPrice_ = field("dxdj");
        setLookupCode(DBLookupCombobox1, storedFixedPrice_);
        storedFixedPriceRow_ = DBLookupCombobox1->currentIndex();
    }
    edid->setText(field("id"));
    if (isCategories())
        enableEditButtons(true);
    edmc->setFocus(Qt::OtherFocusReason);
}

void CodeTableWindow::showStored(EntryBox& box, const QString& value) {
    // Rows imported or older than these boxes may hold longer or lower-case values: shown whole and
    // as stored, the box's limit stretched to hold them; typing afterwards is upper-cased again.
    const QValidator* validator = box.edit->validator();
    box.edit->setValidator(nullptr);
    box.edit->setMaxLength(std::max(box.limit, int(value.size())));
    box.edit->setText(value);
    box.edit->setValidator(validator);
    // The stored text and the opened mark are what untouchedFields compares against.
    box.stored = value;
    box.opened = true;
}

// Finds the edit whose field bit matches. A field with no box, such as FixedPriceField, falls back
// to the name edit.
QLineEdit* CodeTableWindow::boxOf(unsigned field) const {
    for (const EntryBox& box : boxes_)
        if (box.field == field)
            return box.edit;
    return edmc;
}

// Sets the bit of each box loaded by a double click whose text still equals the loaded value.
// Example: after loading a row with name and code, editing only the name gives CodeField, plus
// MnemonicField if it is shown and unchanged. After Clear the result is 0.
unsigned CodeTableWindow::untouchedFields() const {
    unsigned untouched = 0;
    for (const EntryBox& box : boxes_)
        if (box.opened && box.edit->text() == box.stored)
            untouched |= box.field;
    return untouched;
}

// An empty menu item, as for the handler tables, needs no right.
bool CodeTableWindow::mayWrite() {
    const QString item = menuItem(member_.which);
    return item.isEmpty() || operatorMayUse(item, this);
}

// The fixed price counts as chosen when the combo row differs from the one recorded at load;
// otherwise the stored value is sent back and FixedPriceField joins the untouched bits. After
// Clear the recorded row is -1, so any selected row counts as chosen.
void CodeTableWindow::SaveClick() {
    const bool flagChosen = DBLookupCombobox1->currentIndex() != storedFixedPriceRow_;
    const CodeRowEntry entry{edid->text(),
                             edmc->text(),
                             edzjm->text(),
                             edbm->text(),
                             flagChosen ? lookupCode(DBLookupCombobox1) : storedFixedPrice_,
                             untouchedFields() | (flagChosen ? 0u : unsigned(FixedPriceField))};
    // Validation runs before the right check, so a refused entry never asks for the right; the
    // refusal focuses the edit of the field it names.
    if (const std::optional<CodeRowRefusal> refusal = codeRowRefusal(business(), member_, entry)) {
        refuseEntry(refusal->message, boxOf(refusal->field), MessageKind::Notice);
        return;
    }
    if (!mayWrite())
        return;
    saveCodeRow(business(), member_, entry);
    reopenList();
    Clear();
}

// The question comes before the id check. A No clears the edits, while an empty id or a refused
// right returns with the edits kept. The id is parsed with toInt, which gives 0 for text that is
// not a number.
void CodeTableWindow::DeleteClick() {
    const bool yes = QuestionBox(u("除非特别需要，请不要删除，") + "\n\n" + u("确实要删除吗？"), this);
    if (yes) {
        if (edid->text().isEmpty()) {
            ShowNotice(u("没有选择要删除的行！"), this);
            return;
        }
        if (!mayWrite())
            return;
        deleteCodeRow(business(), member_, edid->text().toInt());
        reopenList();
    }
    Clear();
}

// Escape and any other reject go through close, so closeEvent runs.
void CodeTableWindow::reject() {
    close();
}

void CodeTableWindow::closeEvent(QCloseEvent* event) {
    // Every close is accepted, after the operator's input method is closed.
    ledgero::closeIme();
    QDialog::reject(); // ends a modal run; close() itself only hides a dialog
    event->accept();
}

} // namespace vorn::masterdata
