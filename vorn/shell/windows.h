#pragma once

namespace vorn {

// Tells the main window which menu items have their window built.
void registerWindows();

} // namespace vorn
