#pragma once
// "应收款查询" and "应付款查询": partners chosen from a candidate list, then each one's opening
// balance, sales or purchases, receipts or payments and balance over the whole history; printed
// through "YSKQM" or "YFKQM" and exported to Excel.
#include "vorn/accounts/balances.h"

#include <QWidget>
#include <memory>

class QSqlQueryModel;

namespace Ui {
class BalanceQuery;
}

namespace vorn {

class DualListSelection;
struct ReportData;

// One window for both kinds of partner; the two classes below only name it.
class BalanceQueryWindow : public QWidget {
    Q_OBJECT
public:
    BalanceQueryWindow(accounts::BalanceKind kind, QWidget* parent);
    ~BalanceQueryWindow() override;

    void FormShow();
    void edchukudanweiChange();
    void Button1Click(); // compute
    void CheckBox1Click();
    void dqClick(); // 打印
    void N1Click(); // 设计报表模板
    void BitBtn2Click();

    DualListSelection* selection() const { return selection_; }
    QSqlQueryModel* DW;  // candidates
    QSqlQueryModel* tkc; // the chosen partners and their figures

    // What the template gets: the result rows and the four column totals 合计期初, 合计销售 or
    // 合计进货, 合计收款 or 合计付款, 合计金额.
    ReportData reportData() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reopenResult();

    accounts::BalanceKind kind_;
    std::unique_ptr<Ui::BalanceQuery> ui_;
    DualListSelection* selection_;
};

class TFORM_ysk_cx : public BalanceQueryWindow {
    Q_OBJECT
public:
    explicit TFORM_ysk_cx(QWidget* parent = nullptr);
};

class TFORM_YFK_CX : public BalanceQueryWindow {
    Q_OBJECT
public:
    explicit TFORM_YFK_CX(QWidget* parent = nullptr);
};

} // namespace vorn
