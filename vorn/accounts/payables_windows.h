#pragma once
// "应付款明细": one supplier's statement from a start date, printed through "YFKMX"; and
// "应付款情况汇总": per supplier, inbound amounts and payments over an optional range, printed through
// "rukuhz" and exported to Excel.
#include <QWidget>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class Tvorn_yfkmx;
class Tform_rukufukuan;
} // namespace Ui

namespace vorn {

class DataGrid;
class NullableDateEdit;
class SupplierNarrowing;
struct ReportData;

class Tvorn_yfkmx : public QWidget {
    Q_OBJECT
public:
    explicit Tvorn_yfkmx(QWidget* parent = nullptr);
    ~Tvorn_yfkmx() override;

    QComboBox* dbrukudanwei; // suppliers, narrowed while typing; the code in Qt::UserRole
    QLineEdit* Edit1;        // start date
    QPushButton* Button1;    // 确定
    QPushButton* Button2;    // 打印
    QPushButton* Button3;    // 关闭
    DataGrid* DBGridEh1;
    QSqlQueryModel* yfkqm;

    void dbrukudanweiExit();
    void Button1Click();
    void Button2Click();
    void N1Click();
    // The chosen supplier's code; empty when none.
    QString supplierKey() const;
    // What the template gets: the statement rows and the variable dw (the supplier shown).
    ReportData reportData() const;

private:
    void fillSuppliers();

    std::unique_ptr<Ui::Tvorn_yfkmx> ui_;
    SupplierNarrowing* suppliers_;
};

class Tform_rukufukuan : public QWidget {
    Q_OBJECT
public:
    explicit Tform_rukufukuan(QWidget* parent = nullptr);
    ~Tform_rukufukuan() override;

    NullableDateEdit* edit1;
    NullableDateEdit* edit2;
    QPushButton* Button1; // 确定
    QPushButton* Button2; // 打印
    QPushButton* Button4; // 导出excel
    QPushButton* Button3; // 退出
    DataGrid* DBGridEh1;
    QSqlQueryModel* ADOQuery1;

    void Button1Click();
    void Button2Click();
    void N1Click();
    void Button4Click();
    // What the template gets: the listed suppliers and the column totals 合计入库金额 … 合计本月应付.
    ReportData reportData() const;

private:
    std::unique_ptr<Ui::Tform_rukufukuan> ui_;
};

} // namespace vorn
