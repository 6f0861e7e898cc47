/*
 * Takes a goods item, found by a typed key, into a staging line of an entry grid. PickGoodsByKey
 * sets up the goods picker and reruns the shared goods list with the type-ahead statement. It
 * takes a single hit directly or lets the clerk choose in the picker. It then copies the goods
 * fields into a line made by the caller and posts that line. PickGoodsInGrid reads the key from
 * the current row's first visible column and afterwards moves the cursor. stagingLineAt walks down
 * proxy models to the QSqlTableModel under a grid row. TableModelLine writes by field name and
 * throws on an unknown column or a refused write.
 */
#include "vorn/pickers/goods_pick.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <stdexcept>

namespace vorn {

int TableModelLine::fieldColumn(const QString& name) const {
    const int c = model_->fieldIndex(name);
    // fieldIndex gives -1 for an unknown name. Throwing stops a misspelt column from becoming a
    // write to column -1.
    if (c < 0)
        throw std::invalid_argument("staging table has no column " + name.toStdString());
    return c;
}

QVariant TableModelLine::field(const QString& name) const {
    return model_->data(model_->index(row_, fieldColumn(name)), Qt::EditRole);
}

void TableModelLine::setField(const QString& name, const QVariant& value) {
    // A refused setData becomes a DbError carrying the model's last error.
    if (!model_->setData(model_->index(row_, fieldColumn(name)), value, Qt::EditRole))
        throw ledgero::DbError(model_->lastError().text());
}

void TableModelLine::post() {
    // submitAll submits every pending change of the model, not only this row's.
    if (!model_->submitAll())
        throw ledgero::DbError(model_->lastError().text());
}

std::unique_ptr<StagingLine> stagingLineAt(QAbstractItemModel* model, int row) {
    // Each pass maps the row one layer down until a QSqlTableModel is reached. A model of another
    // kind, or a row that maps to -1, ends the walk with nullptr.
    while (model && row >= 0) {
        if (auto* table = qobject_cast<QSqlTableModel*>(model))
            return std::make_unique<TableModelLine>(table, row);
        // The entry proxy is tested before the general proxy case because its pending row has no
        // source row yet. materializePendingRow creates one and gives its row number.
        if (auto* entry = qobject_cast<AppendRowProxy*>(model)) {
            row = row == entry->pendingRow() ? entry->materializePendingRow()
                                             : entry->mapToSource(entry->index(row, 0)).row();
            model = entry->sourceModel();
            continue;
        }
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model)) {
            row = proxy->mapToSource(proxy->index(row, 0)).row();
            model = proxy->sourceModel();
            continue;
        }
        break;
    }
    return nullptr;
}

