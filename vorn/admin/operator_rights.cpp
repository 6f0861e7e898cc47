/*
 * Edits one operator's menu rights as a check-box tree built from the main-menu table. Choosing an
 * operator in the combo box clears the tree and ticks the items he holds. A tick by the user
 * spreads down the node's subtree and up through its ancestors, and 保存 stores the names of all
 * ticked nodes through saveOperatorRights. Every change the window makes itself runs with
 * updating_ set, so the itemChanged handler reacts only to the user's clicks. The administrator
 * cannot be chosen, and the system-maintenance node is unticked again whenever a change ticks it.
 */
#include "vorn/admin/operator_rights.h"

#include "ui_operator_rights.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/operators.h"
#include "vorn/shell/rights.h"

#include <QScopedValueRollback>
#include <QTreeWidgetItemIterator>

namespace vorn {
namespace {

// Each node carries the menu component's name in this role, apart from the caption it shows.
constexpr int kNameRole = Qt::UserRole;

QString nameOf(const QTreeWidgetItem* node) {
    return node->data(0, kNameRole).toString();
}

bool isChecked(const QTreeWidgetItem* node) {
    return node->checkState(0) == Qt::Checked;
}

// Searches every level below node; a node without children gives false.
bool anyDescendantChecked(const QTreeWidgetItem* node) {
    for (int i = 0; i < node->childCount(); ++i)
        if (isChecked(node->child(i)) || anyDescendantChecked(node->child(i)))
            return true;
    return false;
}

const QString& systemNotice() {
    static const QString text = QString::fromUtf8("‘系统维护’，不能授权,只有‘系统管理员’才有此权限！");
    return text;
}

} // namespace

Tformczyqx::Tformczyqx(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Tformczyqx>()) {
    ui_->setupUi(this);
    // Roots are the entries without a parent; AddMenuItemNode adds all of their descendants.
    for (const MenuEntry& e : mainMenuEntries())
        if (!e.parent)
            AddMenuItemNode(nullptr, e);
    ui_->fctv->expandAll();
    for (const OperatorRow& r : loginOperators(VORN_DATA->AC_VORNZ))
        ui_->dbczy->addItem(r.name, r.code);
    // No operator is chosen at first, and dbczyChange is connected only after this, so building
    // the window loads no rights.
    ui_->dbczy->setCurrentIndex(-1);
    connect(ui_->dbczy, &QComboBox::currentIndexChanged, this, &Tformczyqx::dbczyChange);
    // Connected after the tree is built; during later changes made by the window itself, updating_
    // keeps this handler out.
    connect(ui_->fctv, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
        if (!updating_)
            fctvToggleCheckbox(node);
    });
    connect(ui_->Button1, &QPushButton::clicked, this, &Tformczyqx::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &Tformczyqx::Button2Click);
}

Tformczyqx::~Tformczyqx() = default;

void Tformczyqx::AddMenuItemNode(QTreeWidgetItem* parent, const MenuEntry& entry) {
    // Separator entries get no node, and neither do any entries listed under them.
    if (QString::fromUtf8(entry.caption) == "-")
        return;
    QTreeWidgetItem* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui_->fctv);
    QScopedValueRollback guard(updating_, true);
    node->setText(0, QString::fromUtf8(entry.caption));
    node->setData(0, kNameRole, QString::fromLatin1(entry.name));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    // Children are found by the exact, case-sensitive name of their parent, whereas nodeOf matches
    // any letter case.
    for (const MenuEntry& child : mainMenuEntries())
        if (child.parent && qstrcmp(child.parent, entry.name) == 0)
            AddMenuItemNode(node, child);
}

