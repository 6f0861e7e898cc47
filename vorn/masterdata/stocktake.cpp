/*
 * Stocktake counts are posted from the workstation buffer YUE into pdyue, and the queries over
 * open count rows and pdpkmx are built here. postStocktake works in passes: it checks every
 * buffered line, inserts the lines with a quantity inside one write transaction, and empties YUE
 * only after the commit. A failure in that last step is reported rather than undoing the stored
 * count. The three open-count queries share openCounts, so they filter the same rows.
 */
#include "vorn/masterdata/stocktake.h"
#include "ledgero/utf8.h"

#include "gridspill/gridspill.h"
#include "ledgero/newfunc.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/reports/clear_table.h"
#include "vorn/widgets/numberformat.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QSqlRecord>
#include <QTableView>

namespace vorn::masterdata {
namespace {

// Appends the open-record condition on a.jzrq, then an optional goods code, then the tail. The
// code is trimmed: " A01 " binds "A01", and a blank code keeps every open row.
ledgero::Sql openCounts(const QSqlDatabase& db, QString select, const QString& goodsCode,
                        const QString& tail = {}) {
    select += "\nWHERE " + ledgero::openRecordCondition(db, "a.jzrq");
    ledgero::Binds binds;
    if (!goodsCode.trimmed().isEmpty()) {
        select += u(" AND (a.名称码 = :bm)");
        binds.emplace_back(":bm", goodsCode.trimmed());
    }
    return {select + tail, binds};
}

} // namespace

// Rounded to four decimals: 3 × 1.23456 = 3.70368 shows as 3.7037.
double countLineAmount(double quantity, double unitPrice) {
    return ledgero::Rround(quantity * unitPrice, 4);
}

StocktakePosting postStocktake(QSqlDatabase& server, QSqlDatabase& scratch, const QDateTime& countTime,
                               const QString& operatorCode) {
    QSqlQuery lines = ledgero::run(
        scratch,
        ledgero::Sql(u("SELECT key, 名称号, 名称码, 名称, cd, zcsb, pzwh, 数量, 单价, dw, ph, bz, 备注, yxq "
                       "FROM YUE ORDER BY rowid"),
                     {}));
    QSqlQuery insert(server);
    ledgero::prepare(
        insert,
        ledgero::Sql(u("INSERT INTO pdyue (rq, 名称号, 名称码, 名称, cd, zcsb, pzwh, 数量, 单价, 金额, "
                       "dw, ph, bz, yxq, czy) VALUES (:rq, :gg, :bm, :mc, :cd, :zcsb, :pzwh, :sl, "
                       ":dj, :je, :dw, :ph, :bz, :yxq, :czy)"),
                     {}));
    // Every line is checked before the first row is written; a line of 0 is never stored, so it
    // needs no goods.
    QList<QSqlRecord> counted;
    // Lines are numbered from 1 in rowid order, so a refusal names the line as the grid lists it.
    // The amount check runs on every line, zero lines included; those are kept here but skipped
    // when rows are written.
    for (qsizetype row = 1; lines.next(); ++row) {
        const QSqlRecord line = lines.record();
        const double quantity = ledgero::readDouble(line.value(u("数量")));
        if (quantity != 0) {
            if (const QString refusal = withoutGoodsRefusal(row, line); !refusal.isEmpty())
                throw StocktakeRefusal(refusal);
        }
        // Unrounded, the same product that is later bound as :je.
        const double amount = quantity * ledgero::readDouble(line.value(u("单价")));
        if (!fitsStoredNumber(amount))
            throw ledgero::DbError(unstorableRefusal(ledgero::readText(line.value(u("名称"))) + u(" 金额")));
        counted.append(line);
    }
    StocktakePosting posting;
    // All inserts share one transaction, and nothing is committed until every counted line is
    // written.
    ledgero::WriteTransaction transaction(server);
    for (const QSqlRecord& line : counted) {
        const auto text = [&line](const char* column) {
            return ledgero::textValue(ledgero::readText(line.value(u(column))));
        };
        const double quantity = ledgero::readDouble(line.value(u("数量")));
        if (quantity == 0)
            continue;
        const double price = ledgero::readDouble(line.value(u("单价")));
        // The remark the clerk typed is kept; the buffer's own bz is never filled by the entry.
        const QString remark = ledgero::readText(line.value(u("备注")));
        // Every row of one posting gets the same count time and operator.
        insert.bindValue(":rq", ledgero::dateValue(countTime));
        insert.bindValue(":gg", text("名称号"));
        insert.bindValue(":bm", text("名称码"));
        insert.bindValue(":mc", text("名称"));
        insert.bindValue(":cd", text("cd"));
        insert.bindValue(":zcsb", text("zcsb"));
        insert.bindValue(":pzwh", text("pzwh"));
        insert.bindValue(":sl", quantity);
        insert.bindValue(":dj", price);
        insert.bindValue(":je", quantity * price);
        insert.bindValue(":dw", text("dw"));
        insert.bindValue(":ph", text("ph"));
        // A blank typed remark falls back to the line's bz column.
        insert.bindValue(":bz", remark.isEmpty() ? text("bz") : ledgero::textValue(remark));
        insert.bindValue(":yxq", text("yxq"));
        insert.bindValue(":czy", ledgero::textValue(operatorCode));
        ledgero::exec(insert, "INSERT pdyue: ");
        ++posting.rows;
    }
    transaction.commit();
    // The count is already committed here, so a failure to empty YUE is returned in bufferFault
    // instead of being thrown.
    try {
        ClearTable("YUE", scratch);
    } catch (const std::exception& e) {
        posting.bufferFault = QString::fromUtf8(e.what());
    }
    return posting;
}

// Count rows with goods name, unit and model, ordered by id; a row whose goods code has no mc
// match still appears, with empty goods fields.
ledgero::Sql countCorrectionSql(const QSqlDatabase& db, const QString& goodsCode) {
    return openCounts(db,
                      u("SELECT a.id, a.rq, a.名称码, a.数量, a.单价, a.金额, b.mc, b.dw, b.gg FROM pdyue a\n"
                        " LEFT JOIN mc b ON b.bm = a.名称码"),
                      goodsCode, "\nORDER BY a.id");
}

// Same rows as the correction list, plus the operator's name looked up in PASS by code.
ledgero::Sql countQuerySql(const QSqlDatabase& db, const QString& goodsCode) {
    return openCounts(
        db,
        u("SELECT a.id, a.rq, a.名称码, a.数量, a.单价, a.金额, b.mc, b.dw, b.gg, c.czy AS czymc "
          "FROM pdyue a\n LEFT JOIN mc b ON b.bm = a.名称码\n LEFT JOIN PASS c ON c.bm = a.czy"),
        goodsCode, "\nORDER BY a.id");
}

// No ORDER BY tail, since the sums form a single row.
ledgero::Sql countTotalsSql(const QSqlDatabase& db, const QString& goodsCode) {
    return openCounts(db, u("SELECT SUM(a.数量) AS SL, SUM(a.金额) AS JE FROM pdyue a"), goodsCode);
}

// The amount is stored as passed and not recomputed from quantity and price.
void correctCount(QSqlDatabase& db, int id, double quantity, double unitPrice, double amount) {
    ledgero::run(db, ledgero::Sql(u("UPDATE pdyue SET 数量 = :sl, 单价 = :dj, 金额 = :je WHERE id = :id"),
                                  {{":sl", quantity}, {":dj", unitPrice}, {":je", amount}, {":id", id}}));
}

void deleteCount(QSqlDatabase& db, int id) {
    ledgero::run(db, ledgero::Sql("DELETE FROM pdyue WHERE id = :id", {{":id", id}}));
}

// The day is half-open, from 00:00 up to 00:00 of the next day. The location code is trimmed, and
// a blank one keeps every location.
ledgero::Sql countAnalysisSql(const QDate& day, const QString& locationCode) {
    QString text =
        "SELECT pdpkmx.rq, mc.mc, mc.gg, mc.tm, mc.dw, mc.cd, pdpkmx.sl, pdpkmx.je, PASS.czy AS czy1 "
        "FROM pdpkmx\n LEFT JOIN mc ON mc.bm = pdpkmx.bm\n LEFT JOIN PASS ON PASS.bm = pdpkmx.czy\n"
        "WHERE pdpkmx.rq >= :from AND pdpkmx.rq < :to";
    ledgero::Binds binds{{":from", ledgero::dateValue(QDateTime(day, QTime(0, 0)))},
                         {":to", ledgero::dateValue(QDateTime(day.addDays(1), QTime(0, 0)))}};
    if (!locationCode.trimmed().isEmpty()) {
        text += " AND (mc.hw = :hw)";
        binds.emplace_back(":hw", locationCode.trimmed());
    }
    return {text, binds};
}

// Each header is looked up lower-cased, then as written, then kept as it stands: "ID" finds "id",
// "名称码" finds its own key, and an unknown "xyz" stays "xyz".
bool writeCountSheet(const QTableView& list, const QString& path, QString* error) {
    static const QHash<QString, QString> captions = {
        {"id", "ID"},           {"rq", u("日期")},      {u("名称码"), u("编码")}, {u("数量"), u("数量")},
        {u("单价"), u("单价")}, {u("金额"), u("金额")}, {"mc", u("名称")},        {"dw", u("单位")},
        {"gg", u("规格")},      {"czymc", u("操作员")}};
    gridspill::SheetOptions sheet;
    sheet.sheetName = "YUE";
    sheet.titleLines = {u("盘点库存"), u("打印日期：") + dateDisplay(ledgero::currentDateTime().date())};
    if (const QAbstractItemModel* model = list.model()) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString field = model->headerData(c, Qt::Horizontal).toString();
            sheet.captions.insert(field, captions.value(field.toLower(), captions.value(field, field)));
        }
    }
    return gridspill::writeXlsx(list, path, sheet, error);
}

} // namespace vorn::masterdata
