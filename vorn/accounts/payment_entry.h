#pragma once
// "付款": one payment to a supplier, in cash, through the bank or as a discount.
#include <QWidget>
#include <memory>

namespace Ui {
class TFORM_FUKUAN;
}

namespace vorn {

class TFORM_FUKUAN : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_FUKUAN(QWidget* parent = nullptr);
    ~TFORM_FUKUAN() override;

    void FormShow();
    void eDjineExit();
    void edrukudanweiButtonClick();
    // "保存": the amount rewritten as a number, the checks, then the payment. A typed amount or date
    // that cannot be taken is refused, the clerk back in its field.
    void Button1Click();

private:
    std::unique_ptr<Ui::TFORM_FUKUAN> ui_;
};

} // namespace vorn
