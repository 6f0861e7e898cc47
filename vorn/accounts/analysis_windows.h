#pragma once
// The analyses: "库存分析" (goods outside their stock limits, exported to Excel), "利润查询" (sales,
// cost and profit, printed through "lr"), "低于成本价销售清单" and "价格查询" (the price levels of one
// goods item, each shown by its check box). None of them writes.
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class TFORM_lrCX;
class Tformjgcx;
} // namespace Ui

namespace vorn {

class DataGrid;
struct ReportData;

class Tformfxcx1 : public QWidget {
    Q_OBJECT
public:
    explicit Tformfxcx1(QWidget* parent = nullptr);

    QComboBox* co1; // 库存过多, 库存过少
    DataGrid* DBGrid1;
    QPushButton* BitBtn1;  // 查询
    QPushButton* BIPRINT;  // 导出
    QPushButton* BIRETURN; // 返回
    QSqlQueryModel* query;

    void BitBtn1Click();
    void BIPRINTClick();
};

class TFORM_lrCX : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_lrCX(QWidget* parent = nullptr);
    ~TFORM_lrCX() override;

    QSqlQueryModel* TABLE2; // the detail rows of the last query

    void Button2Click(); // "…": the goods picker
    void SMCChange();
    void Button1Click(); // 清除
    void Button3Click(); // 查询
    void buprintClick(); // 利润明细
    void N1Click();
    // What the template gets: the detail rows and the four totals 合计数量, 合计成本金额, 合计销售金额,
    // 合计利润 as the window shows them.
    ReportData reportData() const;

private:
    std::unique_ptr<Ui::TFORM_lrCX> ui_;
};

class TFORM_FXCX_CB : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_FXCX_CB(QWidget* parent = nullptr);

    QLineEdit* Edit1; // start date
    QLineEdit* Edit2; // end date
    QPushButton* BitBtn1;
    QPushButton* BitBtn2; // 打印: no action
    DataGrid* DBGrid1;
    QSqlQueryModel* Query1;

    void BitBtn1Click();
};

class Tformjgcx : public QWidget {
    Q_OBJECT
public:
    explicit Tformjgcx(QWidget* parent = nullptr);
    ~Tformjgcx() override;

    QLineEdit* MC;
    QLineEdit* BH;
    QLineEdit* CD;
    QLineEdit* BM; // hidden: the goods code
    QPushButton* MCXZ;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    DataGrid* DBGrid1;
    QSqlQueryModel* query1;

    void MCXZClick();
    void BitBtn1Click();

private:
    std::unique_ptr<Ui::Tformjgcx> ui_;
};

} // namespace vorn
