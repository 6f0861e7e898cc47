#include "operator_ime.h"

#include "ledgero/newfunc.h"
#include "main_window.h"

#include <QApplication>
#include <QTimer>

namespace vorn {
namespace {

// Input-method frameworks switch the input context that has the focus, not a window: the switch
// waits, as a child of the window, until the focus is inside it.
class PendingIme : public QObject {
public:
    static constexpr const char* kName = "vorn_pending_ime";

    PendingIme(QWidget* window, const QString& name) : QObject(window), window_(window), name_(name) {
        setObjectName(kName);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (holds(now))
                switchSoon();
        });
        if (holds(QApplication::focusWidget()))
            switchSoon();
    }

    void setName(const QString& name) { name_ = name; }

private:
    bool holds(const QWidget* w) const { return w && (w == window_ || window_->isAncestorOf(w)); }

    // Qt tells the platform input context of the new focus after focusChanged; a turn of the event
    // loop later the framework knows it too.
    void switchSoon() {
        if (scheduled_)
            return;
        scheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            scheduled_ = false;
            if (done_ || !holds(QApplication::focusWidget()))
                return;
            done_ = true;
            ledgero::OpenIme(name_);
            deleteLater();
        });
    }

    QWidget* window_;
    QString name_;
    bool scheduled_ = false;
    bool done_ = false;
};

} // namespace

void OpenOperatorIme(QWidget* window) {
    if (!fform1 || !window)
        return;
    const QString name = fform1->edit_img_name.trimmed();
    if (name.isEmpty())
        return;
    // Asked again before the focus came: the one waiting switch takes the newer name.
    if (QObject* pending = window->findChild<QObject*>(PendingIme::kName, Qt::FindDirectChildrenOnly))
        static_cast<PendingIme*>(pending)->setName(name);
    else
        new PendingIme(window, name);
}

} // namespace vorn
