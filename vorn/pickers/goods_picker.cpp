/*
 * Builds the modal goods picker: four upper-case filter edits, the category and location lookups
 * with their "全部" boxes, the stock box and the hidden sort text in Edit6 together make up
 * filter(), and any change to them requeries the shared goods list through RebuildList. The grid
 * shows VORN_DATA->QMC through a column model, and callers read currentRecord() once pick()
 * returns Accepted. Each opening refreshes the lookups, runs FormActivate and focuses the filter
 * edit named by the select option. One instance lives in FORMSELECT, and an application-wide event
 * filter routes the function keys and the hop from a filter edit to the grid.
 */
#include "vorn/pickers/goods_picker.h"

#include "ledgero/mc.h"
#include "ledgero/newfunc.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/opening.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn {

// The one picker; goodsPicker() makes it on first use, and the destructor sets it back to nullptr
// so a later use makes a new one.
TFORMSELECT* FORMSELECT = nullptr;

namespace {

struct SortItem {
    const char* caption;
    const char* key;
};
// Caption and order key of each "排序" entry; index i of SortItems is the action for kSortItems[i],
// so both arrays must keep the same size.
constexpr std::array<SortItem, 8> kSortItems{{{"名称", "mc.mc"},
                                              {"助记码", "mc.zjm"},
                                              {"规格", "mc.gg"},
                                              {"产地", "mc.cd"},
                                              {"条码", "mc.tm"},
                                              {"批准文号", "mc.pzwh"},
                                              {"修改时间", "mc.xgsj"},
                                              {"ID", "mc.ID"}}};

// The goods maintenance window's menu item.
constexpr const char* kGoodsMaintenanceItem = "sjcsh_mc";

// The picker grid's fields and captions; the name column is drawn red and gg blue.
std::vector<FieldColumn> gridColumns() {
    const QColor red(Qt::red), blue(Qt::blue);
    return {{"zjm", "助记码"},      {"hw1", "货位"},         {"mcfl1", "类别"}, {"mc", "名称", red},
            {"gg", "规格", blue},   {"cd", "产地"},          {"dw", "单位"},    {"rukurq", "入库日期"},
            {"rukusl", "入库数量"}, {"qmkucun", "期末库存"}, {"tm", "条码"},    {"bz1", "备注1"},
            {"bz2", "备注2"},       {"XGSJ", "修改时间"}};
}

// Every filter edit is forced to upper case, for typed text and for text set from code alike.
QLineEdit* filterEdit(QWidget* parent, const char* name, const QString& hint) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(hint);
    forceUpperCase(e);
    return e;
}

} // namespace

