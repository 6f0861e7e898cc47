/*
 * Drives a pair of grids that move rows from a candidate list into a per-workstation work table:
 * goods into yueqm, customers into yskqmyue, suppliers into yfkqmyue. statements() picks the SQL
 * set for the kind. Each move runs its insert or delete, then the optional goods-mark statement,
 * then both reopen callbacks so the grids show the new contents. open must run before any move: it
 * creates the session table, supplies default models for whatever the caller did not set, and
 * empties the work table. A 100 ms timer keeps the arrow buttons enabled only while the matching
 * grid has a selection.
 */
#include "vorn/pickers/dual_list.h"

#include "gridspill/gridspill.h"
#include "ledgero/schema.h"
#include "ledgero/utf8.h"

#include "vorn/pickers/picker_support.h"
#include "vorn/reports/clear_table.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/datagrid.h"

#include <QAbstractProxyModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>

namespace vorn {
using ledgero::Sql;

// One set of SQL per kind; an empty statement means the kind has no such step.
struct DualListSelection::Statements {
    QString workTable;
    QString nameField;            // the candidate's name: a blank one is never chosen
    QStringList chosenCodeFields; // the chosen row's code, first found
    QString append;               // one work-table row from the candidate's fields
    QStringList appendFields;     // candidate field per placeholder :v0, :v1, …
    // The goods marks the goods lists read; partners have none (their candidates leave out what the
    // work table holds), so no open or move of a balance window writes the shared partner rows. Each
    // statement touches only the rows whose mark changes.
    QString markOne, markAll;
    QString removeOne, unmarkOne; // with :code
    QString clearMarks;
};

namespace {

void fetchAll(QSqlQueryModel* model) {
    gridspill::fetchAll(*model);
}

} // namespace

// The sets are built once, on first use. Suppliers falls out of the switch to the last return, so
// any value the switch does not name also gets the supplier set.
const DualListSelection::Statements& DualListSelection::statements() const {
    static const Statements goods{
        "yueqm",
        "mc",
        {u("名称码")},
        u("INSERT INTO yueqm (名称, 名称号, 名称码, 单位, CD, zcsb) VALUES (:v0, :v1, :v2, :v3, :v4, :v5)"),
        {"mc", "gg", "bm", "dw", "cd", "tm"},
        u("UPDATE mc SET xz='1' WHERE COALESCE(xz,'')<>'1' AND bm IN (SELECT 名称码 AS bm FROM yueqm)"),
        u("UPDATE mc SET xz='1' WHERE COALESCE(xz,'')<>'1' AND bm IN (SELECT 名称码 AS bm FROM yueqm)"),
        u("DELETE FROM yueqm WHERE 名称码 = :code"),
        "UPDATE mc SET xz='0' WHERE bm = :code AND COALESCE(xz,'')<>'0'",
        "UPDATE mc SET xz='0' WHERE COALESCE(xz,'')<>'0'"};
    // Customers and suppliers have empty mark statements, so runMarks skips them and only the work
    // table changes.
    static const Statements customers{"yskqmyue",
                                      u("单位"),
                                      {u("单位编码"), "dwdm"},
                                      "INSERT INTO yskqmyue (dwdm) VALUES (:v0)",
                                      {u("单位编码")},
                                      {},
                                      {},
                                      "DELETE FROM yskqmyue WHERE dwdm = :code",
                                      {},
                                      {}};
    static const Statements suppliers{"yfkqmyue",
                                      u("单位"),
                                      {u("单位编码"), "dw"},
                                      "INSERT INTO yfkqmyue (dw) VALUES (:v0)",
                                      {u("单位编码")},
                                      {},
                                      {},
                                      "DELETE FROM yfkqmyue WHERE dw = :code",
                                      {},
                                      {}};
    switch (kind_) {
    case DualListKind::Goods:
        return goods;
    case DualListKind::Customers:
        return customers;
    case DualListKind::Suppliers:
        break;
    }
    return suppliers;
}

// Candidates are the partners whose bm is not yet in the work table. The IS NOT NULL guard keeps a
// null code there from making NOT IN match no row at all.
Sql DualListSelection::candidateSql(DualListKind kind, const QString& keyword) {
    const bool suppliers = kind == DualListKind::Suppliers;
    const QString table = suppliers ? "rukudanwei" : "chukudanwei";
    const QString chosen = suppliers ? "SELECT dw FROM yfkqmyue WHERE dw IS NOT NULL"
                                     : "SELECT dwdm FROM yskqmyue WHERE dwdm IS NOT NULL";
    QString text = u("SELECT mc AS 单位, bm AS 单位编码 FROM ") + table + " WHERE bm NOT IN (" + chosen + ")";
    ledgero::Binds binds;
    // An empty keyword leaves the filter off. Otherwise the same pattern is bound twice, once per
    // placeholder, to match either mnemonic or name.
    if (!keyword.isEmpty()) {
        text += QString(" AND (zjm LIKE :k1%1 OR mc LIKE :k2%1)").arg(ledgero::kLikeEscape);
        binds = {{":k1", ledgero::likeContains(keyword)}, {":k2", ledgero::likeContains(keyword)}};
    }
    return Sql(text, binds);
}

Sql DualListSelection::chosenSql(DualListKind kind) {
    switch (kind) {
    case DualListKind::Goods:
        return Sql("SELECT * FROM yueqm", {});
    case DualListKind::Customers:
        return Sql("SELECT * FROM yskqmyue", {});
    case DualListKind::Suppliers:
        break;
    }
    return Sql("SELECT * FROM yfkqmyue", {});
}

DualListSelection::DualListSelection(DualListKind kind, const QSqlDatabase& db, DualListControls controls,
                                     QWidget* window)
    : QObject(window), kind_(kind), db_(db), c_(controls), window_(window), timer_(new QTimer(this)) {
    const bool goods = kind_ == DualListKind::Goods;
    for (QTableView* grid : {c_.candidates, c_.chosen}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // Several candidates may be selected, but selectCurrent moves only the current row.
    c_.candidates->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c_.chosen->setSelectionMode(QAbstractItemView::SingleSelection);
    c_.candidates->setToolTip(u("双击可选中本行"));
    if (goods)
        c_.chosen->setToolTip(u("双击可删除本行"));
    c_.select->setText(">");
    c_.select->setToolTip(u("已选中的名称"));
    c_.selectAll->setText(">>");
    c_.selectAll->setToolTip(u("选择所有名称"));
    c_.remove->setText("<");
    c_.remove->setToolTip(u("删除已选名称"));
    c_.removeAll->setText("<<");
    c_.removeAll->setToolTip(u("删除所有已选名称"));
    // Both arrows start disabled; updateButtons enables them once a grid has a selection.
    c_.select->setEnabled(false);
    c_.remove->setEnabled(false);

    connect(c_.select, &QPushButton::clicked, this, &DualListSelection::selectCurrent);
    connect(c_.selectAll, &QPushButton::clicked, this, [this] {
        // The question is asked only for ">>"; "<<" runs removeAll at once.
        if (QuestionBox(u("该项操作将耗较长时间,继续码?"), window_))
            selectAll();
    });
    connect(c_.remove, &QPushButton::clicked, this, &DualListSelection::removeCurrent);
    connect(c_.removeAll, &QPushButton::clicked, this, &DualListSelection::removeAll);
    connect(c_.candidates, &QAbstractItemView::doubleClicked, this, &DualListSelection::selectCurrent);
    connect(c_.chosen, &QAbstractItemView::doubleClicked, this, &DualListSelection::removeCurrent);
    connect(timer_, &QTimer::timeout, this, &DualListSelection::updateButtons);
    timer_->start(100);
}

DualListSelection::~DualListSelection() = default;

void DualListSelection::setCandidates(QSqlQueryModel* model, std::function<void()> reopen) {
    candidates_ = model;
    reopenCandidates_ = std::move(reopen);
}

void DualListSelection::setChosen(QSqlQueryModel* model, std::function<void()> reopen) {
    chosen_ = model;
    reopenChosen_ = std::move(reopen);
}

void DualListSelection::open() {
    // The chosen list belongs to this workstation: its work table is one of the connection's own.
    ledgero::schema::createSessionTable(db_, statements().workTable);
    // Goods supply their own candidate model through setCandidates. Only the partner kinds get a
    // default one, built from candidateSql with no keyword.
    if (!candidates_ && kind_ != DualListKind::Goods) {
        auto* model = new QSqlQueryModel(this);
        setCandidates(model, [this, model] { requeryModel(model, db_, candidateSql(kind_)); });
    }
    if (!chosen_) {
        auto* model = new QSqlQueryModel(this);
        setChosen(model, [this, model] { requeryModel(model, db_, chosenSql(kind_)); });
    }
    // A grid that already shows a model, such as a proxy, keeps it; sourceRow later maps back
    // through it.
    for (auto [grid, model] : {std::pair{c_.candidates, candidates_}, std::pair{c_.chosen, chosen_}})
        if (grid && !grid->model() && model)
            grid->setModel(model);

    // Every session starts from an empty chosen list, and this call also reopens both grids.
    removeAll();
}

void DualListSelection::reopenBoth() {
    if (reopenCandidates_)
        reopenCandidates_();
    if (reopenChosen_)
        reopenChosen_();
}

int DualListSelection::sourceRow(QTableView* grid, QSqlQueryModel* model) const {
    QModelIndex index = grid->currentIndex();
    // Through whatever proxies the grid shows the list with, to the row of the list itself.
    while (index.isValid() && index.model() != model) {
        // A model that is neither the list nor a proxy gives -1, as does a missing current index.
        auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model());
        if (!proxy)
            return -1;
        QModelIndex source = proxy->mapToSource(index);
        // A proxy that hides the current column maps it to nothing, so the other columns of the
        // same row are tried until one maps.
        for (int c = 0; !source.isValid() && c < proxy->columnCount(); ++c)
            source = proxy->mapToSource(proxy->index(index.row(), c));
        index = source;
    }
    return index.isValid() ? index.row() : -1;
}

QSqlRecord DualListSelection::currentRecord(QTableView* grid, QSqlQueryModel* model) const {
    const int row = model ? sourceRow(grid, model) : -1;
    // No model gives an empty record, which every caller treats as nothing to move.
    return row < 0 ? QSqlRecord() : model->record(row);
}

namespace {

// Runs a mark statement; a kind without marks has none.
void runMarks(QSqlDatabase& db, const QString& statement, const ledgero::Binds& binds = {}) {
    if (!statement.isEmpty())
        ledgero::run(db, Sql(statement, binds));
}

} // namespace

void DualListSelection::append(const QSqlRecord& candidate) {
    const Statements& s = statements();
    ledgero::Binds binds;
    // The binds are positional: appendFields[i] fills :vi, so for goods bm fills :v2, the 名称码
    // column.
    for (qsizetype i = 0; i < s.appendFields.size(); ++i)
        binds.emplace_back(QString(":v%1").arg(i),
                           ledgero::textValue(ledgero::readText(candidate.value(s.appendFields[i]))));
    ledgero::run(db_, Sql(s.append, binds));
}

void DualListSelection::selectCurrent() {
    const QSqlRecord candidate = currentRecord(c_.candidates, candidates_);
    if (candidate.isEmpty() || ledgero::readText(candidate.value(statements().nameField)).trimmed().isEmpty())
        return;
    // Remembered before reopenBoth requeries. Afterwards the cursor goes back to this row, or to
    // the last row when the list is shorter: row 9 with 9 rows left becomes row 8.
    const int row = c_.candidates->currentIndex().row();
    append(candidate);
    runMarks(db_, statements().markOne);
    reopenBoth();
    if (kind_ == DualListKind::Goods) {
        // The next candidate moves up under the cursor, ready for the next ">".
        QAbstractItemModel* shown = c_.candidates->model();
        // The cursor goes to the first visible column; with no visible column or no rows it is
        // left alone.
        const QVector<int> columns = visibleColumns(c_.candidates);
        const int rows = shown ? shown->rowCount() : 0;
        if (rows > 0 && !columns.isEmpty())
            c_.candidates->setCurrentIndex(shown->index(std::min(row, rows - 1), columns.first()));
        // Disabled at once; the timer turns it back on at its next tick if a selection remains.
        c_.select->setEnabled(false);
    }
}

void DualListSelection::selectAll() {
    if (!candidates_)
        return;
    // All rows are fetched first, because otherwise rowCount covers only the rows the query model
    // has loaded so far.
    fetchAll(candidates_);
    const int count = candidates_->rowCount();
    if (c_.status)
        c_.status->setText(u("正在选择目录。。。"));
    if (c_.progress) {
        // The range is at least 1, so an empty list still gives a valid bar.
        c_.progress->setRange(0, std::max(count, 1));
        c_.progress->setValue(0);
    }
    // Repaints are off during the loop. release turns them back on and clears the status on both
    // the failure path and the success path.
    c_.candidates->setUpdatesEnabled(false);
    c_.chosen->setUpdatesEnabled(false);
    const auto release = [this] {
        c_.candidates->setUpdatesEnabled(true);
        c_.chosen->setUpdatesEnabled(true);
        if (c_.status)
            c_.status->clear();
    };
    // One transaction: the rows all go in, or none does.
    ledgero::beginWrite(db_);
    try {
        for (int row = 0; row < count; ++row) {
            append(candidates_->record(row));
            if (c_.progress)
                c_.progress->setValue(row + 1);
        }
        // A failed commit becomes a DbError, so the same catch rolls back and rethrows.
        if (!db_.commit())
            throw ledgero::DbError(db_.lastError().text());
    } catch (...) {
        db_.rollback();
        release();
        throw;
    }
    release();
    // The marks run after the commit, outside the transaction.
    runMarks(db_, statements().markAll);
    reopenBoth();
}

void DualListSelection::removeCurrent() {
    const QSqlRecord chosen = currentRecord(c_.chosen, chosen_);
    if (chosen.isEmpty())
        return;
    QString code;
    // The first of chosenCodeFields that the record holds gives the code. If the record holds none
    // of them, the code stays empty and is bound that way.
    for (const QString& field : statements().chosenCodeFields) {
        if (chosen.indexOf(field) >= 0) {
            code = ledgero::readText(chosen.value(field));
            break;
        }
    }
    ledgero::run(db_, Sql(statements().removeOne, {{":code", code}}));
    runMarks(db_, statements().unmarkOne, {{":code", code}});
    reopenBoth();
    if (kind_ == DualListKind::Goods)
        c_.remove->setEnabled(false);
}

void DualListSelection::removeAll() {
    // For goods this clears every mark in mc, not only the marks of rows held in the work table.
    runMarks(db_, statements().clearMarks);
    ClearTable(statements().workTable, db_);
    reopenBoth();
}

void DualListSelection::finish() {
    // The work table stays filled; only the goods marks are dropped.
    runMarks(db_, statements().clearMarks);
}

void DualListSelection::updateButtons() {
    // A grid without a selection model counts as having no selection.
    const auto selected = [](QTableView* grid) {
        return grid->selectionModel() && grid->selectionModel()->hasSelection();
    };
    c_.remove->setEnabled(selected(c_.chosen));
    c_.select->setEnabled(selected(c_.candidates));
}

} // namespace vorn
