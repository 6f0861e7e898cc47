#include "vorn/stock/inbound_save.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "ledgero/fukuan.h"
#include "ledgero/kucun.h"
#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "vorn/pickers/picked_goods.h"
#include "vorn/shell/typed_input.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/outbound_save.h"

#include <QSqlQuery>
#include <map>

namespace vorn::stock {

using ledgero::roundTo;
using ledgero::Rround;
using ledgero::Sql;

namespace {

constexpr int kAmountDecimals = 4;
const QString kStaging = QStringLiteral("RUKU");

// The batch a return line was picked from: locked for the rest of the transaction on PostgreSQL
// (SQLite's write transaction already keeps other writers out), so what is read is what is changed.
ledgero::Where batchKey(const QSqlDatabase& server, int id, bool lock) {
    QString where = "where ID = :id";
    if (lock && ledgero::engineOf(server) == ledgero::Engine::PostgreSQL)
        where += " FOR UPDATE";
    return ledgero::Where(where, {{":id", id}});
}

} // namespace

QString shownInboundNumber(const QString& number) {
    return number.isEmpty() ? QString() : documentPrefix(DocumentKind::Inbound) + number;
}

double inboundLineAmount(double quantity, double unitPrice) {
    return Rround(quantity * unitPrice, kAmountDecimals);
}

namespace {

// What the refresh and the save write into a line: its amount and the header copies, the operator
// among them, so the posted line, its ledger row and the payment carry the one who saved.
LineValues headerValues(double quantity, double unitPrice, const InboundHeader& header) {
    return {
        {u("金额"), inboundLineAmount(quantity, unitPrice)},
        {u("经办人"), header.handler},
        {u("来源"), header.supplierName},
        {"LYM", header.supplierCode},
        {"rq", ledgero::dateValue(header.date)},
        {"NUMBER1", shownInboundNumber(header.number)},
        {"czy", header.operatorCode},
    };
}

// The line as the save posts it: its amount and the header copies, an emptied number as 0.
QSqlRecord completedLine(QSqlRecord line, const InboundHeader& header) {
    zeroEmptyNumbers(line, {"数量", "单价"});
    for (const auto& [column, value] :
         headerValues(lineNumber(line, "数量"), lineNumber(line, "单价"), header))
        line.setValue(column, value);
    return line;
}

// A line of negative quantity picked from a batch goes back to it; any other opens a new batch.
bool returnsToBatch(const QSqlRecord& line) {
    return lineNumber(line, "数量") < 0 && ledgero::readInt(line.value("kucunid")) != 0;
}

// The batches the return lines were picked from, as stored now.
std::map<int, BatchLevel> returnBatches(QSqlDatabase& server, const QList<QSqlRecord>& lines) {
    QStringList marks;
    ledgero::Binds binds;
    for (const QSqlRecord& line : lines) {
        if (!returnsToBatch(line))
            continue;
        marks << QString(":b%1").arg(marks.size());
        binds.emplace_back(marks.back(), ledgero::readInt(line.value("kucunid")));
    }
    std::map<int, BatchLevel> batches;
    if (marks.isEmpty())
        return batches;
    QSqlQuery q = ledgero::run(
        server,
        Sql("SELECT ID, qmkucun, qmjine, SHULIANG FROM kucun WHERE ID IN (" + marks.join(", ") + ")", binds));
    while (q.next())
        batches[ledgero::readInt(q.value(0))] = {ledgero::readDouble(q.value(1)),
                                                 ledgero::readDouble(q.value(2)),
                                                 ledgero::readDouble(q.value(3))};
    return batches;
}

// A return worth more than its batch holds would leave the batch worth less than nothing: refused
// with the return's amount and what the batch is worth before it, for the clerk to check the price.
QString returnValueText(const QSqlRecord& line, double amount, double batchValue) {
    const NumberKind kind = NumberKind::KeptMoney;
    return lineText(line, "名称") + u(" 退货金额 ") + numberDisplay(amount, kind) +
           u(" 超过该批次的库存金额 ") + numberDisplay(batchValue, kind);
}

} // namespace

void checkInbound(QSqlDatabase& server, const QList<QSqlRecord>& staged, const InboundHeader& header) {
    try {
        if (!header.number.isEmpty())
            refuseUsedNumber(server, DocumentKind::Inbound, shownInboundNumber(header.number));
        refuseLinesWithoutGoods(server, staged);
        QList<QSqlRecord> lines;
        for (const QSqlRecord& stagedLine : staged)
            lines.append(completedLine(stagedLine, header));
        std::map<int, BatchLevel> batches = returnBatches(server, lines);
        double total = 0;
        QList<GoodsMove> moves;
        for (const QSqlRecord& line : lines) {
            const QString name = lineText(line, "名称");
            for (const char* column : {"数量", "单价", "金额"})
                requireStorable(name + " " + u(column), lineNumber(line, column));
            total += lineNumber(line, "金额");
            const double quantity = lineNumber(line, "数量");
            double value = lineNumber(line, "金额");
            if (quantity < 0) {
                // A return moves its batch as the save will, several lines of one batch one after another.
                const auto found = batches.find(ledgero::readInt(line.value("kucunid")));
                if (found == batches.end())
                    throw SaveError(returnShortageText(line, 0));
                BatchLevel& batch = found->second;
                if (ledgero::quantityExceeds(-quantity, batch.quantity, batch.received))
                    throw SaveError(returnShortageText(line, batch.quantity));
                const double batchValue = batch.value;
                value = -drawFromBatch(batch, -quantity, -value);
                if (belowZero(batch))
                    throw SaveError(returnValueText(line, -value, batchValue));
            }
            moves.append({lineText(line, "名称码"), name, quantity, value});
        }
        requireStorable(u("合计金额"), total);
        refuseUnstorableStock(server, moves);
    } catch (const SaveError&) {
        throw;
    } catch (const std::exception& e) {
        throw SaveError(saveFaultText(e));
    }
}

QString supplierRequiredText() {
    return u("供货单位不能为空,必须选择，不能直接输入!");
}

QString returnShortageText(const QSqlRecord& line, double remaining) {
    return goodsLabel(line) + u("库存不足,退货，当前库存是：") +
           numberDisplay(remaining, NumberKind::Quantity);
}

InboundLineRefresh refreshInboundLine(QSqlDatabase& server, const QSqlRecord& line,
                                      const InboundHeader& header, bool returnMode) {
    InboundLineRefresh r;
    if (header.supplierCode.trimmed().isEmpty()) {
        r.error = supplierRequiredText();
        return r;
    }
    double quantity = lineNumber(line, "数量");
    r.error = signRuleFault(quantity, returnMode);
    if (!r.error.isEmpty()) {
        r.values = {{u("数量"), 0.0}};
        return r;
    }
    if (returnMode) {
        // A line without a batch has nothing to return against.
        double remaining = 0;
        ledgero::TKucun batch;
        batch.Connection = server;
        const int id = ledgero::readInt(line.value("kucunid"));
        if (id != 0 && batch.Get(batchKey(server, id, false)))
            remaining = batch.qmkucun;
        if (ledgero::quantityExceeds(-quantity, remaining, batch.SHULIANG)) {
            r.notice = returnShortageText(line, remaining);
            quantity = 0;
            r.values.append({u("数量"), 0.0});
        }
    }
    r.values.append(headerValues(quantity, lineNumber(line, "单价"), header));
    return r;
}

QList<PurchasePriceChange> purchasePriceChanges(const QList<QSqlRecord>& lines) {
    QList<PurchasePriceChange> changes;
    // A line without goods has no purchase price to change.
    for (const QSqlRecord& line : linesWithGoods(lines)) {
        const double price = lineNumber(line, "单价"), before = lineNumber(line, "ycbj");
        if (roundTo(price, kAmountDecimals) == roundTo(before, kAmountDecimals))
            continue;
        changes.append({lineText(line, "名称码"), price,
                        lineText(line, "名称") + "|" + lineText(line, "CD") + "|" + lineText(line, "名称号") +
                            "\n" + u("原单价：") + numberDisplay(before, NumberKind::Price) + "|" +
                            u("现进货单价：") + numberDisplay(price, NumberKind::Price) + "\n" +
                            u("要保存当前进货价吗？")});
    }
    return changes;
}

QList<PurchasePriceChange> acceptedPriceChanges(const QList<QSqlRecord>& lines, const QString& option,
                                                const std::function<bool(const QString&)>& ask) {
    QList<PurchasePriceChange> accepted;
    for (const PurchasePriceChange& change : purchasePriceChanges(lines))
        if (option == "0" || ask(change.question))
            accepted.append(change);
    return accepted;
}

void writeBackBarcode(QSqlDatabase& server, const QString& goodsCode, const QString& barcode) {
    ledgero::run(server, Sql("UPDATE mc SET tm = :tm WHERE bm = :bm", {{":tm", barcode}, {":bm", goodsCode}}),
                 u("在表mc中更新数据时出错: "));
}

namespace {

// One document being posted inside its transaction; each step writes one kind of row.
class InboundPoster {
public:
    InboundPoster(Posting& posting, const InboundHeader& header)
        : posting_(posting), server_(posting.server), header_(header),
          number_(shownInboundNumber(header.number)) {}

