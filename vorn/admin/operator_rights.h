#pragma once
// "操作员权限": which main-menu items an operator may use, as a check-box tree of the whole menu.
// The administrator needs no rights and "系统维护" can be given to nobody else.
#include <QStringList>
#include <QWidget>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class Tformczyqx;
}

namespace vorn {

struct MenuEntry;

class Tformczyqx : public QWidget {
    Q_OBJECT
public:
    explicit Tformczyqx(QWidget* parent = nullptr);
    ~Tformczyqx() override;

    void dbczyChange();
    void fctvToggleCheckbox(QTreeWidgetItem* node);
    void Button1Click(); // 保存
    void Button2Click(); // 取消

    // The node carrying a menu item's component Name (any letter case); nullptr when none does.
    QTreeWidgetItem* nodeOf(const QString& name) const;
    // Names of all ticked nodes, in tree order.
    QStringList CollectCheckedTree() const;

private:
    void AddMenuItemNode(QTreeWidgetItem* parent, const MenuEntry& entry);
    void SetSubtreeChecked(QTreeWidgetItem* node, bool checked);
    void UpdateAncestorChecks(QTreeWidgetItem* node);
    void LoadRightsTree(const QString& code);
    void UncheckAll();
    void clearChoice();
    QString chosenCode() const;

    std::unique_ptr<Ui::Tformczyqx> ui_;
    bool updating_ = false; // the window's own tick changes do not count as the user's
};

} // namespace vorn
