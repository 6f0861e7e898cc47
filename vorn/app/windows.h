#pragma once

namespace vorn {

// Tells the main window which menu items have their window built: each room registers its own.
void registerWindows();

} // namespace vorn
