#pragma once
// "批量库存查询": goods chosen into the list yueqm, their stock summed over all batches, with grand
// totals, a print, an Excel export and the ledger of the chosen item.
#include "vorn/reports/report_engine.h"

#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class TFORMplkc;
}

namespace vorn {
class DataGrid;
class DualListSelection;
class FieldColumnModel;
class GoodsFilter;
} // namespace vorn

namespace vorn::stock {

class Tformkcmx;

class TFORMplkc : public QWidget {
    Q_OBJECT
public:
    explicit TFORMplkc(QWidget* parent = nullptr);
    ~TFORMplkc() override;

    QLineEdit* Edit1; // name
    QLineEdit* Edit2; // mnemonic
    QLineEdit* Edit3; // barcode
    QLineEdit* Edit4; // model (规格)
    QComboBox* hw;
    QCheckBox* CheckBox3; // "全部" locations
    QComboBox* FL;
    QCheckBox* AL;     // "全部" categories
    QLineEdit* Edit6;  // hidden sort text
    DataGrid* dbmc;    // candidates
    DataGrid* DBGrid1; // chosen goods
    QPushButton* SE;
    QPushButton* SEQ;
    QPushButton* ded;
    QPushButton* delq;
    QPushButton* Button1; // "查询库存"
    QLineEdit* SL;
    QLineEdit* JE;
    QCheckBox* CheckBox1; // "删除库存为0的"
    QCheckBox* CheckBox2; // "显示金额栏"
    QPushButton* BitBtn1; // "打印库存情况"
    QAction* designTemplate;
    QAction* openLedger;  // "查询明细帐"
    QAction* exportExcel; // "导出excel"
    QPushButton* Button4; // "返  回"
    QLabel* statusText;
    QProgressBar* progress;

    DualListSelection& selection() { return *list_; }
    QSqlQueryModel* chosenModel() const { return chosen_; }

    void Button1Click();  // sum the stock of the chosen goods
    void BitBtn1Click();  // print
    Tformkcmx* N1Click(); // the ledger of the chosen row; nullptr without one
    void exportClick();

    // "kcJE" with the amount column, else "KC".
    QString templateName() const;
    // The chosen list as it is shown, with the totals; amounts only with "显示金额栏".
    ReportData reportData() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reopenChosen();
    void showAmountColumn();

    std::unique_ptr<Ui::TFORMplkc> ui_;
    QSqlQueryModel* chosen_;
    FieldColumnModel* chosenColumns_;
    GoodsFilter* filter_ = nullptr;
    DualListSelection* list_ = nullptr;
};

} // namespace vorn::stock
