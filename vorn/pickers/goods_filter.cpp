/*
 * Builds the bound SQL statements behind the shared goods list: the picker's list, the goods
 * windows' filter and the type-ahead pick. Each builder fills a Conditions with one parenthesised
 * condition per value that is filled in. goodsPickerSql and goodsFilterSql start with the
 * free-goods condition; goodsPickSql starts with its key match. Conditions joins the parts under a
 * single WHERE and collects their binds in the same order. goodsOrderBy turns the sort text into
 * an ORDER BY built only from a fixed key list. BuildGoodsFilter hands the statement to the data
 * module's goods list. Typed values reach the statement only as binds; column names, selects and
 * sort keys are fixed text.
 */
#include "vorn/pickers/goods_filter.h"

#include "vorn/shell/data_module.h"

#include <QStringList>
#include <stdexcept>

namespace vorn {
using ledgero::Sql;

namespace {

// Conditions joined with AND into one WHERE line; each brings its own bound values.
class Conditions {
public:
    // The engine is fixed for the whole statement, so every LIKE it adds is written for the same
    // database.
    explicit Conditions(ledgero::Engine engine) : engine_(engine) {}
    // Text and binds are kept apart: parts_ is joined only in statement(), while binds_ grows in
    // the order conditions are added. Each builder uses any one placeholder at most once per
    // statement.
    void add(const QString& text, ledgero::Binds binds = {}) {
        parts_ << text;
        binds_.insert(binds_.end(), binds.begin(), binds.end());
    }
    void addLike(const QString& column, const QString& placeholder, const QString& pattern) {
        add("(" + ledgero::caseFreeLike(engine_, column, placeholder) + ")", {{placeholder, pattern}});
    }
    void addEqual(const QString& column, const QString& placeholder, const QString& value) {
        add("(" + column + " = " + placeholder + ")", {{placeholder, value}});
    }
    Sql statement(const QString& select, const QString& orderBy = {}) const {
        // The WHERE is never empty, because every builder adds a condition before asking for the
        // statement.
        QString text = select + "\nWHERE " + parts_.join(" AND ");
        if (!orderBy.isEmpty())
            text += "\n" + orderBy;
        return Sql(text, binds_);
    }

private:
    ledgero::Engine engine_;
    QStringList parts_;
    ledgero::Binds binds_;
};

// A goods row whose xz is '1' is held by a dual list's chosen side. COALESCE lets a NULL mark
// count as free.
const QString kFree = QStringLiteral("(COALESCE(mc.xz,'')<>'1')");

// Text of only spaces counts as no filter.
bool active(const QString& value) {
    return !value.trimmed().isEmpty();
}

} // namespace

QString goodsOrderBy(const QString& sortText, bool lastDescending) {
    // This list is the only thing that decides what sort text reaches the statement. Pieces are
    // compared after trimming and lower-casing.
    static const QStringList known{"mcfl",  "xgsj",  "mc.mc",   "mc.zjm",  "mc.gg",
                                   "mc.cd", "mc.tm", "mc.pzwh", "mc.xgsj", "mc.id"};
    QStringList keys;
    // Example: " MCFL, ,mc.gg" gives the keys mcfl and mc.gg, because the middle piece is empty
    // and is skipped.
    for (const QString& piece : sortText.split(',')) {
        const QString key = piece.trimmed().toLower();
        if (key.isEmpty())
            continue;
        if (!known.contains(key))
            throw std::invalid_argument("unknown goods sort key: " + piece.toStdString());
        keys << key;
    }
    if (keys.isEmpty())
        return {};
    // Empty values sort as the lowest on both engines.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Example: "mcfl,mc.gg" with lastDescending gives "ORDER BY mcfl NULLS FIRST, mc.gg DESC
        // NULLS LAST".
        const bool descending = lastDescending && i == keys.size() - 1;
        keys[i] += descending ? " DESC NULLS LAST" : " NULLS FIRST";
    }
    return "ORDER BY " + keys.join(", ");
}

