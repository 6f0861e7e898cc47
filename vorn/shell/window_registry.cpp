/*
 * Holds a process-wide map from menu item names, lower-cased, to window factories. Every call
 * lower-cases the name first, so case is ignored, and registering a name again replaces its
 * factory.
 */
#include "window_registry.h"

#include <QHash>

namespace vorn {
namespace {
QHash<QString, WindowFactory>& registry() {
    static QHash<QString, WindowFactory> r;
    return r;
}
} // namespace

void registerWindow(const QString& name, WindowFactory factory) {
    registry().insert(name.toLower(), std::move(factory));
}

bool hasWindow(const QString& name) {
    return registry().contains(name.toLower());
}

QWidget* createWindow(const QString& name) {
    auto it = registry().constFind(name.toLower());
    return it == registry().constEnd() ? nullptr : (*it)();
}

} // namespace vorn
