#pragma once
// What the outbound and the inbound save share: their error, their staging tables read and written as
// plain rows, and the frame of a posting (a number never used twice, advanced just before the commit).
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <utility>

#include "ledgero/dbutil.h"

namespace vorn::stock {

class NumberRange;
enum class DocumentKind;

// A save that failed; the window shows "保存失败: " + message(). Nothing of it reached the server, except
// that a COMMIT whose answer was lost may have stored the document. numberSpent(): the document's number
// stands on a document, or may, so the window takes the range's current number before the next save;
// otherwise it may save again under the number it shows.
class SaveError : public std::runtime_error {
public:
    explicit SaveError(const QString& message, bool numberSpent = false);
    QString message() const { return message_; }
    bool numberSpent() const { return numberSpent_; }

private:
    QString message_;
    bool numberSpent_;
};

// A column of a staged or posted line, by its name: as a number, as text.
double lineNumber(const QSqlRecord& line, const char* column);
QString lineText(const QSqlRecord& line, const char* column);
// Name, model (规格) and origin, as the line questions and refusals name the goods.
QString goodsLabel(const QSqlRecord& line);

// Refuses (SaveError) the first line that holds no goods, or whose goods are no longer in the goods
// list, naming it by its row as the grid shows it (`lines` in their order, from 1) and its key or its
// goods. Reads the goods of all lines in one statement.
void refuseLinesWithoutGoods(QSqlDatabase& server, const QList<QSqlRecord>& lines);

// Refuses (SaveError) a number that cannot be stored (fitsStoredNumber): `what` names it for the
// clerk, e.g. the goods and the column.
void requireStorable(const QString& what, double value);
// Sets the named number columns of `line` that hold no number to 0, so an emptied cell is posted
// as 0 and never as NULL.
void zeroEmptyNumbers(QSqlRecord& line, std::initializer_list<const char*> columns);

// The unit cost the ledger shows for a goods item's stock: its value over its quantity, 0 without
// stock.
double stockUnitCost(double quantity, double value);

// A goods item's stock moved by one line of a document, in the order of the lines.
struct GoodsMove {
    QString goodsCode;
    QString label; // names the goods in a refusal
    double quantity = 0, value = 0;
};
// Refuses (SaveError) moves after which a goods item's stock over all its batches, or the unit cost
// its ledger row shows, could not be stored. Reads only.
void refuseUnstorableStock(QSqlDatabase& server, const QList<GoodsMove>& moves);

// Column values written into a staged line, by column name.
using LineValues = QList<std::pair<QString, QVariant>>;

// The lines of staging table `table` (CHUKU or RUKU) in the order they were entered. Any other name
// throws std::invalid_argument before anything runs.
QList<QSqlRecord> stagedLinesOf(QSqlDatabase& scratch, const QString& table);
// Removes the lines of quantity 0 (or none); returns how many lines are left.
int dropZeroQuantityLines(QSqlDatabase& scratch, const QString& table);
void emptyStaging(QSqlDatabase& scratch, const QString& table);
// Empties the staging table once its document is committed: the text of the fault when it could not
// (the document stands; the clerk empties the lines with <取消>), else empty.
QString emptyStagingAfterCommit(QSqlDatabase& scratch, const QString& table);
// Writes `values` into the staged line `id`; every name must be a column of the staging table.
void writeStagedLine(QSqlDatabase& scratch, const QString& table, int id, const LineValues& values);

// The stock of goods items over all their batches during one posting: each item's is read once, the
// first time a line asks for it, and then carried forward in memory as the lines move its batches.
// The stock lock keeps every other save out meanwhile, so nothing else moves them.
class DocumentStock {
public:
    explicit DocumentStock(ledgero::PreparedStatements& statements);

    // A batch of `goodsCode` moved by `quantity` and `value` (as stored, after minus before).
    void moved(const QString& goodsCode, double quantity, double value);

    struct Totals {
        double quantity = 0, value = 0;
    };
    // The goods' stock now, every move so far included.
    Totals totals(const QString& goodsCode);
    // Reads the stock of all `goodsCodes` in one statement, before any of them moves.
    void readAll(const QStringList& goodsCodes);

private:
    ledgero::PreparedStatements& statements_;
    std::map<QString, Totals> known_; // by case-folded code, as the database compares codes
};

// What the lines of one posting share inside its write transaction: the statements, each prepared
// once, and the goods' running stock. Constructing it takes the stock lock, so it comes first.
struct Posting {
    explicit Posting(QSqlDatabase& server);

    QSqlDatabase& server;
    ledgero::PreparedStatements statements;
    DocumentStock stock;
};

// Lines of a posted document that are still staged (the program died between the commit and the
// emptying of the staging table) are recognised by the number they were staged for.
// The numbers the lines of `table` were staged for that already stand on posted lines of that kind.
QStringList postedStagedNumbers(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table);
// True when `line` was staged for one of `posted`.
bool stagedForPosted(const QSqlRecord& line, const QStringList& posted);
// "出库单ch0000000007已经保存过" / "入库单r…已经保存过", naming every number.
QString postedDocumentText(const QString& table, const QStringList& posted);
// Why a save refuses such lines.
QString postedStagingRefusal(const QString& table, const QStringList& posted);
// The first step of a save: refuses (SaveError) lines staged for a posted document and a number that
// is already used, then marks every staged line with `shownNumber`, before anything is posted.
void claimStagedLines(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table,
                      const QString& shownNumber);
// Takes the mark off lines of a document that was not stored, so they may be saved under another
// number. Failures are ignored: the save is failing already.
void releaseStagedLines(QSqlDatabase& scratch, const QString& table, const QString& shownNumber);

// Appends the ledger row of a posted line: its quantity, unit price and amount on the document's side
// (inbound or outbound), and the goods' stock over all its batches after the line.
void addLedgerRow(Posting& posting, const QSqlRecord& line, DocumentKind kind, const QDateTime& date,
                  const QString& shownNumber);

// Refuses (SaveError, its number spent) a document number that already stands on a posted line of
// that kind, so a number is never used twice, whatever vorn.ini says.
void refuseUsedNumber(QSqlDatabase& server, DocumentKind kind, const QString& shownNumber);
// Moves the current number of `numbers` past the highest number of its range that a posted document
// holds, when it is not past it already. Failures are ignored.
void moveRangePastUsedNumbers(QSqlDatabase& server, NumberRange& numbers);
// Runs `check` of a document about to be saved under a number of `numbers`; when it refuses that number
// as used, the range moves past the used numbers before the refusal goes on, so the number the window
// takes next is free.
void checkBeforeSave(QSqlDatabase& server, NumberRange& numbers, const std::function<void()>& check);

// Posts the lines staged in `table` as the document `number` of `numbers`, completely or not at all:
// claims the lines, moves the range's current number on, then runs `writes` in one write transaction
// after the stock lock and the check that no posted document has the number, and commits. The range
// is never moved back. On a failure the lines are released, unless a COMMIT whose answer was lost may
// have stored the document; a number found used moves the range past the used ones. Throws SaveError.
void postDocument(QSqlDatabase& server, QSqlDatabase& scratch, const QString& table, NumberRange& numbers,
                  const QString& number, const std::function<void(Posting&)>& writes);

// The text a failed save shows after "保存失败: ", whatever kind of error it was.
QString saveFaultText(const std::exception& e);

} // namespace vorn::stock
