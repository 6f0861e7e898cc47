/*
 * Shared steps of saving a CHUKU or RUKU document: reading, trimming and writing the scratch
 * staging tables, refusing goods or stock values that cannot be stored, and posting. postDocument
 * sets the order: claimStagedLines marks the staged lines with the shown number, the NumberRange
 * advances, then one write transaction builds a Posting (which takes the stock lock), checks the
 * number again, runs the caller's writes and commits. Inside those writes, addLedgerRow reads
 * running stock from the Posting's DocumentStock, which reads each goods item once and then keeps
 * its totals in memory. Every failure reaches the window as a SaveError, whose numberSpent flag
 * tells it whether to take a fresh number.
 */
#include "vorn/stock/posting_support.h"

#include "ledgero/dbutil.h"
#include "ledgero/dialect.h"
#include "ledgero/kucun.h"
#include "ledgero/kucunmx.h"
#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/stock/number_range.h"
#include "vorn/widgets/numberformat.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <stdexcept>
#include <tuple>

namespace vorn::stock {

using ledgero::Sql;

namespace {

// The staging table's own spelling; only the two document tables qualify.
const ledgero::schema::Table& documentStaging(const QString& table) {
    // Every function that puts a table name into SQL goes through this lookup first, so only the
    // schema's spelling of the two staging tables is ever put into a statement; any other name
    // throws before a statement runs.
    const ledgero::schema::Table* t = ledgero::scratch::findStagingTable(table);
    if (!t || (t->name != "CHUKU" && t->name != "RUKU"))
        throw std::invalid_argument("not a document staging table: " + table.toStdString());
    return *t;
}

} // namespace

SaveError::SaveError(const QString& message, bool numberSpent)
    : std::runtime_error(message.toStdString()), message_(message), numberSpent_(numberSpent) {}

double lineNumber(const QSqlRecord& line, const char* column) {
    return ledgero::readDouble(line.value(QString::fromUtf8(column)));
}

QString lineText(const QSqlRecord& line, const char* column) {
    return ledgero::readText(line.value(QString::fromUtf8(column)));
}

QString goodsLabel(const QSqlRecord& line) {
    return lineText(line, "名称") + " " + lineText(line, "名称号") + " " + lineText(line, "cd");
}

void refuseLinesWithoutGoods(QSqlDatabase& server, const QList<QSqlRecord>& lines) {
    QStringList marks;
    ledgero::Binds binds;
    // The first pass refuses the first line without goods before any query runs, and builds one
    // bind mark per line (:g0, :g1, …); a code repeated on several lines is simply bound again.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QSqlRecord& line = lines.at(i);
        if (const QString refusal = withoutGoodsRefusal(i + 1, line); !refusal.isEmpty())
            throw SaveError(refusal);
        marks << QString(":g%1").arg(marks.size());
        binds.emplace_back(marks.back(), lineText(line, "名称码"));
    }
    if (marks.isEmpty())
        return;
    // By case-folded code, as the database compares codes.
    QSet<QString> known;
    QSqlQuery q =
        ledgero::run(server, Sql("SELECT bm FROM mc WHERE bm IN (" + marks.join(", ") + ")", binds));
    while (q.next())
        known.insert(ledgero::readText(q.value(0)).toCaseFolded());
    // Lines are checked in grid order, so the refusal names the first line whose code the query
    // did not return, counting rows from 1.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString code = lineText(lines.at(i), "名称码");
        if (!known.contains(code.toCaseFolded()))
            throw SaveError(lineRefusal(i + 1, QString::fromUtf8("的物品 %1(编码 %2)已不在物品资料中")
                                                   .arg(lineText(lines.at(i), "名称"), code)));
    }
}

void requireStorable(const QString& what, double value) {
    if (!fitsStoredNumber(value))
        throw SaveError(unstorableRefusal(what));
}

void zeroEmptyNumbers(QSqlRecord& line, std::initializer_list<const char*> columns) {
    for (const char* column : columns) {
        const QString name = QString::fromUtf8(column);
        // A column missing from the record is skipped rather than added, and a cell that already
        // holds a number, 0 included, is left as it is.
        if (line.contains(name) && line.isNull(name))
            line.setValue(name, 0.0);
    }
}

double stockUnitCost(double quantity, double value) {
    // Quantity is rounded to the stock decimals before the zero test, so a leftover too small to
    // show counts as no stock and gives no huge unit cost; for example, quantity 4 and value 10
    // give 2.5.
    return ledgero::roundTo(quantity, ledgero::kStockDecimals) == 0 ? 0
                                                                    : ledgero::Rround(value / quantity, 4);
}

