#pragma once
// The inbound document without its window: the line refresh, the purchase-price questions and the
// poster that turns the staged lines of the workstation's RUKU table into one receipt of goods (or a
// return to the supplier) on the server, completely or not at all.
#include "vorn/stock/posting_support.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>

namespace vorn::stock {

class NumberRange;

enum class InboundPayment { Cash, Bank, Unpaid };

// The document header as the window holds it when the clerk refreshes or saves.
struct InboundHeader {
    QDateTime date;
    QString number; // without prefix; empty when the window has no number
    QString supplierCode;
    QString supplierName;
    QString handler;
    QString operatorCode;
    QString priceStamp; // the login's time stamp, stored with every purchase price written back
    InboundPayment payment = InboundPayment::Cash;
};

// "r" + number, as the document shows and stores it; empty without a number.
QString shownInboundNumber(const QString& number);

// Line refresh -----------------------------------------------------------------------------------

// A line's amount at four decimals.
double inboundLineAmount(double quantity, double unitPrice);

// The refusal of a line refresh (and of a save) without a supplier chosen through the picker.
QString supplierRequiredText();

// The refusal of a return larger than what its batch holds.
QString returnShortageText(const QSqlRecord& line, double remaining);

struct InboundLineRefresh {
    QString error;     // shown as an error: the refresh stopped there
    QString notice;    // shown as a notice: the quantity became 0 and the refresh went on
    LineValues values; // what the staged line takes
};
// The refresh of one staged line: the supplier requirement, the sign rule of the mode, in return
// mode the line's batch read for what it still holds, then the amount and the header copies.
InboundLineRefresh refreshInboundLine(QSqlDatabase& server, const QSqlRecord& line,
                                      const InboundHeader& header, bool returnMode);

// Every refusal of the save that needs no write: a number already used, a quantity, price or amount
// (typed, computed, the document's total, a goods item's stock after it) that cannot be stored.
// Throws SaveError; reads only, so it runs before the clerk is asked anything.
void checkInbound(QSqlDatabase& server, const QList<QSqlRecord>& lines, const InboundHeader& header);

// Purchase prices --------------------------------------------------------------------------------

struct PurchasePriceChange {
    QString goodsCode;
    double price = 0;
    QString question; // what the clerk is asked before it is written back
};
// The lines whose unit price differs from the goods' purchase price when they were picked, in order.
QList<PurchasePriceChange> purchasePriceChanges(const QList<QSqlRecord>& lines);
// The changes to write back: all of them when the option is "0", else those `ask` answers Yes to,
// line by line.
QList<PurchasePriceChange> acceptedPriceChanges(const QList<QSqlRecord>& lines, const QString& option,
                                                const std::function<bool(const QString& question)>& ask);

// Writes one line's barcode to its goods row.
void writeBackBarcode(QSqlDatabase& server, const QString& goodsCode, const QString& barcode);

// Posting ----------------------------------------------------------------------------------------

struct InboundPosting {
    QString number; // as stored on the posted rows ("r" + number)
    int lines = 0;
    double total = 0;  // the sum of the line amounts; the payment row's amount when one is written
    bool paid = false; // a fukuan row was written
    // Set when the document was committed but the staged lines could not be emptied afterwards.
    QString stagingFault;
};

// Posts the staged lines of quantity other than 0 under `header` in one write transaction on
// `server`: the lines' barcodes and the accepted purchase prices to the goods rows, for each line
// its ruku row, a new batch (or the return against its batch) and its ledger row, then the payment
// row unless unpaid. The number advances in `numbers` just before the commit and is put back when
// the commit fails; the staged lines are emptied only after the commit. Throws SaveError.
InboundPosting postInbound(QSqlDatabase& server, QSqlDatabase& scratch, const InboundHeader& header,
                           const QList<PurchasePriceChange>& priceWrites, NumberRange& numbers);

} // namespace vorn::stock
