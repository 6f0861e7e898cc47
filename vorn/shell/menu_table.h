#pragma once
// The main menu as data: every item with its component Name (what the rights table stores), its
// caption, and how the window it opens is found or made.
#include <QString>
#include <QStyle>
#include <vector>

namespace vorn {

enum class OpenBy {
    None,      // opens only its submenu, or has no action
    ClassName, // an open child of the same class is brought forward
    Caption,   // open children with the same caption are restored and focused
    Component, // the application's object of that name is shown again
};

enum class WindowKind { MdiChild, Modal, Plain };

struct MenuEntry {
    const char* parent; // Name of the submenu item; nullptr for a top-level menu
    const char* name;
    const char* caption; // "-" for a separator line
    bool hidden = false;
    OpenBy openBy = OpenBy::None;
    const char* windowClass = nullptr;
    const char* windowCaption = nullptr;
    const char* componentName = nullptr;
    WindowKind kind = WindowKind::MdiChild;
    bool disabledAtDesign = false;
};

// Items in menu order, each top-level item before its children.
const std::vector<MenuEntry>& mainMenuEntries();
const MenuEntry* findMenuEntry(const QString& name);

struct ToolButtonEntry {
    const char* name;
    const char* caption;
    const char* menuItem; // item whose action it runs; nullptr for the two buttons of their own
    QStyle::StandardPixmap icon;
};
const std::vector<ToolButtonEntry>& toolButtonEntries();

} // namespace vorn