void refuseUnstorableStock(QSqlDatabase& server, const QList<GoodsMove>& moves) {
    // By case-folded code, as the database compares codes.
    std::map<QString, std::pair<double, double>> stock;
    QStringList marks;
    ledgero::Binds binds;
    for (const GoodsMove& move : moves) {
        // Codes are read only once each, keyed case-folded; an empty code is not queried, so the
        // entries for empty codes start from zero.
        if (move.goodsCode.isEmpty() ||
            !stock.emplace(move.goodsCode.toCaseFolded(), std::pair{0.0, 0.0}).second)
            continue;
        marks << QString(":g%1").arg(marks.size());
        binds.emplace_back(marks.back(), move.goodsCode);
    }
    if (!marks.isEmpty()) {
        QSqlQuery q =
            ledgero::run(server, Sql("SELECT bm, SUM(qmkucun), SUM(qmjine) FROM kucun WHERE bm IN (" +
                                         marks.join(", ") + ") GROUP BY bm",
                                     binds));
        while (q.next()) {
            // Each key starts at {0, 0} from the first pass, so the sums from the database are
            // added to zero, and a code the database returns in another case still lands on the
            // same key.
            auto& [quantity, value] = stock[ledgero::readText(q.value(0)).toCaseFolded()];
            quantity += ledgero::readDouble(q.value(1));
            value += ledgero::readDouble(q.value(2));
        }
    }
    // The moves are added in order, so each check covers the stock after this move and every
    // earlier move of the same item; an item can be refused on a middle line even when its final
    // total would fit.
    for (const GoodsMove& move : moves) {
        auto& [quantity, value] = stock[move.goodsCode.toCaseFolded()];
        quantity += move.quantity;
        value += move.value;
        requireStorable(move.label + QString::fromUtf8(" 库存数量"), quantity);
        requireStorable(move.label + QString::fromUtf8(" 库存金额"), value);
        requireStorable(move.label + QString::fromUtf8(" 库存单价"), stockUnitCost(quantity, value));
    }
}

QList<QSqlRecord> stagedLinesOf(QSqlDatabase& scratch, const QString& table) {
    QSqlQuery q =
        ledgero::run(scratch, Sql("SELECT * FROM " + documentStaging(table).name + " ORDER BY ID", {}));
    QList<QSqlRecord> lines;
    while (q.next())
        lines.append(q.record());
    return lines;
}

int dropZeroQuantityLines(QSqlDatabase& scratch, const QString& table) {
    const QString name = documentStaging(table).name;
    // Lines with no quantity are deleted in the scratch database before counting, so the count is
    // what is left to post; a query that returns no row counts as 0.
    ledgero::run(scratch,
                 Sql("DELETE FROM " + name + QString::fromUtf8(" WHERE 数量 = 0 OR 数量 IS NULL"), {}));
    QSqlQuery q = ledgero::run(scratch, Sql("SELECT COUNT(*) FROM " + name, {}));
    return q.next() ? q.value(0).toInt() : 0;
}

void emptyStaging(QSqlDatabase& scratch, const QString& table) {
    ledgero::run(scratch, Sql("DELETE FROM " + documentStaging(table).name, {}));
}

// The document is committed by now, so a failure here is returned as text instead of thrown, and
// the save still counts as done.
QString emptyStagingAfterCommit(QSqlDatabase& scratch, const QString& table) {
    try {
        emptyStaging(scratch, table);
    } catch (const std::exception& e) {
        return saveFaultText(e);
    }
    return QString();
}

void writeStagedLine(QSqlDatabase& scratch, const QString& table, int id, const LineValues& values) {
    const ledgero::schema::Table& t = documentStaging(table);
    QStringList sets;
    // :id is the first bind, so the value marks begin at :v1; the column name written into the SQL
    // comes from the schema, never from the caller's string.
    ledgero::Binds binds{{":id", id}};
    for (const auto& [column, value] : values) {
        const ledgero::schema::Column* c = t.column(column);
        // An unknown column throws before any UPDATE runs, so a line is never left partly written;
        // an empty `values` runs no statement at all.
        if (!c)
            throw std::invalid_argument(t.name.toStdString() + " has no column " + column.toStdString());
        const QString mark = QString(":v%1").arg(binds.size());
        sets << c->name + " = " + mark;
        binds.emplace_back(mark, value);
    }
    if (!sets.isEmpty())
        ledgero::run(scratch, Sql("UPDATE " + t.name + " SET " + sets.join(", ") + " WHERE ID = :id", binds));
}

DocumentStock::DocumentStock(ledgero::PreparedStatements& statements) : statements_(statements) {}

