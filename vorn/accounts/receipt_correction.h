#pragma once
// "修改收款记录": the open receipts entered by hand, listed for the operator who entered them (every
// operator's for the administrator); customer and amount corrected, or the receipt deleted.
#include "ledgero/dbutil.h"

#include <QWidget>
#include <memory>
#include <optional>

class QSqlQueryModel;

namespace Ui {
class TForm_shoukuan_xg;
}

namespace vorn {

class TForm_shoukuan_xg : public QWidget {
    Q_OBJECT
public:
    explicit TForm_shoukuan_xg(QWidget* parent = nullptr);
    ~TForm_shoukuan_xg() override;

    void Button2Click(); // 确定: list
    void DBGridEh1DblClick();
    void Button4Click(); // 保存; an amount typed that cannot be stored is refused where it was typed
    void Button5Click(); // 删除
    void Button6Click(); // 取消
    void Button3Click(); // 打印
    void edchukudanweiButtonClick();

    QSqlQueryModel* aqshoukuan;
    QSqlQueryModel* aqdw;

private:
    void requery();
    // The receipt id in the panel; 0 (with the clerk told) when no receipt was taken.
    int takenId();

    std::unique_ptr<Ui::TForm_shoukuan_xg> ui_;
    ledgero::Sql lastSql_;
    // The customer code of the receipt taken and the list row that showed it: unless the clerk
    // chooses another row, the code is saved back as stored, letter case and all.
    QString storedCustomer_;
    int shownCustomerRow_ = -1;
    // The amount of the receipt taken, saved as stored while its edit is left as shown.
    std::optional<double> storedAmount_;
};

} // namespace vorn
