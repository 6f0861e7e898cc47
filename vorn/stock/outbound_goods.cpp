/*
 * Works out the sale price a picked goods row takes, and writes price levels and barcodes back to
 * the goods master mc. The customer's own danjia price is used only for a fixed-price customer
 * with a blank card. Otherwise the member card's first character picks a price column from the
 * goods row. saveMemberPrice maps the card to the one column it may overwrite. The remaining
 * helpers each read or update a single mc or kucun row, found by code or ID.
 */
#include "vorn/stock/outbound_goods.h"

#include "ledgero/danjia.h"
#include "ledgero/dbutil.h"
#include "ledgero/kucun.h"
#include "ledgero/newfunc.h"

#include <QSqlQuery>

namespace vorn::stock {

using ledgero::Sql;

namespace {

// The price-level column of a member card; empty when the card names none.
QString memberPriceColumn(const QString& memberCard) {
    // Traced: "" gives dj3, "1…" dj1 and "2…" dj2, while a card starting with "0" names no column,
    // so saveMemberPrice never overwrites the dj0 cost level.
    const QString card = memberCard.trimmed();
    if (card.isEmpty())
        return "dj3";
    if (memberCard.startsWith('1'))
        return "dj1";
    if (memberCard.startsWith('2'))
        return "dj2";
    return QString();
}

} // namespace

std::optional<double> customerPrice(QSqlDatabase& server, const QString& customerCode,
                                    const QString& goodsCode) {
    ledgero::Tdanjia price;
    price.Connection = server;
    // A stored price of 0 counts as no price, so the line falls through to the card's price level
    // instead of selling at 0.
    if (!price.Get(
            ledgero::Where("where bm = :bm and dw = :dw", {{":bm", goodsCode}, {":dw", customerCode}})) ||
        price.dj == 0)
        return std::nullopt;
    return price.dj;
}

std::optional<double> salePriceFor(const QSqlRecord& goods, const QString& memberCard,
                                   std::optional<double> customerPrice) {
    if (customerPrice)
        return customerPrice;
    const auto price = [&goods](const char* column) { return ledgero::readDouble(goods.value(column)); };
    // ywhuiyuan "1" marks goods with member price levels; on other goods, cards "1" and "2" fall
    // back to dj3, e.g. card "1234" takes dj3.
    const bool memberPrices = ledgero::readText(goods.value("ywhuiyuan")) == "1";
    // An empty card becomes a space so it shares the blank branch: both "" and " 12" take dj3.
    const QChar first = memberCard.isEmpty() ? QChar(' ') : memberCard.front();
    if (first == ' ')
        return price("dj3");
    if (first == '0')
        return price("dj0");
    if (first == '1')
        return price(memberPrices ? "dj1" : "dj3");
    if (first == '2')
        return price(memberPrices ? "dj2" : "dj3");
    return std::nullopt;
}

std::optional<double> pickedSalePrice(QSqlDatabase& server, const QSqlRecord& goods,
                                      const QString& memberCard, const QString& customerCode,
                                      bool fixedPrices) {
    std::optional<double> own;
    // The customer's price is looked up only for a blank card on a fixed-price customer, so any
    // card wins over the customer's own price.
    if (memberCard.trimmed().isEmpty() && fixedPrices)
        own = customerPrice(server, customerCode, ledgero::readText(goods.value("bm")));
    return salePriceFor(goods, memberCard, own);
}

bool saveMemberPrice(QSqlDatabase& server, const QString& goodsCode, const QString& memberCard,
                     double price) {
    const QString column = memberPriceColumn(memberCard);
    if (column.isEmpty())
        return false;
    // The price levels are decimal(20,4) columns.
    ledgero::run(server, Sql("UPDATE mc SET " + column + " = :dj WHERE bm = :bm",
                             {{":dj", ledgero::roundTo(price, 4)}, {":bm", goodsCode}}));
    return true;
}

void saveBarcode(QSqlDatabase& server, const QString& goodsCode, const QString& barcode) {
    ledgero::run(server,
                 Sql("UPDATE mc SET tm = :tm WHERE bm = :bm", {{":tm", barcode}, {":bm", goodsCode}}));
}

std::optional<UnitAndCost> unitAndCost(QSqlDatabase& server, const QString& goodsCode) {
    // The dj0 column, the cost price level, is returned as the cost.
    QSqlQuery q = ledgero::run(server, Sql("SELECT dw, dj0 FROM mc WHERE bm = :bm", {{":bm", goodsCode}}));
    if (!q.next())
        return std::nullopt;
    return UnitAndCost{ledgero::readText(q.value(0)), ledgero::readDouble(q.value(1))};
}

double batchRemaining(QSqlDatabase& server, int batchId) {
    ledgero::TKucun batch;
    batch.Connection = server;
    batch.Get(ledgero::Where("where ID = :id", {{":id", batchId}}));
    return batch.qmkucun;
}

} // namespace vorn::stock
