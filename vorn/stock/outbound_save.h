#pragma once
// The outbound document without its window: the row refresh arithmetic, the price check, the
// receipts of a payment and the poster that turns the staged lines of the workstation's CHUKU table
// into one sale on the server, completely or not at all.
#include "vorn/stock/posting_support.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>

namespace vorn::stock {

class NumberRange;

enum class Settlement { None, Cash, Bank, Credit };

// The document header as the window holds it when the clerk refreshes or saves.
struct OutboundHeader {
    QDateTime date;
    QString number; // without prefix; empty when the window has no number
    QString customerCode;
    QString customerName;
    bool fixedPrices = false; // the customer's dxdj is "1": its sale prices are kept in danjia
    QString handler;
    QString memberCard;
    QString operatorCode;
    Settlement settlement = Settlement::None;
};

// "ch" + number, as the document shows and stores it; empty without a number.
QString shownOutboundNumber(const QString& number);

// Row refresh ------------------------------------------------------------------------------------

// A line's cost and sale amounts, each rounded to cents.
struct LineAmounts {
    double cost = 0;
    double sale = 0;
};
LineAmounts lineAmounts(double quantity, double unitCost, double salePrice);

// What the row refresh writes into a staged line: both amounts and the header copies.
LineValues refreshedValues(const QSqlRecord& line, const OutboundHeader& header);

// The sign rule: a return takes negative quantities, a sale positive ones. Empty when the quantity
// fits, else the refusal's text.
QString signRuleFault(double quantity, bool isReturn);

// The stock check: the refusal's text when the quantity exceeds what the batch holds, else empty.
QString stockShortage(const QSqlRecord& line, double quantity, double remaining);

// The stock check of a whole document, read only: every batch against the sum of its lines. The
// refusal's text for the first batch that holds too little, else empty. A batch that no longer
// exists is left to the save, which names it.
QString documentStockShortage(QSqlDatabase& server, const QList<QSqlRecord>& lines);

// What a batch holds while a document draws on it.
struct BatchLevel {
    double quantity = 0, value = 0;
    double received = 0; // what the batch came in with: the scale its quantities compare at
};
// Draws a line of `quantity` at cost `amount` from `batch` and returns the line's cost amount:
// selling what is left takes the batch's remaining value and leaves it at exactly 0 and 0.
double drawFromBatch(BatchLevel& batch, double quantity, double amount);
// Whether a batch after a draw-down holds less than nothing.
bool belowZero(const BatchLevel& batch);

// Every refusal of the save that needs no write, as the save itself would meet it: a number already
// used, a batch gone, a batch drawn below zero in quantity or value, a quantity, price or amount
// (typed, computed, summed, or a stock after the sale) that cannot be stored. Throws SaveError;
// reads only, so it runs before the clerk is asked for the payment. Returns the amount due.
double checkOutbound(QSqlDatabase& server, const QList<QSqlRecord>& lines, const OutboundHeader& header);

// The save's questions and payment ---------------------------------------------------------------

// Asks `ask` about every line whose sale price is not above a non-zero unit cost, while the option
// is "1"; false as soon as the clerk answers No.
bool CheckSalePriceAboveCost(const QList<QSqlRecord>& lines, const QString& option,
                             const std::function<bool(const QString& question)>& ask);

// The total of the lines' sale amounts, rounded to cents: what the customer owes.
double amountDue(const QList<QSqlRecord>& lines);

struct Receipt {
    QString method; // fang_shi: "现金", "银行" or "优惠"
    double amount = 0;
};
// The shoukuan rows of a payment: the amount received in cash or by bank and, when it differs from
// the amount due, a discount row for the rest, so the rows add up to the amount due. A credit sale,
// or none chosen, has none.
QList<Receipt> receiptsFor(Settlement settlement, double due, double received);
// Refuses (SaveError) receipt rows that cannot be stored.
void checkReceipts(Settlement settlement, double due, double received);

// Posting ----------------------------------------------------------------------------------------

struct OutboundPosting {
    QString number; // as stored on the posted rows ("ch" + number)
    int lines = 0;
    double due = 0;
    double received = 0;
    // Set when the sale was committed but the staged lines could not be emptied afterwards.
    QString stagingFault;
};

// Posts the staged lines under `header` in one write transaction on `server`: the customer's fixed
// prices, for each line the draw-down of its batch, the chuku row and the ledger row, then the
// receipts of `received`. The number advances in `numbers` just before the commit and is put back
// when the commit fails; the staged lines are emptied only after the commit. Throws SaveError.
OutboundPosting postOutbound(QSqlDatabase& server, QSqlDatabase& scratch, const OutboundHeader& header,
                             double received, NumberRange& numbers);

// The posted lines of a document, in their order: what the delivery note of a save prints.
QList<QSqlRecord> postedLines(QSqlDatabase& server, const QString& shownNumber);

} // namespace vorn::stock
