#pragma once
// "期初应收款录入修改" and "期初应付款录入修改": a partner's opening balance, entered or replaced.
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TFORM_YSKLR;
class TFORM_QCYFK;
} // namespace Ui

namespace vorn {

class TFORM_YSKLR : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_YSKLR(QWidget* parent = nullptr);
    ~TFORM_YSKLR() override;

    void edchukudanweiButtonClick();
    void edchukudanweiChange();
    // "保存". An amount that cannot be stored is refused where it was typed; the opening shown for the
    // partner, left as shown, is saved as stored.
    void Button1Click();

private:
    std::unique_ptr<Ui::TFORM_YSKLR> ui_;
    std::optional<double> shownOpening_;
};

class TFORM_QCYFK : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_QCYFK(QWidget* parent = nullptr);
    ~TFORM_QCYFK() override;

    void edrukudanweiButtonClick();
    // "保存", as the receivable's.
    void Button1Click();

private:
    std::unique_ptr<Ui::TFORM_QCYFK> ui_;
    std::optional<double> shownOpening_;
};

} // namespace vorn
