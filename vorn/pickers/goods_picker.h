#pragma once
// The goods picker "名称选择": one modal window for the program's life in which a user chooses a
// goods row (in stock mode a goods row with one of its stock batches) from the shared goods list.
#include "vorn/pickers/goods_filter.h"

#include <QDialog>
#include <QSqlRecord>
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vorn {

class DataGrid;
class EnterAsTab;
class FieldColumnModel;

class TFORMSELECT : public QDialog {
    Q_OBJECT
public:
    explicit TFORMSELECT(QWidget* parent = nullptr);
    ~TFORMSELECT() override;

    // Set by callers before showing.
    std::uint8_t StockMode = 0; // 1: goods with their stock batches (mc_v); 0: goods only
    QCheckBox* cbnot0;          // "仅显示有库存"
    QLineEdit* edmc;
    QLineEdit* edzjm;
    QLineEdit* edtm;
    QLineEdit* edgg;

    QComboBox* FL;
    QCheckBox* AL;
    QComboBox* hw;
    QCheckBox* CheckBox1;
    QLineEdit* Edit6; // hidden sort text
    DataGrid* dbmc;
    QPushButton* BUYES;
    QPushButton* BUNO;
    QPushButton* BitBtn1;
    QAction* MaintenanceItem;            // grid menu "名称维护"
    std::array<QAction*, 8> SortItems{}; // grid menu "排序": 名称 … ID
    QAction* CategorySortItem;           // grid menu "排序" → "类别"

    // Hides the picker and shows it modally; QDialog::Accepted when the user confirmed a row.
    int pick();

    // The goods list row under the grid's cursor; -1 (an empty record) when the list is empty.
    int currentRow() const;
    QSqlRecord currentRecord() const;
    void setCurrentRow(int row);

    // What the list is filtered and sorted by now.
    GoodsPickerFilter filter() const;
    void RebuildList();
    // Each showing, and again when a window opened from the picker closes: every goods mark is
    // cleared, the sort goes back to the newest change first, the list is rebuilt.
    void FormActivate();
    // "名称维护": the goods maintenance window, modal, when it is built.
    void BitBtn1Click();
    void sortItemClick(int item);
    void categorySortClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

private:
    void confirm();
    bool handleKey(int key);
    bool anyFilterText() const;

    FieldColumnModel* columns_ = nullptr;
    EnterAsTab* enter_ = nullptr;
    bool rebuilding_ = false;
};

// The program's goods picker; made by the start-up, or on first use when the start-up has not.
extern TFORMSELECT* FORMSELECT;
TFORMSELECT& goodsPicker();
// The start-up's maker: creates the picker, hidden, owned by the main window.
void makeGoodsPicker();

} // namespace vorn
