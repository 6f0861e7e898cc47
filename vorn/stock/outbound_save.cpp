/*
 * Checks and posts an outbound document: staged CHUKU lines are refreshed into their posted form,
 * checked against the kucun batches they draw on, then written to the server in one transaction.
 * checkOutbound replays the save on in-memory BatchLevel copies and only reads, so its refusals
 * come before the clerk is asked for the payment. postOutbound then repeats the same draw-downs on
 * TKucun rows through OutboundPoster, in a fixed order: customer prices, the batch read, then per
 * line the draw-down, chuku row and ledger row, and finally the receipts. Both paths share
 * drawFromBatch and belowZero, so check and save agree.
 */
#include "vorn/stock/outbound_save.h"
#include "ledgero/utf8.h"

#include "ledgero/danjia.h"
#include "ledgero/dbutil.h"
#include "ledgero/kucun.h"
#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "vorn/shell/typed_input.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/posting_support.h"

#include <QSqlQuery>
#include <map>
#include <set>

namespace vorn::stock {

using ledgero::roundTo;
using ledgero::Rround;
using ledgero::Sql;

namespace {

// Every money amount is rounded to this many places: line amounts, the amount due, receipts and
// the below-zero value test.
constexpr int kCents = 2;
const QString kStaging = QStringLiteral("CHUKU");

// The line as the save posts it: the refresh's amounts and header copies, an emptied number as 0.
QSqlRecord postedForm(QSqlRecord line, const OutboundHeader& header) {
    zeroEmptyNumbers(line, {"数量", "单价", "shoujia"});
    for (const auto& [column, value] : refreshedValues(line, header))
        line.setValue(column, value);
    return line;
}

// A line's typed and computed numbers, by the names the clerk knows them by.
void requireStorableLine(const QSqlRecord& line) {
    // The trailing space separates the goods name from the caption, so each refusal names both the
    // line and the number that cannot be stored.
    const QString name = lineText(line, "名称") + " ";
    const std::pair<const char*, const char*> numbers[] = {
        {"数量", "数量"}, {"shoujia", "单价"}, {"shouje", "金额"}, {"单价", "成本价"}, {"金额", "成本金额"}};
    for (const auto& [column, caption] : numbers)
        requireStorable(name + u(caption), lineNumber(line, column));
}

} // namespace

QString shownOutboundNumber(const QString& number) {
    // An empty number stays empty instead of becoming the bare prefix; checkOutbound and
    // postOutbound test for that.
    return number.isEmpty() ? QString() : documentPrefix(DocumentKind::Outbound) + number;
}

LineAmounts lineAmounts(double quantity, double unitCost, double salePrice) {
    // Each amount is rounded on its own; e.g. a quantity of 3 at cost 1.333 gives 3.999, kept as
    // 4.00.
    return {Rround(quantity * unitCost, kCents), Rround(quantity * salePrice, kCents)};
}

LineValues refreshedValues(const QSqlRecord& line, const OutboundHeader& header) {
    // The amounts come from the line's quantity, unit cost (单价) and sale price (shoujia). The rest
    // are header copies, so every refresh restamps the line with the current date, customer,
    // number, card and operator.
    const LineAmounts amounts =
        lineAmounts(lineNumber(line, "数量"), lineNumber(line, "单价"), lineNumber(line, "shoujia"));
    return {
        {u("金额"), amounts.cost},
        {"shouje", amounts.sale},
        {u("日期"), ledgero::dateValue(header.date)},
        {u("经办人"), header.handler},
        {u("领料单位"), header.customerName},
        {"LLM", header.customerCode},
        {"NUMBER1", shownOutboundNumber(header.number)},
        {"hykh", header.memberCard},
        {"czy", header.operatorCode},
    };
}

QString signRuleFault(double quantity, bool isReturn) {
    // A quantity of zero passes both rules.
    if (isReturn && quantity > 0)
        return u("退货时数量请输入负数！");
    if (!isReturn && quantity < 0)
        return u("非退货时数量请输入正数！");
    return QString();
}

QString stockShortage(const QSqlRecord& line, double quantity, double remaining) {
    // Tests one line alone against the batch; documentStockShortage sums all lines of a batch
    // instead.
    if (!ledgero::quantityExceeds(quantity, remaining))
        return QString();
    return goodsLabel(line) + u("库存不足,将不能出库，当前库存是：") +
           numberDisplay(remaining, NumberKind::Quantity);
}

QString documentStockShortage(QSqlDatabase& server, const QList<QSqlRecord>& lines) {
    struct Demand {
        QSqlRecord firstLine;
        double quantity = 0;
    };
    std::map<int, Demand> demands;
    QList<int> order;
    // Lines are grouped by batch in first-seen order, so the refusal names the earliest short
    // batch. E.g. lines of 3 and 4 from a batch holding 5 sum to 7 and are refused, although each
    // fits alone.
    for (const QSqlRecord& line : lines) {
        const int id = ledgero::readInt(line.value("kucunid"));
        auto [at, added] = demands.try_emplace(id, Demand{line, 0});
        if (added)
            order.append(id);
        at->second.quantity += lineNumber(line, "数量");
    }
    // Without lines there is nothing to query, and the IN list would be empty.
    if (order.isEmpty())
        return QString();
    QStringList marks;
    ledgero::Binds binds;
    for (int id : order) {
        // One numbered placeholder per distinct batch ID binds the IDs rather than splicing them
        // into the SQL text.
        marks << QString(":b%1").arg(marks.size());
        binds.emplace_back(marks.back(), id);
    }
    QSqlQuery q = ledgero::run(
        server, Sql("SELECT ID, qmkucun, SHULIANG FROM kucun WHERE ID IN (" + marks.join(", ") + ")", binds));
    std::map<int, std::pair<double, double>> held; // remaining, received
    while (q.next())
        held[ledgero::readInt(q.value(0))] = {ledgero::readDouble(q.value(1)),
                                              ledgero::readDouble(q.value(2))};
    for (int id : order) {
        const auto batch = held.find(id);
        if (batch == held.end())
            continue;
        const Demand& d = demands.at(id);
        const auto [remaining, received] = batch->second;
        // The received quantity is passed as the scale of the comparison, as drawFromBatch and
        // belowZero do.
        if (ledgero::quantityExceeds(d.quantity, remaining, received))
            return goodsLabel(d.firstLine) + u("库存不足,将不能出库，当前库存是：") +
                   numberDisplay(remaining, NumberKind::Quantity);
    }
    return QString();
}

double drawFromBatch(BatchLevel& batch, double quantity, double amount) {
    // Quantities compare as entered: a thousandth more or less is no longer the whole batch.
    if (ledgero::sameQuantity(quantity, batch.quantity, batch.received)) {
        const double whole = batch.value;
        batch.quantity = 0;
        batch.value = 0;
        return whole;
    }
    batch.quantity -= quantity;
    batch.value -= amount;
    return amount;
}

bool belowZero(const BatchLevel& batch) {
    // The value is rounded to cents first, so a float residue such as -0.004 does not count as
    // below zero.
    return ledgero::quantityExceeds(0, batch.quantity, batch.received) || roundTo(batch.value, kCents) < 0;
}

double checkOutbound(QSqlDatabase& server, const QList<QSqlRecord>& staged, const OutboundHeader& header) {
    try {
        if (!header.number.isEmpty())
            refuseUsedNumber(server, DocumentKind::Outbound, shownOutboundNumber(header.number));
        refuseLinesWithoutGoods(server, staged);
        QList<QSqlRecord> lines;
        QStringList marks;
        ledgero::Binds binds;
        std::set<int> ids;
        // Each line is refreshed into its posted form before it is tested, so the numbers checked
        // are the ones the save writes. Each distinct batch ID gets one placeholder.
        for (const QSqlRecord& line : staged) {
            lines.append(postedForm(line, header));
            requireStorableLine(lines.back());
            const int id = ledgero::readInt(line.value("kucunid"));
            if (ids.insert(id).second) {
                marks << QString(":b%1").arg(marks.size());
                binds.emplace_back(marks.back(), id);
            }
        }
        const double due = amountDue(lines);
        requireStorable(u("合计金额"), due);
        // An empty document returns here, before a batch query with an empty IN list.
        if (lines.isEmpty())
            return due;

        std::map<int, BatchLevel> batches;
        QSqlQuery q =
            ledgero::run(server, Sql("SELECT ID, qmkucun, qmjine, SHULIANG FROM kucun WHERE ID IN (" +
                                         marks.join(", ") + ")",
                                     binds));
        while (q.next())
            batches[ledgero::readInt(q.value(0))] = {ledgero::readDouble(q.value(1)),
                                                     ledgero::readDouble(q.value(2)),
                                                     ledgero::readDouble(q.value(3))};
        QList<GoodsMove> moves;
        // Lines on the same batch share one BatchLevel in the map, so each draw sees what earlier
        // lines left, as the save's running TKucun does. moves records each line's change for the
        // stock check that follows.
        for (const QSqlRecord& line : lines) {
            const QString name = lineText(line, "名称");
            const auto found = batches.find(ledgero::readInt(line.value("kucunid")));
            if (found == batches.end())
                throw SaveError(name + u(" 库存批次不存在!"));
            BatchLevel& batch = found->second;
            const BatchLevel before = batch;
            drawFromBatch(batch, lineNumber(line, "数量"), lineNumber(line, "金额"));
            if (belowZero(batch))
                throw SaveError(name + u(" 出库后库存<0!"));
            requireStorable(name + u(" 批次库存数量"), batch.quantity);
            requireStorable(name + u(" 批次库存金额"), batch.value);
            moves.append({lineText(line, "名称码"), name, batch.quantity - before.quantity,
                          batch.value - before.value});
        }
        refuseUnstorableStock(server, moves);
        return due;
    } catch (const SaveError&) {
        throw;
    } catch (const std::exception& e) {
        throw SaveError(saveFaultText(e));
    }
}

bool CheckSalePriceAboveCost(const QList<QSqlRecord>& lines, const QString& option,
                             const std::function<bool(const QString&)>& ask) {
    // Any option other than "1" skips the check.
    if (option != "1")
        return true;
    for (const QSqlRecord& line : lines) {
        const double cost = lineNumber(line, "单价");
        // A cost of 0 never asks. The first No ends the loop, and the remaining lines go unasked.
        if (lineNumber(line, "shoujia") <= cost && cost != 0 &&
            !ask(goodsLabel(line) + u("售价不高于成本价,继续吗？")))
            return false;
    }
    return true;
}

double amountDue(const QList<QSqlRecord>& lines) {
    double due = 0;
    for (const QSqlRecord& line : lines)
        due += lineNumber(line, "shouje");
    // Rounding the sum of already rounded line amounts again removes float drift from the
    // addition.
    return roundTo(due, kCents);
}

QList<Receipt> receiptsFor(Settlement settlement, double due, double received) {
    // Credit and None record no receipt rows.
    if (settlement != Settlement::Cash && settlement != Settlement::Bank)
        return {};
    const double paid = roundTo(received, kCents);
    // Example: due 100.00 and received 95 give cash 95.00 plus discount 5.00; received 105 gives a
    // discount of -5.00; received 100 gives the cash row alone.
    const double discount = roundTo(due - paid, kCents);
    QList<Receipt> rows{{settlement == Settlement::Cash ? u("现金") : u("银行"), paid}};
    if (discount != 0)
        rows.append({u("优惠"), discount});
    return rows;
}

void checkReceipts(Settlement settlement, double due, double received) {
    for (const Receipt& receipt : receiptsFor(settlement, due, received))
        requireStorable(u("收款 ") + receipt.method, receipt.amount);
}

namespace {

// One sale being posted inside its transaction; each step writes one kind of row.
class OutboundPoster {
public:
    // number_ is the prefixed number that every posted row and receipt carries.
    OutboundPoster(Posting& posting, const OutboundHeader& header)
        : posting_(posting), header_(header), number_(shownOutboundNumber(header.number)) {}