    void refuseUnknownSupplier() {
        QSqlQuery q = ledgero::run(
            server_, Sql("SELECT 1 FROM rukudanwei WHERE bm = :bm LIMIT 1", {{":bm", header_.supplierCode}}));
        if (!q.next())
            throw SaveError(supplierRequiredText());
    }

    void writePurchasePrice(const PurchasePriceChange& change) {
        posting_.statements.run(Sql("UPDATE mc SET dj0 = :dj, xgsj = :t WHERE bm = :bm",
                                    {{":dj", ledgero::decimal4(change.price)},
                                     {":t", header_.priceStamp},
                                     {":bm", change.goodsCode}}),
                                u("在表mc中更新数据时出错: "));
    }

    // The line as it is posted: amount and header copies as the refresh gives them.
    QSqlRecord completed(const QSqlRecord& line) const { return completedLine(line, header_); }

    void postLine(const QSqlRecord& line) {
        // Only a return line names a batch, the one it went back to; a received line's stays empty.
        QStringList skip = ledgero::scratch::inboundSkipList();
        if (!returnsToBatch(line))
            skip << "kucunid";
        ledgero::CopyStagingLine(server_, line, "ruku", skip, false, &posting_.statements);
    }

    void writeBackBarcode(const QSqlRecord& line) {
        posting_.statements.run(Sql("UPDATE mc SET tm = :tm WHERE bm = :bm",
                                    {{":tm", lineText(line, "zcsb")}, {":bm", lineText(line, "名称码")}}),
                                u("在表mc中更新数据时出错: "));
    }

