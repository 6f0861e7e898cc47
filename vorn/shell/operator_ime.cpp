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
// tried again for a few seconds; the last try switches even unconfirmed. A confirmed switch is watched
// a moment longer while the focus stays in the window, since fcitx5 may still drop the context then.
class PendingIme : public QObject {
public:
    static constexpr const char* kName = "vorn_pending_ime";
    static constexpr int kRetryMs = 50;
    static constexpr int kTries = 60;
    // Tries with the focus in the window before the framework is told of the focus again, and between
    // two such reminders (about 200 and 250 ms).
    static constexpr int kRemindAfter = 5;
    static constexpr int kRemindEvery = 5;
    // Checks with the context focused and switched before a confirmed switch is left alone (1.5 s), and
    // the most checks of the watch when the framework keeps the context from the window (6 s).
    static constexpr int kSettled = 30;
    static constexpr int kWatchAtMost = 120;

    PendingIme(QWidget* window, const QString& name) : QObject(window), window_(window), name_(name) {
        setObjectName(kName);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!holds(now)) {
                inside_ = false;
                // Switched, the window is done with once the clerk turns elsewhere.
                if (switched_)
                    finish();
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

    // Asked again: a switch already made is made anew for the name now asked for.
    void ask(const QString& name) {
        name_ = name;
        if (!switched_)
            return;
        switched_ = false;
        tries_ = watched_ = settled_ = droppedFor_ = 0;
        if (holds(QApplication::focusWidget()))
            tryAfter(0);
    }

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

    void finish() {
        if (done_)
            return;
        done_ = true;
        // A window asked again before this is gone gets a switch of its own.
        setObjectName(QString());
        deleteLater();
    }

    // Qt tells the platform input context of the new focus after focusChanged, so even the first try
    // waits a turn of the event loop.
    void tryAfter(int ms) {
        if (scheduled_ || done_)
            return;
        scheduled_ = true;
        QTimer::singleShot(ms, this, [this] {
            scheduled_ = false;
            if (done_)
                return;
            // The focus went elsewhere: the tries go on when it comes back.
            if (!holds(QApplication::focusWidget())) {
                if (switched_)
                    finish();
                return;
            }
            if (switched_ ? watch() : trySwitch())
                tryAfter(kRetryMs);
        });
    }

    // One try of the switch; false when there is nothing more to do.
    bool trySwitch() {
        ++tries_;
        ++triesInside_;
        const bool last = tries_ >= kTries;
        const bool confirmed = ledgero::OpenIme(name_, last);
        if (confirmed) {
            // Nothing to watch where no input method was switched, or where the switch went out unseen:
            // a context fcitx5 dropped could not be told from one it never had.
            ledgero::ImeController& ime = ledgero::imeController();
            switched_ = !ime.find(name_).isEmpty() && (!last || ime.hasProgramFocus());
            if (switched_)
                return true;
        }
        if (confirmed || last) {
            finish();
            return false;
        }
        if (triesInside_ >= kRemindAfter && triesInside_ - lastReminder_ >= kRemindEvery &&
            !ledgero::imeController().hasProgramFocus()) {
            lastReminder_ = triesInside_;
            remindOfFocus();
        }
        return true;
    }

    // One look at a confirmed switch; false once it has held long enough.
    bool watch() {
        ledgero::ImeController& ime = ledgero::imeController();
        if (++watched_ > kWatchAtMost) {
            finish();
            return false;
        }
        if (!ime.hasProgramFocus()) {
            // fcitx5 read a focus message of the frontend's after the switch and unfocused the context:
            // it is reminded at once, then now and then until it takes the context back.
            if (droppedFor_++ % kRemindEvery == 0)
                remindOfFocus();
            settled_ = 0;
            return true;
        }
        if (droppedFor_ > 0) {
            // Given back, the context is switched again unless it kept the switch.
            const QString installed = ime.find(name_);
            if (!installed.isEmpty() && !ime.isOn(installed) && !ledgero::OpenIme(name_, false))
                return true;
            droppedFor_ = 0;
        }
        if (++settled_ < kSettled)
            return true;
        finish();
        return false;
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
    bool switched_ = false;
    int watched_ = 0;
    int settled_ = 0;
    int droppedFor_ = 0;
};

} // namespace

void OpenOperatorIme(QWidget* window) {
    if (!fform1 || !window)
        return;
    const QString name = fform1->edit_img_name.trimmed();
    if (name.isEmpty())
        return;
    // Asked again while a switch waits or is watched: the one switch takes the newer name.
    if (QObject* pending = window->findChild<QObject*>(PendingIme::kName, Qt::FindDirectChildrenOnly))
        static_cast<PendingIme*>(pending)->ask(name);
    else
        new PendingIme(window, name);
}

} // namespace vorn