TFORMSELECT::TFORMSELECT(QWidget* parent) : QDialog(parent) {
    setObjectName("FORMSELECT");
    setWindowTitle(QStringLiteral("名称选择"));
    resize(900, 560);

    const QString anywhere = QStringLiteral("输入其中几个字符以缩小显示范围");
    edmc = filterEdit(this, "edmc", anywhere);
    edzjm = filterEdit(this, "edzjm", QStringLiteral("输入前几个字符以缩小显示范围"));
    edtm = filterEdit(this, "edtm", anywhere);
    edgg = filterEdit(this, "edgg", anywhere);
    FL = new QComboBox(this);
    FL->setObjectName("FL");
    AL = new QCheckBox(QStringLiteral("全部"), this);
    AL->setObjectName("AL");
    hw = new QComboBox(this);
    hw->setObjectName("hw");
    CheckBox1 = new QCheckBox(QStringLiteral("全部"), this);
    CheckBox1->setObjectName("CheckBox1");
    cbnot0 = new QCheckBox(QStringLiteral("仅显示有库存"), this);
    cbnot0->setObjectName("cbnot0");
    // Left disabled here; the picker's callers set this box before showing it.
    cbnot0->setEnabled(false);
    // The sort text is kept in a hidden edit so that sort changes rebuild the list through the
    // same textChanged path as the filters.
    Edit6 = new QLineEdit(QStringLiteral("XGSJ"), this);
    Edit6->setObjectName("Edit6");
    Edit6->hide();

    dbmc = new DataGrid(this);
    dbmc->setObjectName("dbmc");
    dbmc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbmc->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbmc->setSelectionMode(QAbstractItemView::SingleSelection);
    dbmc->setToolTip(QStringLiteral("双击左键：选中相应的名称\n\n单击右键：删除当前行或进入名称维护"));
    columns_ = new FieldColumnModel(gridColumns(), this);
    // Without the data module the grid has no rows, and the other data steps below return early.
    if (VORN_DATA)
        columns_->setSourceModel(VORN_DATA->QMC);
    dbmc->setModel(columns_);
    for (const char* quantity : {"rukusl", "qmkucun"})
        dbmc->setColumnKind(columns_->columnOf(quantity), NumberKind::Quantity);
    dbmc->setColumnHidden(0, true);
    // A new list opens on its first row, as the callers read the row under the cursor.
    connect(columns_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset to an empty list leaves the cursor alone, and currentRow() then gives -1.
        if (columns_->rowCount() > 0)
            setCurrentRow(0);
    });

    BUYES = new QPushButton(QStringLiteral("选中(Enter)"), this);
    BUYES->setObjectName("BUYES");
    BUNO = new QPushButton(QStringLiteral("取消(ESC)"), this);
    BUNO->setObjectName("BUNO");
    BitBtn1 = new QPushButton(QStringLiteral("名称维护(F8)"), this);
    BitBtn1->setObjectName("BitBtn1");
    for (QPushButton* b : {BUYES, BUNO, BitBtn1})
        b->setAutoDefault(false);

    MaintenanceItem = new QAction(QStringLiteral("名称维护"), dbmc);
    auto* sortMenu = new QMenu(QStringLiteral("排序"), dbmc);
    // Each sort action unticks every other sort action and writes its own key, led by "mcfl," when
    // category sort is ticked; with 类别 ticked, choosing 规格 gives "mcfl,mc.gg".
    for (size_t i = 0; i < kSortItems.size(); ++i) {
        SortItems[i] = sortMenu->addAction(QString::fromUtf8(kSortItems[i].caption));
        SortItems[i]->setCheckable(true);
        connect(SortItems[i], &QAction::triggered, this, [this, i] {
            for (size_t j = 0; j < SortItems.size(); ++j)
                SortItems[j]->setChecked(j == i);
            const QString key = QString::fromUtf8(kSortItems[i].key);
            Edit6->setText(CategorySortItem->isChecked() ? "mcfl," + key : key);
        });
    }
    sortMenu->addSeparator();
    CategorySortItem = sortMenu->addAction(QStringLiteral("类别"));
    CategorySortItem->setCheckable(true);
    // Rebuilds the key list from the ticks: category ticked with 名称 checked gives "mcfl,mc.mc",
    // and category unticked with no sort item checked gives empty text.
    connect(CategorySortItem, &QAction::triggered, this, [this] {
        QStringList keys;
        if (CategorySortItem->isChecked())
            keys << "mcfl";
        for (size_t i = 0; i < SortItems.size(); ++i)
            if (SortItems[i]->isChecked())
                keys << QString::fromUtf8(kSortItems[i].key);
        Edit6->setText(keys.join(','));
    });
    dbmc->addAction(MaintenanceItem);
    dbmc->addAction(sortMenu->menuAction());

    auto* filters = new QGridLayout;
    // The label goes in `column` and its control in `column + 1`, so the four filters fill columns
    // 0–7 of the first row.
    const auto addLabelled = [&](int row, int column, const QString& caption, QWidget* w) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(w);
        filters->addWidget(label, row, column);
        filters->addWidget(w, row, column + 1);
    };
    addLabelled(0, 0, QStringLiteral("名  称(F1):"), edmc);
    addLabelled(0, 2, QStringLiteral("助记码(F2):"), edzjm);
    addLabelled(0, 4, QStringLiteral("条  码(F3):"), edtm);
    addLabelled(0, 6, QStringLiteral("规  格(F4):"), edgg);
    auto* lookups = new QHBoxLayout;
    // A second row: the category lookup and its "all" box, then the location lookup and its box,
    // then the stock box.
    for (auto [caption, lookup, all] :
         {std::tuple{"类      别:", FL, AL}, std::tuple{"货  位:", hw, CheckBox1}}) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(lookup);
        lookup->setMinimumWidth(160);
        lookups->addWidget(label);
        lookups->addWidget(lookup, 1);
        lookups->addWidget(all);
        lookups->addSpacing(12);
    }
    lookups->addWidget(cbnot0);
    lookups->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BUYES);
    buttons->addWidget(BUNO);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(lookups);
    layout->addWidget(dbmc, 1);
    layout->addLayout(buttons);
    setTabOrder(edmc, edzjm);
    setTabOrder(edzjm, edtm);
    setTabOrder(edtm, edgg);
    setTabOrder(edgg, FL);
    setTabOrder(FL, AL);
    setTabOrder(AL, hw);
    setTabOrder(hw, CheckBox1);
    setTabOrder(CheckBox1, cbnot0);
    setTabOrder(cbnot0, dbmc);
    setTabOrder(dbmc, BUYES);
    setTabOrder(BUYES, BUNO);
    setTabOrder(BUNO, BitBtn1);

    // Filled here and again at each opening, so the lookups pick up code-table changes made while
    // the picker was hidden.
    if (VORN_DATA) {
        fillCodeLookup(FL, VORN_DATA->AC_VORNZ, "mcfl");
        fillCodeLookup(hw, VORN_DATA->AC_VORNZ, "ckmc");
    }
    // Every filter and sort change funnels into RebuildList, which skips its work while
    // rebuilding_ is set.
    const auto rebuild = [this] { RebuildList(); };
    bindAllBox(AL, FL, rebuild);
    bindAllBox(CheckBox1, hw, rebuild);
    for (QLineEdit* e : {edmc, edzjm, edtm, edgg, Edit6})
        connect(e, &QLineEdit::textChanged, this, rebuild);
    for (QComboBox* c : {FL, hw})
        connect(c, &QComboBox::currentIndexChanged, this, rebuild);
    connect(cbnot0, &QCheckBox::clicked, this, rebuild);

    connect(BUYES, &QPushButton::clicked, this, &TFORMSELECT::confirm);
    connect(BUNO, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TFORMSELECT::BitBtn1Click);
    connect(MaintenanceItem, &QAction::triggered, this, &TFORMSELECT::BitBtn1Click);
    connect(dbmc, &QAbstractItemView::doubleClicked, this, &TFORMSELECT::confirm);

    // Enter on the grid confirms the current row, and so does Enter in any of the four filter
    // edits.
    enter_ = new EnterAsTab(this, EnterVariant::Plain);
    enter_->addGrid(dbmc);
    enter_->setGridAction([this](QTableView*) { confirm(); });
    // The clerk types a filter and takes the row under the cursor at once, as "选中(Enter)" says.
    for (QLineEdit* e : {edmc, edzjm, edtm, edgg})
        enter_->setControlAction(e, [this] { confirm(); });
    // The function keys belong to the window whatever control has the focus.
    qApp->installEventFilter(this);
    onOpening(this, [this] {
        if (VORN_DATA) {
            fillCodeLookup(FL, VORN_DATA->AC_VORNZ, "mcfl");
            fillCodeLookup(hw, VORN_DATA->AC_VORNZ, "ckmc");
        }
        FormActivate();
        if (fform1) {
            // Only a single character "1" to "4" moves the focus: "2" focuses edzjm, while "0",
            // "5" or "12" leave it where it is.
            const QString select = readOption(fform1->EXEDIR, "select").value_or(QString()).trimmed();
            const std::array<QLineEdit*, 4> edits{edmc, edzjm, edtm, edgg};
            const int i = select.toInt();
            if (select.size() == 1 && i >= 1 && i <= 4)
                edits[size_t(i - 1)]->setFocus(Qt::OtherFocusReason);
        }
        OpenOperatorIme(this);
    });
}