    // Moves the stock of the line and returns the line as it is posted: a return that empties its
    // batch carries the batch's whole remaining value.
    QSqlRecord moveStock(QSqlRecord line) {
        if (returnsToBatch(line)) {
            returnToBatch(line, ledgero::readInt(line.value("kucunid")));
        } else {
            if (lineNumber(line, "数量") < 0)
                throw SaveError(returnShortageText(line, 0));
            openBatch(line);
        }
        return line;
    }

    void addPayment(double total) {
        ledgero::Tfukuan payment;
        payment.Connection = server_;
        payment.Statements = &posting_.statements;
        payment.DW = header_.supplierCode;
        payment.JE = total;
        payment.FS = header_.payment == InboundPayment::Bank ? u("银行") : u("现金");
        payment.rq = header_.date;
        payment.DH = number_;
        payment.CZY = header_.operatorCode;
        payment.Add();
    }

private:
    void openBatch(const QSqlRecord& line) {
        ledgero::TKucun batch;
        batch.Connection = server_;
        batch.RQ = header_.date;
        batch.GUIGE = lineText(line, "名称号");
        batch.BM = lineText(line, "名称码");
        batch.MC = lineText(line, "名称");
        batch.CHANDI = lineText(line, "CD");
        batch.PZWH = lineText(line, "pzwh");
        batch.SHULIANG = lineNumber(line, "数量");
        batch.DW = lineText(line, "DW");
        batch.DANJIA = lineNumber(line, "单价");
        batch.JINE = lineNumber(line, "金额");
        batch.BZ1 = lineText(line, "PH");
        batch.BZ2 = lineText(line, "备注");
        batch.YXQ = lineText(line, "YXQ");
        batch.qmkucun = batch.SHULIANG;
        batch.qmjine = batch.JINE;
        batch.Statements = &posting_.statements;
        batch.Add();
        posting_.stock.moved(batch.BM, batch.qmkucun, batch.qmjine);
    }

