/*
 * Applies a window's CloseQuery, both for any widget and inside a closeEvent.
 */
#include "vorn/shell/close_query.h"

#include <QCloseEvent>
#include <QWidget>

namespace vorn {

bool mayClose(QWidget* w) {
    auto* query = dynamic_cast<CloseQuery*>(w);
    // A widget that does not implement CloseQuery may always close.
    return !query || query->closeQuery();
}

bool closeQueryAccepts(CloseQuery& window, QCloseEvent* event) {
    if (window.closeQuery())
        return true;
    // Ignoring the event keeps the window open.
    event->ignore();
    return false;
}

} // namespace vorn
