#pragma once
// Which menu items have a window built, and how to make it. An item with no entry here stays
// disabled for every operator, so no menu item ever opens an empty placeholder.
#include <QString>
#include <QWidget>
#include <functional>

namespace vorn {

using WindowFactory = std::function<QWidget*()>;

void registerWindow(const QString& menuItemName, WindowFactory factory);
bool hasWindow(const QString& menuItemName);
QWidget* createWindow(const QString& menuItemName); // nullptr when none is registered

} // namespace vorn
