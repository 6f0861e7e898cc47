#pragma once
// The type-ahead goods pick of the entry grids (outbound, inbound, stocktake): the typed key looks
// goods up in the shared goods list; a single match is taken at once, otherwise the goods picker
// opens with the key in its filter. The chosen goods row fills the caller's staging line.
#include "vorn/pickers/goods_filter.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QSqlTableModel;
class QTableView;
class QWidget;

namespace vorn {

// One line of a staging table as the entry window holds it.
class StagingLine {
public:
    virtual ~StagingLine() = default;
    virtual QVariant field(const QString& column) const = 0;
    virtual void setField(const QString& column, const QVariant& value) = 0;
    // Writes the line to its table; throws ledgero::DbError when that fails.
    virtual void post() = 0;
};

// A row of a table model over a staging table; columns by field name, any letter case.
class TableModelLine : public StagingLine {
public:
    TableModelLine(QSqlTableModel* model, int row) : model_(model), row_(row) {}
    QVariant field(const QString& column) const override;
    void setField(const QString& column, const QVariant& value) override;
    void post() override;

private:
    int fieldColumn(const QString& name) const;

    QSqlTableModel* model_;
    int row_;
};

// The staging line behind row `row` of a grid's model: a QSqlTableModel itself or behind proxies (an
// entry grid's not yet stored row is stored first). nullptr when no table model is behind it.
std::unique_ptr<StagingLine> stagingLineAt(QAbstractItemModel* model, int row);

// Makes the line to fill only once a goods row is taken (the key edit appends a new line then).
using StagingLineMaker = std::function<std::unique_ptr<StagingLine>()>;

struct GoodsPickRequest {
    GoodsPickKind kind = GoodsPickKind::Stocktake;
    QString key;               // the typed key
    bool returnTicked = false; // 退货 of the outbound or inbound document
    QString customerCode;      // outbound: the customer chosen through the picker
    QString operatorCode;      // outbound and inbound: the czy of the line
    // Outbound: the sale price of the picked goods by the document's price rules; no value leaves
    // shoujia as the line has it.
    std::function<std::optional<double>(const QSqlRecord& goods)> salePrice;
};

struct GoodsPickResult {
    bool refused = false;  // outbound without a customer: nothing happened
    bool notFound = false; // the key finds no goods: the clerk was told so, naming the key
    bool pickerShown = false;
    bool cancelled = false; // the picker was shown and cancelled
    bool taken = false;     // a goods row was copied into the line
    QSqlRecord goods;       // the row taken
    int nextColumn = -1;    // the grid column to select afterwards; -1 = none
};

// Why a key finds no goods, naming the key and the field it was looked up in.
QString unknownGoodsKeyText(PickField field, const QString& key, bool inStockOnly = false);

// Looks the key up (in the field that [option] select names), takes the only match or lets the
// user choose in the goods picker, and copies the goods row into the line `makeLine` gives. A key
// that finds no goods is refused with an error dialog naming it; the caller puts the clerk back
// into the key (notFound). Nothing is taken and no column is selected unless a goods row is.
GoodsPickResult PickGoodsByKey(const GoodsPickRequest& request, const StagingLineMaker& makeLine,
                               QWidget* parent = nullptr);

// The line behind row `row` of an entry grid's model; nullptr when there is none.
using GridLineAt = std::function<std::unique_ptr<StagingLine>(int row)>;

// The pick on the current row of an entry grid: the cell being typed is stored, the key is the
// first column's text in upper case, the row's staging line (`lineAt`, by default the table model's
// row behind the grid) is filled and the next column selected. A key that finds no goods leaves the
// clerk in the key cell, its editor open with the key selected.
GoodsPickResult PickGoodsInGrid(QTableView* grid, GoodsPickRequest request, const GridLineAt& lineAt = {});

} // namespace vorn
