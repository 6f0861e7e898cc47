#include "vorn/stock/payment_dialog.h"

#include "ledgero/newfunc.h"
#include "ui_payment_dialog.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/numberformat.h"
#include "vorn/widgets/opening.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>

namespace vorn::stock {

namespace {

const QString kNoNumber = QStringLiteral("数据不合法!");

// Only what the other money fields take: a plain decimal that can be stored, at most in cents.
std::optional<double> numberIn(const QLineEdit* edit) {
    return typedNumber(edit->text(), NumberKind::Money);
}

// Refuses what was typed: a beep, the message, and the clerk is back in the box with it selected.
void refuse(QLineEdit* edit, const QString& message) {
    QApplication::beep();
    refuseEntry(message, edit, MessageKind::Notice);
}

// Why a box's text is no amount, as the other money fields say it; a text that is no number at all
// keeps the dialog's own words.
QString noAmount(const QLineEdit* edit) {
    return typedRefusal(edit->text(), NumberKind::Money, kNoNumber);
}

// Money as the dialog shows it: at cents, as the sale stores what is received.
QString moneyText(double value) {
    return numberDisplay(ledgero::roundTo(value, 2), NumberKind::Money);
}

} // namespace

Tform_sk::Tform_sk(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tform_sk>()) {
    ui_->setupUi(this);
    edys = ui_->edys;
    edss = ui_->edss;
    edsk = ui_->edsk;
    edzl = ui_->edzl;
    Button1 = ui_->Button1;
    enter_ = new EnterAsTab(this, EnterVariant::Plain);
    for (QLineEdit* edit : {edss, edsk, edzl})
        edit->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // The change follows what is received and what is tendered as either is typed.
    for (QLineEdit* edit : {edss, edsk})
        connect(edit, &QLineEdit::textChanged, this, &Tform_sk::showChange);
    onOpening(this, [this] {
        edys->setText(moneyText(AmountDue));
        edss->setText(moneyText(AmountDue));
        edss->setFocus();
    });
}

Tform_sk::~Tform_sk() = default;

std::optional<double> Tform_sk::received() const {
    // 实收 left as it was shown is the amount due to the cent, not whatever its text reads back as.
    const std::optional<double> paid =
        edss->text() == moneyText(AmountDue) ? ledgero::roundTo(AmountDue, 2) : numberIn(edss);
    // The rest of the amount due is stored as a discount, so it must fit as well.
    if (!paid || !fitsStoredNumber(AmountDue - ledgero::roundTo(*paid, 2)))
        return std::nullopt;
    return paid;
}

bool Tform_sk::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a box for another control of the dialog; the dialog losing the active window to a
    // message box or another window leaves no box, so the clerk is told once.
    const auto reason =
        event->type() == QEvent::FocusOut ? static_cast<QFocusEvent*>(event)->reason() : Qt::OtherFocusReason;
    if (event->type() == QEvent::FocusOut && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
        // After the focus has settled, so a refusal can hand it back; one check per box at a time.
        const bool leftReceived = watched == edss;
        bool& pending = leftReceived ? edssExitPending_ : edskExitPending_;
        if ((leftReceived || watched == edsk || watched == edzl) && !pending) {
            pending = true;
            QTimer::singleShot(0, this, [this, leftReceived, &pending] {
                pending = false;
                leftReceived ? edssExit() : edskExit();
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tform_sk::edssExit() {
    if (edss->text().trimmed().isEmpty())
        edss->setText("0");
    if (!numberIn(edss))
        return refuse(edss, noAmount(edss));
    const std::optional<double> paid = received();
    if (!paid)
        return refuse(edss, unstorableRefusal(QStringLiteral("优惠金额")));
    edss->setText(moneyText(*paid));
}

void Tform_sk::edskExit() {
    if (edsk->text().trimmed().isEmpty())
        edsk->setText("0");
    const std::optional<double> tendered = numberIn(edsk);
    if (!tendered)
        return refuse(edsk, noAmount(edsk));
    // A refused 实收 has already been refused once, on leaving it; there is no change to work out.
    const std::optional<double> paid = received();
    if (!paid)
        return;
    edzl->setText(moneyText(*tendered - *paid));
    if (*paid > *tendered && *tendered != 0)
        refuse(edsk, QStringLiteral("收款不足!"));
}

void Tform_sk::showChange() {
    const std::optional<double> paid = received();
    const std::optional<double> tendered = numberIn(edsk);
    // Nothing tendered yet shows no change; neither does a text that is no amount, so no figure stays
    // that no longer belongs to what is typed.
    if (!paid || !tendered)
        edzl->clear();
    else
        edzl->setText(moneyText(*tendered - *paid));
}

void Tform_sk::done(int result) {
    const std::optional<double> paid = received();
    if (!paid || (AmountDue != 0 && *paid == 0))
        return;
    QDialog::done(result);
}

} // namespace vorn::stock
