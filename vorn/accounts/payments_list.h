#pragma once
// "付款记录查询": every payment by date range and supplier, with the total in the footer; printed
// from the grid.
#include <QWidget>
#include <memory>

class QSqlQueryModel;

namespace Ui {
class TForm_fukuan_xg;
}

namespace vorn {

class TForm_fukuan_xg : public QWidget {
    Q_OBJECT
public:
    explicit TForm_fukuan_xg(QWidget* parent = nullptr);
    ~TForm_fukuan_xg() override;

    void RzButton1Click(); // 确定
    void Button5Click();   // 打印
    void edrukudanweiButtonClick();

    QSqlQueryModel* aqfukuan;

private:
    std::unique_ptr<Ui::TForm_fukuan_xg> ui_;
};

} // namespace vorn
