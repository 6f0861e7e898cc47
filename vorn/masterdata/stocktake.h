#pragma once
// Stocktaking without windows: the counted lines of the workstation's buffer YUE posted into pdyue,
// the open count rows listed, totalled, corrected and deleted, the analysis list of pdpkmx, and the
// count list written to an Excel sheet.
#include "ledgero/dbutil.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class QTableView;

namespace vorn::masterdata {

// The amount a buffer line shows while it is entered: quantity × price at four decimals.
double countLineAmount(double quantity, double unitPrice);

// A save refused for one of its lines before anything was stored; the window shows it after
// "保存失败: ".
class StocktakeRefusal : public ledgero::DbError {
public:
    using ledgero::DbError::DbError;
};

// Posts every buffer line whose quantity is not 0 (an empty quantity or price counts as 0) as one
// pdyue row: count time `countTime`, operator `operatorCode`, amount quantity × price unrounded, the
// typed remark as bz. All rows go in one write transaction on `server`; the buffer is emptied only
// after the commit. A line to be stored without goods is refused (StocktakeRefusal) by its row in
// the buffer and its key before anything is written. Throws ledgero::DbError before the commit,
// leaving pdyue and the buffer as they were.
struct StocktakePosting {
    int rows = 0;        // count rows stored
    QString bufferFault; // set when the count was stored but the buffer could not be emptied after it
};
StocktakePosting postStocktake(QSqlDatabase& server, QSqlDatabase& scratch, const QDateTime& countTime,
                               const QString& operatorCode);

// Open count rows (jzrq empty), all or those of one goods code: the correction's list with goods
// name, unit and model, and the query's list, which adds the operator's name (czymc) and sorts by id.
ledgero::Sql countCorrectionSql(const QSqlDatabase& db, const QString& goodsCode);
ledgero::Sql countQuerySql(const QSqlDatabase& db, const QString& goodsCode);
// Quantity SL and amount JE summed over the rows of countQuerySql.
ledgero::Sql countTotalsSql(const QSqlDatabase& db, const QString& goodsCode);

// Writes quantity, price and amount of count row `id`; deletes count row `id`.
void correctCount(QSqlDatabase& db, int id, double quantity, double unitPrice, double amount);
void deleteCount(QSqlDatabase& db, int id);

// The analysis rows of pdpkmx counted on `day`, with goods and operator names; with a location code
// only goods kept at that location.
ledgero::Sql countAnalysisSql(const QDate& day, const QString& locationCode);

// The query's grid in sheet "YUE" of a new workbook at `path`: a title, the date and the column captions
// in rows 1 to 3, then one row per grid row from row 4, as the grid shows them (numbers as number cells
// in the grid's formats). False, with the reason in `error`, when the file cannot be written.
bool writeCountSheet(const QTableView& list, const QString& path, QString* error = nullptr);

} // namespace vorn::masterdata