// Cuts the modelReset handler first, since it uses columns_ and dbmc and a reset during teardown
// must not reach it.
TFORMSELECT::~TFORMSELECT() {
    disconnect(columns_, nullptr, this, nullptr);
    if (FORMSELECT == this)
        FORMSELECT = nullptr;
}

// Returns execModal's result, which callers compare with QDialog::Accepted.
int TFORMSELECT::pick() {
    hide();
    return execModal(*this);
}

int TFORMSELECT::currentRow() const {
    const QModelIndex current = dbmc->currentIndex();
    // -1 when there is no valid current index, or when the index lies past the end of a list that
    // a requery has shortened.
    return current.isValid() && current.row() < columns_->rowCount() ? current.row() : -1;
}

QSqlRecord TFORMSELECT::currentRecord() const {
    const int row = currentRow();
    // Uses the grid row as the QMC row, so it relies on the column model keeping QMC's row order.
    return row < 0 || !VORN_DATA ? QSqlRecord() : VORN_DATA->QMC->record(row);
}

// Puts the cursor on the first visible column, since column 0 is hidden; a row outside the list
// changes nothing.
void TFORMSELECT::setCurrentRow(int row) {
    const QVector<int> shown = visibleColumns(dbmc);
    const QModelIndex index = columns_->index(row, shown.isEmpty() ? 0 : shown.first());
    if (!index.isValid())
        return;
    dbmc->setCurrentIndex(index);
    dbmc->selectRow(row);
}