    // The batch moves by the quantity and amount the line stores. A quantity that brings the batch
    // to zero leaves it at exactly 0 and 0: the line then takes the batch's remaining value, so the
    // line, the ledger and the payment move by what the batch lost.
    void returnToBatch(QSqlRecord& line, int batchId) {
        ledgero::TKucun batch;
        batch.Connection = server_;
        batch.Statements = &posting_.statements;
        if (!batch.Get(batchKey(server_, batchId, true)))
            throw SaveError(returnShortageText(line, 0));
        const double quantityBefore = batch.qmkucun, valueBefore = batch.qmjine;
        const double q = lineNumber(line, "数量");
        const double scale = batch.SHULIANG;
        if (ledgero::quantityExceeds(-q, batch.qmkucun, scale))
            throw SaveError(returnShortageText(line, batch.qmkucun));
        if (ledgero::sameQuantity(-q, batch.qmkucun, scale))
            line.setValue(u("金额"), -batch.qmjine);
        const double a = lineNumber(line, "金额");
        const auto move = [q, a, scale](double& quantity, double& amount) {
            if (ledgero::sameQuantity(-q, quantity, scale)) {
                quantity = 0;
                amount = 0;
            } else {
                quantity += q;
                amount += a;
            }
        };
        move(batch.SHULIANG, batch.JINE);
        move(batch.qmkucun, batch.qmjine);
        batch.Updatekucunruku();
        if (ledgero::quantityExceeds(0, batch.qmkucun, scale))
            throw SaveError(returnShortageText(line, batch.qmkucun - q));
        if (belowZero({batch.qmkucun, batch.qmjine, scale}))
            throw SaveError(returnValueText(line, -a, batch.qmjine - a));
        posting_.stock.moved(batch.BM, batch.qmkucun - quantityBefore, batch.qmjine - valueBefore);
    }

    Posting& posting_;
    QSqlDatabase& server_;
    const InboundHeader& header_;
    QString number_;
};

} // namespace

InboundPosting postInbound(QSqlDatabase& server, QSqlDatabase& scratch, const InboundHeader& header,
                           const QList<PurchasePriceChange>& priceWrites, NumberRange& numbers) {
    if (header.number.isEmpty())
        throw SaveError(u("分配的入库单号已用完,请退出."));
    if (header.supplierCode.trimmed().isEmpty())
        throw SaveError(supplierRequiredText());
    QList<QSqlRecord> lines;
    try {
        for (const QSqlRecord& line : stagedLinesOf(scratch, kStaging))
            if (lineNumber(line, "数量") != 0)
                lines.append(line);
    } catch (const std::exception& e) {
        throw SaveError(saveFaultText(e));
    }
    if (lines.isEmpty())
        throw SaveError(u("没有内容"));
    checkBeforeSave(server, numbers, [&] { checkInbound(server, lines, header); });

    InboundPosting posting;
    posting.number = shownInboundNumber(header.number);
    posting.lines = int(lines.size());
    postDocument(server, scratch, kStaging, numbers, header.number, [&](Posting& shared) {
        InboundPoster poster(shared, header);
        poster.refuseUnknownSupplier();
        for (const QSqlRecord& line : lines)
            poster.writeBackBarcode(line);
        for (const PurchasePriceChange& change : priceWrites)
            poster.writePurchasePrice(change);
        double total = 0;
        for (const QSqlRecord& staged : lines) {
            const QSqlRecord line = poster.moveStock(poster.completed(staged));
            poster.postLine(line);
            addLedgerRow(shared, line, DocumentKind::Inbound, header.date, posting.number);
            total += lineNumber(line, "金额");
        }
        posting.total = roundTo(total, kAmountDecimals);
        requireStorable(u("合计金额"), posting.total);
        if (header.payment != InboundPayment::Unpaid) {
            poster.addPayment(posting.total);
            posting.paid = true;
        }
    });

    posting.stagingFault = emptyStagingAfterCommit(scratch, kStaging);
    return posting;
}

} // namespace vorn::stock
