#pragma once
// "回收货款": one receipt from a customer, in cash or by cheque.
#include <QWidget>
#include <memory>

namespace Ui {
class TFORM_SHOUKUAN;
}

namespace vorn {

class TFORM_SHOUKUAN : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_SHOUKUAN(QWidget* parent = nullptr);
    ~TFORM_SHOUKUAN() override;

    void FormShow();
    void eDjineExit();
    void edchukudanweiButtonClick();
    // "确定": the checks, then the receipt. A typed amount or date that cannot be taken is refused, the
    // clerk back in its field.
    void Button1Click();

private:
    std::unique_ptr<Ui::TFORM_SHOUKUAN> ui_;
};

} // namespace vorn
