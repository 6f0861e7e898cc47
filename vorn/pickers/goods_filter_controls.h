#pragma once
// BuildGoodsFilter wired to a goods window's filter controls: every change of an edit, a lookup or a
// check box rebuilds the shared goods list with that window's statement.
#include "vorn/pickers/goods_filter.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vorn {

// The controls a window has; the ones it lacks stay nullptr.
struct GoodsFilterControls {
    QLineEdit* name = nullptr;
    QLineEdit* mnemonic = nullptr;
    QLineEdit* barcode = nullptr;
    QLineEdit* gg = nullptr;
    QComboBox* category = nullptr; // lookup over mcfl
    QCheckBox* categoryAll = nullptr;
    QComboBox* location = nullptr; // lookup over ckmc
    QCheckBox* locationAll = nullptr;
    QLineEdit* memberFlag = nullptr; // the member-price code chosen from dmyw
    QCheckBox* blankLocation = nullptr;
    QCheckBox* blankCategory = nullptr;
    QCheckBox* blankMemberFlag = nullptr;
    QLineEdit* sort = nullptr; // hidden sort text
};

class GoodsFilter : public QObject {
    Q_OBJECT
public:
    // Fills the lookups, sets the "全部" boxes ticked with their lookups off, and makes the text
    // edits upper case. The list is first built when the window calls rebuild().
    GoodsFilter(GoodsFilterKind kind, const GoodsFilterControls& controls, QObject* parent);

    GoodsFilterValues values() const;
    QString sortText() const;
    void rebuild();
    // Empties the text edits without rebuilding (the goods windows do so when they close).
    void clearEdits();

private:
    GoodsFilterKind kind_;
    GoodsFilterControls c_;
};

} // namespace vorn
