#pragma once
// The goods side of the outbound document: the sale price a picked batch takes, and what the
// document writes back to the goods master (price levels, barcodes) or reloads from it.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <optional>

namespace vorn::stock {

// The customer's own price of a goods item (danjia); none when it has no row or the price is 0.
std::optional<double> customerPrice(QSqlDatabase& server, const QString& customerCode,
                                    const QString& goodsCode);

// The sale price of a picked goods row: the customer's price when given; else by the member card's
// first character: "0" cost dj0, "1" gold dj1, "2" ordinary dj2 (both dj3 for goods without member
// prices), blank or no card dj3. Any other card gives none, leaving the line's price as it is.
std::optional<double> salePriceFor(const QSqlRecord& goods, const QString& memberCard,
                                   std::optional<double> customerPrice);

// The sale price a picked goods row takes in the outbound document: without a member card, a
// fixed-price customer's own price when it has one; otherwise by the card (salePriceFor).
std::optional<double> pickedSalePrice(QSqlDatabase& server, const QSqlRecord& goods,
                                      const QString& memberCard, const QString& customerCode,
                                      bool fixedPrices);

// Stores `price` as the goods' price level of the member card ("1" dj1, "2" dj2, blank dj3); false,
// with nothing written, for a card that names no level.
bool saveMemberPrice(QSqlDatabase& server, const QString& goodsCode, const QString& memberCard, double price);
void saveBarcode(QSqlDatabase& server, const QString& goodsCode, const QString& barcode);

struct UnitAndCost {
    QString unit;
    double cost = 0;
};
// The goods' unit and cost price now; none when the code is not in the goods master.
std::optional<UnitAndCost> unitAndCost(QSqlDatabase& server, const QString& goodsCode);

// The remaining quantity of a stock batch; 0 when it no longer exists.
double batchRemaining(QSqlDatabase& server, int batchId);

} // namespace vorn::stock
