#pragma once
// A window's close query, kept apart from what it does when it really closes: the exit check asks
// every open window whether it may close, and only then closes anything, so a "否" at the exit
// question leaves every window as it was.
class QCloseEvent;
class QWidget;

namespace vorn {

class CloseQuery {
public:
    virtual ~CloseQuery() = default;
    // May the window close now? It may ask the clerk, but does none of its closing work.
    virtual bool closeQuery() = 0;
};

// Asks `w`'s close query when it has one; true otherwise.
bool mayClose(QWidget* w);

// For a window's closeEvent: asks the query and ignores the event when it refuses. On true the
// window goes on with its closing work and accepts the event.
bool closeQueryAccepts(CloseQuery& window, QCloseEvent* event);

} // namespace vorn
