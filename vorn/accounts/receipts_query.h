#pragma once
// "收款情况查询": receipts by date, customer, outbound number and method, with their total; printed
// through the template "SHOUKUAN" and exported to Excel.
#include <QWidget>
#include <memory>

class QSqlQueryModel;

namespace Ui {
class TFORM_SJCX_sk;
}

namespace vorn {

struct ReportData;

class TFORM_SJCX_sk : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_SJCX_sk(QWidget* parent = nullptr);
    ~TFORM_SJCX_sk() override;

    void Button3Click(); // 查询
    void Button1Click(); // 清除
    void CHKDHExit();
    void edchukudanweiButtonClick();
    void NfastClick(); // 打印
    void N2Click();    // 设计模板
    void BitBtn1Click();

    QSqlQueryModel* AQ_sk;
    // What the template gets: the listed receipts and their total 合计金额.
    ReportData reportData() const;

private:
    std::unique_ptr<Ui::TFORM_SJCX_sk> ui_;
};

} // namespace vorn
