/*
 * Shows a modal picker over one of the code tables. The two edits narrow a query model by name and
 * mnemonic, a FieldColumnModel shows its mc and zjm columns in the grid, and the row under the
 * grid's cursor is the result. The usual path is choose: openTable loads the list, pick runs the
 * dialog modally, and currentRecord reads the chosen row from the query model itself. Each reset
 * of the column model moves the cursor to the first row, so after narrowing, 确定 takes the top
 * match. The free functions map a table name to its known spelling and to its caption.
 */
#include "vorn/pickers/code_picker.h"

#include "ledgero/dbutil.h"
#include "ledgero/schema.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/datagrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>
#include <map>
#include <stdexcept>

namespace vorn {

namespace {

// The maintenance windows "编辑" opens, by the registry name they are built under: the customer and
// supplier windows under their menu items, the two handler windows (no menu item) under their class.
QString editorWindow(const QString& table) {
    // Tables without a maintenance window give an empty name, and 编辑 then does nothing.
    if (table == "chukudanwei")
        return "N28";
    if (table == "rukudanwei")
        return "N27";
    if (table == "chukuren")
        return "Tformchukuren";
    if (table == "rukuren")
        return "Tformrukuren";
    return {};
}

} // namespace

QString codeTableCaption(const QString& table) {
    static const std::map<QString, QString> captions{
        {"chukudanwei", QStringLiteral("购领单位")}, {"rukudanwei", QStringLiteral("入库单位")},
        {"chukuren", QStringLiteral("出库经办人")},  {"rukuren", QStringLiteral("入库经办人")},
        {"ckmc", QStringLiteral("货位名称")},        {"mcfl", QStringLiteral("名称分类")},
        {"dmyw", QStringLiteral("会员价")}};
    // The name is normalised first, so " CKMC " finds the caption of ckmc.
    const auto it = captions.find(codeTableName(table));
    return it == captions.end() ? QString() : it->second;
}

QString codeTableName(const QString& name) {
    static const QStringList tables{"chukudanwei", "rukudanwei", "chukuren", "rukuren",
                                    "ckmc",        "mcfl",       "dmyw"};
    const QString key = name.trimmed().toLower();
    // Trimmed and lower-cased: " Mcfl " gives "mcfl". A name outside this list, such as "dmsf",
    // gives an empty string.
    return tables.contains(key) ? key : QString();
}

Tformxz::Tformxz(QWidget* owner) : QDialog(owner) {
    setObjectName("formxz");
    setWindowTitle(QStringLiteral("项目选择窗口"));
    resize(420, 460);

    edbiao = new QLineEdit(this);
    edbiao->setObjectName("edbiao");
    edbiao->setReadOnly(true);
    // The caption edit takes the tooltip background and never takes focus, so it reads as a label
    // rather than an input.
    QPalette tip = edbiao->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    edbiao->setPalette(tip);
    edbiao->setFocusPolicy(Qt::NoFocus);
    edzjm = new QLineEdit(this);
    edzjm->setObjectName("edzjm");
    edmc = new QLineEdit(this);
    edmc->setObjectName("edmc");

    aqbiao = new QSqlQueryModel(this);
    columns_ =
        new FieldColumnModel({{"mc", QStringLiteral("名称")}, {"zjm", QStringLiteral("助记码")}}, this);
    columns_->setSourceModel(aqbiao);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setModel(columns_);
    // Fires after each requery made by openTable and Narrow.
    connect(columns_, &QAbstractItemModel::modelReset, this, &Tformxz::selectFirstRow);

    buok = new QPushButton(QStringLiteral("确定"), this);
    buok->setObjectName("buok");
    bucancel = new QPushButton(QStringLiteral("取消"), this);
    bucancel->setObjectName("bucancel");
    buedit = new QPushButton(QStringLiteral("编辑"), this);
    buedit->setObjectName("buedit");
    // No button is auto-default, so Enter in the dialog does not press one of them on its own.
    for (QPushButton* b : {buok, bucancel, buedit})
        b->setAutoDefault(false);

    auto* top = new QGridLayout;
    top->addWidget(edbiao, 0, 0, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("助记码："), this), 1, 0);
    top->addWidget(edzjm, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("名称："), this), 2, 0);
    top->addWidget(edmc, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buedit);
    buttons->addStretch();
    buttons->addWidget(buok);
    buttons->addWidget(bucancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    setTabOrder(edzjm, edmc);
    setTabOrder(edmc, DBGridEh1);
    setTabOrder(DBGridEh1, buok);
    setTabOrder(buok, bucancel);
    setTabOrder(bucancel, buedit);

    connect(edmc, &QLineEdit::textChanged, this, &Tformxz::Narrow);
    connect(edzjm, &QLineEdit::textChanged, this, &Tformxz::Narrow);
    connect(buok, &QPushButton::clicked, this, &Tformxz::buokClick);
    connect(bucancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buedit, &QPushButton::clicked, this, &Tformxz::bueditClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tformxz::buokClick);

    // Enter in either edit moves to the grid; Enter in the grid accepts, just like 确定.
    auto* enter = new EnterAsTab(this, EnterVariant::Plain);
    enter->addGrid(DBGridEh1);
    enter->setGridAction([this](QTableView*) { buokClick(); });
    for (QLineEdit* e : {edzjm, edmc})
        enter->setControlAction(e, [this] { DBGridEh1->setFocus(Qt::OtherFocusReason); });
    edzjm->setFocus();
}

