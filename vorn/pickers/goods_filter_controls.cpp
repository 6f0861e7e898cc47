/*
 * Connects a goods window's filter controls to BuildGoodsFilter. Every control that exists calls
 * rebuild when it changes. rebuild reads all the controls at once through values() and sortText()
 * and hands them to the window's kind of statement. Controls the window lacks stay nullptr, and
 * they read as empty text, an empty code or an unticked box.
 */
#include "vorn/pickers/goods_filter_controls.h"

#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/data_module.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace vorn {

GoodsFilter::GoodsFilter(GoodsFilterKind kind, const GoodsFilterControls& controls, QObject* parent)
    : QObject(parent), kind_(kind), c_(controls) {
    const auto rebuildList = [this] { rebuild(); };
    for (QLineEdit* e : {c_.name, c_.mnemonic, c_.barcode, c_.gg}) {
        if (!e)
            continue;
        // The four search edits are made upper case; the member-price code and the sort text keep
        // their case.
        forceUpperCase(e);
        connect(e, &QLineEdit::textChanged, this, rebuildList);
    }
    for (QLineEdit* e : {c_.memberFlag, c_.sort})
        if (e)
            connect(e, &QLineEdit::textChanged, this, rebuildList);
    for (auto [lookup, all, table] :
         {std::tuple{c_.category, c_.categoryAll, "mcfl"}, std::tuple{c_.location, c_.locationAll, "ckmc"}}) {
        if (!lookup)
            continue;
        // Lookups are filled only while the data module exists, but they are connected in every
        // case.
        if (VORN_DATA)
            fillCodeLookup(lookup, VORN_DATA->AC_VORNZ, table);
        if (all)
            bindAllBox(all, lookup, rebuildList);
        connect(lookup, &QComboBox::currentIndexChanged, this, rebuildList);
    }
    for (QCheckBox* box : {c_.blankLocation, c_.blankCategory, c_.blankMemberFlag})
        if (box)
            connect(box, &QCheckBox::toggled, this, rebuildList);
}

GoodsFilterValues GoodsFilter::values() const {
    const auto text = [](const QLineEdit* e) { return e ? e->text() : QString(); };
    // A missing lookup gives an empty code, which goodsFilterSql treats as no filter.
    const auto code = [](const QComboBox* c) { return c ? lookupCode(c) : QString(); };
    const auto ticked = [](const QCheckBox* b) { return b && b->isChecked(); };
    GoodsFilterValues v;
    v.name = text(c_.name);
    v.mnemonic = text(c_.mnemonic);
    v.barcode = text(c_.barcode);
    v.gg = text(c_.gg);
    v.category = code(c_.category);
    v.location = code(c_.location);
    v.memberFlag = text(c_.memberFlag);
    v.blankLocation = ticked(c_.blankLocation);
    v.blankCategory = ticked(c_.blankCategory);
    v.blankMemberFlag = ticked(c_.blankMemberFlag);
    return v;
}

QString GoodsFilter::sortText() const {
    return c_.sort ? c_.sort->text() : QString();
}

void GoodsFilter::rebuild() {
    BuildGoodsFilter(kind_, values(), sortText());
}

void GoodsFilter::clearEdits() {
    for (QLineEdit* e : {c_.name, c_.mnemonic, c_.barcode, c_.gg}) {
        if (!e)
            continue;
        // Signals are blocked, so clearing four edits does not run four rebuilds. The earlier
        // blocked state is then restored, rather than simply unblocking.
        const bool blocked = e->blockSignals(true);
        e->clear();
        e->blockSignals(blocked);
    }
}

} // namespace vorn
