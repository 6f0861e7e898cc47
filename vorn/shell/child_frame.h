#pragma once
// The size and place of an MDI child's frame. A child opens showing the whole of what it lays out:
// its form's size, its size hint (a grid asks for the width of its columns) and its title, within
// the frame's area; and it grows again, within the area, whenever it asks for more room later (a
// query that brings its result columns, a grid that appears).
#include <QPoint>
#include <QSize>

class QMdiSubWindow;
class QWidget;

namespace vorn {

// Sizes `frame` for its window, whose form asked for `designed` (invalid when it asked for
// nothing), keeps it inside the area, and keeps it large enough from then on.
void fitChildFrame(QMdiSubWindow* frame, QSize designed);

// Moves the MDI frame of `window` (or the window itself when it has none) to `topLeft` of the area.
// A maximised or minimised frame stays where its state puts it.
void placeChildFrame(QWidget* window, QPoint topLeft);

} // namespace vorn