Tformxz::~Tformxz() {
    // The list model goes first among the children; its reset must not reach a half-destroyed window.
    disconnect(columns_, nullptr, this, nullptr);
}

// Every query builder calls this, so a name outside the list throws before any SQL text is built
// from table_.
QString Tformxz::tableName() const {
    const QString table = codeTableName(table_);
    if (table.isEmpty())
        throw std::invalid_argument("not a code table: " + table_.toStdString());
    return table;
}

void Tformxz::openTable(const QString& table, bool namesOnly) {
    table_ = table;
    const QString name = tableName();
    // The clerk reads what is being chosen, never the table's internal name.
    edbiao->setText(codeTableCaption(name));
    // "*" keeps every column in the record the caller reads; the grid still shows only mc and zjm.
    const QString columns = namesOnly ? "mc, zjm" : "*";
    requeryModel(aqbiao, VORN_DATA->AC_VORNZ, ledgero::Sql("SELECT " + columns + " FROM " + name, {}));
}

void Tformxz::Narrow() {
    const QString table = tableName();
    // WHERE (1=1) lets each filter append with AND, whether or not an earlier filter was added.
    QString text = "SELECT * FROM " + table + " WHERE (1=1)";
    ledgero::Binds binds;
    const QString name = edmc->text().trimmed();
    const QString mnemonic = edzjm->text().trimmed();
    if (!name.isEmpty()) {
        text += QString(" AND (mc LIKE :mc%1)").arg(ledgero::kLikeEscape);
        // The typed text is bound, never spliced into the SQL; likeContains and the escape clause
        // make it match anywhere in the name.
        binds.emplace_back(":mc", ledgero::likeContains(name));
    }
    // Categories and member-price flags have no mnemonic: there the mnemonic narrows nothing.
    const ledgero::schema::Table* described = ledgero::schema::findTable(table);
    // The schema description decides whether zjm exists; a table it does not describe skips the
    // mnemonic filter as well.
    if (!mnemonic.isEmpty() && described && described->column("zjm")) {
        text += QString(" AND (zjm LIKE :zjm%1)").arg(ledgero::kLikeEscape);
        binds.emplace_back(":zjm", ledgero::likeContains(mnemonic));
    }
    requeryModel(aqbiao, VORN_DATA->AC_VORNZ, ledgero::Sql(text, binds));
}

void Tformxz::selectFirstRow() {
    if (columns_->rowCount() == 0)
        return;
    DBGridEh1->setCurrentIndex(columns_->index(0, 0));
    DBGridEh1->selectRow(0);
}

int Tformxz::pick() {
    hide();
    return execModal(*this);
}

QSqlRecord Tformxz::currentRecord() const {
    const QModelIndex current = DBGridEh1->currentIndex();
    // A cursor beyond the rows the query model holds gives an empty record rather than a read past
    // its end.
    if (!current.isValid() || current.row() >= aqbiao->rowCount())
        return {};
    return aqbiao->record(current.row());
}

QString Tformxz::value(const QString& field) const {
    return ledgero::readText(currentRecord().value(field));
}

void Tformxz::buokClick() {
    if (aqbiao->rowCount() == 0)
        return;
    accept();
}

void Tformxz::bueditClick() {
    // table_ is normalised again here, so a caller's " Chukuren " still opens Tformchukuren.
    const QString window = editorWindow(codeTableName(table_));
    // The editor opens with the picker as its owner. This method does not requery the list
    // afterwards, so edits show only on the next narrowing.
    if (!window.isEmpty())
        runRegisteredWindow(window, this);
}

std::optional<QSqlRecord> Tformxz::choose(QWidget* owner, const QString& table, bool namesOnly) {
    // The picker lives on the stack and is destroyed when choose returns; the record is returned
    // by value before that happens.
    Tformxz picker(owner);
    picker.openTable(table, namesOnly);
    // Any result but Accepted, including 取消 or closing the window, gives std::nullopt.
    if (picker.pick() != QDialog::Accepted)
        return std::nullopt;
    return picker.currentRecord();
}

} // namespace vorn
