#include "vorn/stock/payment_dialog.h"

#include "ledgero/newfunc.h"
#include "ui_payment_dialog.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/numberformat.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace vorn::stock {

namespace {

std::optional<double> numberIn(const QLineEdit* edit) {
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Refuses what was typed: a beep, the message, and the clerk is back in the box.
void refuse(QLineEdit* edit, const QString& message) {
    QApplication::beep();
    ShowNotice(message, edit->window());
    edit->setFocus();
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
}

Tform_sk::~Tform_sk() = default;

std::optional<double> Tform_sk::received() const {
    return numberIn(edss);
}

void Tform_sk::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edys->setText(moneyText(AmountDue));
    edss->setText(moneyText(AmountDue));
    edss->setFocus();
}

bool Tform_sk::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // After the focus has settled, so a refusal can hand it back.
        if (watched == edss)
            QTimer::singleShot(0, this, &Tform_sk::edssExit);
        else if (watched == edsk || watched == edzl)
            QTimer::singleShot(0, this, &Tform_sk::edskExit);
    }
    return QDialog::eventFilter(watched, event);
}

void Tform_sk::edssExit() {
    if (edss->text().trimmed().isEmpty())
        edss->setText("0");
    const std::optional<double> paid = received();
    if (!paid)
        return refuse(edss, QStringLiteral("数据不合法!"));
    edss->setText(moneyText(*paid));
}

void Tform_sk::edskExit() {
    if (edsk->text().trimmed().isEmpty())
        edsk->setText("0");
    const std::optional<double> tendered = numberIn(edsk);
    const std::optional<double> paid = received();
    if (!tendered || !paid)
        return refuse(edsk, QStringLiteral("数据不合法!"));
    edzl->setText(moneyText(*tendered - *paid));
    if (*paid > *tendered && *tendered != 0)
        refuse(edsk, QStringLiteral("收款不足!"));
}

void Tform_sk::done(int result) {
    const std::optional<double> paid = received();
    if (AmountDue != 0 && (!paid || *paid == 0))
        return;
    QDialog::done(result);
}

} // namespace vorn::stock