Sql goodsPickerSql(ledgero::Engine engine, const GoodsPickerFilter& f) {
    Conditions c(engine);
    c.add(kFree);
    // inStockOnly is ignored unless stockMode is set.
    if (f.stockMode && f.inStockOnly)
        c.add("(mc.qmkucun>0)");
    // The picker's values are passed as typed, and active() only decides whether a condition is
    // added. Name, barcode and gg match anywhere, while the mnemonic matches from its start.
    if (active(f.name))
        c.addLike("mc.mc", ":name", ledgero::likeContains(f.name));
    if (active(f.mnemonic))
        c.addLike("mc.zjm", ":zjm", ledgero::likePrefix(f.mnemonic));
    if (active(f.barcode))
        c.addLike("mc.tm", ":tm", ledgero::likeContains(f.barcode));
    if (active(f.gg))
        c.addLike("mc.gg", ":gg", ledgero::likeContains(f.gg));
    if (active(f.category))
        c.addEqual("mc.mcfl", ":mcfl", f.category);
    if (active(f.location))
        c.addEqual("mc.hw", ":hw", f.location);
    // Stock mode reads the view mc_v under the alias mc, so every "mc." column in the conditions
    // works for both sources.
    return c.statement(f.stockMode ? "SELECT * FROM mc_v mc" : "SELECT * FROM mc",
                       goodsOrderBy(f.sort, true));
}

Sql goodsFilterSql(ledgero::Engine engine, GoodsFilterKind kind, const GoodsFilterValues& v,
                   const QString& sort) {
    // The order vectors below list these elements per kind, which sets the order of the AND parts
    // and of their binds.
    enum Element {
        Name,
        Mnemonic,
        Barcode,
        Gg,
        Category,
        Location,
        BlankLocation,
        BlankCategory,
        BlankMemberFlag,
        MemberFlag
    };
    std::vector<Element> order;
    QString select;
    // hw1 and mcfl1 carry the location and category names looked up by code. The LEFT JOINs keep
    // goods that have no such code.
    const QString named = "SELECT mc.*, ckmc.mc AS hw1, mcfl.mc AS mcfl1";
    const QString joins = "\n LEFT JOIN ckmc ON ckmc.bm=mc.hw\n LEFT JOIN mcfl ON mcfl.bm=mc.mcfl";
    const QString withMemberName =
        named + ", dmyw.mc AS ywhuiyuan1 FROM mc" + joins + "\n LEFT JOIN dmyw ON dmyw.bm=mc.ywhuiyuan";
    switch (kind) {
    case GoodsFilterKind::GoodsForm:
        order = {Name, Mnemonic, Barcode, Gg, Category, Location};
        select = withMemberName;
        break;
    case GoodsFilterKind::BatchStockQuery:
        order = {Name, Mnemonic, Barcode, Gg, Location, Category};
        select = named + " FROM mc" + joins;
        break;
    case GoodsFilterKind::BatchClassification:
        // A blank check and a code for the same field can both be set. Both must then hold, so,
        // for example, blankLocation with location "01" matches no rows.
        order = {Name, BlankLocation, BlankCategory, BlankMemberFlag, Mnemonic, Barcode,
                 Gg,   Location,      Category,      MemberFlag};
        select = withMemberName;
        break;
    }
    // The batch classification scans barcodes from their first character.
    const bool barcodePrefix = kind == GoodsFilterKind::BatchClassification;

    Conditions c(engine);
    c.add(kFree);
    for (Element e : order) {
        switch (e) {
        case Name:
            if (active(v.name))
                c.addLike("mc.mc", ":name", ledgero::likeContains(v.name.trimmed()));
            break;
        case Mnemonic:
            if (active(v.mnemonic))
                c.addLike("mc.zjm", ":zjm", ledgero::likePrefix(v.mnemonic.trimmed()));
            break;
        case Barcode:
            // Only the batch classification matches barcodes from their start; the other kinds
            // match them anywhere.
            if (active(v.barcode))
                c.addLike("mc.tm", ":tm",
                          barcodePrefix ? ledgero::likePrefix(v.barcode.trimmed())
                                        : ledgero::likeContains(v.barcode.trimmed()));
            break;
        case Gg:
            if (active(v.gg))
                c.addLike("mc.gg", ":gg", ledgero::likeContains(v.gg.trimmed()));
            break;
        case Category:
            if (active(v.category))
                c.addEqual("mc.mcfl", ":mcfl", v.category.trimmed());
            break;
        case Location:
            if (active(v.location))
                c.addEqual("mc.hw", ":hw", v.location.trimmed());
            break;
        case BlankLocation:
            if (v.blankLocation)
                c.add("(COALESCE(mc.hw,'')='')");
            break;
        case BlankCategory:
            if (v.blankCategory)
                c.add("(COALESCE(mc.mcfl,'')='')");
            break;
        case BlankMemberFlag:
            if (v.blankMemberFlag)
                c.add("(COALESCE(mc.ywhuiyuan,'')='')");
            break;
        case MemberFlag:
            if (active(v.memberFlag))
                c.addEqual("mc.ywhuiyuan", ":yw", v.memberFlag.trimmed());
            break;
        }
    }
    // Goods windows sort every key ascending.
    return c.statement(select, goodsOrderBy(sort, false));
}

