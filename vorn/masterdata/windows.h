#pragma once

namespace vorn::masterdata {

// Registers the windows of this room's menu items.
void registerWindows();

} // namespace vorn::masterdata
