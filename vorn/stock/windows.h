#pragma once

namespace vorn::stock {

// Registers the windows of this room's menu items.
void registerWindows();

} // namespace vorn::stock