void DocumentStock::moved(const QString& goodsCode, double quantity, double value) {
    // An item not read yet is read with this move included.
    const auto found = known_.find(goodsCode.toCaseFolded());
    // Only the cached totals change; this writes nothing to the database.
    if (found == known_.end())
        return;
    found->second.quantity += quantity;
    found->second.value += value;
}

DocumentStock::Totals DocumentStock::totals(const QString& goodsCode) {
    const QString key = goodsCode.toCaseFolded();
    const auto found = known_.find(key);
    if (found != known_.end())
        return found->second;
    // The first request for an item reads it through getkucun on the shared statements; when that
    // returns false the item is cached as zero stock.
    ledgero::TKucun stock;
    stock.Connection = statements_.database();
    stock.Statements = &statements_;
    Totals t;
    if (stock.getkucun(goodsCode))
        t = {stock.qmkucun, stock.qmjine};
    known_.emplace(key, t);
    return t;
}

void DocumentStock::readAll(const QStringList& goodsCodes) {
    QStringList marks;
    ledgero::Binds binds;
    for (const QString& code : goodsCodes) {
        const QString key = code.toCaseFolded();
        // Codes already cached are skipped, so a move already added through moved() is never
        // overwritten by a second read.
        if (code.isEmpty() || known_.count(key))
            continue;
        // The zero entry stays for codes that kucun does not return, so a later totals() call does
        // not query them again.
        known_.emplace(key, Totals{}); // an item without batches has no stock
        marks << QString(":g%1").arg(marks.size());
        binds.emplace_back(marks.back(), code);
    }
    if (marks.isEmpty())
        return;
    // Run as a statement prepared on the Posting's statements under the TKucun read prefix, not as
    // a one-off query on the connection.
    QSqlQuery& q = statements_.run(Sql("SELECT bm, SUM(qmkucun), SUM(qmjine) FROM kucun WHERE bm IN (" +
                                           marks.join(", ") + ") GROUP BY bm",
                                       binds),
                                   ledgero::TKucun::prefixes().read);
    while (q.next()) {
        Totals& t = known_[ledgero::readText(q.value(0)).toCaseFolded()];
        t.quantity += ledgero::readDouble(q.value(1));
        t.value += ledgero::readDouble(q.value(2));
    }
}

Posting::Posting(QSqlDatabase& server) : server(server), statements(server), stock(statements) {
    // The members are built before this body runs, so the lock is taken once the statements and
    // the stock cache exist; postDocument builds the Posting inside its transaction, so the lock
    // is held there.
    ledgero::takeStockLock(server);
}

namespace {
bool isOutbound(const ledgero::schema::Table& staging) {
    return staging.name == "CHUKU";
}
} // namespace

QStringList postedStagedNumbers(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table) {
    const ledgero::schema::Table& t = documentStaging(table);
    const QString column = QString::fromLatin1(ledgero::scratch::kStagedNumberColumn);
    // Unmarked lines hold an empty number and are left out; DISTINCT gives one bind per document
    // number.
    QSqlQuery staged = ledgero::run(
        scratch, Sql("SELECT DISTINCT " + column + " FROM " + t.name + " WHERE " + column + " <> ''", {}));
    QStringList marks;
    ledgero::Binds binds;
    while (staged.next()) {
        marks << QString(":n%1").arg(binds.size());
        binds.emplace_back(marks.back(), ledgero::readText(staged.value(0)));
    }
    if (binds.empty())
        return {};
    // The posted table is chosen by the staging table's kind: chuku for CHUKU, ruku for RUKU.
    QSqlQuery posted =
        ledgero::run(server, Sql(QString("SELECT DISTINCT NUMBER1 FROM %1 WHERE NUMBER1 IN (%2)")
                                     .arg(isOutbound(t) ? "chuku" : "ruku", marks.join(", ")),
                                 binds));
    QStringList numbers;
    while (posted.next())
        numbers << ledgero::readText(posted.value(0));
    // Sorted so the refusal names the numbers in a stable order.
    numbers.sort();
    return numbers;
}

bool stagedForPosted(const QSqlRecord& line, const QStringList& posted) {
    const QString number =
        ledgero::readText(line.value(QString::fromLatin1(ledgero::scratch::kStagedNumberColumn)));
    // Case-insensitive, like the comparisons on the server side elsewhere in this file; an
    // unmarked line never matches.
    return !number.isEmpty() && posted.contains(number, Qt::CaseInsensitive);
}