namespace {

enum class As { Text, Number, Whole };
struct Copy {
    const char* column; // staging column
    const char* field;  // goods list field
    As as;
};

// Staging column ← goods field, per instance, in the order they are written.
const std::vector<Copy>& goodsColumns(GoodsPickKind kind) {
    using enum As;
    // The inbound list writes dj0 into three columns, and the outbound list alone copies the
    // batch's kucunid.
    static const std::vector<Copy> outbound = {
        {"名称", "mc", Text},     {"名称码", "bm", Text},       {"名称号", "gg", Text}, {"cd", "cd", Text},
        {"dw", "dw", Text},       {"单价", "dj0", Number},      {"pzwh", "pzwh", Text}, {"zcsb", "tm", Text},
        {"kcxx", "kcxx", Number}, {"kucunid", "kucunid", Whole}};
    static const std::vector<Copy> inbound = {
        {"名称", "mc", Text}, {"名称码", "bm", Text},  {"名称号", "gg", Text},  {"CD", "cd", Text},
        {"DW", "dw", Text},   {"单价", "dj0", Number}, {"金额", "dj0", Number}, {"pzwh", "pzwh", Text},
        {"zcsb", "tm", Text}, {"ycbj", "dj0", Number}};
    static const std::vector<Copy> stocktake = {
        {"名称", "mc", Text},   {"名称码", "bm", Text}, {"名称号", "gg", Text},
        {"cd", "cd", Text},     {"dw", "dw", Text},     {"单价", "dj0", Number},
        {"pzwh", "pzwh", Text}, {"zcsb", "tm", Text},   {"ycbj", "dj0", Number}};
    switch (kind) {
    case GoodsPickKind::Outbound:
        return outbound;
    case GoodsPickKind::Inbound:
        return inbound;
    case GoodsPickKind::Stocktake:
        break;
    }
    // Stocktake is also the fallback for any other value.
    return stocktake;
}

void copyGoods(const GoodsPickRequest& request, const QSqlRecord& g, StagingLine& line) {
    for (const Copy& c : goodsColumns(request.kind)) {
        const QVariant v = g.value(u(c.field));
        line.setField(u(c.column), c.as == As::Text     ? QVariant(ledgero::readText(v))
                                   : c.as == As::Number ? QVariant(ledgero::readDouble(v))
                                                        : QVariant(ledgero::readInt(v)));
    }
    switch (request.kind) {
    case GoodsPickKind::Outbound:
        // Outbound and inbound lines start with a quantity of 1.
        line.setField(u("数量"), 1.0);
        if (request.salePrice) {
            // Without a sale-price function, or when it gives nullopt, shoujia is not written.
            if (const std::optional<double> price = request.salePrice(g))
                line.setField("shoujia", *price);
        }
        line.setField("czy", request.operatorCode);
        // shouje and the amount are copied from what the line holds after this first post, so they
        // take the posted sale price and unit price.
        line.post();
        line.setField("shouje", line.field("shoujia"));
        line.setField(u("金额"), line.field(u("单价")));
        line.setField("ph", ledgero::readText(g.value("bz1")));
        break;
    case GoodsPickKind::Inbound:
        line.setField(u("数量"), 1.0);
        line.setField("czy", request.operatorCode);
        if (request.returnTicked)
            line.setField("kucunid", ledgero::readInt(g.value("kucunid")));
        break;
    case GoodsPickKind::Stocktake:
        break;
    }
    // Every kind ends with a post, so outbound posts twice.
    line.post();
}

void preparePicker(const GoodsPickRequest& request, TFORMSELECT& picker) {
    switch (request.kind) {
    case GoodsPickKind::Outbound:
        // Outbound always lists batches, with the in-stock box ticked except for a return.
        picker.StockMode = 1;
        picker.cbnot0->setEnabled(true);
        picker.cbnot0->setChecked(!request.returnTicked);
        break;
    case GoodsPickKind::Inbound:
        // Inbound lists batches only for a return, and only then can the box be used.
        picker.StockMode = request.returnTicked ? 1 : 0;
        picker.cbnot0->setEnabled(request.returnTicked);
        picker.cbnot0->setChecked(request.returnTicked);
        break;
    case GoodsPickKind::Stocktake:
        // Goods are counted whether or not they have stock: the picker lists goods, not batches.
        picker.StockMode = 0;
        picker.cbnot0->setChecked(false);
        picker.cbnot0->setEnabled(false);
        break;
    }
}

} // namespace

QString unknownGoodsKeyText(PickField field, const QString& key, bool inStockOnly) {
    // Indexed by PickField, so this order must follow the enum: Name, Mnemonic, Barcode, Gg.
    const char* names[] = {"名称", "助记码", "条码", "规格"};
    const QString kind = inStockOnly ? u("有库存的物品") : u("物品");
    // An empty key means nothing was found at all, so the text names no field.
    if (key.trimmed().isEmpty())
        return u("没有可选的") + kind;
    return u("没有找到%1含“%2”的%3").arg(u(names[size_t(field)]), key, kind);
}