QTreeWidgetItem* Tformczyqx::nodeOf(const QString& name) const {
    // Walks the tree in pre-order and returns the first match.
    for (QTreeWidgetItemIterator it(ui_->fctv); *it; ++it)
        if (nameOf(*it).compare(name, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

QString Tformczyqx::chosenCode() const {
    return ui_->dbczy->currentIndex() < 0 ? QString() : ui_->dbczy->currentData().toString();
}

void Tformczyqx::clearChoice() {
    // Signals are blocked so that clearing the choice does not run dbczyChange.
    const QSignalBlocker quiet(ui_->dbczy);
    ui_->dbczy->setCurrentIndex(-1);
}

void Tformczyqx::dbczyChange() {
    const QString code = chosenCode();
    if (code.isEmpty())
        return;
    // The administrator's rights are not edited: the combo box is emptied again and the tree is
    // left as it was.
    if (code == kAdministratorCode) {
        ShowNotice(QString::fromUtf8("不能对系统管理员进行授权！"), this);
        clearChoice();
        return;
    }
    // Unticking first keeps the previous operator's ticks from carrying over.
    UncheckAll();
    LoadRightsTree(code);
}

void Tformczyqx::LoadRightsTree(const QString& code) {
    const QStringList granted = grantedMenuNames(VORN_DATA->AC_VORNZ, code);
    QScopedValueRollback guard(updating_, true);
    // Exactly the nodes that have rows; rows for "系统维护" are never shown, so the next save drops them.
    for (QTreeWidgetItemIterator it(ui_->fctv); *it; ++it)
        if (granted.contains(nameOf(*it), Qt::CaseInsensitive) && !inSystemMenu(nameOf(*it)))
            (*it)->setCheckState(0, Qt::Checked);
}

void Tformczyqx::SetSubtreeChecked(QTreeWidgetItem* node, bool checked) {
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < node->childCount(); ++i)
        SetSubtreeChecked(node->child(i), checked);
}

void Tformczyqx::UpdateAncestorChecks(QTreeWidgetItem* node) {
    // A node is ticked exactly when some descendant is, whatever its own state; for example,
    // unticking the last ticked child of a parent unticks that parent, and so on up to the root.
    for (; node; node = node->parent())
        node->setCheckState(0, anyDescendantChecked(node) ? Qt::Checked : Qt::Unchecked);
}

void Tformczyqx::UncheckAll() {
    QScopedValueRollback guard(updating_, true);
    for (int i = 0; i < ui_->fctv->topLevelItemCount(); ++i)
        SetSubtreeChecked(ui_->fctv->topLevelItem(i), false);
}

void Tformczyqx::fctvToggleCheckbox(QTreeWidgetItem* node) {
    QScopedValueRollback guard(updating_, true);
    bool noticed = false;
    // A tick on the system node itself is taken back at once, before it can spread to its
    // children.
    if (nameOf(node) == kSystemMenuName) {
        ShowNotice(systemNotice(), this);
        noticed = true;
        node->setCheckState(0, Qt::Unchecked);
    }
    const bool checked = isChecked(node);
    // The children take the node's state as it is after the correction above.
    for (int i = 0; i < node->childCount(); ++i)
        SetSubtreeChecked(node->child(i), checked);
    UpdateAncestorChecks(node->parent());
    // Spreading can still tick the system node, for example when ticking a node above it ticks its
    // whole subtree; its subtree is then unticked, and the notice appears only once per click.
    QTreeWidgetItem* system = nodeOf(kSystemMenuName);
    if (system && isChecked(system)) {
        if (!noticed)
            ShowNotice(systemNotice(), this);
        SetSubtreeChecked(system, false);
    }
}

QStringList Tformczyqx::CollectCheckedTree() const {
    // Parents count as well as leaves, so a ticked parent's name is stored along with its
    // children's names.
    QStringList names;
    for (QTreeWidgetItemIterator it(ui_->fctv); *it; ++it)
        if (isChecked(*it))
            names << nameOf(*it);
    return names;
}

void Tformczyqx::Button1Click() {
    const QString code = chosenCode();
    // Without a chosen operator nothing is saved.
    if (code.isEmpty()) {
        ShowNotice(QString::fromUtf8("请先选择操作员！"), this);
        return;
    }
    try {
        // On RightRefused the window stays open with its operator and ticks kept.
        saveOperatorRights(VORN_DATA->AC_VORNZ, loggedInOperator(), code, CollectCheckedTree());
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), this);
        return;
    }
    ShowNotice(QString::fromUtf8("保存成功！"), this);
    // A successful save resets the window and closes it.
    Button2Click();
}

void Tformczyqx::Button2Click() {
    // Leaves no operator chosen and nothing ticked before the window closes.
    clearChoice();
    UncheckAll();
    close();
}

} // namespace vorn
