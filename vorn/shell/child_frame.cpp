#include "child_frame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>

namespace vorn {
namespace {

// What the frame adds around its window: borders and title bar.
QSize decoration(const QMdiSubWindow* frame) {
    const QSize inner = frame->widget()->sizeHint();
    return inner.isValid() ? (frame->sizeHint() - inner).expandedTo(QSize(0, 0)) : QSize(0, 0);
}

// The frame width at which the title bar shows the whole title beside its buttons.
int titleWidth(const QMdiSubWindow* frame) {
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.text = frame->windowTitle();
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = int(frame->windowState());
    option.subControls = QStyle::SC_All;
    QStyle* style = frame->style();
    option.rect = QRect(0, 0, frame->width(), style->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame));
    const int label =
        style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, frame).width();
    // Measured in bold: some styles draw the active title so.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text =
        QFontMetrics(font).horizontalAdvance(option.text) + QFontMetrics(font).averageCharWidth();
    return frame->width() + std::max(0, text - label);
}

// Grows `frame` so that its window gets at least `inner`, never beyond the area, inside the area.
void grow(QMdiSubWindow* frame, QSize inner) {
    QMdiArea* area = frame->mdiArea();
    if (!area || frame->isMaximized() || frame->isMinimized() || frame->isShaded())
        return;
    const QSize bounds = area->viewport()->size();
    QSize size = frame->size().expandedTo(inner + decoration(frame));
    size.setWidth(std::max(size.width(), titleWidth(frame)));
    frame->resize(size.boundedTo(bounds));
    QRect placed = frame->geometry();
    placed.moveLeft(std::clamp(placed.left(), 0, std::max(0, bounds.width() - placed.width())));
    placed.moveTop(std::clamp(placed.top(), 0, std::max(0, bounds.height() - placed.height())));
    frame->move(placed.topLeft());
}

// Watches the window for a larger size hint. Only a hint larger than the last one grows the frame,
// so a frame the clerk has made smaller stays so until the window really asks for more.
class FrameFitter : public QObject {
public:
    explicit FrameFitter(QMdiSubWindow* frame) : QObject(frame), frame_(frame) {
        asked_ = frame->widget()->sizeHint();
        frame->widget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched == frame_->widget()) {
            const QSize hint = frame_->widget()->sizeHint();
            if (hint.width() > asked_.width() || hint.height() > asked_.height())
                grow(frame_, hint);
            asked_ = hint;
        }
        return false;
    }

private:
    QMdiSubWindow* frame_;
    QSize asked_;
};

} // namespace

void fitChildFrame(QMdiSubWindow* frame, QSize designed) {
    QWidget* window = frame->widget();
    if (!window)
        return;
    const QSize hint = window->sizeHint();
    grow(frame, designed.isValid() ? hint.expandedTo(designed) : hint);
    new FrameFitter(frame);
}

void placeChildFrame(QWidget* window, QPoint topLeft) {
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!frame) {
        window->move(topLeft);
        return;
    }
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // A frame as tall as the area moves up rather than hang below it.
    const QSize bounds = frame->mdiArea() ? frame->mdiArea()->viewport()->size() : QSize();
    if (bounds.isValid()) {
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, bounds.width() - frame->width())));
        topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, bounds.height() - frame->height())));
    }
    frame->move(topLeft);
}

} // namespace vorn
