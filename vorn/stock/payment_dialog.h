#pragma once
// The payment dialog "收款" of a sale: the amount due, what the customer pays and the change.
#include <QDialog>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace Ui {
class Tform_sk;
}

namespace vorn {
class EnterAsTab;
}

namespace vorn::stock {

class Tform_sk : public QDialog {
    Q_OBJECT
public:
    explicit Tform_sk(QWidget* parent = nullptr);
    ~Tform_sk() override;

    double AmountDue = 0; // set by the caller before showing

    QLineEdit* edys; // 应收, read-only
    QLineEdit* edss; // 实收
    QLineEdit* edsk; // 收款, what the customer hands over
    QLineEdit* edzl; // 找零, read-only
    QPushButton* Button1;

    // 实收 as a number: the amount due at cents while its text is the one shown for it; none while its
    // text is not one that can be stored, with the rest of the amount due.
    std::optional<double> received() const;

    // Leaving 实收: an empty text is 0, a number is rewritten as money at cents, anything else refused
    // with the reason the other money fields give.
    void edssExit();
    // Leaving 收款 or 找零: the change is worked out; less than the amount received is refused.
    void edskExit();
    // 找零 := 收款 − 实收 while both hold amounts, else empty; run as either is typed.
    void showChange();

public slots:
    // Closing is refused while 实收 is no number, or something is due and nothing received.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Tform_sk> ui_;
    EnterAsTab* enter_;
    bool edssExitPending_ = false;
    bool edskExitPending_ = false;
};

} // namespace vorn::stock