    // A goods item on several lines keeps the price of the last one.
    void storeCustomerPrice(const QSqlRecord& line) {
        // Called for each line in order: the first line of a goods item adds the danjia row, and
        // later lines update that row.
        ledgero::Tdanjia price;
        price.Connection = posting_.server;
        price.Statements = &posting_.statements;
        price.dw = header_.customerCode;
        price.bm = lineText(line, "名称码");
        price.dj = lineNumber(line, "shoujia");
        const ledgero::Where key("where dw = :dw and bm = :bm", {{":dw", price.dw}, {":bm", price.bm}});
        if (price.isexists(key))
            price.Update(key);
        else
            price.Add();
    }

    // The batches of the document's lines, read in one statement. The stock lock is held, so nothing
    // else moves them meanwhile; a batch on several lines carries what is stored from line to line.
    void readBatches(const QList<QSqlRecord>& lines) {
        QStringList marks;
        ledgero::Binds binds;
        std::set<int> ids;
        for (const QSqlRecord& line : lines) {
            const int id = ledgero::readInt(line.value("kucunid"));
            // A batch is read once even when several lines draw on it.
            if (!ids.insert(id).second)
                continue;
            marks << QString(":b%1").arg(marks.size());
            binds.emplace_back(marks.back(), id);
        }
        if (marks.isEmpty())
            return;
        QSqlQuery q = ledgero::run(posting_.server,
                                   Sql("SELECT * FROM kucun WHERE ID IN (" + marks.join(", ") + ")", binds),
                                   ledgero::TKucun::prefixes().read);
        while (q.next()) {
            ledgero::TKucun batch;
            batch.Connection = posting_.server;
            batch.Statements = &posting_.statements;
            batch.readRecord(q.record());
            batches_.insert_or_assign(batch.ID, std::move(batch));
        }
    }