GoodsPickResult PickGoodsByKey(const GoodsPickRequest& request, const StagingLineMaker& makeLine,
                               QWidget* parent) {
    GoodsPickResult result;
    // An outbound pick without a customer is refused before any query runs; refused tells this
    // apart from notFound.
    if (request.kind == GoodsPickKind::Outbound && request.customerCode.trimmed().isEmpty()) {
        ErrorDialog(u("收货单位不能为空,必须选择，不能直接输入!"), parent);
        result.refused = true;
        return result;
    }
    const QString key = request.key.toUpper();
    TFORMSELECT& picker = goodsPicker();
    preparePicker(request, picker);

    const std::optional<QString> select = fform1 ? readOption(fform1->EXEDIR, "select") : std::nullopt;
    const PickField field = pickFieldFromOption(select);
    // The box is read after preparePicker has set it. For example, an inbound pick that is not a
    // return always gives false.
    const bool inStockOnly = picker.cbnot0->isChecked();
    VORN_DATA->requeryGoods(goodsPickSql(ledgero::engineOf(VORN_DATA->AC_VORNZ), request.kind,
                                         request.returnTicked, inStockOnly, field, key));

    const int found = VORN_DATA->QMC->rowCount();
    // A key that finds nothing is told at once: an empty picker would say nothing about it.
    if (found == 0) {
        result.notFound = true;
        // The in-stock wording is used only for the outbound pick, the only kind whose statement
        // filters on stock.
        ErrorDialog(unknownGoodsKeyText(field, key, request.kind == GoodsPickKind::Outbound && inStockOnly),
                    parent);
        return result;
    }
    // found is at least 1 here, so for every kind a single hit is taken without showing the
    // picker.
    const bool direct = request.kind == GoodsPickKind::Stocktake ? found == 1 : found < 2;
    bool confirmed = true;
    QSqlRecord goods;
    if (direct) {
        goods = VORN_DATA->QMC->record(0);
    } else {
        // The key goes only into the edit of its field and the other three are cleared. This array
        // follows the PickField order, so the picker searches as the type-ahead did.
        if (!key.isEmpty()) {
            QLineEdit* const edits[] = {picker.edmc, picker.edzjm, picker.edtm, picker.edgg};
            for (size_t i = 0; i < 4; ++i)
                edits[i]->setText(i == size_t(field) ? key : QString());
        }
        result.pickerShown = true;
        confirmed = picker.pick() == QDialog::Accepted;
        result.cancelled = !confirmed;
        if (confirmed)
            goods = picker.currentRecord();
    }

    // A confirmed empty list takes nothing, and the clerk stays on the key: a line moves on to its
    // quantity only with goods in it.
    if (!confirmed || goods.isEmpty())
        return result;
    // The line is made only after a choice, so a cancel or an empty list creates no line and no
    // pending row.
    std::unique_ptr<StagingLine> line = makeLine ? makeLine() : nullptr;
    if (!line)
        return result;
    copyGoods(request, goods, *line);
    result.taken = true;
    result.goods = goods;
    switch (request.kind) {
    case GoodsPickKind::Outbound:
    case GoodsPickKind::Stocktake:
        // nextColumn is a position among the grid's visible columns, as PickGoodsInGrid uses it: 4
        // for outbound and stocktake, 5 for inbound.
        result.nextColumn = 4;
        break;
    case GoodsPickKind::Inbound:
        result.nextColumn = 5;
        break;
    }
    return result;
}

GoodsPickResult PickGoodsInGrid(QTableView* grid, GoodsPickRequest request, const GridLineAt& lineAt) {
    QAbstractItemModel* model = grid->model();
    const QVector<int> columns = visibleColumns(grid);
    const QModelIndex current = grid->currentIndex();
    if (!model || columns.isEmpty() || !current.isValid())
        return {};
    const int row = current.row();
    // Moving off the cell and back stores what is being typed in it.
    if (columns.size() > 1) {
        grid->setCurrentIndex(model->index(row, columns.at(1)));
        grid->setCurrentIndex(model->index(row, columns.first()));
    }
    const QModelIndex key = model->index(row, columns.first());
    // The key is read after the cell moves, so it is the stored text rather than an open editor's.
    request.key = key.data(Qt::EditRole).toString();
    GoodsPickResult result = PickGoodsByKey(
        request, [&lineAt, model, row] { return lineAt ? lineAt(row) : stagingLineAt(model, row); },
        grid->window());
    if (result.notFound) {
        // Back in the key cell with the key selected, as after any refused entry: at once, and again
        // once what the moves to reach it set off (the line's refresh re-reads the grid) is over.
        const auto back = [grid = QPointer<QTableView>(grid), row, column = columns.first()] {
            if (!grid || !grid->model() || row >= grid->model()->rowCount())
                return;
            const QModelIndex cell = grid->model()->index(row, column);
            if (auto* data = qobject_cast<DataGrid*>(grid.data())) {
                data->returnToCell(cell);
            } else {
                grid->setCurrentIndex(cell);
                grid->setFocus(Qt::OtherFocusReason);
            }
        };
        back();
        // The zero-delay timer repeats the move after the events already queued have run.
        QTimer::singleShot(0, grid, back);
        return result;
    }
    // The cursor stays where it is when nextColumn is not among the visible columns or the row no
    // longer exists.
    if (result.nextColumn >= 0 && result.nextColumn < columns.size() && row < model->rowCount())
        grid->setCurrentIndex(model->index(row, columns.at(result.nextColumn)));
    return result;
}

} // namespace vorn
