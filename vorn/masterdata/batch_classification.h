#pragma once
// "批量名称归类": goods items picked from a filtered list into this workstation's pick list, then a
// location, a category or a member-price code written into all of them at once.
#include "vorn/masterdata/classification.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class TFORMplmcgl;
}

namespace vorn {
class ButtonEdit;
class DataGrid;
class DualListSelection;
class GoodsFilter;
} // namespace vorn

namespace vorn::masterdata {

class TFORMplmcgl : public QWidget {
    Q_OBJECT
public:
    explicit TFORMplmcgl(QWidget* parent = nullptr);
    ~TFORMplmcgl() override;

    QLineEdit* Edit1; // name
    QLineEdit* Edit2; // mnemonic
    QLineEdit* Edit3; // barcode, matched from its first character
    QLineEdit* Edit4; // model (规格)
    QComboBox* hw;
    QCheckBox* CheckBox3; // "全部" locations
    QComboBox* FL;
    QCheckBox* AL; // "全部" categories
    ButtonEdit* edyw1;
    QLineEdit* edyw1bm;
    QCheckBox* CheckBox1; // 仅货位空白
    QCheckBox* CheckBox2; // 仅类别空白
    QCheckBox* CheckBox4; // 仅有无会员价空白
    DataGrid* dbmc;       // candidates
    DataGrid* DBGrid1;    // pick list
    QPushButton* SE;
    QPushButton* SEQ;
    QPushButton* ded;
    QPushButton* delq;
    ButtonEdit* edhw;
    QLineEdit* edhwbm;
    ButtonEdit* edmcfl;
    QLineEdit* edmcflbm;
    ButtonEdit* edywhy;
    QLineEdit* edywhybm;
    QPushButton* Button1; // 写入货位
    QPushButton* Button2; // 写入类别
    QPushButton* Button3; // 写入有无会员价
    QPushButton* Button4; // 返回

    DualListSelection& selection() { return *list_; }
    QSqlQueryModel* pickList() const { return tkc_; }

    void edhwButtonClick();
    void edmcflButtonClick();
    void edywhyButtonClick();
    void edyw1ButtonClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens the code-table picker on `table`; on OK the name and code go into the two edits, on a
    // cancel they are emptied when `emptyOnCancel`.
    void choose(const QString& table, QLineEdit* name, QLineEdit* code, bool emptyOnCancel);
    void write(ClassificationField field, const QLineEdit* tested, const QLineEdit* code,
               const char* refusal);
    void reopenPickList();

    std::unique_ptr<Ui::TFORMplmcgl> ui_;
    QSqlQueryModel* tkc_;
    GoodsFilter* filter_ = nullptr;
    DualListSelection* list_ = nullptr;
};

} // namespace vorn::masterdata
