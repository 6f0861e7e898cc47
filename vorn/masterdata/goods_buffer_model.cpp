/*
 * Presents the goods buffer rows to the edit grid under a fixed column list and writes each edited
 * cell straight through to the buffer. `reload` takes a snapshot of the buffer rows and loads a
 * code-to-name map from the server for each lookup table. `data` shows names for lookup columns
 * but hands the raw code to editors, and `setData` checks the entry, writes it through
 * `GoodsBuffer::setField` and updates the snapshot. The delegate reads the model's custom roles to
 * give lookup columns a combo box filled from their code table and text columns a length limit
 * from the scratch schema. Because `rows_` is a snapshot, `reload` must run after the buffer
 * changes elsewhere (take, add, save, cancel).
 */
#include "vorn/masterdata/goods_buffer_model.h"

#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "vorn/masterdata/goods_buffer.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/shell/typed_input.h"

#include <QComboBox>
#include <QLineEdit>

namespace vorn::masterdata {
namespace {

// Lookup columns store a code and show that code's name from `lookupTable`. Price and Number
// differ in how entries are parsed and stored.
enum class Kind { Lookup, Text, Number, Price };

struct Column {
    const char* field; // the buffer column written
    const char* title;
    Kind kind;
    // Set only for Lookup columns; null for the others.
    const char* lookupTable = nullptr;
};

// The order here is the grid's column order; `fieldOf`, `columnOf` and `headerData` all index this
// vector.
const std::vector<Column>& columns() {
    static const std::vector<Column> c{
        {"ywhuiyuan", "会员价", Kind::Lookup, "dmyw"},
        {"mcfl", "类别", Kind::Lookup, "mcfl"},
        {"hw", "货位", Kind::Lookup, "ckmc"},
        {"mc", "名称", Kind::Text},
        {"zjm", "助记码", Kind::Text},
        {"gg", "规格", Kind::Text},
        {"dw", "单位", Kind::Text},
        {"dj0", "进价", Kind::Price},
        {"dj1", "金卡会员价", Kind::Price},
        {"dj2", "普通会员价", Kind::Price},
        {"dj3", "非会员价", Kind::Price},
        {"cd", "产地", Kind::Text},
        {"tm", "条码", Kind::Text},
        {"kcxx", "库存下限", Kind::Number},
        {"kcsx", "库存上限", Kind::Number},
    };
    return c;
}

// Codes compare as the database joins them: letter case aside, every other character (trailing
// blanks too) counting.
QString codeKey(const QString& code) {
    // Case folding makes "ab01" and "AB01" the same key, while blanks are kept, so "AB01 " stays a
    // different key.
    return code.toCaseFolded();
}

// The list row of a stored code; -1 when the list lacks it.
int rowOfCode(const QComboBox* box, const QString& code) {
    // An empty code selects no row. Otherwise the match is on the item data, as a fixed string
    // that ignores letter case.
    return code.isEmpty() ? -1 : box->findData(code, Qt::UserRole, Qt::MatchFixedString);
}

int widthOf(const QString& field) {
    const ledgero::schema::Table* table = ledgero::scratch::findStagingTable("MC");
    const ledgero::schema::Column* column = table ? table->column(field) : nullptr;
    // Width 0 means the table or column is unknown, and the delegate then sets no length limit.
    return column ? column->width : 0;
}

} // namespace

GoodsBufferModel::GoodsBufferModel(GoodsBuffer& buffer, const QSqlDatabase& server, QObject* parent)
    : QAbstractTableModel(parent), buffer_(buffer), server_(server) {}

void GoodsBufferModel::reload() {
    beginResetModel();
    rows_ = buffer_.rows();
    // The maps are rebuilt on every reload, inside the reset, so the view never sees old names
    // with new rows.
    names_.clear();
    for (const Column& c : columns()) {
        if (c.kind != Kind::Lookup)
            continue;
        QHash<QString, QString>& names = names_[c.lookupTable];
        // The table name comes only from the fixed column list, never from an entry.
        QSqlQuery q = ledgero::run(server_, ledgero::Sql(QString("SELECT bm, mc FROM ") + c.lookupTable, {}));
        while (q.next())
            names.insert(codeKey(ledgero::readText(q.value(0))), ledgero::readText(q.value(1)));
    }
    endResetModel();
}

QString GoodsBufferModel::fieldOf(int column) const {
    // `at` throws for a column outside the list.
    return QString::fromLatin1(columns().at(size_t(column)).field);
}

int GoodsBufferModel::columnOf(const QString& field) const {
    // Case-insensitive, so "DJ0" finds the 进价 column. Returns -1 for a field not shown.
    for (size_t i = 0; i < columns().size(); ++i)
        if (field.compare(QLatin1String(columns()[i].field), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int GoodsBufferModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int GoodsBufferModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant GoodsBufferModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Column& c = columns()[size_t(index.column())];
    const QVariant stored = rows_[size_t(index.row())].value(QString::fromLatin1(c.field));
    switch (role) {
    // The custom roles are answered first, for every column, so the delegate can ask them whatever
    // the cell holds.
    case LookupTableRole:
        return c.lookupTable ? QString::fromLatin1(c.lookupTable) : QString();
    case MaxLengthRole:
        // Only text columns carry a length limit; 0 means none.
        return c.kind == Kind::Text ? widthOf(c.field) : 0;
    case Qt::TextAlignmentRole:
        return c.kind == Kind::Number || c.kind == Kind::Price ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                               : QVariant();
    case Qt::DisplayRole:
    case Qt::EditRole:
        break;
    default:
        return {};
    }
    switch (c.kind) {
    case Kind::Lookup: {
        const QString code = ledgero::readText(stored);
        if (role == Qt::EditRole)
            return code;
        // A code missing from its table's map shows as empty text.
        return names_.value(c.lookupTable).value(codeKey(code));
    }
    case Kind::Text:
        return ledgero::readText(stored);
    case Kind::Number:
    case Kind::Price:
        // Numbers and prices are both shown through `numberText`, right-aligned by the alignment
        // role above.
        return numberText(ledgero::readDouble(stored));
    }
    return {};
}

bool GoodsBufferModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const Column& c = columns()[size_t(index.column())];
    const QString field = QString::fromLatin1(c.field);
    // A cell left as it was opened writes nothing: a NULL stays NULL.
    if (c.kind != Kind::Lookup && value.toString() == index.data(Qt::EditRole).toString())
        return true;
    QVariant stored;
    switch (c.kind) {
    case Kind::Lookup:
        // The code as its table holds it, so that the joins find it again.
        stored = value.toString();
        break;
    case Kind::Text:
        stored = value.toString();
        break;
    case Kind::Number:
    case Kind::Price: {
        // An emptied cell holds 0, as an empty number always counts.
        const QString text = value.toString();
        const NumberKind kind = c.kind == Kind::Price ? NumberKind::Price : NumberKind::Plain;
        // An emptied cell gives 0. A text such as "abc" emits the column title, "：" and the
        // refusal, returns false and leaves the buffer untouched.
        const std::optional<double> number = text.trimmed().isEmpty() ? 0.0 : typedNumber(text, kind);
        if (!number) {
            emit entryRefused(QString::fromUtf8(c.title) + QString::fromUtf8("：") +
                              numberRefusal(text, kind));
            return false;
        }
        // Prices pass through `ledgero::decimal4` before they are stored; plain numbers are stored
        // as parsed.
        stored = c.kind == Kind::Price ? ledgero::decimal4(*number) : *number;
        break;
    }
    }
    QSqlRecord& row = rows_[size_t(index.row())];
    // The scratch row is written before the snapshot, so if `setField` throws, the snapshot still
    // matches the buffer.
    buffer_.setField(row.value("ID").toInt(), field, stored);
    row.setValue(field, stored);
    // Only the one cell is announced as changed, and the view repaints it.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags GoodsBufferModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is editable, lookup columns included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant GoodsBufferModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(columns().size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(columns()[size_t(section)].title);
}

GoodsBufferDelegate::GoodsBufferDelegate(const QSqlDatabase& server, QObject* parent)
    : GridDelegate(parent), server_(server) {}

QWidget* GoodsBufferDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    const QString table = index.data(GoodsBufferModel::LookupTableRole).toString();
    // A non-empty table name marks a lookup column, which is edited through a combo box of that
    // table's codes.
    if (!table.isEmpty()) {
        auto* box = new QComboBox(parent);
        fillCodeLookup(box, server_, table);
        return box;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        const int width = index.data(GoodsBufferModel::MaxLengthRole).toInt();
        // With width 0 the editor keeps its default length limit.
        if (width > 0)
            edit->setMaxLength(width);
    }
    return editor;
}

void GoodsBufferDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // A code the list lacks gives index -1, so the box opens with nothing chosen.
        box->setCurrentIndex(rowOfCode(box, index.data(Qt::EditRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GoodsBufferDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Left without a choice, or on the stored code's own row: the stored code stays as it is.
        const int chosen = box->currentIndex();
        // For example, with the stored code on list row 3, leaving row 3 chosen (or choosing
        // nothing) writes nothing, while choosing row 5 writes row 5's code.
        if (chosen < 0 || chosen == rowOfCode(box, index.data(Qt::EditRole).toString()))
            return;
        model->setData(index, lookupCode(box), Qt::EditRole);
        return;
    }
    // All other editors go through `GridDelegate`, which ends in `setData` and its number checks.
    GridDelegate::setModelData(editor, model, index);
}

} // namespace vorn::masterdata