void BuildGoodsFilter(GoodsFilterKind kind, const GoodsFilterValues& v, const QString& sort) {
    // The statement is written for the engine of the data module's connection, and the data module
    // reruns its shared goods list with it.
    VORN_DATA->requeryGoods(goodsFilterSql(ledgero::engineOf(VORN_DATA->AC_VORNZ), kind, v, sort));
}

PickField pickFieldFromOption(const std::optional<QString>& select) {
    // A missing option reads as empty. Only "2", "3" and "4", after trimming, choose another
    // field; everything else gives the name.
    const QString s = select.value_or(QString()).trimmed();
    if (s == "2")
        return PickField::Mnemonic;
    if (s == "3")
        return PickField::Barcode;
    if (s == "4")
        return PickField::Gg;
    return PickField::Name;
}

Sql goodsPickSql(ledgero::Engine engine, GoodsPickKind kind, bool returnTicked, bool inStockOnly,
                 PickField field, const QString& key) {
    QString select;
    switch (kind) {
    case GoodsPickKind::Outbound:
        select = "SELECT * FROM mc_v mc";
        break;
    case GoodsPickKind::Inbound:
        // A return reads stock batches, so that copyGoods can give the line the batch's kucunid.
        select = returnTicked ? "SELECT * FROM mc_v mc" : "SELECT * FROM mc";
        break;
    case GoodsPickKind::Stocktake:
        // A stocktake reads plain goods, with the location name joined as hw1.
        select = "SELECT mc.*, ckmc.mc AS hw1 FROM mc\n LEFT JOIN ckmc ON ckmc.bm=mc.hw";
        break;
    }
    const char* column = "mc.mc";
    switch (field) {
    case PickField::Name:
        break;
    case PickField::Mnemonic:
        column = "mc.zjm";
        break;
    case PickField::Barcode:
        column = "mc.tm";
        break;
    case PickField::Gg:
        column = "mc.gg";
        break;
    }
    Conditions c(engine);
    // The key is matched anywhere in the chosen field, including the mnemonic, which the picker's
    // list matches only from its start.
    c.addLike(column, ":key", ledgero::likeContains(key));
    // Only the outbound pick filters on stock; an inbound return reads batches whatever their
    // stock.
    if (kind == GoodsPickKind::Outbound && inStockOnly)
        c.add("(mc.qmkucun>0)");
    // No ORDER BY is added, and no free-goods condition either.
    return c.statement(select);
}

} // namespace vorn
