#pragma once
// The statements behind the shared goods list QMC: the goods picker's list, the goods filter of the
// goods windows (BuildGoodsFilter) and the type-ahead pick. Every typed text and code is bound;
// LIKE patterns are escaped, and sort keys come from a fixed list.
#include "ledgero/dbutil.h"

#include <QString>
#include <optional>

namespace vorn {

// ORDER BY from a comma-separated sort text such as "mcfl,mc.gg". Every key must be one the goods
// lists sort by (any letter case; empty pieces are skipped); any other throws std::invalid_argument.
// Only the last key sorts descending when `lastDescending`; empty sort text gives an empty clause.
QString goodsOrderBy(const QString& sortText, bool lastDescending);

// The goods picker's list.
struct GoodsPickerFilter {
    bool stockMode = false;              // one row per goods item and stock batch (view mc_v)
    bool inStockOnly = false;            // stock mode only: batches with stock left
    QString name, mnemonic, barcode, gg; // name, barcode and 规格 match anywhere,
                                         // the mnemonic from its first character
    QString category, location;          // codes
    QString sort;                        // the picker's sort text
};
// Every statement is written for `engine`, so that the goods table's indexes serve its searches.
ledgero::Sql goodsPickerSql(ledgero::Engine engine, const GoodsPickerFilter& f);

// BuildGoodsFilter: the goods lists of the goods form, the batch stock query and the batch
// classification, each with its own columns and order of conditions.
enum class GoodsFilterKind { GoodsForm, BatchStockQuery, BatchClassification };

struct GoodsFilterValues {
    QString name, mnemonic, barcode, gg;
    QString category, location, memberFlag; // codes
    bool blankLocation = false, blankCategory = false, blankMemberFlag = false;
};
ledgero::Sql goodsFilterSql(ledgero::Engine engine, GoodsFilterKind kind, const GoodsFilterValues& v,
                            const QString& sort = {});

// Gives the data module's goods list the filter's statement and opens it.
void BuildGoodsFilter(GoodsFilterKind kind, const GoodsFilterValues& v, const QString& sort = {});

// The type-ahead goods pick of the entry windows.
enum class GoodsPickKind { Outbound, Inbound, Stocktake };
// The field the key is looked up in, by [option] select: "1" name, "2" mnemonic, "3" barcode,
// "4" 规格; anything else, a missing key included, the name.
enum class PickField { Name, Mnemonic, Barcode, Gg };
PickField pickFieldFromOption(const std::optional<QString>& select);

// Goods whose field contains `key`. The outbound pick and an inbound return read stock batches;
// `inStockOnly` keeps the outbound pick to batches with stock left.
ledgero::Sql goodsPickSql(ledgero::Engine engine, GoodsPickKind kind, bool returnTicked, bool inStockOnly,
                          PickField field, const QString& key);

} // namespace vorn