GoodsPickerFilter TFORMSELECT::filter() const {
    GoodsPickerFilter f;
    // Only StockMode 1 selects stock mode; any other value means goods only.
    f.stockMode = StockMode == 1;
    f.inStockOnly = cbnot0->isChecked();
    f.name = edmc->text();
    f.mnemonic = edzjm->text();
    f.barcode = edtm->text();
    f.gg = edgg->text();
    f.category = lookupCode(FL);
    f.location = lookupCode(hw);
    f.sort = Edit6->text();
    return f;
}

void TFORMSELECT::RebuildList() {
    // Builds the SQL for the engine behind AC_VORNZ from filter() and requeries the shared goods
    // list; when that resets the model, the cursor goes to row 0.
    if (rebuilding_ || !VORN_DATA)
        return;
    VORN_DATA->requeryGoods(goodsPickerSql(ledgero::engineOf(VORN_DATA->AC_VORNZ), filter()));
}

void TFORMSELECT::FormActivate() {
    if (!VORN_DATA)
        return;
    // Writes xz = "0" to every row whose xz is NULL or differs from "0", then resets the sort with
    // rebuilding_ set, so that the textChanged call does not rebuild and only the final call does.
    ledgero::Tmc goods;
    goods.Connection = VORN_DATA->AC_VORNZ;
    goods.xz = "0";
    // Only rows not already unmarked are written, found through the mark's index.
    goods.Update_xz(ledgero::Where("WHERE xz IS NULL OR xz < '0' OR xz > '0'", {}));
    rebuilding_ = true;
    Edit6->setText("xgsj");
    rebuilding_ = false;
    RebuildList();
}

void TFORMSELECT::BitBtn1Click() {
    // After the maintenance window closes, the marks and the list are refreshed; when it was not
    // built or not allowed, nothing changes.
    if (runRegisteredWindow(kGoodsMaintenanceItem, this))
        FormActivate();
}

// Runs the same handler as the menu; `at` throws std::out_of_range for an item outside 0–7.
void TFORMSELECT::sortItemClick(int item) {
    SortItems.at(size_t(item))->trigger();
}

void TFORMSELECT::categorySortClick() {
    CategorySortItem->trigger();
}

// Accepts whatever row is current; on an empty list currentRecord() then gives an empty record,
// which callers have to check.
void TFORMSELECT::confirm() {
    accept();
}

// Every way of closing, whether accept, reject, Escape or F8's owner closing, closes the input
// method first.
void TFORMSELECT::done(int result) {
    ledgero::closeIme();
    QDialog::done(result);
}

// Only the four text filters count; the lookups and the stock box do not.
bool TFORMSELECT::anyFilterText() const {
    for (const QLineEdit* e : {edzjm, edmc, edtm, edgg})
        if (!e->text().isEmpty())
            return true;
    return false;
}

// True consumes the key; any key not listed here goes on to the focused control.
bool TFORMSELECT::handleKey(int key) {
    switch (key) {
    case Qt::Key_F1:
        edmc->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F2:
        edzjm->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F3:
        edtm->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F4:
        edgg->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F8:
        BitBtn1Click();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

bool TFORMSELECT::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only the first delivery, to the focused control of this window, counts.
        if (!w || w != QApplication::focusWidget() || (w != this && !isAncestorOf(w)))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys pressed with Ctrl, Alt or Meta pass on untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return handleKey(key->key());
    }
    // Because the filter is installed on qApp, it also sees the filter edits' focus-out events.
    if (event->type() == QEvent::FocusOut) {
        const bool filterEdit = watched == edmc || watched == edzjm || watched == edtm || watched == edgg;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Typed a filter and moved on with Enter or Tab: the user is ready to choose from the list.
        if (filterEdit && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
            anyFilterText()) {
            // The move to the grid is queued so that it runs after Qt finishes the current focus
            // change; the QPointer skips it if the grid has gone by then.
            QPointer<DataGrid> grid(dbmc);
            QMetaObject::invokeMethod(
                this,
                [grid] {
                    if (grid)
                        grid->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return false;
}

TFORMSELECT& goodsPicker() {
    if (!FORMSELECT)
        makeGoodsPicker();
    return *FORMSELECT;
}

void makeGoodsPicker() {
    if (FORMSELECT)
        return;
    // Owned by the main window when there is one.
    FORMSELECT = new TFORMSELECT(fform1);
    FORMSELECT->hide();
    if (!fform1) {
        // Without a main window to own it, the picker goes before the application object does.
        static bool routineAdded = false;
        // The flag keeps the delete routine to one registration even when the picker is made again
        // after it was deleted.
        if (!routineAdded) {
            qAddPostRoutine([] { delete FORMSELECT; });
            routineAdded = true;
        }
    }
}

} // namespace vorn
