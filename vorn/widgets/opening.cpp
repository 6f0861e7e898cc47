#include "opening.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <utility>

namespace vorn {
namespace {

class OpeningWatch : public QObject {
public:
    OpeningWatch(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window system's own show and hide (a window of its own minimized and restored) open and
        // close nothing.
        if (watched != window_ || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show && !open_) {
            open_ = true;
            work_();
        } else if (event->type() == QEvent::Hide && !qobject_cast<QMdiSubWindow*>(window_->parentWidget())) {
            open_ = false;
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> work_;
    bool open_ = false;
};

} // namespace

void onOpening(QWidget* window, std::function<void()> work) {
    new OpeningWatch(window, std::move(work));
}

} // namespace vorn
