#include "operator_ime.h"

#include "ledgero/ime.h"
#include "ledgero/newfunc.h"
#include "main_window.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

namespace vorn {
namespace {

// Input-method frameworks switch the input context that has the focus, not a window: the switch
// waits, as a child of the window, until the focus is inside it. The framework learns of the focus a
// little later than Qt (a new window's input context is made first), so the switch is read back and
// tried again for a few seconds; the last try switches even unconfirmed.
class PendingIme : public QObject {
public:
    static constexpr const char* kName = "vorn_pending_ime";
    static constexpr int kRetryMs = 50;
    static constexpr int kTries = 60;
    // Tries with the focus in the window before the framework is told of the focus again, and between
    // two such reminders (about 200 and 250 ms).
    static constexpr int kRemindAfter = 5;
    static constexpr int kRemindEvery = 5;

    PendingIme(QWidget* window, const QString& name) : QObject(window), window_(window), name_(name) {
        setObjectName(kName);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!holds(now)) {
                inside_ = false;
                return;
            }
            enter();
            tryAfter(0);
        });
        if (holds(QApplication::focusWidget())) {
            enter();
            tryAfter(0);
        }
    }

    void setName(const QString& name) { name_ = name; }

private:
    bool holds(const QWidget* w) const { return w && (w == window_ || window_->isAncestorOf(w)); }

    // The focus came from outside the window: the reminders count from now.
    void enter() {
        if (inside_)
            return;
        inside_ = true;
        triesInside_ = 0;
        lastReminder_ = -kRemindEvery;
    }

    // Qt tells the platform input context of the new focus after focusChanged, so even the first try
    // waits a turn of the event loop.
    void tryAfter(int ms) {
        if (scheduled_)
            return;
        scheduled_ = true;
        QTimer::singleShot(ms, this, [this] {
            scheduled_ = false;
            // The focus went elsewhere: the tries go on when it comes back.
            if (done_ || !holds(QApplication::focusWidget()))
                return;
            ++tries_;
            ++triesInside_;
            if (ledgero::OpenIme(name_, tries_ >= kTries) || tries_ >= kTries) {
                done_ = true;
                deleteLater();
                return;
            }
            if (triesInside_ >= kRemindAfter && triesInside_ - lastReminder_ >= kRemindEvery &&
                !ledgero::imeController().hasProgramFocus()) {
                lastReminder_ = triesInside_;
                remindOfFocus();
            }
            tryAfter(kRetryMs);
        });
    }

    // fcitx5 unfocuses a context whose X11 focus message trails the frontend's focus-in: have that resent.
    void remindOfFocus() {
        QWindow* top = window_->window()->windowHandle();
        if (top && top == QGuiApplication::focusWindow())
            emit top->focusObjectChanged(top->focusObject());
    }

    QWidget* window_;
    QString name_;
    bool scheduled_ = false;
    bool done_ = false;
    int tries_ = 0;
    bool inside_ = false;
    int triesInside_ = 0;
    int lastReminder_ = 0;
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
