/*
 * Implements the goods edit buffer on the scratch table MC. `take` copies goods rows in and marks
 * them on the server, `addNew` seeds one new row under the next goods code, and grid edits go
 * through `setField`. `save` checks the rows, stamps them, writes them to mc in one transaction
 * and clears the marks, while `cancel` drops the rows and clears the marks. `mode_` decides
 * whether a save adds or updates: `take` sets modify, `addNew` sets add, and emptying resets to
 * modify. Every column name spliced into SQL text is first checked against the scratch schema by
 * `bufferColumn`.
 */
#include "vorn/masterdata/goods_buffer.h"

#include "ledgero/dbutil.h"
#include "ledgero/kucun.h"
#include "ledgero/maxbh.h"
#include "ledgero/mc.h"
#include "ledgero/scratch.h"

#include <QStringList>
#include <stdexcept>

namespace vorn::masterdata {
namespace {

using ledgero::Sql;

// The columns a goods row brings into the buffer.
const QStringList kTakenTexts{"bm", "mc", "gg", "pzwh", "tm", "dw", "cd", "zjm", "hw", "mcfl", "ywhuiyuan"};
const QStringList kTakenNumbers{"kcxx", "kcsx", "djfd", "dj0", "dj1", "dj2", "dj3"};

// Looks the name up in the scratch schema's MC table and returns that column, with its stored
// spelling. It throws for an unknown column or the identity column, so callers never write ID or
// splice an unknown name into SQL.
const ledgero::schema::Column& bufferColumn(const QString& name) {
    const ledgero::schema::Table* table = ledgero::scratch::findStagingTable("MC");
    const ledgero::schema::Column* column = table ? table->column(name) : nullptr;
    if (!column || column->kind == ledgero::schema::Kind::Identity)
        throw std::invalid_argument("not a goods buffer column: " + name.toStdString());
    return *column;
}

// A goods row object bound to the server, filled from one buffer record. Its `Connection` is what
// `updateGoods` and `Add` write through.
ledgero::Tmc goodsRow(QSqlDatabase& server, const QSqlRecord& bufferRow) {
    ledgero::Tmc goods;
    goods.Connection = server;
    goods.readRecord(bufferRow);
    return goods;
}

// The goods row's update from its buffer row: every column as the row object writes it, but a
// column the buffer still holds as NULL (taken so and left alone) stays NULL. The mark is cleared.
void updateGoods(ledgero::Tmc& goods, const QSqlRecord& bufferRow) {
    using ledgero::Tmc;
    // The mark is written as '0', so the saved row comes out unmarked and shows in the goods lists
    // again.
    goods.xz = "0";
    QStringList sets;
    ledgero::Binds binds;
    for (const ledgero::FieldDef<Tmc>& f : Tmc::fields()) {
        if (f.identity)
            continue;
        const QString column = QString::fromUtf8(f.column);
        const QString mark = ":" + column.toLower();
        // A column counts as kept NULL only when the buffer row has it and holds NULL there. The
        // mark column xz is excluded, so its '0' is written even when the buffer holds xz as NULL,
        // and a column missing from the buffer row takes the object's value.
        const bool keptNull = column.compare("xz", Qt::CaseInsensitive) != 0 && bufferRow.contains(column) &&
                              bufferRow.isNull(column);
        sets << column + " = " + mark;
        const QVariant value = goods.value(f);
        // `QVariant(value.metaType())` is a null of the same type, so the bound parameter keeps
        // the column's type while writing NULL.
        binds.emplace_back(mark, keptNull ? QVariant(value.metaType()) : value);
    }
    // The row is found by its goods code. A buffer row with bm 'A01' and mc NULL thus sets mc =
    // NULL on goods row 'A01' and writes every other column from the object.
    binds.emplace_back(":where_bm", ledgero::textValue(goods.bm));
    ledgero::run(goods.Connection, Sql("UPDATE mc SET " + sets.join(", ") + " WHERE bm = :where_bm", binds),
                 Tmc::prefixes().update);
}

} // namespace

// Updates every goods row with no real condition, so marks left by other workstations' buffers are
// cleared as well.
void clearGoodsMarks(QSqlDatabase& server) {
    ledgero::Tmc goods;
    goods.Connection = server;
    goods.xz = "0";
    goods.Update_xz(Sql("WHERE 1=1", {}));
}

bool deleteGoodsWithoutStock(QSqlDatabase& server, const QString& code) {
    ledgero::TKucun stock;
    stock.Connection = server;
    stock.BM = code;
    // A false `is0` means stock remains. The goods row is then left in place and the caller learns
    // it from the false result.
    if (!stock.is0())
        return false;
    ledgero::Tmc goods;
    goods.Connection = server;
    goods.Delete(Sql("WHERE bm = :bm", {{":bm", code}}));
    return true;
}

GoodsBuffer::GoodsBuffer(const QSqlDatabase& scratch, const QSqlDatabase& server)
    : scratch_(scratch), server_(server) {}

std::vector<QSqlRecord> GoodsBuffer::rows() {
    // Ordering by ID returns the rows in the order they were inserted into the buffer.
    QSqlQuery q = ledgero::run(scratch_, Sql("SELECT * FROM MC ORDER BY ID", {}));
    std::vector<QSqlRecord> out;
    while (q.next())
        out.push_back(q.record());
    return out;
}

bool GoodsBuffer::empty() {
    // Only the existence of a row is asked, so at most one row is read.
    QSqlQuery q = ledgero::run(scratch_, Sql("SELECT 1 FROM MC LIMIT 1", {}));
    return !q.next();
}

QString GoodsBuffer::firstCode() {
    QSqlQuery q = ledgero::run(scratch_, Sql("SELECT bm FROM MC ORDER BY ID LIMIT 1", {}));
    // The code is trimmed of blanks, and an empty buffer gives an empty string.
    return q.next() ? ledgero::readText(q.value(0)).trimmed() : QString();
}

void GoodsBuffer::take(const QSqlRecord& goods) {
    QStringList columns, marks;
    ledgero::Binds binds;
    const auto add = [&](const QString& column, const QVariant& value) {
        columns << column;
        marks << ":" + column;
        binds.emplace_back(marks.back(), value);
    };
    // A NULL comes in as NULL, so that a save leaving it alone writes it back as NULL.
    for (const QString& c : kTakenTexts) {
        const QVariant v = goods.value(c);
        // Typed nulls keep each column's type, text for the text columns and double for the
        // numbers. `bufferColumn` throws if MC lacks one of the listed columns, before anything is
        // inserted.
        add(bufferColumn(c).name,
            v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString()));
    }
    for (const QString& c : kTakenNumbers) {
        const QVariant v = goods.value(c);
        add(bufferColumn(c).name,
            v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble()));
    }
    ledgero::run(scratch_,
                 Sql("INSERT INTO MC (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")", binds));
    // Taking any row switches to modify mode, so the next save updates goods rows.
    mode_ = BufferMode::Modify;
    ledgero::Tmc marked;
    marked.Connection = server_;
    // The mark is set on the server at once, outside any transaction, hiding the goods row from
    // the lists while it sits in the buffer.
    marked.xz = "1";
    marked.Update_xz(Sql("WHERE bm = :bm", {{":bm", ledgero::readText(goods.value("bm"))}}));
}