    // Draws the line down from its batch and returns the line as it is posted.
    QSqlRecord drawDown(QSqlRecord line) {
        // The line is refreshed again from header_, so the posted amounts match what checkOutbound
        // tested.
        line = postedForm(line, header_);
        const double quantity = lineNumber(line, "数量");

        const auto found = batches_.find(ledgero::readInt(line.value("kucunid")));
        if (found == batches_.end())
            throw SaveError(lineText(line, "名称") + u(" 库存批次不存在!"));
        ledgero::TKucun& batch = found->second;
        const double quantityBefore = batch.qmkucun, valueBefore = batch.qmjine;

        BatchLevel level{batch.qmkucun, batch.qmjine, batch.SHULIANG};
        // When the line empties the batch, the cost amount written back is the batch's whole
        // remaining value rather than quantity times cost.
        line.setValue(u("金额"), drawFromBatch(level, quantity, lineNumber(line, "金额")));
        batch.qmkucun = level.quantity;
        batch.qmjine = level.value;
        // The write moves the stored batch by this line's difference, and hands back what is stored
        // now, including draw-downs other workstations committed meanwhile.
        batch.Updatekucun();
        const QString name = lineText(line, "名称");
        // The checks run on the values Updatekucun handed back, not on the local draw.
        if (belowZero({batch.qmkucun, batch.qmjine, batch.SHULIANG}))
            throw SaveError(name + u(" 出库后库存<0!"));
        requireStorable(name + u(" 批次库存数量"), batch.qmkucun);
        requireStorable(name + u(" 批次库存金额"), batch.qmjine);
        posting_.stock.moved(batch.BM, batch.qmkucun - quantityBefore, batch.qmjine - valueBefore);
        return line;
    }

