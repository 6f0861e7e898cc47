/*
 * Fills a staging line of an entry grid from a goods record picked out of the shared goods list.
 * PickGoodsInGrid stores the text typed in the row's first visible cell and hands it as the key to
 * PickGoodsByKey. That requeries VORN_DATA's goods list with the key, takes a lone match directly
 * or else shows the picker with the key in the edit of the configured pick field, and copies the
 * chosen record through a StagingLine. stagingLineAt walks the grid's proxy models down to the
 * QSqlTableModel row that TableModelLine writes by field name and posts with submitAll.
 */
#include "vorn/shell/goods_pick.h"

#include "ledgero/dbutil.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/goods_picker.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <stdexcept>

namespace vorn {

// A field name the table lacks throws invalid_argument instead of letting -1 reach index(), so a
// misnamed field stops the copy at once.
int TableModelLine::column(const QString& name) const {
    const int c = model_->fieldIndex(name);
    if (c < 0)
        throw std::invalid_argument("staging table has no column " + name.toStdString());
    return c;
}

QVariant TableModelLine::value(const QString& name) const {
    return model_->data(model_->index(row_, column(name)), Qt::EditRole);
}

// Throws DbError carrying the model's last error when setData refuses the value.
void TableModelLine::setValue(const QString& name, const QVariant& value) {
    if (!model_->setData(model_->index(row_, column(name)), value, Qt::EditRole))
        throw ledgero::DbError(model_->lastError().text());
}

// Submits every pending change of the table model, not only this row's; throws DbError when the
// submit fails.
void TableModelLine::post() {
    if (!model_->submitAll())
        throw ledgero::DbError(model_->lastError().text());
}

// Maps the row through each proxy layer until it reaches a QSqlTableModel. Returns null for a null
// model, for a model of any other kind, or when a mapping yields row -1, which ends the loop.
std::unique_ptr<StagingLine> stagingLineAt(QAbstractItemModel* model, int row) {
    while (model && row >= 0) {
        if (auto* table = qobject_cast<QSqlTableModel*>(model))
            return std::make_unique<TableModelLine>(table, row);
        if (auto* entry = qobject_cast<AppendRowProxy*>(model)) {
            // An AppendRowProxy's pending row has no source row yet, so it is materialized first
            // and its new source row is used.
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

QString text(const QSqlRecord& r, const char* field) {
    return ledgero::readText(r.value(QString::fromUtf8(field)));
}
double number(const QSqlRecord& r, const char* field) {
    return ledgero::readDouble(r.value(QString::fromUtf8(field)));
}
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Outbound posts twice: after the first post, shouje and 金额 are filled from the line's own shoujia
// and 单价, and the second post stores them. Only Outbound and Inbound set the quantity and
// operator, and Inbound sets kucunid only for a ticked return.
void copyGoods(const GoodsPickRequest& request, const QSqlRecord& g, StagingLine& line) {
    switch (request.kind) {
    case GoodsPickKind::Outbound: {
        line.setValue(u("名称"), text(g, "mc"));
        line.setValue(u("名称码"), text(g, "bm"));
        line.setValue(u("名称号"), text(g, "gg"));
        line.setValue("cd", text(g, "cd"));
        line.setValue("dw", text(g, "dw"));
        line.setValue(u("单价"), number(g, "dj0"));
        line.setValue(u("数量"), 1.0);
        // shoujia is written only when the sale-price callback exists and returns a value.
        if (request.salePrice) {
            if (const std::optional<double> price = request.salePrice(g))
                line.setValue("shoujia", *price);
        }
        line.setValue("pzwh", text(g, "pzwh"));
        line.setValue("zcsb", text(g, "tm"));
        line.setValue("kcxx", number(g, "kcxx"));
        line.setValue("czy", request.operatorCode);
        line.setValue("kucunid", ledgero::readInt(g.value("kucunid")));
        line.post();
        line.setValue("shouje", line.value("shoujia"));
        line.setValue(u("金额"), line.value(u("单价")));
        line.setValue("ph", text(g, "bz1"));
        line.post();
        break;
    }
    case GoodsPickKind::Inbound:
        line.setValue(u("名称"), text(g, "mc"));
        line.setValue(u("名称码"), text(g, "bm"));
        line.setValue(u("名称号"), text(g, "gg"));
        line.setValue("CD", text(g, "cd"));
        line.setValue("DW", text(g, "dw"));
        line.setValue(u("数量"), 1.0);
        line.setValue(u("单价"), number(g, "dj0"));
        line.setValue(u("金额"), number(g, "dj0"));
        line.setValue("pzwh", text(g, "pzwh"));
        line.setValue("zcsb", text(g, "tm"));
        line.setValue("ycbj", number(g, "dj0"));
        line.setValue("czy", request.operatorCode);
        if (request.returnTicked)
            line.setValue("kucunid", ledgero::readInt(g.value("kucunid")));
        line.post();
        break;
    case GoodsPickKind::Stocktake:
        line.setValue(u("名称"), text(g, "mc"));
        line.setValue(u("名称码"), text(g, "bm"));
        line.setValue(u("名称号"), text(g, "gg"));
        line.setValue("cd", text(g, "cd"));
        line.setValue("dw", text(g, "dw"));
        line.setValue(u("单价"), number(g, "dj0"));
        line.setValue("pzwh", text(g, "pzwh"));
        line.setValue("zcsb", text(g, "tm"));
        line.setValue("ycbj", number(g, "dj0"));
        line.post();
        break;
    }
}

// Outbound always uses stock mode 1 and ticks cbnot0 unless it is a return. Inbound uses stock
// mode 1 and enables and ticks the box only for a return.
void preparePicker(const GoodsPickRequest& request, TFORMSELECT& picker) {
    switch (request.kind) {
    case GoodsPickKind::Outbound:
        picker.StockMode = 1;
        picker.cbnot0->setEnabled(true);
        picker.cbnot0->setChecked(!request.returnTicked);
        break;
    case GoodsPickKind::Inbound:
        picker.StockMode = request.returnTicked ? 1 : 0;
        picker.cbnot0->setEnabled(request.returnTicked);
        picker.cbnot0->setChecked(request.returnTicked);
        break;
    case GoodsPickKind::Stocktake:
        break; // the picker stays as its last user left it
    }
}

} // namespace

GoodsPickResult PickGoodsByKey(const GoodsPickRequest& request, const StagingLineMaker& makeLine,
                               QWidget* parent) {
    GoodsPickResult result;
    // An outbound pick without a customer code shows the error and returns refused, before any
    // query runs.
    if (request.kind == GoodsPickKind::Outbound && request.customerCode.trimmed().isEmpty()) {
        ErrorDialog(u("收货单位不能为空,必须选择，不能直接输入!"), parent);
        result.refused = true;
        return result;
    }
    const QString key = request.key.toUpper();
    TFORMSELECT& picker = goodsPicker();
    preparePicker(request, picker);

    // The pick field comes from the "select" option of the configuration in fform1's EXEDIR; with
    // no fform1 the option is absent.
    const std::optional<QString> select = fform1 ? readOption(fform1->EXEDIR, "select") : std::nullopt;
    const PickField field = pickFieldFromOption(select);
    VORN_DATA->requeryGoods(
        goodsPickSql(request.kind, request.returnTicked, picker.cbnot0->isChecked(), field, key));

    const int found = VORN_DATA->QMC->rowCount();
    // Stocktake takes only exactly one match directly. The other kinds also go direct on zero
    // matches: found 0 leaves goods empty while confirmed stays true, so the line is untouched.
    const bool direct = request.kind == GoodsPickKind::Stocktake ? found == 1 : found < 2;
    bool confirmed = true;
    QSqlRecord goods;
    if (direct) {
        if (found > 0)
            goods = VORN_DATA->QMC->record(0);
    } else {
        if (!key.isEmpty()) {
            // The key goes only into the edit whose position equals the pick field, and the other
            // three are cleared. An empty key leaves all four edits as they were.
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

    // A confirmed empty list leaves the line as it is.
    if (confirmed && !goods.isEmpty()) {
        // A null maker, or a maker that returns null, copies nothing and leaves taken false.
        if (std::unique_ptr<StagingLine> line = makeLine ? makeLine() : nullptr) {
            copyGoods(request, goods, *line);
            result.taken = true;
            result.goods = goods;
        }
    }
    if (confirmed) {
        // Outbound moves on only when the list holds rows: with 0 rows nextColumn stays -1 and the
        // caller does not move. Inbound always asks for 5 and Stocktake for 4.
        const bool hasRow = VORN_DATA->QMC->rowCount() > 0;
        switch (request.kind) {
        case GoodsPickKind::Outbound:
            result.nextColumn = hasRow ? 4 : -1;
            break;
        case GoodsPickKind::Inbound:
            result.nextColumn = 5;
            break;
        case GoodsPickKind::Stocktake:
            result.nextColumn = 4;
            break;
        }
    }
    return result;
}

// Takes the request by value because its key is overwritten here.
GoodsPickResult PickGoodsInGrid(QTableView* grid, GoodsPickRequest request) {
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
    request.key = model->index(row, columns.first()).data(Qt::EditRole).toString();
    GoodsPickResult result = PickGoodsByKey(
        request, [model, row] { return stagingLineAt(model, row); }, grid->window());
    // nextColumn indexes the visible columns, not the model's. With visible columns {0,2,3,5,6},
    // nextColumn 4 selects model column 6. The row check guards against the model having lost rows
    // during the pick.
    if (result.nextColumn >= 0 && result.nextColumn < columns.size() && row < model->rowCount())
        grid->setCurrentIndex(model->index(row, columns.at(result.nextColumn)));
    return result;
}

} // namespace vorn