std::optional<QString> GoodsBuffer::addNew() {
    ledgero::Tmaxbh counter;
    counter.Connection = server_;
    counter.biao = "mc";
    counter.lie = "bm";
    // Without a counter for mc.bm, nothing is inserted and the mode is left unchanged.
    if (!counter.getbm())
        return std::nullopt;
    // The numbers start at 0 and some texts at ''. Unit, mnemonic, name and category stay NULL, so
    // `refusal` reports the new row until they are filled.
    ledgero::run(scratch_, Sql("INSERT INTO MC (bm, dj0, dj1, dj2, dj3, djfd, kcsx, kcxx, PZWH, tm, cd) "
                               "VALUES (:bm, 0, 0, 0, 0, 0, 0, 0, '', '', '')",
                               {{":bm", counter.maxbm}}));
    mode_ = BufferMode::Add;
    return counter.maxbm;
}

void GoodsBuffer::setField(int id, const QString& column, const QVariant& value) {
    const ledgero::schema::Column& c = bufferColumn(column);
    // The value lands in the scratch table at once. Nothing reaches the goods rows before `save`.
    ledgero::run(scratch_,
                 Sql("UPDATE MC SET " + c.name + " = :v WHERE ID = :id", {{":v", value}, {":id", id}}));
}

std::optional<BufferRefusal> GoodsBuffer::refusal() {
    // The checks run in this order for each row, which decides which message is shown first.
    static const std::vector<std::pair<const char*, const char*>> checks{{"dw", "单位不能为空"},
                                                                         {"zjm", "助记码不能为空"},
                                                                         {"mc", "名称不能为空"},
                                                                         {"mcfl", "名称类别不能为空"}};
    const std::vector<QSqlRecord> all = rows();
    if (all.empty())
        return BufferRefusal{-1, QString::fromUtf8(checks.front().second)};
    // Row by row: every check of row 0 runs before row 1. Row 0 with an empty name and row 1 with
    // no unit gives {0, 名称不能为空, "mc"}.
    for (size_t row = 0; row < all.size(); ++row)
        for (const auto& [column, message] : checks)
            if (ledgero::readText(all[row].value(column)).isEmpty())
                return BufferRefusal{int(row), QString::fromUtf8(message), QString::fromLatin1(column)};
    return std::nullopt;
}

void GoodsBuffer::save(const QString& stamp) {
    if (const std::optional<BufferRefusal> r = refusal())
        throw std::invalid_argument(r->message.toStdString());
    // The stamp goes into the scratch rows before the transaction, so `goodsRow` reads it into
    // each goods row it writes.
    ledgero::run(scratch_, Sql("UPDATE MC SET XGSJ = :stamp", {{":stamp", stamp}}));
    {
        // The commit comes only after every row and the mark clearing, so the marks are cleared in
        // the same transaction as the writes.
        ledgero::WriteTransaction transaction(server_);
        for (const QSqlRecord& row : rows()) {
            ledgero::Tmc goods = goodsRow(server_, row);
            if (mode_ == BufferMode::Add) {
                goods.Add();
            } else {
                updateGoods(goods, row);
            }
        }
        clearGoodsMarks(server_);
        transaction.commit();
    }
    // Reached only when nothing above threw; after a failed write, the buffer rows stay as they
    // were for another attempt.
    emptyRows();
}

void GoodsBuffer::cancel() {
    // The buffer rows go first, then the marks on the server.
    emptyRows();
    clearGoodsMarks(server_);
}

void GoodsBuffer::emptyRows() {
    // Emptying always returns to modify mode, so a stale add mode cannot outlive its row.
    mode_ = BufferMode::Modify;
    ledgero::run(scratch_, Sql("DELETE FROM MC", {}));
}

} // namespace vorn::masterdata