    void postLine(const QSqlRecord& line) {
        // The customer's code stays as its table holds it, so the line joins the customer's other rows.
        ledgero::CopyStagingLine(posting_.server, line, "chuku", ledgero::scratch::outboundSkipList(), true,
                                 &posting_.statements, {"LLM"});
    }

    void addLedgerRow(const QSqlRecord& line) {
        vorn::stock::addLedgerRow(posting_, line, DocumentKind::Outbound, header_.date, number_);
    }

    void addReceipt(const Receipt& receipt) {
        // Each receipt becomes one shoukuan row under the customer's code and the prefixed number.
        posting_.statements.run(Sql("INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, shi_jian, number1, czy) "
                                    "VALUES (:dw, :je, :fs, :sj, :n, :czy)",
                                    {{":dw", header_.customerCode},
                                     {":je", receipt.amount},
                                     {":fs", receipt.method},
                                     {":sj", ledgero::dateValue(header_.date)},
                                     {":n", number_},
                                     {":czy", header_.operatorCode}}),
                                u("向表shoukuan新增数据时出错: "));
    }

private:
    Posting& posting_;
    const OutboundHeader& header_;
    QString number_;
    std::map<int, ledgero::TKucun> batches_; // by ID
};

} // namespace

OutboundPosting postOutbound(QSqlDatabase& server, QSqlDatabase& scratch, const OutboundHeader& header,
                             double received, NumberRange& numbers) {
    // An empty number means the range is used up. It is refused before anything is read.
    if (header.number.isEmpty())
        throw SaveError(u("分配的出库单号已用完,请退出."));
    QList<QSqlRecord> lines;
    try {
        // A failure to read the staged lines becomes a SaveError worded by saveFaultText, like the
        // other checks.
        lines = stagedLinesOf(scratch, kStaging);
    } catch (const std::exception& e) {
        throw SaveError(saveFaultText(e));
    }
    if (lines.isEmpty())
        throw SaveError(u("没有内容"));
    double due = 0;
    // checkOutbound runs inside checkBeforeSave with the number range, and its due feeds
    // checkReceipts, so every refusal that needs no write comes before posting starts.
    checkBeforeSave(server, numbers, [&] { due = checkOutbound(server, lines, header); });
    checkReceipts(header.settlement, due, received);

    OutboundPosting posting;
    posting.number = shownOutboundNumber(header.number);
    posting.lines = int(lines.size());
    posting.received = received;
    postDocument(server, scratch, kStaging, numbers, header.number, [&](Posting& shared) {
        OutboundPoster poster(shared, header);
        // Fixed prices are stored first, inside the same transaction as the draw-downs.
        if (header.fixedPrices)
            for (const QSqlRecord& line : lines)
                poster.storeCustomerPrice(line);
        poster.readBatches(lines);
        QStringList goods;
        for (const QSqlRecord& line : lines)
            goods << lineText(line, "名称码");
        // stock.readAll receives every line's goods code, duplicates included, before the first
        // draw-down reports a move into it.
        shared.stock.readAll(goods);
        QList<QSqlRecord> posted;
        for (const QSqlRecord& line : lines) {
            posted.append(poster.drawDown(line));
            poster.postLine(posted.back());
            poster.addLedgerRow(posted.back());
        }
        // The due, and therefore the receipts, are taken from the lines as posted, inside the
        // transaction.
        posting.due = amountDue(posted);
        for (const Receipt& receipt : receiptsFor(header.settlement, posting.due, received))
            poster.addReceipt(receipt);
    });

    // Runs only after postDocument has returned, so the staging is emptied only once the sale is
    // committed; the outcome is handed back as stagingFault.
    posting.stagingFault = emptyStagingAfterCommit(scratch, kStaging);
    return posting;
}

QList<QSqlRecord> postedLines(QSqlDatabase& server, const QString& shownNumber) {
    // ORDER BY ID gives the delivery note one stable line order.
    QSqlQuery q = ledgero::run(
        server, Sql("SELECT * FROM chuku WHERE NUMBER1 = :n ORDER BY ID", {{":n", shownNumber}}));
    QList<QSqlRecord> lines;
    while (q.next())
        lines.append(q.record());
    return lines;
}

} // namespace vorn::stock
