#pragma once
// "购货单位特定单价修改": the customer-specific prices, listed by customer and goods item; one
// chosen price is changed or deleted.
#include "ledgero/dbutil.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class Tform_dwdj;
}

namespace vorn {
class ButtonEdit;
class DataGrid;
class FieldColumnModel;
} // namespace vorn

namespace vorn::masterdata {

class Tform_dwdj : public QWidget {
    Q_OBJECT
public:
    explicit Tform_dwdj(QWidget* parent = nullptr);
    ~Tform_dwdj() override;

    // The form's controls.
    ButtonEdit* edchukudanwei;  // customer name, chosen through the code-table picker
    QLineEdit* edchukudanweibm; // its code
    QLineEdit* edmc;            // the chosen goods: name\model\origin
    QLineEdit* edbm;            // goods code, chosen or typed
    QPushButton* Button1;       // "…": the goods picker
    QPushButton* Button2;       // "确定"
    DataGrid* DBGridEh1;
    QLineEdit* eddwmc;
    QLineEdit* edmc1;
    QLineEdit* edgg;
    QLineEdit* eddj;
    QLineEdit* edid;
    QPushButton* Button4; // "保存"
    QPushButton* Button3; // "删除"
    QPushButton* Button5; // "取消"

    QSqlQueryModel* prices() const { return aqdj_; }

    void chooseCustomer();
    void Button1Click();
    void Button2Click();
    void DBGridEh1DblClick(int row);
    void Button4Click();
    void Button3Click();
    void Button5Click();

private:
    void reopen();

    std::unique_ptr<Ui::Tform_dwdj> ui_;
    QSqlQueryModel* aqdj_;
    FieldColumnModel* columns_;
    ledgero::Sql statement_; // what "确定" last asked for
    double heldPrice_ = 0;   // the price of the row taken, kept while eddj is left as it showed it
};

} // namespace vorn::masterdata