QString postedDocumentText(const QString& table, const QStringList& posted) {
    return QString::fromUtf8(isOutbound(documentStaging(table)) ? "出库单%1已经保存过" : "入库单%1已经保存过")
        .arg(posted.join(QString::fromUtf8("、")));
}

QString postedStagingRefusal(const QString& table, const QStringList& posted) {
    return postedDocumentText(table, posted) + QString::fromUtf8(",暂存的明细不能再保存,请点击<取消>清除.");
}

void claimStagedLines(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table,
                      const QString& shownNumber) {
    const ledgero::schema::Table& t = documentStaging(table);
    try {
        const QStringList posted = postedStagedNumbers(server, scratch, t.name);
        if (!posted.isEmpty())
            throw SaveError(postedStagingRefusal(t.name, posted));
        // A used number is refused before it marks the lines, or they would pass for posted ones.
        refuseUsedNumber(server, isOutbound(t) ? DocumentKind::Outbound : DocumentKind::Inbound, shownNumber);
        // The UPDATE has no WHERE, so every staged line carries the number, including lines still
        // marked from an earlier failed attempt.
        ledgero::run(scratch, Sql("UPDATE " + t.name + " SET " +
                                      QString::fromLatin1(ledgero::scratch::kStagedNumberColumn) + " = :n",
                                  {{":n", shownNumber}}));
    } catch (const SaveError&) {
        // A SaveError passes on unchanged, keeping its numberSpent flag; any other fault is
        // wrapped with the flag false.
        throw;
    } catch (const std::exception& e) {
        throw SaveError(saveFaultText(e));
    }
}

void addLedgerRow(Posting& posting, const QSqlRecord& line, DocumentKind kind, const QDateTime& date,
                  const QString& shownNumber) {
    const auto text = [&line](const char* column) { return lineText(line, column); };
    const auto number = [&line](const char* column) { return lineNumber(line, column); };
    ledgero::Tkucunmx row;
    row.Connection = posting.server;
    row.Statements = &posting.statements;
    row.bm = text("名称码");
    row.mc = text("名称");
    row.gg = text("名称号");
    row.tm = text("zcsb");
    row.rq = date;
    row.dw = text("dw");
    row.danhao = shownNumber;
    const QString word = QString::fromUtf8(kind == DocumentKind::Outbound ? "出库" : "入库");
    const QString remark = text("备注");
    row.zhaiyao = remark.isEmpty() ? word : word + "," + remark;
    // std::tie makes quantity, price and amount references to the fields of the document's side,
    // so the three assignments below fill either the outbound or the inbound columns.
    auto [quantity, price, amount] = kind == DocumentKind::Outbound
                                         ? std::tie(row.chukushuliang, row.chukudanjia, row.chukujine)
                                         : std::tie(row.rukushuliang, row.rukudanjia, row.rukujine);
    quantity = number("数量");
    price = number("单价");
    amount = number("金额");

    // A missing code throws DbError, not SaveError; saveFaultText still turns it into the same
    // kind of message.
    if (row.bm.isEmpty())
        throw ledgero::DbError(QString::fromUtf8("没有提供编码 "));
    const DocumentStock::Totals totals = posting.stock.totals(row.bm);
    row.kucunshuliang = totals.quantity;
    row.kucunjine = totals.value;
    row.kucundanjia = stockUnitCost(totals.quantity, totals.value);
    row.czy = text("czy");
    // Checked before the save began; stock that others moved meanwhile is checked again here.
    for (const auto& [what, value] :
         {std::pair{"库存数量", row.kucunshuliang}, std::pair{"库存金额", row.kucunjine},
          std::pair{"库存单价", row.kucundanjia}})
        requireStorable(row.mc + " " + QString::fromUtf8(what), value);
    // The row is added only after all three stock values have passed the storable check.
    row.Add();
}

void refuseUsedNumber(QSqlDatabase& server, DocumentKind kind, const QString& shownNumber) {
    const bool outbound = kind == DocumentKind::Outbound;
    QSqlQuery q = ledgero::run(
        server, Sql(QString("SELECT 1 FROM %1 WHERE NUMBER1 = :n LIMIT 1").arg(outbound ? "chuku" : "ruku"),
                    {{":n", shownNumber}}));
    // The flag is set to true because the number already stands on a posted document, so the
    // window must not offer it again.
    if (q.next())
        throw SaveError((outbound ? QString::fromUtf8("出库单号%1已经用过,请重新分配出库单号.")
                                  : QString::fromUtf8("入库单号%1已经用过,请重新分配入库单号."))
                            .arg(shownNumber),
                        true);
}

