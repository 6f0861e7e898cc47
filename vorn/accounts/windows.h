#pragma once

namespace vorn::accounts {

// Registers the windows of this room's menu items.
void registerWindows();

} // namespace vorn::accounts