void moveRangePastUsedNumbers(QSqlDatabase& server, NumberRange& numbers) {
    const QString prefix = documentPrefix(numbers.kind());
    const QString first = numbers.first(), last = numbers.last();
    if (first.isEmpty() || last.isEmpty())
        return;
    try {
        QSqlQuery q = ledgero::run(
            server,
            Sql(QString("SELECT MAX(NUMBER1) FROM %1 WHERE NUMBER1 >= :lo AND NUMBER1 <= :hi AND "
                        "LENGTH(NUMBER1) = :len")
                    .arg(numbers.kind() == DocumentKind::Outbound ? "chuku" : "ruku"),
                {{":lo", prefix + first}, {":hi", prefix + last}, {":len", prefix.size() + first.size()}}));
        if (q.next() && !q.isNull(0))
            numbers.movePast(ledgero::readText(q.value(0)).mid(prefix.size()));
    } catch (const std::exception&) {
    }
}

void releaseStagedLines(QSqlDatabase& scratch, const QString& table, const QString& shownNumber) {
    const QString column = QString::fromLatin1(ledgero::scratch::kStagedNumberColumn);
    try {
        // Only lines marked with this number lose the mark, so lines claimed under another number
        // keep theirs.
        ledgero::run(scratch, Sql("UPDATE " + documentStaging(table).name + " SET " + column +
                                      " = '' WHERE " + column + " = :n",
                                  {{":n", shownNumber}}));
    } catch (const std::exception&) {
    }
}

void checkBeforeSave(QSqlDatabase& server, NumberRange& numbers, const std::function<void()>& check) {
    try {
        check();
    } catch (const SaveError& e) {
        // The same exception is thrown again after the range moves, so callers still see the
        // original refusal.
        if (e.numberSpent())
            moveRangePastUsedNumbers(server, numbers);
        throw;
    }
}

void postDocument(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table, NumberRange& numbers,
                  const QString& number, const std::function<void(Posting&)>& writes) {
    const QString staging = documentStaging(table).name;
    const DocumentKind kind = numbers.kind();
    const QString shownNumber = documentPrefix(kind) + number;
    checkBeforeSave(server, numbers, [&] { claimStagedLines(server, scratch, staging, shownNumber); });
    // vorn.ini is written before the database is locked: another program may hold the file's lock, and
    // waiting for it must keep no other workstation waiting. A save that dies from here on leaves a gap
    // in the numbers; the check inside the transaction keeps a number from being used twice. The save
    // goes on when the range no longer shows its number (assigned anew, or moved on by another window
    // of this folder that failed): that range is past it, and stays where it is.
    try {
        // If the number cannot be advanced, the claim is released and the error is thrown with
        // numberSpent false, since nothing was posted.
        numbers.advancePast(number);
    } catch (const std::exception& e) {
        releaseStagedLines(scratch, staging, shownNumber);
        throw SaveError(saveFaultText(e));
    }
    bool committing = false;
    try {
        ledgero::WriteTransaction transaction(server);
        Posting posting(server);
        // This is checked again inside the transaction, under the stock lock, because another
        // workstation may have used the number after the check in claimStagedLines.
        refuseUsedNumber(server, kind, shownNumber);
        writes(posting);
        posting.statements.finish();
        // This is set just before commit, so only a failure inside commit itself can have stored
        // the document.
        committing = true;
        transaction.commit();
    } catch (const std::exception& e) {
        // Rolled back by now, so nothing here waits with the database locked. The range is not moved
        // back: another window may show the number after it already, and a COMMIT whose answer was
        // lost (the connection gone) may have stored this document.
        const bool lost = ledgero::closeIfLost(server);
        // A document counts as maybe stored only when commit was reached and the connection was
        // then lost; in every other case the rollback left nothing, so the lines are released.
        const bool mayBeStored = committing && lost;
        if (!mayBeStored)
            releaseStagedLines(scratch, staging, shownNumber);
        const auto* refused = dynamic_cast<const SaveError*>(&e);
        const bool usedNumber = refused && refused->numberSpent();
        // Moving the range queries the server, so it is skipped when the connection is lost; the
        // number is then reported as spent through mayBeStored.
        if (usedNumber && !lost)
            moveRangePastUsedNumbers(server, numbers);
        throw SaveError(saveFaultText(e), usedNumber || mayBeStored);
    }
}

QString saveFaultText(const std::exception& e) {
    // SaveError is tested before DbError, so a save refusal keeps its own message; any other
    // exception falls back to what().
    if (const auto* save = dynamic_cast<const SaveError*>(&e))
        return save->message();
    if (const auto* db = dynamic_cast<const ledgero::DbError*>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace vorn::stock
